// Where the built-in pictures keep their pieces: sizes of the four images,
// the glyph grid of the interface fonts with their advances, and the pixels
// from which start-up takes the interface colours.
#pragma once

#include <array>
#include <cstdint>

#include "DOvuvod/OGL/OGL_glyphs.h"

namespace art_layout {

// Interface atlas (texture 388), rows as wide as the image.
constexpr int interface_w = 512, interface_h = 512;
// Installer atlas (texture 389): the 1010 x 764 picture in rows 1024 pixels long.
constexpr int installer_w = 1010, installer_h = 764, installer_row = 1024;
// Backdrops (textures 390 and 391).
constexpr int back_w = 1024, back_h = 768;

// Glyph grid of fonts 100 and 102, as the renderer reads it.
using glyph_grid::advance;
using glyph_grid::cell_h;
using glyph_grid::cell_w;
constexpr int grid_cols = glyph_grid::cols, grid_rows = glyph_grid::rows;
constexpr int cell_baseline = glyph_grid::baseline;
inline constexpr const auto& grid = glyph_grid::chars;

// Interface colours that start-up reads from the atlas: palette slot, pixel, colour.
struct ColourSample {
	int slot, x, y;
	std::uint8_t r, g, b;
};
constexpr std::array<ColourSample, 13> colour_samples = {{
	{34, 319, 155, 51, 67, 86},
	{35, 319, 147, 78, 78, 73},
	{36, 319, 139, 13, 27, 44},
	{37, 319, 131, 125, 126, 121},
	{38, 319, 123, 255, 255, 255},
	{40, 319, 115, 238, 238, 238},
	{41, 319, 107, 13, 27, 44},
	{42, 319, 99, 93, 99, 110},
	{43, 319, 91, 34, 41, 53},
	{44, 395, 115, 220, 220, 220},
	{45, 319, 83, 39, 44, 52},
	{46, 319, 75, 36, 43, 53},
	{47, 319, 67, 127, 220, 175},
}};

}  // namespace art_layout
