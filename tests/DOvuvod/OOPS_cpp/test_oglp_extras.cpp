// The 2-D layer's extras seen through the OpenGL calls they make: the colour ramp, circles and
// arcs, which background tiles are drawn, and the 3-D quad's normal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "OGL/OGL_state.h"
#include "OOPS_cpp/colr.h"
#include "OOPS_cpp/oglp.h"
#include "OOPS_cpp/tman.h"
#include "TEX/TEX_bind.h"
#include "hl_math.h"
#include "hl_types.h"
#include "platform/gl.h"
#include "support/gl_recorder.h"
#include "support/gl_window.h"

namespace {

// The engine's drawing state is global and outlives a test, so each test starts from reset
// globals, an unbound texture cache and an empty recorder, then calls one OGL function and reads
// the calls back from rec.
class DrawingExtras : public ::testing::Test {
protected:
	void SetUp() override
	{
		// The bound is inclusive because a full turn needs an entry for 360 as well as for 0,
		// giving 361 entries indexed by whole degrees.
		for (int i = 0; i <= 360; ++i) {
			lookup_sin[i] = sinf((float)i * degtorad);
			lookup_cos[i] = cosf((float)i * degtorad);
		}
		reset_drawing_globals();
		TEX_reset_bind();
		// Cleared last, so that GL calls made by the resets above can't count in a test.
		rec.clear();
	}
	void TearDown() override
	{
		mnw.wind_off_x = mnw.wind_off_y = 0;
		ren.monochrome = 0;
		ren.global_alpha = 1.0f;
	}
	std::vector<double> vertex(size_t i, const char* name = "glVertex2f") const { return rec.named(name).at(i).args; }
	gl_recorder rec;
};

}  // namespace

TEST_F(DrawingExtras, ColourRamp)
{
	// The expected colours fit stops a sixth apart with straight lines between them. For example,
	// 11/12 is half way from blue (0, 0, 1) at 5/6 to violet (0.8, 0, 0.8) at 1, which gives (0.4,
	// 0, 0.9). In monochrome the result goes to green alone: yellow sums to 2 and is held at 1.
	struct {
		float f;
		int monochrome;
		float r, g, b;
	} const cases[] = {
		{0.0f, 0, 0, 0, 0},           // black
		{-3.0f, 0, 0, 0, 0},          // below the ramp
		{1.0f / 12, 0, 0.5f, 0, 0},   // half way to red
		{0.25f, 0, 1, 0.16f, 0.04f},  // between red and orange
		{0.5f, 0, 1, 1, 0},           // yellow
		{0.75f, 0, 0, 0.5f, 0.5f},    // between green and blue
		{11.0f / 12, 0, 0.4f, 0, 0.9f},
		{1.0f, 0, 0.8f, 0, 0.8f},     // violet
		{7.0f, 0, 0.8f, 0, 0.8f},     // above the ramp
		{0.5f, 1, 0, 1, 0},           // monochrome: the sum, at most 1
		{0.0f, 1, 0, 0.01f, 0},       // and at least 0.01
	};
	ren.global_alpha = 0.75f;
	for (const auto& c : cases) {
		rec.clear();
		ren.monochrome = c.monochrome;
		OGL_spectrum_rgb(c.f);
		std::vector<gl_call> colours = rec.named("glColor4f");
		// An assertion, not an expectation: the lines below index the first call and must not run
		// on an empty list.
		ASSERT_EQ(colours.size(), 1u) << c.f;
		EXPECT_NEAR(colours[0].args[0], c.r, 1e-5) << c.f;
		EXPECT_NEAR(colours[0].args[1], c.g, 1e-5) << c.f;
		EXPECT_NEAR(colours[0].args[2], c.b, 1e-5) << c.f;
		// Exact comparison works here because 0.75 has an exact binary form; the blended channels
		// above need a tolerance.
		EXPECT_EQ(colours[0].args[3], 0.75) << c.f;
	}
}

