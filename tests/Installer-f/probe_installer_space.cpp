// The installer program itself, with the free space of every volume read
// from the file "free_bytes" of its working folder while that file is there:
// a test fills and frees the destination's disk with no input to the
// program. Like probe_installer_frames it counts its frames, for the
// session's clicks.
#include "platform/fs.h"
#include "support/frame_count.h"

#include <fstream>

int zenthra_installer_main(int argc, const char** argv);

namespace {

int statvfs_from_file(const char* path, struct statvfs* st)
{
	if (zfs_system.statvfs(path, st) != 0)
		return -1;
	std::ifstream in("free_bytes");
	double bytes = 0;
	if (in >> bytes) {
		st->f_frsize = 1;
		st->f_bavail = (fsblkcnt_t)bytes;
	}
	return 0;
}

}  // namespace

int main(int argc, const char** argv)
{
	zfs.statvfs = statvfs_from_file;
	probe_count_frames_in_background();
	return zenthra_installer_main(argc, argv);
}
