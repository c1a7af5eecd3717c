// For probe programs that tests drive in a real window: the number of frames run so far, kept
// in the file "frames" of the working folder, so that a test can tell when a frame has begun
// after what it did.
#pragma once

// Writes n whole and renames it into place: a reader never sees half a number.
void probe_count_frame(long n);
