// The file-system table, filled with the system's calls.
#include "platform/fs.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <stdio.h>
#include <stdlib.h>
#include <linux/openat2.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The folder held by zfs_hold_folder: its path as callers name it (no final
// '/') and the way to it through its handle ("/proc/self/fd/N").
std::mutex g_held_lock;
std::atomic<bool> g_holding{false};
std::string g_held_path, g_held_way;
int g_held_fd = -1;

// Where the kernel has no openat2 (or a filter refuses it): the walk.
std::atomic<bool> g_no_openat2{false};

// The folder rest (names below the held folder, joined by '/') opened from
// the held folder's handle (O_PATH), no link followed on the way (ELOOP),
// never above it (EXDEV). -1 and errno.
int open_beneath(int held_fd, const std::string& rest)
{
	if (!g_no_openat2.load(std::memory_order_relaxed)) {
		struct open_how how = {};
		how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
		how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
		// EAGAIN: a rename elsewhere on the system raced a ".." on the way,
		// so the kernel could not vouch for it; asked again, and after that
		// this one way is walked.
		long fd = -1;
		for (int tries = 0; tries < 4; ++tries) {
			fd = ::syscall(SYS_openat2, held_fd, rest.c_str(), &how, sizeof how);
			if (fd >= 0 || errno != EAGAIN)
				break;
		}
		if (fd >= 0 || (errno != ENOSYS && errno != EPERM && errno != E2BIG && errno != EAGAIN))
			return (int)fd;
		if (errno != EAGAIN)
			g_no_openat2.store(true, std::memory_order_relaxed);
	}
	// One folder at a time, none a link, and no "..": a walk cannot tell
	// one that stays below the held folder from one that leaves it.
	int at = ::openat(held_fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
	for (size_t k = 0; at >= 0 && k < rest.size();) {
		size_t e = std::min(rest.find('/', k), rest.size());
		const std::string n = rest.substr(k, e - k);
		k = e + 1;
		if (n.empty() || n == ".")
			continue;
		int next = n == ".." ? -1 : ::openat(at, n.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
		int err = n == ".." ? EXDEV : errno;
		struct stat st;
		if (next < 0 && err == ENOTDIR && ::fstatat(at, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
		    S_ISLNK(st.st_mode))
			err = ELOOP;
		::close(at);
		at = next;
		errno = err;
	}
	return at;
}

// The last name of r (cut: its last '/') is "..": the folder above the one
// before it, which a change reaches whole, so that none lands on a folder
// above the held one.
bool last_name_climbs(const std::string& r, size_t cut)
{
	return r.compare(cut == std::string::npos ? 0 : cut + 1, std::string::npos, "..") == 0;
}

// A path as the system is given it: one that names the held folder or
// something below it goes through the folder's handle, never by its name.
// The held folder itself is "<way>/.", so that lstat and readlink see the
// folder, not the magic link. A call that changes what stands there (the
// `change` kind) reaches the folder of its last name from the handle with
// no link followed on the way: a link there fails it (ELOOP), whoever put
// it there and whenever; the last name is the call's own to follow or not.
class through {
public:
	enum kind { look, change };
	explicit through(const char* path, kind k = look) : p_(path)
	{
		if (path && path[0] == '/' && g_holding.load(std::memory_order_acquire))
			rewrite(k);
	}
	~through()
	{
		if (parent_ >= 0)
			::close(parent_);
	}
	through(const through&) = delete;
	through& operator=(const through&) = delete;
	operator const char*() const { return p_; }
	// The folder on the way could not be reached: the call fails with err.
	int err() const { return err_; }
	bool held() const { return held_; }

private:
	void rewrite(kind k)
	{
		std::lock_guard<std::mutex> hold(g_held_lock);
		const size_t n = g_held_path.size();
		if (n == 0 || strncmp(p_, g_held_path.c_str(), n) != 0 || (p_[n] != '\0' && p_[n] != '/'))
			return;
		held_ = true;
		const char* rest = p_[n] ? p_ + n + 1 : p_ + n;
		std::string r = rest;
		while (!r.empty() && r.back() == '/')
			r.pop_back();
		const size_t cut = r.rfind('/');
		const bool up = k == change && last_name_climbs(r, cut);
		if (k == look || ((cut == std::string::npos || r.empty()) && !up)) {
			buf_ = g_held_way;
			buf_ += p_[n] && p_[n + 1] ? p_ + n : "/.";
			p_ = buf_.c_str();
			return;
		}
		parent_ = open_beneath(g_held_fd, up ? r : r.substr(0, cut));
		if (parent_ < 0) {
			err_ = errno;
			p_ = nullptr;
			return;
		}
		buf_ = "/proc/self/fd/" + std::to_string(parent_) + "/" + (up ? "." : rest + cut + 1);
		p_ = buf_.c_str();
	}
	const char* p_;
	std::string buf_;
	int parent_ = -1;
	int err_ = 0;
	bool held_ = false;
};

// A changing call's return when its way failed.
int refused(int err)
{
	errno = err;
	return -1;
}

bool writes(int flags)
{
	return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

// open is variadic: a fixed signature for the table. Below the held folder
// an open that writes, or asks for no link, follows none on the way, and
// one that writes none at its last name either.
int sys_open(const char* path, int flags, mode_t mode)
{
	through t(path, writes(flags) || (flags & O_NOFOLLOW) ? through::change : through::look);
	if (t.err())
		return refused(t.err());
	return ::open(t, t.held() && writes(flags) ? flags | O_NOFOLLOW : flags, mode);
}
int sys_stat(const char* path, struct stat* st) { return ::stat(through(path), st); }
int sys_lstat(const char* path, struct stat* st) { return ::lstat(through(path), st); }
int sys_fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
int sys_access(const char* path, int mode) { return ::faccessat(AT_FDCWD, through(path), mode, AT_EACCESS); }
int sys_accessat(int dir, const char* name, int mode) { return ::faccessat(dir, through(name), mode, AT_EACCESS); }
int sys_openat(int dir, const char* name, int flags, mode_t mode)
{
	through t(name, writes(flags) || (flags & O_NOFOLLOW) ? through::change : through::look);
	if (t.err())
		return refused(t.err());
	return ::openat(dir, t, t.held() && writes(flags) ? flags | O_NOFOLLOW : flags, mode);
}
int sys_rename(const char* from, const char* to)
{
	through a(from, through::change), b(to, through::change);
	return a.err() ? refused(a.err()) : b.err() ? refused(b.err()) : ::rename(a, b);
}
int sys_mkdir(const char* path, mode_t mode)
{
	through t(path, through::change);
	return t.err() ? refused(t.err()) : ::mkdir(t, mode);
}
int sys_unlink(const char* path)
{
	through t(path, through::change);
	return t.err() ? refused(t.err()) : ::unlink(t);
}
int sys_rmdir(const char* path)
{
	through t(path, through::change);
	return t.err() ? refused(t.err()) : ::rmdir(t);
}
int sys_symlink(const char* target, const char* path)
{
	through t(path, through::change);
	return t.err() ? refused(t.err()) : ::symlink(target, t);
}
DIR* sys_opendir(const char* path) { return ::opendir(through(path)); }
ssize_t sys_readlink(const char* path, char* buf, size_t n) { return ::readlink(through(path), buf, n); }
char* sys_realpath(const char* path, char* resolved) { return ::realpath(through(path), resolved); }
int sys_chdir(const char* path) { return ::chdir(through(path)); }
// Below the held folder a link at the last name is not followed either (ELOOP).
int sys_chmod(const char* path, mode_t mode)
{
	through t(path, through::change);
	if (t.err())
		return refused(t.err());
	if (!t.held())
		return ::chmod(t, mode);
	int r = ::fchmodat(AT_FDCWD, t, mode, AT_SYMLINK_NOFOLLOW);
	return r != 0 && errno == EOPNOTSUPP ? refused(ELOOP) : r;
}
int sys_statvfs(const char* path, struct statvfs* st) { return ::statvfs(through(path), st); }
ssize_t sys_lgetxattr(const char* path, const char* name, void* buf, size_t n)
{
	return ::lgetxattr(through(path), name, buf, n);
}
int sys_lsetxattr(const char* path, const char* name, const void* buf, size_t n, int flags)
{
	through t(path, through::change);
	return t.err() ? refused(t.err()) : ::lsetxattr(t, name, buf, n, flags);
}
int sys_fstatat(int dir, const char* name, struct stat* st, int flags) { return ::fstatat(dir, through(name), st, flags); }
int sys_unlinkat(int dir, const char* name, int flags)
{
	through t(name, through::change);
	return t.err() ? refused(t.err()) : ::unlinkat(dir, t, flags);
}
int sys_mkdirat(int dir, const char* name, mode_t mode)
{
	through t(name, through::change);
	return t.err() ? refused(t.err()) : ::mkdirat(dir, t, mode);
}
ssize_t sys_readlinkat(int dir, const char* name, char* buf, size_t n)
{
	return ::readlinkat(dir, through(name), buf, n);
}
int sys_renameat(int from_dir, const char* from, int to_dir, const char* to)
{
	through a(from, through::change), b(to, through::change);
	return a.err() ? refused(a.err()) : b.err() ? refused(b.err()) : ::renameat(from_dir, a, to_dir, b);
}
}  // namespace

// Both spelled out, so that both are set before any static initialiser runs.
#define ZFS_SYSTEM {sys_open, ::read, ::write, ::close, sys_rename, sys_mkdir, sys_unlink, sys_rmdir, sys_symlink, \
	sys_stat, sys_lstat, ZFS_FOLDERS_MAPS_ATTRIBUTES}
// folders, mapped files, attributes
#define ZFS_FOLDERS_MAPS_ATTRIBUTES sys_fstat, ::lseek, ::pread, ::posix_fadvise, ::mmap, ::munmap, ::posix_madvise, \
	sys_opendir, ::readdir, ::closedir, sys_readlink, sys_realpath, ::getcwd, sys_chdir, sys_chmod, ::fchmod, \
	::futimes, sys_statvfs, sys_lgetxattr, sys_lsetxattr, sys_access, sys_openat, sys_fstatat, sys_unlinkat, \
	::fdopendir, sys_mkdirat, ::fgetxattr, sys_readlinkat, sys_renameat, sys_accessat
const zfs_table zfs_system = ZFS_SYSTEM;
zfs_table zfs = ZFS_SYSTEM;

// ---------------------------------------------------------------- stdio streams

namespace {

struct stream_cookie {
	int fd;
};

ssize_t cookie_read(void* c, char* p, size_t n)
{
	for (;;) {
		ssize_t got = zfs.read(static_cast<stream_cookie*>(c)->fd, p, n);
		if (got >= 0 || errno != EINTR)
			return got;
	}
}

// All of it or an error: stdio takes anything short as a failure.
ssize_t cookie_write(void* c, const char* p, size_t n)
{
	int err = zfs_write_all(static_cast<stream_cookie*>(c)->fd, p, n);
	if (err) {
		errno = err;
		return 0;
	}
	return (ssize_t)n;
}

int cookie_seek(void* c, off64_t* at, int whence)
{
	off_t to = zfs.lseek(static_cast<stream_cookie*>(c)->fd, (off_t)*at, whence);
	if (to < 0)
		return -1;
	*at = to;
	return 0;
}

int cookie_close(void* c)
{
	stream_cookie* k = static_cast<stream_cookie*>(c);
	int r = zfs.close(k->fd);
	delete k;
	return r;
}

}  // namespace

FILE* zfs_fopen(const char* path, const char* mode)
{
	int flags;
	switch (mode[0]) {
	case 'r': flags = 0; break;
	case 'w': flags = O_CREAT | O_TRUNC; break;
	case 'a': flags = O_CREAT | O_APPEND; break;
	default: errno = EINVAL; return nullptr;
	}
	bool both = strchr(mode, '+') != nullptr;
	flags |= both ? O_RDWR : mode[0] == 'r' ? O_RDONLY : O_WRONLY;
	int fd = zfs.open(path, flags | O_CLOEXEC, 0666);
	if (fd < 0)
		return nullptr;
	FILE* f = zfs_fdopen(fd, mode);
	if (!f) {
		int err = errno;
		zfs.close(fd);
		errno = err;
	}
	return f;
}

FILE* zfs_fdopen(int fd, const char* mode)
{
	cookie_io_functions_t io = {cookie_read, cookie_write, cookie_seek, cookie_close};
	stream_cookie* c = new stream_cookie{fd};
	FILE* f = fopencookie(c, mode, io);
	if (!f)
		delete c;
	return f;
}

// Larger writes make the page cache take large blocks of memory it has not
// used yet, and on a virtual machine their first touch costs several times
// the copy: a 4 MB file written whole cost about 1.6 times the CPU of the
// same file in 1 MB pieces (smaller pieces cost more system calls again).
static const size_t k_write_piece = 1u << 20;

int zfs_write_all(int fd, const void* p, size_t n)
{
	const char* at = static_cast<const char*>(p);
	while (n > 0) {
		ssize_t w = zfs.write(fd, at, std::min(n, k_write_piece));
		if (w < 0 && errno == EINTR)
			continue;
		if (w <= 0)
			return w < 0 ? errno : EIO;
		at += w;
		n -= (size_t)w;
	}
	return 0;
}

// ---------------------------------------------------------------- trees

namespace {

// The entries of an open folder, without "." and "..": 0 or errno.
int folder_names(DIR* d, std::vector<std::string>& names)
{
	for (;;) {
		errno = 0;
		struct dirent* e = zfs.readdir(d);
		if (!e)
			return errno;
		if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
			names.push_back(e->d_name);
	}
}

bool is(const struct stat& st, const zfs_identity* expected)
{
	return !expected || (st.st_dev == expected->dev && st.st_ino == expected->ino);
}

// Adds the path below the walk's top of every entry of the open folder d
// that is not a folder to files, prefix in front; folders are entered
// through their own descriptors, links never.
int list_files(DIR* d, const std::string& prefix, std::vector<std::string>& files, int depth)
{
	std::vector<std::string> names;
	int first = folder_names(d, names);
	for (const std::string& n : names) {
		int r = 0;
		int fd = depth < zfs_tree_max_depth
		             ? zfs.openat(dirfd(d), n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0)
		             : -1;
		DIR* sub = fd < 0 ? nullptr : zfs.fdopendir(fd);
		if (sub) {
			r = list_files(sub, prefix + n + "/", files, depth + 1);
			zfs.closedir(sub);
		} else if (fd >= 0) {
			r = errno;
			zfs.close(fd);
		} else if (depth >= zfs_tree_max_depth) {
			r = ENAMETOOLONG;
		} else if (errno == ENOTDIR || errno == ELOOP) {
			files.push_back(prefix + n); // a file or a link
		} else if (errno != ENOENT) {
			r = errno;
		}
		if (first == 0)
			first = r;
	}
	return first;
}

}  // namespace

int zfs_tree_files(const char* path, std::vector<std::string>& files, const zfs_identity* expected)
{
	files.clear();
	int fd = zfs.open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
	if (fd < 0)
		return errno;
	struct stat st;
	int err = zfs.fstat(fd, &st) != 0 ? errno : !is(st, expected) ? ESTALE : 0;
	DIR* d = err ? nullptr : zfs.fdopendir(fd);
	if (!d) {
		err = err ? err : errno;
		zfs.close(fd);
		return err;
	}
	int r = list_files(d, std::string(), files, 0);
	zfs.closedir(d);
	return r;
}

// ---------------------------------------------------------------- the held folder

namespace {

bool same_file(const struct stat& a, const struct stat& b)
{
	return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What the held folder's handle shows, and its path as named.
bool held(struct stat& st, std::string& path)
{
	std::lock_guard<std::mutex> hold(g_held_lock);
	if (g_held_fd < 0 || ::fstat(g_held_fd, &st) != 0)
		return false;
	path = g_held_path;
	return true;
}

} // namespace

bool zfs_hold_folder(const std::string& path, int fd)
{
	zfs_release_folder();
	std::string named = path;
	while (named.size() > 1 && named.back() == '/')
		named.pop_back();
	const std::string way = "/proc/self/fd/" + std::to_string(fd);
	struct stat st, seen;
	if (named.size() < 2 || named[0] != '/' || ::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) ||
	    ::stat((way + "/.").c_str(), &seen) != 0 || !same_file(st, seen)) {
		::close(fd);
		return false;
	}
	std::lock_guard<std::mutex> hold(g_held_lock);
	g_held_path = named;
	g_held_way = way;
	g_held_fd = fd;
	g_holding.store(true, std::memory_order_release);
	return true;
}

void zfs_walk_without_openat2(bool on)
{
	g_no_openat2.store(on, std::memory_order_relaxed);
}

void zfs_release_folder()
{
	std::lock_guard<std::mutex> hold(g_held_lock);
	g_holding.store(false, std::memory_order_release);
	if (g_held_fd >= 0)
		::close(g_held_fd);
	g_held_fd = -1;
	g_held_path.clear();
	g_held_way.clear();
}

size_t zfs_held_length(const std::string& path)
{
	std::lock_guard<std::mutex> hold(g_held_lock);
	const size_t n = g_held_path.size();
	if (n == 0 || path.compare(0, n, g_held_path) != 0 || (path.size() > n && path[n] != '/'))
		return 0;
	return path.size() > n ? n + 1 : n;
}

int zfs_held_folder_moved()
{
	struct stat st, named;
	std::string path;
	if (!held(st, path))
		return ENOENT;
	if (::lstat(path.c_str(), &named) != 0)
		return errno;
	return same_file(st, named) ? 0 : ESTALE;
}

int zfs_rename_held_folder(const std::string& to)
{
	struct stat st, named;
	std::string path;
	if (!held(st, path))
		return ENOENT;
	if (to.empty() || to.find('/') != std::string::npos || to == "." || to == "..")
		return EINVAL;
	int parent;
	{
		std::lock_guard<std::mutex> hold(g_held_lock);
		parent = ::openat(g_held_fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
	}
	if (parent < 0)
		return errno;
	// The folder that holds it now, under the name it was held by: else it
	// moved, and no name of the place it was given is touched.
	const std::string name = path.substr(path.rfind('/') + 1);
	int r = ::fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ? errno
	        : !same_file(st, named)                                         ? ESTALE
	        : zfs_held_folder_moved() != 0                                 ? ESTALE
	        : ::renameat(parent, name.c_str(), parent, to.c_str()) != 0    ? errno
	                                                                       : 0;
	::close(parent);
	return r;
}

// ---------------------------------------------------------------- tree removal

namespace {

// The deepest levels of a removal that keep their descriptor; the ones
// above them are given up while their folders below are worked on.
const size_t k_open_levels = 32;

struct removal_level {
	int fd; // -1: given up, taken again through its child's ".."
	zfs_identity id;
	std::string name;               // in the folder above
	std::vector<std::string> names; // its entries, as listed once
	size_t next;
	int first; // the first failure in it
};

// One removal: what it was asked for and what it did.
struct removal {
	const char* last;  // an entry of the top that goes last, and only when all else went
	bool folders_only; // anything but a folder keeps its folders (ENOTEMPTY)
	zfs_removal_report report;
	bool told = false; // report.refused is set
};

int open_folder_at(int dir, const char* name)
{
	return zfs.openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
}

// The entries of the open folder fd, read through a descriptor of their own.
int names_of(int fd, std::vector<std::string>& names)
{
	int lfd = zfs.openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
	if (lfd < 0)
		return errno;
	DIR* d = zfs.fdopendir(lfd);
	if (!d) {
		int err = errno;
		zfs.close(lfd);
		return err;
	}
	int r = folder_names(d, names);
	zfs.closedir(d);
	return r;
}

// The first failure's place: the folder below the top that refused (the
// one a removal in it failed in, or that could not be opened or listed),
// its names from the levels under the top and, when given, child.
void note_refusal(removal& w, const std::vector<removal_level>& levels, size_t depth, const std::string& child,
                  int err)
{
	if (err == 0 || w.told)
		return;
	w.told = true;
	std::string& at = w.report.refused;
	for (size_t i = 1; i < depth && i < levels.size(); ++i)
		at += levels[i].name + "/";
	if (!child.empty())
		at += child + "/";
}

// The folder that holds the open folder child, when it is still the one
// of identity id (-1 and errno otherwise).
int take_up_parent(int child, const zfs_identity& id)
{
	int fd = zfs.openat(child, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
	struct stat st;
	if (fd >= 0 && (zfs.fstat(fd, &st) != 0 || !is(st, &id))) {
		zfs.close(fd);
		errno = ESTALE;
		return -1;
	}
	return fd;
}

// A file, a link or anything else that is no folder: removed as itself,
// never followed. EISDIR: a folder by now.
int remove_no_folder(removal& w, int dir, const char* name)
{
	if (w.folders_only)
		return ENOTEMPTY;
	if (zfs.unlinkat(dir, name, 0) != 0)
		return errno;
	++w.report.others;
	return 0;
}

// The folder name of dir opened as a level of the walk (*opened): or, when
// something else stands there by now, removed as what it is. With expected,
// only that folder is entered: anything else is left alone (ESTALE).
int open_level(removal& w, int dir, const std::string& name, const zfs_identity* expected, removal_level& level,
               bool& opened)
{
	opened = false;
	int fd = open_folder_at(dir, name.c_str());
	if (fd < 0) {
		if (errno != ENOTDIR && errno != ELOOP)
			return errno;
		return expected ? ESTALE : remove_no_folder(w, dir, name.c_str()); // a file or a link by now
	}
	struct stat st;
	if (zfs.fstat(fd, &st) != 0 || !is(st, expected)) {
		int err = expected ? ESTALE : errno;
		zfs.close(fd);
		return err;
	}
	level = removal_level{fd, {st.st_dev, st.st_ino}, name, {}, 0, 0};
	level.first = names_of(fd, level.names);
	opened = true;
	return 0;
}

// One entry n of the level on top of levels: removed when it is no folder,
// else opened as the level below (*down). What others removed meanwhile is
// gone already.
int remove_or_enter(removal& w, std::vector<removal_level>& levels, const std::string& n, removal_level& below,
                    bool& down)
{
	removal_level& l = levels.back();
	down = false;
	struct stat st;
	if (zfs.fstatat(l.fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
		return errno == ENOENT ? 0 : errno;
	if (!S_ISDIR(st.st_mode)) {
		int r = remove_no_folder(w, l.fd, n.c_str());
		if (r != EISDIR) {
			note_refusal(w, levels, levels.size(), "", r == ENOENT ? 0 : r);
			return r == ENOENT ? 0 : r;
		}
		// a folder by now: removed as one
	}
	int r = open_level(w, l.fd, n, nullptr, below, down);
	if (r == ENOENT)
		return 0;
	note_refusal(w, levels, levels.size(), n, down ? below.first : r); // it could not be opened or listed
	return r;
}

void close_levels(std::vector<removal_level>& levels)
{
	for (removal_level& l : levels)
		if (l.fd >= 0)
			zfs.close(l.fd);
}

// Removes the folder top (open, its name in dir) with all below it, level
// by level without recursion, so that no depth is too deep. At the top,
// w.last goes after the rest, and only when nothing failed before it.
int remove_deep(removal& w, int dir, removal_level top)
{
	std::vector<removal_level> levels;
	levels.push_back(std::move(top));
	note_refusal(w, levels, 1, "", levels.back().first);
	// The listing's order is the file system's (a hash of the name on ext4).
	if (w.last) {
		std::vector<std::string>& names = levels.back().names;
		std::stable_partition(names.begin(), names.end(), [&](const std::string& n) { return n != w.last; });
	}
	for (;;) {
		removal_level& l = levels.back();
		if (l.next < l.names.size() && !(levels.size() == 1 && w.last && l.first != 0 && l.names[l.next] == w.last)) {
			std::string n = l.names[l.next++];
			removal_level below;
			bool down = false;
			int r = remove_or_enter(w, levels, n, below, down);
			if (l.first == 0)
				l.first = r;
			if (!down)
				continue;
			if (levels.size() > k_open_levels) {
				removal_level& up = levels[levels.size() - 1 - k_open_levels];
				if (up.fd >= 0)
					zfs.close(up.fd);
				up.fd = -1;
			}
			levels.push_back(std::move(below));
			continue;
		}
		removal_level done = std::move(levels.back());
		levels.pop_back();
		int parent = dir;
		if (!levels.empty()) {
			removal_level& p = levels.back();
			if (p.fd < 0 && (p.fd = take_up_parent(done.fd, p.id)) < 0) {
				int err = errno; // moved meanwhile: nothing more goes
				note_refusal(w, levels, levels.size(), "", err);
				zfs.close(done.fd);
				close_levels(levels);
				return err;
			}
			parent = p.fd;
		}
		zfs.close(done.fd);
		int r = zfs.unlinkat(parent, done.name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
		if (r == 0)
			++w.report.folders;
		else if (!levels.empty())
			note_refusal(w, levels, levels.size(), "", r);
		int carried = done.first ? done.first : r; // what kept it full, not ENOTEMPTY
		if (levels.empty())
			return carried;
		if (levels.back().first == 0)
			levels.back().first = carried;
	}
}

// Removes the entry name of the open folder dir (AT_FDCWD: name is a path)
// and, for a folder, everything in it. Only ever an entry of dir: a folder
// is entered through the descriptor opened on it, never by a path.
int remove_top(removal& w, int dir, const std::string& name, const zfs_identity* expected)
{
	struct stat st;
	if (zfs.fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
		return errno;
	if (!is(st, expected))
		return ESTALE;
	w.report.kind = st.st_mode & S_IFMT;
	if (!S_ISDIR(st.st_mode)) {
		int r = remove_no_folder(w, dir, name.c_str());
		if (r != EISDIR)
			return r;
		// a folder by now: removed as one
	}
	removal_level top;
	bool opened = false;
	int r = open_level(w, dir, name, expected, top, opened);
	return opened ? remove_deep(w, dir, std::move(top)) : r;
}

// The names of rel, or none when one is empty, "." or "..".
std::vector<std::string> names_on_the_way(const char* rel)
{
	std::vector<std::string> parts;
	std::string s = rel;
	for (size_t k = 0; k <= s.size();) {
		size_t e = s.find('/', k);
		if (e == std::string::npos)
			e = s.size();
		std::string n = s.substr(k, e - k);
		if (n.empty() && e == s.size() && !parts.empty())
			break; // one final '/'
		if (n.empty() || n == "." || n == "..")
			return {};
		parts.push_back(n);
		k = e + 1;
	}
	return parts;
}

// A file or a link alone (a folder: EISDIR), when it is the one expected.
int remove_one_below(removal& w, int dir, const char* name, const zfs_identity* expected)
{
	struct stat st;
	if (zfs.fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
		return errno;
	if (!is(st, expected))
		return ESTALE;
	w.report.kind = st.st_mode & S_IFMT;
	return S_ISDIR(st.st_mode) ? EISDIR : remove_no_folder(w, dir, name);
}

int remove_below(removal& w, const char* root, const char* rel, bool tree, const zfs_identity* expected)
{
	std::vector<std::string> parts = names_on_the_way(rel);
	if (parts.empty())
		return EINVAL;
	// Through the held folder's handle when root is in it: never whatever
	// stands at its path now.
	int dir = zfs.open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
	for (size_t i = 0; dir >= 0 && i + 1 < parts.size(); ++i) {
		int next = open_folder_at(dir, parts[i].c_str());
		int err = errno;
		zfs.close(dir);
		dir = next;
		errno = err;
	}
	if (dir < 0)
		return errno;
	const char* name = parts.back().c_str();
	int r = tree ? remove_top(w, dir, name, expected) : remove_one_below(w, dir, name, expected);
	zfs.close(dir);
	return r;
}

int finish(const removal& w, int r, unsigned* folders, zfs_removal_report* report)
{
	if (folders)
		*folders = w.report.folders;
	if (report)
		*report = w.report;
	return r;
}

}  // namespace

int zfs_remove_folders(const char* path, unsigned* folders, const zfs_identity* expected)
{
	removal w{nullptr, true, {}};
	return finish(w, remove_top(w, AT_FDCWD, path, expected), folders, nullptr);
}

int zfs_remove_tree(const char* path, unsigned* folders, const char* last, const zfs_identity* expected)
{
	removal w{last, false, {}};
	return finish(w, remove_top(w, AT_FDCWD, path, expected), folders, nullptr);
}

int zfs_remove_below(const char* root, const char* rel, bool tree, unsigned* folders, const zfs_identity* expected,
                     zfs_removal_report* report)
{
	removal w{nullptr, false, {}};
	return finish(w, remove_below(w, root, rel, tree, expected), folders, report);
}