TEST_F(DrawingExtras, EmptyCirclesAndRingsDrawNothing)
{
	OGL_fillcircle(49, 100, 100, -1);
	OGL_arc(49, 100, 100, 20, 10, 0, 90);  // inner radius beyond the outer
	OGL_arc(49, 100, 100, 10, 20, 90, 0);  // no degrees
	OGL_arc(49, 100, 100, 10, 10, 45, 45); // one point, no chord
	// One check serves all four calls, since the recorder is not cleared between them.
	EXPECT_TRUE(rec.named("glVertex2f").empty());
}

TEST_F(DrawingExtras, FilledCircleIsOneLinePerUnit)
{
	mnw.wind_off_x = 100, mnw.wind_off_y = 200;
	OGL_fillcircle(49, 10, 20, 2);
	std::vector<gl_call> v = rec.named("glVertex2f");
	// Radius 2 covers the rows -2 to 2, so five lines of two ends each. The top and bottom rows
	// have no length but are still sent.
	ASSERT_EQ(v.size(), 10u);
	// Half the chord at height dy is sqrt(r*r - dy*dy): for r = 2 and dy = 1 that is sqrt(3), and
	// for dy = 2 it is 0.
	const double halves[5] = {0, std::sqrt(3.0), 2, std::sqrt(3.0), 0};
	for (int i = 0; i < 5; ++i) {
		// Lines lie on pixel centres, dialog offset added.
		EXPECT_NEAR(v[2 * i].args[0], 110.5 - halves[i], 1e-5) << i;
		EXPECT_NEAR(v[2 * i + 1].args[0], 110.5 + halves[i], 1e-5) << i;
		EXPECT_EQ(v[2 * i].args[1], 220.5 - 2 + i) << i;
	}
}

TEST_F(DrawingExtras, OutlineStartsAtTheTopAndRunsClockwise)
{
	mnw.wind_off_x = 100, mnw.wind_off_y = 200;
	OGL_framecircle(49, 50, 60, 10);
	std::vector<gl_call> v = rec.named("glVertex2f");
	// Steps of 5 degrees give 72 chords and 73 points, so index 18 is 90 degrees and 36 is 180.
	// The first point is sent again at the end because a line strip does not close itself.
	ASSERT_EQ(v.size(), 73u);
	EXPECT_EQ(rec.named("glBegin").at(0).args[0], GL_LINE_STRIP);
	EXPECT_NEAR(v[0].args[0], 150.5, 1e-4);  // top
	EXPECT_NEAR(v[0].args[1], 270.5, 1e-4);
	EXPECT_GT(v[1].args[0], v[0].args[0]);   // then to the right
	EXPECT_NEAR(v[18].args[0], 160.5, 1e-4); // 90 degrees: the right-hand side
	EXPECT_NEAR(v[18].args[1], 260.5, 1e-4);
	EXPECT_NEAR(v[36].args[1], 250.5, 1e-4); // 180: the bottom
	EXPECT_NEAR(v[72].args[0], v[0].args[0], 1e-4);
	EXPECT_NEAR(v[72].args[1], v[0].args[1], 1e-4);
	EXPECT_FALSE(rec.enabled.count(GL_BLEND));
}

TEST_F(DrawingExtras, ArcIsChordsRingByRing)
{
	OGL_arc(49, 0, 0, 10, 11, 0, 2);
	std::vector<gl_call> v = rec.named("glVertex2f");
	// Both radii are included, and each chord sends its own two ends: 2 rings x 2 chords x 2
	// points. Index 4 therefore starts the outer ring, and index 3 is the inner ring's end at 2
	// degrees.
	ASSERT_EQ(v.size(), 8u);  // two rings of two one-degree chords
	EXPECT_NEAR(v[0].args[1], 10.5, 1e-4);
	EXPECT_NEAR(v[4].args[1], 11.5, 1e-4);
	EXPECT_NEAR(v[3].args[0], 0.5 + 10 * std::sin(2 * M_PI / 180), 1e-4);
}

