// The folder chooser and the web-page opener of the shell, with stand-in
// programs first on PATH.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "GenC/hl_init.h"
#include "support/alert_capture.h"
#include "support/file_text.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "support/xvfb.h"

namespace {

// Runs the folder chooser and the page opener against small shell scripts that take the place of
// zenity and xdg-open. A test first calls stub to write such a script into the temporary folder,
// then calls the function under test, and then compares its result with what was asked and,
// through args_of, the argument list the script recorded. The script must exist before the call,
// because the program is looked up by name on PATH at that moment.
class OutsideTheWindow : public ::testing::Test {
protected:
	// Declared before path because members are built in order and path reads dir.path(). File
	// names are joined on directly, so the path has to end with a slash.
	TempDir dir;
	// The stand-ins come first on PATH while the test runs.
	ScopedEnv path{"PATH", (dir.path() + ":" + (getenv("PATH") ? getenv("PATH") : "")).c_str()};
	// A stand-in that records its arguments, one a line, then runs body.
	void stub(const std::string& name, const std::string& body)
	{
		std::string p = dir.path() + name;
		// body runs last, so what it prints and its exit status are what the caller of the program
		// sees.
		write_file(p, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + dir.path() + name + ".args.tmp\nmv " + dir.path() +
		                  name + ".args.tmp " + dir.path() + name + ".args\n" + body);
		chmod(p.c_str(), 0755);
	}
	std::string args_of(const std::string& name)
	{
		// The stub may run beside us: it writes the file whole, by a rename.
		std::string s;
		// Even a call without arguments records one newline, so an empty text means the script has
		// not finished. After 60 seconds the empty text is returned and the comparison in the test
		// fails.
		wait_until([&] { return !(s = read_file_text(dir.path() + name + ".args")).empty(); },
		           std::chrono::seconds(60), std::chrono::milliseconds(20));
		return s;
	}
};

TEST_F(OutsideTheWindow, FolderChoiceStartsInTheDefaultFolder)
{
	stub("zenity", "echo /home/pilot/Zenthra\n");
	char out[500] = "";
	// Mode 2 asks for a folder, hence --directory. The newline that echo prints must not reach
	// out.
	ASSERT_EQ(GetFilePathFromUser(2, "Where should Zenthra go?", "Choose", 1, dir.path().c_str(), out), 1);
	EXPECT_STREQ(out, "/home/pilot/Zenthra");
	EXPECT_EQ(args_of("zenity"), "--file-selection\n--directory\n--title=Where should Zenthra go?\n--filename=" +
	                                 dir.path() + "\n");
}

TEST_F(OutsideTheWindow, AMissingDefaultFolderGivesNoStartPlace)
{
	stub("zenity", "echo /x\n");
	char out[500] = "";
	ASSERT_EQ(GetFilePathFromUser(2, "Pick", "Choose", 1, "/no/such/folder/", out), 1);
	EXPECT_EQ(args_of("zenity"), "--file-selection\n--directory\n--title=Pick\n");
}

TEST_F(OutsideTheWindow, SaveProposesTheCurrentName)
{
	stub("zenity", "echo /tmp/new.txt\n");
	// The buffer is input as well as output: in mode 1 its text is appended to the default folder
	// to form --filename.
	char out[500] = "proposed.txt";
	ASSERT_EQ(GetFilePathFromUser(1, "Save", "Save", 1, dir.path().c_str(), out), 1);
	EXPECT_EQ(args_of("zenity"), "--file-selection\n--save\n--title=Save\n--filename=" + dir.path() + "proposed.txt\n");
}

TEST_F(OutsideTheWindow, CancelReturnsZeroAndLeavesThePath)
{
	// The script fails without printing a path, so the buffer must keep its old text.
	stub("zenity", "exit 1\n");
	char out[500] = "/old/choice/";
	EXPECT_EQ(GetFilePathFromUser(2, "Pick", "Choose", 1, nullptr, out), 0);
	EXPECT_STREQ(out, "/old/choice/");
	EXPECT_EQ(GetFilePathFromUser(3, "Pick", "Choose", 1, nullptr, out), 0) << "unknown mode";
}

TEST_F(OutsideTheWindow, WebPageOpensWithTheAddressAsOneArgument)
{
	stub("xdg-open", "");
	// A shell would split this text at & and ; and run $(id). The single recorded line shows that
	// it arrived untouched.
	go_to_URL("http://127.0.0.1/buy?x=1&y=$(id);z");
	EXPECT_EQ(args_of("xdg-open"), "http://127.0.0.1/buy?x=1&y=$(id);z\n");
}

TEST_F(OutsideTheWindow, AnOverlongAddressIsFatal)
{
	AlertCapture alerts;
	// 17 characters of address plus 490 make 507, over the 499 that a text buffer holds.
	EXPECT_THROW(go_to_URL("http://127.0.0.1/" + std::string(490, 'a')), fatal_alert);
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s1, "String too long!");
}

}  // namespace
