// Alerts without the drawn window: the system-box path, the memory report
// and the log, the test mode, alerts inside alerts and from workers, and
// the end of the program after a fatal alert.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "Thread/hl_thread.h"
#include "UTL/UTL_cmdline.h"
#include "UTL/UTL_mem.h"
#include "platform/folders.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* kDumpLine =
	"OK check MemoryLog.txt! I just sent him a dump from This is the dump_mem_stats call from the "
	"following code: if(type==t_exit || type == t_alert || recursive_error)\n";

// Each case runs as its own program in a fresh folder with Log.txt open.
class Alert : public testing::Test {
protected:
	int run(const std::function<void()>& body)
	{
		return run_in_child(dir.path(), [&] {
			mem_dumps_this_run = 0; // a fresh program's, whatever ran in this process before
			xer.open("Log.txt");
			body();
			xer << "went on\n";
			xer.close();
		}, dir.path() + "out.txt");
	}
	std::string log() { return read_file_text(dir.path() + "Log.txt"); }
	std::string memlog() { return read_file_text(dir.path() + "MemoryLog.txt"); }
	std::string output() { return read_file_text(dir.path() + "out.txt"); }
	TempDir dir;
};

TEST_F(Alert, NoticeBeforeTheWindowUsesTheSystemBoxAndReturns)
{
	EXPECT_EQ(run([] {
		__VIDARU_alert(0, "one", "two", "three", "four", t_alert, "DOvuvod/GenC/hl_init", 1358);
	}), 0);
	EXPECT_EQ(log(), std::string(kDumpLine) +
		"\none\ntwo\nthree\nfour\n(DOvuvod/GenC/hl_init line 1358)\nwent on\n");
	EXPECT_EQ(count_in(memlog(), "dump_mem_stats: "), 1);
	EXPECT_NE(output().find("one\ntwo\nthree\nfour\n(DOvuvod/GenC/hl_init line 1358)\n"), std::string::npos);
}

// An alert's lines often name what came from outside: in Log.txt and on
// standard error each stays one line, its control bytes and backslashes
// written as escapes.
TEST_F(Alert, LinesNamingOutsideTextStayOneLineEach)
{
	EXPECT_EQ(run([] {
		__VIDARU_alert(0, "Cannot write", "File: a\nEXPANDING file /etc/passwd, with result=0.",
		               "Server: \x1b]0;t\x07m\r", "C:\\n\tx", t_alert, "x", 9);
	}), 0);
	const std::string lines = "Cannot write\nFile: a\\nEXPANDING file /etc/passwd, with result=0.\n"
	                          "Server: \\x1b]0;t\\x07m\\r\nC:\\\\n\\tx\n(x line 9)\n";
	EXPECT_EQ(log(), std::string(kDumpLine) + "\n" + lines + "went on\n");
	EXPECT_NE(output().find(lines), std::string::npos) << output();
}

TEST_F(Alert, FatalAlertLogsFinishesAndExitsWithOne)
{
	EXPECT_EQ(run([] {
		__VIDARU_alert(0, "fatal", "", "", "", t_exit, "DOvuvod/OOPS_cpp/xmap", 12);
	}), 1);
	EXPECT_EQ(log(), std::string(kDumpLine) + "\nfatal\n\n\n\n(DOvuvod/OOPS_cpp/xmap line 12)\n");
	EXPECT_EQ(count_in(memlog(), "dump_mem_stats: "), 1);
}

