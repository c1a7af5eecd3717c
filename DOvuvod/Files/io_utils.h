// Paths, letter case, small file operations, folder listing, result codes.
// File operations never throw and never alert for a failed operation: they
// return 0 or a result code (errno, a file-system code, or one of ours below).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct zfs_identity; // platform/fs.h
struct zfs_removal_report; // platform/fs.h

// The program's own result codes.
enum {
	kErrZipOpen = 20001,
	kErrZipRead = 20002,
	kErrZipCreate = 20003,
	kErrZipWrite = 20004,
	kErrForkTooBig = 20005,
	kErrFileOpen = 20006,
	kErrNetReconnect = 20007,
	kErrNetBadState = 20008,
	kErrNetNoConnection = 20009,
	kErrNetWriteFile = 20010,
	kErrNetNoServer = 20011,
	kErrBadForkHeader = 20012,
	kErrNotMZ = 20013,
	kErrNotPE = 20014,
	// 20015 is the archive code kErrZipNotExpected (io_zip.h).
	kErrLinkedFolder = 20016, // a folder on the way is a link leading outside the destination
	kErrStopped = 20017       // the work on a file was stopped by g_stop_file_work
};

struct err_msg_t {
	int code;
	const char* msg; // null ends the table
};
extern const err_msg_t kErrMsgs[];

// Message of a result code; "Unknown error occurred (N)" for codes without one.
std::string error_str(int code);
// Whether a failed delete_file deserves an alert: never.
int show_del_err(int code);

// Source place of the latest failure inside the file layer.
extern const char* sErrFile;
extern int sErrLine;

// Asked between the pieces of long work on one file (file_to_zip packing
// it, calc_file_md5 signing it), on whatever thread does the work: when it
// answers true the work ends there with kErrStopped. Unset, the work runs
// to its end.
extern std::atomic<bool (*)()> g_stop_file_work;
inline bool file_work_stopped()
{
	bool (*stop)() = g_stop_file_work.load(std::memory_order_relaxed);
	return stop && stop();
}

// Counts this program's own steps that can turn a folder into something
// else: a folder removed or renamed, a link made. What is remembered about
// folders (path_has_link_folder) holds only while it stays the same.
extern unsigned g_folder_changes;

// app_path + path names an entry that is not a folder (links followed).
bool file_exists(std::string path);
// app_path + path (one trailing '/' ignored) names a folder.
bool dir_exists(std::string path);
// Corrects, in place, the letter case of each component that does not exist
// as written; stops at the first component without a match. At most 499 chars.
void findPath(char* path);

// The letter-case correction of many paths, each folder looked up and listed
// once. For a pass over many files while nothing on disk changes (the
// destination scan): a folder created or renamed later is seen only by a new
// cache. The corrected text is always the one findPath gives.
class folder_case_cache {
public:
	folder_case_cache();
	~folder_case_cache();
	folder_case_cache(const folder_case_cache&) = delete;
	folder_case_cache& operator=(const folder_case_cache&) = delete;

	// Corrects path (no app_path prefix) into out. False when a folder on
	// the way or the last component exists in no letter case: nothing there
	// can be opened, and no system call was made for it. as_written is set
	// when out equals path.
	bool correct(const std::string& path, std::string& out, bool& as_written);

private:
	struct folder;
	folder* folder_of(const std::string& key);
	bool match(folder* f, const char* comp, size_t len, std::string& name);

	std::unordered_map<std::string, std::unique_ptr<folder>> folders_;
	folder* last_ = nullptr; // the folder of the previous path
	std::string last_key_, key_, comp_;
};

// path as the disk spells it: when the file system is case-sensitive, each
// component that does not exist as written takes the letter case of an
// entry that does (findPath). Writing, deleting and creating folders go
// through it as reading does, so that an installed tree stays one tree.
// No app_path; paths longer than 499 characters are left as written.
std::string case_corrected(const std::string& path);
// Creates one folder (mode 755), one trailing '/' ignored. 0 or errno.
int make_folder(const std::string& path);
// Removes app_path + path: a folder (must be empty) when it ends in '/', else
// a file. 0, errno, or 2 for an empty path.
int delete_file(std::string path);
// Removes app_path + path and, for a folder, everything below it. Links are
// removed as links, never followed: nothing outside the folder is touched.
// Names are taken as written (no letter-case correction). expected, when
// given, is the device and inode path must be: anything else there stays
// (ESTALE). 0, or the errno of the first removal that failed (ENOENT when
// nothing is there).
int delete_tree(std::string path, const zfs_identity* expected = nullptr);
// As delete_tree, for a folder that holds only folders: a file or a link
// found below it stays, and so do the folders that hold it (ENOTEMPTY).
int delete_empty_tree(std::string path, const zfs_identity* expected = nullptr);
// Removes path, an entry below the folder root (a prefix of path ending in
// '/'), reached from root down through its folders, never through a link
// and with no path longer than root built (zfs_remove_below): with tree a
// folder with all below it at any depth, else only a file or a link (a
// link as a link). expected as for delete_tree. 0 or errno; *report, when
// given, what was done (zfs_removal_report).
int delete_below(const std::string& root, const std::string& path, bool tree,
                 const zfs_identity* expected = nullptr, zfs_removal_report* report = nullptr);
// base + from becomes base + to. 0 or errno.
int rename_file(const std::string& base, const std::string& from, const std::string& to);
// out receives the folder part of path ("/a/b/c" -> "/a/b/", "/a/b/" -> "/a/").
// Not reentrant.
void get_path_with_path(std::string& out, const std::string& path);
// Lists app_path + dir (ending in '/') filtered by type; names and kinds run
// in parallel. Returns the count. A folder that cannot be opened or read to
// its end lists as far as it could be read; err, when given, then receives
// the errno (else 0). modes, when given, runs in parallel too: each entry's
// own type (the S_IFMT bits of its st_mode, a link not followed; 0 when it
// could not be looked at), so that a folder named like a data file is known
// without another look.
int opensave_getitems(const std::string& dir, int type, std::vector<std::string>& names,
                      std::vector<int>& kinds, int* err = nullptr,
                      std::vector<unsigned>* modes = nullptr);
// As opensave_getitems with type 0 and modes, for the open folder dir (left
// open): its entries with their own types, in the same order. 0, or the
// errno of a listing that could not be read to its end.
int opensave_getitems_at(int dir, std::vector<std::string>& names, std::vector<unsigned>& modes);
// Sets kind from the name's extension and answers 1 to keep the entry, 0 to drop it.
int opensave_takeit(const std::string& dir, const std::string& name, int type, int& kind);
// 1 when a make_folder result is a real failure (not "exists").
int show_make_dir_err(int result);
