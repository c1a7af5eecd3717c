// Statistics and developer commands register themselves; the registries
// only list what was published.
#include <gtest/gtest.h>

#include "UTL/UTL_stat.h"

#include <map>
#include <string>

namespace {

int g_calls = 0;
void count_call() { ++g_calls; }

TEST(Statistics, BeforeInitTheyWaitAfterInitTheyArePublished)
{
	float module_value = 3.0f;
	UTL_stat early("test/early", stat_per_frame, 2.0f);
	EXPECT_EQ(UTL_stat::waiting, &early);
	EXPECT_EQ(UTL_stat::all_stats()[stat_per_frame].count(&early), 0u);
	UTL_stat::init_stats();
	EXPECT_EQ(UTL_stat::all_stats()[stat_per_frame].count(&early), 1u);

	UTL_stat late(&module_value, "test/late", stat_per_frame);
	EXPECT_EQ(UTL_stat::all_stats()[stat_per_frame].count(&late), 1u);
	EXPECT_EQ(*late.value, 3.0f);

	UTL_stat::reset_stats(stat_per_frame);
	EXPECT_EQ(early.own_value, 0.0f);
	EXPECT_EQ(module_value, 3.0f);	// a module's own float is left alone

	// The registries hold pointers only: drop ours before they go.
	UTL_stat::all_stats()[stat_per_frame].erase(&early);
	UTL_stat::all_stats()[stat_per_frame].erase(&late);
	UTL_stat::waiting = early.next;
	UTL_stat::stat_initialized = 0;
}

// The program's statistics are waiting before anything draws; the buffer-binding
// ones come with the first binding instead.
TEST(Statistics, TheProgramsOwnRegisterAtStartUp)
{
	std::map<std::string, UTL_stat_type> waiting;
	for (UTL_stat* s = UTL_stat::waiting; s; s = s->next)
		waiting[s->name] = s->type;
	const std::map<std::string, UTL_stat_type> expected = {
	    {"memory/chunky_buffers", stat_memory}, {"memory/lazy_pools", stat_memory},
	    {"fbo/flush_per_frame", stat_per_frame}, {"perf/kill_cull", stat_debug},
	    {"perf/kill_clip", stat_debug},         {"perf/kill_tex", stat_debug},
	};
	EXPECT_EQ(waiting, expected);
}

TEST(RemoteCommands, GetConsecutiveIdsAndTheNewestComesFirst)
{
	UTL_remote_cmd* before = UTL_remote_cmd::cmd_list;
	UTL_remote_cmd a("Test A", count_call);
	UTL_remote_cmd b("Test B", count_call);
	EXPECT_EQ(b.id, a.id + 1);
	EXPECT_EQ(UTL_remote_cmd::cmd_list, &b);
	EXPECT_EQ(b.next, &a);

	g_calls = 0;
	UTL_remote_cmd::invoke(nullptr, b.id);
	EXPECT_EQ(g_calls, 1);
	UTL_remote_cmd::invoke(nullptr, 99999);
	EXPECT_EQ(g_calls, 1);
	UTL_remote_cmd::cmd_list = before;
}

}  // namespace
