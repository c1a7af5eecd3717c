// The 2-D drawing layer and the bitmap-font text, seen through the OpenGL calls they make.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "GenC/hl_globals.h"
#include "OGL/OGL_ext.h"
#include "OGL/OGL_state.h"
#include "OOPS_cpp/colr.h"
#include "OOPS_cpp/oglp.h"
#include "OOPS_cpp/tman.h"
#include "TEX/TEX_bind.h"
#include "hl_types.h"
#include "platform/gl.h"
#include "support/alert_capture.h"
#include "support/gl_recorder.h"
#include "support/gl_window.h"

namespace {

// Builds an expected record whose arguments are all doubles. A value that reaches OpenGL as a
// float must be written as a cast float, such as (double)0.01f, because the plain literal 0.01 is
// a different double and exact equality would fail.
gl_call call(const char* name, std::vector<double> args) { return {name, args}; }

// The glyph grid of fonts 100 and 102, row 0 at the bottom of the atlas.
const char* const k_grid[5] = {
	" 0123456789AaBbCcDdEe",
	"FfGgHhIiJjKkLlMmNnOoP",
	"pQqRrSsTtUuVvWwXxYyZz",
	"!@#$%^&*()-_+=[]|\\':;",
	"<.>,?/`\xFB\xC1\xE1\xC9\xE9\xCD\xED\xD3\xF3\xDA\xFA\xD1\xF1\xBF",
};

// One drawn glyph: the character its texture cell holds and the quad's bottom-left corner.
struct glyph {
	char c;
	double x, y;
};

// Rebuilds the drawn text from the recorded calls: four texture coordinates and four vertices make
// one quad, and its first corner gives both the cell and the position. The two lists are paired by
// index, so vertices sent without texture coordinates ahead of the text would shift the positions.
std::vector<glyph> glyphs_of(const gl_recorder& rec)
{
	std::vector<gl_call> st = rec.named("glTexCoord2f"), xy = rec.named("glVertex2f");
	std::vector<glyph> out;
	// Steps quad by quad; the i + 3 test drops an incomplete quad at the end instead of reading
	// past the list.
	for (size_t i = 0; i + 3 < st.size() && i < xy.size(); i += 4) {
		// Cells are 14 wide and 15 high in a 512-texel atlas. An s of 154 / 512 gives column 11,
		// which in row 0 is 'A'. Rounding absorbs the float error of the division.
		int col = (int)std::lround(st[i].args[0] * 512 / 14), row = (int)std::lround(st[i].args[1] * 512 / 15);
		// A coordinate outside the grid becomes '?'. That character also has a cell of its own in
		// the top row, so a '?' in a result can mean either.
		const bool in_grid = col >= 0 && col < 21 && row >= 0 && row < 5;
		out.push_back({in_grid ? k_grid[row][col] : '?', xy[i].args[0], xy[i].args[1]});
	}
	return out;
}

std::string text_of(const gl_recorder& rec)
{
	std::string s;
	for (const glyph& g : glyphs_of(rec)) s += g.c;
	return s;
}

// Every test starts in window 0 of a 1024 x 768 window, untouched palette lighting, global alpha 1,
// with the state cache and the bind cache in a known state and the font texture loaded.
class Drawing2D : public ::testing::Test {
protected:
	void SetUp() override
	{
		// Start-up points the scratch buffer at its storage; tests do it themselves.
		reset_drawing_globals();
		// The size test has to come first: the reference table may still be too short to index.
		// The font is loaded once and reused by later tests while its state stays tex_loaded.
		if (tman.ref_dat.size() <= t_interface || tman.ref_dat[t_interface].state != tex_loaded) {
			scratch_dx = scratch_dy = 4;
			tman.load_texture(tex_fail_fatal, t_interface, 0x502, tex_load_now, "scratch_array:font");
		}
		TEX_reset_bind();
		// Comes last, so that the calls made by the set-up itself do not count in a test's
		// expectations.
		rec.clear();
	}
	// mnw and ren are globals that outlive the fixture, so an offset or monochrome flag left set
	// would leak into whatever runs next.
	void TearDown() override
	{
		mnw.wind_off_x = mnw.wind_off_y = 0;
		ren.monochrome = 0;
	}
	gl_recorder rec;
};

// ---------------------------------------------------------------- colour rule

TEST_F(Drawing2D, LightingScalesSlotsUpTo45Only)
{
	colr.assign(45, 0.5f, 0.5f, 0.5f);
	colr.assign(46, 0.5f, 0.5f, 0.5f);
	// The three lights differ, so a mix-up of channels would show: 0.5 times 0.5, 1 and 0 gives
	// 0.25, 0.5 and 0. Slot 46 has the same base colour and must come out unscaled.
	colr.lites[0] = 0.5f, colr.lites[1] = 1.0f, colr.lites[2] = 0.0f;
	OGL_fillrect(45, 1.0f, 0, 0, 1, 1);
	OGL_fillrect(46, 1.0f, 0, 0, 1, 1);
	std::vector<gl_call> colours = rec.named("glColor3f");
	ASSERT_EQ(colours.size(), 2u);
	EXPECT_EQ(colours[0], call("glColor3f", {0.25, 0.5, 0.0}));
	EXPECT_EQ(colours[1], call("glColor3f", {0.5, 0.5, 0.5}));
}

TEST_F(Drawing2D, AlphaAbove099IsOpaque)
{
	colr.assign(49, 1, 1, 1);
	struct {
		float alpha;
		// The name of the colour call expected: glColor3f carries no alpha and stands for opaque
		// drawing. The limit itself, 0.99f, already counts as opaque.
		const char* call;
	} const cases[] = {{1.0f, "glColor3f"}, {0.99f, "glColor3f"}, {0.98f, "glColor4f"}};
	for (const auto& c : cases) {
		rec.clear();
		OGL_fillrect(49, c.alpha, 0, 0, 1, 1);
		EXPECT_EQ(rec.named(c.call).size(), 1u) << c.alpha;
	}
	// Reads what the last case left in the recorder, so the 0.98 case must stay at the end of the
	// table.
	EXPECT_EQ(rec.named("glColor4f")[0].args[3], (double)0.98f);
}

// 0.5 times 0.5 gives 0.25. The product is what reaches OpenGL, in the four-component call because
// it is below the opaque limit.
TEST_F(Drawing2D, GlobalAlphaMultipliesTheAlpha)
{
	colr.assign(49, 1, 1, 1);
	ren.global_alpha = 0.5f;
	OGL_fillrect(49, 0.5f, 0, 0, 1, 1);
	EXPECT_EQ(rec.named("glColor4f"), (std::vector<gl_call>{call("glColor4f", {1, 1, 1, 0.25})}));
}

// Black does not vanish in monochrome: its green is 0.01 rather than 0, while white gives full
// green.
TEST_F(Drawing2D, MonochromeDrawsGreenIntensity)
{
	colr.assign(50, 0, 0, 0);
	colr.assign(51, 1, 1, 1);
	ren.monochrome = 1;
	OGL_fillrect(50, 1.0f, 0, 0, 1, 1);
	OGL_fillrect(51, 1.0f, 0, 0, 1, 1);
	EXPECT_EQ(rec.named("glColor3f"),
		(std::vector<gl_call>{call("glColor3f", {0, (double)0.01f, 0}), call("glColor3f", {0, 1, 0})}));
}

// ---------------------------------------------------------------- shapes

TEST_F(Drawing2D, LinesSitOnPixelCentresRectanglesOnCorners)
{
	OGL_line(0, 1, 10, 10, 20, 10);
	// The last two arguments are a width and a height, so the far corner is 10 + 5, 10 + 6. The
	// line above takes two end points and has half a pixel added to both coordinates.
	OGL_fillrect(0, 1, 10, 10, 5, 6);
	EXPECT_EQ(rec.named("glVertex2f"),
		(std::vector<gl_call>{call("glVertex2f", {10.5, 10.5}), call("glVertex2f", {20.5, 10.5}),
			call("glVertex2f", {10, 10}), call("glVertex2f", {10, 16}), call("glVertex2f", {15, 16}),
			call("glVertex2f", {15, 10})}));
	EXPECT_EQ(rec.named("glBegin"),
		(std::vector<gl_call>{call("glBegin", {GL_LINES}), call("glBegin", {GL_QUADS})}));
}

TEST_F(Drawing2D, DialogOffsetMovesEveryShape)
{
	mnw.wind_off_x = 262, mnw.wind_off_y = 234;
	OGL_line(0, 1, 10, 10, 20, 10);
	OGL_framerect(0, 1, 0, 0, 4, 4);
	std::vector<gl_call> v = rec.named("glVertex2f");
	// Two vertices from the line, then four from the frame. Index 2 is therefore the frame's first
	// corner and index 4 the opposite one, 262 + 4 + 0.5 by 234 + 4 + 0.5.
	ASSERT_EQ(v.size(), 6u);
	EXPECT_EQ(v[0], call("glVertex2f", {272.5, 244.5}));
	EXPECT_EQ(v[2], call("glVertex2f", {262.5, 234.5}));
	EXPECT_EQ(v[4], call("glVertex2f", {266.5, 238.5}));
}

// The background must ignore the dialog offset; if it were added, the quad would start at 262, 234
// and leave the left and bottom of the window uncovered.
TEST_F(Drawing2D, BackColourCoversTheWholeWindowInADialog)
{
	mnw.wind_off_x = 262, mnw.wind_off_y = 234;
	OGL_plot_back_col();
	EXPECT_EQ(rec.named("glVertex2f"),
		(std::vector<gl_call>{call("glVertex2f", {0, 0}), call("glVertex2f", {0, 768}),
			call("glVertex2f", {1024, 768}), call("glVertex2f", {1024, 0})}));
}

TEST_F(Drawing2D, FlatShapesDrawUntexturedAndBlended)
{
	// Puts the state cache in the opposite state first, textured and unblended, so that the
	// rectangle has to switch both. Without this the cache might already match and no glDisable or
	// glEnable would be recorded.
	OGL_setstate(fog_fals, 1, lit_fals, al_none, deR_fals, deW_fals);
	rec.clear();
	OGL_fillrect(0, 1, 0, 0, 1, 1);
	EXPECT_EQ(rec.calls[0], call("glDisable", {GL_TEXTURE_2D}));
	EXPECT_EQ(rec.calls[1], call("glEnable", {GL_BLEND}));
	rec.clear();
	OGL_fillrect(0, 1, 0, 0, 1, 1);  // the same state again: no switch
	EXPECT_EQ(rec.calls[0].name, "glColor3f");
}

// ---------------------------------------------------------------- textured quads

TEST_F(Drawing2D, QuadWithRefZeroBindsNothing)
{
	// Texture coordinates are still sent when the reference is 0; just the bind is left out.
	OGL_2dquad(0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, al_blend);
	EXPECT_TRUE(rec.named("glBindTexture").empty());
	EXPECT_EQ(rec.named("glTexCoord2f").size(), 4u);
}

TEST_F(Drawing2D, QuadCornersKeepTheirOrderAndOffset)
{
	mnw.wind_off_x = 100;
	// After the first three arguments come four corners, each as x, y, s, t, and they are sent in
	// the order given. The offset of 100 moves x but leaves s and t alone.
	OGL_2dquad(t_interface, 0, 1, 0, 0, 0, 0, 0, 8, 0, 1, 8, 8, 1, 1, 8, 0, 1, 0, 1, al_none);
	EXPECT_EQ(rec.named("glBindTexture"), (std::vector<gl_call>{call("glBindTexture", {GL_TEXTURE_2D, 388})}));
	EXPECT_EQ(rec.named("glVertex2f"),
		(std::vector<gl_call>{call("glVertex2f", {100, 0}), call("glVertex2f", {100, 8}),
			call("glVertex2f", {108, 8}), call("glVertex2f", {108, 0})}));
	EXPECT_EQ(rec.named("glTexCoord2f")[2], call("glTexCoord2f", {1, 1}));
}

TEST_F(Drawing2D, Ref414BindsWithMode17)
{
	// Must exist before the quad is drawn, because the bind raises the notice during that call.
	AlertCapture alerts;
	OGL_2dquad(414, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, al_blend);
	// Never loaded: the notice, then the grey fallback with the quad's mode.
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s3, "ref=   414");
	EXPECT_EQ(rec.named("glBindTexture"), (std::vector<gl_call>{call("glBindTexture", {GL_TEXTURE_2D, 925})}));
	EXPECT_FALSE(rec.named("glTexEnvi").empty());
}

