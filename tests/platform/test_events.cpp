// SDL events become classic event records; no display needed.
#include <gtest/gtest.h>

#include <SDL.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/events.h"
#include "support/child_process.h"

class EventQueue : public ::testing::Test {
protected:
	void SetUp() override
	{
		SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
		ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
		PLT_flush_events();
	}
	// Only what SetUp started: a window test's video layer lives on to the end of the program.
	void TearDown() override { SDL_QuitSubSystem(SDL_INIT_EVENTS); }

	static void push_key(Uint32 type, SDL_Scancode sc, SDL_Keycode sym, Uint16 mod, int repeat = 0)
	{
		SDL_Event e;
		memset(&e, 0, sizeof e);
		e.type = type;
		e.key.keysym.scancode = sc;
		e.key.keysym.sym = sym;
		e.key.keysym.mod = mod;
		e.key.repeat = repeat;
		e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
		SDL_PushEvent(&e);
	}
	static void push_text(const char* t)
	{
		SDL_Event e;
		memset(&e, 0, sizeof e);
		e.type = SDL_TEXTINPUT;
		strcpy(e.text.text, t);
		SDL_PushEvent(&e);
	}
};

TEST_F(EventQueue, KeyDownTakesItsCharacterFromTheTextBehindIt)
{
	push_key(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, KMOD_LSHIFT);
	push_text("A");
	PLT_event_record ev;
	ASSERT_EQ(PLT_get_next_event(0, &ev), 1);
	EXPECT_EQ(ev.what, plt_key_down);
	EXPECT_EQ(ev.message, (0x00 << 8) | 'A');
	EXPECT_EQ(ev.modifiers & plt_shift_key, plt_shift_key);
	EXPECT_EQ(PLT_get_next_event(0, &ev), 0) << "the text event was taken with its key";
}

// Event times count from start-up: the first event of a program that has run
// for a while already carries that time.
TEST_F(EventQueue, TheFirstEventCarriesTheTimeSinceStartUp)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(200));
	push_key(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a, 0);
	PLT_event_record ev;
	ASSERT_EQ(PLT_get_next_event(0, &ev), 1);
	EXPECT_GE(ev.when, 12u) << "200 ms are 12 sixtieths";
}

struct key_case {
	const char* what;
	Uint32 type;
	SDL_Scancode sc;
	SDL_Keycode sym;
	int repeat;
	int kind;
	int32_t message;
};

TEST_F(EventQueue, KeysWithoutTextCarryTheirClassicCharacters)
{
	const key_case cases[] = {
		{"return", SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, 0, plt_key_down, (0x24 << 8) | 13},
		{"escape", SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 0, plt_key_down, (0x35 << 8) | 27},
		{"backspace", SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 0, plt_key_down, (0x33 << 8) | 8},
		{"keypad enter", SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0, plt_key_down, (0x4C << 8) | 3},
		{"left arrow repeat", SDL_KEYDOWN, SDL_SCANCODE_LEFT, SDLK_LEFT, 1, plt_auto_key, (0x7B << 8) | 28},
		{"forward delete", SDL_KEYDOWN, SDL_SCANCODE_DELETE, SDLK_DELETE, 0, plt_key_down, (0x75 << 8) | 127},
		{"return up", SDL_KEYUP, SDL_SCANCODE_RETURN, SDLK_RETURN, 0, plt_key_up, (0x24 << 8) | 13},
		{"unknown key", SDL_KEYDOWN, SDL_SCANCODE_APPLICATION, SDLK_APPLICATION, 0, plt_key_down, plt_no_key_code << 8},
	};
	for (const key_case& c : cases) push_key(c.type, c.sc, c.sym, KMOD_NONE, c.repeat);
	for (const key_case& c : cases) {
		PLT_event_record ev;
		ASSERT_EQ(PLT_get_next_event(0, &ev), 1) << c.what;
		EXPECT_EQ(ev.what, c.kind) << c.what;
		EXPECT_EQ(ev.message, c.message) << c.what;
	}
}

