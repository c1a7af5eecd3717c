// One private X server, 1024x768 window and OpenGL context for a whole test program (SDL's
// video layer starts once per process), with the capability record filled from that context
// and the shared state blocks set for drawing in it. The server goes at exit.
#pragma once

#include <string>

class xvfb_server;

// True once the window's context is current on the calling thread; false with *why filled when
// no server or window could be made.
bool test_gl_window(std::string* why);

// For a drawing test's set-up: brings the state cache and the texture bind cache in line with the
// window's context, sets the 2-D view and the normal blend function, and clears to black.
void reset_test_drawing();

// The shared state blocks as window 0 of a 1024 x 768 window starts them (scratch buffer, size and
// offsets, global alpha 1, no monochrome, eight texture units, palette lights at 1) and the state
// cache in its plain 2-D state. Needs no window: recorded-drawing tests call it too.
void reset_drawing_globals();

// The private X server the window lives on: its screen can be read back as a user sees it.
const xvfb_server& test_gl_server();

// Loads the real widget atlas as texture t_interface at its full size (detail level 5, 2048
// limit, edge clamping), through the scratch buffer as the program loads it. False with *why
// filled when the load fails.
bool load_interface_atlas(std::string* why);
