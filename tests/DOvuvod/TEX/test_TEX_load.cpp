// Loading by the file's first bytes and by trying extensions.
#include <gtest/gtest.h>

#include "GenC/hl_init.h"
#include "TEX/TEX_utils.h"
#include "platform/pool_alloc.h"
#include "support/alert_capture.h"
#include "support/temp_dir.h"
#include "tests/DOvuvod/TEX/image_files.h"

namespace {

// Loads one-pixel pictures through TEX_load_any and TEX_load_any_ext and tells by the colour which
// file was read: SetUp makes a.bmp with the pixel 10, 20, 30 and a.png with 40, 50, 60. The tests
// copy these two under other names and then call any or ext, which free the pixels of the previous
// load and reset the pointer first. TearDown frees the last buffer.
class LoadAny : public ::testing::Test {
protected:
	void SetUp() override
	{
		write_bytes(dir.path() + "px.rgb", bytes{10, 20, 30});
		ASSERT_TRUE(magick("-size 1x1 -depth 8 rgb:" + dir.path() + "px.rgb -type TrueColor BMP3:" + dir.path() + "a.bmp"));
		write_bytes(dir.path() + "px2.rgb", bytes{40, 50, 60});
		ASSERT_TRUE(magick("-size 1x1 -depth 8 rgb:" + dir.path() + "px2.rgb -strip PNG24:" + dir.path() + "a.png"));
	}
	void TearDown() override { nedfree(pixels); }
	int any(const std::string& rel)
	{
		nedfree(pixels);
		pixels = nullptr;
		return TEX_load_any(dir.path() + rel, pixels, GL_RGB, 0, 0, desc);
	}
	int ext(const std::string& rel)
	{
		nedfree(pixels);
		pixels = nullptr;
		return TEX_load_any_ext(dir.path() + rel, pixels, GL_RGB, 0, 0, desc);
	}
	void copy(const std::string& from, const std::string& to) { write_bytes(dir.path() + to, read_bytes(dir.path() + from)); }

	AlertCapture cap;
	TempDir dir;
	unsigned char* pixels = nullptr;
	TEX_image_desc desc = {};
};

TEST_F(LoadAny, KindComesFromTheFirstBytesNotTheName)
{
	copy("a.bmp", "bmp_named.png");
	copy("a.png", "png_named.bmp");
	ASSERT_EQ(any("bmp_named.png"), 1);
	EXPECT_EQ(bytes(pixels, pixels + 3), (bytes{10, 20, 30}));
	ASSERT_EQ(any("png_named.bmp"), 1);
	EXPECT_EQ(bytes(pixels, pixels + 3), (bytes{40, 50, 60}));
}

TEST_F(LoadAny, TooShortOrMissingGivesZero)
{
	write_bytes(dir.path() + "one", bytes{'B'});
	// Seven bytes, one fewer than in the next test: a GIF signature at the start does not help,
	// the result is a plain 0 without an alert.
	write_bytes(dir.path() + "seven", bytes{'G', 'I', 'F', '8', '9', 'a', 0});
	EXPECT_EQ(any("one"), 0);
	EXPECT_EQ(any("seven"), 0);
	EXPECT_EQ(any("missing.png"), 0);
	EXPECT_TRUE(cap.alerts.empty());
}

TEST_F(LoadAny, EightBytesOfTextReachTheSignatureAlert)
{
	write_bytes(dir.path() + "text", bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'x'});
	EXPECT_THROW(any("text"), fatal_alert);
	EXPECT_EQ(cap.alerts.at(0).s2, "is_png=!png_sig_cmp(png_io_buf,0,8)");
}

TEST_F(LoadAny, ExtensionsAreTriedPngThenBmp)
{
	copy("a.bmp", "road.bmp");
	ASSERT_EQ(ext("road.png"), 1);  // no road.png: road.bmp
	EXPECT_EQ(pixels[0], 10);
	// road.bmp still exists, so the value 40 shows that the PNG wins when both are there.
	copy("a.png", "road.png");
	ASSERT_EQ(ext("road.tga"), 1);  // road.png comes first
	EXPECT_EQ(pixels[0], 40);
	ASSERT_EQ(ext("road"), 1);      // no extension: appended
	// The extension goes after the whole name, so image.jpeg leads to image.jpeg.bmp and not to
	// image.bmp.
	copy("a.bmp", "image.jpeg.bmp");
	ASSERT_EQ(ext("image.jpeg"), 1);  // ".jpeg" is not a four-character extension
	EXPECT_EQ(pixels[0], 10);
	EXPECT_EQ(ext("nothing.png"), 0);
}

}  // namespace
