// Window codes, click routing and event routing, without a display.
#include <gtest/gtest.h>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "GenC/hl_mnw.h"
#include "GenC/hl_menu.h"
#include "OOPS_cpp/tman.h"
#include "OOPS_cpp/xtim.h"
#include "platform/events.h"
#include "Thread/hl_thread.h"
#include "support/alert_capture.h"
#include "support/gl_recorder.h"
#include "support/placeholder_atlases.h"

#include <SDL.h>

#include <functional>
#include <thread>

namespace {

// A 1024 x 768 window with the main screen current; OpenGL goes to the recorder, the atlases
// are placeholders and alerts are recorded: a test that expects none fails on one.
class Routing : public ::testing::Test {
protected:
	// Members are built before SetUp and destroyed after TearDown, so OpenGL calls made in SetUp
	// are already recorded and TearDown can still read the alerts.
	gl_recorder gl;
	AlertCapture alerts;
	void SetUp() override
	{
		load_placeholder_atlases();
		// The whole block is reset first, so the size and scale must be set after it, and the
		// window started last: its centring is computed from that size.
		mnw = mnw_struct();
		mnw.wind_px_dx = 1024;
		mnw.wind_px_dy = 768;
		mnw.ui_scale = 1.0f;
		stls.wind_title = "before";
		// Tests start with an empty menu table, so click routing has to work without one. Tests
		// that need menus size the table themselves.
		menu.clear();
		app_done = return_hit = escape_hit = delete_hit = 0;
		VIDARU_reset_screens();
		VIDARU_startwind(wind_main);
	}
	void TearDown() override
	{
		// A test that expects an alert must check it and then clear the list, or it fails here.
		for (const captured_alert& a : alerts.alerts)
			ADD_FAILURE() << "unexpected alert: " << a.s1 << " | " << a.s2 << " | " << a.s3 << " (" << a.file
						  << " line " << a.line << ")";
		menu.clear();
		app_done = 0;
	}
	// A record as the platform makes it; positions in window pixels, y down.
	static PLT_event_record event(int what, int h = 0, int v = 0, int32_t message = 0)
	{
		PLT_event_record e = {};
		e.what = what;
		e.where_h = h;
		e.where_v = v;
		e.message = message;
		return e;
	}
	// A click at a point of the current dialog (UI units, y up).
	void click_at(float x, float y)
	{
		// Undoes the conversion the event handler makes. In Prefs (offsets 212, 194) the point (5,
		// 375) becomes h = 217 and v = 768 - 569 = 199. The 768 is the window height from SetUp,
		// so a test using this must keep that height.
		int h = int(x + mnw.wind_off_x), v = int(768 - (y + mnw.wind_off_y));
		APL_handlewin(event(plt_mouse_down, h, v));
	}
	// Opens a dialog and clicks relative to its top-left or top-right corner.
	void click_near_top_corner(int code, float x, float y, bool right)
	{
		VIDARU_startwind(code);
		// From the right corner x is normally negative: -5 in a dialog 600 wide is x = 595.
		// Likewise y = -5 is 5 below the top edge.
		click_at(right ? mnw.wind_dx + x : x, mnw.wind_dy + y);
	}
};

struct wind_case {
	int code;
	float dx, dy, off_x, off_y;
	int modal;
	const char* title;
};

TEST_F(Routing, WindowCodesSetSizeCentringAndTitle)
{
	// Offsets centre the dialog: for EULA (1024 - 500) / 2 = 262 and (768 - 300) / 2 = 234. Halves
	// round up: Livery's 231.5 becomes 232. Code -1 is laid out like the main window, filling it
	// and not modal.
	const wind_case cases[] = {
		{wind_eula, 500, 300, 262, 234, 1, "EULA"},
		{wind_prefs, 600, 380, 212, 194, 1, "Prefs"},
		{wind_livery, 561, 474, 232, 147, 1, "Livery"},
		{wind_alert, 420, 250, 302, 259, 1, ""},
		{wind_file_question, 700, 146, 162, 311, 1, ""},
		{wind_file_dialog_2, 330, 474, 347, 147, 1, ""},
		{wind_main, 1024, 768, 0, 0, 0, ""},  // the title stays as it was
		{-1, 1024, 768, 0, 0, 0, ""},
	};
	// The order of the rows matters for the titles: the two last rows expect an empty one only
	// because the file dialog before them has emptied it.
	for (const wind_case& c : cases) {
		VIDARU_startwind(c.code);
		EXPECT_EQ(mnw.crnt_wind, c.code);
		EXPECT_EQ(mnw.last_wind, c.code);
		EXPECT_FLOAT_EQ(mnw.wind_dx, c.dx) << c.code;
		EXPECT_FLOAT_EQ(mnw.wind_dy, c.dy) << c.code;
		EXPECT_FLOAT_EQ(mnw.wind_off_x, c.off_x) << c.code;
		EXPECT_FLOAT_EQ(mnw.wind_off_y, c.off_y) << c.code;
		EXPECT_EQ(mnw.modal, c.modal) << c.code;
		EXPECT_EQ(stls.wind_title, c.title) << c.code;
	}
}

TEST_F(Routing, ADialogLargerThanTheWindowSitsAtTheOrigin)
{
	// Centring 600 units in 500 would give -50; the offset stops at 0, which keeps the dialog's
	// left side in view.
	mnw.wind_px_dx = 500;
	VIDARU_startwind(wind_prefs);
	EXPECT_FLOAT_EQ(mnw.wind_off_x, 0);
}

TEST_F(Routing, OpeningAWindowClearsMouseFlagsMenuAndStalePopup)
{
	// SetUp emptied the table, so it has to be sized before the pop-up's entry can be written. The
	// mouse, menu and pop-up values below are all nonzero leftovers that opening a window must
	// wipe.
	menu.resize(menu_table_size);
	menu[menu_popup_list].x1 = 10;
	menu[menu_popup_list].x2 = 20;
	mnw.mouse_down = mnw.mouse_held = 1;
	mnw.mouse_wheel = 7;
	mnw.menu_open = 3;
	VIDARU_startwind(wind_eula);
	EXPECT_EQ(mnw.mouse_down, 0);
	EXPECT_EQ(mnw.mouse_held, 0);
	EXPECT_EQ(mnw.mouse_wheel, 0);
	EXPECT_EQ(mnw.menu_open, -1);
	EXPECT_EQ(menu[menu_popup_list].x1, -1);
	EXPECT_EQ(menu[menu_popup_list].x2, -1);
	EXPECT_EQ(plot_init_lights, 1);
}

TEST_F(Routing, CornerBoxesCloseDialogsButNotAlertsOrFileQuestions)
{
	struct {
		int code;
		float x, y;  // relative to the dialog's top corners
		bool right;
		int after;
	} cases[] = {
		{wind_prefs, 5, -5, false, wind_main},
		{wind_prefs, -5, -5, true, wind_main},
		{wind_eula, 25, 0, false, wind_main},
		{wind_about, 5, -5, false, wind_main},
		{wind_eula, 30, -5, false, wind_eula},   // right of the box
		{wind_eula, 5, -25, false, wind_eula},   // below the box
		{wind_alert, 5, -5, false, wind_alert},
		{wind_file_question, 5, -5, false, wind_file_question},
	};
	// The table mixes hits, near misses and the two dialogs that have to be answered; for those a
	// click in the corner leaves the window current.
	for (const auto& c : cases) {
		click_near_top_corner(c.code, c.x, c.y, c.right);
		EXPECT_EQ(mnw.crnt_wind, c.after) << c.code << " at " << c.x << "," << c.y;
	}
}

TEST_F(Routing, CloseBoxesAre25WideAnd20HighAtBothTopCorners)
{
	// The edges belong to the box: from the left corner x = 0 to 25 and y = -20 to 0 close the
	// dialog, while -1, 26, -21 and 1 do not. From the right corner x runs from -25 to 0.
	struct {
		int code;
		float x, y;  // relative to the dialog's top-left or top-right corner
		bool right;
		bool closes;
	} cases[] = {
		{wind_prefs, 0, 0, false, true},
		{wind_prefs, 0, -20, false, true},
		{wind_prefs, 0, -21, false, false},
		{wind_prefs, 25, -20, false, true},
		{wind_prefs, 26, -10, false, false},
		{wind_prefs, -1, -10, false, false},
		{wind_prefs, 10, 1, false, false},
		{wind_prefs, 0, -20, true, true},
		{wind_prefs, -25, -20, true, true},
		{wind_prefs, -25, -21, true, false},
		{wind_prefs, -26, -10, true, false},
		{wind_prefs, 1, -10, true, false},
		{wind_prefs, -10, 1, true, false},
		{wind_eula, 12, -20, false, true},
		{wind_eula, 12, -21, false, false},
		{wind_eula, -12, -20, true, true},
		{wind_eula, -12, -21, true, false},
		{wind_about, 12, -20, false, true},
		{wind_about, 12, -21, false, false},
	};
	for (const auto& c : cases) {
		click_near_top_corner(c.code, c.x, c.y, c.right);
		EXPECT_EQ(mnw.crnt_wind, c.closes ? wind_main : c.code)
			<< c.code << " at " << c.x << "," << c.y << (c.right ? " from the right" : " from the left");
	}
}

TEST_F(Routing, ClosingConsumesTheClickAndReturn)
{
	VIDARU_startwind(wind_prefs);
	// Set beforehand to show that closing clears it; otherwise the main window would receive a
	// Return meant for the dialog.
	return_hit = 1;
	click_at(5, mnw.wind_dy - 5);
	EXPECT_EQ(mnw.crnt_wind, wind_main);
	EXPECT_EQ(mnw.mouse_down, 0);
	EXPECT_EQ(return_hit, 0);
}

TEST_F(Routing, ForceClosesAClosableDialogOnly)
{
	VIDARU_startwind(wind_eula);
	// The argument 1 closes the dialog with no click at all. An alert ignores it, since it needs
	// an answer.
	VIDARU_handleclick(1);
	EXPECT_EQ(mnw.crnt_wind, wind_main);
	VIDARU_startwind(wind_alert);
	VIDARU_handleclick(1);
	EXPECT_EQ(mnw.crnt_wind, wind_alert);
}

TEST_F(Routing, ReturnClosesADialogAndAnswersTheAlert)
{
	// The message holds the key code from bit 8 up and the character in the low byte: 0x24 and 13
	// give 0x240D.
	const int32_t return_key = (0x24 << 8) | 13;
	VIDARU_startwind(wind_eula);
	APL_handlewin(event(plt_key_down, 0, 0, return_key));
	EXPECT_EQ(mnw.crnt_wind, wind_main);
	EXPECT_EQ(mnw.key_event, 1);
	EXPECT_EQ(mnw.key_held, 1);

	VIDARU_startwind(wind_alert);
	APL_handlewin(event(plt_key_down, 0, 0, return_key));
	EXPECT_EQ(mnw.crnt_wind, wind_alert);
	EXPECT_EQ(return_hit, 1) << "the alert reads it";

	APL_handlewin(event(plt_key_up, 0, 0, return_key));
	EXPECT_EQ(mnw.key_held, 0);
}

TEST_F(Routing, KeyFlagsFollowTheKey)
{
	struct {
		int code;
		int* flag;
	} cases[] = {{0x24, &return_hit}, {0x34, &return_hit}, {0x35, &escape_hit}, {0x33, &delete_hit}, {0x75, &delete_hit}};
	// Several keys share a flag, so the flags are cleared before each row; a leftover from the row
	// before would hide a key that does nothing. The character byte is 0 throughout, which shows
	// that the key code alone decides.
	for (const auto& c : cases) {
		return_hit = escape_hit = delete_hit = 0;
		APL_handlewin(event(plt_key_down, 0, 0, c.code << 8));
		EXPECT_EQ(*c.flag, 1) << c.code;
	}
	return_hit = 0;
	APL_handlewin(event(plt_key_down, 0, 0, 0x4C << 8));
	EXPECT_EQ(return_hit, 0) << "the keypad's Enter is not Return";
	escape_hit = 0;
	APL_handlewin(event(plt_key_up, 0, 0, 0x35 << 8));
	EXPECT_EQ(escape_hit, 0) << "a key-up sets no flag";
}

TEST_F(Routing, MouseDownTakesThePlaceOfTheEventInDialogUnits)
{
	VIDARU_startwind(wind_file_question);  // offsets 162, 311
	// A place far from the click, so the values checked below can only have come from the event.
	mnw.mouse_x = mnw.mouse_y = -100;
	// Across, 262 - 162 = 100. Down, the event's v is 407, so y = 768 - 407 - 311 = 50.
	APL_handlewin(event(plt_mouse_down, 262, 768 - 361));
	EXPECT_FLOAT_EQ(mnw.mouse_x, 100);
	EXPECT_FLOAT_EQ(mnw.mouse_y, 50);
	EXPECT_EQ(mnw.mouse_down, 1) << "no menu took the click";
}

TEST_F(Routing, WheelAddsUntilConsumed)
{
	// The message carries the signed step. Steps that arrive between two frames add up, here 2 - 5
	// = -3, so none is lost.
	APL_handlewin(event(plt_wheel_evt, 0, 0, 2));
	APL_handlewin(event(plt_wheel_evt, 0, 0, -5));
	EXPECT_EQ(mnw.mouse_wheel, -3);
}

TEST_F(Routing, AClosingRequestEndsTheRunFromEveryWindow)
{
	for (int code : {wind_main, wind_eula, wind_prefs, wind_alert, wind_file_question}) {
		VIDARU_startwind(code);
		// Cleared for each window, or the first request would satisfy all the later checks.
		app_done = 0;
		APL_handlewin(event(plt_quit_evt));
		EXPECT_EQ(app_done, 1) << code;
	}
}

// Two titles and a pop-up list with a separator.
class MenuClicks : public Routing {
protected:
	void SetUp() override
	{
		// The base SetUp empties the menu table, so the menus must be filled in after it.
		Routing::SetUp();
		// The pop-up list is an entry of the same table, so the table needs its full size even for
		// two titles.
		menu.resize(menu_table_size);
		for (menu_struct& m : menu) {
			m.parent = -1;
			m.x1 = m.y1 = m.x2 = m.y2 = 0;
		}
		// The boxes are set by hand instead of laid out from text widths, so the clicks below can
		// use fixed numbers. The titles leave a gap from x = 50 to 60.
		set_box(menu[0], 0, 750, 50, 768);
		set_box(menu[1], 60, 750, 110, 768);
		menu[0].items = {item(1, "Open", 0, 730, 100, 740), item(2, "-", 0, 720, 100, 730),
		                 item(3, "Quit", 0, 710, 100, 720)};
		menu[menu_popup_list].items = {item(0, "Linux", 300, 300, 400, 312), item(0, "=Title", 300, 312, 400, 324)};
	}
	static void set_box(menu_struct& m, int x1, int y1, int x2, int y2)
	{
		m.x1 = int16_t(x1);
		m.y1 = int16_t(y1);
		m.x2 = int16_t(x2);
		m.y2 = int16_t(y2);
	}
	static item_struct item(int code, const char* text, int x1, int y1, int x2, int y2)
	{
		item_struct it;
		it.text = text;
		it.code = code;
		it.coded = 0;
		it.x1 = int16_t(x1);
		it.y1 = int16_t(y1);
		it.x2 = int16_t(x2);
		it.y2 = int16_t(y2);
		return it;
	}
	void click(float x, float y)
	{
		// Sets the mouse state directly and skips the event conversion. That is enough here
		// because the main window's offsets are 0.
		mnw.mouse_x = x;
		mnw.mouse_y = y;
		mnw.mouse_down = 1;
		VIDARU_handleclick(0);
	}
};

TEST_F(MenuClicks, ATitleOpensAndASecondClickClosesIt)
{
	click(20, 760);
	EXPECT_EQ(mnw.menu_open, 0);
	EXPECT_EQ(mnw.mouse_down, 0);
	// The same title again: the open menu closes instead of being opened anew.
	click(20, 760);
	EXPECT_EQ(mnw.menu_open, -1);
	click(80, 760);
	EXPECT_EQ(mnw.menu_open, 1);
}

TEST_F(MenuClicks, AClickOutsideEveryTitleLeavesTheClickToWidgets)
{
	click(500, 400);
	EXPECT_EQ(mnw.menu_open, -1);
	// The click stays set when no menu takes it; this is how widgets drawn later in the frame get
	// to see it.
	EXPECT_EQ(mnw.mouse_down, 1);
}

TEST_F(MenuClicks, ASeparatorClosesTheMenuWithoutAChoice)
{
	click(20, 760);
	// (50, 725) lies in the separator, which spans y = 720 to 730. The menu closes, but the click
	// is not consumed, unlike a click on a title.
	click(50, 725);
	EXPECT_EQ(mnw.menu_open, -1);
	EXPECT_EQ(mnw.mouse_down, 1);
}

TEST_F(MenuClicks, ThePopupListHandsTheChoiceBack)
{
	// Whoever opens the list leaves its own code in active_popup_code. A choice moves that code to
	// select_popup_code and puts the item's index in popup_menu_select, so the opener can tell
	// that the answer is its own. Clearing the active code ends the exchange.
	mnw.menu_open = menu_popup_list;
	active_popup_code = 42;
	click(350, 305);
	EXPECT_EQ(popup_menu_select, 0);
	EXPECT_EQ(select_popup_code, 42);
	EXPECT_EQ(active_popup_code, 0);
	EXPECT_EQ(mnw.menu_open, -1);
	EXPECT_EQ(mnw.mouse_down, 0);

	mnw.menu_open = menu_popup_list;
	active_popup_code = 7;
	// The first half left 42 here; without the reset the check for "no choice" would fail.
	select_popup_code = 0;
	click(350, 318);  // "=" items cannot be chosen
	EXPECT_EQ(select_popup_code, 0);
	EXPECT_EQ(mnw.menu_open, -1);
}

// Whole frames without a window: OpenGL goes to the recorder.
class Frames : public Routing {
protected:
	// Derived fixtures inherit this, so it runs once for each suite built on Frames and
	// THREAD_init has to stand repeated calls within one process.
	static void SetUpTestSuite() { THREAD_init(); }  // the loop drains the error queues
};

TEST_F(Frames, TheFirstFrameStartsTheMainWindowAndCountsFrames)
{
	// No window started yet: the first frame has to start the main one itself.
	mnw.crnt_wind = -1;
	// The counter runs on through all tests of the program, so only the difference is compared.
	int before = xtim.frame_count;
	VIDARU_event_proc();
	VIDARU_event_proc();
	EXPECT_EQ(mnw.crnt_wind, wind_main);
	EXPECT_EQ(xtim.frame_count, before + 2);
	EXPECT_EQ(xtim.first_frame, 0) << "the application's frame ran";
}

TEST_F(Frames, EachTextureFailureIsReportedOnceInTheMainWindowOnly)
{
	// 1 stands for a failure not yet reported and 2 for one already reported. A frame under a
	// dialog leaves the 1 alone, so the notice is delayed, not dropped.
	tman.instl_load_fail = 1;
	VIDARU_startwind(wind_prefs);
	VIDARU_event_proc();
	EXPECT_TRUE(alerts.alerts.empty()) << "no notice over a dialog";

	VIDARU_startwind(wind_main);
	VIDARU_event_proc();
	// A second frame, to show that the state 2 keeps the notice from coming again.
	VIDARU_event_proc();
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s1, "Some textures could not be loaded.");
	EXPECT_EQ(alerts.alerts[0].line, 1546);
	EXPECT_EQ(alerts.alerts[0].type, t_alert);
	EXPECT_EQ(tman.instl_load_fail, 2);
	tman.instl_load_fail = 0;
	alerts.alerts.clear();  // the one expected
}

