// PNG files: reads checked against ImageMagick's pixels, writes read back by ImageMagick, and
// truncated or lying files that must fail cleanly.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <filesystem>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "OOPS_cpp/xmap.h"
#include "TEX/TEX_png.h"
#include "platform/pool_alloc.h"
#include "support/alert_capture.h"
#include "support/temp_dir.h"
#include "tests/DOvuvod/TEX/image_files.h"

namespace {

// Checks TEX_load_png, TEX_save_png and write_png_to_disk against ImageMagick. For reads, a raw
// picture goes through make_png and load, and the pixels are compared with the raw bytes turned by
// bottom_up, because the buffers hold the bottom row first. Damaged files are made by editing the
// bytes of a good PNG; they must raise captured alerts and leave neither a pixel buffer nor a
// mapped file behind. For writes, ImageMagick or the reader decodes the result. The fixture owns
// one pixel buffer, which load frees before each read and TearDown frees at the end.
class PngFiles : public ::testing::Test {
protected:
	// Makes a PNG of the raw top-row-first picture through ImageMagick, without gamma chunks.
	std::string make_png(const std::string& name, const bytes& raw, int w, int h, const std::string& raw_kind,
		const std::string& out_kind = "PNG24")
	{
		std::string rawp = dir.path() + name + ".raw";
		write_bytes(rawp, raw);
		std::string out = dir.path() + name;
		EXPECT_TRUE(magick("-size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 " + raw_kind + ":" +
			rawp + " -strip " + out_kind + ":" + out));
		return out;
	}

	// Reads with the reader allocating the buffer.
	int load(const std::string& path, unsigned long fmt, int row_len, int pow2, int from_file)
	{
		// The mapping lives only for this call, so the pixels that the tests look at afterwards
		// must not depend on it.
		xmap_class map(path);
		nedfree(pixels);
		pixels = nullptr;
		return TEX_load_png(path, &map, pixels, fmt, row_len, pow2, from_file, desc);
	}

	void TearDown() override { nedfree(pixels); }