// Runs the quad with the combine extension forced off and on. Without it 414 gets environment mode
// 17 directly; with it the bind sets up GL_COMBINE and its sources instead. The other reference
// tried gets GL_MODULATE both ways.
TEST_F(Drawing2D, Ref414TakesRecipe17EveryOtherRefModulates)
{
	AlertCapture alerts;  // 414 is never loaded: its notice is not what this test looks at
	const int saved_combine = glExt.combine_avail;
	const struct {
		int ref, combine;
		std::vector<double> env;  // one glTexEnvi the bind must make
	} cases[] = {
		{414, 0, {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 17}},
		{414, 1, {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE}},
		{414, 1, {GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_REPLACE}},
		{414, 1, {GL_TEXTURE_ENV, GL_SOURCE0_RGB, GL_TEXTURE}},
		{414, 1, {GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_ALPHA}},
		{414, 1, {GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, GL_CONSTANT}},
		{t_interface, 0, {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE}},
		{t_interface, 1, {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE}},
	};
	for (const auto& c : cases) {
		glExt.combine_avail = c.combine;
		// Forgets the last bind, so that the next quad has to send its texture environment again;
		// several cases in a row use the same reference and would otherwise depend on the cache.
		TEX_reset_bind();
		rec.clear();
		OGL_2dquad(c.ref, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, al_blend);
		const std::vector<gl_call> env = rec.named("glTexEnvi");
		EXPECT_NE(std::find(env.begin(), env.end(), call("glTexEnvi", c.env)), env.end())
			<< c.ref << " combine " << c.combine << " wants " << call("glTexEnvi", c.env);
		// The mode that belongs to the other kind of reference must not appear at all, which
		// catches a bind that sets both.
		const double other_mode = c.ref == 414 ? GL_MODULATE : 17;
		EXPECT_EQ(std::find(env.begin(), env.end(), call("glTexEnvi", {GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, other_mode})),
			env.end()) << c.ref;
	}
	// The checks above are EXPECT and do not leave the function, so this restore is reached even
	// after a failure. The bind cache is reset as well, since it reflects binds made under the
	// forced flag.
	glExt.combine_avail = saved_combine;
	TEX_reset_bind();
}

