// The program's logs (Log.txt, MemoryLog.txt, crash_log.txt): where a run
// writes them, and the one way each of them is opened.
#ifndef PLATFORM_LOG_FILES_H
#define PLATFORM_LOG_FILES_H

#include <string>
#include <vector>

// Where this run's logs go.
struct PLT_log_place {
	std::string folder;   // ending in '/'; empty when the run writes no log
	bool beside = false;  // folder is the program's own
	std::string why;      // why the program's folder did not serve, in words
	std::string state;    // the user's state folder, when it was tried
	std::string why_not;  // why that did not serve either
};

// Chooses, at the first call, where the logs named go for the whole run;
// later calls give the first answer. The program's folder (ending in '/';
// empty when it is not known) serves when it can hold them safely: it is
// this user's, or nobody else may write it (as root's folders without group
// or other write), this user may write it, and none of the names there is
// a link, anything but a plain file, another user's file or a file with
// other names (hard links). Else the user's state folder,
// $XDG_STATE_HOME/Zenthra/ (an absolute $XDG_STATE_HOME; else
// ~/.local/state/Zenthra/ below an existing home folder: $HOME when set,
// the password file's when unset or empty, none when relative), made 0700
// with its missing parents, serves when it is this user's own folder (not
// a link) and passes the same judgement; the way to the folder holding it
// is walked and made by PLT_open_way, which says why it is refused. Else no log is written. The folder
// chosen stays open for the run, so that renaming or swapping a folder
// above it changes nothing.
const PLT_log_place& PLT_choose_log_place(const std::string& program_folder,
                                          const std::vector<std::string>& names);

// Opens the log name for writing in the folder chosen (in the current
// folder before any choice; then in the state folder when a log was moved
// there, PLT_open_log_or_move): created 0600 when missing, never through a
// link, and used only when it is a plain file of this user with no other
// name; then emptied when truncate is set, else written at its end. The
// descriptor (close-on-exec, appending), or -1 with errno (EACCES when the
// run writes no log, EPERM for a file it must not use). Safe in a signal
// handler.
int PLT_open_log(const char* name, bool truncate);

// How a log whose name in the place chosen could not be used went.
struct PLT_log_move {
	bool first = false;   // the first time for this log: to be said
	std::string from;     // the place chosen
	std::string why;      // why the name there could not be used
	std::string to;       // the state folder it went to; empty when it is lost
	std::string why_not;  // why that did not serve, when it is lost
};

// PLT_open_log, and when the name cannot be used in the program's folder
// chosen at the start (a name planted there since), the user's state folder,
// made and judged as PLT_choose_log_place does at the first such log; kept
// for the logs that follow, the crash report too. Not for a signal handler.
int PLT_open_log_or_move(const char* name, bool truncate, PLT_log_move& move);

// Says on standard error that the log name could not be written where the
// logs go, and that it is lost but for what the caller writes there next.
// Nothing when the run writes no log (said at the start). Safe in a signal
// handler.
void PLT_say_log_lost(const char* name);

// Whether the choice was made and found no place: the run writes no log.
bool PLT_logs_off();

#endif
