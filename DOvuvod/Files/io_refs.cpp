// File references, symbolic links, framework bundles and launching.
//
//   FilePathToFSRefAndName .. ConvertPathToCFM   paths and references
//   is_sim_link                                  the link test, target not followed
//   load_bundle_by_filename                      system frameworks
//   make_file_executable, launch_app             file actions
//   make_file_large_address_aware                the release builder's exe flag
#include "Files/io_refs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Files/io_utils.h"
#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "GenH/hl_string.h"
#include "platform/fs.h"

// Converts between slash paths, FSRefs, FSSpecs and colon paths, and acts on files: reads links,
// loads frameworks, changes modes, launches a program and patches an executable's header. The
// FSRef is the hub of the conversions; only the colon form is made from text alone, plus the
// working folder. is_sim_link, make_file_executable and launch_app put app_path before the path
// they get, while the others use theirs as given. Functions with an error code return 0 for
// success, but is_sim_link returns 1 for a link and 0 for anything else, failures included.
static const char* const k_src = "DOvuvod/Files/io_utils";

// ---- paths and references -----------------------------------------------------------

int FilePathToFSRefAndName(const char* path, FSRef* ref, HFSUniStr255* name)
{
	if (!name) return FSPathMakeRef(path, ref);

	std::string p = path, folder;
	get_path_with_path(folder, p);
	std::string last = p.substr(folder.size());
	// The root "/" keeps its slash, as it would otherwise become an empty path.
	if (folder.size() > 1 && folder.back() == '/') folder.pop_back();

	// Longer names are cut to 255 units. Each byte becomes one unit without decoding, so a
	// two-byte UTF-8 character takes two; FSRefToFilePath turns them back with & 0xff.
	size_t n = last.size() < 255 ? last.size() : 255;
	name->length = (uint16_t)n;
	for (size_t i = 0; i < n; ++i) name->unicode[i] = (unsigned char)last[i];
	return FSPathMakeRef(folder.c_str(), ref);
}

int FSRefToFilePath(FSRef* ref, std::string& path)
{
	FSRef cur = *ref;
	std::string out;
	// Climbs from the item to the root, putting each name in front: for /a/b, out grows from "b"
	// to "/b", "a/b" and "/a/b". An error on the way leaves path unchanged.
	for (;;) {
		FSCatalogInfo info;
		HFSUniStr255 name;
		FSRef parent;
		int err = FSGetCatalogInfo(&cur, &info, &name, &parent);
		if (err) return err;
		std::string part;
		for (int i = 0; i < name.length; ++i) part += (char)(name.unicode[i] & 0xff);
		out = part + out;
		if (info.parentDirID == 1) break; // the volume's root folder
		out = "/" + out;
		cur = parent;
	}
	path = out;
	return 0;
}

int FSSpecToFilePath(const FSSpec& spec, std::string& path)
{
	FSRef ref;
	int err = FSpMakeFSRef(&spec, &ref);
	if (err) return err;
	char buf[str_buf_len];
	err = FSRefMakePath(&ref, buf, sizeof buf);
	if (err) return err;
	path = buf;
	return 0;
}

int FilePathToFSSpec(const char* path, FSSpec& spec)
{
	std::string p = path;
	// "A:B::C" means "A:C": a component followed by "::" goes with it.
	for (size_t k; (k = p.find("::")) != std::string::npos && k > 0;) {
		// In "A:B::C", k is 3 and colon is 1, so three characters from index 2 go, leaving "A:C".
		// Without an earlier colon the text stays as it is.
		size_t colon = p.rfind(':', k - 1);
		if (colon == std::string::npos) break;
		p.erase(colon + 1, k + 2 - (colon + 1));
	}
	// A closing slash would leave the name below empty.
	if (p.size() >= 2 && p.back() == '/') p.pop_back();
	std::string name = p.substr(p.rfind('/') == std::string::npos ? 0 : p.rfind('/') + 1);

	FSRef ref;
	int err = FSPathMakeRef(p.c_str(), &ref);
	if (err) return err;
	FSCatalogInfo info;
	err = FSGetCatalogInfo(&ref, &info, nullptr, nullptr);
	if (err) return err;

	size_t n = name.size() < 255 ? name.size() : 255;
	spec.vRefNum = info.volume;
	spec.parID = (int32_t)info.parentDirID;
	// A Pascal string: the length is in byte 0 and the text starts at byte 1, with no terminator,
	// hence the limit of 255.
	spec.name[0] = (unsigned char)n;
	for (size_t i = 0; i < n; ++i) spec.name[i + 1] = (unsigned char)name[i];
	return 0;
}

