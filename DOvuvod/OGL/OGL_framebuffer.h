// Render-to-texture target: between begin_render and end_render every 2-D drawing call lands in
// a texture of the texture manager instead of the window. With framebuffer objects the texture
// is the colour (or depth) attachment of the target's framebuffer object; without them, or when
// the caller does not ask for them, drawing goes to the back buffer's lower-left corner and is
// copied into the texture at the end. While rendering, mnw's window fields hold the target's
// size. Main thread only; one end_render per begin_render, no other target begun in between.
#ifndef OGL_FRAMEBUFFER_H
#define OGL_FRAMEBUFFER_H

#include "UTL/UTL_stat.h"

// One value a framebuffer object: its OpenGL name, used for its depth renderbuffer too.
enum fbo_id {
	fbo_panel = 1,
	fbo_shadow = 2,
	fbo_reflection = 3,
	fbo_scratch = 4
};

class OGL_framebuffer {
public:
	fbo_id fbo;
	unsigned int saved_fbo;      // framebuffer bound before begin_render
	int use_fbo;                 // argument of the last begin_render
	int tex_ref;                 // slot of the texture manager receiving the image
	int flags;                   // texture flags: bits 0-2 the pixel kind (6 depth), 0x8 mipmaps
	int render_w, render_h;      // size asked for, pixels
	int copy_w, copy_h;          // size rendered: the copy method halves it to fit the window
	float saved_ortho[4];        // mnw's orthographic rectangle: left, bottom, right, top
	float saved_layout_off_x;
	float saved_wind_px_dx, saved_wind_px_dy;

	// Stores the values; creates nothing in OpenGL.
	OGL_framebuffer(int tex_ref, fbo_id fbo, int flags, int width, int height);
	// Takes effect at the next begin_render.
	void set_render_size(int width, int height);
	// use_fbo non-zero asks for the framebuffer-object method.
	void begin_render(int use_fbo);
	void end_render();
};

// Render targets finished this frame.
extern UTL_stat g_fbo_flushes;

#endif
