// Image buffers: the descriptor, sizes, downscaling, colour keying, compositing, the vertical
// flip (with DXT block flipping), and loading by magic and extension.
#ifndef TEX_UTILS_H
#define TEX_UTILS_H

#include <string>

#include "platform/gl.h"

class xmap_class;

// One image buffer: rows bottom row first, each `width` pixels then `pad` unused bytes;
// with has_mipmaps the smaller levels follow down to 1x1.
struct TEX_image_desc {
	int format;       // GL_ALPHA, GL_RGB, GL_RGBA, GL_BGR, GL_BGRA or one of the four S3TC formats
	int width;
	int height;
	int pad;          // bytes after every row (uncompressed formats only)
	int has_mipmaps;
};

// The size rule of textures and image files: sides from 1 to TEX_max_dim pixels. A buffer that a
// caller hands to a reader holds TEX_max_image_bytes, which fits every image the rule admits
// (2048 x 2048 RGBA, or the same with the row length of 2048 pixels); a DDS chain is read in place.
const int TEX_max_dim = 2048;
const unsigned long TEX_max_image_bytes = 2048UL * 2048UL * 4UL;
// The largest whole mipmap chain the rule admits (2048 x 2048 BGRA down to 1x1): what a buffer
// that takes a copied DDS chain must hold.
const unsigned long TEX_max_chain_bytes = 4UL * (4194304UL + 1048576UL + 262144UL + 65536UL + 16384UL + 4096UL +
	1024UL + 256UL + 64UL + 16UL + 4UL + 1UL);

int TEX_bytes_needed_for_image(const TEX_image_desc& desc);
void TEX_downscale(TEX_image_desc& desc, unsigned char* pixels, int factor_x, int factor_y);
void TEX_chroma_key(const TEX_image_desc& desc, unsigned char* pixels, unsigned char* key, int threshold);
void TEX_composite(const TEX_image_desc& src_desc, const TEX_image_desc& dst_desc, unsigned char* src,
	unsigned char* dst, float x1, float y1, float x2, float y2);

// Vertical flip of every level, in place; compressed levels are flipped block by block.
struct DXTColBlock {
	unsigned short col0;
	unsigned short col1;
	unsigned char row[4];
};
struct DXT3AlphaBlock {
	unsigned short row[4];
};
struct DXT5AlphaBlock {
	unsigned char alpha0;
	unsigned char alpha1;
	unsigned char row[6];
};

void TEX_flip_y(const TEX_image_desc& desc, unsigned char* pixels);
void nv_flip(int format, char* data, int width, int height, int size);
void nv_flip_blocks_dxtc1(DXTColBlock* blocks, int n);
void nv_flip_blocks_dxtc3(DXTColBlock* blocks, int n);
void nv_flip_blocks_dxtc5(DXTColBlock* blocks, int n);
void nv_flip_dxt5_alpha(DXT5AlphaBlock* block);
void nv_swap(void* a, void* b, int len);

// Loads a BMP or PNG file by its first bytes; 1 when read, 0 when missing or too short. A file
// the readers cannot take ends the program, unless log_failures is 1: then it is logged and gives
// 0, for callers that can do without the image.
int TEX_load_any(const std::string& path, unsigned char*& pixels, unsigned long wanted_format, int row_len,
	int format_from_file, TEX_image_desc& desc, int log_failures = 0);
// Tries the path with ".dds", ".png" and ".bmp" in that order.
int TEX_load_any_ext(const std::string& path, unsigned char*& pixels, unsigned long wanted_format, int row_len,
	int format_from_file, TEX_image_desc& desc, int log_failures = 0);

// Shared by the readers: bytes per pixel of GL_ALPHA, GL_RGB, GL_RGBA (0 for any other format),
// and the next power of two at or above n (1 for n below 2).
int TEX_reader_bpp(unsigned long format);
int TEX_next_pow2(int n);
// A file a reader cannot take: the alert of the given type, or, for a caller that logs its
// failures, the alert's lines (empty ones left out) as one line in Log.txt.
void TEX_reader_failed(int log_failures, int type, const char* src, int line, const std::string& s1,
	const std::string& s2, const std::string& s3, const std::string& s4);

// The rows a reader writes for an image of width x height at bpp bytes a pixel, padded to the row
// length or (winning over it) to powers of two. 0 when the image or the layout breaks the size rule.
struct TEX_reader_layout_t {
	int bpp;
	int pad;
	int stride;
	int rows;
	unsigned long bytes;
};
int TEX_reader_layout(int width, int height, int bpp, int row_len, int pow2, TEX_reader_layout_t& out);

#endif
