// The framework's shared global state: window/mouse/keyboard block (mnw),
// interface strings (stls), renderer limits (ren), the menu table, the log
// and output streams, the scratch pixel buffer, the installer state block
// (stg) and the loose flags. Everything lives for the whole run and is
// touched on the main thread only.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fs_stream.h"

// Window, mouse and keyboard state.
struct mnw_struct {
	int alias_req;         // multisample level wanted, 0 to 4
	int alias_got;         // multisample level obtained
	void* pix_fmt;         // pixel format of the main context
	void* wind_ref[2];     // [0] main window, [1] second window (never made)
	void* agl_ctx[2];      // contexts of the two windows
	int sec_mon_inuse;
	int sec_ctx_on;
	int last_wind;         // code last passed to VIDARU_startwind
	int crnt_wind;         // current window code
	int wind_under_mouse;
	int modal;             // current window is a modal dialog
	float wind_off_x, wind_off_y; // offset of the current dialog, UI units
	float wind_dx, wind_dy;       // size of the current dialog, UI units
	int cursor_type;       // 0/1 system cursor, 2 hidden, 3+ drawn sprite
	int menu_open;         // open menu, -1 none, 1519 the pop-up list
	int wind_px_dx, wind_px_dy;   // window size in pixels
	int wind_bits;         // colour depth in use
	int set_res;
	int tex_res_level;     // 0 to 5, 5 full size
	int x_res_req, y_res_req, col_res_req;
	float layout_ctr_x, layout_ctr_y;
	float layout_off_x;    // left margin centring the 1024-wide design
	float layout_off_y;
	int windowed;
	float ortho_left, ortho_bottom, ortho_right, ortho_top;
	float ui_scale_alt;
	float ui_scale;        // pixels per UI unit
	float mouse_x, mouse_y; // relative to the current dialog, y up
	int mouse_down;
	int mouse_click;
	int mouse_dbl;
	int mouse_up;
	int mouse_held;
	int mouse_held_long;
	int mouse_wheel;
	int key_event;
	int last_key;
	float mouse_move_time;
	float mouse_down_time;
	int key_held;
	int lang;              // 0 English ... 6 Korean
	int keylist_up;
	int profile_on;
	int keys_blocked;      // only Return and Enter run key commands while set
	int time_speed;
	int prefs_found;
};

// Interface strings.
struct stls_struct {
	std::string wind_title;          // title of the current dialog
	std::string str_table[1800];     // interface texts by index; 602 the alert button
	std::string help_str;            // tooltip text of this frame
	std::string str_table_2[400];
};

// Renderer strings and limits.
struct ren_struct {
	float max_aniso;
	int max_tex_units;
	int max_image_units;
	int max_tex_coords;
	const char* gl_vendor;
	const char* gl_renderer;
	const char* gl_version;
	const char* gl_extensions;
	int monochrome;        // every 2-D colour becomes a green intensity
	float global_alpha;    // multiplies every 2-D alpha
	float lite_min_a, lite_min_b; // lower bounds of the lighting factors
};

// One item of a menu.
struct item_struct {
	std::string text;      // '-' first: separator, '=' first: not selectable
	int code;
	uint8_t coded;         // glyph numbers of the Korean menu font
	int16_t x1, y1, x2, y2;
};

// One menu of the menu table.
struct menu_struct {
	std::string name;
	int parent;            // -1 top-level or unused
	int16_t x1, y1, x2, y2;
	std::vector<item_struct> items;
};

// The installer's state and settings: one block of 32-bit words, zero at load.
struct stg_struct {
	int dir_state;         // 0 nothing, 1 listing unpacked, 2 rejected, 3 read and scanned
	int os_choice;         // 1 Macintosh, 2 Windows, 3 Linux
	int log_actions;       // "_log_actions"
	int install_state;     // 0 idle, 1 installing, 2 finished
	int download_error;
	int install_error;
	int num_servers;       // -1 until the server list is read
	int server_index;      // mirror in use
	int file_action;       // 0 deleting, 1 downloading, 2 have it, 3 not needed
	float file_fraction;
	int use_max_cpu;       // "_use_max_cpu"
	int rename_folder;     // "_rename_folder"
	int stream_count;      // "_stream_count": 0 automatic, else 1 to 4
	int always_ask_dir;    // "_always_ask_dir"
	float down_kb_req;     // kilobytes to download
	float disk_kb_req;     // kilobytes once unpacked
	int spare[1296];       // the block's remaining words
};
static_assert(sizeof(stg_struct) == 5248, "stg is 5248 bytes");

// The plug-in state shared with the family's plug-in host: zero at load and
// never used by the installer.
struct plg_struct {
	int word[64];
};

extern mnw_struct mnw;
extern stls_struct stls;
extern ren_struct ren;
extern std::vector<menu_struct> menu;
extern stg_struct stg;
extern plg_struct plg;

// Written through the file-system table, like every other file.
extern zfs_ofstream xer; // "Log.txt"
extern zfs_ofstream ouf; // the standard data-file writer
extern zfs_ofstream cyc;
extern zfs_ofstream dat;

extern std::string stl_global; // scratch text for alert lines
extern std::string app_path;   // prefix of the file layer; empty at run time
extern std::string dvd_path;

// Shared pixel scratch buffer: 16 MiB, scratch_array its 16-byte-aligned start.
const int scratch_array_size = 16 * 1024 * 1024;
extern unsigned char scratch_array_storage[scratch_array_size + 16];
extern unsigned char* scratch_array;
extern int scratch_dx, scratch_dy;

// Layout scratch: next free positions of panes.
extern float wx, wy, wx1, wx2, wx3, wx4, wx5, wy1, wy2, wy3, wy4, wy5;

extern int return_hit, escape_hit, delete_hit; // per-frame key flags
extern int plot_init_lights;
extern int ogl_inited;       // the OpenGL window exists
extern int app_done;         // the main loop runs while 0
extern int g_case_sensitive; // file calls correct letter case when set
extern int num_units;        // texture units the state cache enabled
extern int ot_inited;
