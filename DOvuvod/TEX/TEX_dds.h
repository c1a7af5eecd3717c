// DDS files: DXT1/DXT3/DXT5 and BGR/BGRA read in place from a mapping; DXT1/DXT5 written with
// a full mipmap chain.
#ifndef TEX_DDS_H
#define TEX_DDS_H

#include <string>

#include "TEX/TEX_utils.h"

class xmap_class;

// 1 with pixels pointing 128 bytes into the mapping (keep it mapped, never free them), 0 when the
// file is not a DDS this reader knows or is shorter than its header says.
int TEX_load_dds(const std::string& name, xmap_class* map, unsigned char*& pixels, TEX_image_desc& desc);
// GL_RGB becomes DXT1, GL_RGBA DXT5; 1 when the whole file was written and closed, else 0.
int TEX_save_dds(const std::string& name, const unsigned char* pixels, const TEX_image_desc& in_desc);

#endif
