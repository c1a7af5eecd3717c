// Built with the framework's settings by the layers test, which expects it
// not to compile: the framework cannot see the installer's headers.
#include "Installer-f/utils.h"

int layer_breach_probe() { return is_build; }
