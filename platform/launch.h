// Dialogs and programs outside the OpenGL window: the desktop's file and
// folder chooser (zenity) and the user's web browser (xdg-open).  Both are
// started directly with an argument vector, never through a shell, and
// found through PATH.
#ifndef PLATFORM_LAUNCH_H
#define PLATFORM_LAUNCH_H

#include <cstddef>

enum { plt_choose_open = 0, plt_choose_save = 1, plt_choose_folder = 2 };

// Shows the chooser and waits for it.  title: the dialog's message; start:
// the proposed file or start folder, or null.  Returns 1 with the chosen path
// in out (at most out_size - 1 characters, then a NUL); returns 0 and leaves
// out as it was on cancel, on failure, or when the path does not fit.
int PLT_choose_path(int mode, const char* title, const char* start, char* out, size_t out_size);

// Opens the address in the user's browser without waiting for it.
// Returns 0, or the errno of a failed start.
int PLT_open_url(const char* url);

#endif
