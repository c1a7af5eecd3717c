// The OpenGL state cache: drawing calls state fog, texture units, lighting, alpha mode and depth
// in one call and only the switches that change reach OpenGL. Argument values: the fog_true ...
// deW_fals constants of hl_types.h. Plus one-slot caches of the bound vertex and index buffer.
#ifndef OGL_STATE_H
#define OGL_STATE_H

void OGL_setstate(int fog, int tex_units, int lighting, int alpha, int depth_read, int depth_write);
// Bind a vertex (array) or index (element) buffer object unless it is the one bound last.
void OGL_bind_vbo(const unsigned long& buffer);
void OGL_bind_vbo_ind(const unsigned long& buffer);

#endif
