// SEAM, to be replaced: the 2-D drawing, text, widget and window calls that
// the installer engine's progress panel, modified-file question and
// new-format notice make.
//
// Their real homes are the 2-D drawing and text modules, the widgets and the
// platform shell's window layer, which are not there yet. Until they are,
// engine_draw.cpp gives them weak, empty bodies so that the engine links; the
// real definitions override them as they land. Whoever builds those modules
// keeps these signatures, moves each declaration to its own header, includes
// that header in Installer-f/utils.cpp instead of this one, and deletes these
// two files.
#pragma once

#include <string>

// One textured quad: four corners bottom-left, top-left, top-right,
// bottom-right, each x, y, s, t.
void OGL_2dquad(int tex_ref, int colour, float alpha, float x1, float y1, float s1, float t1,
                float x2, float y2, float s2, float t2, float x3, float y3, float s3, float t3,
                float x4, float y4, float s4, float t4, int tex_units, int alpha_mode);
// Text in the current dialog's units; returns the y of the line below.
float OGL_string(int colour, float x, float y, const std::string& text, float wrap_width,
                 int font, int align);
// Fills the window with the background colour.
void OGL_plot_back_col();
// Ends a frame: swaps the buffers.
void OGL_sbuff();

// A one-row bar centred on x_centre.
void BTN_frame1(int style, float x_centre, float y, float width, int colour);
// A nine-slice box with its bottom-left corner at x, y.
void BTN_frame2(int style, float x, float y, float w, float h, std::string title);
// The current dialog's background and frame.
void BTN_fillwin(int plain, int inner);
// A push button centred at x, y: 1 in the frame it is clicked.
int BTN_action(float x, float y, float width, int on, int style, std::string label,
               std::string value);

// The window layer: make a window code current; run one frame.
void VIDARU_startwind(int code);
void VIDARU_event_proc();
// Opens the address in the user's web browser.
void go_to_URL(std::string url);
