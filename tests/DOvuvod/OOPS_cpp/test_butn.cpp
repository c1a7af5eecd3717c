// The widgets: labels, the focus ring, frames, buttons, sliders, fields and the pop-up list,
// seen through their results and the OpenGL calls they make.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "GenC/hl_globals.h"
#include "GenC/hl_menu.h"
#include "GenC/hl_mnw.h"
#include "OGL/OGL_state.h"
#include "OOPS_cpp/butn.h"
#include "OOPS_cpp/colr.h"
#include "OOPS_cpp/oglp.h"
#include "OOPS_cpp/tman.h"
#include "OOPS_cpp/xtim.h"
#include "TEX/TEX_bind.h"
#include "hl_types.h"
#include "platform/gl.h"
#include "support/alert_capture.h"
#include "support/child_process.h"
#include "support/gl_recorder.h"
#include "support/file_text.h"
#include "support/gl_window.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "support/xvfb.h"
#include "widget_fixture.h"

// Widgets here keep little of their own, so a test sets the shared globals (the mouse, window and
// menu in mnw, the keyboard's owner in focus_id, ticks in xtim, colours in colr), calls a widget
// once for each frame it imitates, then checks the return value, the variable behind the pointer
// and the OpenGL calls in rec. Keys reach a widget through the ring that drawing fills, so a
// widget has to be drawn or registered before a key is sent. Tests that change shared colours or
// ticks put them back. The last groups play the shell's part through the three pop-up variables
// declared here, and one test looks at a real window from a child process.
extern int active_popup_code, select_popup_code, popup_menu_select;

