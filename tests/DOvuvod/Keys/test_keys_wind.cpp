// The key-binding window: its panes, the binding rows, key capture, and the group and command
// lists that assign a command, driven frame by frame with the mouse and key state of `mnw`.
#include <gtest/gtest.h>

#include <cstdint>

#include "GenC/hl_globals.h"
#include "Keys/cmnd.h"
#include "Keys/keys.h"
#include "OOPS_cpp/butn.h"
#include "OOPS_cpp/colr.h"
#include "OOPS_cpp/tman.h"
#include "TEX/TEX_bind.h"
#include "support/gl_recorder.h"

namespace {

// Places in a 1024 x 768 dialog, once the window has laid itself out.
const float row_x = 88;                       // binding rows, 20 apart from 689 down
float row_y(int j) { return 689.0f - 20 * j; }
const float add_x = 420 + 92, add_y = 30;     // "Add New Key Assignment"
const float groups_x = 420 + 18;              // group list, 15 apart from 685 down
const float commands_x = 614 + 18;            // command list, 15 apart from 685 down
float list_y(int k) { return 685.0f - 15 * k + 3; }  // a point inside the k-th radio box
const float slider_x = 405;                   // the list's scroll slider, 30 to 686

class KeyWindow : public ::testing::Test {
protected:
	void SetUp() override
	{
		mnw.crnt_wind = 0;
		mnw.wind_off_x = mnw.wind_off_y = 0;
		mnw.wind_dx = 1024, mnw.wind_dy = 768;
		mnw.wind_px_dx = 1024, mnw.wind_px_dy = 768;
		mnw.menu_open = -1;
		ren.global_alpha = 1.0f;
		colr.lites[0] = colr.lites[1] = colr.lites[2] = 1.0f;
		if (!scratch_array) scratch_array = scratch_array_storage + (16 - (uintptr_t)scratch_array_storage % 16) % 16;
		if (tman.ref_dat.size() <= size_t(t_interface) || tman.ref_dat[t_interface].state != tex_loaded) {
			scratch_dx = scratch_dy = 4;
			tman.load_texture(tex_fail_fatal, t_interface, 0x502, tex_load_now, "scratch_array:atlas");
		}
		TEX_reset_bind();
		keys.bindings.clear();
		keys.last_key = keys.last_flags = 0;
		keys.reset_wind();
		BTN_reset_widgets();
		frame();  // the window lays itself out
	}
	void TearDown() override
	{
		keys.bindings.clear();
		frame();
		cmnd.names.resize(default_command_count);
		cmnd.paths.resize(default_command_count);
		cmnd.descriptions.resize(default_command_count);
		cmnd.kinds.resize(default_command_count);
	}
	// One frame of the window; a click or a key event lasts this frame only.
	void frame()
	{
		keys.keys_wind();
		mnw.mouse_down = mnw.mouse_held = 0;
		mnw.mouse_x = mnw.mouse_y = -1000;
		mnw.key_event = 0;
	}
	void click(float x, float y)
	{
		mnw.mouse_x = x, mnw.mouse_y = y;
		mnw.mouse_down = mnw.mouse_held = 1;
		frame();
	}
	void key(int vkey, int flags)
	{
		keys.last_key = vkey, keys.last_flags = flags;
		mnw.key_event = 1;
		frame();
	}
	void bind(std::initializer_list<key_binding> list) { keys.bindings.assign(list); }
	gl_recorder rec;
};

TEST_F(KeyWindow, PanesLayTheWindowOutInThreeColumns)
{
	const struct {
		const char* name;
		float value, expected;
	} cases[] = {
		{"wx1: the middle column", wx1, 420},
		{"wx2: the command pane's left edge", wx2, 614},
		{"wx3: the right edge", wx3, 1024},
		{"wy1: the top edge", wy1, 716},
	};
	for (const auto& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
}

TEST_F(KeyWindow, AddAppendsAnUnboundDoNothingBinding)
{
	click(add_x, add_y);
	ASSERT_EQ(keys.bindings.size(), 1u);
	const key_binding& b = keys.bindings[0];
	EXPECT_EQ(b.vkey, 0);
	EXPECT_EQ(b.flags, 0);
	EXPECT_EQ(b.command, cmnd.get_cmnd_by_name("sim/operation/none"));
	EXPECT_EQ(b.held, 0);
}

TEST_F(KeyWindow, ASelectedRowTakesTheNextKeyAndFreesItElsewhere)
{
	bind({{ZNLM_VK_A, 0, 0, 0}, {ZNLM_VK_B, znlm_ShiftFlag, 0, 0}, {ZNLM_VK_B, 0, 0, 0}});
	key(ZNLM_VK_F1, 0);  // nothing selected: nothing changes
	EXPECT_EQ(keys.bindings[0].vkey, ZNLM_VK_A);

	click(row_x, row_y(0));
	key(ZNLM_VK_B, znlm_ShiftFlag);
	const struct {
		int vkey, flags;
	} expected[] = {
		{ZNLM_VK_B, znlm_ShiftFlag},  // the selected binding: shift-B
		{0, 0},                       // shift-B elsewhere: unbound
		{ZNLM_VK_B, 0},               // B without shift stays
	};
	for (size_t i = 0; i < 3; ++i) {
		EXPECT_EQ(keys.bindings[i].vkey, expected[i].vkey) << i;
		EXPECT_EQ(keys.bindings[i].flags, expected[i].flags) << i;
	}

	click(row_x, row_y(0));  // a second click clears the selection
	key(ZNLM_VK_C, 0);
	EXPECT_EQ(keys.bindings[0].vkey, ZNLM_VK_B);
}

TEST_F(KeyWindow, RowClicksSelectTheBindingOfThatRow)
{
	const struct {
		float x, y;
		int selected;  // binding that takes the key, -1 none
	} cases[] = {
		{row_x, row_y(1), 1},
		{row_x - 70, row_y(2), 2},  // left and right edges of the 140-unit button
		{row_x + 70, row_y(2), 2},
		{row_x + 71, row_y(1), -1},
		{row_x, row_y(2) - 10, 3},  // the edge two rows share: the lower one, drawn last, keeps it
		{row_x, row_y(3) - 11, -1},  // below the last binding
	};
	for (const auto& c : cases) {
		bind({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
		click(c.x, c.y);
		key(ZNLM_VK_Q, znlm_ControlFlag);
		for (int i = 0; i < 4; ++i)
			EXPECT_EQ(keys.bindings[i].vkey, i == c.selected ? ZNLM_VK_Q : 0) << c.x << "," << c.y << " #" << i;
		keys.bindings.clear();
		frame();  // an empty list drops the selection
	}
}

TEST_F(KeyWindow, ALongListShowsItsNewestBindingAtTheBottom)
{
	keys.bindings.assign(34, key_binding{0, 0, 0, 0});
	click(add_x, add_y);  // the 35th: the list scrolls by one
	ASSERT_EQ(keys.bindings.size(), 35u);
	click(row_x, row_y(33));
	key(ZNLM_VK_Z, 0);
	EXPECT_EQ(keys.bindings[34].vkey, ZNLM_VK_Z) << "the bottom row is the new binding";
	click(row_x, row_y(33));

	click(slider_x, 400);  // the track above the knob: back to the top
	click(row_x, row_y(0));
	key(ZNLM_VK_Y, 0);
	EXPECT_EQ(keys.bindings[0].vkey, ZNLM_VK_Y);
}

TEST_F(KeyWindow, GroupAndCommandListsAssignTheCommand)
{
	const int forward = cmnd.add_cmd("sim/view/forward", "Look ahead");
	const int back = cmnd.add_cmd("sim/view/back", "Look back");
	const int flaps = cmnd.add_cmd("sim/flight/flaps_up", "Flaps up a notch");
	bind({{ZNLM_VK_F1, 0, forward, 0}});
	click(row_x, row_y(0));

	// Groups below "sim/": flight/, operation/, view/. Commands of "sim/view/": back, forward.
	click(commands_x, list_y(0));
	EXPECT_EQ(keys.bindings[0].command, back);
	click(groups_x, list_y(3));  // below the last group: nothing
	EXPECT_EQ(keys.bindings[0].command, back);
	click(groups_x, list_y(0));
	EXPECT_EQ(keys.bindings[0].command, flaps) << "a new group takes its first command";

	click(row_x, row_y(0));  // no selection: no lists
	click(groups_x, list_y(1));
	EXPECT_EQ(keys.bindings[0].command, flaps);
	click(row_x, row_y(0));
	click(groups_x, list_y(1));
	EXPECT_EQ(keys.bindings[0].command, cmnd.get_cmnd_by_name("sim/operation/none"));
}

}  // namespace
