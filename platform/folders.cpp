// The standard folders of this system.
#include "platform/folders.h"
#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// getpwent walks one list for the whole process.
std::mutex g_passwd_lock;

// Whether the user database names a member of group gid other than this
// user and root (root may write anywhere): by the group's member list, and
// by every account whose primary group it is.
bool group_has_others(gid_t gid)
{
	const uid_t me = geteuid();
	std::vector<char> buf(16384);
	struct passwd pw, *found = nullptr;
	std::string my_name;
	if (getpwuid_r(me, &pw, buf.data(), buf.size(), &found) == 0 && found && pw.pw_name)
		my_name = pw.pw_name;
	struct group gr, *g = nullptr;
	int err;
	// A large group's members need a larger room; one never read whole
	// counts as shared.
	while ((err = getgrgid_r(gid, &gr, buf.data(), buf.size(), &g)) == ERANGE && buf.size() < (1u << 24))
		buf.resize(buf.size() * 4);
	if (err == ERANGE)
		return true;
	if (err == 0 && g && gr.gr_mem)
		for (char** m = gr.gr_mem; *m; ++m)
			if (my_name != *m && strcmp(*m, "root") != 0)
				return true;
	std::lock_guard<std::mutex> hold(g_passwd_lock);
	setpwent();
	bool others = false;
	while (!others) {
		const int e = getpwent_r(&pw, buf.data(), buf.size(), &found);
		if (e == ERANGE)
			others = true; // an account it could not read might be in it
		else if (e != 0 || !found)
			break;
		else
			others = pw.pw_gid == gid && pw.pw_uid != me && pw.pw_uid != 0;
	}
	endpwent();
	return others;
}

} // namespace

bool PLT_others_may_write(const struct stat& st)
{
	if (st.st_mode & S_IWOTH)
		return true;
	if (!(st.st_mode & S_IWGRP))
		return false;
	// Asked for every folder a walk meets: the database is read once for
	// each group, as each user sees it.
	static std::mutex lock;
	static std::map<std::pair<uid_t, gid_t>, bool> known;
	const std::pair<uid_t, gid_t> key(geteuid(), st.st_gid);
	{
		std::lock_guard<std::mutex> hold(lock);
		auto it = known.find(key);
		if (it != known.end())
			return it->second;
	}
	const bool others = group_has_others(st.st_gid);
	std::lock_guard<std::mutex> hold(lock);
	known[key] = others;
	return others;
}

bool PLT_others_entry(const struct stat& st)
{
	return st.st_uid != geteuid() && st.st_uid != 0;
}

