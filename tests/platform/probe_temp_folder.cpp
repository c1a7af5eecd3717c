// A run as far as its temporary folder goes:
//   probe_temp_folder              makes the folder, prints it and exits (the folder goes with it)
//   probe_temp_folder hold         leaves part of a download there, prints the folder and runs
//                                  until it is killed
//   probe_temp_folder cut K        is killed at its K+1st removal of a file, while its start
//                                  removes what ended runs left
//   probe_temp_folder cut-own K N  leaves N files in its folder, prints it, and is killed at
//                                  its K+1st removal of a file, while its exit removes them
//   probe_temp_folder own N FIFO   leaves N files in its folder and N in a folder "sub" of it,
//                                  prints the folder, and ends (removing them) once FIFO is
//                                  opened and closed by a writer
//   probe_temp_folder choice L     takes a folder of at most L characters and prints it (empty
//                                  when there is none) and how its place was chosen
//   probe_temp_folder swap-at NAME TARGET L
//                                  as choice, where the first folder NAME opened in an open
//                                  folder is renamed NAME.away and a link to TARGET put in its
//                                  place just before it is opened
//   probe_temp_folder moved L      as choice, where TMPDIR is renamed TMPDIR.away just after the
//                                  run's folder is made there, and a new TMPDIR holding a folder
//                                  by the run's folder's name put in its place
//   probe_temp_folder taken L      as choice, where the first name drawn for the run's folder is
//                                  taken already (a folder by that name is made first, printed as
//                                  taken=NAME) and the same name is drawn twice more
//   probe_temp_folder swap-run NAME FOLDER L
//                                  as choice, where once the lock of the ended run's folder NAME is
//                                  opened (as the folder is closed), that folder is renamed
//                                  NAME.gone and FOLDER (a new run's) put in its place
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/folders.h"
#include "platform/fs.h"
#include "support/file_text.h"

namespace {

long g_unlinks_left = -1;

int unlink_or_die(int dir, const char* name, int flags)
{
	if (!(flags & AT_REMOVEDIR) && g_unlinks_left-- == 0)
		raise(SIGKILL);
	return zfs_system.unlinkat(dir, name, flags);
}

void cut_after(const char* unlinks)
{
	g_unlinks_left = atol(unlinks);
	zfs.unlinkat = unlink_or_die;
}

std::string g_swap_name, g_swap_target;

int open_swapped(int dir, const char* name, int flags, mode_t mode)
{
	if (!g_swap_name.empty() && dir != AT_FDCWD && g_swap_name == name) {
		g_swap_name.clear();
		if (renameat(dir, name, dir, (std::string(name) + ".away").c_str()) != 0 ||
		    symlinkat(g_swap_target.c_str(), dir, name) != 0)
			abort();
	}
	return zfs_system.openat(dir, name, flags, mode);
}

bool g_move_once = true;

int mkdir_then_move(int dir, const char* name, mode_t mode)
{
	int r = zfs_system.mkdirat(dir, name, mode);
	if (r == 0 && g_move_once) {
		g_move_once = false;
		std::string tmpdir = getenv("TMPDIR");
		tmpdir.pop_back(); // its '/'
		if (rename(tmpdir.c_str(), (tmpdir + ".away").c_str()) != 0 || mkdir(tmpdir.c_str(), 0700) != 0 ||
		    mkdir((tmpdir + "/" + name).c_str(), 0700) != 0)
			abort();
	}
	return r;
}

std::string g_taken;
int g_draws = 0;

int mkdir_taken(int dir, const char* name, mode_t mode)
{
	if (g_draws++ == 0) {
		g_taken = name;
		if (zfs_system.mkdirat(dir, name, mode) != 0)
			abort();
	}
	return zfs_system.mkdirat(dir, g_draws <= 3 ? g_taken.c_str() : name, mode);
}

std::string g_ended_run, g_new_run;

int close_swapping(int fd)
{
	char at[PATH_MAX];
	ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), at, sizeof at - 1);
	const std::string tail = "/" + g_ended_run;
	if (!g_ended_run.empty() && n > (ssize_t)tail.size() &&
	    std::string(at + n - tail.size(), tail.size()) == tail) {
		const std::string ended = getenv("TMPDIR") + g_ended_run;
		g_ended_run.clear();
		if (rename(ended.c_str(), (ended + ".gone").c_str()) != 0 || rename(g_new_run.c_str(), ended.c_str()) != 0)
			abort();
	}
	return zfs_system.close(fd);
}

int print_choice(const char* longest)
{
	std::string folder;
	bool made = PLT_temp_folder(folder, strtoul(longest, nullptr, 10));
	const PLT_temp_choice& c = PLT_temp_folder_choice();
	printf("%s\npassed_over=%s\nwhy=%s\nfailed_in=%s\nerror=%d\n", made ? folder.c_str() : "",
	       c.passed_over.c_str(), c.why.c_str(), c.failed_in.c_str(), c.error);
	return 0;
}

// Blocks until a writer has opened and closed the FIFO.
void wait_for_writer(const char* fifo)
{
	int fd = open(fifo, O_RDONLY);
	char c;
	while (fd >= 0 && read(fd, &c, 1) > 0) {
	}
	if (fd >= 0)
		close(fd);
}

} // namespace

int main(int argc, char** argv)
{
	std::string mode = argc > 1 ? argv[1] : "";
	if (mode == "cut" && argc > 2)
		cut_after(argv[2]);
	if (mode == "choice" && argc > 2)
		return print_choice(argv[2]);
	if (mode == "swap-at" && argc > 4) {
		g_swap_name = argv[2];
		g_swap_target = argv[3];
		zfs.openat = open_swapped;
		return print_choice(argv[4]);
	}
	if (mode == "taken" && argc > 2) {
		zfs.mkdirat = mkdir_taken;
		int r = print_choice(argv[2]);
		printf("taken=%s\ndraws=%d\n", g_taken.c_str(), g_draws);
		return r;
	}
	if (mode == "swap-run" && argc > 4) {
		g_ended_run = argv[2];
		g_new_run = argv[3];
		zfs.close = close_swapping;
		return print_choice(argv[4]);
	}
	if (mode == "moved" && argc > 2) {
		zfs.mkdirat = mkdir_then_move;
		return print_choice(argv[2]);
	}
	std::string folder;
	if (!PLT_temp_folder(folder))
		return 1;
	bool hold = mode == "hold";
	if (hold && !write_file(folder + "0.zip", "PK part of an archive"))
		return 1;
	if (mode == "cut-own" && argc > 3) {
		for (int i = 0; i < atoi(argv[3]); ++i)
			if (!write_file(folder + "f" + std::to_string(i), "a piece"))
				return 1;
		cut_after(argv[2]);
	}
	if (mode == "own" && argc > 3) {
		if (mkdir((folder + "sub").c_str(), 0700) != 0)
			return 1;
		for (int i = 0; i < atoi(argv[2]); ++i)
			for (const char* in : {"", "sub/"})
				if (!write_file(folder + in + "f" + std::to_string(i), "a piece"))
					return 1;
	}
	printf("%s\n", folder.c_str());
	fflush(stdout);
	if (mode == "own" && argc > 3)
		wait_for_writer(argv[3]);
	while (hold)
		pause();
	return 0;
}
