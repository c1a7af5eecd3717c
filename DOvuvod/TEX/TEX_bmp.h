// Uncompressed 24-bit BMP files.
#ifndef TEX_BMP_H
#define TEX_BMP_H

#include <string>

#include "TEX/TEX_utils.h"

class xmap_class;

// 0 when the mapping is empty, else 1; other depths, compression and damaged files are fatal, or
// with log_failures 1 logged and 0.
// A null pixel pointer makes the reader allocate (nedmalloc; the caller frees with nedfree);
// a supplied buffer must hold TEX_max_image_bytes or the image's exact rows.
int TEX_load_bmp(const std::string& name, xmap_class* map, unsigned char*& pixels, unsigned long wanted_format,
	int row_len, int pow2, TEX_image_desc& desc, int log_failures = 0);

#endif
