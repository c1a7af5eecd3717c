// The 2-D drawing layer: view and frame, flat shapes, textured quads and bitmap-font text, in UI
// units (one unit a pixel of the window, origin bottom-left, y up). Every call that takes
// coordinates adds the current dialog's offset (mnw.wind_off_x, wind_off_y); colours are
// palette slots under the colour rule (OGL_setcolor, colr.h). Main thread, main context current.
#ifndef OGLP_H
#define OGLP_H

#include <array>
#include <string>
#include <vector>

// The glyph size factor of the text: quads grow when it is above 1.
struct oglp_class {
	float text_scale;
};
extern oglp_class oglp;

// Advance of every byte in font 100, in UI units (0 for a byte without a glyph); the one measure
// of text width for text, widgets and menus.
extern const std::array<int, 256> char_dx_table;
// Width of a text by char_dx_table.
int OGL_text_width(const std::string& text);
// How many bytes of the text's start (OGL_text_fit_head) or end
// (OGL_text_fit_tail) fit in width.
size_t OGL_text_fit_head(const std::string& text, float width);
size_t OGL_text_fit_tail(const std::string& text, float width);
// The text cut to width with "..." where it was cut; a text that fits comes
// back as it is. text_keep_start keeps its start, text_keep_end its end,
// text_keep_name its start and its end from the last '/' on (a path's file
// name, with what follows it), cutting in between; when that end does not
// fit either, the cut falls in the middle.
enum { text_keep_start, text_keep_end, text_keep_name };
std::string OGL_text_cut(const std::string& text, float width, int keep);

// View and frame.
void OGL_viewport(int mode, float l, float vx1, float b, float vy1, float r, float vx2, float near_d, float t,
	float vy2, float far_d, float zoom, int keep_aspect);
void OGL_screensize(int mode, float x1, float y1, float x2, float y2);
void OGL_pix_specs(int unused);
void OGL_sbuff();
void OGL_nrml_colors();
void OGL_glow_colors();
void OGL_scissors(float x, float y, float w, float h);
void OGL_scissors_end();

// Flat shapes (no texture, blended).
void OGL_line(int colour, float alpha, float x1, float y1, float x2, float y2);
void OGL_fillrect(int colour, float alpha, float x, float y, float w, float h);
void OGL_framerect(int colour, float alpha, float x, float y, float w, float h);
void OGL_plot_back_col();
void OGL_grayrect(float x1, float y1, float x2, float y2, float alpha);

// Textured quads: corners with their texture coordinates, usually bottom-left, top-left,
// top-right, bottom-right. A ref of 0 or below binds nothing.
void OGL_2dquad(int tex_ref, int colour, float alpha, float x1, float y1, float s1, float t1, float x2, float y2,
	float s2, float t2, float x3, float y3, float s3, float t3, float x4, float y4, float s4, float t4,
	int tex_units, int alpha_mode);
void OGL_2dquad_d(int tex_ref, int colour, float alpha, float x, float y, float s, float t, float w, float h,
	float ds, float dt, int alpha_mode);

// Text. Fonts 100 (proportional), 102 (10-unit advance), 103 (Korean menus, 15-unit advance).
// Align 0 left from x, 1 centred on x, 2 right-aligned ending at x.
int OGL_strtex(int font, int colour, float* s0, float* t0, float* cell_w, float* cell_h);
void str_one_line(int colour, float x, float y, const std::string& text, int font, int align);
// One line when wrap_width is 0 or less or 9999 or more, else words wrapped with lines 10 units
// apart. Returns the y of the line that would follow (one-line mode: y, rounded).
float OGL_string(int colour, float x, float y, const std::string& text, float wrap_width, int font, int align);
// Where wrapped text may break a line: after a blank, '-' or '/'.
bool OGL_is_break(char c);
// The lines OGL_string draws for that wrap width and font, as they are drawn.
std::vector<std::string> OGL_wrap_lines(const std::string& text, float wrap_width, int font);
// When set, sees every text OGL_string draws, as it is drawn: tests read the
// screen's words through it.
extern void (*OGL_string_hook)(const std::string& text);
void OGL_number(int colour, float x, float y, float value, int digits, int decimals, int font);
void OGL_gray_string(int colour, float x, float y, std::string text);
// A text in a style-9 frame centred on x, with the label's left and right texts beside it.
void OGL_boxed_string(float x, float y, const std::string& label, const std::string& text, int font, int colour);

// Extras (oglp_extras.cpp), which the installer itself never calls.
// Circles and arcs: a filled disc as one line per unit of height, an outline of 5-degree chords
// starting at the top and running clockwise, an arc band of one-degree chords ring by ring.
void OGL_fillcircle(int colour, float cx, float cy, float r);
void OGL_framecircle(int colour, float cx, float cy, float r);
void OGL_arc(int colour, float cx, float cy, float r1, float r2, float deg1, float deg2);
// The current colour at f (0 to 1) of the ramp black, red, orange, yellow, green, blue, violet.
void OGL_spectrum_rgb(float f);

// The background picture "Resources/bitmaps/intro.png", cut into the 16 tiles 423 to 438 of
// 512 x 512 (row by row from the bottom) at start-up, and drawn as one picture.
extern int back_dx, back_dy;  // its size in pixels
void OGL_make_back_tex();
void OGL_plot_back_tex();
// Reads the window (at most 2048 x 2048 from its centre) into scratch_array; with save, writes
// it to the first free "screenshot_N.png", N counting on from the last one this run.
void OGL_screenshot(int save);
// Counts the screenshots from 1 again, as at start-up (for tests).
void OGL_forget_screenshot_count();
void OGL_printer();

// 3-D primitives: OGL_3dline and the quads go inside the caller's glBegin and glEnd.
void OGL_setspec(float s);
void OGL_poly_offset(int n);
void OGL_3dline(float x1, float y1, float z1, float x2, float y2, float z2);
void OGL_3dquad(float* p1, float* p2, float* p3, float* p4);
void OGL_3dquad_st(float* p1, float* p2, float* p3, float* p4, float s1, float t1, float s2, float t2);
void OGL_cube(float x, float y, float z, float w, float h, float d, float s1, float s2, float t1, float t2,
	float heading);
void OGL_disc(float x, float y, float z, float r);

#endif