TEST_F(Frames, ARecordPostedFromAnotherThreadWaitsForTheMainWindow)
{
	// The join makes sure the record is queued before the first frame. Frames under a dialog must
	// leave it in the queue; the first main-window frame takes it out and raises it as an alert.
	std::thread([] {
		THREAD_send_exception(exce_class("from a worker", "", "", "", "DOvuvod/w", 3, t_alert));
	}).join();
	for (int code : {wind_eula, wind_prefs, wind_about, wind_alert}) {
		VIDARU_startwind(code);
		VIDARU_event_proc();
		EXPECT_TRUE(alerts.alerts.empty()) << "not over dialog " << code;
	}
	VIDARU_startwind(wind_main);
	VIDARU_event_proc();
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s1, "from a worker");
	alerts.alerts.clear();  // the one expected
}

// The wait is read where it reaches the system's event queue, and where the
// loop keeps it.
TEST_F(Frames, ThePumpWaitsATickNoneWithMaxCpuTenUnderAnAlert)
{
	// Normally the wait is 1 tick, or 0 with use_max_cpu. An alert waits 10 whatever that setting
	// says; wind_nuke_alert and wind_file_question follow the normal rule.
	const struct {
		int use_max_cpu, code, ticks;
	} cases[] = {
		{0, wind_main, 1},     {1, wind_main, 0},        {0, wind_prefs, 1}, {1, wind_prefs, 0},
		{0, wind_alert, 10},   {1, wind_alert, 10},      {0, wind_nuke_alert, 1},
		{1, wind_file_question, 0},
	};
	for (const auto& c : cases) {
		stg.use_max_cpu = c.use_max_cpu;
		VIDARU_startwind(c.code);
		VIDARU_event_proc();
		EXPECT_EQ(PLT_last_event_wait(), c.ticks) << "use_max_cpu " << c.use_max_cpu << " window " << c.code;
		EXPECT_EQ(mnw_frame.pump_sleep_ticks, c.ticks) << "use_max_cpu " << c.use_max_cpu << " window " << c.code;
	}
	// stg is shared by all tests, and a leftover 1 would change the waits of later frames.
	stg.use_max_cpu = 0;
}

