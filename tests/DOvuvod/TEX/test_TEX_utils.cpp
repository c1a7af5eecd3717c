// Image sizes, downscaling, colour keying, compositing and the vertical flip.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "GenC/hl_init.h"
#include "TEX/TEX_utils.h"
#include "support/alert_capture.h"

namespace {

// Checks the image helpers on small buffers whose results can be worked out by hand: byte sizes,
// downscaling, chroma key, compositing and the vertical flip. Each test fills a TEX_image_desc in
// the order format, width, height, pad bytes per row, mipmap flag, and passes it along with the
// pixels. Downscaling, keying and flipping work in place, so tests that need the old pixels copy
// them first; downscaling also updates the descriptor. For the compressed formats, dxt1_block and
// dxt5_alpha_rows build blocks whose rows can be told apart after a flip.
const int DXT1 = GL_COMPRESSED_RGB_S3TC_DXT1_EXT, DXT1A = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
const int DXT3 = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, DXT5 = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;

struct size_case {
	TEX_image_desc desc;
	int bytes;
};

TEST(ImageSize, TableOfDescriptors)
{
	// The sums show one term per mip level. The pad is added to each row of every level: 4 x 4
	// RGBA with pad 2 has rows of 18, 10 and 6 bytes. A side that reaches 1 stays there, so 1 x 8
	// goes on as 1 x 4, 1 x 2 and 1 x 1. Compressed levels below 4 x 4 still take a whole block,
	// hence the last two 8s of the DXT1 chain. An unsupported format or a side of zero or less
	// gives 0.
	const size_case cases[] = {
		{{GL_RGBA, 4, 4, 0, 1}, 64 + 16 + 4},
		{{GL_RGBA, 4, 4, 2, 1}, (16 + 2) * 4 + (8 + 2) * 2 + (4 + 2) * 1},
		{{GL_RGB, 1, 8, 0, 1}, 24 + 12 + 6 + 3},
		{{GL_RGB, 5, 3, 1, 0}, 16 * 3},
		{{GL_ALPHA, 3, 3, 0, 0}, 9},
		{{GL_BGRA, 2, 1, 0, 1}, 8 + 4},
		{{DXT1, 16, 16, 0, 1}, 128 + 32 + 8 + 8 + 8},
		{{DXT1A, 16, 16, 0, 1}, 184},
		{{DXT5, 16, 16, 0, 1}, 368},
		{{DXT3, 16, 16, 7, 0}, 256},  // pad is ignored for blocks
		{{DXT5, 2048, 2048, 0, 1}, (349525 + 2) * 16},  // 512^2 + 256^2 + ... + 1 blocks, then 2x2 and 1x1
		{{GL_LUMINANCE, 4, 4, 0, 0}, 0},
		{{GL_RGBA, 0, 4, 0, 1}, 0},
		{{GL_RGBA, 4, -1, 0, 1}, 0},
	};
	for (const auto& c : cases)
		EXPECT_EQ(TEX_bytes_needed_for_image(c.desc), c.bytes)
			<< std::hex << c.desc.format << std::dec << " " << c.desc.width << "x" << c.desc.height;
}

TEST(ImageSize, TheLargestImagesFitTheirBuffers)
{
	// A single 2048 x 2048 image takes 16777216 bytes; the chain down to 1 x 1 adds about a third
	// and comes to 22369620. A larger size limit or a format with more bytes a pixel means raising
	// both constants.
	EXPECT_EQ((unsigned long)TEX_bytes_needed_for_image({GL_RGBA, 2048, 2048, 0, 0}), TEX_max_image_bytes);
	EXPECT_EQ((unsigned long)TEX_bytes_needed_for_image({GL_BGRA, 2048, 2048, 0, 1}), TEX_max_chain_bytes);
	for (int f : {GL_RGB, GL_BGR, GL_ALPHA, DXT1, DXT3, DXT5})
		EXPECT_LE((unsigned long)TEX_bytes_needed_for_image({f, 2048, 2048, 0, 1}), TEX_max_chain_bytes);
}

std::vector<unsigned char> ramp(size_t n)
{
	std::vector<unsigned char> v(n);
	// The values wrap at 256, but as 7 is odd, 256 bytes in a row all differ. A byte taken from
	// the wrong place therefore shows in the shorter buffers used here.
	for (size_t i = 0; i < n; ++i) v[i] = (unsigned char)(i * 7 + 3);
	return v;
}

TEST(Downscale, TwoByTwoTakesTruncatedMeans)
{
	TEX_image_desc d = {GL_RGBA, 8, 4, 0, 0};
	auto px = ramp(8 * 4 * 4);
	auto src = px;
	TEX_downscale(d, px.data(), 2, 2);
	EXPECT_EQ(d.width, 4);
	EXPECT_EQ(d.height, 2);
	for (int y = 0; y < 2; ++y)
		for (int x = 0; x < 4; ++x)
			for (int c = 0; c < 4; ++c) {
				auto at = [&](int sx, int sy) { return (unsigned)src[(sy * 8 + sx) * 4 + c]; };
				// For the first output byte the source bytes are 0, 4, 32 and 36 with the values
				// 3, 31, 227 and 255; their sum 516 gives 129. Each channel is averaged by itself.
				unsigned want = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) / 4;
				EXPECT_EQ(px[(y * 4 + x) * 4 + c], want);
			}
}

