// The 2-D drawing layer on a real window: shapes, textured quads and text drawn on a private X
// server and read back from the frame buffer (bottom-left origin, as UI units).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "GenC/hl_globals.h"
#include "OGL/OGL_ext.h"
#include "OOPS_cpp/colr.h"
#include "OOPS_cpp/oglp.h"
#include "OOPS_cpp/tman.h"
#include "hl_types.h"
#include "platform/gl.h"
#include "support/alert_capture.h"
#include "support/gl_window.h"

namespace {

enum { red = 90, green = 91, white = 92, blue = 93 };

struct rgb {
	int r, g, b;
};

// The test program's one window and context (support/gl_window), shared by every suite.
class OnScreen : public ::testing::Test {
protected:
	static void SetUpTestSuite()
	{
		std::string why;
		if (!test_gl_window(&why)) FAIL() << why;
	}

	void SetUp() override
	{
		ASSERT_TRUE(test_gl_window(nullptr));
		reset_drawing_globals();
		mnw.tex_res_level = 5;
		glExt.max_tex_size = 2048;
		glExt.tex_clamp_avail = 1;
		colr.assign(red, 1, 0, 0);
		colr.assign(green, 0, 1, 0);
		colr.assign(white, 1, 1, 1);
		colr.assign(blue, 0, 0, 1);
		reset_test_drawing();
	}
	void TearDown() override { mnw.wind_off_x = mnw.wind_off_y = 0; }

	static rgb at(int x, int y)
	{
		unsigned char p[4] = {0, 0, 0, 0};
		glFinish();
		glReadBuffer(GL_BACK);
		glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
		return {p[0], p[1], p[2]};
	}
	static bool is(rgb c, int r, int g, int b) { return c.r == r && c.g == g && c.b == b; }
	// How many pixels of the box are not black.
	static int lit_in(int x, int y, int w, int h)
	{
		glFinish();
		std::string px((size_t)w * h * 4, '\0');
		glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, &px[0]);
		int n = 0;
		for (size_t i = 0; i < px.size(); i += 4) n += px[i] || px[i + 1] || px[i + 2];
		return n;
	}
	// The box's pixels as rows of '#' (lit) and '.', the bottom row first.
	static std::string mask_of(int x, int y, int w, int h)
	{
		glFinish();
		std::string px((size_t)w * h * 4, '\0');
		glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, &px[0]);
		std::string mask;
		for (size_t i = 0; i < px.size(); i += 4) {
			mask += px[i] || px[i + 1] || px[i + 2] ? '#' : '.';
			if ((i / 4 + 1) % (size_t)w == 0) mask += '\n';
		}
		return mask;
	}
};

TEST_F(OnScreen, FilledRectangleCoversItsBox)
{
	OGL_fillrect(red, 1, 100, 100, 50, 40);
	EXPECT_TRUE(is(at(100, 100), 255, 0, 0));
	EXPECT_TRUE(is(at(149, 139), 255, 0, 0));
	EXPECT_TRUE(is(at(150, 120), 0, 0, 0));
	EXPECT_TRUE(is(at(120, 140), 0, 0, 0));
}

TEST_F(OnScreen, LineAndFrameLieOnPixelRows)
{
	OGL_line(green, 1, 10, 200, 300, 200);
	EXPECT_TRUE(is(at(150, 200), 0, 255, 0));
	EXPECT_TRUE(is(at(150, 201), 0, 0, 0));
	EXPECT_TRUE(is(at(150, 199), 0, 0, 0));
	OGL_framerect(blue, 1, 300, 300, 20, 20);
	EXPECT_TRUE(is(at(300, 310), 0, 0, 255));
	EXPECT_TRUE(is(at(320, 310), 0, 0, 255));
	EXPECT_TRUE(is(at(310, 310), 0, 0, 0));
}

TEST_F(OnScreen, AlphaRule)
{
	OGL_fillrect(white, 0.99f, 0, 0, 10, 10);
	EXPECT_TRUE(is(at(5, 5), 255, 255, 255));
	OGL_fillrect(white, 0.5f, 20, 0, 10, 10);
	rgb half = at(25, 5);
	EXPECT_NEAR(half.r, 128, 2);
	ren.global_alpha = 0.5f;
	OGL_fillrect(white, 1.0f, 40, 0, 10, 10);
	EXPECT_NEAR(at(45, 5).r, 128, 2);
}

