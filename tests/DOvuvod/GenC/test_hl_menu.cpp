// The framework's menus: the table, menu-bar and item layout, range checks, coded text.
#include <gtest/gtest.h>

#include "GenC/hl_globals.h"
#include "GenC/hl_menu.h"
#include "OOPS_cpp/oglp.h"
#include "support/alert_capture.h"
#include "support/gl_recorder.h"
#include "support/placeholder_atlases.h"

namespace {

// Checks the menu table through the calls that fill it, then through the layout they compute and
// the OpenGL calls that standard_gui makes. The fixture gives a 1024 x 768 window and a freshly
// cleared table, because layout is measured down from the window's top and the table is shared by
// all tests. Menus have to exist before items are appended, as items hang from their title's box.
// Range errors are caught through the alert capture, which turns a fatal alert into an exception.
// The last test needs no window: it checks how numbers in a text are packed into bytes.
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
		// The OR of the four corners is zero only when each of them is zero.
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
	// The bar is 18 high: 768 - 18 = 750.
	EXPECT_EQ(menu[1].y1, 750);
	EXPECT_EQ(menu[1].y2, 768);
	// Creating menu 0 again starts the row afresh, so File returns to x = 0 instead of following
	// Edit.
	VIDARU_create_menu(0, 0, "File");
	EXPECT_EQ(menu[0].x1, 0);
	// An overlong title is cut to 40 characters, while an item text of 40 characters is a fatal
	// alert in VIDARU_append_menu.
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
	// Items go down from the title's bottom at 750: a gap of 2, "Open" from 748 to 736, the
	// separator from 736 to 734, then "Quit everything" from 734.
	EXPECT_EQ(it[0].y2, 750 - 2);
	EXPECT_EQ(it[0].y1, 750 - 14);
	EXPECT_EQ(it[1].y2, it[0].y1);
	EXPECT_EQ(it[1].y1, it[0].y1 - 2);
	EXPECT_EQ(it[2].y2, it[1].y1);
	// The longest text sets the width of the whole column, so appending a longer item also widens
	// those before it.
	const int width = 30 + OGL_text_width("Quit everything");
	for (const item_struct& i : it) EXPECT_EQ(i.x2 - i.x1, width);
	VIDARU_remove_menu_item(0, 1);
	ASSERT_EQ(menu[0].items.size(), 2u);
	EXPECT_EQ(menu[0].items[1].y2, menu[0].items[0].y1);
	VIDARU_remove_menu_item(0, 7);  // past the last item: nothing
	EXPECT_EQ(menu[0].items.size(), 2u);
}

// Whether the recorded calls fill the box (x1, y1) - (x2, y2) as one quad.
bool quad_drawn(const gl_recorder& rec, const menu_struct& box)
{
	// Looks for four vertices in a row, from lower left by way of the upper left, starting at any
	// call. Comparing doubles exactly works because the corners are small whole numbers; i + 4 <=
	// size also copes with fewer than four vertices.
	const std::vector<gl_call> v = rec.named("glVertex2f");
	const std::vector<std::vector<double>> corners = {
		{double(box.x1), double(box.y1)}, {double(box.x1), double(box.y2)},
		{double(box.x2), double(box.y2)}, {double(box.x2), double(box.y1)}};
	for (size_t i = 0; i + 4 <= v.size(); ++i)
		if (v[i].args == corners[0] && v[i + 1].args == corners[1] && v[i + 2].args == corners[2] &&
			v[i + 3].args == corners[3])
			return true;
	return false;
}

// An open menu of the bar has its title highlighted; a submenu and the pop-up list do not.
TEST_F(Menus, OnlyAnOpenTopLevelMenuFillsItsTitle)
{
	gl_recorder rec;
	load_placeholder_atlases();
	AlertCapture alerts;
	mnw.wind_off_x = mnw.wind_off_y = 0;
	mnw.mouse_x = mnw.mouse_y = -100;  // over no item
	VIDARU_create_menu(0, 0, "File");
	VIDARU_append_menu(0, 0, 1, "Open", 0);
	VIDARU_append_menu(0, 1, 2, "Recent", 0);
	// The parent code is menu * 300 + item. Item index 300 is refused, so codes of different menus
	// cannot overlap.
	VIDARU_create_menu(1, 0 * 300 + 1, "Recent");  // hangs from item 1 of menu 0
	VIDARU_append_menu(1, 0, 3, "a.txt", 0);
	menu[menu_popup_list].x1 = 100, menu[menu_popup_list].y1 = 100;
	menu[menu_popup_list].x2 = 200, menu[menu_popup_list].y2 = 112;
	VIDARU_append_menu(menu_popup_list, 0, 0, "choice", 1);
	const struct {
		int open;
		bool filled;
	} cases[] = {{0, true}, {1, false}, {menu_popup_list, false}};
	for (const auto& c : cases) {
		mnw.menu_open = c.open;
		// Quads recorded for the previous case would otherwise count for this one.
		rec.clear();
		standard_gui();
		EXPECT_EQ(quad_drawn(rec, menu[c.open]), c.filled) << "menu " << c.open;
	}
	mnw.menu_open = -1;
	EXPECT_TRUE(alerts.alerts.empty());
}

TEST_F(Menus, IndexesOutOfRangeAreFatal)
{
	AlertCapture alerts;
	EXPECT_THROW(VIDARU_create_menu(-1, 0, "Neg"), fatal_alert);
	EXPECT_THROW(VIDARU_create_menu(menu_table_size, 0, "Big"), fatal_alert);
	EXPECT_THROW(VIDARU_append_menu(0, 300, 0, "x", 0), fatal_alert);
	EXPECT_THROW(VIDARU_append_menu(0, 0, 0, std::string(40, 'y'), 0), fatal_alert);
	// A negative menu index is ignored here but fatal in VIDARU_create_menu, so five bad calls
	// leave four alerts.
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
	// Up to three digits make one number n, stored as the bytes n / 127 + 1 and n % 127 + 1. 300 =
	// 2 * 127 + 46 gives 3 and 47 (0x2f); "1234" splits into 123 and 4. Adding 1 keeps zero bytes
	// out of the text. Texts without a number stay as they are.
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
