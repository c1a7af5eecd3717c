// The keyboard widgets: one-line text fields over the shared text editor, the
// pop-up text list (menu 1519 of the shell), and the digit-wheel number fields.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "GenC/hl_menu.h"
#include "GenC/hl_mnw.h"
#include "Keys/OGLE.h"
#include "OOPS_cpp/butn.h"
#include "OOPS_cpp/butn_local.h"
#include "OOPS_cpp/colr.h"
#include "OOPS_cpp/oglp.h"
#include "hl_string.h"
#include "hl_types.h"

#define BUTN_SRC "DOvuvod/OOPS_cpp/butn"

using namespace butn_local;

// The pop-up list's hand-over with the shell's click handling.
extern int active_popup_code, select_popup_code, popup_menu_select;

// The field that the shared editor serves.
std::string* OGLE_input = nullptr;
int OGLE_x = 0, OGLE_y = 0;
int OGLE_entry_dx = 0;
float OGLE_dx = 0, OGLE_dy = 0;
int OGLE_edit = 0;

namespace {

bool white(unsigned char c) { return (c >= 9 && c <= 13) || c == 32; }

int dx_of(unsigned char c) { return char_dx_table[c]; }

}  // namespace

//---------------------------------------------------------------------------
// The editor's callbacks for one-line fields

static void OGLE_GetVisibleBounds(OGLE_Rec*, float b[4])
{
	b[0] = float(OGLE_x);
	b[1] = float(OGLE_y - 2);
	b[2] = float(OGLE_x + OGLE_entry_dx);
	b[3] = float(OGLE_y - 2 + 11);
}

static void OGLE_GetLogicalBounds(OGLE_Rec* r, float b[4])
{
	OGLE_GetVisibleBounds(r, b);
	b[0] -= OGLE_dx;
	b[2] -= OGLE_dx;
	b[1] -= OGLE_dy;
	b[3] -= OGLE_dy;
	b[2] += 1024;  // wraps only far beyond the box
}

static void OGLE_SetLogicalHeight(OGLE_Rec*, float) {}

static void OGLE_ScrollTo(OGLE_Rec*, float o[2])
{
	OGLE_dx = o[0];
	OGLE_dy = o[1];
}

static void OGLE_GetText(OGLE_Rec*, const char** b, const char** e)
{
	static const char empty = 0;
	*b = OGLE_input ? OGLE_input->data() : &empty;
	*e = *b + (OGLE_input ? OGLE_input->size() : 0);
}

static void OGLE_ReplaceTextFunc(OGLE_Rec*, int start, int end, const char* nb, const char* ne)
{
	OGLE_edit = 1;
	if (!OGLE_input) return;
	const int len = int(OGLE_input->size());
	start = std::clamp(start, 0, len);
	end = std::clamp(end, start, len);
	if (nb == ne)
		OGLE_input->erase(start, end - start);
	else
		OGLE_input->replace(start, end - start, nb, ne - nb);
}

static float OGLE_GetLineHeight(OGLE_Rec*) { return 11; }

static float OGLE_MeasureString(OGLE_Rec*, const char* b, const char* e)
{
	int w = 0;
	for (const char* p = b; p < e; ++p) w += dx_of(*p);
	return float(w);
}

static int OGLE_FitStringFwd(OGLE_Rec*, const char* b, const char* e, float width)
{
	if (b >= e || width <= 0) return 0;
	for (const char* p = b; p < e; ++p) {
		width -= dx_of(*p);
		if (width <= 0) return int(p - b) + 1;
	}
	return int(e - b);
}

static int OGLE_FitStringRev(OGLE_Rec*, const char* b, const char* e, float width)
{
	if (b >= e) return 0;
	for (const char* p = e; p > b; --p) {
		width -= dx_of(p[-1]);
		if (width <= 0) return int(e - p) + 1;
	}
	return int(e - b);
}

static void OGLE_DrawString(OGLE_Rec*, const char* b, const char* e, float, float)
{
	OGL_string(value_col, OGLE_x - OGLE_dx, OGLE_y - OGLE_dy, std::string(b, e), 9999, 100, 0);
}

static void OGLE_DrawSelection(OGLE_Rec*, float r[4])
{
	if (r[0] == r[2]) {
		OGL_line(value_col, colr.pulse, r[0], r[1], r[2], r[3]);
		VIDARU_redraw_within(pulse_redraw_seconds);
	}
	else
		OGL_fillrect(8, 1.0f, r[0], r[1], r[2] - r[0], r[3] - r[1]);
}

