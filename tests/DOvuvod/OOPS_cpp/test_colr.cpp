// The palette: default slots, lighting factors, the colour rule, the spectrum and its scale.
#include <gtest/gtest.h>

#include <cmath>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "OOPS_cpp/colr.h"
#include "platform/gl.h"
#include "support/alert_capture.h"
#include "support/gl_recorder.h"

namespace {

// Each test works on the global palette and puts it back afterwards.
class Palette : public ::testing::Test {
protected:
	// The whole palette is copied before each test, so a test may change colours, lites or the
	// spectrum of the global colr without undoing it.
	void SetUp() override { saved = colr; }
	void TearDown() override
	{
		colr = saved;
		// The ren fields are not saved but set to fixed neutral values: no monochrome, full alpha,
		// both light bounds 0. A test that changes another ren field needs a reset for it here.
		ren.monochrome = 0;
		ren.global_alpha = 1.0f;
		ren.lite_min_a = ren.lite_min_b = 0;
	}
	colr_class saved;
};

// An expected colour for one palette slot. The slot is also used as an array index, so it must lie
// below colr_slots.
struct slot_rgb {
	int slot;
	float r, g, b;
};

TEST_F(Palette, DefaultSlots)
{
	// A newly built palette is checked, not the global one, so what other code did to colr cannot
	// affect the result.
	colr_class fresh;
	const slot_rgb table[] = {
		{0, 1, 1, 1}, {1, 1, 0.2f, 0.2f}, {4, 0.8f, 0, 0}, {10, 0, 0.8f, 0}, {12, 0, 0, 0}, {13, 0, 0.4f, 0},
		{17, 0, 0, 0.6f}, {20, 0.9f, 0.9f, 1}, {23, 0, 0, 0}, {26, 1, 1, 1}, {30, 0, 0, 0}, {33, 1, 1, 1},
		{34, 0, 0, 0}, {47, 0, 0, 0}, {48, 0, 0, 0}, {49, 1, 1, 1}, {54, 1, 0.5f, 0}, {72, 0.49f, 0.43f, 0.24f},
		{73, 0, 0, 0}, {77, 0.44f, 0.53f, 0.54f}, {78, 0, 0, 0}, {84, 1, 0, 1}, {85, 0, 0, 0}, {86, 1, 0, 1},
		{87, 1, 1, 1}, {88, 0, 0, 0}, {96, 0.5f, 0.5f, 0.4f}, {97, 1, 0.3f, 0}, {100, 0, 0.6f, 0.2f},
		{101, 1, 1, 0.9f}, {102, 0, 0, 0}, {103, 0, 0, 0},
	};
	for (const auto& t : table) {
		EXPECT_FLOAT_EQ(fresh.rgb[t.slot][0], t.r) << t.slot;
		EXPECT_FLOAT_EQ(fresh.rgb[t.slot][1], t.g) << t.slot;
		EXPECT_FLOAT_EQ(fresh.rgb[t.slot][2], t.b) << t.slot;
	}
	// Counts slots with at least one nonzero channel. Together with the sample above, this catches
	// a colour given to a slot that should be black; a new default colour changes this count and
	// the full table in the next test.
	int lit = 0;
	for (int i = 0; i < colr_slots; ++i)
		if (fresh.rgb[i][0] || fresh.rgb[i][1] || fresh.rgb[i][2]) ++lit;
	EXPECT_EQ(lit, 64);  // the default set's 64 coloured slots
	EXPECT_EQ(fresh.lites[0], 1.0f);
	EXPECT_EQ(fresh.pulse, 0.0f);
	EXPECT_EQ(fresh.spectrum[500][0], 0.0f);
}

// Every slot of the default set; a slot not listed is black.
TEST_F(Palette, EveryDefaultSlot)
{
	const slot_rgb coloured[] = {
		{0, 1, 1, 1}, {1, 1, 0.2f, 0.2f}, {2, 1, 1, 0.2f}, {3, 0.7f, 0.7f, 0.7f}, {4, 0.8f, 0, 0}, {5, 1, 1, 0},
		{6, 0.3f, 0.3f, 0.3f}, {7, 0.2f, 0, 0}, {8, 1, 0.8f, 0.2f}, {9, 0.1f, 0.1f, 0.1f}, {10, 0, 0.8f, 0},
		{13, 0, 0.4f, 0}, {15, 0.4f, 0.4f, 1}, {17, 0, 0, 0.6f}, {18, 0.9f, 0.9f, 0.9f}, {19, 0.8f, 0.1f, 0.1f},
		{20, 0.9f, 0.9f, 1}, {21, 0.9f, 0.9f, 0.9f}, {22, 0.1f, 0.1f, 0.1f}, {24, 1, 1, 0}, {26, 1, 1, 1},
		{27, 1, 1, 1}, {28, 1, 1, 1}, {29, 1, 1, 0}, {31, 1, 1, 1}, {32, 1, 1, 1}, {33, 1, 1, 1}, {49, 1, 1, 1},
		{50, 0.4f, 1, 0.4f}, {51, 1, 0.4f, 0.4f}, {52, 1, 1, 0.6f}, {53, 0.7f, 0.7f, 1}, {54, 1, 0.5f, 0},
		{55, 0.8f, 0.8f, 0.8f}, {56, 0, 1, 0}, {57, 1, 0.2f, 0.2f}, {58, 1, 1, 0.2f}, {59, 0.4f, 0.4f, 1},
		{60, 0.5f, 0.3f, 0}, {61, 0.5f, 0.5f, 0.5f}, {62, 0, 0.6f, 0}, {63, 0.6f, 0.2f, 0}, {64, 1, 1, 0},
		{65, 0.2f, 0.2f, 0.8f}, {66, 1, 0.2f, 1}, {67, 0.2f, 0.2f, 0.2f}, {68, 0, 0.2f, 0}, {69, 1, 0, 0},
		{70, 0.6f, 0.6f, 0}, {71, 0.15f, 0.15f, 0.6f}, {72, 0.49f, 0.43f, 0.24f}, {74, 0, 0.1f, 0}, {75, 1, 0, 1},
		{76, 0, 1, 1}, {77, 0.44f, 0.53f, 0.54f}, {84, 1, 0, 1}, {86, 1, 0, 1}, {87, 1, 1, 1}, {96, 0.5f, 0.5f, 0.4f},
		{97, 1, 0.3f, 0}, {98, 0.5f, 0.5f, 0.4f}, {99, 0.8f, 0.8f, 0.7f}, {100, 0, 0.6f, 0.2f}, {101, 1, 1, 0.9f},
	};
	slot_rgb want[colr_slots];
	// All slots start black and the listed ones are then laid over them, so the order of these two
	// loops matters. If a slot were listed twice, the later entry would win.
	for (int i = 0; i < colr_slots; ++i) want[i] = {i, 0, 0, 0};
	for (const slot_rgb& c : coloured) want[c.slot] = c;
	colr_class fresh;
	for (const slot_rgb& w : want) {
		// Compared exactly, without a tolerance: a default must be the same float as the literal
		// in the table.
		EXPECT_EQ(fresh.rgb[w.slot][0], w.r) << w.slot;
		EXPECT_EQ(fresh.rgb[w.slot][1], w.g) << w.slot;
		EXPECT_EQ(fresh.rgb[w.slot][2], w.b) << w.slot;
	}
	static_assert(colr_slots == 104, "the palette has 104 slots");
}

TEST_F(Palette, GammaCurve)
{
	colr_class fresh;
	EXPECT_EQ(fresh.gamma[0], 0);
	EXPECT_EQ(fresh.gamma[255], 255);
	// Adding 0.5 before the cast rounds to the nearest integer. For 64: 64/255 is about 0.251,
	// raised to 9/11 about 0.323, times 255 about 82.3, which gives 82, so middle values are
	// brightened while 0 and 255 stay put.
	for (int i : {1, 64, 128, 200})
		EXPECT_EQ(fresh.gamma[i], (int)(255.0 * std::pow(i / 255.0, 9.0 / 11.0) + 0.5)) << i;
}

TEST_F(Palette, AssignChangesOneSlot)
{
	colr_class before = colr;
	colr.assign(102, 0.8f, 1, 0.8f);
	for (int i = 0; i < colr_slots; ++i)
		for (int c = 0; c < 3; ++c)
			if (i != 102) {
				EXPECT_EQ(colr.rgb[i][c], before.rgb[i][c]);
			}
	EXPECT_EQ(colr.rgb[102][0], 0.8f);
	EXPECT_EQ(colr.rgb[102][1], 1.0f);
}

TEST_F(Palette, LitesForTheInterfaceAreAtLeastThreeQuarters)
{
	// One value below the bound, one above and one exactly on it: only 0.2 may change.
	colr.lites[0] = 0.2f, colr.lites[1] = 0.9f, colr.lites[2] = 0.75f;
	colr.set_lites_for_interface();
	EXPECT_EQ(colr.lites[0], 0.75f);
	EXPECT_EQ(colr.lites[1], 0.9f);
	EXPECT_EQ(colr.lites[2], 0.75f);
}

TEST_F(Palette, LitColourFromTheRendererBounds)
{
	colr.lites[0] = 0.2f, colr.lites[1] = 0.6f, colr.lites[2] = 0.9f;
	ren.lite_min_a = 0.5f;  // the floor
	ren.lite_min_b = 0.3f;  // the alternative level
	// Type 0 takes the larger of each channel's lite and the floor: 0.2 rises to 0.5, while 0.6
	// and 0.9 stay.
	colr.set_lit_col(0);
	EXPECT_EQ(colr.rgb[48][0], 0.5f);
	EXPECT_EQ(colr.rgb[48][1], 0.6f);
	EXPECT_EQ(colr.rgb[48][2], 0.9f);
	// Type 1 gives the floor itself. Blue shows this, as its lite of 0.9 would have won under type
	// 0.
	colr.set_lit_col(1);
	EXPECT_EQ(colr.rgb[48][2], 0.5f);
	// Type 2 uses the alternative level: red becomes 0.3, below the floor of 0.5 that the other
	// two types gave it.
	colr.set_lit_col(2);
	EXPECT_EQ(colr.rgb[48][0], 0.3f);

	AlertCapture cap;
	EXPECT_THROW(colr.set_lit_col(3), fatal_alert);
	ASSERT_EQ(cap.alerts.size(), 1u);
	EXPECT_EQ(cap.alerts[0].s1, "bad col_type!");
	EXPECT_EQ(cap.alerts[0].s2, "");
	// The reported file and line are compared too, so a change to what set_lit_col passes to the
	// alert must be repeated here.
	EXPECT_EQ(cap.alerts[0].file, "DOvuvod/OOPS_cpp/colr");
	EXPECT_EQ(cap.alerts[0].line, 43);
}

// ------------------------------------------------------------------ colour rule

struct rule_case {
	// The inputs of one OGL_setcolor call and the single GL call it must make. The lite is given
	// to all three channels.
	int slot;
	float lite, alpha, global_alpha;
	int monochrome;
	gl_call want;
};

TEST_F(Palette, ColourRule)
{
	// Slots 45 and 46 get the same colour, so a difference between them comes from the slot number
	// alone: at lite 0.5, slot 45 is halved to 0.4, 0.3, 0.2 and slot 46 is left as it is.
	colr.assign(45, 0.8f, 0.6f, 0.4f);
	colr.assign(46, 0.8f, 0.6f, 0.4f);
	colr.assign(11, 0, 0, 0);
	// The alpha and the global alpha are multiplied, 0.5 * 0.5 = 0.25, and the product chooses
	// between glColor3f and glColor4f. In monochrome only green is set, and black still gets 0.01.
	const rule_case cases[] = {
		{45, 1.0f, 1.0f, 1.0f, 0, {"glColor3f", {0.8f, 0.6f, 0.4f}}},
		{45, 0.5f, 1.0f, 1.0f, 0, {"glColor3f", {0.4f, 0.3f, 0.2f}}},
		{46, 0.5f, 1.0f, 1.0f, 0, {"glColor3f", {0.8f, 0.6f, 0.4f}}},
		// 0.99 as a float lies just above 0.99: opaque.
		{46, 1.0f, 0.99f, 1.0f, 0, {"glColor3f", {0.8f, 0.6f, 0.4f}}},
		{46, 1.0f, 1.0f, 0.99f, 0, {"glColor3f", {0.8f, 0.6f, 0.4f}}},
		{46, 1.0f, 0.98f, 1.0f, 0, {"glColor4f", {0.8f, 0.6f, 0.4f, 0.98f}}},
		{46, 1.0f, 0.5f, 0.5f, 0, {"glColor4f", {0.8f, 0.6f, 0.4f, 0.25f}}},
		{11, 1.0f, 1.0f, 1.0f, 1, {"glColor3f", {0, 0.01f, 0}}},
		{0, 1.0f, 1.0f, 1.0f, 1, {"glColor3f", {0, 1, 0}}},
	};
	for (const auto& c : cases) {
		// Every input is set anew for each case, so no case depends on the one before it.
		colr.lites[0] = colr.lites[1] = colr.lites[2] = c.lite;
		ren.global_alpha = c.global_alpha;
		ren.monochrome = c.monochrome;
		gl_recorder rec;
		OGL_setcolor(c.slot, c.alpha);
		ASSERT_EQ(rec.calls.size(), 1u);
		EXPECT_EQ(rec.calls[0].name, c.want.name) << c.slot;
		// Stops the test on a different argument count, since the loop below indexes both lists by
		// the expected one.
		ASSERT_EQ(rec.calls[0].args.size(), c.want.args.size());
		for (size_t i = 0; i < c.want.args.size(); ++i) EXPECT_NEAR(rec.calls[0].args[i], c.want.args[i], 1e-6) << c.slot;
	}
}

// ------------------------------------------------------------------ spectrum

TEST_F(Palette, RainbowSpectrumRunsThroughTheAnchors)
{
	colr.spectrum_init(0);
	// Anchors lie 200 entries apart. Entry 999 is 199/200 = 0.995 of the way from blue at 800
	// towards (0.8, 0, 0.8), so red is 0.796 and blue 0.005 + 0.796 = 0.801.
	struct { int entry; float r, g, b; } table[] = {
		{0, 1, 0, 0}, {200, 1, 0.32f, 0.08f}, {400, 1, 1, 0}, {600, 0, 1, 0}, {800, 0, 0, 1},
		{999, 0.995f * 0.8f, 0, 0.005f + 0.995f * 0.8f},
	};
	for (const auto& t : table) {
		EXPECT_NEAR(colr.spectrum[t.entry][0], t.r, 1e-4) << t.entry;
		EXPECT_NEAR(colr.spectrum[t.entry][1], t.g, 1e-4) << t.entry;
		EXPECT_NEAR(colr.spectrum[t.entry][2], t.b, 1e-4) << t.entry;
	}
}

TEST_F(Palette, SingleChannelSpectraAndUnknownModes)
{
	colr.spectrum_init(2);
	EXPECT_NEAR(colr.spectrum[250][1], 0.25f, 1e-6);
	EXPECT_EQ(colr.spectrum[250][0], 0.0f);
	// Depends on the green ramp made by mode 2 just above: the unknown mode must leave 0.25 in
	// entry 250.
	colr.spectrum_init(9);  // leaves the entries
	EXPECT_NEAR(colr.spectrum[250][1], 0.25f, 1e-6);
	colr.spectrum_init(1);
	EXPECT_NEAR(colr.spectrum[999][0], 0.999f, 1e-6);
	colr.spectrum_init(3);
	EXPECT_NEAR(colr.spectrum[10][2], 0.01f, 1e-6);
}

// The spectrum entries that the scale's points were drawn in.
std::vector<int> drawn_entries(const gl_recorder& rec)
{
	std::vector<int> out;
	for (const auto& c : rec.named("glColor3fv")) {
		// Stays -1 when no entry has the drawn colour. The search takes the first match, so the
		// caller must fill the spectrum with distinct colours. The recorded doubles are cast back
		// to float to compare exactly.
		int found = -1;
		for (int i = 0; i < colr_spectrum_size && found < 0; ++i)
			if (colr.spectrum[i][0] == (float)c.args[0] && colr.spectrum[i][1] == (float)c.args[1] &&
				colr.spectrum[i][2] == (float)c.args[2])
				found = i;
		out.push_back(found);
	}
	return out;
}

TEST_F(Palette, ScaleDrawsTwoHundredFiftyPoints)
{
	// Distinct entries, so each drawn colour names its entry.
	for (int i = 0; i < colr_spectrum_size; ++i) colr.spectrum[i][0] = i / 1000.0f, colr.spectrum[i][1] = 0.5f, colr.spectrum[i][2] = 0;
	// A rising range, a reversed one and an empty one. Reversed ends still draw from entry 0
	// upwards, with a span of -10; equal ends give a span of 0, and every point must then use
	// entry 0.
	struct { float lo, hi; int first, last; } cases[] = {{0, 10, 0, 997}, {10, 0, 0, 997}, {5, 5, 0, 0}};
	// The end values' text binds the font texture, which no test here loads.
	AlertCapture alerts(false);
	for (const auto& c : cases) {
		gl_recorder rec;
		colr.spectrum_plotscale(100, 20, c.lo, c.hi, 1);
		EXPECT_EQ(colr.spectrum_lo, c.lo);
		EXPECT_EQ(colr.spectrum_hi, c.hi);
		EXPECT_EQ(colr.spectrum_span, c.hi - c.lo);
		auto entries = drawn_entries(rec);
		// Must stop the test on failure, because front() and back() below need a list that is not
		// empty.
		ASSERT_EQ(entries.size(), 250u);
		for (int e : entries) EXPECT_TRUE(e >= 0 && e < colr_spectrum_size);
		EXPECT_EQ(entries.front(), c.first);
		EXPECT_NEAR(entries.back(), c.last, 1);
		if (c.lo == c.hi) {
			for (int e : entries) EXPECT_EQ(e, 0);
		}
		// The vertices of the points primitive (the end values' text follows it).
		std::vector<gl_call> points;
		bool in_points = false;
		for (const auto& call : rec.calls) {
			// Each glBegin decides anew whether the following vertices count, so those of other
			// primitives are left out.
			if (call.name == "glBegin") in_points = call.args[0] == GL_POINTS;
			if (call.name == "glEnd") in_points = false;
			if (in_points && call.name == "glVertex2f") points.push_back(call);
		}
		ASSERT_EQ(points.size(), 250u);
		// The second point is 4 above the base of 20 at the same x: the scale runs upwards in
		// steps equal to the point size of 4.
		EXPECT_EQ(points[1].args, (std::vector<double>{100, 24}));
		EXPECT_EQ(rec.named("glPointSize").front().args[0], 4);
		// The point size must be back at 1 after drawing, or later points would come out at the
		// scale's size.
		EXPECT_EQ(rec.named("glPointSize").back().args[0], 1);
		EXPECT_EQ(rec.named("glBegin").back().args[0], GL_POINTS);
	}
}

}  // namespace
