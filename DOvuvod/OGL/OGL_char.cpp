// Glyph quads of the bitmap fonts.
#include "OGL/OGL_char.h"

#include "OGL/OGL_glyphs.h"
#include "OOPS_cpp/oglp.h"
#include "hl_types.h"
#include "platform/gl.h"

namespace {

// Maps a character byte to its grid cell, with the column in the low byte and the row above it:
// column 5, row 2 is stored as 517. Characters absent from the grid stay 0, the top-left entry.
struct cell_table {
	short cell[256];
	cell_table()
	{
		for (short& c : cell) c = 0;
		for (int r = 0; r < glyph_grid::rows; ++r)
			for (int col = 0; col < glyph_grid::cols; ++col) cell[glyph_grid::chars[r][col]] = (short)(col | (r << 8));
	}
};

const float k_atlas_size = 512.0f;

}  // namespace

int OGL_char_cell(int ch)
{
	static const cell_table table;
	// Negative codes are signed chars and wrap to the upper half, so -1 reads entry 255; 128 and
	// above give cell 0.
	if (ch < -128 || ch > 127) return 0;
	return table.cell[(unsigned char)ch];
}

// Emits vertices only, so the caller must already be inside glBegin.
void OGL_char(float x, float y, float s0, float t0, float cell_w, float cell_h, int ch, int font)
{
	float X = (float)(int)x;
	float Y = (float)((int)y - 4);
	int col, row;
	if (font == charset_UI_menus_KOR) {
		col = ch % 40;
		row = ch / 40;
	} else {
		int cell = OGL_char_cell(ch);
		col = cell & 0xFF;
		row = cell >> 8;
	}
	float s = (s0 + col * cell_w) / k_atlas_size;
	float t = (t0 + row * cell_h) / k_atlas_size;
	float ds = cell_w / k_atlas_size;
	float dt = cell_h / k_atlas_size;
	float W = cell_w, H = cell_h;
	// Enlarges the quad but not its texture area; scales below 1 are ignored.
	if (oglp.text_scale > 1.0f) {
		W *= oglp.text_scale;
		H *= oglp.text_scale;
	}
	glTexCoord2f(s, t);
	glVertex2f(X, Y);
	glTexCoord2f(s, t + dt);
	glVertex2f(X, Y + H);
	glTexCoord2f(s + ds, t + dt);
	glVertex2f(X + W, Y + H);
	glTexCoord2f(s + ds, t);
	glVertex2f(X + W, Y);
}
