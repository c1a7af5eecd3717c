// The installer's globals as the program starts them, for every fixture that drives the engine,
// the screen or the windows: one reset, so that no fixture keeps its own subset.
#pragma once

// stg, the screen's and the windows' state, the release name, the mirror table, the listing,
// the streams and their pacers, the HTTP slots and proxy, the clock and app_done, the listing's
// line count and rand()'s sequence.
void reset_engine_globals();

// The settings the preferences file holds, at the values the preference tests start from.
void reset_pref_settings();
