// File references, symbolic links, framework bundles and launching: the
// framework's '/' paths on one side, the platform's references on the other.
#ifndef IO_REFS_H
#define IO_REFS_H

#include <string>

#include "platform/file_refs.h"

// Without name: the reference of path (it must exist). With name: the
// reference of its parent folder and the last component in name, so that a
// file that does not exist yet can be addressed. 0 or a platform code.
int FilePathToFSRefAndName(const char* path, FSRef* ref, HFSUniStr255* name);
// The path from the volume's name down to the object.
int FSRefToFilePath(FSRef* ref, std::string& path);
// The absolute path of a spec.
int FSSpecToFilePath(const FSSpec& spec, std::string& path);
// The spec of an existing object ("A:B::C" is taken as "A:C").
int FilePathToFSSpec(const char* path, FSSpec& spec);
// A '/' path turned into the colon-separated form, in place.
void ConvertPathToCFM(std::string& path);

// 1 when app_path + path is itself a symbolic link (it is not followed), with
// its whole target text in *target when given; 0 otherwise.
int is_sim_link(const char* path, std::string* target);

// Loads a system framework by file name ("OpenGL.framework"). With report set
// a failing step is a fatal alert. The bundle goes to *bundle (the caller owns
// it) when given. 0 or the failing step's code.
int load_bundle_by_filename(const char* name, int report, CFBundleRef* bundle);

// app_path + path gets the mode rwxr-xr-x. 0 or errno.
int make_file_executable(const char* path);
// Starts app_path + app (a bundle's executable for a bundle), with "-path" arg
// when arg is not empty, then finishes up and ends this program. Returns errno
// only when the new process cannot be made.
int launch_app(const std::string& app, const std::string& arg);
// Sets the large-address-aware bit of a Windows executable in place, when
// it is not set yet (the file is not written otherwise); a link at path is
// not followed (ELOOP).
// 0, errno, 5 on a short read or write, kErrNotMZ or kErrNotPE.
int make_file_large_address_aware(std::string path);
// The same for the file name in the open folder dir, which is read or
// written only when it is a regular file: it is opened without following a
// link (ELOOP) and without waiting (a pipe, say), and judged by its status
// first. *kind receives the type of what stands there (the S_IFMT bits; 0
// when nothing could be looked at); anything but a file or a link gives
// EINVAL.
int make_file_large_address_aware_at(int dir, const std::string& name, unsigned* kind);

#endif
