// A run as far as its temporary folder goes:
//   probe_temp_folder              makes the folder, prints it and exits (the folder goes with it)
//   probe_temp_folder hold         leaves part of a download there, prints the folder and runs
//                                  until it is killed
//   probe_temp_folder cut K        is killed at its K+1st removal of a file, while its start
//                                  removes what ended runs left
//   probe_temp_folder cut-own K N  leaves N files in its folder, prints it, and is killed at
//                                  its K+1st removal of a file, while its exit removes them
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/folders.h"
#include "platform/fs.h"
#include "support/file_text.h"

namespace {

long g_unlinks_left = -1;

int unlink_or_die(const char* path)
{
	if (g_unlinks_left-- == 0)
		raise(SIGKILL);
	return zfs_system.unlink(path);
}

void cut_after(const char* unlinks)
{
	g_unlinks_left = atol(unlinks);
	zfs.unlink = unlink_or_die;
}

} // namespace

int main(int argc, char** argv)
{
	std::string mode = argc > 1 ? argv[1] : "";
	if (mode == "cut" && argc > 2)
		cut_after(argv[2]);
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
	printf("%s\n", folder.c_str());
	fflush(stdout);
	while (hold)
		pause();
	return 0;
}
