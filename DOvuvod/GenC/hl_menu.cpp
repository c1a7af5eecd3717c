// Menus drawn by the framework inside the window.
//   table: VIDARU_clear_menus, clear_menu, clear_items
//   building: VIDARU_create_menu, VIDARU_append_menu, VIDARU_remove_menu_item, menu_dx
//   drawing: standard_gui
//   menu file: VIDARU_read_menus, char_string_to_int_string
//   input helpers: accept_menu/item, has_optionkey/shiftkey/capslock, VIDARU_load_mxy
// Alerts name the shell's menu source, hl_mnw, with the lines it always used.
#include "GenC/hl_menu.h"

#include <algorithm>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "GenC/hl_mnw.h"
#include "OOPS_cpp/butn.h"
#include "OOPS_cpp/oglp.h"
#include "OOPS_cpp/xmap.h"
#include "hl_string.h"
#include "platform/events.h"

// Builds pull-down menus in the shared table menu, computes every box while building, and later
// draws the open one from those stored boxes. Titles are placed first, then items in index order,
// because each item hangs from the title or from the item before it. A submenu copies its parent
// item's box, so that item has to be placed before the submenu is created. Coordinates are in a
// y-up system, so lower rows have smaller y values. Reading a menu file goes through the same
// create and append calls.
float m_x1 = 0, m_y1 = 0, m_x2 = 0, m_y2 = 0;

namespace {

const char* const kSource = "DOvuvod/GenC/hl_mnw";
const int kMenus = menu_table_size;
// Also the base of the parent codes that VIDARU_create_menu splits, so the two must stay equal.
const int kItems = 300;
const int kMenuTextCol = 38;

// The pen of the menu bar: where the next top-level title starts.
float bar_pen = 0;

// Only grows a short table; menus already in it keep their contents.
void ensure_table()
{
	if (int(menu.size()) < kMenus) menu.resize(kMenus, menu_struct{"", -1, 0, 0, 0, 0, {}});
}

// Language 6 counts 8 units per byte. Encoded text has two bytes per glyph, so a glyph takes 16.
float text_dx(const std::string& text)
{
	return mnw.lang == 6 ? 8.0f * text.size() : float(OGL_text_width(text));
}

bool selectable(const item_struct& it)
{
	return !it.text.empty() && it.text[0] != '-' && it.text[0] != '=';
}

// Fatal for a menu or item index out of range of the building functions.
void check_indexes(int m, int k, const std::string& text, int m_line, int k_line, bool create)
{
	// With an alert hook set, a fatal alert can return, so the building functions test the ranges
	// again before they touch the table.
	if (m < 0 || m >= kMenus)
		__VIDARU_alert(0, create ? "Menu index out of range in create_menu!" : "Menu index out of range in append_menu!",
			"", "", text, t_exit, kSource, m_line);
	if (k >= kItems)
		__VIDARU_alert(0, "Item index out of range in append_menu!", "", "", text, t_exit, kSource, k_line);
}

}  // namespace

void VIDARU_clear_menus(int all)
{
	if (all != 1) return;
	menu.assign(kMenus, menu_struct{"", -1, 0, 0, 0, 0, {}});
}

void VIDARU_clear_menu(int m)
{
	ensure_table();
	if (m < 0 || m >= kMenus) return;
	menu[m] = menu_struct{"", -1, 0, 0, 0, 0, {}};
}

// Title, parent and box stay, so the menu can be refilled in place.
void VIDARU_clear_items(int m)
{
	ensure_table();
	if (m >= 0 && m < kMenus) menu[m].items.clear();
}

void VIDARU_create_menu(int m, int parent_code, std::string name)
{
	check_indexes(m, 0, name, 77, 77, true);
	if (m < 0 || m >= kMenus) return;
	ensure_table();
	if (name.size() > 39) name.resize(40);
	menu_struct& mm = menu[m];
	mm.name = name;
	const float w = 30 + text_dx(name);
	if (parent_code != 0) {
		// The code is parent menu * 300 + item index: 302 means item 2 of menu 1. Since 0 marks a
		// top-level title, item 0 of menu 0 cannot have a submenu.
		const int pm = parent_code / 300, pk = parent_code % 300;
		mm.parent = pm;
		// If the parent item does not exist yet, the menu keeps the box it had.
		if (pm >= 0 && pm < kMenus && pk >= 0 && pk < int(menu[pm].items.size())) {
			const item_struct& it = menu[pm].items[pk];
			mm.x1 = it.x1;
			mm.y1 = it.y1;
			mm.x2 = it.x2;
			mm.y2 = it.y2;
		}
		return;
	}
	mm.parent = -1;
	// Creating menu 0 restarts the bar at the left edge, so a rebuild has to begin with it.
	if (m == 0) bar_pen = 0;
	mm.x1 = int16_t(bar_pen);
	mm.x2 = int16_t(bar_pen + w);
	mm.y1 = int16_t(mnw.wind_px_dy - 18);
	mm.y2 = int16_t(mnw.wind_px_dy);
	// A title named "Plugins" leaves the pen where it is, and the next top-level title starts at
	// the same x.
	if (name != "Plugins") bar_pen = mm.x2;
}