// A fatal alert ends the program without its exit handlers, yet the run's
// temporary folder goes as it does at an orderly exit: on every fatal road.
TEST_F(Alert, FatalAlertsStillRemoveTheRunsTemporaryFolder)
{
	const struct {
		const char* road;
		bool fps_test, nested;
	} cases[] = {
		{"before the window", false, false},
		{"--fps_test", true, false},
		{"inside another alert", false, true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.road);
		const std::string parent = dir.path() + "tmp";
		ASSERT_EQ(mkdir(parent.c_str(), 0700), 0);
		EXPECT_EQ(run([&] {
			setenv("TMPDIR", parent.c_str(), 1);
			std::string made;
			if (!PLT_temp_folder(made))
				return;
			write_file("made.txt", made);
			write_file(made + "download.zip", "partial");
			const char* argv[] = {"Zenthra", "--fps_test"};
			if (c.fps_test)
				cmdline.init_unix(2, argv);
			if (c.nested) {
				ogl_inited = 1;
				VIDARU_alert_window = [](int, const std::string*, int, const std::string&) {
					__VIDARU_alert(0, "inner", "", "", "", t_alert, "x", 2);
				};
			}
			__VIDARU_alert(0, "fatal", "", "", "", c.nested ? t_alert : t_exit, "x", 1);
		}), 1);
		const std::string made = read_file_text(dir.path() + "made.txt");
		EXPECT_EQ(made.rfind(parent + "/zenthra.", 0), 0u) << made;
		EXPECT_EQ(access(made.c_str(), F_OK), -1) << made;
		EXPECT_EQ(rmdir(parent.c_str()), 0) << "nothing else is left";
	}
}

TEST_F(Alert, EveryAlertOfARunAddsAReportToTheSameMemoryLog)
{
	dir.write("MemoryLog.txt", "from an earlier run\n");
	EXPECT_EQ(run([] {
		__VIDARU_alert(0, "first", "", "", "", t_alert, "x", 1);
		__VIDARU_alert(0, "second", "", "", "", t_alert, "x", 2);
	}), 0);
	EXPECT_EQ(count_in(memlog(), "dump_mem_stats: "), 2);
	EXPECT_EQ(memlog().find("from an earlier run"), std::string::npos);
	EXPECT_EQ(count_in(log(), kDumpLine), 2);
}

TEST_F(Alert, LanguageChooserWritesNoReport)
{
	EXPECT_EQ(run([] { __VIDARU_alert(0, "pick", "", "", "", t_language, "x", 1); }), 0);
	EXPECT_EQ(log(), "went on\n");
	EXPECT_FALSE(std::ifstream(dir.path() + "MemoryLog.txt").good());
}

struct fps_case {
	int type;
	int status;
	const char* tail;
};

TEST_F(Alert, FpsTestOnlyLogsTheLines)
{
	const fps_case cases[] = {
		{t_alert, 0, "went on\n"},
		{t_exit, 1, ""},
	};
	for (const fps_case& c : cases) {
		int type = c.type;
		EXPECT_EQ(run([type] {
			const char* argv[] = {"Zenthra", "--fps_test=123"};
			cmdline.init_unix(2, argv);
			__VIDARU_alert(0, "a", "b", "c", "d", type, "DOvuvod/GenC/hl_mnw", 77);
		}), c.status);
		EXPECT_EQ(log(), std::string("     '--fps_test'='123'\na\nb\nc\nd\n(DOvuvod/GenC/hl_mnw line 77)\n") + c.tail);
		EXPECT_FALSE(std::ifstream(dir.path() + "MemoryLog.txt").good());
	}
}

// An alert raised while another is shown (here by the window itself) ends
// the program, even a notice.
TEST_F(Alert, AlertInsideAnAlertIsFatal)
{
	EXPECT_EQ(run([] {
		ogl_inited = 1;
		VIDARU_alert_window = [](int, const std::string*, int, const std::string&) {
			__VIDARU_alert(0, "inner", "", "", "", t_alert, "DOvuvod/OGL/draw", 5);
		};
		__VIDARU_alert(0, "outer", "", "", "", t_alert, "x", 1);
	}), 1);
	EXPECT_EQ(log(), std::string(kDumpLine) + "\nouter\n\n\n\n(x line 1)\n" + kDumpLine +
		"\ninner\n\n\n\n(DOvuvod/OGL/draw line 5)\n");
	EXPECT_NE(output().find("inner\n"), std::string::npos);
}

