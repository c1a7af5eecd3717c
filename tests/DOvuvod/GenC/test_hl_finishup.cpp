// Finish-up without a display: what a normal quit, a quit in test mode and a
// fatal alert save, stop and close. Each case runs as its own program in a
// fresh folder that also serves as the preferences folder. (With a window and
// worker contexts: tests/DOvuvod/Thread/test_hl_thread_gl.cpp.)
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "Keys/keys.h"
#include "Thread/hl_thread.h"
#include "UTL/UTL_cmdline.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace {

// Exit bits the child reports about the state finish-up left.
enum { threads_still_on = 1 << 0, log_still_open = 1 << 1, window_left = 1 << 2, bindings_changed = 1 << 3 };

struct quit_case {
	const char* name;
	const char* option;   // command-line option, or null
	bool fatal;           // through a fatal alert (no saving) instead of a normal quit
	bool prefs_written;
	int state;            // exit bits expected
	const char* log;      // Log.txt after the run
};

class FinishUp : public testing::TestWithParam<quit_case> {
protected:
	TempDir dir;
	std::string log() { return read_file_text(dir.path() + "Log.txt"); }
	std::string prefs_file() { return dir.path() + "Zenthra Installer.prf"; }
};

TEST_P(FinishUp, SavesStopsAndCloses)
{
	const quit_case& c = GetParam();
	int status = run_in_child(dir.path(), [&] {
		setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
		xer.open("Log.txt");
		const char* argv[] = {"Zenthra", c.option};
		cmdline.init_unix(c.option ? 2 : 1, argv);
		THREAD_init();
		THREAD_make_workers();
		keys.bindings.resize(3);  // quitting leaves the bindings as they are
		xer.close();              // the log from here on: what finish-up writes
		xer.open("Log.txt");
		if (c.fatal) {
			VIDARU_finishup(0);  // what a fatal alert does before it exits
		} else {
			VIDARU_finishup(1);
		}
		_exit((THREAD_is_inited() ? threads_still_on : 0) | (xer.is_open() ? log_still_open : 0) |
		      (mnw.wind_ref[0] || mnw.agl_ctx[0] ? window_left : 0) |
		      (keys.bindings.size() != 3 ? bindings_changed : 0));
	});
	EXPECT_EQ(status, c.state);
	EXPECT_EQ(std::filesystem::exists(prefs_file()), c.prefs_written);
	EXPECT_EQ(log(), c.log);
	// Nothing but the log and the preferences: the key bindings have no file.
	for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
		std::string name = e.path().filename();
		EXPECT_TRUE(name == "Log.txt" || name == "Zenthra Installer.prf") << name;
	}
}

INSTANTIATE_TEST_SUITE_P(Quits, FinishUp, testing::Values(
	quit_case{"NormalQuit", nullptr, false, true, 0, "Clean exit from threads.\n"},
	quit_case{"TestModeQuit", "--fps_test", false, false, 0, "Clean exit from threads.\n"},
	quit_case{"FatalAlert", nullptr, true, false, threads_still_on, ""}),
	[](const testing::TestParamInfo<quit_case>& i) { return std::string(i.param.name); });

}  // namespace