namespace {

// ------------------------------------------------------------------ labels

TEST(Labels, SplitIntoLeftRightAndHelp)
{
	// The two marks are looked for separately. In "a{ b|c" the bar comes after the brace, so the
	// left part runs up to the bar with the brace still in it, the help runs from the brace to the
	// end with the bar still in it, and the right part is empty. One blank after the brace is not
	// part of the help.
	const struct {
		const char* label;
		const char* left;
		const char* right;
		const char* help;
	} cases[] = {
		{"|English", "", "English", ""},
		{"Proxy|port{ the port number", "Proxy", "port", "the port number"},
		{"plain", "plain", "", ""},
		{"left{ help", "left", "", "help"},
		{"a{ b|c", "a{ b", "", "b|c"},
		{"x{", "x", "", ""},
	};
	for (const auto& c : cases) {
		// The outputs start as "?" so that an expected empty part proves it was cleared; an output
		// left untouched would still read "?".
		std::string l = "?", r = "?", h = "?";
		BTN_expand_label(c.label, &l, &r, &h);
		EXPECT_EQ(l, c.left) << c.label;
		EXPECT_EQ(r, c.right) << c.label;
		EXPECT_EQ(h, c.help) << c.label;
	}
}

// Distinct heights of the glyph quads drawn.
std::set<double> line_heights(const gl_recorder& rec)
{
	std::set<double> ys;
	std::vector<gl_call> v = rec.named("glVertex2f");
	// A quad has four vertices, so every fourth one gives the y of a new glyph. Glyphs on one line
	// share that y, and the size of the set is then the number of text lines drawn.
	for (size_t i = 0; i < v.size(); i += 4) ys.insert(v[i].args[1]);
	return ys;
}

TEST_F(Widgets, LongLabelsBreakNearTheMiddleUnlessCentred)
{
	const std::string text = "log installer actions... turn this on to output the installer file downloads and "
		"stuff to the file log.txt.";
	// The break depends on the middle of the text, here 107 / 2 = 53, so the length is pinned
	// before anything is drawn. The blank at 51 is nearer to it than the one at 61.
	ASSERT_EQ(text.size(), 107u);
	BTN_util_draw_label(100, 200, 2, text, 0);
	std::set<double> two = line_heights(rec);
	ASSERT_EQ(two.size(), 2u);
	EXPECT_EQ(*two.rbegin() - *two.begin(), 10);
	rec.clear();
	BTN_util_draw_label(100, 200, 1, text, 0);
	EXPECT_EQ(line_heights(rec).size(), 1u);
	rec.clear();
	BTN_util_draw_label(100, 200, 2, "-proxy host", 0);
	EXPECT_EQ(line_heights(rec).size(), 1u);
	rec.clear();
	// Alignment 3 is none of the known ones (0, 1 and 2), and then nothing is drawn.
	BTN_util_draw_label(100, 200, 3, "anything", 0);
	EXPECT_TRUE(rec.named("glVertex2f").empty());
}

// The drawing calls that reach the screen (the state cache's calls aside).
std::vector<gl_call> drawing(const gl_recorder& rec)
{
	std::vector<gl_call> out;
	// Texture coordinates are kept along with places and colours, so two recordings are equal only
	// when the same glyphs land in the same places in the same colour.
	for (const gl_call& c : rec.calls)
		if (c.name == "glVertex2f" || c.name == "glTexCoord2f" || c.name.rfind("glColor", 0) == 0) out.push_back(c);
	return out;
}

TEST_F(Widgets, LabelLinesSplitAtTheSeparatorNearestTheMiddle)
{
	const std::string log_text = "log installer actions... turn this on to output the installer file downloads "
		"and stuff to the file log.txt.";
	struct line {
		std::string text;
		float dy;
	};
	// A text breaks when it is longer than 12 characters, is not centred (align 1) and has no
	// leading dash. The break is at the blank, slash or dash nearest to length / 2, and that
	// character is dropped: "abcdefg/hijklmn" has 15 characters, its middle is 7, and the slash
	// stands at 7. The first line goes 5 up and the second 5 down; a single line stays at the
	// label's own y.
	const struct {
		std::string text;
		int align;
		std::vector<line> lines;  // in label colour 43, font 100
	} cases[] = {
		{log_text, 2, {{"log installer actions... turn this on to output the", 5},
			{"installer file downloads and stuff to the file log.txt.", -5}}},
		{log_text, 0, {{"log installer actions... turn this on to output the", 5},
			{"installer file downloads and stuff to the file log.txt.", -5}}},
		{log_text, 1, {{log_text, 0}}},
		{"-proxy host", 2, {{"proxy host", 0}}},
		{"-a leading dash keeps one line", 2, {{"a leading dash keeps one line", 0}}},
		{"aaaaaa b ccccc", 2, {{"aaaaaa", 5}, {"b ccccc", -5}}},    // 6 and 8 tie about 7: the earlier
		{"aaaaaa bb ccccc", 2, {{"aaaaaa", 5}, {"bb ccccc", -5}}},  // 15 / 2 is 7: 6 is nearer than 9
		{"abcdefg/hijklmn", 0, {{"abcdefg", 5}, {"hijklmn", -5}}},
		{"abcdefg-hijklmn", 0, {{"abcdefg", 5}, {"hijklmn", -5}}},
		{"abcdef ghijkl", 2, {{"abcdef", 5}, {"ghijkl", -5}}},  // 13 characters
		{"abcde fghijk", 2, {{"abcde fghijk", 0}}},             // 12
		{"abcdefghijklm ", 2, {{"abcdefghijklm ", 0}}},         // the blank is last
		{"", 2, {}},
		{"anything", 3, {}},
	};
	for (const auto& c : cases) {
		rec.clear();
		BTN_util_draw_label(100, 200, c.align, c.text, 0);
		const std::vector<gl_call> drawn = drawing(rec);
		rec.clear();
		// The expected picture is made by drawing the lines directly with OGL_string. Its
		// alignment runs the other way round from the label's: 0 becomes 2, 2 becomes 0, and
		// centred stays 1.
		for (const line& l : c.lines) OGL_string(43, 100, 200 + l.dy, l.text, 9999, 100, c.align == 0 ? 2 : c.align == 2 ? 0 : 1);
		EXPECT_EQ(drawn, drawing(rec)) << "\"" << c.text << "\" align " << c.align;
	}
}

// ------------------------------------------------------------------ focus ring

struct queue {
	// Parallel arrays holding the keys a widget has still to type; only the first ctr entries
	// count. Registering hands over their addresses and later dispatches write through them, so a
	// queue has to outlive its place in the ring.
	int chars[64], vkeys[64], flags[64], ids[64], ctr = 0;
	bool add(int id, int mask, int take = 0)
	{
		// The mask decides which keys the widget accepts. A nonzero take gives it the keyboard at
		// once, without a Tab or a click.
		return BTN_register_focus(id, chars, vkeys, flags, ids, &ctr, 64, mask, take);
	}
};

TEST_F(Widgets, TabMovesTheFocusAroundTheRing)
{
	queue a, b, c;
	EXPECT_EQ(BTN_dispatch_to_focus('x', 'X', 8), 0);  // nothing focused, not Tab
	a.add(1, 0x1f4), b.add(2, 0x1f4), c.add(3, 0x1f4);
	// Bit 8 marks a key-down and 16 a key-up. Three Tabs visit 1, 2 and 3, and a fourth wraps to
	// 1. Adding bit 1 (flags 9) goes backwards, from 1 round to 3. The key-up of Tab is not taken
	// and leaves the focus where it is.
	const struct {
		int flags;
		int focus;
	} steps[] = {{8, 1}, {8, 2}, {8, 3}, {8, 1}, {9, 3}, {16, 3}};
	for (const auto& s : steps) {
		int taken = BTN_dispatch_to_focus(9, 9, s.flags);
		EXPECT_EQ(taken, s.flags & 16 ? 0 : 1);
		EXPECT_EQ(focus_id, s.focus);
	}
}

TEST_F(Widgets, EventsReachTheFocusedWidgetByItsMask)
{
	queue text, number;
	text.add(10, 0x1f4, 1);
	number.add(20, 0xd0);
	const struct {
		int ch, vkey;
		int text_takes;
	} keys[] = {{8, 8, 1}, {27, 27, 0}, {13, 13, 0}, {'a', 'A', 1}, {'+', 0, 1}, {3, 188, 0}, {0xE9, 0, 0}};
	for (const auto& k : keys) {
		// Without this the backspace of the first row would still be queued when Escape comes, and
		// the answer would be focus_waits instead of 0.
		text.ctr = 0;  // the field typed what it had
		EXPECT_EQ(BTN_dispatch_to_focus(k.ch, k.vkey, 8), k.text_takes) << k.ch;
		EXPECT_EQ(text.ctr, k.text_takes) << k.ch;
	}
	EXPECT_EQ(text.ids[0], 10);
	// The focus is moved by hand to the widget with the narrower mask, which refuses the letter
	// that the text field took and accepts a digit.
	focus_id = 20;
	EXPECT_EQ(BTN_dispatch_to_focus('a', 'A', 8), 0);
	EXPECT_EQ(BTN_dispatch_to_focus('7', '7', 8), 1);
	EXPECT_EQ(number.ctr, 1);
}

TEST_F(Widgets, NothingReachesWidgetsUnderTheAlertOrAfterTheirWidgetWentAway)
{
	queue a;
	a.add(10, 0x1f4, 1);
	// While the alert window is current a key is refused, but the focus is kept, so typing can go
	// on in the same field once the alert is gone.
	mnw.crnt_wind = wind_alert;
	EXPECT_EQ(BTN_dispatch_to_focus('a', 'A', 8), 0);
	EXPECT_EQ(focus_id, 10);
	mnw.crnt_wind = 0;
	// An id that is not in the ring loses the keyboard at the first key, which is itself not
	// taken. Tab in the same state does not fail: it goes to the first widget of the ring.
	focus_id = 99;  // not drawn last frame
	EXPECT_EQ(BTN_dispatch_to_focus('a', 'A', 8), 0);
	EXPECT_EQ(focus_id, 0);
	focus_id = 99;
	EXPECT_EQ(BTN_dispatch_to_focus(9, 9, 8), 1);
	EXPECT_EQ(focus_id, 10);
}

// Keys come in the order they were typed: what the focused widget cannot queue now waits for the
// next frame, when it has typed what it holds; the frame's pump stops there.
TEST_F(Widgets, WhatTheWidgetCannotQueueBehindItsKeysWaits)
{
	queue a, b;
	a.add(10, 0x1f4, 1);
	b.add(11, 0x1f4);
	const struct {
		const char* what;
		int queued;  // keys of the field not yet typed
		int mouse_down, ch, vkey, flags;
		int answer, focus;
	} cases[] = {
		{"a letter", 1, 0, 'b', 'B', 8, 1, 10},
		{"a key-up it takes", 1, 0, 'b', 'B', 16, 1, 10},
		{"the 65th key", 64, 0, 'b', 'B', 8, focus_waits, 10},
		{"Escape behind its keys", 1, 0, 27, 27, 8, focus_waits, 10},
		{"Return behind its keys", 1, 0, 13, 13, 8, focus_waits, 10},
		{"Tab behind its keys", 1, 0, 9, 9, 8, focus_waits, 10},
		{"Tab's key-up behind its keys", 1, 0, 9, 9, 16, focus_waits, 10},
		{"Escape, nothing to type", 0, 0, 27, 27, 8, 0, 10},
		{"Tab, nothing to type", 0, 0, 9, 9, 8, 1, 11},
		{"a letter after a click", 0, 1, 'b', 'B', 8, focus_waits, 10},
	};
	for (const auto& c : cases) {
		// Every row starts from the same focus, since the Tab row moves it to 11.
		focus_id = 10;
		a.ctr = c.queued;
		// The queued keys are marked as belonging to widget 10; keys of another id would not count
		// as waiting for it.
		std::fill(a.ids, a.ids + 64, 10);
		// A press in this frame may still hand the keyboard to another widget when the widgets are
		// drawn, so a letter typed after it waits even though the queue is empty.
		mnw.mouse_down = c.mouse_down;
		EXPECT_EQ(BTN_dispatch_to_focus(c.ch, c.vkey, c.flags), c.answer) << c.what;
		EXPECT_EQ(focus_id, c.focus) << c.what;
		// The count grows by one only when the key was taken and the focus stayed. A Tab that is
		// obeyed also answers 1, but it moves the focus to 11 and queues nothing.
		EXPECT_EQ(a.ctr, c.queued + (c.answer == 1 && c.focus == 10)) << c.what;
		focus_id = 10;
		EXPECT_EQ(BTN_keys_waiting(), a.ctr > 0) << c.what;
	}
	mnw.mouse_down = 0;
}

// Keys left for a widget that lost the keyboard would fill the queue for good: the oldest gives way.
TEST_F(Widgets, AQueueFullOfAnotherWidgetsKeysTakesTheFocusedOnes)
{
	// Two ids share one queue here, as happens when the focus moves before the old keys are typed.
	// All 64 entries belong to 10 while 11 has the keyboard, so no key is waiting for the focused
	// widget.
	queue a;
	a.add(10, 0x1f4);
	a.add(11, 0x1f4, 1);
	a.ctr = 64;
	for (int i = 0; i < 64; ++i) a.ids[i] = 10, a.chars[i] = 'a' + i % 26;
	EXPECT_EQ(BTN_keys_waiting(), false);
	// The full queue moves down by one: the 'a' at the front is dropped, 'b' becomes the first,
	// and 'z' goes in at 63 under id 11. After that the queue holds a key of the focused widget,
	// and the next letter has to wait rather than push out another.
	EXPECT_EQ(BTN_dispatch_to_focus('z', 'Z', 8), 1);
	EXPECT_EQ(a.ctr, 64);
	EXPECT_EQ(a.chars[0], 'b');
	EXPECT_EQ(a.chars[63], 'z');
	EXPECT_EQ(a.ids[63], 11);
	EXPECT_EQ(BTN_dispatch_to_focus('y', 'Y', 8), focus_waits) << "its own keys wait their turn";
}

TEST_F(Widgets, NoFocusYetOnlyWhileNothingHasTheKeyboard)
{
	EXPECT_EQ(BTN_no_focus_yet(), 1);
	BTN_window_has_focus();
	EXPECT_EQ(BTN_no_focus_yet(), 0);
	BTN_begin_focus_ring();
	queue a;
	// The widget registers without taking the keyboard, so it is BTN_focus_any that gives it the
	// focus. It needs a widget in the ring to choose from.
	a.add(4, 0x1f4);
	BTN_focus_any();
	EXPECT_EQ(focus_id, 4);
	EXPECT_EQ(BTN_no_focus_yet(), 0);
}

// ------------------------------------------------------------------ frames

TEST_F(Widgets, PushButtonStripIsCutIntoCapsAndMiddlePieces)
{
	BTN_frame1(2, 100.4f, 50, 100, 0);
	std::vector<quad_t> q = first_batch(rec);
	ASSERT_EQ(q.size(), 5u);
	// The centre 100.4 is taken as 100, so a width of 100 runs from 50 to 150. The caps are 10
	// wide each, and the 80 between them is cut into 32, 32 and a rest of 16. The strip is 26
	// high, 13 to each side of y 50.
	const double xs[5][2] = {{50, 60}, {60, 92}, {92, 124}, {124, 140}, {140, 150}};
	for (int i = 0; i < 5; ++i) {
		EXPECT_EQ(q[i].x0, xs[i][0]) << i;
		EXPECT_EQ(q[i].x1, xs[i][1]) << i;
		EXPECT_EQ(q[i].y0, 37);
		EXPECT_EQ(q[i].y1, 63);
	}
	EXPECT_NEAR(q[3].u1 - 304, 10 + 32.0 * 16 / 42, 1e-3);
	EXPECT_NEAR(q[4].u0, 304 + 42, 1e-3);
	EXPECT_NEAR(q[4].u1, 304 + 52, 1e-3);
}

TEST_F(Widgets, FieldBoxesAreWiderAndBarsSitLower)
{
	BTN_frame1(9, 100, 50, 40, 0);
	std::vector<quad_t> q = first_batch(rec);
	// A width of 40 about 100 would run from 80 to 120; style 9 adds 2 at each end.
	EXPECT_EQ(q.front().x0, 78);
	EXPECT_EQ(q.back().x1, 122);
	rec.clear();
	BTN_frame1(0, 100, 50, 40, 0);
	EXPECT_EQ(first_batch(rec).front().y0, 50 - 3 - 13);
}

TEST_F(Widgets, BadFramesEndTheProgram)
{
	// With alerts captured, a fatal alert arrives as an exception instead of ending the program,
	// so three of them can be tried in a row and their texts compared afterwards.
	AlertCapture alerts;
	EXPECT_THROW(BTN_frame0(6, 10.5f, 20, 30), fatal_alert);
	EXPECT_THROW(BTN_frame1(6, 10, 20, 30, 0), fatal_alert);
	EXPECT_THROW(BTN_frame2(21, 0, 0, 10, 10, "T"), fatal_alert);
	ASSERT_EQ(alerts.alerts.size(), 3u);
	EXPECT_EQ(alerts.alerts[0].s1, "BTN_frame0 non-int x_center!");
	EXPECT_EQ(alerts.alerts[1].s1, "Bad BTN_frame1 call!");
	EXPECT_EQ(alerts.alerts[2].s1, "Bad BTN_frame2 call!");
	EXPECT_EQ(alerts.alerts[2].s4, "T");
	EXPECT_EQ(alerts.alerts[2].file, "DOvuvod/OOPS_cpp/butn");
}

TEST_F(Widgets, BoxTitlesSitByStyleAndTheInstallerAtlasIsReadAtItsOwnScale)
{
	// Style 20 starts its title 10 in from the left edge, whatever the box's width. Styles 13 and
	// 11 centre it: for x 100 and width 300 the middle is 250, less half the text's width. The
	// last column is the width of the atlas a style reads, needed to turn texture coordinates back
	// into pixels.
	const struct {
		int style;
		float x, y, w, h;
		const char* title;
		double title_x, title_y;  // where the title's pen starts
		double u0, v0, u1, v1;    // atlas pixels of the first piece's corner and the last piece's
		double scale;             // atlas width
	} cases[] = {
		{20, 135, 600, 790, 72, "NET: Zenthra 9", 135 + 10, 600 + 72 - 16, 774, 78, 774 + 41, 78 + 41, 1024},
		{20, 935, 600, 80, 72, "Download", 935 + 10, 600 + 72 - 16, 774, 78, 774 + 41, 78 + 41, 1024},
		{13, 100, 200, 300, 100, "Install", 250 - OGL_text_width("Install") / 2.0, 200 + 100 - 16, 203, 358, 303,
			458, 512},
		{11, 0, 0, 400, 300, "Preferences", 200 - OGL_text_width("Preferences") / 2.0, 300 - 13, 1, 358, 101, 458,
			512},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.style) + " " + c.title);
		rec.clear();
		BTN_frame2(c.style, c.x, c.y, c.w, c.h, c.title);
		// Batch 0 is the box and batch 1 its title. Both are taken out now because the recorder is
		// cleared before the title is drawn alone for comparison.
		std::vector<quad_t> box = batch_quads(rec, 0, c.scale), title = batch_quads(rec, 1);
		ASSERT_FALSE(box.empty());
		EXPECT_NEAR(box.front().u0, c.u0, 1e-3);
		EXPECT_NEAR(box.front().v0, c.v0, 1e-3);
		EXPECT_NEAR(box.back().u1, c.u1, 1e-3);
		EXPECT_NEAR(box.back().v1, c.v1, 1e-3);
		// The title's glyphs are those of the text drawn alone at the title's place.
		rec.clear();
		OGL_string(43, float(c.title_x), float(c.title_y), c.title, 9999, 100, 0);
		std::vector<quad_t> alone = first_batch(rec);
		ASSERT_EQ(title.size(), alone.size());
		ASSERT_FALSE(alone.empty());
		for (size_t i = 0; i < alone.size(); ++i) {
			EXPECT_EQ(title[i].x0, alone[i].x0) << i;
			EXPECT_EQ(title[i].y0, alone[i].y0) << i;
			EXPECT_EQ(title[i].x1, alone[i].x1) << i;
			EXPECT_EQ(title[i].u0, alone[i].u0) << i;
		}
	}
}

