// DDS reader and writer.
#include "TEX/TEX_dds.h"

#include "platform/squish_calls.h"

#include <squish.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "OOPS_cpp/xmap.h"
#include "platform/fs.h"

// Reads DDS files without copying and writes them through libsquish. The loader checks the header
// and the claimed size against the mapping, then points the caller at the data behind the header.
// The writer flips the image into an RGBA work buffer, counts the levels for the header, then
// compresses and halves that buffer in turn until the 1 by 1 level is written. Block sizes come
// from PLT_squish_storage both for the header and for the output buffer.
static const char* k_src = "DOvuvod/TEX/TEX_dds";

static unsigned int get32(const unsigned char* p)
{
	// Built byte by byte, so neither host byte order nor alignment matters. The top byte is cast
	// first because shifting it as an int could reach the sign bit.
	return p[0] | (p[1] << 8) | (p[2] << 16) | ((unsigned int)p[3] << 24);
}

static void put32(unsigned char* p, unsigned int v)
{
	for (int i = 0; i < 4; ++i) p[i] = (unsigned char)(v >> (8 * i));
}

int TEX_load_dds(const std::string&, xmap_class* map, unsigned char*& pixels, TEX_image_desc& desc)
{
	// 128 bytes are the 4-byte signature plus the 124-byte header, so the fixed offsets below stay
	// inside the mapping.
	if (!map || !map->mem_begin || map->mem_end - map->mem_begin < 128) return 0;
	const unsigned char* h = (const unsigned char*)map->mem_begin;
	if (memcmp(h, "DDS ", 4) != 0) return 0;
	unsigned int pf_flags = get32(h + 80);
	int format = 0;
	if (pf_flags & 0x4) {
		if (memcmp(h + 84, "DXT1", 4) == 0)
			format = GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
		else if (memcmp(h + 84, "DXT3", 4) == 0)
			format = GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
		else if (memcmp(h + 84, "DXT5", 4) == 0)
			format = GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
		else
			return 0;
	}
	// Tested after the four-character code, so this format wins if a file sets both flags.
	if (pf_flags & 0x40) format = (pf_flags & 0x1) ? GL_BGRA : GL_BGR;
	if (format == 0) return 0;

	// Filled as a local copy so that desc and pixels stay untouched when the file is refused.
	TEX_image_desc d;
	d.format = format;
	d.width = (int)get32(h + 16);
	d.height = (int)get32(h + 12);
	d.pad = 0;
	// Mipmaps count only when both header fields claim them.
	d.has_mipmaps = ((get32(h + 8) & 0x20000) && (get32(h + 108) & 0x400000)) ? 1 : 0;
	// A file that lies about its size is refused: the chain it claims must be in the file.
	if (d.width < 1 || d.height < 1 || d.width > TEX_max_dim || d.height > TEX_max_dim) return 0;
	long long need = TEX_bytes_needed_for_image(d);
	if (need <= 0 || 128 + need > map->mem_end - map->mem_begin) return 0;
	desc = d;
	pixels = (unsigned char*)map->mem_begin + 128;
	return 1;
}

static void dds_header(unsigned char* h, int width, int height, int levels, int kind)
{
	memset(h, 0, 128);
	memcpy(h, "DDS ", 4);
	put32(h + 4, 124);
	put32(h + 8, 0xA1007);
	put32(h + 12, height);
	put32(h + 16, width);
	// The size of the top level alone, not of the whole chain.
	put32(h + 20, PLT_squish_storage(width, height, kind));
	put32(h + 28, levels);
	put32(h + 76, 32);
	put32(h + 80, 0x4);
	memcpy(h + 84, kind == squish::kDxt5 ? "DXT5" : "DXT1", 4);
	put32(h + 108, 0x8 | 0x1000 | 0x400000);
}

