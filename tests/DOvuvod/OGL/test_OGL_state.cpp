// The OpenGL state cache issues a call only for a switch that changes.
#include <gtest/gtest.h>

#include "GenC/hl_globals.h"
#include "OGL/OGL_ext.h"
#include "OGL/OGL_state.h"
#include "UTL/UTL_stat.h"
#include "hl_types.h"
#include "platform/gl.h"
#include "support/gl_recorder.h"

namespace {

gl_call call(const char* name, std::vector<double> args) { return {name, args}; }
gl_call enable(GLenum cap) { return call("glEnable", {(double)cap}); }
gl_call disable(GLenum cap) { return call("glDisable", {(double)cap}); }
gl_call unit(int k) { return call("glActiveTextureARB", {(double)(GL_TEXTURE0_ARB + k)}); }

// Every test starts from the state the shell sets at context creation: no fog, no texture, no
// lighting, no blending, no depth test, depth writes off.
class StateCache : public ::testing::Test {
protected:
	void SetUp() override
	{
		ren.max_tex_units = 8;
		OGL_setstate(fog_true, 1, lit_true, al_blend_test, deR_true, deW_true);
		OGL_setstate(fog_fals, 0, lit_fals, al_none, deR_fals, deW_fals);
		rec.clear();
	}
	void TearDown() override { ren.max_tex_units = 0; }
	gl_recorder rec;
};

TEST_F(StateCache, RepeatedCallIssuesNothing)
{
	OGL_setstate(fog_fals, 1, lit_fals, al_blend, deR_fals, deW_fals);
	EXPECT_EQ(rec.calls, (std::vector<gl_call>{enable(GL_TEXTURE_2D), enable(GL_BLEND)}));
	rec.clear();
	OGL_setstate(fog_fals, 1, lit_fals, al_blend, deR_fals, deW_fals);
	EXPECT_TRUE(rec.calls.empty());
}

TEST_F(StateCache, UnitCountIsLimitedByTheRenderer)
{
	ren.max_tex_units = 2;
	OGL_setstate(fog_fals, 3, lit_fals, al_none, deR_fals, deW_fals);
	EXPECT_EQ(num_units, 2);
	EXPECT_EQ(rec.calls, (std::vector<gl_call>{enable(GL_TEXTURE_2D), unit(0), enable(GL_TEXTURE_2D), unit(1),
		enable(GL_TEXTURE_2D), unit(0)}));
	// 2 was recorded, so asking for 3 again goes through the unit step but changes no unit.
	rec.clear();
	OGL_setstate(fog_fals, 3, lit_fals, al_none, deR_fals, deW_fals);
	EXPECT_EQ(rec.calls, (std::vector<gl_call>{enable(GL_TEXTURE_2D), unit(0)}));
}

TEST_F(StateCache, OneUnitToNoneTouchesOnlyTheActiveUnit)
{
	OGL_setstate(fog_fals, 1, lit_fals, al_none, deR_fals, deW_fals);
	rec.clear();
	OGL_setstate(fog_fals, 0, lit_fals, al_none, deR_fals, deW_fals);
	EXPECT_EQ(rec.calls, (std::vector<gl_call>{disable(GL_TEXTURE_2D)}));
	EXPECT_EQ(num_units, 0);
}

TEST_F(StateCache, NoneToTwoUnitsEnablesBothAndLeavesUnitZero)
{
	OGL_setstate(fog_fals, 2, lit_fals, al_none, deR_fals, deW_fals);
	EXPECT_EQ(rec.calls, (std::vector<gl_call>{enable(GL_TEXTURE_2D), unit(0), enable(GL_TEXTURE_2D), unit(1),
		enable(GL_TEXTURE_2D), unit(0)}));
	rec.clear();
	OGL_setstate(fog_fals, 0, lit_fals, al_none, deR_fals, deW_fals);
	EXPECT_EQ(rec.calls, (std::vector<gl_call>{disable(GL_TEXTURE_2D), unit(0), disable(GL_TEXTURE_2D), unit(1),
		disable(GL_TEXTURE_2D), unit(0)}));
}

TEST_F(StateCache, AlphaModesSwitchBlendingAndAlphaTestApart)
{
	OGL_setstate(fog_fals, 0, lit_fals, al_test, deR_fals, deW_fals);
	EXPECT_EQ(rec.calls, (std::vector<gl_call>{enable(GL_ALPHA_TEST)}));
	rec.clear();
	OGL_setstate(fog_fals, 0, lit_fals, al_blend, deR_fals, deW_fals);
	EXPECT_EQ(rec.calls, (std::vector<gl_call>{enable(GL_BLEND), disable(GL_ALPHA_TEST)}));
	rec.clear();
	OGL_setstate(fog_fals, 0, lit_fals, al_blend_test, deR_fals, deW_fals);
	EXPECT_EQ(rec.calls, (std::vector<gl_call>{enable(GL_ALPHA_TEST)}));
}

TEST_F(StateCache, FogLightingAndDepth)
{
	OGL_setstate(fog_true, 0, lit_true, al_none, deR_true, deW_true);
	EXPECT_EQ(rec.calls, (std::vector<gl_call>{enable(GL_FOG), enable(GL_LIGHTING), enable(GL_LIGHT0),
		enable(GL_DEPTH_TEST), call("glDepthMask", {GL_TRUE})}));
	rec.clear();
	OGL_setstate(fog_fals, 0, lit_fals, al_none, deR_fals, deW_fals);
	EXPECT_EQ(rec.calls, (std::vector<gl_call>{disable(GL_FOG), disable(GL_LIGHTING), disable(GL_LIGHT0),
		disable(GL_DEPTH_TEST), call("glDepthMask", {GL_FALSE})}));
}

// The first call takes the context's switches as they are.
int first_call_matches()
{
	gl_recorder rec;
	rec.enabled = {GL_BLEND, GL_TEXTURE_2D};
	ren.max_tex_units = 8;
	num_units = 1;
	OGL_setstate(fog_fals, 0, lit_fals, al_none, deR_fals, deW_fals);
	std::vector<gl_call> want;
	for (GLenum cap : {GL_FOG, GL_TEXTURE_2D, GL_LIGHTING, GL_BLEND, GL_ALPHA_TEST, GL_DEPTH_TEST})
		want.push_back(call("glIsEnabled", {(double)cap}));
	want.push_back(disable(GL_TEXTURE_2D));  // texturing on, none wanted
	want.push_back(disable(GL_BLEND));       // depth writes count as off already: no glDepthMask
	return rec.calls == want ? 0 : 1;
}

// Runs in a fresh process (threadsafe death tests re-run the binary), where no call came first.
TEST(StateCacheFirstCall, SeedsFromTheContextAndTakesDepthWritesAsOff)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(exit(first_call_matches()), ::testing::ExitedWithCode(0), "");
}

}  // namespace

