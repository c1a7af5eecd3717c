// PNG reader and writer over libpng.
//   callbacks ... my_readbuf, my_error, my_warning, my_malloc, my_free
//   reading ..... TEX_load_png (png_read_setup picks libpng's transformations)
//   writing ..... TEX_save_png, write_png_to_disk
#include "TEX/TEX_png.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "GenH/hl_string.h"
#include "OOPS_cpp/xmap.h"
#include "platform/fs.h"
#include "platform/pool_alloc.h"

xmap_class* png_mapped_file = nullptr;
std::string ping_path;

static const char* k_src = "DOvuvod/TEX/TEX_png";

// ---------------------------------------------------------------- callbacks

void my_readbuf(png_struct_def* png, unsigned char* out, unsigned long len)
{
	xmap_class* m = png_mapped_file;
	if (!m || !m->mem_cursor || len > (unsigned long)(m->mem_end - m->mem_cursor)) {
		png_error(png, "PNG Read Error, overran end of buffer!");
		return;
	}
	memcpy(out, m->mem_cursor, len);
	m->mem_cursor += len;
}

// Shows the message (or only logs it, for a read that logs its failures: its error pointer is
// set), then leaves through libpng's recovery point (libpng abandons the operation).
void my_error(png_struct_def* png, const char* msg)
{
	TEX_reader_failed(png_get_error_ptr(png) != nullptr, t_alert, k_src, __LINE__, "PNG error!", msg ? msg : "",
		ping_path, "");
	png_longjmp(png, 1);
}

void my_warning(png_struct_def*, const char* msg)
{
	xer << "PNG warning! " << str_escaped(msg ? msg : "") << ", " << str_escaped(ping_path) << "\n";
	xer.flush();
}

void* my_malloc(png_struct_def*, unsigned long size) { return nedmalloc(size); }
void my_free(png_struct_def*, void* ptr) { nedfree(ptr); }

static void* png_malloc_cb(png_structp png, png_alloc_size_t size) { return my_malloc(png, size); }
static void png_free_cb(png_structp png, png_voidp ptr) { my_free(png, ptr); }
static void png_read_cb(png_structp png, png_bytep out, size_t len) { my_readbuf(png, out, len); }

// ---------------------------------------------------------------- reading

// A file the reader cannot take: fatal, or a line in Log.txt for a caller that can do without it.
static void png_failed(const std::string& line2, const std::string& name, int log_failures)
{
	TEX_reader_failed(log_failures, t_exit, k_src, __LINE__, "PING-FILE ERROR!", line2, name, "");
}

static void png_fatal(const std::string& line2, const std::string& name) { png_failed(line2, name, 0); }

// Its address, handed to libpng as the error pointer, marks a read that logs its failures.
static char logs_its_failures;

