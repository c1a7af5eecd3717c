// Free space of a volume through statvfs, walking up to the nearest existing folder.
#include "platform/disk_space.h"
#include "platform/fs.h"

#include <sys/statvfs.h>

int PLT_free_bytes(const std::string& path, double* bytes)
{
	std::string p = path.empty() ? std::string(".") : path;
	for (;;) {
		struct statvfs v;
		if (zfs.statvfs(p.c_str(), &v) == 0) {
			*bytes = (double)v.f_bavail * (double)v.f_frsize;
			return 1;
		}
		while (p.size() > 1 && p.back() == '/')
			p.pop_back();
		size_t slash = p.rfind('/');
		if (slash == std::string::npos || p == "/")
			return 0;
		p = slash == 0 ? "/" : p.substr(0, slash);
	}
}
