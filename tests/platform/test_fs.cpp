// Removing a tree through the file-system table.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "support/file_checks.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace {

// The removals asked for, as paths below g_top ("" for the top itself); the
// one at g_refused (when named) fails.
std::string g_top, g_refused;
std::vector<std::string> g_removals;

bool asked(const char* path)
{
	g_removals.push_back(std::string(path).substr(g_top.size()));
	if (g_refused.empty() || g_removals.back() != g_refused)
		return false;
	errno = EACCES;
	return true;
}
int unlinkat_recorded(int dir, const char* name, int flags)
{
	return asked(path_at(dir, name).c_str()) ? -1 : zfs_system.unlinkat(dir, name, flags);
}

// The removals from the first one of entry's (or of something in it) on.
std::vector<std::string> removals_from(const std::string& entry)
{
	auto from = std::find_if(g_removals.begin(), g_removals.end(), [&](const std::string& r) {
		return r == entry || r.rfind(entry + "/", 0) == 0;
	});
	return std::vector<std::string>(from, g_removals.end());
}

// The entry named last goes after everything else in the folder, whatever
// order the folder lists them in, and only once all else went: a removal
// that fails part-way leaves it.
TEST(RemoveTree, TheEntryNamedLastGoesLastAndOnlyOnceAllElseWent)
{
	const struct {
		const char* last;
		std::string refused;
		std::vector<std::string> from_last; // the removals asked for from the first of last's on
		std::string left;
	} cases[] = {
	    {".lock", "", {"/.lock", ""}, "(gone)"},
	    {"sub", "", {"/sub/y", "/sub", ""}, "(gone)"},
	    {"sub", "/sub/y", {"/sub/y", "/sub", ""}, "./sub\n./sub/y\n"},
	    {".lock", "/f7", {}, "./.lock\n./f7\n"},
	    {".lock", "/sub", {}, "./.lock\n./sub\n"},
	};
	for (const auto& c : cases) {
		TempDir tmp("tree");
		for (int i = 0; i < 12; ++i)
			tmp.write("t/f" + std::to_string(i), "x");
		tmp.write("t/.lock");
		tmp.write("t/sub/y");
		ASSERT_EQ(symlink("nowhere", (tmp.path() + "t/dangling").c_str()), 0); // goes as a link
		g_top = real_path_of(tmp.path()) + "/t";
		g_refused = c.refused;
		g_removals.clear();
		zfs.unlinkat = unlinkat_recorded;
		int r = zfs_remove_tree(g_top.c_str(), nullptr, c.last);
		zfs = zfs_system;

		EXPECT_EQ(r, c.refused.empty() ? 0 : EACCES) << c.last << " " << c.refused;
		EXPECT_EQ(removals_from(std::string("/") + c.last), c.from_last) << c.last << " " << c.refused;
		EXPECT_EQ(entry_exists(g_top) ? tree_of(g_top + "/") : "(gone)", c.left) << c.last << " " << c.refused;
	}
}

namespace {

// The folder (below g_top) whose listing fails, at its first read or after
// every name came.
std::string g_unlisted;
bool g_unlisted_at_end;
struct dirent* readdir_failing(DIR* d)
{
	if (path_at(dirfd(d), "") != g_top + g_unlisted + "/")
		return zfs_system.readdir(d);
	struct dirent* e = g_unlisted_at_end ? zfs_system.readdir(d) : nullptr;
	if (!e)
		errno = EIO;
	return e;
}

} // namespace

// A folder whose listing fails is reported, never taken for emptied: what
// was not listed stays, and so does the entry named last.
TEST(RemoveTree, AFolderThatCannotBeListedIsReported)
{
	const struct {
		std::string unlisted;
		bool at_end;
		std::string left;
	} cases[] = {
	    {"", false, "./.lock\n./f\n./sub\n./sub/y\n"},
	    {"/sub", true, "./.lock\n"},
	};
	for (const auto& c : cases) {
		TempDir tmp("tree");
		tmp.write("t/f", "x");
		tmp.write("t/.lock");
		tmp.write("t/sub/y");
		g_top = real_path_of(tmp.path()) + "/t";
		g_unlisted = c.unlisted;
		g_unlisted_at_end = c.at_end;
		zfs.readdir = readdir_failing;
		int r = zfs_remove_tree(g_top.c_str(), nullptr, ".lock");
		zfs = zfs_system;

		EXPECT_EQ(r, EIO) << c.unlisted;
		EXPECT_EQ(tree_of(g_top + "/"), c.left) << c.unlisted;
	}
}

