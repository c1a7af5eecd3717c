// The standard folders of this system, each ending in '/'.
#pragma once

#include <string>

// The folder that holds the running program. false when it cannot be told.
bool PLT_app_folder(std::string& path);
// The user's desktop ($XDG_DESKTOP_DIR, else ~/Desktop), created when missing.
bool PLT_desktop_folder(std::string& path);
// Where applications go: ~/Applications, created when missing.
bool PLT_apps_folder(std::string& path);
// A private temporary folder for this run (mode 0700, made with mkdtemp under
// $TMPDIR or /tmp); the same folder on every call; removed with its contents
// when the program exits. The first call also removes the folders that
// earlier runs of this user left there when they were killed (up to a bound
// per call; the next run goes on): each run holds a lock in its folder while
// it lives, and its removal takes the lock last.
bool PLT_temp_folder(std::string& path);
// Where preferences go: $XDG_CONFIG_HOME, else ~/.config, created when missing.
bool PLT_prefs_folder(std::string& path);
