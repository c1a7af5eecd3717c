// The widget tests' frame: a 1024 x 768 main window with no mouse and no focus, the OpenGL
// calls recorded, and helpers to click, let go and start the next frame with keys.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "GenC/hl_globals.h"
#include "OOPS_cpp/butn.h"
#include "OOPS_cpp/colr.h"
#include "OOPS_cpp/tman.h"
#include "TEX/TEX_bind.h"
#include "hl_types.h"
#include "support/gl_recorder.h"
#include "support/placeholder_atlases.h"

extern int active_popup_code, select_popup_code, popup_menu_select;

// Unnamed, as the tests that use it: quad_t would meet the C library's own at file scope.
namespace {

struct quad_t {
	double x0, y0, x1, y1;  // screen
	double u0, v0, u1, v1;  // atlas pixels (texture coordinate x 512)
};

// The quads of the n-th GL_QUADS batch (0: the first, a frame's pieces).
inline std::vector<quad_t> batch_quads(const gl_recorder& rec, size_t n, double scale = 512)
{
	std::vector<quad_t> out;
	bool in = false;
	std::vector<std::vector<double>> st, xy;
	for (const gl_call& c : rec.calls) {
		if (c.name == "glBegin" && n-- == 0) in = true;
		if (c.name == "glEnd" && in) break;
		if (!in) continue;
		if (c.name == "glTexCoord2f") st.push_back(c.args);
		if (c.name == "glVertex2f") xy.push_back(c.args);
	}
	for (size_t i = 0; i + 3 < xy.size(); i += 4)
		out.push_back({xy[i][0], xy[i][1], xy[i + 2][0], xy[i + 2][1], st[i][0] * scale, st[i][1] * scale,
			st[i + 2][0] * scale, st[i + 2][1] * scale});
	return out;
}

inline std::vector<quad_t> first_batch(const gl_recorder& rec, double scale = 512)
{
	return batch_quads(rec, 0, scale);
}

// A frame's input in the main window of a 1024 x 768 screen, no mouse, no focus.
class Widgets : public ::testing::Test {
protected:
	void SetUp() override
	{
		mnw.wind_px_dx = 1024, mnw.wind_px_dy = 768;
		mnw.wind_off_x = mnw.wind_off_y = 0;
		mnw.wind_dx = 1024, mnw.wind_dy = 768;
		mnw.crnt_wind = 0;
		mnw.menu_open = -1;
		mnw.mouse_down = mnw.mouse_held = mnw.mouse_held_long = 0;
		mnw.mouse_x = mnw.mouse_y = -1000;
		ren.global_alpha = 1.0f;
		colr.lites[0] = colr.lites[1] = colr.lites[2] = 1.0f;
		stls.help_str.clear();
		active_popup_code = select_popup_code = popup_menu_select = 0;
		BTN_reset_widgets();
		load_placeholder_atlases();
		TEX_reset_bind();
		rec.clear();
	}
	void TearDown() override
	{
		BTN_unfocus_any();
		BTN_begin_focus_ring();
		mnw.menu_open = -1;
	}
	void click(float x, float y)
	{
		mnw.mouse_x = x, mnw.mouse_y = y;
		mnw.mouse_down = mnw.mouse_held = 1;
	}
	void release() { mnw.mouse_down = mnw.mouse_held = 0; }
	// The start of the next frame: this frame's keys go to the ring of the widgets drawn in
	// the last one, then the ring is rebuilt by the widgets drawn in this one.
	struct key {
		int ch, vkey;
	};
	void next_frame(std::initializer_list<key> keys = {})
	{
		mnw.mouse_down = mnw.mouse_held = 0;
		for (const key& k : keys) BTN_dispatch_to_focus(k.ch, k.vkey, 8);
		BTN_begin_focus_ring();
	}
	gl_recorder rec;
};

}  // namespace