// Only a few levels of a removal hold a folder open at a time: a tree of
// any depth goes whole, beyond the depth a path may name.
TEST(RemoveTree, ATreeGoesWholeAtAnyDepth)
{
	const struct {
		int levels; // folders below the top, one in the other
	} cases[] = {{zfs_tree_max_depth}, {zfs_tree_max_depth + 1}, {600}};
	for (const auto& c : cases) {
		TempDir tmp("deep");
		const std::string top = tmp.path() + "t";
		ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
		ASSERT_TRUE(make_deep_folders(top, c.levels, "f", "x"));
		unsigned folders = 0;
		EXPECT_EQ(zfs_remove_tree(top.c_str(), &folders, ".lock"), 0) << c.levels;
		EXPECT_FALSE(entry_exists(top)) << c.levels;
		EXPECT_EQ(folders, unsigned(c.levels + 1)) << c.levels;
	}
}

// What is put in the place of g_swapped, once it is moved to g_away, just
// before the removal opens it: another folder, or a link to g_outside, whose
// opening as a folder fails with ENOTDIR as on Linux, or with ELOOP as POSIX
// also allows.
enum class swap_in { folder, link, link_eloop };
std::string g_swapped, g_away, g_outside;
swap_in g_swap_in;
bool g_swapped_once;
int openat_after_swap(int dir, const char* name, int flags, mode_t mode)
{
	if (g_swapped_once || path_at(dir, name) != g_swapped)
		return zfs_system.openat(dir, name, flags, mode);
	g_swapped_once = rename(g_swapped.c_str(), g_away.c_str()) == 0 &&
	                 (g_swap_in == swap_in::folder
	                      ? mkdir(g_swapped.c_str(), 0700) == 0 && write_file(g_swapped + "/theirs", "")
	                      : symlink(g_outside.c_str(), g_swapped.c_str()) == 0);
	int fd = zfs_system.openat(dir, name, flags, mode);
	if (fd < 0 && errno == ENOTDIR && g_swap_in == swap_in::link_eloop)
		errno = ELOOP;
	return fd;
}

// What stands at path: "(gone)", "(link)", or the tree of a folder.
std::string standing_at(const std::string& path)
{
	struct stat st;
	if (lstat(path.c_str(), &st) != 0)
		return "(gone)";
	return S_ISLNK(st.st_mode) ? "(link)" : tree_of(path + "/");
}

} // namespace

// A folder swapped between the look at it and its opening is never entered:
// a link in its place in the tree goes as a link, and at the top, whose
// device and inode are given, whatever came is left alone.
TEST(RemoveTree, AFolderSwappedJustBeforeItIsOpenedIsNeverEntered)
{
	const struct {
		const char* what;
		std::string swapped; // below g_top
		swap_in put;
		int result;
		std::string standing; // at the top afterwards
		std::string away;     // what was swapped, moved aside
	} cases[] = {
	    {"a folder in the tree for a link to outside", "/sub", swap_in::link, 0, "(gone)", "./y\n"},
	    {"a folder in the tree for a link the opening names ELOOP", "/sub", swap_in::link_eloop, 0, "(gone)", "./y\n"},
	    {"the top for another folder", "", swap_in::folder, ESTALE, "./theirs\n", "./f\n./sub\n./sub/y\n"},
	    {"the top for a link to outside", "", swap_in::link, ESTALE, "(link)", "./f\n./sub\n./sub/y\n"},
	};
	for (const auto& c : cases) {
		TempDir tmp("tree"), outside("outside");
		outside.write("f0", "not the tree's");
		tmp.write("t/f", "x");
		tmp.write("t/sub/y");
		g_top = real_path_of(tmp.path()) + "/t";
		struct stat st;
		ASSERT_EQ(stat(g_top.c_str(), &st), 0);
		const zfs_identity top = {st.st_dev, st.st_ino};
		g_swapped = g_top + c.swapped;
		g_away = real_path_of(tmp.path()) + "/away";
		g_outside = outside.path();
		g_swap_in = c.put;
		g_swapped_once = false;
		zfs.openat = openat_after_swap;
		int r = zfs_remove_tree(g_top.c_str(), nullptr, nullptr, &top);
		zfs = zfs_system;

		ASSERT_TRUE(g_swapped_once) << c.what;
		EXPECT_EQ(r, c.result) << c.what;
		EXPECT_EQ(standing_at(g_top), c.standing) << c.what;
		EXPECT_EQ(tree_of(g_away + "/"), c.away) << c.what;
		EXPECT_EQ(tree_of(outside.path()), "./f0\n") << c.what;
	}
}

