// The application window and its OpenGL contexts, over SDL2 and Mesa,
// both loaded when the display is first asked for.
#include "platform/window.h"
#include "platform/gl.h"
#include "platform/sdl_calls.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Brings up SDL's video layer once, then makes windows and OpenGL contexts on it and answers
// questions about the current one. PLT_video_init has to succeed first: window creation gives null
// until video_state is 1. A window comes next, then its main context, then contexts that share
// with that one. A failure to bring up video or to make a window leaves its reason in window_why,
// which the caller can fetch afterwards.
int video_state = 0;  // 0 not tried, 1 up, -1 failed
std::string window_why;    // why no window could be made
bool lib_missing = false;  // that is a library that could not be loaded
bool driver_met = false;  // a window was asked for: the OpenGL driver has read its options

// GLX_MESA_query_renderer: video memory in megabytes.
const int glx_renderer_video_memory = 0x8187;
typedef int (*query_renderer_int_fn)(int attribute, unsigned int* value);
typedef const char* (*query_glx_extensions_fn)(Display* dpy, int screen);

}  // namespace

int PLT_headless_driver(const char* driver)
{
	return driver && (!strcmp(driver, "offscreen") || !strcmp(driver, "dummy"));
}

int PLT_display_named()
{
	const char* x11 = getenv("DISPLAY");
	const char* wayland = getenv("WAYLAND_DISPLAY");
	return (x11 && *x11) || (wayland && *wayland);
}

int PLT_video_init()
{
	// The first outcome stands for the whole run: after a failure no later call tries again, and
	// window_why keeps its reason.
	if (video_state) return video_state > 0;
	// Nothing to show on, and no driver asked for: SDL would find only its
	// offscreen driver, after its Wayland probe complained on standard error.
	const char* asked = getenv("SDL_VIDEODRIVER");
	const bool driver_asked = asked && *asked;
	if (!PLT_display_named() && !driver_asked) {
		window_why = "no display is named (DISPLAY and WAYLAND_DISPLAY are empty)";
		video_state = -1;
		return 0;
	}
	std::string why;
	if (!PLT_load_sdl(&why)) {
		window_why = "SDL could not be loaded (" + why + ")";
		lib_missing = true;
		fprintf(stderr, "No window: %s.\n", window_why.c_str());
		video_state = -1;
		return 0;
	}
	// SIGINT and SIGTERM are ours (PLT_catch_quit_signals): SDL would make
	// every one of them a quit event, so a second could not end a hung quit.
	SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
	// The hint is set before this call because SDL reads it while setting up its events.
	if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
		window_why = std::string("SDL could not reach the display (") + SDL_GetError() + ")";
		video_state = -1;
		return 0;
	}
	const char* drv = SDL_GetCurrentVideoDriver();
	int headless = PLT_headless_driver(drv);
	// SDL can start and still have nothing visible to show on. A headless driver passes only when
	// SDL_VIDEODRIVER is set, for instance to "offscreen" for a run without a screen.
	if (!drv || (headless && !driver_asked)) {
		window_why = std::string("SDL found no display, only its ") + (drv ? drv : "unnamed") + " driver";
		SDL_QuitSubSystem(SDL_INIT_VIDEO);
		video_state = -1;
		return 0;
	}
	video_state = 1;
	return 1;
}

std::string PLT_video_driver()
{
	if (video_state <= 0) return "";
	const char* drv = SDL_GetCurrentVideoDriver();
	return drv ? drv : "";
}

void PLT_main_screen(int* width, int* height, int* bits)
{
	SDL_DisplayMode mode;
	if (video_state > 0 && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
		*width = mode.w;
		*height = mode.h;
		*bits = SDL_BITSPERPIXEL(mode.format);
		if (*bits == 24) *bits = 32;  // 24-bit colour is stored in 32-bit pixels
		return;
	}
	*width = *height = *bits = 0;
}

int PLT_threaded_gl()
{
	// Mesa reads mesa_glthread when its driver starts, so setting it later would change nothing
	// and is refused. The 1 below overwrites a value already in the environment.
	if (driver_met) return -1;
	return setenv("mesa_glthread", "true", 1) == 0 ? 0 : -1;
}

static void set_visual(int samples, int depth)
{
	SDL_GL_ResetAttributes();
	SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
	SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
	SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
	SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
	SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
	SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples > 0 ? samples : 0);
}

PLT_window PLT_create_gl_window(const char* title, int x, int y, int w, int h,
                                int frameless, int samples, PLT_pixel_format* fmt)
{
	if (video_state <= 0) return nullptr;
	std::string why;
	if (!PLT_load_gl(&why)) {
		window_why = "OpenGL could not be loaded (" + why + ")";
		lib_missing = true;
		fprintf(stderr, "No window: %s.\n", window_why.c_str());
		return nullptr;
	}
	// Set before the first try and kept even if no window comes of it, since the driver may have
	// read its environment by then.
	driver_met = true;
	static const int depths[] = {32, 24, 16};
	Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
	if (frameless) flags |= SDL_WINDOW_BORDERLESS;
	// SDL takes the depth as a minimum, so the deepest buffer is asked for first. The sample count
	// is the same in all three tries. fmt records what was asked for; PLT_gl_attribute tells what
	// the current context really has.
	for (int depth : depths) {
		set_visual(samples, depth);
		SDL_Window* win = SDL_CreateWindow(title, x, y, w, h, flags);
		if (win) {
			fmt->samples = samples;
			fmt->depth_size = depth;
			return win;
		}
	}
	window_why = std::string("no window could be made (") + SDL_GetError() + ")";
	return nullptr;
}

