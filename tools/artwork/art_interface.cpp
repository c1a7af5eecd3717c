// The widget atlas: 512 x 512, row 0 at the bottom.
//
// Index: theme colours; glyph grid; nine-slice boxes (dialogs, panes,
// tooltip, menus); strips (bars, buttons, fields, progress, sliders, tabs);
// small sprites (close boxes, check boxes, arrows, dial, icons); cursors;
// colour swatches.
//
// Pieces that the widgets stretch repeat their middle rows and columns, so
// every shape here keeps its corners inside the end pieces and varies only
// across the middle, never along it.
#include "art_layout.h"
#include "art_pictures.h"

#include <cmath>

namespace art {
namespace {

const Rgba navy_top = rgb8(46, 66, 94);
const Rgba navy_bot = rgb8(24, 37, 57);
const Rgba navy_line = rgb8(14, 22, 36);
const Rgba body = rgb8(228, 233, 240);
const Rgba pane = rgb8(244, 247, 250);
const Rgba edge = rgb8(52, 66, 88);
const Rgba soft_edge = rgb8(160, 172, 190);
const Rgba white = rgb8(255, 255, 255);
const Rgba ink = rgb8(28, 44, 72);
const Rgba drop = rgb8(0, 0, 0, 0.30f);

Box box_at(int u, int v, int w, int h) { return {u, v, w, h}; }

// Sdf of a shape given in a sprite's own pixels, placed at the sprite's origin.
Sdf at(int u, int v, Sdf s) { return offset(std::move(s), static_cast<float>(u), static_cast<float>(v)); }


Paint local_vgrad(int v, float y0, Rgba c0, float y1, Rgba c1) { return vgrad(v + y0, c0, v + y1, c1); }

// ---- glyphs -------------------------------------------------------------

// Columns a glyph may ink: all of its advance but the last, which stays
// empty so that no two letters touch ("0.1" must not read "01").
int ink_room(int adv) { return adv > 1 ? adv - 1 : adv; }

// Renders one character narrowed until its ink leaves a pixel before the next
// pen position, and lowered in height when it would not fit the cell (accents).
Glyph fit_glyph(const Font& font, std::uint8_t ch, int adv)
{
	using namespace art_layout;
	int room = ink_room(adv);
	Glyph g;
	for (float height = 10.0f; height >= 7.0f; height -= 0.25f) {
		// Widest rendering whose ink still fits, so letters keep an even one-pixel gap.
		for (float w = height * 1.2f; w >= 4.0f; w -= 0.25f) {
			g = font.render(ch, w, height);
			if (g.ink_end() - g.ink_begin() <= room) break;
		}
		if (g.top <= cell_h - cell_baseline && g.rows - g.top <= cell_baseline) break;
	}
	return g;
}

void glyph_cells(Image& img, const Font& font)
{
	using namespace art_layout;
	for (int row = 0; row < grid_rows; ++row)
		for (int col = 0; col < grid_cols; ++col) {
			std::uint8_t ch = grid[row][col];
			if (ch == ' ') continue;
			int adv = advance(ch);
			Glyph g = fit_glyph(font, ch, adv);
			int ink0 = g.ink_begin(), inkw = g.ink_end() - ink0;
			int room = ink_room(adv);
			int x0 = col * cell_w + std::max(0, (room - inkw) / 2) - ink0;
			int base = row * cell_h + cell_baseline;
			for (int r = 0; r < g.rows; ++r) {
				int y = base + g.top - 1 - r;
				if (y < row * cell_h || y >= (row + 1) * cell_h) continue;
				for (int i = 0; i < g.width; ++i) {
					int x = x0 + i;
					if (x < col * cell_w || x >= (col + 1) * cell_w) continue;
					float cov = g.at(i, r) / 255.0f;
					// A slightly heavier stroke reads better at this size.
					if (cov > 0) img.set(x, y, with_alpha(white, std::pow(cov, 0.8f)));
				}
			}
		}
}

// ---- nine-slice boxes -----------------------------------------------------

struct Panel {
	float x0, y0, x1, y1, radius;
};

void drop_shadow(Image& img, const Box& clip, const Panel& p, float dy, float soft, float alpha)
{
	Sdf s = at(clip.x, clip.y, rrect(p.x0 + 0.5f, p.y0 - dy, p.x1 - 0.5f, p.y1 - dy - 1.0f, p.radius));
	shadow(img, clip, s, soft, with_alpha(drop, alpha));
}

Sdf panel_sdf(const Box& clip, const Panel& p) { return at(clip.x, clip.y, rrect(p.x0, p.y0, p.x1, p.y1, p.radius)); }

void bordered(Image& img, const Box& clip, const Panel& p, const Paint& fill, const Rgba& border)
{
	Sdf s = panel_sdf(clip, p);
	draw(img, clip, s, fill);
	draw(img, clip, ring(s, 1.0f), solid(border));
}

// Dialog frame with a title band across its top rows (styles 11 and 12).
void dialog_box(Image& img, int u, int v, bool dark_title)
{
	Box clip = box_at(u, v, 100, 100);
	Panel p{5, 9, 95, 98, 6};
	drop_shadow(img, clip, p, 3, 4, 0.45f);
	Sdf s = panel_sdf(clip, p);
	draw(img, clip, s, solid(body));
	Sdf band = intersect(s, above(static_cast<float>(v + 73)));
	if (dark_title) {
		draw(img, clip, band, local_vgrad(v, 73, navy_bot, 98, navy_top));
		draw(img, clip, intersect(band, above(static_cast<float>(v + 96))), solid(with_alpha(white, 0.10f)));
		draw(img, clip, intersect(s, intersect(above(v + 72.0f), below(v + 73.0f))), solid(navy_line));
	} else {
		draw(img, clip, band, local_vgrad(v, 73, rgb8(212, 220, 231), 98, rgb8(250, 251, 253)));
		draw(img, clip, intersect(s, intersect(above(v + 72.0f), below(v + 73.0f))), solid(soft_edge));
	}
	draw(img, clip, ring(s, 1.0f), solid(edge));
}

void boxes(Image& img)
{
	dialog_box(img, 1, 358, true);     // 11
	dialog_box(img, 102, 358, false);  // 12
	{                                  // 13 pane inside a dialog
		Box clip = box_at(203, 358, 100, 100);
		Panel p{6, 10, 94, 97, 3};
		bordered(img, clip, p, solid(pane), soft_edge);
		Sdf s = panel_sdf(clip, p);
		draw(img, clip, intersect(ring(s, 2.0f), above(358 + 95.0f)), solid(with_alpha(rgb8(0, 0, 0), 0.05f)));
	}
	{  // 14 tooltip
		Box clip = box_at(304, 358, 100, 100);
		Panel p{5, 9, 95, 98, 4};
		drop_shadow(img, clip, p, 3, 3, 0.35f);
		bordered(img, clip, p, solid(rgb8(20, 31, 48, 0.96f)), rgb8(127, 220, 175, 0.70f));
	}
	{  // 15 progress and shell panels
		Box clip = box_at(405, 358, 100, 100);
		Panel p{5, 9, 95, 98, 6};
		drop_shadow(img, clip, p, 3, 4, 0.45f);
		Sdf s = panel_sdf(clip, p);
		draw(img, clip, s, local_vgrad(358, 72, rgb8(26, 39, 60, 0.97f), 98, rgb8(40, 58, 86, 0.97f)));
		draw(img, clip, intersect(ring(s, 2.0f), above(358 + 96.0f)), solid(with_alpha(white, 0.12f)));
		draw(img, clip, ring(s, 1.0f), solid(rgb8(96, 118, 150)));
	}
	{  // 16 list pane
		Box clip = box_at(1, 289, 68, 68);
		Panel p{1, 1, 67, 67, 2};
		bordered(img, clip, p, solid(white), rgb8(140, 152, 170));
		Sdf s = panel_sdf(clip, p);
		draw(img, clip, intersect(ring(s, 2.0f), above(289 + 65.0f)), solid(with_alpha(rgb8(0, 0, 0), 0.07f)));
	}
	{  // 17 open menu
		Box clip = box_at(70, 315, 42, 42);
		Panel p{5, 10, 37, 41, 4};
		drop_shadow(img, clip, p, 4, 4, 0.45f);
		// Mid slate: the white item texts, the darker hover fill and the two-tone separators all show.
		bordered(img, clip, p, solid(rgb8(86, 100, 122, 0.97f)), rgb8(38, 50, 68));
	}
	{  // 18 light menu
		Box clip = box_at(113, 315, 42, 42);
		Panel p{5, 4, 37, 41, 3};
		drop_shadow(img, clip, p, 2, 2, 0.30f);
		bordered(img, clip, p, solid(pane), soft_edge);
	}
	{  // 19 light panel
		Box clip = box_at(440, 12, 44, 44);
		Panel p{4, 7, 40, 42, 4};
		drop_shadow(img, clip, p, 2, 3, 0.30f);
		bordered(img, clip, p, solid(body), edge);
	}
}

// ---- strips -------------------------------------------------------------

void button_face(Image& img, const Box& clip, bool pressed)
{
	Panel p{1, 2, static_cast<float>(clip.w - 1), 22, 4};
	Sdf s = panel_sdf(clip, p);
	// A faint line under the button lifts it off the dialog.
	draw(img, clip, at(clip.x, clip.y, rrect(1, 1, clip.w - 1.0f, 21, 4)), solid(with_alpha(white, 0.55f)));
	if (pressed)
		draw(img, clip, s, local_vgrad(clip.y, 2, rgb8(214, 221, 231), 22, rgb8(178, 189, 206)));
	else
		draw(img, clip, s, local_vgrad(clip.y, 2, rgb8(206, 214, 226), 22, rgb8(252, 253, 254)));
	Sdf inner = at(clip.x, clip.y, rrect(2, 3, clip.w - 2.0f, 21, 3));
	if (pressed)
		draw(img, clip, intersect(ring(inner, 1.0f), above(clip.y + 19.0f)), solid(with_alpha(rgb8(0, 0, 0), 0.12f)));
	else
		draw(img, clip, intersect(ring(inner, 1.0f), above(clip.y + 19.0f)), solid(with_alpha(white, 0.9f)));
	draw(img, clip, ring(s, 1.0f), solid(pressed ? rgb8(78, 94, 118) : rgb8(112, 127, 150)));
}

void triangle(Image& img, const Box& clip, float cx, float cy, float w, float h, int dir, const Rgba& c)
{
	// dir: 0 up, 1 down, 2 right, 3 left
	std::vector<std::pair<float, float>> pts;
	float x = clip.x + cx, y = clip.y + cy;
	if (dir == 0) pts = {{x - w / 2, y - h / 2}, {x, y + h / 2}, {x + w / 2, y - h / 2}};
	if (dir == 1) pts = {{x - w / 2, y + h / 2}, {x + w / 2, y + h / 2}, {x, y - h / 2}};
	if (dir == 2) pts = {{x - h / 2, y - w / 2}, {x - h / 2, y + w / 2}, {x + h / 2, y}};
	if (dir == 3) pts = {{x + h / 2, y - w / 2}, {x - h / 2, y}, {x + h / 2, y + w / 2}};
	draw(img, clip, polygon(pts), solid(c));
}

void strips(Image& img)
{
	{  // 0 menu bar: square ends, it spans the window
		Box clip = box_at(1, 487, 100, 25);
		draw(img, clip, at(1, 487, rrect(-20, 0, 120, 25, 0)), local_vgrad(487, 0, rgb8(60, 74, 96), 25, rgb8(96, 112, 136)));
		img.fill({1, 487, 100, 1}, navy_line);
		img.fill({1, 510, 100, 1}, rgb8(128, 142, 164));
	}
	{  // 1 title bar inside a dialog
		Box clip = box_at(102, 487, 100, 25);
		Sdf s = at(102, 487, rrect(1, 1, 99, 25, 4));
		draw(img, clip, s, local_vgrad(487, 1, navy_bot, 25, navy_top));
		draw(img, clip, ring(s, 1.0f), solid(navy_line));
	}
	button_face(img, box_at(304, 486, 52, 26), false);  // 2
	button_face(img, box_at(304, 459, 52, 26), true);   // 3
	{  // 4 progress trough
		Box clip = box_at(112, 161, 28, 16);
		Sdf s = at(112, 161, rrect(0, 0, 28, 16, 6));
		draw(img, clip, s, local_vgrad(161, 0, rgb8(30, 44, 64, 0.88f), 16, rgb8(14, 22, 36, 0.88f)));
		draw(img, clip, ring(s, 1.0f), solid(rgb8(255, 255, 255, 0.55f)));
		draw(img, clip, intersect(ring(at(112, 161, rrect(1, 1, 27, 15, 5)), 1.0f), above(161 + 13.0f)),
		     solid(rgb8(0, 0, 0, 0.35f)));
	}
	{  // 5 progress fill, inset two pixels in the trough
		Box clip = box_at(83, 161, 28, 16);
		Sdf s = at(83, 161, rrect(2, 2, 26, 14, 4));
		draw(img, clip, s, local_vgrad(161, 2, rgb8(52, 160, 112), 14, rgb8(150, 234, 194)));
		draw(img, clip, intersect(at(83, 161, rrect(3, 3, 25, 13, 3)), above(161 + 11.0f)),
		     solid(with_alpha(white, 0.30f)));
	}
	{  // 7 horizontal slider groove
		Box clip = box_at(240, 242, 65, 24);
		draw(img, clip, at(240, 242, rrect(3, 8, 62, 13, 2.5f)), solid(with_alpha(white, 0.7f)));
		draw(img, clip, at(240, 242, rrect(3, 9, 62, 14, 2.5f)), local_vgrad(242, 9, rgb8(90, 104, 126), 14, rgb8(40, 52, 72)));
	}
	{  // 8 slider fill, tinted by its caller
		Box clip = box_at(289, 219, 16, 16);
		draw(img, clip, at(289, 219, rrect(1, 2, 15, 7, 2.5f)), local_vgrad(219, 2, rgb8(200, 200, 200), 7, white));
	}
	{  // 9 text field
		Box clip = box_at(262, 133, 51, 26);
		Sdf s = at(262, 133, rrect(1, 4, 50, 22, 2.5f));
		draw(img, clip, at(262, 133, rrect(1, 3, 50, 21, 2.5f)), solid(with_alpha(white, 0.6f)));
		draw(img, clip, s, solid(white));
		draw(img, clip, intersect(ring(at(262, 133, rrect(2, 5, 49, 21, 2)), 1.0f), above(133 + 19.0f)),
		     solid(with_alpha(rgb8(0, 0, 0), 0.10f)));
		draw(img, clip, ring(s, 1.0f), solid(rgb8(118, 133, 156)));
	}
	{  // 10 pop-up list box: a button with the list arrows at its right end
		Box clip = box_at(357, 488, 68, 24);
		Sdf s = at(357, 488, rrect(1, 1, 67, 22, 4));
		// Dark, like the menu bar: the chosen item is drawn in the menus' white text.
		draw(img, clip, s, local_vgrad(488, 1, rgb8(52, 66, 88), 22, rgb8(92, 108, 132)));
		draw(img, clip, ring(s, 1.0f), solid(navy_line));
		img.fill({357 + 48, 488 + 4, 1, 15}, rgb8(128, 142, 164));
		triangle(img, clip, 57.5f, 14.5f, 7, 4, 0, white);
		triangle(img, clip, 57.5f, 8.5f, 7, 4, 1, white);
	}
	{  // 6 vertical track (along v)
		Box clip = box_at(102, 248, 20, 40);
		Sdf s = at(102, 248, rrect(4, 1, 16, 39, 4));
		draw(img, clip, s, solid(rgb8(214, 221, 231)));
		draw(img, clip, ring(s, 1.0f), solid(rgb8(140, 152, 172)));
	}
	for (int sel = 0; sel < 2; ++sel) {  // tabs
		int v = sel ? 486 : 459;
		Box clip = box_at(204, v, 98, 26);
		float top = sel ? 25.0f : 23.0f;
		Sdf s = at(204, v, rrect(1, -8, 97, top, 5));
		draw(img, clip, s, sel ? local_vgrad(v, 0, body, top, rgb8(250, 251, 253))
				       : local_vgrad(v, 0, rgb8(176, 186, 201), top, rgb8(204, 212, 224)));
		draw(img, clip, intersect(ring(s, 1.0f), above(v + 0.0f)), solid(sel ? edge : rgb8(118, 132, 154)));
	}
}

// ---- small sprites ----------------------------------------------------------

void light_button(Image& img, const Box& clip, float x0, float y0, float x1, float y1, float r)
{
	Sdf s = at(clip.x, clip.y, rrect(x0, y0, x1, y1, r));
	draw(img, clip, s, local_vgrad(clip.y, y0, rgb8(206, 214, 226), y1, rgb8(252, 253, 254)));
	draw(img, clip, ring(s, 1.0f), solid(rgb8(112, 127, 150)));
}

void cross(Image& img, const Box& clip, float cx, float cy, float half, float hw, const Rgba& c)
{
	float x = clip.x + cx, y = clip.y + cy;
	draw(img, clip, unite(segment(x - half, y - half, x + half, y + half, hw), segment(x - half, y + half, x + half, y - half, hw)),
	     solid(c));
}

void sprites(Image& img)
{
	for (int lit = 0; lit < 2; ++lit) {  // close boxes, on the dark title band
		Box clip = box_at(120, lit ? 197 : 178, 18, 18);
		Sdf s = at(clip.x, clip.y, rrect(2, 2, 16, 16, 3.5f));
		draw(img, clip, s, solid(lit ? rgb8(214, 72, 60) : rgb8(255, 255, 255, 0.10f)));
		draw(img, clip, ring(s, 1.0f), solid(lit ? rgb8(255, 190, 180) : rgb8(255, 255, 255, 0.55f)));
		cross(img, clip, 9, 9, 3.0f, 0.85f, lit ? white : rgb8(235, 240, 246));
	}
	{  // check box and its tick
		Box clip = box_at(139, 178, 18, 18);
		Sdf s = at(clip.x, clip.y, rrect(3, 3, 15, 15, 2.5f));
		draw(img, clip, s, local_vgrad(clip.y, 3, rgb8(226, 231, 238), 15, white));
		draw(img, clip, ring(s, 1.0f), solid(rgb8(98, 114, 140)));
		Box mark = box_at(139, 197, 18, 18);
		float x = mark.x, y = mark.y;
		draw(img, mark, unite(segment(x + 5.5f, y + 9.5f, x + 8, y + 6.5f, 1.15f), segment(x + 8, y + 6.5f, x + 13, y + 13, 1.15f)),
		     solid(ink));
	}
	{  // radio button and its dot
		Box clip = box_at(83, 123, 18, 18);
		Sdf s = at(clip.x, clip.y, circle(9, 9, 6));
		draw(img, clip, s, local_vgrad(clip.y, 3, rgb8(226, 231, 238), 15, white));
		draw(img, clip, ring(s, 1.0f), solid(rgb8(98, 114, 140)));
		Box mark = box_at(83, 142, 18, 18);
		draw(img, mark, at(mark.x, mark.y, circle(9, 9, 3.2f)), solid(ink));
	}
	// Digit-wheel arrows: down below the digits, up above them.
	triangle(img, box_at(83, 178, 14, 18), 7, 10, 8, 5, 1, rgb8(70, 88, 116));
	triangle(img, box_at(83, 197, 14, 18), 7, 8, 8, 5, 0, rgb8(70, 88, 116));
	// Submenu arrow, drawn on the dark menu.
	triangle(img, box_at(158, 178, 18, 18), 9.5f, 9, 8, 5, 2, rgb8(230, 236, 244));
	{  // vertical slider: arrows and knob
		Box top = box_at(83, 266, 18, 22), knob = box_at(83, 240, 18, 24), bot = box_at(83, 216, 18, 22);
		light_button(img, top, 1, 2, 17, 21, 3);
		triangle(img, top, 9, 11.5f, 8, 5, 0, ink);
		light_button(img, bot, 1, 1, 17, 20, 3);
		triangle(img, bot, 9, 10.5f, 8, 5, 1, ink);
		light_button(img, knob, 2, 1, 16, 23, 4);
		for (int i = 0; i < 3; ++i) img.fill({83 + 5, 240 + 9 + 3 * i, 8, 1}, rgb8(130, 144, 166));
	}
	{  // horizontal slider knob
		Box knob = box_at(262, 267, 20, 22);
		light_button(img, knob, 4, 1, 16, 19, 4);
		for (int i = 0; i < 3; ++i) img.fill({262 + 7 + 2 * i, 267 + 6, 1, 8}, rgb8(130, 144, 166));
	}
	{  // heading dial and its two needles
		Box face = box_at(178, 160, 56, 58);
		float cx = 178 + 28, cy = 160 + 29;
		draw(img, face, circle(cx, cy, 26.5f), solid(rgb8(60, 76, 100)));
		draw(img, face, circle(cx, cy, 25.5f), local_vgrad(160, 4, rgb8(214, 222, 233), 54, rgb8(250, 251, 253)));
		for (int k = 0; k < 36; ++k) {
			float a = k * 10 * 3.14159265f / 180, len = k % 9 == 0 ? 6.0f : (k % 3 == 0 ? 4.0f : 2.0f);
			float sx = std::sin(a), cy1 = std::cos(a);
			draw(img, face, segment(cx + sx * (24 - len), cy + cy1 * (24 - len), cx + sx * 24, cy + cy1 * 24, k % 9 == 0 ? 0.9f : 0.55f),
			     solid(k == 0 ? rgb8(200, 60, 50) : rgb8(70, 86, 110)));
		}
		for (int style = 0; style < 2; ++style) {
			Box n = box_at(156, style ? 272 : 315, 10, 42);
			float x = n.x + 5, y = n.y + 21;
			draw(img, n, polygon({{x, y + 20}, {x + 3.5f, y}, {x - 3.5f, y}}), solid(style ? rgb8(40, 96, 170) : rgb8(210, 58, 48)));
			draw(img, n, polygon({{x, y - 20}, {x - 3.5f, y}, {x + 3.5f, y}}), solid(rgb8(60, 70, 88)));
			draw(img, n, circle(x, y, 1.6f), solid(white));
		}
	}
	{  // folder icon
		Box f = box_at(208, 133, 26, 26);
		float x = f.x, y = f.y;
		Sdf back = unite(rrect(x + 2, y + 3, x + 24, y + 20, 2), rrect(x + 2, y + 17, x + 11, y + 22, 1.5f));
		draw(img, f, back, solid(rgb8(196, 142, 46)));
		Sdf front = polygon({{x + 2, y + 3}, {x + 4.5f, y + 16}, {x + 25, y + 16}, {x + 24, y + 3}});
		draw(img, f, front, local_vgrad(y, 3, rgb8(232, 176, 64), 16, rgb8(252, 214, 120)));
		draw(img, f, ring(front, 1.0f), solid(rgb8(170, 118, 34, 0.9f)));
	}
	// File kind icons: a folder, then pages with a coloured band per kind.
	{
		Box f = box_at(34, 82, 12, 12);
		float x = f.x, y = f.y;
		draw(img, f, unite(rrect(x + 0.5f, y + 1, x + 11.5f, y + 9, 1), rrect(x + 0.5f, y + 8, x + 5, y + 10.5f, 0.8f)),
		     solid(rgb8(214, 160, 56)));
		draw(img, f, rrect(x + 0.5f, y + 1, x + 11.5f, y + 7.5f, 1), solid(rgb8(246, 200, 96)));
	}
	const int kind_u[] = {48, 62, 90, 146, 104, 118, 132};
	const Rgba kind_c[] = {rgb8(60, 110, 200), rgb8(60, 160, 90), rgb8(230, 140, 40), rgb8(140, 80, 190),
			       rgb8(200, 60, 60), rgb8(40, 150, 160), rgb8(110, 120, 135)};
	for (int i = 0; i < 7; ++i) {
		Box f = box_at(kind_u[i], 82, 12, 12);
		float x = f.x, y = f.y;
		Sdf page = polygon({{x + 2, y + 0.5f}, {x + 2, y + 11.5f}, {x + 7.5f, y + 11.5f}, {x + 10, y + 9}, {x + 10, y + 0.5f}});
		draw(img, f, page, solid(white));
		draw(img, f, ring(page, 1.0f), solid(rgb8(110, 122, 140)));
		draw(img, f, rrect(x + 3, y + 2, x + 9, y + 5, 0.5f), solid(kind_c[i]));
	}
}

// ---- cursors -----------------------------------------------------------------

// A cursor shape: white with a dark outline so it shows on any background.
void cursor_shape(Image& img, const Box& cell, const Sdf& s)
{
	draw(img, cell, [s](float x, float y) { return s(x, y) - 1.2f; }, solid(rgb8(16, 20, 28)));
	draw(img, cell, s, solid(white));
}

Sdf arrow_shaft(float x0, float y0, float x1, float y1, float head)
{
	float dx = x1 - x0, dy = y1 - y0, len = std::hypot(dx, dy);
	float ux = dx / len, uy = dy / len, px = -uy, py = ux;
	float bx = x1 - ux * head, by = y1 - uy * head;
	Sdf tip = polygon({{x1, y1}, {bx + px * head * 0.8f, by + py * head * 0.8f}, {bx - px * head * 0.8f, by - py * head * 0.8f}});
	return unite(segment(x0, y0, bx, by, 1.3f), tip);
}

Sdf double_arrow(float cx, float cy, float ux, float uy, float half)
{
	return unite(arrow_shaft(cx, cy, cx + ux * half, cy + uy * half, 5), arrow_shaft(cx, cy, cx - ux * half, cy - uy * half, 5));
}

Sdf magnifier(float cx, float cy, bool plus)
{
	Sdf lens = ring(circle(cx + 2, cy + 2, 7), 2.2f);
	Sdf handle = segment(cx - 3, cy - 3, cx - 9, cy - 9, 2.0f);
	Sdf sign = segment(cx - 1.5f, cy + 2, cx + 5.5f, cy + 2, 1.0f);
	if (plus) sign = unite(sign, segment(cx + 2, cy - 1.5f, cx + 2, cy + 5.5f, 1.0f));
	return unite(unite(lens, handle), sign);
}

Sdf rotate_arrow(float cx, float cy, bool clockwise)
{
	// An open ring with an arrow head where it ends.
	Sdf arc = [=](float x, float y) {
		float d = std::fabs(std::hypot(x - cx, y - cy) - 8) - 1.4f;
		float a = std::atan2(y - cy, x - cx);  // gap around the top
		bool gap = a > 1.1f && a < 2.1f;
		return gap ? std::max(d, 2.0f) : d;
	};
	float ex = clockwise ? cx + 8 * std::cos(1.1f) : cx + 8 * std::cos(2.1f);
	float ey = cy + 8 * std::sin(1.1f);
	float dir = clockwise ? 1.0f : -1.0f;
	Sdf head = polygon({{ex - 4.5f * dir, ey + 1}, {ex + 4.0f * dir, ey + 4.5f}, {ex + 3.0f * dir, ey - 4.5f}});
	return unite(arc, head);
}

Sdf hand(float cx, float cy, bool closed)
{
	Sdf palm = rrect(cx - 6, cy - 8, cx + 6, cy + 2, 4);
	float reach = closed ? 3.0f : 9.0f;
	Sdf s = palm;
	for (int i = 0; i < 4; ++i) {
		float fx = cx - 4.5f + 3 * i;
		s = unite(s, segment(fx, cy, fx, cy + reach - (i == 0 || i == 3 ? 1.5f : 0), 1.3f));
	}
	Sdf thumb = segment(cx - 6, cy - 3, cx - (closed ? 8 : 10), cy + (closed ? 0 : 2), 1.3f);
	return unite(s, thumb);
}

void cursors(Image& img)
{
	for (int a = -1; a <= 5; ++a)
		for (int b = 0; b <= 1; ++b) {
			Box cell = box_at(200 + 32 * a, 293 + 32 * b, 30, 30);
			float cx = cell.x + 15, cy = cell.y + 15;
			Sdf s;
			switch ((a + 1) * 2 + b) {
			case 0: s = arrow_shaft(cx, cy + 9, cx, cy - 10, 7); break;   // down
			case 1: s = arrow_shaft(cx, cy - 9, cx, cy + 10, 7); break;   // up
			case 2: s = unite(double_arrow(cx, cy, 1, 0, 10), double_arrow(cx, cy, 0, 1, 10)); break;
			case 3: s = double_arrow(cx, cy, 1, 0, 11); break;
			case 4: s = unite(ring(circle(cx, cy, 7), 1.6f), unite(segment(cx - 11, cy, cx + 11, cy, 0.9f), segment(cx, cy - 11, cx, cy + 11, 0.9f))); break;
			case 5: s = double_arrow(cx, cy, 0, 1, 11); break;
			case 6: s = magnifier(cx, cy, true); break;
			case 7: s = rotate_arrow(cx, cy - 1, false); break;
			case 8: s = magnifier(cx, cy, false); break;
			case 9: s = rotate_arrow(cx, cy - 1, true); break;
			case 10: s = unite(ring(circle(cx, cy, 8), 1.8f), circle(cx, cy, 2)); break;
			case 11: s = hand(cx, cy, false); break;
			case 12: s = unite(ring(circle(cx, cy, 8), 1.8f), circle(cx, cy, 4.5f)); break;
			default: s = hand(cx, cy, true); break;
			}
			cursor_shape(img, cell, s);
		}
}

// Colour chips from which start-up takes the interface colours.
void swatches(Image& img)
{
	for (const auto& c : art_layout::colour_samples) img.fill({c.x - 4, c.y - 3, 9, 8}, rgb8(c.r, c.g, c.b));
}

}  // namespace

Image build_interface(const Fonts& f)
{
	Image img(art_layout::interface_w, art_layout::interface_h);
	glyph_cells(img, f.regular);
	boxes(img);
	strips(img);
	sprites(img);
	cursors(img);
	swatches(img);
	return img;
}

}  // namespace art
