// What the disk can do to an install, an update and the preferences save:
// one call of the file-system table fails (or comes up short) and the test
// checks what is left on disk and what the user is told. In every case the
// old copy stays whole until its new copy is complete, no half file sits at
// a final path, and the next run, with the disk well again, finishes the job.
#include "engine_fixture.h"

#include <cerrno>
#include <fcntl.h>
#include <dirent.h>
#include <unistd.h>

#include "Files/io_utils.h"
#include "Files/io_zip.h"
#include "OOPS_cpp/pref.h"
#include "UTL/UTL_md5.h"
#include "platform/fs.h"

namespace {

// ---------------------------------------------------------------- the faults

// Each fault replaces one entry of zfs; the system's table comes back after.
ssize_t write_no_space(int, const void*, size_t) { errno = ENOSPC; return -1; }
ssize_t write_io_error(int, const void*, size_t) { errno = EIO; return -1; }
// A write that takes at most three bytes at a time: a correct writer loops.
ssize_t write_short(int fd, const void* p, size_t n) { return zfs_system.write(fd, p, n < 3 ? n : 3); }
ssize_t read_io_error(int, void*, size_t) { errno = EIO; return -1; }
int rename_fails(const char*, const char*) { errno = EIO; return -1; }
int close_fails(int fd) { zfs_system.close(fd); errno = EIO; return -1; }
// A folder that is there still answers "exists", as mkdir would.
int mkdir_fails(const char* path, mode_t)
{
	struct stat st;
	errno = zfs_system.stat(path, &st) == 0 ? EEXIST : EACCES;
	return -1;
}
int open_no_space(const char* path, int flags, mode_t mode)
{
	if (flags & O_CREAT) { errno = ENOSPC; return -1; }
	return zfs_system.open(path, flags, mode);
}

struct fault {
	const char* name;
	void (*inject)();
};
const fault k_no_space_on_write = {"write: no space left", [] { zfs.write = write_no_space; }};
const fault k_io_error_on_write = {"write: I/O error", [] { zfs.write = write_io_error; }};
const fault k_short_writes = {"write: short writes", [] { zfs.write = write_short; }};
const fault k_io_error_on_read = {"read: I/O error", [] { zfs.read = read_io_error; }};
const fault k_failed_rename = {"rename fails", [] { zfs.rename = rename_fails; }};
const fault k_failed_close = {"close fails", [] { zfs.close = close_fails; }};
const fault k_failed_mkdir = {"mkdir fails", [] { zfs.mkdir = mkdir_fails; }};
const fault k_no_space_on_create = {"open: no space for a new file", [] { zfs.open = open_no_space; }};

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
		EngineTest::TearDown();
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

		c.what->inject();
		int r = extract_and_delete_file(zip, dest + "Resources/a.txt", md5_of("the new copy, longer than a few bytes"));
		zfs = zfs_system;

		EXPECT_EQ(r, c.result);
		EXPECT_EQ(strays_in(dest + "Resources/", {"a.txt"}), std::vector<std::string>()) << "no half file";
		if (c.result == extract_ok) {
			EXPECT_EQ(read_text(dest + "Resources/a.txt"), "the new copy, longer than a few bytes");
			EXPECT_TRUE(alerts.alerts.empty());
			continue;
		}
		EXPECT_EQ(read_text(dest + "Resources/a.txt"), "old copy");
		EXPECT_EQ(stg.install_error, 1);
		ASSERT_EQ(alerts.alerts.size(), 1u);
		EXPECT_NE(alerts.alerts[0].s2.find(c.error_text), std::string::npos) << alerts.alerts[0].s2;
		EXPECT_EQ(alerts.alerts[0].s4, "Destination: " + dest + "Resources/a.txt");

		// The next run, with the disk well, finishes the job.
		stg.install_error = 0;
		zip = archive_of("a.txt", "the new copy, longer than a few bytes");
		EXPECT_EQ(extract_and_delete_file(zip, dest + "Resources/a.txt", md5_of("the new copy, longer than a few bytes")),
		          extract_ok);
		EXPECT_EQ(read_text(dest + "Resources/a.txt"), "the new copy, longer than a few bytes");
	}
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

// Reading the installed copy fails while it is signed: no signature comes
// out (the scan then counts the file as missing and fetches it again).
TEST_F(InjectedFailure, UnreadableInstalledFileGivesNoSignature)
{
	write_file(dest + "a.txt", "installed");
	std::string sig = "untouched";
	k_io_error_on_read.inject();
	int r = calc_file_md5(dest + "a.txt", sig);
	zfs = zfs_system;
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
	for (const fault* f : {&k_failed_rename}) {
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
		EXPECT_EQ(read_text(path), earlier);
		EXPECT_EQ(strays_in(tmp.path() + "prefs/", {"Zenthra Installer.prf"}), std::vector<std::string>());
		EXPECT_NE(log_text().find("Could not save the preferences file " + path), std::string::npos);
		// The next save, with the disk well, goes through.
		{
			scan_class s(path, 1);
			int v = 0;
			s.int_io(&v, "_log_actions");
		}
		EXPECT_NE(read_text(path).find("_log_actions 0"), std::string::npos);
	}
}
