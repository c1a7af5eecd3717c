// SEAM, to be replaced: the widget calls that the boxed text (OGL_boxed_string) makes.
//
// Their real home is the widget file (butn), which is not there yet. Until it is, oglp_seam.cpp
// gives the two label calls weak stand-ins that do nothing (BTN_frame1 has one in
// GenC/engine_draw.cpp); the real definitions override them as they land. Whoever builds them
// keeps these signatures, includes the widget header in oglp.cpp instead of this one, and deletes
// these two files.
#ifndef OGLP_SEAM_H
#define OGLP_SEAM_H

#include <string>

// A one-row bar of the atlas centred on x_centre.
void BTN_frame1(int style, float x_centre, float y_centre, float width, int colour_slot);
// Splits a widget label "left|right{help" into its three texts.
void BTN_expand_label(const std::string& label, std::string* left, std::string* right, std::string* help);
// One label text: align 0 right-aligned ending at x, 1 centred, 2 left-aligned from x.
void BTN_util_draw_label(float x, float y, int align, const std::string& text, int lit);

#endif