TEST_F(EventQueue, AReturnDoesNotStealTheTextOfTheNextKey)
{
	push_key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE);
	push_key(SDL_KEYDOWN, SDL_SCANCODE_B, SDLK_b, KMOD_NONE);
	push_text("b");
	PLT_event_record ev;
	ASSERT_EQ(PLT_get_next_event(0, &ev), 1);
	EXPECT_EQ(ev.message & 0xFF, 13);
	ASSERT_EQ(PLT_get_next_event(0, &ev), 1);
	EXPECT_EQ(ev.message, (0x0B << 8) | 'b');
}

TEST_F(EventQueue, AShiftPressedJustBeforeALetterLeavesItsTextToTheLetter)
{
	// Shift-p then Shift-semicolon, all within one frame, as a fast typist or xdotool sends them.
	push_key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT);
	push_key(SDL_KEYDOWN, SDL_SCANCODE_P, SDLK_p, KMOD_LSHIFT);
	push_text("P");
	push_key(SDL_KEYUP, SDL_SCANCODE_P, SDLK_p, KMOD_LSHIFT);
	push_key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LSHIFT | KMOD_LCTRL);
	push_key(SDL_KEYUP, SDL_SCANCODE_LCTRL, SDLK_LCTRL, KMOD_LSHIFT);
	push_key(SDL_KEYDOWN, SDL_SCANCODE_SEMICOLON, SDLK_SEMICOLON, KMOD_LSHIFT);
	push_text(":");
	const struct {
		const char* what;
		int kind;
		int32_t message;
	} expected[] = {
		{"shift down", plt_key_down, plt_no_key_code << 8},
		{"p down", plt_key_down, (0x23 << 8) | 'P'},
		{"p up", plt_key_up, (0x23 << 8) | 'p'},
		{"control down", plt_key_down, plt_no_key_code << 8},
		{"control up", plt_key_up, plt_no_key_code << 8},
		{"semicolon down", plt_key_down, (0x29 << 8) | ':'},
	};
	for (const auto& c : expected) {
		PLT_event_record ev;
		ASSERT_EQ(PLT_get_next_event(0, &ev), 1) << c.what;
		EXPECT_EQ(ev.what, c.kind) << c.what;
		EXPECT_EQ(ev.message, c.message) << c.what;
	}
	PLT_event_record ev;
	EXPECT_EQ(PLT_get_next_event(0, &ev), 0) << "every text went with its key";
}

TEST_F(EventQueue, ModifierKeysMapToTheClassicBits)
{
	push_key(SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_q, KMOD_LCTRL | KMOD_LALT | KMOD_LGUI);
	PLT_event_record ev;
	ASSERT_EQ(PLT_get_next_event(0, &ev), 1);
	EXPECT_EQ(ev.modifiers & (plt_cmd_key | plt_option_key | plt_control_key | plt_shift_key),
	          plt_cmd_key | plt_option_key | plt_control_key);
	EXPECT_EQ((ev.message >> 8) & 0xFF, 0x0C);
}

TEST_F(EventQueue, MouseDownTakesThePositionFromTheEvent)
{
	SDL_Event e;
	memset(&e, 0, sizeof e);
	e.type = SDL_MOUSEBUTTONDOWN;
	e.button.button = SDL_BUTTON_LEFT;
	e.button.x = 985;
	e.button.y = 89;
	SDL_PushEvent(&e);
	e.type = SDL_MOUSEBUTTONUP;
	SDL_PushEvent(&e);
	PLT_event_record ev;
	ASSERT_EQ(PLT_get_next_event(0, &ev), 1);
	EXPECT_EQ(ev.what, plt_mouse_down);
	EXPECT_EQ(ev.where_h, 985);
	EXPECT_EQ(ev.where_v, 89);
	ASSERT_EQ(PLT_get_next_event(0, &ev), 1);
	EXPECT_EQ(ev.what, plt_mouse_up);
}

TEST_F(EventQueue, WheelQuitAndMotion)
{
	SDL_Event e;
	memset(&e, 0, sizeof e);
	e.type = SDL_MOUSEMOTION;
	SDL_PushEvent(&e);
	e.type = SDL_MOUSEWHEEL;
	e.wheel.y = -3;
	SDL_PushEvent(&e);
	memset(&e, 0, sizeof e);
	e.type = SDL_QUIT;
	SDL_PushEvent(&e);
	PLT_event_record ev;
	ASSERT_EQ(PLT_get_next_event(0, &ev), 1);
	EXPECT_EQ(ev.what, plt_wheel_evt) << "motion has no record and is skipped";
	EXPECT_EQ(ev.message, -3);
	ASSERT_EQ(PLT_get_next_event(0, &ev), 1);
	EXPECT_EQ(ev.what, plt_quit_evt);
	EXPECT_EQ(PLT_get_next_event(1, &ev), 0);
}