static const char* OGLE_WordBreak(OGLE_Rec*, const char* b, const char* e)
{
	while (b < e && white(*b)) ++b;
	while (b < e && !white(*b)) ++b;
	return b;
}

const OGLE_Callbacks OGLE_cbs = {OGLE_GetVisibleBounds, OGLE_GetLogicalBounds, OGLE_SetLogicalHeight,
	OGLE_ScrollTo, OGLE_GetText, OGLE_ReplaceTextFunc, OGLE_GetLineHeight, OGLE_MeasureString,
	OGLE_FitStringFwd, OGLE_FitStringRev, OGLE_DrawString, OGLE_DrawSelection, OGLE_WordBreak};

//---------------------------------------------------------------------------
// Text fields

int BTN_enterstring(float x, float y, std::string* text, int max_len, std::string label, float w, int autofocus)
{
	OGLE_Rec*& ogle = btn_widgets.text.ogle;
	int& focused_field_id = btn_widgets.text.focused_field_id;
	btn_key_queue& q = btn_widgets.text.keys;

	const int id = BTN_widget_id(x, y);
	if (!ogle) ogle = OGLE_Create(&OGLE_cbs, nullptr);
	const bool clicked = mnw.menu_open == -1 && mnw.mouse_down && mouse_in(x, y, x + w, y + 8);
	const int asks = clicked || (autofocus && BTN_no_focus_yet());
	const bool has_keys = BTN_register_focus(id, q.char_slot, q.vkey_slot, q.flag_slot, q.id_slot, &q.ctr_slot,
		focus_queue_len, 0x1f4, asks);

	OGLE_edit = 0;
	if (has_keys) {
		OGLE_input = text;
		OGLE_x = int(x);
		OGLE_y = int(y);
		OGLE_entry_dx = int(w);
		if (id != focused_field_id) {
			OGLE_dx = OGLE_dy = 0;
			if (!clicked) OGLE_SetSelection(ogle, 0, int(text->size()));
			OGLE_Repaginate(ogle);
		}
		focused_field_id = id;
		int s, e;
		OGLE_GetSelection(ogle, &s, &e);
		e = std::clamp(e, 0, int(text->size()));
		s = std::clamp(s, 0, e);
		OGLE_SetSelection(ogle, s, e);
		if (mnw.mouse_down)
			OGLE_Click(ogle, mnw.mouse_x, mnw.mouse_y, 0);
		else if (mnw.mouse_held)
			OGLE_Drag(ogle, mnw.mouse_x, mnw.mouse_y);
	}
	if (has_keys) drain_queue(id, q, [&](int ch, int, int flags) { OGLE_Key(ogle, char(ch), flags & 1); });

	std::string left, right, help;
	BTN_expand_label(label, &left, &right, &help);
	BTN_frame1(9, x + w * 0.5f - 2, y + 3, w + 10, 0);
	BTN_util_draw_label(x - 12, y, 0, left, 0);
	BTN_util_draw_label(x + w + 6, y, 2, right, 0);

	OGL_scissors(x - 1, y - 3, w + 2, 11);
	if (has_keys)
		OGLE_Draw(ogle, 1);
	else
		OGL_string(value_col, x, y, *text, 9999, 100, 0);
	OGL_scissors_end();

	if (OGLE_edit && text->size() > (unsigned int)max_len) {
		text->erase((unsigned int)max_len);
		OGLE_Repaginate(ogle);
	}
	return OGLE_edit;
}

int BTN_enterstring(float x, float y, char* text, int max_len, std::string label, float w, int autofocus)
{
	std::string s = text;
	int r = BTN_enterstring(x, y, &s, max_len, label, w, autofocus);
	str_to_chr(s, text);
	return r;
}

//---------------------------------------------------------------------------
// The pop-up list

