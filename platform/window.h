// The application window and its OpenGL contexts, over SDL2.
//
// One window, a compatibility (legacy) OpenGL context, never a core profile.
// Worker threads get contexts that share objects with the main one.
// Handles are opaque so that code outside platform/ never sees SDL.
#ifndef PLATFORM_WINDOW_H
#define PLATFORM_WINDOW_H

#include <cstdint>
#include <string>

typedef void* PLT_window;       // the window
typedef void* PLT_gl_context;   // an OpenGL context

// What was asked for and obtained when the window was made; the visual is
// fixed with the window on X11, so the format lives as long as the window.
struct PLT_pixel_format {
	int samples;     // multisample count asked for, 0 none
	int depth_size;  // depth-buffer bits asked for
};

// Starts SDL's video layer (once). Returns 1 when a real display is there.
// SDL's offscreen and dummy drivers count as "no display" unless the user
// chose them with SDL_VIDEODRIVER: the program must never run invisibly.
int PLT_video_init();
// 1 when the environment names a display (DISPLAY or WAYLAND_DISPLAY).
int PLT_display_named();
// Name of the video driver in use, empty before PLT_video_init succeeded.
std::string PLT_video_driver();
// 1 for SDL's drivers that show nothing ("offscreen", "dummy").
int PLT_headless_driver(const char* driver);
// Size and colour depth of the main screen; 0 when unknown.
void PLT_main_screen(int* width, int* height, int* bits);

// Asks Mesa to run the OpenGL calls of every context made from now on in a thread of its own
// (mesa_glthread). Mesa reads its options when the program first talks to the driver, that is
// with the first window: 0 when asked before it, -1 when too late or the variable cannot be set.
int PLT_threaded_gl();

// Makes the window with a double-buffered RGBA visual with the given sample
// count; the depth buffer is tried at 32, 24 then 16 bits.  frameless: no
// decorations.  Null when no visual fits.  *fmt receives what was asked.
PLT_window PLT_create_gl_window(const char* title, int x, int y, int w, int h,
                                int frameless, int samples, PLT_pixel_format* fmt);
void PLT_destroy_window(PLT_window win);
// Why PLT_video_init or PLT_create_gl_window made no window, in words;
// empty when none failed.
std::string PLT_window_why();
// That failure is a library that could not be loaded (SDL, OpenGL).
bool PLT_window_library_missing();

// Creates the window's main context and makes it current (swap interval 0).
PLT_gl_context PLT_create_gl_context(PLT_window win);
// A context that shares objects with main_ctx. Made with main_ctx current;
// main_ctx is current again on return.  Null on failure.
PLT_gl_context PLT_create_shared_context(PLT_window win, PLT_gl_context main_ctx);
// Makes ctx current on the calling thread with win as drawable (X11 refuses
// a context without one).  1 on success.
int PLT_make_current(PLT_window win, PLT_gl_context ctx);
PLT_window PLT_current_window();
void PLT_delete_context(PLT_gl_context ctx);
// Presents the current window's back buffer.
void PLT_swap_buffers();

// One attribute of the current context's visual; 1 when it could be read.
enum PLT_gl_attr { plt_red, plt_green, plt_blue, plt_alpha, plt_depth, plt_double, plt_accelerated, plt_samples };
int PLT_gl_attribute(PLT_gl_attr which, int* value);
// Whether the current context draws in software (Mesa's llvmpipe, softpipe
// or swrast, or a visual that says it is not accelerated); *renderer gets
// the renderer's name.
int PLT_software_renderer(std::string* renderer);
// Video memory of the current renderer in bytes; 0 when it cannot be told.
uint64_t PLT_video_memory();
// Address of an OpenGL entry point. Never null for a well-formed name under
// glvnd, so callers must not take non-null as "present".
void* PLT_gl_proc(const char* name);

// System cursor.
void PLT_show_cursor(int show);
void PLT_arrow_cursor();

#endif
