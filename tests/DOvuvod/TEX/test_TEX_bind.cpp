// The texture binder: calls only on change, the combiner recipes, the debug switch.
#include <gtest/gtest.h>

#include "GenC/hl_globals.h"
#include "OGL/OGL_ext.h"
#include "TEX/TEX_bind.h"
#include "platform/gl.h"
#include "support/gl_recorder.h"

namespace {

// Pins down which OpenGL calls TEX_bind_ref and TEX_set_blend_level issue, by comparing the
// recorder's list with an expected one. Small builders turn enums and numbers into calls whose
// arguments are doubles, so that whole sequences compare with ==. The binder remembers the texture
// and mode of a unit between calls, so the fixture resets it before each test, and tests clear the
// recorder between steps to see the last step alone. The recipes are checked twice: first by
// looking up single values, then as the exact sequence of calls.
gl_call call(const char* name, std::vector<double> args) { return {name, args}; }
gl_call unit(int k) { return call("glActiveTextureARB", {(double)(GL_TEXTURE0_ARB + k)}); }
gl_call bind(int ref) { return call("glBindTexture", {GL_TEXTURE_2D, (double)ref}); }
gl_call env(GLenum pname, double v) { return call("glTexEnvi", {GL_TEXTURE_ENV, (double)pname, v}); }
typedef std::vector<gl_call> calls;

// The recorder is a member, so it exists before SetUp runs. Several tests compare its list without
// clearing it first, so they rely on TEX_reset_bind recording no call.
class Binder : public ::testing::Test {
protected:
	// Recipes turn into GL_COMBINE calls only while combine_avail is set, and four units make
	// units 0 to 3 valid for TEX_set_blend_level.
	void SetUp() override
	{
		TEX_reset_bind();
		glExt.combine_avail = 1;
		ren.max_tex_units = 4;
	}
	// These globals outlive the test. A kill switch left at 1 would turn the bind of texture 5 in
	// a later test into 925.
	void TearDown() override
	{
		glExt.combine_avail = 0;
		gKillTex.own_value = 0;
		ren.max_tex_units = 0;
	}
	gl_recorder rec;
};

TEST_F(Binder, SecondIdenticalBindIssuesNothing)
{
	TEX_bind_ref(5, 0, 0);
	// Unit 0 needs no glActiveTextureARB call, because calls for other units switch back to it
	// when they finish.
	EXPECT_EQ(rec.calls, (calls{bind(5), env(GL_TEXTURE_ENV_MODE, GL_MODULATE)}));
	rec.clear();
	TEX_bind_ref(5, 0, 0);
	TEX_bind_ref(5, 0, GL_MODULATE);  // mode 0 is GL_MODULATE
	EXPECT_TRUE(rec.calls.empty());
}

TEST_F(Binder, NewTextureSameModeIsOneBind)
{
	TEX_bind_ref(5, 0, 0);
	rec.clear();
	TEX_bind_ref(6, 0, 0);
	EXPECT_EQ(rec.calls, (calls{bind(6)}));
}

TEST_F(Binder, BindOnlyModeOnAnotherUnit)
{
	TEX_bind_ref(5, 1, 17);
	rec.clear();
	TEX_bind_ref(6, 1, 24);
	// Mode 24 changes the texture but sends no environment call, and the unit switch is still
	// undone at the end.
	EXPECT_EQ(rec.calls, (calls{unit(1), bind(6), unit(0)}));
	rec.clear();
	TEX_bind_ref(6, 1, 17);  // unit 1 still records mode 17
	// Texture 6 and mode 17 both match what is recorded for unit 1, so even the switch to that
	// unit is left out.
	EXPECT_TRUE(rec.calls.empty());
}

TEST_F(Binder, KillSwitchBindsTheGreyFallback)
{
	gKillTex.own_value = 1;
	TEX_bind_ref(5, 0, 24);
	TEX_bind_ref(388, 0, 24);
	// Texture 5 is replaced by 925 while 388 is bound as asked. Mode 24 keeps environment calls
	// out of the list.
	EXPECT_EQ(rec.calls, (calls{bind(925), bind(388)}));
}

TEST_F(Binder, WithoutCombinersARecipeNumberGoesAsItIs)
{
	glExt.combine_avail = 0;
	TEX_bind_ref(5, 0, 17);
	EXPECT_EQ(rec.calls, (calls{bind(5), env(GL_TEXTURE_ENV_MODE, 17)}));
}

TEST_F(Binder, PlainModesAreSetUnchanged)
{
	TEX_bind_ref(5, 0, GL_REPLACE);
	EXPECT_EQ(rec.calls, (calls{bind(5), env(GL_TEXTURE_ENV_MODE, GL_REPLACE)}));
}

TEST_F(Binder, ResetIssuesTheCallsAgain)
{
	TEX_bind_ref(5, 2, 0);
	TEX_reset_bind();
	// Drops the calls of the first bind, so what follows comes from the second one, which without
	// the reset would issue nothing.
	rec.clear();
	TEX_bind_ref(5, 2, 0);
	EXPECT_EQ(rec.calls, (calls{unit(2), bind(5), env(GL_TEXTURE_ENV_MODE, GL_MODULATE), unit(0)}));
}

TEST_F(Binder, UnitsOutsideTheTablesAreIgnored)
{
	// Both numbers must be turned away before the unit switch, or a glActiveTextureARB call would
	// show up in the list.
	TEX_bind_ref(5, 8, 0);
	TEX_bind_ref(5, -1, 0);
	EXPECT_TRUE(rec.calls.empty());
}

TEST_F(Binder, RecipeSeventeenInFull)
{
	TEX_bind_ref(5, 0, 17);
	// The colour comes from the texture's alpha and the alpha from the constant, which is why the
	// constant is set to 1 in all components. The comparison covers order as well as values.
	EXPECT_EQ(rec.calls, (calls{bind(5), env(GL_TEXTURE_ENV_MODE, GL_COMBINE),
		call("glTexEnvfv", {GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, 1, 1, 1, 1}),
		env(GL_COMBINE_RGB, GL_REPLACE), env(GL_SOURCE0_RGB, GL_TEXTURE), env(GL_OPERAND0_RGB, GL_SRC_ALPHA),
		env(GL_COMBINE_ALPHA, GL_REPLACE), env(GL_SOURCE0_ALPHA, GL_CONSTANT), env(GL_OPERAND0_ALPHA, GL_SRC_ALPHA),
		call("glTexEnvf", {GL_TEXTURE_ENV, GL_ALPHA_SCALE, 1.0})}));
}

// What one recipe sets: the two functions, their argument counts, the colour and the alpha scale
// (-1: not set).
struct recipe_row {
	int mode;
	GLenum rgb_fn;
	int rgb_args;
	GLenum alpha_fn;
	int alpha_args;
	double colour;
	double alpha_scale;
};

// Returns the first match, so the list must hold the calls of one recipe only. The -1 for a
// parameter that was not set equals the -1 in the row of recipe 22, which sends no alpha scale.
double value_of(const calls& cs, GLenum pname)
{
	for (const auto& c : cs)
		if ((c.name == "glTexEnvi" || c.name == "glTexEnvf") && c.args[1] == pname) return c.args[2];
	return -1;
}

// Counts arguments through their source enums, which are consecutive for arguments 0 to 2. Recipe
// 18 sets all three RGB sources and gives 3, recipe 17 sets one and gives 1. Operands lie outside
// the span and are not counted.
int count_of(const calls& cs, GLenum first, int span)
{
	int n = 0;
	for (const auto& c : cs)
		if (c.name == "glTexEnvi" && c.args[1] >= first && c.args[1] < first + span) ++n;
	return n;
}

TEST_F(Binder, EveryRecipeSetsItsRow)
{
	const recipe_row rows[] = {
		{1, GL_ADD, 2, GL_REPLACE, 1, -1, 1}, {2, GL_ADD, 2, GL_ADD, 2, -1, 1},
		{10, GL_MODULATE, 2, GL_REPLACE, 1, -1, 1}, {11, GL_REPLACE, 1, GL_SUBTRACT, 2, -1, 4},
		{12, GL_REPLACE, 1, GL_MODULATE, 2, -1, 1}, {13, GL_MODULATE, 2, GL_REPLACE, 1, 1, 1},
		{14, GL_REPLACE, 1, GL_REPLACE, 1, -1, 1}, {15, GL_REPLACE, 1, GL_REPLACE, 1, 1, 1},
		{16, GL_MODULATE, 2, GL_REPLACE, 1, 1, 1}, {17, GL_REPLACE, 1, GL_REPLACE, 1, 1, 1},
		{18, GL_INTERPOLATE, 3, GL_REPLACE, 1, -1, 1}, {19, GL_INTERPOLATE, 3, GL_REPLACE, 1, -1, 1},
		{20, GL_MODULATE, 2, GL_REPLACE, 1, -1, 1}, {21, GL_INTERPOLATE, 3, GL_INTERPOLATE, 3, -1, 1},
		{22, GL_MODULATE, 2, GL_REPLACE, 1, -1, -1}, {23, GL_INTERPOLATE, 3, GL_REPLACE, 1, 0, 1},
	};
	for (const auto& r : rows) {
		// Each row starts with nothing remembered, so its result does not depend on the recipe
		// before it.
		TEX_reset_bind();
		rec.clear();
		TEX_bind_ref(5, 0, r.mode);
		EXPECT_EQ(value_of(rec.calls, GL_TEXTURE_ENV_MODE), GL_COMBINE) << r.mode;
		EXPECT_EQ(value_of(rec.calls, GL_COMBINE_RGB), r.rgb_fn) << r.mode;
		EXPECT_EQ(value_of(rec.calls, GL_COMBINE_ALPHA), r.alpha_fn) << r.mode;
		EXPECT_EQ(count_of(rec.calls, GL_SOURCE0_RGB, 3), r.rgb_args) << r.mode;
		EXPECT_EQ(count_of(rec.calls, GL_SOURCE0_ALPHA, 3), r.alpha_args) << r.mode;
		EXPECT_EQ(value_of(rec.calls, GL_ALPHA_SCALE), r.alpha_scale) << r.mode;
		auto colour = rec.named("glTexEnvfv");
		// Zero is a real colour here: recipe 23 must send a black constant, so only a negative
		// value means that no colour is expected.
		if (r.colour < 0) {
			EXPECT_TRUE(colour.empty()) << r.mode;
		} else {
			// ASSERT leaves the test when the list is empty, before colour[0] is read.
			ASSERT_EQ(colour.size(), 1u) << r.mode;
			EXPECT_EQ(colour[0].args, (std::vector<double>{GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, r.colour, r.colour,
				r.colour, r.colour}));
		}
		EXPECT_TRUE(rec.named("glTexEnvf").size() <= 1u);
	}
	// Spot checks of the arguments: recipe 12 alpha (PREV 1-a, TEX a); recipe 23 RGB (PRIM, CONST, TEX).
	TEX_reset_bind();
	rec.clear();
	TEX_bind_ref(5, 0, 12);
	EXPECT_EQ(value_of(rec.calls, GL_SOURCE0_ALPHA), GL_PREVIOUS);
	EXPECT_EQ(value_of(rec.calls, GL_OPERAND0_ALPHA), GL_ONE_MINUS_SRC_ALPHA);
	EXPECT_EQ(value_of(rec.calls, GL_SOURCE1_ALPHA), GL_TEXTURE);
	TEX_reset_bind();
	rec.clear();
	TEX_bind_ref(5, 0, 23);
	EXPECT_EQ(value_of(rec.calls, GL_SOURCE0_RGB), GL_PRIMARY_COLOR);
	EXPECT_EQ(value_of(rec.calls, GL_SOURCE1_RGB), GL_CONSTANT);
	EXPECT_EQ(value_of(rec.calls, GL_SOURCE2_RGB), GL_TEXTURE);
	EXPECT_EQ(value_of(rec.calls, GL_OPERAND2_RGB), GL_SRC_COLOR);
}

TEST_F(Binder, SameTextureNewModeSetsOnlyTheEnvironment)
{
	TEX_bind_ref(5, 0, 0);
	rec.clear();
	TEX_bind_ref(5, 0, GL_REPLACE);
	EXPECT_EQ(rec.calls, (calls{env(GL_TEXTURE_ENV_MODE, GL_REPLACE)}));
	rec.clear();
	// Going back to an earlier mode sends it again, since only the latest mode of a unit is
	// remembered.
	TEX_bind_ref(5, 0, 0);
	EXPECT_EQ(rec.calls, (calls{env(GL_TEXTURE_ENV_MODE, GL_MODULATE)}));
	rec.clear();
	TEX_bind_ref(5, 3, 17);
	TEX_bind_ref(5, 3, 24);  // bind only: the unit keeps recipe 17
	rec.clear();
	// Unit 3 still records recipe 17, so 22 counts as a new mode and is sent in full, while
	// texture 5 is already bound there and is not bound again.
	TEX_bind_ref(5, 3, 22);
	EXPECT_EQ(value_of(rec.calls, GL_COMBINE_RGB), GL_MODULATE);
	EXPECT_TRUE(rec.named("glBindTexture").empty());
}

// Every call of every recipe, in order: the functions and each argument's source and operand.
struct comb_arg {
	// The place in the vector gives the argument number: entry 1 is checked against GL_SOURCE1 and
	// GL_OPERAND1.
	GLenum src, op;
};
struct recipe_calls {
	int mode;
	double colour;  // -1: not set
	GLenum rgb_fn;
	std::vector<comb_arg> rgb;
	GLenum alpha_fn;
	std::vector<comb_arg> alpha;
	double alpha_scale;  // -1: not set
};

// Builds the full list for texture 5 on unit 0, in the order the binder must keep. Recipe 22 has
// neither colour nor scale and gives ten calls: bind, mode, RGB function, two source and operand
// pairs, alpha function and one pair.
calls expected_calls(const recipe_calls& r)
{
	calls want = {bind(5), env(GL_TEXTURE_ENV_MODE, GL_COMBINE)};
	if (r.colour >= 0)
		want.push_back(call("glTexEnvfv", {GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, r.colour, r.colour, r.colour, r.colour}));
	want.push_back(env(GL_COMBINE_RGB, r.rgb_fn));
	for (size_t i = 0; i < r.rgb.size(); ++i) {
		want.push_back(env(GL_SOURCE0_RGB + (GLenum)i, r.rgb[i].src));
		want.push_back(env(GL_OPERAND0_RGB + (GLenum)i, r.rgb[i].op));
	}
	want.push_back(env(GL_COMBINE_ALPHA, r.alpha_fn));
	for (size_t i = 0; i < r.alpha.size(); ++i) {
		want.push_back(env(GL_SOURCE0_ALPHA + (GLenum)i, r.alpha[i].src));
		want.push_back(env(GL_OPERAND0_ALPHA + (GLenum)i, r.alpha[i].op));
	}
	if (r.alpha_scale >= 0) want.push_back(call("glTexEnvf", {GL_TEXTURE_ENV, GL_ALPHA_SCALE, r.alpha_scale}));
	return want;
}

TEST_F(Binder, EveryArgumentOfEveryRecipe)
{
	const GLenum PREV = GL_PREVIOUS, TEX = GL_TEXTURE, PRIM = GL_PRIMARY_COLOR, CONST = GL_CONSTANT;
	const GLenum c = GL_SRC_COLOR, a = GL_SRC_ALPHA, one_a = GL_ONE_MINUS_SRC_ALPHA;
	const GLenum REPLACE = GL_REPLACE, MODULATE = GL_MODULATE, ADD = GL_ADD, SUBTRACT = GL_SUBTRACT,
		INTERPOLATE = GL_INTERPOLATE;
	// GL_INTERPOLATE weighs the first argument by the third and the second by the rest. In recipe
	// 18 a texture alpha of 0.25 thus gives a quarter texture colour and three quarters previous
	// colour.
	const recipe_calls recipes[] = {
		{1, -1, ADD, {{PREV, c}, {TEX, c}}, REPLACE, {{PREV, a}}, 1},
		{2, -1, ADD, {{PREV, c}, {TEX, c}}, ADD, {{PREV, a}, {TEX, a}}, 1},
		{10, -1, MODULATE, {{PREV, c}, {TEX, c}}, REPLACE, {{TEX, a}}, 1},
		{11, -1, REPLACE, {{PREV, c}}, SUBTRACT, {{TEX, a}, {PREV, a}}, 4},
		{12, -1, REPLACE, {{PREV, c}}, MODULATE, {{PREV, one_a}, {TEX, a}}, 1},
		{13, 1, MODULATE, {{PREV, c}, {PREV, one_a}}, REPLACE, {{CONST, a}}, 1},
		{14, -1, REPLACE, {{PREV, c}}, REPLACE, {{PREV, a}}, 1},
		{15, 1, REPLACE, {{PREV, c}}, REPLACE, {{CONST, a}}, 1},
		{16, 1, MODULATE, {{PREV, c}, {TEX, c}}, REPLACE, {{CONST, a}}, 1},
		{17, 1, REPLACE, {{TEX, a}}, REPLACE, {{CONST, a}}, 1},
		{18, -1, INTERPOLATE, {{TEX, c}, {PREV, c}, {TEX, a}}, REPLACE, {{PREV, a}}, 1},
		{19, -1, INTERPOLATE, {{TEX, c}, {PREV, c}, {PREV, a}}, REPLACE, {{PREV, a}}, 1},
		{20, -1, MODULATE, {{PREV, c}, {TEX, a}}, REPLACE, {{PREV, a}}, 1},
		{21, -1, INTERPOLATE, {{TEX, c}, {PREV, c}, {CONST, c}}, INTERPOLATE, {{TEX, a}, {PREV, a}, {CONST, a}}, 1},
		{22, -1, MODULATE, {{PREV, c}, {PRIM, c}}, REPLACE, {{PREV, a}}, -1},
		{23, 0, INTERPOLATE, {{PRIM, c}, {CONST, c}, {TEX, c}}, REPLACE, {{TEX, a}}, 1},
	};
	for (const recipe_calls& r : recipes) {
		// The expected list begins with a bind of texture 5, which would be missing from the
		// second recipe on if the binder still remembered it.
		TEX_reset_bind();
		rec.clear();
		TEX_bind_ref(5, 0, r.mode);
		EXPECT_EQ(rec.calls, expected_calls(r)) << "recipe " << r.mode;
	}
}

TEST_F(Binder, BlendLevelOnlyOnExistingUnits)
{
	// With two units the valid numbers are 0 and 1, so unit 2 is the first one to be ignored.
	ren.max_tex_units = 2;
	TEX_set_blend_level(2, 0.5f);
	EXPECT_TRUE(rec.calls.empty());
	ren.max_tex_units = 4;
	TEX_set_blend_level(2, 0.5f);
	EXPECT_EQ(rec.calls, (calls{unit(2), call("glTexEnvfv", {GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, 0.5, 0.5, 0.5, 0.5}),
		unit(0)}));
	rec.clear();
	TEX_set_blend_level(0, 0.25f);
	// Unit 0 again needs no switch. Levels 0.5 and 0.25 are exact as floats, so they equal the
	// expected doubles without a tolerance.
	EXPECT_EQ(rec.calls, (calls{call("glTexEnvfv", {GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, 0.25, 0.25, 0.25, 0.25})}));
}

}  // namespace
