// The file system as the framework and the engine see it: their file and
// folder calls go through the table `zfs`, as OpenGL calls go through `zgl`,
// so that a test can swap an entry to make the disk full, a read fail, a
// write come up short, a rename, a folder creation or a close fail. Each
// entry behaves as the POSIX call of the same name (-1 and errno on failure).
#ifndef PLATFORM_FS_H
#define PLATFORM_FS_H

#include <sys/stat.h>
#include <sys/types.h>

struct zfs_table {
	int (*open)(const char* path, int flags, mode_t mode);
	ssize_t (*read)(int fd, void* buf, size_t n);
	ssize_t (*write)(int fd, const void* buf, size_t n);
	int (*close)(int fd);
	int (*rename)(const char* from, const char* to);
	int (*mkdir)(const char* path, mode_t mode);
	int (*unlink)(const char* path);
	int (*rmdir)(const char* path);
	int (*symlink)(const char* target, const char* path);
	int (*stat)(const char* path, struct stat* st);
	int (*lstat)(const char* path, struct stat* st);
};

// The calls in use; starts as the system's.
extern zfs_table zfs;
// The system's calls, for putting the table back.
extern const zfs_table zfs_system;

#endif
