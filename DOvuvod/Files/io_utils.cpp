// Paths, letter case and small file operations; result codes and their texts.
//   error_str, show_del_err            result codes
//   file_exists, dir_exists, findPath  tests and letter-case correction
//   make_folder, delete_file, delete_tree, rename_file, get_path_with_path
//   opensave_getitems, opensave_takeit folder listing by kind
#include "Files/io_utils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <unordered_set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "Keys/cmnd.h"
#include "hl_types.h"
#include "platform/fs.h"

static const char* kThisFile = "DOvuvod/Files/io_utils";

const char* sErrFile = "";
int sErrLine = -1;
unsigned g_folder_changes = 0;
std::atomic<bool (*)()> g_stop_file_work{nullptr};

#define FAIL_HERE() (sErrFile = kThisFile, sErrLine = __LINE__)

/******************************************************************************
 * Result codes
 ******************************************************************************/

const err_msg_t kErrMsgs[] = {
	{kErrZipOpen, "We were unable to open a zip file. It may be missing or damaged"},
	{kErrZipRead, "We were unable to read from a zip file. It may be missing or damaged"},
	{kErrZipCreate, "We were unable to create a zip file"},
	{kErrZipWrite, "We were unable to write to a zip file. It may be missing or damaged"},
	{kErrForkTooBig, "We cannot compress a zip file because its source file resource fork is more than 2 GB. The source file is probably damaged"},
	{kErrFileOpen, "We could not open a file to read from it"},
	{kErrNetReconnect, "We were unable to connct to the network due to an internal reconnect error"},
	{kErrNetBadState, "We wre unable to connect to the network due to a bad state error"},
	{kErrNetNoConnection, "We could not allocate a connection to the network"},
	{kErrNetWriteFile, "We could not write the incoming file from the web to disk"},
	{kErrNetNoServer, "We could not find the server over the network"},
	{kErrBadForkHeader, "Part of the downloaded zip file is corrupted (the resource fork header is bad)"},

	{EAGAIN, "Resource temporarily unavailable"},
	{EDEADLK, "Resource deadlock avoided"},
	{ENAMETOOLONG, "File name too long"},
	{ENOSYS, "Function not implemented"},
	{ENOTEMPTY, "Directory not empty"},
	{EILSEQ, "Wide character encoding error"},
	{E2BIG, "Argument list too long"},
	{EACCES, "Permission denied. Perhaps you do not have access to a directory or file system"},
	{EBADF, "Bad file descriptor"},
	{EBUSY, "Device busy"},
	{ECHILD, "No child processes"},
	{EDOM, "Numerical argument out of domain"},
	{EEXIST, "File exists"},
	{EFAULT, "Bad address"},
	{EFBIG, "File too large"},
	{EINTR, "Interrupted system call"},
	{EINVAL, "Invalid argument"},
	{EIO, "Input/output error"},
	{EISDIR, "Is a directory"},
	{EMFILE, "Too many open files"},
	{EMLINK, "Too many links"},
	{ENFILE, "Too many open files in system"},
	{ENODEV, "Operation not supported by device"},
	{ENOENT, "No such file or directory"},
	{ENOEXEC, "Exec format error"},
	{ENOLCK, "No locks available"},
	{ENOMEM, "Out of memory"},
	{ENOSPC, "No space left on device. Perhaps your hard drive is full"},
	{ENOTDIR, "Not a directory"},
	{ENOTTY, "Inappropriate ioctl for device"},
	{ENXIO, "Device not configured"},
	{EPERM, "Operation not permitted. Perhaps you do not have access to a directory or file system"},
	{EPIPE, "Broken pipe"},
	{ERANGE, "Result too large"},
	{EROFS, "The destination file system is read-only"},
	{ESPIPE, "Illegal seek"},
	{ESRCH, "No such process"},
	{EXDEV, "Cross-device link"},

	// File Manager codes, passed on from the platform layer.
	{-43, "File not found"},
	{-50, "param err"},
	{-33, "Directory is full"},
	{-34, "The disk is full"},
	{-35, "no such volume"},
	{-36, "An internal I/O error occurred"},
	{-37, "bad name"},
	{-38, "file not open"},
	{-39, "end of file"},
	{-40, "position error"},
	{-41, "Memory is full"},
	{-42, "Too many files open"},
	{-44, "A disk is write protected"},
	{-45, "File locked"},
	{-46, "Hard disk is locked"},
	{-47, "A file is in use by another application"},
	{-48, "duplicate file name"},
	{-49, "File already open with write permissions by another application"},
	{-51, "refnum error"},
	{-52, "get file position error"},
	{-53, "A needed volume is offline"},
	{-54, "Permissions error - perhaps you do not have access to a directory"},
	{-56, "no such drive"},
	{-57, "Not a macintosh disk"},
	{-60, "bad master directory block"},
	{-61, "Write permissions error - perhaps you do not have enough access to a directory"},
	{-120, "directory not found"},
	{-108, "Out of memory (memory is full)"},
	{-5000, "You have insufficient privileges for this operation"},

	{0, nullptr}};

