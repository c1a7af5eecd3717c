// The system alert box on a real (virtual) display: it waits until the user
// presses its button.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "platform/sys_alert.h"
#include "support/forked.h"
#include "support/xvfb.h"

using namespace test_proc;

TEST(SystemAlertBox, WaitsUntilItsButtonIsPressed)
{
	xvfb_server x;
	std::string why;
	ASSERT_TRUE(x.start(&why)) << why;

	pid_t child = fork_tied();
	ASSERT_GE(child, 0);
	if (child == 0) {
		setenv("DISPLAY", x.display().c_str(), 1);
		_exit(PLT_sys_alert("The disk is full.", "Make room and try again.") == 0 ? 0 : 3);
	}
	ChildGuard box(child); // a box never answered goes with the row
	// The box is up when its window can be found; it must still be waiting.
	std::string said;
	const std::string id = wait_for_window(x.display(), {"--onlyvisible", "--name", "Zenthra"}, 20, &said);
	ASSERT_NE(id, "") << said;
	int status = 0;
	EXPECT_EQ(waitpid(child, &status, WNOHANG), 0);

	// The button sits at the bottom right of the box. The box may take a
	// moment after mapping before it reads the mouse.
	program_result geo = run_program({"xdotool", "getwindowgeometry", "--shell", id},
		{{"DISPLAY", x.display()}}, "", 20);
	int w = 0, h = 0;
	sscanf(geo.output.c_str() + geo.output.find("WIDTH="), "WIDTH=%d", &w);
	sscanf(geo.output.c_str() + geo.output.find("HEIGHT="), "HEIGHT=%d", &h);
	ASSERT_GT(w, 0) << geo.output;
	// Clicks until it goes; the bound only tells a box that never takes one.
	const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (child != -1 && std::chrono::steady_clock::now() < until) {
		run_program({"xdotool", "mousemove", "--window", id, std::to_string(w - 45),
			std::to_string(h - 25), "click", "1"}, {{"DISPLAY", x.display()}}, "", 20);
		usleep(200 * 1000);
		if (waitpid(child, &status, WNOHANG) == child)
			child = -1;
	}
	ASSERT_EQ(child, -1) << "the box did not go away";
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