void VIDARU_append_menu(int m, int k, int code, std::string text, int plain)
{
	if (m < 0 || k < 0) return;
	check_indexes(m, k, text, 117, 118, false);
	if (text.size() > 39)
		__VIDARU_alert(0, "Menu name too long in append_menu!", "", "", text, t_exit, kSource, 119);
	if (m >= kMenus || k >= kItems) return;
	ensure_table();
	menu_struct& mm = menu[m];
	// Skipped indexes become empty items, which drawing passes over.
	if (int(mm.items.size()) < k + 1) mm.items.resize(k + 1, item_struct{"", 0, 0, 0, 0, 0, 0});
	item_struct& it = mm.items[k];
	it.text = text;
	it.code = code;
	it.coded = (mnw.lang == 6 && !plain) ? 1 : 0;
	const int h = (!text.empty() && text[0] == '-') ? 2 : it.coded ? 14 : 12;
	// With a title whose y1 is 750, a first item 12 high spans 736 to 748 and the next one 724 to
	// 736. A submenu's first item instead takes the parent item's row, lowered by 2, whatever its
	// own height.
	if (k == 0) {
		if (mm.parent == -1) {
			it.y1 = int16_t(mm.y1 - h - 2);
			it.y2 = int16_t(mm.y1 - 2);
		} else {
			it.y1 = int16_t(mm.y1 - 2);
			it.y2 = int16_t(mm.y2 - 2);
		}
	} else {
		const item_struct& prev = mm.items[k - 1];
		it.y2 = prev.y1;
		it.y1 = int16_t(it.y2 - h);
	}
	float width = 0;
	// One wide text widens the whole column, so items 0 to k all get the new right edge; 30 is the
	// margin around the text.
	for (int i = 0; i <= k; ++i)
		width = std::max(width, mm.items[i].text.empty() ? 30.0f : 30 + text_dx(mm.items[i].text));
	for (int i = 0; i <= k; ++i) {
		mm.items[i].x1 = mm.x1;
		mm.items[i].x2 = int16_t(mm.x1 + width);
	}
}

void VIDARU_remove_menu_item(int m, int k)
{
	if (m < 0 || k < 0) return;
	if (m >= kMenus)
		__VIDARU_alert(0, "Menu index out of range in append_menu!", "", "", "", t_exit, kSource, 185);
	if (k >= kItems)
		__VIDARU_alert(0, "Item index out of range in append_menu!", "", "", "", t_exit, kSource, 186);
	ensure_table();
	if (m >= kMenus || k >= int(menu[m].items.size())) return;
	std::vector<item_struct>& items = menu[m].items;
	// The height must be read before the erase. Later rows move up by it to close the gap; the
	// column keeps its width.
	const int h = items[k].y2 - items[k].y1;
	items.erase(items.begin() + k);
	for (size_t i = k; i < items.size(); ++i) {
		items[i].y1 = int16_t(items[i].y1 + h);
		items[i].y2 = int16_t(items[i].y2 + h);
	}
}

float menu_dx(std::string text) { return text_dx(text); }

