// The alert entry point: the test hook sees every alert; without it a fatal
// alert ends the program with status 1.
#include <gtest/gtest.h>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "OOPS_cpp/colr.h"
#include "support/alert_capture.h"
#include "support/temp_dir.h"

#include <cstdint>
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

TEST(InterfaceColours, EachSlotTakesItsOwnPixelOfTheWidgetAtlas)
{
	// An atlas whose every pixel tells its place: red x % 256, green y % 256, blue x / 256 + 2 * (y / 256).
	if (!scratch_array) scratch_array = scratch_array_storage + (16 - (uintptr_t)scratch_array_storage % 16) % 16;
	for (int y = 0; y < 512; ++y)
		for (int x = 0; x < 512; ++x) {
			unsigned char* px = scratch_array + (y * 512 + x) * 4;
			px[0] = (unsigned char)(x % 256), px[1] = (unsigned char)(y % 256);
			px[2] = (unsigned char)(x / 256 + 2 * (y / 256)), px[3] = 255;
		}
	const colr_class saved = colr;
	VIDARU_sample_interface_colours();
	struct {
		int slot, x, y;
	} const samples[] = {
		{34, 319, 155}, {35, 319, 147}, {36, 319, 139}, {37, 319, 131}, {38, 319, 123}, {40, 319, 115},
		{41, 319, 107}, {42, 319, 99}, {43, 319, 91}, {44, 395, 115}, {45, 319, 83}, {46, 319, 75},
		{47, 319, 67},
	};
	for (const auto& s : samples) {
		EXPECT_EQ(colr.rgb[s.slot][0], (s.x % 256) / 255.0f) << s.slot;
		EXPECT_EQ(colr.rgb[s.slot][1], (s.y % 256) / 255.0f) << s.slot;
		EXPECT_EQ(colr.rgb[s.slot][2], (s.x / 256 + 2 * (s.y / 256)) / 255.0f) << s.slot;
	}
	// Slot 39 is the mean of 35 and 38.
	EXPECT_FLOAT_EQ(colr.rgb[39][1], (147 + 123) / 2 / 255.0f);
	EXPECT_FLOAT_EQ(colr.rgb[39][0], 63 / 255.0f);
	colr = saved;
}
