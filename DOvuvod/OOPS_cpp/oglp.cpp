// The 2-D drawing layer.
//   view and frame .... OGL_viewport, OGL_screensize, OGL_pix_specs, OGL_sbuff, blend functions, scissors
//   shapes ............ OGL_line, OGL_fillrect, OGL_framerect, OGL_plot_back_col, OGL_grayrect
//   textured quads .... OGL_2dquad, OGL_2dquad_d
//   text .............. char_dx_table, OGL_text_width, OGL_text_fit_head/_tail, OGL_text_cut,
//                       OGL_is_break, OGL_strtex, str_one_line, OGL_string, OGL_wrap_lines, OGL_number,
//                       OGL_gray_string, OGL_boxed_string
#include "OOPS_cpp/oglp.h"

#include <algorithm>
#include <cmath>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "GenC/hl_mnw.h"
#include "OGL/OGL_camera.h"
#include "OGL/OGL_char.h"
#include "OGL/OGL_glyphs.h"
#include "OGL/OGL_state.h"
#include "OOPS_cpp/colr.h"
#include "OOPS_cpp/butn.h"
#include "OOPS_cpp/tman.h"
#include "hl_types.h"
#include "platform/gl.h"
#include "platform/window.h"
#include "OOPS_cpp/xtim.h"

// Draws flat shapes, textured quads and bitmap-font text with immediate-mode OpenGL, and sets the
// projection, viewport and scissor box around them. Sizes, scale and the current dialog's offset
// come from mnw; OGL_pix_specs derives the layout values from the window's pixel size, so it has
// to run again when that size changes. The drawing calls set state, colour and texture before
// glBegin, because GL refuses such changes until glEnd. Text passes from OGL_string, by way of
// OGL_wrap_lines when it wraps, to str_one_line, which gets texture and step from OGL_strtex.
// Measuring, cutting and wrapping text make no GL calls.
static const char* const k_src = "DOvuvod/OOPS_cpp/oglp";

oglp_class oglp = {1.0f};

// ---------------------------------------------------------------- view and frame

void OGL_viewport(int mode, float l, float vx1, float b, float vy1, float r, float vx2, float near_d, float t,
	float vy2, float far_d, float zoom, int keep_aspect)
{
	// Mode 2 replaces the caller's rectangle and bounds with the whole window and the ortho bounds
	// in mnw, so only zoom and keep_aspect still count.
	if (mode == 2) {
		l = mnw.ortho_left, b = mnw.ortho_bottom, r = mnw.ortho_right, t = mnw.ortho_top;
		vx1 = 0, vy1 = 0, vx2 = (float)mnw.wind_px_dx, vy2 = (float)mnw.wind_px_dy;
	} else if (mode == 3) {
		// In mode 3 the bounds are given as at distance 1 and scaled to the near plane here, so
		// changing near_d leaves the field of view alone. The viewport corners are in UI units and
		// become pixels through ui_scale.
		l *= near_d, b *= near_d, r *= near_d, t *= near_d;
		const float s = mnw.ui_scale;
		vx1 *= s, vy1 *= s, vx2 *= s, vy2 *= s;
	}
	const float width = vx2 - vx1, height = vy2 - vy1;
	// Only the vertical bounds are adapted: an 800 x 600 viewport multiplies b and t by 0.75,
	// which keeps squares square. The width test prevents a division by zero.
	if (keep_aspect && width != 0.0f) {
		b *= height / width;
		t *= height / width;
	}
	glMatrixMode(GL_PROJECTION);
	glLoadIdentity();
	if (mode == 2) xcam.SetupOrtho(l / zoom, r / zoom, b / zoom, t / zoom, -1, 1);
	if (mode == 3) xcam.SetupFrustum(l / zoom, r / zoom, b / zoom, t / zoom, near_d, far_d);
	glViewport((int)vx1, (int)vy1, (int)width, (int)height);
	xcam.Identity();
	// Selected again so that the load reaches the projection stack whatever matrix mode the xcam
	// calls left current.
	glMatrixMode(GL_PROJECTION);
	glLoadMatrixd(xcam.projection);
	glMatrixMode(GL_MODELVIEW);
	glLoadMatrixd(xcam.modelview);
	// GL's modelview has just been loaded from xcam.modelview, so the two agree here.
	xcam.reread_modelview = 0;
}

