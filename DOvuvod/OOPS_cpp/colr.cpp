// The palette and the colour rule.
#include "OOPS_cpp/colr.h"

#include <cmath>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "OOPS_cpp/oglp.h"
#include "OGL/OGL_state.h"
#include "hl_types.h"
#include "platform/gl.h"

// Keeps a palette filled once at start-up, turns a slot number and an alpha into the OpenGL colour
// at draw time, and draws a vertical value scale from a separate 1000-entry spectrum. Slot 48 is a
// snapshot of the light levels, so set_lit_col has to run again after lites change. spectrum_init
// has to run before spectrum_plotscale, whose points are black until then.
colr_class colr;

namespace {

struct default_slot {
	int slot;
	float r, g, b;
};

// Slots missing here, such as 11, 12 and 48, stay black because the constructor zeroes rgb first.
const default_slot k_defaults[] = {
	{0, 1, 1, 1}, {1, 1, 0.2f, 0.2f}, {2, 1, 1, 0.2f}, {3, 0.7f, 0.7f, 0.7f}, {4, 0.8f, 0, 0},
	{5, 1, 1, 0}, {6, 0.3f, 0.3f, 0.3f}, {7, 0.2f, 0, 0}, {8, 1, 0.8f, 0.2f}, {9, 0.1f, 0.1f, 0.1f},
	{10, 0, 0.8f, 0}, {13, 0, 0.4f, 0}, {15, 0.4f, 0.4f, 1}, {17, 0, 0, 0.6f}, {18, 0.9f, 0.9f, 0.9f},
	{19, 0.8f, 0.1f, 0.1f}, {20, 0.9f, 0.9f, 1}, {21, 0.9f, 0.9f, 0.9f}, {22, 0.1f, 0.1f, 0.1f},
	{24, 1, 1, 0}, {26, 1, 1, 1}, {27, 1, 1, 1}, {28, 1, 1, 1}, {29, 1, 1, 0}, {31, 1, 1, 1},
	{32, 1, 1, 1}, {33, 1, 1, 1}, {49, 1, 1, 1}, {50, 0.4f, 1, 0.4f}, {51, 1, 0.4f, 0.4f},
	{52, 1, 1, 0.6f}, {53, 0.7f, 0.7f, 1}, {54, 1, 0.5f, 0}, {55, 0.8f, 0.8f, 0.8f}, {56, 0, 1, 0},
	{57, 1, 0.2f, 0.2f}, {58, 1, 1, 0.2f}, {59, 0.4f, 0.4f, 1}, {60, 0.5f, 0.3f, 0}, {61, 0.5f, 0.5f, 0.5f},
	{62, 0, 0.6f, 0}, {63, 0.6f, 0.2f, 0}, {64, 1, 1, 0}, {65, 0.2f, 0.2f, 0.8f}, {66, 1, 0.2f, 1},
	{67, 0.2f, 0.2f, 0.2f}, {68, 0, 0.2f, 0}, {69, 1, 0, 0}, {70, 0.6f, 0.6f, 0}, {71, 0.15f, 0.15f, 0.6f},
	{72, 0.49f, 0.43f, 0.24f}, {74, 0, 0.1f, 0}, {75, 1, 0, 1}, {76, 0, 1, 1}, {77, 0.44f, 0.53f, 0.54f},
	{84, 1, 0, 1}, {86, 1, 0, 1}, {87, 1, 1, 1}, {96, 0.5f, 0.5f, 0.4f}, {97, 1, 0.3f, 0},
	{98, 0.5f, 0.5f, 0.4f}, {99, 0.8f, 0.8f, 0.7f}, {100, 0, 0.6f, 0.2f}, {101, 1, 1, 0.9f},
};

// Anchors of the rainbow spectrum: red, orange, yellow, green, blue, violet.
const float roygbv_rgb_loc[6][3] = {
	{1, 0, 0}, {1, 0.32f, 0.08f}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {0.8f, 0, 0.8f},
};

// Lies above k_lit_max_slot on purpose: set_lit_col has already put the light in, and scaling
// again would turn 0.5 into 0.25.
const int k_lit_slot = 48;
const int k_lit_max_slot = 45;  // slots up to here follow the lighting factors

}  // namespace

colr_class::colr_class() :
	gamma{}, rgb{}, lites{}, pulse(0), spectrum_lo(0), spectrum_hi(0), spectrum_span(0), spectrum{}
{
	lites[0] = lites[1] = lites[2] = 1.0f;
	for (const default_slot& d : k_defaults) assign(d.slot, d.r, d.g, d.b);
	// An exponent below 1 lifts the middle tones and keeps the ends: 0 stays 0, 128 becomes 145,
	// 255 stays 255.
	for (int i = 0; i < 256; ++i)
		gamma[i] = (unsigned char)(int)(255.0f * powf(i / 255.0f, 0.8181818f) + 0.5f);
}

colr_class::~colr_class() {}

// The slot is not checked; callers must keep it within 0 to colr_slots - 1.
void colr_class::assign(int slot, float r, float g, float b)
{
	rgb[slot][0] = r;
	rgb[slot][1] = g;
	rgb[slot][2] = b;
}

