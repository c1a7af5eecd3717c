// The built-in pictures: sizes, the interface colours read from the widget
// atlas, and every region that the drawing code cuts from them.
#include "Installer-f/ins_art.h"
#include "OGL/OGL_char.h"
#include "OOPS_cpp/oglp.h"
#include "tools/artwork/art_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Picture {
	const unsigned char* data;
	int row_px;  // pixels per stored row
	int dx, dy;  // usable picture
};

const Picture interface_pic{t_interface_dat, 512, 512, 512};
// Only the first 1010 x 764 x 4 bytes reach the texture: 753 whole rows of 1024.
const Picture installer_pic{t_installer_dat, 1024, 1010, 753};

struct Rgba8 {
	int r, g, b, a;
};

Rgba8 pixel(const Picture& p, int x, int y)
{
	const unsigned char* q = p.data + (static_cast<size_t>(y) * p.row_px + x) * 4;
	return {q[0], q[1], q[2], q[3]};
}

// Region in atlas pixels: u, v of the bottom-left pixel, width, height.
struct Region {
	const char* what;
	int u, v, w, h;
};

int inked(const Picture& p, const Region& r)
{
	int n = 0;
	for (int y = r.v; y < r.v + r.h; ++y)
		for (int x = r.u; x < r.u + r.w; ++x) n += pixel(p, x, y).a > 0;
	return n;
}

void expect_drawn(const Picture& p, const Region& r)
{
	SCOPED_TRACE(r.what);
	ASSERT_GE(r.u, 0);
	ASSERT_GE(r.v, 0);
	ASSERT_LE(r.u + r.w, p.dx);
	ASSERT_LE(r.v + r.h, p.dy);
	// Something visible, and more than a speck.
	EXPECT_GT(inked(p, r), r.w * r.h / 20);
}

TEST(BuiltInPictures, HoldTheSizesTheLoaderCopies)
{
	EXPECT_EQ(t_interface_dat_size, 512u * 512 * 4);
	EXPECT_EQ(t_ins_back_1_dat_size, 1024u * 768 * 4);
	EXPECT_EQ(t_ins_back_2_dat_size, 1024u * 768 * 4);
	// The loader copies 1010 x 764 x 4 bytes from an array of 1024-pixel rows.
	EXPECT_GE(t_installer_dat_size, 3086560u);
	EXPECT_EQ(t_installer_dat_size % (1024 * 4), 0u);
	EXPECT_EQ(ins_art_installer_dx * ins_art_installer_dy * 4, 3086560);
	EXPECT_EQ(ins_art_back_dx * ins_art_back_dy * 4, 3145728);
	EXPECT_EQ(ins_art_interface_dx * ins_art_interface_dy * 4, 1048576);
}

TEST(BuiltInPictures, InterfaceColoursSitAtTheSampledPixels)
{
	struct Sample {
		int slot, x, y, r, g, b;
	};
	const Sample samples[] = {
		{34, 319, 155, 51, 67, 86},    {35, 319, 147, 78, 78, 73},    {36, 319, 139, 13, 27, 44},
		{37, 319, 131, 125, 126, 121}, {38, 319, 123, 255, 255, 255}, {40, 319, 115, 238, 238, 238},
		{41, 319, 107, 13, 27, 44},    {42, 319, 99, 93, 99, 110},    {43, 319, 91, 34, 41, 53},
		{44, 395, 115, 220, 220, 220}, {45, 319, 83, 39, 44, 52},     {46, 319, 75, 36, 43, 53},
		{47, 319, 67, 127, 220, 175},
	};
	for (const Sample& s : samples) {
		SCOPED_TRACE("slot " + std::to_string(s.slot));
		Rgba8 p = pixel(interface_pic, s.x, s.y);
		EXPECT_EQ(p.r, s.r);
		EXPECT_EQ(p.g, s.g);
		EXPECT_EQ(p.b, s.b);
	}
}

