// The file system as the framework and the engine see it: their file and
// folder calls go through the table `zfs`, as OpenGL calls go through `zgl`,
// so that a test can swap an entry to make the disk full, a read fail, a
// write come up short, a rename, a folder creation or a close fail. Each
// entry behaves as the POSIX call of the same name (-1 and errno on failure).
#ifndef PLATFORM_FS_H
#define PLATFORM_FS_H

#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/types.h>

#include <string>
#include <vector>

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

	// folders, mapped files, attributes
	int (*fstat)(int fd, struct stat* st);
	off_t (*lseek)(int fd, off_t at, int whence);
	ssize_t (*pread)(int fd, void* buf, size_t n, off_t at);
	int (*fadvise)(int fd, off_t at, off_t n, int advice);  // posix_fadvise: the error, not -1
	void* (*mmap)(void* at, size_t n, int prot, int flags, int fd, off_t offset);
	int (*munmap)(void* at, size_t n);
	int (*madvise)(void* at, size_t n, int advice);          // posix_madvise: the error, not -1
	DIR* (*opendir)(const char* path);
	struct dirent* (*readdir)(DIR* d);                       // null at the end, or with errno set
	int (*closedir)(DIR* d);
	ssize_t (*readlink)(const char* path, char* buf, size_t n);
	char* (*realpath)(const char* path, char* resolved);
	char* (*getcwd)(char* buf, size_t n);
	int (*chdir)(const char* path);
	int (*chmod)(const char* path, mode_t mode);
	int (*fchmod)(int fd, mode_t mode);
	int (*futimes)(int fd, const struct timeval tv[2]);
	int (*statvfs)(const char* path, struct statvfs* st);
	// extended attributes (forks and Finder information), links not followed
	ssize_t (*lgetxattr)(const char* path, const char* name, void* buf, size_t n);
	int (*lsetxattr)(const char* path, const char* name, const void* buf, size_t n, int flags);
	// faccessat with the effective ids (AT_EACCESS): may this user write there
	int (*access)(const char* path, int mode);
	// relative to an open folder (tree removal, the walk to the run's folder)
	int (*openat)(int dir, const char* name, int flags, mode_t mode);
	int (*fstatat)(int dir, const char* name, struct stat* st, int flags);
	int (*unlinkat)(int dir, const char* name, int flags);
	DIR* (*fdopendir)(int fd);  // takes fd: closedir closes it
	int (*mkdirat)(int dir, const char* name, mode_t mode);
	// an attribute of an open file: no path to look up again
	ssize_t (*fgetxattr)(int fd, const char* name, void* buf, size_t n);
	// relative to an open folder (what the release builder writes and packs)
	ssize_t (*readlinkat)(int dir, const char* name, char* buf, size_t n);
	int (*renameat)(int from_dir, const char* from, int to_dir, const char* to);
	// access of a name in an open folder, with the effective ids
	int (*accessat)(int dir, const char* name, int mode);
};

// The calls in use; starts as the system's.
extern zfs_table zfs;
// The system's calls, for putting the table back.
extern const zfs_table zfs_system;

// As fopen ("r", "w", "a", with "+" and "b"; close-on-exec), for code that
// needs a stdio stream (libraries that take a FILE*): every read, write,
// seek and the close go through zfs.
FILE* zfs_fopen(const char* path, const char* mode);
// The same stream over a descriptor opened elsewhere, which it then owns
// (closed with the stream; left open when no stream is made).
FILE* zfs_fdopen(int fd, const char* mode);

// Writes all n bytes through zfs.write, over short writes and interruptions:
// 0, or the errno of the write that failed (EIO for one that wrote nothing).
int zfs_write_all(int fd, const void* p, size_t n);

// Removes path and, for a folder, everything below it, through zfs. Below
// path it works through open folders, never through joined paths, and a link
// is removed as a link, never entered: whoever renames or swaps entries
// meanwhile cannot lead it outside the folder. One pass, at any depth: only a
// few levels hold a descriptor at a time, and a level given up is taken
// again through its child's "..", judged by device and inode (a folder moved
// meanwhile: ESTALE, the rest left). 0, or the errno of the first removal
// that failed (ENOENT when nothing is there); *folders, when given,
// receives how many folders went. last, when given, names an entry of the
// folder at path that goes after everything else in it, just before the
// folder itself, and only when all else went: a removal cut short or failed
// part-way keeps it. expected, when given, is the device and inode path
// must be: anything else there is left alone (ESTALE).
struct zfs_identity {
	dev_t dev;
	ino_t ino;
};
// The deepest tree zfs_tree_files lists: the framework's paths stop at 499
// characters, so no tree it makes goes deeper.
const int zfs_tree_max_depth = 256;
int zfs_remove_tree(const char* path, unsigned* folders, const char* last = nullptr,
                    const zfs_identity* expected = nullptr);
