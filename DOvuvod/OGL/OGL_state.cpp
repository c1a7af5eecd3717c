// The OpenGL state cache and the buffer-binding caches. They describe the main thread's one
// context: anything that switches these states behind them leaves them stale.
#include "OGL/OGL_state.h"

#include "GenC/hl_globals.h"
#include "OGL/OGL_ext.h"
#include "UTL/UTL_stat.h"
#include "hl_types.h"
#include "platform/gl.h"

namespace {

struct state_cache {
	int o_fog, o_tex, o_lit, o_alB, o_alT, o_deR, o_deW;
};

// The first call takes the context's switches as they are; the depth-write mask is not
// queried and counts as off.
state_cache first_state()
{
	state_cache c;
	c.o_fog = glIsEnabled(GL_FOG) ? fog_true : fog_fals;
	c.o_tex = glIsEnabled(GL_TEXTURE_2D) ? num_units : 0;
	c.o_lit = glIsEnabled(GL_LIGHTING) ? lit_true : lit_fals;
	c.o_alB = glIsEnabled(GL_BLEND) ? 1 : 0;
	c.o_alT = glIsEnabled(GL_ALPHA_TEST) ? 1 : 0;
	c.o_deR = glIsEnabled(GL_DEPTH_TEST) ? deR_true : deR_fals;
	c.o_deW = deW_fals;
	return c;
}

void set_cap(GLenum cap, bool on)
{
	if (on)
		glEnable(cap);
	else
		glDisable(cap);
}

// Enables 2-D texturing on units [0, n) and disables it above; returns the count recorded.
int set_tex_units(int tex_units, int o_tex)
{
	set_cap(GL_TEXTURE_2D, tex_units > 0);  // on whichever unit is active
	int n = tex_units < 0 ? 0 : tex_units;
	if (n > ren.max_tex_units) n = ren.max_tex_units;
	num_units = n;
	if (o_tex <= 1 && n <= 1) return n;
	for (int k = 0; k < 8; ++k)
		if (o_tex <= k && k < n) {
			glActiveTextureARB(GL_TEXTURE0_ARB + k);
			glEnable(GL_TEXTURE_2D);
		}
	for (int k = 0; k < 8; ++k)
		if (n <= k && k < o_tex) {
			glActiveTextureARB(GL_TEXTURE0_ARB + k);
			glDisable(GL_TEXTURE_2D);
		}
	glActiveTextureARB(GL_TEXTURE0_ARB);
	return n;
}

}  // namespace

void OGL_setstate(int fog, int tex_units, int lighting, int alpha, int depth_read, int depth_write)
{
	static state_cache s = first_state();

	if (fog != s.o_fog) set_cap(GL_FOG, fog == fog_true);
	int tex_now = tex_units;
	if (tex_units != s.o_tex) tex_now = set_tex_units(tex_units, s.o_tex);
	if (lighting != s.o_lit) {
		set_cap(GL_LIGHTING, lighting == lit_true);
		set_cap(GL_LIGHT0, lighting == lit_true);
	}
	// Blending and the alpha test are compared one by one; an alpha outside 4 to 7 changes nothing.
	bool alpha_known = alpha >= al_none && alpha <= al_blend_test;
	int want_blend = (alpha == al_blend || alpha == al_blend_test) ? 1 : 0;
	int want_test = (alpha == al_test || alpha == al_blend_test) ? 1 : 0;
	if (alpha_known) {
		if (want_blend != s.o_alB) set_cap(GL_BLEND, want_blend);
		if (want_test != s.o_alT) set_cap(GL_ALPHA_TEST, want_test);
	}
	if (depth_read != s.o_deR) set_cap(GL_DEPTH_TEST, depth_read == deR_true);
	if (depth_write != s.o_deW) glDepthMask(depth_write == deW_true ? GL_TRUE : GL_FALSE);

	s.o_fog = fog;
	s.o_tex = tex_now;
	s.o_lit = lighting;
	if (alpha_known) {
		s.o_alB = want_blend;
		s.o_alT = want_test;
	}
	s.o_deR = depth_read;
	s.o_deW = depth_write;
}

// Counts and issues one buffer binding and records it as the last.
static void issue_bind(GLenum target, unsigned long buffer, unsigned long& last_vbo, UTL_stat& counter)
{
	counter.own_value += 1.0f;
	glExt.glBindBufferARB(target, buffer);
	last_vbo = buffer;
}

// The binding counts per frame exist from the first binding on: a program that never binds a
// buffer lists no such statistic.
void OGL_bind_vbo(const unsigned long& buffer)
{
	static unsigned long last_vbo = 0;
	if (buffer == last_vbo) return;
	static UTL_stat num_xdl_group_bind("num_xdl_bind", stat_per_frame, 0.0f);
	issue_bind(GL_ARRAY_BUFFER_ARB, buffer, last_vbo, num_xdl_group_bind);
}

void OGL_bind_vbo_ind(const unsigned long& buffer)
{
	static unsigned long last_vbo = 0;
	if (buffer == last_vbo) return;
	static UTL_stat num_xdl_group_bind_ind("num_xdl_bind_ind", stat_per_frame, 0.0f);
	issue_bind(GL_ELEMENT_ARRAY_BUFFER_ARB, buffer, last_vbo, num_xdl_group_bind_ind);
}
