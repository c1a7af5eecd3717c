// What the disk can do to an install, an update, the scan of the installed
// files, the preferences save and a release build: one call of the
// file-system table fails (or comes up short) and the test checks what is
// left on disk and what the user is told. In every case the old copy stays
// whole until its new copy is complete, no half file sits at a final path,
// and the next run, with the disk well again, finishes the job.
#include "builder_fixture.h"
#include "engine_fixture.h"

#include <cerrno>
#include <climits>
#include <sstream>
#include <fcntl.h>
#include <dirent.h>
#include <unistd.h>
#include <sys/mman.h>

#include "Files/io_utils.h"
#include "Files/io_zip.h"
#include "OOPS_cpp/http.h"
#include "OOPS_cpp/pref.h"
#include "UTL/UTL_md5.h"
#include "platform/fs.h"
#include "platform/xattr.h"
#include "support/quirk_server.h"

#include <chrono>
#include <thread>

namespace {

// ---------------------------------------------------------------- the faults

// Each fault replaces one entry of zfs; the system's table comes back after.
ssize_t write_no_space(int, const void*, size_t) { errno = ENOSPC; return -1; }
ssize_t write_io_error(int, const void*, size_t) { errno = EIO; return -1; }
// A write that takes at most three bytes at a time: a correct writer loops.
ssize_t write_short(int fd, const void* p, size_t n) { return zfs_system.write(fd, p, n < 3 ? n : 3); }
ssize_t read_io_error(int, void*, size_t) { errno = EIO; return -1; }
int rename_fails(const char*, const char*) { errno = EIO; return -1; }
int renameat_fails(int, const char*, int, const char*) { errno = EIO; return -1; }
int close_fails(int fd) { zfs_system.close(fd); errno = EIO; return -1; }
// A folder that is there still answers "exists", as mkdir would.
int mkdir_fails(const char* path, mode_t)
{
	struct stat st;
	errno = zfs_system.stat(path, &st) == 0 ? EEXIST : EACCES;
	return -1;
}
int mkdirat_fails(int dir, const char* name, mode_t)
{
	struct stat st;
	errno = zfs_system.fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ? EEXIST : EACCES;
	return -1;
}
int open_no_space(const char* path, int flags, mode_t mode)
{
	if (flags & O_CREAT) { errno = ENOSPC; return -1; }
	return zfs_system.open(path, flags, mode);
}

// Faults that hit one file or folder only: the one whose path ends in
// g_target (trailing separators aside); everything else works.
std::string g_target;
bool is_target(std::string path)
{
	while (path.size() > 1 && path.back() == '/') path.pop_back();
	std::string t = g_target;
	while (t.size() > 1 && t.back() == '/') t.pop_back();
	return path.size() >= t.size() && path.compare(path.size() - t.size(), t.size(), t) == 0 &&
	       (path.size() == t.size() || path[path.size() - t.size() - 1] == '/');
}
bool fd_is_target(int fd)
{
	char buf[PATH_MAX];
	ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf);
	return n > 0 && is_target(std::string(buf, (size_t)n));
}
int open_target_io_error(const char* path, int flags, mode_t mode)
{
	if (is_target(path)) { errno = EIO; return -1; }
	return zfs_system.open(path, flags, mode);
}
// The same file opened by its name in an open folder.
int openat_target_io_error(int dir, const char* name, int flags, mode_t mode)
{
	char buf[PATH_MAX];
	ssize_t n = readlink(("/proc/self/fd/" + std::to_string(dir)).c_str(), buf, sizeof buf);
	if (n > 0 && is_target(std::string(buf, (size_t)n) + "/" + name)) { errno = EIO; return -1; }
	return zfs_system.openat(dir, name, flags, mode);
}
int fstat_target_io_error(int fd, struct stat* st)
{
	if (fd_is_target(fd)) { errno = EIO; return -1; }
	return zfs_system.fstat(fd, st);
}
ssize_t read_target_io_error(int fd, void* p, size_t n)
{
	if (fd_is_target(fd)) { errno = EIO; return -1; }
	return zfs_system.read(fd, p, n);
}
DIR* opendir_target_fails(const char* path)
{
	if (is_target(path)) { errno = EIO; return nullptr; }
	return zfs_system.opendir(path);
}
// The same folder listed through its descriptor.
DIR* fdopendir_target_fails(int fd)
{
	if (fd_is_target(fd)) { errno = EIO; return nullptr; }
	return zfs_system.fdopendir(fd);
}
// The listing breaks off before its first name.
dirent* readdir_target_io_error(DIR* d)
{
	dirent* e = zfs_system.readdir(d);
	std::string n = e ? e->d_name : "";
	if (e && n != "." && n != ".." && fd_is_target(dirfd(d))) { errno = EIO; return nullptr; }
	return e;
}
// Opens for reading fail; files are still created.
int open_to_read_io_error(const char* path, int flags, mode_t mode)
{
	if (!(flags & O_CREAT)) { errno = EIO; return -1; }
	return zfs_system.open(path, flags, mode);
}
ssize_t pread_io_error(int, void*, size_t, off_t) { errno = EIO; return -1; }
void* mmap_unsupported(void*, size_t, int, int, int, off_t) { errno = ENODEV; return MAP_FAILED; }
void* mmap_target_unsupported(void* at, size_t n, int prot, int flags, int fd, off_t offset)
{
	if (fd_is_target(fd)) { errno = ENODEV; return MAP_FAILED; }
	return zfs_system.mmap(at, n, prot, flags, fd, offset);
}
int fchmod_refused(int, mode_t) { errno = EPERM; return -1; }
int chmod_refused(const char*, mode_t) { errno = EPERM; return -1; }
int futimes_refused(int, const struct timeval*) { errno = EPERM; return -1; }
int lsetxattr_unsupported(const char*, const char*, const void*, size_t, int) { errno = ENOTSUP; return -1; }
int lsetxattr_io_error(const char*, const char*, const void*, size_t, int) { errno = EIO; return -1; }