void standard_gui()
{
	// With no menu open nothing is drawn, the bar included.
	if (mnw.menu_open < 0 || mnw.menu_open >= int(menu.size())) return;
	const int open = mnw.menu_open;
	const int font = mnw.lang == 6 ? 103 : 100;
	if (open != menu_popup_list) {
		BTN_frame1(0, mnw.wind_px_dx * 0.5f, mnw.wind_px_dy - 9.0f, float(mnw.wind_px_dx), 0);
		for (const menu_struct& mm : menu)
			if (!mm.name.empty() && mm.parent == -1)
				OGL_string(kMenuTextCol, mm.x1 + 10.0f, mm.y1 + 6.0f, mm.name, 9999, font, 0);
	}
	const menu_struct& mm = menu[open];
	// Starts as an inverted box so that the first item with text sets the edges; a menu without
	// such items ends with an all-zero box.
	m_x1 = m_y1 = 9999;
	m_x2 = m_y2 = 0;
	bool any = false;
	for (const item_struct& it : mm.items) {
		if (it.text.empty()) continue;
		any = true;
		if (it.x1 < m_x1) m_x1 = it.x1;
		if (it.x2 > m_x2) m_x2 = it.x2;
		if (it.y1 < m_y1) m_y1 = it.y1 - 2.0f;
		if (it.y2 > m_y2) m_y2 = it.y2 + 2.0f;
	}
	if (!any) m_x1 = m_y1 = m_x2 = m_y2 = 0;

	int hovered = -1;
	for (size_t i = 0; i < mm.items.size(); ++i) {
		const item_struct& it = mm.items[i];
		// Leaving out the top unit keeps touching rows apart: at y 736 the row 736 to 748 matches,
		// but the row 724 to 736 does not.
		if (selectable(it) && it.x1 <= mnw.mouse_x && mnw.mouse_x <= it.x2 && it.y1 <= mnw.mouse_y &&
			mnw.mouse_y <= it.y2 - 1)
			hovered = int(i);
	}
	BTN_frame2(17, m_x1, m_y1, m_x2 - m_x1, m_y2 - m_y1, "");
	// A submenu's box is its parent item's, which the hovered-item fill shows.
	if (open != menu_popup_list && mm.parent == -1)
		OGL_fillrect(36, 0.25f, mm.x1, mm.y1, mm.x2 - mm.x1, mm.y2 - mm.y1);
	if (hovered >= 0) {
		const item_struct& it = mm.items[hovered];
		OGL_fillrect(36, 0.25f, it.x1, it.y1, it.x2 - it.x1, it.y2 - it.y1);
	}
	for (size_t k = 1; k < mm.items.size(); ++k) {
		const item_struct& it = mm.items[k];
		// A change of x1 between neighbours marks a new column, and a divider goes there.
		// VIDARU_append_menu gives a menu a single x1, so its menus get none.
		if (it.text.empty() || it.x1 == mm.items[k - 1].x1) continue;
		OGL_line(35, 1.0f, it.x1 - 1.0f, m_y1 - 1, it.x1 - 1.0f, m_y2);
		OGL_line(37, 1.0f, it.x1, m_y1 - 1, it.x1, m_y2);
	}
	for (const item_struct& it : mm.items) {
		if (it.text.empty()) continue;
		if (it.text[0] == '-') {
			OGL_line(35, 1.0f, it.x1, it.y1 + 1.0f, it.x2 - 1.0f, it.y1 + 1.0f);
			OGL_line(37, 1.0f, it.x1, it.y1, it.x2 - 1.0f, it.y1);
			continue;
		}
		OGL_string(kMenuTextCol, it.x1 + (open == menu_popup_list ? 3.0f : 18.0f), it.y1 + 3.0f, it.text, 9999,
			it.coded ? 103 : 100, 0);
	}
	// The submenu's box is a copy of its parent item's, so the mark lands at the right end of that
	// item.
	for (const menu_struct& sub : menu)
		if (sub.parent == open) BTN_util_element(sub.x2 - 8.0f, sub.y1 + 6.0f, 167, 187, 9, 9, 0);
}

//---------------------------------------------------------------------------
// The menu text file

namespace {

// The next non-blank line after the cursor, leading blanks skipped; empty at the end.
std::string next_line(xmap_class& f)
{
	// A reference, so each call moves the file's own cursor and the next call continues from
	// there.
	const char*& p = f.mem_cursor;
	while (p < f.mem_end && (*p == '\r' || *p == '\n' || *p == ' ' || *p == '\t')) ++p;
	const char* start = p;
	while (p < f.mem_end && *p && *p != '\r' && *p != '\n') ++p;
	std::string line(start, p);
	if (p < f.mem_end && !*p) p = f.mem_end;  // a NUL ends the file's text
	return line;
}

// Splits "code text" at the first run of spaces; a line without text gives an empty text.
void split_line(const std::string& line, int* code, std::string* text)
{
	// "302 Open File" gives code 302 and text "Open File".
	size_t sp = line.find(' ');
	*code = str_to_int(line.substr(0, sp));
	if (sp == std::string::npos) {
		text->clear();
		return;
	}
	while (sp < line.size() && line[sp] == ' ') ++sp;
	*text = line.substr(sp);
}

}  // namespace

