// DDS files: the header rules, written chains of known sizes, S3TC, and files that lie.
#include <gtest/gtest.h>

#include <squish.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "GenC/hl_init.h"
#include "OOPS_cpp/xmap.h"
#include "TEX/TEX_dds.h"
#include "TEX/TEX_s3tc.h"
#include "support/alert_capture.h"
#include "support/temp_dir.h"
#include "tests/DOvuvod/TEX/image_files.h"

namespace {

// Feeds hand-built DDS files to TEX_load_dds, checks the files TEX_save_dds writes, and compares
// the S3TC encoder with squish. A load goes through a file in a temporary folder and a map that
// the fixture keeps, because the returned pixels point into that map. Written files are also read
// back, so writer and reader must agree on header and chain length. The writer takes pictures
// bottom row first and stores them top row first.
unsigned le32(const bytes& b, size_t at) { return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | ((unsigned)b[at + 3] << 24); }

class DdsFiles : public ::testing::Test {
protected:
	int load(const bytes& file)
	{
		std::string p = dir.path() + "t.dds";
		write_bytes(p, file);
		// Replacing the map ends the previous one, so pixels from an earlier load must not be used
		// after this line. They are not freed either, as they belong to the map.
		map = std::make_unique<xmap_class>(p);
		pixels = nullptr;
		return TEX_load_dds(p, map.get(), pixels, desc);
	}
	AlertCapture cap;
	TempDir dir;
	// Declared after dir, so it is destroyed first and the file is unmapped before its folder
	// goes.
	std::unique_ptr<xmap_class> map;
	unsigned char* pixels = nullptr;
	TEX_image_desc desc = {};
};

struct header_case {
	unsigned flags, pf_flags, caps;
	const char* fourcc;
	int result, format, has_mipmaps;
};

TEST_F(DdsFiles, HeaderRules)
{
	// Mipmaps are reported only when MIP is in the flags and CAPS_MIP is in the caps; the cases
	// with just one of them expect 0.
	const unsigned MIP = 0x20000, CAPS_MIP = 0x400000, FOURCC = 0x4, RGB = 0x40, ALPHA = 0x1;
	// The RGB bit wins over the four letters: with both set, a file marked DXT1 counts as plain
	// BGRA. Without the FOURCC bit the letters are ignored, so the last case is refused.
	const header_case cases[] = {
		{0, FOURCC, 0, "DXT1", 1, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0},
		{0, FOURCC, 0, "DXT3", 1, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0},
		{0, FOURCC, 0, "DXT5", 1, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0},
		{0, FOURCC | RGB | ALPHA, 0, "DXT1", 1, GL_BGRA, 0},
		{0, RGB, 0, nullptr, 1, GL_BGR, 0},
		{MIP, RGB | ALPHA, CAPS_MIP, nullptr, 1, GL_BGRA, 1},
		{MIP, FOURCC, 0, "DXT5", 1, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0},  // caps without the mipmap bit
		{0, FOURCC, CAPS_MIP, "DXT5", 1, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0},
		{0, FOURCC, 0, "ATI2", 0, 0, 0},
		{0, 0, 0, "DXT1", 0, 0, 0},
	};
	for (const auto& c : cases) {
		// Cleared so that values of the case before cannot pass for new ones. The 2048 bytes of
		// data exceed the largest chain needed, 1024 + 256 + 64 + 16 + 4 = 1364.
		desc = {};
		// 16 x 16, room for a whole BGRA chain.
		ASSERT_EQ(load(dds(c.flags, 16, 16, c.pf_flags, c.fourcc, c.caps, 16 * 16 * 4 * 2)), c.result)
			<< std::hex << c.pf_flags << " " << (c.fourcc ? c.fourcc : "");
		if (!c.result) continue;
		EXPECT_EQ(desc.format, c.format);
		EXPECT_EQ(desc.width, 16);
		EXPECT_EQ(desc.height, 16);
		EXPECT_EQ(desc.pad, 0);
		EXPECT_EQ(desc.has_mipmaps, c.has_mipmaps);
		// The pixels start right behind the 128 header bytes, inside the map and not in a copy.
		EXPECT_EQ(pixels, (unsigned char*)map->mem_begin + 128);
	}
	EXPECT_TRUE(cap.alerts.empty());
}

TEST_F(DdsFiles, FilesThatLieAboutTheirSizeAreRefused)
{
	bytes whole = dds(0x20000, 64, 64, 0x4, "DXT1", 0x400000, 2744);  // 64x64 DXT1 chain: 2048 + 512 + 128 + 32 + 3 * 8
	EXPECT_EQ(load(whole), 1);
	bytes short_chain(whole.begin(), whole.end() - 8);  // the 1x1 level is missing
	EXPECT_EQ(load(short_chain), 0);
	EXPECT_EQ(load(bytes(whole.begin(), whole.begin() + 100)), 0);  // inside the header
	// The data would suffice, as 1250 blocks of 8 bytes are 10000 of the 65536 given, so it is the
	// width of 5000 that is refused.
	EXPECT_EQ(load(dds(0, 5000, 4, 0x4, "DXT1", 0, 1 << 16)), 0);
	EXPECT_EQ(load(dds(0, 0, 4, 0x4, "DXT1", 0, 64)), 0);
	// Read as a signed number this height is negative.
	EXPECT_EQ(load(dds(0, 4, 0x80000000u, 0x40, nullptr, 0, 64)), 0);
	// Long enough for a header, but without the DDS mark at the start.
	bytes text(200, 'x');
	EXPECT_EQ(load(text), 0);
	EXPECT_TRUE(cap.alerts.empty());
}

struct chain_case {
	int format, w, h;
	const char* fourcc;
	unsigned levels;
	size_t file_size;
};

TEST_F(DdsFiles, WrittenChainsHaveKnownSizes)
{
	// Each level halves both sides down to 1 and fills whole 4x4 blocks. For 8x2 in DXT1 the
	// levels 8x2, 4x1, 2x1 and 1x1 take 2, 1, 1 and 1 blocks of 8 bytes, so 16 + 8 + 8 + 8 follow
	// the header.
	const chain_case cases[] = {
		{GL_RGBA, 4, 4, "DXT5", 3, 128 + 16 + 16 + 16},
		{GL_RGB, 8, 2, "DXT1", 4, 128 + 16 + 8 + 8 + 8},
		{GL_RGBA, 8, 2, "DXT5", 4, 128 + 32 + 16 + 16 + 16},
		{GL_RGB, 1, 1, "DXT1", 1, 128 + 8},
		{GL_RGB, 64, 16, "DXT1", 7, 128 + 512 + 128 + 32 + 16 + 8 + 8 + 8},
	};
	for (const auto& c : cases) {
		int bpp = c.format == GL_RGBA ? 4 : 3;
		bytes px = pattern(c.w, c.h, bpp);
		TEX_image_desc d = {c.format, c.w, c.h, 0, 0};
		std::string name = dir.path() + "w.dds";
		ASSERT_EQ(TEX_save_dds(name, px.data(), d), 1);
		bytes f = read_bytes(name);
		ASSERT_EQ(f.size(), c.file_size) << c.w << "x" << c.h;
		EXPECT_EQ(memcmp(f.data(), "DDS ", 4), 0);
		EXPECT_EQ(le32(f, 4), 124u);
		// Contains the 0x20000 bit, as the caps value below contains 0x400000; the reader needs
		// both to report mipmaps.
		EXPECT_EQ(le32(f, 8), 0xA1007u);
		EXPECT_EQ(le32(f, 12), (unsigned)c.h);
		EXPECT_EQ(le32(f, 16), (unsigned)c.w);
		// This field holds the size of the top level alone, not of the chain.
		EXPECT_EQ(le32(f, 20), (unsigned)squish::GetStorageRequirements(c.w, c.h, bpp == 4 ? squish::kDxt5 : squish::kDxt1));
		EXPECT_EQ(le32(f, 28), c.levels);
		EXPECT_EQ(le32(f, 76), 32u);
		EXPECT_EQ(le32(f, 80), 4u);
		EXPECT_EQ(memcmp(&f[84], c.fourcc, 4), 0);
		EXPECT_EQ(le32(f, 108), 0x401008u);
		// ImageMagick knows it as a DDS of that size.
		EXPECT_EQ(identify("%m %w %h", name), "DDS " + std::to_string(c.w) + " " + std::to_string(c.h));
		// And our reader takes it, chain and all.
		ASSERT_EQ(load(f), 1);
		// Holds for the 1x1 picture too, whose chain is a single level.
		EXPECT_EQ(desc.has_mipmaps, 1);
	}
}

TEST_F(DdsFiles, WrittenPixelsAreTopRowFirst)
{
	// Bottom half red, top half blue: solid blocks compress exactly.
	TEX_image_desc d = {GL_RGBA, 4, 8, 0, 0};
	bytes px;
	for (int y = 0; y < 8; ++y)
		for (int x = 0; x < 4; ++x) {
			bytes p = y < 4 ? bytes{255, 0, 0, 255} : bytes{0, 0, 255, 255};
			px.insert(px.end(), p.begin(), p.end());
		}
	std::string name = dir.path() + "o.dds";
	ASSERT_EQ(TEX_save_dds(name, px.data(), d), 1);
	ASSERT_EQ(load(read_bytes(name)), 1);
	bytes rgba(4 * 8 * 4);
	TEX_decode_s3tc(desc, desc, pixels, rgba.data());
	EXPECT_EQ(bytes(rgba.begin(), rgba.begin() + 4), (bytes{0, 0, 255, 255}));    // file row 0: the top
	EXPECT_EQ(bytes(rgba.end() - 4, rgba.end()), (bytes{255, 0, 0, 255}));
	// The level after it (2 x 4) is the box mean, still top row first.
	TEX_image_desc l1 = {desc.format, 2, 4, 0, 0};
	bytes rgba1(2 * 4 * 4);
	// The 4x8 level takes two DXT5 blocks of 16 bytes, so the next level starts at 32. The colours
	// meet at row 4, so each 2x2 box holds one colour and its mean stays pure.
	TEX_decode_s3tc(l1, l1, pixels + 32, rgba1.data());
	// Byte 2 is the blue of the first pixel, and the fourth byte from the end is the red of the
	// last one.
	EXPECT_EQ(rgba1[2], 255);
	EXPECT_EQ(rgba1[rgba1.size() - 4], 255);
}

TEST_F(DdsFiles, WriterRefusesOtherFormats)
{
	bytes px(64, 0);
	// The reader accepts GL_BGRA, the writer does not.
	TEX_image_desc d = {GL_BGRA, 4, 4, 0, 0};
	EXPECT_THROW(TEX_save_dds(dir.path() + "x.dds", px.data(), d), fatal_alert);
	const auto& a = cap.alerts.at(0);
	EXPECT_EQ(a.s1, "rel_assert Error! Possibly an out of range vector! Attach the debugger and see who called this!");
	// The alert quotes the asserted condition, so rewording it in TEX_save_dds means changing this
	// line as well.
	EXPECT_EQ(a.s2, "in_desc.format == GL_RGBA || in_desc.format == GL_RGB");
	EXPECT_EQ(a.s3, "TEX_save_dds");
	EXPECT_EQ(a.s4, "Please report this to Quenmark.");
}

// Runs only in the child process of the death test, since the lowered limit holds for the whole
// process. Ignoring SIGXFSZ makes a write past 300 bytes fail with an error instead of killing the
// process. The top level alone needs 256 blocks of 16 bytes, so the limit is surely reached.
int write_past_the_limit(const std::string& name)
{
	signal(SIGXFSZ, SIG_IGN);
	rlimit lim = {300, 300};
	setrlimit(RLIMIT_FSIZE, &lim);
	bytes px = pattern(64, 64, 4);
	TEX_image_desc d = {GL_RGBA, 64, 64, 0, 0};
	return TEX_save_dds(name, px.data(), d);
}

TEST_F(DdsFiles, WriteFailuresAreReported)
{
	bytes px(64, 0);
	TEX_image_desc d = {GL_RGBA, 4, 4, 0, 0};
	EXPECT_EQ(TEX_save_dds(dir.path() + "no/folder/x.dds", px.data(), d), 0);
	// The threadsafe style starts the child as a fresh run of this test, with a temporary folder
	// of its own. As exit() does not destroy the fixture, the folder is handled by removed_after.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	std::string name = dir.path() + "full.dds";
	EXPECT_EXIT(exit(dir.removed_after(write_past_the_limit(name))), ::testing::ExitedWithCode(0), "");
}

// ------------------------------------------------------------------ S3TC

TEST(S3tc, QualityPicksTheFit)
{
	bytes px = pattern(8, 8, 4);
	// The encoder takes the plain picture's descriptor first and the compressed one second; the
	// decoder takes them the other way round.
	TEX_image_desc size = {GL_RGBA, 8, 8, 0, 0}, kind = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 8, 8, 0, 0};
	auto encode = [&](int q) {
		bytes out(TEX_bytes_needed_for_image(kind));
		TEX_encode_s3tc(size, kind, px.data(), out.data(), (TEX_s3tc_quality)q);
		return out;
	};
	auto squished = [&](int flags) {
		bytes out(squish::GetStorageRequirements(8, 8, squish::kDxt5));
		squish::CompressImage(px.data(), 8, 8, out.data(), squish::kDxt5 | flags);
		return out;
	};
	EXPECT_EQ(encode(0), squished(squish::kColourRangeFit));
	EXPECT_EQ(encode(1), squished(squish::kColourClusterFit));
	// A quality of 7 must give the same blocks as 1.
	EXPECT_EQ(encode(7), squished(squish::kColourClusterFit));
	EXPECT_EQ(encode(2), squished(squish::kColourIterativeClusterFit));
}

TEST(S3tc, Dxt1WritesEightByteBlocksAndDecodes)
{
	bytes px;
	for (int i = 0; i < 16; ++i) px.insert(px.end(), {0, 255, 0, 255});
	TEX_image_desc size = {GL_RGBA, 4, 4, 0, 0}, kind = {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 0, 0};
	// Twice the size of the one block, filled with a marker, so that a write beyond the first 8
	// bytes shows at index 8.
	bytes blocks(16, 0xAB);
	TEX_encode_s3tc(size, kind, px.data(), blocks.data(), tex_s3tc_cluster_fit);
	EXPECT_EQ(blocks[8], 0xAB);  // one 8-byte block, nothing after it
	bytes out(64);
	TEX_decode_s3tc(kind, size, blocks.data(), out.data());
	// Pure green survives the 5:6:5 colours of DXT1 without loss, so the comparison can be exact.
	EXPECT_EQ(out, px);
}

}  // namespace
