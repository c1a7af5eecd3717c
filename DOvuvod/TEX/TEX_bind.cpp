// The texture binder and its combiner recipes.
#include "TEX/TEX_bind.h"

#include "GenC/hl_globals.h"
#include "OGL/OGL_ext.h"
#include "platform/gl.h"

// Shadows the texture and environment mode of each unit in o_tex and o_mod, and sends OpenGL only
// what differs. TEX_bind_ref settles the final texture and mode, selects the unit, binds, and
// hands a changed mode to set_environment, which looks it up in k_recipes and writes it out
// through set_function. Unit 0 is expected to be active on entry, since calls for unit 0 do not
// select it. Code that changes this state by other means must call TEX_reset_bind, or a later bind
// may be skipped wrongly.
UTL_stat gKillTex("perf/kill_tex", stat_debug, 0.0f);

namespace {

const int k_units = 8;
const int k_interface_atlas = 388;
const int k_grey_fallback = 925;
const int k_bind_only = 24;

// -1 stands for unknown; it matches no texture name, so the first bind on a unit goes through.
int o_tex[k_units] = {-1, -1, -1, -1, -1, -1, -1, -1};
int o_mod[k_units] = {-1, -1, -1, -1, -1, -1, -1, -1};

// One argument of a combiner function: source and operand.
struct comb_arg {
	GLenum src, op;
};
struct comb_fn {
	GLenum fn;
	int n;
	comb_arg arg[3];
};
struct recipe {
	int mode;
	bool set_colour;
	float colour;  // all four components
	comb_fn rgb, alpha;
	float alpha_scale;  // 0: not set
};

const GLenum PREV = GL_PREVIOUS, TEX = GL_TEXTURE, PRIM = GL_PRIMARY_COLOR, CONST = GL_CONSTANT;
const GLenum c = GL_SRC_COLOR, a = GL_SRC_ALPHA, one_a = GL_ONE_MINUS_SRC_ALPHA;

const recipe k_recipes[] = {
	{1, false, 0, {GL_ADD, 2, {{PREV, c}, {TEX, c}}}, {GL_REPLACE, 1, {{PREV, a}}}, 1.0f},
	{2, false, 0, {GL_ADD, 2, {{PREV, c}, {TEX, c}}}, {GL_ADD, 2, {{PREV, a}, {TEX, a}}}, 1.0f},
	{10, false, 0, {GL_MODULATE, 2, {{PREV, c}, {TEX, c}}}, {GL_REPLACE, 1, {{TEX, a}}}, 1.0f},
	{11, false, 0, {GL_REPLACE, 1, {{PREV, c}}}, {GL_SUBTRACT, 2, {{TEX, a}, {PREV, a}}}, 4.0f},
	{12, false, 0, {GL_REPLACE, 1, {{PREV, c}}}, {GL_MODULATE, 2, {{PREV, one_a}, {TEX, a}}}, 1.0f},
	{13, true, 1, {GL_MODULATE, 2, {{PREV, c}, {PREV, one_a}}}, {GL_REPLACE, 1, {{CONST, a}}}, 1.0f},
	{14, false, 0, {GL_REPLACE, 1, {{PREV, c}}}, {GL_REPLACE, 1, {{PREV, a}}}, 1.0f},
	{15, true, 1, {GL_REPLACE, 1, {{PREV, c}}}, {GL_REPLACE, 1, {{CONST, a}}}, 1.0f},
	{16, true, 1, {GL_MODULATE, 2, {{PREV, c}, {TEX, c}}}, {GL_REPLACE, 1, {{CONST, a}}}, 1.0f},
	{17, true, 1, {GL_REPLACE, 1, {{TEX, a}}}, {GL_REPLACE, 1, {{CONST, a}}}, 1.0f},
	{18, false, 0, {GL_INTERPOLATE, 3, {{TEX, c}, {PREV, c}, {TEX, a}}}, {GL_REPLACE, 1, {{PREV, a}}}, 1.0f},
	{19, false, 0, {GL_INTERPOLATE, 3, {{TEX, c}, {PREV, c}, {PREV, a}}}, {GL_REPLACE, 1, {{PREV, a}}}, 1.0f},
	{20, false, 0, {GL_MODULATE, 2, {{PREV, c}, {TEX, a}}}, {GL_REPLACE, 1, {{PREV, a}}}, 1.0f},
	{21, false, 0, {GL_INTERPOLATE, 3, {{TEX, c}, {PREV, c}, {CONST, c}}},
		{GL_INTERPOLATE, 3, {{TEX, a}, {PREV, a}, {CONST, a}}}, 1.0f},
	{22, false, 0, {GL_MODULATE, 2, {{PREV, c}, {PRIM, c}}}, {GL_REPLACE, 1, {{PREV, a}}}, 0.0f},
	{23, true, 0, {GL_INTERPOLATE, 3, {{PRIM, c}, {CONST, c}, {TEX, c}}}, {GL_REPLACE, 1, {{TEX, a}}}, 1.0f},
};

const recipe* find_recipe(int mode)
{
	for (const recipe& r : k_recipes)
		if (r.mode == mode) return &r;
	return nullptr;
}

void set_function(GLenum which, GLenum src0, GLenum op0, const comb_fn& f)
{
	glTexEnvi(GL_TEXTURE_ENV, which, f.fn);
	for (int i = 0; i < f.n; ++i) {
		// Relies on the source and operand enumerants for arguments 0 to 2 being consecutive.
		glTexEnvi(GL_TEXTURE_ENV, src0 + i, f.arg[i].src);
		glTexEnvi(GL_TEXTURE_ENV, op0 + i, f.arg[i].op);
	}
}

void set_environment(int mode)
{
	// Plain modes such as GL_MODULATE are not in the table and take the same direct path.
	const recipe* r = glExt.combine_avail ? find_recipe(mode) : nullptr;
	if (!r) {  // without combiners a recipe number goes to OpenGL as it is
		glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
		return;
	}
	glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
	if (r->set_colour) {
		const GLfloat col[4] = {r->colour, r->colour, r->colour, r->colour};
		glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, col);
	}
	set_function(GL_COMBINE_RGB, GL_SOURCE0_RGB, GL_OPERAND0_RGB, r->rgb);
	set_function(GL_COMBINE_ALPHA, GL_SOURCE0_ALPHA, GL_OPERAND0_ALPHA, r->alpha);
	if (r->alpha_scale > 0) glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, r->alpha_scale);
}

}  // namespace

