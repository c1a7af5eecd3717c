// The per-frame event loop and the window codes.
//
//   VIDARU_event_proc    one frame: input, posted errors, clock, app frame, swap;
//                        dialogs end unanswered once the program is quitting
//   VIDARU_reset_*       the loop's state, or every screen's, as at start-up
//   APL_handlewin        routing of one event record by kind, or it waits
//   VIDARU_handleclick   mouse-down: menu titles, dialog close boxes, menu items
//   VIDARU_startwind     window codes: title, size, centring, resets
//   mouse_help_per_wind  tooltip and cursor
#include "GenC/hl_mnw.h"

#include <string>

#include "GenC/hl_about.h"
#include "GenC/hl_above.h"
#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "GenC/hl_menu.h"
#include "Keys/keys.h"
#include "OOPS_cpp/butn.h"
#include "OOPS_cpp/oglp.h"
#include "OOPS_cpp/qtim.h"
#include "OOPS_cpp/tman.h"
#include "OOPS_cpp/xtim.h"
#include "Thread/hl_thread.h"
#include "platform/sysinfo.h"
#include "platform/window.h"

int active_popup_code = 0;
int select_popup_code = 0;
int popup_menu_select = 0;
int (*APP_frame_wanted)() = nullptr;
long VIDARU_drawn_frames = 0;
float VIDARU_frame_cpu_seconds = 0;
mnw_frame_struct mnw_frame;

void VIDARU_reset_frame()
{
	mnw_frame = mnw_frame_struct{};
	VIDARU_frame_cpu_seconds = 0;
	active_popup_code = select_popup_code = popup_menu_select = 0;
}

void VIDARU_reset_screens()
{
	VIDARU_reset_frame();
	BTN_reset_widgets();
	keys.reset_wind();
	about_box_reset();
}

namespace {

// Pixels per UI unit; 1 until the drawing layer has set the layout.
float ui_scale()
{
	return mnw.ui_scale > 0 ? mnw.ui_scale : 1.0f;
}

// Window-local pixels (y down) to UI units of the current dialog (y up).
void set_mouse_from_pixels(int h, int v)
{
	mnw.mouse_x = h / ui_scale() - mnw.wind_off_x;
	mnw.mouse_y = (mnw.wind_px_dy - v) / ui_scale() - mnw.wind_off_y;
}

bool in_rect(float x, float y, int x1, int y1, int x2, int y2)
{
	return x1 <= x && x <= x2 && y1 <= y && y <= y2;
}

int menu_count()
{
	return int(menu.size());
}

// Closable dialogs: every code but the main window, the alerts and the file windows.
bool closable(int code)
{
	return code != wind_main && !wind_alert_or_file(code);
}

}  // namespace

//---------------------------------------------------------------------------
// Window codes

struct wind_layout {
	int code;
	int title_index;  // -1: a fixed title
	const char* title;
	float dx, dy;
};

static const wind_layout wind_layouts[] = {
	{wind_eula, -1, "EULA", 500, 300},
	{wind_prefs, -1, "Prefs", 600, 380},
	{wind_livery, -1, "Livery", 561, 474},
	{wind_about, 612, nullptr, 600, 300},
	{wind_alert, 600, nullptr, 420, 250},
	{wind_nuke_alert, 601, nullptr, 300, 166},
	{wind_file_question, 601, nullptr, 700, 146},
	{wind_file_dialog, 613, nullptr, 561, 474},
	{wind_file_dialog_2, 76, nullptr, 330, 474},
};

// Half the free room, rounded half away from zero, in whole UI units, never negative.
static float centre_offset(int px, float units)
{
	float v = (px - ui_scale() * units) * 0.5f;
	int r = v < 0 ? int(v - 0.5f) : int(v + 0.5f);
	int off = int(r / ui_scale());
	return off < 0 ? 0.0f : float(off);
}

