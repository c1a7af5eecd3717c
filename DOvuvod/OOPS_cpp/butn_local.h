// Helpers shared by the widget files only.
#pragma once

#include "GenC/hl_globals.h"

namespace butn_local {

// Palette slots of widget texts.
const int label_col = 43;
const int label_lit_col = 80;
const int value_col = 45;
const int menu_text_col = 38;

// The mouse lies in the box, edges included.
inline bool mouse_in(float x0, float y0, float x1, float y1)
{
	return mnw.mouse_x >= x0 && mnw.mouse_x <= x1 && mnw.mouse_y >= y0 && mnw.mouse_y <= y1;
}

}  // namespace butn_local