// Codes added since the table above was fixed; kept apart so that the
// table stays as stored texts and tools know it.
static const err_msg_t kNewerErrMsgs[] = {
	{20015, "The downloaded zip file does not hold the released copy of the file. It may be damaged"},
	{kErrLinkedFolder, "A folder of the destination is a link to a place outside it, and nothing is written through it"},
	{kErrStopped, "The work on a file was stopped before its end"},
	{ESTALE, "It was moved, or something else was put in its place, while it was in use"},
	{0, nullptr}};

std::string error_str(int code)
{
	for (const err_msg_t* row = kErrMsgs; row->msg; ++row)
		if (row->code == code) return row->msg;
	for (const err_msg_t* row = kNewerErrMsgs; row->msg; ++row)
		if (row->code == code) return row->msg;
	char buf[64];
	snprintf(buf, sizeof(buf), "Unknown error occurred (%d)", code);
	return buf;
}

int show_del_err(int) { return 0; }

/******************************************************************************
 * Letter case
 ******************************************************************************/

// Equal ignoring the case of ASCII letters; other bytes must match exactly.
static bool same_ignoring_case(const char* a, const char* b, size_t n)
{
	for (size_t i = 0; i < n; ++i) {
		unsigned char ca = (unsigned char)a[i], cb = (unsigned char)b[i];
		if (ca >= 'A' && ca <= 'Z') ca = (unsigned char)(ca + 32);
		if (cb >= 'A' && cb <= 'Z') cb = (unsigned char)(cb + 32);
		if (ca != cb) return false;
	}
	return true;
}

// Picks the entry of folder that names the component [comp, comp + len) in
// any letter case. The system lists entries in no fixed order, so an exact
// match wins, and otherwise the first match in byte order: the same tree
// always gives the same answer. Returns false when nothing matches, and
// when the folder cannot be read to its end (the rest then stays as written).
static bool find_entry_any_case(const char* folder, const char* comp, size_t len,
                                std::string& found)
{
	DIR* d = zfs.opendir(folder);
	if (!d) return false;
	bool have = false;
	for (;;) {
		errno = 0;
		struct dirent* e = zfs.readdir(d);
		if (!e) {
			if (errno) have = false;
			break;
		}
		if (strlen(e->d_name) != len || !same_ignoring_case(e->d_name, comp, len)) continue;
		if (memcmp(e->d_name, comp, len) == 0) { found = e->d_name; have = true; break; }
		if (!have || std::string(e->d_name) < found) found = e->d_name;
		have = true;
	}
	zfs.closedir(d);
	return have;
}

void findPath(char* path)
{
	struct stat st;
	if (zfs.stat(path, &st) == 0) return;

	// The installation folder held by its handle is not looked up by name:
	// its parent may hold another folder of that name in another case now.
	size_t p = zfs_held_length(path);
	while (path[p]) {
		// The folder that holds the component at p.
		std::string folder;
		if (path[p] == '/') {
			while (path[p] == '/') ++p;
			folder = std::string(path, p); // the root, or the text before p with its separators
		} else if (p > 0) {
			folder = std::string(path, p);
		} else {
			folder = ".";
		}
		if (!path[p]) return;

		size_t end = p;
		while (path[end] && path[end] != '/') ++end;
		std::string name;
		if (!find_entry_any_case(folder.c_str(), path + p, end - p, name)) return;
		memcpy(path + p, name.data(), end - p);
		if (!path[end]) return;
		p = end;
	}
}

