// Frames and panels cut from the interface atlas: sprites, strips (frame0,
// frame1), nine-slice boxes (frame2), dialog backgrounds and panes, close
// boxes, tabs and the heading dial.
#include <cmath>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "GenC/hl_mnw.h"
#include "OGL/OGL_state.h"
#include "OOPS_cpp/butn.h"
#include "OOPS_cpp/colr.h"
#include "OOPS_cpp/oglp.h"
#include "OOPS_cpp/tman.h"
#include "hl_types.h"
#include "platform/gl.h"

#define BUTN_SRC "DOvuvod/OOPS_cpp/butn"

namespace {

const int t_interface_ref = 388;
const int t_installer_ref = 389;

// Nearest whole number, halves away from zero.
float snap(float v) { return std::round(v); }

// One piece of a strip or box along one axis: screen span and atlas span.
struct piece {
	float s0, s1;  // screen, relative to the start edge
	float a0, a1;  // atlas, relative to the sprite's origin
};

// Covers a length L with a strip sprite of caps A and middle A..M (B = M + A).
std::vector<piece> strip_pieces(float L, float A, float M, float B)
{
	std::vector<piece> out;
	const float P = M - A;
	if (P <= 0) return out;
	const int n = int((L - 2 * A) / P) + 1;
	if (n < -1) return out;
	for (int i = -1; i <= n; ++i) {
		if (i == n) {
			out.push_back({L - A, L, M, B});
		} else if (i == -1) {
			out.push_back({0, A, 0, A});
		} else {
			piece p{A + i * P, A + (i + 1) * P, A, M};
			if (p.s1 > L - A) {
				p.s1 = L - A;
				const float r = p.s1 - p.s0;
				p.a1 = M != 0 ? std::fmin(std::fmax(A + (M - A) * r / M, A), M) : (A + M) / 2;
			}
			out.push_back(p);
		}
	}
	return out;
}

// Pieces of one axis of a box: caps c0 and c1 of a sprite of size S.
std::vector<piece> box_pieces(float L, int n, float c0, float c1, float S)
{
	std::vector<piece> out;
	const float period = S - c0 - c1;
	for (int i = -1; i <= n; ++i) {
		if (i == n) {
			out.push_back({L - c1, L, S - c1, S});
		} else if (i == -1) {
			out.push_back({0, c0, 0, c0});
		} else {
			piece p{c0 + i * period, c0 + (i + 1) * period, c0, S - c1};
			if (p.s1 > L - c1) {
				p.s1 = L - c1;
				const float len = p.s1 - p.s0;
				p.a1 = period != 0 ? std::fmin(std::fmax(c0 + len, c0), S - c1) : (c0 + S - c1) / 2;
			}
			out.push_back(p);
		}
	}
	return out;
}

// State, texture and colour of every frame; opens the quad batch.
void begin_frame(int tex_ref, int colour_slot)
{
	OGL_setstate(fog_fals, 1, lit_fals, al_blend, deR_fals, deW_fals);
	tman.bind_ref(tex_ref, 0, 0);
	OGL_setcolor(colour_slot, 1.0f);
	glBegin(GL_QUADS);
}

// One quad from screen box x0..x1, y0..y1 with atlas box u0..u1, v0..v1 (pixels / scale).
void quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, float scale)
{
	const float ox = mnw.wind_off_x, oy = mnw.wind_off_y;
	glTexCoord2f(u0 / scale, v0 / scale);
	glVertex2f(x0 + ox, y0 + oy);
	glTexCoord2f(u0 / scale, v1 / scale);
	glVertex2f(x0 + ox, y1 + oy);
	glTexCoord2f(u1 / scale, v1 / scale);
	glVertex2f(x1 + ox, y1 + oy);
	glTexCoord2f(u1 / scale, v0 / scale);
	glVertex2f(x1 + ox, y0 + oy);
}

