// Widget labels, the keyboard focus ring, buttons, check boxes, radio buttons
// and sliders. Frames are in butn_frame.cpp, keyboard widgets in butn_text.cpp.
#include "OOPS_cpp/butn.h"
#include "OOPS_cpp/butn_local.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "GenC/hl_mnw.h"
#include "Keys/OGLE.h"
#include "OOPS_cpp/oglp.h"
#include "OOPS_cpp/xtim.h"
#include "hl_types.h"

// Draws simple widgets in immediate mode and routes keys to the widget that has the keyboard. A
// widget call draws from the caller's value, tests the mouse and changes the value in the same
// call, so little is kept between frames. Keyboard widgets register again after each
// BTN_begin_focus_ring, lending pointers to their kind's key queue. BTN_dispatch_to_focus finds
// the focused entry in that ring and either queues the key there, moves the focus or asks for the
// key to wait. Tab order is therefore the order of registration.
#define BUTN_SRC "DOvuvod/OOPS_cpp/butn"

using namespace butn_local;

std::vector<focus_info_t> focus_ring;
// 0 means no widget has the keyboard, so no widget may use 0 as its id.
int focus_id = 0;
int wind_focus = 0;
float io_dx = 290;
float io_dy = 220;
float io_y_bot = -110;
float io_y_top = 110;
btn_widgets_struct btn_widgets;

void BTN_reset_widgets()
{
	// Has to come before the assignment below, which overwrites the only handle used here to reach
	// the editor.
	OGLE_Destroy(btn_widgets.text.ogle);
	btn_widgets = btn_widgets_struct{};
	BTN_unfocus_any();
	BTN_begin_focus_ring();
}

namespace {
// The class bit of a key event, for the accept masks.
int key_class(int ch, int vkey)
{
	// Virtual keys are judged before characters, and the narrow character classes before
	// focus_printable. A digit therefore gives focus_digits, and only what is left over, such as a
	// full stop, counts as printable.
	if (vkey == 27) return focus_escape;
	if (vkey == 9) return focus_tab;
	if (vkey == 13 || vkey == 187) return focus_return;
	if (vkey == 8 || vkey == 46) return focus_delete;
	if (vkey >= 33 && vkey <= 40) return focus_nav;
	if (ch == '+' || ch == '-') return focus_signs;
	if (ch >= '0' && ch <= '9') return focus_digits;
	if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) return focus_letters;
	if (ch >= 32 && ch <= 126) return focus_printable;
	return focus_other;
}

// The widget id registered in the ring with the queue counted by ctr.
bool in_ring(int id, const int* ctr)
{
	// The counter's address tells the queues apart, so an id registered with another kind's queue
	// does not match.
	return std::any_of(focus_ring.begin(), focus_ring.end(),
		[&](const focus_info_t& f) { return f.id == id && f.ctr_slot == ctr; });
}

// The entry's queue holds keys of its own, not yet typed.
bool own_keys_queued(const focus_info_t& f)
{
	// The counter belongs to the widget code, so it is held within 0 to capacity before it bounds
	// the search.
	const int n = std::max(0, std::min(*f.ctr_slot, f.capacity));
	return std::any_of(f.id_slot, f.id_slot + n, [&](int id) { return id == f.id; });
}

// A queue full of keys for widgets without the keyboard would never drain: the oldest gives way.
void drop_oldest(const focus_info_t& f)
{
	// Needs at least one key in the queue. The four arrays are parallel and must shift together,
	// or keys would get another key's flags or owner.
	int& n = *f.ctr_slot;
	for (int i = 1; i < n; ++i) {
		f.char_slot[i - 1] = f.char_slot[i];
		f.vkey_slot[i - 1] = f.vkey_slot[i];
		f.flag_slot[i - 1] = f.flag_slot[i];
		f.id_slot[i - 1] = f.id_slot[i];
	}
	--n;
}

// With no focus: a Tab key-down gives the keyboard to the first widget.
int focus_first_on_tab(int vkey, int flags)
{
	if (vkey == 9 && !(flags & 16) && !focus_ring.empty()) {
		focus_id = focus_ring.front().id;
		return 1;
	}
	return 0;
}
}  // namespace

