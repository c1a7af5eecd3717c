// Glyph quads: the cell of a character, texture coordinates and the quad's place and size.
#include <gtest/gtest.h>

#include <cstring>

#include "OGL/OGL_char.h"
#include "OOPS_cpp/oglp.h"
#include "hl_types.h"
#include "platform/gl.h"
#include "support/gl_recorder.h"

namespace {

struct cell {
	int col, row;
	bool operator==(const cell& o) const { return col == o.col && row == o.row; }
};
std::ostream& operator<<(std::ostream& os, const cell& c) { return os << "(" << c.col << ", " << c.row << ")"; }

// OGL_char_cell packs the cell into one int, with the column in the low byte and the row above it.
cell cell_of(int ch)
{
	int v = OGL_char_cell(ch);
	return {v & 0xFF, v >> 8};
}

TEST(GlyphCells, RowsOfTheInterfaceFont)
{
	const char* rows[4] = {" 0123456789AaBbCcDdEe", "FfGgHhIiJjKkLlMmNnOoP", "pQqRrSsTtUuVvWwXxYyZz",
		"!@#$%^&*()-_+=[]|\\':;"};
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 21; ++c) EXPECT_EQ(cell_of((signed char)rows[r][c]), (cell{c, r})) << rows[r][c];
	// Numbers replace a string here because most of these characters lie above 0x7F. The cast
	// below turns them negative, as a signed char holds them: 0xFB becomes -5.
	const int row4[21] = {'<', '.', '>', ',', '?', '/', '`', 0xFB, 0xC1, 0xE1, 0xC9, 0xE9, 0xCD, 0xED, 0xD3, 0xF3,
		0xDA, 0xFA, 0xD1, 0xF1, 0xBF};
	for (int c = 0; c < 21; ++c) EXPECT_EQ(cell_of((signed char)row4[c]), (cell{c, 4})) << row4[c];
}

TEST(GlyphCells, CharactersWithoutAGlyphUseTheBlankCell)
{
	// 0xBE is the neighbour of 0xBF, which has a glyph, while -129 and 200 lie outside the range
	// of a signed char.
	const int blank[] = {' ', '"', '{', '}', '~', 0x7F, (signed char)0x85, (signed char)0xBE, 0, 10, -129, 200};
	for (int ch : blank)
		EXPECT_EQ(cell_of(ch), (cell{0, 0})) << ch;
	EXPECT_EQ(cell_of(-65), (cell{20, 4}));  // byte 0xBF
	EXPECT_EQ(cell_of('|'), (cell{16, 3}));
	EXPECT_EQ(cell_of('\\'), (cell{17, 3}));
}

class GlyphQuad : public ::testing::Test {
protected:
	// The scale is shared state and would enlarge the quads of later tests.
	void TearDown() override { oglp.text_scale = 1.0f; }
	// The quad's four texture coordinates and vertices, in the order issued.
	std::vector<std::vector<double>> quad(float x, float y, float cw, float ch_h, int ch, int font)
	{
		gl_recorder rec;
		OGL_char(x, y, 0, 0, cw, ch_h, ch, font);
		std::vector<std::vector<double>> out;
		for (const auto& c : rec.calls) out.push_back(c.args);
		EXPECT_EQ(rec.calls.size(), 8u);
		// Coordinates come before their vertex, so q[2k] is the texture corner and q[2k + 1] the
		// window corner.
		for (size_t i = 0; i < rec.calls.size(); ++i)
			EXPECT_EQ(rec.calls[i].name, i % 2 ? "glVertex2f" : "glTexCoord2f");
		return out;
	}
};

TEST_F(GlyphQuad, LetterAOfFontHundred)
{
	auto q = quad(100.7f, 50.2f, 14, 15, 'A', charset_UI_diff_space);
	// 'A' is column 11 of row 0, so its cell starts at 11 * 14 = 154 in a texture 512 wide. The
	// quad's top is 50 - 4 = 46.
	const float s = 154 / 512.0f, ds = 14 / 512.0f, dt = 15 / 512.0f;
	std::vector<std::vector<double>> want = {{s, 0}, {100, 46}, {s, dt}, {100, 61}, {s + ds, dt}, {114, 61},
		{s + ds, 0}, {114, 46}};
	EXPECT_EQ(q, want);
}

TEST_F(GlyphQuad, NegativePositionsTruncateTowardZero)
{
	auto q = quad(-3.7f, -1.5f, 14, 15, ' ', charset_UI_fixed_space);
	// Rounding down would give -4 and -6 instead.
	EXPECT_EQ(q[1], (std::vector<double>{-3, -5}));
}

TEST_F(GlyphQuad, KoreanMenuFontCountsFortyCellsARow)
{
	auto q = quad(0, 4, 13, 13, 85, charset_UI_menus_KOR);
	// 85 = 2 * 40 + 5, so the glyph is in row 2, column 5.
	EXPECT_EQ(q[0], (std::vector<double>{5 * 13 / 512.0f, 2 * 13 / 512.0f}));
	EXPECT_EQ(q[5], (std::vector<double>{13, 13}));
}

TEST_F(GlyphQuad, TextScaleEnlargesOnlyAboveOne)
{
	oglp.text_scale = 2.0f;
	auto big = quad(0, 4, 14, 15, 'B', charset_UI_diff_space);
	// q[5] is the corner at x + width, y + height. The lift of 4 is not scaled, so the top stays
	// at 0.
	EXPECT_EQ(big[5], (std::vector<double>{28, 30}));
	EXPECT_EQ(big[4], (std::vector<double>{(13 * 14 + 14) / 512.0f, 15 / 512.0f}));  // texture cell unchanged
	// A scale below one leaves the 14 by 15 size alone.
	oglp.text_scale = 0.5f;
	auto small = quad(0, 4, 14, 15, 'B', charset_UI_diff_space);
	EXPECT_EQ(small[5], (std::vector<double>{14, 15}));
}

}  // namespace
