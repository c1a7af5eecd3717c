// Review pictures: the installer screen and two dialogs put together from the
// drawn pieces the way the program cuts and stretches them, so that the
// artwork can be judged in place.
#include "art_preview.h"

#include "art_layout.h"

#include <cmath>
#include <string>

namespace art {
namespace {

// Composes two mock screens in software by copying rectangles out of the atlases. Every frame and
// sprite ends in quad, which samples a sheet and blends it into the output; frame1 builds
// horizontal strips from two caps and a repeated middle, and frame2 builds boxes from a grid of
// such pieces. Text takes its own path, blending glyph cells straight from the interface atlas.
// Coordinates grow upwards from the bottom-left corner, and later calls paint over earlier ones,
// so backgrounds must be drawn before their contents.
struct Sheet {
	const Image& img;
	float tex;  // texture size the coordinates are divided by
};

// Draws the atlas rectangle (s0, t0)-(s1, t1) (atlas pixels) over the screen rectangle, nearest sampling.
void quad(Image& out, const Sheet& sh, float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1,
	  Rgba tint = {1, 1, 1, 1})
{
	// The loops visit each pixel the rectangle touches, and the centre test keeps those whose
	// centre lies inside. The test is half-open, so pieces sharing an edge never blend a pixel
	// twice: a span from 10.5 to 12.5 takes pixels 10 and 11, and the next piece starts with 12.
	// An empty or reversed span passes no pixel, which also keeps the divisions below from running
	// on a zero width.
	for (int y = static_cast<int>(std::floor(y0)); y < static_cast<int>(std::ceil(y1)); ++y)
		for (int x = static_cast<int>(std::floor(x0)); x < static_cast<int>(std::ceil(x1)); ++x) {
			float cx = x + 0.5f, cy = y + 0.5f;
			if (cx < x0 || cx >= x1 || cy < y0 || cy >= y1) continue;
			int u = static_cast<int>(std::floor(s0 + (cx - x0) / (x1 - x0) * (s1 - s0)));
			int v = static_cast<int>(std::floor(t0 + (cy - y0) / (y1 - y0) * (t1 - t0)));
			// Wraps v by the texture size, not by the image height. Strip styles 0 and 1 rely on
			// it: 487 + 26 = 513, so their top row 512 wraps to 0. Adding the size before the
			// second modulo handles negatives, since % keeps the sign: -3 becomes 509.
			v = ((v % static_cast<int>(sh.tex)) + static_cast<int>(sh.tex)) % static_cast<int>(sh.tex);
			Rgba c = sh.img.get(u, v);
			// The tint scales colour only; its alpha is ignored.
			if (c.a > 0) out.blend(x, y, {c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a}, 1.0f);
		}
}

// Rounds to the nearest whole number with halves going away from zero: 2.5 gives 3 and -2.5 gives
// -3.
float snap(float v) { return v < 0 ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f); }

// A strip in the atlas: (u, v) is its lower left corner and h its height. Measured from u, the
// left cap ends at a, the middle at m and the right cap at b. The extra is added to the drawn
// length, and shift moves the strip vertically.
struct StripStyle {
	int u, v, h, a, m, b, extra, shift;
};

// The default entry serves style 10 and also any number not listed, such as 6.
StripStyle strip_style(int style)
{
	switch (style) {
	case 0: return {1, 487, 26, 10, 90, 100, 0, -3};
	case 1: return {102, 487, 26, 20, 80, 100, 0, -3};
	case 2: return {304, 486, 26, 10, 42, 52, 0, 0};
	case 3: return {304, 459, 26, 10, 42, 52, 0, 0};
	case 4: return {112, 161, 16, 10, 18, 28, 0, 0};
	case 5: return {83, 161, 16, 10, 18, 28, 0, 0};
	case 7: return {240, 242, 24, 10, 55, 65, 0, 0};
	case 8: return {289, 219, 16, 7, 9, 16, 0, 0};
	case 9: return {262, 133, 26, 10, 41, 51, 4, 0};
	default: return {357, 488, 24, 26, 42, 68, 4, 0};
	}
}

// Draws a strip centred on (x, y). The caps keep their width while the middle repeats.
void frame1(Image& out, const Image& atlas, int style, float x, float y, float w)
{
	StripStyle s = strip_style(style);
	Sheet sh{atlas, 512};
	x = snap(x);
	// Rounding half the width makes the length even, as each extra is even too, so both ends fall
	// on whole pixels around the snapped x. A style 2 strip with w = 85 gets 2 * 43 = 86.
	float L = s.extra + 2 * snap(w / 2);
	y += s.shift;
	float x0 = x - L / 2, y0 = y - s.h / 2.0f, y1 = y + s.h / 2.0f;
	float A = s.a, M = s.m, P = M - A;
	// Counts middle pieces, the last one usually partial. For style 2 at length 86, (86 - 20) / 32
	// truncates to 2, so n = 3: pieces start at 10, 42 and 74, and the third is cut at 76. An
	// exact fit adds a piece of zero width, which quad draws as nothing.
	int n = static_cast<int>((L - 2 * A) / P) + 1;
	if (n < -1) return;
	for (int i = -1; i <= n; ++i) {
		float a0, a1, t0, t1;
		// Index -1 is the left cap and n the right one. When a very short length makes n equal -1,
		// only the right cap is drawn.
		if (i == -1 && n != -1) {
			a0 = 0, a1 = A, t0 = 0, t1 = A;
		} else if (i == n) {
			a0 = L - A, a1 = L, t0 = M, t1 = s.b;
		} else {
			a0 = A + i * P, a1 = A + (i + 1) * P, t0 = A, t1 = M;
			if (a1 > L - A) {
				float r = (L - A) - a0;
				a1 = L - A;
				t1 = std::fmin(std::fmax(A + (M - A) * r / M, A), M);
			}
		}
		quad(out, sh, x0 + a0, y0, x0 + a1, y1, s.u + t0, s.v, s.u + t1, s.v + s.h);
	}
}

// A square box picture of side s at (u, v) in texture tex. The border is c wide at left and right,
// cb high at the bottom and ct at the top. The box reaches past the caller's rectangle by ox on
// both sides, ob below and ot above.
struct BoxStyle {
	int tex, u, v, s;
	float c, cb, ct, ox, ob, ot;
};

// Styles 11 to 15 share their measures and differ only in u. The default entry is what style 20
// uses, and the only one cut from the installer atlas. A new entry needs s larger than 2 * c and
// than cb + ct, since frame2 divides by the differences.
BoxStyle box_style(int style)
{
	switch (style) {
	case 11: return {388, 1, 358, 100, 35, 30, 30, 9, 14, 4};
	case 12: return {388, 102, 358, 100, 35, 30, 30, 9, 14, 4};
	case 13: return {388, 203, 358, 100, 35, 30, 30, 9, 14, 4};
	case 14: return {388, 304, 358, 100, 35, 30, 30, 9, 14, 4};
	case 15: return {388, 405, 358, 100, 35, 30, 30, 9, 14, 4};
	case 16: return {388, 1, 289, 68, 23.8f, 20.4f, 20.4f, 2, 2, 2};
	case 17: return {388, 70, 315, 42, 20, 26, 14, 8, 13, 2};
	default: return {389, 774, 78, 41, 14.35f, 12.3f, 12.3f, 1, 1, 1};
	}
}

// Pieces along one axis: screen span and atlas span.
struct Piece {
	float a0, a1, t0, t1;
};

// Splits one axis into a fixed low border, count_mid middle tiles and a fixed high border. Tiles
// keep their atlas size, and one that would run into the high border is cropped rather than
// squeezed.
std::vector<Piece> slices(float len, float lo, float hi, float s, int count_mid)
{
	std::vector<Piece> out;
	float per = s - lo - hi;
	out.push_back({0, lo, 0, lo});
	for (int i = 0; i < count_mid; ++i) {
		float a0 = lo + i * per, a1 = lo + (i + 1) * per, t1 = s - hi;
		if (a1 > len - hi) {
			// With len = 618, borders of 35 and s = 100, tile 18 starts at 575 and must end at
			// 583, so it takes atlas span 35 to 43. The clamp keeps the span inside the middle
			// when a tile starts beyond the border.
			t1 = std::fmin(std::fmax(lo + (len - hi - a0), lo), s - hi);
			a1 = len - hi;
		}
		out.push_back({a0, a1, lo, t1});
	}
	out.push_back({len - hi, len, s - hi, s});
	return out;
}

void frame2(Image& out, const Image& atlas, const Image& inst, int style, float x, float y, float w, float h,
	    const std::string& title, const Rgba& title_col)
{
	BoxStyle b = box_style(style);
	Sheet sh{b.tex == 389 ? inst : atlas, b.tex == 389 ? 1024.0f : 512.0f};
	// Grows the content rectangle to the outer one. A style 11 box of 600 x 380 at (212, 194)
	// becomes 618 x 398 at (203, 180).
	float X0 = x - b.ox, W = w + 2 * b.ox, Y0 = y - b.ob, H = h + b.ob + b.ot;
	int nc = static_cast<int>((W - 2 * b.c) / (b.s - 2 * b.c)) + 1;
	int nr = static_cast<int>((H - b.cb - b.ct) / (b.s - b.cb - b.ct));
	// At least one middle row is drawn, even where the height is less than the two borders
	// together.
	nr = nr <= 0 ? 1 : nr + 1;
	for (const Piece& r : slices(H, b.cb, b.ct, b.s, nr))
		for (const Piece& c : slices(W, b.c, b.c, b.s, nc))
			quad(out, sh, X0 + c.a0, Y0 + r.a0, X0 + c.a1, Y0 + r.a1, b.u + c.t0, b.v + r.t0, b.u + c.t1, b.v + r.t1);
	if (!title.empty()) {
		// Style 20 sets its title 10 pixels in from the left; the others centre it on the content
		// width.
		float tx = style == 20 ? x + 10 : x + w / 2 - text_width(title) / 2.0f;
		float ty = style == 20 ? y + h - 16 : (style == 11 ? y + h - 13 : y + h - 16);
		text(out, atlas, static_cast<int>(snap(tx)), static_cast<int>(snap(ty - 2)), title, title_col);
	}
}

void sprite(Image& out, const Sheet& sh, float x, float y, float w, float h, float u, float v, Rgba tint = {1, 1, 1, 1})
{
	quad(out, sh, x, y, x + w, y + h, u, v, u + w, v + h, tint);
}

// These repeat the colours of the same-numbered slots in art_layout::colour_samples. They are
// copies, so a change there has to be made here too.
const Rgba col43 = rgb8(34, 41, 53), col45 = rgb8(39, 44, 52), col46 = rgb8(36, 43, 53), col47 = rgb8(127, 220, 175);
const Rgba col40 = rgb8(238, 238, 238);

void button(Image& out, const Image& atlas, float x, float y, const std::string& label, float w = 0)
{
	// Without a given width the button fits its label: a label 64 pixels wide gives 85, which
	// frame1 rounds to 86.
	if (w <= 0) w = 21.0f + text_width(label);
	frame1(out, atlas, 2, x, y, w);
	text(out, atlas, static_cast<int>(snap(x - text_width(label) / 2.0f)), static_cast<int>(snap(y - 3 - 2)), label, col43);
}

void check(Image& out, const Image& atlas, float x, float y, bool on, const std::string& right, bool radio)
{
	Sheet sh{atlas, 512};
	// The mark sits 19 rows above the empty box in the atlas, in the same column, and is painted
	// over it.
	float bu = radio ? 83 : 139, bv = radio ? 123 : 178, mv = radio ? 142 : 197;
	sprite(out, sh, x - 9, y - 6, 18, 18, bu, bv);
	if (on) sprite(out, sh, x - 9, y - 6, 18, 18, bu, mv);
	text(out, atlas, static_cast<int>(x + 12), static_cast<int>(y - 2), right, col43);
}

}  // namespace

