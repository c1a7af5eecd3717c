// Start-up turns the built-in pictures into textures 389, 390, 391 and 388 and
// leaves the widget atlas in scratch_array (OpenGL calls recorded, no context).
#include "GenC/hl_globals.h"
#include "Installer-f/ins_art.h"
#include "OGL/OGL_ext.h"
#include "OOPS_cpp/tman.h"
#include "TEX/TEX_bind.h"
#include "platform/gl.h"
#include "support/gl_recorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// The texture tables, window settings and scratch pointer are globals that outlive each test, so
// the fixture sets them before a test and empties the tables after it.
class BuiltInTextures : public ::testing::Test {
protected:
	void SetUp() override
	{
		// Moves up to the next 16-byte boundary: an address ending in 8 skips 8 bytes, and the
		// outer % 16 turns a skip of 16 into 0 for one already aligned.
		if (!scratch_array) scratch_array = scratch_array_storage + (16 - (uintptr_t)scratch_array_storage % 16) % 16;
		tman.ref_dat.clear();
		tman.loaded_count = tman.total_count = 0;
		tex_hash.clear();
		mnw.wind_px_dx = 1024, mnw.wind_px_dy = 768, mnw.wind_bits = 32;
		mnw.tex_res_level = 5;
		glExt.max_tex_size = 2048;
		ren.max_tex_units = 8;
		TEX_reset_bind();
		// Comes last so that the uploads counted later are only those of the test body.
		rec.clear();
	}
	void TearDown() override
	{
		tman.ref_dat.clear();
		tex_hash.clear();
		tman.loaded_count = tman.total_count = 0;
	}
	gl_recorder rec;
};

TEST_F(BuiltInTextures, FourPicturesBecomeTheirTexturesInOrder)
{
	recall_ins_texes();
	// tex is the power of two that holds the picture: 1010 wide needs 1024, while 512 fits
	// exactly.
	struct {
		int ref, w, h, tex;
	} const cases[] = {{389, 1010, 764, 1024}, {390, 1024, 768, 1024}, {391, 1024, 768, 1024}, {388, 512, 512, 512}};
	for (const auto& c : cases) {
		SCOPED_TRACE("ref " + std::to_string(c.ref));
		const tman_class::ref_dat_struct& s = tman.ref_dat[c.ref];
		EXPECT_EQ(s.image_dx, (float)c.w);
		EXPECT_EQ(s.image_dy, (float)c.h);
		EXPECT_EQ(s.tex_dx, (float)c.tex);
		EXPECT_EQ(s.format, GL_RGBA);
	}
	// One upload per picture, the installer atlas first and the widget atlas last.
	std::vector<gl_call> uploads = rec.named("glTexImage2D");
	// Stops here on a wrong count, since uploads[3] below needs four entries; args[3] is
	// glTexImage2D's width.
	ASSERT_EQ(uploads.size(), 4u);
	EXPECT_EQ(uploads[0].args[3], 1024);
	EXPECT_EQ(uploads[3].args[3], 512);
	EXPECT_EQ(tman.loaded_texes(), 4);
}

TEST_F(BuiltInTextures, WidgetAtlasStaysInScratchForTheColourSamples)
{
	recall_ins_texes();
	EXPECT_EQ(scratch_dx, 512);
	EXPECT_EQ(scratch_dy, 512);
	EXPECT_EQ(std::memcmp(scratch_array, t_interface_dat, 512 * 512 * 4), 0);
	// back_col at (319, 155).
	const unsigned char* px = scratch_array + (155 * 512 + 319) * 4;
	// Rows of 512 four-byte pixels put this one at byte 318716.
	EXPECT_EQ(px[0], 51);
	EXPECT_EQ(px[1], 67);
	EXPECT_EQ(px[2], 86);
}

}  // namespace
