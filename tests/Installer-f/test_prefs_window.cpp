// The preferences window frame by frame: clicks and keys reach its widgets,
// and every change lands at once in the settings and the proxy fields.
#include "GenC/hl_globals.h"
#include "Installer-f/ins_windows.h"
#include "OOPS_cpp/butn.h"
#include "OOPS_cpp/colr.h"
#include "OOPS_cpp/http.h"
#include "OOPS_cpp/tman.h"
#include "TEX/TEX_bind.h"
#include "hl_types.h"
#include "support/alert_capture.h"
#include "support/engine_globals.h"
#include "support/gl_recorder.h"
#include "support/placeholder_atlases.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

extern int active_popup_code, select_popup_code, popup_menu_select;

namespace {

// The dialog "Prefs" (600 x 380 units) as the current window; positions in
// its own units, origin bottom left.
struct PrefsWindow : ::testing::Test {
	gl_recorder rec;
	AlertCapture alerts;

	void SetUp() override
	{
		mnw.wind_px_dx = 1024, mnw.wind_px_dy = 768;
		mnw.wind_dx = 600, mnw.wind_dy = 380;
		mnw.wind_off_x = 212, mnw.wind_off_y = 194;
		mnw.crnt_wind = 2;
		mnw.modal = 1;
		mnw.menu_open = -1;
		mnw.mouse_down = mnw.mouse_held = 0;
		mnw.mouse_x = mnw.mouse_y = -1000;
		ren.global_alpha = 1.0f;
		colr.lites[0] = colr.lites[1] = colr.lites[2] = 1.0f;
		active_popup_code = select_popup_code = popup_menu_select = 0;
		load_placeholder_atlases();
		TEX_reset_bind();
		reset_engine_globals(); // the preferences as the program starts them
		BTN_unfocus_any();
		BTN_begin_focus_ring();
	}
	void TearDown() override
	{
		BTN_unfocus_any();
		BTN_begin_focus_ring();
		mnw.menu_open = -1;
		mnw.crnt_wind = 0;
		mnw.modal = 0;
		http.proxy_host.clear();
		http.proxy_port.clear();
		http.proxy_port_int = 0;
	}

	struct key {
		int ch, vkey;
	};
	// One frame: last frame's keys go to the widget that had the keyboard,
	// the ring is rebuilt, the window is drawn, the click is used up.
	void frame(std::initializer_list<key> keys = {})
	{
		for (const key& k : keys)
			BTN_dispatch_to_focus(k.ch, k.vkey, 8);
		BTN_begin_focus_ring();
		rec.clear();
		prefs_frame();
		mnw.mouse_down = mnw.mouse_held = 0;
	}
	void click(float x, float y)
	{
		mnw.mouse_x = x, mnw.mouse_y = y;
		mnw.mouse_down = mnw.mouse_held = 1;
		frame();
		mnw.mouse_x = mnw.mouse_y = -1000;
	}
	// The pop-up list's item i chosen, as the shell hands it back.
	void choose_popup_item(int i)
	{
		popup_menu_select = i;
		select_popup_code = active_popup_code;
		active_popup_code = 0;
		mnw.menu_open = -1;
		frame();
	}
	void type(const std::string& text)
	{
		for (char c : text)
			frame({{c, c >= 'a' && c <= 'z' ? c - 32 : c}});
		frame();
	}
};

} // namespace

TEST_F(PrefsWindow, PlatformListStoresOneTwoThree)
{
	struct {
		int before, item, after;
	} cases[] = {{1, 1, 2}, {3, 0, 1}, {2, 2, 3}, {3, 1, 2}};
	for (const auto& c : cases) {
		stg.os_choice = c.before;
		frame();
		EXPECT_EQ(stg.os_choice, c.before) << "a frame alone changes nothing";
		click(210, 312);
		ASSERT_EQ(mnw.menu_open, 1519);
		ASSERT_EQ(menu[1519].items.size(), 3u);
		EXPECT_EQ(menu[1519].items[0].text, "Macintosh");
		EXPECT_EQ(menu[1519].items[2].text, "Linux");
		choose_popup_item(c.item);
		EXPECT_EQ(stg.os_choice, c.after) << c.before << " -> item " << c.item;
	}
}

TEST_F(PrefsWindow, CheckBoxesToggleTheirSettings)
{
	struct {
		const char* name;
		float y;
		int* field;
	} cases[] = {
	    {"full speed", 265, &stg.use_max_cpu},
	    {"rename the folder", 230, &stg.rename_folder},
	    {"ask for the folder", 190, &stg.always_ask_dir},
	    {"log actions", 110, &stg.log_actions},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		int start = *c.field;
		click(30, c.y);
		EXPECT_EQ(*c.field, !start);
		click(30, c.y);
		EXPECT_EQ(*c.field, start);
		// The others stay as they were.
		EXPECT_EQ(stg.stream_count, 0);
		EXPECT_EQ(stg.os_choice, 1);
	}
}

