// The movie recorder's per-frame hook. There is no movie codec on this platform, so no recording
// can start: the recorder stays idle and the event loop swaps the buffers itself.
#ifndef QTIM_H
#define QTIM_H

class qtim_class {
public:
	int quicktime_ok;  // a movie codec is there; 0 here, so recording never starts
	int state;         // 0 idle, 1 recording a movie, 2 capturing without a movie file
	int movie_dx;      // movie width in pixels
	int movie_dy;      // movie height, set when a recording starts
	float frame_rate;  // frames per second
	int frames_done;

	qtim_class();

	// Once per frame: 0 while idle (the caller swaps the buffers), non-zero when the recorder
	// took the frame and swapped itself.
	int mov_per_frame();
};

extern qtim_class qtim;

#endif