// An 18x18 close box over x0..x0+18 at the dialog's top; 1 when this frame's click is on it.
int close_box(float x0, int lit)
{
	const float y0 = mnw.wind_dy - 19, v0 = lit ? 197.0f : 178.0f;
	OGL_2dquad(t_interface_ref, 0, 1.0f, x0, y0, 120 / 512.0f, v0 / 512.0f, x0, y0 + 18, 120 / 512.0f,
		(v0 + 18) / 512.0f, x0 + 18, y0 + 18, 138 / 512.0f, (v0 + 18) / 512.0f, x0 + 18, y0, 138 / 512.0f,
		v0 / 512.0f, 1, al_blend);
	return mnw.mouse_down && mnw.mouse_x >= x0 && mnw.mouse_x <= x0 + 18 && mnw.mouse_y >= y0 &&
		mnw.mouse_y <= y0 + 18;
}

struct strip_style {
	float u, v, H, A, M, B, extra, shift;
};

const strip_style* frame1_style(int style)
{
	static const strip_style table[11] = {
		{1, 487, 26, 10, 90, 100, 0, -3},    // 0 menu bar
		{102, 487, 26, 20, 80, 100, 0, -3},  // 1 title bar inside a dialog
		{304, 486, 26, 10, 42, 52, 0, 0},    // 2 push button
		{304, 459, 26, 10, 42, 52, 0, 0},    // 3 push button pressed
		{112, 161, 16, 10, 18, 28, 0, 0},    // 4 progress trough
		{83, 161, 16, 10, 18, 28, 0, 0},     // 5 progress fill
		{0, 0, 0, 0, 0, 0, 0, 0},            // 6 vertical only
		{240, 242, 24, 10, 55, 65, 0, 0},    // 7 slider track
		{289, 219, 16, 7, 9, 16, 0, 0},      // 8 slider fill
		{262, 133, 26, 10, 41, 51, 4, 0},    // 9 field box
		{357, 488, 24, 26, 42, 68, 4, 0},    // 10 pop-up list box
	};
	if (style < 0 || style > 10 || style == 6) return nullptr;
	return &table[style];
}

struct box_style {
	int tex;
	float u, v, S, C, Cb, Ct, ox, ob, ot;
	int title_col;
};

const box_style* frame2_style(int style)
{
	static const box_style table[10] = {
		{388, 1, 358, 100, 35, 30, 30, 9, 14, 4, 40},
		{388, 102, 358, 100, 35, 30, 30, 9, 14, 4, 43},
		{388, 203, 358, 100, 35, 30, 30, 9, 14, 4, 43},
		{388, 304, 358, 100, 35, 30, 30, 9, 14, 4, 43},
		{388, 405, 358, 100, 35, 30, 30, 9, 14, 4, 47},
		{388, 1, 289, 68, 68 * 0.35f, 68 * 0.3f, 68 * 0.3f, 2, 2, 2, 43},
		{388, 70, 315, 42, 20, 26, 14, 8, 13, 2, 43},
		{388, 113, 315, 42, 42 * 0.35f, 42 * 0.3f, 42 * 0.3f, 8, 13, 2, 43},
		{388, 440, 12, 44, 44 * 0.35f, 44 * 0.3f, 44 * 0.3f, 6, 9, 4, 43},
		{389, 774, 78, 41, 41 * 0.35f, 41 * 0.3f, 41 * 0.3f, 1, 1, 1, 43},
	};
	if (style < 11 || style > 20) return nullptr;
	return &table[style - 11];
}

}  // namespace

int BTN_text_dx(const std::string& text) { return OGL_text_width(text); }

void BTN_util_element(float x, float y, float au, float av, float hw, float hh, int colour_slot)
{
	const float s = 512.0f;
	OGL_2dquad(t_interface_ref, colour_slot, 1.0f, x - hw, y - hh, (au - hw) / s, (av - hh) / s, x - hw, y + hh,
		(au - hw) / s, (av + hh) / s, x + hw, y + hh, (au + hw) / s, (av + hh) / s, x + hw, y - hh,
		(au + hw) / s, (av - hh) / s, 1, al_blend);
}