//---------------------------------------------------------------------------
// Labels

void BTN_expand_label(const std::string& label, std::string* left, std::string* right, std::string* help)
{
	// The last bar and the last brace split the label, and the character after the brace is
	// skipped: "A|B{xC" has its bar at 1 and brace at 3, giving left "A", right "B" and help "C".
	const size_t bar = label.rfind('|'), brace = label.rfind('{');
	left->clear();
	right->clear();
	help->clear();
	if (bar != std::string::npos) {
		*left = label.substr(0, bar);
		if (brace == std::string::npos)
			*right = label.substr(bar + 1);
		else if (brace > bar)
			*right = label.substr(bar + 1, brace - bar - 1);
	} else {
		*left = label.substr(0, brace);
	}
	// The size test keeps substr from throwing when the brace is the last character; help then
	// stays empty.
	if (brace != std::string::npos && brace + 2 <= label.size()) *help = label.substr(brace + 2);
}

void BTN_util_draw_label(float x, float y, int align, const std::string& text, int lit)
{
	if (text.empty() || align < 0 || align > 2) return;
	const int colour = lit ? label_lit_col : label_col;
	if (lit) VIDARU_redraw_within(pulse_redraw_seconds);
	// Callers here pass 0 for a label on a widget's left and 2 for one on its right. OGL_string
	// gets those two swapped, and 1 stays 1.
	const int gl_align = align == 0 ? 2 : align == 2 ? 0 : 1;
	std::string first = text, second;
	float y_first = y;
	// A leading '-' keeps a long label on one line and is not drawn itself.
	if (text[0] == '-') {
		first = text.substr(1);
	} else if (text.size() > 12 && align != 1) {
		// Looks for the break nearest the middle; on a tie the earlier one stays. "Reload Pixel
		// Shaders" has 20 characters and spaces at 6 and 12, so 12 wins against the middle 10 and
		// the lines are "Reload Pixel" and "Shaders".
		const int len = int(text.size()), mid = len / 2;
		int best = -1;
		for (int i = 1; i < len; ++i) {
			const char c = text[i];
			if (c != ' ' && c != '-' && c != '/') continue;
			if (best < 0 || std::abs(i - mid) < std::abs(best - mid)) best = i;
		}
		// A break at the very end would leave an empty second line, so such a label stays whole.
		// The break character is drawn on neither line.
		if (best > 0 && best < len - 1) {
			first = text.substr(0, best);
			second = text.substr(best + 1);
			y_first = y + 5;
		}
	}
	if (!first.empty()) OGL_string(colour, x, y_first, first, 9999, 100, gl_align);
	if (!second.empty()) OGL_string(colour, x, y - 5, second, 9999, 100, gl_align);
}

//---------------------------------------------------------------------------
// The focus ring

void BTN_begin_focus_ring()
{
	// Keys left for a widget that was not drawn in the frame just shown would wait for good,
	// filling its kind's queue.
	for (btn_key_queue* q : {&btn_widgets.text.keys, &btn_widgets.number.keys, &btn_widgets.chars.keys,
			 &btn_widgets.list.keys})
		keep_queued(*q, [q](int i) { return in_ring(q->id_slot[i], &q->ctr_slot); });
	// Only after the queues are filtered, because in_ring looks the owners up in the old ring.
	focus_ring.clear();
	wind_focus = 0;
}

// Call once per frame for each keyboard widget. The ring keeps the pointers until it is next
// cleared, so the arrays and counter must live that long. The result says whether this widget has
// the keyboard, with take_focus already applied.
bool BTN_register_focus(int id, int* char_slot, int* vkey_slot, int* flag_slot, int* id_slot, int* ctr_slot,
	int capacity, int accept_mask, int take_focus)
{
	focus_ring.push_back({id, char_slot, vkey_slot, flag_slot, id_slot, ctr_slot, capacity, accept_mask});
	if (take_focus) focus_id = id;
	return id == focus_id;
}

