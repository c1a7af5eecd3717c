// The keyboard widgets' queues: every key the focus ring hands a focused widget is typed once and
// in order, however many frames the typing takes and however many keys come in one frame; keys
// left for a widget that went away are dropped and block no other, Tab passes it by, and a widget
// without the keyboard leaves its keys alone.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "GenC/hl_globals.h"
#include "GenC/hl_mnw.h"
#include "OOPS_cpp/butn.h"
#include "Thread/hl_thread.h"
#include "platform/events.h"
#include "widget_fixture.h"

namespace {

std::string letters(int n, char first)
{
	std::string s;
	for (int i = 0; i < n; ++i) s += char(first + i % 26);
	return s;
}

std::string row_name(int i, void*) { return "row " + std::to_string(i); }

// One kind of keyboard widget: drawn at its place (x 100, y; or raised by dy, a second widget of
// the kind on the same variable), given the keyboard by a click at focus_x, focus_y, fed the key
// ch_of(i), vkey_of(i) as its i-th; shown() after n such keys is after(n).
struct keyboard_kind {
	const char* name;
	float y;
	std::function<void(float dy)> draw;
	float focus_x, focus_y;
	int (*ch_of)(int i);
	int (*vkey_of)(int i);
	std::function<std::string()> shown;
	std::function<std::string(int n)> after;
	const btn_key_queue& queue;
};

int letter_ch(int i) { return 'a' + i % 26; }
int letter_vkey(int i) { return 'A' + i % 26; }
int no_ch(int) { return 0; }
int up_vkey(int) { return 38; }
int down_vkey(int) { return 40; }

class KeyboardWidgets : public Widgets {
protected:
	static const int grid_len = 300;

	std::string text;
	float number = 0;
	char grid[grid_len];
	int centre = 0, selection = 0;

	std::vector<keyboard_kind> kinds()
	{
		return {
			{"text field", 50, [this](float dy) { BTN_enterstring(100, 50 + dy, &text, 1000, "", 300, 0); }, 102,
				52, letter_ch, letter_vkey, [this] { return text; }, [](int n) { return letters(n, 'a'); },
				btn_widgets.text.keys},
			// The units digit is hot: every Up adds one.
			{"number field", 50, [this](float dy) { BTN_flt_range(100, 50 + dy, &number, 4, 0, 0, 9999, ""); }, 137,
				52, no_ch, up_vkey, [this] { return std::to_string(int(number)); },
				[](int n) { return std::to_string(n); }, btn_widgets.number.keys},
			{"character grid", 50, [this](float dy) { BTN_chars(100, 50 + dy, grid, grid_len, ""); }, 102, 52,
				letter_ch, letter_vkey, [this] { return std::string(grid, grid_len); },
				[](int n) { return letters(n, 'A') + std::string(grid_len - n, ' '); }, btn_widgets.chars.keys},
			{"searchable list", 180,
				[this](float dy) {
					BTN_list_and_search(0, 100, 180 + dy, 0, 0, &centre, &selection, 0, 399, nullptr, "", row_name,
						nullptr, nullptr, nullptr, nullptr, nullptr);
				},
				200, 180, no_ch, down_vkey, [this] { return std::to_string(selection); },
				[](int n) { return std::to_string(n); }, btn_widgets.list.keys},
		};
	}