// Removes the folder at path, as zfs_remove_tree does, when it and the
// folders below it hold only folders; a file or a link found keeps its
// folders (ENOTEMPTY) and is left as it is.
int zfs_remove_folders(const char* path, unsigned* folders, const zfs_identity* expected = nullptr);
// Every entry below the folder at path that is not a folder (a file, a
// link), as its path below path ('/' between names), found through open
// folders: a link listed, never entered. 0, or the errno of the first
// folder that could not be read (ENOTDIR when path is no folder or a link,
// ESTALE when it is not expected, ENAMETOOLONG below zfs_tree_max_depth
// levels); what could be read is listed.
int zfs_tree_files(const char* path, std::vector<std::string>& files, const zfs_identity* expected = nullptr);
// What a removal did, so that one cut short part-way is told from one that
// removed nothing, and where it stopped.
struct zfs_removal_report {
	mode_t kind = 0;      // the type bits (S_IFMT) of the entry found there; 0: none
	unsigned folders = 0; // folders removed
	unsigned others = 0;  // files, links and the rest removed
	// The folder below the entry where the first failure arose, its names
	// joined by '/' with a final '/' (the one a removal in it was refused
	// in, or that could not be opened or listed); "" for the entry itself.
	std::string refused;
};
// Removes the entry rel (names joined by '/', no "." or "..") below the
// folder root, reached from root's handle down (the held folder's when root
// is in it), each folder on the way entered without following a link (a
// link there: ELOOP), so that no path longer than root is ever built. With
// tree, a folder goes with everything below it, as zfs_remove_tree removes
// it. Without tree only a file or a link goes (a folder: EISDIR). A link is
// removed as a link, never entered. expected as for zfs_remove_tree.
// 0, or the errno of the first removal that failed; *folders as there;
// *report, when given, what was done.
int zfs_remove_below(const char* root, const char* rel, bool tree, unsigned* folders,
                     const zfs_identity* expected = nullptr, zfs_removal_report* report = nullptr);

// The installation folder held by its handle while an install works in it.
// From zfs_hold_folder on, every path the system's entries of the table are
// given that names the folder at path (absolute; a final '/' or none) or
// anything below it is resolved through fd, never by that path again: a
// folder moved or put in its place meanwhile takes nothing. Texts shown and
// logged keep the path. fd (a handle to the folder, O_PATH will do) is taken;
// false (fd closed, nothing held) when the system cannot resolve through it.
// One folder at a time: a new hold lets the last go.
// A call that changes what stands below the held folder (an open that
// writes or asks for no link, rename, mkdir, unlink, rmdir, symlink, chmod,
// lsetxattr and their *at forms on such a path) reaches the folder of its
// last name from fd with no link followed on the way: a link there, whoever
// made it and whenever, fails the call with ELOOP; one whose path climbs
// above the held folder by "..", on the way or as its last name, fails with
// EXDEV. An open that writes, and chmod, follow no link at the last name
// either. Looks (stat, reads, listings) follow links as ever. Where the
// kernel has no openat2 or refuses it (ENOSYS, EPERM, E2BIG), the way is
// walked one folder handle at a time, and any ".." on it fails with EXDEV.
bool zfs_hold_folder(const std::string& path, int fd);
// Tests: with on, the way to the last name is walked one folder handle at a
// time (O_NOFOLLOW), as where the kernel has no openat2.
void zfs_walk_without_openat2(bool on);
void zfs_release_folder();
// How much of path names the held folder ("/a/Zenthra/" or "/a/Zenthra"),
// 0 when it names something else or nothing is held.
size_t zfs_held_length(const std::string& path);
// 0 while the held folder's path still leads to it; ESTALE when something
// else stands there, or the errno of the look (ENOENT when nothing is held).
int zfs_held_folder_moved();
// Renames the held folder to the name to in the folder that holds it, through
// that folder's handle, when the folder is still where it was named: 0, the
// errno of what failed, or ESTALE when it moved. The hold keeps the old path:
// the caller lets it go.
int zfs_rename_held_folder(const std::string& to);

#endif