TEST_F(Widgets, BoxesAlwaysHaveAMiddleRow)
{
	BTN_frame2(13, 0, 0, 100, 1, "");
	std::set<double> rows;
	// Pieces of one row share their lower edge, so the distinct values count the rows. A height of
	// 1 leaves no room between top and bottom, and still there are three.
	for (const quad_t& q : first_batch(rec)) rows.insert(q.y0);
	EXPECT_EQ(rows.size(), 3u);
}

TEST_F(Widgets, CloseBoxesOnlyInClosableDialogs)
{
	const struct {
		int wind;
		size_t quads;  // close-box sprites drawn after the box
	} cases[] = {{wind_main, 0}, {wind_alert, 0}, {wind_file_dialog_2, 0}, {wind_eula, 2}, {wind_prefs, 2},
		{wind_about, 2}};
	for (const auto& c : cases) {
		mnw.crnt_wind = c.wind;
		mnw.wind_dx = 400, mnw.wind_dy = 300;
		rec.clear();
		BTN_frame2(11, 0, 0, 400, 300, "");
		size_t begins = rec.named("glBegin").size();
		// An empty title opens a batch all the same, so a window without close boxes makes 2
		// batches and one with them makes 4.
		EXPECT_EQ(begins, 1 + 1 + c.quads) << c.wind;  // box, title, boxes
	}
}

TEST_F(Widgets, SubwinFillsTheRestOfTheDialog)
{
	mnw.wind_dx = 420, mnw.wind_dy = 250;
	float nx = 0, ny = 0;
	// The sizes passed as -1 are worked out from the dialog. What comes back is its full width,
	// 420, and a height of 232, which is 18 less than wind_dy.
	BTN_subwin(0, 13, -1, 35, -1, -1, "", &nx, &ny);
	EXPECT_EQ(nx, 420);
	EXPECT_EQ(ny, 232);
}

TEST_F(Widgets, ZapBoxesHitIncludesTheEdges)
{
	mnw.wind_dx = 400, mnw.wind_dy = 300;
	// The hits fit two boxes 18 on a side, centred 16 in from the left and right edges and 10
	// below the top: (16, 290) and (384, 290) in this 400 x 300 dialog. So 25 is still inside and
	// 26 is not.
	const struct {
		float x, y;
		int hit;
	} cases[] = {{7, 281, 1}, {25, 299, 1}, {26, 290, 0}, {375, 290, 1}, {393, 281, 1}, {394, 290, 0},
		{200, 290, 0}};
	for (const auto& c : cases) {
		click(c.x, c.y);
		EXPECT_EQ(BTN_zap_boxes(0), c.hit) << c.x;
	}
}

TEST_F(Widgets, TabTakesClicksFurtherLeftThanRightOfItsCentre)
{
	mnw.wind_dy = 300;
	// Column 1, row 0 has its centre at (88 + 53, 300 - 38) = (141, 262). A click counts from 50
	// left to 40 right of it and up to 13 above or below, the limits included.
	const struct {
		int column, row;
		float dx, dy;  // from the tab's centre (88 column + 53, wind_dy - 38 - 32 row)
		int hit;
	} cases[] = {
		{1, 0, 0, 0, 1}, {0, 1, 0, 0, 1}, {1, 0, -50, 0, 1}, {1, 0, -51, 0, 0}, {1, 0, 40, 0, 1},
		{1, 0, 41, 0, 0}, {1, 0, 0, 13, 1}, {1, 0, 0, -13, 1}, {1, 0, 0, 14, 0}, {1, 0, 0, -14, 0},
	};
	for (const auto& c : cases) {
		int value = 0;
		click(88.0f * c.column + 53 + c.dx, 262 - 32.0f * c.row + c.dy);
		EXPECT_EQ(BTN_tab(c.column, c.row, &value, 3, "Map"), c.hit) << c.column << " " << c.dx << "," << c.dy;
		EXPECT_EQ(value, c.hit ? 3 : 0);
	}
	release();
	mnw.mouse_x = 141, mnw.mouse_y = 262;
	int value = 0;
	EXPECT_EQ(BTN_tab(1, 0, &value, 3, "Map"), 0) << "hovering is no click";
}

TEST_F(Widgets, TabShowsWhetherItIsTheSelectedOne)
{
	mnw.wind_dy = 300;
	// The palette is shared with the other tests, so both slots are saved here and put back at the
	// end.
	const float saved[2][3] = {{colr.rgb[41][0], colr.rgb[41][1], colr.rgb[41][2]},
		{colr.rgb[42][0], colr.rgb[42][1], colr.rgb[42][2]}};
	colr.assign(41, 1, 0, 0);
	colr.assign(42, 0, 0, 1);
	const struct {
		int value;
		double v0;  // atlas rows of the sprite
		std::vector<double> label_rgb;
	} cases[] = {{2, 486, {1, 0, 0}}, {1, 459, {0, 0, 1}}};
	// The tab stands for the value 2. When the variable holds 2 the label uses slot 41 and the
	// sprite of row 486; otherwise slot 42 and row 459. The label is drawn after the sprite, so
	// the last colour set is the label's.
	for (const auto& c : cases) {
		int value = c.value;
		rec.clear();
		BTN_tab(1, 0, &value, 2, "Map");
		std::vector<quad_t> q = first_batch(rec);
		ASSERT_EQ(q.size(), 1u);
		EXPECT_EQ(q[0].x0, 141 - 49);
		EXPECT_EQ(q[0].x1, 141 + 49);
		EXPECT_EQ(q[0].y0, 262 - 13);
		EXPECT_EQ(q[0].y1, 262 + 13);
		EXPECT_NEAR(q[0].u0, 204, 1e-3);
		EXPECT_NEAR(q[0].u1, 302, 1e-3);
		EXPECT_NEAR(q[0].v0, c.v0, 1e-3);
		EXPECT_NEAR(q[0].v1, c.v0 + 26, 1e-3);
		std::vector<gl_call> colours = rec.named("glColor3f");
		ASSERT_FALSE(colours.empty());
		EXPECT_EQ(colours.back().args, c.label_rgb) << "label colour";
	}
	for (int i = 0; i < 2; ++i) colr.assign(41 + i, saved[i][0], saved[i][1], saved[i][2]);
}

TEST_F(Widgets, HeadingDialFollowsTheHeldMouseNearby)
{
	// Headings run clockwise from straight up: right is 90, down is 180. The reach is a square of
	// 30 each way and not a circle, as (30, 30) still turns the dial although it lies 42 away,
	// while (31, 0) does not. The start value 33 fits none of the directions tried, so finding it
	// again shows that the dial was left alone.
	const struct {
		float dx, dy;  // mouse from the dial's centre
		int held;
		float heading;
	} cases[] = {
		{0, 20, 1, 0}, {20, 0, 1, 90}, {0, -20, 1, 180}, {-20, 0, 1, 270}, {-10, 10, 1, 315},
		{10, -10, 1, 135}, {30, 30, 1, 45}, {31, 0, 1, 33}, {0, -31, 1, 33}, {20, 0, 0, 33},
	};
	for (const auto& c : cases) {
		float heading = 33;
		mnw.mouse_x = 200 + c.dx, mnw.mouse_y = 100 + c.dy;
		mnw.mouse_held = c.held;
		plot_dir(200, 100, &heading, 0);
		EXPECT_NEAR(heading, c.heading, 1e-3) << c.dx << "," << c.dy << " held " << c.held;
	}
}

