// The per-frame event loop, input routing, and the window codes of the one
// application window (modal dialogs are areas drawn inside it).
#pragma once

#include "platform/events.h"

// Window codes with their own size and title; wind_none before the first
// window, while start-up draws its progress straight into the screen.
enum {
	wind_none = -1,
	wind_main = 0,
	wind_eula = 1,
	wind_prefs = 2,
	wind_livery = 993,
	wind_about = 994,
	wind_alert = 995,
	wind_nuke_alert = 996,
	wind_file_question = 997,
	wind_file_dialog = 998,
	wind_file_dialog_2 = 999
};

// The alerts and the file windows (file question, file dialogs): no close box,
// and the clock's periods keep their last values while they are up.
inline bool wind_alert_or_file(int code) { return code >= wind_alert && code <= wind_file_dialog_2; }

// One frame on the main thread: input, error reports, clock, the
// application's frame (unless a modal window is up), tooltip, menus, swap.
void VIDARU_event_proc();
// Routes one event of the window. False: it waits, untouched, for the next frame, since a widget
// has keys to type first (BTN_dispatch_to_focus). may_wait false: it has waited long enough and
// is routed as though nothing were queued before it.
bool APL_handlewin(const PLT_event_record& ev, bool may_wait = true);
// Routes a mouse-down; force 1 closes a closable dialog as a corner click does.
void VIDARU_handleclick(int force);
// Makes a window code current: title, size, centring, focus, menu and mouse reset.
void VIDARU_startwind(int code);
// Draws this frame's tooltip, empties help_str and decides the cursor.
void mouse_help_per_wind(int code);

// Hand-over between the pop-up list and the click routine.
extern int active_popup_code, select_popup_code, popup_menu_select;

// What the loop keeps from one frame to the next.
struct mnw_frame_struct {
	int win_started = 0;  // the first frame (re)starts the current window
	// What the last drawn frame showed, for deciding whether the next is needed.
	struct {
		int pending = 1;  // a window was (re)started or exposed since
		float mouse_x = 0, mouse_y = 0;
		float time = -1;
		float wake = -1;  // what it showed changes by itself then (act time; -1 never)
	} drawn;
	int dialog_due = 1;  // the frame a modal window is about to draw is needed
	int os_cursor_showing = 1;  // the system's cursor is shown
	int cursor_was_plugin = 0;  // the last cursor was a plug-in's
	int init_steps = 0;         // start-up progress shown without a fraction, a percent each
	int pump_sleep_ticks = 1;   // the longest the last frame's event pump would wait, in 1/60 s
	// Frames in a row whose pump ended handing back the event now first; counted anew at a pump
	// that finds none handed back.
	int held_back = 0;
};
extern mnw_frame_struct mnw_frame;
// The loop as at start-up: the next frame starts the current window and is
// drawn, no pop-up list is open or answered.
void VIDARU_reset_frame();
// Every screen of the framework as at start-up: the loop, the widgets, the
// key-binding window and the about box.
void VIDARU_reset_screens();

// Redrawing only when something can have changed. When the application sets
// APP_frame_wanted, a window is drawn (its contents, tooltip, menus, swap)
// only in frames with input, a window event or change, a moved or held mouse,
// a held key, a tooltip or cursor deadline, a time asked for with
// VIDARU_redraw_within, or, in the main window, when the hook answers 1. The
// hook is called in every frame of the main window, drawn or not, so that the
// application's clock-driven work (transfers, installing) goes on at the
// frame rate. Programs that leave the hook unset draw every frame.
extern int (*APP_frame_wanted)();
// What was just drawn changes by itself (a caret, a pulsing colour, progress):
// the window is drawn again at the latest after this many seconds.
void VIDARU_redraw_within(float seconds);
// Modal loops draw their dialog only when this is 1, and call
// VIDARU_event_proc in every pass all the same: events are pumped at every
// tick, the dialog is drawn when input came or what it shows changed.
int VIDARU_draw_due();
// A modal loop's pass when its dialog is not due: pumps the events and
// answers 1 (the loop goes on without drawing); 0, doing nothing, when the
// dialog is to be drawn. `if (VIDARU_skip_frame()) continue;`
int VIDARU_skip_frame();
// Frames in which the current window was drawn and swapped.
extern long VIDARU_drawn_frames;
// The processor time the last drawn frame of the main window took to draw and
// show, all threads (seconds): what a frame costs on this renderer.
extern float VIDARU_frame_cpu_seconds;
