// Input events of the application window as classic Mac event records.
//
// SDL events are turned into records with a kind, a message word (character
// in bits 0-7, Mac key code in bits 8-15 for keys) and a modifier word, so
// that the shell's routing works on plain data and can be tested without a
// display.
#ifndef PLATFORM_EVENTS_H
#define PLATFORM_EVENTS_H

#include <cstdint>

// Event kinds.
enum {
	plt_null_event = 0,
	plt_mouse_down = 1,
	plt_mouse_up = 2,
	plt_key_down = 3,
	plt_key_up = 4,
	plt_auto_key = 5,
	plt_update_evt = 6,
	plt_activate_evt = 8,
	plt_os_evt = 15,
	plt_high_level = 23,
	// Not in the classic set: the wheel (message = signed delta) and a request
	// to close the window (the close box or the window manager's quit).
	plt_wheel_evt = 100,
	plt_quit_evt = 101
};

// Modifier bits.
enum {
	plt_active_flag = 0x0001,
	plt_btn_state = 0x0080,
	plt_cmd_key = 0x0100,
	plt_shift_key = 0x0200,
	plt_alpha_lock = 0x0400,
	plt_option_key = 0x0800,
	plt_control_key = 0x1000
};

// Mac key code used for a key that has none.
const int plt_no_key_code = 0x7F;

struct PLT_event_record {
	int what;           // kind
	int32_t message;    // key: char | code << 8; wheel: delta
	uint32_t when;      // ticks (1/60 s) since start
	int where_h;        // mouse position in window pixels, y down
	int where_v;
	int modifiers;
};

// Takes the next pending event of the application window into *ev; waits up
// to sleep_ticks (1/60 s) when none is pending. Returns 0 when there was none.
// Events that no record stands for (mouse motion and the like) are skipped.
int PLT_get_next_event(int sleep_ticks, PLT_event_record* ev);
// The wait the last call of PLT_get_next_event was handed, in ticks: what a
// frame loop asked of the system (0 before the first call).
int PLT_last_event_wait();
// Hands an event taken by PLT_get_next_event back: the next call returns it first.
void PLT_put_back_event(const PLT_event_record& ev);
// An event handed back waits to be taken again.
bool PLT_event_handed_back();
// Drops every pending event, and any handed back.
void PLT_flush_events();

// SIGINT, SIGTERM and SIGHUP (a closed terminal) become a request to quit:
// the handler only notes the signal, and PLT_get_next_event hands the first
// one on as a plt_quit_evt (also before the window exists). From then on
// (and for a second signal of the same kind even before) they end the
// program at once, so a quit that hangs can still be stopped. A signal that
// was ignored when the program started (nohup's SIGHUP) stays ignored.
void PLT_catch_quit_signals();
// From now on SIGINT, SIGTERM and SIGHUP are only noted, however many come:
// for a program whose quit must run to its end once begun (the release
// builder removing what it wrote). Only SIGKILL and the like end it then.
void PLT_hold_quit_signals();
// The signal that asked to quit (SIGINT, SIGTERM or SIGHUP), 0 while none came.
int PLT_quit_signalled();
// Mouse position in window pixels, y down.
void PLT_get_mouse(int* h, int* v);

// Translates one SDL event (an SDL_Event*) into *ev. Returns 0 for events
// that no record stands for. The window shown or uncovered is an update
// event: its contents are to be drawn again. A key-down takes its character from an
// SDL_TEXTINPUT event already queued behind it.
int PLT_translate_event(const void* sdl_event, PLT_event_record* ev);
// Mac key code of an SDL scancode, plt_no_key_code when there is none.
int PLT_mac_key_code(int sdl_scancode);
// The modifier keys held now, as a modifier word without the button bit.
int PLT_modifier_word();
// The character that the keyboard layout types for a Mac key code without
// modifiers; 0 when it types none or the layout cannot be asked.
int PLT_layout_char(int mac_key_code);

#endif
