// Image buffer operations.
//   sizes ........... TEX_bytes_needed_for_image, TEX_reader_layout
//   pixels .......... TEX_downscale, TEX_chroma_key, TEX_composite
//   vertical flip ... TEX_flip_y, nv_flip and the DXT block flips
//   loading ......... TEX_load_any, TEX_load_any_ext
//   readers ......... TEX_reader_failed, TEX_reader_bpp, TEX_next_pow2
#include "TEX/TEX_utils.h"

#include <squish.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "GenH/hl_string.h"
#include "OOPS_cpp/xmap.h"
#include "TEX/TEX_bmp.h"
#include "TEX/TEX_png.h"

// Works on raw image buffers in place: it sizes them, shrinks, keys, blends and flips them, and
// picks a file reader by the file's first bytes. The two format tables below feed both the size
// calculation and the flip; a zero from both marks an unsupported format. TEX_flip_y walks a
// mipmap chain by asking TEX_bytes_needed_for_image for each level's size and handing that level
// to nv_flip, so both must halve the sides in the same way. The loaders map the file, then let the
// BMP or PNG reader fill the caller's buffer and descriptor.
static const char* k_src = "DOvuvod/TEX/TEX_utils";

// ---------------------------------------------------------------- sizes

static int uncompressed_bpp(int format)
{
	switch (format) {
	case GL_ALPHA: return 1;
	case GL_RGB: case GL_BGR: return 3;
	case GL_RGBA: case GL_BGRA: return 4;
	default: return 0;
	}
}

// Gives 0 for a format that is not S3TC, where TEX_s3tc_kind would answer DXT5; callers here
// depend on the 0 to tell the two families apart.
static int squish_kind(int format)
{
	switch (format) {
	case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT: return squish::kDxt1;
	case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: return squish::kDxt3;
	case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: return squish::kDxt5;
	default: return 0;
	}
}

int TEX_bytes_needed_for_image(const TEX_image_desc& desc)
{
	int bpp = uncompressed_bpp(desc.format);
	int kind = squish_kind(desc.format);
	if ((bpp == 0 && kind == 0) || desc.width < 1 || desc.height < 1 || desc.pad < 0) return 0;
	// Summed in 64 bits so that the INT_MAX test sees the true total. A 4x2 RGB image with mipmaps
	// and no pad takes 24 + 6 + 3 = 33 bytes.
	long long total = 0;
	int w = desc.width, h = desc.height;
	for (;;) {
		// The pad counts for every row of every level. Compressed sides round up to whole 4x4
		// blocks: a 5x5 DXT1 level is 2 x 2 blocks of 8 bytes, 32 in all, and even the 1x1 level
		// fills a block.
		if (bpp)
			total += ((long long)bpp * w + desc.pad) * h;
		else
			total += (long long)((w + 3) / 4) * ((h + 3) / 4) * (kind == squish::kDxt1 ? 8 : 16);
		if (total > INT_MAX) return 0;  // no buffer of that size exists
		if ((w == 1 && h == 1) || !desc.has_mipmaps) break;
		// A side that has reached 1 stays there while the other goes on shrinking.
		if (w >= 2) w /= 2;
		if (h >= 2) h /= 2;
	}
	return (int)total;
}

void TEX_reader_failed(int log_failures, int type, const char* src, int line, const std::string& s1,
	const std::string& s2, const std::string& s3, const std::string& s4)
{
	if (!log_failures) return __VIDARU_alert(0, s1, s2, s3, s4, type, src, line);
	std::string text = s1;
	for (const std::string* s : {&s2, &s3, &s4})
		if (!s->empty()) text += " " + *s;
	xer << str_escaped(text) << "\n";
	xer.flush();
}

int TEX_reader_bpp(unsigned long format)
{
	switch (format) {
	case GL_ALPHA: return 1;
	case GL_RGB: return 3;
	case GL_RGBA: return 4;
	default: return 0;
	}
}