// Asks libpng for 8-bit pixels of the wanted kind; returns the format delivered.
static unsigned long png_read_setup(png_structp png, png_infop info, unsigned long wanted, int format_from_file)
{
	png_uint_32 w, h;
	int depth, ctype;
	png_get_IHDR(png, info, &w, &h, &depth, &ctype, nullptr, nullptr, nullptr);
	int trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
	int has_alpha = (ctype & PNG_COLOR_MASK_ALPHA) || trns;

	// Taken from the file, the format follows the colour type; a tRNS chunk alone does not make
	// the file one with alpha.
	const int type_alpha = (ctype & PNG_COLOR_MASK_ALPHA) != 0;
	if (format_from_file && type_alpha && wanted == GL_RGB) wanted = GL_RGBA;
	if (format_from_file && !type_alpha && wanted == GL_RGBA) wanted = GL_RGB;

	if (ctype == PNG_COLOR_TYPE_PALETTE && depth <= 8) png_set_palette_to_rgb(png);
	if (ctype == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
	// A tRNS chunk becomes alpha only where alpha is kept, so every format gets its exact size.
	if (trns && wanted == GL_RGBA) png_set_tRNS_to_alpha(png);
	if (depth == 16) png_set_strip_16(png);
	if (depth < 8) png_set_packing(png);

	if (wanted == GL_RGBA && !has_alpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
	// Palette expansion turns a tRNS chunk into alpha as well; it goes where alpha is not wanted.
	if (wanted != GL_RGBA && has_alpha) png_set_strip_alpha(png);
	if (wanted == GL_ALPHA && (ctype & PNG_COLOR_MASK_COLOR)) png_set_rgb_to_gray_fixed(png, 1, -1, -1);
	if (wanted != GL_ALPHA && !(ctype & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);

	// A file without gAMA counts as made for the 1.8 display, so it passes through unchanged.
	double file_gamma = 1.0 / 1.8;
	png_get_gAMA(png, info, &file_gamma);
	png_set_gamma(png, 1.8, file_gamma);
	png_set_interlace_handling(png);
	return wanted;
}

int TEX_load_png(const std::string& name, xmap_class* map, unsigned char*& pixels, unsigned long wanted_format,
	int row_len, int pow2, int format_from_file, TEX_image_desc& desc, int log_failures)
{
	ping_path = name;
	png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, log_failures ? &logs_its_failures : nullptr,
		my_error, my_warning, nullptr, png_malloc_cb, png_free_cb);
	if (!png) {
		png_fatal("!png_ptr", name);
		return 0;
	}
	png_infop info = png_create_info_struct(png);
	if (!info) {
		png_destroy_read_struct(&png, nullptr, nullptr);
		png_fatal("!info_ptr", name);
		return 0;
	}
	png_mapped_file = map;
	if (!map || !map->mem_cursor || map->mem_end - map->mem_begin < 8 || map->mem_end - map->mem_cursor < 8) {
		png_mapped_file = nullptr;
		png_destroy_read_struct(&png, &info, nullptr);
		return 0;
	}
	if (png_sig_cmp((png_const_bytep)map->mem_cursor, 0, 8) != 0) {
		png_mapped_file = nullptr;
		png_destroy_read_struct(&png, &info, nullptr);
		png_failed("is_png=!png_sig_cmp(png_io_buf,0,8)", name, log_failures);
		return 0;
	}

	// Set after the recovery point and freed on every way out.
	png_bytep* volatile rows = nullptr;
	unsigned char* volatile own = nullptr;
	auto finish = [&]() {
		if (rows) nedfree((void*)rows);
		rows = nullptr;
		png_mapped_file = nullptr;
		png_destroy_read_struct(&png, &info, nullptr);
	};
	auto fail = [&](const char* line2) {
		if (own) {
			nedfree(own);
			pixels = nullptr;
		}
		finish();
		png_failed(line2, name, log_failures);
		return 0;
	};

	if (setjmp(png_jmpbuf(png))) return fail("setjmp(png_ptr->jmpbuf");

	png_set_read_fn(png, nullptr, png_read_cb);
	png_set_sig_bytes(png, 8);
	map->mem_cursor += 8;
	png_read_info(png, info);

	desc.format = (int)wanted_format;
	desc.width = (int)png_get_image_width(png, info);
	desc.height = (int)png_get_image_height(png, info);
	desc.pad = 0;
	desc.has_mipmaps = 0;
	if (!TEX_reader_bpp(wanted_format)) {
		finish();
		__VIDARU_alert(0, "Illegal bits per pixel", "", "", "", t_exit, k_src, __LINE__);
		return 0;
	}
	desc.format = (int)png_read_setup(png, info, wanted_format, format_from_file);

	// Sizes are settled before a pixel is decoded or a byte allocated.
	TEX_reader_layout_t lay;
	if (!TEX_reader_layout(desc.width, desc.height, TEX_reader_bpp(desc.format), row_len, pow2, lay))
		return fail("image size out of range");
	desc.pad = lay.pad;
	png_read_update_info(png, info);
	if (png_get_rowbytes(png, info) != (size_t)lay.bpp * desc.width) return fail("unexpected row size");

	rows = (png_bytep*)nedmalloc(sizeof(png_bytep) * desc.height);
	if (!rows) return fail("out of memory");
	if (!pixels) {
		own = (unsigned char*)nedmalloc(lay.bytes);
		if (!own) return fail("out of memory");
		pixels = own;
	}
	if (pow2 && (lay.pad > 0 || lay.rows > desc.height)) memset(pixels, 0, lay.bytes);
	// The file's rows come top row first; the buffer is bottom row first.
	for (int i = 0; i < desc.height; ++i) rows[i] = pixels + (size_t)(desc.height - 1 - i) * lay.stride;
	png_read_image(png, rows);
	finish();
	return 1;
}

// ---------------------------------------------------------------- writing

int TEX_save_png(const std::string& name, const TEX_image_desc& desc, const unsigned char* pixels)
{
	int bpp = TEX_reader_bpp(desc.format);
	if (!bpp) {
		__VIDARU_alert(0, "Illegal pixel format for png-write.", name, "", "", t_exit, k_src, __LINE__);
		return 0;
	}
	if (desc.width < 1 || desc.height < 1 || desc.pad < 0) return 0;
	ping_path = name;
	std::string path = app_path + name;
	FILE* volatile fp = zfs_fopen(path.c_str(), "wb");
	if (!fp) return 0;
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, my_error, my_warning);
	png_infop info = png ? png_create_info_struct(png) : nullptr;
	auto fail = [&]() {
		if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
		fclose(fp);
		return 0;
	};
	if (!png || !info) return fail();
	if (setjmp(png_jmpbuf(png))) return fail();

	png_init_io(png, fp);
	png_set_filter(png, 0, PNG_FILTER_NONE);
	png_set_compression_level(png, 9);
	png_set_compression_mem_level(png, 8);
	png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
	png_set_compression_window_bits(png, 15);
	png_set_compression_method(png, 8);
	png_set_compression_buffer_size(png, 8192);
	png_set_gAMA(png, info, 1.0 / 1.8);
	int ctype = desc.format == GL_RGBA ? PNG_COLOR_TYPE_RGB_ALPHA
		: (desc.format == GL_RGB ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY);
	png_set_IHDR(png, info, desc.width, desc.height, 8, ctype, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
		PNG_FILTER_TYPE_BASE);
	png_write_info(png, info);
	size_t stride = (size_t)bpp * desc.width + desc.pad;
	for (int i = 0; i < desc.height; ++i) png_write_row(png, pixels + (size_t)(desc.height - 1 - i) * stride);
	png_write_end(png, info);
	png_destroy_write_struct(&png, &info);
	FILE* f = fp;
	fp = nullptr;
	return fclose(f) == 0 ? 1 : 0;
}

int write_png_to_disk(std::string name, int width, int height, int bytes_per_pixel)
{
	TEX_image_desc desc = {bytes_per_pixel == 4 ? GL_RGBA : GL_RGB, width, height, 0, 0};
	int bpp = bytes_per_pixel == 4 ? 4 : 3;
	// The image must lie inside the scratch buffer.
	if (!scratch_array || width < 1 || height < 1 || (unsigned long)width * height * bpp > TEX_max_image_bytes)
		return 0;
	return TEX_save_png(name, desc, scratch_array);
}
