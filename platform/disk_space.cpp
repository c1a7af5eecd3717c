// Free space of a volume through statvfs, and the right to write a folder
// through access, both walking up to the nearest existing folder.
#include "platform/disk_space.h"
#include "platform/fs.h"

#include <errno.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// The parent folder of p (trailing '/' aside); false at the root or for a
// name without a folder.
static bool to_parent(std::string& p)
{
	while (p.size() > 1 && p.back() == '/')
		p.pop_back();
	size_t slash = p.rfind('/');
	if (slash == std::string::npos || p == "/")
		return false;
	p = slash == 0 ? "/" : p.substr(0, slash);
	return true;
}

int PLT_free_bytes(const std::string& path, double* bytes)
{
	std::string p = path.empty() ? std::string(".") : path;
	for (;;) {
		struct statvfs v;
		if (zfs.statvfs(p.c_str(), &v) == 0) {
			*bytes = (double)v.f_bavail * (double)v.f_frsize;
			return 1;
		}
		if (!to_parent(p))
			return 0;
	}
}

int PLT_folder_write_error(const std::string& path)
{
	std::string p = path.empty() ? std::string(".") : path;
	for (;;) {
		struct stat st;
		if (zfs.stat(p.c_str(), &st) == 0) {
			if (!S_ISDIR(st.st_mode))
				return ENOTDIR;
			// Making an entry takes the right to write and to search.
			return zfs.access(p.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
		}
		// A folder still to be made: its parent decides.
		if (errno != ENOENT)
			return errno;
		if (!to_parent(p))
			return ENOENT;
	}
}