struct fault {
	const char* name;
	void (*inject)();
};
const fault k_no_space_on_write = {"write: no space left", [] { zfs.write = write_no_space; }};
const fault k_io_error_on_write = {"write: I/O error", [] { zfs.write = write_io_error; }};
const fault k_short_writes = {"write: short writes", [] { zfs.write = write_short; }};
const fault k_io_error_on_read = {"read: I/O error", [] { zfs.read = read_io_error; }};
const fault k_failed_rename = {"rename fails", [] {
	zfs.rename = rename_fails;
	zfs.renameat = renameat_fails;
}};
const fault k_failed_close = {"close fails", [] { zfs.close = close_fails; }};
const fault k_failed_mkdir = {"mkdir fails", [] {
	zfs.mkdir = mkdir_fails;
	zfs.mkdirat = mkdirat_fails;
}};
const fault k_no_space_on_create = {"open: no space for a new file", [] { zfs.open = open_no_space; }};
const fault k_no_fault = {"no fault", [] {}};
const fault k_target_open_fails = {"open of the file: I/O error", [] {
	zfs.open = open_target_io_error;
	zfs.openat = openat_target_io_error;
}};
const fault k_target_fstat_fails = {"fstat of the file: I/O error", [] { zfs.fstat = fstat_target_io_error; }};
const fault k_target_read_fails = {"read of the file: I/O error", [] { zfs.read = read_target_io_error; }};
const fault k_target_opendir_fails = {"opendir of the folder fails", [] { zfs.opendir = opendir_target_fails; }};
const fault k_target_listing_fails = {"the folder's listing cannot begin", [] {
	zfs.opendir = opendir_target_fails;
	zfs.fdopendir = fdopendir_target_fails;
}};
const fault k_target_readdir_fails = {"readdir of the folder: I/O error", [] { zfs.readdir = readdir_target_io_error; }};
const fault k_open_to_read_fails = {"open for reading: I/O error", [] { zfs.open = open_to_read_io_error; }};
const fault k_pread_fails = {"pread: I/O error", [] { zfs.pread = pread_io_error; }};
const fault k_mmap_unsupported = {"mmap: not supported here", [] { zfs.mmap = mmap_unsupported; }};
const fault k_target_mmap_unsupported = {"mmap of the file: not supported", [] { zfs.mmap = mmap_target_unsupported; }};
const fault k_fchmod_refused = {"fchmod refused", [] { zfs.fchmod = fchmod_refused; }};
const fault k_chmod_refused = {"chmod refused", [] { zfs.chmod = chmod_refused; }};
const fault k_futimes_refused = {"futimes refused", [] { zfs.futimes = futimes_refused; }};
const fault k_fork_unsupported = {"lsetxattr: not supported", [] { zfs.lsetxattr = lsetxattr_unsupported; }};
const fault k_fork_io_error = {"lsetxattr: I/O error", [] { zfs.lsetxattr = lsetxattr_io_error; }};

// Runs op with the fault in place (hitting target, when one is named) and the
// healthy table back after it; gives op's result.
template <class Op>
auto with_fault(const fault& f, Op op, const std::string& target = std::string())
{
	if (!target.empty()) g_target = target;
	f.inject();
	auto r = op();
	zfs = zfs_system;
	g_target.clear();
	return r;
}

// Names left in a folder that are not among the expected ones (half files).
std::vector<std::string> strays_in(const std::string& folder, const std::set<std::string>& expected)
{
	std::vector<std::string> out;
	if (DIR* d = opendir(folder.c_str())) {
		while (dirent* e = readdir(d)) {
			std::string n = e->d_name;
			if (n != "." && n != ".." && !expected.count(n)) out.push_back(n);
		}
		closedir(d);
	}
	return out;
}

struct InjectedFailure : EngineTest {
	void TearDown() override
	{
		zfs = zfs_system;
		g_target.clear();
		EngineTest::TearDown();
	}
	// One alert with that error text that names the destination; none for "".
	void expect_alert(const char* error_text, const std::string& destination)
	{
		if (!*error_text) {
			EXPECT_TRUE(alerts.alerts.empty());
			return;
		}
		ASSERT_EQ(alerts.alerts.size(), 1u);
		EXPECT_NE(alerts.alerts[0].s2.find(error_text), std::string::npos) << alerts.alerts[0].s2;
		EXPECT_EQ(alerts.alerts[0].s4, "Destination: " + destination);
	}
	static std::string a_signed_text(bool is_signed, const std::string& content)
	{
		return is_signed ? md5_of(content) : "NONE";
	}
};

} // namespace