TEST_F(Frames, OnTheWayOutEveryDialogEndsAtItsNextFrame)
{
	for (int code : {wind_eula, wind_prefs, wind_about, wind_alert, wind_nuke_alert, wind_file_question,
	                 wind_file_dialog}) {
		// Each dialog gets two frames: one with app_done at 0, which it must survive, and one with
		// it at 1, which must bring back the main window.
		VIDARU_startwind(code);
		VIDARU_event_proc();
		EXPECT_EQ(mnw.crnt_wind, code) << "a dialog waits while the program runs on";
		app_done = 1;
		return_hit = 1;
		// A probe: the application's frame sets first_frame to 0, so a 1 afterwards shows that it
		// did not run.
		xtim.first_frame = 1;
		VIDARU_event_proc();
		EXPECT_EQ(mnw.crnt_wind, wind_main) << code;
		EXPECT_EQ(mnw.modal, 0) << code;
		EXPECT_EQ(xtim.first_frame, 1) << "no application frame on the way out";
		app_done = 0;
	}
}

TEST_F(Frames, FrameFlagsLastOneFrame)
{
	// All flags are raised before the frame and must be gone after it. Code that reads them has to
	// do so within the same frame, as a later one finds 0.
	return_hit = escape_hit = delete_hit = 1;
	mnw.mouse_down = mnw.mouse_up = mnw.key_event = 1;
	stls.help_str = "a tooltip";
	VIDARU_event_proc();
	EXPECT_EQ(return_hit + escape_hit + delete_hit, 0);
	EXPECT_EQ(mnw.mouse_down + mnw.mouse_up + mnw.key_event, 0);
	EXPECT_TRUE(stls.help_str.empty());
}

