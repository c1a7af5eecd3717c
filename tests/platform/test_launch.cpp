// The folder chooser and the web-page opener run stand-ins put first on PATH.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/launch.h"
#include "support/file_text.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

using namespace test_proc;

// A folder with stand-in programs in front of PATH for the test's lifetime.
class StubPath : public ::testing::Test {
protected:
	TempDir tmp;
	// The members are built in the order they are declared, so tmp has to come before dir, and dir
	// before path. The last character of the temporary folder's path, its '/', is dropped because
	// stub() and the tests add their own.
	std::string dir = tmp.path().substr(0, tmp.path().size() - 1);
	// The old PATH stays behind dir, so a stub hides an installed program of the same name while
	// its script can still find tools such as mv. An unset PATH is taken as empty text, since a
	// null pointer cannot be joined to a string.
	ScopedEnv path{"PATH", (dir + ":" + (getenv("PATH") ? getenv("PATH") : "")).c_str()};

	void stub(const std::string& name, const std::string& body)
	{
		// The interpreter is named by its full path, so a stub starts even when PATH is narrowed
		// to dir, and the execute bit is what lets it be run by name.
		std::string p = dir + "/" + name;
		write_file(p, "#!/bin/sh\n" + body);
		chmod(p.c_str(), 0755);
	}
	// Polls every 20 ms and returns the first text that is not empty, or "" once the time is up. A
	// half-written file would be returned as it is, so the writer must move a finished one into
	// place.
	std::string wait_for_file(const std::string& p)
	{
		// The launched program runs beside us: a minute at most on a loaded machine.
		auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		do {
			std::string s = read_file_text(p);
			if (!s.empty()) return s;
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		} while (std::chrono::steady_clock::now() < until);
		return "";
	}
};

TEST_F(StubPath, FolderChoiceReturnsThePrintedPath)
{
	// Each argument goes on a line of its own, so the title staying on one line shows that its
	// spaces did not split it.
	stub("zenity", "printf '%s\\n' \"$@\" > " + dir + "/args\necho '/home/pilot/Zenthra Folder'\n");
	char out[500] = "unchanged";
	ASSERT_EQ(PLT_choose_path(plt_choose_folder, "Pick a folder", "/tmp/", out, sizeof out), 1);
	EXPECT_STREQ(out, "/home/pilot/Zenthra Folder");
	EXPECT_EQ(read_file_text(dir + "/args"),
	          "--file-selection\n--directory\n--title=Pick a folder\n--filename=/tmp/\n");
}

TEST_F(StubPath, CancelReturnsZeroAndKeepsTheBuffer)
{
	stub("zenity", "exit 1\n");
	char out[500] = "unchanged";
	EXPECT_EQ(PLT_choose_path(plt_choose_folder, "Pick", nullptr, out, sizeof out), 0);
	EXPECT_STREQ(out, "unchanged");
}

TEST_F(StubPath, APathLongerThanTheBufferIsRefused)
{
	// The path is 601 characters against a buffer of 500: it is refused whole, not cut short.
	stub("zenity", "echo /" + std::string(600, 'a') + "\n");
	char out[500] = "unchanged";
	EXPECT_EQ(PLT_choose_path(plt_choose_folder, "Pick", nullptr, out, sizeof out), 0);
	EXPECT_STREQ(out, "unchanged");
}

TEST_F(StubPath, ShellCharactersInTheTitleReachTheDialogAsText)
{
	stub("zenity", "printf '%s\\n' \"$@\" > " + dir + "/args\necho /x\n");
	char out[500] = "";
	// A shell reading this title would end the command at ';', create pwned and replace $(id) with
	// its output; the two checks below rule out both.
	std::string title = "a; touch " + dir + "/pwned $(id)";
	ASSERT_EQ(PLT_choose_path(plt_choose_open, title.c_str(), nullptr, out, sizeof out), 1);
	EXPECT_EQ(access((dir + "/pwned").c_str(), F_OK), -1);
	EXPECT_NE(read_file_text(dir + "/args").find("$(id)"), std::string::npos);
}

TEST_F(StubPath, NoChooserInstalledReturnsZero)
{
	ScopedEnv only_stubs("PATH", dir.c_str());
	char out[500] = "unchanged";
	EXPECT_EQ(PLT_choose_path(plt_choose_folder, "Pick", nullptr, out, sizeof out), 0);
	EXPECT_STREQ(out, "unchanged");
}

TEST_F(StubPath, WebPageOpenerGetsTheAddressAsOneArgument)
{
	// The '|' closes each argument, so an address split at its space would read "store|page".
	stub("xdg-open", "printf '%s|' \"$@\" > " + dir + "/url.tmp; mv " + dir + "/url.tmp " + dir + "/url\n");
	EXPECT_EQ(PLT_open_url("http://127.0.0.1/store page?a=1&b=2;x"), 0);
	EXPECT_EQ(wait_for_file(dir + "/url"), "http://127.0.0.1/store page?a=1&b=2;x|");
}

TEST_F(StubPath, MissingOpenerReportsTheError)
{
	ScopedEnv only_stubs("PATH", dir.c_str());
	EXPECT_NE(PLT_open_url("http://127.0.0.1/"), 0);
}
