// The movie recorder, idle for good on a platform without a movie codec.
#include "OOPS_cpp/qtim.h"

qtim_class qtim;

qtim_class::qtim_class()
	: quicktime_ok(0), state(0), movie_dx(320), movie_dy(0), frame_rate(20.0f), frames_done(0)
{
}

int qtim_class::mov_per_frame()
{
	// Without a codec nothing starts a recording: the recorder is always idle.
	return 0;
}
