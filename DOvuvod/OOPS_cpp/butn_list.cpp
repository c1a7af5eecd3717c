// The character grid (a fixed-length code edited cell by cell) and the
// searchable list (rows from callbacks, slider, wheel, clicks, keys and
// type-ahead) that the file dialog lists folders with.
#include <strings.h>

#include <algorithm>
#include <cmath>

#include "GenC/hl_globals.h"
#include "OOPS_cpp/butn.h"
#include "OOPS_cpp/butn_local.h"
#include "OOPS_cpp/oglp.h"
#include "OOPS_cpp/xtim.h"
#include "hl_types.h"

using namespace butn_local;

//---------------------------------------------------------------------------
// Character grid

namespace {

const char grid_alphabet[] = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-";
const int grid_symbols = 38;

// Index of a byte in the alphabet; anything outside it counts as '0'.
int grid_index(char c)
{
	if (c == ' ') return 0;
	if (c >= '1' && c <= '9') return c - '1' + 2;
	if (c >= 'A' && c <= 'Z') return c - 'A' + 11;
	if (c >= 'a' && c <= 'z') return c - 'a' + 11;
	if (c == '-') return 37;
	return 1;
}

// The byte one symbol forward (+1) or back (-1), wrapping around.
char grid_step(char c, int dir)
{
	return grid_alphabet[(grid_index(c) + dir + grid_symbols) % grid_symbols];
}

bool grid_typable(int ch)
{
	return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '-' ||
		ch == ' ';
}

}  // namespace