void VIDARU_startwind(int code)
{
	plot_init_lights = 1;
	mouse_help_per_wind(code);
	OGL_viewport(2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 0);

	mnw.wind_dx = float(mnw.wind_px_dx);
	mnw.wind_dy = float(mnw.wind_px_dy);
	mnw.modal = 0;
	for (const wind_layout& w : wind_layouts) {
		if (w.code != code) continue;
		stls.wind_title = w.title ? w.title : stls.str_table[w.title_index];
		mnw.wind_dx = w.dx;
		mnw.wind_dy = w.dy;
		mnw.modal = 1;
	}

	BTN_unfocus_any();
	mnw.menu_open = -1;
	mnw.crnt_wind = code;
	mnw.last_wind = code;

	mnw.wind_off_x = centre_offset(mnw.wind_px_dx, mnw.wind_dx);
	mnw.wind_off_y = centre_offset(mnw.wind_px_dy, mnw.wind_dy);

	mnw.mouse_held = 0;
	mnw.mouse_down = 0;
	mnw.mouse_wheel = 0;
	mnw_frame.drawn.pending = 1;
	mnw_frame.dialog_due = 1;

	// No stale pop-up rectangle may catch clicks in the new window.
	if (menu_count() > menu_popup_list) {
		menu_struct& m = menu[menu_popup_list];
		m.x1 = m.y1 = m.x2 = m.y2 = -1;
	}
}

//---------------------------------------------------------------------------
// Tooltip and cursor

void mouse_help_per_wind(int code)
{
	float now = xtim.act_time;

	if (!stls.help_str.empty() && now > mnw.mouse_move_time + 1.0f) {
		int h = int(stls.help_str.size() / 50) * 10 + 20;
		if (h < 60) h = 60;
		if (h > 300) h = 300;
		float x = 10 - mnw.wind_off_x;
		if (!(x > mnw.mouse_x - 415)) {
			float right = mnw.wind_px_dx - 10 - mnw.wind_off_x - 400;
			x = right < mnw.mouse_x - 415 ? right : mnw.mouse_x - 415;
		}
		float y = 10 - mnw.wind_off_y;
		if (!(y > mnw.mouse_y + 15)) {
			float top = mnw.wind_px_dy - 20 - mnw.wind_off_y - h;
			y = top < mnw.mouse_y + 15 ? top : mnw.mouse_y + 15;
		}
		BTN_frame2(14, x - 10, y - 10, 420, float(h + 20), "");
		OGL_string(47, x + 3, y + h - 10, stls.help_str, 394, 100, 0);
	}
	stls.help_str.clear();

	if (now > mnw.mouse_move_time + 10.0f && mnw.crnt_wind == wind_main) mnw.cursor_type = 2;
	if (code >= wind_livery && code <= wind_file_dialog_2) mnw.cursor_type = 0;

	if (mnw.cursor_type <= 1 && !mnw_frame.os_cursor_showing) {
		PLT_show_cursor(1);
		mnw_frame.os_cursor_showing = 1;
	}
	if (mnw.cursor_type >= 2 && mnw_frame.os_cursor_showing) {
		PLT_show_cursor(0);
		mnw_frame.os_cursor_showing = 0;
	}
	if (mnw.cursor_type == 1)
		mnw_frame.cursor_was_plugin = 1;
	else if (mnw_frame.cursor_was_plugin) {
		PLT_arrow_cursor();
		mnw_frame.cursor_was_plugin = 0;
	}

	if (mnw.cursor_type > 2) {
		static const int cells[][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}, {2, 1}, {3, 1},
		                               {2, 0}, {3, 0}, {4, 1}, {4, 0}, {-1, 1}, {-1, 0}};
		int t = mnw.cursor_type > 14 ? 13 : mnw.cursor_type;
		int a = cells[t - 3][0], b = cells[t - 3][1];
		if ((t == 11 || t == 12) && mnw.mouse_held) a = 5;
		float u = (200 + 32 * a) / 512.0f, v = (293 + 32 * b) / 512.0f, d = 30 / 512.0f;
		float x = mnw.mouse_x, y = mnw.mouse_y;
		OGL_2dquad(388, 49, 1.0f, x - 15, y - 15, u, v, x - 15, y + 15, u, v + d, x + 15, y + 15,
		           u + d, v + d, x + 15, y - 15, u + d, v, 1, 5);
	}
}