// Sums the same advances that text steps by, so centred and right-aligned labels line up with what
// is drawn.
int text_width(const std::string& s)
{
	int w = 0;
	for (unsigned char c : s) w += art_layout::advance(c);
	return w;
}

void text(Image& out, const Image& atlas, int x, int pen_y, const std::string& s, const Rgba& c)
{
	using namespace art_layout;
	for (unsigned char ch : s) {
		// A character missing from the grid keeps column 0, row 0 and so draws that cell's glyph.
		// If one occurs twice, the last cell wins, as the search does not stop early.
		int col = 0, row = 0;
		for (int r = 0; r < grid_rows; ++r)
			for (int k = 0; k < grid_cols; ++k)
				if (grid[r][k] == ch) col = k, row = r;
		for (int y = 0; y < cell_h; ++y)
			for (int i = 0; i < cell_w; ++i) {
				Rgba g = atlas.get(col * cell_w + i, row * cell_h + y);
				// The glyph's alpha serves as coverage and its colour is multiplied by c. The cell
				// is lowered by cell_baseline, so pen_y is the height of the baseline, not of the
				// cell's bottom.
				if (g.a > 0) out.blend(x + i, pen_y - cell_baseline + y, {c.r * g.r, c.g * g.g, c.b * g.b, c.a}, g.a);
			}
		x += advance(ch);
	}
}

