// File references, catalog look-ups, framework bundles and launching on Linux.
//
//   canonical paths      FSPathMakeRef / FSRefMakePath (final links kept)
//   folder ids, volumes  a registry so that (volume, folder id, name) resolves
//   bundles              a framework name stands for a shared library (dlopen)
//   launching            fork and execv, never a shell
#include "platform/file_refs.h"
#include "platform/fs.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads nothing but its argument, so callers pass errno before another call can change it. Codes
// not listed, such as ELOOP, come out as fref_ioErr.
int code_of_errno(int err)
{
	switch (err) {
	case ENOENT:       return fref_fnfErr;
	case ENOTDIR:      return fref_dirNFErr;
	case EACCES:
	case EPERM:        return fref_permErr;
	case ENAMETOOLONG: return fref_bdNamErr;
	default:           return fref_ioErr;
	}
}

// Folder part and last component of a path without a trailing '/'.
void split_path(const std::string& path, std::string& dir, std::string& leaf)
{
	// "/usr/lib" gives "/usr" and "lib", "/usr" gives "/" and "usr", and a bare "lib" gives "."
	// and "lib".
	size_t k = path.rfind('/');
	if (k == std::string::npos) { dir = "."; leaf = path; }
	else if (k == 0)            { dir = "/"; leaf = path.substr(1); }
	else                        { dir = path.substr(0, k); leaf = path.substr(k + 1); }
}

// Failure is an empty string; FSPathMakeRef then reads the reason from errno, so nothing may
// disturb errno in between.
std::string real_path(const std::string& path)
{
	char buf[PATH_MAX];
	return zfs.realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Folder ids and volume numbers, handed out on first sight.
std::mutex              g_ids_lock;
// The two folder maps are inverses, filled together under g_ids_lock. Entries are never erased, so
// an id keeps its meaning until the process ends.
std::map<std::string, uint32_t> g_folder_ids;
std::map<uint32_t, std::string> g_folder_paths;
std::map<dev_t, int16_t>        g_volumes;

uint32_t folder_id(const std::string& path)
{
	if (path == "/") return 2;
	std::lock_guard<std::mutex> hold(g_ids_lock);
	auto it = g_folder_ids.find(path);
	if (it != g_folder_ids.end()) return it->second;
	// The map's size serves as the counter: the first folder gets 16, the third 18. Erasing
	// entries would hand out an id twice.
	uint32_t id = 16 + (uint32_t)g_folder_ids.size();
	g_folder_ids[path] = id;
	g_folder_paths[id] = path;
	return id;
}

// Knows only the root and ids that folder_id gave out earlier in this process; path is left alone
// for others.
bool folder_path(uint32_t id, std::string& path)
{
	if (id == 2) { path = "/"; return true; }
	std::lock_guard<std::mutex> hold(g_ids_lock);
	auto it = g_folder_paths.find(id);
	if (it == g_folder_paths.end()) return false;
	path = it->second;
	return true;
}

int16_t volume_number(dev_t dev)
{
	std::lock_guard<std::mutex> hold(g_ids_lock);
	auto it = g_volumes.find(dev);
	if (it != g_volumes.end()) return it->second;
	// Counts down from -100, so the second device seen gets -101.
	int16_t v = (int16_t)(-100 - (int)g_volumes.size());
	g_volumes[dev] = v;
	return v;
}

} // namespace

// ---- references ----------------------------------------------------------------