//---------------------------------------------------------------------------
// Clicks

// A top-level title, or a submenu of the open menu, under the mouse; -1 none.
static int menu_title_under_mouse()
{
	int n = menu_count() < menu_popup_list ? menu_count() : menu_popup_list;
	for (int i = 0; i < n; ++i) {
		const menu_struct& m = menu[i];
		if (m.parent != -1 && m.parent != mnw.menu_open) continue;
		if (in_rect(mnw.mouse_x, mnw.mouse_y, m.x1, m.y1, m.x2, m.y2)) return i;
	}
	return -1;
}

// Chooses the item of the open menu under the mouse, or closes the menu.
static void click_menu_item()
{
	if (mnw.menu_open < 0 || mnw.menu_open >= menu_count()) {
		mnw.menu_open = -1;
		return;
	}
	const menu_struct& m = menu[mnw.menu_open];
	for (size_t i = 0; i < m.items.size(); ++i) {
		const item_struct& it = m.items[i];
		if (it.text.empty() || it.text[0] == '-' || it.text[0] == '=') continue;
		if (!in_rect(mnw.mouse_x, mnw.mouse_y, it.x1, it.y1, it.x2, it.y2)) continue;
		if (mnw.menu_open == menu_popup_list) {
			popup_menu_select = int(i);
			select_popup_code = active_popup_code;
			active_popup_code = 0;
		} else {
			if (APP_handlemenu) APP_handlemenu(it.code);
		}
		mnw.menu_open = -1;
		mnw.mouse_down = 0;
		return;
	}
	mnw.menu_open = -1;
}

void VIDARU_handleclick(int force)
{
	float mx = mnw.mouse_x, my = mnw.mouse_y, w = mnw.wind_dx, h = mnw.wind_dy;
	if (mnw.crnt_wind == wind_main) {
		int hit = menu_title_under_mouse();
		if (hit >= 0) {
			mnw.menu_open = (mnw.menu_open == hit) ? -1 : hit;
			mnw.mouse_down = 0;
			return;
		}
	} else if (closable(mnw.crnt_wind)) {
		bool top = h - 20 <= my && my <= h;
		bool left_box = top && 0 <= mx && mx <= 25;
		bool right_box = top && w - 25 <= mx && mx <= w;
		if (left_box || right_box || force) {
			BTN_zap_boxes(1);
			OGL_sbuff();  // the pressed boxes show before the dialog goes
			return_hit = 0;
			VIDARU_startwind(wind_main);
			return;
		}
	}
	click_menu_item();
}

//---------------------------------------------------------------------------
// Events

bool APL_handlewin(const PLT_event_record& ev, bool may_wait)
{
	const bool key = ev.what == plt_key_down || ev.what == plt_key_up || ev.what == plt_auto_key;
	if (!key && may_wait && BTN_keys_waiting()) return false;
	if (key && !keys.handle_key_raw(ev.what, ev.message, ev.modifiers, may_wait)) return false;
	switch (ev.what) {
	case plt_key_down:
		mnw.key_event = 1;
		mnw.key_held = 1;
		break;
	case plt_key_up:
		mnw.key_held = 0;
		break;
	case plt_auto_key:
		mnw.key_event = 1;
		break;
	case plt_mouse_down:
		// The pointer state can lag behind the click: take the event's place.
		set_mouse_from_pixels(ev.where_h, ev.where_v);
		mnw.mouse_down = 1;
		VIDARU_handleclick(0);
		break;
	case plt_mouse_up:
		mnw.mouse_up = 1;
		break;
	case plt_update_evt:
		VIDARU_startwind(mnw.crnt_wind);
		break;
	case plt_wheel_evt:
		mnw.mouse_wheel += ev.message;
		break;
	case plt_quit_evt:
		// A close request is never lost: the program quits as EXIT does, and
		// the dialogs up now or on the way out end unanswered (end_dialogs_on_quit).
		app_done = 1;
		break;
	default:
		break;
	}
	return true;
}

