// Stand-ins for the application hooks that the framework calls, so that
// framework tests link without the installer's screen.