// What a tree holds besides folders, found through open folders: a link is
// listed, never entered, and a folder of folders only holds nothing.
TEST(TreeFiles, ListsFilesAndLinksBelowTheFolderNeverWhatALinkLeadsTo)
{
	TempDir tmp;
	const std::string top = tmp.path() + "t";
	tmp.mkdirs("t/a/b");
	tmp.mkdirs("t/empty/deeper");
	tmp.mkdirs("outside/inner");
	write_file(top + "/a/b/mine.txt", "mine");
	write_file(tmp.path() + "outside/inner/x", "x");
	ASSERT_EQ(symlink((tmp.path() + "outside").c_str(), (top + "/a/to_folder").c_str()), 0);
	ASSERT_EQ(symlink("nowhere", (top + "/dangling").c_str()), 0);
	std::vector<std::string> files;
	ASSERT_EQ(zfs_tree_files(top.c_str(), files), 0);
	std::sort(files.begin(), files.end());
	EXPECT_EQ(files, (std::vector<std::string>{"a/b/mine.txt", "a/to_folder", "dangling"}));

	ASSERT_EQ(zfs_tree_files((top + "/empty").c_str(), files), 0);
	EXPECT_TRUE(files.empty());
	EXPECT_EQ(zfs_tree_files((top + "/a/to_folder").c_str(), files), ENOTDIR);
	EXPECT_EQ(zfs_tree_files((top + "/a/b/mine.txt").c_str(), files), ENOTDIR);
	struct stat st;
	ASSERT_EQ(lstat((top + "/empty").c_str(), &st), 0);
	zfs_identity other = {st.st_dev, st.st_ino};
	EXPECT_EQ(zfs_tree_files(top.c_str(), files, &other), ESTALE);
	EXPECT_TRUE(files.empty());
}

// A folder of folders goes whole; one holding a file or a link keeps that
// and the folders that hold it, and nothing a link leads to is touched.
TEST(RemoveFolders, OnlyFoldersGoAndAnythingElseStays)
{
	TempDir tmp;
	const std::string top = tmp.path() + "t";
	tmp.mkdirs("t/empty/deeper/still");
	tmp.mkdirs("t/full/sub");
	tmp.mkdirs("t/linked");
	tmp.mkdirs("outside/inner");
	write_file(top + "/full/sub/f", "f");
	ASSERT_EQ(symlink((tmp.path() + "outside").c_str(), (top + "/linked/l").c_str()), 0);
	unsigned folders = 0;
	EXPECT_EQ(zfs_remove_folders((top + "/empty").c_str(), &folders), 0);
	EXPECT_EQ(folders, 3u);
	EXPECT_FALSE(entry_exists(top + "/empty"));
	EXPECT_EQ(zfs_remove_folders((top + "/full").c_str(), &folders), ENOTEMPTY);
	EXPECT_EQ(zfs_remove_folders((top + "/linked").c_str(), &folders), ENOTEMPTY);
	EXPECT_EQ(tree_of(top), "./full\n./full/sub\n./full/sub/f\n./linked\n./linked/l\n");
	EXPECT_EQ(tree_of(tmp.path() + "outside"), "./inner\n");
}