// The window's own events: shown or uncovered, it is to be drawn again (an
// update); a close request quits; focus is an activate; a move has no
// record: (the event, the record's kind or 0 for none).
TEST_F(EventQueue, AWindowShownOrUncoveredAsksForARedraw)
{
	const struct {
		Uint8 event;
		int what;
	} rows[] = {
	    {SDL_WINDOWEVENT_SHOWN, plt_update_evt},        {SDL_WINDOWEVENT_EXPOSED, plt_update_evt},
	    {SDL_WINDOWEVENT_CLOSE, plt_quit_evt},          {SDL_WINDOWEVENT_FOCUS_GAINED, plt_activate_evt},
	    {SDL_WINDOWEVENT_FOCUS_LOST, plt_activate_evt}, {SDL_WINDOWEVENT_MOVED, 0},
	    {SDL_WINDOWEVENT_HIDDEN, 0},
	};
	for (const auto& row : rows) {
		SDL_Event e;
		memset(&e, 0, sizeof e);
		e.type = SDL_WINDOWEVENT;
		e.window.event = row.event;
		PLT_event_record ev{};
		EXPECT_EQ(PLT_translate_event(&e, &ev), row.what != 0) << int(row.event);
		if (row.what != 0) {
			EXPECT_EQ(ev.what, row.what) << int(row.event);
		}
	}
}

// An event the frame could not take yet comes again first, with the rest in their order; a
// flush drops it too. Whether one waits is known.
TEST_F(EventQueue, AnEventHandedBackComesFirstThenTheRestInOrder)
{
	push_key(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a, 0);
	push_key(SDL_KEYDOWN, SDL_SCANCODE_B, SDLK_b, 0);
	PLT_event_record ev;
	ASSERT_EQ(PLT_get_next_event(0, &ev), 1);
	EXPECT_FALSE(PLT_event_handed_back());
	PLT_put_back_event(ev);
	EXPECT_TRUE(PLT_event_handed_back());
	for (int code : {0x00, 0x0B}) {
		ASSERT_EQ(PLT_get_next_event(1, &ev), 1);
		EXPECT_EQ(ev.message >> 8, code);
		EXPECT_FALSE(PLT_event_handed_back());
	}
	EXPECT_EQ(PLT_get_next_event(0, &ev), 0);
	PLT_put_back_event(ev);
	PLT_flush_events();
	EXPECT_FALSE(PLT_event_handed_back());
	EXPECT_EQ(PLT_get_next_event(0, &ev), 0);
}

TEST(KeyCodes, FollowTheMacKeyboard)
{
	EXPECT_EQ(PLT_mac_key_code(SDL_SCANCODE_A), 0x00);
	EXPECT_EQ(PLT_mac_key_code(SDL_SCANCODE_RETURN), 0x24);
	EXPECT_EQ(PLT_mac_key_code(SDL_SCANCODE_KP_ENTER), 0x4C);
	EXPECT_EQ(PLT_mac_key_code(SDL_SCANCODE_UP), 0x7E);
	EXPECT_EQ(PLT_mac_key_code(SDL_SCANCODE_F1), 0x7A);
	EXPECT_EQ(PLT_mac_key_code(SDL_SCANCODE_APPLICATION), plt_no_key_code);
}

// SIGINT, SIGTERM and SIGHUP: the first is one quit event; the next one, of
// any of them, ends the program at once, also before the first was handed on.
// handed_on: the frame loop takes the first before the second comes. Runs in
// a fresh process; a wrong answer returns before the second signal.
static void quit_signalled_twice(int first, int second, bool handed_on)
{
	PLT_catch_quit_signals();
	ASSERT_EQ(PLT_quit_signalled(), 0);
	raise(first);
	ASSERT_EQ(PLT_quit_signalled(), first);
	if (handed_on) {
		PLT_event_record ev;
		ASSERT_EQ(PLT_get_next_event(0, &ev), 1);
		ASSERT_EQ(ev.what, plt_quit_evt);
		ASSERT_EQ(PLT_get_next_event(0, &ev), 0) << "handed on more than once";
	}
	raise(second);
}

