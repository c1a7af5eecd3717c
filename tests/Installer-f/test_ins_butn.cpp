// The installer's picture buttons and size text.
#include <gtest/gtest.h>

#include <cmath>

#include "GenC/hl_globals.h"
#include "Installer-f/ins_butn.h"
#include "OOPS_cpp/colr.h"
#include "support/gl_recorder.h"
#include "support/placeholder_atlases.h"

namespace {

// The atlases as small placeholder textures, so that binding them raises nothing.
struct PictureButtons : ::testing::Test {
	void SetUp() override { load_placeholder_atlases(); }
};

// The atlas v of the quad drawn (its first corner's texture t times 1024).
double drawn_v(const gl_recorder& rec)
{
	std::vector<gl_call> t = rec.named("glTexCoord2f");
	return t.empty() ? -1 : std::round(t[0].args[1] * 1024);
}

TEST_F(PictureButtons, LooksFollowTheMouse)
{
	mnw.wind_off_x = mnw.wind_off_y = 0;
	const struct {
		float mx, my;
		int held, down, active;
		double v;
		int result;
	} cases[] = {
		{0, 0, 0, 0, 1, 166, 0},
		{970, 90, 0, 0, 1, 143, 0},
		{970, 90, 1, 0, 1, 120, 0},
		{1011, 100, 1, 1, 1, 120, 1},  // right and top edges count
		{1012, 100, 0, 1, 1, 166, 0},
		{970, 90, 1, 1, 0, 166, 1},    // inactive: no look change, still a click
	};
	for (const auto& c : cases) {
		gl_recorder rec;
		mnw.mouse_x = c.mx, mnw.mouse_y = c.my, mnw.mouse_held = c.held, mnw.mouse_down = c.down;
		EXPECT_EQ(interface_rect(960, 78, 780, 166, 51, 22, c.active, 0), c.result) << c.mx;
		EXPECT_EQ(drawn_v(rec), c.v) << c.mx;
	}
	mnw.mouse_down = mnw.mouse_held = 0;
}

TEST_F(PictureButtons, TintAndIconFrames)
{
	gl_recorder rec;
	interface_rect(0, 0, 0, 0, 10, 10, 0, 1);
	EXPECT_EQ(colr.rgb[102][0], 0.8f);
	interface_rect(0, 0, 0, 0, 10, 10, 0, 7);
	EXPECT_EQ(colr.rgb[102][0], 1.0f);
	rec.clear();
	interface_icon(0, 0, 21);
	EXPECT_EQ(std::round(rec.named("glTexCoord2f")[0].args[0] * 1024), 320);
	EXPECT_EQ(drawn_v(rec), 194);
	rec.clear();
	interface_icon(0, 0, 8);
	EXPECT_EQ(drawn_v(rec), 130);
}

TEST(SizeText, MegabytesAndGigabytes)
{
	const struct {
		float kb;
		const char* text;
	} cases[] = {{0, "0.0 Meg"}, {999900, "999.9 Meg"}, {1000000, "1.0 Gig"}, {2500000, "2.5 Gig"}};
	for (const auto& c : cases) {
		std::string s;
		set_size_str(c.kb, &s);
		EXPECT_EQ(s, c.text) << c.kb;
	}
}

}  // namespace