// ---------------------------------------------------------------- install and update

// An update of one file, through extraction, with each fault in turn:
// (fault, expected result, the message that names the file's trouble).
struct extract_case {
	const fault* what;
	int result;
	const char* error_text;  // in the alert's second line; "" when no alert
};
const extract_case k_extract_cases[] = {
	{&k_no_space_on_write, extract_failed, "No space left on device"},
	{&k_io_error_on_write, extract_failed, "Input/output error"},
	{&k_no_space_on_create, extract_failed, "No space left on device"},
	{&k_failed_rename, extract_failed, "Input/output error"},
	{&k_failed_close, extract_failed, "Input/output error"},
	{&k_short_writes, extract_ok, ""},
};

TEST_F(InjectedFailure, UpdateOfAFileKeepsTheOldCopyUntilTheNewOneIsWhole)
{
	for (const extract_case& c : k_extract_cases) {
		SCOPED_TRACE(c.what->name);
		alerts.alerts.clear();
		stg.install_error = 0;
		tmp.mkdirs("Zenthra/Resources");
		write_file(dest + "Resources/a.txt", "old copy");
		std::string zip = archive_of("a.txt", "the new copy, longer than a few bytes");

		int r = with_fault(*c.what, [&] {
			return extract_and_delete_file(zip, dest + "Resources/a.txt", md5_of("the new copy, longer than a few bytes"));
		});

		EXPECT_EQ(r, c.result);
		EXPECT_EQ(strays_in(dest + "Resources/", {"a.txt"}), std::vector<std::string>()) << "no half file";
		if (c.result == extract_ok) {
			EXPECT_EQ(read_file_text(dest + "Resources/a.txt"), "the new copy, longer than a few bytes");
			EXPECT_TRUE(alerts.alerts.empty());
			continue;
		}
		EXPECT_EQ(read_file_text(dest + "Resources/a.txt"), "old copy");
		EXPECT_EQ(stg.install_error, 1);
		ASSERT_EQ(alerts.alerts.size(), 1u);
		EXPECT_NE(alerts.alerts[0].s2.find(c.error_text), std::string::npos) << alerts.alerts[0].s2;
		EXPECT_EQ(alerts.alerts[0].s4, "Destination: " + dest + "Resources/a.txt");

		// The next run, with the disk well, finishes the job.
		stg.install_error = 0;
		zip = archive_of("a.txt", "the new copy, longer than a few bytes");
		EXPECT_EQ(extract_and_delete_file(zip, dest + "Resources/a.txt", md5_of("the new copy, longer than a few bytes")),
		          extract_ok);
		EXPECT_EQ(read_file_text(dest + "Resources/a.txt"), "the new copy, longer than a few bytes");
	}
}

// An archive downloaded into the temporary folder: (fault, the reason the
// transfer fails with, or "" when it completes). A failed transfer leaves no
// file, and the next try, with the disk well, brings the whole file.
struct download_case {
	const fault* what;
	const char* reason;
};
const download_case k_download_cases[] = {
	{&k_no_space_on_write, "the transfer failed: No space left on device. Perhaps your hard drive is full"},
	{&k_io_error_on_write, "the transfer failed: Input/output error"},
	{&k_no_space_on_create, "the transfer failed: No space left on device. Perhaps your hard drive is full"},
	{&k_failed_close, "the transfer failed: Input/output error"},
	{&k_short_writes, ""},
};

