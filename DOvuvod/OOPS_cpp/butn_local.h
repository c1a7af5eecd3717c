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

// Keeps the entries i of a queue for which keep(i) holds, in their order, and counts them.
template <class F>
void keep_queued(btn_key_queue& q, F keep)
{
	int kept = 0;
	const int n = std::clamp(q.ctr_slot, 0, focus_queue_len);
	for (int i = 0; i < n; ++i) {
		if (!keep(i)) continue;
		q.char_slot[kept] = q.char_slot[i];
		q.vkey_slot[kept] = q.vkey_slot[i];
		q.flag_slot[kept] = q.flag_slot[i];
		q.id_slot[kept] = q.id_slot[i];
		++kept;
	}
	q.ctr_slot = kept;
}

// Drains the queue of the widget that has the keyboard: calls act(char, vkey, flags) for each of
// its key events that is not a key-up. Another widget's events stay for when it takes the
// keyboard back; the ring drops them once that widget is no longer drawn.
template <class F>
void drain_queue(int id, btn_key_queue& q, F act)
{
	keep_queued(q, [&](int i) {
		if (q.id_slot[i] != id) return true;
		if ((q.char_slot[i] || q.vkey_slot[i]) && !(q.flag_slot[i] & 16))
			act(q.char_slot[i], q.vkey_slot[i], q.flag_slot[i]);
		return false;
	});
}

}  // namespace butn_local
