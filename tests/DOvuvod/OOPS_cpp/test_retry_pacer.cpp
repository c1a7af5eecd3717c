// Pacing of items that keep failing: the pause grows to half a minute, each
// distinct failure reaches Log.txt once and its repeats as one count.
#include "OOPS_cpp/http.h"
#include "GenC/hl_globals.h"

#include "support/file_text.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

// xer is a program-wide log stream, so the fixture points it at a file in this test's own folder,
// truncated, and closes it in TearDown, before the TempDir member is destroyed.
struct RetryPacer : ::testing::Test {
	TempDir tmp;
	retry_pacer pacer;
	void SetUp() override { xer.open(tmp.path() + "Log.txt", std::ios::trunc); }
	void TearDown() override { xer.close(); }
	std::string log()
	{
		// The stream may still hold lines in its buffer, so it is flushed before the file is read
		// back.
		xer.flush();
		return read_file_text(tmp.path() + "Log.txt");
	}
};

} // namespace

TEST(RetryPause, GrowsFromNothingToHalfAMinute)
{
	// From the second failure on, the pause doubles as 2^(n-2): 6 failures give 16 seconds, and 7
	// would give 32 but stop at 30. The count of 100000 shows that the doubling does not overflow.
	const struct {
		int failures;
		double pause;
	} cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 4}, {5, 8}, {6, 16}, {7, 30}, {50, 30}, {100000, 30}};
	for (const auto& c : cases)
		EXPECT_EQ(retry_pacer::pause_after(c.failures), c.pause) << c.failures;
}

TEST_F(RetryPacer, AnItemWaitsItsPauseAndOthersDoNot)
{
	EXPECT_EQ(pacer.wait_left("a", 100), 0);
	pacer.failed("a", "the server answers #404 Not Found", 100);
	EXPECT_EQ(pacer.wait_left("a", 100), 0); // the first retry may go at once
	pacer.failed("a", "the server answers #404 Not Found", 100);
	// The third failure at time 100 sets a pause of 2 seconds, due at 102. That leaves 0.5 at
	// 101.5, and at 103 the result stops at 0 instead of going negative.
	pacer.failed("a", "the server answers #404 Not Found", 100);
	EXPECT_EQ(pacer.wait_left("a", 100), 2);
	EXPECT_EQ(pacer.wait_left("a", 101.5), 0.5);
	EXPECT_EQ(pacer.wait_left("a", 103), 0);
	EXPECT_EQ(pacer.wait_left("b", 100), 0);
	EXPECT_EQ(pacer.failures("a"), 3);
	EXPECT_EQ(pacer.retry_text("a", 100),
	          "the server answers #404 Not Found: trying again in 2 seconds (attempt 4).");
	EXPECT_EQ(pacer.retry_text("b", 100), "");
	pacer.succeeded("a");
	EXPECT_EQ(pacer.wait_left("a", 100), 0);
	EXPECT_EQ(pacer.failures("a"), 0);
}

TEST_F(RetryPacer, EachDistinctFailureIsLoggedOnceWithItsCount)
{
	// The first failure is logged at once and the other 499 are only counted. The new reason at
	// 600 closes that run, so its count line comes before the new failure's line.
	for (int i = 0; i < 500; ++i)
		pacer.failed("All/a.txt", "the reply carries no length", i);
	pacer.failed("All/a.txt", "the archive is damaged", 600);
	pacer.failed("All/b.txt", "the archive is damaged", 600);
	pacer.failed("All/b.txt", "the archive is damaged", 601);
	pacer.succeeded("All/b.txt");
	pacer.clear();
	EXPECT_EQ(log(), "Retry: All/a.txt failed: the reply carries no length\n"
	                 "Retry: All/a.txt failed 499 more times for the same reason: the reply carries no length\n"
	                 "Retry: All/a.txt failed: the archive is damaged\n"
	                 "Retry: All/b.txt failed: the archive is damaged\n"
	                 "Retry: All/b.txt failed 1 more time for the same reason: the archive is damaged\n");
	EXPECT_EQ(pacer.failures("All/a.txt"), 0);
}
