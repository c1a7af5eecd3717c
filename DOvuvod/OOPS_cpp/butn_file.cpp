// The framework's own open and save dialog, drawn inside the window as
// modal window 998 (open) or 999 (save), and the path selectors: a text
// field with a folder icon that opens the system's folder chooser.
//
//   BTN_io_*                 the dialog's pieces: start folder, names, levels, previews
//   stand_io_dialog          background, path pane, preview
//   BTN_opensave             the dialog and its frame loop
//   BTN_select_path_stl ...  the path and file selectors
#include <strings.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "Files/io_utils.h"
#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "GenC/hl_mnw.h"
#include "OGL/OGL_state.h"
#include "OOPS_cpp/butn.h"
#include "OOPS_cpp/butn_local.h"
#include "OOPS_cpp/oglp.h"
#include "OOPS_cpp/tman.h"
#include "OOPS_cpp/xmap.h"
#include "Thread/UTL_thread.h"
#include "hl_string.h"
#include "hl_types.h"

#define BUTN_SRC "DOvuvod/OOPS_cpp/butn"

using namespace butn_local;

const int veh_versions[] = {700, 740, 8000, 810, 830, 840, 860, 900, 901, 902, 0};

namespace {

const int max_levels = 300;
const int veh_icon_ref = 404;
const int text_col = 47;
// Where the save dialog says why a name is refused: between the cancel and "Save" buttons.
const float refused_x = 157, refused_y = 14, refused_w = 190;
const int refused_col = 57;  // red

// Where the last name of a path starts: after the last '/' that is not the
// path's final character (a folder path's name keeps its '/'); 0 when none.
size_t last_name_at(const std::string& path)
{
	if (path.size() < 2) return 0;
	const size_t slash = path.rfind('/', path.size() - 2);
	return slash == std::string::npos ? 0 : slash + 1;
}

struct file_type_row {
	const char* start_folder;
	const char* save_suffix;
};

// By file type 0 to 21: where an empty path opens, what a saved name ends in.
// The other applications' types (13 to 16) open at the top: there are none here.
const file_type_row file_types[22] = {
	{"", ""}, {"", ""}, {"", ".BMP"}, {"", ".ACF"}, {"", ".AFL"}, {"", ".WPN"}, {"", ".WAV"}, {"", ".OBJ"},
	{"", ""}, {"Output/situations/", ".SIT"}, {"Output/movies/", ".SMO"}, {"Output/FMS plans/", ".FMS"}, {"", ""},
	{"", ".TRA"}, {"", ".CAR"}, {"", ".SPA"}, {"", ".REG"}, {"", ""}, {"", ".HGT"}, {"", ".TXT"}, {"sim/", ""},
	{"sim/", ""}};

bool good_open_save(int open_save) { return open_save == wind_file_dialog || open_save == wind_file_dialog_2; }
bool good_file_type(int file_type) { return file_type >= 0 && file_type <= 21; }

// A bad window code or file type is a programming error: fatal, naming the call.
bool check_args(const char* call, int open_save, int file_type)
{
	if (!good_open_save(open_save)) {
		__VIDARU_alert(0, std::string("Bad open_save arg to ") + call + "!", "", "", "", t_exit, BUTN_SRC, __LINE__);
		return false;
	}
	if (!good_file_type(file_type)) {
		__VIDARU_alert(0, std::string("Bad file_type arg to ") + call + "!", "", "", "", t_exit, BUTN_SRC, __LINE__);
		return false;
	}
	return true;
}

// A folder name as the pop-up list and the indented column show it: '-'
// separates the list's items and '|' is refused there, so both become blanks.
std::string shown_name(std::string name)
{
	std::replace(name.begin(), name.end(), '-', ' ');
	std::replace(name.begin(), name.end(), '|', ' ');
	return name;
}

bool has_ending(const std::string& path, const char* ending) { return path.find(ending) != std::string::npos; }

// One size of the vehicle icon's texture slot, read under the texture manager's lock.
float icon_size(float tman_class::ref_dat_struct::*field)
{
	UTL_critical_section_lock(&tman.lock);
	const float v = tman.ref_dat.size() > size_t(veh_icon_ref) ? tman.ref_dat[veh_icon_ref].*field : 0.0f;
	UTL_critical_section_unlock(&tman.lock);
	return v;
}

}  // namespace

//---------------------------------------------------------------------------
// The dialog's pieces

