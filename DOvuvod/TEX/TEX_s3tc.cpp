// S3TC through libsquish's whole-image calls.
#include "TEX/TEX_s3tc.h"

#include "platform/squish_calls.h"

#include <squish.h>

// Maps a descriptor's GL format to libsquish flags and passes whole images to the platform's
// squish calls, compressing one way and decompressing the other.
int TEX_s3tc_kind(int format)
{
	if (format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || format == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT) return squish::kDxt1;
	if (format == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT) return squish::kDxt3;
	return squish::kDxt5;
}

void TEX_encode_s3tc(const TEX_image_desc& size_desc, const TEX_image_desc& kind_desc, const unsigned char* src,
	unsigned char* blocks, TEX_s3tc_quality quality)
{
	// Cluster fit is the starting value, so a quality outside the enum gets it too.
	int fit = squish::kColourClusterFit;
	if (quality == tex_s3tc_range_fit) fit = squish::kColourRangeFit;
	if (quality == tex_s3tc_iterative_cluster_fit) fit = squish::kColourIterativeClusterFit;
	// Size and format come from different descriptors, so size_desc may describe the uncompressed
	// source.
	PLT_squish_compress(src, size_desc.width, size_desc.height, blocks, TEX_s3tc_kind(kind_desc.format) | fit);
}

void TEX_decode_s3tc(const TEX_image_desc& src_desc, const TEX_image_desc&, const unsigned char* blocks,
	unsigned char* out)
{
	PLT_squish_decompress(out, src_desc.width, src_desc.height, blocks, TEX_s3tc_kind(src_desc.format));
}