// Moves the viewport alone and leaves both matrices as they are, unlike OGL_viewport. Modes 2 and
// 3 choose the rectangle as they do there; with another mode the corners are taken as pixels.
void OGL_screensize(int mode, float x1, float y1, float x2, float y2)
{
	if (mode == 2) {
		x1 = 0, y1 = 0, x2 = (float)mnw.wind_px_dx, y2 = (float)mnw.wind_px_dy;
	} else if (mode == 3) {
		const float s = mnw.ui_scale;
		x1 *= s, y1 *= s, x2 *= s, y2 *= s;
	}
	glViewport((int)x1, (int)y1, (int)(x2 - x1), (int)(y2 - y1));
}

void OGL_pix_specs(int)
{
	mnw.ui_scale = 1.0f;
	mnw.ui_scale_alt = 1.0f;
	mnw.ortho_left = 0.0f;
	mnw.ortho_bottom = 0.0f;
	mnw.ortho_right = (float)mnw.wind_px_dx;
	mnw.ortho_top = (float)mnw.wind_px_dy;
	// The layout is based on 1024 x 768: spare height goes below it and spare width is halved to
	// centre it. A 1920 x 1080 window gives offsets of 448 and 312, a smaller window gives 0
	// instead of a negative offset.
	mnw.layout_off_y = std::max(0.0f, (float)(mnw.wind_px_dy - 768));
	mnw.layout_off_x = std::max(0.0f, (float)(mnw.wind_px_dx - 1024) * 0.5f);
	if (mnw.crnt_wind == wind_none) mnw.layout_off_x = 0.0f;
	mnw.layout_ctr_x = (float)mnw.wind_px_dx * 0.5f;
	mnw.layout_ctr_y = 384.0f;
	// Has to come last, since mode 2 reads the ortho bounds set above. The zeros are ignored in
	// that mode, but zoom must be 1 because the bounds are divided by it.
	if (mnw.crnt_wind >= wind_main) OGL_viewport(2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 0);
}

void OGL_sbuff()
{
	if (ren.monochrome)
		glColor4f(0.0f, 1.0f, 0.0f, ren.global_alpha);
	else
		glColor4f(1.0f, 1.0f, 1.0f, ren.global_alpha);
	xtim.profile_chart("sb1", 0);
	PLT_swap_buffers();
	xtim.profile_chart("sb2", 0);
}

void OGL_nrml_colors() { glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); }

// Additive: the source, weighted by its alpha, is added to what is there, so overlapping shapes
// brighten and black adds nothing.
void OGL_glow_colors() { glBlendFunc(GL_SRC_ALPHA, GL_ONE); }

// The scissor box is in window pixels and ignores the matrices, so dialog offset and ui_scale are
// applied by hand. There is one box, not a stack: a second call replaces the first, and
// OGL_scissors_end turns clipping off altogether.
void OGL_scissors(float x, float y, float w, float h)
{
	const float xs = x + mnw.wind_off_x, ys = y + mnw.wind_off_y, s = mnw.ui_scale;
	const float dw = (xs + w) * s - xs * s, dh = (ys + h) * s - ys * s;
	glEnable(GL_SCISSOR_TEST);
	// A negative size would make glScissor fail and keep the previous box; clamped to 0 it clips
	// everything away.
	glScissor((int)(xs * s), (int)(ys * s), dw > 0 ? (int)dw : 0, dh > 0 ? (int)dh : 0);
}

void OGL_scissors_end() { glDisable(GL_SCISSOR_TEST); }

namespace {

void flat_state() { OGL_setstate(fog_fals, 0, lit_fals, al_blend, deR_fals, deW_fals); }

}  // namespace

