// Glyph rendering with FreeType for the artwork generator.
#pragma once

#include "art_canvas.h"

#include <cstdint>
#include <string>
#include <vector>

namespace art {

// One rendered glyph: coverage rows top row first, as FreeType gives them.
struct Glyph {
	int left = 0;     // ink start right of the pen
	int top = 0;      // ink rows above the baseline
	int width = 0;
	int rows = 0;
	float advance = 0;  // pen advance in pixels
	std::vector<std::uint8_t> cov;
	std::uint8_t at(int x, int row) const { return cov[static_cast<size_t>(row) * width + x]; }
	// Ink columns actually used (coverage above zero): first and one past last.
	int ink_begin() const;
	int ink_end() const;
};

class Font {
public:
	explicit Font(const std::string& path);
	~Font();
	Font(const Font&) = delete;
	Font& operator=(const Font&) = delete;

	// Renders a Latin-1 or Unicode code point, px_w and px_h being the pixel sizes
	// across and up (px_w below px_h narrows the glyph); hinting by FreeType's autohinter.
	Glyph render(std::uint32_t code, float px_w, float px_h) const;
	// Width of a text at a size, with extra pixels between letters.
	float measure(const std::string& text, float px, float tracking = 0) const;
	// Draws a text with its pen starting at x on the baseline y (image rows up).
	void draw(Image& img, float x, int baseline, const std::string& text, float px, const Rgba& c,
		  float tracking = 0) const;

private:
	void* lib_ = nullptr;
	void* face_ = nullptr;
};

}  // namespace art