	// The kind's variable as at start, nothing focused or queued.
	void start()
	{
		BTN_reset_widgets();
		BTN_begin_focus_ring();
		text.clear();
		number = 0;
		std::fill(grid, grid + grid_len, ' ');
		centre = selection = 0;
	}
	void draw(const keyboard_kind& kind, float dy = 0)
	{
		rec.clear();
		kind.draw(dy);
	}
	void type(const keyboard_kind& kind, int i) { next_frame({{kind.ch_of(i), kind.vkey_of(i)}}); }
	// The first n keys have arrived, and no other.
	static bool shows_keys(const keyboard_kind& kind, int n)
	{
		const std::string shown = kind.shown(), expected = kind.after(n);
		EXPECT_EQ(shown, expected) << kind.name << ", key " << n;
		return shown == expected;
	}
	void focus(const keyboard_kind& kind, float dy = 0)
	{
		next_frame();
		click(kind.focus_x, kind.focus_y + dy);
		draw(kind, dy);
		ASSERT_NE(focus_id, 0) << kind.name << ": the click gives it the keyboard";
	}
};

TEST_F(KeyboardWidgets, OneKeyAFrameArrivesWholeAndInOrder)
{
	for (const keyboard_kind& kind : kinds()) {
		start();
		focus(kind);
		for (int i = 0; i < 200; ++i) {
			type(kind, i);
			draw(kind);
			if (!shows_keys(kind, i + 1)) break;
		}
		EXPECT_EQ(kind.queue.ctr_slot, 0) << kind.name << ": nothing left queued";
	}
}

TEST_F(KeyboardWidgets, AKeyLeftForAWidgetWhoseWindowClosedBlocksNoOther)
{
	for (const keyboard_kind& kind : kinds()) {
		start();
		focus(kind, 300);
		type(kind, 0);
		BTN_unfocus_any();  // its window closed in the same frame: it is never drawn again
		draw(kind);
		focus(kind);
		for (int i = 0; i < 100; ++i) {
			type(kind, i);
			draw(kind);
			if (!shows_keys(kind, i + 1)) break;
			next_frame();  // an idle frame
			draw(kind);
		}
		EXPECT_EQ(kind.queue.ctr_slot, 0) << kind.name << ": the closed widget's key is dropped";
	}
}

TEST_F(KeyboardWidgets, AWidgetWithoutTheKeyboardLeavesItsKeysAlone)
{
	for (const keyboard_kind& kind : kinds()) {
		start();
		focus(kind);
		type(kind, 0);
		click(1000, 760);  // a mouse-down elsewhere in the same frame takes the keyboard away
		BTN_unfocus_any();
		draw(kind);
		shows_keys(kind, 0);
	}
}

// The same widgets in a dialog run by the real frame loop: keys come as the system's key events,
// the pump hands them to the ring, and the loop rebuilds the ring before each drawing.
class KeyboardWidgetsInTheLoop : public KeyboardWidgets {
protected:
	static void SetUpTestSuite()
	{
		if (!threads_inited) THREAD_init();  // the main window's frames drain the error queues
	}
	void SetUp() override
	{
		KeyboardWidgets::SetUp();
		SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
		ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
		PLT_flush_events();
		VIDARU_startwind(wind_prefs);
	}
	void TearDown() override
	{
		PLT_flush_events();
		VIDARU_startwind(wind_main);
		SDL_Quit();
		KeyboardWidgets::TearDown();
	}
	// One pass of the dialog's loop: the dialog when it is due, then a frame.
	void pass(const std::function<void()>& dialog)
	{
		if (VIDARU_draw_due()) {
			rec.clear();
			dialog();
		}
		VIDARU_event_proc();
	}
	void pass(const keyboard_kind& kind)
	{
		pass([&] { kind.draw(0); });
	}
	// A key pressed and let go, as the system queues it: a letter, Tab, Up or Down.
	static void press(int ch, int vkey, Uint16 mod = KMOD_NONE)
	{
		const bool letter = ch >= 'a' && ch <= 'z';
		SDL_Event e;
		memset(&e, 0, sizeof e);
		e.type = SDL_KEYDOWN;
		e.key.keysym.mod = mod;
		e.key.keysym.sym = letter ? SDL_Keycode(ch) : vkey == 9 ? SDLK_TAB : vkey == 38 ? SDLK_UP : SDLK_DOWN;
		e.key.keysym.scancode = letter ? SDL_Scancode(SDL_SCANCODE_A + ch - 'a')
			: vkey == 9                ? SDL_SCANCODE_TAB
			: vkey == 38               ? SDL_SCANCODE_UP
									   : SDL_SCANCODE_DOWN;
		SDL_PushEvent(&e);
		if (letter) {
			SDL_Event t;
			memset(&t, 0, sizeof t);
			t.type = SDL_TEXTINPUT;
			t.text.text[0] = char(ch);
			SDL_PushEvent(&t);
		}
		e.type = SDL_KEYUP;
		SDL_PushEvent(&e);
	}
	// A key with no text, as the system queues it: by its place and its symbol; down and up, or
	// held (a repeat alone).
	static void press_key(SDL_Scancode place, SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool held = false)
	{
		SDL_Event e;
		memset(&e, 0, sizeof e);
		e.type = SDL_KEYDOWN;
		e.key.keysym = {place, sym, mod, 0};
		e.key.repeat = held;
		SDL_PushEvent(&e);
		if (held) return;
		e.type = SDL_KEYUP;
		SDL_PushEvent(&e);
	}
	// A click at a point of the dialog.
	static void push_click(float x, float y)
	{
		SDL_Event e;
		memset(&e, 0, sizeof e);
		e.type = SDL_MOUSEBUTTONDOWN;
		e.button.button = SDL_BUTTON_LEFT;
		e.button.x = int(x + mnw.wind_off_x);
		e.button.y = int(mnw.wind_px_dy - (y + mnw.wind_off_y));
		SDL_PushEvent(&e);
		e.type = SDL_MOUSEBUTTONUP;
		SDL_PushEvent(&e);
	}
	// The wheel turned a step.
	static void push_wheel(int step)
	{
		SDL_Event e;
		memset(&e, 0, sizeof e);
		e.type = SDL_MOUSEWHEEL;
		e.wheel.y = step;
		SDL_PushEvent(&e);
	}
	static void push(Uint32 type, Uint8 window_event = 0)
	{
		SDL_Event e;
		memset(&e, 0, sizeof e);
		e.type = type;
		e.window.event = window_event;
		SDL_PushEvent(&e);
	}
	// Nothing is left to come: no event waits, in the system's queue or handed back.
	static bool nothing_pending()
	{
		PLT_event_record ev;
		return !PLT_get_next_event(0, &ev);
	}
	// Nothing has the keyboard: Tab gives it to the first widget drawn.
	void focus_by_tab(const std::function<void()>& dialog)
	{
		pass(dialog);
		press(0, 9);
		pass(dialog);
		pass(dialog);
	}
	// A click gives a kind the keyboard (and the number field its units digit).
	void focus_by_click(const keyboard_kind& kind)
	{
		pass(kind);
		push_click(kind.focus_x, kind.focus_y);
		pass(kind);
		pass(kind);
		ASSERT_EQ(focus_id, BTN_widget_id(100, kind.y)) << kind.name;
	}
};

TEST_F(KeyboardWidgetsInTheLoop, ThreeHundredKeysInOneFrameArriveWholeAndInOrder)
{
	for (const keyboard_kind& kind : kinds()) {
		start();
		focus_by_click(kind);
		for (int i = 0; i < 300; ++i) press(kind.ch_of(i), kind.vkey_of(i));
		for (int frames = 0; frames < 100 && kind.shown() != kind.after(300); ++frames) pass(kind);
		shows_keys(kind, 300);
		EXPECT_EQ(kind.queue.ctr_slot, 0) << kind.name << ": nothing left queued";
	}
}

TEST_F(KeyboardWidgetsInTheLoop, AKeyForAWidgetNoLongerDrawnIsDroppedThoughAnotherKindTakesItsPlace)
{
	const std::vector<keyboard_kind> all = kinds();
	for (size_t k = 0; k < all.size(); ++k) {
		const keyboard_kind &kind = all[k], &other = all[(k + 1) % all.size()];
		start();
		focus_by_click(kind);
		press(kind.ch_of(0), kind.vkey_of(0));
		pass(kind);  // the key is queued for it
		pass([&] { other.draw(kind.y - other.y); });  // then another kind is drawn there, with its id
		pass(kind);  // and it is back, with the keyboard
		pass(kind);
		if (!shows_keys(kind, 0)) continue;
		press(kind.ch_of(0), kind.vkey_of(0));
		pass(kind);
		pass(kind);
		shows_keys(kind, 1);
	}
}

TEST_F(KeyboardWidgetsInTheLoop, TabPassesByAFieldNoLongerDrawn)
{
	const float ys[3] = {110, 80, 50};  // drawn top to bottom: the Tab order
	const struct {
		const char* name;
		int from, shift, gone, lands;
	} cases[] = {
		{"Tab over the middle field", 0, 0, 1, 2},
		{"Shift-Tab over the middle field", 2, 1, 1, 0},
		{"Tab over the last field, round to the first", 1, 0, 2, 0},
	};
	for (const auto& c : cases) {
		start();
		std::string fields[3];
		auto dialog = [&](int gone) {
			return [&, gone] {
				for (int f = 0; f < 3; ++f)
					if (f != gone) BTN_enterstring(100, ys[f], &fields[f], 100, "", 300, 0);
			};
		};
		focus_by_tab(dialog(-1));
		for (int i = 0; i < c.from; ++i) {
			press(0, 9);
			pass(dialog(-1));
		}
		ASSERT_EQ(focus_id, BTN_widget_id(100, ys[c.from])) << c.name;
		pass(dialog(c.gone));
		press(0, 9, c.shift ? KMOD_LSHIFT : KMOD_NONE);
		press('z', 'Z');
		pass(dialog(c.gone));
		pass(dialog(c.gone));
		EXPECT_EQ(focus_id, BTN_widget_id(100, ys[c.lands])) << c.name;
		EXPECT_EQ(fields[c.lands], "z") << c.name;
	}
}

// What a text field cannot queue behind its keys waits for every one of them, however many frames
// they take; then it acts, and a key typed after it goes where the keyboard went.
TEST_F(KeyboardWidgetsInTheLoop, WhatComesBehindMoreThanAQueueOfKeysActsAfterThemAll)
{
	const float ys[2] = {110, 50};
	const struct {
		const char* behind;
		std::function<void()> push;
		int focus;  // the field that has the keyboard after it, -1 none
		int done;   // the frame, from the one the keys came in, from which all is as it ends
	} cases[] = {
		// The last keys are typed in the fifth; the click gives the keyboard in the sixth, and z
		// is typed in the seventh.
		{"a click on the second field", [] { push_click(102, 52); }, 1, 7},
		{"Tab", [] { press(0, 9); }, 1, 6},
		{"the window drawn anew", [] { push(SDL_WINDOWEVENT, SDL_WINDOWEVENT_EXPOSED); }, -1, 5},
	};
	for (const auto& c : cases) {
		start();
		std::string fields[2];
		auto dialog = [&] {
			for (int f = 0; f < 2; ++f) BTN_enterstring(100, ys[f], &fields[f], 1000, "", 300, 0);
		};
		focus_by_tab(dialog);
		for (int i = 0; i < 100; ++i) press(letter_ch(i), letter_vkey(i));  // two events each
		c.push();
		press('z', 'Z');
		const int focus = c.focus < 0 ? 0 : BTN_widget_id(100, ys[c.focus]);
		int done = 0;
		for (int frame = 1; frame <= 20; ++frame) {
			pass(dialog);
			const bool as_it_ends =
				fields[0] == letters(100, 'a') && focus_id == focus && fields[1] == (c.focus == 1 ? "z" : "");
			done = !as_it_ends ? 0 : done ? done : frame;
		}
		EXPECT_EQ(done, c.done) << c.behind;
		EXPECT_EQ(fields[0], letters(100, 'a')) << c.behind;
		EXPECT_EQ(focus_id, c.focus < 0 ? 0 : BTN_widget_id(100, ys[c.focus])) << c.behind;
		EXPECT_EQ(fields[1], c.focus == 1 ? "z" : "") << c.behind;
	}
}

// A key that neither types a character nor names a key has no place in the order to keep: the
// keys typed around it arrive in the frame they came in, and nothing is left handed back.
TEST_F(KeyboardWidgetsInTheLoop, AKeyThatTypesNothingHoldsNoKeyBack)
{
	const struct {
		const char* name;
		std::function<void()> push;
	} cases[] = {
		{"a key without a code pressed and let go", [] { press_key(SDL_SCANCODE_APPLICATION, SDLK_APPLICATION); }},
		{"the same key held", [] { press_key(SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, KMOD_NONE, true); }},
		{"Shift pressed and let go", [] { press_key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT); }},
	};
	const keyboard_kind text_field = kinds()[0];
	for (const auto& c : cases) {
		start();
		focus_by_click(text_field);
		press('a', 'A');
		press('b', 'B');
		c.push();
		press('c', 'C');
		press('d', 'D');
		pass(text_field);  // the frame that takes them
		pass(text_field);  // the one that types them
		EXPECT_EQ(text, "abcd") << c.name;
		EXPECT_TRUE(nothing_pending()) << c.name;
	}
}