int FSPathMakeRef(const char* path, FSRef* ref)
{
	if (!path || !ref) return fref_paramErr;
	std::string p = path;
	if (p.empty()) return fref_fnfErr;
	while (p.size() > 1 && p.back() == '/') p.pop_back();

	struct stat st;
	// lstat lets a dangling link count as an existing object.
	if (zfs.lstat(p.c_str(), &st) != 0) return code_of_errno(errno);

	std::string dir, leaf, canon;
	split_path(p, dir, leaf);
	// These have no name of their own to append, so the whole path is resolved. Otherwise only the
	// folder part is, which keeps a final link unresolved.
	if (p == "/" || leaf == "." || leaf == "..") {
		canon = real_path(p);
	} else {
		canon = real_path(dir);
		if (!canon.empty()) canon += (canon == "/" ? "" : "/") + leaf;
	}
	if (canon.empty()) return code_of_errno(errno);
	if (canon.size() >= sizeof ref->path) return fref_bdNamErr;
	memcpy(ref->path, canon.c_str(), canon.size() + 1);
	return 0;
}

int FSRefMakePath(const FSRef* ref, char* buf, uint32_t size)
{
	if (!ref || !buf) return fref_paramErr;
	size_t n = strlen(ref->path);
	// size includes the closing null: a 10-character path needs 11 bytes. A smaller buffer is left
	// untouched.
	if (n >= size) return fref_bdNamErr;
	memcpy(buf, ref->path, n + 1);
	return 0;
}

int FSGetCatalogInfo(const FSRef* ref, FSCatalogInfo* info, HFSUniStr255* name, FSRef* parent)
{
	if (!ref) return fref_paramErr;
	struct stat st;
	if (zfs.lstat(ref->path, &st) != 0) return code_of_errno(errno);

	std::string p = ref->path, dir, leaf;
	bool root = p == "/";
	// The root has no parent, so its name and the parent reference's path come out empty.
	if (root) { dir = ""; leaf = ""; }
	else split_path(p, dir, leaf);

	if (info) {
		info->volume = volume_number(st.st_dev);
		info->parentDirID = root ? 1 : folder_id(dir);
		// Asking about a folder also registers it, which is what lets FSpMakeFSRef resolve its id
		// later. Other objects give their inode number, which is not registered.
		info->nodeID = S_ISDIR(st.st_mode) ? folder_id(p) : (uint32_t)st.st_ino;
	}
	if (name) {
		size_t n = leaf.size() < 255 ? leaf.size() : 255;
		name->length = (uint16_t)n;
		// One unit per byte, without decoding. The unsigned cast keeps 0xC3 as 0x00C3 instead of
		// sign-extending it to 0xFFC3.
		for (size_t i = 0; i < n; ++i) name->unicode[i] = (unsigned char)leaf[i];
	}
	if (parent) {
		if (dir.size() >= sizeof parent->path) return fref_bdNamErr;
		memcpy(parent->path, dir.c_str(), dir.size() + 1);
	}
	return 0;
}

int FSpMakeFSRef(const FSSpec* spec, FSRef* ref)
{
	if (!spec || !ref) return fref_paramErr;
	std::string folder;
	// The folder id alone decides; vRefNum is not consulted. Id 1, the root's parent, is never
	// registered and ends here.
	if (!folder_path((uint32_t)spec->parID, folder)) return fref_dirNFErr;
	std::string name((const char*)spec->name + 1, spec->name[0]);
	return FSPathMakeRef((folder == "/" ? folder : folder + "/").append(name).c_str(), ref);
}

// ---- bundles -------------------------------------------------------------------------

struct fref_bundle {
	std::string file;
	// Null until CFBundleLoadExecutable succeeds.
	void*       handle;
};

int fref_frameworks_folder(FSRef* folder)
{
	// The folder of the C library is where the system keeps its libraries.
	Dl_info info;
	if (!dladdr((void*)&malloc, &info) || !info.dli_fname) return fref_dirNFErr;
	std::string dir, leaf;
	split_path(real_path(info.dli_fname), dir, leaf);
	return FSPathMakeRef(dir.c_str(), folder) == 0 ? 0 : fref_dirNFErr;
}

