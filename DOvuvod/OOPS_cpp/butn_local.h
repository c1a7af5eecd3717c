// Helpers shared by the widget files only.
#pragma once

#include <algorithm>

#include "GenC/hl_globals.h"
#include "OOPS_cpp/butn.h"
#include "OOPS_cpp/oglp.h"
#include "hl_types.h"

namespace butn_local {

// Palette slots of widget texts.
const int label_col = 43;
const int label_lit_col = 80;
// The caret and the lit labels pulse; drawn this often, not at every frame.
const float pulse_redraw_seconds = 0.1f;
const int value_col = 45;
const int menu_text_col = 38;

// The mouse lies in the box, edges included.
inline bool mouse_in(float x0, float y0, float x1, float y1)
{
	return mnw.mouse_x >= x0 && mnw.mouse_x <= x1 && mnw.mouse_y >= y0 && mnw.mouse_y <= y1;
}

// An interface-atlas sprite, atlas pixels u0..u1, v0..v1, drawn over x0..x1, y0..y1.
inline void sprite(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1, int colour)
{
	const float a = 512.0f;
	OGL_2dquad(388, colour, 1.0f, x0, y0, u0 / a, v0 / a, x0, y1, u0 / a, v1 / a, x1, y1, u1 / a, v1 / a, x1, y0,
		u1 / a, v0 / a, 1, al_blend);
}

// The down and up arrows below and above cell k of a digit wheel or character grid at (x, y).
inline void cell_arrows(float x, float y, int k)
{
	const float x0 = x + 10.0f * k - 1, x1 = x + 10.0f * k + 13;
	sprite(x0, y - 19, x1, y - 1, 83, 178, 97, 196, 0);
	sprite(x0, y + 9, x1, y + 27, 83, 197, 97, 215, 0);
}

// Drains a widget's queue: calls act(char, vkey, flags) for each key event of
// this widget that is not a key-up; empties the queue once nothing is left.
template <class F>
void drain_queue(int id, int* chars, int* vkeys, int* flags, int* ids, int& ctr, F act)
{
	bool any = false;
	const int n = std::clamp(ctr, 0, focus_queue_len);
	for (int i = 0; i < n; ++i) {
		if (ids[i]) any = true;
		if (ids[i] != id || (!chars[i] && !vkeys[i])) continue;
		if (!(flags[i] & 16)) act(chars[i], vkeys[i], flags[i]);
		chars[i] = vkeys[i] = flags[i] = ids[i] = 0;
	}
	if (!any) ctr = 0;
}

}  // namespace butn_local