// The closing colour is sent as glColor4f even at alpha 1, unlike the shapes, which switch to
// glColor3f there. Its alpha is the global alpha.
TEST_F(Drawing2D, FrameEndsWithWhiteOrMonochromeGreen)
{
	const float saved_alpha = ren.global_alpha;
	const struct {
		int monochrome;
		float global_alpha;
		gl_call colour;
	} cases[] = {
		{0, 1.0f, call("glColor4f", {1, 1, 1, 1})},
		{1, 1.0f, call("glColor4f", {0, 1, 0, 1})},
		{0, 0.5f, call("glColor4f", {1, 1, 1, 0.5})},
		{1, 0.5f, call("glColor4f", {0, 1, 0, 0.5})},
	};
	for (const auto& c : cases) {
		ren.monochrome = c.monochrome;
		ren.global_alpha = c.global_alpha;
		rec.clear();
		OGL_sbuff();
		EXPECT_EQ(rec.named("glColor4f"), std::vector<gl_call>{c.colour}) << c.monochrome << " " << c.global_alpha;
	}
	ren.global_alpha = saved_alpha;
}

TEST_F(Drawing2D, GrayRectIsSlot12BetweenItsCorners)
{
	// Keeps a copy of the whole palette object, as the test overwrites three slots and the lights.
	const colr_class saved = colr;
	// Slot 12 lies in the range that lighting scales, so full light is needed for the assigned
	// colour to come out unchanged.
	colr.lites[0] = colr.lites[1] = colr.lites[2] = 1.0f;
	colr.assign(12, 0.25f, 0.5f, 0.75f);
	colr.assign(13, 0.9f, 0.9f, 0.9f);  // the slots either side differ
	colr.assign(11, 0.1f, 0.1f, 0.1f);
	const struct {
		float alpha, off_x, off_y;
		gl_call colour;
		std::vector<gl_call> corners;
	} cases[] = {
		{0.5f, 0, 0, call("glColor4f", {0.25, 0.5, 0.75, 0.5}),
			{call("glVertex2f", {10, 20}), call("glVertex2f", {10, 40}), call("glVertex2f", {30, 40}),
				call("glVertex2f", {30, 20})}},
		{1.0f, 100, 200, call("glColor3f", {0.25, 0.5, 0.75}),
			{call("glVertex2f", {110, 220}), call("glVertex2f", {110, 240}), call("glVertex2f", {130, 240}),
				call("glVertex2f", {130, 220})}},
	};
	for (const auto& c : cases) {
		mnw.wind_off_x = c.off_x, mnw.wind_off_y = c.off_y;
		rec.clear();
		// Takes two opposite corners, not a corner and a size: with the offset 100, 200 the far
		// corner is 30 + 100, 40 + 200.
		OGL_grayrect(10, 20, 30, 40, c.alpha);
		EXPECT_EQ(rec.named(c.colour.name), std::vector<gl_call>{c.colour}) << c.alpha;
		EXPECT_EQ(rec.named("glVertex2f"), c.corners) << c.alpha;
		EXPECT_EQ(rec.named("glBegin"), std::vector<gl_call>{call("glBegin", {GL_QUADS})});
	}
	colr = saved;
}

