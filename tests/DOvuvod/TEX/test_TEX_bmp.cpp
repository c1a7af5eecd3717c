// 24-bit BMP files: pixel conversion, layouts, refused depths and damaged files.
#include <gtest/gtest.h>

#include "GenC/hl_init.h"
#include "OOPS_cpp/xmap.h"
#include "TEX/TEX_bmp.h"
#include "platform/pool_alloc.h"
#include "support/alert_capture.h"
#include "support/temp_dir.h"
#include "tests/DOvuvod/TEX/image_files.h"

namespace {

// Builds small BMP files in memory, runs them through TEX_load_bmp and checks pixels, descriptor
// and alerts. A file is laid out by make_bmp, and some tests then overwrite a header field or cut
// the end off to damage it. The fixture writes it to a temporary folder, maps it for the loader
// and owns the pixel buffer that comes back. Loaded rows are expected in file order, bottom row
// first.
void put_le(bytes& b, size_t at, unsigned v, int n)
{
	for (int i = 0; i < n; ++i) b[at + i] = (unsigned char)(v >> (8 * i));
}

// A BMP of the given B, G, R rows (bottom row first, each padded to 4 bytes here).
bytes make_bmp(int w, int h, const bytes& bgr, int bits = 24, int compression = 0)
{
	// Rounds the row up to a multiple of 4: a width of 2 gives 6 bytes and a stride of 8, a width
	// of 3 gives 9 and 12.
	size_t stride = ((size_t)3 * w + 3) & ~(size_t)3;
	bytes b(54 + stride * (h < 0 ? -h : h), 0);
	b[0] = 'B', b[1] = 'M';
	put_le(b, 2, (unsigned)b.size(), 4);
	put_le(b, 10, 54, 4);
	put_le(b, 14, 40, 4);
	put_le(b, 18, (unsigned)w, 4);
	put_le(b, 22, (unsigned)h, 4);
	put_le(b, 26, 1, 2);
	put_le(b, 28, bits, 2);
	put_le(b, 30, compression, 4);
	// A negative height is stored as given but filled by its absolute value. Pixels missing from
	// bgr stay 0, so an empty list gives a black picture.
	for (int y = 0; y < (h < 0 ? -h : h); ++y)
		for (int x = 0; x < 3 * w && (size_t)(y * 3 * w + x) < bgr.size(); ++x) b[54 + y * stride + x] = bgr[y * 3 * w + x];
	return b;
}

class BmpFiles : public ::testing::Test {
protected:
	int load_file(const std::string& path, unsigned long fmt, int row_len, int pow2)
	{
		xmap_class map(path);
		// Frees the previous result and clears the pointer first, so that after a refused load a
		// null shows that no buffer was handed out. The map ends with this function, yet the
		// pixels are read later, so they must be a buffer of their own.
		nedfree(pixels);
		pixels = nullptr;
		return TEX_load_bmp(path, &map, pixels, fmt, row_len, pow2, desc);
	}
	int load(const bytes& file, unsigned long fmt, int row_len = 0, int pow2 = 0)
	{
		std::string p = dir.path() + "t.bmp";
		write_bytes(p, file);
		return load_file(p, fmt, row_len, pow2);
	}
	void TearDown() override { nedfree(pixels); }