// Gives 1 when the key was used or dropped, 0 when it is free for others, and focus_waits when a
// click or keys already queued must be dealt with first.
int BTN_dispatch_to_focus(int ch, int vkey, int flags)
{
	if (mnw.crnt_wind == wind_alert) return 0;
	// A click may hand the keyboard to another widget when the frame is drawn.
	if (mnw.mouse_down) return focus_waits;
	if (focus_id == 0) return focus_first_on_tab(vkey, flags);
	auto it = std::find_if(focus_ring.begin(), focus_ring.end(),
		[](const focus_info_t& f) { return f.id == focus_id; });
	// The focused widget is no longer registered, so its focus lapses and the key is handled as if
	// nothing had been focused.
	if (it == focus_ring.end()) {
		focus_id = 0;
		return focus_first_on_tab(vkey, flags);
	}
	// A widget whose mask includes focus_tab receives Tab as a key, so Tab does not leave it.
	const bool moves_focus = vkey == 9 && !(it->accept_mask & focus_tab);
	const bool queues = !moves_focus && (it->accept_mask & key_class(ch, vkey));
	if (queues && it->capacity < 1) return 1;  // no room at all: dropped
	int& ctr = *it->ctr_slot;
	ctr = std::clamp(ctr, 0, it->capacity);
	// Room is made only when none of the queued keys belong to the focused widget, so its own
	// typing is not lost.
	if (queues && ctr == it->capacity && !own_keys_queued(*it)) drop_oldest(*it);
	if (queues && ctr < it->capacity) {
		it->char_slot[ctr] = ch;
		it->vkey_slot[ctr] = vkey;
		it->flag_slot[ctr] = flags;
		it->id_slot[ctr] = focus_id;
		++ctr;
		return 1;
	}
	// Full, or something else while the widget still has keys to type: the widget types them first.
	if (queues || own_keys_queued(*it)) return focus_waits;
	// Flag bit 16 marks a key release; without this test one press of Tab would move the focus
	// twice.
	if (!moves_focus || (flags & 16)) return 0;
	const int n = int(focus_ring.size());
	const int i = int(it - focus_ring.begin());
	// Flag bit 1 steps backwards. Adding n keeps the index from going negative: of three widgets,
	// the first steps back to (0 + 3 - 1) % 3 = 2, and the last steps forward to 3 % 3 = 0.
	focus_id = focus_ring[(flags & 1) ? (i + n - 1) % n : (i + 1) % n].id;
	return 1;
}

bool BTN_keys_waiting()
{
	return std::any_of(focus_ring.begin(), focus_ring.end(),
		[](const focus_info_t& f) { return f.id == focus_id && own_keys_queued(f); });
}

void BTN_unfocus_any() { focus_id = 0; }

void BTN_focus_any() { focus_id = focus_ring.empty() ? 0 : focus_ring.front().id; }

void BTN_window_has_focus() { wind_focus = 1; }

int BTN_no_focus_yet() { return !wind_focus && !focus_id; }

// The untyped pointer must really be a std::vector<int>, and i must be in range, as neither is
// checked; the same goes for the string version with its own type.
int BTN_type_from_vector(int i, void* v) { return (*static_cast<std::vector<int>*>(v))[i]; }

std::string BTN_name_from_vector(int i, void* v) { return (*static_cast<std::vector<std::string>*>(v))[i]; }

//---------------------------------------------------------------------------
// Buttons, check boxes, radio buttons

int BTN_action(float x, float y, float w, int on, int style, std::string label, std::string value_text)
{
	std::string left, right, help;
	BTN_expand_label(label, &left, &right, &help);
	if (w <= 0) w = label.empty() ? 21.0f : 21.0f + BTN_text_dx(label);
	BTN_frame1(2, x, y, w, 0);
	if (on) BTN_frame1(3, x, y, w, 0);
	BTN_util_draw_label(x, y - 3, 1, left, style == 2 && on);
	// A value text of "-" stands for no value.
	if (value_text != "-") OGL_string(value_col, x + w / 2 + 10, y + 7, value_text, 500, 100, 0);
	// Clicks are ignored unless menu_open is -1, so a click meant for an open menu does not also
	// press the button under it.
	if (mnw.menu_open == -1 && mnw.mouse_down && mouse_in(x - w / 2, y - 10, x + w / 2, y + 10)) {
		if (!on && style != 0) {
			// Show the press before the caller acts on it.
			BTN_frame1(3, x, y, w, 0);
			BTN_util_draw_label(x, y - 3, 1, left, 0);
			OGL_sbuff();
		}
		return 1;
	}
	return 0;
}