// ------------------------------------------------------------------ buffer bindings

namespace {

std::vector<std::pair<GLenum, GLuint>> g_binds;
void record_bind(GLenum target, GLuint buffer) { g_binds.push_back({target, buffer}); }

UTL_stat* find_stat(const char* name)
{
	for (auto& kind : UTL_stat::all_stats())
		for (UTL_stat* s : kind.second)
			if (std::string(s->name) == name) return s;
	for (UTL_stat* s = UTL_stat::waiting; s; s = s->next)
		if (std::string(s->name) == name) return s;
	return nullptr;
}

float stat_value(const char* name)
{
	UTL_stat* s = find_stat(name);
	return s ? s->own_value : -1;
}

// The caches as a fresh process has them (0 bound, nothing counted), whatever earlier tests in
// this process bound, and binds recorded instead of issued.
class BufferCache : public ::testing::Test {
protected:
	void SetUp() override
	{
		glExt.glBindBufferARB = [](GLenum, GLuint) {};
		OGL_bind_vbo(0);
		OGL_bind_vbo_ind(0);
		for (const char* name : {"num_xdl_bind", "num_xdl_bind_ind"})
			if (UTL_stat* s = find_stat(name)) s->own_value = 0;
		g_binds.clear();
		glExt.glBindBufferARB = record_bind;
	}
	void TearDown() override { glExt.glBindBufferARB = saved; }
	decltype(glExt.glBindBufferARB) saved = glExt.glBindBufferARB;
};

TEST_F(BufferCache, BindsOnlyOnChangeAndCountsThem)
{
	OGL_bind_vbo(0);
	OGL_bind_vbo_ind(0);
	EXPECT_TRUE(g_binds.empty());  // 0 is what is bound at start
	OGL_bind_vbo(5);
	OGL_bind_vbo(5);
	OGL_bind_vbo(7);
	OGL_bind_vbo_ind(5);
	EXPECT_EQ(g_binds, (std::vector<std::pair<GLenum, GLuint>>{
		{GL_ARRAY_BUFFER_ARB, 5}, {GL_ARRAY_BUFFER_ARB, 7}, {GL_ELEMENT_ARRAY_BUFFER_ARB, 5}}));
	EXPECT_EQ(stat_value("num_xdl_bind"), 2);
	EXPECT_EQ(stat_value("num_xdl_bind_ind"), 1);
}

}  // namespace