TEST_F(Widgets, HeadingDialTurnsItsNeedleAboutItsCentre)
{
	mnw.wind_off_x = 50, mnw.wind_off_y = 60;
	const struct {
		int style;
		double needle_v0;
	} cases[] = {{0, 315}, {1, 272}};
	for (const auto& c : cases) {
		float heading = 90;
		rec.clear();
		plot_dir(200, 100, &heading, c.style);
		// The dialog's offset is added to the place: 200 + 50 and 100 + 60. OpenGL turns
		// anticlockwise for positive angles, so a heading of 90 becomes -90. The needle's corners
		// are then given about (0, 0).
		const std::vector<gl_call> moves = {{"glTranslatef", {250, 160, 0}}, {"glRotatef", {-90, 0, 0, 1}}};
		EXPECT_EQ(rec.named("glTranslatef"), std::vector<gl_call>{moves[0]});
		EXPECT_EQ(rec.named("glRotatef"), std::vector<gl_call>{moves[1]});
		std::vector<quad_t> needle = batch_quads(rec, 0), face = batch_quads(rec, 1);
		ASSERT_EQ(needle.size(), 1u);
		EXPECT_EQ(needle[0].x0, -5);
		EXPECT_EQ(needle[0].y0, -21);
		EXPECT_EQ(needle[0].x1, 5);
		EXPECT_EQ(needle[0].y1, 21);
		EXPECT_NEAR(needle[0].u0, 156, 1e-3);
		EXPECT_NEAR(needle[0].v0, c.needle_v0, 1e-3);
		EXPECT_NEAR(needle[0].v1, c.needle_v0 + 42, 1e-3);
		ASSERT_EQ(face.size(), 1u);
		EXPECT_EQ(face[0].x0, 250 - 28);
		EXPECT_EQ(face[0].y0, 160 - 29);
		EXPECT_EQ(face[0].x1, 250 + 28);
		EXPECT_EQ(face[0].y1, 160 + 29);
		EXPECT_NEAR(face[0].u0, 178, 1e-3);
		EXPECT_NEAR(face[0].v1, 218, 1e-3);
		// Only the needle is turned: the matrix is back before the face is drawn.
		size_t pop = 0, second_begin = 0, begins = 0;
		for (size_t i = 0; i < rec.calls.size(); ++i) {
			if (rec.calls[i].name == "glPopMatrix" && !pop) pop = i;
			if (rec.calls[i].name == "glBegin" && ++begins == 2) second_begin = i;
		}
		EXPECT_LT(pop, second_begin);
	}
}

TEST_F(Widgets, DialogBackgroundsByCloseBoxesAndInnerStyle)
{
	mnw.wind_dx = 400, mnw.wind_dy = 300;
	// An inner style of 21 draws nothing inside, which leaves the 2 batches of the box and its
	// title. Style 1 adds one batch for a bar, and 13 adds two, for a box and its title.
	const struct {
		int close_boxes, inner;
		double u0;       // atlas column of the box's first piece: style 11 or 12
		size_t batches;  // box and title, then an inner bar or an inner box with its title
	} cases[] = {{0, 21, 102, 2}, {1, 21, 1, 2}, {0, 1, 102, 3}, {0, 13, 102, 4}};
	for (const auto& c : cases) {
		rec.clear();
		BTN_fillwin(c.close_boxes, c.inner);
		ASSERT_FALSE(first_batch(rec).empty());
		EXPECT_NEAR(first_batch(rec)[0].u0, c.u0, 1e-3) << c.close_boxes << "," << c.inner;
		EXPECT_EQ(rec.named("glBegin").size(), c.batches) << c.close_boxes << "," << c.inner;
	}
	rec.clear();
	BTN_fillwin(0, 13);
	std::vector<quad_t> inner = batch_quads(rec, 2);
	ASSERT_FALSE(inner.empty());
	EXPECT_EQ(inner.front().x0, 10 - 9) << "the inner pane spans 10 to wind_dx - 10, outset 9";
	EXPECT_EQ(inner.back().x1, 390 + 9);
}

// ------------------------------------------------------------------ buttons

TEST_F(Widgets, PushButtonHitBoxFollowsTheWidth)
{
	// With a width of 0 and no label the button still has a hit box: 10.5 to either side of the
	// centre counts and 11 does not, and above it 10 counts and 11 does not.
	const struct {
		float x, y;
		int hit;
	} cases[] = {{110.5f, 50, 1}, {111, 50, 0}, {89.5f, 50, 1}, {100, 60, 1}, {100, 61, 0}};
	for (const auto& c : cases) {
		click(c.x, c.y);
		EXPECT_EQ(BTN_action(100, 50, 0, 0, 1, "", "-"), c.hit) << c.x << "," << c.y;
	}
	click(100, 50);
	// An open menu keeps clicks from the widgets under it, so the same click on the button now
	// gives 0.
	mnw.menu_open = menu_popup_list;
	EXPECT_EQ(BTN_action(100, 50, 60, 0, 1, "OK", "-"), 0);
}

// The widgets drawn with the real widget atlas in a window on a private X server, read back from
// what the screen shows, not from what is being drawn. It runs in a child process: a window in this
// program would stay for the tests that fork a finishing program after it.
struct ScreenButton {
	void set_up()
	{
		std::string why;
		ASSERT_TRUE(test_gl_window(&why)) << why;
		reset_drawing_globals();
		mnw.wind_dx = 1024, mnw.wind_dy = 768;
		mnw.menu_open = -1;
		mnw.mouse_down = mnw.mouse_held = 0;
		mnw.mouse_x = mnw.mouse_y = -1000;
		BTN_reset_widgets();
		// A placeholder left by the recorded tests was never a real texture, and the bind cache still
		// holds what they bound.
		TEX_reset_bind();
		// The slot is looked at only after the size shows that it exists. The window has to be
		// there before the atlas is loaded, as textures need its OpenGL context.
		if (tman.ref_dat.size() > size_t(t_interface) && tman.ref_dat[t_interface].state == tex_loaded)
			tman.unload_texture(t_interface);
		ASSERT_TRUE(load_interface_atlas(&why)) << why;
		reset_test_drawing();
	}
	// RGB bytes of a box of what the screen shows (UI units, origin bottom left; the window sits at
	// the screen's top left), as a user would see it.
	static std::string shown(int x, int y, int w, int h)
	{
		// The drawing must be finished before the screen is read, since the picture comes from the
		// X server and not from OpenGL. The y is turned over for it: y 30 with height 40 starts
		// 768 - 30 - 40 = 698 from the top.
		glFinish();
		std::string p = test_gl_server().region(x, 768 - y - h, w, h);
		EXPECT_FALSE(p.empty()) << "no picture of " << w << "x" << h << "+" << x << "+" << y;
		return p;
	}
	// How many pixels of two pictures of one box differ.
	static int differing(const std::string& a, const std::string& b)
	{
		int n = 0;
		// Three bytes make a pixel, and a pixel counts once however many of them differ. The loop
		// ends with the shorter picture, so an empty one gives 0.
		for (size_t i = 0; i + 2 < a.size() && i + 2 < b.size(); i += 3)
			n += a.compare(i, 3, b, i, 3) != 0;
		return n;
	}
	// A frame of the button that ends as the event loop ends one: the picture shown.
	void frame(int on, int pressed_now)
	{
		// The frame does not swap the buffers; the caller does that with OGL_sbuff when it wants
		// the picture shown.
		glClear(GL_COLOR_BUFFER_BIT);
		mnw.mouse_x = pressed_now ? 100 : -1000, mnw.mouse_y = pressed_now ? 50 : -1000;
		mnw.mouse_down = mnw.mouse_held = pressed_now;
		EXPECT_EQ(BTN_action(100, 50, 60, on, 1, "OK", "-"), pressed_now);
	}

	// The press is on screen before the caller acts on it.
	void press_and_look()
	{
		set_up();
		// A failed ASSERT leaves only the function it stands in, so set_up returns here normally
		// and the failure has to be asked for.
		if (::testing::Test::HasFatalFailure()) return;
		const int x = 60, y = 30, w = 80, h = 40;  // the button at (100, 50), 60 wide
		const std::string black((size_t)w * h * 3, '\0');
		// The X server shows a swapped frame a little later: each picture is waited for.
		std::string now;
		// Each poll reads the screen into now before the condition looks at it, so after a success
		// now holds the very picture that passed and can be kept as up or down.
		auto shows = [&](const std::function<bool()>& seen) {
			return wait_until([&] { return now = shown(x, y, w, h), seen(); }, std::chrono::seconds(20),
				std::chrono::milliseconds(20));
		};
		glClear(GL_COLOR_BUFFER_BIT);
		OGL_sbuff();
		ASSERT_TRUE(shows([&] { return now == black; }));
		frame(0, 0);
		OGL_sbuff();
		ASSERT_TRUE(shows([&] { return differing(now, black) > 200; }));
		const std::string up = now;
		frame(1, 0);
		OGL_sbuff();
		ASSERT_TRUE(shows([&] { return differing(now, up) > 200; })) << "the pressed look differs from the plain one";
		const std::string down = now;
		frame(0, 0);
		OGL_sbuff();
		ASSERT_TRUE(shows([&] { return now == up; }));

		// The next frame's click: before the caller acts on it, the screen already shows the press.
		frame(0, 1);
		// No OGL_sbuff follows this frame. If the screen changes, BTN_action itself has shown the
		// press.
		EXPECT_TRUE(shows([&] { return differing(now, up) > 200; })) << "the press is on screen";
		// The pictures need not be equal: the difference from the pressed look must stay under a
		// quarter of what separates the two looks. If those differ in 800 pixels, fewer than 200
		// may be off.
		EXPECT_LT(differing(now, down), differing(up, down) / 4) << "and looks like the pressed button";
	}
};

