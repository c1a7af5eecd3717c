// Resource forks and Finder information as user extended attributes.
#include "platform/xattr.h"

#include "platform/fs.h"

#include <linux/limits.h>
#include <sys/xattr.h>
#include <cerrno>
#include <cstring>
#include <vector>

// Stores and fetches two named attributes through zfs, giving back 0 or an errno. The path and
// descriptor overloads each build an attr_of and share one reader; the writers go by path alone.
// This assertion ties the header's own bound to the kernel's, so a system header that differs
// stops the build.
static_assert(XATTR_value_max == XATTR_SIZE_MAX, "the system's bound on an attribute value");

static const char* const k_fork_attr   = "user.com.apple.ResourceFork";
static const char* const k_finder_attr = "user.com.apple.FinderInfo";

namespace {

// One attribute of the entry at a path (links not followed) or of an open file.
struct attr_of {
	// A non-null path wins and fd is then ignored. The string is borrowed, so it must outlive this
	// object.
	const std::string* path;
	int fd;
	ssize_t get(const char* name, void* buf, size_t n) const
	{
		return path ? zfs.lgetxattr(path->c_str(), name, buf, n) : zfs.fgetxattr(fd, name, buf, n);
	}
};

int read_fork(const attr_of& of, std::string& data)
{
	data.clear();
	// The size can change between the two calls: try again when it grew.
	for (int attempt = 0; attempt < 4; ++attempt) {
		ssize_t n = of.get(k_fork_attr, nullptr, 0);
		if (n < 0)
			return errno;
		std::string buf((size_t)n, '\0');
		// A size of 0 would make this a second size query, so an empty fork skips the call and
		// gives an empty string.
		ssize_t got = n ? of.get(k_fork_attr, &buf[0], buf.size()) : 0;
		if (got < 0) {
			if (errno == ERANGE)
				continue;
			return errno;
		}
		// The fork may have shrunk since the size query; got counts the bytes really read.
		buf.resize((size_t)got);
		data.swap(buf);
		return 0;
	}
	return ERANGE;
}

int read_finder_info(const attr_of& of, unsigned char info[XATTR_finder_info_size])
{
	memset(info, 0, XATTR_finder_info_size);
	unsigned char buf[XATTR_finder_info_size];
	// A stored value longer than 32 bytes fails here with ERANGE, so n fits both buffers below.
	ssize_t n = of.get(k_finder_attr, buf, sizeof(buf));
	if (n < 0)
		return errno;
	memcpy(info, buf, (size_t)n);
	return 0;
}

} // namespace

int XATTR_read_fork(const std::string& path, std::string& data)
{
	return read_fork({&path, -1}, data);
}

int XATTR_read_fork(int fd, std::string& data)
{
	return read_fork({nullptr, fd}, data);
}

int XATTR_write_fork(const std::string& path, const std::string& data)
{
	if (zfs.lsetxattr(path.c_str(), k_fork_attr, data.data(), data.size(), 0) != 0)
		return errno;
	return 0;
}

int XATTR_read_finder_info(const std::string& path, unsigned char info[XATTR_finder_info_size])
{
	return read_finder_info({&path, -1}, info);
}

int XATTR_read_finder_info(int fd, unsigned char info[XATTR_finder_info_size])
{
	return read_finder_info({nullptr, fd}, info);
}

int XATTR_write_finder_info(const std::string& path, const unsigned char info[XATTR_finder_info_size])
{
	if (zfs.lsetxattr(path.c_str(), k_finder_attr, info, XATTR_finder_info_size, 0) != 0)
		return errno;
	return 0;
}

bool XATTR_is_refusal(int err)
{
	return err == ENOTSUP || err == EOPNOTSUPP || err == EPERM || err == E2BIG ||
	       err == ENOSPC || err == ERANGE;
}