void VIDARU_read_menus(std::string folder, std::string file)
{
	static const char* const lang_dirs[7] = {"english", "french", "german", "italian", "spanish", "portugese",
		"korean"};
	const int lang = std::clamp(mnw.lang, 0, 6);
	const std::string path = folder + "menus/" + lang_dirs[lang] + "/" + file;
	xmap_class f(path);
	const int versions[] = {1, 0};
	// The null test comes first, so check_file is not called without loaded data.
	if (!f.mem_begin || !f.check_file(xmap_kind_text, versions, nullptr, nullptr)) {
		__VIDARU_alert(0, "Cannot open file!", path, "Trash this copy and re-install Zenthra.", "", t_exit, kSource,
			942);
		return;
	}
	// Blocks are numbered by their order in the file. Each has a title line with a parent code and
	// a name, then item lines up to a lone "-". Old items are not cleared here, so those beyond
	// the new count remain.
	for (int block = 0; block < menu_table_size; ++block) {
		std::string title = next_line(f);
		if (title.empty()) return;
		int code = 0;
		std::string name;
		split_line(title, &code, &name);
		if (lang == 6) char_string_to_int_string(&name);
		VIDARU_create_menu(block, code, name);
		for (int k = 0;; ++k) {
			std::string line = next_line(f);
			// Only a bare "-" ends the block; a separator item needs a code in front, as in "0 -".
			if (line.empty() || line == "-") break;
			std::string text;
			split_line(line, &code, &text);
			if (lang == 6) char_string_to_int_string(&text);
			VIDARU_append_menu(block, k, code, text, 0);
		}
	}
}

void char_string_to_int_string(std::string* text)
{
	// Separators and '=' lines stay readable, because drawing and selection look at their first
	// character.
	if (text->empty() || (*text)[0] == '-' || (*text)[0] == '=') return;
	std::string out;
	const std::string& s = *text;
	size_t i = 0;
	while (i < s.size()) {
		while (i < s.size() && s[i] == ' ') ++i;
		if (i >= s.size()) break;
		int value = 0;
		// A group is at most three characters, so "1234" is read as 123 and then 4. A leading '-'
		// makes the value negative, and the group is dropped.
		for (int n = 0; n < 3 && i < s.size() && s[i] != ' '; ++n, ++i) {
			const char c = s[i];
			const int v = c == '+' ? 1 : c == '-' ? -1 : (c >= '0' && c <= '9') ? c - '0' : 0;
			value = value * 10 + v;
		}
		if (value >= 0) {
			// Value 130 becomes the bytes 2 and 4. Adding 1 keeps both bytes from being zero, and
			// the largest value, 999, gives 8 and 111. The first byte stays too small to be taken
			// for '-' or '='.
			out += char(value / 127 + 1);
			out += char(value % 127 + 1);
		}
	}
	*text = out;
}

// Both accept whatever they are given; the argument is ignored.
int accept_menu(int) { return 1; }
int accept_item(int) { return 1; }

int has_optionkey() { return (PLT_modifier_word() >> 11) & 1; }
int has_shiftkey() { return (PLT_modifier_word() >> 9) & 1; }
int has_capslock() { return (PLT_modifier_word() >> 10) & 1; }

void VIDARU_load_mxy(void* window, int x, int y)
{
	const float scale = mnw.ui_scale > 0 ? mnw.ui_scale : 1.0f;
	// The second window counts as lying to the right of the main one, so the main width is added
	// to x before scaling, and no dialog offset is taken off.
	if (window && mnw.sec_mon_inuse && window == mnw.wind_ref[1]) {
		mnw.mouse_x = (x + mnw.wind_px_dx) / scale;
		mnw.mouse_y = (mnw.wind_px_dy - y) / scale;
		return;
	}
	mnw.mouse_x = x / scale - mnw.wind_off_x;
	// Flips y from top-down to bottom-up: with height 800, scale 2 and y 200 the result is 300,
	// less the dialog's offset.
	mnw.mouse_y = (mnw.wind_px_dy - y) / scale - mnw.wind_off_y;
}