TEST(BuiltInPictures, EveryByteWithAnAdvanceFindsAnInkedCell)
{
	// A byte the text code steps over but finds no cell for would be drawn as a blank.
	for (int b = 0; b < 256; ++b) {
		if (b == ' ' || char_dx_table[b] == 0) continue;
		SCOPED_TRACE("byte " + std::to_string(b));
		int cell = OGL_char_cell(static_cast<signed char>(b));
		ASSERT_NE(cell, 0) << "a glyph the text code cannot find";
		int col = cell & 0xff, row = cell >> 8;
		EXPECT_GT(inked(interface_pic, {"cell", col * 14, row * 15, 14, 15}), 0);
	}
}

TEST(BuiltInPictures, EveryGlyphIsDrawnInItsCellWithinItsAdvance)
{
	using namespace art_layout;
	for (int row = 0; row < grid_rows; ++row)
		for (int col = 0; col < grid_cols; ++col) {
			std::uint8_t ch = grid[row][col];
			SCOPED_TRACE(std::string("byte ") + std::to_string(ch));
			Region cell{"cell", col * 14, row * 15, 14, 15};
			if (ch == ' ') {
				EXPECT_EQ(inked(interface_pic, cell), 0) << "the space cell stands for every byte without a glyph";
				continue;
			}
			EXPECT_GT(inked(interface_pic, cell), 0);
			// Ink right of the advance would run into the next letter.
			Region beyond{"beyond", col * 14 + advance(ch), row * 15, 14 - advance(ch), 15};
			EXPECT_EQ(inked(interface_pic, beyond), 0);
		}
}

// Inked columns of a glyph's cell, as offsets from its pen; empty for none.
std::vector<int> ink_columns(std::uint8_t ch)
{
	int cell = OGL_char_cell(static_cast<signed char>(ch));
	int col = cell & 0xff, row = cell >> 8;
	std::vector<int> cols;
	if (cell == 0) return cols;
	for (int x = 0; x < 14; ++x)
		for (int y = 0; y < 15; ++y)
			if (pixel(interface_pic, col * 14 + x, row * 15 + y).a > 0) {
				cols.push_back(x);
				break;
			}
	return cols;
}

TEST(BuiltInPictures, EveryGlyphLeavesTheLastColumnOfItsAdvanceEmpty)
{
	for (int b = 33; b < 256; ++b) {
		int adv = art_layout::advance(static_cast<std::uint8_t>(b));
		std::vector<int> cols = ink_columns(static_cast<std::uint8_t>(b));
		if (cols.empty()) continue;
		EXPECT_LT(cols.back(), adv - 1) << "byte " << b << ": ink in the last column of its advance";
	}
}

TEST(BuiltInPictures, NeighbouringLettersKeepAGapAtTheirAdvances)
{
	// Set at their advances, as the text code sets them: a blank column
	// between the ink of each letter and the next.
	for (const char* text : {"127.0.0.1", "1.1", ",1", "i.l", "0:1", "j;i"}) {
		SCOPED_TRACE(text);
		int pen = 0, last_ink = -2;
		for (const char* p = text; *p; ++p) {
			std::uint8_t ch = static_cast<std::uint8_t>(*p);
			std::vector<int> cols = ink_columns(ch);
			ASSERT_FALSE(cols.empty()) << *p;
			EXPECT_GT(pen + cols.front(), last_ink + 1) << "'" << *p << "' touches the letter before it";
			last_ink = pen + cols.back();
			pen += char_dx_table[ch];
		}
	}
}

// Lowest and highest inked row of a glyph cell, counted from the cell's bottom.
std::pair<int, int> ink_rows(int col, int row)
{
	int lo = 15, hi = -1;
	for (int y = 0; y < 15; ++y)
		for (int x = 0; x < 14; ++x)
			if (pixel(interface_pic, col * 14 + x, row * 15 + y).a > 0) lo = std::min(lo, y), hi = std::max(hi, y);
	return {lo, hi};
}