// ---------------------------------------------------------------- shapes

void OGL_line(int colour, float alpha, float x1, float y1, float x2, float y2)
{
	flat_state();
	OGL_setcolor(colour, alpha);
	// The half unit puts the line on pixel centres; on whole coordinates it would run along the
	// border between two pixels.
	const float dx = mnw.wind_off_x + 0.5f, dy = mnw.wind_off_y + 0.5f;
	glBegin(GL_LINES);
	glVertex2f(x1 + dx, y1 + dy);
	glVertex2f(x2 + dx, y2 + dy);
	glEnd();
}

void OGL_fillrect(int colour, float alpha, float x, float y, float w, float h)
{
	flat_state();
	OGL_setcolor(colour, alpha);
	// No half unit here: the edges of a filled area belong on pixel borders, so x = 10 with w = 5
	// fills pixels 10 to 14.
	x += mnw.wind_off_x, y += mnw.wind_off_y;
	glBegin(GL_QUADS);
	glVertex2f(x, y);
	glVertex2f(x, y + h);
	glVertex2f(x + w, y + h);
	glVertex2f(x + w, y);
	glEnd();
}

void OGL_framerect(int colour, float alpha, float x, float y, float w, float h)
{
	flat_state();
	OGL_setcolor(colour, alpha);
	// The loop runs through pixel centres from x to x + w inclusive, so a frame reaches one pixel
	// further right and up than OGL_fillrect with the same numbers.
	x += mnw.wind_off_x + 0.5f, y += mnw.wind_off_y + 0.5f;
	glBegin(GL_LINE_LOOP);
	glVertex2f(x, y);
	glVertex2f(x, y + h);
	glVertex2f(x + w, y + h);
	glVertex2f(x + w, y);
	glEnd();
}

void OGL_plot_back_col()
{
	// The negated offsets cancel the ones OGL_fillrect adds, so the fill covers the window
	// wherever the current dialog lies.
	OGL_fillrect(34, 1.0f, -mnw.wind_off_x, -mnw.wind_off_y, (float)mnw.wind_px_dx, (float)mnw.wind_px_dy);
}

void OGL_grayrect(float x1, float y1, float x2, float y2, float alpha)
{
	flat_state();
	OGL_setcolor(12, alpha);
	const float dx = mnw.wind_off_x, dy = mnw.wind_off_y;
	glBegin(GL_QUADS);
	glVertex2f(x1 + dx, y1 + dy);
	glVertex2f(x1 + dx, y2 + dy);
	glVertex2f(x2 + dx, y2 + dy);
	glVertex2f(x2 + dx, y1 + dy);
	glEnd();
}

// ---------------------------------------------------------------- textured quads

void OGL_2dquad(int tex_ref, int colour, float alpha, float x1, float y1, float s1, float t1, float x2, float y2,
	float s2, float t2, float x3, float y3, float s3, float t3, float x4, float y4, float s4, float t4,
	int tex_units, int alpha_mode)
{
	OGL_setstate(fog_fals, tex_units, lit_fals, alpha_mode, deR_fals, deW_fals);
	if (tex_ref > 0) tman.bind_ref(tex_ref, 0, tex_ref == 414 ? 17 : 0);
	OGL_setcolor(colour, alpha);
	const float dx = mnw.wind_off_x, dy = mnw.wind_off_y;
	glBegin(GL_QUADS);
	glTexCoord2f(s1, t1);
	glVertex2f(x1 + dx, y1 + dy);
	glTexCoord2f(s2, t2);
	glVertex2f(x2 + dx, y2 + dy);
	glTexCoord2f(s3, t3);
	glVertex2f(x3 + dx, y3 + dy);
	glTexCoord2f(s4, t4);
	glVertex2f(x4 + dx, y4 + dy);
	glEnd();
}

