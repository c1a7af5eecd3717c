/*
 * Ties a probe program to a private X server. copy_probe has to come first: it starts the server
 * whose name env passes on, and it sets the path that run executes in the folder where
 * let_frames_pass looks for the frame count.
 */
#include "support/display_probe.h"

#include "support/frame_count.h"

#include <filesystem>

void ProbeOnDisplay::copy_probe(const std::string& name, const std::string& screen,
                                const std::vector<std::string>& more)
{
	std::string why;
	// A failed ASSERT leaves this function only: the calling SetUp goes on, with probe still
	// empty.
	ASSERT_TRUE(x.start(&why, screen, more)) << why;
	probe = dir.path() + name;
	std::filesystem::copy_file(std::string(ZNT_BUILD_DIR) + "/" + name, probe);
}

std::map<std::string, std::string> ProbeOnDisplay::env(std::map<std::string, std::string> more) const
{
	more["DISPLAY"] = x.display();
	more["SDL_VIDEODRIVER"] = "";
	// emplace keeps a value the caller gave.
	more.emplace("XDG_CONFIG_HOME", dir.path()); // the preferences it saves, unless more says where
	return more;
}

void ProbeOnDisplay::let_frames_pass() const
{
	if (!wait_for_probe_frames(dir.path(), 4)) ADD_FAILURE() << "the probe ran no frames";
}

test_proc::program_result ProbeOnDisplay::run(const std::vector<std::string>& args,
	const std::map<std::string, std::string>& e, int timeout_s) const
{
	std::vector<std::string> all = {probe};
	all.insert(all.end(), args.begin(), args.end());
	return test_proc::run_program(all, e, dir.path(), timeout_s);
}
