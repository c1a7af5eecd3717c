// The shared libraries of a program: those it names for the loader, and
// those the loader opened in one run (at start and by dlopen later).
#ifndef TESTS_SUPPORT_LOADED_LIBRARIES_H
#define TESTS_SUPPORT_LOADED_LIBRARIES_H

#include "support/xvfb.h"

#include <map>
#include <string>
#include <vector>

// The NEEDED entries of program, as readelf -d lists them.
std::vector<std::string> needed_libraries(const std::string& program);

// Runs args as run_program does, with the loader reporting each library it
// opens into a file of its own; sets *opened to their names.
test_proc::program_result run_noting_libraries(const std::vector<std::string>& args,
                                               std::map<std::string, std::string> env, const std::string& cwd,
                                               std::vector<std::string>* opened, int timeout_s = 120);

// Those of names that belong to a display, sound, OpenGL or movie library
// (SDL, X11 and xcb, Wayland, PulseAudio, ALSA, OpenGL, EGL, DRM, FFmpeg).
std::vector<std::string> window_or_movie_libraries(const std::vector<std::string>& names);

#endif
