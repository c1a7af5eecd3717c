// The file-system table, filled with the system's calls.
#include "platform/fs.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {
// open is variadic: a fixed signature for the table.
int sys_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int sys_stat(const char* path, struct stat* st) { return ::stat(path, st); }
int sys_lstat(const char* path, struct stat* st) { return ::lstat(path, st); }
int sys_fstat(int fd, struct stat* st) { return ::fstat(fd, st); }
}  // namespace

// Both spelled out, so that both are set before any static initialiser runs.
#define ZFS_SYSTEM {sys_open, ::read, ::write, ::close, ::rename, ::mkdir, ::unlink, ::rmdir, ::symlink, sys_stat, sys_lstat, \
	ZFS_FOLDERS_MAPS_ATTRIBUTES}
// folders, mapped files, attributes
#define ZFS_FOLDERS_MAPS_ATTRIBUTES sys_fstat, ::lseek, ::pread, ::posix_fadvise, ::mmap, ::munmap, ::posix_madvise, \
	::opendir, ::readdir, ::closedir, ::readlink, ::realpath, ::getcwd, ::chdir, ::chmod, ::fchmod, ::futimes
const zfs_table zfs_system = ZFS_SYSTEM;
zfs_table zfs = ZFS_SYSTEM;
