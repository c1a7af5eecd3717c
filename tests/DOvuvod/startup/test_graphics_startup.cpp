// What the graphics files set up before main runs, seen from a program in which nothing else has
// run yet (this folder's test program holds only these tests, and each leaves the state the
// other reads as it found it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "GenC/hl_globals.h"
#include "OGL/OGL_camera.h"
#include "OGL/OGL_ext.h"
#include "OGL/OGL_matrix.h"
#include "OGL/OGL_shader.h"
#include "OOPS_cpp/colr.h"
#include "OOPS_cpp/oglp.h"
#include "OGL/OGL_state.h"
#include "OOPS_cpp/tman.h"
#include "UTL/UTL_stat.h"

namespace {

// The statistic of that name, registered or still waiting; null when there is none.
const UTL_stat* find_stat(const char* name)
{
	for (const UTL_stat* s = UTL_stat::waiting; s; s = s->next)
		if (!strcmp(s->name, name)) return s;
	for (auto& kind : UTL_stat::all_stats())
		for (const UTL_stat* s : kind.second)
			if (!strcmp(s->name, name)) return s;
	return nullptr;
}

bool has_command(const char* name)
{
	for (const UTL_remote_cmd* c = UTL_remote_cmd::cmd_list; c; c = c->next)
		if (!strcmp(c->name, name)) return true;
	return false;
}

// Every entry point and flag of the capability record but threaded OpenGL is zero.
bool capabilities_clear()
{
	OGL_extensions expected;
	memset(static_cast<void*>(&expected), 0, sizeof(expected));
	expected.threaded_avail = 1;
	return memcmp(static_cast<const void*>(&expected), static_cast<const void*>(&glExt), sizeof(glExt)) == 0;
}

TEST(GraphicsStartUp, GlobalsHoldTheirFirstValues)
{
	struct {
		const char* what;
		double got, want;
	} values[] = {
		{"text scale of oglp", oglp.text_scale, 1.0},
		{"palette lites red", colr.lites[0], 1.0},
		{"palette lites green", colr.lites[1], 1.0},
		{"palette lites blue", colr.lites[2], 1.0},
		{"texture names known", (double)tex_hash.size(), 0},
		{"texture name buckets", (double)tex_hash.bucket_count(), 193},
		{"job record ref", (double)async_vars.ref, 0},
		{"job record flags", (double)async_vars.flags, 0},
		{"job record name length", (double)async_vars.name.size(), 0},
		{"texture units enabled", (double)num_units, 1},
		{"capability record clear, threaded OpenGL allowed", (double)capabilities_clear(), 1},
		{"camera orthographic", (double)xcam.is_ortho, 1},
		{"camera rereads the model-view", (double)xcam.reread_modelview, 1},
		{"camera projection identity", (double)(memcmp(xcam.projection, gIdentity, sizeof(gIdentity)) == 0), 1},
		{"camera model-view identity", (double)(memcmp(xcam.modelview, gIdentity, sizeof(gIdentity)) == 0), 1},
		{"GLSL programs", (double)OGL_shader::shaders.size(), 0},
		{"ARB programs", (double)OGL_shader_prog::shaders.size(), 0},
		{"bound GLSL program", (double)(OGL_shader::current_shader != nullptr), 0},
		{"bound ARB programs", (double)(OGL_shader_prog::current_shader[0] || OGL_shader_prog::current_shader[1]), 0},
		{"shader reload command", (double)has_command("Reload Pixel Shaders..."), 1},
	};
	for (const auto& v : values) EXPECT_EQ(v.got, v.want) << v.what;

	struct {
		const char* name;
		UTL_stat_type kind;
	} stats[] = {
		{"memory/chunky_buffers", stat_memory},
		{"perf/kill_cull", stat_debug},
		{"perf/kill_clip", stat_debug},
		{"fbo/flush_per_frame", stat_per_frame},
	};
	for (const auto& s : stats) {
		const UTL_stat* found = find_stat(s.name);
		ASSERT_NE(found, nullptr) << s.name;
		EXPECT_EQ(found->type, s.kind) << s.name;
		EXPECT_EQ(found->own_value, 0.0f) << s.name;
		EXPECT_EQ(found->value, &found->own_value) << s.name;
	}
}

// A statistic's count, or -1 while there is no such statistic.
float count_of(const char* name)
{
	const UTL_stat* s = find_stat(name);
	return s ? s->own_value : -1.0f;
}

// The binding statistics as the program had them before any test ran. Once made they stay for
// the run, so a later round of the test (--gtest_repeat) finds them and counts on.
struct binding_counts_t {
	float bind = count_of("num_xdl_bind"), bind_ind = count_of("num_xdl_bind_ind");
};
const binding_counts_t* at_load = nullptr;

struct TakeLoadState : testing::Environment {
	void SetUp() override
	{
		if (!at_load) at_load = new binding_counts_t;
	}
};
testing::Environment* const take_load_state = testing::AddGlobalTestEnvironment(new TakeLoadState);

TEST(GraphicsStartUp, BufferBindingStatisticsComeWithTheFirstBinding)
{
	EXPECT_EQ(at_load->bind, -1.0f);
	EXPECT_EQ(at_load->bind_ind, -1.0f);
	const float bind_before = count_of("num_xdl_bind"), ind_before = count_of("num_xdl_bind_ind");
	const auto saved = glExt.glBindBufferARB;
	glExt.glBindBufferARB = [](GLenum, GLuint) {};
	OGL_bind_vbo(0);  // what is bound already: no binding, no statistic
	EXPECT_EQ(count_of("num_xdl_bind"), bind_before);
	OGL_bind_vbo(5);
	OGL_bind_vbo_ind(5);
	OGL_bind_vbo(0);
	OGL_bind_vbo_ind(0);
	glExt.glBindBufferARB = saved;
	struct {
		const char* name;
		float before, bindings;
	} const stats[] = {{"num_xdl_bind", bind_before, 2}, {"num_xdl_bind_ind", ind_before, 2}};
	for (const auto& s : stats) {
		const UTL_stat* found = find_stat(s.name);
		ASSERT_NE(found, nullptr) << s.name;
		EXPECT_EQ(found->type, stat_per_frame) << s.name;
		EXPECT_EQ(found->own_value, std::max(s.before, 0.0f) + s.bindings) << s.name;
	}
}

}  // namespace
