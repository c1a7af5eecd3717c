// The framework stands on its own: frame_alone, linked from the platform and
// framework objects only, starts its window on a private X server, runs its
// frames and quits cleanly. (That a framework file cannot include an
// installer header is the build-level test layers.framework_cannot_include_installer.)
#include <gtest/gtest.h>

#include <filesystem>

#include "support/file_text.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

using namespace test_proc;

TEST(FrameworkAlone, StartsRunsFramesAndQuitsWithoutTheInstaller)
{
	xvfb_server x;
	std::string why;
	ASSERT_TRUE(x.start(&why)) << why;
	TempDir dir;
	// A copy of its own, so that Log.txt lands in this test's folder.
	std::string program = dir.path() + "frame_alone";
	std::filesystem::copy_file(std::string(ZNT_BUILD_DIR) + "/frame_alone", program);

	program_result r = run_program({program}, {{"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", ""}}, dir.path(), 120);

	EXPECT_EQ(r.status, 0) << r.output;
	EXPECT_NE(r.output.find("started -1 1024x768"), std::string::npos) << r.output;
	EXPECT_NE(r.output.find("clicked 0\nframes 5 in window 0"), std::string::npos) << r.output;
	EXPECT_NE(read_file_text(dir.path() + "Log.txt").find("Clean exit from threads."), std::string::npos);
}
