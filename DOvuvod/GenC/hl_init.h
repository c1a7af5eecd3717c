// The platform shell's entry points: alerts and the application's hooks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Alert levels (the type argument of __VIDARU_alert).
enum {
	t_language = 0, // language chooser
	t_alert = 1,    // notice: the program goes on
	t_exit = 2      // fatal: logged, finished up without saving, exit status 1
};

// Four message lines, a level, and the caller's framework-relative source
// file (no extension) and line. Returns for levels 0 and 1 only.
void __VIDARU_alert(int return_window, std::string s1, std::string s2, std::string s3,
                    std::string s4, int type, const char* source_file, int source_line);

// When set, every alert goes to this hook instead of being shown, logged or
// ending the program. Tests use it to observe alerts; a hook may throw to stop
// the caller of a fatal alert.
typedef void (*VIDARU_alert_hook_fn)(const std::string& s1, const std::string& s2,
                                     const std::string& s3, const std::string& s4, int type,
                                     const char* source_file, int source_line);
extern VIDARU_alert_hook_fn VIDARU_alert_hook;

// Draws the alert window (995) until the user acknowledges it; set at start
// to the framework's own window.
extern void (*VIDARU_alert_window)(int return_window, const std::string* lines, int type,
                                   const std::string& where);

// One row of text in the alert window: its height in the dialog and its text.
struct alert_row {
	float y;
	std::string text;
};
// The rows the alert window draws for its four lines (and, for a fatal
// alert, the location line) at a text width of width units: each line
// starts at its own height, wraps at blanks, '-' and '/' (a longer word is
// cut), and keeps to the rows above the next line and the button; a text
// that goes on beyond them ends its last row with "...".
std::vector<alert_row> VIDARU_alert_rows(const std::string* lines, int type, const std::string& where,
                                         float width);

// Three-button question in window 996 about the named item: 1, 2 or 3 by the
// button chosen, 3 also when the window closes some other way.
int VIDARU_nuke_alert(std::string name, int show_third);

// Ends a run: with save, writes the preferences and key bindings (not with
// "--fps_test") and stops the worker threads; then gives back the display,
// removes the window, closes Log.txt and drops pending events.
void VIDARU_finishup(int save);
// Does nothing; no caller in this program.
void IBM_turnoff();

// Start-up: crash handler, the logs' folder (the application's, or the
// user's state folder when that cannot hold them safely; said on standard
// error), current folder, Log.txt and its header, tables,
// command line, threads, window and OpenGL context, capabilities, workers,
// built-in textures, palette, menus. A window that cannot be made is fatal.
void VIDARU_init(int argc, const char** argv);
// Its first half for a program that may run without a window: crash handler,
// the logs' folder as above, Log.txt and its header, tables, command line;
// the current folder is kept.
void VIDARU_init_log(int argc, const char** argv);
// Its second half: threads, window and OpenGL context, capabilities, workers,
// built-in textures, palette, menus. A window that cannot be made is fatal.
void VIDARU_init_window();
// Palette slots 34 to 47 from the widget atlas that start-up left in scratch_array
// (512 x 512, RGBA, bottom row first).
void VIDARU_sample_interface_colours();
// The absolute folder that holds the application, ending in '/'; also turns
// letter-case correction on and empties app_path.
void VIDARU_set_app_path(std::string* out);
// One frame of the start-up progress screen (fraction null: the next step).
void VIDARU_show_init(const std::string& message, const float* fraction);
void VIDARU_setupforlang();
// Processor name of a four-character type code, as the log header prints it.
std::string VIDARU_cpu_name(unsigned long code);
// The Log.txt header up to the command-line options.
void VIDARU_write_log_header();

// The window and its OpenGL contexts.
void VIDARU_setres(int set);
int VIDARU_make_context(int which);
void VIDARU_nuke_context(int which);
// A context sharing objects with the main one, for a worker thread; null
// before the window exists or on failure.
void* VIDARU_make_context_loader();
// Makes a worker's context current on the calling thread; 1 on success.
int VIDARU_set_context_loader(void* ctx);
// Releases a worker's context from the calling thread and deletes it; null
// is ignored.
void VIDARU_nuke_context_loader(void* ctx);
extern int g_mon_x_res_now, g_mon_y_res_now;  // main screen in pixels

// Tables filled at start-up.
extern float randrat[10000];  // the same pseudo-random values in [0, 0.9999) every run
extern float lookup_sin[361], lookup_cos[361];  // per whole degree

// Services outside the window: the system's file and folder chooser (mode 0
// open, 1 save, 2 folder; out_path at least 500 bytes), and the browser.
int GetFilePathFromUser(int mode, const char* message, const char* action_label, int pref_key,
                        const char* default_path, char* out_path);
void go_to_URL(std::string url);
uint16_t* EndianFlipShort(uint16_t* v);
uint32_t EndianFlipLong(uint32_t* v);

// Thin wrappers over the system's boxes; nothing in the installer calls them.
int DoUserAlert(const char* text);
int ShowProgressMessage(const char* text, float* fraction);
int ConfirmMessage(const char* message, const char* ok_label, const char* cancel_label);

// The application's hooks, defined by the application (and by stand-ins in tests).
void APP_update();
void APP_handlemenu(int item_code);