// Makes the next level from the start of the RGBA work image, in place.
static void dds_halve(unsigned char* img, int w, int h)
{
	if (w >= 2 && h >= 2) {
		// Working in place is sound because a pixel is written no later in the buffer than the
		// ones it is made from, and later reads lie further on. With w = 4, pixel 1 of the first
		// row is made from pixels 2, 3, 6 and 7. An odd last row or column is dropped.
		for (int y = 0; y < h / 2; ++y)
			for (int x = 0; x < w / 2; ++x)
				for (int c = 0; c < 4; ++c) {
					int s = img[((2 * y) * w + 2 * x) * 4 + c] + img[((2 * y) * w + 2 * x + 1) * 4 + c]
						+ img[((2 * y + 1) * w + 2 * x) * 4 + c] + img[((2 * y + 1) * w + 2 * x + 1) * 4 + c];
					img[(y * (w / 2) + x) * 4 + c] = (unsigned char)(s >> 2);
				}
	} else if (h == 1) {
		// A single row has no second row to average, so pairs of neighbours are used; the branch
		// below does the same for a single column.
		for (int x = 0; x < w / 2; ++x)
			for (int c = 0; c < 4; ++c) img[x * 4 + c] = (unsigned char)((img[2 * x * 4 + c] + img[(2 * x + 1) * 4 + c]) >> 1);
	} else {
		for (int y = 0; y < h / 2; ++y)
			for (int c = 0; c < 4; ++c) img[y * 4 + c] = (unsigned char)((img[2 * y * 4 + c] + img[(2 * y + 1) * 4 + c]) >> 1);
	}
}

int TEX_save_dds(const std::string& name, const unsigned char* pixels, const TEX_image_desc& in_desc)
{
	if (!(in_desc.format == GL_RGBA || in_desc.format == GL_RGB)) {
		__VIDARU_alert(0, "rel_assert Error! Possibly an out of range vector! Attach the debugger and see who called this!",
			"in_desc.format == GL_RGBA || in_desc.format == GL_RGB", "TEX_save_dds", "Please report this to Quenmark.",
			t_exit, k_src, __LINE__);
		return 0;
	}
	int w = in_desc.width, h = in_desc.height;
	if (w < 1 || h < 1 || w > 32768 || h > 32768 || in_desc.pad < 0) return 0;
	int kind = in_desc.format == GL_RGBA ? squish::kDxt5 : squish::kDxt1;
	int bpp = in_desc.format == GL_RGBA ? 4 : 3;
	if (PLT_squish_storage(1, 1, kind) <= 0) return 0; // no libsquish: no blocks, and no empty file

	std::string path = app_path + name;
	FILE* fp = zfs_fopen(path.c_str(), "wb");
	if (!fp) return 0;

	// The work image is RGBA, top row first, as DDS stores it.
	std::vector<unsigned char> work((size_t)w * h * 4);
	size_t stride = (size_t)bpp * w + in_desc.pad;
	for (int y = 0; y < h; ++y) {
		const unsigned char* s = pixels + y * stride;
		// Input rows come bottom first: with h = 4, row 0 lands in row 3.
		unsigned char* d = &work[(size_t)(h - 1 - y) * w * 4];
		for (int x = 0; x < w; ++x, s += bpp, d += 4) {
			d[0] = s[0], d[1] = s[1], d[2] = s[2];
			d[3] = bpp == 4 ? s[3] : 255;
		}
	}
	int levels = 1;
	// Must halve exactly as the writing loop does, since the header with this count goes out
	// first. An 8 by 2 image gives 8x2, 4x1, 2x1 and 1x1, so 4 levels.
	for (int lw = w, lh = h; lw > 1 || lh > 1; ++levels) {
		if (lw > 1) lw /= 2;
		if (lh > 1) lh /= 2;
	}

	unsigned char header[128];
	dds_header(header, w, h, levels, kind);
	bool ok = fwrite(header, 1, 128, fp) == 128;
	std::vector<unsigned char> blocks;
	for (int lw = w, lh = h; ok;) {
		blocks.resize(PLT_squish_storage(lw, lh, kind));
		PLT_squish_compress(work.data(), lw, lh, blocks.data(), kind | squish::kColourIterativeClusterFit);
		ok = fwrite(blocks.data(), 1, blocks.size(), fp) == blocks.size();
		// The chain ends here; the loop condition itself only watches for failed writes.
		if (lw == 1 && lh == 1) break;
		// Needs the size of the level just written, so it runs before lw and lh shrink.
		dds_halve(work.data(), lw, lh);
		if (lw > 1) lw /= 2;
		if (lh > 1) lh /= 2;
	}
	// Closing flushes buffered data, so a write error may show up only now.
	if (fclose(fp) != 0) ok = false;
	return ok ? 1 : 0;
}
