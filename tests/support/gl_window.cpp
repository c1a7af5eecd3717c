/*
 * Makes one server, window and context at the first request and shares them with later callers.
 * start_window is tried only once, even when it fails, because its first step sets g_server. After
 * a failure g_win stays null, and test_gl_window reports the kept reason at each call. Tests call
 * test_gl_window before reset_test_drawing, which clears the real window.
 */
#include "support/gl_window.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "GenC/hl_globals.h"
#include "Installer-f/ins_art.h"
#include "OGL/OGL_ext.h"
#include "OGL/OGL_state.h"
#include "OOPS_cpp/colr.h"
#include "OOPS_cpp/oglp.h"
#include "OOPS_cpp/tman.h"
#include "TEX/TEX_bind.h"
#include "hl_types.h"
#include "platform/gl.h"
#include "platform/window.h"
#include "support/alert_capture.h"
#include "support/scoped_env.h"
#include "support/xvfb.h"

namespace {

const xvfb_server* g_server = nullptr;
ScopedEnv *g_display = nullptr, *g_driver = nullptr;  // put back at exit
PLT_window g_win = nullptr;
std::string g_failure;

void start_window()
{
	g_server = &program_xvfb(&g_failure);
	// The variables go back in the reverse order of their setting; after an early failure both
	// pointers are null and the deletes do nothing.
	std::atexit([] {
		delete g_driver;
		delete g_display;
	});
	if (g_server->display().empty()) return;
	g_display = new ScopedEnv("DISPLAY", g_server->display().c_str());
	g_driver = new ScopedEnv("SDL_VIDEODRIVER", nullptr);
	if (PLT_video_init() != 1) {
		g_failure = "no video driver for " + g_server->display();
		return;
	}
	PLT_pixel_format fmt;
	g_win = PLT_create_gl_window("tests", 0, 0, 1024, 768, 1, 0, &fmt);
	if (!g_win || !PLT_create_gl_context(g_win)) {
		g_failure = "no OpenGL window";
		// A window without a context is of no use, and a null g_win is what test_gl_window takes
		// for failure.
		g_win = nullptr;
		return;
	}
	// A software renderer raises the no-3-D-card notices: not the test's business.
	AlertCapture quiet(false);
	glExt.init_extensions();
}

}  // namespace

bool test_gl_window(std::string* why)
{
	if (!g_server) start_window();
	if (!g_win) {
		if (why) *why = g_failure;
		return false;
	}
	// The offset is what the address lacks to a multiple of 16: a remainder of 5 gives 11, and the
	// outer % 16 turns 16 into 0 for an aligned address.
	if (!scratch_array) scratch_array = scratch_array_storage + (16 - (uintptr_t)scratch_array_storage % 16) % 16;
	mnw.wind_px_dx = 1024, mnw.wind_px_dy = 768;
	ren.global_alpha = 1.0f;
	ren.monochrome = 0;
	ren.max_tex_units = 8;
	return true;
}

void reset_test_drawing()
{
	// All six settings differ between this call and the next, so whatever the cache held before,
	// the second call finds something to change in each.
	OGL_setstate(fog_true, 1, lit_true, al_blend_test, deR_true, deW_true);
	OGL_setstate(fog_fals, 0, lit_fals, al_none, deR_fals, deW_fals);
	TEX_reset_bind();
	OGL_pix_specs(0);
	OGL_nrml_colors();
	glClearColor(0, 0, 0, 1);
	glClear(GL_COLOR_BUFFER_BIT);
}

void reset_drawing_globals()
{
	if (!scratch_array) scratch_array = scratch_array_storage + (16 - (uintptr_t)scratch_array_storage % 16) % 16;
	mnw.wind_px_dx = 1024, mnw.wind_px_dy = 768;
	mnw.wind_off_x = mnw.wind_off_y = 0;
	mnw.layout_off_x = 0;
	mnw.crnt_wind = 0;
	ren.global_alpha = 1.0f;
	ren.monochrome = 0;
	ren.max_tex_units = 8;
	colr.lites[0] = colr.lites[1] = colr.lites[2] = 1.0f;
	OGL_setstate(fog_fals, 0, lit_fals, al_none, deR_fals, deW_fals);
}

const xvfb_server& test_gl_server()
{
	// g_server is set even when the window fails, so the reference is valid; display() is then
	// empty if no server came up.
	if (!g_server) start_window();
	return *g_server;
}

bool load_interface_atlas(std::string* why)
{
	mnw.tex_res_level = 5;  // the atlas loads at its full size
	glExt.max_tex_size = 2048;
	glExt.tex_clamp_avail = 1;
	// Four bytes a pixel. scratch_array must have been set already, by test_gl_window or
	// reset_drawing_globals.
	memcpy(scratch_array, t_interface_dat, (size_t)ins_art_interface_dx * ins_art_interface_dy * 4);
	scratch_dx = ins_art_interface_dx, scratch_dy = ins_art_interface_dy;
	int got = tman.load_texture(tex_fail_fatal, t_interface, 0x502, tex_load_now, "scratch_array:hardwired textures");
	if (got == t_interface) return true;
	if (why) *why = "load_texture gave " + std::to_string(got);
	return false;
}
