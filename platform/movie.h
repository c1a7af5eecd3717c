// QuickTime movie files holding Photo-JPEG frames, over FFmpeg: a file with one video track,
// a JPEG compression sequence over 32-bit ARGB pixels (bytes A, R, G, B, rows top first), and
// the compressed-frame buffer that goes from one to the other. Every call returns 0 or a
// negative error code; nothing here alerts. A movie or a sequence is used by one thread at a
// time.
#ifndef PLATFORM_MOVIE_H
#define PLATFORM_MOVIE_H

#include <string>

struct PLT_movie;         // an open movie file being written
struct PLT_jpeg_seq;      // a compression sequence of one frame size
struct PLT_movie_sample;  // one compressed frame

// 1 when the JPEG encoder and the QuickTime writer are there. Before the first movie or
// sequence it loads nothing and says 1: a missing FFmpeg shows as that start's error.
int PLT_movies_available();

// Creates the file, never replacing one: an existing name gives PLT_movie_exists.
int PLT_movie_create(const std::string& path, PLT_movie** out);
// The video track of width x height, its time measured in 1/time_scale seconds; afterwards
// samples can be added.
int PLT_movie_add_track(PLT_movie* movie, int width, int height, int time_scale);
// Appends one compressed frame lasting duration units of the track's time scale.
int PLT_movie_add_sample(PLT_movie* movie, PLT_movie_sample* sample, int duration);
// Writes the movie's index and closes the file; the movie is gone afterwards whatever the result.
int PLT_movie_finish(PLT_movie* movie);

int PLT_jpeg_begin(int width, int height, PLT_jpeg_seq** out);
int PLT_jpeg_frame(PLT_jpeg_seq* seq, const unsigned char* argb, int row_bytes, PLT_movie_sample* into);
void PLT_jpeg_end(PLT_jpeg_seq* seq);

// Null when memory is short.
PLT_movie_sample* PLT_movie_sample_new();
void PLT_movie_sample_free(PLT_movie_sample* sample);

extern const int PLT_movie_exists;

#endif
