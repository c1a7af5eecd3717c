// The installer's preferences and licence windows.
#pragma once

// The preferences window (window 2): edits the settings in place.
void handle_prefs();
// One frame of the preferences window: draws it and applies this frame's edits.
void prefs_frame();
// The proxy port field shows the port in use, empty when there is none: set
// as the window opens and again as it closes, so that a text that named no
// port does not stay.
void prefs_show_port_in_use();
// The licence window (window 1): 1 when the terms are or were accepted.
int handle_EULA();

// What the installer's windows keep between their openings.
struct ins_wind_struct {
	int eula_agreed = 0;  // terms accepted once in a run are not asked again
};
extern ins_wind_struct ins_wind;
// The windows as at start-up.
void ins_wind_reset();
// The licence text shown in the licence window.
extern const char* const ins_licence_text;
