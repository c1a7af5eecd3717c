// Key translation, the hand-off to widgets and key flags, bindings and key names.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "GenC/hl_globals.h"
#include "Keys/cmnd.h"
#include "Keys/keys.h"
#include "OOPS_cpp/butn.h"
#include "key_fixture.h"

namespace {

// The layout character of a Mac key code on a French (AZERTY) layout.
int french_layout(int code)
{
	switch (code) {
	case 0x00: return 'q';
	case 0x0C: return 'a';
	case 0x12: return '&';
	// The other keys type as on the US layout, so a test can set these three against unchanged
	// ones.
	default: return us_layout(code);
	}
}

// Modifier bits as a Mac event carries them. They differ from the flags the key code hands on:
// Control is 0x1000 here and 4 there.
const long kShift = 0x200, kCmd = 0x100, kOption = 0x800, kControl = 0x1000;
// Packs the key code above the character byte: Return, code 0x24 with character 13, becomes
// 0x240D. A character above 255 would spill into the code.
long msg(int code, int ch) { return (long(code) << 8) | ch; }

// A widget's queue, to see what reaches it.
struct queue {
	// Only the first ctr entries mean anything; the arrays are not initialised.
	int chars[64], vkeys[64], flags[64], ids[64], ctr = 0;
	// Registers the addresses of the arrays and the counter, and keys sent later are written
	// through them. The queue must therefore stay in scope as long as keys are sent to it.
	void add(int id, int mask) { BTN_register_focus(id, chars, vkeys, flags, ids, &ctr, 64, mask, 0); }
};

TEST_F(KeyEvents, TranslatesCharacterVirtualKeyAndFlags)
{
	queue q;
	// This mask lets through all that the cases below send, key-ups included; the 0x1f4 of the
	// later tests keeps Return out.
	q.add(5, 0x3ff);
	focus_id = 5;
	const struct {
		long what, message, modifiers;
		// The flags add up from 1 shift, 2 alt, 4 control, 8 key-down and 16 key-up: Option with
		// Control on a key-down is 2 + 4 + 8 = 14. Auto-repeat adds neither 8 nor 16.
		int ch, vkey, flags;
	} cases[] = {
		{3, msg(0x00, 'a'), kCmd, 0, 'A', 8},               // command: no character, no flag
		{3, msg(0x00, 'A'), kShift, 'A', 'A', 9},           // shift-a
		{4, msg(0x00, 'a'), kShift, 'a', 'A', 17},          // key-up
		{5, msg(0x00, 'a'), 0, 'a', 'A', 0},                // auto-repeat
		{3, msg(0x00, 'a'), kOption | kControl, 0, 'A', 14},
		{3, msg(0x4C, 3), 0, 3, ZNLM_VK_NUMPAD_ENT, 8},     // keypad Enter
		{3, msg(0x7B, 28), 0, 28, ZNLM_VK_LEFT, 8},
		{3, msg(0x75, 127), 0, 127, ZNLM_VK_DELETE, 8},
	};
	for (const auto& c : cases) {
		q.ctr = 0;
		keys.handle_key_raw(c.what, c.message, c.modifiers);
		ASSERT_EQ(q.ctr, 1) << c.message;
		EXPECT_EQ(q.chars[0], c.ch) << c.message;
		EXPECT_EQ(q.vkeys[0], c.vkey) << c.message;
		EXPECT_EQ(q.flags[0], c.flags) << c.message;
	}
}

TEST_F(KeyEvents, LetterKeysFollowTheLayoutDigitsKeepTheirPlace)
{
	// Code 0x0C is Q by its place but types 'a' here, so the layout wins and gives A. The '&' on
	// code 0x12 is no character the layout look-up maps, so that key falls back to its place, 1.
	keys_layout_char = french_layout;
	keys.handle_key_raw(3, msg(0x0C, 'a'), 0);
	EXPECT_EQ(keys.last_key, ZNLM_VK_A);
	keys.handle_key_raw(3, msg(0x00, 'q'), 0);
	EXPECT_EQ(keys.last_key, ZNLM_VK_Q);
	keys.handle_key_raw(3, msg(0x12, '&'), 0);
	EXPECT_EQ(keys.last_key, ZNLM_VK_1);
	keys_layout_char = nullptr;  // no layout: every key by its place
	keys.handle_key_raw(3, msg(0x0C, 'a'), 0);
	EXPECT_EQ(keys.last_key, ZNLM_VK_Q);
}

TEST_F(KeyEvents, UntakenKeysSetTheFrameFlagsOnKeyDownOnly)
{
	const struct {
		long what, message;
		// Return (0x24) and Enter (0x34) set return_hit, keypad Enter (0x4C) does not. An
		// auto-repeat counts like a key-down, as the Backspace row shows; a key-up sets nothing.
		int ret, esc, del;
	} cases[] = {
		{3, msg(0x24, 13), 1, 0, 0}, {3, msg(0x34, 3), 1, 0, 0}, {3, msg(0x4C, 3), 0, 0, 0},
		{3, msg(0x35, 27), 0, 1, 0}, {4, msg(0x35, 27), 0, 0, 0}, {5, msg(0x33, 8), 0, 0, 1},
		{3, msg(0x75, 127), 0, 0, 1},
	};
	for (const auto& c : cases) {
		return_hit = escape_hit = delete_hit = 0;
		keys.handle_key_raw(c.what, c.message, 0);
		EXPECT_EQ(return_hit, c.ret) << c.message;
		EXPECT_EQ(escape_hit, c.esc) << c.message;
		EXPECT_EQ(delete_hit, c.del) << c.message;
	}
}

TEST_F(KeyEvents, AKeyUpKeepsItsModifiersAsLastFlags)
{
	keys.handle_key_raw(4, msg(0x0B, 'B'), kShift);
	EXPECT_EQ(keys.last_key, ZNLM_VK_B);
	// Just the shift bit is kept; the 16 that marks a key-up is not part of last_flags.
	EXPECT_EQ(keys.last_flags, 1);
}

TEST_F(KeyEvents, ReturnIsNotTakenByATextField)
{
	queue q;
	// The same mask accepts letters, as the waiting test below shows, so Return is refused for
	// what it is and goes on to set return_hit.
	q.add(7, 0x1f4);
	focus_id = 7;
	keys.handle_key_raw(3, msg(0x24, 13), 0);
	EXPECT_EQ(q.ctr, 0);
	EXPECT_EQ(return_hit, 1);
}

// Behind the keys a field has still to type, a key waits for the next frame (false), unless it
// types nothing and names no key, or has waited its turn: then it goes on as a key no field takes.
TEST_F(KeyEvents, BehindAFieldsKeysAKeyWaitsUnlessItTypesNothingOrHasWaited)
{
	queue q;
	q.add(7, 0x1f4);
	const struct {
		const char* key;
		long what, message, modifiers;
		// With 64 the queue has no free place. A letter then waits while it may; once it has
		// waited it is dropped, yet still reported as done so that it does not block the keys
		// behind it.
		int queued;  // the field's keys before it
		bool may_wait, done;
		int ctr, ret;  // the field's keys after it, return_hit
	} cases[] = {
		{"a letter", 3, msg(0x00, 'a'), 0, 1, true, true, 2, 0},
		{"a letter, the queue full", 3, msg(0x00, 'a'), 0, 64, true, false, 64, 0},
		{"Return", 3, msg(0x24, 13), 0, 1, true, false, 1, 0},
		{"a key without a code", 3, msg(0x7F, 0), 0, 1, true, true, 1, 0},
		{"its key-up", 4, msg(0x7F, 0), 0, 1, true, true, 1, 0},
		{"Shift alone", 3, msg(0x7F, 0), kShift, 1, true, true, 1, 0},
		{"Return that has waited", 3, msg(0x24, 13), 0, 1, false, true, 1, 1},
		{"a letter that has waited, the queue full", 3, msg(0x00, 'a'), 0, 64, false, true, 64, 0},
	};
	for (const auto& c : cases) {
		focus_id = 7;
		q.ctr = c.queued;
		// The waiting keys count as the field's own by their id, so each slot is marked with the
		// focused widget 7.
		std::fill(q.ids, q.ids + 64, 7);
		return_hit = 0;
		EXPECT_EQ(keys.handle_key_raw(c.what, c.message, c.modifiers, c.may_wait), c.done) << c.key;
		EXPECT_EQ(q.ctr, c.ctr) << c.key;
		EXPECT_EQ(return_hit, c.ret) << c.key;
	}
}

TEST_F(KeyEvents, BindingsPressWithTheirModifiersAndReleaseOnAnyKeyUp)
{
	// The fields are virtual key, modifiers, command and held state. Modifiers must match to
	// press: plain 'a' leaves this shift binding alone.
	keys.bindings.push_back({ZNLM_VK_A, 1, 0, 0});
	keys.handle_key_raw(3, msg(0x00, 'a'), 0);
	EXPECT_EQ(keys.bindings[0].held, 0);
	keys.handle_key_raw(3, msg(0x00, 'A'), kShift);
	EXPECT_EQ(keys.bindings[0].held, 1);
	keys.run_repeat_keys();
	// The key-up comes without shift although the binding asks for it. Were the modifiers compared
	// here too, letting go of shift first would leave the binding held for good.
	keys.handle_key_raw(4, msg(0x00, 'a'), 0);
	EXPECT_EQ(keys.bindings[0].held, 0);
}

// The commands' executions, as the command table tells them.
std::vector<std::pair<cmnd_exec, int>> g_runs;
void note_run(cmnd_exec what, int command) { g_runs.emplace_back(what, command); }

// Records what the bindings run, through the hook of the command table, so that the tests can
// compare the order and kind of executions.
struct BindingRuns : KeyEvents {
	void SetUp() override
	{
		KeyEvents::SetUp();
		g_runs.clear();
		cmnd_exec_hook = note_run;
	}
	void TearDown() override
	{
		// The hook is global and would go on recording in later tests.
		cmnd_exec_hook = nullptr;
		KeyEvents::TearDown();
	}
};

TEST_F(BindingRuns, KeysPressOnTheirWayDownRepeatWhileHeldAndReleaseOnTheirWayUp)
{
	// Two bindings share A and differ in shift. Command 3 never runs below, since shift arrives
	// only with an auto-repeat and a key-up, and neither presses a binding.
	keys.bindings = {{ZNLM_VK_A, 0, 2, 0}, {ZNLM_VK_A, 1, 3, 0}, {ZNLM_VK_B, 0, 4, 0}};
	// Any value other than the event kinds 3, 4 and 5 would do to mark this step.
	const int frame = 0;  // the event loop's repeat step
	const struct {
		long what, message, modifiers;
		std::vector<std::pair<cmnd_exec, int>> runs;
	} steps[] = {
		{3, msg(0x00, 'a'), 0, {{cmnd_press_one, 2}}},
		{5, msg(0x00, 'a'), 0, {}},  // auto-repeat presses nothing
		{frame, 0, 0, {{cmnd_press_always, 2}}},
		{3, msg(0x0B, 'b'), 0, {{cmnd_press_one, 4}}},
		{frame, 0, 0, {{cmnd_press_always, 2}, {cmnd_press_always, 4}}},
		{5, msg(0x00, 'A'), kShift, {}},
		{4, msg(0x00, 'A'), kShift, {{cmnd_release_one, 2}}},  // whatever the modifiers now
		{frame, 0, 0, {{cmnd_press_always, 4}}},
		{4, msg(0x0B, 'b'), 0, {{cmnd_release_one, 4}}},
		{frame, 0, 0, {}},
		{4, msg(0x0B, 'b'), 0, {}},  // nothing held: nothing to release
	};
	int n = 0;
	for (const auto& s : steps) {
		// Cleared per step, so each row lists only its own executions while the held state carries
		// over from row to row.
		g_runs.clear();
		if (s.what == frame)
			keys.run_repeat_keys();
		else
			keys.handle_key_raw(s.what, s.message, s.modifiers);
		EXPECT_EQ(g_runs, s.runs) << "step " << n++;
	}
}

TEST_F(BindingRuns, KeysReachTheBindingsInEveryWindowButTheSecondFileDialog)
{
	keys.bindings = {{ZNLM_VK_F1, 0, 5, 0}};
	const struct {
		int window, pressed;
	} cases[] = {{0, 1}, {995, 1}, {998, 1}, {999, 0}};
	for (const auto& c : cases) {
		// No key-up is sent between the cases, so the held state is cleared by hand.
		keys.bindings[0].held = 0;
		g_runs.clear();
		mnw.crnt_wind = c.window;
		keys.handle_key_raw(3, msg(0x7A, 0x10), 0);
		// The key is still recorded in window 999; only the bindings are cut off.
		EXPECT_EQ(keys.last_key, ZNLM_VK_F1) << c.window;
		EXPECT_EQ(g_runs.size(), size_t(c.pressed)) << c.window;
		EXPECT_EQ(keys.bindings[0].held, c.pressed) << c.window;
	}
	mnw.crnt_wind = 0;
}

TEST_F(KeyEvents, KeysIoResetsToTheSingleDefaultBinding)
{
	// Three bindings with no default values in them: keys_io(1) must leave their number alone, and
	// keys_io(0) must replace them all.
	keys.bindings.assign(3, key_binding{ZNLM_VK_F1, 4, 5, 1});
	keys.keys_io(1);
	EXPECT_EQ(keys.bindings.size(), 3u);
	keys.keys_io(0);
	ASSERT_EQ(keys.bindings.size(), 1u);
	EXPECT_EQ(keys.bindings[0].vkey, 0);
	EXPECT_EQ(keys.bindings[0].flags, 0);
	EXPECT_EQ(keys.bindings[0].command, cmnd.get_cmnd_by_name("sim/operation/none"));
}

TEST_F(KeyEvents, CommandHalfPassesReturnAndEnterEvenWhenKeysAreBlocked)
{
	const struct {
		// The last row sends key 0 to a binding whose key is also 0, the state of an unbound
		// entry. It must not fire, or unbound entries would all react to keys without a code.
		int vkey, blocked, pressed;
	} cases[] = {
		{ZNLM_VK_A, 0, 1}, {ZNLM_VK_A, 1, 0}, {ZNLM_VK_RETURN, 1, 1}, {ZNLM_VK_ENTER, 1, 1},
		{ZNLM_VK_NUMPAD_ENT, 1, 0}, {0, 0, 0},
	};
	for (const auto& c : cases) {
		keys.bindings.assign(1, key_binding{c.vkey, 0, 0, 0});
		mnw.keys_blocked = c.blocked;
		keys.handle_key(0, c.vkey, znlm_DownFlag);
		EXPECT_EQ(keys.bindings[0].held, c.pressed) << c.vkey << " blocked " << c.blocked;
	}
	mnw.keys_blocked = 0;
}

TEST(KeyNames, NamesAndCodesBothWays)
{
	EXPECT_EQ(keys_class::str_to_vkey("pageup"), 33);
	// Look-up takes display names only; the code name is unknown and gives 0.
	EXPECT_EQ(keys_class::str_to_vkey("ZNLM_VK_PRIOR"), 0);
	EXPECT_EQ(keys_class::str_to_vkey("numpad-enter"), 188);
	EXPECT_EQ(keys_class::vkey_to_str(200), "<none>");
	EXPECT_EQ(keys_class::vkey_to_str(182), "\\");
	EXPECT_EQ(keys_class::vkey_to_str(109), "Numpad--");
	EXPECT_EQ(keys_class::vkey_to_code(200), "200");
	EXPECT_EQ(keys_class::vkey_to_code(13), "ZNLM_VK_RETURN");
	EXPECT_EQ(keys_class::vkey_to_code(135), "ZNLM_VK_F24");
	EXPECT_EQ(keys_class::flag_to_str(7), "SHIFT+ALT+CTRL");
	EXPECT_EQ(keys_class::flag_to_str(0), "<none>");
	EXPECT_EQ(keys_class::flag_to_code(5), "znlm_ShiftFlag+znlm_ControlFlag");
	EXPECT_EQ(keys_class::flag_to_code(0), "0");
	// The order of the modifiers does not matter, 4 + 1 = 5, but their case does: "shift" gives 0,
	// whereas key names are found in any case.
	EXPECT_EQ(keys_class::str_to_flag("CTRL+SHIFT"), 5);
	EXPECT_EQ(keys_class::str_to_flag("shift"), 0);
}

TEST(KeyNames, KeyOfACommandInBindingText)
{
	keys_class k{};
	// In the text, modifiers are joined by '+', then follow a '-' and the key name in lower case:
	// flags 5 on A read "SHIFT+CTRL-a".
	k.bindings = {{ZNLM_VK_F1, 0, 3, 0}, {ZNLM_VK_BACK, 4, 4, 0}, {ZNLM_VK_A, 5, 5, 0}};
	EXPECT_EQ(k.get_key_for_cmnd(3), "f1");
	EXPECT_EQ(k.get_key_for_cmnd(4), "CTRL-backspace");
	EXPECT_EQ(k.get_key_for_cmnd(5), "SHIFT+CTRL-a");
	EXPECT_EQ(k.get_key_for_cmnd(9), "");
	EXPECT_EQ(k.key_bound_to(ZNLM_VK_BACK, 4), 4);
	// The modifiers must match as well: Backspace without control finds no binding and gives 0.
	EXPECT_EQ(k.key_bound_to(ZNLM_VK_BACK, 0), 0);
}

TEST(UsTyping, CharacterToKeyAndModifiers)
{
	const struct {
		int ch;
		bool found;
		int vkey, flags;
	} cases[] = {
		{'}', true, ZNLM_VK_RBRACE, 1}, {9, true, ZNLM_VK_TAB, 0}, {13, true, ZNLM_VK_RETURN, 0},
		{'Q', true, ZNLM_VK_Q, 1}, {'q', true, ZNLM_VK_Q, 0}, {'7', true, ZNLM_VK_7, 0},
		{'@', true, ZNLM_VK_2, 1}, {0xE9, false, 0, 0},
	};
	for (const auto& c : cases) {
		// Start values that no row expects, so the row for 0xE9 proves that a miss sets both to 0.
		int vkey = -1, flags = -1;
		EXPECT_EQ(keys_class::ascii_to_vkey(c.ch, vkey, flags), c.found) << c.ch;
		EXPECT_EQ(vkey, c.vkey) << c.ch;
		EXPECT_EQ(flags, c.flags) << c.ch;
	}
}

}  // namespace