Image screen_preview(const Image& atlas, const Image& inst, const Image& back)
{
	Image out(1024, 768);
	Sheet ish{inst, 1024};
	out.copy_from(back, {0, 0, 1024, 768}, 0, 0);
	frame1(out, atlas, 9, 285, 89, 300);
	text(out, atlas, 142, 84, "/Applications/Zenthra/", col45);
	text(out, atlas, 134, 110,
	     "Click on the 'DESTINATION' button below to choose the copy of Zenthra you wish to update, or choose the "
	     "destination you wish to install a new copy of Zenthra to!",
	     col46);
	const Rgba green{0.8f, 1, 0.8f, 1};
	sprite(out, ish, 10, 78, 126, 22, 513, 166, green);
	const char* mirrors[] = {"|Main server, North America", "|Mirror in Europe", "|Mirror in Asia"};
	// The leading bar of each name is dropped before drawing. Rows step down by 20, and only the
	// second is selected.
	for (int i = 0; i < 3; ++i) check(out, atlas, 142, 578 - 20 * i, i == 1, std::string(mirrors[i]).substr(1), true);
	button(out, atlas, 50, 750, "preferences");
	sprite(out, ish, 0, 595, 128, 86, 644, 33);
	sprite(out, ish, 29, 608, 64, 64, 320, 194);
	frame2(out, atlas, inst, 20, 135, 600, 790, 72, "NET: Zenthra 9 Beta 17", col43);
	frame2(out, atlas, inst, 20, 935, 600, 80, 72, "Download", col43);
	text(out, atlas, 954, 633, "1234.5 Meg", col46);
	text(out, atlas, 154, 613,
	     "You have selected an earlier version of Zenthra in the DESTINATION field below, so I will update that "
	     "installation  by just grabbing",
	     col46);
	text(out, atlas, 154, 603, "new updated files!", col46);
	sprite(out, ish, 450, 78, 83, 22, 640, 166, green);
	// The looks of a picture button lie 46 rows apart: this one is cut at 212, its neighbours at
	// 166, and dialog_preview also uses 120.
	sprite(out, ish, 700, 78, 116, 22, 822, 235 - 23, green);  // hovered
	sprite(out, ish, 960, 78, 51, 22, 780, 166, green);
	frame2(out, atlas, inst, 20, 135, 32, 880, 40, "", col43);
	text(out, atlas, 144, 56, "You are about to install 1.2 Gig of files to get Zenthra 9 Beta 17.", col46);
	text(out, atlas, 144, 46, "You have 48.3 Gig of drive space available for the selected directory.", col46);
	text(out, atlas, 144, 36, "You may install at will.", rgb8(0, 102, 0));
	frame1(out, atlas, 4, 574, 15, 884);
	// The fill must start where the trough does. The trough spans 132 to 1016; here the centre is
	// 2 * 177 = 354 and the width 4 * 111 = 444, so the fill runs from 132 to 576, about half.
	frame1(out, atlas, 5, 2 * snap((132 + 574) / 4.0f), 15, 4 * snap((574 - 132) / 4.0f));
	return out;
}