// The upright case of OGL_2dquad: (s, t) belongs to the bottom-left corner, and ds and dt are
// spans, not end values. A negative span mirrors the picture.
void OGL_2dquad_d(int tex_ref, int colour, float alpha, float x, float y, float s, float t, float w, float h,
	float ds, float dt, int alpha_mode)
{
	OGL_setstate(fog_fals, 1, lit_fals, alpha_mode, deR_fals, deW_fals);
	if (tex_ref > 0) tman.bind_ref(tex_ref, 0, 0);
	OGL_setcolor(colour, alpha);
	x += mnw.wind_off_x, y += mnw.wind_off_y;
	glBegin(GL_QUADS);
	glTexCoord2f(s, t);
	glVertex2f(x, y);
	glTexCoord2f(s, t + dt);
	glVertex2f(x, y + h);
	glTexCoord2f(s + ds, t + dt);
	glVertex2f(x + w, y + h);
	glTexCoord2f(s + ds, t);
	glVertex2f(x + w, y);
	glEnd();
}

// ---------------------------------------------------------------- text

namespace {

// Built at compile time, so that no static initialiser can read it empty.
constexpr std::array<int, 256> make_dx_table()
{
	std::array<int, 256> dx{};
	// The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
	// end.
	for (int c = 0; c < 256; ++c) dx[c] = glyph_grid::advance((std::uint8_t)c);
	return dx;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
float round_away(float v) { return std::round(v); }

// The glyph code of a byte: the interface fonts take it as a signed char (their table maps the
// negative values to the Latin-1 glyphs), font 103 numbers its cells from 0 to 255.
int glyph_code(unsigned char c, int font) { return font == charset_UI_menus_KOR ? (int)c : (int)(signed char)c; }

// The pen's step after one byte.
float advance_of(unsigned char c, int fixed_advance)
{
	return fixed_advance ? (float)fixed_advance : (float)char_dx_table[c];
}

}  // namespace

// A constexpr object would normally be local to its file; the extern declaration in the header
// gives it the external linkage other files need to use it.
constexpr std::array<int, 256> char_dx_table = make_dx_table();

bool OGL_is_break(char c) { return c == ' ' || c == '-' || c == '/'; }

int OGL_text_width(const std::string& text)
{
	int w = 0;
	// Read as unsigned char because a byte above 127 could otherwise become a negative index into
	// the table.
	for (unsigned char c : text) w += char_dx_table[c];
	return w;
}

// Bytes that fit in width, counted from the text's start or from its end.
static size_t text_fit(const std::string& text, float width, bool from_end)
{
	int w = 0;
	size_t n = 0;
	for (; n < text.size(); ++n) {
		w += char_dx_table[(unsigned char)text[from_end ? text.size() - 1 - n : n]];
		// Stops before the byte that would pass width: with advances of 6, 6 and 6 and a width of
		// 13 the result is 2. A negative width gives 0.
		if ((float)w > width) break;
	}
	return n;
}

size_t OGL_text_fit_head(const std::string& text, float width)
{
	return text_fit(text, width, false);
}

size_t OGL_text_fit_tail(const std::string& text, float width)
{
	return text_fit(text, width, true);
}

std::string OGL_text_cut(const std::string& text, float width, int keep)
{
	if ((float)OGL_text_width(text) <= width) return text;
	const std::string dots = "...";
	const float room = width - (float)OGL_text_width(dots);
	// Too narrow even for the three dots, so as many dots as fit are returned and no text.
	if (room < 0) return dots.substr(0, OGL_text_fit_head(dots, width));
	if (keep == text_keep_start) return text.substr(0, OGL_text_fit_head(text, room)) + dots;
	if (keep == text_keep_end) return dots + text.substr(text.size() - OGL_text_fit_tail(text, room));
	// The file's name, from its '/' on, whole when it fits beside a bit of the start.
	const size_t slash = text.rfind('/');
	// A '/' in first place would make the whole text the tail, so that case goes to the middle
	// cut.
	if (slash != std::string::npos && slash > 0) {
		const std::string tail = text.substr(slash);
		const float tail_w = (float)OGL_text_width(tail);
		// The tail is served first and the start gets the rest: with width 100, dots of 9 and a
		// tail of 50, room is 91 and the start may take 41.
		if (tail_w <= room)
			return text.substr(0, OGL_text_fit_head(text.substr(0, slash), room - tail_w)) + dots + tail;
	}
	// The start gets at most half the room, and the end gets all that is then left, including what
	// the start could not use. Together they stay within room, which is less than the text's
	// width, so the two pieces cannot overlap.
	const std::string head = text.substr(0, OGL_text_fit_head(text, room / 2));
	const float left = room - (float)OGL_text_width(head);
	return head + dots + text.substr(text.size() - OGL_text_fit_tail(text, left));
}

// Prepares state, colour and texture for a font and returns the pen's step per byte, where 0 means
// that char_dx_table decides. Has to be called outside glBegin and glEnd.
int OGL_strtex(int font, int colour, float* s0, float* t0, float* cell_w, float* cell_h)
{
	int texture, advance;
	float w, h;
	switch (font) {
	case charset_UI_diff_space:
		texture = t_interface, advance = 0, w = glyph_grid::cell_w, h = glyph_grid::cell_h;
		break;
	case charset_UI_fixed_space:
		texture = t_interface, advance = 10, w = glyph_grid::cell_w, h = glyph_grid::cell_h;
		break;
	case charset_UI_menus_KOR: texture = t_menus_KOR, advance = 15, w = 13, h = 13; break;
	default:
		__VIDARU_alert(0, "String proc with bad charset!", "", "", "", t_exit, k_src, 493);
		return 0;
	}
	OGL_setstate(fog_fals, 1, lit_fals, al_blend, deR_fals, deW_fals);
	// Text has no alpha of its own: the global alpha alone.
	OGL_setcolor(colour, 1.0f);
	tman.bind_ref(texture, 0, 0);
	*s0 = 0.0f, *t0 = 0.0f, *cell_w = w, *cell_h = h;
	return advance;
}

// Takes window coordinates: the dialog offset is not added here, OGL_string has already done so.
// For a text 40 wide at x = 100 the pen starts at 80 when centred and at 60 when right-aligned.
void str_one_line(int colour, float x, float y, const std::string& text, int font, int align)
{
	float s0, t0, cw, ch;
	const int advance = OGL_strtex(font, colour, &s0, &t0, &cw, &ch);
	if (align == 1) x -= 0.5f * (float)OGL_text_width(text);
	if (align == 2) x -= (float)OGL_text_width(text);
	glBegin(GL_QUADS);
	for (unsigned char c : text) {
		// Line breaks and tabs draw nothing and take no space, which lets OGL_wrap_lines leave the
		// newline in the lines it returns.
		if (c == 13 || c == 10 || c == 9) continue;
		OGL_char(x, y, s0, t0, cw, ch, glyph_code(c, font), font);
		x += advance_of(c, advance);
	}
	glEnd();
}

void (*OGL_string_hook)(const std::string& text) = nullptr;

float OGL_string(int colour, float x, float y, const std::string& text, float wrap_width, int font, int align)
{
	// Called once with the whole text, before wrapping.
	if (OGL_string_hook) OGL_string_hook(text);
	float s0, t0, cw, ch;
	OGL_strtex(font, colour, &s0, &t0, &cw, &ch);
	const float px = round_away(x + mnw.wind_off_x);
	// Text sits 2 units below the y it was given, and the return value adds them back. With no
	// offset and y = 100, three wrapped lines are drawn at 98, 88 and 78, and 70 is returned.
	float py = round_away(y + mnw.wind_off_y - 2.0f);
	if (wrap_width <= 0.0f || wrap_width >= 9999.0f) {
		str_one_line(colour, px, py, text, font, align);
		return py - mnw.wind_off_y + 2.0f;
	}
	for (const std::string& line : OGL_wrap_lines(text, wrap_width, font)) {
		str_one_line(colour, px, py, line, font, align);
		py -= 10.0f;
	}
	return py - mnw.wind_off_y + 2.0f;
}

std::vector<std::string> OGL_wrap_lines(const std::string& text, float wrap_width, int font)
{
	// These steps must match the ones OGL_strtex returns, or lines would break at other widths
	// than they are drawn with.
	const int advance = font == charset_UI_fixed_space ? 10 : font == charset_UI_menus_KOR ? 15 : 0;
	std::vector<std::string> lines;
	std::string line;
	float pen = 0;
	const size_t n = text.size();
	for (size_t i = 0; i < n; ++i) {
		const char c = text[i];
		// Each byte goes into exactly one line, break characters and newlines included, so the
		// lines joined together give the text back.
		line += c;
		pen += advance_of((unsigned char)c, advance);
		// The last byte closes the last line, so an empty text gives no lines and a final newline
		// adds no empty one.
		bool end_line = c == '\n' || i + 1 == n;
		if (!end_line && OGL_is_break(c)) {
			// Where the next word would end, at 6 units a byte.
			float e = pen;
			// With wrap_width 100 and the pen at 80, a next word of 4 bytes would end at 104 and
			// starts a new line, while one of 3 ends at 98 and stays. A word longer than the width
			// is not split.
			for (size_t j = i + 1; j < n && !OGL_is_break(text[j]); ++j) e += 6.0f;
			end_line = e > wrap_width;
		}
		if (end_line) {
			lines.push_back(line);
			line.clear();
			pen = 0;
		}
	}
	return lines;
}

namespace {

// Digit k of a rounded magnitude; a value past the range of digits (infinite, not a number)
// gives 0 instead of an undefined conversion.
int digit_at(double rounded, int k)
{
	// Digit 2 of 1234.5: divided by 100 and floored it is 12, and the remainder by 10 is 2.
	double d = std::fmod(std::floor(rounded / std::pow(10.0, k)), 10.0);
	return d >= 0.0 && d <= 9.0 ? (int)d : 0;
}

// The short form: a mantissa with two decimals, "x" and the power of ten.
std::string short_form(double a)
{
	double n = std::isfinite(a) ? a : 0.0;
	int e = 2;
	// Brings n below 999, so that rounding cannot give a fourth digit. 12345 becomes 123.45 with e
	// = 4 and prints as "1.23x4"; e starts at 2 because the three digits are read with two
	// decimals.
	while (n >= 999.0) {
		n /= 10.0;
		++e;
	}
	const int r = (int)std::round(n);
	std::string s;
	s += (char)('0' + (r / 100) % 10);
	s += '.';
	s += (char)('0' + (r / 10) % 10);
	s += (char)('0' + r % 10);
	s += 'x';
	s += (char)(e <= 9 ? '0' + e : '0');
	return s;
}

// Exactly `digits` digits with leading zeros, the decimal point and thousands commas.
std::string long_form(double rounded, int digits, int decimals)
{
	std::string s;
	const int int_places = digits - decimals;
	for (int k = digits - 1; k >= 0; --k) {
		if (k + 1 == decimals && int_places > 0) s += '.';
		// Counts the integer digits from this one on. With 5 digits and 1 decimal, 1234.5 arrives
		// scaled as 12345 and comes out as "1,234.5"; the test against int_places keeps a comma
		// from leading the number.
		const int to_come = k - decimals + 1;
		if ((to_come == 3 || to_come == 6 || to_come == 9) && int_places > to_come) s += ',';
		s += (char)('0' + digit_at(rounded, k));
	}
	return s;
}

// Font 102: one cell per digit, the separators half a cell right of the digit before them.
void digit_wheel(int colour, float x, float y, double rounded, bool minus, int digits, int decimals)
{
	float s0, t0, cw, ch;
	const int advance = OGL_strtex(charset_UI_fixed_space, colour, &s0, &t0, &cw, &ch);
	// One cell left of x, so the highest digit, at left + advance, lands on x and the minus takes
	// the cell before it.
	const float left = round_away(x + mnw.wind_off_x) - (float)advance;
	const float base_y = round_away(y + mnw.wind_off_y) - 2.0f;
	const int font = charset_UI_fixed_space;
	glBegin(GL_QUADS);
	if (minus) OGL_char(left + 1.0f, base_y, s0, t0, cw, ch, '-', font);
	const int p = digits - decimals;
	// Separators use no cell of their own. With 5 digits and 1 decimal, p is 4: the point goes to
	// left + 45, between the digits at left + 40 and left + 50.
	if (decimals >= 1) OGL_char(left + ((float)p + 0.5f) * advance, base_y, s0, t0, cw, ch, '.', font);
	for (int group = 3; group <= 9; group += 3)
		if (p > group) OGL_char(left + ((float)(p - group) + 0.5f) * advance, base_y, s0, t0, cw, ch, ',', font);
	for (int k = std::min(digits - 1, 10); k >= 0; --k)
		OGL_char(left + (float)(digits - k) * advance, base_y, s0, t0, cw, ch, '0' + digit_at(rounded, k), font);
	glEnd();
}

}  // namespace

void OGL_number(int colour, float x, float y, float value, int digits, int decimals, int font)
{
	const double a = std::fabs((double)value);
	const double scaled = a * std::pow(10.0, decimals);
	const double rounded = scaled + 0.5;
	static const double thresholds[] = {9, 99, 999, 9999, 99999, 999999, 9999999, 1e8, 1e9};
	// Counts the digits of the scaled value: 12345 passes four thresholds and needs 5. The limits
	// are 9 and 99, not 10 and 100, so that 9.6, which rounds to 10, already counts as two digits.
	int needed = 1;
	for (double t : thresholds)
		if (scaled > t) ++needed;
	// Leaves room for a digit before the point: 0.05 with two decimals needs 3 digits.
	needed = std::max(needed, decimals + 1);
	const bool minus = value < 0.0f && scaled > 0.1;

	// This font never uses the short form; digits above the count are dropped, so 12345 in 4
	// digits shows 2,345.
	if (font == charset_UI_fixed_space) {
		digit_wheel(colour, x, y, rounded, minus, digits, decimals);
		return;
	}
	std::string text = minus ? "-" : "";
	// 1234.5 with 1 decimal needs 5 digits; given only 4, it is drawn as "1.23x3".
	if (digits < needed)
		text += short_form(a);
	else
		text += long_form(rounded, digits, decimals);
	OGL_string(colour, x, y, text, 9999.0f, font, 0);
}

void OGL_gray_string(int colour, float x, float y, std::string text)
{
	const float h = 0.5f * (float)OGL_text_width(text);
	// The backing goes first so that the text blends over it, 2 units wider than the text on
	// either side.
	OGL_grayrect(x - h - 2.0f, y - 2.0f, x + h + 2.0f, y + 8.0f, 0.5f);
	OGL_string(colour, x - h, y, text, 9999.0f, charset_UI_diff_space, 0);
}

void OGL_boxed_string(float x, float y, const std::string& label, const std::string& text, int font, int colour)
{
	std::string left, right, help;
	BTN_expand_label(label, &left, &right, &help);
	float width = 100.0f;
	// The frame follows the text, with 7 units for the margins: four bytes in font 102 give 47.
	// Font 103 keeps the fixed width of 100.
	if (font == charset_UI_fixed_space) width = 10.0f * (float)text.size() + 7.0f;
	if (font == charset_UI_diff_space) width = (float)OGL_text_width(text) + 7.0f;
	BTN_frame1(9, x, y + 3.0f, width, 0);
	BTN_util_draw_label(x - width * 0.5f - 8.0f, y, 0, left, 0);
	BTN_util_draw_label(x + width * 0.5f + 8.0f, y, 2, right, 0);
	OGL_string(colour, x - width * 0.5f + 4.0f, y, text, 9999.0f, font, 0);
}
