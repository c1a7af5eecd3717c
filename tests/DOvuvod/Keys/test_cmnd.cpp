// The command table: look-up by path, the tree listing, commands added at run time.
#include <gtest/gtest.h>

#include "Keys/cmnd.h"

namespace {

// Each test works on its own table built like the global one.
struct CommandTable : ::testing::Test {
	cmnd_class table;
	std::vector<std::string> steps(const std::string& prefix)
	{
		// The list starts with a leftover entry, so a listing that appended to it instead of
		// replacing it would fail every comparison.
		std::vector<std::string> out{"stale"};
		table.get_cmds_in_path(prefix, out);
		return out;
	}
};

TEST_F(CommandTable, HoldsTheBuiltInDoNothingCommand)
{
	ASSERT_EQ(table.paths.size(), 1u);
	EXPECT_EQ(table.names[0], "cmnd_nothing");
	EXPECT_EQ(table.paths[0], "sim/operation/none");
	EXPECT_EQ(table.descriptions[0], "Do nothing at all!");
	EXPECT_EQ(table.kinds[0], 3);
	EXPECT_EQ(cmnd.paths, table.paths);
}

TEST_F(CommandTable, LookUpComparesWholePathsAndFallsBackToZero)
{
	// This command gets index 1, which tells a hit from the fallback: "sim/view" is only the start
	// of its path and gives 0. Index 0 is also the built-in command, so a miss reads as "do
	// nothing".
	table.add_cmd("sim/view/forward", "Look ahead");
	const struct {
		const char* path;
		int index;
	} cases[] = {
		{"sim/operation/none", 0}, {"SIM/operation/none", 0}, {"sim/operation/none/", 0}, {"", 0},
		{"sim/view/forward", 1}, {"sim/view", 0},
	};
	for (const auto& c : cases) EXPECT_EQ(table.get_cmnd_by_name(c.path), c.index) << c.path;
}

TEST_F(CommandTable, ListsOneLevelOfTheTree)
{
	// The prefix is compared as plain text and the rest is cut after its next slash: "sim/" leaves
	// "operation/none", listed as "operation/", while "sim" leaves "/operation/none", listed as
	// "/".
	const struct {
		const char* prefix;
		std::vector<std::string> steps;
	} cases[] = {
		{"", {"sim/"}},
		{"sim/", {"operation/"}},
		{"sim/operation/", {"none"}},
		{"sim/operation/none", {}},
		{"sim", {"/"}},
		{"other/", {}},
	};
	for (const auto& c : cases) EXPECT_EQ(steps(c.prefix), c.steps) << c.prefix;
}

TEST_F(CommandTable, AddedCommandsTakeTheNextIndexAndJoinTheListingInByteOrder)
{
	EXPECT_EQ(table.add_cmd("sim/autopilot/on", "Engage"), 1);
	EXPECT_EQ(table.names[1], "DYNAMIC");
	EXPECT_EQ(table.kinds[1], 2);
	EXPECT_EQ(steps("sim/"), (std::vector<std::string>{"autopilot/", "operation/"}));
	// A path added twice gets a second entry; look-up returns the first, and the listing shows the
	// name once.
	EXPECT_EQ(table.add_cmd("sim/autopilot/on", "Again"), 2);
	EXPECT_EQ(table.get_cmnd_by_name("sim/autopilot/on"), 1);
	EXPECT_EQ(steps("sim/autopilot/"), (std::vector<std::string>{"on"}));
}

TEST(PlaneFocus, KeepsWhatWasSet)
{
	EXPECT_EQ(get_plane_focus(), 0);
	set_plane_focus(3);
	EXPECT_EQ(get_plane_focus(), 3);
	// The focus outlives the test, and the first check above expects 0.
	set_plane_focus(0);
}

}  // namespace
