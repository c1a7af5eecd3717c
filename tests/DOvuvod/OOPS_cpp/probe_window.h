// Drives a probe program in a real window on a private X server: starts it in a fresh folder,
// reads what it prints, waits for the frames it runs (it keeps their count in the file
// "frames" of its folder) and clicks and types with xdotool as a user would.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/file_text.h"
#include "support/frame_count.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

// A screen pixel, top-left origin.
struct point {
	int h, v;
};

class ProbeWindow : public ::testing::Test {
protected:
	xvfb_server x;
	TempDir dir;
	pid_t pid = -1;

	void TearDown() override
	{
		if (pid > 0) test_proc::wait_program(pid, 5);
	}
	// Starts the X server and the built probe `name` in dir, its output going to out.txt.
	bool start_probe(const std::string& name, const std::vector<std::string>& args = {})
	{
		std::string why;
		if (!x.start(&why)) {
			ADD_FAILURE() << why;
			return false;
		}
		std::string probe = dir.path() + name;
		std::filesystem::copy_file(std::string(ZNT_BUILD_DIR) + "/" + name, probe);
		std::vector<std::string> all = {probe};
		all.insert(all.end(), args.begin(), args.end());
		// The preferences it saves at its end go into its folder too.
		pid = test_proc::start_program(all,
			{{"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", ""}, {"XDG_CONFIG_HOME", dir.path()}}, dir.path(),
			dir.path() + "out.txt");
		return pid > 0;
	}

	std::string output() { return read_file_text(dir.path() + "out.txt"); }
	// Every wait polls up to this bound: generous, for a loaded machine.
	static constexpr std::chrono::seconds patience{60};
	// Waits for a whole line of the probe's output.
	bool saw(const std::string& line)
	{
		auto until = std::chrono::steady_clock::now() + patience;
		do {
			if (("\n" + output()).find("\n" + line + "\n") != std::string::npos) return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		} while (std::chrono::steady_clock::now() < until);
		ADD_FAILURE() << "no line '" << line << "' in:\n" << output();
		return false;
	}
	long frames_run() { return probe_frames(dir.path()); }
	// Waits until the probe has run frames that began after this call: the
	// first takes in the events sent before it, the next reads the pointer
	// they left, and the one after that sends the X server what it drew.
	void let_frames_pass()
	{
		if (!wait_for_probe_frames(dir.path(), 4, patience)) ADD_FAILURE() << "the probe ran no frames:\n" << output();
	}
	void xdotool(const std::vector<std::string>& args)
	{
		std::vector<std::string> all = {"xdotool"};
		all.insert(all.end(), args.begin(), args.end());
		test_proc::program_result r = test_proc::run_program(all, {{"DISPLAY", x.display()}}, "", 60);
		ASSERT_EQ(r.status, 0) << r.output;
	}
	// The probe reads the pointer at the start of a frame: move, let frames pass, then click.
	void move(point p)
	{
		xdotool({"mousemove", std::to_string(p.h), std::to_string(p.v)});
		let_frames_pass();
	}
	void click(point p)
	{
		move(p);
		xdotool({"click", "1"});
	}
};