TEST_F(InjectedFailure, DownloadTheDiskCannotTakeLeavesNoFile)
{
	QuirkServer mirror;
	ASSERT_TRUE(mirror.start());
	http.net_drop_all();
	http.proxy_host = "127.0.0.1";
	http.proxy_port_int = mirror.port();
	const std::string local = temp + "0.zip", body_of_300000 = "/ok/300000";
	std::string whole;
	for (int i = 0; i < 300000; ++i) whole += (char)('0' + i % 10);
	auto fetch = [&] {
		int r = 0;
		for (int i = 0; i < 20000 && r == 0; ++i) {
			r = http.net_check(2, "mirror.test", body_of_300000, local);
			if (r == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return r;
	};
	for (const download_case& c : k_download_cases) {
		SCOPED_TRACE(c.what->name);
		int r = with_fault(*c.what, [&] { return fetch(); });
		if (*c.reason) {
			EXPECT_EQ(r, 2);
			EXPECT_EQ(http.failure_reason[2], c.reason);
			EXPECT_FALSE(entry_exists(local)) << "no partial file";
		} else {
			EXPECT_EQ(r, 1);
			EXPECT_EQ(read_file_text(local), whole);
		}
		EXPECT_EQ(fetch(), 1);
		EXPECT_EQ(read_file_text(local), whole);
		unlink(local.c_str());
	}
	http.net_drop_all();
	http.proxy_host.clear();
	http.proxy_port_int = 0;
}

// A new file of an install: a failure leaves nothing at its path.
TEST_F(InjectedFailure, NewFileOfAnInstallLeavesNothingBehindOnFailure)
{
	for (const fault* f : {&k_no_space_on_write, &k_failed_rename, &k_failed_close}) {
		SCOPED_TRACE(f->name);
		alerts.alerts.clear();
		tmp.mkdirs("Zenthra/Resources");
		std::string zip = archive_of("b.txt", "brand new");
		f->inject();
		EXPECT_EQ(extract_and_delete_file(zip, dest + "Resources/b.txt", md5_of("brand new")), extract_failed);
		zfs = zfs_system;
		EXPECT_EQ(strays_in(dest + "Resources/", {}), std::vector<std::string>());
		ASSERT_EQ(alerts.alerts.size(), 1u);
		EXPECT_EQ(alerts.alerts[0].s4, "Destination: " + dest + "Resources/b.txt");
	}
}

// Reading the archive, or setting the unpacked file's mode or date, fails:
// (fault, result, the alert's error text or "" for none, the line logged or
// "" for none, whether the new copy is in).
struct unpack_case {
	const fault* what;
	int result;
	const char* error_text;
	const char* logged;
	bool new_copy_in;
};
const unpack_case k_unpack_cases[] = {
	// The downloaded archive cannot be opened or read: a damaged download,
	// fetched again.
	{&k_open_to_read_fails, extract_not_current, "", "The archive is damaged", false},
	{&k_target_read_fails, extract_not_current, "", "The archive is damaged", false},
	{&k_pread_fails, extract_not_current, "", "The archive is damaged", false},
	// A file system that keeps no modes: the file still goes in.
	{&k_fchmod_refused, extract_ok, "", "Could not set the mode of ", true},
	{&k_futimes_refused, extract_failed, "Unknown error occurred (-1)", "Could not set the date of ", false},
};

TEST_F(InjectedFailure, UnpackingWhenTheArchiveOrTheAttributesFail)
{
	for (const unpack_case& c : k_unpack_cases) {
		SCOPED_TRACE(c.what->name);
		alerts.alerts.clear();
		stg.install_error = 0;
		tmp.mkdirs("Zenthra/Resources");
		write_file(dest + "Resources/a.txt", "old copy");
		const std::string content = "the new copy, longer than a few bytes";
		std::string zip = archive_of("a.txt", content);
		open_log();
		int r = with_fault(
		    *c.what, [&] { return extract_and_delete_file(zip, dest + "Resources/a.txt", md5_of(content)); }, zip);

		EXPECT_EQ(r, c.result);
		EXPECT_EQ(read_file_text(dest + "Resources/a.txt"), c.new_copy_in ? content : "old copy");
		EXPECT_EQ(strays_in(dest + "Resources/", {"a.txt"}), std::vector<std::string>()) << "no half file";
		EXPECT_EQ(stg.install_error, c.result == extract_failed ? 1 : 0);
		expect_alert(c.error_text, dest + "Resources/a.txt");
		if (*c.logged) {
			EXPECT_NE(log_text().find(c.logged), std::string::npos) << log_text();
		}
		xer.close();

		// The next run, with the disk well, finishes the job.
		stg.install_error = 0;
		zip = archive_of("a.txt", content);
		EXPECT_EQ(extract_and_delete_file(zip, dest + "Resources/a.txt", md5_of(content)), extract_ok);
		EXPECT_EQ(read_file_text(dest + "Resources/a.txt"), content);
	}
}

// The resource fork of an unpacked file cannot be written: (fault, result,
// the alert's error text or "" for none, the line logged). A file system
// without forks is logged once and the install goes on; any other failure
// is alerted. The data file is the new copy either way.
struct fork_case {
	const fault* what;
	int result;
	const char* error_text;
	const char* logged;
};
const fork_case k_fork_cases[] = {
	{&k_fork_unsupported, extract_ok, "", "This file system keeps no resource forks or Finder information"},
	{&k_fork_io_error, extract_failed, "Input/output error", "Unzip RF failed with error 5."},
};

TEST_F(InjectedFailure, ForkThatCannotBeWrittenIsLoggedOrAlerted)
{
	tmp.mkdirs("Zenthra/Resources");
	tmp.mkdirs("pack");
	const std::string src = tmp.path() + "pack/Plugin", zip = temp + "0.zip";
	for (const fork_case& c : k_fork_cases) {
		SCOPED_TRACE(c.what->name);
		write_file(src, "data fork");
		if (XATTR_write_fork(src, "resource bytes") != 0)
			GTEST_SKIP() << "no user extended attributes here";
		unlink(zip.c_str());
		ASSERT_EQ(file_to_zip(src, zip), 0);
		write_file(dest + "Resources/Plugin", "old copy");
		alerts.alerts.clear();
		stg.install_error = 0;
		zip_forget_logged_refusals();  // logged once a run: an earlier test may have logged it
		open_log();
		int r = with_fault(
		    *c.what, [&] { return extract_and_delete_file(zip, dest + "Resources/Plugin", md5_of("data fork")); });

		EXPECT_EQ(r, c.result);
		EXPECT_EQ(read_file_text(dest + "Resources/Plugin"), "data fork");
		EXPECT_EQ(strays_in(dest + "Resources/", {"Plugin"}), std::vector<std::string>()) << "no half file";
		expect_alert(c.error_text, dest + "Resources/Plugin");
		EXPECT_NE(log_text().find(c.logged), std::string::npos) << log_text();
		xer.close();
	}
}

// The program in an application bundle cannot be made executable: the
// install goes on and the log says so; nothing is alerted.
TEST_F(InjectedFailure, ExecutableModeThatCannotBeSetIsLogged)
{
	tmp.mkdirs("Zenthra/Zenthra.app/Contents/MacOS");
	const std::string program = dest + "Zenthra.app/Contents/MacOS/Zenthra";
	std::string zip = archive_of("Zenthra", "the program");
	stg.log_actions = 1;
	open_log();
	k_chmod_refused.inject();
	EXPECT_EQ(extract_and_delete_file(zip, program, md5_of("the program")), extract_ok);
	zfs = zfs_system;
	EXPECT_EQ(read_file_text(program), "the program");
	EXPECT_TRUE(alerts.alerts.empty());
	EXPECT_EQ(stg.install_error, 0);
	EXPECT_NE(log_text().find("CHMODING  file " + program + ", with result=" + std::to_string(EPERM) + ".\n"),
	          std::string::npos)
	    << log_text();
}

// ---------------------------------------------------------------- the scan

// Signing the installed files while one of them, or the listing of its
// folder, cannot be read: (fault, what is hit, the signatures found for
// a.txt and for B.txt, which lies on disk as "b.txt"). An unreadable copy is
// no copy: "NONE", counted as needed, never asked about as changed, never
// alerted; the files on disk stay as they were.
struct scan_case {
	const fault* what;
	const char* target;
	bool a_signed;
	bool b_signed;
};
const scan_case k_scan_cases[] = {
	{&k_no_fault, "", true, true},
	{&k_target_open_fails, "Resources/b.txt", true, false},
	{&k_target_fstat_fails, "Resources/b.txt", true, false},
	{&k_target_read_fails, "Resources/b.txt", true, false},
	// The letter case cannot be looked up: names are taken as written.
	{&k_target_opendir_fails, "Zenthra/Resources/", true, false},
	{&k_target_readdir_fails, "Zenthra/Resources/", true, false},
};

TEST_F(InjectedFailure, ScanCountsAnUnreadableCopyAsNone)
{
	tmp.mkdirs("Zenthra/Resources");
	write_file(dest + "Resources/a.txt", "a as released");
	write_file(dest + "Resources/b.txt", "b as released");
	const std::string listing = "DIR All/Resources/\n"
	                            "FILE 0 0 1 1 1 " + md5_of("a as released") + " a.txt\n"
	                            "FILE 0 0 1 1 1 " + md5_of("b as released") + " B.txt\n";
	struct case_sensitive_disk {
		int saved = g_case_sensitive;
		case_sensitive_disk() { g_case_sensitive = 1; }
		~case_sensitive_disk() { g_case_sensitive = saved; }
	} on_this_disk;
	for (const scan_case& c : k_scan_cases) {
		SCOPED_TRACE(c.what->name);
		alerts.alerts.clear();
		questions.clear();
		int r = with_fault(*c.what, [&] { return read_listing(listing); }, c.target);
		ASSERT_EQ(r, 3);
		ASSERT_EQ(sim_info.size(), 2u);
		const file_version_struct& a = sim_info[0].versions.back();
		const file_version_struct& b = sim_info[1].versions.back();
		EXPECT_EQ(a.sig_have, a_signed_text(c.a_signed, "a as released"));
		EXPECT_EQ(b.sig_have, a_signed_text(c.b_signed, "b as released"));
		EXPECT_EQ(stg.down_kb_req, (c.a_signed ? 0 : 1) + (c.b_signed ? 0 : 1));
		EXPECT_EQ(choose_files(), 1);
		EXPECT_TRUE(questions.empty()) << "an unreadable copy is not a changed one";
		EXPECT_EQ(b.do_install, c.b_signed ? 0 : 1);
		EXPECT_TRUE(alerts.alerts.empty());
		EXPECT_EQ(read_file_text(dest + "Resources/a.txt"), "a as released");
		EXPECT_EQ(read_file_text(dest + "Resources/b.txt"), "b as released");
		EXPECT_EQ(strays_in(dest + "Resources/", {"a.txt", "b.txt"}), std::vector<std::string>());
	}
}

// The release listing cannot be mapped: the user is told which file, the
// log says why, and the next run reads it.
TEST_F(InjectedFailure, ListingThatCannotBeMappedIsNamed)
{
	open_log();
	k_mmap_unsupported.inject();
	EXPECT_THROW(read_listing("DIR All/\nFILE 0 0 1 1 1 " + md5_of("x") + " x\n"), fatal_alert);
	zfs = zfs_system;
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s3, temp + "directory.txt");
	EXPECT_NE(log_text().find("Mem file error.  Err=" + std::to_string(ENODEV) + ", file=" + temp + "directory.txt"),
	          std::string::npos)
	    << log_text();
	EXPECT_EQ(read_directory(temp + "directory.txt", "again"), 3);
	EXPECT_EQ(sim_info.size(), 1u);
}

// Reading the installed copy fails while it is signed: no signature comes
// out (the scan then counts the file as missing and fetches it again).
TEST_F(InjectedFailure, UnreadableInstalledFileGivesNoSignature)
{
	write_file(dest + "a.txt", "installed");
	std::string sig = "untouched";
	int r = with_fault(k_io_error_on_read, [&] { return calc_file_md5(dest + "a.txt", sig); });
	EXPECT_EQ(r, kErrFileOpen);
	EXPECT_EQ(sig, "untouched");
	EXPECT_EQ(calc_file_md5(dest + "a.txt", sig), 0);
	EXPECT_EQ(sig, md5_of("installed"));
}

// The destination's folders cannot be made: the user is told which one and
// why, and nothing is made; the next run makes them.
TEST_F(InjectedFailure, FolderThatCannotBeMadeIsNamed)
{
	dest_dir_path = tmp.path() + "New Zenthra/";
	k_failed_mkdir.inject();
	make_dirs();
	zfs = zfs_system;
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s2, "Error: " + error_str(EACCES));
	EXPECT_EQ(alerts.alerts[0].s4, "Install Path:" + tmp.path() + "New Zenthra");
	EXPECT_FALSE(entry_exists(tmp.path() + "New Zenthra"));
	make_dirs();
	EXPECT_EQ(alerts.alerts.size(), 1u);
	EXPECT_TRUE(entry_exists(tmp.path() + "New Zenthra"));
}