void BTN_chars(float x, float y, char* buf, int len, std::string label)
{
	int& hot_digit = btn_widgets.chars.hot_digit;
	btn_key_queue& q = btn_widgets.chars.keys;

	std::string left, right, help;
	BTN_expand_label(label, &left, &right, &help);
	if (len <= 0) {
		// No cells: nothing to edit, so no keyboard either.
		BTN_util_draw_label(x - 6, y, 0, left, 0);
		return;
	}

	const int id = BTN_widget_id(x, y);
	const bool focus_click = mnw.menu_open == -1 && mnw.mouse_down && mouse_in(x, y - 2, x + 10.0f * len, y + 8);
	if (focus_click) hot_digit = int((mnw.mouse_x - x) / 10);
	const bool has_keys = BTN_register_focus(id, q.char_slot, q.vkey_slot, q.flag_slot, q.id_slot, &q.ctr_slot,
		focus_queue_len, 0x1f0, focus_click);
	if (has_keys) hot_digit = std::clamp(hot_digit, 0, len - 1);

	if (has_keys) drain_queue(id, q, [&](int ch, int vkey, int) {
		if (vkey == 37) --hot_digit;
		if (vkey == 39) ++hot_digit;
		if (hot_digit < 0) hot_digit = len - 1;
		if (hot_digit >= len) hot_digit = 0;
		if (vkey == 38) buf[hot_digit] = grid_step(buf[hot_digit], -1);
		if (vkey == 40) buf[hot_digit] = grid_step(buf[hot_digit], 1);
		if (grid_typable(ch)) {
			buf[hot_digit] = char(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
			hot_digit = (hot_digit + 1) % len;
		}
	});

	BTN_frame1(9, x + 5.0f * len + 1, y + 3, 10.0f * len + 11, 0);
	for (int k = 0; k < len; ++k) cell_arrows(x, y, k);
	BTN_util_draw_label(x - 6, y, 0, left, 0);
	if (has_keys) OGL_fillrect(8, 1.0f, x + 10.0f * hot_digit + 2, y - 2, 9, 11);

	for (int k = 0; k < len; ++k) {
		const float x0 = x + 10.0f * k, x1 = x0 + 10;
		OGL_string(value_col, x0 + 2, y, std::string(1, buf[k]), 9999, 100, 0);
		if (mouse_in(x0, y - 2, x1, y + 8)) stls.help_str = help;
		if (mnw.mouse_down && !focus_click && mouse_in(x0, y - 18, x1, y + 24)) {
			const bool above = mnw.mouse_y > y + 3;
			mnw.cursor_type = above ? 13 : 14;
			buf[k] = grid_step(buf[k], above ? -1 : 1);
		}
	}
}

//---------------------------------------------------------------------------
// Searchable list

namespace {

// Atlas column of a kind's 12 x 12 icon (row v 82 to 94); -1: no icon.
float kind_icon_u(int kind)
{
	switch (kind) {
	case 1: return 34;
	case 3: return 48;
	case 4: return 62;
	case 5: return 90;
	case 7: return 146;
	case 9: return 104;
	case 10: return 118;
	case 11: return 132;
	default: return -1;
	}
}

// Moves centre so that row lies within r rows of it.
void scroll_into_view(int row, int r, int* centre)
{
	if (row > *centre + r) *centre = row - r;
	if (row < *centre - r) *centre = row + r;
}

}  // namespace

int BTN_list_and_search(int slot, float x, float y, float w, float h, int* centre, int* selection, int first,
	int last, std::string* text, const std::string& label, std::string (*name_of)(int, void*), void* name_ref,
	std::string (*info_of)(int, void*), void* info_ref, int (*kind_of)(int, void*), void* kind_ref)
{
	std::string& type_ahead = btn_widgets.list.type_ahead;
	float& last_type_ahead = btn_widgets.list.last_type_ahead;
	int& current_list_id = btn_widgets.list.current_list_id;
	btn_key_queue& q = btn_widgets.list.keys;

	const float X = std::round(x), Y = std::round(y);
	const float W = w > 0 ? w : io_dx;
	float bottom, top;
	if (h > 0) {
		bottom = -h / 2;
		top = h / 2;
	} else {
		h = io_dy;
		bottom = io_y_bot;
		top = io_y_top;
	}
	const int r = int(h / 20) - 1;
	const int id = int(Y) + (int(X) << 13);
	const bool in_pane = mouse_in(X, Y + bottom, X + W, Y + top);

	const bool asks = mnw.menu_open == -1 && mnw.mouse_down && in_pane;
	const bool has_keys = BTN_register_focus(id, q.char_slot, q.vkey_slot, q.flag_slot, q.id_slot, &q.ctr_slot,
		focus_queue_len, 0x1f0, asks);
	if (has_keys && id != current_list_id) {
		type_ahead.clear();
		current_list_id = id;
	}

	if (has_keys) drain_queue(id, q, [&](int ch, int vkey, int) {
		if (vkey == 40) {
			++*selection;
			if (*selection > *centre + r) *centre = *selection - r;
		}
		if (vkey == 38) {
			--*selection;
			if (*selection < *centre - r) *centre = *selection + r;
		}
		if (ch < 32 || ch > 126) return;
		const float now = xtim.act_time;
		if (now - last_type_ahead > 1.0f) type_ahead.clear();
		type_ahead += char(ch);
		last_type_ahead = now;
		for (int row = first; row <= last; ++row) {
			if (strncasecmp(name_of(row, name_ref).c_str(), type_ahead.c_str(), type_ahead.size()) != 0) continue;
			*selection = row;
			scroll_into_view(row, r, centre);
			break;
		}
	});

	if (text) BTN_enterstring(X + 35, Y - 131, text, 36, label, 252, 1);
	if (last < first) return 0;

	BTN_frame2(16, X, Y + bottom, W, h, "");
	if (last > first) BTN_vert_slider(slot, X + W + 16, Y + bottom, Y + top, first, last, centre);

	if (in_pane) {
		*centre -= mnw.mouse_wheel;
		mnw.mouse_wheel = 0;
	}
	*centre = std::clamp(*centre, first, last);

	int result = 0;
	if (mnw.mouse_down && in_pane) {
		*selection = *centre - int(std::round((mnw.mouse_y - Y) / 10));
		if (mnw.mouse_dbl) result = 1;
	}
	*selection = std::clamp(*selection, first, last);

	for (int i = -r; i <= r; ++i) {
		const int k = *centre + i;
		if (k < first || k > last) continue;
		const float Yr = Y - 10.0f * i;
		OGL_string(value_col, X + 20, Yr - 3, name_of(k, name_ref), 9999, 100, 0);
		if (info_of) OGL_string(value_col, X + 242, Yr - 3, info_of(k, info_ref), 9999, 100, 0);
		const float u = kind_of ? kind_icon_u(kind_of(k, kind_ref)) : -1;
		if (u >= 0) sprite(X + 4, Yr - 6, X + 16, Yr + 6, u, 82, u + 12, 94, 0);
		if (k == *selection) OGL_fillrect(12, 0.25f, X + 18, Yr - 5, W - 22, 10);
	}
	if (has_keys) OGL_framerect(value_col, 1.0f, X, Y + bottom, W, h);
	return result;
}
