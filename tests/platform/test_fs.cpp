// Removing a tree through the file-system table.
#include <gtest/gtest.h>

#include <errno.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "support/file_checks.h"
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

// Each level of a removal holds a folder open: a tree deeper than the bound
// is left below it rather than running out of descriptors.
TEST(RemoveTree, ATreeDeeperThanTheBoundIsLeftBelowIt)
{
	const struct {
		int levels; // folders below the top, one in the other
		int result;
		bool gone;
	} cases[] = {
	    {zfs_tree_max_depth, 0, true},
	    {zfs_tree_max_depth + 1, ENAMETOOLONG, false},
	};
	for (const auto& c : cases) {
		TempDir tmp("deep");
		std::string deepest = tmp.path() + "t";
		for (int i = 0; i < c.levels; ++i)
			deepest += "/a";
		std::filesystem::create_directories(deepest);
		ASSERT_TRUE(write_file(deepest + "/f", "x"));
		unsigned folders = 0;
		EXPECT_EQ(zfs_remove_tree((tmp.path() + "t").c_str(), &folders), c.result) << c.levels;
		EXPECT_EQ(entry_exists(tmp.path() + "t"), !c.gone) << c.levels;
		EXPECT_EQ(entry_exists(deepest + "/f"), !c.gone) << c.levels;
		EXPECT_EQ(folders, c.gone ? unsigned(c.levels + 1) : 0u) << c.levels;
	}
}

} // namespace
