// A run as far as its temporary folder goes:
//   probe_temp_folder        makes the folder, prints it and exits (the folder goes with it)
//   probe_temp_folder hold   leaves part of a download there, prints the folder and runs
//                            until it is killed
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/folders.h"
#include "support/file_text.h"

int main(int argc, char** argv)
{
	std::string folder;
	if (!PLT_temp_folder(folder))
		return 1;
	bool hold = argc > 1 && strcmp(argv[1], "hold") == 0;
	if (hold && !write_file(folder + "0.zip", "PK part of an archive"))
		return 1;
	printf("%s\n", folder.c_str());
	fflush(stdout);
	while (hold)
		pause();
	return 0;
}
