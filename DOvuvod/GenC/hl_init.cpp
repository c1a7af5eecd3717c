// The platform shell: start-up. Alerts and shut-down live in hl_alert.cpp.
#include "GenC/hl_init.h"

#include <cstdio>
#include <cstdlib>

#include "GenC/hl_globals.h"