// ---------------------------------------------------------------- preferences

// The preferences save: the earlier file stays whole when the new one cannot
// be put in its place, and no side file is left.
TEST_F(InjectedFailure, PreferencesSaveKeepsTheEarlierFile)
{
	// mmap: the file written cannot be checked, so it is not trusted.
	for (const fault* f : {&k_failed_rename, &k_mmap_unsupported}) {
		SCOPED_TRACE(f->name);
		std::string path = tmp.path() + "prefs/Zenthra Installer.prf";
		tmp.mkdirs("prefs");
		const std::string earlier = "I\n9001 version\n_log_actions 1\n";
		write_file(path, earlier);
		open_log();
		f->inject();
		{
			scan_class s(path, 1);
			int v = 0;
			s.int_io(&v, "_log_actions");
		}
		zfs = zfs_system;
		EXPECT_EQ(read_file_text(path), earlier);
		EXPECT_EQ(strays_in(tmp.path() + "prefs/", {"Zenthra Installer.prf"}), std::vector<std::string>());
		EXPECT_NE(log_text().find("Could not save the preferences file " + path), std::string::npos);
		// The next save, with the disk well, goes through.
		{
			scan_class s(path, 1);
			int v = 0;
			s.int_io(&v, "_log_actions");
		}
		EXPECT_NE(read_file_text(path).find("_log_actions 0"), std::string::npos);
	}
}