TEST_F(PrefsWindow, ManualStreamCountShowsItsFieldWithinOneToFour)
{
	frame();
	EXPECT_EQ(stg.stream_count, 0);
	click(30, 150); // manual on: the field brings 0 into its range
	EXPECT_EQ(stg.stream_count, 1);
	frame();
	EXPECT_EQ(stg.stream_count, 1) << "the box stays ticked";

	struct {
		const char* what;
		float y;
		int after;
	} arrows[] = {{"up", 160, 2}, {"up", 160, 3}, {"up", 160, 4}, {"up at the top", 160, 4},
	              {"down", 140, 3}};
	for (const auto& a : arrows) {
		click(405, a.y);
		EXPECT_EQ(stg.stream_count, a.after) << a.what;
	}
	click(30, 150); // manual off: automatic again
	EXPECT_EQ(stg.stream_count, 0);
	frame();
	EXPECT_EQ(stg.stream_count, 0);
}

TEST_F(PrefsWindow, AStoredStreamCountOutOfRangeIsBroughtIntoIt)
{
	stg.stream_count = 9;
	frame();
	EXPECT_EQ(stg.stream_count, 4);
	stg.stream_count = -3;
	frame();
	EXPECT_EQ(stg.stream_count, 1);
}

TEST_F(PrefsWindow, ProxyFieldsEditTheClientAndThePortNumber)
{
	frame(); // the host field takes the keyboard: nothing else has it
	type("proxy.lan");
	EXPECT_EQ(http.proxy_host, "proxy.lan");
	EXPECT_EQ(http.proxy_port_int, 0);

	frame({{9, 9}}); // Tab: the port field, its whole text selected
	struct {
		const char* typed;
		std::string text;
		int port_int;
	} cases[] = {
	    {"8080", "8080", 8080},
	    {"3128", "3128", 3128},
	    {"abc", "abc", 0},   // no port: no proxy
	    {"", "", 0},         // cleared: no proxy
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.typed);
		// Select all (Tab twice comes back to the port field), then type over it.
		frame({{9, 9}});
		frame({{9, 9}});
		if (*c.typed)
			type(c.typed);
		else
			frame({{8, 8}});
		frame();
		EXPECT_EQ(http.proxy_port, c.text);
		EXPECT_EQ(http.proxy_port_int, c.port_int);
	}
	EXPECT_EQ(http.proxy_host, "proxy.lan");
}

TEST_F(PrefsWindow, AFieldKeepsAtMostSixtyFiveCharacters)
{
	frame();
	type(std::string(70, 'h'));
	EXPECT_EQ(http.proxy_host, std::string(65, 'h'));
}

// The proxy is one setting: the window shows the port in use (empty when
// there is none), and as it closes the port field says what is in use.
// Clearing the field, or typing 0 or what is no port, turns the proxy off.
TEST_F(PrefsWindow, ThePortFieldShowsThePortInUseAndClearingItTurnsTheProxyOff)
{
	struct {
		const char* stale_text; // left in the field before the window opens
		int port_before;
		const char* shown;      // as the window opens
		const char* typed;      // over the whole text; nullptr: nothing, "": cleared
		int port_after;
		const char* after_close;
	} cases[] = {
	    {"3128", 0, "", nullptr, 0, ""},       // off stays off, whatever text was left
	    {"3128", 0, "", "", 0, ""},
	    {"", 3128, "3128", nullptr, 3128, "3128"},
	    {"", 3128, "3128", "", 0, ""},
	    {"", 3128, "3128", "0", 0, ""},
	    {"", 3128, "3128", "8080", 8080, "8080"},
	    {"", 3128, "3128", " 8080", 8080, "8080"},
	    {"", 3128, "3128", "abc", 0, ""},
	    {"", 3128, "3128", "1", 1, "1"},
	    {"", 3128, "3128", "65535", 65535, "65535"},
	    {"", 3128, "3128", "65536", 0, ""},
	    {"", 3128, "3128", "70000", 0, ""},
	    {"", 3128, "3128", "99999", 0, ""},
	    {"", 3128, "3128", "-1", 0, ""},
	    {"", 3128, "3128", "4294967376", 0, ""}, // beyond an int: never wraps into a port
	    {"9999", 3128, "3128", nullptr, 3128, "3128"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.stale_text) + " / " + std::to_string(c.port_before) + " / " +
		             (c.typed ? c.typed : "(nothing)"));
		BTN_unfocus_any();
		BTN_begin_focus_ring();
		http.proxy_host = "proxy.lan";
		http.proxy_port = c.stale_text;
		http.proxy_port_int = c.port_before;
		prefs_show_port_in_use(); // the window opens
		frame();
		EXPECT_EQ(http.proxy_port, c.shown);
		EXPECT_EQ(http.proxy_port_int, c.port_before);
		if (c.typed) {
			frame({{9, 9}}); // Tab: the port field, its whole text selected
			if (*c.typed)
				type(c.typed);
			else
				frame({{8, 8}});
			frame();
		}
		EXPECT_EQ(http.proxy_port_int, c.port_after);
		prefs_show_port_in_use(); // the window closes
		EXPECT_EQ(http.proxy_port, c.after_close);
		EXPECT_EQ(http.proxy_port_int, c.port_after);
		EXPECT_EQ(http.proxy_host, "proxy.lan");
	}
}
