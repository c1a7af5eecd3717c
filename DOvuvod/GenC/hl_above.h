// Calls from the framework into the application, whose hooks the installer
// defines: a build without them (the framework on its own) skips them, so
// test each pointer before calling, or go through the app_ helpers below.
#pragma once

#include <string>

class scan_class;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wredundant-decls"
// One frame of the application's screen; a chosen menu item.
void APP_update() __attribute__((weak));
void APP_handlemenu(int item_code) __attribute__((weak));
// Start-up, right after the command line is read: the application's settings.
void APP_read_settings() __attribute__((weak));
// Start-up: the application's built-in pictures into textures 388 to 391,
// leaving the widget atlas (512 x 512) in scratch_array.
void APP_load_pictures() __attribute__((weak));
// The maker's web-site name shown in texts, and the web host that serves
// "/serverlist.txt".
std::string APP_site_name() __attribute__((weak));
std::string APP_web_host() __attribute__((weak));
// The application's own preferences file (pref_class::IO_set which 11): its
// path (for mode 1 in a folder made for the save when missing), and the
// transfer of its fields in both directions (mode 0 read, 1 write). An
// empty path: no file this run.
std::string APP_pref_path(int mode) __attribute__((weak));
void APP_pref_fields(scan_class& s, int mode) __attribute__((weak));
#pragma GCC diagnostic pop

inline std::string app_site_name() { return APP_site_name ? APP_site_name() : std::string(); }
inline std::string app_web_host() { return APP_web_host ? APP_web_host() : std::string(); }
