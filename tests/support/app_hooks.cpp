// Stand-ins for the application hooks that the framework calls, so that
// framework tests link without the installer's screen.

#include "GenC/hl_init.h"

void APP_update() {}
void APP_handlemenu(int) {}