int BTN_bool(float x, float y, int* value, std::string label, int radio_look)
{
	std::string left, right, help;
	BTN_expand_label(label, &left, &right, &help);
	const float u = radio_look ? 92.0f : 148.0f;
	const float box_v = radio_look ? 132.0f : 187.0f, mark_v = radio_look ? 151.0f : 206.0f;
	sprite(x - 9, y - 6, x + 9, y + 12, u - 9, box_v - 9, u + 9, box_v + 9, 0);
	// The mark is drawn before the mouse is tested, so a click shows in the next drawing, not this
	// one.
	if (*value) sprite(x - 9, y - 6, x + 9, y + 12, u - 9, mark_v - 9, u + 9, mark_v + 9, 0);
	BTN_util_draw_label(x - 12, y, 0, left, 0);
	BTN_util_draw_label(x + 12, y, 2, right, 0);
	if (mnw.menu_open == -1 && mouse_in(x - 8, y - 4, x + 8, y + 12)) {
		stls.help_str = help;
		if (mnw.mouse_down) {
			*value = *value == 0 ? 1 : 0;
			return 1;
		}
	}
	return 0;
}

int BTN_xbol(float x, float y, bool* value, std::string label)
{
	// The flag goes through an int because BTN_bool writes an int; passing the bool's address
	// would overwrite its neighbours.
	int v = *value ? 1 : 0;
	int r = BTN_bool(x, y, &v, label, 0);
	*value = v != 0;
	return r;
}

int BTN_xchr(float x, float y, char* value, std::string label)
{
	// Written back as 0 or 1 on every call, so a stored 5 becomes 1 even without a click.
	int v = *value;
	int r = BTN_bool(x, y, &v, label, 0);
	*value = char(v ? 1 : 0);
	return r;
}

int BTN_xbyt(float x, float y, unsigned char* value, std::string label)
{
	int v = *value;
	int r = BTN_bool(x, y, &v, label, 0);
	*value = (unsigned char)(v ? 1 : 0);
	return r;
}

int BTN_is_int(float x, float y, int* value, int n, std::string label)
{
	int on = *value == n ? 1 : 0;
	int r = BTN_bool(x, y, &on, label, 1);
	// Clicking the choice already selected turns only the local copy off, so *value keeps n and
	// the group never ends up with nothing selected. The call still gives 1.
	if (on == 1) *value = n;
	return r;
}

//---------------------------------------------------------------------------
// Sliders