int fref_locate_bundle(const FSRef* folder, const char* name, std::string& file)
{
	static const std::string ext = ".framework";
	std::string n = name;
	// The size test comes first, so the subtraction cannot wrap; a bare ".framework" is refused
	// too. "Foo.framework" goes on to become "libFoo.so".
	if (n.size() <= ext.size() || n.compare(n.size() - ext.size(), ext.size(), ext) != 0)
		return fref_fnfErr;
	std::string stem = n.substr(0, n.size() - ext.size());
	// OpenGL's library keeps the old name of the interface.
	std::string lib = stem == "OpenGL" ? "libGL.so.1" : "lib" + stem + ".so";
	std::string path = std::string(folder->path) + "/" + lib;
	struct stat there;
	if (zfs.stat(path.c_str(), &there) != 0) return fref_fnfErr;
	file = path;
	return 0;
}

// Opens nothing yet. The caller owns the result and ends it with CFRelease.
CFBundleRef CFBundleCreate(const std::string& file)
{
	return new (std::nothrow) fref_bundle{ file, nullptr };
}

bool CFBundleLoadExecutable(CFBundleRef bundle)
{
	if (!bundle) return false;
	// Opened once however often this is called, to match the single dlclose in CFRelease. RTLD_NOW
	// makes unresolved symbols fail here, not at a later call. After a failure the handle stays
	// null and the next call tries again.
	if (!bundle->handle) bundle->handle = dlopen(bundle->file.c_str(), RTLD_NOW | RTLD_LOCAL);
	return bundle->handle != nullptr;
}

void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, const char* name)
{
	if (!bundle || !bundle->handle || !name) return nullptr;
	return dlsym(bundle->handle, name);
}

// Pointers got from CFBundleGetFunctionPointerForName must not be used after this, as the library
// may be unloaded.
void CFRelease(CFBundleRef bundle)
{
	if (!bundle) return;
	if (bundle->handle) dlclose(bundle->handle);
	delete bundle;
}

// ---- launching -------------------------------------------------------------------------

bool fref_bundle_executable(const std::string& path, std::string& exe)
{
	struct stat st;
	if (zfs.stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
	std::string dir, leaf;
	split_path(path, dir, leaf);
	// "Foo.app" looks for Contents/MacOS/Foo; a folder without the suffix is tried under its full
	// name.
	if (leaf.size() > 4 && leaf.compare(leaf.size() - 4, 4, ".app") == 0)
		leaf.resize(leaf.size() - 4);
	std::string candidate = path + "/Contents/MacOS/" + leaf;
	if (zfs.stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
	exe = candidate;
	return true;
}

int fref_spawn(const std::string& path, const std::vector<std::string>& args, int* child)
{
	// Everything the child needs is built before the fork.
	std::vector<char*> argv;
	// The pointers borrow the strings in args, which outlive the execv call; execv does not change
	// them.
	for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
	argv.push_back(nullptr);

	// The child reports a failed exec through a pipe that a successful exec
	// closes, so the caller does not quit believing the program started.
	int report[2];
	if (pipe2(report, O_CLOEXEC) != 0) return errno;
	pid_t pid = fork();
	if (pid < 0) {
		int err = errno;
		close(report[0]);
		close(report[1]);
		return err;
	}
	if (pid == 0) {
		close(report[0]);
		execv(path.c_str(), argv.data());
		int err = errno;
		if (write(report[1], &err, sizeof err) < 0) {}
		// _exit, not exit: the child must not run the parent's exit handlers, such as the one in
		// folders.cpp that removes the temporary folder.
		_exit(err);
	}
	// Must come before the read: while the parent holds a write end itself, the pipe never reports
	// its end and the read would hang.
	close(report[1]);
	int err = 0;
	ssize_t n;
	while ((n = read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {}
	close(report[0]);
	// A successful exec closes the pipe unwritten, so read gives 0; a full int means that exec
	// failed. That child is reaped here so that no zombie stays.
	if (n == (ssize_t)sizeof err) {
		waitpid(pid, nullptr, 0);
		return err ? err : ENOEXEC;
	}
	// A started child is not waited for here.
	if (child) *child = (int)pid;
	return 0;
}
