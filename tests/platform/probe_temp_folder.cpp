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
#include <fcntl.h>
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
	std::string folder;
	if (mode == "choice" && argc > 2) {
		bool made = PLT_temp_folder(folder, strtoul(argv[2], nullptr, 10));
		const PLT_temp_choice& c = PLT_temp_folder_choice();
		printf("%s\npassed_over=%s\nwhy=%s\nfailed_in=%s\nerror=%d\n", made ? folder.c_str() : "",
		       c.passed_over.c_str(), c.why.c_str(), c.failed_in.c_str(), c.error);
		return 0;
	}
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