std::string BTN_io_start_folder(int file_type, const std::string& path)
{
	if (path.empty()) return good_file_type(file_type) ? file_types[file_type].start_folder : "";
	if (path.find('/') == std::string::npos) return "";
	return path.substr(0, last_name_at(path));
}

std::string BTN_io_parent(const std::string& folder) { return folder.substr(0, last_name_at(folder)); }

// '/' would put the file outside the folder shown; the file layer ends the program on ':' and '\'.
std::string BTN_io_refused_name(const std::string& name)
{
	if (name.find_first_of("/:\\") == std::string::npos) return "";
	return "A name cannot hold '/', ':' or '\\'.";
}

std::string BTN_io_complete_name(int file_type, const std::string& name)
{
	std::string out = name;
	if (out.size() > 4 && out[out.size() - 4] == '.') out.erase(out.size() - 4);
	if (good_file_type(file_type)) out += file_types[file_type].save_suffix;
	return out;
}

void BTN_io_path_levels(const std::string& folder, std::string* popup, std::vector<std::string>* level_paths,
	std::vector<std::string>* shown)
{
	*popup = "Orvalen folder-";
	level_paths->assign(1, "");
	shown->clear();
	size_t start = 0;
	while (start < folder.size()) {
		size_t slash = folder.find('/', start);
		if (slash == std::string::npos) slash = folder.size();  // never for a folder path
		const std::string name = shown_name(folder.substr(start, slash - start));
		shown->push_back(name);
		*popup += name + "-";
		const std::string upto = folder.substr(0, std::min(slash + 1, folder.size()));
		if (level_paths->size() < size_t(max_levels))
			level_paths->push_back(upto);
		else
			level_paths->back() = upto;  // deeper levels share the last entry
		start = slash + 1;
	}
	popup->pop_back();
}

int BTN_io_level_of(const std::vector<std::string>& level_paths, const std::string& folder, int level)
{
	for (size_t k = 0; k < level_paths.size(); ++k)
		if (level_paths[k] == folder) return int(k);
	return level;
}

int BTN_io_read_vehicle(const std::string& path, char* top)
{
	memset(top, 0, veh_top_len);
	xmap_class file(path);
	if (!file.mem_begin) return 0;
	const int version = file.check_file(xmap_kind_binary, veh_versions, nullptr, nullptr);
	if (!version) return 0;
	// A short file is read as far as it goes; the rest stays zero.
	file.read_n_rev(top, std::min<long>(veh_top_len, long(file.mem_end - file.mem_cursor)));
	return version;
}

std::string BTN_io_vehicle_text(const char* top, int offset)
{
	if (offset < 0 || offset >= veh_top_len) return "";
	const char* p = top + offset;
	return std::string(p, strnlen(p, size_t(veh_top_len - offset)));
}

std::string BTN_io_vehicle_icon(const std::string& path)
{
	const size_t n = path.size();
	const std::string stem = n > 4 && path[n - 4] == '.' ? path.substr(0, n - 4) : path;
	return stem + "_icon.png";
}

std::string BTN_io_read_fdr_comment(const std::string& path)
{
	static const int fdr_versions[] = {1, 0};
	xmap_class file(path);
	if (!file.mem_begin || !file.check_file(xmap_kind_text, fdr_versions, nullptr, nullptr)) return "";
	const char* p = file.mem_cursor;
	const char* const end = file.mem_end;
	auto ends_line = [](char c) { return c == '\r' || c == '\n' || c == 0; };
	while (p < end) {
		while (p < end && (*p == ' ' || *p == '\t')) ++p;
		const char* field = p;
		while (p < end && *p != ',' && !ends_line(*p)) ++p;
		const bool comm = p - field == 4 && strncasecmp(field, "COMM", 4) == 0;
		if (comm) {
			if (p < end) ++p;  // the field's one terminating character
			while (p < end && (*p == ' ' || *p == '\t')) ++p;
			const char* text = p;
			while (p < end && !ends_line(*p)) ++p;
			return std::string(text, p);
		}
		while (p < end && !ends_line(*p)) ++p;  // skip the rest of the line
		if (p < end) ++p;
	}
	return "";
}

//---------------------------------------------------------------------------
// Background and preview

