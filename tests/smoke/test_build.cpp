#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "support/xvfb.h"

using namespace test_proc;

// The installer binary is built.
TEST(Build, InstallerBinaryExists)
{
	EXPECT_EQ(access(ZNT_INSTALLER_BIN, X_OK), 0);
}

// Both programs start, read their command line and end cleanly: "--help"
// prints the usage and exits with 0 before any window is made. Each runs as
// a copy in a folder of its own, where the installer writes its Log.txt.
TEST(Build, ProgramsStartAndPrintTheirUsage)
{
	TempDir dir;
	for (const char* built : {ZNT_INSTALLER_BIN, ZNT_BUILDER_BIN}) {
		std::string program = dir.path() + std::filesystem::path(built).filename().string();
		std::filesystem::copy_file(built, program);
		program_result r = run_program({program, "--help"}, {{"DISPLAY", ""}}, dir.path(), 60);
		EXPECT_EQ(r.status, 0) << program << "\n" << r.output;
		EXPECT_NE(r.output.find("--help"), std::string::npos) << program << "\n" << r.output;
	}
}
