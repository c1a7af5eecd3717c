// Standard folders of the user on this system.
#ifndef PLATFORM_PATHS_H
#define PLATFORM_PATHS_H

#include <string>

// The preferences folder: $XDG_CONFIG_HOME, else ~/.config/, created when
// missing, ending in '/'. 0 on success (path set), else an errno value
// (path unchanged).
int PLT_prefs_folder(std::string& path);

#endif