// With the application's hook set, the main window is drawn only in frames
// where something can have changed; events come through the real pump.
class Redraw : public Frames {
protected:
	// Static so that the hook and the table's actions, lambdas without captures, can reach it.
	static int wanted;
	void SetUp() override
	{
		Frames::SetUp();
		// SDL's event queue works without a window; pushed events then pass through the same pump
		// as real ones.
		SDL_InitSubSystem(SDL_INIT_EVENTS);
		wanted = 0;
		// The mouse rested long ago: the tooltip's and the cursor's deadlines are behind, wherever
		// the program's clock stands when the test runs.
		mnw.mouse_move_time = xtim.act_time - 20.0f;
		APP_frame_wanted = [] { return wanted; };
		drawn_in(3);  // the first frames draw
	}
	void TearDown() override
	{
		// The hook is removed before anything else: left in place, it would hold later suites'
		// frames to the redraw rules and to the last value of wanted.
		APP_frame_wanted = nullptr;
		SDL_QuitSubSystem(SDL_INIT_EVENTS);
		Frames::TearDown();
	}
	static long drawn_in(int frames)
	{
		// Counts by difference, since the total runs on from test to test.
		long before = VIDARU_drawn_frames;
		for (int i = 0; i < frames; ++i) VIDARU_event_proc();
		return VIDARU_drawn_frames - before;
	}
	static void push(Uint32 type, Uint8 window_event = 0)
	{
		// Zeroed first, so that the fields not set below have a defined value. The A key is used
		// because it is none of the Return, Escape and Delete keys, whose flags could close a
		// dialog.
		SDL_Event e = {};
		e.type = type;
		if (type == SDL_WINDOWEVENT) e.window.event = window_event;
		if (type == SDL_KEYDOWN || type == SDL_KEYUP) e.key.keysym.scancode = SDL_SCANCODE_A;
		if (type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP) e.button.button = SDL_BUTTON_LEFT;
		if (type == SDL_MOUSEWHEEL) e.wheel.y = 1;
		SDL_PushEvent(&e);
	}
};
int Redraw::wanted = 0;