// ---------------------------------------------------------------- view, clipping

TEST_F(Drawing2D, ZeroSizedScissorClipsEverything)
{
	mnw.ui_scale = 1.0f;
	// The height of -5 must reach OpenGL as 0. glScissor rejects a negative size with an error and
	// keeps the previous box, so the clipping would be wrong.
	OGL_scissors(10, 20, 0, -5);
	EXPECT_EQ(rec.calls, (std::vector<gl_call>{call("glEnable", {GL_SCISSOR_TEST}), call("glScissor", {10, 20, 0, 0})}));
	rec.clear();
	mnw.wind_off_x = 5;
	// The dialog offset applies to the box as well: 10 + 5 = 15.
	OGL_scissors(10, 20, 30, 40);
	OGL_scissors_end();
	EXPECT_EQ(rec.named("glScissor"), (std::vector<gl_call>{call("glScissor", {15, 20, 30, 40})}));
	EXPECT_EQ(rec.calls.back(), call("glDisable", {GL_SCISSOR_TEST}));
}

// The layout is 1024 wide, so a 1280 window leaves 256 over and half of it, 128, goes to the left.
// With window -1 the offset is 0 and no viewport is set, yet the projection limits are still
// stored.
TEST_F(Drawing2D, PixSpecsCentresAWiderWindow)
{
	struct {
		int width, wind;
		float off_x;
	} const cases[] = {{1280, 0, 128}, {1024, 0, 0}, {1280, -1, 0}};
	for (const auto& c : cases) {
		mnw.wind_px_dx = c.width;
		mnw.crnt_wind = c.wind;
		rec.clear();
		OGL_pix_specs(0);
		EXPECT_EQ(mnw.layout_off_x, c.off_x) << c.width << " " << c.wind;
		EXPECT_EQ(mnw.ortho_right, (float)c.width);
		EXPECT_EQ(mnw.ortho_top, 768.0f);
		EXPECT_EQ(rec.named("glViewport").size(), c.wind >= 0 ? 1u : 0u);
	}
	// Puts the window size and number back, as they are global and the loop ends on window -1.
	mnw.wind_px_dx = 1024;
	mnw.crnt_wind = 0;
}

