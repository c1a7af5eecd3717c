// The standard folders of this system, each ending in '/', named as the system names them.
#pragma once

#include <sys/stat.h>

#include <string>

// The folder that holds the running program. false when it cannot be told.
bool PLT_app_folder(std::string& path);
// The user's home folder: $HOME when it is set and not empty, else the
// password file's, as other desktop programs take it. It serves when it is
// an absolute path to a folder that exists, not refused by
// PLT_env_folder_unfit; a relative $HOME names none.
struct PLT_home {
	std::string folder; // with its final '/'; empty when none serves
	std::string named;  // the path taken ($HOME or the password file's), as given
	std::string why;    // why none serves, in words
	bool a_file = false; // named is there, but not a folder
	std::string unsafe; // a folder there refused by PLT_env_folder_unfit: why
};
PLT_home PLT_home_folder();
// The user's desktop ($XDG_DESKTOP_DIR when absolute, else the home folder's
// Desktop) when it is a folder: looked up, never made.
bool PLT_desktop_folder(std::string& path);
// Why the desktop folder there is not given (PLT_env_folder_unfit), empty
// when it is, or when there is none; folder: the folder as named, and
// from_env: named by $XDG_DESKTOP_DIR.
std::string PLT_desktop_folder_unfit(std::string& folder, bool& from_env);
// Where applications go: the home folder's Applications when it is a
// folder: looked up, never made.
bool PLT_apps_folder(std::string& path);
// A private temporary folder for this run (mode 0700, a new name under
// $TMPDIR, or /tmp when $TMPDIR cannot serve); the same folder on every call;
// removed with its contents when the program exits, when it is still the
// folder made. $TMPDIR is taken as the system gives it (':' and '\' are
// part of its names) and walked as given, from '/', one name at a time: each
// link on the way is followed only as PLT_link_unfit allows, and never when
// it is another user's (PLT_env_folder_unfit's words), and the run's
// folder goes in the path reached, without links, "." or "..", which is what
// is judged. It serves when it is absolute, a folder this user may write,
// where the run's folder path, with its final '/', takes at most longest
// characters (the first call's value counts), and when nobody else could put
// another folder in its place or swap things in it: it and every folder
// above it, from '/' down, is this user's or root's, and others may not
// write there unless it is sticky (as OpenSSH judges the folders above
// authorized_keys). The folders are judged as they are walked, each opened
// in the one before without following a link, and the run's folder is made
// in the one opened last; its path must then lead to that very folder, or
// the folder goes again and /tmp serves. The first call also removes the
// folders that earlier runs of this user left there when they were killed
// (up to a bound per call; the next run goes on): each run holds a lock in
// its folder while it lives, and its removal takes the lock last.
bool PLT_temp_folder(std::string& path, size_t longest = std::string::npos);
// Removes the run's folder now, as at exit, for an exit that skips the exit
// handlers (_Exit): never through a link, only the folder made.
void PLT_remove_temp_folder();
// How the first call placed the folder, for the caller's log and alerts.
struct PLT_temp_choice {
	std::string passed_over; // $TMPDIR when it did not serve, with its final '/'
	std::string why;         // why not, in words (it may name a folder above it)
	std::string failed_in;   // where no folder could be made, when none was
	int error = 0;           // the errno of that
};
const PLT_temp_choice& PLT_temp_folder_choice();
// Why path (absolute, a folder path) leads through a link that is not
// followed: the kernel's protected_symlinks, applied whatever the system's
// setting. A link is followed only when this user or root owns it, when its
// owner owns the folder that holds it, or when others may not write in that
// folder (no write for all; sticky or not). The path is walked as the kernel
// resolves it, from '/' one name at a time by folder handles, each link
// judged before its text is walked; the walk ends where a name does not
// exist yet (nothing there to follow). The reason names the link; it may
// also be a folder swapped for a link during the walk, or more than 40 links.
// Empty when every link on the way may be followed; a relative path is not
// judged.
std::string PLT_link_unfit(const std::string& path);
// Why path lets another user change what it leads to: a link on the way
// that PLT_link_unfit refuses, or a folder on the way (its real path, from
// '/') that is neither this user's, nor root's, nor its holder's owner's,
// in a folder others may write, which names that folder and its owner. Empty
// when nothing does; a relative path is not judged. whole: path must also
// be reached, a folder, to its last name (else why not).
std::string PLT_way_unfit(const std::string& path, bool whole = false);
// The folder path (absolute) reached by the walk of PLT_way_unfit, each
// missing folder on the way made (0700) in the one before and then walked
// into and judged as one found: a handle to it (O_PATH, close-on-exec), or
// -1 with why in the words of PLT_way_unfit or of what failed.
int PLT_open_way(const std::string& path, std::string& why);
// What PLT_make_way met: why it stopped (the words of PLT_open_way), the
// errno of a name it could not take or make and that name's path, and
// whether a folder it made was no longer this user's folder, itself no link,
// when opened again.
struct PLT_way_made {
	std::string why;
	int error = 0;
	std::string failed;
	bool taken = false;
};
// PLT_open_way, the missing folders made with mode, each opened by its
// handle without following a link and judged by what that shows (a folder
// of this user's) before the walk goes on. failed is set only for a folder
// that could not be made. mode 0: nothing is made (a missing name fails).
int PLT_make_way(const std::string& path, mode_t mode, PLT_way_made& out);
// Whether others than this user (and root) may put names in the folder st
// shows: everyone may write it, or a group with another member than this
// user (the group's member list, or an account whose primary group it is)
// may; a group of the user's own alone is the user's.
bool PLT_others_may_write(const struct stat& st);
// Whether the entry st shows is neither this user's nor root's.
bool PLT_others_entry(const struct stat& st);
// Why a folder the environment names (path, absolute: $HOME, $XDG_*) is
// refused, as $TMPDIR is: what PLT_way_unfit refuses, else a link or a
// folder on the way, the folder itself too when it is there, that is
// neither this user's nor root's (its owner could change at any moment what
// it leads to), in $TMPDIR's words. Empty when none; a relative path is not
// judged.
std::string PLT_env_folder_unfit(const std::string& path);
// Where preferences go: $XDG_CONFIG_HOME when absolute, else the home
// folder's .config; given whether it exists yet or not, and not made here.
// false when neither can be told, or when its way is refused
// (PLT_prefs_folder_unfit).
bool PLT_prefs_folder(std::string& path);
// Why the preferences folder is refused (PLT_env_folder_unfit; a home
// folder refused names its .config), empty when it is not or when there is
// no such folder; folder: the folder as named, and from_env: named by
// $XDG_CONFIG_HOME.
std::string PLT_prefs_folder_unfit(std::string& folder, bool& from_env);
// Makes the preferences folder for a save when it is missing (mode 0700, as
// XDG asks): its last level only, in a folder that exists, so that no home
// folder is ever made. true when it is a folder then, on a way not refused.
bool PLT_make_prefs_folder();
// How much of path is a standard folder given by a call above (the longest
// that path starts with), 0 when none: the system's own path, which may hold
// any character, ':' and '\' too.
size_t PLT_standard_folder_length(const std::string& path);
