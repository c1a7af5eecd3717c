// Where the logs go and how they are opened (see log_files.h).
//
//   PLT_choose_log_place   the program's folder, else the state folder, else none
//   PLT_open_log           the one open of every log, signal-safe
//   PLT_open_log_or_move   the same, else the state folder
//   PLT_say_log_lost       a crash report's words when its log is lost
#include "platform/log_files.h"
#include "platform/crash.h"
#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/user_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Set once by the choice, read by the crash handler: plain words only.
int g_dir = AT_FDCWD;
bool g_off = false;
bool g_chosen = false;
PLT_log_place g_place;

std::string with_slash(std::string p)
{
	if (p.empty() || p.back() != '/')
		p += '/';
	return p;
}

// The path without its final '/': one that ends in '/' follows a link at
// its last name.
std::string without_slash(std::string p)
{
	while (p.size() > 1 && p.back() == '/')
		p.pop_back();
	return p;
}

// Others than this user may put names in the folder: it is another user's
// (root aside), or its group or everyone may write it, sticky or not.
bool others_may_write(const struct stat& st)
{
	if (st.st_uid == geteuid())
		return false;
	return st.st_uid != 0 || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// Why the open folder dir (at path) cannot hold the logs; empty when it can.
std::string judge(int dir, const std::string& path, const std::vector<std::string>& names)
{
	struct stat st;
	if (zfs.fstat(dir, &st) != 0 || !S_ISDIR(st.st_mode))
		return "it is not a folder";
	if (others_may_write(st))
		return st.st_uid != 0 ? "it is another user's folder" : "others may write it";
	if (zfs.access(path.c_str(), W_OK | X_OK) != 0)
		return "this user may not write there";
	for (const std::string& name : names) {
		if (zfs.fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
			if (errno == ENOENT)
				continue;
			return name + " there cannot be looked at";
		}
		if (const char* why = PLT_file_unfit(st))
			return name + " there " + why;
		if (geteuid() != 0 && !(st.st_mode & S_IWUSR))
			return name + " there may not be written";
	}
	return "";
}

// The folder at path, opened without following a link at its last name.
int open_folder(const std::string& path)
{
	return zfs.open(without_slash(path).c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
}

// The user's state folder for the logs, made when missing (each folder 0700,
// as the base directory convention asks) and opened, or -1 with why set. The
// way to the folder that holds it is walked and judged as TMPDIR's is; the
// folder itself must be this user's, no link.
int open_state_folder(std::string& folder, std::string& why)
{
	const char* x = getenv("XDG_STATE_HOME");
	std::string base;
	if (x && *x == '/') {
		base = with_slash(x);
	} else {
		const PLT_home home = PLT_home_folder();
		if (home.folder.empty()) {
			why = !home.unsafe.empty() ? home.unsafe
			      : home.named.empty() || home.named[0] != '/' ? "there is no home folder"
			      : home.a_file ? "the home folder is a file"
			                    : "the home folder does not exist";
			return -1;
		}
		base = home.folder + ".local/state/";
	}
	folder = base + "Zenthra/";
	// Another user's folder or link on the way, as for TMPDIR: theirs to
	// aim elsewhere at any moment.
	why = PLT_env_folder_unfit(base);
	if (!why.empty())
		return -1;
	const int way = PLT_open_way(base, why);
	if (way < 0)
		return -1;
	if (zfs.mkdirat(way, "Zenthra", 0700) != 0 && errno != EEXIST) {
		zfs.close(way);
		why = "it cannot be made";
		return -1;
	}
	int dir = zfs.openat(way, "Zenthra", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
	int err = errno;
	zfs.close(way);
	struct stat st;
	if (dir < 0) {
		why = err == ELOOP || err == ENOTDIR ? "it is a link or not a folder" : "it cannot be opened";
		return -1;
	}
	if (zfs.fstat(dir, &st) != 0 || st.st_uid != geteuid()) {
		zfs.close(dir);
		why = "it is not this user's folder";
		return -1;
	}
	return dir;
}

} // namespace

const PLT_log_place& PLT_choose_log_place(const std::string& program_folder, const std::vector<std::string>& names)
{
	if (g_chosen)
		return g_place;
	g_chosen = true;
	int dir = -1;
	if (program_folder.empty()) {
		g_place.why = "the program's folder is not known";
	} else if ((dir = open_folder(program_folder)) < 0) {
		g_place.why = "it cannot be opened";
	} else if (!(g_place.why = judge(dir, program_folder, names)).empty()) {
		zfs.close(dir);
		dir = -1;
	} else {
		g_place.folder = with_slash(program_folder);
		g_place.beside = true;
	}
	if (dir < 0) {
		dir = open_state_folder(g_place.state, g_place.why_not);
		if (dir >= 0 && !(g_place.why_not = judge(dir, g_place.state, names)).empty()) {
			zfs.close(dir);
			dir = -1;
		}
		if (dir >= 0)
			g_place.folder = g_place.state;
	}
	g_off = dir < 0;
	g_dir = dir < 0 ? AT_FDCWD : dir;
	return g_place;
}

bool PLT_logs_off()
{
	return g_off;
}

namespace {

// The log name in the open folder dir as PLT_open_log takes it. Only calls
// that are safe in a signal handler.
int open_in(int dir, const char* name, bool truncate)
{
	// Not blocking: a pipe put there must not hold the program up.
	int fd = zfs.openat(dir, name, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
	                    0600);
	if (fd < 0)
		return -1;
	struct stat st;
	if (zfs.fstat(fd, &st) != 0 || PLT_file_unfit(st)) {
		zfs.close(fd);
		errno = EPERM;
		return -1;
	}
	int flags = fcntl(fd, F_GETFL);
	if (flags >= 0)
		fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
	if (truncate && ftruncate(fd, 0) != 0) {
		int err = errno;
		zfs.close(fd);
		errno = err;
		return -1;
	}
	return fd;
}

// The state folder, opened once a log's name beside the program could no
// longer be used; -1 until then, or when it cannot serve.
int g_spare = -1;
bool g_spare_tried = false;
std::vector<std::string> g_said; // the logs whose move was said

} // namespace

int PLT_open_log(const char* name, bool truncate)
{
	if (g_off) {
		errno = EACCES;
		return -1;
	}
	int fd = open_in(g_dir, name, truncate);
	if (fd < 0 && g_spare >= 0) {
		int err = errno;
		fd = open_in(g_spare, name, truncate);
		if (fd < 0)
			errno = err;
	}
	return fd;
}

int PLT_open_log_or_move(const char* name, bool truncate, PLT_log_move& move)
{
	int fd = PLT_open_log(name, truncate);
	if (fd >= 0 || g_off)
		return fd;
	const int err = errno;
	move.why = judge(g_dir, g_place.folder, {name});
	if (move.why.empty())
		move.why = strerror(err);
	if (g_place.beside && !g_spare_tried) {
		g_spare_tried = true;
		std::string folder, why_not;
		int dir = open_state_folder(folder, why_not);
		if (dir >= 0 && !(why_not = judge(dir, folder, {name})).empty()) {
			zfs.close(dir);
			dir = -1;
		}
		g_spare = dir;
		g_place.state = folder;
		g_place.why_not = why_not;
	}
	if (g_spare >= 0)
		fd = open_in(g_spare, name, truncate);
	move.from = g_place.folder;
	move.to = fd >= 0 ? g_place.state : std::string();
	move.why_not = g_place.why_not;
	move.first = std::find(g_said.begin(), g_said.end(), name) == g_said.end();
	if (move.first)
		g_said.push_back(name);
	if (fd < 0)
		errno = err;
	return fd;
}

void PLT_say_log_lost(const char* name)
{
	if (g_off)
		return; // said at the start
	const char* where = g_place.folder.empty() ? "the current folder" : g_place.folder.c_str();
	const char* parts[] = {name, " cannot be written in ", where,
	                       ": it is lost, but for what follows here.\n"};
	// Bounded as the report that follows: a full pipe must not hold the crash.
	for (const char* p : parts)
		if (PLT_write_within(2, p, strlen(p)) != 0)
			return;
}
