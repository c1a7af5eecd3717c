// The installer preferences file: its exact bytes, reading back, the order
// of precedence (command line, file, defaults), tolerant reading, values
// out of range, and a save that cannot leave a cut-off file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <fstream>
#include <sstream>

#include "GenC/hl_globals.h"
#include "Installer-f/utils.h"
#include "support/engine_globals.h"
#include "OOPS_cpp/http.h"
#include "GenC/hl_init.h"
#include "OOPS_cpp/pref.h"
#include "UTL/UTL_cmdline.h"
#include "platform/fs.h"
#include "support/alert_capture.h"
#include "support/child_process.h"
#include "support/file_checks.h"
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
		reset_pref_settings();
		cmdline.options.clear();
	}
	void TearDown() override
	{
		cmdline.options.clear();
		reset_pref_settings();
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
	// Reads the preferences with the log going to a fresh file; gives how many settings it
	// logged as refused for a control character.
	int read_counting_control_refusals()
	{
		xer.open(dir.path() + "Log.txt", std::ios::trunc);
		pref.IO_set(11, 0);
		xer.close();
		return count_in(read_file_text(dir.path() + "Log.txt"), " is ignored: its value holds a control character");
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
		"_dest_dir_path /Volumes/My Disk/Zenthra/\n_proxy_host cache.example\n"
		"_proxy_port_int 3128\n");
	reset_pref_settings();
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
		reset_pref_settings();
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

// A value holding a line break would be saved as records of its own, which
// win at the next start: from the command line it is refused (the file's
// value stays), the saved file is the one that was there, and the next
// start reads the old values back.
TEST_F(InstallerPrefs, CommandLineTextWithControlCharactersIsRefused)
{
	const std::string saved =
		"I\n9001 version\n"
		"_use_max_cpu 0\n_rename_folder 1\n_stream_count 2\n_log_actions 0\n_always_ask_dir 0\n"
		"_dest_dir_path /old/Zenthra/\n_proxy_host old.proxy\n_proxy_port_int 3128\n";
	const char* options[] = {
		"--pref:_proxy_host=evil\n_dest_dir_path /tmp/x/\n_stream_count 4",
		"--pref:_proxy_port=80\n_stream_count 4",
		"--pref:_dest_dir_path=/new/\n_proxy_host other",
		"--pref:_proxy_host=cr\rlf",
		"--pref:_proxy_host=a\tb",
		"--pref:_proxy_port=80\x7f",
		"--pref:_proxy_host=\x1b[2Jscreen",
	};
	auto expect_old_values = [] {
		EXPECT_EQ(stg.stream_count, 2);
		EXPECT_EQ(dest_dir_path, "/old/Zenthra/");
		EXPECT_EQ(http.proxy_host, "old.proxy");
	};
	for (const char* opt : options) {
		SCOPED_TRACE(opt);
		::write_file(file, saved);
		reset_pref_settings();
		cmdline.options.clear();
		option(opt);
		EXPECT_EQ(read_counting_control_refusals(), 1);
		expect_old_values();
		EXPECT_EQ(http.proxy_port, "3128");
		pref.IO_set(11, 1);
		EXPECT_EQ(read_file_text(file), saved);
		reset_pref_settings();
		cmdline.options.clear();
		pref.IO_set(11, 0);
		expect_old_values();
	}
}

// A record whose text holds a control character (a line break cannot: it
// ends the record) is not taken: that setting keeps its default, the others
// are read, and the save writes only clean records.
TEST_F(InstallerPrefs, FileTextWithControlCharactersIsRefused)
{
	struct { const char* line; const char* dest; const char* host; const char* port; } cases[] = {
		{"_proxy_host ev\x1bil\n", "/old/", "", "3128"},
		{"_proxy_host a\tb\n", "/old/", "", "3128"},
		{"_proxy_port 31\x7f" "28\n", "/old/", "old.proxy", ""},
		{"_dest_dir_path /a\x01b/\n", "/Zenthra/", "old.proxy", "3128"},
		{"_proxy_host \tindented\n", "/old/", "", "3128"},
	};
	for (auto& c : cases) {
		SCOPED_TRACE(c.line);
		reset_pref_settings();
		write_file(std::string("_dest_dir_path /old/\n_proxy_host old.proxy\n_proxy_port 3128\n") + c.line);
		EXPECT_EQ(read_counting_control_refusals(), 1);
		EXPECT_EQ(dest_dir_path, c.dest);
		EXPECT_EQ(http.proxy_host, c.host);
		EXPECT_EQ(http.proxy_port, c.port);
		pref.IO_set(11, 1);
		std::string text = read_file_text(file);
		EXPECT_EQ(text.find_first_of(std::string("\t\r\x01\x1b\x7f")), std::string::npos) << text;
	}
}

// A text that reached the settings some other way with a line break in it
// (typed, pasted) is left out of the save rather than split into records.
TEST_F(InstallerPrefs, TextWithALineBreakIsNotSaved)
{
	http.proxy_host = "evil\n_stream_count 4";
	http.proxy_port = "3128\r\n_dest_dir_path /tmp/";
	pref.IO_set(11, 1);
	EXPECT_EQ(read_file_text(file), kDefaultFile);
}

// Blanks at either end of a text are part of it: what the file holds after
// a save is what the next start reads, from the preferences window or the
// command line alike. (The port is a number, not a text: see
// TheProxyPortIsOneSetting.)
TEST_F(InstallerPrefs, LeadingAndTrailingBlanksSurviveASave)
{
	struct { const char* host; const char* option; const char* record; } cases[] = {
		{" cache.example", nullptr, "_proxy_host  cache.example\n"},
		{"   three", nullptr, "_proxy_host    three\n"},
		{"three   ", nullptr, "_proxy_host three   \n"},
		{"", "--pref:_proxy_host= given", "_proxy_host  given\n"},
	};
	for (auto& c : cases) {
		SCOPED_TRACE(c.record);
		reset_pref_settings();
		cmdline.options.clear();
		http.proxy_host = c.host;
		if (c.option) {
			option(c.option);
			pref.IO_set(11, 0);
			cmdline.options.clear();
		}
		std::string host = http.proxy_host;
		pref.IO_set(11, 1);
		EXPECT_NE(read_file_text(file).find(c.record), std::string::npos) << read_file_text(file);
		reset_pref_settings();
		pref.IO_set(11, 0);
		EXPECT_EQ(http.proxy_host, host);
	}
}

// The proxy is one setting, the port in use. The number decides over a
// text beside it (saved files always hold the number); a text counts only
// where no number is given at its level, and one that names no port is
// passed over. After reading, the text is the port in use; a save writes
// the number alone. (A file holding the same port twice, or nothing, reads
// as it always did: WrittenValuesReadBack, DefaultsAreWrittenByteForByte.)
TEST_F(InstallerPrefs, TheProxyPortIsOneSetting)
{
	struct {
		const char* records;   // after "_proxy_host 127.0.0.1"
		const char* options;   // "|" between options
		int port;              // in use after reading
	} cases[] = {
		{"_proxy_port 3128\n_proxy_port_int 0\n", "", 0},  // a stale text beside "off"
		{"_proxy_port 3128\n_proxy_port_int 3128\n", "--pref:_proxy_port_int=0", 0},
		{"_proxy_port 3128\n", "--pref:_proxy_port_int=0", 0},
		{"_proxy_port 3128\n_proxy_port_int 3128\n", "--pref:_proxy_port_int=8080", 8080},
		{"_proxy_port\n_proxy_port_int 3\n", "", 3},
		{"_proxy_port 0\n_proxy_port_int 3128\n", "", 3128},
		{"_proxy_port junk\n_proxy_port_int 8080\n", "", 8080},
		{"_proxy_port_int 8080\n", "", 8080},
		// a file written by hand: the text alone names the port
		{"_proxy_port 3128\n", "", 3128},
		{"_proxy_port  3128 \n", "", 3128},
		{"_proxy_port 0\n", "", 0},
		{"_proxy_port junk\n", "", 0},
		{"_proxy_port 70000\n", "", 0},
		{"_proxy_port -1\n", "", 0},
		// the text as an option, without the number
		{"_proxy_port 3128\n_proxy_port_int 3128\n", "--pref:_proxy_port=8080", 8080},
		{"_proxy_port 3128\n_proxy_port_int 3128\n", "--pref:_proxy_port=0", 0},
		{"_proxy_port 3128\n_proxy_port_int 3128\n", "--pref:_proxy_port", 0},
		{"_proxy_port 3128\n_proxy_port_int 3128\n", "--pref:_proxy_port=junk", 3128},
		{"_proxy_port 3128\n_proxy_port_int 3128\n", "--pref:_proxy_port=8080|--pref:_proxy_port_int=0", 0},
		{"_proxy_port_int 0\n", "--pref:_proxy_port=8080", 8080},
	};
	for (auto& c : cases) {
		SCOPED_TRACE(testing::PrintToString(std::string(c.records) + " " + c.options));
		reset_pref_settings();
		cmdline.options.clear();
		std::stringstream opts(c.options);
		for (std::string o; std::getline(opts, o, '|');)
			option(o);
		write_file(std::string("_proxy_host 127.0.0.1\n") + c.records);
		pref.IO_set(11, 0);
		EXPECT_EQ(http.proxy_port_int, c.port);
		std::string shown = c.port ? std::to_string(c.port) : "";
		EXPECT_EQ(http.proxy_port, shown);

		pref.IO_set(11, 1);
		std::string text = read_file_text(file);
		std::string records = "_proxy_host 127.0.0.1\n_proxy_port_int " + std::to_string(c.port) + "\n";
		EXPECT_EQ(text.substr(text.find("_proxy_host")), records);

		reset_pref_settings();
		cmdline.options.clear();
		pref.IO_set(11, 0);
		EXPECT_EQ(http.proxy_port_int, c.port) << "the next start";
		EXPECT_EQ(http.proxy_port, shown) << "the next start";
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
		{"_stream_count 9\n_proxy_port_int 70000\n", 4, 0}, // no port: no proxy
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

// A proxy port number outside 1 to 65535, in the file or as "--pref:", is
// no proxy, and is saved as 0; a number beyond an int too (it must not wrap
// into a port).
TEST_F(InstallerPrefs, AProxyPortNumberOutsideOneTo65535IsNoProxyAndIsSavedAsZero)
{
	struct {
		const char* number;
		int port; // in use and saved
	} cases[] = {
	    {"0", 0},     {"1", 1},      {"65535", 65535}, {"65536", 0},          {"70000", 0},
	    {"99999", 0}, {"-1", 0},     {"4294967376", 0}, {"99999999999999999999", 0},
	};
	for (const auto& c : cases) {
		for (bool as_option : {false, true}) {
			SCOPED_TRACE(std::string(c.number) + (as_option ? " as --pref" : " in the file"));
			reset_pref_settings();
			cmdline.options.clear();
			if (as_option) {
				write_file("_proxy_host 127.0.0.1\n_proxy_port_int 3128\n");
				option(std::string("--pref:_proxy_port_int=") + c.number);
			} else {
				write_file(std::string("_proxy_host 127.0.0.1\n_proxy_port_int ") + c.number + "\n");
			}
			pref.IO_set(11, 0);
			EXPECT_EQ(http.proxy_port_int, c.port);
			EXPECT_EQ(http.proxy_port, c.port ? std::to_string(c.port) : "");
			EXPECT_EQ(UseProxy("mirror.example", 80), c.port != 0);
			pref.IO_set(11, 1);
			const std::string text = read_file_text(file);
			EXPECT_NE(text.find("\n_proxy_port_int " + std::to_string(c.port) + "\n"), std::string::npos) << text;
		}
	}
	reset_pref_settings();
	http.proxy_port_int = 70000; // however it got there, it is no port
	pref.IO_set(11, 1);
	EXPECT_NE(read_file_text(file).find("\n_proxy_port_int 0\n"), std::string::npos);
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
		reset_pref_settings();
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

// A FIFO at the preferences' name in the user's own folder is no file: the
// start reads nothing from it and goes on at once, never waiting for a
// writer. The child is ended when it waits.
TEST_F(InstallerPrefs, AFifoAtTheNameIsNeverWaitedOn)
{
	write_file("_stream_count 3\n");
	ASSERT_EQ(rename(file.c_str(), (file + ".old").c_str()), 0);
	ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
	const int status = run_in_child(dir.path(), [] {
		prctl(PR_SET_PDEATHSIG, SIGKILL);
		xer.open("/dev/null");
		pref.IO_set(11, 0);
		EXPECT_EQ(stg.stream_count, 0);
	}, "", 60);
	EXPECT_EQ(status, 0) << "-1: the read waited on the FIFO until the child was ended";
}

namespace {

// A link to g_link_to put at g_link_at as the save makes its side file:
// another user's, in a folder where anyone may put names.
std::string g_link_at, g_link_to;

int openat_then_link(int dir, const char* name, int flags, mode_t mode)
{
	const int fd = zfs_system.openat(dir, name, flags, mode);
	if ((flags & O_CREAT) && !g_link_at.empty()) {
		if (symlink(g_link_to.c_str(), g_link_at.c_str()) != 0)
			abort();
		g_link_at.clear();
	}
	return fd;
}

} // namespace

// In a folder others may write, a link put at the preferences' name after
// the read, while the save writes its side file, is not replaced: the save
// is refused with its line in Log.txt, the link and the file it leads to
// stay as they were, no side file is left, and the next read takes nothing
// through the link.
TEST_F(InstallerPrefs, ALinkPutAtTheNameDuringTheSaveIsNeitherReplacedNorRead)
{
	ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
	const std::string theirs = dir.path() + "theirs.prf", log = dir.path() + "Log.txt";
	::write_file(theirs, "I\n9001 version\n_stream_count 3\n");
	xer.open(log, std::ios::trunc);
	pref.IO_set(11, 0);
	g_link_at = file;
	g_link_to = theirs;
	zfs.openat = openat_then_link;
	pref.IO_set(11, 1);
	zfs.openat = zfs_system.openat;
	EXPECT_TRUE(g_link_at.empty()) << "no link put";
	g_link_at.clear();
	pref.IO_set(11, 0);
	xer.close();
	EXPECT_EQ(stg.stream_count, 0);
	struct stat st;
	ASSERT_EQ(lstat(file.c_str(), &st), 0);
	EXPECT_TRUE(S_ISLNK(st.st_mode));
	EXPECT_EQ(read_file_text(theirs), "I\n9001 version\n_stream_count 3\n");
	EXPECT_FALSE(entry_exists(file + ".new"));
	EXPECT_EQ(read_file_text(log), "The preferences file " + file +
	                                   " is neither read nor saved this run: it is a link, in a folder others may "
	                                   "write.\n");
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