TEST(BuiltInPictures, GlyphsStandOnThePenLine)
{
	// The pen sits 4 rows above a cell's bottom: letters stand there, descenders hang below.
	struct Case {
		const char* what;
		int col, row, lowest;
	};
	const Case cases[] = {
		{"H", 4, 1, 4}, {"E", 19, 0, 4}, {"x", 16, 2, 4}, {"0", 1, 0, 4}, {"g", 3, 1, 1}, {"p", 0, 2, 1}, {"y", 18, 2, 1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		auto [lo, hi] = ink_rows(c.col, c.row);
		if (c.lowest == 4)
			EXPECT_EQ(lo, 4);
		else
			EXPECT_LT(lo, 4);
		EXPECT_LE(hi, 14);
		EXPECT_GE(hi - 4 + 1, 6) << "at least six rows from the pen line up";
	}
}

TEST(BuiltInPictures, GlyphsAreWhiteSoThePaletteColoursThem)
{
	// 'A' is cell (11, 0); its inked pixels carry white, the alpha cuts the shape.
	for (int y = 0; y < 15; ++y)
		for (int x = 154; x < 168; ++x) {
			Rgba8 p = pixel(interface_pic, x, y);
			if (p.a == 0) continue;
			EXPECT_EQ(p.r, 255);
			EXPECT_EQ(p.g, 255);
			EXPECT_EQ(p.b, 255);
		}
}

const Region widget_regions[] = {
	{"menu bar, style 0", 1, 487, 100, 25},
	{"dialog title bar, style 1", 102, 487, 100, 25},
	{"push button, style 2", 304, 486, 52, 26},
	{"pressed push button, style 3", 304, 459, 52, 26},
	{"progress trough, style 4", 112, 161, 28, 16},
	{"progress fill, style 5", 83, 161, 28, 16},
	{"slider track, style 7", 240, 242, 65, 24},
	{"slider fill, style 8", 289, 219, 16, 16},
	{"text field, style 9", 262, 133, 51, 26},
	{"pop-up list, style 10", 357, 488, 68, 24},
	{"vertical track, style 6", 102, 248, 20, 40},
	{"dialog with close boxes, style 11", 1, 358, 100, 100},
	{"plain dialog, style 12", 102, 358, 100, 100},
	{"pane, style 13", 203, 358, 100, 100},
	{"tooltip, style 14", 304, 358, 100, 100},
	{"progress panel, style 15", 405, 358, 100, 100},
	{"list pane, style 16", 1, 289, 68, 68},
	{"open menu, style 17", 70, 315, 42, 42},
	{"style 18", 113, 315, 42, 42},
	{"style 19", 440, 12, 44, 44},
	{"close box", 120, 178, 18, 18},
	{"lit close box", 120, 197, 18, 18},
	{"selected tab", 204, 486, 98, 26},
	{"tab", 204, 459, 98, 26},
	{"dial face", 178, 160, 56, 58},
	{"needle, style 0", 156, 315, 10, 42},
	{"needle, other styles", 156, 272, 10, 42},
	{"check box", 139, 178, 18, 18},
	{"check mark", 139, 197, 18, 18},
	{"radio button", 83, 123, 18, 18},
	{"radio mark", 83, 142, 18, 18},
	{"vertical slider top arrow", 83, 266, 18, 22},
	{"vertical slider knob", 83, 240, 18, 24},
	{"vertical slider bottom arrow", 83, 216, 18, 22},
	{"horizontal slider knob", 262, 267, 20, 22},
	{"digit wheel arrow down", 83, 178, 14, 18},
	{"digit wheel arrow up", 83, 197, 14, 18},
	{"submenu arrow", 158, 178, 18, 18},
	{"folder icon", 208, 133, 26, 26},
	{"kind 1", 34, 82, 12, 12},
	{"kind 3", 48, 82, 12, 12},
	{"kind 4", 62, 82, 12, 12},
	{"kind 5", 90, 82, 12, 12},
	{"kind 7", 146, 82, 12, 12},
	{"kind 9", 104, 82, 12, 12},
	{"kind 10", 118, 82, 12, 12},
	{"kind 11", 132, 82, 12, 12},
};

TEST(BuiltInPictures, WidgetSpritesAreInPlace)
{
	for (const Region& r : widget_regions) expect_drawn(interface_pic, r);
}

TEST(BuiltInPictures, EveryCursorCellHoldsACursor)
{
	// Cells at (200 + 32a, 293 + 32b), a from -1 to 5, b 0 or 1.
	for (int a = -1; a <= 5; ++a)
		for (int b = 0; b <= 1; ++b) {
			Region cell{"cursor", 200 + 32 * a, 293 + 32 * b, 30, 30};
			SCOPED_TRACE("a " + std::to_string(a) + " b " + std::to_string(b));
			expect_drawn(interface_pic, cell);
		}
}

// A stretched piece repeats its middle: those columns (or rows) must be alike.
void expect_columns_alike(const Picture& p, int u0, int u1, int v, int h)
{
	for (int x = u0 + 1; x < u1; ++x)
		for (int y = v; y < v + h; ++y) {
			Rgba8 a = pixel(p, u0, y), b = pixel(p, x, y);
			ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) << "column " << x << " row " << y;
		}
}

