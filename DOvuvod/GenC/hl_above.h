// Calls from the shell into the application, whose hooks the installer
// defines: a build without them (the shell's own test program) skips them,
// so test each pointer before calling.
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wredundant-decls"
void APP_update() __attribute__((weak));
void APP_handlemenu(int item_code) __attribute__((weak));
#pragma GCC diagnostic pop