// A widget that never takes its keys (a fault) holds nothing behind them for good: what waits
// there is held three frames, then acts in the fourth as though nothing were queued.
TEST_F(KeyboardWidgetsInTheLoop, AWidgetThatNeverTakesItsKeysHoldsNothingBackForGood)
{
	static int chars[64], vkeys[64], flags[64], ids[64], ctr;
	const int stuck = BTN_widget_id(100, 110), field = BTN_widget_id(100, 50);
	auto dialog = [&] {
		BTN_register_focus(stuck, chars, vkeys, flags, ids, &ctr, 64, 0x1f4, 0);
		BTN_enterstring(100, 50, &text, 100, "", 300, 0);
	};
	const struct {
		const char* behind;
		std::function<void()> push;
		std::function<bool()> acted;
		int frame;  // the frame, from the one the keys came in, in which it is seen to act
	} cases[] = {
		// Routed in the fourth; the field takes the keyboard when it is next drawn.
		{"a click on a field", [] { push_click(102, 52); }, [&] { return focus_id == field; }, 5},
		{"Return", [] { press_key(SDL_SCANCODE_RETURN, SDLK_RETURN); }, [] { return mnw.crnt_wind == wind_main; }, 4},
		{"a close request", [] { push(SDL_QUIT); }, [] { return app_done == 1; }, 4},
	};
	for (const auto& c : cases) {
		start();
		ctr = 0;
		VIDARU_startwind(wind_prefs);
		focus_by_tab(dialog);
		ASSERT_EQ(focus_id, stuck) << c.behind;
		for (int i = 0; i < 32; ++i) press(letter_ch(i), letter_vkey(i));  // its 64 places
		c.push();
		int frame = 0;
		while (frame < 20 && !c.acted()) {
			pass(dialog);
			++frame;
		}
		EXPECT_TRUE(c.acted()) << c.behind;
		EXPECT_EQ(frame, c.frame) << c.behind;
		EXPECT_EQ(ctr, 64) << c.behind << ": its keys stay, untaken";
		EXPECT_TRUE(nothing_pending()) << c.behind;
		app_done = 0;
	}
}