// ---------------------------------------------------------------- faults on one file being written

namespace {

// Each hits only the target file (g_target), so that the log and the other
// files go on being written.
ssize_t write_target_no_space(int fd, const void* p, size_t n)
{
	if (fd_is_target(fd)) { errno = ENOSPC; return -1; }
	return zfs_system.write(fd, p, n);
}
ssize_t write_target_short(int fd, const void* p, size_t n)
{
	return zfs_system.write(fd, p, fd_is_target(fd) && n > 3 ? 3 : n);
}
int close_target_fails(int fd)
{
	bool hit = fd_is_target(fd);
	int r = zfs_system.close(fd);
	if (hit) { errno = EIO; return -1; }
	return r;
}
int rename_target_fails(const char* from, const char* to)
{
	if (is_target(from) || is_target(to)) { errno = EIO; return -1; }
	return zfs_system.rename(from, to);
}
int renameat_target_fails(int from_dir, const char* from, int to_dir, const char* to)
{
	if (is_target(from) || is_target(to)) { errno = EIO; return -1; }
	return zfs_system.renameat(from_dir, from, to_dir, to);
}
int create_target_no_space(const char* path, int flags, mode_t mode)
{
	if ((flags & O_CREAT) && is_target(path)) { errno = ENOSPC; return -1; }
	return zfs_system.open(path, flags, mode);
}
int create_target_no_space_at(int dir, const char* name, int flags, mode_t mode)
{
	if ((flags & O_CREAT) && is_target(name)) { errno = ENOSPC; return -1; }
	return zfs_system.openat(dir, name, flags, mode);
}

const fault k_target_no_space_on_write = {"write: no space left", [] { zfs.write = write_target_no_space; }};
const fault k_target_short_writes = {"write: short writes", [] { zfs.write = write_target_short; }};
const fault k_target_close_fails = {"close fails", [] { zfs.close = close_target_fails; }};
// A file is renamed by its path or by its name in an open folder.
const fault k_target_rename_fails = {"rename fails", [] {
	zfs.rename = rename_target_fails;
	zfs.renameat = renameat_target_fails;
}};
// A file is made by its path or by its name in an open folder.
const fault k_target_no_space_on_create = {"open: no space for a new file", [] {
	zfs.open = create_target_no_space;
	zfs.openat = create_target_no_space_at;
}};

} // namespace

