/*
 * Finds the user's preferences folder from the environment or, failing that, the password file,
 * and creates it with its missing parents before handing the path back.
 */
#include "platform/paths.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Creates every missing folder of an absolute path ending in '/'.
static int make_folders(const std::string& dir)
{
	// Starts past the root slash: "/a/b/" makes "/a", then "/a/b".
	for (size_t i = 1; i < dir.size(); ++i) {
		if (dir[i] != '/')
			continue;
		std::string part = dir.substr(0, i);
		if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
			return errno;
	}
	struct stat st;
	// EEXIST may also mean a plain file, so the result is checked to be a folder.
	if (stat(dir.c_str(), &st) != 0)
		return errno;
	return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

int PLT_prefs_folder(std::string& path)
{
	std::string dir;
	const char* xdg = getenv("XDG_CONFIG_HOME");
	if (xdg && xdg[0] == '/') {	// a relative value is to be ignored
		dir = xdg;
	} else {
		const char* home = getenv("HOME");
		if (!home || home[0] != '/') {
			struct passwd* pw = getpwuid(getuid());
			home = pw ? pw->pw_dir : nullptr;
		}
		if (!home || home[0] != '/')
			return ENOENT;
		dir = std::string(home) + "/.config";
	}
	if (dir.back() != '/')
		dir += '/';
	int err = make_folders(dir);
	if (err)
		return err;
	path = dir;
	return 0;
}
