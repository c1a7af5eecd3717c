// The movie recorder: records what the window shows into a QuickTime movie file. The main
// thread captures a frame at the recorder's frame rate, scales it to the movie size on the GPU
// and reads it back; a worker thread compresses each frame to JPEG and appends it to the movie.
// Frames travel between the two as records of a pool of three, through two message queues.
#ifndef QTIM_H
#define QTIM_H

#include <string>

class qtim_class {
public:
	int quicktime_ok;  // the movie codec and file writer are there; with 0 nothing starts
	int state;         // 0 idle, 1 recording a movie, 2 capturing without a movie file
	int movie_dx;      // movie width in pixels (the settings dialog keeps it in 32 to 2048)
	int movie_dy;      // movie height, computed at each start from the window's shape
	float frame_rate;  // frames per second (10 to 99 in the settings dialog)
	int frames_done;   // frames the worker finished since the current movie started

	qtim_class();
	~qtim_class();

	// Starts a recording in mode (1 movie, 2 capture only) when idle, otherwise stops it (a movie
	// only once three frames are done).
	void mov_toggle(int mode);
	// Once per frame from the event loop: 0 when the caller must swap the buffers itself, 1 when
	// the recorder took the frame and swapped them.
	int mov_per_frame();
	int mov_add_frame();
	void draw_record_lgt();
	// Stops a recording that still runs and ends the worker thread; the quit path calls it.
	void stop_thread();
	// The body of the movie-settings dialog, drawn every frame while it is open.
	void qtim_wind();
};

extern qtim_class qtim;

void mov_startrecord();
void mov_stoprecord();
void mov_alert(std::string s1, std::string s2, const char* s3, int err);
void* QT_Thread(void*);

// The recorder's arithmetic.
// Movie height for a window and movie width: integer division, 0 for a window of no width.
int qtim_movie_height(int wind_dx, int wind_dy, int movie_dx);
// Frame size for a start: 0 with *dx, *dy set; 1 when the window is over 2048 pixels either way;
// 2 when there is no picture to record (a window or movie of no size). The width never exceeds
// the window's, so the read-back stays inside it.
int qtim_frame_size(int wind_dx, int wind_dy, int movie_dx, int* dx, int* dy);
// Movie time for a capture dt seconds after the last one: 0 when no frame is due yet, exactly
// one step when under two steps, else dt itself.
float qtim_frame_step(float dt, float frame_rate);
// Length of a frame in movie units of 1/600 s: truncated, 1 to 60.
int qtim_media_units(float duration);
// "Zenthra movie take-N.mov", and the first take after last whose name is free.
std::string qtim_take_name(int take);
int qtim_next_take(int last);

#endif