	AlertCapture cap;  // an unexpected fatal alert fails the test instead of ending it
	TempDir dir;
	unsigned char* pixels = nullptr;
	TEX_image_desc desc = {};
};

// Row r of a bottom-up buffer is row h - 1 - r of the picture.
bytes bottom_up(const bytes& raw, int w, int h, int bpp)
{
	bytes out(raw.size());
	// With h = 3, output row 0 takes picture row 2, row 1 stays in the middle, and row 2 takes
	// picture row 0. The rows are packed, so raw must hold exactly w * h * bpp bytes.
	for (int r = 0; r < h; ++r)
		std::copy(raw.begin() + (size_t)(h - 1 - r) * w * bpp, raw.begin() + (size_t)(h - r) * w * bpp,
			out.begin() + (size_t)r * w * bpp);
	return out;
}

TEST_F(PngFiles, RgbaPixelsMatchImageMagick)
{
	bytes raw = pattern(37, 23, 4);
	std::string p = make_png("a.png", raw, 37, 23, "rgba", "PNG32");
	ASSERT_EQ(load(p, GL_RGBA, 0, 0, 0), 1);
	EXPECT_EQ(desc.format, GL_RGBA);
	EXPECT_EQ(desc.width, 37);
	EXPECT_EQ(desc.height, 23);
	EXPECT_EQ(desc.pad, 0);
	EXPECT_EQ(desc.has_mipmaps, 0);
	EXPECT_EQ(bytes(pixels, pixels + raw.size()), bottom_up(raw, 37, 23, 4));
}

TEST_F(PngFiles, InterlacedFileReadsTheSame)
{
	bytes raw = pattern(21, 13, 3);
	std::string p = make_png("i.png", raw, 21, 13, "rgb", "-interlace PNG PNG24");
	// Makes sure that ImageMagick really wrote an interlaced file; otherwise the comparison below
	// would pass without testing interlacing.
	ASSERT_EQ(identify("%[png:IHDR.interlace_method]", p).substr(0, 1), "1");
	ASSERT_EQ(load(p, GL_RGB, 0, 0, 0), 1);
	EXPECT_EQ(bytes(pixels, pixels + raw.size()), bottom_up(raw, 21, 13, 3));
}

TEST_F(PngFiles, PowerOfTwoLayoutZeroesTheRest)
{
	bytes raw = pattern(3, 5, 3);
	std::string p = make_png("b.png", raw, 3, 5, "rgb");
	ASSERT_EQ(load(p, GL_RGB, 0, 1, 0), 1);
	EXPECT_EQ(desc.width, 3);
	EXPECT_EQ(desc.height, 5);
	// The width 3 grows to 4 and the height 5 to 8, so a row takes 4 * 3 = 12 bytes, of which 9
	// are picture and 3 are pad. The descriptor keeps the picture's own 3 x 5, so a user of the
	// buffer must add the pad to find the next row.
	EXPECT_EQ(desc.pad, 3);
	for (int r = 0; r < 8; ++r)
		for (int i = 0; i < 12; ++i) {
			unsigned char got = pixels[r * 12 + i];
			// Zero is expected both in the pad of the picture rows (i from 9) and in the whole of
			// rows 5 to 7. The buffer thus holds 8 * 12 = 96 defined bytes, not just the 5 picture
			// rows.
			if (r >= 5 || i >= 9)
				EXPECT_EQ(got, 0) << r << "," << i;
			else
				EXPECT_EQ(got, raw[(4 - r) * 9 + i]) << r << "," << i;  // the file's top row is buffer row 4
		}
}

TEST_F(PngFiles, RowLengthPadsEveryRow)
{
	bytes raw = pattern(3, 2, 3);
	std::string p = make_png("c.png", raw, 3, 2, "rgb");
	ASSERT_EQ(load(p, GL_RGB, 8, 0, 0), 1);
	// The row length counts pixels: 8 * 3 = 24 bytes a row, less the 9 used ones, gives a pad of
	// 15. The second buffer row therefore starts at byte 24, and it holds the top row of the
	// picture.
	EXPECT_EQ(desc.pad, 15);
	EXPECT_EQ(bytes(pixels + 24, pixels + 33), bytes(raw.begin(), raw.begin() + 9));
}

TEST_F(PngFiles, GreyReadAsRgbaAndColourReadAsAlpha)
{
	bytes grey = {0, 50, 100, 150, 200, 255};
	std::string g = make_png("g.png", grey, 3, 2, "gray", "-define png:color-type=0 -define png:bit-depth=8 PNG");
	EXPECT_EQ(identify("%[png:IHDR.color-type-orig]", g), "0");
	ASSERT_EQ(load(g, GL_RGBA, 0, 0, 0), 1);
	for (int i = 0; i < 6; ++i) {
		// Pixel i of the buffer lies in row i / 3, counted from the bottom. For i = 0 the index is
		// 1 * 3 + 0 = 3, which is the grey 150; for i = 3 it is 0, the grey 0.
		unsigned char v = grey[(1 - i / 3) * 3 + i % 3];
		EXPECT_EQ(bytes(pixels + 4 * i, pixels + 4 * i + 4), (bytes{v, v, v, 255}));
	}

	// Grey colours keep their level; the alpha is dropped.
	bytes rgba = {10, 10, 10, 0, 90, 90, 90, 128, 240, 240, 240, 255};
	std::string c = make_png("c.png", rgba, 3, 1, "rgba", "PNG32");
	ASSERT_EQ(load(c, GL_ALPHA, 0, 0, 0), 1);
	EXPECT_EQ(desc.format, GL_ALPHA);
	// The first pixel has alpha 0 and still gives 10: GL_ALPHA here holds the grey level of the
	// colour, not the file's alpha channel.
	EXPECT_EQ(bytes(pixels, pixels + 3), (bytes{10, 90, 240}));
}

TEST_F(PngFiles, FormatFromFileFollowsTheFilesAlpha)
{
	std::string rgb = make_png("rgb.png", pattern(4, 4, 3), 4, 4, "rgb");
	std::string rgba = make_png("rgba.png", pattern(4, 4, 4), 4, 4, "rgba", "PNG32");
	// The wanted format is the opposite of what each file holds, so a reader that ignored the flag
	// would fail both checks.
	ASSERT_EQ(load(rgb, GL_RGBA, 0, 0, 1), 1);
	EXPECT_EQ(desc.format, GL_RGB);
	ASSERT_EQ(load(rgba, GL_RGB, 0, 0, 1), 1);
	EXPECT_EQ(desc.format, GL_RGBA);
	// Without the flag the wanted format holds: a filler of 255 after each pixel.
	ASSERT_EQ(load(rgb, GL_RGBA, 0, 0, 0), 1);
	EXPECT_EQ(desc.format, GL_RGBA);
	EXPECT_EQ(pixels[3], 255);
}

TEST_F(PngFiles, PaletteWithTransparencyGivesExactlyTheWantedBytes)
{
	// Two colours, one of them fully transparent: a palette file with a tRNS chunk.
	bytes raw = {255, 0, 0, 255, 0, 0, 255, 0, 255, 0, 0, 255, 0, 0, 255, 0};
	std::string p = make_png("pal.png", raw, 2, 2, "rgba", "PNG8");
	EXPECT_EQ(identify("%[png:IHDR.color-type-orig]", p), "3");
	// Both sides are already 2, a power of two, so this layout adds no padding and the 16 bytes
	// can be compared as they are.
	ASSERT_EQ(load(p, GL_RGBA, 0, 1, 0), 1);
	EXPECT_EQ(bytes(pixels, pixels + 16), bottom_up(raw, 2, 2, 4));
	ASSERT_EQ(load(p, GL_RGB, 0, 1, 0), 1);
	EXPECT_EQ(desc.pad, 0);
	// The transparent pixel keeps its blue when the alpha is dropped. Both picture rows are alike,
	// so these 6 bytes are the same for either row order.
	EXPECT_EQ(bytes(pixels, pixels + 6), (bytes{255, 0, 0, 0, 0, 255}));
	ASSERT_EQ(load(p, GL_ALPHA, 0, 1, 0), 1);
	EXPECT_EQ(desc.format, GL_ALPHA);
	ASSERT_EQ(load(p, GL_RGB, 0, 0, 1), 1);
	EXPECT_EQ(desc.format, GL_RGB);  // the colour type has no alpha
}

// Taken from the file, the format follows the colour type: an RGB file with a tRNS chunk comes
// back as RGB. Asked for RGBA, its transparent colour gets alpha 0.
TEST_F(PngFiles, FormatFromFileFollowsTheColourTypeNotTheTransparency)
{
	// Blue is the transparent colour of the tRNS chunk.
	bytes raw = {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 255, 0, 255, 0, 255};
	std::string p = make_png("trns.png", raw, 2, 2, "rgba", "-define png:color-type=2 PNG24");
	ASSERT_EQ(identify("%[png:IHDR.color-type-orig]", p), "2");
	ASSERT_EQ(identify("%[png:tRNS]", p), "chunk was found");
	const bytes rgb = {0, 255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255};  // bottom row first
	// One file is read three ways. With from_file set, the wanted format has no influence and the
	// transparent blue comes back as plain blue; only the last case, RGBA without the flag, turns
	// the tRNS colour into alpha 0.
	const struct {
		unsigned long wanted;
		int from_file;
		unsigned long format;
		bytes pixels;
	} cases[] = {
		{GL_RGBA, 1, GL_RGB, rgb},
		{GL_RGB, 1, GL_RGB, rgb},
		{GL_RGBA, 0, GL_RGBA, bottom_up(raw, 2, 2, 4)},
	};
	for (const auto& c : cases) {
		ASSERT_EQ(load(p, c.wanted, 0, 0, c.from_file), 1);
		EXPECT_EQ(desc.format, c.format) << c.wanted << " " << c.from_file;
		EXPECT_EQ(bytes(pixels, pixels + c.pixels.size()), c.pixels) << c.wanted << " " << c.from_file;
	}
}

TEST_F(PngFiles, SixteenBitChannelsAreStripped)
{
	bytes raw = {0x12, 0x12, 0x34, 0x34, 0x56, 0x56};  // one 16-bit RGB pixel, either byte order
	std::string rawp = dir.path() + "w.raw";
	write_bytes(rawp, raw);
	std::string p = dir.path() + "w.png";
	ASSERT_TRUE(magick("-size 1x1 -depth 16 rgb:" + rawp + " -strip PNG48:" + p));
	ASSERT_EQ(load(p, GL_RGB, 0, 0, 0), 1);
	// Each 16-bit sample comes down to its high byte: 0x1212 gives 0x12.
	EXPECT_EQ(bytes(pixels, pixels + 3), (bytes{0x12, 0x34, 0x56}));
}

TEST_F(PngFiles, GammaIsCorrectedTowardsTheDisplay)
{
	bytes raw = {128, 128, 128};
	bytes png = read_bytes(make_png("n.png", raw, 1, 1, "rgb"));
	// A gAMA chunk stores the gamma times 100000 as a big-endian 32-bit number. The base file was
	// made with -strip, so the inserted chunk is the one that decides the result.
	auto with_gamma = [&](unsigned g) {
		bytes b = png;
		bytes v(4);
		put_be32(v, 0, g);
		insert_chunk(b, "gAMA", v);
		std::string p = dir.path() + "g" + std::to_string(g) + ".png";
		write_bytes(p, b);
		return p;
	};
	std::string none = dir.path() + "none.png";
	write_bytes(none, png);
	ASSERT_EQ(load(none, GL_RGB, 0, 0, 0), 1);
	EXPECT_EQ(pixels[0], 128);
	// 0.55556 * 1.8 is about 1, so the exponent is 1 and the value stays at 128, give or take one
	// for rounding.
	ASSERT_EQ(load(with_gamma(55556), GL_RGB, 0, 0, 0), 1);  // 1 / 1.8
	EXPECT_NEAR(pixels[0], 128, 1);
	ASSERT_EQ(load(with_gamma(45455), GL_RGB, 0, 0, 0), 1);  // 1 / 2.2
	// 0.45455 * 1.8 = 0.818, and its inverse is 1.222. 128 / 255 = 0.502 raised to that power is
	// about 0.431, so the pixel darkens to about 110.
	double want = 255.0 * std::pow(128 / 255.0, 1.0 / (0.45455 * 1.8));
	EXPECT_NEAR(pixels[0], want, 1.5);
}

TEST_F(PngFiles, ShortFilesAreNotPngsAndNeedNoAlert)
{
	cap.alerts.clear();
	std::string seven = dir.path() + "seven.png", empty = dir.path() + "empty.png";
	// These are the first seven of the eight signature bytes. Even a correct beginning gives 0
	// when the file is too short for the whole check.
	write_bytes(seven, bytes{0x89, 'P', 'N', 'G', 13, 10, 26});
	write_bytes(empty, bytes{});
	EXPECT_EQ(load(seven, GL_RGB, 0, 0, 0), 0);
	EXPECT_EQ(load(empty, GL_RGB, 0, 0, 0), 0);
	EXPECT_EQ(load(dir.path() + "missing.png", GL_RGB, 0, 0, 0), 0);
	EXPECT_TRUE(cap.alerts.empty());
	EXPECT_EQ(png_mapped_file, nullptr);
}

TEST_F(PngFiles, TextFileRaisesTheSignatureAlert)
{
	cap.alerts.clear();
	std::string p = dir.path() + "text.png";
	// Exactly eight bytes, enough for the signature check to run and fail. From this length on, a
	// file that is no PNG raises a fatal alert instead of returning 0.
	write_bytes(p, bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o'});
	EXPECT_THROW(load(p, GL_RGB, 0, 0, 0), fatal_alert);
	ASSERT_EQ(cap.alerts.size(), 1u);
	EXPECT_EQ(cap.alerts[0].s1, "PING-FILE ERROR!");
	EXPECT_EQ(cap.alerts[0].s2, "is_png=!png_sig_cmp(png_io_buf,0,8)");
	EXPECT_EQ(cap.alerts[0].s3, p);
	EXPECT_EQ(png_mapped_file, nullptr);
}

TEST_F(PngFiles, TruncatedFileFailsWithoutReadingPastTheEnd)
{
	bytes png = read_bytes(make_png("t.png", pattern(64, 64, 3), 64, 64, "rgb"));
	// The cuts fall in different places. 20 bytes end inside IHDR, after the width; 40 bytes end 7
	// bytes past IHDR, which closes at 8 + 25 = 33. Half the file is a cut further on, and size -
	// 13 removes the 12-byte IEND chunk together with the last byte of the chunk before it.
	for (size_t keep : {size_t(20), size_t(40), png.size() / 2, png.size() - 13}) {
		bytes cut(png.begin(), png.begin() + keep);
		std::string p = dir.path() + "cut.png";
		write_bytes(p, cut);
		cap.alerts.clear();
		EXPECT_THROW(load(p, GL_RGB, 0, 0, 0), fatal_alert) << keep;
		// The overrun is reported first as a t_alert, which does not stop the load. The t_exit
		// alert that follows is the one that surfaces as the exception, so the order of the two
		// matters here.
		ASSERT_EQ(cap.alerts.size(), 2u) << keep;
		EXPECT_EQ(cap.alerts[0].s1, "PNG error!");
		EXPECT_EQ(cap.alerts[0].s2, "PNG Read Error, overran end of buffer!");
		EXPECT_EQ(cap.alerts[0].s3, p);
		EXPECT_EQ(cap.alerts[0].type, t_alert);
		EXPECT_EQ(cap.alerts[1].s2, "setjmp(png_ptr->jmpbuf");
		EXPECT_EQ(cap.alerts[1].type, t_exit);
		EXPECT_EQ(pixels, nullptr);  // the reader's own buffer is gone again
		EXPECT_EQ(png_mapped_file, nullptr);
	}
}

TEST_F(PngFiles, LyingSizesAreRefusedBeforeDecoding)
{
	bytes png = read_bytes(make_png("l.png", pattern(4, 4, 3), 4, 4, "rgb"));
	// Too wide, one over 2048 in the height, one over 2048 in the width, and the largest size that
	// PNG allows. The product of the last pair does not fit in 32 bits, so a size computed that
	// way would wrap.
	struct { unsigned w, h; } lies[] = {{100000, 4}, {4, 2049}, {2049, 1}, {0x7FFFFFFF, 0x7FFFFFFF}};
	for (auto lie : lies) {
		bytes b = png;
		// The width is at byte 16: 8 signature bytes, then 4 for the chunk length and 4 for its
		// type. The height follows at byte 20.
		put_be32(b, 16, lie.w);
		put_be32(b, 20, lie.h);
		// The IHDR chunk starts at byte 8. Without a new checksum libpng would reject the chunk
		// for its CRC, and the size checks would not be what is tested.
		fix_crc(b, 8);
		std::string p = dir.path() + "lie.png";
		write_bytes(p, b);
		cap.alerts.clear();
		EXPECT_THROW(load(p, GL_RGBA, 0, 0, 0), fatal_alert) << lie.w << "x" << lie.h;
		ASSERT_FALSE(cap.alerts.empty());
		// Only the last alert is compared, so the test leaves open how many come before it.
		EXPECT_EQ(cap.alerts.back().s1, "PING-FILE ERROR!");
		EXPECT_EQ(cap.alerts.back().type, t_exit);
		EXPECT_EQ(pixels, nullptr);
	}
}

TEST_F(PngFiles, RowLengthBelowTheWidthIsRefused)
{
	std::string p = make_png("r.png", pattern(8, 2, 3), 8, 2, "rgb");
	cap.alerts.clear();
	// A row length of 4 pixels cannot hold the 8 pixels of the picture. The load must stop before
	// a buffer is left in pixels.
	EXPECT_THROW(load(p, GL_RGB, 4, 0, 0), fatal_alert);
	EXPECT_EQ(pixels, nullptr);
}

TEST_F(PngFiles, IllegalWantedFormat)
{
	std::string p = make_png("f.png", pattern(2, 2, 3), 2, 2, "rgb");
	cap.alerts.clear();
	// GL_BGR has three bytes a pixel just like GL_RGB, but it is not a format that the reader
	// delivers.
	EXPECT_THROW(load(p, GL_BGR, 0, 0, 0), fatal_alert);
	EXPECT_EQ(cap.alerts.back().s1, "Illegal bits per pixel");
}

TEST_F(PngFiles, CallerBufferIsFilled)
{
	bytes raw = pattern(5, 3, 4);
	std::string p = make_png("cb.png", raw, 5, 3, "rgba", "PNG32");
	// The picture needs 5 * 3 * 4 = 60 bytes; the 16 marked bytes behind it show a write past its
	// end.
	bytes buf(5 * 3 * 4 + 16, 0xEE);
	unsigned char* ptr = buf.data();
	xmap_class map(p);
	ASSERT_EQ(TEX_load_png(p, &map, ptr, GL_RGBA, 0, 0, 0, desc), 1);
	// A pointer that is not null on entry is used as the target and stays as it was. This buffer
	// belongs to the vector, so it must not reach the fixture's pixels, which TearDown frees.
	EXPECT_EQ(ptr, buf.data());
	EXPECT_EQ(bytes(buf.begin(), buf.begin() + 60), bottom_up(raw, 5, 3, 4));
	EXPECT_EQ(buf[60], 0xEE);  // nothing past the picture
}

// ------------------------------------------------------------------ writing

TEST_F(PngFiles, WrittenRgbWithPadReadsBackInImageMagick)
{
	// Two rows of two RGB pixels and two pad bytes, bottom row first.
	bytes buf = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE};
	// A row takes 2 * 3 + 2 = 8 bytes. The writer has to skip the two 0xEE bytes of each row; if
	// one got into the file, the comparison below would fail.
	TEX_image_desc d = {GL_RGB, 2, 2, 2, 0};
	std::string name = dir.path() + "w.png";
	ASSERT_EQ(TEX_save_png(name, d, buf.data()), 1);
	EXPECT_EQ(identify("%[png:IHDR.color-type-orig] %w %h", name), "2 2 2");
	std::string raw = dir.path() + "w.rgb";
	ASSERT_TRUE(magick(name + " rgb:" + raw));
	EXPECT_EQ(read_bytes(raw), (bytes{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
}

TEST_F(PngFiles, RoundTripThroughOurWriterAndReader)
{
	for (unsigned long fmt : {GL_RGBA, GL_RGB, GL_ALPHA}) {
		int bpp = fmt == GL_RGBA ? 4 : fmt == GL_RGB ? 3 : 1;
		bytes src = pattern(19, 7, bpp, (int)fmt);
		TEX_image_desc d = {(int)fmt, 19, 7, 0, 0};
		std::string name = dir.path() + "rt.png";
		ASSERT_EQ(TEX_save_png(name, d, src.data()), 1);
		// GL_ALPHA data is written as a grey file, colour type 0, which the reader turns back into
		// the same bytes. The format also seeds the pattern, so the three pictures differ.
		EXPECT_EQ(identify("%[png:IHDR.color-type-orig]", name), fmt == GL_RGBA ? "6" : fmt == GL_RGB ? "2" : "0");
		ASSERT_EQ(load(name, fmt, 0, 0, 0), 1);
		EXPECT_EQ(bytes(pixels, pixels + src.size()), src);  // gAMA 1/1.8 passes through
	}
}

TEST_F(PngFiles, WriteToScratchArrayPicksTheFormat)
{
	// The buffer as before start-up, and afterwards as an earlier test left it.
	struct kept_buffer {
		// The destructor puts the global pointer back even when a failed ASSERT leaves the test
		// early, so later tests see it unchanged.
		unsigned char* const was = scratch_array;
		~kept_buffer() { scratch_array = was; }
	} kept;
	scratch_array = nullptr;
	EXPECT_EQ(write_png_to_disk(dir.path() + "none.png", 4, 4, 4), 0);  // before start-up made the buffer
	// Rounds the address up to a multiple of 16: one ending in 0x08 becomes 0x17 after the
	// addition and 0x10 after the mask. Up to 15 bytes at the start of the storage are thus
	// skipped.
	scratch_array = (unsigned char*)(((uintptr_t)scratch_array_storage + 15) & ~(uintptr_t)15);
	for (int i = 0; i < 4 * 4 * 4; ++i) scratch_array[i] = (unsigned char)i;
	// One byte a pixel gives colour type 2, the same as three, and not the grey file that
	// TEX_save_png makes of GL_ALPHA. The 64 bytes filled above cover the largest case, 4 * 4 * 4.
	struct { int bpp; const char* type; } cases[] = {{3, "2"}, {4, "6"}, {1, "2"}};
	for (auto c : cases) {
		std::string name = dir.path() + "s" + std::to_string(c.bpp) + ".png";
		ASSERT_EQ(write_png_to_disk(name, 4, 4, c.bpp), 1);
		EXPECT_EQ(identify("%[png:IHDR.color-type-orig]", name), c.type);
	}
	// 4096 * 4096 * 4 bytes are 64 MiB; the request is refused with 0, not with an alert.
	EXPECT_EQ(write_png_to_disk(dir.path() + "big.png", 4096, 4096, 4), 0);
}

TEST_F(PngFiles, WriterFailuresReturnZero)
{
	bytes px(16, 1);
	TEX_image_desc d = {GL_RGBA, 2, 2, 0, 0};
	// A file that cannot be opened gives 0, while the unsupported pixel format below is fatal.
	EXPECT_EQ(TEX_save_png(dir.path() + "no/such/folder.png", d, px.data()), 0);

	cap.alerts.clear();
	TEX_image_desc bad = {GL_BGRA, 2, 2, 0, 0};
	EXPECT_THROW(TEX_save_png(dir.path() + "bad.png", bad, px.data()), fatal_alert);
	EXPECT_EQ(cap.alerts.back().s1, "Illegal pixel format for png-write.");
}

// A disk that fills up: a file size limit makes the writes fail (in a process of its own).
int write_past_the_limit(const std::string& name)
{
	AlertCapture cap;
	// Going over the file size limit sends SIGXFSZ, which ends the process by default. Ignored, it
	// lets the write call fail with an error that the writer can report.
	signal(SIGXFSZ, SIG_IGN);
	// The hard limit is lowered too, and an ordinary process cannot raise it again. That is why
	// this function must run in a child process and not in the test program itself.
	rlimit lim = {200, 200};
	setrlimit(RLIMIT_FSIZE, &lim);
	bytes px = pattern(64, 64, 4);
	TEX_image_desc d = {GL_RGBA, 64, 64, 0, 0};
	return TEX_save_png(name, d, px.data());
}

TEST_F(PngFiles, FailedWritesAreReported)
{
	// In this style the child starts the test program anew and runs this test from its beginning,
	// so it does not inherit threads or locks in an unknown state.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	std::string name = dir.path() + "full.png";
	// Exit code 0 stands for the writer's return value 0, that is, a reported failure. exit runs
	// no destructors of locals such as dir, so the folder is dealt with before it, in
	// removed_after.
	EXPECT_EXIT(exit(dir.removed_after(write_past_the_limit(name))), ::testing::ExitedWithCode(0), "");
}

}  // namespace
