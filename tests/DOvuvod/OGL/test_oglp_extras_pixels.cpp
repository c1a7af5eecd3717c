// The 2-D layer's extras on a real window: the background picture's tiles compared with the
// picture they were cut from, and screenshots of a width whose rows are not a multiple of 4.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "GenC/hl_globals.h"
#include "OGL/OGL_ext.h"
#include "OGL/OGL_state.h"
#include "OOPS_cpp/colr.h"
#include "OOPS_cpp/oglp.h"
#include "OOPS_cpp/tman.h"
#include "TEX/TEX_bind.h"
#include "TEX/TEX_png.h"
#include "TEX/TEX_utils.h"
#include "hl_types.h"
#include "platform/gl.h"
#include "platform/pool_alloc.h"
#include "support/file_text.h"
#include "support/gl_window.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

namespace {

// Runs in a fresh folder of its own, window 0 of the shared test window.
class ExtrasOnScreen : public ::testing::Test {
protected:
	TempDir dir;
	std::optional<ScopedWorkingDir> in_dir;

	void SetUp() override
	{
		std::string why;
		ASSERT_TRUE(test_gl_window(&why)) << why;
		in_dir.emplace(dir.path());
		mnw.crnt_wind = 0;
		mnw.wind_off_x = mnw.wind_off_y = 0;
		mnw.tex_res_level = 5;
		glExt.max_tex_size = 2048;
		glExt.tex_clamp_avail = 1;
		colr.lites[0] = colr.lites[1] = colr.lites[2] = 1.0f;
		OGL_setstate(fog_true, 1, lit_true, al_blend_test, deR_true, deW_true);
		OGL_setstate(fog_fals, 0, lit_fals, al_none, deR_fals, deW_fals);
		TEX_reset_bind();
		OGL_pix_specs(0);
	}
	void TearDown() override
	{
		mnw.crnt_wind = 0;
		mnw.wind_px_dx = 1024, mnw.wind_px_dy = 768;
	}
};

// A picture in which every pixel tells where it is.
std::vector<unsigned char> picture(int w, int h)
{
	std::vector<unsigned char> px((size_t)w * h * 4);
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x) {
			unsigned char* p = &px[((size_t)y * w + x) * 4];
			p[0] = (unsigned char)x, p[1] = (unsigned char)y, p[2] = (unsigned char)((x >> 8) | (y >> 8) << 4), p[3] = 255;
		}
	return px;
}

}  // namespace

TEST_F(ExtrasOnScreen, BackgroundTilesMatchANarrowPicture)
{
	const int w = 700, h = 600;
	dir.mkdirs("Resources/bitmaps");
	std::vector<unsigned char> src = picture(w, h);
	TEX_image_desc desc = {GL_RGBA, w, h, 0, 0};
	ASSERT_TRUE(TEX_save_png("Resources/bitmaps/intro.png", desc, src.data()));
	mnw.crnt_wind = -1;
	OGL_make_back_tex();
	mnw.crnt_wind = 0;
	EXPECT_EQ(back_dx, w);
	EXPECT_EQ(back_dy, h);

	std::vector<unsigned char> tile(512 * 512 * 4);
	for (int row = 0; row < 4; ++row)
		for (int col = 0; col < 4; ++col) {
			const int ref = 423 + 4 * row + col;
			ASSERT_EQ(tman.ref_dat.at(ref).state, tex_loaded) << ref;
			glBindTexture(GL_TEXTURE_2D, tman.ref_dat[ref].gl_name);
			glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, tile.data());
			int wrong = 0;
			for (int j = 0; j < 512; ++j)
				for (int i = 0; i < 512; ++i) {
					const int x = col * 512 + i, y = row * 512 + j;
					const unsigned char* got = &tile[((size_t)j * 512 + i) * 4];
					static const unsigned char none[4] = {0, 0, 0, 0};
					const unsigned char* want = x < w && y < h ? &src[((size_t)y * w + x) * 4] : none;
					wrong += memcmp(got, want, 4) != 0;
				}
			EXPECT_EQ(wrong, 0) << "tile " << ref;
		}
	TEX_reset_bind();
}

TEST_F(ExtrasOnScreen, ScreenshotOfAnOddWidth)
{
	// Stripes of seven pixels, so that a row read out of step shows.
	enum { first_slot = 90 };
	glClearColor(0, 0, 0, 1);
	glClear(GL_COLOR_BUFFER_BIT);
	for (int i = 0; i < 4; ++i) colr.assign(first_slot + i, i & 1 ? 1.0f : 0.2f, i & 2 ? 1.0f : 0.4f, 0.6f);
	for (int x = 0, i = 0; x < 400; x += 7, ++i) OGL_fillrect(first_slot + i % 4, 1, (float)x, (float)(i % 5), 7, 300);
	glFinish();

	mnw.wind_px_dx = 333, mnw.wind_px_dy = 201;
	std::vector<unsigned char> want((size_t)333 * 201 * 3);
	glPixelStorei(GL_PACK_ALIGNMENT, 1);
	glReadPixels(0, 0, 333, 201, GL_RGB, GL_UNSIGNED_BYTE, want.data());
	glPixelStorei(GL_PACK_ALIGNMENT, 4);

	dir.write("screenshot_1.png", "taken");
	dir.write("screenshot_2.png", "taken");
	OGL_forget_screenshot_count();  // as at start-up: an earlier test or round counted on
	OGL_screenshot(1);
	GLint alignment = 0;
	glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
	EXPECT_EQ(alignment, 4);
	ASSERT_TRUE(std::filesystem::exists(dir.path() + "screenshot_3.png"));
	unsigned char* got = nullptr;
	TEX_image_desc desc;
	ASSERT_TRUE(TEX_load_any("screenshot_3.png", got, GL_RGB, 0, 0, desc));
	EXPECT_EQ(desc.width, 333);
	EXPECT_EQ(desc.height, 201);
	EXPECT_EQ(memcmp(got, want.data(), want.size()), 0);
	nedfree(got);

	// The next name follows the last one used; a write that fails is logged.
	dir.mkdirs("screenshot_4.png");
	xer.open(dir.path() + "Log.txt");
	OGL_screenshot(1);
	xer.close();
	const std::string log = read_file_text(dir.path() + "Log.txt");
	EXPECT_NE(log.find("screenshot_4.png"), std::string::npos) << log;
	OGL_screenshot(1);
	EXPECT_TRUE(std::filesystem::exists(dir.path() + "screenshot_5.png"));
}
