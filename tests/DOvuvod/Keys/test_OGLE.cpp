// The text-editing engine through a small client: every byte 10 units wide, lines 10 high.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Keys/OGLE.h"

namespace {

struct draw_op {
	std::string what;  // "text" or "sel"
	std::string text;
	float a, b, c, d;
};

// A client of the engine, in class form.
class test_editor : public OGLE {
public:
	std::string text;
	float view[4] = {0, 0, 50, 10};  // left, bottom, right, top
	float wrap = 1000;               // width of the logical area
	float off[2] = {0, 0};
	int scrolls = 0;
	std::vector<draw_op> ops;

	void GetVisibleBounds(float b[4]) override { std::copy(view, view + 4, b); }
	void GetLogicalBounds(float b[4]) override
	{
		b[0] = view[0] - off[0];
		b[1] = view[1] - off[1];
		b[2] = b[0] + wrap;
		b[3] = view[3] - off[1];
	}
	void SetLogicalHeight(float) override {}
	void ScrollTo(float o[2]) override
	{
		off[0] = o[0];
		off[1] = o[1];
		++scrolls;
	}
	void GetText(const char** b, const char** e) override
	{
		*b = text.data();
		*e = text.data() + text.size();
	}
	void ReplaceText(int s, int e, const char* nb, const char* ne) override
	{
		text.replace(s, e - s, nb ? std::string(nb, ne) : std::string());
	}
	float GetLineHeight() override { return 10; }
	float MeasureString(const char* b, const char* e) override { return 10.0f * (e - b); }
	int FitStringFwd(const char* b, const char* e, float w) override
	{
		int n = 0;
		for (const char* p = b; p < e && w > 0; ++p, ++n) w -= 10;
		return n;
	}
	int FitStringRev(const char*, const char*, float) override { return 0; }
	void DrawString(const char* b, const char* e, float x, float y) override
	{
		ops.push_back({"text", std::string(b, e), x, y, 0, 0});
	}
	void DrawSelection(float r[4]) override { ops.push_back({"sel", "", r[0], r[1], r[2], r[3]}); }
	const char* WordBreak(const char* b, const char* e) override
	{
		while (b < e && (*b == ' ' || (*b >= 9 && *b <= 13))) ++b;
		while (b < e && !(*b == ' ' || (*b >= 9 && *b <= 13))) ++b;
		return b;
	}