// Behind a widget that never takes its keys every event waits its own three frames, no fewer: the
// one right behind an event that has just waited them, one that comes once all is quiet, and one
// that comes after a held event was dropped unrouted.
TEST_F(KeyboardWidgetsInTheLoop, EveryEventHeldBehindAStuckWidgetWaitsItsOwnThreeFrames)
{
	static int chars[64], vkeys[64], flags[64], ids[64], ctr;
	const int stuck = BTN_widget_id(100, 110);
	auto dialog = [&] { BTN_register_focus(stuck, chars, vkeys, flags, ids, &ctr, 64, 0x1f4, 0); };
	const struct {
		const char* spell;
		std::function<void()> push;
		int dropped_after;  // frames after which every pending event is dropped, 0 never
		const char* acts;   // the frames, from the push, in which its events act
	} spells[] = {
		// A click would take the keyboard away from the widget: the wheel keeps it there.
		{"the wheel turned twice", [] { push_wheel(1), push_wheel(1); }, 0, "4 wheel, 7 wheel"},
		{"the wheel again", [] { push_wheel(1); }, 0, "4 wheel"},
		{"the wheel, dropped after two frames", [] { push_wheel(1); }, 2, ""},
		{"the wheel after that", [] { push_wheel(1); }, 0, "4 wheel"},
	};
	start();
	ctr = 0;
	focus_by_tab(dialog);
	ASSERT_EQ(focus_id, stuck);
	for (int i = 0; i < 32; ++i) press(letter_ch(i), letter_vkey(i));
	pass(dialog);
	ASSERT_EQ(ctr, 64) << "its places are full";
	for (const auto& s : spells) {
		s.push();
		std::string acts;
		for (int frame = 1; frame <= (s.dropped_after ? s.dropped_after : 10); ++frame) {
			const int wheel = mnw.mouse_wheel;
			pass(dialog);
			if (mnw.mouse_wheel != wheel) acts += (acts.empty() ? "" : ", ") + std::to_string(frame) + " wheel";
		}
		if (s.dropped_after) PLT_flush_events();
		EXPECT_EQ(acts, s.acts) << s.spell;
		EXPECT_TRUE(nothing_pending()) << s.spell;
	}
	EXPECT_EQ(ctr, 64) << "its keys stay, untaken";
}

