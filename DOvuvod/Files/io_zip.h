// Zip archives of one file each: the file with its Unix mode and date, a
// symbolic link as a link, and a resource fork with its Finder information
// as an AppleDouble entry under "__MACOSX".
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

// What packing learned, for a listing line without a second read of the
// file or of the archive.
struct zip_packed {
	bool link = false;          // a link, packed and signed by its target text
	uint64_t file_bytes = 0;    // the bytes of a file packed (a link's: its target text's)
	uint64_t archive_bytes = 0; // the size of the archive written
	std::string sig;            // the signature calc_file_md5 gives what was packed
	time_t time = 0;            // the time its entry carries (0 for a link)
};

// Packs the file (or link) src into the new archive dst: 0 or a result code
// (kErrStopped when g_stop_file_work stops it, dst then written in part).
// A file is read once, for the archive and the signature alike; packed,
// when given, receives what was learned (only on success).
int file_to_zip(std::string src, std::string dst, zip_packed* packed = nullptr);
// The folders one packing thread holds open between its files: the last
// source folder and the last archive folder, so that a run of files in one
// folder is opened by name there rather than by its whole path. For folders
// nobody renames while they are held, such as a master and a release being
// built; closed when it goes.
class zip_folders {
public:
	zip_folders() = default;
	~zip_folders();
	zip_folders(const zip_folders&) = delete;
	zip_folders& operator=(const zip_folders&) = delete;
	// Folders below root (its path, ending in '/') are opened through
	// root_fd, an open folder the caller keeps open while this lasts, never
	// by their path: whatever is put at root's path meanwhile is not used.
	void below(const std::string& root, int root_fd) { root_ = root, root_fd_ = root_fd; }
	// Source folders below root (its path, ending in '/') are entered from
	// root_fd (kept open by the caller) one folder at a time, never through
	// a link, and those on the way stay open for the next file. A folder that
	// is a link, a file or gone by then, or that judge (given its path and
	// status) refuses, does not open (ESTALE for a refusal), and failed()
	// names it. Takes the place of below() for sources.
	using folder_judge = std::function<bool(const std::string& folder, const struct stat& st)>;
	void sources_below(const std::string& root, int root_fd, folder_judge judge);
	// Whether folder lies below a root: it is opened through its root_fd or not at all.
	bool bound(const std::string& folder) const;
	// The folder (its path up to and with its last '/') open: a descriptor,
	// or -1 when it does not open (the caller then goes by path, unless bound).
	int source(const std::string& folder);
	int archive(const std::string& folder) { return hold(dst_, folder); }
	// The last source folder that did not open below the sources' root: its
	// path, the reason, and the type of what stands there (0: nothing).
	struct failure {
		std::string folder;
		int err = 0;
		unsigned mode = 0;
	};
	const failure& failed() const { return failed_; }

private:
	struct held {
		std::string path;
		int fd = -1;
	};
	int hold(held& h, const std::string& folder);
	int enter(const std::string& folder);
	held src_, dst_;
	std::string root_;
	int root_fd_ = -1;
	std::string src_root_;
	int src_root_fd_ = -1;
	folder_judge judge_;
	std::vector<held> chain_; // the sources' folders open, from the root down
	failure failed_;
};

// Asked with the target text of a link about to be packed: true when it
// may be packed (that very text is); else packing fails with EPERM and
// makes no archive.
using zip_link_judge = std::function<bool(const std::string& target)>;

// As file_to_zip, into an archive dst that is not there yet: it is made
// new (whatever stands at dst is never written: kErrZipCreate) and written
// in place, with no temporary name; a failed or stopped one is removed.
// For a folder nobody else writes into, such as a release being built.
// With folders, src and dst are opened by name in the folders it holds.
int file_to_new_zip(const std::string& src, const std::string& dst, zip_packed* packed = nullptr,
                    zip_folders* folders = nullptr, const zip_link_judge* judge = nullptr);

// As file_to_new_zip, for a text read whole and deflated by libdeflate:
// smaller and sooner than zlib's default for the release's listing, which
// every installer fetches on every run.
int text_to_new_zip(const std::string& src, const std::string& dst, zip_folders* folders = nullptr);

// A file system that keeps no forks is logged once per run; this forgets
// that it was, so that the next refusal is logged again (for tests).
void zip_forget_logged_refusals();