void ConvertPathToCFM(std::string& path)
{
	// Absolute from the volume root, whose name is empty here: /a/b/ -> a:b:
	std::string p = path;
	if (p.empty() || p[0] != '/') {
		char cwd[4096];
		if (zfs.getcwd(cwd, sizeof cwd)) p = std::string(cwd) + "/" + p;
	}
	std::string out;
	// Leading slashes are skipped and a run of slashes gives one colon. For a path of slashes
	// only, the start is npos and the loop does not run.
	for (size_t i = p.find_first_not_of('/'); i < p.size(); ++i) {
		if (p[i] == '/') {
			if (out.empty() || out.back() != ':') out += ':';
		} else {
			// A colon inside a name would read as a separator, so it is swapped for a slash.
			out += p[i] == ':' ? '/' : p[i];
		}
	}
	// Takes effect only for a path of nothing but slashes, which becomes ":"; otherwise the loop
	// has already written the closing colon.
	if (!path.empty() && path.back() == '/' && (out.empty() || out.back() != ':')) out += ':';
	path = out;
}

// ---- symbolic links ---------------------------------------------------------------------

int is_sim_link(const char* path, std::string* target)
{
	std::string joined = str_join_checked(app_path, path);
	FSRef ref;
	if (FilePathToFSRefAndName(joined.c_str(), &ref, nullptr)) return 0;
	char canon[sizeof ref.path];
	if (FSRefMakePath(&ref, canon, sizeof canon)) return 0;

	// The whole target text, however long.
	std::vector<char> buf(512);
	for (;;) {
		// readlink cuts a long target without an error, so a completely filled buffer counts as
		// too small: a 512-byte target is read again with 1024. It fails on anything that is not a
		// link, which is the test itself.
		ssize_t n = zfs.readlink(canon, buf.data(), buf.size());
		if (n < 0) return 0;
		if ((size_t)n < buf.size()) {
			if (target) target->assign(buf.data(), (size_t)n);
			return 1;
		}
		buf.resize(buf.size() * 2);
	}
}

// ---- bundles -----------------------------------------------------------------------------

int load_bundle_by_filename(const char* name, int report, CFBundleRef* bundle)
{
	// With report set, a failure also raises a t_exit alert; without it the caller just gets the
	// code.
	auto fail = [&](int code, const char* msg, int line) {
		if (report) __VIDARU_alert(0, msg, "", "", name ? name : "", t_exit, k_src, line);
		return code;
	};
	if (!name) return fail(fref_paramErr, "Could not make strsing.", 1901);
	FSRef folder;
	if (fref_frameworks_folder(&folder)) return fail(fref_dirNFErr, "Could not find frameworks folder.", 1907);
	char folder_path[sizeof folder.path];
	if (FSRefMakePath(&folder, folder_path, sizeof folder_path))
		return fail(fref_ioErr, "Could not make URL from frameworks folder", 1914);
	std::string file;
	if (fref_locate_bundle(&folder, name, file))
		return fail(fref_fnfErr, "Could not find bundle in frameworks folder", 1920);
	CFBundleRef b = CFBundleCreate(file);
	if (!b) return fail(fref_permErr, "Could not create bundle for location", 1926);
	if (!CFBundleLoadExecutable(b)) {
		CFRelease(b);
		return fail(fref_bdNamErr, "Could not load code for framework", 1931);
	}
	// The caller takes over the reference; if it wants none, it is released here.
	if (bundle) *bundle = b;
	else CFRelease(b);
	return 0;
}

// ---- file actions --------------------------------------------------------------------------

int make_file_executable(const char* path)
{
	std::string joined = str_join_checked(app_path, path);
	return zfs.chmod(joined.c_str(), 0755) == 0 ? 0 : errno;
}