/******************************************************************************
 * Letter case of many paths
 ******************************************************************************/

// One folder as the walk of findPath meets it. listed: its entries are known;
// unlisted: it could not be read, so findPath would stop there and leave the
// rest as written; missing: no entry of its parent matches, in any case.
struct folder_case_cache::folder {
	enum { listed, unlisted, missing } state = missing;
	std::string fixed;                                    // the corrected text of its key
	std::unordered_set<std::string> names;                // exact names
	std::unordered_map<std::string, std::string> folded;  // folded name -> first in byte order
};

folder_case_cache::folder_case_cache() = default;
folder_case_cache::~folder_case_cache() = default;

static void fold_ascii(const char* s, size_t n, std::string& out)
{
	out.assign(s, n);
	for (char& c : out)
		if (c >= 'A' && c <= 'Z') c = (char)(c + 32);
}

// The entry of f for a component, as find_entry_any_case picks it.
bool folder_case_cache::match(folder* f, const char* comp, size_t len, std::string& name)
{
	name.assign(comp, len);
	if (f->names.count(name)) return true;
	fold_ascii(comp, len, comp_);
	auto it = f->folded.find(comp_);
	if (it == f->folded.end()) return false;
	name = it->second;
	return true;
}

// key: a folder as written, ending in its separators ("" is the current folder).
folder_case_cache::folder* folder_case_cache::folder_of(const std::string& key)
{
	auto it = folders_.find(key);
	if (it != folders_.end()) return it->second.get();

	std::unique_ptr<folder> f(new folder);
	size_t end = key.size();
	while (end > 0 && key[end - 1] == '/') --end;
	size_t begin = end;
	while (begin > 0 && key[begin - 1] != '/') --begin;
	bool to_list = true;
	if (begin == end || zfs_held_length(key) == key.size()) {
		f->fixed = key; // the root, "" for the current folder, or the held folder (platform/fs.h)
	} else {
		folder* parent = folder_of(key.substr(0, begin));
		std::string name;
		if (parent->state == folder::unlisted) {
			// findPath stops at a folder it cannot read: the rest stays as written
			f->state = folder::unlisted;
			f->fixed = parent->fixed + key.substr(begin);
			to_list = false;
		} else if (parent->state == folder::missing ||
		           !match(parent, key.data() + begin, end - begin, name)) {
			to_list = false; // missing
		} else {
			f->fixed = parent->fixed + name + key.substr(end);
		}
	}
	if (to_list) {
		DIR* d = zfs.opendir(f->fixed.empty() ? "." : f->fixed.c_str());
		f->state = d ? folder::listed : folder::unlisted;
		while (d) {
			errno = 0;
			struct dirent* e = zfs.readdir(d);
			if (!e) {
				// A listing cut short is no listing: a name it missed is not
				// missing on disk.
				if (errno) {
					f->state = folder::unlisted;
					f->names.clear();
					f->folded.clear();
				}
				break;
			}
			std::string n = e->d_name;
			fold_ascii(n.data(), n.size(), comp_);
			auto at = f->folded.find(comp_);
			if (at == f->folded.end())
				f->folded.emplace(comp_, n);
			else if (n < at->second)
				at->second = n;
			f->names.insert(std::move(n));
		}
		if (d) zfs.closedir(d);
	}
	folder* raw = f.get();
	folders_.emplace(key, std::move(f));
	return raw;
}

bool folder_case_cache::correct(const std::string& path, std::string& out, bool& as_written)
{
	size_t slash = path.rfind('/');
	size_t base = slash == std::string::npos ? 0 : slash + 1;
	folder* f;
	if (last_ && last_key_.size() == base && path.compare(0, base, last_key_) == 0) {
		f = last_;
	} else {
		key_.assign(path, 0, base);
		f = folder_of(key_);
		last_ = f;
		last_key_ = key_;
	}
	if (f->state == folder::missing) return false;
	if (base == path.size()) { // a folder path: nothing left to match
		out = f->fixed;
		as_written = out == path;
		return true;
	}
	if (f->state == folder::unlisted) {
		out = f->fixed;
		out.append(path, base, std::string::npos);
		as_written = out == path;
		return true;
	}
	std::string name;
	if (!match(f, path.data() + base, path.size() - base, name)) return false;
	out = f->fixed;
	out += name;
	as_written = out == path;
	return true;
}

