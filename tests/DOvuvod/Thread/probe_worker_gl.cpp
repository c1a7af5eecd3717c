// Starts the shell and checks the worker threads' OpenGL contexts, for the
// tests of threaded OpenGL and of finish-up on a display. Prints:
//   worker texture N          the texture a worker made (0: it had no context)
//   read back R G B A         its first pixel, read on the main thread
//   late call window W drew D what a call still running when finish-up began
//                             saw: the window there, and OpenGL still working
//   after finish-up window W context C current K
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "Thread/hl_thread.h"
#include "platform/gl.h"
#include "platform/window.h"

static const unsigned char kPixels[2 * 2 * 4] = {10, 20, 30, 40, 50, 60, 70, 80,
                                                 90, 100, 110, 120, 130, 140, 150, 160};

// A 2x2 texture made on the calling thread; 0 without a context.
static GLuint make_texture()
{
	if (!glGetString(GL_VERSION)) return 0;
	GLuint tex = 0;
	glGenTextures(1, &tex);
	glBindTexture(GL_TEXTURE_2D, tex);
	glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
	glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kPixels);
	glFinish();  // the main thread reads it next
	return tex;
}

static void* texture_call(void*)
{
	return (void*)(uintptr_t)make_texture();
}

static std::atomic<int> late_window{-1}, late_drew{-1};

// Queued just before finish-up: it runs while finish-up stops the workers.
static void* late_call(void*)
{
	UTL_sleep(300);
	late_window = mnw.wind_ref[0] != nullptr;
	late_drew = make_texture() != 0;
	return nullptr;
}

int main(int argc, const char** argv)
{
	VIDARU_init(argc, argv);

	THREAD_call* call = THREAD_run_async(texture_call, nullptr);
	THREAD_is_done(call, -1);
	GLuint tex = (GLuint)(uintptr_t)THREAD_cleanup(call);
	printf("worker texture %u\n", tex);
	if (tex) {
		unsigned char px[16] = {};
		glBindTexture(GL_TEXTURE_2D, tex);
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
		glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
		printf("read back %d %d %d %d\n", px[0], px[1], px[2], px[3]);
	}
	fflush(stdout);

	THREAD_run_async(late_call, nullptr);
	VIDARU_finishup(1);
	printf("late call window %d drew %d\n", late_window.load(), late_drew.load());
	printf("after finish-up window %d context %d current %d\n", mnw.wind_ref[0] != nullptr,
	       mnw.agl_ctx[0] != nullptr, PLT_current_window() != nullptr);
	fflush(stdout);
	return 0;
}