int TEX_next_pow2(int n)
{
	// The 1 << 30 bound keeps the shift from overflowing, so a larger n gets 1 << 30, which is
	// below n. For example, 5 gives 8 and 8 stays 8.
	int p = 1;
	while (p < n && p < (1 << 30)) p <<= 1;
	return p;
}

int TEX_reader_layout(int width, int height, int bpp, int row_len, int pow2, TEX_reader_layout_t& out)
{
	// TEX_max_dim is itself a power of two, so rounding an accepted side up never takes it past
	// the limit. The fields of out are complete only when the result is 1.
	if (width < 1 || height < 1 || width > TEX_max_dim || height > TEX_max_dim || bpp < 1) return 0;
	out.bpp = bpp;
	out.pad = 0;
	out.rows = height;
	if (pow2) {
		// A 100x60 RGB image gets 28 pixels or 84 bytes of pad, a stride of 384, 64 rows and 24576
		// bytes. Here row_len is not looked at.
		out.pad = (TEX_next_pow2(width) - width) * bpp;
		out.rows = TEX_next_pow2(height);
	} else if (row_len) {
		if (row_len < width) return 0;
		out.pad = (row_len - width) * bpp;
	}
	out.stride = bpp * width + out.pad;
	out.bytes = (unsigned long)out.rows * (unsigned long)out.stride;
	return out.bytes <= TEX_max_image_bytes;
}

// ---------------------------------------------------------------- pixels

static int shift_for(int factor)
{
	// Finds the smallest k with 2^k at or above factor, so a shift by k divides exactly by a
	// factor that is a power of two.
	int k = 0;
	while ((1 << k) < factor) ++k;
	return k;
}

void TEX_downscale(TEX_image_desc& desc, unsigned char* pixels, int factor_x, int factor_y)
{
	if (factor_x < 1) factor_x = 1;
	if (factor_y < 1) factor_y = 1;
	if (desc.width < 1 || desc.height < 1) return;
	int bpp = desc.format == GL_RGBA ? 4 : (desc.format == GL_RGB ? 3 : 1);
	// Shifting the sum of a source block by this gives its average when both factors are powers of
	// two: 2 by 2 adds four samples and shifts by 2.
	int shift = shift_for(factor_x) + shift_for(factor_y);
	int nw = desc.width / factor_x;
	int nh = desc.height / factor_y;
	size_t in_stride = (size_t)bpp * desc.width + desc.pad;
	// The pad keeps its byte count in the smaller image, so desc.pad stays valid while the rows
	// move closer together.
	size_t out_stride = (size_t)bpp * nw + desc.pad;
	// Each output pixel lies at or before the first byte of its source block, so in place is safe.
	for (int y = 0; y < nh; ++y) {
		for (int x = 0; x < nw; ++x) {
			unsigned char* out = pixels + y * out_stride + (size_t)x * bpp;
			for (int c = 0; c < bpp; ++c) {
				unsigned sum = 0;
				for (int j = 0; j < factor_y; ++j) {
					const unsigned char* row = pixels + (size_t)(y * factor_y + j) * in_stride;
					for (int i = 0; i < factor_x; ++i) sum += row[(size_t)(x * factor_x + i) * bpp + c];
				}
				out[c] = (unsigned char)(sum >> shift);
			}
		}
	}
	desc.width = nw;
	desc.height = nh;
}

void TEX_chroma_key(const TEX_image_desc& desc, unsigned char* pixels, unsigned char* key, int threshold)
{
	// Pixels are taken as four bytes whatever desc.format says, so the caller must pass RGBA data.
	size_t stride = (size_t)desc.width * 4 + desc.pad;
	for (int y = 0; y < desc.height; ++y) {
		unsigned char* p = pixels + y * stride;
		for (int x = 0; x < desc.width; ++x, p += 4) {
			// The distance is the sum of the three channel differences: key (255, 0, 255) against
			// pixel (250, 4, 250) gives 14, which a threshold of 15 clears and one of 14 does not.
			// Only alpha changes, and a threshold of 0 clears nothing.
			int d = std::abs(p[0] - key[0]) + std::abs(p[1] - key[1]) + std::abs(p[2] - key[2]);
			if (d < threshold) p[3] = 0;
		}
	}
}

