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

#include "OOPS_cpp/butn.h"

// The window layer: make a window code current; run one frame.
void VIDARU_startwind(int code);
void VIDARU_event_proc();
// Opens the address in the user's web browser.
void go_to_URL(std::string url);