TEST(WidgetsOnScreen, PressedButtonIsShownAtOnce)
{
	TempDir dir;
	const int status = run_in_child(dir.path(), [] {
		ScreenButton().press_and_look();
		// exit, not the child's _exit: the window's X server stops at exit.
		std::exit(::testing::Test::HasFailure() ? 1 : 0);
	}, dir.path() + "out.txt", 300);
	// Failures inside the child are recorded in its own memory, so they come back here only as its
	// exit status and the text it wrote.
	EXPECT_EQ(status, 0) << read_file_text(dir.path() + "out.txt");
}

TEST_F(Widgets, CheckBoxesToggleAndShowHelp)
{
	// Any nonzero value counts as on. The first click turns 5 into 0 and the second gives 1, so
	// the original 5 does not come back.
	int v = 5;
	mnw.mouse_x = 100, mnw.mouse_y = 50;
	EXPECT_EQ(BTN_bool(100, 50, &v, "Log{ writes a log", 0), 0);
	EXPECT_EQ(stls.help_str, "writes a log");
	EXPECT_EQ(v, 5);
	click(100, 50);
	EXPECT_EQ(BTN_bool(100, 50, &v, "Log", 0), 1);
	EXPECT_EQ(v, 0);
	// The press is still set in mnw, so a second call in the same state counts as a second click.
	EXPECT_EQ(BTN_bool(100, 50, &v, "Log", 0), 1);
	EXPECT_EQ(v, 1);
	char c = 'x';
	EXPECT_EQ(BTN_xchr(100, 50, &c, ""), 1);
	EXPECT_EQ(c, 0);
	EXPECT_EQ(BTN_xchr(100, 50, &c, ""), 1);
	EXPECT_EQ(c, 1);
}

TEST_F(Widgets, RadioButtonsSetTheirChoice)
{
	int mirror = 2;
	click(100, 50);
	// A click on the choice that is already set answers 1 too; the result tells of the click, not
	// of a change.
	EXPECT_EQ(BTN_is_int(100, 50, &mirror, 2, ""), 1);
	EXPECT_EQ(mirror, 2);
	EXPECT_EQ(BTN_is_int(100, 50, &mirror, 4, ""), 1);
	EXPECT_EQ(mirror, 4);
	release();
	EXPECT_EQ(BTN_is_int(100, 50, &mirror, 1, ""), 0);
	EXPECT_EQ(mirror, 4);
}

// ------------------------------------------------------------------ sliders

TEST_F(Widgets, VerticalSliderArrowsTrackAndDrag)
{
	// The minimum is at the top: the upper arrow lowers the value by 1, the lower one raises it,
	// and a click on the track below the knob adds 10 in this range of 0 to 100.
	int v = 5;
	click(100, 310);  // top arrow of a slider from 100 to 300
	EXPECT_EQ(BTN_vert_slider(0, 100, 100, 300, 0, 100, &v), 0);
	EXPECT_EQ(v, 4);
	click(100, 90);
	BTN_vert_slider(0, 100, 100, 300, 0, 100, &v);
	EXPECT_EQ(v, 5);
	click(100, 110);  // track below the knob
	BTN_vert_slider(0, 100, 100, 300, 0, 100, &v);
	EXPECT_EQ(v, 15);
	v = 0;
	click(100, 290);  // on the knob at the top: grabbed
	EXPECT_EQ(BTN_vert_slider(0, 100, 100, 300, 0, 100, &v), 1);
	// From here on the button is only held, not newly pressed. The grab lasts from call to call,
	// so the knob follows the mouse even far outside the track, and the value stops at 100 and at
	// 0.
	mnw.mouse_down = 0;
	mnw.mouse_y = -500;
	BTN_vert_slider(0, 100, 100, 300, 0, 100, &v);
	EXPECT_EQ(v, 100);
	mnw.mouse_y = 5000;
	BTN_vert_slider(0, 100, 100, 300, 0, 100, &v);
	EXPECT_EQ(v, 0);
	release();
	EXPECT_EQ(BTN_vert_slider(0, 100, 100, 300, 0, 100, &v), 0);
}

TEST_F(Widgets, VerticalSliderWithAnEmptyRangeOrABadSlot)
{
	int v = 77;
	// With min equal to max there is nothing to choose: the click does nothing and even a value
	// outside the range, 77, is left as it is.
	click(100, 200);
	EXPECT_EQ(BTN_vert_slider(0, 100, 100, 300, 10, 10, &v), 0);
	EXPECT_EQ(v, 77);
	AlertCapture alerts;
	EXPECT_THROW(BTN_vert_slider(4, 100, 100, 300, 0, 10, &v), fatal_alert);
	EXPECT_EQ(alerts.alerts.at(0).s1, "Too many sliders!");
}

TEST_F(Widgets, HorizontalSliderFollowsTheHeldMouseNearby)
{
	float v = 0.5f;
	BTN_horz_slider(100, 50, 200, 3, 0, 1, &v, 1, "", "");
	EXPECT_EQ(v, 0.5f);
	// The track runs from 100 to 300. A mouse held 15 left of it still moves the knob, 25 left
	// does not, and neither does one 100 past the right end.
	const struct {
		float mx;
		float value;
		int result;
	} cases[] = {{85, 0, 1}, {75, 0.25f, 0}, {150, 0.25f, 1}, {400, 0.25f, 0}};
	v = 0.25f;
	for (const auto& c : cases) {
		mnw.mouse_x = c.mx, mnw.mouse_y = 50, mnw.mouse_held = 1;
		float start = v;
		int r = BTN_horz_slider(100, 50, 200, 12, 0, 1, &v, 1, "", "");
		EXPECT_EQ(r, c.result) << c.mx;
		if (!c.result) {
			EXPECT_EQ(v, start) << c.mx;
		}
		v = c.value;
	}
	mnw.mouse_x = 150;
	EXPECT_EQ(BTN_horz_slider(100, 50, 200, 12, 0, 1, &v, 0, "", ""), 0);
}

// One batch of quads and the colour it was drawn in.
struct coloured_batch {
	std::vector<double> rgb;
	std::vector<quad_t> quads;
};

std::vector<coloured_batch> coloured_batches(const gl_recorder& rec)
{
	std::vector<coloured_batch> out;
	std::vector<double> rgb;
	// The colour in force at glBegin is the one noted for a batch. The counter n goes up with each
	// glBegin, which keeps it in step with the numbering batch_quads uses.
	for (size_t n = 0, i = 0; i < rec.calls.size(); ++i) {
		const gl_call& c = rec.calls[i];
		if (c.name == "glColor3f" || c.name == "glColor4f") rgb.assign(c.args.begin(), c.args.begin() + 3);
		if (c.name == "glBegin") out.push_back({rgb, batch_quads(rec, n++)});
	}
	return out;
}

// The batch whose first piece comes from atlas column u, row v; nullptr when none is drawn.
const coloured_batch* piece_at(const std::vector<coloured_batch>& batches, double u, double v)
{
	// The result points into the vector passed in, so that vector has to stay alive and unchanged
	// while it is used.
	for (const coloured_batch& b : batches)
		if (!b.quads.empty() && std::abs(b.quads[0].u0 - u) < 1e-3 && std::abs(b.quads[0].v0 - v) < 1e-3) return &b;
	return nullptr;
}

std::vector<double> rgb_of(int slot) { return {colr.rgb[slot][0], colr.rgb[slot][1], colr.rgb[slot][2]}; }

// Palette slots in colours of their own while a test reads colours.
struct distinct_slots {
	std::vector<int> slots;
	std::vector<std::vector<double>> saved;
	explicit distinct_slots(std::vector<int> s) : slots(std::move(s))
	{
		for (size_t i = 0; i < slots.size(); ++i) {
			saved.push_back(rgb_of(slots[i]));
			// Each slot gets its own red and blue: the first 0.125 and 0.875, the second 0.25 and
			// 0.75. Eighths are exact in binary, so the colours can be compared with EXPECT_EQ.
			colr.assign(slots[i], 0.125f * float(i + 1), 0.5f, 1.0f - 0.125f * float(i + 1));
		}
	}
	// Being a destructor, this puts the colours back even when a failed ASSERT leaves the test
	// early.
	~distinct_slots()
	{
		for (size_t i = 0; i < slots.size(); ++i)
			colr.assign(slots[i], float(saved[i][0]), float(saved[i][1]), float(saved[i][2]));
	}
};

TEST_F(Widgets, VerticalSliderDrawsItsKnobByTheValueItCameWith)
{
	distinct_slots slots({0, 47});
	// The knob's centre travels 181, from 290 at the minimum down to 109 at the maximum, so a
	// value halfway sits at 290 - 90.5 = 199.5 whether the range is 0 to 100 or 10 to 20. Values
	// outside the range are written back clamped. In the last row the click makes 60 out of 50,
	// but the knob is still drawn for the 50 it came with.
	const struct {
		int min, max, value;
		float click_y;  // -1: no click
		double knob;    // its centre
		int value_after;
	} cases[] = {
		{0, 100, 0, -1, 290, 0},      // min at y1 - 10
		{0, 100, 100, -1, 109, 100},  // max at y0 + 9
		{0, 100, 50, -1, 199.5, 50},
		{10, 20, 15, -1, 199.5, 15},
		{0, 100, -20, -1, 290, 0},
		{0, 100, 130, -1, 109, 100},
		{0, 100, 50, 110, 199.5, 60},  // a click on the track: the knob moves next frame
	};
	for (const auto& c : cases) {
		int v = c.value;
		rec.clear();
		if (c.click_y >= 0) click(100, c.click_y);
		BTN_vert_slider(0, 100, 100, 300, c.min, c.max, &v);
		release();
		EXPECT_EQ(v, c.value_after) << c.value;
		const std::vector<coloured_batch> b = coloured_batches(rec);
		// The arrows lie beyond the ends of the track, centred on 308 and 90 and 22 high, and do
		// not move. Only the knob, 24 high, depends on the value.
		const struct {
			double v0, y0, y1;
		} pieces[] = {{266, 297, 319}, {240, c.knob - 12, c.knob + 12}, {216, 79, 101}};
		for (const auto& p : pieces) {
			const coloured_batch* drawn = piece_at(b, 83, p.v0);
			ASSERT_NE(drawn, nullptr) << c.value << " atlas row " << p.v0;
			ASSERT_EQ(drawn->quads.size(), 1u);
			const quad_t& q = drawn->quads[0];
			EXPECT_EQ(q.x0, 91) << c.value << " atlas row " << p.v0;
			EXPECT_EQ(q.x1, 109) << c.value << " atlas row " << p.v0;
			EXPECT_DOUBLE_EQ(q.y0, p.y0) << c.value << " atlas row " << p.v0;
			EXPECT_DOUBLE_EQ(q.y1, p.y1) << c.value << " atlas row " << p.v0;
			EXPECT_NEAR(q.u1, 101, 1e-3);
			EXPECT_NEAR(q.v1, p.v0 + (p.v0 == 240 ? 24 : 22), 1e-3);
			EXPECT_EQ(drawn->rgb, rgb_of(0)) << c.value << " atlas row " << p.v0;
		}
	}
}

