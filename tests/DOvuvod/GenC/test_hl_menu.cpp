// The framework's menus: the table, menu-bar and item layout, range checks, coded text.
#include <gtest/gtest.h>

#include "GenC/hl_globals.h"
#include "GenC/hl_menu.h"
#include "OOPS_cpp/oglp.h"
#include "support/alert_capture.h"
#include "support/gl_recorder.h"

namespace {

struct Menus : ::testing::Test {
	void SetUp() override
	{
		mnw.wind_px_dx = 1024, mnw.wind_px_dy = 768;
		mnw.lang = 0;
		mnw.menu_open = -1;
		VIDARU_clear_menus(1);
	}
	void TearDown() override { VIDARU_clear_menus(1); }
};

TEST_F(Menus, StartEmptyAndDrawNothingWhileClosed)
{
	ASSERT_EQ(menu.size(), 1520u);
	for (const menu_struct& m : menu) {
		EXPECT_TRUE(m.name.empty());
		EXPECT_EQ(m.parent, -1);
		EXPECT_EQ(m.x1 | m.y1 | m.x2 | m.y2, 0);
	}
	gl_recorder rec;
	standard_gui();
	EXPECT_TRUE(rec.calls.empty());
}

TEST_F(Menus, TitlesLineUpAlongTheTopAndRestartWithMenuZero)
{
	VIDARU_create_menu(0, 0, "File");
	VIDARU_create_menu(1, 0, "Edit");
	const int file_w = 30 + OGL_text_width("File");
	EXPECT_EQ(menu[0].x1, 0);
	EXPECT_EQ(menu[0].x2, file_w);
	EXPECT_EQ(menu[1].x1, file_w);
	EXPECT_EQ(menu[1].y1, 750);
	EXPECT_EQ(menu[1].y2, 768);
	VIDARU_create_menu(0, 0, "File");
	EXPECT_EQ(menu[0].x1, 0);
	VIDARU_create_menu(2, 0, std::string(45, 'x'));
	EXPECT_EQ(menu[2].name.size(), 40u);
}

TEST_F(Menus, ItemsStackBelowTheTitleWithOneWidth)
{
	VIDARU_create_menu(0, 0, "File");
	VIDARU_append_menu(0, 0, 1, "Open", 0);
	VIDARU_append_menu(0, 1, 2, "-", 0);
	VIDARU_append_menu(0, 2, 3, "Quit everything", 0);
	const std::vector<item_struct>& it = menu[0].items;
	ASSERT_EQ(it.size(), 3u);
	EXPECT_EQ(it[0].y2, 750 - 2);
	EXPECT_EQ(it[0].y1, 750 - 14);
	EXPECT_EQ(it[1].y2, it[0].y1);
	EXPECT_EQ(it[1].y1, it[0].y1 - 2);
	EXPECT_EQ(it[2].y2, it[1].y1);
	const int width = 30 + OGL_text_width("Quit everything");
	for (const item_struct& i : it) EXPECT_EQ(i.x2 - i.x1, width);
	VIDARU_remove_menu_item(0, 1);
	ASSERT_EQ(menu[0].items.size(), 2u);
	EXPECT_EQ(menu[0].items[1].y2, menu[0].items[0].y1);
	VIDARU_remove_menu_item(0, 7);  // past the last item: nothing
	EXPECT_EQ(menu[0].items.size(), 2u);
}

TEST_F(Menus, IndexesOutOfRangeAreFatal)
{
	AlertCapture alerts;
	EXPECT_THROW(VIDARU_create_menu(-1, 0, "Neg"), fatal_alert);
	EXPECT_THROW(VIDARU_create_menu(menu_table_size, 0, "Big"), fatal_alert);
	EXPECT_THROW(VIDARU_append_menu(0, 300, 0, "x", 0), fatal_alert);
	EXPECT_THROW(VIDARU_append_menu(0, 0, 0, std::string(40, 'y'), 0), fatal_alert);
	VIDARU_append_menu(-1, 0, 0, "x", 0);  // negative: nothing
	ASSERT_EQ(alerts.alerts.size(), 4u);
	EXPECT_EQ(alerts.alerts[0].s1, "Menu index out of range in create_menu!");
	EXPECT_EQ(alerts.alerts[0].s4, "Neg");
	EXPECT_EQ(alerts.alerts[0].file, "DOvuvod/GenC/hl_mnw");
	EXPECT_EQ(alerts.alerts[0].line, 77);
	EXPECT_EQ(alerts.alerts[1].s1, "Menu index out of range in create_menu!");
	EXPECT_EQ(alerts.alerts[2].s1, "Item index out of range in append_menu!");
	EXPECT_EQ(alerts.alerts[3].s1, "Menu name too long in append_menu!");
}

TEST(CodedText, NumbersBecomeBytePairs)
{
	const struct {
		std::string in, out;
	} cases[] = {
		{"12 300", std::string("\x01\x0d\x03\x2f", 4)},
		{"-", "-"},
		{"=abc", "=abc"},
		{"", ""},
		{"1234", std::string("\x01\x7c\x01\x05", 4)},
	};
	for (const auto& c : cases) {
		std::string t = c.in;
		char_string_to_int_string(&t);
		EXPECT_EQ(t, c.out) << c.in;
	}
}

}  // namespace