std::string PLT_window_why()
{
	return window_why;
}

bool PLT_window_library_missing()
{
	return lib_missing;
}

void PLT_destroy_window(PLT_window win)
{
	if (win) SDL_DestroyWindow(static_cast<SDL_Window*>(win));
}

PLT_gl_context PLT_create_gl_context(PLT_window win)
{
	SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
	SDL_GLContext ctx = SDL_GL_CreateContext(static_cast<SDL_Window*>(win));
	if (!ctx) return nullptr;
	// A context that cannot be made current is deleted here, so a null return leaves nothing for
	// the caller to free.
	if (SDL_GL_MakeCurrent(static_cast<SDL_Window*>(win), ctx) != 0) {
		SDL_GL_DeleteContext(ctx);
		return nullptr;
	}
	// Needs a current context, hence its place after the call above; 0 means swaps do not wait for
	// the vertical retrace.
	SDL_GL_SetSwapInterval(0);
	return ctx;
}

PLT_gl_context PLT_create_shared_context(PLT_window win, PLT_gl_context main_ctx)
{
	SDL_Window* w = static_cast<SDL_Window*>(win);
	// SDL shares with whichever context is current, so main_ctx has to be current before the new
	// one is made.
	if (!w || !main_ctx || SDL_GL_MakeCurrent(w, main_ctx) != 0) return nullptr;
	SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
	SDL_GLContext ctx = SDL_GL_CreateContext(w);  // becomes current here
	SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
	// Puts main_ctx back on this thread whether or not the creation worked; the shared context is
	// returned without being current.
	SDL_GL_MakeCurrent(w, main_ctx);
	return ctx;
}

int PLT_make_current(PLT_window win, PLT_gl_context ctx)
{
	return SDL_GL_MakeCurrent(static_cast<SDL_Window*>(win), ctx) == 0;
}

PLT_window PLT_current_window()
{
	return SDL_GL_GetCurrentWindow();
}

void PLT_delete_context(PLT_gl_context ctx)
{
	if (ctx) SDL_GL_DeleteContext(ctx);
}

void PLT_swap_buffers()
{
	// SDL keeps the current window per thread, so on a thread without one this does nothing.
	SDL_Window* w = SDL_GL_GetCurrentWindow();
	if (w) SDL_GL_SwapWindow(w);
}

int PLT_gl_attribute(PLT_gl_attr which, int* value)
{
	SDL_GLattr a;
	switch (which) {
	case plt_red: a = SDL_GL_RED_SIZE; break;
	case plt_green: a = SDL_GL_GREEN_SIZE; break;
	case plt_blue: a = SDL_GL_BLUE_SIZE; break;
	case plt_alpha: a = SDL_GL_ALPHA_SIZE; break;
	case plt_depth: a = SDL_GL_DEPTH_SIZE; break;
	case plt_double: a = SDL_GL_DOUBLEBUFFER; break;
	case plt_accelerated: a = SDL_GL_ACCELERATED_VISUAL; break;
	case plt_samples: a = SDL_GL_MULTISAMPLESAMPLES; break;
	default: return 0;
	}
	return SDL_GL_GetAttribute(a, value) == 0;
}

int PLT_software_renderer(std::string* renderer)
{
	// Without a context there is no renderer to name: the answer is 0 and *renderer is not
	// touched.
	if (!SDL_GL_GetCurrentContext()) return 0;
	const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
	*renderer = r ? r : "";
	int accelerated = 1;
	if (SDL_GL_GetAttribute(SDL_GL_ACCELERATED_VISUAL, &accelerated) == 0 && !accelerated) return 1;
	// llvmpipe calls its visuals accelerated: the name tells.
	static const char* const soft[] = {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"};
	for (const char* s : soft)
		if (renderer->find(s) != std::string::npos) return 1;
	return 0;
}

uint64_t PLT_video_memory()
{
	SDL_Window* win = SDL_GL_GetCurrentWindow();
	if (!win || !SDL_GL_GetCurrentContext()) return 0;
	SDL_SysWMinfo info;
	// SDL checks this version to know the layout of the struct, so it must be filled in before the
	// call below.
	SDL_VERSION(&info.version);
	if (!SDL_GetWindowWMInfo(win, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
	// Entry points always resolve under glvnd: ask GLX whether the query exists.
	auto glx_ext = reinterpret_cast<query_glx_extensions_fn>(
		SDL_GL_GetProcAddress("glXQueryExtensionsString"));
	Display* dpy = info.info.x11.display;
	const char* ext = glx_ext ? glx_ext(dpy, DefaultScreen(dpy)) : nullptr;
	if (!ext || !strstr(ext, "GLX_MESA_query_renderer")) return 0;
	auto query = reinterpret_cast<query_renderer_int_fn>(
		SDL_GL_GetProcAddress("glXQueryCurrentRendererIntegerMESA"));
	unsigned int mb = 0;
	if (!query || !query(glx_renderer_video_memory, &mb)) return 0;
	// Widened before multiplying: 4096 MB is 4294967296 bytes, one more than 32 bits can hold.
	return uint64_t(mb) * 1024 * 1024;
}

void* PLT_gl_proc(const char* name)
{
	return SDL_GL_GetProcAddress(name);
}

void PLT_show_cursor(int show)
{
	SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

void PLT_arrow_cursor()
{
	SDL_Cursor* c = SDL_GetDefaultCursor();
	// The default cursor belongs to SDL, so it is not freed here.
	if (c) SDL_SetCursor(c);
}
