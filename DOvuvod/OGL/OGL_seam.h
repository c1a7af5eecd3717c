// SEAM, to be replaced: the 2-D drawing layer's text scale and number drawing, which the glyph
// quads (OGL_char) and the palette's value scale (colr_class::spectrum_plotscale) use.
//
// Their real home is the 2-D drawing file (oglp), which is not there yet. Until it is,
// OGL_seam.cpp gives them weak stand-ins (text scale 1.0, a number call that draws nothing); the
// real definitions override them as they land. Whoever builds that file keeps these
// declarations, moves them to its own header, includes that header in OGL_char.cpp and colr.cpp
// instead of this one, and deletes these two files.
#ifndef OGL_SEAM_H
#define OGL_SEAM_H

// The 2-D layer's settings: text_scale enlarges glyph quads when above 1.0.
struct oglp_class {
	float text_scale;
};
extern oglp_class oglp;

// Draws a number as a field of digits places and decimals in a bitmap font.
void OGL_number(int colour_slot, float x, float y, float value, int digits, int decimals, int font);

#endif