TEST_F(Widgets, AGrabbedVerticalSliderIsDrawnInItsOwnColour)
{
	distinct_slots slots({0, 47});
	// The rows are successive frames and build on each other: at y 150 the mouse is a drag only
	// because the row before grabbed the knob at 290.
	const struct {
		float mouse_y;
		int held, grabbed, slot;
	} frames[] = {
		{200, 0, 0, 0},   // hovering
		{290, 1, 1, 47},  // held on the knob: grabbed at once
		{150, 1, 1, 47},  // dragged
		{150, 0, 0, 0},   // let go
	};
	int v = 0;
	for (const auto& f : frames) {
		rec.clear();
		mnw.mouse_x = 100, mnw.mouse_y = f.mouse_y;
		mnw.mouse_held = f.held;
		EXPECT_EQ(BTN_vert_slider(0, 100, 100, 300, 0, 100, &v), f.grabbed) << f.mouse_y;
		mnw.mouse_down = 0;
		const std::vector<coloured_batch> b = coloured_batches(rec);
		// Both arrows and the knob change colour together, so all three pieces are checked.
		for (double row : {266, 240, 216}) {
			const coloured_batch* drawn = piece_at(b, 83, row);
			ASSERT_NE(drawn, nullptr) << row;
			EXPECT_EQ(drawn->rgb, rgb_of(f.slot)) << f.mouse_y << " atlas row " << row;
		}
	}
}

TEST_F(Widgets, HeldVerticalArrowRepeatsOnTheFiveHertzTick)
{
	// The other timer ticks are raised or lowered together, to show that a held arrow repeats on
	// act_ot5 and on none of these.
	int* const ticks[] = {&xtim.act_ot01, &xtim.act_ot02, &xtim.act_ot05, &xtim.act_ot1, &xtim.act_ot2,
		&xtim.act_ot10, &xtim.act_ot20, &xtim.act_ot40};
	const struct {
		int down, held_long, ot5, other_ticks;
		int value;  // from 5, the mouse held on the top arrow
	} cases[] = {
		{1, 0, 0, 0, 4},  // the click itself
		{0, 1, 1, 0, 4},  // held long, on the tick
		{0, 1, 0, 1, 5},  // held long, between its ticks
		{0, 0, 1, 1, 5},  // not held long enough
	};
	for (const auto& c : cases) {
		int v = 5;
		mnw.mouse_x = 100, mnw.mouse_y = 310;
		mnw.mouse_held = 1, mnw.mouse_down = c.down, mnw.mouse_held_long = c.held_long;
		xtim.act_ot5 = c.ot5;
		for (int* t : ticks) *t = c.other_ticks;
		BTN_vert_slider(0, 100, 100, 300, 0, 100, &v);
		EXPECT_EQ(v, c.value) << "down " << c.down << " long " << c.held_long << " tick " << c.ot5;
	}
	// xtim is shared, and a tick left set could make an arrow repeat in a later test.
	xtim.act_ot5 = 0;
	for (int* t : ticks) *t = 0;
	mnw.mouse_held_long = 0;
}

TEST_F(Widgets, HorizontalSliderDrawsItsBarAndKnob)
{
	distinct_slots slots({0, 3});
	const float none = -1;
	// The bar's length is rounded to an even number while the knob is not: 0.333 * 200 = 66.6
	// gives a bar of 66 and a knob at 166.6. Values outside the range are drawn at the nearest end
	// but not written back, so -0.5 and 2 come out unchanged. In the dragged row the mouse at 150
	// sets (150 - 100) / 200 = 0.25, the knob goes there at once, and the bar still shows the old
	// 0.5.
	const struct {
		float lo, hi, value;
		int fill, editable;
		float mouse_x;  // held there; none: no mouse
		float bar;      // length from x; none: no bar
		float knob;     // centre; none: no knob
		float value_after;
	} cases[] = {
		{0, 1, 0.5f, 3, 1, none, 100, 200, 0.5f},
		{0, 1, 0.5f, 12, 1, none, none, 200, 0.5f},  // 12: no bar
		{0, 1, 0.5f, 3, 0, none, 100, none, 0.5f},   // shown only: no knob
		{0, 1, 0.5f, 3, 0, 150, 100, none, 0.5f},    // nor dragging
		{0, 1, 0.5f, 3, 1, 150, 100, 150, 0.25f},    // the bar as it came, the knob as it goes
		{0, 1, 0.333f, 3, 1, none, 66, 166.6f, 0.333f},
		{0, 1, 0.335f, 3, 1, none, 68, 167, 0.335f},  // 67 rounds to an even 68
		{0, 1, -0.5f, 3, 1, none, none, 100, -0.5f},
		{0, 1, 2, 3, 1, none, 200, 300, 2},
		{1, 0, 0.1f, 3, 1, none, 180, 120, 0.1f},          // a reversed range stays reversed
		{0, 0.004f, 0.005f, 3, 1, none, 100, 200, 0.005f},  // widened to 0 .. 0.01
		{0, 0, 0.005f, 3, 1, none, 100, 200, 0.005f},       // widened to 0.01 .. 0
	};
	for (const auto& c : cases) {
		rec.clear();
		if (c.mouse_x != none) {
			mnw.mouse_x = c.mouse_x, mnw.mouse_y = 50;
			mnw.mouse_held = 1;
		}
		float v = c.value;
		const int r = BTN_horz_slider(100, 50, 200, c.fill, c.lo, c.hi, &v, c.editable, "", "");
		release();
		mnw.mouse_x = mnw.mouse_y = -1000;
		std::ostringstream what;
		what << c.lo << ".." << c.hi << " value " << c.value << " fill " << c.fill << " editable " << c.editable;
		EXPECT_NEAR(v, c.value_after, 1e-6) << what.str();
		EXPECT_EQ(r, c.editable && c.mouse_x != none ? 1 : 0) << what.str();
		const std::vector<coloured_batch> b = coloured_batches(rec);
		ASSERT_NE(piece_at(b, 240, 242), nullptr) << "the track, " << what.str();
		const coloured_batch* bar = piece_at(b, 289, 219);
		if (c.bar == none) {
			EXPECT_EQ(bar, nullptr) << what.str();
		} else if (bar) {
			EXPECT_EQ(bar->quads.front().x0, 100) << what.str();
			EXPECT_EQ(bar->quads.back().x1, 100 + c.bar) << what.str();
			EXPECT_EQ(bar->quads.front().y0, 54 - 8) << what.str();
			EXPECT_EQ(bar->quads.front().y1, 54 + 8) << what.str();
			EXPECT_EQ(bar->rgb, rgb_of(c.fill)) << what.str();
		} else {
			ADD_FAILURE() << "no bar, " << what.str();
		}
		const coloured_batch* knob = piece_at(b, 262, 267);
		if (c.knob == none) {
			EXPECT_EQ(knob, nullptr) << what.str();
		} else if (knob) {
			ASSERT_EQ(knob->quads.size(), 1u);
			EXPECT_NEAR(knob->quads[0].x0, c.knob - 10, 1e-3) << what.str();
			EXPECT_NEAR(knob->quads[0].x1, c.knob + 10, 1e-3) << what.str();
			EXPECT_EQ(knob->quads[0].y0, 52 - 11) << what.str();
			EXPECT_EQ(knob->quads[0].y1, 52 + 11) << what.str();
			EXPECT_EQ(knob->rgb, rgb_of(0)) << what.str();
		} else {
			ADD_FAILURE() << "no knob, " << what.str();
		}
	}
}

// ------------------------------------------------------------------ a fresh start

// After the reset the widgets draw their first frame as fresh ones do: no
// field keeps the keyboard, no digit its highlight, no knob its grab.
TEST_F(Widgets, AResetSetOfWidgetsDrawsLikeAFreshOne)
{
	// The reset clears what the widgets remember, not the variables behind them. The clicks below
	// are therefore placed where they change no value: in the text, on a digit below its arrow (y
	// 303), and on the knob, which stands at 199.5 for 50.
	std::string text = "host";
	float number = 12.5f;
	int slid = 50;
	// What is drawn where, in which colour (the state cache's calls aside).
	auto draw = [&] {
		rec.clear();
		BTN_enterstring(100, 400, &text, 20, "", 200, 0);
		BTN_flt_range(100, 300, &number, 3, 1, -100, 100, "");
		BTN_vert_slider(1, 500, 100, 300, 0, 100, &slid);
		std::vector<gl_call> drawn;
		for (const gl_call& c : rec.calls)
			if (c.name == "glVertex2f" || c.name == "glTexCoord2f" || c.name.rfind("glColor", 0) == 0)
				drawn.push_back(c);
		return drawn;
	};
	const std::vector<gl_call> fresh = draw();

	// Into the text field, onto a digit, and the knob held.
	click(150, 403);
	draw();
	next_frame();
	click(112, 303);
	draw();
	next_frame();
	click(500, 200);
	draw();
	// This proves that the clicks left a visible trace; without it the comparison after the reset
	// could pass for nothing.
	EXPECT_NE(draw(), fresh);

	BTN_reset_widgets();
	// The mouse has to go as well, or the held button would act on the slider again in the first
	// frame after the reset.
	release();
	mnw.mouse_x = mnw.mouse_y = -1000;
	EXPECT_EQ(draw(), fresh);
}