// An archive's expected file: the entry that must be in it (a file or a
// link), the MD5 signature its data must have, and the most bytes it may
// have (-1: no bound beyond what the archive itself can hold). Only this
// entry and its AppleDouble companion are unpacked; other entries are left
// alone, the first ten named in the log and the rest counted in one line.
struct zip_expect {
	std::string name;
	std::string sig;
	long long max_bytes = -1;
};
// The archive lacks the expected entry, or its data do not have the expected
// signature; the old file at that place is left as it was.
const int kErrZipNotExpected = 20015;

// A file that ended sooner, or changed its size or time, while it was
// packed: what was read may be no version of it at all.
const int kErrPackedFileChanged = 20020;

// A result of zip_to_file that says the archive itself is damaged (it does
// not open as an archive, a bad checksum, a size that lies, an unknown
// method or an encrypted entry, a broken header, a central record running
// past the end) or not the released copy: fetching it again may help. Other
// results concern the folder written into, a failed read of the archive's
// file, or memory.
bool zip_result_is_damage(int code);

// Unpacks every entry of zip below out_dir (ending in '/'): 0 or a result
// code. first_name, when given, receives the first entry's name; rename puts
// every entry at out_dir + *first_name. Nothing may land outside root
// (ending in '/'; empty means out_dir): an archive with an entry name or a
// link target that would leave it fails before anything is written, and no
// entry is written through a symbolic link standing for one of its folders
// that leads outside root (kErrLinkedFolder). A link entry is made only when
// its target, followed through the links already on disk, stays inside root.
// The sizes an entry's header claims are checked against what the archive
// can hold before anything is reserved or written, and an entry packed by
// another method than stored or deflated, or encrypted (no password is
// held), is damage (kErrZipRead) before anything is written. Sizes and
// offsets in Zip64 fields are read. Paths are letter-case
// corrected like every read (case_corrected).
// Each file is written under a temporary name and renamed into place only
// when complete (and, for the expected entry, only with the expected
// signature), so a failed entry leaves the old file as it was.
// Records that share their data (a record's local header and data reaching
// into another's), or whose local header names another entry, make the
// archive damaged (kErrZipRead) before anything is written: real tools never
// write them, and they let a small archive unpack the same bytes many times.
// With data the archive's bytes are already in memory (zip only names it).
int zip_to_file(std::string zip, std::string out_dir, std::string* first_name, int rename,
                const std::string& root = std::string(), const zip_expect* expect = nullptr,
                const std::string_view* data = nullptr);

// zip_to_file for an archive unpacked whole (every entry, root out_dir) that
// may write no more than max_bytes in all: the sizes its central directory
// declares are summed before anything is written, and what is written is
// counted as it goes. Passing the bound is damage (kErrZipRead).
int zip_to_file_bounded(const std::string& zip, const std::string& out_dir, uint64_t max_bytes);

// The moment a zip date (local time, as packed) stands for: what mktime gives
// with tm_isdst -1, without the look at the zone file mktime takes on every
// call (a system call per unpacked file).
time_t zip_date_to_time(const struct tm& local);

// True when a folder between root (a prefix of path, ending in '/', itself
// not looked at) and path's own folder is a symbolic link that leads outside
// root: writing there would land on the far side; or when it is neither this
// user's nor root's in a folder others may write (PLT_others_may_write):
// that user could change what it leads to at any moment. link, when given,
// receives that folder's path.
bool path_has_link_folder(const std::string& root, const std::string& path,
                          std::string* link = nullptr);
// With on, path_has_link_folder remembers the folders it found to be real
// folders (not links) until this program removes or renames a folder or
// makes a link (g_folder_changes), or the root changes; links and missing
// folders are looked at every time. Either way it forgets what it knew: the
// installer calls it at the start of each install and scan, so that changes
// made by others between runs are seen.
void remember_real_folders(bool on);
// Whether a link's text holds a ".." or "." part after a name ("a/../b",
// "a/./b"): unpacking refuses such a link wherever it leads.
bool link_text_steps_after_name(const std::string& target);
// Whether a link at link_path with target text may be made below root: the
// same rule unpacking applies (relative, climbing only at its start, and
// leading inside root through the links on disk).
bool link_stays_inside(const std::string& root, const std::string& link_path, const std::string& target);
// The place path (absolute, or relative to the current folder) names once
// every link on disk along it is followed; parts that do not exist yet are
// taken as written.
std::string path_resolved_on_disk(const std::string& path);