void stand_io_dialog(int open_save, int file_type, std::string path)
{
	std::string& old_path = btn_widgets.file_dialog.old_path;
	char* top_of_veh = btn_widgets.file_dialog.top_of_veh;
	int& has_tex = btn_widgets.file_dialog.has_tex;
	std::string& comment = btn_widgets.file_dialog.comment;

	OGL_plot_back_col();
	BTN_fillwin(1, 21);
	BTN_frame2(15, 10, 300, io_dx, 120, "");
	if (open_save == wind_file_dialog_2) return;

	if (file_type == 3 || file_type == 8 || file_type == 20) {
		BTN_frame2(15, 331, 70, 220, 220, "");
		BTN_frame2(15, 331, 300, 220, 120, "");
	}
	// The file layer takes only '/' separators and ends the program on others: a name
	// holding ':' or '\' gets no preview, and the dialog stays usable.
	const bool readable = path.find_first_of("\\:") == std::string::npos;
	if (readable && file_type == 3 && (has_ending(path, ".acf") || has_ending(path, ".ACF"))) {
		OGL_setstate(fog_fals, 1, lit_fals, al_none, deR_fals, deW_fals);
		if (path != old_path) {
			BTN_io_read_vehicle(path, top_of_veh);
			has_tex = tman.load_texture(tex_fail_silent, veh_icon_ref, 1297, tex_load_now, BTN_io_vehicle_icon(path));
		}
		float y = 405 + 10;
		for (int offset : {1552, 1052, 2052, 1012})
			y = OGL_string(text_col, 341, y - 10, BTN_io_vehicle_text(top_of_veh, offset), 200, 100, 0);
		if (has_tex) {
			const float s = icon_size(&tman_class::ref_dat_struct::image_dx) / icon_size(&tman_class::ref_dat_struct::tex_dx);
			const float t = icon_size(&tman_class::ref_dat_struct::image_dy) / icon_size(&tman_class::ref_dat_struct::tex_dy);
			OGL_2dquad(veh_icon_ref, 49, 1.0f, 341, 80, 0, 0, 341, 280, 0, t, 541, 280, s, t, 541, 80, s, 0, 1,
				al_none);
		}
	}
	if (readable && file_type == 8 && has_ending(path, ".fdr")) {
		if (path != old_path) comment = BTN_io_read_fdr_comment(path);
		if (!comment.empty()) OGL_string(text_col, 341, 270, comment, 200, 100, 0);
	}
	old_path = path;
}

//---------------------------------------------------------------------------
// The dialog

namespace {

// One dialog call's state.
struct io_dialog {
	int open_save, file_type;
	std::string folder;
	std::vector<std::string> names;
	std::vector<int> kinds;
	int centre = 0, selection = 0;
	std::string typed;

	int count() const { return int(names.size()); }
	bool selected() const { return selection >= 0 && selection < count(); }
	void list() { opensave_getitems(folder, file_type, names, kinds); }
	// Lists another folder with the selection in the middle of it.
	void move_to(const std::string& f)
	{
		folder = f;
		list();
		selection = count() / 2;
	}
};

// The indented column of folder names, the pop-up list's items and level paths.
std::string draw_path_display(const std::string& folder, std::vector<std::string>* level_paths)
{
	std::string popup;
	std::vector<std::string> shown;
	BTN_io_path_levels(folder, &popup, level_paths, &shown);
	float x = 30, y = 405;
	for (const std::string& name : shown) {
		OGL_string(text_col, x, y, name, 9999, 100, 0);
		x += 10;
		y -= 10;
	}
	return popup;
}

}  // namespace