static unsigned char clamp_byte(float v)
{
	int i = (int)v;
	return (unsigned char)(i < 0 ? 0 : (i > 255 ? 255 : i));
}

void TEX_composite(const TEX_image_desc& src_desc, const TEX_image_desc& dst_desc, unsigned char* src,
	unsigned char* dst, float x1, float y1, float x2, float y2)
{
	int sbpp = src_desc.format == GL_RGBA ? 4 : 3;
	int dbpp = dst_desc.format == GL_RGBA ? 4 : 3;
	size_t sstride = (size_t)sbpp * src_desc.width + src_desc.pad;
	size_t dstride = (size_t)dbpp * dst_desc.width + dst_desc.pad;
	// The rectangle is widened to whole pixels and then clipped to the destination, so partly
	// covered edge pixels are visited too.
	int cx0 = std::max(0, (int)std::floor(x1)), cx1 = std::min(dst_desc.width, (int)std::ceil(x2));
	int cy0 = std::max(0, (int)std::floor(y1)), cy1 = std::min(dst_desc.height, (int)std::ceil(y2));
	for (int y = cy0; y < cy1; ++y) {
		for (int x = cx0; x < cx1; ++x) {
			// An empty span would divide by zero, so it samples the middle of the source instead.
			float sx = x1 == x2 ? src_desc.width * 0.5f : ((float)src_desc.width / (x2 - x1)) * (x - x1);
			float sy = y1 == y2 ? src_desc.height * 0.5f : ((float)src_desc.height / (y2 - y1)) * (y - y1);
			// Floor, not a cast, because a position may be negative: sx = -0.3 must give ix = -1
			// and fx = 0.7, which leaves the weight 0.7 on column 0.
			int ix = (int)std::floor(sx), iy = (int)std::floor(sy);
			float fx = sx - ix, fy = sy - iy;
			const int tx[4] = {ix, ix + 1, ix, ix + 1};
			const int ty[4] = {iy, iy, iy + 1, iy + 1};
			float w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
			const unsigned char* tap[4];
			for (int k = 0; k < 4; ++k) {
				tap[k] = nullptr;
				// Taps outside the source lose their weight instead of repeating the edge, so the
				// image's border fades into the destination.
				if (tx[k] < 0 || tx[k] >= src_desc.width || ty[k] < 0 || ty[k] >= src_desc.height)
					w[k] = 0;
				else
					tap[k] = src + ty[k] * sstride + (size_t)tx[k] * sbpp;
			}
			unsigned char* d = dst + y * dstride + (size_t)x * dbpp;
			if (sbpp == 4) {
				if (dbpp == 4) {
					// Alpha must be summed before the weights are scaled by it below; afterwards
					// source alpha would count twice.
					float a = d[3];
					for (int k = 0; k < 4; ++k)
						if (tap[k]) a += w[k] * tap[k][3];
					d[3] = clamp_byte(a);
				}
				for (int k = 0; k < 4; ++k)
					if (tap[k]) w[k] *= tap[k][3] / 255.0f;
			} else if (dbpp == 4) {
				d[3] = clamp_byte(d[3] + 255.0f * (w[0] + w[1] + w[2] + w[3]));
			}
			// What the weights leave uncovered stays with the destination: full coverage at alpha
			// 128 gives about 0.5 for each side.
			float keep = 1.0f - (w[0] + w[1] + w[2] + w[3]);
			for (int c = 0; c < 3; ++c) {
				float v = d[c] * keep;
				for (int k = 0; k < 4; ++k)
					if (tap[k]) v += w[k] * tap[k][c];
				d[c] = clamp_byte(v);
			}
		}
	}
}

