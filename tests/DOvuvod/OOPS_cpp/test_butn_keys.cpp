// The keyboard widgets' queues: every key the focus ring hands a focused widget is typed once and
// in order, however many frames the typing takes; keys left for a widget that went away block no
// other, and a widget without the keyboard leaves its keys alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "GenC/hl_globals.h"
#include "OOPS_cpp/butn.h"
#include "widget_fixture.h"

namespace {

std::string letters(int n, char first)
{
	std::string s;
	for (int i = 0; i < n; ++i) s += char(first + i % 26);
	return s;
}

std::string row_name(int i, void*) { return "row " + std::to_string(i); }

// One kind of keyboard widget: drawn at its place (or raised by dy, a second widget of the kind
// on the same variable), given the keyboard by a click at focus_x, focus_y, fed the key ch_of(i),
// vkey_of(i) in the i-th frame; shown() after n such keys is after(n).
struct keyboard_kind {
	const char* name;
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
	static const int grid_len = 200;

	std::string text;
	float number = 0;
	char grid[grid_len];
	int centre = 0, selection = 0;

	std::vector<keyboard_kind> kinds()
	{
		return {
			{"text field", [this](float dy) { BTN_enterstring(100, 50 + dy, &text, 1000, "", 300, 0); }, 102,
				52, letter_ch, letter_vkey, [this] { return text; }, [](int n) { return letters(n, 'a'); },
				btn_widgets.text.keys},
			// The units digit is hot: every Up adds one.
			{"number field", [this](float dy) { BTN_flt_range(100, 50 + dy, &number, 4, 0, 0, 9999, ""); }, 137,
				52, no_ch, up_vkey, [this] { return std::to_string(int(number)); },
				[](int n) { return std::to_string(n); }, btn_widgets.number.keys},
			{"character grid", [this](float dy) { BTN_chars(100, 50 + dy, grid, grid_len, ""); }, 102, 52,
				letter_ch, letter_vkey, [this] { return std::string(grid, grid_len); },
				[](int n) { return letters(n, 'A') + std::string(grid_len - n, ' '); }, btn_widgets.chars.keys},
			{"searchable list",
				[this](float dy) {
					BTN_list_and_search(0, 100, 180 + dy, 0, 0, &centre, &selection, 0, 299, nullptr, "", row_name,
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

}  // namespace