TEST(Downscale, FactorOneLeavesTheImage)
{
	TEX_image_desc d = {GL_RGBA, 8, 4, 0, 0};
	auto px = ramp(128);
	auto src = px;
	TEX_downscale(d, px.data(), 1, 1);
	EXPECT_EQ(px, src);
	EXPECT_EQ(d.width, 8);
}

TEST(Downscale, LeftoverColumnsAreIgnoredAndPadSkipped)
{
	// 10 x 4 RGB with 2 pad bytes a row, by 4 and 2: 2 x 2.
	TEX_image_desc d = {GL_RGB, 10, 4, 2, 0};
	const int stride = 32;
	std::vector<unsigned char> px(stride * 4, 0);
	// Only red is set: the tens are the row and the ones the column, so a sum reveals which pixels
	// went into it. Columns 8 and 9 get 255, which would stand out if they were counted.
	for (int y = 0; y < 4; ++y)
		for (int x = 0; x < 10; ++x) px[y * stride + x * 3] = (unsigned char)(x < 8 ? 10 * y + x : 255);
	TEX_downscale(d, px.data(), 4, 2);
	EXPECT_EQ(d.width, 2);
	EXPECT_EQ(d.height, 2);
	// The pad of 2 bytes is kept after the downscale, so the rows move together from 32 to 8 bytes
	// apart.
	const int out_stride = 2 * 3 + 2;
	// Output row 1 comes from source rows 2 and 3, columns 0 to 3: sum 4*(20+30) + 2*(0+1+2+3) = 212, >> 3.
	EXPECT_EQ(px[out_stride + 0], 212 >> 3);
	// Output pixel (1, 0): rows 0 and 1, columns 4 to 7; columns 8 and 9 (255) take no part.
	EXPECT_EQ(px[3], (2 * (4 + 5 + 6 + 7) + 4 * 10) >> 3);
}

TEST(Downscale, FactorThreeDividesByFour)
{
	TEX_image_desc d = {GL_ALPHA, 3, 1, 0, 0};
	unsigned char px[3] = {100, 100, 100};
	TEX_downscale(d, px, 3, 1);
	EXPECT_EQ(d.width, 1);
	// The divisor is 4, not the sample count 3, so the result is 75.
	EXPECT_EQ(px[0], 300 / 4);
}