TEST_F(OnScreen, DialogOffsetMovesTheDrawing)
{
	mnw.wind_off_x = 262, mnw.wind_off_y = 234;
	OGL_fillrect(red, 1, 0, 0, 10, 10);
	EXPECT_TRUE(is(at(265, 237), 255, 0, 0));
	EXPECT_TRUE(is(at(5, 5), 0, 0, 0));
	colr.assign(34, 0, 0, 1);
	OGL_plot_back_col();
	EXPECT_TRUE(is(at(0, 0), 0, 0, 255));
	EXPECT_TRUE(is(at(1023, 767), 0, 0, 255));
}

TEST_F(OnScreen, TexturedQuadShowsItsTexture)
{
	// 4 x 4: the left half red, the right half blue, all opaque.
	scratch_dx = scratch_dy = 4;
	for (int i = 0; i < 16; ++i) {
		unsigned char* p = scratch_array + i * 4;
		bool left = i % 4 < 2;
		p[0] = left ? 255 : 0, p[1] = 0, p[2] = left ? 0 : 255, p[3] = 255;
	}
	ASSERT_EQ(tman.load_texture(tex_fail_fatal, 500, 0x502, tex_load_now, "scratch_array:quad"), 500);
	OGL_2dquad(500, white, 1, 0, 0, 0, 0, 0, 64, 0, 1, 64, 64, 1, 1, 64, 0, 1, 0, 1, al_blend);
	EXPECT_TRUE(is(at(16, 32), 255, 0, 0));
	EXPECT_TRUE(is(at(48, 32), 0, 0, 255));
	EXPECT_TRUE(is(at(70, 32), 0, 0, 0));
	// Tinted by the colour slot.
	OGL_2dquad(500, green, 1, 100, 0, 0, 0, 100, 64, 0, 1, 164, 64, 1, 1, 164, 0, 1, 0, 1, al_blend);
	EXPECT_TRUE(is(at(148, 32), 0, 0, 0));
	tman.unload_texture(500);
}

class TextOnScreen : public OnScreen {
protected:
	void SetUp() override
	{
		OnScreen::SetUp();
		std::string why;
		ASSERT_TRUE(load_interface_atlas(&why)) << why;
	}
};

TEST_F(TextOnScreen, ProportionalTextStaysInsideItsCells)
{
	OGL_string(white, 100, 100, "Install", 0, charset_UI_diff_space, 0);
	// Pen at y 98: cells from y 94 to 109, x 100 to 100 + 30 + the last cell's spare width.
	EXPECT_GT(lit_in(100, 94, 44, 15), 40);
	EXPECT_EQ(lit_in(0, 0, 1024, 94), 0);
	EXPECT_EQ(lit_in(0, 109, 1024, 659), 0);
	EXPECT_EQ(lit_in(0, 94, 100, 15), 0);
}

TEST_F(TextOnScreen, FixedFontAdvancesTenUnits)
{
	OGL_string(white, 200, 300, "11111", 0, charset_UI_fixed_space, 0);
	for (int k = 0; k < 5; ++k) EXPECT_GT(lit_in(200 + 10 * k, 294, 10, 15), 0) << k;
	EXPECT_EQ(lit_in(264, 294, 40, 15), 0);
}

TEST_F(TextOnScreen, NumbersInTheDigitWheel)
{
	// 12.5 in 4 places with 1 decimal: the digits 0, 1, 2 and 5 in the cells from x 100, and the
	// point half a cell into the 2's cell, as the same font draws them as text.
	OGL_number(white, 100, 400, 12.5f, 4, 1, charset_UI_fixed_space);
	const std::string wheel = mask_of(90, 394, 60, 15);
	glClear(GL_COLOR_BUFFER_BIT);
	OGL_string(white, 100, 400, "0125", 0, charset_UI_fixed_space, 0);
	OGL_string(white, 125, 400, ".", 0, charset_UI_fixed_space, 0);
	EXPECT_EQ(wheel, mask_of(90, 394, 60, 15));
	EXPECT_GT(lit_in(90, 394, 60, 15), 30);
}

TEST_F(TextOnScreen, KoreanFontWithoutTextureDrawsPlainCells)
{
	AlertCapture alerts;
	OGL_string(white, 100, 500, "AB", 0, charset_UI_menus_KOR, 0);
	EXPECT_FALSE(alerts.alerts.empty());
	// The font's texture was never loaded: each byte shows as a 13 x 13 block, 15 apart.
	EXPECT_EQ(lit_in(100, 494, 13, 13), 169);
	EXPECT_EQ(lit_in(115, 494, 13, 13), 169);
	EXPECT_EQ(lit_in(113, 494, 2, 13), 0);
}

}  // namespace