// ---------------------------------------------------------------- vertical flip

void nv_swap(void* a, void* b, int len)
{
	unsigned char* p = (unsigned char*)a;
	unsigned char* q = (unsigned char*)b;
	for (int i = 0; i < len; ++i) std::swap(p[i], q[i]);
}

// Reverses the first `rows` pixel rows of a colour block (4 for a whole block, 2 for a 2-high level).
static void flip_col_rows(DXTColBlock* b, int rows)
{
	// Each byte holds one row of four 2-bit indices, so swapping bytes reverses the rows and
	// leaves the two end colours alone. With 3 rows the middle one stays, with 1 nothing moves.
	for (int i = 0; i < rows / 2; ++i) std::swap(b->row[i], b->row[rows - 1 - i]);
}

static void flip_dxt3_alpha_rows(unsigned char* block, int rows)
{
	// DXT3 stores 4 bits of alpha a pixel, so a row is exactly two bytes.
	for (int i = 0; i < rows / 2; ++i) nv_swap(block + 2 * i, block + 2 * (rows - 1 - i), 2);
}

// The sixteen 3-bit indices are one little-endian 48-bit number, 12 bits a row from the top.
static void flip_dxt5_alpha_rows(DXT5AlphaBlock* b, int rows)
{
	// A row is a byte and a half, so rows cannot be swapped as bytes: they are unpacked, swapped
	// and packed again. The end values alpha0 and alpha1 keep their place.
	unsigned long long bits = 0;
	for (int i = 0; i < 6; ++i) bits |= (unsigned long long)b->row[i] << (8 * i);
	unsigned long long r[4];
	for (int i = 0; i < 4; ++i) r[i] = (bits >> (12 * i)) & 0xFFF;
	for (int i = 0; i < rows / 2; ++i) std::swap(r[i], r[rows - 1 - i]);
	bits = r[0] | (r[1] << 12) | (r[2] << 24) | (r[3] << 36);
	for (int i = 0; i < 6; ++i) b->row[i] = (unsigned char)(bits >> (8 * i));
}

void nv_flip_dxt5_alpha(DXT5AlphaBlock* block) { flip_dxt5_alpha_rows(block, 4); }

static void flip_blocks(int kind, unsigned char* p, int n, int rows)
{
	for (int i = 0; i < n; ++i) {
		if (kind == squish::kDxt1) {
			flip_col_rows((DXTColBlock*)p, rows);
			p += 8;
			continue;
		}
		if (kind == squish::kDxt3)
			flip_dxt3_alpha_rows(p, rows);
		else
			flip_dxt5_alpha_rows((DXT5AlphaBlock*)p, rows);
		// In a 16-byte block the alpha half comes first and the colour half starts at byte 8.
		flip_col_rows((DXTColBlock*)(p + 8), rows);
		p += 16;
	}
}

void nv_flip_blocks_dxtc1(DXTColBlock* blocks, int n) { flip_blocks(squish::kDxt1, (unsigned char*)blocks, n, 4); }
void nv_flip_blocks_dxtc3(DXTColBlock* blocks, int n) { flip_blocks(squish::kDxt3, (unsigned char*)blocks, n, 4); }
void nv_flip_blocks_dxtc5(DXTColBlock* blocks, int n) { flip_blocks(squish::kDxt5, (unsigned char*)blocks, n, 4); }