Image dialog_preview(const Image& atlas, const Image& inst, const Image& back)
{
	Image out(1024, 768);
	Sheet ish{inst, 1024};
	out.fill({0, 0, 1024, 768}, rgb8(51, 67, 86));
	(void)back;
	// Preferences, window 2: 600 x 380 at (212, 194).
	float ox = 212, oy = 194;
	frame2(out, atlas, inst, 11, ox, oy, 600, 380, "Prefs", col40);
	Sheet sh{atlas, 512};
	sprite(out, sh, ox + 7, oy + 380 - 19, 18, 18, 120, 178);
	sprite(out, sh, ox + 600 - 25, oy + 380 - 19, 18, 18, 120, 197);
	frame2(out, atlas, inst, 13, ox + 10, oy + 10, 580, 70, "Proxy (if you are behind a firewall with a Proxy)", col43);
	frame2(out, atlas, inst, 13, ox + 10, oy + 90, 580, 262, "General Preferences", col43);
	frame1(out, atlas, 10, ox + 200 + 10, oy + 310 + 5, 80 + 28);
	text(out, atlas, static_cast<int>(ox + 200 - 26), static_cast<int>(oy + 308), "Linux", col45);
	text(out, atlas, static_cast<int>(ox + 30), static_cast<int>(oy + 333), "Operating System to download Zenthra for:", col43);
	const char* boxes[] = {"run at full speed all the time, always totally saturating the CPU...",
			       "re-name the Orvalen folder to the latest version number when done with the update...",
			       "always ask you to pick your Orvalen folder on startup...",
			       "manually set the number of download streams...", "log installer actions..."};
	// Heights above the window's bottom edge, in the order of the labels in boxes.
	const int ys[] = {265, 230, 190, 150, 110};
	for (int i = 0; i < 5; ++i) check(out, atlas, ox + 30, oy + ys[i], i == 1 || i == 3, boxes[i], false);
	// This field belongs to the fourth option, which sits at the same height of 150; the two
	// sprites below go under and over it.
	frame1(out, atlas, 9, ox + 400 + 5 - 1, oy + 150 + 3, 10 + 15);
	text(out, atlas, static_cast<int>(ox + 400), static_cast<int>(oy + 148), "2", col45);
	sprite(out, sh, ox + 400 - 1, oy + 150 - 19, 14, 18, 83, 178);
	sprite(out, sh, ox + 400 - 1, oy + 150 + 9, 14, 18, 83, 197);
	for (int i = 0; i < 2; ++i) {
		float y = oy + (i ? 20 : 40);
		// The strip is wider than the text area so that the text sits inside it: it runs from 288
		// to 758, while the text starts at 297.
		frame1(out, atlas, 9, ox + 85 + 455 * 0.5f - 2, y + 3, 455 + 10);
		// The label is right-aligned, ending 12 pixels before the text of its field.
		text(out, atlas, static_cast<int>(ox + 85 - 12 - text_width(i ? "proxy port" : "proxy host")), static_cast<int>(y - 2),
		     i ? "proxy port" : "proxy host", col43);
		text(out, atlas, static_cast<int>(ox + 85), static_cast<int>(y - 2), i ? "8080" : "proxy.example.net", col45);
	}
	// Alert, window 995: 420 x 250 at (302, 259) would overlap; shown to the left instead.
	float ax = 20, ay = 20;
	// The alert's outer edge reaches up to 174, just below the preferences frame, which starts at
	// 180.
	frame2(out, atlas, inst, 11, ax, ay, 420, 150, "", col40);
	frame2(out, atlas, inst, 13, ax + 10, ay + 35, 400, 87, "", col43);
	text(out, atlas, static_cast<int>(ax + 210 - text_width("The download could not be saved.") / 2), static_cast<int>(ay + 93),
	     "The download could not be saved.", col43);
	button(out, atlas, ax + 210, ay + 18, "OK");
	// Licence window buttons on a dialog body.
	float lx = 560, ly = 20;
	frame2(out, atlas, inst, 11, lx, ly, 440, 150, "EULA", col40);
	frame2(out, atlas, inst, 16, lx + 10, ly + 50, 420, 72, "", col43);
	text(out, atlas, static_cast<int>(lx + 16), static_cast<int>(ly + 108), "Please read these terms before you install.", col45);
	sprite(out, ish, lx + 240, ly + 10, 85, 22, 832, 166, {0.8f, 1, 0.8f, 1});
	sprite(out, ish, lx + 340, ly + 10, 59, 22, 918, 166 - 46, {0.8f, 1, 0.8f, 1});
	// A tooltip and an open menu.
	frame2(out, atlas, inst, 14, 20, 660, 420, 60, "", col43);
	text(out, atlas, 23, 700, "log installer actions... turn this on to output the installer file downloads", col47);
	frame2(out, atlas, inst, 17, 600, 640, 120, 80, "", col43);
	text(out, atlas, 610, 700, "Macintosh", rgb8(255, 255, 255));
	text(out, atlas, 610, 688, "Windows", rgb8(255, 255, 255));
	text(out, atlas, 610, 676, "Linux", rgb8(255, 255, 255));
	frame2(out, atlas, inst, 15, 760, 620, 240, 110, "Loading", col47);
	text(out, atlas, 776, 680, "Starting application.", rgb8(255, 255, 255));
	frame1(out, atlas, 4, 880, 650, 200);
	// Shares its left edge, 780, with the trough drawn before it and covers half of its 200
	// pixels.
	frame1(out, atlas, 5, 830, 650, 100);
	return out;
}

}  // namespace art
