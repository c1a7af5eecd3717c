// The immediate-mode widgets: called once per frame by the screen code, they
// draw at once in the current dialog's units (origin bottom-left, y up) and
// return 1 in the frame in which the user acted on them.
//   frames and panels cut from the interface atlas     butn_frame.cpp
//   labels and the keyboard focus ring                  butn.cpp
//   buttons, check boxes, radio buttons, sliders        butn.cpp
//   text fields, the pop-up list, number fields         butn_text.cpp
//   character grid, searchable list                     butn_list.cpp
//   in-window file dialog, path and file selectors      butn_file.cpp
#ifndef BUTN_H
#define BUTN_H

#include <string>
#include <vector>

//---------------------------------------------------------------------------
// Frames and panels

void BTN_util_element(float x, float y, float atlas_u, float atlas_v, float half_w, float half_h,
	int colour_slot);
void BTN_frame0(int style, float x_centre, float y_centre, float height);
void BTN_frame1(int style, float x_centre, float y_centre, float width, int colour_slot);
void BTN_frame2(int style, float x, float y, float w, float h, std::string title);
void BTN_fillwin(int with_close_boxes, int inner);
void BTN_subwin(float top_margin, int style, float x, float y, float w, float h, std::string title,
	float* next_x, float* next_y);
int BTN_zap_boxes(int lit);
int BTN_tab(int column, int row, int* value, int n, std::string label);
void plot_dir(float x, float y, float* heading_deg, int style);

//---------------------------------------------------------------------------
// Labels and the focus ring

// One keyboard widget of this frame's ring; the queues belong to the widget.
struct focus_info_t {
	int id;
	int* char_slot;
	int* vkey_slot;
	int* flag_slot;
	int* id_slot;
	int* ctr_slot;
	int capacity;
	int accept_mask;
};

// Classes of key events a widget accepts.
enum {
	focus_tab = 0x1,
	focus_return = 0x2,
	focus_delete = 0x4,
	focus_escape = 0x8,
	focus_nav = 0x10,
	focus_letters = 0x20,
	focus_digits = 0x40,
	focus_signs = 0x80,
	focus_printable = 0x100,
	focus_other = 0x200
};

const int focus_queue_len = 64;

extern std::vector<focus_info_t> focus_ring;
extern int focus_id;    // widget that has the keyboard, 0 none
extern int wind_focus;  // something other than a widget has the keyboard this frame
extern float io_dx, io_dy;         // the file dialog's list: width and height
extern float io_y_bot, io_y_top;   // its pane's bottom and top about the list's centre

// A keyboard widget's id from its place.
inline int BTN_widget_id(float x, float y) { return int(y) + (int(x) << 13); }

// Splits "left|right{ help".
void BTN_expand_label(const std::string& label, std::string* left, std::string* right, std::string* help);
// align 0 right-aligned ending at x, 1 centred, 2 left-aligned from x.
void BTN_util_draw_label(float x, float y, int align, const std::string& text, int lit);

void BTN_begin_focus_ring();
bool BTN_register_focus(int id, int* char_slot, int* vkey_slot, int* flag_slot, int* id_slot, int* ctr_slot,
	int capacity, int accept_mask, int take_focus);
// 1 taken, 0 not for the widgets, focus_waits: offer it again in the next frame, before anything
// that came after it (a full queue; a click in this frame; an event the widget does not queue
// while it still has keys to type).
int BTN_dispatch_to_focus(int ch, int vkey, int flags);
const int focus_waits = 2;
// The widget that has the keyboard still has keys queued, typed when it is next drawn.
bool BTN_keys_waiting();
void BTN_unfocus_any();
void BTN_focus_any();
void BTN_window_has_focus();
int BTN_no_focus_yet();
int BTN_type_from_vector(int i, void* v);
std::string BTN_name_from_vector(int i, void* v);

//---------------------------------------------------------------------------
// Buttons, check boxes, radio buttons

int BTN_action(float x, float y, float width, int on, int style, std::string label, std::string value_text);
int BTN_bool(float x, float y, int* value, std::string label, int radio_look);
int BTN_xbol(float x, float y, bool* value, std::string label);
int BTN_xchr(float x, float y, char* value, std::string label);
int BTN_xbyt(float x, float y, unsigned char* value, std::string label);
int BTN_is_int(float x, float y, int* value, int n, std::string label);

//---------------------------------------------------------------------------
// Sliders

int BTN_vert_slider(int slot, float x, float y_bottom, float y_top, int min, int max, int* value);
int BTN_horz_slider(float x, float y, float width, int fill_colour, float lo, float hi, float* value,
	int editable, std::string label, std::string caption);

//---------------------------------------------------------------------------
// Text fields, the pop-up list, number fields

int BTN_enterstring(float x, float y, std::string* text, int max_len, std::string label, float w, int autofocus);
int BTN_enterstring(float x, float y, char* text, int max_len, std::string label, float w, int autofocus);
int BTN_textlist(float x, float y, int* sel, std::string items, std::string label);

int BTN_flt_range(float x, float y, float* value, int digits, int decimals, float min, float max, std::string label);
int BTN_int_range(float x, float y, int* value, int digits, float min, float max, std::string label);
int BTN_dob_range(float x, float y, double* value, int digits, int decimals, float min, float max,
	std::string label);