namespace {

// Every standard folder given out: read by the file layer on any thread.
std::mutex g_given_lock;
std::vector<std::string> g_given;

// path = folder, noted as a standard folder.
bool give(const std::string& folder, std::string& path)
{
	{
		std::lock_guard<std::mutex> hold(g_given_lock);
		if (std::find(g_given.begin(), g_given.end(), folder) == g_given.end())
			g_given.push_back(folder);
	}
	path = folder;
	return true;
}

std::string with_slash(std::string p)
{
	if (p.empty() || p.back() != '/')
		p += '/';
	return p;
}

bool is_folder(const std::string& path)
{
	struct stat st;
	return zfs.stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string home_folder()
{
	return PLT_home_folder().folder;
}

// The absolute folder var names, else below_home in the home folder; empty
// when neither can be told.
std::string from_env_or_home(const char* var, const char* below_home)
{
	const char* v = getenv(var);
	if (v && *v == '/')
		return with_slash(v);
	std::string home = home_folder();
	return home.empty() ? home : home + below_home;
}

// A folder that must be there already: looked up, never made.
bool existing(const std::string& folder, std::string& path)
{
	return !folder.empty() && is_folder(folder) && PLT_env_folder_unfit(folder).empty() && give(folder, path);
}

std::string g_temp_folder;
zfs_identity g_temp_identity; // the folder mkdtemp made
PLT_temp_choice g_temp_choice;

// A run's folder is this prefix and mkdtemp's six letters.
const char k_run_prefix[] = "zenthra.";
// Locked by its run for the run's whole life: a folder whose lock can be
// taken belongs to no running program.
const char k_lock_name[] = ".lock";
const char k_lock_staged[] = ".lock.new";
// Ended runs' folders removed per start, so that a start stays quick. Every
// folder named as runs name theirs is looked at: a few system calls on the
// folder and its lock, nothing read, about what removing a few files costs.
// A removal costs a call per file the run left (downloads unpacked and all),
// so only removals are bounded, and the next start goes on with the rest. A
// bound on the folders looked at would let those that never go (live runs',
// lock-less ones) take every place for good.
const size_t k_most_ended_runs = 64;

// Only the folder the run made: whatever was renamed into its place stays.
void remove_temp_folder()
{
	if (!g_temp_folder.empty())
		zfs_remove_tree(g_temp_folder.substr(0, g_temp_folder.size() - 1).c_str(), nullptr, k_lock_name,
		                &g_temp_identity);
}

bool is_run_name(const char* name)
{
	size_t k = sizeof k_run_prefix - 1;
	if (strncmp(name, k_run_prefix, k) != 0 || strlen(name) != k + 6)
		return false;
	for (const char* c = name + k; *c; ++c)
		if (!((*c >= '0' && *c <= '9') || (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z')))
			return false;
	return true;
}

bool owner_is_safe(const struct stat& st)
{
	return st.st_uid == geteuid() || st.st_uid == 0;
}

// Others may not write there, or it is sticky: they may not rename what
// is not theirs.
bool mode_is_safe(const struct stat& st)
{
	return !PLT_others_may_write(st) || (st.st_mode & S_ISVTX);
}

// Nobody else can swap a folder of ours for a link while it is removed: the
// parent is ours or root's, and others may not write there or it is sticky.
bool owner_and_mode_are_safe(const struct stat& st)
{
	return owner_is_safe(st) && mode_is_safe(st);
}

// Real folders of ours named as runs name them in the open folder parent
// (links and others' folders left alone).
std::vector<std::string> run_folders(int parent)
{
	std::vector<std::string> found;
	int fd = zfs.openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
	DIR* d = fd < 0 ? nullptr : zfs.fdopendir(fd);
	if (!d) {
		if (fd >= 0)
			zfs.close(fd);
		return found;
	}
	while (struct dirent* e = zfs.readdir(d)) {
		struct stat st;
		if (is_run_name(e->d_name) && zfs.fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
		    S_ISDIR(st.st_mode) && st.st_uid == geteuid())
			found.push_back(e->d_name);
	}
	zfs.closedir(d);
	return found;
}

// The file is the one at path: once another start removed an ended run's
// folder, a new run may have made one by the same name.
bool still_named(int fd, const std::string& path)
{
	struct stat held, named;
	return fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && lstat(path.c_str(), &named) == 0 &&
	       named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

// The lock of a run that has ended (name: its folder in the open folder
// parent, at folder), taken; -1 when its run lives, or when the folder
// has no lock: a run in its first instant, or no run of ours.
int take_ended_run(int parent, const std::string& name, const std::string& folder)
{
	int dir = zfs.openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
	if (dir < 0)
		return -1;
	struct stat st;
	int lock = -1;
	if (fstat(dir, &st) == 0 && st.st_uid == geteuid())
		lock = openat(dir, k_lock_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
	zfs.close(dir);
	if (lock >= 0 && (flock(lock, LOCK_EX | LOCK_NB) != 0 || !still_named(lock, folder + "/" + k_lock_name))) {
		close(lock);
		lock = -1;
	}
	return lock;
}

// A folder held open, closed when it goes.
class held_folder {
public:
	held_folder() = default;
	explicit held_folder(int fd) : fd_(fd) {}
	held_folder(const held_folder&) = delete;
	held_folder& operator=(const held_folder&) = delete;
	held_folder& operator=(held_folder&& o)
	{
		std::swap(fd_, o.fd_);
		return *this;
	}
	~held_folder()
	{
		if (fd_ >= 0)
			zfs.close(fd_);
	}
	int fd() const { return fd_; }
	// The handle, kept open for the caller.
	int release()
	{
		int fd = fd_;
		fd_ = -1;
		return fd;
	}

private:
	int fd_ = -1;
};

const char k_swap[] = "others could put another folder in its place: ";

// Why a folder above $TMPDIR (above, its path) lets others put another
// folder in $TMPDIR's place, as OpenSSH judges the folders above
// authorized_keys: each must be this user's or root's, and others may not
// write there unless it is sticky. Empty when it does not.
std::string above_unfit(const struct stat& st, const std::string& above)
{
	if (!owner_is_safe(st))
		return k_swap + above + " above it is neither this user's nor root's";
	if (!mode_is_safe(st))
		return std::string(k_swap) + "others may write in " + above + " above it, and it is not sticky";
	return "";
}

// Why $TMPDIR itself lets others swap or read what the run makes there.
std::string own_unfit(const struct stat& st)
{
	const std::string swap = "others could swap or read what is made there: ";
	if (!owner_is_safe(st))
		return swap + "it is neither this user's nor root's";
	if (!mode_is_safe(st))
		return swap + "others may write there, and it is not sticky";
	return "";
}

std::string unreachable()
{
	return std::string("it cannot be reached: ") + strerror(errno);
}

// At most this many links on one path, as the kernel bounds them (ELOOP).
const int k_most_links = 40;

// The kernel's protected_symlinks, applied whatever the system's setting: a
// link (what its own handle shows) in a folder (what its handle shows now)
// is followed when this user or root owns it, when its owner owns the folder,
// or when others may not write in the folder. Else another user could aim it
// anywhere, at the user's own folders too, at any moment. A folder on a way
// is trusted by the same rule: another user's folder put in a folder open to
// all lets that user change what is below it at any moment.
bool may_be_trusted(const struct stat& entry, const struct stat& folder)
{
	return entry.st_uid == geteuid() || entry.st_uid == 0 || entry.st_uid == folder.st_uid ||
	       !PLT_others_may_write(folder);
}

// The names of path, in order, without empty ones and ".".
std::deque<std::string> names_of(const std::string& path)
{
	std::deque<std::string> names;
	for (size_t from = 0; from < path.size();) {
		size_t to = std::min(path.find('/', from), path.size());
		if (to > from && path.compare(from, to - from, ".") != 0)
			names.push_back(path.substr(from, to - from));
		from = to + 1;
	}
	return names;
}

// A folder a walk reached: its path from '/' with no link, "." or "..",
// with its final '/', and what its handle showed when it was opened.
struct walked_folder {
	std::string path;
	struct stat st;
};

// What a walk of a path found: the folders it reached from '/' down, the
// last one held, and why it stopped short when it did.
struct path_walk {
	std::vector<walked_folder> folders;
	held_folder last;
	std::string why;        // a link not followed, or a name that changed meanwhile
	int error = 0;          // else the errno of the name it could not take
	bool at_last = false;   // that name was the path's last
	std::string missing;    // that name, when nothing has it (ENOENT)
	std::string foreign_link; // the first link met that is neither this user's nor root's
};

bool walk_from_root(path_walk& w)
{
	struct stat st;
	w.last = held_folder(zfs.openat(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
	if (w.last.fd() < 0 || zfs.fstat(w.last.fd(), &st) != 0) {
		w.error = errno;
		return false;
	}
	w.folders.assign(1, walked_folder{"/", st});
	return true;
}

// "..": the folder held before the last, as its handle shows.
bool walk_up(path_walk& w)
{
	if (w.folders.size() == 1)
		return true; // "/.." is '/'
	held_folder up(zfs.openat(w.last.fd(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
	struct stat st;
	if (up.fd() < 0 || zfs.fstat(up.fd(), &st) != 0) {
		w.error = errno;
		return false;
	}
	const struct stat& was = w.folders[w.folders.size() - 2].st;
	if (st.st_dev != was.st_dev || st.st_ino != was.st_ino) {
		w.why = k_swap + w.folders.back().path + " on the way changed while it was checked";
		return false;
	}
	w.folders.pop_back();
	w.last = std::move(up);
	return true;
}

// The link held (at path here, in the folder last held) judged, and its
// text put before the names still to walk.
bool walk_into_link(path_walk& w, int link, const struct stat& st, const std::string& here,
                    std::deque<std::string>& names, int& links)
{
	struct stat folder;
	if (zfs.fstat(w.last.fd(), &folder) != 0) {
		w.error = errno;
		return false;
	}
	if (!may_be_trusted(st, folder)) {
		w.why = "the link " + here + " is another user's in " + w.folders.back().path +
		        ", a folder others may write, and is not followed";
		return false;
	}
	if (w.foreign_link.empty() && !owner_is_safe(st))
		w.foreign_link = here;
	if (++links > k_most_links) {
		w.error = ELOOP;
		return false;
	}
	char text[PATH_MAX];
	ssize_t n = readlinkat(link, "", text, sizeof text);
	if (n <= 0 || n == (ssize_t)sizeof text) {
		w.error = n < 0 ? errno : n == 0 ? ENOENT : ENAMETOOLONG;
		return false;
	}
	const std::string target(text, (size_t)n);
	if (target[0] == '/' && !walk_from_root(w))
		return false;
	std::deque<std::string> more = names_of(target);
	names.insert(names.begin(), more.begin(), more.end());
	return true;
}

// Walks path (absolute) from '/' one name at a time, as the kernel resolves
// it, but by handles: each name is opened in the folder held before without
// following a link and judged by what its handle shows, never by its path,
// and each link met is judged by may_be_trusted before its text is
// walked (from '/' when absolute, else from the folder that holds it). A
// name that was no link when looked at but is one when opened has been
// swapped meanwhile, and the walk stops there. O_PATH: a folder the user may
// pass but not list is walked as well.
void walk_path(const std::string& path, path_walk& w)
{
	if (!walk_from_root(w))
		return;
	std::deque<std::string> names = names_of(path);
	int links = 0;
	while (!names.empty()) {
		const std::string name = names.front();
		names.pop_front();
		const bool last = names.empty();
		if (name == "..") {
			if (!walk_up(w))
				return;
			continue;
		}
		const std::string here = w.folders.back().path + name;
		struct stat seen, st;
		if (zfs.fstatat(w.last.fd(), name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
			w.error = errno;
			w.at_last = last;
			if (errno == ENOENT)
				w.missing = name;
			return;
		}
		held_folder next(zfs.openat(w.last.fd(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0));
		if (next.fd() < 0 || zfs.fstat(next.fd(), &st) != 0) {
			w.error = errno;
			w.at_last = last;
			return;
		}
		if (S_ISLNK(st.st_mode) && !S_ISLNK(seen.st_mode)) {
			w.why = last ? "it became a link while it was checked"
			             : k_swap + here + "/ above it became a link while it was checked";
			return;
		}
		if (S_ISLNK(st.st_mode)) {
			if (!walk_into_link(w, next.fd(), st, here, names, links))
				return;
			continue;
		}
		if (!S_ISDIR(st.st_mode)) {
			w.error = ENOTDIR;
			w.at_last = last;
			return;
		}
		w.folders.push_back({here + "/", st});
		w.last = std::move(next);
	}
}

// Why a way through another user's link (root aside) is refused for a folder
// the environment names, wherever the link stands: its owner may aim it
// elsewhere at any moment. The kernel's rule alone would follow one in its
// owner's own folder, or in one others may not write.
std::string foreign_link_words(const path_walk& w)
{
	return k_swap + ("the link " + w.foreign_link + " on the way is neither this user's nor root's");
}

// Why $TMPDIR (t, with its final '/') cannot hold the run's folder: a folder
// of longest characters at most, with its final '/'. Empty when it can, with
// real set to where the run's folder goes: t with no link, "." or ".." left,
// so that the folders judged are the ones the run uses, and tmpdir holding
// that folder as the walk found it. Every link on t as given is judged on
// the way, and one of another user's refused as for every folder the
// environment names; then each folder above the one reached, as OpenSSH
// judges the folders above authorized_keys, and that folder itself.
std::string tmpdir_unfit(const std::string& t, size_t longest, std::string& real, held_folder& tmpdir)
{
	path_walk w;
	walk_path(t, w);
	if (!w.why.empty())
		return w.why;
	if (!w.foreign_link.empty())
		return foreign_link_words(w);
	if (w.error == ENOTDIR && w.at_last)
		return "it is not a folder";
	if (w.error) {
		errno = w.error;
		return unreachable();
	}
	for (size_t i = 0; i + 1 < w.folders.size(); ++i) {
		std::string why = above_unfit(w.folders[i].st, w.folders[i].path);
		if (!why.empty())
			return why;
	}
	const std::string& r = w.folders.back().path;
	if (zfs.access(r.c_str(), W_OK | X_OK) != 0)
		return std::string("this user may not write there: ") + strerror(errno);
	std::string why = own_unfit(w.folders.back().st);
	if (!why.empty())
		return why;
	// The run's paths start with the real path, not with $TMPDIR as given.
	if (r.size() + sizeof k_run_prefix - 1 + 7 > longest)
		return "the paths of the run's files there would be too long";
	real = r;
	tmpdir = std::move(w.last);
	return "";
}

// Folders left by killed runs would stay for good, each with its downloads.
// parent is the open folder at parent_path.
void remove_ended_runs(int parent, const std::string& parent_path)
{
	struct stat st;
	if (zfs.fstat(parent, &st) != 0 || !owner_and_mode_are_safe(st))
		return;
	size_t removed = 0;
	for (const std::string& name : run_folders(parent)) {
		if (removed == k_most_ended_runs)
			break;
		const std::string folder = parent_path + name;
		int lock = take_ended_run(parent, name, folder);
		if (lock < 0)
			continue;
		// Held meanwhile: no other start removes it too. Its lock goes last,
		// so that a start killed part-way leaves a folder the next one takes.
		// One that cannot go wholly takes no place: such folders would keep
		// the ended runs' for good.
		if (zfs_remove_tree(folder.c_str(), nullptr, k_lock_name) == 0)
			++removed;
		close(lock);
	}
}

// Locked under another name and renamed once held, so that a lock by its own
// name is held from its first instant; kept open (not across exec) until the
// process ends. Without it the folder is merely never taken for an ended run's.
void hold_run_lock(const std::string& folder)
{
	std::string staged = folder + k_lock_staged;
	int fd = open(staged.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fd < 0)
		return;
	if (flock(fd, LOCK_EX | LOCK_NB) == 0 && rename(staged.c_str(), (folder + k_lock_name).c_str()) == 0)
		return;
	unlink(staged.c_str());
	close(fd);
}

} // namespace

bool PLT_app_folder(std::string& path)
{
	char buf[PATH_MAX];
	ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
	if (n <= 0)
		return false;
	std::string exe(buf, (size_t)n);
	size_t k = exe.rfind('/');
	if (k == std::string::npos)
		return false;
	return give(exe.substr(0, k + 1), path);
}

PLT_home PLT_home_folder()
{
	PLT_home home;
	const char* h = getenv("HOME");
	const char* unset = !h ? "HOME is not set" : !*h ? "HOME is empty" : nullptr;
	if (unset) {
		struct passwd* pw = getpwuid(getuid());
		if (!pw || !pw->pw_dir || *pw->pw_dir != '/') {
			home.why = std::string(unset) + ", and the password file gives no home folder.";
			return home;
		}
		home.named = with_slash(pw->pw_dir);
	} else {
		home.named = h;
		if (*h != '/') {
			home.why = "HOME is not an absolute path.";
			return home;
		}
		home.named = with_slash(h);
	}
	// Looked at without its final '/'s: a file there would read as missing.
	std::string bare = home.named;
	while (bare.size() > 1 && bare.back() == '/')
		bare.pop_back();
	struct stat st;
	bool found = zfs.stat(bare.c_str(), &st) == 0;
	home.a_file = found && !S_ISDIR(st.st_mode);
	if (found && S_ISDIR(st.st_mode) && !(home.unsafe = PLT_env_folder_unfit(home.named)).empty())
		home.why = std::string(unset ? "The password file's home folder" : "HOME") + " is not used: " + home.unsafe +
		           ".";
	else if (found && S_ISDIR(st.st_mode))
		home.folder = home.named;
	else if (unset)
		home.why = std::string(unset) + (found ? ", and the password file's home is a file, not a folder."
		                                       : ", and the password file's home folder does not exist.");
	else
		home.why = found ? "HOME names a file, not a folder." : "HOME names a folder that does not exist.";
	return home;
}

bool PLT_desktop_folder(std::string& path)
{
	return existing(from_env_or_home("XDG_DESKTOP_DIR", "Desktop/"), path);
}

std::string PLT_desktop_folder_unfit(std::string& folder, bool& from_env)
{
	const char* v = getenv("XDG_DESKTOP_DIR");
	from_env = v && *v == '/';
	folder = from_env_or_home("XDG_DESKTOP_DIR", "Desktop/");
	return folder.empty() || !is_folder(folder) ? std::string() : PLT_env_folder_unfit(folder);
}

bool PLT_apps_folder(std::string& path)
{
	std::string home = home_folder();
	return existing(home.empty() ? home : home + "Applications/", path);
}

namespace {

// A name as runs name theirs, with six letters nobody can foretell.
std::string run_name()
{
	static const char letters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
	unsigned char r[6];
	if (getrandom(r, sizeof r, 0) != (ssize_t)sizeof r) {
		struct timespec ts;
		clock_gettime(CLOCK_MONOTONIC, &ts);
		unsigned long long x = (unsigned long long)ts.tv_nsec * 2654435761u ^ (unsigned long long)getpid() << 20;
		for (unsigned char& c : r) {
			c = (unsigned char)x;
			x = x * 6364136223846793005ull + 1442695040888963407ull;
		}
	}
	std::string name = k_run_prefix;
	for (unsigned char c : r)
		name += letters[c % (sizeof letters - 1)];
	return name;
}

// The run's folder, made in the open folder parent (at parent_path),
// locked, with what removes it at exit: 0 or an errno. ESTALE when
// parent_path does not lead to the folder made: it is removed again, and
// the run's files go nowhere through that path.
int make_temp_folder(int parent, const std::string& parent_path)
{
	remove_ended_runs(parent, parent_path);
	std::string name;
	for (int tries = 0;; ++tries) {
		name = run_name();
		// mode 0700: nobody else reads or plants files here
		if (zfs.mkdirat(parent, name.c_str(), 0700) == 0)
			break;
		if (errno != EEXIST || tries == 100)
			return errno;
	}
	const std::string folder = parent_path + name;
	struct stat made, named;
	if (zfs.fstatat(parent, name.c_str(), &made, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(made.st_mode) ||
	    zfs.lstat(folder.c_str(), &named) != 0 || named.st_dev != made.st_dev || named.st_ino != made.st_ino) {
		zfs.unlinkat(parent, name.c_str(), AT_REMOVEDIR);
		return ESTALE;
	}
	g_temp_identity = {made.st_dev, made.st_ino};
	hold_run_lock(folder + "/");
	g_temp_folder = folder + "/";
	atexit(remove_temp_folder);
	return 0;
}

// Why the run's folder is not in $TMPDIR (given, with its final '/'); empty
// when it is.
std::string place_in_tmpdir(const std::string& given, size_t longest)
{
	if (given[0] != '/')
		return "it is not an absolute path";
	std::string real;
	held_folder tmpdir;
	std::string why = tmpdir_unfit(given, longest, real, tmpdir);
	if (!why.empty())
		return why;
	int err = make_temp_folder(tmpdir.fd(), real);
	if (err == ESTALE)
		return "it changed while the run's folder was made there";
	if (err)
		return std::string("no folder could be made there: ") + strerror(err);
	return "";
}

// The run's folder in /tmp: 0 or an errno.
int place_in_tmp()
{
	held_folder tmp(zfs.openat(AT_FDCWD, "/tmp/", O_PATH | O_DIRECTORY | O_CLOEXEC, 0));
	if (tmp.fd() < 0)
		return errno;
	return make_temp_folder(tmp.fd(), "/tmp/");
}

} // namespace

bool PLT_temp_folder(std::string& path, size_t longest)
{
	if (g_temp_folder.empty() && g_temp_choice.failed_in.empty()) {
		const char* t = getenv("TMPDIR");
		std::string given = t && *t ? with_slash(t) : std::string();
		if (!given.empty()) {
			g_temp_choice.why = place_in_tmpdir(given, longest);
			if (!g_temp_choice.why.empty())
				g_temp_choice.passed_over = given;
		}
		if (g_temp_folder.empty()) {
			int err = place_in_tmp();
			if (err) {
				g_temp_choice.error = err;
				g_temp_choice.failed_in = "/tmp/";
			}
		}
	}
	if (g_temp_folder.empty())
		return false;
	return give(g_temp_folder, path);
}

void PLT_remove_temp_folder()
{
	remove_temp_folder();
}

const PLT_temp_choice& PLT_temp_folder_choice()
{
	return g_temp_choice;
}

namespace {

// Why the walk w stopped at a link it does not follow; empty when it did not.
std::string link_words(const path_walk& w)
{
	if (!w.why.empty())
		return w.why;
	if (w.error == ELOOP)
		return "it leads through more than " + std::to_string(k_most_links) + " links";
	return "";
}

// The owner of a folder, by name when the password file knows it.
std::string owner_words(uid_t uid)
{
	struct passwd pw, *found = nullptr;
	char buf[1024];
	if (getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found && pw.pw_name && *pw.pw_name)
		return std::string(pw.pw_name) + " (uid " + std::to_string(uid) + ")";
	return "uid " + std::to_string(uid);
}

// Why the way w walked lets another user change what it leads to: a link
// not followed, or a folder on it that may not be trusted in the folder that
// holds it. Empty when nothing does.
std::string way_words(const path_walk& w)
{
	std::string why = link_words(w);
	for (size_t i = 1; why.empty() && i < w.folders.size(); ++i) {
		const walked_folder& f = w.folders[i];
		if (!may_be_trusted(f.st, w.folders[i - 1].st))
			why = "the folder " + f.path + " is another user's, " + owner_words(f.st.st_uid) + ", in " +
			      w.folders[i - 1].path + ", a folder others may write";
	}
	return why;
}

// Why a folder the environment names is refused, as TMPDIR is: another
// user (root aside) owns a link or a folder on the way, itself too, and so
// may change what it leads to at any moment.
std::string env_words(const path_walk& w)
{
	if (!w.foreign_link.empty())
		return foreign_link_words(w);
	for (size_t i = 0; i < w.folders.size(); ++i)
		if (!owner_is_safe(w.folders[i].st))
			return i + 1 == w.folders.size() && !w.error ? own_unfit(w.folders[i].st)
			                                             : above_unfit(w.folders[i].st, w.folders[i].path);
	return "";
}

} // namespace

std::string PLT_env_folder_unfit(const std::string& path)
{
	if (path.empty() || path[0] != '/')
		return "";
	path_walk w;
	walk_path(path, w);
	std::string why = way_words(w);
	return why.empty() ? env_words(w) : why;
}

std::string PLT_link_unfit(const std::string& path)
{
	if (path.empty() || path[0] != '/')
		return "";
	path_walk w;
	walk_path(path, w);
	return link_words(w);
}

std::string PLT_way_unfit(const std::string& path, bool whole)
{
	if (path.empty() || path[0] != '/')
		return "";
	path_walk w;
	walk_path(path, w);
	std::string why = way_words(w);
	if (why.empty() && whole && w.error) {
		errno = w.error;
		why = w.error == ENOENT ? std::string("it is not there: something removed it meanwhile")
		      : w.error == ENOTDIR && w.at_last ? std::string("it is not a folder")
		                                        : unreachable();
	}
	return why;
}

int PLT_make_way(const std::string& path, mode_t mode, PLT_way_made& out)
{
	out = PLT_way_made();
	if (path.empty() || path[0] != '/') {
		out.why = "it is not an absolute path";
		return -1;
	}
	// Each pass makes at most one folder; a name made meanwhile by someone
	// else (EEXIST) is walked into and judged as one found.
	for (size_t passes = names_of(path).size() + 2; passes > 0; --passes) {
		path_walk w;
		walk_path(path, w);
		out.why = way_words(w);
		if (!out.why.empty())
			return -1;
		if (!w.error)
			return w.last.release();
		if (w.missing.empty() || w.missing == "..") {
			errno = out.error = w.error;
			out.why = w.error == ENOTDIR && w.at_last ? std::string("it is not a folder") : unreachable();
			return -1;
		}
		if (mode == 0) {
			errno = out.error = w.error;
			out.why = unreachable();
			return -1;
		}
		const std::string here = w.folders.back().path + w.missing;
		if (zfs.mkdirat(w.last.fd(), w.missing.c_str(), mode) != 0) {
			if (errno == EEXIST)
				continue;
			out.error = errno;
			out.failed = here;
			out.why = std::string("it cannot be made: ") + strerror(errno);
			return -1;
		}
		// The folder made, by its handle: a link or another's folder put in
		// its place before the next walk is not taken for it.
		struct stat st;
		held_folder made(zfs.openat(w.last.fd(), w.missing.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
		if (made.fd() < 0 || zfs.fstat(made.fd(), &st) != 0 || st.st_uid != geteuid()) {
			out.taken = true;
			out.why = "a folder made on its way, " + here + "/, is no longer a folder of this user's";
			return -1;
		}
	}
	out.why = "it changed while it was made";
	return -1;
}

int PLT_open_way(const std::string& path, std::string& why)
{
	PLT_way_made made;
	const int fd = PLT_make_way(path, 0700, made);
	why = made.why;
	return fd;
}

std::string PLT_prefs_folder_unfit(std::string& folder, bool& from_env)
{
	const char* v = getenv("XDG_CONFIG_HOME");
	from_env = v && *v == '/';
	if (from_env) {
		folder = with_slash(v);
	} else {
		// A home refused is named, so that the refusal is said.
		const PLT_home home = PLT_home_folder();
		const std::string base = home.unsafe.empty() ? home.folder : home.named;
		folder = base.empty() ? base : base + ".config/";
	}
	return PLT_env_folder_unfit(folder);
}

bool PLT_prefs_folder(std::string& path)
{
	std::string folder;
	bool from_env;
	return PLT_prefs_folder_unfit(folder, from_env).empty() && !folder.empty() && give(folder, path);
}

bool PLT_make_prefs_folder()
{
	std::string folder;
	bool from_env;
	if (!PLT_prefs_folder_unfit(folder, from_env).empty() || folder.empty())
		return false;
	if (zfs.mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
		return false;
	// What was made, or found there meanwhile, is judged as one found.
	return is_folder(folder) && PLT_env_folder_unfit(folder).empty();
}

size_t PLT_standard_folder_length(const std::string& path)
{
	std::lock_guard<std::mutex> hold(g_given_lock);
	size_t longest = 0;
	for (const std::string& f : g_given)
		if (f.size() > longest && path.compare(0, f.size(), f) == 0)
			longest = f.size();
	return longest;
}
