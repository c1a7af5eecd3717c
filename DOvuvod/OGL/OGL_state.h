// The OpenGL state cache: drawing calls state fog, texture units, lighting, alpha mode and depth
// in one call and only the switches that change reach OpenGL. Argument values: the fog_true ...
// deW_fals constants of hl_types.h. Plus one-slot caches of the bound vertex and index buffer.
#ifndef OGL_STATE_H
#define OGL_STATE_H

void OGL_setstate(int fog, int tex_units, int lighting, int alpha, int depth_read, int depth_write);

#endif
