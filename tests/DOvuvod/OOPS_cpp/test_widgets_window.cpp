// The widgets in a real window on a private X server: the probe program draws one of each, and
// xdotool clicks and types as a user would. The probe prints every value that changed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "probe_window.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

using namespace test_proc;

namespace {

// Screen pixels (top-left origin) of the probe's widgets.
const point push_button = {150, 118};
const point check_box = {150, 164};
const point radio_three = {150, 244};
const point slider_at_a_quarter = {450, 288};
const point slider_at_three_quarters = {550, 288};
const point port_field = {420, 214};
const point list_box = {460, 345};
const point list_item_linux = {440, 369};
const point out_of_the_way = {900, 700};
struct box {
	int h, v, w, hh;
};
const box check_box_area = {138, 150, 24, 28};
const box below_the_list = {415, 350, 70, 30};
const box port_field_area = {395, 208, 110, 14};

class WidgetWindow : public ProbeWindow {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(start_probe("probe_widgets"));
		ASSERT_TRUE(saw("ready"));
		move(out_of_the_way);
	}

	// What a box of the screen shows once the probe has drawn what came before; with
	// `before`, waits for it to look different from that (or, with `same`, to look like
	// it again).
	std::string shown(const box& b, const std::string& before = "", bool same = false)
	{
		let_frames_pass();
		auto until = std::chrono::steady_clock::now() + patience;
		std::string now = x.region(b.h, b.v, b.w, b.hh);
		while (!before.empty() && (now == before) != same && std::chrono::steady_clock::now() < until) {
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
			now = x.region(b.h, b.v, b.w, b.hh);
		}
		return now;
	}
	void finish()
	{
		move(out_of_the_way);
		xdotool({"key", "Escape"});
		EXPECT_TRUE(saw("done"));
		EXPECT_EQ(wait_program(pid, 30), 0) << output();
		pid = -1;
	}
};

TEST_F(WidgetWindow, ClicksSetButtonsBoxesSliderAndList)
{
	// The check box and the place below the closed list, as first drawn.
	const std::string box_off = shown(check_box_area);
	const std::string below_list = shown(below_the_list);
	ASSERT_FALSE(box_off.empty());
	ASSERT_FALSE(below_list.empty());

	click(push_button);
	EXPECT_TRUE(saw("button 1"));
	click(push_button);
	EXPECT_TRUE(saw("button 2"));

	click(check_box);
	EXPECT_TRUE(saw("check 1"));
	move(out_of_the_way);
	EXPECT_NE(shown(check_box_area, box_off), box_off) << "the tick is drawn";

	click(radio_three);
	EXPECT_TRUE(saw("radio 2"));
	// The slider follows the held mouse: press, drag, let go.
	move(slider_at_a_quarter);
	xdotool({"mousedown", "1"});
	EXPECT_TRUE(saw("slider 0.25"));
	move(slider_at_three_quarters);
	EXPECT_TRUE(saw("slider 0.75"));
	xdotool({"mouseup", "1"});
	move(out_of_the_way);

	// The list opens its menu below the box; picking an entry closes it.
	click(list_box);
	EXPECT_NE(shown(below_the_list, below_list), below_list) << "the open menu covers the place below the box";
	click(list_item_linux);
	EXPECT_TRUE(saw("list 2"));
	move(out_of_the_way);
	EXPECT_EQ(shown(below_the_list, below_list, true), below_list) << "the menu is gone again";

	click(check_box);
	EXPECT_TRUE(saw("check 0"));
	move(out_of_the_way);
	EXPECT_EQ(shown(check_box_area, box_off, true), box_off) << "an unticked box looks as before";
	x.screenshot(screens_dir() + "widgets.png");
	finish();
	EXPECT_EQ(output().find("list 0"), std::string::npos) << "one choice, one line";
}

TEST_F(WidgetWindow, TypingEditsTheFocusedFieldAndTabMovesOn)
{
	const std::string port_before = shown(port_field_area);
	click(port_field);
	EXPECT_TRUE(saw("focus port"));
	xdotool({"type", "81"});  // the click put the caret after the text
	EXPECT_TRUE(saw("port '8081'"));

	// Tab wraps from the last field to the first, whose whole text is then replaced.
	xdotool({"key", "Tab"});
	EXPECT_TRUE(saw("focus host"));
	xdotool({"type", "Proxy.example.org:8080"});  // shifted characters come once each
	EXPECT_TRUE(saw("host 'Proxy.example.org:8080'"));

	// The number field takes digits into its hot digit, from the left.
	xdotool({"key", "Tab"});
	EXPECT_TRUE(saw("focus number"));
	xdotool({"type", "123"});
	EXPECT_TRUE(saw("number 123"));
	xdotool({"type", "x"});  // no letters in a number field

	// Back to the text field, whose caret stayed at the end.
	xdotool({"key", "shift+Tab"});
	EXPECT_TRUE(saw("focus host"));
	xdotool({"key", "BackSpace"});
	EXPECT_TRUE(saw("host 'Proxy.example.org:808'"));

	EXPECT_NE(shown(port_field_area, port_before), port_before) << "the port field shows its new text";
	finish();
	const std::string out = output();
	EXPECT_EQ(out.find("number", out.find("number 123") + 1), std::string::npos) << "a letter left the number be";
	EXPECT_EQ(output().find("focus port\nfocus none"), std::string::npos) << "typing keeps the focus";
}

// A password manager or a paste by typing sends keys far faster than frames come: each arrives.
TEST_F(WidgetWindow, KeysTypedWithNoDelayArriveWholeAndInOrder)
{
	std::string typed;
	for (int i = 0; i < 3; ++i) typed += "the-quick-brown-fox-jumps-over-the-lazy-dog.0123456789.";
	typed += "example.org";  // 176 characters
	xdotool({"key", "Tab"});  // the first field, its whole text selected
	EXPECT_TRUE(saw("focus host"));
	xdotool({"type", "--delay", "0", typed});
	EXPECT_TRUE(saw("host '" + typed + "'"));
	finish();
}

}  // namespace
