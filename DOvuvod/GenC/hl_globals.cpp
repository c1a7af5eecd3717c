// The framework's shared global objects and state blocks.