int BTN_textlist(float x, float y, int* sel, std::string items, std::string label)
{
	std::string left, right, help;
	BTN_expand_label(label, &left, &right, &help);

	std::vector<std::string> list(1);
	for (char c : items) {
		if (c == '|')
			__VIDARU_alert(0, "Found | char in text string!", items, "", label, t_exit, BUTN_SRC, __LINE__);
		if (c != '-') {
			list.back() += c;
			continue;
		}
		if (list.size() >= 300)
			__VIDARU_alert(0, "BTN_text_list overflow!", items, "", label, t_exit, BUTN_SRC, __LINE__);
		list.emplace_back();
	}
	const int last = int(list.size()) - 1;
	*sel = std::clamp(*sel, 0, last);

	int w = 0;
	for (const std::string& s : list) w = std::max(w, BTN_text_dx(s));
	BTN_frame1(10, x + 10, y + 5, float(w + 28), 0);
	BTN_util_draw_label(x - w / 2.0f - 5, y, 0, left, 0);
	BTN_util_draw_label(x + w / 2.0f + 25, y, 2, right, 0);

	const int id = int(y * 1024 + x);
	const bool hot = mouse_in(x + 10 - w / 2.0f - 15, y - 2, x + 10 + w / 2.0f + 15, y + 8);
	if (menu.size() < size_t(menu_table_size)) menu.resize(menu_table_size);
	menu_struct& m = menu[menu_popup_list];
	// A list whose menu was open when its window closed keeps active_popup_code and opens the
	// menu again the next time it is drawn.
	if (mnw.mouse_down && id != active_popup_code && hot) active_popup_code = id;

	int result = 0;
	if (select_popup_code == id) {
		*sel = std::clamp(popup_menu_select, 0, last);
		select_popup_code = 0;
		result = 1;
	}
	if (active_popup_code == id) {
		mnw.menu_open = menu_popup_list;
		m.parent = -1;
		m.x1 = int16_t(int(x - w / 2.0f) - 2);
		m.x2 = int16_t(int(x + w / 2.0f) + 4);
		m.y1 = int16_t(int(y - (last - *sel) * 12));
		m.y2 = int16_t(m.y1 + 12 * last + 12);
		m.items.assign(list.size(), item_struct());
		int lowest = 384, highest = 384;
		for (int k = 0; k <= last; ++k) {
			item_struct& it = m.items[k];
			it.text = list[k];
			it.code = 0;
			it.coded = 0;
			it.x1 = m.x1;
			it.x2 = m.x2;
			it.y1 = int16_t(int(y - 3 - (k - *sel) * 12));
			it.y2 = int16_t(it.y1 + 12);
			lowest = std::min(lowest, int(it.y1));
			highest = std::max(highest, int(it.y2));
		}
		// Walk the list onto the screen, one row a frame.
		if (lowest < 0) ++*sel;
		if (highest > mnw.wind_px_dy) --*sel;
		*sel = std::clamp(*sel, 0, last);
	} else {
		OGL_string(menu_text_col, x, y, list[*sel], 9999, 100, 1);
		if (hot) stls.help_str = help;
	}
	return result;
}

//---------------------------------------------------------------------------
// Number fields

int BTN_flt_range(float x, float y, float* value, int digits, int decimals, float min, float max, std::string label)
{
	int& hot_digit = btn_widgets.number.hot_digit;
	btn_key_queue& q = btn_widgets.number.keys;

	digits = std::clamp(digits, 1, 10);
	decimals = std::clamp(decimals, 0, digits);
	const float W = 10.0f * digits;
	const int id = BTN_widget_id(x, y);
	auto place = [&](int k) { return std::pow(10.0f, float(digits - decimals - k - 1)); };

	std::string left, right, help;
	BTN_expand_label(label, &left, &right, &help);
	const bool in_digits = mouse_in(x, y - 2, x + W, y + 8);
	if (in_digits) stls.help_str = help;
	const bool asks = mnw.menu_open == -1 && mnw.mouse_down && in_digits;
	if (asks) hot_digit = int((mnw.mouse_x - 2 - x) / 10);
	const bool has_keys = BTN_register_focus(id, q.char_slot, q.vkey_slot, q.flag_slot, q.id_slot, &q.ctr_slot,
		focus_queue_len, 0xd0, asks);
	if (has_keys) hot_digit = std::clamp(hot_digit, 0, digits - 1);

	float v = *value;
	int acted = 0;
	if (has_keys) drain_queue(id, q, [&](int ch, int vkey, int) {
		if (vkey == 37) --hot_digit;
		if (vkey == 39) ++hot_digit;
		if (hot_digit < 0) hot_digit = digits - 1;
		if (hot_digit >= digits) hot_digit = 0;
		const float p = place(hot_digit);
		if (vkey == 38 || vkey == 40) {
			v += vkey == 38 ? p : -p;
			acted = 1;
		}
		if (ch >= '0' && ch <= '9') {
			const float mag = std::fabs(v);
			const int old_digit = int(std::fmod(std::floor(mag / p), 10.0f));
			const float nv = mag + float((ch - '0') - old_digit) * p;
			v = v < 0 ? -nv : nv;
			hot_digit = (hot_digit + 1) % digits;
			acted = 1;
		}
		if (ch == '+') {
			if (min < 0) v = std::fabs(v);
			acted = 1;
		}
		if (ch == '-') {
			if (max >= 0) v = -std::fabs(v);
			acted = 1;
		}
	});

	if (mnw.menu_open == -1 && !in_digits && mouse_in(x, y - 18, x + W, y + 24)) {
		mnw.cursor_type = mnw.mouse_y > y + 3 ? 13 : 14;
		if (mnw.mouse_down) {
			float step = std::pow(10.0f, float(digits - 1)) / std::pow(10.0f, float(decimals));
			for (int k = 0; k < digits && k < 10; ++k, step /= 10) {
				if (mnw.mouse_x < x + 10 * k || mnw.mouse_x > x + 10 * k + 10) continue;
				v += mnw.mouse_y > y + 3 ? step : -step;
				acted = 1;
			}
		}
	}

	if (v < min) v = min;
	if (v > max) v = max;
	const float scale = std::pow(10.0f, float(decimals));
	v = float((long long)(v * scale + (v < 0 ? -0.5f : 0.5f))) / scale;
	*value = v;

	BTN_frame1(9, x + 5.0f * digits - 1, y + 3, W + 15, 0);
	for (int k = 0; k < digits; ++k) cell_arrows(x, y, k);
	BTN_util_draw_label(x - 12, y, 0, left, 0);
	BTN_util_draw_label(x + W + 12, y, 2, right, 0);
	if (has_keys) OGL_fillrect(8, 1.0f, x + 10.0f * hot_digit + 2, y - 2, 9, 11);
	OGL_number(value_col, x + 3, y, v, digits, decimals, 102);
	return acted;
}

