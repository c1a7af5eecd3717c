#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/file_checks.h"
#include "support/loaded_libraries.h"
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

// Neither program names a window, sound, OpenGL or movie library for the
// loader (each is loaded when a window or a movie is first asked for), so
// both start where none is installed; started for their usage, they open
// none either.
TEST(Build, ProgramsStartWithoutWindowOrMovieLibraries)
{
	TempDir dir;
	for (const char* built : {ZNT_INSTALLER_BIN, ZNT_BUILDER_BIN}) {
		std::vector<std::string> needed = needed_libraries(built);
		EXPECT_FALSE(needed.empty()) << built; // readelf read it
		EXPECT_EQ(window_or_movie_libraries(needed), std::vector<std::string>{}) << built;

		std::string program = dir.path() + std::filesystem::path(built).filename().string();
		std::error_code ec;
		copy_program(built, program, ec);
		ASSERT_FALSE(ec) << program << ": " << ec.message();
		std::vector<std::string> opened;
		program_result r = run_noting_libraries({program, "--help"}, {{"DISPLAY", ""}}, dir.path(), &opened);
		EXPECT_EQ(r.status, 0) << program << "\n" << r.output;
		EXPECT_FALSE(opened.empty()) << program; // the loader reported
		EXPECT_EQ(window_or_movie_libraries(opened), std::vector<std::string>{}) << program;
	}
}
