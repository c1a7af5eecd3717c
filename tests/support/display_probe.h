// Tests that run a probe program (tests/*/probe_*.cpp) on a private X server: the probe is
// copied into the test's own folder first, so that Log.txt and whatever else it writes beside
// the application land there.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/xvfb.h"

class ProbeOnDisplay : public ::testing::Test {
protected:
	xvfb_server x;
	TempDir dir;
	std::string probe;  // the copy

	// Starts the server (screen: Xvfb's WxHxDepth, more: its further options) and copies the
	// named probe from the build folder; call from SetUp.
	void copy_probe(const std::string& name, const std::string& screen = "1024x768x24",
	                const std::vector<std::string>& more = {});
	// The server as DISPLAY, SDL's own choice of driver and the test's folder for the preferences
	// (unless `more` names another), plus `more`.
	std::map<std::string, std::string> env(std::map<std::string, std::string> more = {}) const;
	// Waits for frames of a probe that counts them (support/frame_count.h), begun after the call:
	// the first takes in the events sent before it, the next reads the pointer they left, the one
	// after that sends the X server what it drew. A failure when none came.
	void let_frames_pass() const;
	// Runs the copy in the test's folder.
	test_proc::program_result run(const std::vector<std::string>& args, const std::map<std::string, std::string>& e,
		int timeout_s = 120) const;
};