TEST_F(Redraw, OnlyWhenSomethingCanHaveChanged)
{
	struct {
		const char* change;
		std::function<void()> make;
		long drawn;  // of the next three frames
	} cases[] = {
	    {"nothing", [] {}, 0},
	    {"an expose event", [] { push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED); }, 1},
	    {"a key pressed and let go", [] { push(SDL_KEYDOWN); push(SDL_KEYUP); }, 1},
	    {"a click", [] { push(SDL_MOUSEBUTTONDOWN); push(SDL_MOUSEBUTTONUP); }, 1},
	    {"the wheel", [] { push(SDL_MOUSEWHEEL); }, 1},
	    {"focus gained", [] { push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_GAINED); }, 1},
	    {"a window restarted", [] { VIDARU_startwind(wind_main); }, 1},
	    {"a key held", [] { mnw.key_held = 1; }, 3},
	    {"the mouse button held", [] { mnw.key_held = 0; mnw.mouse_held = 1; }, 3},
	    {"the application's own work", [] { mnw.mouse_held = 0; wanted = 1; }, 3},
	    {"work done", [] { wanted = 0; }, 0},
	    {"a modal window: its start, nothing after", [] { VIDARU_startwind(wind_prefs); }, 2},
	    {"back to the main window", [] { VIDARU_startwind(wind_main); }, 1},
	};
	// Rows run in order and build on each other: a held key stays held until the next row releases
	// it, and "work done" undoes the row before it. Both halves of a key press or a click are
	// queued together and cost one frame. A state that lasts, such as a held button, draws all
	// three.
	for (auto& c : cases) {
		c.make();
		EXPECT_EQ(drawn_in(3), c.drawn) << c.change;
	}
}

