// The key tests' frame: a US layout, no bindings, no window blocking keys and
// no widget holding the keyboard.
#pragma once

#include <gtest/gtest.h>

#include "GenC/hl_globals.h"
#include "Keys/keys.h"
#include "OOPS_cpp/butn.h"

// Unnamed, as the tests that use it.
namespace {

// The layout character of a Mac key code on a US layout.
inline int us_layout(int code)
{
	switch (code) {
	case 0x00: return 'a';
	case 0x0B: return 'b';
	case 0x0C: return 'q';
	case 0x12: return '1';
	case 0x24: return 13;
	case 0x30: return 9;
	case 0x35: return 27;
	default: return 0;
	}
}

struct KeyEvents : ::testing::Test {
	int (*saved_layout)(int) = keys_layout_char;
	void SetUp() override
	{
		keys_layout_char = us_layout;
		keys.bindings.clear();
		keys.last_key = keys.last_flags = 0;
		return_hit = escape_hit = delete_hit = 0;
		mnw.crnt_wind = 0;
		mnw.keys_blocked = 0;
		BTN_unfocus_any();
		BTN_begin_focus_ring();
	}
	void TearDown() override
	{
		keys_layout_char = saved_layout;
		keys.bindings.clear();
		return_hit = escape_hit = delete_hit = 0;
		BTN_unfocus_any();
		BTN_begin_focus_ring();
	}
};

}  // namespace
