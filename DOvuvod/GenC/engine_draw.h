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