int BTN_flt(float x, float y, float* value, int digits, int decimals, int allow_negative, std::string label);
int BTN_int(float x, float y, int* value, int digits, int allow_negative, std::string label);
int BTN_fltij(float i, float j, float* value, int digits, int decimals, int allow_negative, std::string label);
int BTN_flt_rangeij(float i, float j, float* value, int digits, int decimals, float min, float max,
	std::string label);
void BTN_display_number(float x, float y, float value, int digits, int decimals, const std::string& label);

//---------------------------------------------------------------------------
// Character grid and searchable list

// Edits len bytes of buf in place, one cell a character of " 0-9A-Z-".
void BTN_chars(float x, float y, char* buf, int len, std::string label);
// Rows first..last (index grows downward), *centre shown at y; 1 in the frame of a double-click.
int BTN_list_and_search(int slot, float x, float y, float w, float h, int* centre, int* selection, int first,
	int last, std::string* text, const std::string& label, std::string (*name_of)(int, void*), void* name_ref,
	std::string (*info_of)(int, void*), void* info_ref, int (*kind_of)(int, void*), void* kind_ref);

//---------------------------------------------------------------------------
// The in-window file dialog (windows 998 open, 999 save) and the path selectors

// Runs the dialog until confirmed (1, *path set, relative to app_path) or cancelled (0).
int BTN_opensave(int open_save, int file_type, std::string* path);
// Background, path pane and, in the open dialog, the preview of path.
void stand_io_dialog(int open_save, int file_type, std::string path);

int BTN_select_path_stl(float x, float y, int open_save, int file_type, std::string* path, int max_len,
	std::string label, float w, int autofocus);
int BTN_select_path_chr(float x, float y, int open_save, int file_type, char* path, int max_len,
	std::string label, float w, int autofocus);
int BTN_select_file_chr(float x, float y, int open_save, int file_type, char* name, std::string* path,
	int max_len, std::string label, float w);

// The dialog's pieces that need no window.
extern const int veh_versions[];  // vehicle-file versions the preview reads, 0-ended
const int veh_top_len = 2092;     // bytes of a vehicle file the preview keeps
// Where the dialog opens for a starting path.
std::string BTN_io_start_folder(int file_type, const std::string& path);
// A typed name with its extension replaced by the type's save suffix.
std::string BTN_io_complete_name(int file_type, const std::string& name);
// The folder's ancestors: pop-up items ('-' separated), their folder paths, shown names.
void BTN_io_path_levels(const std::string& folder, std::string* popup, std::vector<std::string>* level_paths,
	std::vector<std::string>* shown);
// The index of the level path equal to folder; level when none is.
int BTN_io_level_of(const std::vector<std::string>& level_paths, const std::string& folder, int level);
// The parent folder of a folder path; empty from a top-level folder.
std::string BTN_io_parent(const std::string& folder);
// Why the save dialog refuses a typed name, empty when it takes it.
std::string BTN_io_refused_name(const std::string& name);
// A vehicle file's first veh_top_len bytes after its header into top (zero-filled); its version or 0.
int BTN_io_read_vehicle(const std::string& path, char* top);
// The text at offset of a vehicle block, up to a zero byte or the block's end.
std::string BTN_io_vehicle_text(const char* top, int offset);
// The icon file beside a vehicle file.
std::string BTN_io_vehicle_icon(const std::string& path);
// The "COMM" line of a flight-data file, empty when none.
std::string BTN_io_read_fdr_comment(const std::string& path);

// Width of a text in font 100.
int BTN_text_dx(const std::string& text);

//---------------------------------------------------------------------------
// Widget state

// A keyboard widget's queue of key events, handed to the focus ring.
struct btn_key_queue {
	int char_slot[focus_queue_len], vkey_slot[focus_queue_len], flag_slot[focus_queue_len],
		id_slot[focus_queue_len];
	int ctr_slot = 0;
};

struct OGLE_Rec;

// What the widgets keep from one frame to the next: one entry per kind of
// widget (all widgets of a kind share it, as only one has the keyboard).
struct btn_widgets_struct {
	int slider_grabbed[4] = {0, 0, 0, 0};  // by slot: the knob follows the held mouse
	struct {
		int hot_digit = 0;
		btn_key_queue keys;
	} chars;   // BTN_chars
	struct {
		int hot_digit = 0;
		btn_key_queue keys;
	} number;  // BTN_flt_range
	struct {
		OGLE_Rec* ogle = nullptr;  // the editor of the field that has the keyboard
		int focused_field_id = 0;
		btn_key_queue keys;
	} text;    // BTN_enterstring
	struct {
		std::string type_ahead;
		float last_type_ahead = -1.0f;
		int current_list_id = 0;
		btn_key_queue keys;
	} list;    // BTN_list_and_search
	struct {
		std::string old_path;  // the selection the preview was read for
		char top_of_veh[veh_top_len];
		int has_tex = 0;
		std::string comment;
		int level = 0;         // the path pop-up's item
	} file_dialog;             // BTN_opensave and its preview
};
extern btn_widgets_struct btn_widgets;
// The widgets as at start-up: nothing grabbed or typed, no keyboard focus.
void BTN_reset_widgets();

#endif