// Errors posted by other threads, then each kind of texture-load failure
// once; only in the main window, so that no dialog is interrupted.
static void report_posted_errors()
{
	if (mnw.crnt_wind != wind_main) return;
	THREAD_check_exception(1);
	if (mnw.crnt_wind != wind_main) return;
	static const char* const see_log = "Please see the log.txt file for a detailed list of missing files.";
	if (tman.has_scene_load_fail()) {
		__VIDARU_alert(0, "Some scenery textures could not be loaded.",
		               "This may be an installation problem or you may have a damaged add-on scenery package.",
		               see_log, "", t_alert, "DOvuvod/GenC/hl_mnw", 1544);
		tman.mute_scene_load_fail();
	}
	if (tman.has_plane_load_fail()) {
		__VIDARU_alert(0, "Some textures for the aircraft you selected could not be loaded.",
		               "This may be an installation problem or you may have a damaged add-on aircraft package.",
		               see_log, "", t_alert, "DOvuvod/GenC/hl_mnw", 1545);
		tman.mute_plane_load_fail();
	}
	if (tman.has_instl_load_fail()) {
		__VIDARU_alert(0, "Some textures could not be loaded.",
		               "This may be an installation problem.  Run the installer/updater again to get these missing textures.",
		               see_log, "", t_alert, "DOvuvod/GenC/hl_mnw", 1546);
		tman.mute_instl_load_fail();
	}
}

// On the way out no dialog waits for an answer: it ends as its closing box,
// its cancel or its OK would, and the loop of its caller returns.
static void end_dialogs_on_quit()
{
	if (!app_done || !mnw.modal) return;
	return_hit = 0;
	VIDARU_startwind(wind_main);
}

// Moving over another top-level title while a menu is open switches to it.
static void menu_hover()
{
	if (mnw.menu_open < 0) return;
	for (int i = 0; i < menu_count(); ++i) {
		const menu_struct& m = menu[i];
		if (m.parent != -1 || i == mnw.menu_open) continue;
		if (in_rect(mnw.mouse_x, mnw.mouse_y, m.x1, m.y1, m.x2, m.y2)) VIDARU_handleclick(0);
	}
}

// A wait behind a widget's keys ends at the next drawn frame; an event held back longer than
// this is held by a fault, and would hold back everything after it for good.
static const int frames_an_event_may_wait = 3;

// The frame's events in order, until one waits for the next frame; whether any came.
static bool pump_events(int sleep_ticks)
{
	// The count is of frames the event handed back has waited: none has when none was handed
	// back, or it was dropped (PLT_flush_events) or taken by another reader.
	if (!PLT_event_handed_back()) mnw_frame.held_back = 0;
	PLT_event_record ev;
	bool routed = false;
	while (PLT_get_next_event(sleep_ticks, &ev)) {
		const bool first = !routed;
		routed = true;
		sleep_ticks = 0;  // sleep once a frame at most
		const bool may_wait = !first || mnw_frame.held_back < frames_an_event_may_wait;
		if (!APL_handlewin(ev, may_wait)) {
			PLT_put_back_event(ev);  // it and all after it, in order, next frame
			mnw_frame.held_back = first ? mnw_frame.held_back + 1 : 1;
			return true;
		}
	}
	return routed;
}

void VIDARU_redraw_within(float seconds)
{
	float at = xtim.act_time + (seconds > 0 ? seconds : 0);
	float& wake = mnw_frame.drawn.wake;
	if (wake < 0 || at < wake) wake = at;
}

int VIDARU_draw_due()
{
	return mnw.modal ? mnw_frame.dialog_due : 1;
}

int VIDARU_skip_frame()
{
	if (VIDARU_draw_due()) return 0;
	VIDARU_event_proc();
	return 1;
}