// While the drawn alert waits for its answer, Log.txt already holds what
// was written before it and the alert's own lines (a notice's; the language
// chooser has none), once: a user may read it meanwhile, and a run killed
// there loses nothing.
TEST_F(Alert, TheLogIsWrittenBeforeTheWindowWaits)
{
	const struct {
		int type;
		std::string at_alert;
	} rows[] = {
		{t_alert, std::string("before the alert\n") + kDumpLine + "\nshown\n\n\n\n(x line 2)\n"},
		{t_language, "before the alert\n"},
	};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.type);
		const int type = r.type;
		EXPECT_EQ(run([type] {
			ogl_inited = 1;
			xer << "before the alert\n";
			VIDARU_alert_window = [](int, const std::string*, int, const std::string&) {
				write_file("seen.txt", read_file_text("Log.txt"));
			};
			__VIDARU_alert(0, "shown", "", "", "", type, "x", 2);
		}), 0);
		EXPECT_EQ(read_file_text(dir.path() + "seen.txt"), r.at_alert);
		EXPECT_EQ(log(), r.at_alert + "went on\n");
	}
}

TEST_F(Alert, EmptyAlertWithTheWindowUpShowsNothingButIsLogged)
{
	EXPECT_EQ(run([] {
		ogl_inited = 1;
		VIDARU_alert_window = [](int, const std::string*, int, const std::string&) { _exit(7); };
		__VIDARU_alert(0, "", "", "", "", t_alert, "x", 3);
	}), 0);
	EXPECT_EQ(log(), std::string(kDumpLine) + "\n\n\n\n\n(x line 3)\nwent on\n");
}

TEST_F(Alert, TextTooLongForTheSystemBoxIsFatal)
{
	std::string long_line(600, 'z');
	EXPECT_EQ(run([long_line] {
		__VIDARU_alert(0, long_line, "", "", "", t_alert, "x", 1);
	}), 1);
	EXPECT_EQ(log(), std::string(kDumpLine) + "\nString too long!\n" + long_line + " \n\n\n"
		"(DOvuvod/GenH/hl_string line 136)\n");
}

// A worker's alert goes back to the worker at once and reaches the log when
// the main thread reports it.
TEST_F(Alert, WorkersNoticeIsShownByTheMainThread)
{
	EXPECT_EQ(run([] {
		THREAD_init();
		UTL_thread_t t, id, join;
		THREAD_create([](void*) -> void* {
			__VIDARU_alert(0, "from a worker", "", "", "", t_alert, "DOvuvod/TEX/load", 40);
			xer << "worker went on\n";
			return nullptr;
		}, nullptr, &t, &id, &join, 0);
		UTL_thread_join(t, join);
		xer << "before the frame\n";
		THREAD_check_exception(1);
	}), 0);
	EXPECT_EQ(log(), std::string("worker went on\nbefore the frame\n") + kDumpLine +
		"\nfrom a worker\n\n\n\n(DOvuvod/TEX/load line 40)\nwent on\n");
	EXPECT_EQ(count_in(memlog(), "dump_mem_stats: "), 1);
}

TEST_F(Alert, FinishUpWithSaveStopsTheThreadsAndClosesTheLog)
{
	EXPECT_EQ(run_in_child(dir.path(), [] {
		xer.open("Log.txt");
		const char* argv[] = {"Zenthra", "--fps_test"};
		cmdline.init_unix(2, argv);
		THREAD_init();
		VIDARU_finishup(1);
		xer << "lost\n";
		_exit(xer.is_open() || THREAD_is_inited() ? 5 : 0);
	}), 0);
	EXPECT_EQ(log(), "     '--fps_test'\nClean exit from threads.\n");
}

}  // namespace

namespace {

// Without a display the system boxes cannot be shown: a question counts as
// not confirmed.
TEST(SystemBoxWrappers, WithoutADisplayNothingIsConfirmed)
{
	TempDir dir;
	EXPECT_EQ(run_in_child(dir.path(), [] {
		if (ConfirmMessage("Delete it?", "Delete", "Keep") != 0) _exit(3);
		DoUserAlert(std::string(400, 'x').c_str());	// cut to 255 characters
		float half = 0.5f;
		ShowProgressMessage("Copying", &half);
		ShowProgressMessage("Waiting", nullptr);
	}, dir.path() + "out.txt"), 0);
	std::string out = read_file_text(dir.path() + "out.txt");
	EXPECT_NE(out.find("Copying (500/1000)\n"), std::string::npos);
	EXPECT_NE(out.find("Waiting\n"), std::string::npos);
}

}  // namespace