TEST_F(Redraw, WhenTheTooltipIsDue)
{
	// The tooltip shows a second after the mouse stopped: one frame then.
	mnw.mouse_move_time = xtim.act_time - 0.9f;
	long drawn = 0;
	// Due in about 0.1 seconds of real time, which the waits inside the frames let pass. The bound
	// of 200 ends the loop if the redraw never comes, and the check below then fails.
	for (int i = 0; i < 200 && drawn == 0; ++i) drawn = drawn_in(1);
	EXPECT_EQ(drawn, 1);
	EXPECT_EQ(drawn_in(3), 0);
}

TEST_F(Redraw, WhenWhatWasDrawnAsksForIt)
{
	// A caret or a pulsing colour asks to be drawn again shortly: one frame then.
	VIDARU_redraw_within(0.05f);
	long drawn = 0;
	for (int i = 0; i < 200 && drawn == 0; ++i) drawn = drawn_in(1);
	EXPECT_EQ(drawn, 1);
	EXPECT_EQ(drawn_in(3), 0);
}

// What a drawn main-window frame cost is kept for the application's pacing;
// a frame not drawn leaves it as it was.
TEST_F(Redraw, TheLastDrawnFrameTellsWhatItCost)
{
	// Cleared first, so a value above 0 proves that the drawn frame wrote it.
	VIDARU_frame_cpu_seconds = 0;
	wanted = 1;
	ASSERT_EQ(drawn_in(1), 1);
	const float cost = VIDARU_frame_cpu_seconds;
	EXPECT_GT(cost, 0);
	EXPECT_LT(cost, 5);
	wanted = 0;
	// No real cost is negative, so finding -1 again shows that the frames not drawn wrote nothing.
	VIDARU_frame_cpu_seconds = -1;
	ASSERT_EQ(drawn_in(3), 0);
	EXPECT_EQ(VIDARU_frame_cpu_seconds, -1);
}