namespace {

// What the table does through a path below the folder named top, as text.
std::string through_table(const std::string& top)
{
	std::string told;
	struct stat st;
	const int fd = zfs.open((top + "new.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
	told += fd >= 0 && zfs.close(fd) == 0 ? "made new.txt; " : "no new.txt; ";
	told += zfs.mkdir((top + "sub").c_str(), 0755) == 0 ? "made sub; " : "no sub; ";
	told += zfs.rename((top + "old.txt").c_str(), (top + "sub/old.txt").c_str()) == 0 ? "moved old.txt; " : "kept old.txt; ";
	told += zfs.unlink((top + "gone.txt").c_str()) == 0 ? "removed gone.txt; " : "no gone.txt; ";
	told += zfs_remove_tree((top + "tree").c_str(), nullptr) == 0 ? "removed tree; " : "no tree; ";
	told += zfs.lstat(top.substr(0, top.size() - 1).c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? "a folder; "
	                                                                                            : "no folder; ";
	char buf[64];
	told += zfs.readlink(top.substr(0, top.size() - 1).c_str(), buf, sizeof buf) < 0 ? "no link" : "a link";
	return told;
}

void lay_out(const std::string& top)
{
	std::filesystem::create_directories(top + "tree/a");
	for (const char* f : {"old.txt", "gone.txt", "tree/a/f.txt"})
		write_file(top + f, f);
}

} // namespace

// A held folder moved away and another put in its place: every path below
// its name reaches the held folder through its handle, the one in its place
// gets nothing; it is said to have moved, and is not renamed by its name.
// Let go, the path reaches whatever stands there again.
TEST(HeldFolder, PathsBelowItReachTheHeldFolderNeverWhatTakesItsPlace)
{
	TempDir tmp("held");
	const std::string top = tmp.path() + "Zenthra/", moved = tmp.path() + "moved/";
	lay_out(top);
	ASSERT_TRUE(zfs_hold_folder(top, open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)));
	EXPECT_EQ(zfs_held_length(top + "a/b"), top.size());
	EXPECT_EQ(zfs_held_length(tmp.path() + "Zenthra2/a"), 0u);
	EXPECT_EQ(zfs_held_folder_moved(), 0);
	ASSERT_EQ(rename(top.c_str(), moved.c_str()), 0);
	lay_out(top); // another in its place
	const std::string laid = tree_of(top);
	EXPECT_EQ(zfs_held_folder_moved(), ESTALE);
	EXPECT_EQ(through_table(top), "made new.txt; made sub; moved old.txt; removed gone.txt; removed tree; a folder; no link");
	EXPECT_EQ(tree_of(top), laid) << "the folder in its place";
	EXPECT_EQ(tree_of(moved), "./new.txt\n./sub\n./sub/old.txt\n") << "the held folder";
	EXPECT_EQ(zfs_rename_held_folder("Renamed"), ESTALE);
	EXPECT_TRUE(entry_exists(top) && entry_exists(moved) && !entry_exists(tmp.path() + "Renamed"));
	zfs_release_folder();
	EXPECT_EQ(zfs_held_length(top), 0u);
	EXPECT_EQ(through_table(top), "made new.txt; made sub; moved old.txt; removed gone.txt; removed tree; a folder; no link");
	EXPECT_EQ(tree_of(top), "./new.txt\n./sub\n./sub/old.txt\n");
}

// A link below the held folder, made whenever, by whoever: no change goes
// through it, whichever way the kernel offers to reach the last name, and
// whether it leads inside or out. Looks still follow it.
TEST(HeldFolder, NoChangeGoesThroughALinkBelowIt)
{
	const struct {
		const char* what;
		std::function<int(const std::string& l)> call; // l: the link's path, '/' after
	} rows[] = {
	    {"open to write", [](const std::string& l) { return zfs.open((l + "notes.txt").c_str(), O_WRONLY | O_TRUNC, 0); }},
	    {"open to create", [](const std::string& l) { return zfs.open((l + "new").c_str(), O_WRONLY | O_CREAT, 0644); }},
	    {"openat with no link", [](const std::string& l) { return zfs.openat(AT_FDCWD, (l + "sub").c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0); }},
	    {"unlink", [](const std::string& l) { return zfs.unlink((l + "notes.txt").c_str()); }},
	    {"unlinkat", [](const std::string& l) { return zfs.unlinkat(AT_FDCWD, (l + "notes.txt").c_str(), 0); }},
	    {"rmdir", [](const std::string& l) { return zfs.rmdir((l + "sub/").c_str()); }},
	    {"mkdir", [](const std::string& l) { return zfs.mkdir((l + "new").c_str(), 0755); }},
	    {"mkdirat", [](const std::string& l) { return zfs.mkdirat(AT_FDCWD, (l + "new").c_str(), 0755); }},
	    {"rename from", [](const std::string& l) { return zfs.rename((l + "notes.txt").c_str(), (l + "../x").c_str()); }},
	    {"rename to", [](const std::string& l) { return zfs.rename((l + "../old.txt").c_str(), (l + "notes.txt").c_str()); }},
	    {"renameat", [](const std::string& l) { return zfs.renameat(AT_FDCWD, (l + "notes.txt").c_str(), AT_FDCWD, (l + "y").c_str()); }},
	    {"symlink", [](const std::string& l) { return zfs.symlink("x", (l + "s").c_str()); }},
	    {"chmod", [](const std::string& l) { return zfs.chmod((l + "notes.txt").c_str(), 0600); }},
	    {"lsetxattr", [](const std::string& l) { return zfs.lsetxattr((l + "notes.txt").c_str(), "user.a", "b", 1, 0); }},
	    {"a tree removed", [](const std::string& l) { return zfs_remove_tree((l + "sub").c_str(), nullptr) == 0 ? 0 : -1; }},
	    {"chmod of the link itself", [](const std::string& l) { return zfs.chmod(l.substr(0, l.size() - 1).c_str(), 0600); }},
	};
	for (bool walk : {false, true})
		for (const char* to : {"mine", "../outside"}) {
			TempDir tmp("held");
			const std::string top = tmp.path() + "Zenthra/", link = top + "L/";
			lay_out(top);
			for (const std::string& d : {top + "mine/sub", tmp.path() + "outside/sub"}) {
				std::filesystem::create_directories(d);
				write_file(d + "/../notes.txt", "the user's");
			}
			ASSERT_EQ(symlink(to, (top + "L").c_str()), 0);
			const std::string far = std::string(to) == "mine" ? top + "mine/" : tmp.path() + "outside/";
			const std::string laid = tree_of(far), outside = tree_of(tmp.path() + "outside/");
			zfs_walk_without_openat2(walk);
			ASSERT_TRUE(zfs_hold_folder(top, open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)));
			for (const auto& r : rows) {
				SCOPED_TRACE(std::string(r.what) + (walk ? ", walked" : ", openat2") + ", to " + to);
				errno = 0;
				int got = r.call(link);
				int err = errno;
				if (got >= 0 && std::string(r.what).rfind("open", 0) == 0)
					close(got);
				EXPECT_EQ(got, -1);
				if (std::string(r.what) != "a tree removed") {
					EXPECT_EQ(err, ELOOP) << strerror(err);
				}
			}
			struct stat st;
			EXPECT_EQ(zfs.stat((link + "notes.txt").c_str(), &st), 0) << "a look follows it";
			const int fd = zfs.open((top + "tree/a/new").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
			EXPECT_GE(fd, 0) << "a real folder takes a new file";
			if (fd >= 0)
				close(fd);
			zfs_release_folder();
			zfs_walk_without_openat2(false);
			EXPECT_EQ(tree_of(far), laid);
			EXPECT_EQ(read_file_text(far + "notes.txt"), "the user's");
			EXPECT_EQ(stat((far + "notes.txt").c_str(), &st), 0);
			EXPECT_EQ(st.st_mode & 0777, 0644u);
			EXPECT_EQ(tree_of(tmp.path() + "outside/"), outside);
			EXPECT_TRUE(entry_exists(top + "tree/a/new"));
		}
}

// Held where it was named, it is renamed through its parent's handle.
TEST(HeldFolder, RenamedInItsParentWhileItStaysWhereItWasNamed)
{
	TempDir tmp("held");
	const std::string top = tmp.path() + "Zenthra/";
	lay_out(top);
	ASSERT_TRUE(zfs_hold_folder(top, open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)));
	const struct {
		const char* to;
		int result;
	} rows[] = {{"a/b", EINVAL}, {"..", EINVAL}, {"", EINVAL}, {"Zenthra 12", 0}};
	for (const auto& r : rows)
		EXPECT_EQ(zfs_rename_held_folder(r.to), r.result) << r.to;
	EXPECT_EQ(tree_of(tmp.path()), "./Zenthra 12\n./Zenthra 12/gone.txt\n./Zenthra 12/old.txt\n./Zenthra 12/tree\n"
	                               "./Zenthra 12/tree/a\n./Zenthra 12/tree/a/f.txt\n");
	zfs_release_folder();
}

// An entry below a root, reached from the root's handle down: a tree at any
// depth, a file or a link alone, never through a link on the way, and
// only the entry expected. What the root held besides stays.
TEST(RemoveBelow, GoesDownFromTheRootByHandlesAndRemovesAtAnyDepth)
{
	const struct {
		const char* what;
		const char* rel;
		bool tree;
		bool other_identity;
		int result;
		const char* gone; // of t, t2/f and lk, the one removed
		unsigned folders;
	} cases[] = {
	    {"a tree 600 levels deep", "t", true, false, 0, "t", 600},
	    {"a file", "t2/f", false, false, 0, "t2/f", 0},
	    {"a folder, not as a tree", "t", false, false, EISDIR, "", 0},
	    {"a link at the end, as a link", "lk", true, false, 0, "lk", 0},
	    {"through a link on the way", "lk/f0", false, false, ENOTDIR, "", 0},
	    {"a climb", "t/../t2", true, false, EINVAL, "", 0},
	    {"another entry than the one expected", "t2", true, true, ESTALE, "", 0},
	};
	for (const auto& c : cases) {
		TempDir tmp("below"), outside("outside");
		outside.write("f0", "not the tree's");
		const std::string root = tmp.path();
		tmp.write("t2/f", "x");
		ASSERT_EQ(mkdir((root + "t").c_str(), 0755), 0);
		ASSERT_TRUE(make_deep_folders(root + "t", 599, "f", ""));
		ASSERT_EQ(symlink(outside.path().c_str(), (root + "lk").c_str()), 0);
		struct stat st;
		ASSERT_EQ(stat((root + "t").c_str(), &st), 0);
		const zfs_identity t = {st.st_dev, st.st_ino};
		unsigned folders = 0;
		EXPECT_EQ(zfs_remove_below(root.c_str(), c.rel, c.tree, &folders, c.other_identity ? &t : nullptr), c.result)
		    << c.what;
		for (const std::string entry : {"t", "t2/f", "lk"})
			EXPECT_EQ(lstat((root + entry).c_str(), &st) == 0, entry != c.gone) << c.what << ": " << entry;
		EXPECT_EQ(entry_exists(root + "t/dddddddd"), std::string(c.gone) != "t") << c.what;
		EXPECT_EQ(folders, c.folders) << c.what;
		EXPECT_EQ(tree_of(outside.path()), "./f0\n") << c.what;
	}
}

namespace {

std::string g_level_11, g_moved_to;
bool g_moved;

// At the first file removed (the chain's bottom), the chain from level 11
// down is moved into another folder.
int unlinkat_moving(int dir, const char* name, int flags)
{
	if (!g_moved && strcmp(name, "f") == 0)
		g_moved = rename(g_level_11.c_str(), g_moved_to.c_str()) == 0;
	return zfs_system.unlinkat(dir, name, flags);
}

} // namespace

// A level given up during a deep removal is taken again through its
// child's "..": once the chain below it was moved into another folder, that
// one is not the folder left, and the removal stops there.
TEST(RemoveBelow, ALevelTakenAgainMustBeTheFolderItLeft)
{
	TempDir tmp("below"), other("other");
	const std::string root = tmp.path();
	ASSERT_EQ(mkdir((root + "t").c_str(), 0755), 0);
	ASSERT_TRUE(make_deep_folders(root + "t", 200, "f", ""));
	g_level_11 = root + "t";
	for (int i = 0; i < 11; ++i)
		g_level_11 += "/dddddddd";
	g_moved_to = other.path() + "moved";
	g_moved = false;
	zfs.unlinkat = unlinkat_moving;
	int r = zfs_remove_below(root.c_str(), "t", true, nullptr);
	zfs = zfs_system;
	ASSERT_TRUE(g_moved);
	EXPECT_EQ(r, ESTALE);
	EXPECT_EQ(tree_of(other.path()), "./moved\n") << "what was moved is emptied, as it is the tree";
	EXPECT_TRUE(entry_exists(g_level_11.substr(0, g_level_11.size() - 9))) << "the levels above it stay";
}

// Only the held folder and what is below it go through its handle: a
// sibling whose name starts with the held folder's is reached as itself.
TEST(HeldFolder, ASiblingWhoseNameStartsWithItsNameIsReachedAsItself)
{
	TempDir tmp("held");
	const std::string top = tmp.path() + "dest/", sibling = tmp.path() + "destX/";
	lay_out(top);
	ASSERT_EQ(mkdir(sibling.c_str(), 0755), 0);
	ASSERT_TRUE(zfs_hold_folder(top, open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)));
	const int fd = zfs.open((sibling + "f").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
	EXPECT_GE(fd, 0) << strerror(errno);
	if (fd >= 0)
		zfs.close(fd);
	struct stat st;
	EXPECT_EQ(zfs.lstat((tmp.path() + "destX").c_str(), &st), 0);
	zfs_release_folder();
	EXPECT_EQ(tree_of(sibling), "./f\n");
	EXPECT_FALSE(entry_exists(top + "X"));
}

// A removal below the held folder starts from its handle: once it is moved
// and another folder put at its path, the entry of the same name in that
// folder stays, and the held folder's goes.
TEST(RemoveBelow, StartsFromTheHeldFoldersHandleNeverFromWhatStandsAtItsPath)
{
	const struct {
		const char* rel;
		bool tree;
	} cases[] = {{"gone.txt", false}, {"tree", true}, {"tree/a/f.txt", false}};
	for (const auto& c : cases) {
		TempDir tmp("held");
		const std::string top = tmp.path() + "Zenthra/", moved = tmp.path() + "moved/";
		lay_out(top);
		ASSERT_TRUE(zfs_hold_folder(top, open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)));
		ASSERT_EQ(rename(top.c_str(), moved.c_str()), 0);
		lay_out(top); // another in its place, with the same entries
		const std::string laid = tree_of(top);
		EXPECT_EQ(zfs_remove_below(top.c_str(), c.rel, c.tree, nullptr), 0) << c.rel;
		zfs_release_folder();
		EXPECT_EQ(tree_of(top), laid) << c.rel;
		EXPECT_FALSE(entry_exists(moved + c.rel)) << c.rel;
	}
}