int BTN_opensave(int open_save, int file_type, std::string* path)
{
	int& level = btn_widgets.file_dialog.level;
	if (!check_args("BTN_opensave", open_save, file_type)) return 0;

	const int saved_window = mnw.crnt_wind;
	io_dialog d;
	d.open_save = open_save;
	d.file_type = file_type;
	d.move_to(BTN_io_start_folder(file_type, *path));
	d.centre = d.selection;
	const bool saving = open_save == wind_file_dialog_2;

	VIDARU_startwind(open_save);
	auto leave = [&](int result) {
		VIDARU_startwind(saved_window);
		return result;
	};
	for (;;) {
		if (mnw.crnt_wind != open_save) return 0;
		if (VIDARU_skip_frame())
			continue;
		// Files that come or go in the folder show within a second.
		VIDARU_redraw_within(1.0f);
		stand_io_dialog(open_save, file_type, d.selected() ? d.folder + d.names[d.selection] : "-");
		d.list();
		const int double_click = BTN_list_and_search(0, 10, 180, 0, 0, &d.centre, &d.selection, 0, d.count() - 1,
			saving ? &d.typed : nullptr, "File:", BTN_name_from_vector, &d.names, nullptr, nullptr,
			BTN_type_from_vector, &d.kinds);

		std::vector<std::string> level_paths;
		const std::string popup = draw_path_display(d.folder, &level_paths);
		level = BTN_io_level_of(level_paths, d.folder, level);

		// The save line says why a typed name cannot be taken.
		const std::string refused = saving ? BTN_io_refused_name(d.typed) : "";
		if (!refused.empty()) OGL_string(refused_col, refused_x, refused_y, refused, refused_w, 100, 1);
		const int save_pressed = saving && BTN_action(282, 18, 0, 0, 1, "Save", "-");
		const int open_pressed = !saving && BTN_action(280, 18, 0, 0, 1, "Open", "-");
		if (BTN_action(33, 18, 0, 0, 1, stls.str_table[606], "-") || escape_hit) return leave(0);

		if (BTN_textlist(150, 434, &level, popup, "")) {
			d.folder = level_paths[std::clamp(level, 0, int(level_paths.size()) - 1)];
		} else {
			if (saving && (return_hit || save_pressed) && !d.typed.empty() && refused.empty()) {
				*path = d.folder + BTN_io_complete_name(file_type, d.typed);
				return leave(1);
			}
			if (double_click || (!saving && return_hit) || open_pressed) {
				if (d.selected() && d.kinds[d.selection] == 1)
					d.move_to(d.folder + d.names[d.selection] + "/");
				else if (!saving && d.selected()) {
					*path = d.folder + d.names[d.selection];
					return leave(1);
				}
			}
			if (delete_hit && !d.folder.empty()) d.move_to(BTN_io_parent(d.folder));
		}
		VIDARU_event_proc();
	}
}

//---------------------------------------------------------------------------
// Path and file selectors

int BTN_select_path_stl(float x, float y, int open_save, int file_type, std::string* path, int max_len,
	std::string label, float w, int autofocus)
{
	if (!check_args("BTN_select_path_stl", open_save, file_type)) return 0;
	std::string left, right, help;
	BTN_expand_label(label, &left, &right, &help);
	BTN_util_draw_label(x - 32, y, 0, left, 0);
	BTN_util_draw_label(x + w + 6, y, 2, right, 0);
	sprite(x - 30, y - 10, x - 4, y + 16, 208, 133, 234, 159, 0);

	const bool whole = file_type == 20 || file_type == 21;
	const size_t name_at = whole ? 0 : last_name_at(*path);
	std::string field = path->substr(name_at);
	// A limit of 0 or less cuts nothing.
	if (BTN_enterstring(x, y, &field, max_len > 0 ? max_len : INT_MAX, "", w, autofocus))
		*path = path->substr(0, name_at) + field;  // the folders in front stay

	if (mouse_in(x - 28, y - 8, x - 6, y + 12)) {
		stls.help_str = help;
		if (mnw.mouse_down) {
			char chosen[str_buf_len] = "";
			if (GetFilePathFromUser(2, "Please pick an Orvalen to update", "Update", 1, nullptr, chosen)) {
				*path = chosen;
				return 1;
			}
		}
	}
	return 0;
}

namespace {

// text into a caller's buffer of max_len bytes (at most max_len - 1 characters
// kept); a limit of 0 or less cuts nothing.
void copy_cut(std::string text, int max_len, char* buf)
{
	if (max_len > 0 && text.size() > size_t(max_len - 1)) text.resize(size_t(max_len - 1));
	str_to_chr(text, buf);
}

}  // namespace

int BTN_select_path_chr(float x, float y, int open_save, int file_type, char* path, int max_len,
	std::string label, float w, int autofocus)
{
	if (!check_args("BTN_select_path_chr", open_save, file_type)) return 0;
	std::string text = path;
	const int result = BTN_select_path_stl(x, y, open_save, file_type, &text, max_len, label, w, autofocus);
	copy_cut(text, max_len, path);
	return result;
}

int BTN_select_file_chr(float x, float y, int open_save, int file_type, char* name, std::string* path,
	int max_len, std::string label, float w)
{
	if (!check_args("BTN_select_file_chr", open_save, file_type)) return 0;
	const std::string folder = path->substr(0, last_name_at(*path));
	const std::string before = folder + name;
	std::string full = before;
	const int result = BTN_select_path_stl(x, y, open_save, file_type, &full, max_len, label, w, 1);
	// A choice counts even when it brings back the path the field showed.
	if (!result && full == before) return 0;
	// A choice brings a whole new path, kept whole; an edit a new name in the same folder.
	const size_t at = last_name_at(full);
	copy_cut(full.substr(at), max_len, name);
	*path = result ? full : full.substr(0, at) + name;
	return result;
}
