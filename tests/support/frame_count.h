// For probe programs that tests drive in a real window: the number of frames run so far, kept
// in the file "frames" of the working folder, so that a test can tell when a frame has begun
// after what it did, and that a thing which did not happen had frames enough to happen in.
#pragma once

#include <chrono>
#include <string>

// Probe side. Writes n whole and renames it into place: a reader never sees half a number.
void probe_count_frame(long n);
// Probe side, for frames that run inside the framework's own loops (alerts, dialogs): a thread
// writes the framework's frame count whenever it moves.
void probe_count_frames_in_background();

// Test side: the frames the probe working in dir has run so far (0 before its first count).
long probe_frames(const std::string& dir);
// Test side: waits until the probe working in dir has run `more` frames beyond those counted at
// the call; false when they did not come within patience.
bool wait_for_probe_frames(const std::string& dir, long more,
	std::chrono::seconds patience = std::chrono::seconds(60));