int launch_app(const std::string& app, const std::string& arg)
{
	std::string p = app;
	if (!p.empty() && p.back() == '/') p.pop_back();
	p = app_path + p;
	std::string exe;
	// For a bundle, the executable inside it is started; otherwise p is run as it stands.
	if (fref_bundle_executable(p, exe)) p = exe;

	xer << "Launching: " << str_escaped(p) << " with " << str_escaped(arg) << "\n";
	std::vector<std::string> args{ p };
	if (!arg.empty()) {
		args.push_back("-path");
		args.push_back(arg);
	}
	int err = fref_spawn(p, args);
	// Only a failed launch returns to the caller; after a successful one this process shuts down
	// and exits.
	if (err) return err;
	VIDARU_finishup(1);
	exit(1);
}

static uint32_t le32(const unsigned char* b)
{
	// Built byte by byte, so host byte order and alignment do not matter: 50 45 00 00 gives
	// 0x00004550. The casts keep a high top byte from overflowing a signed int.
	return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

int make_file_large_address_aware(std::string path)
{
	unsigned kind = 0;
	return make_file_large_address_aware_at(AT_FDCWD, path, &kind);
}

int make_file_large_address_aware_at(int dir, const std::string& name, unsigned* kind)
{
	// A pipe or a device is never opened: one would wait for a writer, the
	// other read the maker's terminal. Whatever is opened is judged again.
	struct stat st;
	*kind = 0;
	if (zfs.fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
	*kind = (unsigned)st.st_mode & S_IFMT;
	if (S_ISLNK(st.st_mode)) return ELOOP; // a link there is not followed
	if (!S_ISREG(st.st_mode)) return EINVAL;
	int fd = zfs.openat(dir, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
	if (fd < 0) {
		// Swapped since the look (for a folder: EISDIR; for another user's
		// pipe: EACCES): what stands there now says why, not the open's code.
		int err = errno;
		// If the name is gone or is a regular file again, the open's own error is the one
		// returned.
		if (zfs.fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(st.st_mode)) return err;
		*kind = (unsigned)st.st_mode & S_IFMT;
		return S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
	}
	// Checks the descriptor, not the name, so a swap after the open cannot change the answer.
	int err = zfs.fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
	if (err) {
		*kind = (unsigned)st.st_mode & S_IFMT;
		zfs.close(fd);
		return err;
	}
	// From here the stream owns fd, and fclose closes both. "r+b" allows writing without emptying
	// the file.
	FILE* f = zfs_fdopen(fd, "r+b");
	if (!f) {
		int err = errno;
		zfs.close(fd);
		return err;
	}
	// The result is evaluated before fclose runs, so an errno passed in is not overwritten by it.
	auto done = [f](int result) {
		fclose(f);
		return result;
	};

	unsigned char dos[64];
	if (fread(dos, 1, sizeof dos, f) != sizeof dos) return done(5);
	if ((dos[0] | dos[1] << 8) != 0x5A4D) return done(kErrNotMZ);
	// The four bytes at offset 60 of the DOS header give the position of the PE header.
	long pe_at = (long)le32(dos + 60);
	if (fseek(f, pe_at, SEEK_SET) != 0) return done(errno);

	unsigned char pe[24];
	// 4 signature bytes plus the 20-byte COFF header; the characteristics are at 18 within the
	// latter, so at pe[22].
	if (fread(pe, 1, sizeof pe, f) != sizeof pe) return done(5);
	if (le32(pe) != 0x00004550) return done(kErrNotPE);
	// characteristics, low byte: large address aware. Set already, the
	// file is not written: its time stays, and so does its archive.
	if (pe[22] & 0x20) return done(0);
	pe[22] |= 0x20;
	// Returns to the header's start; C also requires a seek between reading and writing on one
	// stream.
	if (fseek(f, pe_at, SEEK_SET) != 0) return done(errno);
	if (fwrite(pe, 1, sizeof pe, f) != sizeof pe) return done(5);
	// Buffered bytes may reach the disk only now, so the close's result counts here, whereas done
	// ignores it.
	return fclose(f) == 0 ? 0 : errno;
}
