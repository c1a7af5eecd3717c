// The installer preferences file: its exact bytes, reading back, the order
// of precedence (command line, file, defaults), tolerant reading, values
// out of range, and a save that cannot leave a cut-off file.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <fstream>
#include <sstream>

#include "GenC/hl_globals.h"
#include "Installer-f/utils.h"
#include "OOPS_cpp/http.h"
#include "GenC/hl_init.h"
#include "OOPS_cpp/pref.h"
#include "UTL/UTL_cmdline.h"
#include "support/alert_capture.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

const char* kDefaultFile =
	"I\n9001 version\n"
	"_use_max_cpu 0\n_rename_folder 1\n_stream_count 0\n_log_actions 0\n_always_ask_dir 0\n"
	"_dest_dir_path /Zenthra/\n"
	"_proxy_port_int 0\n";

// The user's preferences folder is a temporary one; every setting starts at
// the application's defaults and the command line is empty.
class InstallerPrefs : public testing::Test {
protected:
	void SetUp() override
	{
		file = dir.path() + "Zenthra Installer.prf";
		set_defaults();
		cmdline.options.clear();
	}
	void TearDown() override
	{
		cmdline.options.clear();
		set_defaults();
	}
	static void set_defaults()
	{
		stg.use_max_cpu = 0;
		stg.rename_folder = 1;
		stg.stream_count = 0;
		stg.log_actions = 0;
		stg.always_ask_dir = 0;
		dest_dir_path = "/Zenthra/";
		http.proxy_host.clear();
		http.proxy_port.clear();
		http.proxy_port_int = 0;
	}
	void write_file(const std::string& body, const char* header = "I\n9001 version\n")
	{
		::write_file(file, header + body);
	}
	void option(const std::string& arg)
	{
		std::string key = arg.substr(0, arg.find('='));
		cmdline.options[key] = arg.find('=') == std::string::npos ? "" : arg.substr(arg.find('=') + 1);
	}
	TempDir dir;
	ScopedEnv config_home{"XDG_CONFIG_HOME", dir.path().c_str()};
	std::string file;
};

TEST_F(InstallerPrefs, DefaultsAreWrittenByteForByte)
{
	pref.IO_set(11, 1);
	EXPECT_EQ(read_file_text(file), kDefaultFile);
	EXPECT_FALSE(std::ifstream(file + ".new").good());	// no side file left
}

TEST_F(InstallerPrefs, WrittenValuesReadBack)
{
	stg.use_max_cpu = 1;
	stg.rename_folder = 0;
	stg.stream_count = 3;
	stg.log_actions = 1;
	stg.always_ask_dir = 1;
	dest_dir_path = "/Volumes/My Disk/Zenthra/";
	http.proxy_host = "cache.example";
	http.proxy_port = "3128";
	http.proxy_port_int = 3128;
	pref.IO_set(11, 1);
	EXPECT_EQ(read_file_text(file),
		"I\n9001 version\n"
		"_use_max_cpu 1\n_rename_folder 0\n_stream_count 3\n_log_actions 1\n_always_ask_dir 1\n"
		"_dest_dir_path /Volumes/My Disk/Zenthra/\n_proxy_host cache.example\n_proxy_port 3128\n"
		"_proxy_port_int 3128\n");
	set_defaults();
	pref.IO_set(11, 0);
	EXPECT_EQ(stg.use_max_cpu, 1);
	EXPECT_EQ(stg.rename_folder, 0);
	EXPECT_EQ(stg.stream_count, 3);
	EXPECT_EQ(stg.log_actions, 1);
	EXPECT_EQ(stg.always_ask_dir, 1);
	EXPECT_EQ(dest_dir_path, "/Volumes/My Disk/Zenthra/");
	EXPECT_EQ(http.proxy_host, "cache.example");
	EXPECT_EQ(http.proxy_port, "3128");
	EXPECT_EQ(http.proxy_port_int, 3128);
}

TEST_F(InstallerPrefs, CommandLineWinsOverTheFileWhichWinsOverDefaults)
{
	pref.IO_set(11, 0);	// no file: defaults stay
	EXPECT_EQ(stg.stream_count, 0);
	EXPECT_EQ(stg.rename_folder, 1);

	write_file("_stream_count 3\n_rename_folder 0\n");
	pref.IO_set(11, 0);
	EXPECT_EQ(stg.stream_count, 3);

	option("--pref:_stream_count=4");
	option("--pref:_proxy_host");
	http.proxy_host = "from.defaults";
	pref.IO_set(11, 0);
	EXPECT_EQ(stg.stream_count, 4);
	EXPECT_EQ(stg.rename_folder, 0);
	EXPECT_EQ(http.proxy_host, "");	// given without a value: empty
}

TEST_F(InstallerPrefs, ReadingIsTolerant)
{
	struct { const char* body; int stream_count; const char* dest; const char* proxy_host; } cases[] = {
		// CR LF line ends, blank lines, blanks before keys
		{"_stream_count 2\r\n\r\n  _dest_dir_path /a b/c /\r\n", 2, "/a b/c /", ""},
		// the last record wins; unknown keys are ignored
		{"_stream_count 3\n_colour blue\n_stream_count 1\n", 1, "/Zenthra/", ""},
		// a key alone gives an empty text; a number that is not one reads as 0
		{"_proxy_host\n_stream_count many\n", 0, "/Zenthra/", ""},
		// tab between key and value
		{"_proxy_host\tproxy.local\n", 0, "/Zenthra/", "proxy.local"},
	};
	for (auto& c : cases) {
		set_defaults();
		http.proxy_host = "before";
		write_file(c.body);
		pref.IO_set(11, 0);
		EXPECT_EQ(stg.stream_count, c.stream_count) << c.body;
		EXPECT_EQ(dest_dir_path, c.dest) << c.body;
		if (std::string(c.body).find("_proxy_host") != std::string::npos) {
			EXPECT_EQ(http.proxy_host, c.proxy_host) << c.body;
		}
	}
}