void expect_rows_alike(const Picture& p, int v0, int v1, int u, int w)
{
	for (int y = v0 + 1; y < v1; ++y)
		for (int x = u; x < u + w; ++x) {
			Rgba8 a = pixel(p, x, v0), b = pixel(p, x, y);
			ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a) << "column " << x << " row " << y;
		}
}

TEST(BuiltInPictures, StretchedPiecesRepeatCleanly)
{
	struct Strip {
		const char* what;
		int u, v, h, a, m;
	};
	const Strip strips[] = {
		{"style 0", 1, 487, 25, 10, 90},  {"style 1", 102, 487, 25, 20, 80}, {"style 2", 304, 486, 26, 10, 42},
		{"style 3", 304, 459, 26, 10, 42}, {"style 4", 112, 161, 16, 10, 18}, {"style 5", 83, 161, 16, 10, 18},
		{"style 7", 240, 242, 24, 10, 55}, {"style 8", 289, 219, 16, 7, 9},   {"style 9", 262, 133, 26, 10, 41},
		{"style 10", 357, 488, 24, 26, 42},
	};
	for (const Strip& s : strips) {
		SCOPED_TRACE(s.what);
		expect_columns_alike(interface_pic, s.u + s.a, s.u + s.m, s.v, s.h);
	}
	// The vertical track repeats rows 258 to 278.
	expect_rows_alike(interface_pic, 258, 278, 102, 20);

	struct Nine {
		const char* what;
		const Picture* pic;
		int u, v, s;
		float c, cb, ct;
	};
	const Nine boxes[] = {
		{"style 11", &interface_pic, 1, 358, 100, 35, 30, 30},
		{"style 12", &interface_pic, 102, 358, 100, 35, 30, 30},
		{"style 13", &interface_pic, 203, 358, 100, 35, 30, 30},
		{"style 14", &interface_pic, 304, 358, 100, 35, 30, 30},
		{"style 15", &interface_pic, 405, 358, 100, 35, 30, 30},
		{"style 16", &interface_pic, 1, 289, 68, 23.8f, 20.4f, 20.4f},
		{"style 17", &interface_pic, 70, 315, 42, 20, 26, 14},
		{"style 18", &interface_pic, 113, 315, 42, 14.7f, 12.6f, 12.6f},
		{"style 19", &interface_pic, 440, 12, 44, 15.4f, 13.2f, 13.2f},
		{"style 20", &installer_pic, 774, 78, 41, 14.35f, 12.3f, 12.3f},
	};
	for (const Nine& b : boxes) {
		SCOPED_TRACE(b.what);
		// Nearest sampling may reach one pixel either side of the cut.
		int c0 = static_cast<int>(b.c) - 1, c1 = static_cast<int>(b.s - b.c) + 1;
		int r0 = static_cast<int>(b.cb) - 1, r1 = static_cast<int>(b.s - b.ct) + 1;
		expect_columns_alike(*b.pic, b.u + c0, b.u + c1, b.v, b.s);
		expect_rows_alike(*b.pic, b.v + r0, b.v + r1, b.u, b.s);
	}
}

TEST(BuiltInPictures, BarsThatReachPastTheTopWrapOntoAClearRow)
{
	// Styles 0 and 1 are 26 rows high from row 487: their top row is row 512, which the
	// repeating texture takes from row 0. Row 0 under them must stay clear.
	EXPECT_EQ(inked(interface_pic, {"row 0 under styles 0 and 1", 1, 0, 201, 1}), 0);
}

