// Glyph rendering with FreeType for the artwork generator.
#include "art_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <stdexcept>

namespace art {

// A glyph without ink gives width here but 0 from ink_end, so check for that before taking their
// difference as a column count.
int Glyph::ink_begin() const
{
	for (int x = 0; x < width; ++x)
		for (int r = 0; r < rows; ++r)
			if (at(x, r)) return x;
	return width;
}

int Glyph::ink_end() const
{
	for (int x = width; x > 0; --x)
		for (int r = 0; r < rows; ++r)
			if (at(x - 1, r)) return x;
	return 0;
}

Font::Font(const std::string& path)
{
	FT_Library lib;
	if (FT_Init_FreeType(&lib)) throw std::runtime_error("FreeType did not start");
	FT_Face face;
	// The library is closed here because the destructor does not run when a constructor throws.
	if (FT_New_Face(lib, path.c_str(), 0, &face)) {
		FT_Done_FreeType(lib);
		throw std::runtime_error("cannot read font " + path);
	}
	lib_ = lib;
	face_ = face;
}

Font::~Font()
{
	// The face goes first: closing the library also frees its faces, which would leave face_
	// dangling.
	FT_Done_Face(static_cast<FT_Face>(face_));
	FT_Done_FreeType(static_cast<FT_Library>(lib_));
}

Glyph Font::render(std::uint32_t code, float px_w, float px_h) const
{
	FT_Face face = static_cast<FT_Face>(face_);
	// Sizes are in 1/64 point, and at 72 dpi a point is a pixel: 12.5 px is passed as 800.
	FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(std::lround(px_w * 64)),
			 static_cast<FT_F26Dot6>(std::lround(px_h * 64)), 72, 72);
	Glyph g;
	// A character that fails to load comes back as an empty glyph with advance 0.
	if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_FORCE_AUTOHINT | FT_LOAD_TARGET_NORMAL)) return g;
	FT_GlyphSlot s = face->glyph;
	g.left = s->bitmap_left;
	g.top = s->bitmap_top;
	g.width = static_cast<int>(s->bitmap.width);
	g.rows = static_cast<int>(s->bitmap.rows);
	g.advance = s->advance.x / 64.0f;
	g.cov.resize(static_cast<size_t>(g.width) * g.rows);
	// FreeType's rows are pitch bytes apart, which may be more than width; cov is packed without
	// padding, as at() expects.
	for (int r = 0; r < g.rows; ++r)
		for (int x = 0; x < g.width; ++x) g.cov[static_cast<size_t>(r) * g.width + x] = s->bitmap.buffer[r * s->bitmap.pitch + x];
	return g;
}

// Labels are set with the font's own (unhinted) advances and each glyph shifted
// to its fractional pen position, so letter spacing stays even.
namespace {

struct Placed {
	Glyph g;
	float advance;
};

Placed place(FT_Face face, unsigned char ch, float px, float frac)
{
	// A width of 0 means the same as the height.
	FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(px * 64)), 72, 72);
	// The shift is in 1/64 pixel as well: a fraction of 0.25 becomes 16.
	FT_Vector delta{static_cast<FT_Pos>(std::lround(frac * 64)), 0};
	FT_Set_Transform(face, nullptr, &delta);
	Placed p;
	if (FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_FORCE_AUTOHINT | FT_LOAD_TARGET_LIGHT)) {
		FT_Set_Transform(face, nullptr, nullptr);
		return p;
	}
	FT_GlyphSlot s = face->glyph;
	p.g.left = s->bitmap_left;
	p.g.top = s->bitmap_top;
	p.g.width = static_cast<int>(s->bitmap.width);
	p.g.rows = static_cast<int>(s->bitmap.rows);
	p.g.cov.resize(static_cast<size_t>(p.g.width) * p.g.rows);
	for (int r = 0; r < p.g.rows; ++r)
		for (int x = 0; x < p.g.width; ++x)
			p.g.cov[static_cast<size_t>(r) * p.g.width + x] = s->bitmap.buffer[r * s->bitmap.pitch + x];
	// This advance is 16.16 fixed point, so 65536 is one pixel.
	p.advance = s->linearHoriAdvance / 65536.0f;
	// The transform stays with the face, so without this reset a later render() would draw shifted
	// glyphs.
	FT_Set_Transform(face, nullptr, nullptr);
	return p;
}

}  // namespace

// Each byte is one character code, so UTF-8 sequences are not joined. Tracking counts between
// letters only: advances 6, 7 and 5 with tracking 1 add up to 21, less the last 1, so 20.
float Font::measure(const std::string& text, float px, float tracking) const
{
	float w = 0;
	for (unsigned char ch : text) w += place(static_cast<FT_Face>(face_), ch, px, 0).advance + tracking;
	return text.empty() ? 0 : w - tracking;
}

void Font::draw(Image& img, float x, int baseline, const std::string& text, float px, const Rgba& c,
		float tracking) const
{
	for (unsigned char ch : text) {
		// Floor keeps the fraction from 0 up to 1 for negative pens too: -0.25 splits into -1 and
		// 0.75.
		float whole = std::floor(x);
		Placed p = place(static_cast<FT_Face>(face_), ch, px, x - whole);
		const Glyph& g = p.g;
		int x0 = static_cast<int>(whole) + g.left;
		for (int r = 0; r < g.rows; ++r)
			for (int i = 0; i < g.width; ++i) {
				float cov = g.at(i, r) / 255.0f;
				// Glyph rows run down while image rows run up: with baseline 20 and top 9, row 0
				// lands on 28 and row 9 on 19, just under the baseline.
				if (cov > 0) img.blend(x0 + i, baseline + g.top - 1 - r, c, cov);
			}
		x += p.advance + tracking;
	}
}

}  // namespace art
