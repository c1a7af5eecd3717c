// One glyph of a bitmap font as a textured quad, inside the caller's glBegin(GL_QUADS).
#ifndef OGL_CHAR_H
#define OGL_CHAR_H

// (s0, t0): the glyph grid's origin in atlas pixels; cell_w x cell_h: the cell size in pixels.
// ch arrives as a signed char value; font 103 numbers its cells 40 to a row.
void OGL_char(float x, float y, float s0, float t0, float cell_w, float cell_h, int ch, int font);

// The interface fonts' cell of a character: column | (row << 8); cell (0, 0) when it has no glyph.
int OGL_char_cell(int ch);

#endif