// A modal window's loop, as the dialogs run it: the dialog is drawn only
// when due, and the loop's frame runs at every pass.
class ModalRedraw : public Redraw {
protected:
	long dialog_draws = 0;
	long dialog_drawn_in(int passes)
	{
		long before = dialog_draws;
		for (int i = 0; i < passes; ++i) {
			// The question comes before the frame, as in a dialog's own loop: input is pumped in
			// VIDARU_event_proc, so its effect may show up one pass later. Three passes leave room
			// for that and for a pass that draws nothing.
			if (VIDARU_draw_due()) ++dialog_draws;
			VIDARU_event_proc();
		}
		return dialog_draws - before;
	}
};

TEST_F(ModalRedraw, DrawnWhenInputCameOrWhatItShowsChanged)
{
	struct {
		const char* change;
		std::function<void()> make;
		long drawn;  // dialog frames of the next three passes
	} cases[] = {
	    {"the window opened", [] { VIDARU_startwind(wind_prefs); }, 2},
	    {"nothing", [] {}, 0},
	    {"a key pressed and let go", [] { push(SDL_KEYDOWN); push(SDL_KEYUP); }, 1},
	    {"a click", [] { push(SDL_MOUSEBUTTONDOWN); push(SDL_MOUSEBUTTONUP); }, 1},
	    {"the wheel", [] { push(SDL_MOUSEWHEEL); }, 1},
	    {"an expose event", [] { push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED); }, 1},
	    {"the caret asks for its next look", [] { VIDARU_redraw_within(0); }, 1},
	    {"the application's own work", [] { wanted = 1; }, 0},
	};
	// The rows share one window, opened by the first. The last row shows that the application's
	// hook counts for the main window alone: wanted is 1, yet the dialog is not drawn.
	for (auto& c : cases) {
		c.make();
		EXPECT_EQ(dialog_drawn_in(3), c.drawn) << c.change;
	}
	// Untouched for a long while (the tooltip's and the cursor's times long
	// past): nothing drawn, every pass still a frame.
	mnw.mouse_move_time = xtim.act_time - 100;
	// wanted is still 1 from the table, so the hundred passes also show that it never draws the
	// dialog. The frame count must go on rising, as input is still pumped at each pass.
	long swaps = VIDARU_drawn_frames, frames = xtim.frame_count;
	EXPECT_EQ(dialog_drawn_in(100), 0);
	EXPECT_EQ(VIDARU_drawn_frames, swaps);
	EXPECT_EQ(xtim.frame_count, frames + 100);
}