// Whether the current window must be drawn; routed: events came this frame.
static bool frame_needed(bool routed)
{
	if (!APP_frame_wanted) return true;
	// Asked first and every frame: the hook carries the application's own work.
	bool app_wants = !mnw.modal && APP_frame_wanted() != 0;
	if (app_wants || routed || mnw_frame.drawn.pending || xtim.first_frame || mnw.mouse_held || mnw.key_held)
		return true;
	if (mnw.mouse_x != mnw_frame.drawn.mouse_x || mnw.mouse_y != mnw_frame.drawn.mouse_y) return true;
	// The tooltip shows a second after the mouse stops, the cursor hides after ten.
	for (float wait : {1.0f, 10.0f}) {
		float due = mnw.mouse_move_time + wait;
		if (mnw_frame.drawn.time <= due && due < xtim.act_time) return true;
	}
	float wake = mnw_frame.drawn.wake;
	return wake >= 0 && wake <= xtim.act_time;
}

// A frame is about to be drawn with what the loop knows now.
static void note_drawn()
{
	// The focus ring is kept for the widgets of the last drawn frame.
	BTN_begin_focus_ring();
	mnw_frame.drawn.pending = 0;
	mnw_frame.drawn.mouse_x = mnw.mouse_x;
	mnw_frame.drawn.mouse_y = mnw.mouse_y;
	mnw_frame.drawn.time = xtim.act_time;
	mnw_frame.drawn.wake = -1;
}

void VIDARU_event_proc()
{
	xtim.profile_chart("init", 0);
	// A modal window's loop drew its frame before this call when it was due.
	const bool dialog_drew = mnw.modal && mnw_frame.dialog_due;
	return_hit = escape_hit = delete_hit = 0;
	mnw.mouse_down = mnw.mouse_up = mnw.key_event = 0;

	if (mnw.crnt_wind == wind_none) mnw.crnt_wind = wind_main;
	if (!mnw_frame.win_started) {
		mnw_frame.win_started = 1;
		VIDARU_startwind(mnw.crnt_wind);
	}
	xtim.profile_chart("startwin", 0);

	int sleep_ticks = stg.use_max_cpu ? 0 : 1;
	if (mnw.crnt_wind == wind_alert) sleep_ticks = 10;
	mnw_frame.pump_sleep_ticks = sleep_ticks;

	int h, v;
	PLT_get_mouse(&h, &v);
	set_mouse_from_pixels(h, v);
	mnw.wind_under_mouse = mnw.last_wind;

	const bool routed = pump_events(sleep_ticks);
	end_dialogs_on_quit();
	xtim.profile_chart("event", 0);
	xtim.profile_chart("netlist", 0);

	report_posted_errors();

	xtim.xtim_update();
	keys.run_repeat_keys();
	mnw.cursor_type = 0;
	menu_hover();
	xtim.profile_chart("menu", 0);
	// The main window draws now when needed; a modal window shows what its
	// loop drew, and is told whether to draw again after this call.
	bool draw;
	if (mnw.modal) {
		draw = dialog_drew;
		mnw_frame.dialog_due = frame_needed(routed);
		if (mnw_frame.dialog_due) note_drawn();
	} else {
		draw = frame_needed(routed);
		if (draw) note_drawn();
	}

	// Nothing new starts on the way out: a dialog just ended there may sit
	// inside the application's own frame, halfway through its work.
	const bool main_frame = draw && !mnw.modal;
	const double cpu_before = main_frame ? PLT_process_cpu_seconds() : 0;
	if (main_frame && !app_done) {
		if (APP_update) APP_update();
		xtim.first_frame = 0;
	}
	if (draw) {
		mouse_help_per_wind(mnw.crnt_wind);
		standard_gui();
		if (!qtim.mov_per_frame()) OGL_sbuff();
		VIDARU_drawn_frames++;
	}
	// The swap waits for a software renderer's threads: their work counts.
	if (main_frame) VIDARU_frame_cpu_seconds = float(PLT_process_cpu_seconds() - cpu_before);

	xtim.profile_chart("sbuff", 0);
	xtim.frame_count++;
	xtim.profile_chart("oglwork", 0);
	xtim.profile_chart("finish", 1);
}