void TEX_bind_ref(int ref, int unit, int mode)
{
	if (unit < 0 || unit >= k_units) return;
	if (mode == 0) mode = GL_MODULATE;
	// Swapped before the comparison with the shadow, so flipping the switch takes effect at the
	// next bind of each unit.
	if (gKillTex.own_value != 0 && ref != k_interface_atlas) ref = k_grey_fallback;
	if (ref == o_tex[unit] && mode == o_mod[unit]) return;

	if (unit > 0) glActiveTextureARB(GL_TEXTURE0_ARB + unit);
	if (ref != o_tex[unit]) {
		glBindTexture(GL_TEXTURE_2D, ref);
		o_tex[unit] = ref;
	}
	// Bind only is never stored in o_mod, which therefore still describes the environment really
	// in place.
	if (mode != k_bind_only && mode != o_mod[unit]) {
		o_mod[unit] = mode;
		set_environment(mode);
	}
	if (unit > 0) glActiveTextureARB(GL_TEXTURE0_ARB);
}

void TEX_reset_bind()
{
	for (int i = 0; i < k_units; ++i) o_tex[i] = o_mod[i] = -1;
}

void TEX_set_blend_level(int unit, float level)
{
	if (unit < 0 || unit >= ren.max_tex_units) return;
	if (unit > 0) glActiveTextureARB(GL_TEXTURE0_ARB + unit);
	const GLfloat col[4] = {level, level, level, level};
	// Not shadowed, so it is sent on each call. A recipe with set_colour overwrites this constant
	// when it is applied to the same unit, and the level must then be set again.
	glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, col);
	if (unit > 0) glActiveTextureARB(GL_TEXTURE0_ARB);
}
