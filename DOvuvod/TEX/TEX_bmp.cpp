// BMP reader: file and info headers, then B, G, R rows bottom row first padded to 4 bytes.
#include "TEX/TEX_bmp.h"

#include <cstring>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "OOPS_cpp/xmap.h"
#include "platform/pool_alloc.h"

static const char* k_src = "DOvuvod/TEX/TEX_bmp";

// Reads a little-endian field at the cursor; a field that does not lie wholly before the end
// counts as 0.
static unsigned int bmp_field(xmap_class* m, int size)
{
	unsigned int v = 0;
	if (!m->mem_cursor || m->mem_end - m->mem_cursor < size) {
		m->mem_cursor = m->mem_end;
		return 0;
	}
	for (int i = 0; i < size; ++i) v |= (unsigned int)(unsigned char)m->mem_cursor[i] << (8 * i);
	m->mem_cursor += size;
	return v;
}

// A file the reader cannot take: the fatal alert, or for a caller that can do without the
// image a line in Log.txt.
static int bmp_failed(int log_failures, const char* s1, const char* s2, const std::string& name, int line)
{
	TEX_reader_failed(log_failures, t_exit, k_src, line, s1, s2, "", name);
	return 0;
}

static int bmp_damaged(const std::string& name, int log_failures)
{
	return bmp_failed(log_failures, "Bitmap is damaged!", "Its size or pixel data do not fit the file.", name, __LINE__);
}

int TEX_load_bmp(const std::string& name, xmap_class* map, unsigned char*& pixels, unsigned long wanted_format,
	int row_len, int pow2, TEX_image_desc& desc, int log_failures)
{
	if (!map || !map->mem_begin) return 0;
	int bpp = TEX_reader_bpp(wanted_format);
	if (!bpp) {
		__VIDARU_alert(0, "Illegal desired format for bmp.", name, "", "", t_exit, k_src, __LINE__);
		return 0;
	}
	map->big_endian = 0;
	map->mem_cursor = map->mem_begin;
	bmp_field(map, 2);  // signature, seen by the caller
	bmp_field(map, 4);
	bmp_field(map, 2);
	bmp_field(map, 2);
	unsigned int data_off = bmp_field(map, 4);
	bmp_field(map, 4);
	int width = (int)bmp_field(map, 4);
	int height = (int)bmp_field(map, 4);
	bmp_field(map, 2);
	int bits = (int)bmp_field(map, 2);
	int compression = (int)bmp_field(map, 4);
	for (int i = 0; i < 5; ++i) bmp_field(map, 4);

	if (bits != 24)
		return bmp_failed(log_failures, "Wrong bitmap color depth for texture!", "We need 24-bit color.", name, __LINE__);
	if (compression != 0) return bmp_failed(log_failures, "Bitmap is compressed!", "", name, __LINE__);

	// Every size and offset is checked against the file and the size rule before a byte is written.
	TEX_reader_layout_t lay;
	if (!TEX_reader_layout(width, height, bpp, row_len, pow2, lay)) return bmp_damaged(name, log_failures);
	size_t src_stride = ((size_t)3 * width + 3) & ~(size_t)3;
	size_t file_len = (size_t)(map->mem_end - map->mem_begin);
	// The last row needs only its pixels, not its padding.
	size_t need = (size_t)data_off + src_stride * (height - 1) + (size_t)3 * width;
	if (data_off > file_len || need > file_len) return bmp_damaged(name, log_failures);

	desc.format = (int)wanted_format;
	desc.width = width;
	desc.height = height;
	desc.pad = lay.pad;
	desc.has_mipmaps = 0;
	if (!pixels) {
		pixels = (unsigned char*)nedmalloc(lay.bytes);
		if (!pixels) return 0;
	}
	if (pow2 && (lay.pad > 0 || lay.rows > height)) memset(pixels, 0, lay.bytes);

	const unsigned char* base = (const unsigned char*)map->mem_begin + data_off;
	for (int y = 0; y < height; ++y) {
		const unsigned char* s = base + y * src_stride;
		unsigned char* d = pixels + (size_t)y * lay.stride;
		for (int x = 0; x < width; ++x, s += 3) {
			unsigned char b = s[0], g = s[1], r = s[2];
			if (bpp == 1) {
				*d++ = (unsigned char)((b + g + r) / 3);
			} else if (bpp == 3) {
				*d++ = r, *d++ = g, *d++ = b;
			} else if (r == 255 && g == 0 && b == 255) {
				*d++ = 0, *d++ = 0, *d++ = 0, *d++ = 0;  // magenta is the transparent key
			} else {
				*d++ = r, *d++ = g, *d++ = b, *d++ = 255;
			}
		}
	}
	return 1;
}