	AlertCapture cap;
	TempDir dir;
	unsigned char* pixels = nullptr;
	TEX_image_desc desc = {};
};

TEST_F(BmpFiles, TwoByTwoRgbSwapsBlueAndRed)
{
	bytes bgr = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
	bytes file = make_bmp(2, 2, bgr);
	ASSERT_EQ(file.size(), 54u + 2 * 8);  // source rows of 6 bytes padded to 8
	ASSERT_EQ(load(file, GL_RGB), 1);
	EXPECT_EQ(desc.format, GL_RGB);
	EXPECT_EQ(desc.width, 2);
	EXPECT_EQ(desc.height, 2);
	EXPECT_EQ(desc.pad, 0);
	// The two padding bytes of each source row are gone, and the row order is unchanged.
	EXPECT_EQ(bytes(pixels, pixels + 12), (bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
}

TEST_F(BmpFiles, MagentaIsTransparentInRgba)
{
	// Only exact magenta becomes transparent black: the second pixel has green 1 and stays opaque.
	bytes bgr = {255, 0, 255, 255, 1, 255, 0, 0, 0, 10, 20, 30};
	ASSERT_EQ(load(make_bmp(2, 2, bgr), GL_RGBA), 1);
	EXPECT_EQ(bytes(pixels, pixels + 16), (bytes{0, 0, 0, 0, 255, 1, 255, 255, 0, 0, 0, 255, 30, 20, 10, 255}));
}

TEST_F(BmpFiles, AlphaIsTheMeanOfTheChannels)
{
	ASSERT_EQ(load(make_bmp(1, 1, {10, 20, 31}), GL_ALPHA), 1);
	// The sum 61 divided by 3 is cut down to 20.
	EXPECT_EQ(pixels[0], 20);
}

TEST_F(BmpFiles, PowerOfTwoLayout)
{
	bytes bgr(27, 9);
	ASSERT_EQ(load(make_bmp(3, 3, bgr), GL_RGB, 0, 1), 1);
	// The pad is in bytes: 3 pixels grow to 4, which adds one pixel of 3 bytes to each row. The
	// fourth row is zero too.
	EXPECT_EQ(desc.pad, 3);
	for (int r = 0; r < 4; ++r)
		for (int i = 0; i < 12; ++i) EXPECT_EQ(pixels[r * 12 + i], (r == 3 || i >= 9) ? 0 : 9) << r << "," << i;
}

TEST_F(BmpFiles, ImageMagickPictureReadsBack)
{
	bytes raw = pattern(13, 7, 3);
	std::string rawp = dir.path() + "p.rgb", bmp = dir.path() + "p.bmp";
	write_bytes(rawp, raw);
	ASSERT_TRUE(magick("-size 13x7 -depth 8 rgb:" + rawp + " -type TrueColor BMP3:" + bmp));
	ASSERT_EQ(identify("%z", bmp), "8");  // 8 bits a channel, 24 a pixel
	ASSERT_EQ(load_file(bmp, GL_RGB, 16, 0), 1);
	EXPECT_EQ(desc.pad, 9);
	// Rows are 16 pixels or 48 bytes apart, with 39 bytes of picture in each. The raw data starts
	// at the top, so loaded row 0 is raw row 6.
	for (int r = 0; r < 7; ++r)
		EXPECT_EQ(bytes(pixels + r * 48, pixels + r * 48 + 39), bytes(raw.begin() + (6 - r) * 39, raw.begin() + (7 - r) * 39))
			<< "row " << r;
}

TEST_F(BmpFiles, MissingFileIsNotAnError)
{
	EXPECT_EQ(load_file(dir.path() + "none.bmp", GL_RGB, 0, 0), 0);
	EXPECT_TRUE(cap.alerts.empty());
}

struct refused {
	bytes file;
	const char* first_line;
};

TEST_F(BmpFiles, RefusedFilesRaiseTheirAlertBeforeAnyPixel)
{
	bytes good = make_bmp(4, 4, bytes(48, 1));
	bytes truncated(good.begin(), good.end() - 5);
	bytes lying_offset = good;
	put_le(lying_offset, 10, 0xFFFFFF00u, 4);
	bytes lying_width = good;
	put_le(lying_width, 18, 100000, 4);
	bytes top_down = make_bmp(4, -4, bytes(48, 1));
	// Ends after 26 bytes, before the depth field at 28, so the depth reads as 0 and is refused as
	// a wrong depth.
	bytes inside_info(good.begin(), good.begin() + 26);
	const refused cases[] = {
		{make_bmp(2, 2, {}, 8), "Wrong bitmap color depth for texture!"},
		{make_bmp(2, 2, {}, 32), "Wrong bitmap color depth for texture!"},
		{make_bmp(2, 2, {}, 24, 1), "Bitmap is compressed!"},
		{inside_info, "Wrong bitmap color depth for texture!"},  // missing fields count as 0
		{truncated, "Bitmap is damaged!"},
		{lying_offset, "Bitmap is damaged!"},
		{lying_width, "Bitmap is damaged!"},
		{top_down, "Bitmap is damaged!"},
	};
	for (const auto& c : cases) {
		// Each case must raise exactly one alert, so those of the case before are dropped.
		cap.alerts.clear();
		EXPECT_THROW(load(c.file, GL_RGB), fatal_alert) << c.first_line;
		ASSERT_EQ(cap.alerts.size(), 1u);
		EXPECT_EQ(cap.alerts[0].s1, c.first_line);
		EXPECT_EQ(cap.alerts[0].type, t_exit);
		EXPECT_EQ(pixels, nullptr);
	}
}

TEST_F(BmpFiles, DepthAlertLines)
{
	EXPECT_THROW(load(make_bmp(2, 2, {}, 8), GL_RGB), fatal_alert);
	const auto& a = cap.alerts.at(0);
	EXPECT_EQ(a.s2, "We need 24-bit color.");
	EXPECT_EQ(a.s4, dir.path() + "t.bmp");
	EXPECT_EQ(a.file, "DOvuvod/TEX/TEX_bmp");
}

TEST_F(BmpFiles, IllegalWantedFormat)
{
	// GL_BGR is refused as a wanted format although the file itself stores its pixels in that
	// order.
	EXPECT_THROW(load(make_bmp(1, 1, {1, 2, 3}), GL_BGR), fatal_alert);
	EXPECT_EQ(cap.alerts.at(0).s1, "Illegal desired format for bmp.");
}

}  // namespace