int BTN_int_range(float x, float y, int* value, int digits, float min, float max, std::string label)
{
	float f = float(*value);
	int r = BTN_flt_range(x, y, &f, digits, 0, min, max, label);
	*value = int(f);
	return r;
}

int BTN_dob_range(float x, float y, double* value, int digits, int decimals, float min, float max,
	std::string label)
{
	float f = float(*value);
	int r = BTN_flt_range(x, y, &f, digits, decimals, min, max, label);
	if (r) *value = f;
	return r;
}

// The largest number a field of digits places shows: 9, 99.9 for 3 digits and 1 decimal, 9999 ...
static float field_max(int digits, int decimals)
{
	static const float nines[10] = {9.0f, 9.9f, 9.99f, 9.999f, 9.9999f, 9.99999f, 9.999999f, 9.9999999f,
		9.99999999f, 9.999999999f};
	digits = std::clamp(digits, 1, 10);
	return std::pow(10.0f, float(digits - 1)) / std::pow(10.0f, float(decimals)) * nines[digits - 1];
}

int BTN_flt(float x, float y, float* value, int digits, int decimals, int allow_negative, std::string label)
{
	const float mx = field_max(digits, decimals);
	return BTN_flt_range(x, y, value, digits, decimals, allow_negative ? -mx : 0, mx, label);
}

int BTN_int(float x, float y, int* value, int digits, int allow_negative, std::string label)
{
	const float mx = field_max(digits, 0);
	float f = float(*value);
	int r = BTN_flt_range(x, y, &f, digits, 0, allow_negative ? -mx : 0, mx, label);
	*value = int(f);
	return r;
}

int BTN_fltij(float i, float j, float* value, int digits, int decimals, int allow_negative, std::string label)
{
	return BTN_flt(75 * i + 75 - 10.0f * digits, 50 * j + 25, value, digits, decimals, allow_negative, label);
}

int BTN_flt_rangeij(float i, float j, float* value, int digits, int decimals, float min, float max,
	std::string label)
{
	return BTN_flt_range(75 * i + 75 - 10.0f * digits, 50 * j + 25, value, digits, decimals, min, max, label);
}

void BTN_display_number(float x, float y, float value, int digits, int decimals, const std::string& label)
{
	std::string left, right, help;
	BTN_expand_label(label, &left, &right, &help);
	const float W = 10.0f * digits;
	BTN_frame1(9, x + 5.0f * digits - 1, y + 3, W + 15, 0);
	BTN_util_draw_label(x - 12, y, 0, left, 0);
	BTN_util_draw_label(x + W + 12, y, 2, right, 0);
	OGL_number(value_col, x + 4, y, value, digits, decimals, 102);
}