void BTN_frame0(int style, float x, float y, float h)
{
	if (style != 6) __VIDARU_alert(0, "Bad BTN_frame0 call!", "", "", "", t_exit, BUTN_SRC, __LINE__);
	if (x != snap(x)) __VIDARU_alert(0, "BTN_frame0 non-int x_center!", "", "", "", t_exit, BUTN_SRC, __LINE__);
	if (y != snap(y)) __VIDARU_alert(0, "BTN_frame0 non-int y_center!", "", "", "", t_exit, BUTN_SRC, __LINE__);
	const float L = 2 * snap(h / 2) + 8, y0 = y - L / 2;
	begin_frame(t_interface_ref, 0);
	for (const piece& p : strip_pieces(L, 10, 30, 40))
		quad(x - 10, y0 + p.s0, x + 10, y0 + p.s1, 102, 248 + p.a0, 122, 248 + p.a1, 512);
	glEnd();
}

void BTN_frame1(int style, float x, float y, float w, int colour_slot)
{
	const strip_style* st = frame1_style(style);
	if (!st) {
		__VIDARU_alert(0, "Bad BTN_frame1 call!", "", "", "", t_exit, BUTN_SRC, __LINE__);
		return;
	}
	x = snap(x);
	const float L = st->extra + 2 * snap(w / 2);
	y += st->shift;
	const float x0 = x - L / 2;
	begin_frame(t_interface_ref, colour_slot);
	for (const piece& p : strip_pieces(L, st->A, st->M, st->B))
		quad(x0 + p.s0, y - st->H / 2, x0 + p.s1, y + st->H / 2, st->u + p.a0, st->v, st->u + p.a1,
			st->v + st->H, 512);
	glEnd();
}

void BTN_frame2(int style, float x, float y, float w, float h, std::string title)
{
	float xt = x + 10, yt = y + h - 16;
	if (style != 20) {
		xt = x + w / 2 - BTN_text_dx(title) / 2.0f;
		yt = y + h - (style == 11 ? 13 : 16);
	}
	const box_style* st = frame2_style(style);
	if (!st) {
		__VIDARU_alert(0, "Bad BTN_frame2 call!", "", "", title, t_exit, BUTN_SRC, __LINE__);
		return;
	}
	const float X0 = x - st->ox, W = w + 2 * st->ox, Y0 = y - st->ob, H = h + st->ob + st->ot;
	const float Pc = st->S - 2 * st->C, Pr = st->S - st->Ct - st->Cb;
	const int nc = Pc > 0 ? int((W - 2 * st->C) / Pc) + 1 : 0;
	int nr = Pr > 0 ? int((H - st->Cb - st->Ct) / Pr) : 0;
	nr = nr <= 0 ? 1 : nr + 1;
	const float scale = st->tex == t_installer_ref ? 1024.0f : 512.0f;

	begin_frame(st->tex, 0);
	if (nc >= -1) {
		const std::vector<piece> rows = box_pieces(H, nr, st->Cb, st->Ct, st->S);
		const std::vector<piece> cols = box_pieces(W, nc, st->C, st->C, st->S);
		for (const piece& r : rows)
			for (const piece& c : cols)
				quad(X0 + c.s0, Y0 + r.s0, X0 + c.s1, Y0 + r.s1, st->u + c.a0, st->v + r.a0, st->u + c.a1,
					st->v + r.a1, scale);
	}
	glEnd();

	OGL_string(st->title_col, xt, yt, title, 9999, 100, 0);
	const int w_code = mnw.crnt_wind;
	if (style == 11 && w_code != wind_main && !wind_alert_or_file(w_code)) {
		if (!close_box(7, 0)) close_box(mnw.wind_dx - 25, 0);
	}
}

