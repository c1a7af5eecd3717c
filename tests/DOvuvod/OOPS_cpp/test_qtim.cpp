// The movie recorder stays idle: the event loop keeps swapping the buffers itself.
#include <gtest/gtest.h>

#include "OOPS_cpp/qtim.h"

TEST(MovieRecorder, StartsIdleWithItsDefaultSettings)
{
	EXPECT_EQ(qtim.state, 0);
	EXPECT_EQ(qtim.quicktime_ok, 0);
	EXPECT_EQ(qtim.movie_dx, 320);
	EXPECT_EQ(qtim.frame_rate, 20.0f);
	EXPECT_EQ(qtim.mov_per_frame(), 0);
	EXPECT_EQ(qtim.mov_per_frame(), 0);
}
