// The window and its OpenGL contexts on a private X server.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/window.h"
#include "support/scoped_env.h"
#include "support/xvfb.h"

// The program's server (program_xvfb): SDL's video layer starts once per
// process. The server stops only when the program ends: SDL keeps its X
// connection to the end, and a later test pumping events over a broken one
// would end the program (closing the connection would unload Mesa's driver
// before the leak check can name its blocks).
class OnXvfb : public ::testing::Test {
protected:
	static ScopedEnv *display, *driver;  // the suite's server and SDL's own choice of driver
	const xvfb_server& x = program_xvfb();

	static void SetUpTestSuite()
	{
		std::string why;
		if (program_xvfb(&why).display().empty()) FAIL() << why;
		display = new ScopedEnv("DISPLAY", program_xvfb().display().c_str());
		driver = new ScopedEnv("SDL_VIDEODRIVER", nullptr);
	}
	static void TearDownTestSuite()
	{
		delete driver;
		delete display;
		driver = display = nullptr;
	}
	void SetUp() override { ASSERT_FALSE(x.display().empty()); }
};
ScopedEnv* OnXvfb::display = nullptr;
ScopedEnv* OnXvfb::driver = nullptr;

TEST_F(OnXvfb, OneWindowWithALegacyContext)
{
	ASSERT_EQ(PLT_video_init(), 1);
	EXPECT_EQ(PLT_video_driver(), "x11");
	int w, h, bits;
	PLT_main_screen(&w, &h, &bits);
	EXPECT_EQ(w, 1024);
	EXPECT_EQ(h, 768);
	EXPECT_EQ(bits, 32);

	PLT_pixel_format fmt;
	PLT_window win = PLT_create_gl_window("test", 0, 0, 1024, 768, 1, 0, &fmt);
	ASSERT_NE(win, nullptr);
	EXPECT_EQ(fmt.samples, 0);
	PLT_gl_context ctx = PLT_create_gl_context(win);
	ASSERT_NE(ctx, nullptr);

	std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
	EXPECT_NE(version.find("Compatibility Profile"), std::string::npos) << version;

	int v = 0;
	ASSERT_TRUE(PLT_gl_attribute(plt_double, &v));
	EXPECT_EQ(v, 1);
	ASSERT_TRUE(PLT_gl_attribute(plt_red, &v));
	EXPECT_EQ(v, 8);
	ASSERT_TRUE(PLT_gl_attribute(plt_depth, &v));
	EXPECT_GE(v, 16);
	// llvmpipe reports system memory: more than 32 bits can hold on this machine.
	EXPECT_GT(PLT_video_memory(), uint64_t(16) * 1024 * 1024);

	glClearColor(1, 0, 0, 1);
	glClear(GL_COLOR_BUFFER_BIT);
	PLT_swap_buffers();
	unsigned char rgb[3];
	ASSERT_TRUE(x.pixel(10, 10, rgb));
	EXPECT_EQ(rgb[0], 255);
	EXPECT_EQ(rgb[1], 0);

	PLT_delete_context(ctx);
	PLT_destroy_window(win);
}

TEST_F(OnXvfb, MultisampleFallsBackWhenTheVisualIsMissing)
{
	ASSERT_EQ(PLT_video_init(), 1);
	PLT_pixel_format fmt;
	EXPECT_EQ(PLT_create_gl_window("test", 0, 0, 64, 64, 1, 16, &fmt), nullptr);
	PLT_window win = PLT_create_gl_window("test", 0, 0, 64, 64, 1, 4, &fmt);
	ASSERT_NE(win, nullptr);
	EXPECT_EQ(fmt.samples, 4);
	PLT_destroy_window(win);
}

TEST_F(OnXvfb, ThreadedOpenGLCannotBeAskedOnceAWindowWasMade)
{
	ASSERT_EQ(PLT_video_init(), 1);
	PLT_pixel_format fmt;
	PLT_window win = PLT_create_gl_window("test", 0, 0, 64, 64, 1, 0, &fmt);
	ASSERT_NE(win, nullptr);
	ScopedEnv unset("mesa_glthread", nullptr);
	EXPECT_EQ(PLT_threaded_gl(), -1);
	EXPECT_EQ(getenv("mesa_glthread"), nullptr) << "the driver read its options already";
	PLT_destroy_window(win);
}

TEST_F(OnXvfb, AWorkerContextSharesTextures)
{
	ASSERT_EQ(PLT_video_init(), 1);
	PLT_pixel_format fmt;
	PLT_window win = PLT_create_gl_window("test", 0, 0, 64, 64, 1, 0, &fmt);
	ASSERT_NE(win, nullptr);
	PLT_gl_context main_ctx = PLT_create_gl_context(win);
	ASSERT_NE(main_ctx, nullptr);
	PLT_gl_context worker_ctx = PLT_create_shared_context(win, main_ctx);
	ASSERT_NE(worker_ctx, nullptr);
	EXPECT_EQ(PLT_current_window(), win) << "the main context is current again";

	GLuint tex = 0;
	int made_current = 0;
	std::thread t([&] {
		made_current = PLT_make_current(win, worker_ctx);
		glGenTextures(1, &tex);
		glBindTexture(GL_TEXTURE_2D, tex);
		unsigned char px[4] = {1, 2, 3, 4};
		glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
		glFinish();
		PLT_make_current(win, nullptr);
	});
	t.join();
	EXPECT_EQ(made_current, 1);
	ASSERT_NE(tex, 0u);
	EXPECT_EQ(glIsTexture(tex), GL_TRUE);
	PLT_delete_context(worker_ctx);
	PLT_delete_context(main_ctx);
	PLT_destroy_window(win);
}

// Run in a fresh process: the video layer starts once per process. No
// display named, or one named where no server answers (SDL then falls back to
// its offscreen driver): either way there is none.
TEST(NoDisplay, OffscreenFallbackCountsAsNoDisplay)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	for (const char* display : {"", ":4093"}) {
		EXPECT_EXIT(
			{
				if (*display)
					setenv("DISPLAY", display, 1);
				else
					unsetenv("DISPLAY");
				unsetenv("WAYLAND_DISPLAY");
				unsetenv("SDL_VIDEODRIVER");
				PLT_pixel_format fmt;
				int ok = PLT_video_init() == 0 &&
				         !PLT_create_gl_window("test", 0, 0, 64, 64, 1, 0, &fmt);
				exit(ok ? 0 : 1);
			},
			::testing::ExitedWithCode(0), "")
			<< "DISPLAY=" << display;
	}
}

// Run in a fresh process, where no window was made yet.
TEST(ThreadedGl, IsAskedOfMesaBeforeTheFirstWindow)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
		{
			unsetenv("mesa_glthread");
			int got = PLT_threaded_gl();
			const char* value = getenv("mesa_glthread");
			exit(got == 0 && value && std::string(value) == "true" ? 0 : 1);
		},
		::testing::ExitedWithCode(0), "");
}
