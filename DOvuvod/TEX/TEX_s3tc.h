// S3TC (DXT1, DXT3, DXT5) compression and decompression of whole RGBA images through libsquish.
#ifndef TEX_S3TC_H
#define TEX_S3TC_H

#include "TEX/TEX_utils.h"

// The encoder's fit: faster or better.
enum TEX_s3tc_quality {
	tex_s3tc_range_fit = 0,
	tex_s3tc_cluster_fit = 1,
	tex_s3tc_iterative_cluster_fit = 2
};

// size_desc gives width and height, kind_desc the compressed format; src is RGBA without pad,
// blocks holds TEX_bytes_needed_for_image(kind_desc).
void TEX_encode_s3tc(const TEX_image_desc& size_desc, const TEX_image_desc& kind_desc, const unsigned char* src,
	unsigned char* blocks, TEX_s3tc_quality quality);
// src_desc gives format, width and height; out holds width * height * 4 bytes.
void TEX_decode_s3tc(const TEX_image_desc& src_desc, const TEX_image_desc& dst_desc, const unsigned char* blocks,
	unsigned char* out);

// libsquish's kind for a compressed format: both DXT1 values DXT1, DXT3, anything else DXT5.
int TEX_s3tc_kind(int format);

#endif
