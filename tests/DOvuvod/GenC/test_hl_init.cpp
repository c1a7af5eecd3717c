// The alert entry point: the test hook sees every alert; without it a fatal
// alert ends the program with status 1.
#include <gtest/gtest.h>

#include "GenC/hl_init.h"
#include "support/alert_capture.h"
#include "support/temp_dir.h"

#include <filesystem>

namespace {

TEST(AlertHook, ReceivesLinesLevelAndSourcePlace)
{
	AlertCapture capture;
	__VIDARU_alert(0, "one", "two", "three", "four", t_alert, "DOvuvod/GenC/hl_init", 12);
	ASSERT_EQ(capture.alerts.size(), 1u);
	const captured_alert& a = capture.alerts[0];
	EXPECT_EQ(a.s1, "one");
	EXPECT_EQ(a.s4, "four");
	EXPECT_EQ(a.type, t_alert);
	EXPECT_EQ(a.file, "DOvuvod/GenC/hl_init");
	EXPECT_EQ(a.line, 12);
}

TEST(AlertHook, FatalAlertStopsTheCaller)
{
	AlertCapture capture;
	bool went_on = false;
	auto caller = [&] {
		__VIDARU_alert(0, "broken", "", "", "", t_exit, "x", 1);
		went_on = true;
	};
	EXPECT_THROW(caller(), fatal_alert);
	EXPECT_FALSE(went_on);
}

// Without the hook an alert writes MemoryLog.txt into the working folder: a
// temporary one here.
TEST(AlertWithoutHook, NoticeReturns)
{
	TempDir dir("alert");
	ScopedWorkingDir in(dir.path());
	testing::internal::CaptureStderr();
	__VIDARU_alert(0, "a notice", "", "", "", t_alert, "here", 3);
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_NE(err.find("a notice"), std::string::npos);
	EXPECT_NE(err.find("(here line 3)"), std::string::npos);
	EXPECT_TRUE(std::filesystem::exists(dir.path() + "MemoryLog.txt"));
}

TEST(AlertWithoutHookDeathTest, FatalExitsWithStatusOne)
{
	TempDir dir("alert");
	ScopedWorkingDir in(dir.path());
	EXPECT_EXIT(__VIDARU_alert(0, "fatal one", "", "", "", t_exit, "here", 9),
	            testing::ExitedWithCode(1), "fatal one");
	EXPECT_TRUE(std::filesystem::exists(dir.path() + "MemoryLog.txt"));
}

} // namespace