	// Line starts as the drawing shows them (view tall enough for every line).
	std::vector<std::string> lines()
	{
		view[1] = -1000;
		ops.clear();
		Draw(0);
		view[1] = 0;
		std::vector<std::string> out;
		for (const draw_op& o : ops)
			if (o.what == "text") out.push_back(o.text);
		return out;
	}
	std::vector<draw_op> carets()
	{
		ops.clear();
		Draw(1);
		std::vector<draw_op> out;
		for (const draw_op& o : ops)
			if (o.what == "sel") out.push_back(o);
		return out;
	}
	void set(const std::string& t)
	{
		text = t;
		Repaginate();
	}
	std::pair<int, int> sel()
	{
		int s, e;
		GetSelection(&s, &e);
		return {s, e};
	}
	void keys(const std::string& k, int shift = 0)
	{
		for (char c : k) Key(c, shift);
	}
};

TEST(OgleLayout, LinesOfTextsWithBreaksAndWrapping)
{
	const struct {
		std::string text;
		float wrap;
		std::vector<std::string> lines;
	} cases[] = {
		{"", 1000, {""}},
		{"abc\rdef", 1000, {"abc\r", "def"}},
		{"abc\r", 1000, {"abc\r"}},
		{"abc  \rdef", 1000, {"abc  \r", "def"}},
		{"a\r\nb", 1000, {"a\r", "\n", "b"}},
		{"abcdefghij", 50, {"a", "b", "c", "d", "e", "fghij"}},
		{"ab cd ef", 50, {"ab cd ", "ef"}},  // the blank stays on the wrapped line
	};
	for (const auto& c : cases) {
		test_editor ed;
		ed.wrap = c.wrap;
		ed.set(c.text);
		EXPECT_EQ(ed.lines(), c.lines) << c.text;
	}
}

TEST(OgleLayout, BeforeTheFirstLayoutNothingDrawsAndAClickGivesTheLength)
{
	test_editor ed;
	ed.text = "hello";
	EXPECT_TRUE(ed.carets().empty());
	ed.Click(5, 5, 0);
	EXPECT_EQ(ed.sel(), std::make_pair(5, 5));
	ed.Click(5, 50, 0);  // above the text area
	EXPECT_EQ(ed.sel(), std::make_pair(0, 0));
}

TEST(OgleCaret, DrawnOnTheLineThatHoldsIt)
{
	const struct {
		std::string text;
		int caret;
		float x, bottom;
	} cases[] = {
		{"", 0, 0, 0},
		{"abc\rdef", 4, 0, -10},
		{"abc\rdef", 7, 30, -10},
		{"abc\r", 4, 40, 0},
	};
	for (const auto& c : cases) {
		test_editor ed;
		ed.view[1] = -100;
		ed.set(c.text);
		ed.SetSelection(c.caret, c.caret);
		std::vector<draw_op> cs = ed.carets();
		ASSERT_EQ(cs.size(), 1u) << c.text << " " << c.caret;
		EXPECT_EQ(cs[0].a, c.x);
		EXPECT_EQ(cs[0].c, c.x);
		EXPECT_EQ(cs[0].b, c.bottom);
	}
}

TEST(OgleKeys, BackspaceArrowsAndTyping)
{
	test_editor ed;
	ed.set("hello");
	ed.SetSelection(0, 0);
	ed.Key(8, 0);
	EXPECT_EQ(ed.text, "hello");
	EXPECT_EQ(ed.sel(), std::make_pair(0, 0));
	ed.Key(28, 0);
	EXPECT_EQ(ed.sel(), std::make_pair(0, 0));
	ed.SetSelection(5, 5);
	ed.Key(29, 0);
	EXPECT_EQ(ed.sel(), std::make_pair(5, 5));
	ed.Key(8, 0);
	EXPECT_EQ(ed.text, "hell");
	ed.keys("o!");
	EXPECT_EQ(ed.text, "hello!");
	ed.SetSelection(1, 4);
	ed.Key('X', 1);
	EXPECT_EQ(ed.text, "hXo!");
	EXPECT_EQ(ed.sel(), std::make_pair(2, 2));
}

TEST(OgleKeys, ControlBytesAreNeverInserted)
{
	test_editor ed;
	ed.set("ab");
	ed.SetSelection(1, 1);
	const char keys[] = {0, 1, 4, 5, 11, 12, 13, 16, 27, 127};
	for (char k : keys) ed.Key(k, 0);
	EXPECT_EQ(ed.text, "ab");
	ed.Key(char(0xE9), 0);  // Latin-1 letters are text
	EXPECT_EQ(ed.text, "a\xE9" "b");
}

TEST(OgleKeys, ShiftArrowsMoveTheActiveEnd)
{
	test_editor ed;
	ed.view[1] = -100;
	ed.set("abcdefgh");
	ed.Click(30, 5, 0);
	EXPECT_EQ(ed.sel(), std::make_pair(3, 3));
	ed.Key(29, 1);
	ed.Key(29, 1);
	EXPECT_EQ(ed.sel(), std::make_pair(3, 5));
	ed.keys("\x1c\x1c\x1c", 1);
	EXPECT_EQ(ed.sel(), std::make_pair(2, 3));
	ed.Key(31, 1);  // the start is active: Down moves it to the end of the only line
	EXPECT_EQ(ed.sel(), std::make_pair(3, 8));
}

TEST(OgleKeys, UpAndDownInAOneLineViewDoNotScroll)
{
	test_editor ed;
	ed.set("abcd");
	ed.SetSelection(2, 2);
	ed.Key(30, 0);
	EXPECT_EQ(ed.sel(), std::make_pair(0, 0));
	ed.Key(31, 0);
	EXPECT_EQ(ed.sel(), std::make_pair(4, 4));
	EXPECT_EQ(ed.off[1], 0);
}

TEST(OgleKeys, UpAndDownKeepTheColumn)
{
	test_editor ed;
	ed.view[1] = -100;
	ed.set("abcdef\rab\rabcdef");
	ed.SetSelection(5, 5);
	ed.Key(31, 0);
	EXPECT_EQ(ed.sel(), std::make_pair(10, 10));  // after the short line's break
	ed.SetSelection(8, 8);
	ed.Key(30, 0);
	EXPECT_EQ(ed.sel(), std::make_pair(5, 5));  // setting the selection keeps the remembered column
}

// The mouse over "abcd\r" (line 0, y 0..10) and "efgh" (line 1, y -10..0): a
// click sets the caret, a shift-click extends the selection from its nearer
// side, a drag moves whichever end is active, even past the other end.
TEST(OgleMouse, ClickShiftClickAndDragMoveTheRightEnd)
{
	enum kind { click, shift_click, drag };
	struct step {
		kind k;
		float x, y;
		int s, e;  // the selection after the step
	};
	const struct {
		const char* what;
		std::vector<step> steps;
	} cases[] = {
		{"a drag from a click selects up to the pointer, over lines too",
			{{click, 10, 5, 1, 1}, {drag, 30, 5, 1, 3}, {drag, 40, 5, 1, 4}, {drag, 20, -5, 1, 7}}},
		{"dragged back past the click, the click's offset stays the other end",
			{{click, 30, 5, 3, 3}, {drag, 10, 5, 1, 3}, {drag, 20, 5, 2, 3}, {drag, 40, 5, 3, 4}}},
		{"a drag above the text reaches its start, below it its end",
			{{click, 20, 5, 2, 2}, {drag, 20, 50, 0, 2}, {drag, 20, -50, 2, 9}}},
		{"a shift-click after the selection moves its end, which the drag then moves",
			{{click, 10, 5, 1, 1}, {shift_click, 30, 5, 1, 3}, {drag, 40, 5, 1, 4}}},
		{"a shift-click before the selection moves its start, which the drag then moves",
			{{click, 30, 5, 3, 3}, {drag, 40, 5, 3, 4}, {shift_click, 10, 5, 1, 4}, {drag, 20, 5, 2, 4}}},
		{"a shift-click inside the selection moves its end",
			{{click, 10, 5, 1, 1}, {drag, 40, 5, 1, 4}, {shift_click, 20, 5, 1, 2}, {drag, 30, -5, 1, 8}}},
		{"a shift-click on the next line extends over the break",
			{{click, 20, 5, 2, 2}, {shift_click, 10, -5, 2, 6}}},
		{"a plain click ends a selection",
			{{click, 10, 5, 1, 1}, {drag, 40, 5, 1, 4}, {click, 20, -5, 7, 7}, {drag, 40, -5, 7, 9}}},
	};
	for (const auto& c : cases) {
		test_editor ed;
		ed.view[1] = -100;
		ed.set("abcd\refgh");
		for (size_t i = 0; i < c.steps.size(); ++i) {
			const step& st = c.steps[i];
			if (st.k == drag)
				ed.Drag(st.x, st.y);
			else
				ed.Click(st.x, st.y, st.k == shift_click);
			EXPECT_EQ(ed.sel(), std::make_pair(st.s, st.e)) << c.what << ", step " << i;
		}
		EXPECT_EQ(ed.scrolls, 0) << c.what;
	}
}

// After a shift-click before the selection the start is the active end: the
// arrows with Shift move it, as they move the end after a drag to the right.
TEST(OgleMouse, TheEndTheMouseMovedIsTheOneShiftArrowsMove)
{
	test_editor ed;
	ed.view[1] = -100;
	ed.view[2] = 200;  // wide enough: nothing scrolls
	ed.set("abcdefgh");
	ed.Click(30, 5, 0);
	ed.Drag(50, 5);
	ed.Key(29, 1);
	EXPECT_EQ(ed.sel(), std::make_pair(3, 6));
	ed.Click(10, 5, 1);
	ed.Key(29, 1);
	EXPECT_EQ(ed.sel(), std::make_pair(2, 6));
}

TEST(OgleSelection, SetSelectionNormalises)
{
	test_editor ed;
	ed.set("abcde");
	EXPECT_EQ(ed.sel(), std::make_pair(0, 0));
	ed.SetSelection(9, 2);
	EXPECT_EQ(ed.sel(), std::make_pair(2, 5));
}

TEST(OgleSelection, HighlightOfASelectionOverTwoLines)
{
	test_editor ed;
	ed.view[1] = -100;
	ed.set("abcd\refgh");
	ed.SetSelection(2, 7);
	std::vector<draw_op> s = ed.carets();
	ASSERT_EQ(s.size(), 2u);
	EXPECT_EQ(s[0].a, 20);
	EXPECT_EQ(s[0].c, 1000);
	EXPECT_EQ(s[1].a, 0);
	EXPECT_EQ(s[1].c, 20);
}

TEST(OgleScroll, TypingPastTheRightEdgeScrollsTheCaretIntoView)
{
	test_editor ed;
	ed.set("");
	ed.keys("abcdefg");
	EXPECT_EQ(ed.off[0], 20);  // caret at 70, view 50 wide
	ed.Click(-100, 5, 0);
	EXPECT_EQ(ed.off[0], 0);
}

TEST(OgleReplace, MovesTheSelectionWithTheEdit)
{
	const struct {
		int start, end;
		std::string with;
		int s, e;
	} cases[] = {
		{0, 1, "xyz", 5, 7},  // before the selection
		{2, 5, "", 2, 2},     // over the selection's start and end
		{4, 5, "Q", 3, 5},    // after its start
	};
	for (const auto& c : cases) {
		test_editor ed;
		ed.set("abcdefgh");
		ed.SetSelection(3, 5);
		ed.DoReplaceText(c.start, c.end, c.with.data(), c.with.data() + c.with.size());
		EXPECT_EQ(ed.sel(), std::make_pair(c.s, c.e)) << c.start;
	}
}

TEST(OgleFlat, DestroyOfNullDoesNothing) { OGLE_Destroy(nullptr); }

}  // namespace