// ---------------------------------------------------------------- preferences, fault by fault

// (fault, the file it hits, the alert's first line and its reason; no alert
// when the save goes through). The alert names the file; the earlier file
// stays whole and no side file is left; the next save goes through.
struct prefs_case {
	const fault* what;
	const char* target;
	const char* title;
	const char* reason;  // the alert's second line, "" when not checked
};
const prefs_case k_prefs_cases[] = {
	{&k_target_no_space_on_write, "Zenthra Installer.prf.new", "I could not save the preferences!",
	 "Error: No space left on device. Perhaps your hard drive is full"},
	{&k_target_close_fails, "Zenthra Installer.prf.new", "I could not save the preferences!", "Error: Input/output error"},
	{&k_target_rename_fails, "Zenthra Installer.prf", "I could not save the preferences!", "Error: Input/output error"},
	{&k_target_no_space_on_create, "Zenthra Installer.prf.new", "I could not save the file!", ""},
	{&k_target_short_writes, "Zenthra Installer.prf.new", nullptr, nullptr},
};

TEST_F(InjectedFailure, PreferencesSaveTellsWhyAndKeepsTheEarlierFile)
{
	const std::string folder = tmp.path() + "prefs/", path = folder + "Zenthra Installer.prf";
	const std::string earlier = "I\n9001 version\n_log_actions 1\n", saved = "I\n9001 version\n_log_actions 7\n";
	auto save = [&] {
		scan_class s(path, 1);
		int v = 7;
		s.int_io(&v, "_log_actions");
	};
	for (const prefs_case& c : k_prefs_cases) {
		SCOPED_TRACE(c.what->name);
		tmp.mkdirs("prefs");
		write_file(path, earlier);
		alerts.alerts.clear();
		g_target = c.target;
		c.what->inject();
		save();
		zfs = zfs_system;
		g_target.clear();

		EXPECT_EQ(strays_in(folder, {"Zenthra Installer.prf"}), std::vector<std::string>()) << "no side file";
		if (!c.title) {
			EXPECT_EQ(read_file_text(path), saved);
			EXPECT_TRUE(alerts.alerts.empty());
			continue;
		}
		EXPECT_EQ(read_file_text(path), earlier);
		ASSERT_EQ(alerts.alerts.size(), 1u);
		const captured_alert& a = alerts.alerts[0];
		EXPECT_EQ(a.type, t_alert);
		EXPECT_EQ(a.s1.rfind(c.title, 0), 0u) << a.s1;
		if (*c.reason) {
			EXPECT_EQ(a.s2, c.reason);
		}
		EXPECT_NE((a.s2 + a.s3 + a.s4).find(path), std::string::npos) << "the alert names the file";

		save();
		EXPECT_EQ(read_file_text(path), saved);
		EXPECT_EQ(alerts.alerts.size(), 1u);
	}
}

// ---------------------------------------------------------------- a release build, fault by fault

namespace {

struct InjectedReleaseFailure : BuilderTest {
	void TearDown() override
	{
		zfs = zfs_system;
		g_target.clear();
		BuilderTest::TearDown();
	}
	// A release as the mirrors would serve it: every archive byte for byte,
	// and the listing unzipped (its archive carries the time it was made).
	std::map<std::string, std::string> served() const
	{
		std::map<std::string, std::string> out;
		std::string names;
		run_sh("cd " + sh_quote(release()) + " && find . -type f | LC_ALL=C sort", &names);
		std::istringstream lines(names);
		for (std::string n; std::getline(lines, n);)
			out[n] = n == "./directory.txt.zip" ? built_listing() : read_file_text(release() + n.substr(2));
		return out;
	}
	// The release folder cleared (the builder never writes into one that
	// exists) and no alerts yet: ready for a build.
	void clear_release()
	{
		run_sh("rm -rf " + sh_quote(release()));
		alerts.alerts.clear();
	}
	// An expected alert's text with $m for the master's Resources folder,
	// $r for the release's and $l for the release folder.
	std::string expand(std::string s) const
	{
		for (auto [mark, with] : {std::make_pair(std::string("$m"), master + "All/Resources/"),
		                          std::make_pair(std::string("$r"), release() + "All/Resources/"),
		                          std::make_pair(std::string("$l"), release())})
			for (size_t k; (k = s.find(mark)) != std::string::npos;)
				s.replace(k, mark.size(), with);
		return s;
	}
};

} // namespace