TEST_F(InstallerPrefs, FileWithAnotherHeaderIsNotRead)
{
	const char* headers[] = {"I\n900 version\n", "X\n9001 version\n", ""};
	for (const char* h : headers) {
		write_file("_stream_count 3\n", h);
		pref.IO_set(11, 0);
		EXPECT_EQ(stg.stream_count, 0) << h;
	}
	write_file("_stream_count 3\n", "A\n9001 version\n");
	pref.IO_set(11, 0);
	EXPECT_EQ(stg.stream_count, 3);
}

TEST_F(InstallerPrefs, ValuesOutOfRangeAreBroughtIntoRange)
{
	struct { const char* body; int streams; int port; } cases[] = {
		{"_stream_count 9\n_proxy_port_int 70000\n", 4, 65535},
		{"_stream_count -2\n_proxy_port_int -5\n", 0, 0},
		{"_stream_count 4\n_proxy_port_int 65535\n", 4, 65535},
	};
	for (auto& c : cases) {
		write_file(c.body);
		pref.IO_set(11, 0);
		EXPECT_EQ(stg.stream_count, c.streams) << c.body;
		EXPECT_EQ(http.proxy_port_int, c.port) << c.body;
	}
}

TEST_F(InstallerPrefs, DestinationMustBeAnAbsoluteFolder)
{
	struct { const char* line; const char* dest; } cases[] = {
		{"_dest_dir_path relative/Zenthra/\n", "/Zenthra/"},
		{"_dest_dir_path\n", "/Zenthra/"},
		{"_dest_dir_path /opt/Zenthra\n", "/opt/Zenthra/"},
		{"_dest_dir_path /opt/Zenthra/\n", "/opt/Zenthra/"},
		{"_dest_dir_path /opt/a:b/\n", "/Zenthra/"},
	};
	for (auto& c : cases) {
		set_defaults();
		write_file(c.line);
		pref.IO_set(11, 0);
		EXPECT_EQ(dest_dir_path, c.dest) << c.line;
	}
}

// A disk that fills up while the file is saved leaves the old file whole.
TEST_F(InstallerPrefs, FailedSaveKeepsTheEarlierFile)
{
	write_file("_stream_count 3\n");
	std::string before = read_file_text(file);
	int status = run_in_child(dir.path(), [] {
		signal(SIGXFSZ, SIG_IGN);
		struct rlimit lim = {40, 40};	// room for the header and a line or two
		setrlimit(RLIMIT_FSIZE, &lim);
		xer.open("/dev/null");
		dest_dir_path = "/a/very/long/destination/folder/that/does/not/fit/";
		pref.IO_set(11, 1);
	});
	EXPECT_EQ(status, 0);
	EXPECT_EQ(read_file_text(file), before);
	EXPECT_FALSE(std::ifstream(file + ".new").good());
}

TEST_F(InstallerPrefs, NormalQuitSavesFatalAlertDoesNot)
{
	EXPECT_EQ(run_in_child(dir.path(), [] {
		xer.open("Log.txt");
		stg.stream_count = 2;
		VIDARU_finishup(1);
	}), 0);
	EXPECT_NE(read_file_text(file).find("_stream_count 2\n"), std::string::npos);

	EXPECT_EQ(run_in_child(dir.path(), [] {
		xer.open("Log.txt");
		stg.stream_count = 3;
		__VIDARU_alert(0, "fatal", "", "", "", t_exit, "x", 1);
	}), 1);
	EXPECT_NE(read_file_text(file).find("_stream_count 2\n"), std::string::npos);

	EXPECT_EQ(run_in_child(dir.path(), [] {
		xer.open("Log.txt");
		const char* argv[] = {"Zenthra", "--fps_test"};
		cmdline.init_unix(2, argv);
		stg.stream_count = 4;
		VIDARU_finishup(1);
	}), 0);
	EXPECT_NE(read_file_text(file).find("_stream_count 2\n"), std::string::npos);
}

TEST_F(InstallerPrefs, UnwritableFileIsANotice)
{
	dir.mkdirs("Zenthra Installer.prf.new/");
	AlertCapture capture;
	pref.IO_set(11, 1);
	ASSERT_EQ(capture.alerts.size(), 1u);
	EXPECT_EQ(capture.alerts[0].type, t_alert);
	EXPECT_FALSE(std::ifstream(file).good());
}

TEST(ResolutionPrefs, SizesOutsideTheRangeFallBack)
{
	TempDir dir;
	dir.mkdirs("Resources/preferences");
	EXPECT_EQ(run_in_child(dir.path(), [] {
		mnw.x_res_req = 300;
		mnw.y_res_req = 20000;
		pref.IO_set(10, 1);
		if (mnw.x_res_req != 1024 || mnw.y_res_req != 768 || mnw.prefs_found != 1) _exit(3);
	}), 0);
	std::string text = read_file_text(dir.path() + "Resources/preferences/Res Orvalen.prf");
	EXPECT_EQ(text.rfind("I\n9001 version\n_x_res_req_KVT 0\n", 0), 0u) << text;
	EXPECT_NE(text.find("_x_res_req_ALL 300\n_y_res_req_ALL 20000\n"), std::string::npos);
}

}  // namespace
