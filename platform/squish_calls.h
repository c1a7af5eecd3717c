// libsquish's whole-image S3TC calls, loaded on first use
// (platform/libraries.h): only textures in the DXT formats need them, and
// the library brings the OpenMP run-time along, so a program that never
// meets one (the release builder) starts without mapping either. The flags
// are libsquish's own (<squish.h>). Without the library the calls do
// nothing and the size is 0.
#ifndef PLATFORM_SQUISH_CALLS_H
#define PLATFORM_SQUISH_CALLS_H

// Bytes of the blocks of a width x height image.
int PLT_squish_storage(int width, int height, int flags);
// RGBA pixels, rows top down, into blocks.
void PLT_squish_compress(const unsigned char* rgba, int width, int height, void* blocks, int flags);
// Blocks into RGBA pixels.
void PLT_squish_decompress(unsigned char* rgba, int width, int height, const void* blocks, int flags);

#endif