namespace {

// The 16 tiles made to look loaded, so that binding shows their own names.
class BackgroundTiles : public DrawingExtras {
protected:
	void SetUp() override
	{
		DrawingExtras::SetUp();
		// Grown only when too short, so that index 438 exists; entries already there keep their
		// values for the save below.
		if (tman.ref_dat.size() < 440) tman.ref_dat.resize(440);
		for (int ref = 423; ref <= 438; ++ref) {
			saved.push_back(tman.ref_dat[ref]);
			tman.ref_dat[ref].state = tex_loaded;
			tman.ref_dat[ref].gl_name = ref;
		}
	}
	void TearDown() override
	{
		// Saved in ascending order from 423, so the tile number less 423 finds its old entry.
		for (int ref = 423; ref <= 438; ++ref) tman.ref_dat[ref] = saved[ref - 423];
		back_dx = back_dy = 0;
		DrawingExtras::TearDown();
	}
	std::vector<int> bound_tiles() const
	{
		std::vector<int> out;
		// The second argument of glBindTexture is the texture name; the first is the target.
		for (const gl_call& c : rec.named("glBindTexture")) out.push_back((int)c.args[1]);
		return out;
	}
	std::vector<tman_class::ref_dat_struct> saved;
};

}  // namespace

TEST_F(BackgroundTiles, OnlyCellsInsideTheWindowAreDrawn)
{
	back_dx = back_dy = 2048;
	OGL_plot_back_tex();
	// A 2048 picture has four cells of 512 each way. Two columns fill the 1024 width and two rows
	// reach past the 768 height, so four tiles are enough; numbers go up by four from one line of
	// cells to the next.
	EXPECT_EQ(bound_tiles(), (std::vector<int>{423, 424, 427, 428}));
	std::vector<gl_call> v = rec.named("glVertex2f");
	ASSERT_EQ(v.size(), 16u);
	EXPECT_EQ(v[0].args, (std::vector<double>{0, 0}));
	EXPECT_EQ(v[2].args, (std::vector<double>{512, 512}));
	EXPECT_EQ(v[14].args, (std::vector<double>{1024, 1024}));
	EXPECT_EQ(rec.named("glTexCoord2f")[1].args, (std::vector<double>{0, 1}));
}

TEST_F(BackgroundTiles, AtStartUpANarrowPictureSitsRightAndTop)
{
	mnw.crnt_wind = -1;
	back_dx = 800, back_dy = 600;
	OGL_plot_back_tex();
	std::vector<int> all;
	for (int ref = 423; ref <= 438; ++ref) all.push_back(ref);
	EXPECT_EQ(bound_tiles(), all);
	std::vector<gl_call> v = rec.named("glVertex2f");
	// The window is first filled with the background colour, then cells of 200 x 150 from (0, 168).
	ASSERT_EQ(v.size(), 4u + 64u);
	EXPECT_EQ(v[3].args, (std::vector<double>{1024, 0}));
	EXPECT_EQ(v[4].args, (std::vector<double>{0, 168}));
	EXPECT_EQ(v[6].args, (std::vector<double>{200, 318}));
	EXPECT_EQ(v[66].args, (std::vector<double>{800, 768}));
}

