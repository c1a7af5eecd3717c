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
// $TMPDIR, or /tmp when $TMPDIR cannot serve); the same folder on every call;
// removed with its contents when the program exits, when it is still the
// folder made. $TMPDIR serves when it is a folder this user may write, which
// nobody else could swap things in (this user's or root's, and others may not
// write there or it is sticky), and where the run's folder path, with its
// final '/', takes at most longest characters (the first call's value
// counts). The first call also removes the folders that earlier runs of this
// user left there when they were killed (up to a bound per call; the next
// run goes on): each run holds a lock in its folder while it lives, and its
// removal takes the lock last.
bool PLT_temp_folder(std::string& path, size_t longest = std::string::npos);
// How the first call placed the folder, for the caller's log and alerts.
struct PLT_temp_choice {
	std::string passed_over; // $TMPDIR when it did not serve, with its final '/'
	std::string why;         // why not, in words
	std::string failed_in;   // where no folder could be made, when none was
	int error = 0;           // the errno of that
};
const PLT_temp_choice& PLT_temp_folder_choice();
// Where preferences go: $XDG_CONFIG_HOME, else ~/.config, created when missing.
bool PLT_prefs_folder(std::string& path);