// (fault, the file it hits, the fatal alert's lines with $m for the master's
// Resources folder, $r for the release's and $l for the release folder; ""
// when the build goes through). A failed build leaves no half archive or
// listing at a final path and no zipped listing, so the release cannot be
// served; the previous listing is untouched; once the failed release folder
// is cleared (the builder never writes into one that exists), the next build
// gives the same release as a healthy one.
struct release_case {
	const fault* what;
	const char* target;
	const char* fatal;
};
const release_case k_release_cases[] = {
	{&k_target_no_space_on_write, "a.txt.zip",
	 "I could not zip a file!|No space left on device. Perhaps your hard drive is full|$ma.txt|$ra.txt.zip"},
	{&k_target_close_fails, "a.txt.zip", "I could not zip a file!|Input/output error|$ma.txt|$ra.txt.zip"},
	{&k_target_rename_fails, "a.txt.zip", ""}, // written at its own name: never renamed
	{&k_target_no_space_on_create, "a.txt.zip",
	 "I could not zip a file!|We were unable to create a zip file|$ma.txt|$ra.txt.zip"},
	{&k_target_short_writes, "a.txt.zip", ""},
	{&k_target_no_space_on_write, "directory.txt",
	 "I could not write the directory file!|The disk may be full or the folder gone.||$ldirectory.txt"},
	{&k_target_close_fails, "directory.txt",
	 "I could not write the directory file!|The disk may be full or the folder gone.||$ldirectory.txt"},
	{&k_target_short_writes, "directory.txt", ""},
	{&k_target_no_space_on_write, "directory.txt.zip.part", "zip!=0||$ldirectory.txt|$ldirectory.txt.zip"},
	{&k_target_close_fails, "directory.txt.zip.part", "zip!=0||$ldirectory.txt|$ldirectory.txt.zip"},
	{&k_target_rename_fails, "directory.txt.zip", "zip!=0||$ldirectory.txt|$ldirectory.txt.zip"},
};

TEST_F(InjectedReleaseFailure, ReleaseBuildStopsWithNoHalfFileAndBuildsWholeNextTime)
{
	make_skeleton();
	std::string big;
	for (int i = 0; i < 200000; ++i) big += (char)('a' + (i * 7919) % 26);
	put("All/Resources/a.txt", big);
	put("All/Resources/b.txt", "b");
	write_old_listing("\nDIR All/Resources/\n" + file_line(0, 90001, 1, 1, md5_of("old a"), "a.txt"));
	const std::string old_listing_text = read_file_text(old_listing);

	point_at(tmp.path() + "healthy/");
	tmp.mkdirs("healthy");
	ASSERT_TRUE(build()) << fatal_lines();
	const std::map<std::string, std::string> healthy = served();
	point_at(out);

	for (const release_case& c : k_release_cases) {
		SCOPED_TRACE(std::string(c.what->name) + " on " + c.target);
		clear_release();
		bool built = with_fault(*c.what, [&] { return build(); }, c.target);

		EXPECT_EQ(read_file_text(old_listing), old_listing_text);
		if (!*c.fatal) {
			EXPECT_TRUE(built) << fatal_lines();
			EXPECT_EQ(served(), healthy);
			continue;
		}
		EXPECT_FALSE(built);
		EXPECT_EQ(fatal_lines(), expand(c.fatal));
		std::string tree = tree_of(release());
		EXPECT_EQ(tree.find(".part"), std::string::npos) << tree;
		EXPECT_FALSE(entry_exists(release() + "directory.txt.zip")) << "a release that cannot be served";
		for (const auto& [name, bytes] : served())
			if (name.size() > 4 && name.compare(name.size() - 4, 4, ".zip") == 0) {
				EXPECT_EQ(run_sh("unzip -tqq " + sh_quote(release() + name.substr(2))), 0) << name << " is whole";
			}

		clear_release();
		EXPECT_TRUE(build()) << fatal_lines();
		EXPECT_EQ(served(), healthy);
	}
}

// The builder cannot read a folder or a file of its master: (fault, what is
// hit, the fatal alert's lines, marked as above; "" when the build goes
// through). The build stops with no zipped listing: a release that left the
// file out would list it as gone, and every installer would delete its copy.
// Once the stopped release folder is cleared, the next build lists the file.
// Master files are read, never mapped: a mapping that fails stops nothing.
const release_case k_master_read_cases[] = {
	{&k_target_listing_fails, "All/Resources/", "I could not read a folder of the master!|Input/output error|$m|"},
	{&k_target_readdir_fails, "All/Resources/", "I could not read a folder of the master!|Input/output error|$m|"},
	{&k_target_open_fails, "All/Resources/a.txt", "I could not read a file of the master!||$ma.txt|"},
	{&k_target_fstat_fails, "All/Resources/a.txt", "I could not read a file of the master!||$ma.txt|"},
	{&k_target_read_fails, "All/Resources/a.txt", "I could not zip a file!|Input/output error|$ma.txt|$ra.txt.zip"},
	{&k_target_mmap_unsupported, "All/Resources/a.txt", ""},
};

TEST_F(InjectedReleaseFailure, UnreadableMasterStopsTheBuild)
{
	make_skeleton();
	put("All/Resources/a.txt", "a");
	for (const release_case& c : k_master_read_cases) {
		SCOPED_TRACE(c.what->name);
		clear_release();
		bool built = with_fault(*c.what, [&] { return build(); }, master + c.target);
		EXPECT_EQ(built, !*c.fatal);
		EXPECT_EQ(fatal_lines(), expand(c.fatal));
		EXPECT_EQ(entry_exists(release() + "directory.txt.zip"), built);
		EXPECT_EQ(read_file_text(master + "All/Resources/a.txt"), "a");

		clear_release();
		ASSERT_TRUE(build()) << fatal_lines();
		EXPECT_NE(built_listing().find(md5_of("a") + " a.txt\n"), std::string::npos) << built_listing();
	}
}