int BTN_vert_slider(int slot, float x, float y0, float y1, int min, int max, int* value)
{
	BTN_frame0(6, x, (y0 + y1) / 2, y1 - y0);
	// An empty range gets a bare track; this also keeps the division below from meeting zero.
	if (max <= min) return 0;
	// The minimum sits at the top. With y0 = 0, y1 = 100 and a range of 0 to 9, value 3 puts the
	// knob at 90 - 81 / 9 * 3 = 63.
	const float k_top = y1 - 10, k_bottom = y0 + 9;
	const float k = std::clamp(k_top + (k_bottom - k_top) / float(max - min) * float(*value - min),
		std::min(k_bottom, k_top), std::max(k_bottom, k_top));
	if (slot < 0 || slot > 3) {
		__VIDARU_alert(0, "Too many sliders!", "", "", "", t_exit, BUTN_SRC, __LINE__);
		return 0;
	}
	// Kept per slot between frames, so a drag goes on after the mouse leaves the knob and ends on
	// release. Sliders shown together need different slots.
	int& grabbed = btn_widgets.slider_grabbed[slot];
	if (!mnw.mouse_held)
		grabbed = 0;
	else if (std::fabs(mnw.mouse_x - x) <= 11 && std::fabs(mnw.mouse_y - k) <= 11)
		grabbed = 1;

	long v = *value;
	if (!grabbed) {
		// A click acts once, and a long hold repeats whenever xtim.act_ot5 is set. The 20-unit
		// zones beyond the ends step by 1, the track by 10 towards the mouse.
		if ((mnw.mouse_down || (mnw.mouse_held_long && xtim.act_ot5)) && std::fabs(mnw.mouse_x - x) <= 11) {
			const float my = mnw.mouse_y;
			if (my >= y1 && my <= y1 + 20) v -= 1;
			if (my >= y0 - 20 && my <= y0) v += 1;
			if (my >= y0 && my <= y1) v += my >= k ? -10 : 10;
		}
	} else {
		// Negative for a normal track, since values grow downwards. With y0 = 0, y1 = 100 and a
		// range of 0 to 78, the span is 11 - 89 = -78, and a mouse at 50 gives 78 / -78 * (50 -
		// 89) = 39.
		const float span = (y0 + 11) - (y1 - 11);
		if (span != 0)
			v = long(float(min) + float(max - min) / span * (mnw.mouse_y - (y1 - 11)));
	}
	*value = int(std::clamp(v, long(min), long(max)));

	const int col = grabbed ? 47 : 0;
	sprite(x - 9, y1 + 8 - 11, x + 9, y1 + 8 + 11, 83, 266, 101, 288, col);
	sprite(x - 9, k - 12, x + 9, k + 12, 83, 240, 101, 264, col);
	sprite(x - 9, y0 - 10 - 11, x + 9, y0 - 10 + 11, 83, 216, 101, 238, col);
	// Reports the grab, not a change: a step by arrow or track alters *value and still gives 0.
	return grabbed;
}

int BTN_horz_slider(float x, float y, float w, int fill_colour, float lo, float hi, float* value, int editable,
	std::string label, std::string caption)
{
	std::string left, right, help;
	BTN_expand_label(label, &left, &right, &help);
	// Ends closer than 0.01 are pushed apart, in whichever order they stand, because the lengths
	// below divide by the range. Equal ends take this first line, so lo ends up the larger.
	if (hi <= lo && lo < hi + 0.01f) lo = hi + 0.01f;
	if (hi > lo && hi < lo + 0.01f) hi = lo + 0.01f;
	BTN_frame1(7, x + w / 2, y, w, 0);
	BTN_util_draw_label(x - 8, y, 0, left, 0);
	BTN_util_draw_label(x + w + 8, y, 2, right, 0);
	if (mouse_in(x, y - 7, x + w, y + 7)) stls.help_str = help;
	OGL_string(label_col, x + w / 2, y + 10, caption, 9999, 100, 1);
	// Measured from lo, so a reversed range works too: lo 10, hi 0, w 100 and value 7.5 give 100 /
	// -10 * -2.5 = 25.
	const float f = std::clamp(w / (hi - lo) * (*value - lo), 0.0f, std::max(w, 0.0f));
	const float m = std::min(lo, hi), M = std::max(lo, hi);
	int result = 0;
	// The 20-unit margin lets the mouse overshoot, and the clamp then gives the exact end value.
	// The result is 1 for as long as the mouse is held there, even if the value stays the same.
	if (editable && mnw.mouse_held && mouse_in(x - 20, y - 20, x + w + 20, y + 20) && w != 0) {
		*value = std::clamp(m + (M - m) / w * (mnw.mouse_x - x), m, M);
		result = 1;
	}
	if (fill_colour != 12 && f > 0) {
		// Rounds the fill to an even length so that half of it is whole: 25.7 is cut to 25, 12.5
		// rounds to 13, and the length becomes 26.
		const float n = 2 * std::round(std::trunc(f) / 2);
		BTN_frame1(8, x + n / 2, y + 4, n, fill_colour);
	}
	if (editable) {
		// Uses the value just set by the drag, so the pointer follows the mouse at once, while the
		// fill was measured before it.
		const float p = std::clamp(x + w / (M - m) * (*value - m), std::min(x, x + w), std::max(x, x + w));
		sprite(p - 10, y + 2 - 11, p + 10, y + 2 + 11, 262, 267, 282, 289, 0);
	}
	return result;
}