// ------------------------------------------------------------------ number fields

TEST_F(Widgets, StreamCountFieldClampsEveryChange)
{
	int streams = 4;
	// Upper arrow of the one digit.
	click(105, 60);
	// The arrow would make 5, which the maximum cuts back to 4. The answer is 1 all the same, so
	// it does not mean that the value is a new one.
	EXPECT_EQ(BTN_int_range(100, 50, &streams, 1, 1, 4, ""), 1);
	EXPECT_EQ(streams, 4);
	// Focus by a click on the digit, then type.
	click(105, 52);
	EXPECT_EQ(BTN_int_range(100, 50, &streams, 1, 1, 4, ""), 0);
	EXPECT_EQ(focus_id, BTN_widget_id(100, 50));
	// A typed 7 is cut to 4. The minus ends at the minimum, 1, and not at 3, so it is a sign and
	// not a step down. A 3 lies within the range and stays.
	const struct {
		int ch;
		int value;
		int result;
	} cases[] = {{'7', 4, 1}, {'-', 1, 1}, {'+', 1, 1}, {'3', 3, 1}};
	for (const auto& c : cases) {
		next_frame({{c.ch, c.ch >= '0' && c.ch <= '9' ? c.ch : 0}});
		EXPECT_EQ(BTN_int_range(100, 50, &streams, 1, 1, 4, ""), c.result) << char(c.ch);
		EXPECT_EQ(streams, c.value) << char(c.ch);
	}
}

TEST_F(Widgets, TypedDigitsReplaceTheHotDigitAndMoveOn)
{
	// Three digits with one decimal, each 10 wide: 1, 2 and 3 are the digits 0, 1 and 2. Every
	// typed digit replaces the hot one and moves right, so 5, 9, 9 make 59.9, and the 1 that
	// follows wraps round to digit 0.
	float v = 12.3f;
	click(102, 52);  // digit 0
	BTN_flt_range(100, 50, &v, 3, 1, -100, 100, "");
	const struct {
		int ch;
		float value;
	} cases[] = {{'5', 52.3f}, {'9', 59.3f}, {'9', 59.9f}, {'1', 19.9f}};
	for (const auto& c : cases) {
		next_frame({{c.ch, c.ch}});
		BTN_flt_range(100, 50, &v, 3, 1, -100, 100, "");
		EXPECT_NEAR(v, c.value, 1e-4) << char(c.ch);
	}
	// The sign is kept apart from the digits: replacing the 2 of -12.3 by 7 gives -17.3.
	v = -12.3f;
	click(112, 52);  // digit 1
	BTN_flt_range(100, 50, &v, 3, 1, -100, 100, "");
	next_frame({{'7', '7'}});
	BTN_flt_range(100, 50, &v, 3, 1, -100, 100, "");
	EXPECT_NEAR(v, -17.3f, 1e-4);
}

TEST_F(Widgets, ArrowKeysWrapTheHotDigitAndStepIt)
{
	float v = 0;
	click(102, 52);
	BTN_flt_range(100, 50, &v, 3, 0, 0, 999, "");
	// The click makes the hundreds hot. Left (37) wraps to the units, where up (38) adds 1; right
	// (39) wraps back to the hundreds, where up adds 100 and down (40) takes it away again.
	const struct {
		int vkey;
		float value;
	} cases[] = {{37, 0}, {38, 1}, {39, 1}, {38, 101}, {40, 1}};
	for (const auto& c : cases) {
		next_frame({{0, c.vkey}});
		BTN_flt_range(100, 50, &v, 3, 0, 0, 999, "");
		EXPECT_EQ(v, c.value) << c.vkey;
	}
}

TEST_F(Widgets, ABorderClickInTheArrowBandStepsBothDigits)
{
	float v = 0;
	// The x of 110 is the edge that the hundreds and the tens share, and it counts for both: 100 +
	// 10.
	click(110, 60);
	EXPECT_EQ(BTN_flt_range(100, 50, &v, 3, 0, 0, 999, ""), 1);
	EXPECT_EQ(v, 110);
}

TEST_F(Widgets, FieldRangesFromTheDigitCount)
{
	// Four digits without decimals allow at most 9999. The argument before the label decides
	// whether negative values are allowed: with 1 the lower limit is -9999, with 0 it is 0. Three
	// digits with one decimal end at 99.9.
	float v = 50000;
	BTN_flt(100, 50, &v, 4, 0, 1, "");
	EXPECT_EQ(v, 9999);
	v = -50000;
	BTN_flt(100, 50, &v, 4, 0, 1, "");
	EXPECT_EQ(v, -9999);
	BTN_flt(100, 50, &v, 4, 0, 0, "");
	EXPECT_EQ(v, 0);
	v = 1000;
	BTN_flt(100, 50, &v, 3, 1, 0, "");
	EXPECT_NEAR(v, 99.9f, 1e-4);
	// The field shows one decimal, but drawing it must not round the variable to what is shown.
	double d = 0.123456789;
	BTN_dob_range(100, 50, &d, 3, 1, 0, 100, "");
	EXPECT_EQ(d, 0.123456789);
}

TEST_F(Widgets, GridFieldsEndAtTheirColumnsRightEdge)
{
	const struct {
		float i, j;
		int digits;
		float x, y;  // the field's place: 75 i + 75 - 10 digits, 50 j + 25
	} cases[] = {{0, 0, 3, 45, 25}, {2, 1, 4, 185, 75}, {1, 3, 1, 140, 175}};
	for (const auto& c : cases) {
		float v = 0;
		// A new ring for each call leaves only this field in it. Its id is made from its place, so
		// comparing ids compares the coordinates the grid cell was turned into.
		BTN_begin_focus_ring();
		BTN_fltij(c.i, c.j, &v, c.digits, 0, 0, "");
		ASSERT_EQ(focus_ring.size(), 1u);
		EXPECT_EQ(focus_ring[0].id, BTN_widget_id(c.x, c.y)) << c.i << "," << c.j;
		BTN_begin_focus_ring();
		BTN_flt_rangeij(c.i, c.j, &v, c.digits, 0, 0, 10, "");
		EXPECT_EQ(focus_ring.at(0).id, BTN_widget_id(c.x, c.y)) << c.i << "," << c.j;
	}
}

TEST_F(Widgets, DisplayedNumberHasNoArrowsAndNoKeyboard)
{
	click(105, 50);
	BTN_display_number(100, 50, 12, 3, 0, "Streams");
	EXPECT_TRUE(focus_ring.empty());
	ASSERT_FALSE(first_batch(rec).empty());
	for (size_t n = 0;; ++n) {
		std::vector<quad_t> q = batch_quads(rec, n);
		if (q.empty()) break;
		for (const quad_t& p : q) EXPECT_NE(p.u0, 83) << "an arrow sprite in batch " << n;
	}
}

TEST_F(Widgets, OtherValueTypesToggleAsCheckBoxes)
{
	click(100, 50);
	bool b = true;
	EXPECT_EQ(BTN_xbol(100, 50, &b, ""), 1);
	EXPECT_FALSE(b);
	EXPECT_EQ(BTN_xbol(100, 50, &b, ""), 1);
	EXPECT_TRUE(b);
	unsigned char u = 7;
	EXPECT_EQ(BTN_xbyt(100, 50, &u, ""), 1);
	EXPECT_EQ(u, 0);
	EXPECT_EQ(BTN_xbyt(100, 50, &u, ""), 1);
	EXPECT_EQ(u, 1);
	release();
	EXPECT_EQ(BTN_xbyt(100, 50, &u, ""), 0);
	EXPECT_EQ(u, 1);
}

TEST(ListItems, TypesAndNamesComeFromTheirVectors)
{
	std::vector<int> types = {1, 21, 0};
	std::vector<std::string> names = {"Resources", "sim", ""};
	for (int i = 0; i < 3; ++i) {
		EXPECT_EQ(BTN_type_from_vector(i, &types), types[i]);
		EXPECT_EQ(BTN_name_from_vector(i, &names), names[i]);
	}
}

// ------------------------------------------------------------------ text fields

TEST_F(Widgets, AutofocusSelectsAllAndTypingReplacesIt)
{
	std::string host = "proxy.example";
	EXPECT_EQ(BTN_enterstring(100, 50, &host, 100, "Host", 150, 1), 0);
	EXPECT_EQ(focus_id, BTN_widget_id(100, 50));
	// The whole text is selected when the field gets the keyboard by itself, so one letter
	// replaces it all. The answer is 1 only in the frame that typed something, not while the field
	// merely keeps the focus.
	next_frame({{'q', 'Q'}});
	EXPECT_EQ(BTN_enterstring(100, 50, &host, 100, "Host", 150, 1), 1);
	EXPECT_EQ(host, "q");
	next_frame({});
	EXPECT_EQ(BTN_enterstring(100, 50, &host, 100, "Host", 150, 1), 0);
}