TEST_F(Drawing2D, ViewportMode2IsOneUnitPerPixel)
{
	OGL_pix_specs(0);
	EXPECT_EQ(rec.named("glViewport"), (std::vector<gl_call>{call("glViewport", {0, 0, 1024, 768})}));
	std::vector<gl_call> m = rec.named("glLoadMatrixd");
	// OpenGL matrices are stored by columns: elements 0 and 5 scale x and y, 12 and 13 shift them.
	// So x = 0 maps to -1 and x = 1024 to 1. The projection is loaded before the model-view
	// matrix.
	ASSERT_EQ(m.size(), 2u);
	// Projection: x' = x / 512 - 1, y' = y / 384 - 1; model-view identity.
	EXPECT_DOUBLE_EQ(m[0].args[0], 2.0 / 1024);
	EXPECT_DOUBLE_EQ(m[0].args[5], 2.0 / 768);
	EXPECT_DOUBLE_EQ(m[0].args[12], -1.0);
	EXPECT_DOUBLE_EQ(m[0].args[13], -1.0);
	EXPECT_EQ(m[1].args, (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
}

// ---------------------------------------------------------------- text

TEST_F(Drawing2D, AdvanceTable)
{
	struct {
		const char* text;
		int width;
	} const cases[] = {
		{"Install", 30}, {",.", 4}, {"MmW%", 42}, {"\"{}~", 0}, {"\xC1\xF1\xBF\xFB", 21}, {"", 0},
	};
	for (const auto& c : cases) EXPECT_EQ(OGL_text_width(c.text), c.width) << c.text;
	// Counts the bytes with a non-zero advance; 105 is 5 rows of 21 cells, one for every place in
	// the glyph grid.
	int with_glyph = 0;
	for (int dx : char_dx_table) with_glyph += dx != 0;
	EXPECT_EQ(with_glyph, 105);
}

// Advances: digits 6, '/' 3, '.' 2, "zip" 16, '\'' 3, '!' 4; "..." is 6.
TEST(TextCut, KeepsTheEndTheStartOrTheFileName)
{
	const std::string path = "0000/1111/2222/33.zip'!"; // 118 wide; "/33.zip'!" 40
	struct {
		const char* what;
		std::string text;
		float width;
		int keep;
		std::string drawn;
	} const cases[] = {
		{"fits exactly", "/1234/5678/", 57, text_keep_end, "/1234/5678/"},
		{"end kept", "/1234/5678/", 56, text_keep_end, "...234/5678/"},
		{"start kept", "/1234/5678/", 30, text_keep_start, "/123..."},
		{"name whole, start filled", path, 80, text_keep_name, "0000/1.../33.zip'!"},
		{"name whole, nothing of the start", path, 46, text_keep_name, ".../33.zip'!"},
		{"name too long: cut in the middle", path, 40, text_keep_name, "00...ip'!"},
		{"no path: cut in the middle", "0123456789", 40, text_keep_name, "01...789"},
		{"a name that fits is left alone", path, 118, text_keep_name, path},
		{"room for the dots only", "0123456789", 4, text_keep_end, ".."},
		{"nothing", "", 0, text_keep_name, ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		std::string cut = OGL_text_cut(c.text, c.width, c.keep);
		EXPECT_EQ(cut, c.drawn);
		// Holds for every case, including the one where the text is empty and the width 0.
		EXPECT_LE((float)OGL_text_width(cut), c.width);
	}
}

// The download error of a file deep in the release: its name shows whole.
TEST(TextCut, ALongDownloadErrorKeepsTheFilesName)
{
	const std::string name = "/scenery-package-with-a-long-name-north-america-west-coast.zip'!";
	const std::string line = "I can NOT download the file '/releases/Zenthra 9.00 Beta-17/All/Resources/default "
	                         "scenery/Earth nav data/more folders/and still more folders/yet another folder" + name;
	// Guards the test itself: if the line fitted, nothing would be cut and the checks below would
	// say nothing about cutting.
	ASSERT_GT(OGL_text_width(line), 862);
	std::string cut = OGL_text_cut(line, 862, text_keep_name);
	EXPECT_LE(OGL_text_width(cut), 862);
	// A cut that is merely short enough is not accepted; less than 12 of the width may go unused.
	EXPECT_GT(OGL_text_width(cut), 862 - 12) << "room left unused: " << cut;
	EXPECT_EQ(cut.substr(0, 40), line.substr(0, 40));
	// The kept name begins at the last slash and runs to the end of the line, closing quote and
	// exclamation mark included.
	EXPECT_EQ(cut.substr(cut.size() - name.size() - 3), "..." + name);
}

TEST_F(Drawing2D, CentredWordStartsHalfItsWidthLeft)
{
	float y = OGL_string(0, 100, 50, "Install", 9999, charset_UI_diff_space, 1);
	EXPECT_EQ(y, 50.0f);
	std::vector<glyph> g = glyphs_of(rec);
	ASSERT_EQ(g.size(), 7u);
	EXPECT_EQ(text_of(rec), "Install");
	// The word is 30 wide, so it starts at 100 - 15. The next glyph is at 88 because 'I' advances
	// by 3.
	EXPECT_EQ(g[0].x, 85);
	EXPECT_EQ(g[0].y, 44);  // pen y 48, the cell 4 below
	EXPECT_EQ(g[1].x, 88);
	EXPECT_EQ(rec.named("glBegin").size(), 1u);
}

TEST_F(Drawing2D, OneLineModeRoundsTheStart)
{
	mnw.wind_off_x = 10.25f;
	float y = OGL_string(0, 5.5f, 20.4f, "ab", 0, charset_UI_diff_space, 0);
	EXPECT_EQ(y, 20.0f);
	// The offset is added before rounding: 5.5 + 10.25 = 15.75 becomes 16. The y of 20.4 is
	// rounded too, and the rounded value is returned.
	EXPECT_EQ(glyphs_of(rec)[0].x, 16);
}

TEST_F(Drawing2D, WrapsAfterTheSpaceWhenTheNextWordWouldPassTheWidth)
{
	float y = OGL_string(0, 0, 100, "aaa bbb", 30, charset_UI_diff_space, 0);
	// Two lines of 10 each are taken from 100, so the caller gets the y for the text that would
	// follow.
	EXPECT_EQ(y, 80.0f);
	std::vector<glyph> g = glyphs_of(rec);
	ASSERT_EQ(g.size(), 7u);
	EXPECT_EQ(g[0].y, 94);
	// Index 3 is the space, which stays at the end of the first line; the second line therefore
	// starts with the letter at x 0.
	EXPECT_EQ(g[4].c, 'b');
	EXPECT_EQ(g[4].x, 0);
	EXPECT_EQ(g[4].y, 84);
}

TEST_F(Drawing2D, WrapWidthLimits)
{
	const std::string long_text = "one two three four five six seven eight nine ten eleven twelve";
	struct {
		float width;
		size_t lines;
	} const cases[] = {{0, 1}, {-3, 1}, {9999, 1}, {20000, 1}, {9998, 1}, {60, 7}};
	// One glBegin is made per line, so counting them counts lines. Zero, negative widths and
	// widths from 9999 up do not wrap, however long the text.
	for (const auto& c : cases) {
		rec.clear();
		OGL_string(0, 0, 100, long_text, c.width, charset_UI_diff_space, 0);
		EXPECT_EQ(rec.named("glBegin").size(), c.lines) << c.width;
	}
	// 9998 is wrapping mode: a text that fits still returns the next line's y.
	EXPECT_EQ(OGL_string(0, 0, 100, "ab", 9998, charset_UI_diff_space, 0), 90.0f);
}

TEST_F(Drawing2D, LineFeeds)
{
	// A line feed at the end closes its line without opening an empty one: y drops by 10 once. An
	// empty string leaves y as it was.
	EXPECT_EQ(OGL_string(0, 0, 100, "ab\n", 500, charset_UI_diff_space, 0), 90.0f);
	EXPECT_EQ(rec.named("glBegin").size(), 1u);
	rec.clear();
	EXPECT_EQ(OGL_string(0, 0, 100, "ab\ncd", 500, charset_UI_diff_space, 0), 80.0f);
	EXPECT_EQ(text_of(rec), "abcd");
	EXPECT_EQ(OGL_string(0, 0, 100, "", 500, charset_UI_diff_space, 0), 100.0f);
}

TEST_F(Drawing2D, ByteWithoutGlyphDrawsASpaceCell)
{
	OGL_string(0, 0, 0, "a\"b", 0, charset_UI_diff_space, 0);
	std::vector<glyph> g = glyphs_of(rec);
	ASSERT_EQ(g.size(), 3u);
	// The quote mark has no cell in the grid, so the blank cell is drawn for it and the glyph
	// count still matches the byte count.
	EXPECT_EQ(g[1].c, ' ');
	EXPECT_EQ(g[2].x, g[1].x);  // no advance in font 100
	rec.clear();
	OGL_string(0, 0, 0, "a\"b", 0, charset_UI_fixed_space, 0);
	g = glyphs_of(rec);
	EXPECT_EQ(g[2].x - g[1].x, 10);
}

TEST_F(Drawing2D, Latin1BytesDrawTheirGlyphs)
{
	// Where char is signed these bytes are negative, so using one directly as a table index would
	// read before the table.
	OGL_string(0, 0, 0, "\xC1\xF1\xBF", 0, charset_UI_diff_space, 0);
	EXPECT_EQ(text_of(rec), "\xC1\xF1\xBF");
}

TEST_F(Drawing2D, UnknownFontIsFatal)
{
	AlertCapture alerts;
	// EXPECT_THROW consumes the exception, so the captured alert can still be examined afterwards.
	EXPECT_THROW(OGL_string(0, 0, 0, "x", 0, 101, 0), fatal_alert);
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s1, "String proc with bad charset!");
	EXPECT_EQ(alerts.alerts[0].file, "DOvuvod/OOPS_cpp/oglp");
	EXPECT_EQ(alerts.alerts[0].line, 493);
}

TEST_F(Drawing2D, TextColourUsesTheGlobalAlphaOnce)
{
	colr.assign(49, 1, 1, 1);
	ren.global_alpha = 0.5f;
	OGL_string(49, 0, 0, "a", 0, charset_UI_diff_space, 0);
	std::vector<gl_call> c = rec.named("glColor4f");
	ASSERT_FALSE(c.empty());
	// A second multiplication by the global alpha would give 0.25 here.
	EXPECT_EQ(c[0].args[3], 0.5);
}

// ---------------------------------------------------------------- numbers

TEST_F(Drawing2D, NumberTexts)
{
	struct {
		float value;
		int digits, decimals;
		const char* text;
	} const cases[] = {
		{1234567, 7, 0, "1,234,567"}, {3.14159f, 5, 2, "003.14"}, {500, 2, 0, "5.00x2"},
		{12.5f, 3, 2, "0.13x2"},      {-0.04f, 2, 1, "-0.0"},     {-0.004f, 2, 1, "0.0"},
		{7, 0, 0, "0.07x2"},          {42, 4, 0, "0,042"},
	};
	for (const auto& c : cases) {
		rec.clear();
		OGL_number(0, 0, 0, c.value, c.digits, c.decimals, charset_UI_diff_space);
		EXPECT_EQ(text_of(rec), c.text) << c.value << " " << c.digits << " " << c.decimals;
	}
}

// Place p sits at 90 + (12 - p) * 10, so the units are at 210 and place 10 at 110. The cell for
// place 11, at 100, stays empty.
TEST_F(Drawing2D, DigitWheelDrawsAtMostElevenPlaces)
{
	OGL_number(0, 100, 0, 5, 12, 0, charset_UI_fixed_space);
	std::vector<glyph> g = glyphs_of(rec);
	// Three commas for the twelve places, then places 10 to 0.
	ASSERT_EQ(g.size(), 14u);
	EXPECT_EQ(g.back().c, '5');
	EXPECT_EQ(g.back().x, 90 + 12 * 10);
	EXPECT_EQ(g[3].x, 90 + 2 * 10);  // place 10 in the second cell
}

TEST_F(Drawing2D, DigitWheelSeparatorsSitBetweenCells)
{
	OGL_number(0, 0, 0, -12.5f, 4, 1, charset_UI_fixed_space);
	std::vector<glyph> g = glyphs_of(rec);
	ASSERT_EQ(g.size(), 6u);
	EXPECT_EQ(g[0].c, '-');
	EXPECT_EQ(g[0].x, -9);
	EXPECT_EQ(g[1].c, '.');
	EXPECT_EQ(g[1].x, 25);  // left -10 + 3.5 cells
	// The sign and the point are drawn before the digits, so the recorded text is not in reading
	// order and the digits start at index 2.
	EXPECT_EQ(text_of(rec).substr(2), "0125");
}

// For infinities, NaN and huge values the exact text is left open; the calls must return and draw
// at least one glyph.
TEST_F(Drawing2D, NumbersOutOfRangeEndAndDrawSomething)
{
	const float inf = std::numeric_limits<float>::infinity();
	const float values[] = {inf, -inf, std::numeric_limits<float>::quiet_NaN(), 3e38f, 1e12f};
	for (float v : values)
		for (int font : {charset_UI_diff_space, charset_UI_fixed_space}) {
			rec.clear();
			OGL_number(0, 0, 0, v, 5, 2, font);
			EXPECT_FALSE(text_of(rec).empty()) << v << " " << font;
		}
	rec.clear();
	// This value is 2 to the power 40, which a float holds exactly, so all its digits can be
	// checked. No comma follows the leading 1: the separators stop after three.
	OGL_number(0, 0, 0, 1099511627776.0f, 13, 0, charset_UI_diff_space);
	EXPECT_EQ(text_of(rec), "1099,511,627,776");
}

TEST_F(Drawing2D, GrayStringCentresALabelOnAGreyBox)
{
	colr.assign(12, 0.5f, 0.5f, 0.5f);
	OGL_gray_string(0, 100, 50, "Install");
	std::vector<gl_call> v = rec.named("glVertex2f");
	ASSERT_GE(v.size(), 4u);
	// The text spans 85 to 115, and the box reaches 2 further on both sides. Its four vertices
	// come first, which puts the first glyph's corner at index 4.
	EXPECT_EQ(v[0], call("glVertex2f", {83, 48}));
	EXPECT_EQ(v[2], call("glVertex2f", {117, 58}));
	EXPECT_EQ(v[4].args[0], 85);  // the first glyph
}

TEST_F(Drawing2D, BoxedStringPutsTheTextInsideItsFrame)
{
	AlertCapture alerts(false);
	OGL_boxed_string(100, 50, "Name|Value", "Install", charset_UI_diff_space, 0);
	std::vector<glyph> g = glyphs_of(rec);
	// Must stop the test on failure, because the size is unsigned and subtracting 7 from a smaller
	// one would wrap to a huge index.
	ASSERT_GE(g.size(), 7u);
	std::string tail;
	// The text is drawn last, so its seven glyphs are taken from the end, whatever textured quads
	// come before them.
	for (size_t i = g.size() - 7; i < g.size(); ++i) tail += g[i].c;
	EXPECT_EQ(tail, "Install");
	EXPECT_EQ(g[g.size() - 7].x, 86);  // 100 - (30 + 7) / 2 + 4, rounded
}

}  // namespace
