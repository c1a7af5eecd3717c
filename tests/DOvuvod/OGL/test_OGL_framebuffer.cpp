// Render-to-texture targets on a real window: what is drawn between begin_render and end_render
// is read back from the target's texture, with framebuffer objects and with the copy method.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GenC/hl_globals.h"
#include "OGL/OGL_ext.h"
#include "OGL/OGL_framebuffer.h"
#include "OGL/OGL_state.h"
#include "OOPS_cpp/colr.h"
#include "OOPS_cpp/oglp.h"
#include "OOPS_cpp/tman.h"
#include "TEX/TEX_bind.h"
#include "hl_types.h"
#include "platform/gl.h"
#include "support/alert_capture.h"
#include "support/gl_window.h"

namespace {

// Palette entries that SetUp loads with pure red and pure blue, so a fill through OGL_fillrect has
// an exactly known colour to read back.
enum { red = 90, blue = 93 };
// Texture slot shared by the tests; TearDown unloads it. A test that also fills target_ref + 1 has
// to unload that one itself.
enum { target_ref = 600 };

struct rgba {
	int r, g, b, a;
	bool operator==(const rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
std::ostream& operator<<(std::ostream& os, const rgba& c)
{
	return os << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}
const rgba k_red = {255, 0, 0, 255}, k_blue = {0, 0, 255, 255}, k_black = {0, 0, 0, 255};

// Counts the attachments made through the extension's entry point.
PFNGLFRAMEBUFFERTEXTURE2DEXTPROC g_real_attach = nullptr;
int g_attach_calls = 0;
void APIENTRY counting_attach(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level)
{
	++g_attach_calls;
	g_real_attach(target, attachment, textarget, texture, level);
}

// Replaces glCheckFramebufferStatusEXT in one test, so that begin_render meets an incomplete
// framebuffer on a driver that would accept it.
GLenum APIENTRY unsupported_status(GLenum) { return GL_FRAMEBUFFER_UNSUPPORTED_EXT; }

PFNGLGENERATEMIPMAPEXTPROC g_real_mipmaps = nullptr;
int g_mipmap_calls = 0;
void APIENTRY counting_mipmaps(GLenum target)
{
	++g_mipmap_calls;
	g_real_mipmaps(target);
}

// Each test runs on the shared window with known palette colours and with the attach entry point
// swapped for counting_attach. The mnw fields, the extension table and the texture slots are
// global, so a test that changes more than SetUp and TearDown cover puts it back itself.
class RenderTarget : public ::testing::Test {
protected:
	void SetUp() override
	{
		std::string why;
		ASSERT_TRUE(test_gl_window(&why)) << why;
		ASSERT_TRUE(glExt.framebuf_avail);
		mnw.wind_off_x = mnw.wind_off_y = 0;
		mnw.layout_off_x = 0;
		mnw.tex_res_level = 5;
		colr.lites[0] = colr.lites[1] = colr.lites[2] = 1.0f;
		colr.assign(red, 1, 0, 0);
		colr.assign(blue, 0, 0, 1);
		reset_test_drawing();
		// The real pointer is saved before the counter takes its place, because counting_attach
		// forwards to it and TearDown reinstalls it.
		g_real_attach = glExt.glFramebufferTexture2DEXT;
		glExt.glFramebufferTexture2DEXT = counting_attach;
		g_attach_calls = 0;
	}
	void TearDown() override
	{
		glExt.glFramebufferTexture2DEXT = g_real_attach;
		// Some tests clear this flag to force the copy method. The table is global, so the next
		// test would otherwise fail its check in SetUp.
		glExt.framebuf_avail = 1;
		tman.unload_texture(target_ref);
		TEX_reset_bind();
		OGL_pix_specs(0);
	}

	// The picture every test draws: a blue target with a red box at (10, 20), 100 x 50.
	static void draw_picture(OGL_framebuffer& target, int use_fbo)
	{
		// begin_render puts the target's size into mnw, so the viewport is set after it. The
		// second OGL_viewport call follows end_render for the same reason: by then the window's
		// own fields are back.
		target.begin_render(use_fbo);
		OGL_viewport(2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 0);
		glClearColor(0, 0, 1, 1);
		glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
		// The clear colour belongs to the OpenGL context and not to the target; left blue, it
		// would colour later clears of the window.
		glClearColor(0, 0, 0, 1);
		OGL_fillrect(red, 1, 10, 20, 100, 50);
		target.end_render();
		OGL_viewport(2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 0);
	}

	// One level of the target's texture, rows bottom-up; *w receives the level's width.
	static std::vector<unsigned char> level_pixels(int level, GLenum format, GLenum type, int bytes, int* w)
	{
		glBindTexture(GL_TEXTURE_2D, target_ref);
		// Zero stays in place if a query writes nothing. A level without storage then gives an
		// empty vector, and glGetTexImage is not called with a null buffer.
		GLint lw = 0, lh = 0;
		glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &lw);
		glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &lh);
		std::vector<unsigned char> px((size_t)lw * lh * bytes);
		// Rows are packed without padding, so a texel's offset is (y * w + x) * bytes whatever the
		// format. Afterwards the alignment goes back to OpenGL's default of 4.
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
		if (!px.empty()) glGetTexImage(GL_TEXTURE_2D, level, format, type, px.data());
		glPixelStorei(GL_PACK_ALIGNMENT, 4);
		TEX_reset_bind();
		*w = lw;
		return px;
	}
	// The row length is the width of the stored level, not of the picture: in a 512 wide level,
	// texel (10, 20) starts at byte (20 * 512 + 10) * 4 = 41000. The level must exist and hold the
	// point, since the index is not checked.
	static rgba texel(int x, int y, int level = 0)
	{
		int w = 0;
		std::vector<unsigned char> px = level_pixels(level, GL_RGBA, GL_UNSIGNED_BYTE, 4, &w);
		const unsigned char* p = &px[((size_t)y * w + x) * 4];
		return {p[0], p[1], p[2], p[3]};
	}
	// Reads the back buffer, with y counted from the bottom as in the texture, so the same
	// coordinates name the same point of the picture in both when the copy method has drawn at
	// full size.
	static rgba window_pixel(int x, int y)
	{
		unsigned char p[4] = {0, 0, 0, 0};
		glReadBuffer(GL_BACK);
		glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
		return {p[0], p[1], p[2], p[3]};
	}
	static float image_w() { return tman.ref_dat[target_ref].image_dx; }
	static float image_h() { return tman.ref_dat[target_ref].image_dy; }
};

TEST_F(RenderTarget, DrawingIntoANonPowerOfTwoTargetReadsBackFromItsTexture)
{
	// The statistic keeps growing from test to test, so only its difference is compared.
	float flushes = g_fbo_flushes.own_value;
	OGL_framebuffer target(target_ref, fbo_panel, 2, 300, 200);
	draw_picture(target, 1);
	EXPECT_EQ(image_w(), 300);
	EXPECT_EQ(image_h(), 200);
	EXPECT_EQ(tman.ref_dat[target_ref].tex_dx, 512);  // the storage is a power of two
	EXPECT_EQ(texel(10, 20), k_red);
	// The box covers x 10 to 109 and y 20 to 69, so this is its last corner, and (110, 20) is the
	// first texel past its right edge.
	EXPECT_EQ(texel(109, 69), k_red);
	EXPECT_EQ(texel(110, 20), k_blue);
	EXPECT_EQ(texel(299, 199), k_blue);
	EXPECT_EQ(window_pixel(10, 20), k_black);  // nothing reached the window
	EXPECT_EQ(g_fbo_flushes.own_value, flushes + 1);
}

TEST_F(RenderTarget, ReuseAttachesNothingNew)
{
	OGL_framebuffer target(target_ref, fbo_panel, 2, 300, 200);
	draw_picture(target, 1);
	EXPECT_GT(g_attach_calls, 0);
	int after_first = g_attach_calls;
	draw_picture(target, 1);
	EXPECT_EQ(g_attach_calls, after_first) << "same size: the texture and its attachment stay";

	// Another size needs other storage, so the next begin_render has to attach again. The box
	// still starts inside 128 x 64, though its rows from 64 up are cut off.
	target.set_render_size(128, 64);
	draw_picture(target, 1);
	EXPECT_GT(g_attach_calls, after_first);
	EXPECT_EQ(image_w(), 128);
	EXPECT_EQ(texel(10, 20), k_red);
}

TEST_F(RenderTarget, ASlotFilledElsewhereIsAttachedBeforeDrawing)
{
	OGL_framebuffer target(target_ref, fbo_panel, 2, 300, 200);
	draw_picture(target, 1);
	// Other code loads the slot again at the same size: the texture is new to the target.
	scratch_dx = 300, scratch_dy = 200;
	// The slot number and the size are unchanged, so a target that compared only those would go on
	// drawing into a texture that is no longer in the slot.
	tman.load_texture(tex_fail_fatal, target_ref, 0x502, tex_load_now, "scratch_array:elsewhere");
	OGL_framebuffer other(target_ref + 1, fbo_panel, 2, 64, 64);  // the same object, another texture
	draw_picture(other, 1);
	tman.unload_texture(target_ref + 1);
	// Counted after the other target has drawn, so a rise can only come from the first target
	// attaching its texture again.
	int before = g_attach_calls;
	draw_picture(target, 1);
	EXPECT_GT(g_attach_calls, before);
	EXPECT_EQ(texel(10, 20), k_red);
	EXPECT_EQ(texel(200, 100), k_blue);
}

TEST_F(RenderTarget, CopyMethodWithoutFramebufferObjects)
{
	// The request for a framebuffer object in draw_picture is still 1; the missing extension alone
	// must lead to the copy method.
	glExt.framebuf_avail = 0;
	OGL_framebuffer target(target_ref, fbo_panel, 2, 300, 200);
	draw_picture(target, 1);
	EXPECT_EQ(g_attach_calls, 0);
	EXPECT_EQ(texel(10, 20), k_red);
	EXPECT_EQ(texel(150, 150), k_blue);
	EXPECT_EQ(window_pixel(10, 20), k_red) << "drawn in the back buffer's corner";
}

TEST_F(RenderTarget, CopyMethodHalvesToFitTheWindow)
{
	struct {
		// The request, the extension and the window size go in with the target size; copy_w and
		// copy_h are the area expected to be drawn. In the first case 1024 fits the width, while a
		// height of 1024 exceeds 768 and is halved once to 512.
		int use_fbo, framebuf_avail, window_w, window_h, w, h;
		int copy_w, copy_h;
	} cases[] = {
		{0, 1, 1024, 768, 1024, 1024, 1024, 512},  // asked for the copy method
		{1, 0, 1024, 768, 1024, 1024, 1024, 512},  // no framebuffer objects
		{1, 1, 1024, 768, 1024, 1024, 1024, 1024}, // a framebuffer object is not bound by the window
		{0, 1, 0, 768, 64, 64, 1, 64},             // an empty window stops at one pixel
	};
	for (const auto& c : cases) {
		glExt.framebuf_avail = c.framebuf_avail;
		// Only the recorded window size changes, not the real window, so any size can be tried,
		// even an empty one.
		mnw.wind_px_dx = c.window_w, mnw.wind_px_dy = c.window_h;
		OGL_framebuffer target(target_ref, fbo_panel, 2, c.w, c.h);
		target.begin_render(c.use_fbo);
		EXPECT_EQ(target.copy_w, c.copy_w) << c.use_fbo << c.framebuf_avail << " " << c.window_w;
		EXPECT_EQ(target.copy_h, c.copy_h);
		// While rendering, the recorded window size is the reduced area; end_render must bring
		// back the size set above.
		EXPECT_EQ(mnw.wind_px_dx, c.copy_w);
		target.end_render();
		EXPECT_EQ(mnw.wind_px_dx, c.window_w);
	}
}

TEST_F(RenderTarget, DepthKindRendersDepthIntoTheTexture)
{
	OGL_framebuffer target(target_ref, fbo_shadow, 6, 128, 128);
	target.begin_render(1);
	OGL_viewport(2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 0);
	OGL_setstate(fog_fals, 0, lit_fals, al_none, deR_true, deW_true);  // the clear needs depth writes
	glClearDepth(1.0);
	glClear(GL_DEPTH_BUFFER_BIT);
	glBegin(GL_QUADS);  // the left half at depth 0.5 (z 0 between near -1 and far 1)
	glVertex3f(0, 0, 0);
	glVertex3f(0, 128, 0);
	glVertex3f(64, 128, 0);
	glVertex3f(64, 0, 0);
	glEnd();
	target.end_render();
	// The window's context is shared, so depth testing and depth writes are switched off again for
	// later drawing.
	OGL_setstate(fog_fals, 0, lit_fals, al_none, deR_fals, deW_fals);

	int w = 0;
	std::vector<unsigned char> px = level_pixels(0, GL_DEPTH_COMPONENT, GL_FLOAT, 4, &w);
	ASSERT_EQ(w, 128);
	auto depth = [&](int x, int y) { return reinterpret_cast<const float*>(px.data())[y * w + x]; };
	EXPECT_NEAR(depth(10, 10), 0.5f, 1e-3);
	// Column 63 is the last one the quad covers and column 64 the first it leaves at the cleared
	// depth of 1.0, so the pair pins the edge to the texel.
	EXPECT_NEAR(depth(63, 127), 0.5f, 1e-3);
	EXPECT_NEAR(depth(64, 10), 1.0f, 1e-6);
	EXPECT_NEAR(depth(127, 127), 1.0f, 1e-6);
}

TEST_F(RenderTarget, MipmapsFollowTheDrawing)
{
	g_real_mipmaps = glExt.glGenerateMipmapEXT;
	glExt.glGenerateMipmapEXT = counting_mipmaps;
	g_mipmap_calls = 0;
	OGL_framebuffer plain(target_ref, fbo_panel, 2, 64, 64);
	draw_picture(plain, 1);
	EXPECT_EQ(g_mipmap_calls, 0) << "without the flag only the framebuffer binding goes back";
	// Empties the slot, so that the target with the flag cannot take over a texture made without
	// it.
	tman.unload_texture(target_ref);

	OGL_framebuffer target(target_ref, fbo_panel, 2 | 0x8, 64, 64);
	target.begin_render(1);
	OGL_viewport(2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 0);
	// The whole target is red, so averaging texels down to any level still gives pure red; a blue
	// rest would tint the small levels.
	OGL_fillrect(red, 1, 0, 0, 64, 64);
	target.end_render();
	glExt.glGenerateMipmapEXT = g_real_mipmaps;
	EXPECT_EQ(g_mipmap_calls, 1);
	EXPECT_EQ(texel(0, 0, 1), k_red);
	// 64 halves to 1 in six steps (32, 16, 8, 4, 2, 1), which makes level 6 the last.
	EXPECT_EQ(texel(0, 0, 6), k_red);  // the 1 x 1 level
}

TEST_F(RenderTarget, WindowFieldsAndBindingComeBackAfterEndRender)
{
	// The first pass uses the copy method and the second a framebuffer object; both must restore
	// the same fields.
	for (int use_fbo = 0; use_fbo < 2; ++use_fbo) {
		// Uneven values that begin_render would not set itself, so a field that is not restored
		// shows up.
		mnw.ortho_left = -5, mnw.ortho_bottom = -6, mnw.ortho_right = 1019, mnw.ortho_top = 762;
		mnw.layout_off_x = 12.5f;
		mnw.wind_px_dx = 1024, mnw.wind_px_dy = 768;
		// Begun from inside another framebuffer object, the target goes back to it.
		const GLint outer = use_fbo ? fbo_reflection : 0;
		glExt.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, outer);
		OGL_framebuffer target(target_ref, fbo_scratch, 2, 200, 100);
		target.begin_render(use_fbo);
		EXPECT_EQ(mnw.ortho_left, 0);
		EXPECT_EQ(mnw.ortho_bottom, 0);
		EXPECT_EQ(mnw.ortho_right, 200);
		EXPECT_EQ(mnw.ortho_top, 100);
		EXPECT_EQ(mnw.wind_px_dx, 200);
		EXPECT_EQ(mnw.wind_px_dy, 100);
		EXPECT_EQ(mnw.layout_off_x, 0);
		target.end_render();
		EXPECT_EQ(mnw.ortho_left, -5);
		EXPECT_EQ(mnw.ortho_bottom, -6);
		EXPECT_EQ(mnw.ortho_right, 1019);
		EXPECT_EQ(mnw.ortho_top, 762);
		EXPECT_EQ(mnw.layout_off_x, 12.5f);
		EXPECT_EQ(mnw.wind_px_dx, 1024);
		EXPECT_EQ(mnw.wind_px_dy, 768);
		// Starts at -1, which is no framebuffer name, so a query that writes nothing cannot pass
		// for the window's 0.
		GLint bound = -1;
		glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
		EXPECT_EQ(bound, outer);
		glExt.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
	}
}

TEST_F(RenderTarget, IncompleteFramebufferIsFatal)
{
	auto real_status = glExt.glCheckFramebufferStatusEXT;
	glExt.glCheckFramebufferStatusEXT = unsupported_status;
	AlertCapture alerts;
	OGL_framebuffer target(target_ref, fbo_scratch, 2, 32, 32);
	// The alert leaves begin_render by an exception and end_render is not called, so the test
	// itself restores the status function, the framebuffer binding and, at the end, the window
	// size.
	EXPECT_THROW(target.begin_render(1), fatal_alert);
	glExt.glCheckFramebufferStatusEXT = real_status;
	glExt.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s1, "ERROR: incomplete framebuffer.");
	// The status as a number: GL_FRAMEBUFFER_UNSUPPORTED_EXT is 0x8CDD, or 36061, printed as a
	// float.
	EXPECT_EQ(alerts.alerts[0].s2, "36061.000000");
	EXPECT_EQ(alerts.alerts[0].file, "DOvuvod/OGL/OGL_framebuffer");
	mnw.wind_px_dx = 1024, mnw.wind_px_dy = 768;
}

}  // namespace
