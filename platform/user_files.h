// Small files of the user's that the program reads and replaces in a folder
// it does not make (the preferences): reached by name in the folder's handle,
// never waited on, and in a folder others may put names in, never led to
// anything but the user's own file.
#ifndef PLATFORM_USER_FILES_H
#define PLATFORM_USER_FILES_H

#include <string>

struct stat;

// Why what st shows may not be taken for a file of the user's that others
// could have put or linked there: a link, anything but a plain file, another
// user's file, or a file with other names (hard links). Words that follow
// the file's name ("is a link"); null when it may. Safe in a signal handler.
const char* PLT_file_unfit(const struct stat& st);

// The folder that holds path (its folder part; the current folder when it
// has none), opened to reach names in it (O_PATH, close-on-exec), or -1 with
// errno. shared: others than this user may put names in it: it is another
// user's (root's aside), or its group or everyone may write it.
int PLT_open_files_folder(const std::string& path, bool* shared);

// Why the name in the open folder dir may not be read or replaced as the
// user's file: in a shared folder anything but a regular file of this user's
// with no other name (a link, a FIFO, a device, a folder, another user's
// file). Empty when it may, and when nothing is there.
std::string PLT_user_file_unfit(int dir, const char* name, bool shared);

// Opens the name in dir for reading, never blocking on a FIFO or a device:
// only a regular file opens (fstat); in a shared folder a link is not
// followed and the file must pass PLT_user_file_unfit. The descriptor
// (close-on-exec), or -1 with errno (EPERM for one refused).
int PLT_open_user_file(int dir, const char* name, bool shared);

// Makes a new empty file (0600) in dir for writing, never through a link or
// into anything there already (O_EXCL): at name, else, when name holds a
// leftover regular file of this user's, there once it is removed, else (a
// shared folder, where anyone may have put it) at name with six letters
// nobody can foretell added. The descriptor (close-on-exec), with made the
// name used, or -1 with errno.
int PLT_make_user_file(int dir, const std::string& name, bool shared, std::string& made);

#endif