TEST(ChromaKey, ThresholdDecidesTransparency)
{
	TEX_image_desc d = {GL_RGBA, 2, 1, 0, 0};
	unsigned char key[3] = {10, 20, 30};
	unsigned char px[8] = {10, 20, 30, 255, 12, 20, 30, 255};
	// The first pixel matches the key exactly and still stays opaque at threshold 0: the distance
	// must be below the threshold, not equal to it.
	TEX_chroma_key(d, px, key, 0);
	EXPECT_EQ(px[3], 255);
	TEX_chroma_key(d, px, key, 1);
	EXPECT_EQ(px[3], 0);
	EXPECT_EQ(px[0], 10);  // colour stays
	EXPECT_EQ(px[7], 255);
	// The second pixel is off by 2 in red, so threshold 1 left it alone and 3 clears it. The calls
	// work on the same pixels one after the other.
	TEX_chroma_key(d, px, key, 3);
	EXPECT_EQ(px[7], 0);
}

TEST(Composite, OutsideTheDestinationWritesNothing)
{
	TEX_image_desc s = {GL_RGB, 2, 2, 0, 0}, d = {GL_RGBA, 4, 4, 0, 0};
	std::vector<unsigned char> src(12, 200), dst(64, 7);
	// The last four numbers are two corners of the target rectangle. The first lies past the right
	// and bottom edges, the second ends before the left and top ones; neither may touch a byte of
	// the destination.
	TEX_composite(s, d, src.data(), dst.data(), 10, 10, 20, 20);
	TEX_composite(s, d, src.data(), dst.data(), -8, -8, -1, -1);
	EXPECT_EQ(dst, std::vector<unsigned char>(64, 7));
}

TEST(Composite, OpaqueSourceOverTransparentDestination)
{
	// A 2 x 2 source spread over the whole 4 x 4 destination: pixel (0, 0) sits on source (0, 0).
	TEX_image_desc s = {GL_RGB, 2, 2, 0, 0}, d = {GL_RGBA, 4, 4, 0, 0};
	std::vector<unsigned char> src = {100, 0, 0, 100, 0, 0, 100, 0, 0, 100, 0, 0};
	std::vector<unsigned char> dst(64, 0);
	TEX_composite(s, d, src.data(), dst.data(), 0, 0, 4, 4);
	EXPECT_EQ(dst[0], 100);
	// The RGB source has no alpha of its own and counts as opaque, so a covered pixel of the empty
	// destination ends at 255.
	EXPECT_EQ(dst[3], 255);
	// Pixel (1, 1) sits at source (0.5, 0.5): all four taps inside, fully covered.
	EXPECT_EQ(dst[(1 * 4 + 1) * 4 + 0], 100);
	EXPECT_EQ(dst[(1 * 4 + 1) * 4 + 3], 255);
}

TEST(Composite, SourceAlphaBlends)
{
	TEX_image_desc s = {GL_RGBA, 1, 1, 0, 0}, d = {GL_RGB, 1, 1, 0, 0};
	unsigned char src[4] = {200, 200, 200, 51};  // 20 % opaque
	unsigned char dst[3] = {100, 100, 100};
	TEX_composite(s, d, src, dst, 0, 0, 1, 1);
	// 51 / 255 = 0.2, so the result is 100 * 0.8 + 200 * 0.2 = 120, cut to a whole number by the
	// cast.
	EXPECT_EQ(dst[0], (unsigned char)(int)(100 * 0.8f + 200 * 0.2f));
}

TEST(Composite, RgbaOntoRgbaAddsTheCoveredAlpha)
{
	// One source pixel exactly over one destination pixel: its alpha adds to the destination's
	// (clamped at 255), and its colour blends by its own alpha.
	struct {
		// The colour does not depend on the destination's alpha: the first two cases both give
		// 120, though the alpha was 100 in one and 250 in the other. In the second, 51 + 250 = 301
		// is clamped to 255. A source alpha of 0 changes nothing.
		unsigned char src_alpha, dst_alpha, want_alpha, want_red;
	} const cases[] = {
		{51, 100, 151, 120},
		{51, 250, 255, 120},
		{255, 0, 255, 200},
		{0, 77, 77, 100},
	};
	for (const auto& c : cases) {
		TEX_image_desc s = {GL_RGBA, 1, 1, 0, 0}, d = {GL_RGBA, 1, 1, 0, 0};
		unsigned char src[4] = {200, 200, 200, c.src_alpha};
		unsigned char dst[4] = {100, 100, 100, c.dst_alpha};
		TEX_composite(s, d, src, dst, 0, 0, 1, 1);
		EXPECT_EQ(dst[3], c.want_alpha) << (int)c.src_alpha << " onto " << (int)c.dst_alpha;
		EXPECT_EQ(dst[0], c.want_red) << (int)c.src_alpha << " onto " << (int)c.dst_alpha;
	}
}