void colr_class::set_lites_for_interface()
{
	// Only raises: 0.5 becomes 0.75, 0.9 stays. The negated test also replaces a NaN.
	for (float& l : lites)
		if (!(l > 0.75f)) l = 0.75f;
}

// The renderer block calls its two lower bounds lite_min_a (the floor) and lite_min_b (the
// alternative level).
void colr_class::set_lit_col(int col_type)
{
	float floor_lit = ren.lite_min_a, alt_lit = ren.lite_min_b;
	switch (col_type) {
	case 0:
		assign(k_lit_slot, std::fmax(lites[0], floor_lit), std::fmax(lites[1], floor_lit), std::fmax(lites[2], floor_lit));
		break;
	case 1: assign(k_lit_slot, floor_lit, floor_lit, floor_lit); break;
	case 2: assign(k_lit_slot, alt_lit, alt_lit, alt_lit); break;
	default: __VIDARU_alert(0, "bad col_type!", "", "", "", t_exit, "DOvuvod/OOPS_cpp/colr", 43);
	}
}

void colr_class::spectrum_init(int mode)
{
	if (mode < 0 || mode > 3) return;
	for (int i = 0; i < colr_spectrum_size; ++i) {
		float f = i / 1000.0f;
		float* e = spectrum[i];
		if (mode == 0) {
			// Five blends, each 0.2 wide, between neighbouring anchors. Entry 500 gives k = 2 and
			// w = 0.5, halfway from yellow to green: (0.5, 1, 0).
			int k = f < 0.2f ? 0 : f < 0.4f ? 1 : f < 0.6f ? 2 : f < 0.8f ? 3 : 4;
			float w = (f - 0.2f * k) * 5.0f;
			for (int c = 0; c < 3; ++c) e[c] = roygbv_rgb_loc[k][c] * (1 - w) + roygbv_rgb_loc[k + 1][c] * w;
		} else {
			e[0] = e[1] = e[2] = 0;
			// Modes 1, 2 and 3 ramp red, green or blue alone, from 0 to 0.999.
			e[mode - 1] = f;
		}
	}
}

// Spectrum entry of value v on a scale from lo to hi; a scale whose ends are equal takes entry 0.
static int spectrum_index(float v, float lo, float span)
{
	if (span == 0) return 0;
	// Also works for a falling scale: lo 10, hi 0, v 5 gives -5 / -10 * 1000 = 500.
	float n = (v - lo) / span * 1000.0f;
	// Catches NaN too; both bounds are applied before the cast, which is undefined for values an
	// int cannot hold.
	if (!(n > 0)) return 0;
	if (n > colr_spectrum_size - 1) return colr_spectrum_size - 1;
	return (int)n;
}

void colr_class::spectrum_plotscale(float x, float y, float lo, float hi, int decimals)
{
	spectrum_hi = hi;
	OGL_number(0, x + 4, y + 1000 - 4, hi, 5, decimals, charset_UI_diff_space);
	spectrum_lo = lo;
	OGL_number(0, x + 4, y - 4, lo, 5, decimals, charset_UI_diff_space);
	spectrum_span = hi - lo;

	OGL_setstate(fog_fals, 0, lit_fals, al_blend, deR_fals, deW_fals);
	glPointSize(4);
	glBegin(GL_POINTS);
	float vmin = std::fmin(lo, hi), vmax = std::fmax(lo, hi);
	for (int i = 0; i < colr_spectrum_size; i += 4) {
		float v = lo + (hi - lo) / 999.0f * i;
		// Rounding may carry v just past an end; vmin and vmax are sorted so this holds when hi is
		// below lo.
		v = std::fmin(std::fmax(v, vmin), vmax);
		glColor3fv(spectrum[spectrum_index(v, lo, spectrum_span)]);  // raw, not through the colour rule
		glVertex2f(x, y + i);
	}
	glEnd();
	glPointSize(1);
}

void OGL_setcolor(int slot, float alpha)
{
	// A copy, so that lighting and monochrome leave the palette itself unchanged.
	float c[3] = {colr.rgb[slot][0], colr.rgb[slot][1], colr.rgb[slot][2]};
	if (slot <= k_lit_max_slot)
		for (int i = 0; i < 3; ++i) c[i] *= colr.lites[i];
	float a = alpha * ren.global_alpha;
	if (ren.monochrome) {
		// The channels are summed, not averaged: (0.2, 0.3, 0.1) gives green 0.6, white is capped
		// at 1, and black still gets 0.01.
		float s = c[0] + c[1] + c[2];
		s = s < 0.01f ? 0.01f : (s > 1.0f ? 1.0f : s);
		c[0] = 0, c[1] = s, c[2] = 0;
	}
	// Compared in double: the float nearest 0.99 lies just above it, so 0.99 draws opaque.
	if ((double)a > 0.99)
		glColor3f(c[0], c[1], c[2]);
	else
		glColor4f(c[0], c[1], c[2], a);
}