TEST(BuiltInPictures, InstallerButtonsHaveThreeLooks)
{
	struct Button {
		const char* what;
		int u, v, w;
	};
	const Button buttons[] = {
		{"DESTINATION", 513, 166, 126}, {"INSTALL", 640, 166, 83},  {"EXIT", 780, 166, 51},
		{"BUY ONLINE", 822, 235, 116},  {"DISAGREE", 832, 166, 85}, {"AGREE", 918, 166, 59},
	};
	for (const Button& b : buttons) {
		SCOPED_TRACE(b.what);
		// Normal, hover 23 rows lower, pressed another 23 lower: each filled edge to edge.
		int differing = 0;
		for (int look = 0; look < 3; ++look) {
			Region r{b.what, b.u, b.v - 23 * look, b.w, 22};
			expect_drawn(installer_pic, r);
			EXPECT_GT(inked(installer_pic, r), b.w * 22 * 9 / 10);
		}
		for (int y = 0; y < 22; ++y)
			for (int x = 0; x < b.w; ++x) {
				Rgba8 n = pixel(installer_pic, b.u + x, b.v + y), h = pixel(installer_pic, b.u + x, b.v - 23 + y);
				differing += n.r != h.r || n.g != h.g || n.b != h.b;
			}
		EXPECT_GT(differing, b.w * 22 / 2) << "hover look differs from the normal one";
	}
}

TEST(BuiltInPictures, PanelPictureAndGlobeFramesAreInPlace)
{
	expect_drawn(installer_pic, {"download panel picture", 644, 33, 128, 86});
	expect_drawn(installer_pic, {"installer panel, style 20", 774, 78, 41, 41});
	for (int n = 8; n <= 23; ++n) {
		Region frame{"globe frame", (n % 8) * 64, (n / 8) * 64 + 66, 64, 64};
		SCOPED_TRACE("frame " + std::to_string(n));
		expect_drawn(installer_pic, frame);
	}
	// The still globe, frame 21, is the cell at (320, 194): its centre is opaque.
	EXPECT_EQ(pixel(installer_pic, 320 + 32, 194 + 32).a, 255);
}

bool inside(const Region& r, int x, int y) { return x >= r.u && x < r.u + r.w && y >= r.v && y < r.v + r.h; }

TEST(BuiltInPictures, NothingIsDrawnOutsideThePieces)
{
	std::vector<Region> pieces(std::begin(widget_regions), std::end(widget_regions));
	pieces.push_back({"glyph grid", 0, 0, 21 * 14, 5 * 15});
	for (int a = -1; a <= 5; ++a)
		for (int b = 0; b <= 1; ++b) pieces.push_back({"cursor", 200 + 32 * a, 293 + 32 * b, 30, 30});
	// Colour chips around the sampled pixels.
	pieces.push_back({"chips", 315, 64, 9, 96});
	pieces.push_back({"chip 44", 391, 112, 9, 8});
	int stray = 0;
	for (int y = 0; y < 512; ++y)
		for (int x = 0; x < 512; ++x) {
			if (pixel(interface_pic, x, y).a == 0) continue;
			bool known = false;
			for (const Region& r : pieces) known = known || inside(r, x, y);
			stray += !known;
		}
	EXPECT_EQ(stray, 0);

	std::vector<Region> installer = {
		{"panel picture", 644, 33, 128, 86}, {"panel box", 774, 78, 41, 41}, {"globe grid", 0, 66, 512, 192},
		{"BUY ONLINE", 822, 189, 116, 68},  {"other buttons", 513, 120, 464, 68},
	};
	stray = 0;
	Picture whole{t_installer_dat, 1024, 1024, 764};
	for (int y = 0; y < 764; ++y)
		for (int x = 0; x < 1024; ++x) {
			if (pixel(whole, x, y).a == 0) continue;
			bool known = false;
			for (const Region& r : installer) known = known || inside(r, x, y);
			stray += !known;
		}
	EXPECT_EQ(stray, 0);
}

TEST(BuiltInPictures, BackdropsCoverTheWholeScreen)
{
	for (const unsigned char* data : {t_ins_back_1_dat, t_ins_back_2_dat}) {
		Picture p{data, 1024, 1024, 768};
		int clear = 0;
		for (int y = 0; y < 768; ++y)
			for (int x = 0; x < 1024; ++x) clear += pixel(p, x, y).a != 255;
		EXPECT_EQ(clear, 0);
	}
}

}  // namespace