// Block lines are swapped from the outside in and every block, the middle line's too, is flipped
// inside; a level only 2 pixels high reverses its two used rows, a 1-high one stays as it is.
static void flip_compressed(int kind, unsigned char* data, int width, int height, int size)
{
	int bs = kind == squish::kDxt1 ? 8 : 16;
	int per_line = (width + 3) / 4;
	int line = per_line * bs;
	int lines = (height + 3) / 4;
	if (line <= 0 || size <= 0) return;
	if ((long long)lines * line > size) lines = size / line;  // never past the level
	if (height < 4) {
		if (lines >= 1) flip_blocks(kind, data, per_line, height);
		return;
	}
	for (int j = 0; j < lines / 2; ++j) {
		unsigned char* a = data + (size_t)j * line;
		unsigned char* b = data + (size_t)(lines - 1 - j) * line;
		flip_blocks(kind, a, per_line, 4);
		flip_blocks(kind, b, per_line, 4);
		nv_swap(a, b, line);
	}
	if (lines % 2) flip_blocks(kind, data + (size_t)(lines / 2) * line, per_line, 4);
}

void nv_flip(int format, char* data, int width, int height, int size)
{
	if (uncompressed_bpp(format)) {
		if (height < 1) return;
		// Taking the row length from size includes the pad, but size must then cover this one
		// level only. With an odd height the middle row stays put.
		int row = size / height;
		for (int i = 0; i < height / 2; ++i) nv_swap(data + (size_t)i * row, data + (size_t)(height - 1 - i) * row, row);
		return;
	}
	int kind = squish_kind(format);
	if (kind == 0) {
		__VIDARU_alert(0, "Illegal format!", "", "", "", t_exit, k_src, __LINE__);
		return;
	}
	flip_compressed(kind, (unsigned char*)data, width, height, size);
}

void TEX_flip_y(const TEX_image_desc& desc, unsigned char* pixels)
{
	TEX_image_desc level = desc;
	// Cleared so that the size below is that of a single level, which is also the step to the next
	// one; desc still tells whether more levels follow.
	level.has_mipmaps = 0;
	if (level.width < 1 || level.height < 1) return;
	for (;;) {
		int size = TEX_bytes_needed_for_image(level);
		nv_flip(level.format, (char*)pixels, level.width, level.height, size);
		pixels += size;
		if (!desc.has_mipmaps || (level.width == 1 && level.height == 1)) break;
		if (level.width > 1) level.width /= 2;
		if (level.height > 1) level.height /= 2;
	}
}

// ---------------------------------------------------------------- loading

int TEX_load_any(const std::string& path, unsigned char*& pixels, unsigned long wanted_format, int row_len,
	int format_from_file, TEX_image_desc& desc, int log_failures)
{
	xmap_class map(path);
	if (!map.mem_begin) return 0;
	// The length is tested first so that a file of one byte is not read past its end. Whatever
	// does not start with BM goes to the PNG reader.
	if (map.mem_end - map.mem_begin >= 2 && map.mem_begin[0] == 'B' && map.mem_begin[1] == 'M') {
		int got = TEX_load_bmp(path, &map, pixels, wanted_format, row_len, 0, desc, log_failures);
		// With log_failures the BMP reader's answer is final; without it, a 0 falls through to the
		// PNG reader.
		if (got || log_failures) return got;
	}
	return TEX_load_png(path, &map, pixels, wanted_format, row_len, 0, format_from_file, desc, log_failures);
}

// The ".dds" candidate is not read here: these callers want plain pixels of their own format,
// and a DDS holds compressed or BGR data inside its mapping; its name is skipped.
int TEX_load_any_ext(const std::string& path, unsigned char*& pixels, unsigned long wanted_format, int row_len,
	int format_from_file, TEX_image_desc& desc, int log_failures)
{
	std::string base = path;
	// Only a dot four characters from the end counts as an extension: "a/b.tga" becomes "a/b",
	// while "b.jpeg" is kept and tried as "b.jpeg.png".
	if (base.size() > 4 && base[base.size() - 4] == '.') base.erase(base.size() - 4);
	// The extension only picks the file; TEX_load_any still chooses the reader by content. With
	// log_failures a broken .png is logged and the .bmp is tried next.
	for (const char* ext : {".png", ".bmp"})
		if (TEX_load_any(base + ext, pixels, wanted_format, row_len, format_from_file, desc, log_failures)) return 1;
	return 0;
}