// The cases run in fresh processes: a child forked from this one would pump
// events over the X connection that a window test's video layer keeps to the
// end of the program, and break it for the window tests after.
TEST(QuitSignals, TheFirstIsOneQuitEventTheNextEndsTheProgram)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	const struct {
		const char* what;
		int first, second;
		bool handed_on;
	} cases[] = {
	    {"SIGTERM twice", SIGTERM, SIGTERM, true},
	    {"SIGINT, then SIGTERM", SIGINT, SIGTERM, true},
	    {"SIGTERM, then SIGINT", SIGTERM, SIGINT, true},
	    {"SIGINT twice before the loop looked", SIGINT, SIGINT, false},
	    {"SIGHUP, then SIGTERM", SIGHUP, SIGTERM, true},
	};
	for (const auto& c : cases)
		EXPECT_EXIT(quit_signalled_twice(c.first, c.second, c.handed_on),
		            ::testing::KilledBySignal(c.second), "")
			<< c.what;
}

// Held, SIGINT, SIGTERM and SIGHUP are only noted, however many come, also
// when the hold began after the first had come or had been handed on: one
// quit event, and the program ends as it means to.
TEST(QuitSignals, HeldTheyAreOnlyNoted)
{
	const struct {
		const char* what;
		int held_after; // signals come before the hold: 0, 1, or 1 handed on (2)
		int first;
		std::vector<int> then; // the last is the one noted
	} cases[] = {
	    {"held from the start", 0, SIGINT, {SIGINT, SIGTERM, SIGINT, SIGTERM}},
	    {"held once the first came", 1, SIGINT, {SIGINT, SIGTERM, SIGINT, SIGTERM}},
	    {"held once the first was handed on", 2, SIGINT, {SIGINT, SIGTERM, SIGINT, SIGTERM}},
	    {"SIGHUP, held from the start", 0, SIGHUP, {SIGHUP, SIGINT, SIGHUP}},
	    {"SIGHUP, held once it was handed on", 2, SIGHUP, {SIGTERM, SIGHUP, SIGHUP}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		int status = run_in_child("", [&] {
			PLT_catch_quit_signals();
			if (c.held_after == 0)
				PLT_hold_quit_signals();
			raise(c.first);
			PLT_event_record ev;
			if (c.held_after == 2) {
				ASSERT_EQ(PLT_get_next_event(0, &ev), 1);
				EXPECT_EQ(ev.what, plt_quit_evt);
			}
			if (c.held_after > 0)
				PLT_hold_quit_signals();
			for (int sig : c.then)
				raise(sig);
			EXPECT_EQ(PLT_quit_signalled(), c.then.back());
			if (c.held_after < 2) {
				ASSERT_EQ(PLT_get_next_event(0, &ev), 1);
				EXPECT_EQ(ev.what, plt_quit_evt);
			}
			EXPECT_EQ(PLT_get_next_event(0, &ev), 0) << "handed on more than once";
			for (int sig : c.then)
				raise(sig);
		});
		EXPECT_EQ(status, 0);
	}
}

// A signal ignored by whoever started the program (a script's background
// job) stays ignored; the other one still asks to quit, and a second one ends
// the program.
static void sigint_ignored_then_both()
{
	signal(SIGINT, SIG_IGN);
	PLT_catch_quit_signals();
	raise(SIGINT);
	ASSERT_EQ(PLT_quit_signalled(), 0);
	raise(SIGTERM);
	ASSERT_EQ(PLT_quit_signalled(), SIGTERM);
	PLT_event_record ev;
	ASSERT_EQ(PLT_get_next_event(0, &ev), 1);
	ASSERT_EQ(ev.what, plt_quit_evt);
	raise(SIGINT);
	raise(SIGTERM);
}

TEST(QuitSignals, ASignalIgnoredAtTheStartStaysIgnored)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, as above
	EXPECT_EXIT(sigint_ignored_then_both(), ::testing::KilledBySignal(SIGTERM), "");
}