TEST_F(DrawingExtras, QuadNormalAndTextureCorners)
{
	// The sign depends on corner order: the edge to the third corner crossed with the edge to the
	// second. In the second case (2, 2, 0) x (0, 2, 0) is (0, 0, 4), scaled to (0, 0, 1). With no
	// area the length is 0 and cannot be divided by, so straight up is expected instead.
	struct {
		float p[4][3];
		float n[3];
	} const cases[] = {
		{{{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}}, {0, -1, 0}},
		{{{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}}, {0, 0, 1}},   // normalised
		{{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, {0, 1, 0}},   // a line: no area
		{{{5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {5, 5, 5}}, {0, 1, 0}},   // a point
	};
	for (const auto& c : cases) {
		rec.clear();
		float p[4][3];
		memcpy(p, c.p, sizeof p);
		OGL_3dquad(p[0], p[1], p[2], p[3]);
		std::vector<gl_call> n = rec.named("glNormal3f");
		ASSERT_EQ(n.size(), 1u);
		for (int k = 0; k < 3; ++k) EXPECT_NEAR(n[0].args[k], c.n[k], 1e-6) << k;
		EXPECT_EQ(rec.named("glVertex3f").size(), 4u);
		// GL gives each vertex the normal current when it is sent, so the normal has to come
		// first.
		EXPECT_EQ(rec.calls.front().name, "glNormal3f");
	}
	// The recorder still holds the last case, the single point: texture corners do not depend on
	// the quad's shape.
	std::vector<gl_call> st = rec.named("glTexCoord2f");
	ASSERT_EQ(st.size(), 4u);
	EXPECT_EQ(st[0].args, (std::vector<double>{1, 1}));
	EXPECT_EQ(st[1].args, (std::vector<double>{1, 0}));
	EXPECT_EQ(st[2].args, (std::vector<double>{0, 0}));
	EXPECT_EQ(st[3].args, (std::vector<double>{0, 1}));

	rec.clear();
	float a[3] = {0, 0, 0}, b[3] = {0, 0, 1}, c[3] = {1, 0, 1}, d[3] = {1, 0, 0};
	// The four numbers are low s, low t, high s, high t. The second corner takes low s with high
	// t, the fourth high s with low t.
	OGL_3dquad_st(a, b, c, d, 0.25f, 0.5f, 0.75f, 1.0f);
	st = rec.named("glTexCoord2f");
	ASSERT_EQ(st.size(), 4u);
	EXPECT_EQ(st[1].args, (std::vector<double>{0.25, 1}));
	EXPECT_EQ(st[3].args, (std::vector<double>{0.75, 0.5}));
}

TEST_F(DrawingExtras, SpecularAndPolygonOffset)
{
	OGL_setspec(0.5f);
	EXPECT_EQ(rec.named("glLightfv").at(0).args, (std::vector<double>{GL_LIGHT0, GL_SPECULAR, 0.5, 0.5, 0.5, 1}));
	EXPECT_EQ(rec.named("glMaterialf").at(0).args, (std::vector<double>{GL_FRONT_AND_BACK, GL_SHININESS, 128}));
	OGL_poly_offset(2);
	// Negative values pull the filled faces towards the viewer in depth, so they win over faces in
	// the same plane. Zero has to switch the state off again, or later drawing would be shifted
	// too.
	EXPECT_EQ(rec.named("glPolygonOffset").at(0).args, (std::vector<double>{-20, -1}));
	EXPECT_TRUE(rec.enabled.count(GL_POLYGON_OFFSET_FILL));
	OGL_poly_offset(0);
	EXPECT_FALSE(rec.enabled.count(GL_POLYGON_OFFSET_FILL));
}

TEST_F(DrawingExtras, BoxAndDiscAreWholeShapes)
{
	OGL_cube(1, 2, 3, 2, 4, 6, 0, 1, 0, 1, 90);
	// glRotatef turns counter-clockwise for positive angles, so a heading of 90 is passed as -90
	// about z.
	EXPECT_EQ(rec.named("glRotatef").at(0).args, (std::vector<double>{-90, 0, 0, 1}));
	EXPECT_EQ(rec.named("glVertex3f").size(), 10u + 8u);
	// An unmatched push would leave the box's transform in force for whatever is drawn next.
	EXPECT_EQ(rec.named("glPushMatrix").size(), rec.named("glPopMatrix").size());
	rec.clear();
	OGL_disc(0, 0, 0, 10);
	// Two caps of a centre and 13 ring points, three bands of 13 pairs.
	EXPECT_EQ(rec.named("glVertex3f").size(), 2u * 14 + 3u * 26);
	EXPECT_EQ(rec.named("glBegin").size(), rec.named("glEnd").size());
	std::vector<gl_call> v = rec.named("glVertex3f");
	EXPECT_NEAR(v[1].args[1], 3.8, 1e-5);  // the first cap's ring at 360 degrees: radius 0.38 r, up
}