// A field with room for one key at a time takes a key a frame: keys typed in one go wait their
// turns in the system's queue and land in order, one a frame; a click behind them acts in the frame
// after the last, and a key behind the click goes to the field it gave the keyboard.
TEST_F(KeyboardWidgetsInTheLoop, KeysWaitTheirTurnsForAFieldThatTakesOneAFrameAndAClickActsRightAfter)
{
	static int chars[2], vkeys[2], flags[2], ids[2], ctr;
	std::string typed;
	const int one = BTN_widget_id(100, 110), field = BTN_widget_id(100, 50);
	auto dialog = [&] {
		// Room for a key pressed and let go; typed when drawn with the keyboard.
		if (BTN_register_focus(one, chars, vkeys, flags, ids, &ctr, 2, 0x1f4, 0)) {
			for (int i = 0; i < ctr; ++i)
				if (ids[i] == one && !(flags[i] & 16)) typed += char(chars[i]);
			ctr = 0;
		}
		BTN_enterstring(100, 50, &text, 100, "", 300, 0);
	};
	const struct {
		int frame;  // from the one the keys came in
		const char* typed;
		int focus;  // the widget with the keyboard, 0 none
		const char* text;  // in the other field
	} frames[] = {
		{1, "", one, ""},
		{2, "a", one, ""},
		{3, "ab", one, ""},
		{4, "abc", one, ""},
		{5, "abcd", one, ""},
		{6, "abcde", 0, ""},  // drawn with the last key, then the click is routed: no one has the keyboard
		{7, "abcde", field, ""},
		{8, "abcde", field, "z"},
	};
	start();
	ctr = 0;
	focus_by_tab(dialog);
	ASSERT_EQ(focus_id, one);
	for (int i = 0; i < 5; ++i) press(letter_ch(i), letter_vkey(i));
	push_click(102, 52);
	press('z', 'Z');
	for (const auto& f : frames) {
		pass(dialog);
		EXPECT_EQ(typed, f.typed) << "frame " << f.frame;
		EXPECT_EQ(focus_id, f.focus) << "frame " << f.frame;
		EXPECT_EQ(text, f.text) << "frame " << f.frame;
	}
	EXPECT_TRUE(nothing_pending());
}

}  // namespace