// ------------------------------------------------------------------ flip

TEST(Flip, UncompressedRowsTravelWithTheirPad)
{
	TEX_image_desc d = {GL_RGBA, 4, 8, 4, 0};
	// A row is 4 * 4 + 4 = 20 bytes, and the comparison below covers the pad bytes as well.
	const int stride = 20;
	auto px = ramp(stride * 8);
	auto src = px;
	TEX_flip_y(d, px.data());
	for (int r = 0; r < 8; ++r)
		EXPECT_TRUE(std::equal(px.begin() + r * stride, px.begin() + (r + 1) * stride, src.begin() + (7 - r) * stride))
			<< "row " << r;
}

TEST(Flip, WholeMipChainEveryLevel)
{
	TEX_image_desc d = {GL_RGB, 2, 4, 0, 1};  // levels 2x4, 1x2, 1x1
	std::vector<unsigned char> px = {
		0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3,  // 2x4
		10, 10, 10, 11, 11, 11,                                                  // 1x2
		20, 20, 20};                                                             // 1x1
	TEX_flip_y(d, px.data());
	// Every level is flipped within its own bytes: the first takes bytes 0 to 23, the second 24 to
	// 29 and the third 30 to 32. The single row of the last level stays as it is.
	EXPECT_EQ(px[0], 3);
	EXPECT_EQ(px[18], 0);
	EXPECT_EQ(px[24], 11);
	EXPECT_EQ(px[27], 10);
	EXPECT_EQ(px[30], 20);
}

std::vector<unsigned char> dxt1_block(int id)
{
	// A DXT1 block holds two 16-bit colours and then one index byte for each pixel row. Byte 0
	// carries the id, and the index bytes carry id and row: block 2 ends in 32, 33, 34, 35.
	return {(unsigned char)id, 0, 0, 0, (unsigned char)(id * 16 + 0), (unsigned char)(id * 16 + 1),
		(unsigned char)(id * 16 + 2), (unsigned char)(id * 16 + 3)};
}

TEST(Flip, Dxt1LinesSwapAndIndexRowsReverse)
{
	// 8 x 8: two block lines of two blocks.
	std::vector<unsigned char> px;
	for (int b = 0; b < 4; ++b) {
		auto blk = dxt1_block(b);
		px.insert(px.end(), blk.begin(), blk.end());
	}
	TEX_image_desc d = {DXT1, 8, 8, 0, 0};
	TEX_flip_y(d, px.data());
	// The block lines change places, while the order from left to right stays. Inside a block only
	// the index bytes turn round; the colours hold for all four rows and must not move.
	const int order[4] = {2, 3, 0, 1};
	for (int i = 0; i < 4; ++i) {
		int b = order[i];
		const unsigned char* blk = &px[i * 8];
		EXPECT_EQ(blk[0], b);
		EXPECT_EQ(blk[4], b * 16 + 3);
		EXPECT_EQ(blk[5], b * 16 + 2);
		EXPECT_EQ(blk[6], b * 16 + 1);
		EXPECT_EQ(blk[7], b * 16 + 0);
	}
}

TEST(Flip, MiddleBlockLineIsFlippedInPlace)
{
	// 4 x 12 DXT1: three block lines; the middle one stays in place with its rows reversed.
	std::vector<unsigned char> px;
	for (int b = 0; b < 3; ++b) {
		auto blk = dxt1_block(b);
		px.insert(px.end(), blk.begin(), blk.end());
	}
	TEX_image_desc d = {DXT1, 4, 12, 0, 0};
	TEX_flip_y(d, px.data());
	EXPECT_EQ(px[0], 2);
	EXPECT_EQ(px[8], 1);
	EXPECT_EQ(px[8 + 4], 1 * 16 + 3);
	EXPECT_EQ(px[16], 0);
}

