// Where the built-in pictures keep their pieces: sizes of the four images,
// the glyph grid of the interface fonts with their advances, and the pixels
// from which start-up takes the interface colours.
#pragma once

#include <array>
#include <cstdint>

namespace art_layout {

// Interface atlas (texture 388), rows as wide as the image.
constexpr int interface_w = 512, interface_h = 512;
// Installer atlas (texture 389): the 1010 x 764 picture in rows 1024 pixels long.
constexpr int installer_w = 1010, installer_h = 764, installer_row = 1024;
// Backdrops (textures 390 and 391).
constexpr int back_w = 1024, back_h = 768;

// Glyph grid of fonts 100 and 102: 21 cells of 14 x 15 in 5 rows from the bottom.
constexpr int cell_w = 14, cell_h = 15, grid_cols = 21, grid_rows = 5;
// The pen sits this many rows above the bottom of a cell: the baseline.
constexpr int cell_baseline = 4;

// Characters of the grid by row (bottom row first), as bytes.
constexpr std::array<std::array<std::uint8_t, grid_cols>, grid_rows> grid = {{
	{' ', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'a', 'B', 'b', 'C', 'c', 'D', 'd', 'E', 'e'},
	{'F', 'f', 'G', 'g', 'H', 'h', 'I', 'i', 'J', 'j', 'K', 'k', 'L', 'l', 'M', 'm', 'N', 'n', 'O', 'o', 'P'},
	{'p', 'Q', 'q', 'R', 'r', 'S', 's', 'T', 't', 'U', 'u', 'V', 'v', 'W', 'w', 'X', 'x', 'Y', 'y', 'Z', 'z'},
	{'!', '@', '#', '$', '%', '^', '&', '*', '(', ')', '-', '_', '+', '=', '[', ']', '|', '\\', '\'', ':', ';'},
	{'<', '.', '>', ',', '?', '/', '`', 0xFB, 0xC1, 0xE1, 0xC9, 0xE9, 0xCD, 0xED, 0xD3, 0xF3, 0xDA, 0xFA, 0xD1,
	 0xF1, 0xBF},
}};

// Pen advance of font 100 for a byte; 0 for bytes without a glyph.
constexpr int advance(std::uint8_t c)
{
	switch (c) {
	case ',': case '.':
		return 2;
	case ' ': case '\'': case '/': case ':': case ';': case 'I': case '\\': case '`': case 'i': case 'j':
	case 'l': case '|': case 0xFB:
		return 3;
	case '!': case '(': case ')': case '-': case 'J': case '[': case ']': case 'f': case 'r': case 's': case 't':
		return 4;
	case 'c':
		return 5;
	case '#': case '$': case '*': case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7':
	case '8': case '9': case '?': case 'E': case 'F': case 'L': case 'P': case 'S': case 'T': case 'Z': case '^':
	case '_': case 'a': case 'e': case 'k': case 'v': case 'x': case 'y': case 'z': case 0xBF: case 0xC1:
	case 0xC9: case 0xCD: case 0xD1: case 0xD3: case 0xDA: case 0xE1: case 0xE9: case 0xED: case 0xF1:
	case 0xF3: case 0xFA:
		return 6;
	case '+': case '<': case '=': case '>': case 'B': case 'C': case 'K': case 'R': case 'V': case 'X': case 'Y':
	case 'b': case 'd': case 'g': case 'h': case 'n': case 'o': case 'p': case 'q': case 'u':
		return 7;
	case '&': case 'A': case 'D': case 'G': case 'H': case 'N': case 'U':
		return 8;
	case '@': case 'O': case 'Q': case 'w':
		return 9;
	case 'M': case 'm':
		return 10;
	case '%': case 'W':
		return 11;
	default:
		return 0;
	}
}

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