namespace {

// Removals in any folder named "ro" are refused, as in a folder the user
// may not write.
int unlinkat_refused_in_ro(int dir, const char* name, int flags)
{
	const std::string at = path_at(dir, "");
	if (at.size() >= 4 && at.compare(at.size() - 4, 4, "/ro/") == 0) {
		errno = EACCES;
		return -1;
	}
	return zfs_system.unlinkat(dir, name, flags);
}

} // namespace

// What a removal did is reported: the kind of entry it found, what went,
// and the folder where it was refused, so that a removal cut short is
// told from one that removed nothing.
TEST(RemoveBelow, ReportsWhatWentAndTheFolderThatRefused)
{
	const struct {
		const char* what;
		const char* rel;
		bool tree;
		int result;
		mode_t kind;
		unsigned folders, others;
		const char* refused;
	} cases[] = {
	    {"a folder holding a folder that refuses", "uf", true, EACCES, S_IFDIR, 1, 3, "deep/ro/"},
	    {"a folder that refuses its own entries", "uf/deep/ro", true, EACCES, S_IFDIR, 0, 0, ""},
	    {"a file", "uf/b.txt", false, 0, S_IFREG, 0, 1, ""},
	    {"a link", "lk", false, 0, S_IFLNK, 0, 1, ""},
	    {"a FIFO", "fifo", true, 0, S_IFIFO, 0, 1, ""},
	};
	for (const auto& c : cases) {
		TempDir tmp("report");
		const std::string root = tmp.path();
		for (const char* f : {"uf/b.txt", "uf/z.txt", "uf/e/y.txt", "uf/deep/ro/1.txt", "uf/deep/ro/2.txt"})
			tmp.write(f, "x");
		ASSERT_EQ(symlink("nowhere", (root + "lk").c_str()), 0);
		ASSERT_EQ(mkfifo((root + "fifo").c_str(), 0644), 0);
		zfs_removal_report report;
		zfs.unlinkat = unlinkat_refused_in_ro;
		int r = zfs_remove_below(root.c_str(), c.rel, c.tree, nullptr, nullptr, &report);
		zfs = zfs_system;
		EXPECT_EQ(r, c.result) << c.what;
		EXPECT_EQ(report.kind, c.kind) << c.what;
		EXPECT_EQ(report.folders, c.folders) << c.what;
		EXPECT_EQ(report.others, c.others) << c.what;
		EXPECT_EQ(report.refused, c.refused) << c.what;
	}
}