TEST(Flip, TwoPixelHighLevelSwapsItsTwoRowsOnly)
{
	TEX_image_desc d = {DXT1, 2, 2, 0, 0};
	std::vector<unsigned char> px = {9, 9, 9, 9, 0xA0, 0xA1, 0xA2, 0xA3};
	TEX_flip_y(d, px.data());
	// A level 2 pixels high still fills a 4 x 4 block, but only its first two index rows are
	// picture. Reversing all four would bring the unused rows 0xA2 and 0xA3 into view.
	EXPECT_EQ(px, (std::vector<unsigned char>{9, 9, 9, 9, 0xA1, 0xA0, 0xA2, 0xA3}));
	TEX_image_desc one = {DXT1, 1, 1, 0, 0};
	TEX_flip_y(one, px.data());
	// One row has nothing to swap, so 0xA1 is still in front from the flip before.
	EXPECT_EQ(px[4], 0xA1);
}

// Sixteen 3-bit indices, 12 bits a row from the top; every pixel of row r holds index r.
std::vector<unsigned char> dxt5_alpha_rows(const int rows[4])
{
	unsigned long long bits = 0;
	for (int r = 0; r < 4; ++r)
		for (int p = 0; p < 4; ++p) bits |= (unsigned long long)rows[r] << (12 * r + 3 * p);
	std::vector<unsigned char> b = {0x11, 0x22};
	// The two alpha end values come first, then the 48 index bits with the lowest byte in front. A
	// row takes 12 bits, so rows 0 and 1 share the second index byte, and a flip cannot simply
	// swap whole bytes.
	for (int i = 0; i < 6; ++i) b.push_back((unsigned char)(bits >> (8 * i)));
	return b;
}

TEST(Flip, Dxt5AlphaRowsReverse)
{
	const int before[4] = {0, 1, 2, 3}, after[4] = {3, 2, 1, 0};
	auto blk = dxt5_alpha_rows(before);
	nv_flip_dxt5_alpha((DXT5AlphaBlock*)blk.data());
	EXPECT_EQ(blk, dxt5_alpha_rows(after));
}

TEST(Flip, Dxt3AndDxt5BlocksFlipAlphaThenColour)
{
	// DXT3 stores two alpha bytes per row before the colour half. The alpha pairs must change
	// places as pairs, and the colour indices turn round as in DXT1. The count passed is in whole
	// 16-byte blocks.
	std::vector<unsigned char> b3 = {1, 0, 2, 0, 3, 0, 4, 0, 7, 7, 7, 7, 10, 11, 12, 13};
	nv_flip_blocks_dxtc3((DXTColBlock*)b3.data(), 1);
	EXPECT_EQ(b3, (std::vector<unsigned char>{4, 0, 3, 0, 2, 0, 1, 0, 7, 7, 7, 7, 13, 12, 11, 10}));

	const int before[4] = {5, 6, 7, 4}, after[4] = {4, 7, 6, 5};
	auto a = dxt5_alpha_rows(before);
	std::vector<unsigned char> b5 = a;
	b5.insert(b5.end(), {7, 7, 7, 7, 10, 11, 12, 13});
	nv_flip_blocks_dxtc5((DXTColBlock*)b5.data(), 1);
	auto want = dxt5_alpha_rows(after);
	want.insert(want.end(), {7, 7, 7, 7, 13, 12, 11, 10});
	EXPECT_EQ(b5, want);
}

TEST(Flip, UnknownFormatIsFatal)
{
	AlertCapture cap;
	char data[4] = {};
	// The same format only gives 0 in TEX_bytes_needed_for_image, whereas calling nv_flip with it
	// raises a t_exit alert, which cap turns into an exception.
	EXPECT_THROW(nv_flip(GL_LUMINANCE, data, 1, 1, 4), fatal_alert);
	ASSERT_EQ(cap.alerts.size(), 1u);
	EXPECT_EQ(cap.alerts[0].s1, "Illegal format!");
	EXPECT_EQ(cap.alerts[0].type, t_exit);
}

}  // namespace
