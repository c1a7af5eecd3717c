// Paths, letter-case correction, file operations, folder listing and result codes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <unistd.h>

#include "Files/io_utils.h"
#include "GenC/hl_globals.h"
#include "Keys/cmnd.h"
#include "hl_types.h"
#include "platform/fs.h"
#include "support/alert_capture.h"
#include "support/file_checks.h"
#include "support/temp_dir.h"

namespace {

/******************************************************************************
 * Result codes
 ******************************************************************************/

struct CodeText {
	int code;
	const char* text;
};

// Texts must match exactly, spelling included. kErrStopped and ESTALE have a text here though
// neither is among the 79 table rows listed further down, so error_str answers them apart from the
// table. Codes known to neither, 0 among them, get the general text with their number.
const CodeText kCodeTexts[] = {
	{2, "No such file or directory"},
	{ENOENT, "No such file or directory"},
	{EACCES, "Permission denied. Perhaps you do not have access to a directory or file system"},
	{ENOSPC, "No space left on device. Perhaps your hard drive is full"},
	{ENOTEMPTY, "Directory not empty"},
	{EAGAIN, "Resource temporarily unavailable"},
	{20001, "We were unable to open a zip file. It may be missing or damaged"},
	{20007, "We were unable to connct to the network due to an internal reconnect error"},
	{20008, "We wre unable to connect to the network due to a bad state error"},
	{20012, "Part of the downloaded zip file is corrupted (the resource fork header is bad)"},
	{kErrStopped, "The work on a file was stopped before its end"},
	{ESTALE, "It was moved, or something else was put in its place, while it was in use"},
	{-43, "File not found"},
	{-48, "duplicate file name"},
	{-108, "Out of memory (memory is full)"},
	{-5000, "You have insufficient privileges for this operation"},
	{0, "Unknown error occurred (0)"},
	{-1, "Unknown error occurred (-1)"},
	{20013, "Unknown error occurred (20013)"},
	{20014, "Unknown error occurred (20014)"},
};

TEST(ErrorStr, GivesTheSystemsOwnTexts)
{
	for (const CodeText& c : kCodeTexts) EXPECT_EQ(error_str(c.code), c.text) << c.code;
}

// A row without a text ends the table. Each row is compared with those before it, because a code
// that stood twice could give only one of its texts; errno constants can share a value on some
// platforms, which is easy to miss in the source.
TEST(ErrorStr, TableHas79RowsWithUniqueCodes)
{
	int rows = 0;
	for (const err_msg_t* r = kErrMsgs; r->msg; ++r, ++rows)
		for (const err_msg_t* s = kErrMsgs; s != r; ++s) EXPECT_NE(s->code, r->code) << r->msg;
	EXPECT_EQ(rows, 79);
}

// Every row of the code-to-text table, in table order: own codes, errno
// values (by their constants), then the File Manager codes.
const CodeText kEveryRow[] = {
	{20001, "We were unable to open a zip file. It may be missing or damaged"},
	{20002, "We were unable to read from a zip file. It may be missing or damaged"},
	{20003, "We were unable to create a zip file"},
	{20004, "We were unable to write to a zip file. It may be missing or damaged"},
	{20005, "We cannot compress a zip file because its source file resource fork is more than 2 GB. The source file is probably damaged"},
	{20006, "We could not open a file to read from it"},
	{20007, "We were unable to connct to the network due to an internal reconnect error"},
	{20008, "We wre unable to connect to the network due to a bad state error"},
	{20009, "We could not allocate a connection to the network"},
	{20010, "We could not write the incoming file from the web to disk"},
	{20011, "We could not find the server over the network"},
	{20012, "Part of the downloaded zip file is corrupted (the resource fork header is bad)"},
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
};

TEST(ErrorStr, EveryRowInTableOrderWithItsText)
{
	// Checked first, so that a row added to or taken from this list is noticed by its count and
	// not only through shifted rows further on.
	ASSERT_EQ(std::size(kEveryRow), 79u);
	const err_msg_t* r = kErrMsgs;
	for (const CodeText& c : kEveryRow) {
		EXPECT_EQ(error_str(c.code), c.text) << c.code;
		// Stops the test at the end row if the table is shorter than the list; going on would read
		// past the table.
		ASSERT_NE(r->msg, nullptr) << "table ends before " << c.code;
		EXPECT_EQ(r->code, c.code) << c.text;
		++r;
	}
	// After the last listed row the table must be at its end mark, a null text with code 0. An
	// extra row in the table is caught here.
	EXPECT_EQ(r->msg, nullptr);
	EXPECT_EQ(r->code, 0);
}

// The result tells the caller whether to raise an alert. It is 0 for success, errno values, File
// Manager codes and the program's own codes alike.
TEST(ShowDelErr, NeverAsksForAnAlert)
{
	for (int code : {0, 2, 13, -43, 20001}) EXPECT_EQ(show_del_err(code), 0);
}

/******************************************************************************
 * Paths and files
 ******************************************************************************/

class FileLayer : public testing::Test {
protected:
	// Both are globals that outlive the fixture, and a test may set them. Resetting them here also
	// covers a test that left early through a failed ASSERT; otherwise a prefix would be put
	// before the paths of the next test.
	void TearDown() override
	{
		g_case_sensitive = 0;
		app_path.clear();
	}
	// GoogleTest builds a new fixture for each test, so each one starts with its own folder. Its
	// path ends in a slash, and names are appended directly.
	TempDir tmp;
};

// Links are followed: one to a file counts as a file, and a dangling one counts as nothing. A
// folder is no file here, and dir_exists takes it with or without the final slash.
TEST_F(FileLayer, FileExistsOnlyForNonFolders)
{
	tmp.write("f.txt", "x");
	tmp.mkdirs("d");
	ASSERT_EQ(symlink((tmp.path() + "f.txt").c_str(), (tmp.path() + "link").c_str()), 0);
	ASSERT_EQ(symlink((tmp.path() + "gone").c_str(), (tmp.path() + "dangling").c_str()), 0);

	EXPECT_TRUE(file_exists(tmp.path() + "f.txt"));
	EXPECT_FALSE(file_exists(tmp.path() + "d"));
	EXPECT_TRUE(file_exists(tmp.path() + "link"));
	EXPECT_FALSE(file_exists(tmp.path() + "dangling"));
	EXPECT_FALSE(file_exists(tmp.path() + "missing"));
	EXPECT_TRUE(dir_exists(tmp.path() + "d/"));
	EXPECT_TRUE(dir_exists(tmp.path() + "d"));
	EXPECT_FALSE(dir_exists(tmp.path() + "f.txt"));
}

TEST_F(FileLayer, PrefixGoesBeforeThePath)
{
	tmp.write("f.txt");
	// app_path is put in front of the given path, so an empty path names the prefix folder itself.
	// The other tests leave it empty and can pass full paths.
	app_path = tmp.path();
	EXPECT_TRUE(file_exists("f.txt"));
	EXPECT_TRUE(dir_exists(""));
}

TEST_F(FileLayer, LetterCaseIsCorrectedWhenCaseSensitive)
{
	tmp.write("abc/DEF.txt");
	// With the flag at 0 the path is used as written, so the wrong case is not found. This check
	// needs a file system that tells case apart.
	EXPECT_FALSE(file_exists(tmp.path() + "ABC/def.TXT"));
	g_case_sensitive = 1;
	EXPECT_TRUE(file_exists(tmp.path() + "ABC/def.TXT"));
	EXPECT_TRUE(dir_exists(tmp.path() + "ABC/"));
}

// ALPHA is corrected to Alpha, but "nothing" has no match there, so the walk ends. GAMMA.TXT stays
// as typed, although a gamma.txt exists in another folder. The buffer is changed in place, and
// what was already corrected remains.
TEST_F(FileLayer, FindPathStopsAtFirstComponentWithoutMatch)
{
	tmp.write("Alpha/beta/gamma.txt");
	char buf[str_buf_len];
	str_to_chr(tmp.path() + "ALPHA/nothing/GAMMA.TXT", buf);
	findPath(buf);
	EXPECT_EQ(std::string(buf), tmp.path() + "Alpha/nothing/GAMMA.TXT");
}

TEST_F(FileLayer, FindPathLeavesAnExistingPathAlone)
{
	tmp.write("Abc/x");
	char buf[str_buf_len];
	str_to_chr(tmp.path() + "Abc/x", buf);
	findPath(buf);
	EXPECT_EQ(std::string(buf), tmp.path() + "Abc/x");
}

// With Abc and abc side by side, the answer must not depend on the order in
// which the system happens to list them.
TEST_F(FileLayer, FindPathPrefersExactCaseThenByteOrder)
{
	tmp.write("Abc/x");
	tmp.write("abc/y");
	char buf[str_buf_len];

	// "abc" exists exactly as typed and is kept, though x is found only in Abc. No other folder is
	// tried for the sake of a later component.
	str_to_chr(tmp.path() + "abc/X", buf);
	findPath(buf);
	EXPECT_EQ(std::string(buf), tmp.path() + "abc/X"); // exact component kept

	// No entry is exactly "ABC", and both folders match without case. 'A' (0x41) is below 'a'
	// (0x61), so Abc is taken, and X is then corrected inside it.
	str_to_chr(tmp.path() + "ABC/X", buf);
	findPath(buf);
	EXPECT_EQ(std::string(buf), tmp.path() + "Abc/x"); // "Abc" sorts before "abc"

	// The choice of Abc is not taken back when the next component has no match in it, so Y stays
	// as typed.
	str_to_chr(tmp.path() + "ABC/Y", buf);
	findPath(buf);
	EXPECT_EQ(std::string(buf), tmp.path() + "Abc/Y"); // y lives only in abc
}

// The installation folder held by its handle is taken as named, whatever
// now stands at its name: moved away, with another folder in another case
// put beside it, the rest of the path is corrected in the held folder.
TEST_F(FileLayer, FindPathKeepsTheHeldFolderOnceItMoved)
{
	tmp.write("Dest/Sub/file.txt");
	const std::string held = tmp.path() + "Dest/";
	// From here the prefix stands for the opened folder and not for whatever has that name. The
	// handle follows the folder through the rename below.
	ASSERT_TRUE(zfs_hold_folder(held, open(held.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)));
	ASSERT_EQ(rename((tmp.path() + "Dest").c_str(), (tmp.path() + "moved").c_str()), 0);
	// The decoy: a walk by name would find dest, SUB and FILE.TXT here and give those spellings.
	// The expected "Sub/file.txt" can come only from the folder that was moved.
	tmp.write("dest/SUB/FILE.TXT");
	char buf[str_buf_len];
	str_to_chr(held + "sub/File.txt", buf);
	findPath(buf);
	// The hold is global state, so it is dropped before the result is checked and does not reach
	// the next test.
	zfs_release_folder();
	EXPECT_EQ(std::string(buf), held + "Sub/file.txt");
}

TEST_F(FileLayer, FindPathCorrectsARelativePath)
{
	tmp.write("Sub/File.txt");
	// A relative path is looked up from the working directory, which is changed only for the life
	// of this object. The result stays relative, with no "./" put in front.
	ScopedWorkingDir in_tmp(tmp.path());
	char buf[str_buf_len] = "sub/file.TXT";
	findPath(buf);
	EXPECT_STREQ(buf, "Sub/File.txt");
}

// Only ASCII letters are matched without case. T and t, A and a are brought together, while the
// accented letters have the same bytes on both sides because they must be equal byte for byte.
TEST_F(FileLayer, FindPathComparesHighBytesExactly)
{
	tmp.write("\xC3\x89t\xC3\xA9/a"); // "Été" in UTF-8
	char buf[str_buf_len];
	str_to_chr(tmp.path() + "\xC3\x89T\xC3\xA9/A", buf);
	findPath(buf);
	EXPECT_EQ(std::string(buf), tmp.path() + "\xC3\x89t\xC3\xA9/a");
}

// A path too long for the string buffer stops the program with an alert raised from the string
// code. It is neither cut short, which could name another file, nor reported as missing.
TEST_F(FileLayer, OverlongPathIsFatal)
{
	AlertCapture capture;
	EXPECT_THROW(file_exists(std::string(500, 'a')), fatal_alert);
	ASSERT_EQ(capture.alerts.size(), 1u);
	EXPECT_EQ(capture.alerts[0].s1, "String too long!");
	EXPECT_EQ(capture.alerts[0].file, "DOvuvod/GenH/hl_string");
}

// Parents are not created: "p" is missing, so "p/q/" gives ENOENT. A folder already there gives
// EEXIST, which callers can pass to show_make_dir_err. A failure also leaves its source file and
// line in sErrFile and sErrLine.
TEST_F(FileLayer, MakeFolderMakesOneLevel)
{
	EXPECT_EQ(make_folder(tmp.path() + "x/"), 0);
	EXPECT_TRUE(dir_exists(tmp.path() + "x/"));
	EXPECT_EQ(make_folder(tmp.path() + "x/"), EEXIST);
	EXPECT_EQ(make_folder(tmp.path() + "p/q/"), ENOENT);
	EXPECT_EQ(sErrFile, std::string("DOvuvod/Files/io_utils"));
	EXPECT_GT(sErrLine, 0);
}

// 17 (EEXIST) and -48 (duplicate file name) say that the folder is already there, which counts as
// success with 0. The other failures tried give 1.
TEST(ShowMakeDirErr, ExistingFolderIsNoFailure)
{
	const std::pair<int, int> cases[] = {{0, 0}, {17, 0}, {-48, 0}, {13, 1}, {2, 1}, {-43, 1}};
	for (auto [code, real] : cases) EXPECT_EQ(show_make_dir_err(code), real) << code;
}

// One call serves files and folders, and a folder may be named with its final slash. A folder with
// something in it is refused with ENOTEMPTY and left as it was; delete_tree is the call that
// empties it. An empty path is ENOENT.
TEST_F(FileLayer, DeleteFileRemovesFilesAndEmptyFolders)
{
	tmp.write("f");
	tmp.mkdirs("empty");
	tmp.write("full/x");
	EXPECT_EQ(delete_file(""), ENOENT);
	EXPECT_EQ(delete_file(tmp.path() + "f"), 0);
	EXPECT_FALSE(file_exists(tmp.path() + "f"));
	EXPECT_EQ(delete_file(tmp.path() + "empty/"), 0);
	EXPECT_FALSE(dir_exists(tmp.path() + "empty/"));
	EXPECT_EQ(delete_file(tmp.path() + "full/"), ENOTEMPTY);
	EXPECT_EQ(delete_file(tmp.path() + "missing"), ENOENT);
}

// A tree goes whole; links in it go as links, and what they lead to (a
// folder or a file outside) stays.
TEST_F(FileLayer, DeleteTreeRemovesEverythingBelowAndNeverFollowsALink)
{
	tmp.write("outside/keep.txt", "kept");
	tmp.write("tree/a.txt");
	tmp.write("tree/d/e/f.txt");
	tmp.mkdirs("tree/empty");
	ASSERT_EQ(symlink((tmp.path() + "outside").c_str(), (tmp.path() + "tree/d/to_folder").c_str()), 0);
	// A relative target is read from the folder that holds the link: from tree/d two levels up,
	// then into outside. Together with the absolute link above, this covers both kinds.
	ASSERT_EQ(symlink("../../outside/keep.txt", (tmp.path() + "tree/d/to_file").c_str()), 0);
	ASSERT_EQ(symlink((tmp.path() + "outside").c_str(), (tmp.path() + "link_as_top").c_str()), 0);
	tmp.write("lone.txt");
	// The top itself may be a link or a single file; each is then removed as one entry, and the
	// folder behind link_as_top is not entered. Missing and empty paths give ENOENT.
	const struct {
		std::string path;
		int result;
	} cases[] = {
	    {tmp.path() + "tree/", 0},
	    {tmp.path() + "link_as_top", 0},
	    {tmp.path() + "lone.txt", 0},
	    {tmp.path() + "missing", ENOENT},
	    {"", ENOENT},
	};
	for (const auto& c : cases)
		EXPECT_EQ(delete_tree(c.path), c.result) << c.path;
	// The listing covers the whole temporary folder, so it shows both that the three tops are gone
	// and that nothing beside them was touched.
	EXPECT_EQ(tree_of(tmp.path()), "./outside\n./outside/keep.txt\n");
	EXPECT_EQ(read_file_text(tmp.path() + "outside/keep.txt"), "kept");
}

// With the folder it must be, a tree goes only when that folder is still
// the one there: another put in its place stays, whole.
TEST_F(FileLayer, DeleteTreeLeavesAnotherFolderInPlaceOfTheOneMeant)
{
	tmp.write("tree/a.txt");
	struct stat st;
	ASSERT_EQ(lstat((tmp.path() + "tree").c_str(), &st), 0);
	// Device and inode number identify the folder whatever its name. Since it is renamed and not
	// deleted, its inode stays in use, and the new "tree" cannot be given the same one.
	const zfs_identity made{st.st_dev, st.st_ino};
	ASSERT_EQ(rename((tmp.path() + "tree").c_str(), (tmp.path() + "moved").c_str()), 0);
	tmp.write("tree/b.txt");
	// The name fits but the identity does not, so the call refuses with ESTALE and leaves b.txt.
	// The next call has the new name with the old identity, and that one goes through.
	EXPECT_EQ(delete_tree(tmp.path() + "tree/", &made), ESTALE);
	EXPECT_EQ(delete_tree(tmp.path() + "moved/", &made), 0);
	EXPECT_EQ(tree_of(tmp.path()), "./tree\n./tree/b.txt\n");
}

// The entry the faked calls below refuse (EACCES); with none named, they
// refuse everything (EPERM).
std::string g_refused;

// Sets errno as a failing system call would; the caller then has only to return -1. An entry other
// than the named one gets false and is passed on to the real call.
bool refuses(const char* path)
{
	if (!g_refused.empty() && g_refused != path)
		return false;
	errno = g_refused.empty() ? EPERM : EACCES;
	return true;
}
// A tree goes through calls relative to its open folders.
int unlink_refused(int dir, const char* name, int flags)
{
	// AT_REMOVEDIR marks the removal of a folder, so only removals of files are refused here. The
	// real call is taken from zfs_system; going through zfs would land in this function again.
	return !(flags & AT_REMOVEDIR) && refuses(path_at(dir, name).c_str()) ? -1 : zfs_system.unlinkat(dir, name, flags);
}
int rmdir_refused(int dir, const char* name, int flags)
{
	// The counterpart of unlink_refused: files go as usual, and only the removal of a folder is
	// refused.
	return (flags & AT_REMOVEDIR) && refuses(path_at(dir, name).c_str()) ? -1 : zfs_system.unlinkat(dir, name, flags);
}
int opendir_refused(int dir, const char* name, int flags, mode_t mode)
{
	// Only opens with O_DIRECTORY are refused, which stops the walk from entering a folder while
	// other opens work.
	return (flags & O_DIRECTORY) && refuses(path_at(dir, name).c_str()) ? -1 : zfs_system.openat(dir, name, flags, mode);
}
int lstat_refused(int dir, const char* name, struct stat* st, int flags)
{
	return refuses(path_at(dir, name).c_str()) ? -1 : zfs_system.fstatat(dir, name, st, flags);
}
// Used with g_refused empty, where a faked call that refuses answers EPERM. A result of EINVAL
// therefore shows that the path was turned down before any of those refusals could set the result.
void refuse_everything()
{
	zfs.fstatat = lstat_refused;
	zfs.openat = opendir_refused;
	zfs.unlinkat = unlink_refused;
}

// A removal that fails gives its own reason, not the ENOTEMPTY of the folder it
// kept full; the root is never taken for a tree, so nothing is even looked at.
TEST_F(FileLayer, DeleteTreeGivesTheFailedRemovalsReasonAndNeverTakesTheRoot)
{
	const std::string whole = "./tree\n./tree/a.txt\n./tree/b\n./tree/b/c.txt\n./tree/d\n./tree/d/e.txt\n";
	// Each row names the top, the entry to refuse, the call to fake, the expected result and what
	// is left afterwards. One refusal does not end the work: with a.txt refused, b and d still go.
	// A folder that cannot be opened keeps its contents, while one whose own removal is refused
	// has already been emptied, so c.txt is gone.
	const struct {
		std::string path;
		std::string refused;
		void (*fault)();
		int result;
		std::string left;
	} cases[] = {
	    {tmp.path() + "tree/", tmp.path() + "tree/a.txt", [] { zfs.unlinkat = unlink_refused; }, EACCES,
	     "./tree\n./tree/a.txt\n"},
	    {tmp.path() + "tree/", tmp.path() + "tree/d", [] { zfs.openat = opendir_refused; }, EACCES,
	     "./tree\n./tree/d\n./tree/d/e.txt\n"},
	    {tmp.path() + "tree", tmp.path() + "tree/b", [] { zfs.unlinkat = rmdir_refused; }, EACCES,
	     "./tree\n./tree/b\n"},
	    {"/", "", refuse_everything, EINVAL, whole},
	    {"//", "", refuse_everything, EINVAL, whole},
	};
	// Files removed in the round before are written again, so each round starts from the tree held
	// in "whole".
	for (const auto& c : cases) {
		for (const char* f : {"tree/a.txt", "tree/b/c.txt", "tree/d/e.txt"})
			tmp.write(f);
		g_refused = c.refused;
		c.fault();
		EXPECT_EQ(delete_tree(c.path), c.result) << c.path << " " << c.refused;
		// The real calls are put back before the next round writes its files; the refusal is meant
		// for delete_tree alone.
		zfs = zfs_system;
		EXPECT_EQ(tree_of(tmp.path()), c.left) << c.path << " " << c.refused;
	}
	// A name left here would change what the faked calls refuse in later use.
	g_refused.clear();
}

// Both names are taken relative to the first argument. The second call fails with ENOENT because
// "old" already became "new".
TEST_F(FileLayer, RenameFileWorksBelowBase)
{
	tmp.write("old", "data");
	EXPECT_EQ(rename_file(tmp.path(), "old", "new"), 0);
	EXPECT_TRUE(file_exists(tmp.path() + "new"));
	EXPECT_EQ(rename_file(tmp.path(), "old", "new2"), ENOENT);
}

// A final slash belongs to the last component, so "/a/b/" gives "/a/" and not itself. "/" stays
// whole, and a name without a folder gives an empty string. The short forms are fixed too: "a/"
// comes back unchanged, while "ab/" gives nothing.
TEST(GetPathWithPath, GivesTheFolderPart)
{
	const std::pair<const char*, const char*> cases[] = {
		{"/a/b/c.txt", "/a/b/"}, {"/a/b/", "/a/"}, {"/", "/"}, {"abc", ""},
		{"a/", "a/"}, {"", ""}, {"ab/", ""}, {"/a", "/"}};
	for (auto [path, folder] : cases) {
		// Starts with text in it, so the cases with an empty result show that the output is
		// replaced and not added to.
		std::string out = "junk";
		get_path_with_path(out, path);
		EXPECT_EQ(out, folder) << path;
	}
}

/******************************************************************************
 * Folder listing
 ******************************************************************************/

struct Listing {
	// Names and kinds run in parallel: kinds[i] belongs to names[i]. The returned count is kept
	// beside them to be checked on its own.
	std::vector<std::string> names;
	std::vector<int> kinds;
	int count;
};

Listing list(const std::string& dir, int type)
{
	Listing l;
	l.count = opensave_getitems(dir, type, l.names, l.kinds);
	return l;
}

// Names starting with a dot are left out, so four entries give a count of 3. The kind comes from
// the extension without regard to case: a.PNG is 2, b.txt is 19, and a folder without an extension
// is 1.
TEST_F(FileLayer, ListingKindsAndOrder)
{
	tmp.write("b.txt");
	tmp.write(".hidden");
	tmp.write("a.PNG");
	tmp.mkdirs("A");
	Listing l = list(tmp.path(), 0);
	EXPECT_EQ(l.count, 3);
	EXPECT_EQ(l.names, (std::vector<std::string>{"A", "a.PNG", "b.txt"}));
	EXPECT_EQ(l.kinds, (std::vector<int>{1, 2, 19}));
}

TEST_F(FileLayer, ListingFiltersByType)
{
	tmp.mkdirs("folder");
	tmp.mkdirs("x.txt");  // a folder with an extension takes the extension's kind
	tmp.write("notes.TXT");
	tmp.write("plane.acf");
	tmp.write("z");

	// Type 1 asks for folders by kind. The folder x.txt has kind 19 from its extension, so it is
	// missing here and turns up under type 19.
	Listing folders = list(tmp.path(), 1);
	EXPECT_EQ(folders.names, (std::vector<std::string>{"folder"}));

	// Plain folders are kept beside the files of the type asked for. Type 0 below filters by no
	// kind, so even "z", with kind 0, is listed.
	Listing texts = list(tmp.path(), 19);
	EXPECT_EQ(texts.names, (std::vector<std::string>{"folder", "notes.TXT", "x.txt"}));
	EXPECT_EQ(texts.kinds, (std::vector<int>{1, 19, 19}));

	Listing all = list(tmp.path(), 0);
	EXPECT_EQ(all.names, (std::vector<std::string>{"folder", "notes.TXT", "plane.acf", "x.txt", "z"}));
	EXPECT_EQ(all.kinds, (std::vector<int>{1, 19, 3, 19, 0}));
}

// The byte 0xC3 sorts before 'a', as it does when taken as a signed char (-61). Among the others
// case is ignored: "b" is a prefix of "B2" and comes before it, and "C" follows both.
TEST_F(FileLayer, ListingSortsIgnoringCaseWithHighBytesFirst)
{
	for (const char* n : {"b", "C", "a", "B2", "\xC3\xA9"}) tmp.write(n);
	Listing l = list(tmp.path(), 0);
	EXPECT_EQ(l.names, (std::vector<std::string>{"\xC3\xA9", "a", "b", "B2", "C"}));
}

// Names equal but for case keep the order listings have always given them.
TEST_F(FileLayer, ListingKeepsTheOrderOfNamesEqualButForCase)
{
	// No simple tie rule explains these: "Ab" comes before "AB", against byte order, while "A"
	// comes before "a", in line with it. The order depends on the whole set of names, so another
	// sorting method can break it. Underscore (0x5F) sorts before 'a' (0x61), which shows that
	// letters are compared in lower case.
	const struct {
		std::vector<std::string> files, listed;
	} cases[] = {
	    {{"AB", "Ab", "__"}, {"__", "Ab", "AB"}},
	    {{"BA", "Ba", "_", "ba", "ca"}, {"_", "Ba", "BA", "ba", "ca"}},
	    {{"A", "Ac", "BB", "Bb", "_a"}, {"_a", "A", "Ac", "Bb", "BB"}},
	    {{"b", "A", "a", "B"}, {"A", "a", "B", "b"}},
	};
	for (const auto& c : cases) {
		// A folder of its own for each case, since files of an earlier case would change the
		// listing.
		TempDir dir("listing_case");
		for (const std::string& f : c.files) dir.write(f);
		EXPECT_EQ(list(dir.path(), 0).names, c.listed);
	}
}

// A folder that does not tell its entries' types (some file systems do
// not) lists as one that does: each entry is then looked at itself.
struct dirent* readdir_untyped(DIR* d)
{
	struct dirent* e = zfs_system.readdir(d);
	// The end of the folder is a null entry and must be passed on unchanged. The type is
	// overwritten in the entry that readdir itself returned, which the reader uses before asking
	// for the next one.
	if (e) e->d_type = DT_UNKNOWN;
	return e;
}

// The same four entries are listed twice, first with the types the folder gives and then with them
// hidden, and both rounds must agree. y.txt shows that kind and mode differ: its extension gives
// kind 19 while its mode says folder. The link keeps S_IFLNK, so the separate look at an entry
// must not follow it.
TEST_F(FileLayer, ListingGivesEachEntrysOwnTypeWhetherOrNotTheFolderTellsIt)
{
	tmp.mkdirs("real");
	tmp.mkdirs("y.txt"); // a folder named like a text file
	tmp.write("x.txt");
	ASSERT_EQ(symlink((tmp.path() + "real").c_str(), (tmp.path() + "via").c_str()), 0);
	for (bool told : {true, false}) {
		if (!told) zfs.readdir = readdir_untyped;
		std::vector<std::string> names;
		std::vector<int> kinds;
		std::vector<unsigned> modes;
		opensave_getitems(tmp.path(), 0, names, kinds, nullptr, &modes);
		// Restored before the checks, so the next round and the next test read folders normally.
		zfs = zfs_system;
		EXPECT_EQ(names, (std::vector<std::string>{"real", "via", "x.txt", "y.txt"})) << told;
		EXPECT_EQ(kinds, (std::vector<int>{1, 0, 19, 19})) << told;
		EXPECT_EQ(modes, (std::vector<unsigned>{S_IFDIR, S_IFLNK, S_IFREG, S_IFDIR})) << told;
	}
}

TEST_F(FileLayer, LinkedFolderIsListedAsFile)
{
	tmp.mkdirs("real");
	ASSERT_EQ(symlink((tmp.path() + "real").c_str(), (tmp.path() + "via").c_str()), 0);
	Listing l = list(tmp.path(), 0);
	EXPECT_EQ(l.names, (std::vector<std::string>{"real", "via"}));
	// A link to a folder does not get the folder kind 1 but 0, the same as a file with no known
	// extension.
	EXPECT_EQ(l.kinds, (std::vector<int>{1, 0}));
}

// A folder that cannot be listed gives count 0 and two empty lists, with no alert. The path ends
// in a slash, so this is a different case from the one below.
TEST_F(FileLayer, ListingOfMissingFolderIsEmpty)
{
	Listing l = list(tmp.path() + "nope/", 0);
	EXPECT_EQ(l.count, 0);
	EXPECT_TRUE(l.names.empty());
	EXPECT_TRUE(l.kinds.empty());
}

// The final slash is a precondition, and breaking it is fatal. "sub" does not exist either, so the
// alert shows that the form of the path is judged before the folder is looked for.
TEST_F(FileLayer, ListingFolderWithoutSlashIsFatal)
{
	AlertCapture capture;
	EXPECT_THROW(list(tmp.path() + "sub", 0), fatal_alert);
	ASSERT_EQ(capture.alerts.size(), 1u);
	const captured_alert& a = capture.alerts[0];
	EXPECT_EQ(a.s1, "Working path does not appear to be a directory!");
	EXPECT_EQ(a.s2, "This is not consistent with my labelling practices!");
	EXPECT_EQ(a.s3, "I need to end all paths with the directory indicator!");
	EXPECT_EQ(a.s4, tmp.path() + "sub");
	EXPECT_EQ(a.file, "DOvuvod/Files/io_utils");
	// Compared literally, so the alert has to keep reporting this number.
	EXPECT_EQ(a.line, 907);
}

// Type 20 gives nothing even for a folder that exists and has a file in it; the command test below
// finds the same for a command path.
TEST_F(FileLayer, ListingTypeTwentyListsNothing)
{
	tmp.write("a.txt");
	EXPECT_EQ(list(tmp.path(), 20).count, 0);
}

// Type 21 lists registered commands and not files, reading their names as paths. The two commands
// below test/group/ are folded into a single entry "group" of kind 1, and commands directly at the
// level keep kind 21. Nothing here takes the commands out of the global table again, so other
// tests should not use the "test/" prefix.
TEST(CommandListing, GroupsAreFoldersAndCommandsKeepTheirType)
{
	cmnd.add_cmd("test/group/one", "first");
	cmnd.add_cmd("test/group/two", "second");
	cmnd.add_cmd("test/alone", "third");
	Listing l = list("test/", 21);
	EXPECT_EQ(l.count, 2);
	EXPECT_EQ(l.names, (std::vector<std::string>{"alone", "group"}));
	EXPECT_EQ(l.kinds, (std::vector<int>{21, 1}));

	Listing inner = list("test/group/", 21);
	EXPECT_EQ(inner.names, (std::vector<std::string>{"one", "two"}));
	EXPECT_EQ(inner.kinds, (std::vector<int>{21, 21}));
	EXPECT_EQ(list("test/", 20).count, 0);
}

// kind_in is what the caller knows before the name is judged, such as 1 for a folder; kind_out is
// what it must be afterwards.
struct TakeCase {
	const char* dir;
	const char* name;
	int type, kind_in, keep, kind_out;
};

// The kind is set from the extension even when the entry is dropped: plane.acf under type 5 is
// refused, yet its kind becomes 3. A folder, kind 1, is kept under type 5 as well. Type 12 keeps
// images, except numbered panels and everything tried from the -PANELS- folder.
const TakeCase kTakeCases[] = {
	{"", "plane.ACF", 3, 0, 1, 3},
	{"", "plane.acf", 5, 0, 0, 3},
	{"", "sub", 5, 1, 1, 1},
	{"", ".DS_Store", 0, 0, 0, 0},
	{"", "", 0, 0, 0, 0},
	{"", "ab", 0, 0, 1, 0},             // shorter than an extension
	{"", "snd.wav", 0, 0, 1, 6},
	{"", "pic.bmp", 12, 0, 1, 2},      // the panel chooser keeps images
	{"", "panel-2.png", 12, 0, 0, 2},  // but not numbered panels
	{"Resources/bitmaps/cockpit/-PANELS-/", "x.png", 12, 0, 0, 2},
	{"", "panel-2.png", 2, 0, 1, 2},   // only type 12 drops those
};

TEST(OpensaveTakeit, SetsKindAndDecides)
{
	for (const TakeCase& c : kTakeCases) {
		// Passed by reference, so the call both reads and changes it. Each case needs its own
		// copy, because the table is constant and its kind_in must stay as written.
		int kind = c.kind_in;
		EXPECT_EQ(opensave_takeit(c.dir, c.name, c.type, kind), c.keep) << c.dir << c.name;
		EXPECT_EQ(kind, c.kind_out) << c.dir << c.name;
	}
}

} // namespace
