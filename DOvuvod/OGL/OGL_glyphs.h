// The glyph grid of the interface fonts 100 and 102 in the interface atlas, with
// their pen advances: the renderer reads it, and the artwork generator draws it.
#ifndef OGL_GLYPHS_H
#define OGL_GLYPHS_H

#include <array>
#include <cstdint>

namespace glyph_grid {

// 21 cells of 14 x 15 pixels in 5 rows from the bottom of the atlas.
constexpr int cell_w = 14, cell_h = 15, cols = 21, rows = 5;
// The pen sits this many pixel rows above the bottom of a cell: the baseline.
constexpr int baseline = 4;

// Characters of the grid by row (bottom row first), as bytes.
constexpr std::array<std::array<std::uint8_t, cols>, rows> chars = {{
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

}  // namespace glyph_grid

#endif
