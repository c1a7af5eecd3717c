// Glyph rendering with FreeType for the artwork generator.
#include "art_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <stdexcept>

namespace art {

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
	if (FT_New_Face(lib, path.c_str(), 0, &face)) {
		FT_Done_FreeType(lib);
		throw std::runtime_error("cannot read font " + path);
	}
	lib_ = lib;
	face_ = face;
}

Font::~Font()
{
	FT_Done_Face(static_cast<FT_Face>(face_));
	FT_Done_FreeType(static_cast<FT_Library>(lib_));
}

Glyph Font::render(std::uint32_t code, float px_w, float px_h) const
{
	FT_Face face = static_cast<FT_Face>(face_);
	FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(std::lround(px_w * 64)),
			 static_cast<FT_F26Dot6>(std::lround(px_h * 64)), 72, 72);
	Glyph g;
	if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_FORCE_AUTOHINT | FT_LOAD_TARGET_NORMAL)) return g;
	FT_GlyphSlot s = face->glyph;
	g.left = s->bitmap_left;
	g.top = s->bitmap_top;
	g.width = static_cast<int>(s->bitmap.width);
	g.rows = static_cast<int>(s->bitmap.rows);
	g.advance = s->advance.x / 64.0f;
	g.cov.resize(static_cast<size_t>(g.width) * g.rows);
	for (int r = 0; r < g.rows; ++r)
		for (int x = 0; x < g.width; ++x) g.cov[static_cast<size_t>(r) * g.width + x] = s->bitmap.buffer[r * s->bitmap.pitch + x];
	return g;
}

float Font::measure(const std::string& text, float px, float tracking) const
{
	float w = 0;
	for (unsigned char ch : text) w += render(ch, px, px).advance + tracking;
	return text.empty() ? 0 : w - tracking;
}

void Font::draw(Image& img, float x, int baseline, const std::string& text, float px, const Rgba& c,
		float tracking) const
{
	for (unsigned char ch : text) {
		Glyph g = render(ch, px, px);
		int x0 = static_cast<int>(std::lround(x)) + g.left;
		for (int r = 0; r < g.rows; ++r)
			for (int i = 0; i < g.width; ++i) {
				float cov = g.at(i, r) / 255.0f;
				if (cov > 0) img.blend(x0 + i, baseline + g.top - 1 - r, c, cov);
			}
		x += g.advance + tracking;
	}
}

}  // namespace art