TEST_F(Widgets, TextFieldCutsToItsLengthAndKeepsControlBytesOut)
{
	std::string port = "12345";
	BTN_enterstring(300, 50, &port, 5, "", 60, 1);
	// The right arrow (39) comes first to drop the selection; otherwise the 6 would replace the
	// whole text. It then makes "123456", which is cut back to five characters. The answer is 1
	// although the text ends as it was.
	next_frame({{29, 39}, {'6', '6'}});
	EXPECT_EQ(BTN_enterstring(300, 50, &port, 5, "", 60, 1), 1);
	EXPECT_EQ(port, "12345");
	next_frame();
	// Room for more, the caret after the 'a' (advances 6, 7, 5): a byte let in would land there.
	const struct {
		int ch, vkey;
		const char* key;
	} keys[] = {{127, 46, "Delete"}, {1, 36, "Home"}, {4, 35, "End"}, {11, 33, "Page up"}, {12, 34, "Page down"},
		{0, 37, "an arrow with no byte of its own"}};
	for (const auto& k : keys) {
		std::string t = "abc";
		// Each key starts with fresh widgets, so that the click places the caret anew and nothing
		// is carried over from the key before.
		BTN_reset_widgets();
		click(103, 52);
		BTN_enterstring(100, 50, &t, 10, "", 100, 0);
		next_frame({{k.ch, k.vkey}});
		EXPECT_EQ(BTN_enterstring(100, 50, &t, 10, "", 100, 0), 0) << k.key;
		EXPECT_EQ(t, "abc") << k.key;
		// A letter shows where the caret is: "axbc" means that the key before neither moved it nor
		// left a byte in the text.
		next_frame({{'x', 'X'}});
		EXPECT_EQ(BTN_enterstring(100, 50, &t, 10, "", 100, 0), 1) << k.key;
		EXPECT_EQ(t, "axbc") << k.key << ": the caret stayed after the 'a'";
		next_frame();
	}
}

TEST_F(Widgets, ClickPutsTheCaretAfterTheCharacterUnderIt)
{
	std::string t = "abc";  // advances 6, 7, 5
	// The a covers 100 to 106, so a click at 103 puts the caret behind it and the first backspace
	// removes it. The caret is then at the start, where a second backspace finds nothing and
	// answers 0.
	click(103, 52);
	BTN_enterstring(100, 50, &t, 100, "", 100, 0);
	next_frame({{8, 8}});
	EXPECT_EQ(BTN_enterstring(100, 50, &t, 100, "", 100, 0), 1);
	EXPECT_EQ(t, "bc");
	next_frame({{8, 8}});
	EXPECT_EQ(BTN_enterstring(100, 50, &t, 100, "", 100, 0), 0);
	EXPECT_EQ(t, "bc");
}

TEST_F(Widgets, TabGivesTheOtherFieldItsWholeText)
{
	std::string a = "one", b = "two";
	click(102, 52);
	BTN_enterstring(100, 50, &a, 100, "", 100, 0);
	// Both fields are drawn in every frame because drawing is what puts them in the ring; Tab
	// could not reach b otherwise.
	BTN_enterstring(100, 100, &b, 100, "", 100, 0);
	next_frame({{9, 9}});
	BTN_enterstring(100, 50, &a, 100, "", 100, 0);
	BTN_enterstring(100, 100, &b, 100, "", 100, 0);
	next_frame({{'z', 'Z'}});
	BTN_enterstring(100, 50, &a, 100, "", 100, 0);
	EXPECT_EQ(BTN_enterstring(100, 100, &b, 100, "", 100, 0), 1);
	EXPECT_EQ(a, "one");
	EXPECT_EQ(b, "z");
}

// ------------------------------------------------------------------ pop-up list

TEST_F(Widgets, PopUpListClampsOpensAndTakesTheChoice)
{
	int os = 3;
	EXPECT_EQ(BTN_textlist(200, 100, &os, "Macintosh-Windows-Linux", ""), 0);
	// A choice past the end is set to the last item at once, without a click, and this does not
	// count as a choice: the answer is 0.
	EXPECT_EQ(os, 2);
	click(210, 102);
	EXPECT_EQ(BTN_textlist(200, 100, &os, "Macintosh-Windows-Linux", ""), 0);
	EXPECT_EQ(mnw.menu_open, menu_popup_list);
	ASSERT_EQ(menu[menu_popup_list].items.size(), 3u);
	// The menu is a little wider than the box, which is 53 wide about x 200: from 173 - 2 = 171 to
	// 226 + 4 = 230, so 59. Items are 12 apart and the chosen one lies over the box, which puts
	// item 2 at 97 and item 0 at 97 + 24 = 121.
	EXPECT_EQ(menu[menu_popup_list].x2 - menu[menu_popup_list].x1, int(200 + 53 / 2.0f) + 4 - (int(200 - 53 / 2.0f) - 2));
	EXPECT_EQ(menu[menu_popup_list].items[2].y1, 97);
	EXPECT_EQ(menu[menu_popup_list].items[0].y1, 121);
	// The shell takes the click on "Windows".
	popup_menu_select = 1;
	// The list knows its own answer by this code, which it put into active_popup_code when it
	// opened. The choice is picked up the next time the list is drawn.
	select_popup_code = active_popup_code;
	active_popup_code = 0;
	mnw.menu_open = -1;
	mnw.mouse_down = 0;
	EXPECT_EQ(BTN_textlist(200, 100, &os, "Macintosh-Windows-Linux", ""), 1);
	EXPECT_EQ(os, 1);
	EXPECT_EQ(mnw.menu_open, -1);
}

TEST_F(Widgets, PopUpListWalksOntoTheScreen)
{
	int sel = 0;
	click(205, 22);
	BTN_textlist(200, 20, &sel, "a-b-c-d-e-f-g-h-i-j", "");
	release();
	int frames = 1;
	// The last of ten items would lie at 20 - 9 * 12 = -88, below the screen. Each drawing moves
	// the choice on by one until the menu fits: with 7 the bottom is at 20 - 2 * 12 = -4, with 8
	// at 8. The limit of 20 frames keeps a list that does not move from looping for ever.
	while (sel < 8 && frames < 20) {
		BTN_textlist(200, 20, &sel, "a-b-c-d-e-f-g-h-i-j", "");
		++frames;
	}
	EXPECT_EQ(sel, 8);
	EXPECT_EQ(frames, 8);
}

// A list whose menu was open when its window closed opens it again the next time it is drawn.
TEST_F(Widgets, PopUpListLeftOpenOpensAgainWhenNextDrawn)
{
	int sel = 0;
	click(205, 22);
	BTN_textlist(200, 20, &sel, "a-b", "");
	release();
	ASSERT_EQ(mnw.menu_open, menu_popup_list);
	VIDARU_startwind(wind_main);  // the dialog closes
	EXPECT_EQ(mnw.menu_open, -1);
	// The code is made from the list's place, y * 1024 + x. Closing the window closes the menu but
	// leaves the code set, and that is what opens the list again when it is next drawn.
	EXPECT_EQ(active_popup_code, 20 * 1024 + 200);
	BTN_textlist(200, 20, &sel, "a-b", "");
	EXPECT_EQ(mnw.menu_open, menu_popup_list);
	EXPECT_EQ(menu[menu_popup_list].items.size(), 2u);
	EXPECT_EQ(menu[menu_popup_list].y1, 8);  // refilled over the box: y - (last - sel) * 12
}

TEST_F(Widgets, PopUpListItemsEdgeCases)
{
	int sel = 5;
	// An empty text still counts as one item, an empty one, so the choice 5 is clamped to 0.
	BTN_textlist(200, 20, &sel, "", "");
	EXPECT_EQ(sel, 0);
	AlertCapture alerts;
	EXPECT_THROW(BTN_textlist(200, 20, &sel, "a|b", "lbl"), fatal_alert);
	EXPECT_EQ(alerts.alerts.at(0).s1, "Found | char in text string!");
	EXPECT_EQ(alerts.alerts.at(0).s2, "a|b");
	EXPECT_EQ(alerts.alerts.at(0).s4, "lbl");
	// Dashes separate items, so 300 of them make 301 empty items, one more than the list takes.
	EXPECT_THROW(BTN_textlist(200, 20, &sel, std::string(300, '-'), ""), fatal_alert);
	EXPECT_EQ(alerts.alerts.at(1).s1, "BTN_text_list overflow!");
}

TEST_F(Widgets, PopUpListTakesThreeHundredItemsAndNoMore)
{
	const struct {
		int items;
		bool overflow;
	} cases[] = {{299, false}, {300, false}, {301, true}};
	for (const auto& c : cases) {
		std::string items = "i0";
		for (int i = 1; i < c.items; ++i) items += "-i" + std::to_string(i);
		AlertCapture alerts;
		// This is above every item count tried, so a list that is accepted must clamp it to its
		// last item.
		int sel = 1000;
		if (c.overflow) {
			EXPECT_THROW(BTN_textlist(200, 20, &sel, items, "OS"), fatal_alert) << c.items;
			ASSERT_EQ(alerts.alerts.size(), 1u) << c.items;
			expect_alert(alerts.alerts[0], {"BTN_text_list overflow!", items, {}, "OS"});
			continue;
		}
		EXPECT_EQ(BTN_textlist(200, 20, &sel, items, "OS"), 0) << c.items;
		EXPECT_TRUE(alerts.alerts.empty()) << c.items;
		EXPECT_EQ(sel, c.items - 1) << "clamped to the last item";
	}
}

}  // namespace

namespace {

TEST_F(Widgets, KeysLeftForAFieldThatLostTheKeyboardDoNotReachAnother)
{
	std::string a = "aaa", b = "bbb";
	click(402, 52);
	BTN_enterstring(400, 50, &a, 100, "", 100, 0);
	BTN_enterstring(400, 100, &b, 100, "", 100, 0);
	next_frame({{'x', 'X'}});
	// Drawing b first is the harder order: it takes the keyboard while the x is still queued for
	// a. The letter must not be typed into b, and a, which has lost the keyboard by the time it is
	// drawn, does not type it either.
	click(402, 102);  // the same frame's click gives the keyboard to b, drawn first
	BTN_enterstring(400, 100, &b, 100, "", 100, 0);
	BTN_enterstring(400, 50, &a, 100, "", 100, 0);
	EXPECT_EQ(b, "bbb");
	EXPECT_EQ(a, "aaa");
}

}  // namespace