void BTN_fillwin(int with_close_boxes, int inner)
{
	BTN_frame2(with_close_boxes ? 11 : 12, 0, 0, mnw.wind_dx, mnw.wind_dy, stls.wind_title);
	if (inner == 1)
		BTN_frame1(1, mnw.wind_dx / 2, mnw.wind_dy - 50, mnw.wind_dx, 0);
	else if (inner != 21)
		BTN_frame2(inner, 10, 10, mnw.wind_dx - 20, mnw.wind_dy - 40, "");
}

void BTN_subwin(float top_margin, int style, float x, float y, float w, float h, std::string title,
	float* next_x, float* next_y)
{
	if (x < 0) x = 10;
	if (y < 0) y = 10;
	if (w < 0) w = mnw.wind_dx - 10 - x;
	if (h < 0) h = mnw.wind_dy - 28 - y - top_margin;
	BTN_frame2(style, x, y, w, h, title);
	if (next_x) *next_x = x + w + 10;
	if (next_y) *next_y = y + h + 10;
}

int BTN_zap_boxes(int lit)
{
	if (close_box(7, lit)) return 1;
	return close_box(mnw.wind_dx - 25, lit);
}

int BTN_tab(int column, int row, int* value, int n, std::string label)
{
	const float X = 88.0f * column + 53, Y = mnw.wind_dy - 38 - 32.0f * row;
	int hit = 0;
	if (mnw.mouse_down && mnw.mouse_x >= X - 50 && mnw.mouse_x <= X + 40 && mnw.mouse_y >= Y - 13 &&
		mnw.mouse_y <= Y + 13) {
		*value = n;
		hit = 1;
	}
	const bool sel = *value == n;
	const float v0 = sel ? 486.0f : 459.0f, s = 512.0f;
	OGL_2dquad(t_interface_ref, 0, 1.0f, X - 49, Y - 13, 204 / s, v0 / s, X - 49, Y + 13, 204 / s, (v0 + 26) / s,
		X + 49, Y + 13, 302 / s, (v0 + 26) / s, X + 49, Y - 13, 302 / s, v0 / s, 1, al_blend);
	OGL_string(sel ? 41 : 42, X - 40, Y - 4, label, 9999, 100, 0);
	return hit;
}

void plot_dir(float x, float y, float* heading, int style)
{
	const float s = 512.0f, nv = style == 0 ? 315.0f : 272.0f;
	glPushMatrix();
	glTranslatef(x + mnw.wind_off_x, y + mnw.wind_off_y, 0);
	glRotatef(-*heading, 0, 0, 1);
	// The matrix carries the dialog offset already.
	const float ox = mnw.wind_off_x, oy = mnw.wind_off_y;
	OGL_2dquad(t_interface_ref, 0, 1.0f, -5 - ox, -21 - oy, 156 / s, nv / s, -5 - ox, 21 - oy, 156 / s,
		(nv + 42) / s, 5 - ox, 21 - oy, 166 / s, (nv + 42) / s, 5 - ox, -21 - oy, 166 / s, nv / s, 1, al_blend);
	glPopMatrix();
	OGL_2dquad(t_interface_ref, 0, 1.0f, x - 28, y - 29, 178 / s, 160 / s, x - 28, y + 29, 178 / s, 218 / s,
		x + 28, y + 29, 234 / s, 218 / s, x + 28, y - 29, 234 / s, 160 / s, 1, al_blend);
	OGL_number(45, x - 14, y - 2, *heading, 3, 0, 102);
	if (mnw.mouse_held && std::fabs(mnw.mouse_x - x) <= 30 && std::fabs(mnw.mouse_y - y) <= 30) {
		float h = std::atan2(mnw.mouse_x - x, mnw.mouse_y - y) * 180.0f / 3.14159265f;
		if (h < 0) h += 360;
		if (h > 360) h -= 360;
		*heading = h;
	}
}