TEST_F(ModalRedraw, EveryDrawnDialogFrameIsShownAndNoOther)
{
	// The baseline is needed because SetUp has already drawn frames. dialog_draws starts at 0, as
	// GoogleTest builds a new fixture for each test.
	long swaps = VIDARU_drawn_frames;
	VIDARU_startwind(wind_eula);
	dialog_drawn_in(3);
	push(SDL_KEYDOWN);
	push(SDL_KEYUP);
	dialog_drawn_in(3);
	VIDARU_redraw_within(0);
	dialog_drawn_in(3);
	EXPECT_EQ(VIDARU_drawn_frames - swaps, dialog_draws);
	EXPECT_EQ(dialog_draws, 4);  // two at the start, the key, the caret
}

TEST_F(ModalRedraw, ACloseRequestEndsTheWindowAtOnce)
{
	VIDARU_startwind(wind_file_question);
	// Lets the opening draws pass, so the request meets a dialog at rest.
	dialog_drawn_in(5);
	push(SDL_QUIT);
	// A single frame has to read the request from the queue, set app_done and go back to the main
	// window; a dialog's loop thus ends without another pass.
	VIDARU_event_proc();
	EXPECT_EQ(app_done, 1);
	EXPECT_EQ(mnw.crnt_wind, wind_main);
}

TEST(ByteOrder, FlipsInPlace)
{
	uint16_t s = 0x1234;
	// The two functions hand the result back differently: this one returns a pointer to it,
	// EndianFlipLong the value itself. The latter also changes its argument, which the last line
	// checks.
	EXPECT_EQ(*EndianFlipShort(&s), 0x3412);
	uint32_t l = 0x12345678;
	EXPECT_EQ(EndianFlipLong(&l), 0x78563412u);
	EXPECT_EQ(l, 0x78563412u);
}

}  // namespace
