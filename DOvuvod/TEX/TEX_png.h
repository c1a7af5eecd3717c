// PNG files: reading through libpng from a mapped file, writing with libpng.
#ifndef TEX_PNG_H
#define TEX_PNG_H

#include <png.h>

#include <string>

#include "TEX/TEX_utils.h"

class xmap_class;

// The codec's process-wide state (one PNG operation at a time).
extern xmap_class* png_mapped_file;  // the mapping my_readbuf reads from, null between reads
extern std::string ping_path;        // the file being read or written, for messages

// 1 when read, 0 when the mapping holds fewer than 8 bytes; broken data is a fatal alert, or
// with log_failures 1 a line in Log.txt and 0.
// A null pixel pointer makes the reader allocate (nedmalloc; the caller frees with nedfree);
// a supplied buffer must hold TEX_max_image_bytes or the image's exact rows.
int TEX_load_png(const std::string& name, xmap_class* map, unsigned char*& pixels, unsigned long wanted_format,
	int row_len, int pow2, int format_from_file, TEX_image_desc& desc, int log_failures = 0);
// Writes the first level at app_path + name; 1 when written, 0 on any failure.
int TEX_save_png(const std::string& name, const TEX_image_desc& desc, const unsigned char* pixels);
// Writes the image lying in scratch_array: GL_RGBA for 4 bytes a pixel, else GL_RGB.
int write_png_to_disk(std::string name, int width, int height, int bytes_per_pixel);

void my_readbuf(png_struct_def* png, unsigned char* out, unsigned long len);
void my_error(png_struct_def* png, const char* msg);
void my_warning(png_struct_def* png, const char* msg);
void* my_malloc(png_struct_def* png, unsigned long size);
void my_free(png_struct_def* png, void* ptr);

#endif
