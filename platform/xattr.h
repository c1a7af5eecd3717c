// Resource forks and Finder information on Linux.
//
// Linux files have neither, so they are kept as extended attributes of the
// file in the user namespace. The attributes belong to the entry itself:
// symbolic links are never followed.
#pragma once

#include <string>

// Finder information: 32 bytes as the Mac keeps them (big-endian fields),
// of which only the first 16 carry data.
enum { XATTR_finder_info_size = 32 };

// The largest value the system keeps in one attribute (XATTR_SIZE_MAX): a
// longer fork cannot be stored here at all.
enum { XATTR_value_max = 65536 };

// Reads the resource fork into data: 0, ENODATA when the file has none,
// or the errno of the failing call.
int XATTR_read_fork(const std::string& path, std::string& data);
// The same of an open file (fd), without looking its path up again.
int XATTR_read_fork(int fd, std::string& data);
// Replaces the resource fork: 0 or errno.
int XATTR_write_fork(const std::string& path, const std::string& data);

// Reads the Finder information: 0, ENODATA when the file has none (info is
// then zero-filled), or errno. A shorter stored value is zero-padded.
int XATTR_read_finder_info(const std::string& path, unsigned char info[XATTR_finder_info_size]);
int XATTR_read_finder_info(int fd, unsigned char info[XATTR_finder_info_size]);
// Replaces the Finder information: 0 or errno.
int XATTR_write_finder_info(const std::string& path, const unsigned char info[XATTR_finder_info_size]);

// True for the errors of a file system that does not take such attributes
// (or not of that size), as opposed to a missing or unreadable file.
bool XATTR_is_refusal(int err);