/******************************************************************************
 * Tests for files and folders
 ******************************************************************************/

std::string case_corrected(const std::string& path)
{
	if (!g_case_sensitive || path.empty() || path.size() >= (size_t)str_buf_len) return path;
	char buf[str_buf_len];
	memcpy(buf, path.c_str(), path.size() + 1);
	findPath(buf);
	return buf;
}

// app_path + path, letter case corrected when the file system needs it.
static std::string resolved(const std::string& path, bool drop_trailing_slash)
{
	std::string full = str_join_checked(app_path, path);
	if (drop_trailing_slash && !full.empty() && full.back() == '/') full.pop_back();
	return case_corrected(full);
}

bool file_exists(std::string path)
{
	struct stat st;
	std::string full = resolved(path, false);
	return zfs.stat(full.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool dir_exists(std::string path)
{
	struct stat st;
	std::string full = resolved(path, true);
	return zfs.stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/******************************************************************************
 * Folders, deleting, renaming
 ******************************************************************************/

int make_folder(const std::string& path)
{
	std::string p = path;
	if (!p.empty() && p.back() == '/') p.pop_back();
	p = case_corrected(p);
	if (zfs.mkdir(p.c_str(), 0755) != 0) {
		FAIL_HERE();
		return errno;
	}
	return 0;
}

int show_make_dir_err(int result)
{
	return (result == 0 || result == EEXIST || result == -48) ? 0 : 1;
}

int delete_file(std::string path)
{
	std::string full = str_join_checked(app_path, path);
	if (full.empty()) {
		FAIL_HERE();
		return ENOENT;
	}
	int r;
	if (full.back() == '/') {
		full.pop_back();
		r = zfs.rmdir(case_corrected(full).c_str());
		if (r == 0)
			++g_folder_changes;
	} else {
		// A file or a link removed turns no folder into a link.
		r = zfs.unlink(case_corrected(full).c_str());
	}
	if (r != 0) {
		FAIL_HERE();
		return errno;
	}
	return 0;
}

int delete_tree(std::string path, const zfs_identity* expected)
{
	std::string full = str_join_checked(app_path, path);
	while (full.size() > 1 && full.back() == '/')
		full.pop_back();
	// The root itself is never a tree anyone means to remove.
	unsigned folders = 0;
	int r = full.empty() ? ENOENT : full == "/" ? EINVAL : zfs_remove_tree(full.c_str(), &folders, nullptr, expected);
	g_folder_changes += folders;
	if (r != 0)
		FAIL_HERE();
	return r;
}

int delete_empty_tree(std::string path, const zfs_identity* expected)
{
	std::string full = str_join_checked(app_path, path);
	while (full.size() > 1 && full.back() == '/')
		full.pop_back();
	unsigned folders = 0;
	int r = full.empty() ? ENOENT : full == "/" ? EINVAL : zfs_remove_folders(full.c_str(), &folders, expected);
	g_folder_changes += folders;
	if (r != 0)
		FAIL_HERE();
	return r;
}

int delete_below(const std::string& root, const std::string& path, bool tree, const zfs_identity* expected,
                 zfs_removal_report* report)
{
	if (root.empty() || root.back() != '/' || path.size() <= root.size() ||
	    path.compare(0, root.size(), root) != 0) {
		FAIL_HERE();
		return EINVAL;
	}
	unsigned folders = 0;
	int r = zfs_remove_below(root.c_str(), path.c_str() + root.size(), tree, &folders, expected, report);
	g_folder_changes += folders;
	if (r != 0)
		FAIL_HERE();
	return r;
}

int rename_file(const std::string& base, const std::string& from, const std::string& to)
{
	// Corrected as one path so that base keeps its length in both names.
	std::string a = case_corrected(base + from);
	std::string b = a.substr(0, base.size()) + to;
	if (zfs.rename(a.c_str(), b.c_str()) != 0) {
		FAIL_HERE();
		return errno;
	}
	++g_folder_changes; // it may have been a folder or a link that moved
	return 0;
}

void get_path_with_path(std::string& out, const std::string& path)
{
	static std::string last_component;
	size_t n = path.size();
	if (n == 0) {
		out.clear();
		last_component.clear();
		return;
	}
	// A folder path gives its parent, from three characters on.
	size_t start = (n >= 3 && path[n - 1] == '/') ? n - 2 : n - 1;
	for (size_t k = start + 1; k-- > 0;) {
		if (path[k] == '/') {
			last_component = path.substr(k + 1);
			out = path.substr(0, k + 1);
			return;
		}
	}
	last_component = path;
	out.clear();
}

/******************************************************************************
 * Folder listing
 ******************************************************************************/

// Listing order: letters folded, bytes taken as signed (so bytes above 127
// sort before 7-bit text), a prefix first.
static bool no_case_less(const std::string& a, const std::string& b)
{
	size_t n = std::min(a.size(), b.size());
	for (size_t i = 0; i < n; ++i) {
		int ca = (signed char)a[i], cb = (signed char)b[i];
		if (ca >= 'A' && ca <= 'Z') ca += 32;
		if (cb >= 'A' && cb <= 'Z') cb += 32;
		if (ca != cb) return ca < cb;
	}
	return a.size() < b.size();
}

// The listing order of names, as their positions. Names equal but for case
// keep the order the pairwise swaps below give them; without such names that
// order is the plain sort, which a folder of many thousand entries needs.
static std::vector<size_t> listing_order(const std::vector<std::string>& names)
{
	std::vector<size_t> order(names.size());
	for (size_t i = 0; i < order.size(); ++i) order[i] = i;
	auto less = [&](size_t a, size_t b) { return no_case_less(names[a], names[b]); };
	std::sort(order.begin(), order.end(), less);
	bool ties = false;
	for (size_t i = 1; i < order.size() && !ties; ++i)
		ties = !less(order[i - 1], order[i]);
	if (!ties) return order;
	for (size_t i = 0; i < order.size(); ++i) order[i] = i;
	// Each later entry is swapped with every earlier one that sorts after it.
	for (size_t i = 1; i < order.size(); ++i)
		for (size_t j = 0; j < i; ++j)
			if (less(order[i], order[j])) std::swap(order[i], order[j]);
	return order;
}

template <class T>
static void put_in_order(std::vector<T>& v, const std::vector<size_t>& order)
{
	std::vector<T> sorted;
	sorted.reserve(v.size());
	for (size_t i : order) sorted.push_back(std::move(v[i]));
	v.swap(sorted);
}

struct ext_kind_t {
	const char* ext;
	int kind;
};
static const ext_kind_t kExtKinds[] = {
	{".ACF", 3}, {".AFL", 4}, {".WPN", 5}, {".WAV", 6}, {".OBJ", 7}, {".FDR", 8},
	{".SIT", 9}, {".SMO", 10}, {".TRA", 13}, {".SPA", 15}, {".REG", 16}, {".DSF", 17},
	{".HGT", 18}, {".TXT", 19}, {".BMP", 2}, {".PNG", 2}, {".FMS", 11}, {".CAR", 14}};

int opensave_takeit(const std::string& dir, const std::string& name, int type, int& kind)
{
	// Names shorter than an extension keep their kind.
	if (name.size() >= 4) {
		std::string ext = name.substr(name.size() - 4);
		for (char& c : ext)
			if (c >= 'a' && c <= 'z') c = (char)(c - 32);
		for (const ext_kind_t& e : kExtKinds)
			if (ext == e.ext) kind = e.kind;
	}

	if (type == 12) {
		// The panel-image chooser skips the panel folder and the numbered panel images.
		std::string full = dir + name;
		static const std::string panels = std::string("Resources/bitmaps/cockpit/-panels-/").substr(0, 32);
		if (full.size() >= panels.size() && same_ignoring_case(full.c_str(), panels.c_str(), panels.size()))
			return 0;
		if (full.size() >= 6) {
			const char* tail = full.c_str() + full.size() - 6;
			for (const char* num : {"-1.", "-2.", "-3.", "-4."})
				if (same_ignoring_case(tail, num, 3)) return 0;
		}
	}

	if (name.empty() || name[0] == '.') return 0;
	return (kind == 1 || kind == type || type == 0 || (type == 12 && kind == 2)) ? 1 : 0;
}

int opensave_getitems(const std::string& dir, int type, std::vector<std::string>& names,
                      std::vector<int>& kinds, int* err, std::vector<unsigned>* modes)
{
	names.clear();
	kinds.clear();
	if (modes) modes->clear();
	if (err) *err = 0;
	if (type == 20 || type == 21) {
		// The command tree, browsed like folders: groups end in '/'.
		if (type == 21) cmnd.get_cmds_in_path(dir, names);
		kinds.assign(names.size(), type);
		for (size_t i = 0; i < names.size(); ++i)
			if (!names[i].empty() && names[i].back() == '/') {
				names[i].pop_back();
				kinds[i] = 1;
			}
		if (modes) modes->assign(names.size(), 0);
		return (int)names.size();
	}

	std::string full = str_join_checked(app_path, dir);
	if (full.size() > 1 && full.back() != '/')
		__VIDARU_alert(0, "Working path does not appear to be a directory!",
		               "This is not consistent with my labelling practices!",
		               "I need to end all paths with the directory indicator!", full, t_exit,
		               kThisFile, 907);

	// An empty join names the current folder.
	DIR* d = zfs.opendir(full.empty() ? "." : full.c_str());
	if (!d) {
		if (err) *err = errno;
		return 0;
	}
	// Each entry with its own type as the folder tells it (0 when it does not).
	std::vector<std::pair<std::string, unsigned>> found;
	for (;;) {
		errno = 0;
		struct dirent* e = zfs.readdir(d);
		if (!e) {
			if (err) *err = errno;
			break;
		}
		if (e->d_name[0] != '.') // never taken, whatever it is
			found.emplace_back(e->d_name, e->d_type == DT_UNKNOWN ? 0u : (unsigned)DTTOIF(e->d_type));
	}
	zfs.closedir(d);
	// Byte order first, so that names equal but for case keep a fixed order.
	std::sort(found.begin(), found.end());

	std::vector<unsigned> found_modes;
	for (const auto& [name, told] : found) {
		// A folder, not a link to one: the entry itself, looked at only when
		// the folder did not tell its type.
		struct stat st;
		unsigned mode = told;
		if (!mode) mode = zfs.lstat((full + name).c_str(), &st) == 0 ? (unsigned)st.st_mode & S_IFMT : 0;
		int kind = S_ISDIR(mode) ? 1 : 0;
		if (opensave_takeit(dir, name, type, kind)) {
			names.push_back(name);
			kinds.push_back(kind);
			found_modes.push_back(mode);
		}
	}

	std::vector<size_t> order = listing_order(names);
	put_in_order(names, order);
	put_in_order(kinds, order);
	if (modes) {
		put_in_order(found_modes, order);
		modes->swap(found_modes);
	}
	return (int)names.size();
}

int opensave_getitems_at(int dir, std::vector<std::string>& names, std::vector<unsigned>& modes)
{
	names.clear();
	modes.clear();
	// A descriptor of its own for the listing, which closes it.
	int fd = zfs.openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
	DIR* d = fd < 0 ? nullptr : zfs.fdopendir(fd);
	if (!d) {
		int err = errno;
		if (fd >= 0) zfs.close(fd);
		return err;
	}
	std::vector<std::pair<std::string, unsigned>> found;
	int err = 0;
	for (;;) {
		errno = 0;
		struct dirent* e = zfs.readdir(d);
		if (!e) {
			err = errno;
			break;
		}
		if (e->d_name[0] != '.')
			found.emplace_back(e->d_name, e->d_type == DT_UNKNOWN ? 0u : (unsigned)DTTOIF(e->d_type));
	}
	zfs.closedir(d);
	std::sort(found.begin(), found.end());
	for (auto& [name, mode] : found) {
		struct stat st;
		if (!mode) mode = zfs.fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? (unsigned)st.st_mode & S_IFMT : 0;
		names.push_back(std::move(name));
		modes.push_back(mode);
	}
	std::vector<size_t> order = listing_order(names);
	put_in_order(names, order);
	put_in_order(modes, order);
	return err;
}
