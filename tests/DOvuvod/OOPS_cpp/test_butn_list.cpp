// The character grid and the searchable list: cells stepped by clicks and keys, rows drawn,
// selected, scrolled and searched by typed prefix.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "GenC/hl_globals.h"
#include "OOPS_cpp/butn.h"
#include "OOPS_cpp/xtim.h"
#include "widget_fixture.h"

namespace {

class Grid : public Widgets {};

// ------------------------------------------------------------------ character grid

TEST_F(Grid, ArrowClicksStepACellThroughTheAlphabet)
{
	const float up = 65, down = 40;  // the field at y 50: arrows above and below the cells band
	const struct {
		char before;
		float click_y;
		char after;
		int cursor;
	} cases[] = {
		{'A', up, '9', 13}, {'A', down, 'B', 14}, {'-', down, ' ', 14}, {' ', up, '-', 13},
		{'q', down, 'R', 14}, {'#', down, '1', 14}, {'#', up, ' ', 13}, {'Z', down, '-', 14},
		{'0', up, ' ', 13},
	};
	for (const auto& c : cases) {
		char code[3] = {'X', c.before, 'X'};
		click(115, c.click_y);  // cell 1
		BTN_chars(100, 50, code, 3, "Code");
		EXPECT_EQ(code[1], c.after) << c.before << " at " << c.click_y;
		EXPECT_EQ(code[0], 'X');
		EXPECT_EQ(code[2], 'X');
		EXPECT_EQ(mnw.cursor_type, c.cursor);
	}
}

TEST_F(Grid, AClickOnTheCharactersFocusesAndPicksTheCellButNeverSteps)
{
	char code[4] = {'A', 'B', 'C', 'D'};
	click(125, 52);  // cell 2
	BTN_chars(100, 50, code, 4, "");
	EXPECT_EQ(std::string(code, 4), "ABCD");
	EXPECT_EQ(focus_id, BTN_widget_id(100, 50));
	next_frame({{'z', 'Z'}});
	BTN_chars(100, 50, code, 4, "");
	EXPECT_EQ(std::string(code, 4), "ABZD");
}

TEST_F(Grid, ABorderClickInTheArrowBandStepsBothCells)
{
	char code[3] = {'A', 'A', 'A'};
	click(110, 40);
	BTN_chars(100, 50, code, 3, "");
	EXPECT_EQ(std::string(code, 3), "BBA");
}

TEST_F(Grid, KeysMoveStepAndOverwriteTheHotCell)
{
	char code[3] = {'A', 'B', 'C'};
	click(102, 52);  // cell 0
	BTN_chars(100, 50, code, 3, "");
	const struct {
		int ch, vkey;
		const char* code;
	} steps[] = {
		{0, 37, "ABC"},   // left from cell 0 wraps to cell 2
		{0, 40, "ABD"},   // down: one symbol forward
		{0, 38, "ABC"},   // up: one symbol back
		{0, 39, "ABC"},   // right from cell 2 wraps to cell 0
		{'q', 'Q', "QBC"},  // typed in upper case; cell 1 is hot now
		{'1', '1', "Q1C"},
		{'-', 0, "Q1-"},   // cell 0 is hot again
		{' ', ' ', " 1-"},
		{'#', 0, " 1-"},   // not in the alphabet: not typed
		{0, 40, " 2-"},
	};
	for (const auto& s : steps) {
		next_frame({{s.ch, s.vkey}});
		BTN_chars(100, 50, code, 3, "");
		EXPECT_EQ(std::string(code, 3), s.code) << s.ch << "/" << s.vkey;
	}
}

TEST_F(Grid, ThreeTypedCharactersFillThreeCellsAndLeaveTheFirstHot)
{
	char code[3] = {' ', ' ', ' '};
	click(102, 52);
	BTN_chars(100, 50, code, 3, "");
	next_frame({{'k', 'K'}, {'7', '7'}, {'x', 'X'}});
	BTN_chars(100, 50, code, 3, "");
	EXPECT_EQ(std::string(code, 3), "K7X");
	next_frame({{'a', 'A'}});
	BTN_chars(100, 50, code, 3, "");
	EXPECT_EQ(std::string(code, 3), "A7X");
}

TEST_F(Grid, AFieldWithoutCellsDrawsItsLabelOnlyAndTakesNoKeys)
{
	for (int len : {0, -3}) {
		mnw.cursor_type = 0;
		char guard[4] = {'G', 'G', 'G', 'G'};
		click(100, 52);
		BTN_chars(100, 50, guard + 2, len, "Code");
		EXPECT_TRUE(focus_ring.empty()) << len;
		EXPECT_EQ(focus_id, 0);
		next_frame({{'a', 'A'}, {0, 40}});
		click(100, 40);
		BTN_chars(100, 50, guard + 2, len, "Code");
		EXPECT_EQ(std::string(guard, 4), "GGGG") << len;
		EXPECT_FALSE(rec.named("glVertex2f").empty()) << "the label is drawn";
		EXPECT_EQ(mnw.cursor_type, 0);
	}
}

// ------------------------------------------------------------------ searchable list

std::vector<std::string> row_names;
std::string row_name(int i, void*) { return row_names.at(i); }
int row_kind(int, void*) { return 1; }
std::vector<int> names_asked;
std::string noted_name(int i, void* v)
{
	names_asked.push_back(i);
	return row_name(i, v);
}

class List : public Widgets {
protected:
	int centre = 0, selection = 0;
	// The typed search outlives a test: every test starts a minute after the last.
	static float t0;
	void SetUp() override
	{
		Widgets::SetUp();
		mnw.mouse_dbl = mnw.mouse_wheel = 0;
		t0 += 60;
		xtim.act_time = t0;
		row_names.clear();
		for (int i = 0; i < 40; ++i) row_names.push_back("row" + std::to_string(i));
		names_asked.clear();
	}
	// The default list of the file dialog at (10, 180) over all rows.
	int draw(std::string* text = nullptr, int first = 0, int last = -2)
	{
		if (last == -2) last = int(row_names.size()) - 1;
		return BTN_list_and_search(0, 10, 180, 0, 0, &centre, &selection, first, last, text, "File:", row_name,
			nullptr, nullptr, nullptr, row_kind, nullptr);
	}
	// Gives the list the keyboard with a click on the row at the centre.
	void focus()
	{
		click(50, 180);
		draw();
		release();
	}
	// A key typed at a time in seconds after the test's start.
	void type(int ch, float at)
	{
		xtim.act_time = t0 + at;
		next_frame({{ch, ch >= 'a' && ch <= 'z' ? ch - 32 : ch}});
		draw();
	}
	// Lower edges of the textured quads whose first corner is atlas pixel (u, v).
	std::vector<double> sprites_at(double u, double v)
	{
		std::vector<double> ys;
		std::vector<double> st;
		int corner = 0;
		for (const gl_call& c : rec.calls) {
			if (c.name == "glBegin") corner = 0, st.clear();
			if (c.name == "glTexCoord2f") st = c.args;
			if (c.name != "glVertex2f" || st.empty()) continue;
			if (corner++ % 4 == 0 && st[0] * 512 == u && st[1] * 512 == v) ys.push_back(c.args[1]);
		}
		return ys;
	}
};

float List::t0 = 0;

TEST_F(List, TheDefaultListShowsTwentyOneRowsAroundItsCentre)
{
	centre = selection = 20;
	std::string name;
	BTN_list_and_search(0, 10.4f, 179.6f, 0, 0, &centre, &selection, 0, 39, &name, "File:", noted_name, nullptr,
		nullptr, nullptr, row_kind, nullptr);
	EXPECT_EQ(names_asked, std::vector<int>({10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
		28, 29, 30}));
	const std::vector<double> icons = sprites_at(34, 82);  // folder icons, 6 below each row
	ASSERT_EQ(icons.size(), 21u);
	EXPECT_EQ(icons.front(), 280 - 6);
	EXPECT_EQ(icons.back(), 80 - 6);
	std::set<int> ids;
	for (const focus_info_t& f : focus_ring) ids.insert(f.id);
	EXPECT_EQ(ids, std::set<int>({BTN_widget_id(10, 180), BTN_widget_id(45, 49)})) << "list and search field";
	EXPECT_EQ(sprites_at(83, 240).size(), 1u) << "a slider knob";
}

TEST_F(List, OneRowHasNoSliderAndNoRowsOnlyTheSearchField)
{
	std::string name;
	EXPECT_EQ(draw(&name, 3, 3), 0);
	EXPECT_TRUE(sprites_at(83, 240).empty());
	EXPECT_EQ(sprites_at(34, 82).size(), 1u);
	rec.clear();
	next_frame();
	click(50, 180);
	mnw.mouse_dbl = 1;
	selection = centre = 7;
	EXPECT_EQ(draw(&name, 0, -1), 0);
	EXPECT_TRUE(sprites_at(34, 82).empty());
	EXPECT_EQ(selection, 7) << "nothing clamped without rows";
	EXPECT_EQ(focus_ring.size(), 2u);
}

TEST_F(List, ClicksSelectTheRowUnderTheMouseAndADoubleClickReportsIt)
{
	centre = 20;
	const struct {
		float y;
		int dbl;
		int selection, result;
	} cases[] = {
		{180, 0, 20, 0}, {195, 0, 18, 0}, {204.9f, 1, 18, 1}, {80, 1, 30, 1}, {30, 0, 30, 0},
	};
	for (const auto& c : cases) {
		click(100, c.y);
		mnw.mouse_dbl = c.dbl;
		EXPECT_EQ(draw(), c.result) << c.y;
		EXPECT_EQ(selection, c.selection) << c.y;
	}
}

TEST_F(List, UpAndDownMoveTheSelectionAndTheViewFollows)
{
	centre = 20;
	focus();
	EXPECT_EQ(selection, 20);
	selection = 30;  // the bottom row of the view
	const struct {
		int vkey;
		int selection, centre;
	} steps[] = {{40, 31, 21}, {38, 30, 21}, {38, 29, 21}};
	for (const auto& s : steps) {
		next_frame({{0, s.vkey}});
		draw();
		EXPECT_EQ(selection, s.selection);
		EXPECT_EQ(centre, s.centre);
	}
	selection = centre - 10;
	next_frame({{0, 38}});
	draw();
	EXPECT_EQ(selection, 10);
	EXPECT_EQ(centre, 20);
	selection = 0, centre = 0;
	next_frame({{0, 38}});
	draw();
	EXPECT_EQ(selection, 0) << "clamped to the first row";
}

TEST_F(List, TypedPrefixesSearchWithoutRegardToCaseAndFadeAfterASecond)
{
	row_names = {"alpha", "Beta", "beta2", "gamma"};
	focus();
	const struct {
		int ch;
		float at;
		int selection;
	} steps[] = {
		{'b', 0.0f, 1}, {'e', 0.9f, 1}, {'t', 1.8f, 1}, {'a', 2.7f, 1}, {'2', 3.6f, 2},
		{'q', 5.0f, 2},  // a second of silence: "q" alone, no row matches
		{'a', 5.5f, 2},  // "qa": still nothing, the q stayed
		{'a', 7.0f, 0},  // silence again: "a"
		{'G', 7.5f, 0},  // "ag"
		{'g', 9.0f, 3},
	};
	for (const auto& s : steps) {
		type(s.ch, s.at);
		EXPECT_EQ(selection, s.selection) << char(s.ch) << " at " << s.at;
	}
}

TEST_F(List, AFoundRowScrollsIntoView)
{
	row_names.assign(40, "x");
	row_names[35] = "target";
	row_names[2] = "early";
	centre = 10;
	focus();
	type('t', 0);
	EXPECT_EQ(selection, 35);
	EXPECT_EQ(centre, 25);
	type('e', 2);
	EXPECT_EQ(selection, 2);
	EXPECT_EQ(centre, 12);
}

TEST_F(List, TheWheelOverThePaneScrollsTowardTheFirstRow)
{
	const struct {
		float x, y;
		int wheel, centre_before;
		int centre, wheel_left;
	} cases[] = {
		{100, 180, 3, 20, 17, 0},
		{100, 180, 3, 2, 0, 0},
		{100, 180, -5, 38, 39, 0},
		{400, 180, 3, 20, 20, 3},  // beside the pane: not taken
	};
	for (const auto& c : cases) {
		mnw.mouse_x = c.x, mnw.mouse_y = c.y;
		mnw.mouse_wheel = c.wheel;
		centre = c.centre_before;
		draw();
		EXPECT_EQ(centre, c.centre) << c.wheel << " from " << c.centre_before;
		EXPECT_EQ(mnw.mouse_wheel, c.wheel_left);
	}
}

TEST_F(List, ASecondListTakingTheKeyboardStartsItsOwnSearch)
{
	row_names = {"alpha", "Beta", "beta2"};
	focus();
	type('b', 0);
	EXPECT_EQ(selection, 1);
	int c2 = 0, s2 = 0;
	click(550, 180);
	BTN_list_and_search(0, 500, 180, 100, 100, &c2, &s2, 0, 2, nullptr, "", row_name, nullptr, nullptr, nullptr,
		nullptr, nullptr);
	release();
	xtim.act_time = t0 + 0.5f;
	next_frame({{'e', 'E'}});
	BTN_list_and_search(0, 500, 180, 100, 100, &c2, &s2, 0, 2, nullptr, "", row_name, nullptr, nullptr, nullptr,
		nullptr, nullptr);
	EXPECT_EQ(s2, 0) << "\"e\" alone finds no row; \"be\" would have found Beta";
}

}  // namespace
