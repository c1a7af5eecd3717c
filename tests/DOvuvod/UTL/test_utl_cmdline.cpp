// The command line: keys and values, their log lines, duplicates, and the
// options that print and end the program.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "GenC/hl_globals.h"
#include "UTL/UTL_cmdline.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace {

// Parses args (after a program name) into a fresh table, with Log.txt in a
// temporary folder; returns what was logged.
class CommandLine : public testing::Test {
protected:
	// Each test has its own fixture object, so the table starts empty; a second call within one
	// test would add to the same table.
	std::string parse(std::vector<const char*> args)
	{
		// The first argument stands for the program name, which the table passes over: with no
		// options given, nothing is stored or logged.
		args.insert(args.begin(), "Zenthra");
		xer.open(dir.path() + "Log.txt");
		EXPECT_EQ(table.init_unix((int)args.size(), args.data()), 0);
		// Closed before the file is read back, so that no text is still held in the stream.
		xer.close();
		return read_file_text(dir.path() + "Log.txt");
	}
	TempDir dir;
	UTL_cmdline table;
};

TEST_F(CommandLine, NoArgumentsLeaveTheTableEmptyAndLogNothing)
{
	EXPECT_EQ(parse({}), "");
	EXPECT_TRUE(table.options.empty());
}

TEST_F(CommandLine, SplitsAtTheFirstEqualsSign)
{
	// Only the first sign divides: "--a=b=c" gives key "--a" and value "b=c". A sign in front
	// leaves an empty key, and one at the end gives the same empty value as no sign at all.
	struct { const char* arg; const char* key; const char* value; } cases[] = {
		{"--no_vbos", "--no_vbos", ""},
		{"--pref:_stream_count=2", "--pref:_stream_count", "2"},
		{"--a=b=c", "--a", "b=c"},
		{"=lonely", "", "lonely"},
		{"-psn_0_12345", "-psn_0_12345", ""},
		{"--empty=", "--empty", ""},
	};
	for (auto& c : cases) {
		// A new table for each case, so that a key left by an earlier case cannot satisfy the
		// check.
		UTL_cmdline t;
		const char* argv[] = {"Zenthra", c.arg};
		xer.open(dir.path() + "Log.txt");
		t.init_unix(2, argv);
		xer.close();
		EXPECT_EQ(t.has_option(c.key), 1) << c.arg;
		EXPECT_EQ(t.get_option(c.key), c.value) << c.arg;
	}
}

// One line each, whatever bytes the key or the value hold.
TEST_F(CommandLine, LogsEachOptionWithItsValue)
{
	// Control bytes are logged as escapes, which keeps an option on one line; an option without a
	// value has no "=" part.
	EXPECT_EQ(parse({"--pref:_stream_count=2", "--fps_test", "--a\nb\x1b=c\rd"}),
		"     '--pref:_stream_count'='2'\n"
		"     '--fps_test'\n"
		"     '--a\\nb\\x1b'='c\\rd'\n");
}

TEST_F(CommandLine, DuplicateWarnsAndTheLastValueWins)
{
	// The key alone decides what a duplicate is: the values here differ, empty and "1". The
	// warning precedes the second option's own line.
	EXPECT_EQ(parse({"--no_vbos", "--no_vbos=1"}),
		"     '--no_vbos'\n"
		"WARNING: command line option --no_vbos=1included twice.\n"
		"     '--no_vbos'='1'\n");
	EXPECT_EQ(table.get_option("--no_vbos"), "1");
}

TEST_F(CommandLine, AbsentAndValuelessOptionsBothGiveEmptyValues)
{
	parse({"--fps_test"});
	EXPECT_EQ(table.has_option("--fps_test"), 1);
	EXPECT_EQ(table.get_option("--fps_test"), "");
	// Keys are compared with case. As an absent key and one without a value both read as "", only
	// has_option tells them apart.
	EXPECT_EQ(table.has_option("--FPS_TEST"), 0);
	EXPECT_EQ(table.has_option("--missing"), 0);
	EXPECT_EQ(table.get_option("--missing"), "");
}

TEST_F(CommandLine, WindowsFormSplitsAtWhiteSpace)
{
	xer.open(dir.path() + "Log.txt");
	// This form has no program name in front. The leading blanks, the tab and the blank at the end
	// produce no empty options, so exactly three are stored.
	table.init_win("  --no_vbos --pref:_proxy_host=cache.local\t-h2=x ");
	xer.close();
	EXPECT_EQ(table.options.size(), 3u);
	EXPECT_EQ(table.get_option("--pref:_proxy_host"), "cache.local");
	EXPECT_EQ(table.get_option("-h2"), "x");
}

// "--help" and "-h" print the usage text and end the program with 0, after
// the options are in Log.txt.
TEST_F(CommandLine, HelpPrintsUsageAndExitsWithZero)
{
	for (const char* opt : {"--help", "-h"}) {
		std::string out = dir.path() + "out.txt";
		// Run in a child because init_unix ends the process here; had it returned, the status
		// would be 99 instead of 0.
		int status = run_in_child(dir.path(), [opt] {
			xer.open("Log.txt");
			const char* argv[] = {"Zenthra", "--no_vbos", opt};
			cmdline.init_unix(3, argv);
			_exit(99);	// not reached
		}, out);
		EXPECT_EQ(status, 0) << opt;
		std::string printed = read_file_text(out);
		// The text already ends in a line break and printing adds another.
		EXPECT_EQ(printed, std::string(UTL_usage_text) + "\n") << opt;
		EXPECT_EQ(read_file_text(dir.path() + "Log.txt"),
			std::string("     '--no_vbos'\n     '") + opt + "'\n");
	}
}

TEST_F(CommandLine, CommandListWinsOverHelpAndExitsWithZero)
{
	std::string out = dir.path() + "out.txt";
	int status = run_in_child(dir.path(), [] {
		xer.open("Log.txt");
		// "--help" comes first and still loses, so the choice cannot be made as each option is
		// met.
		const char* argv[] = {"Zenthra", "--help", "--cmnds=sim/"};
		cmdline.init_unix(3, argv);
		_exit(99);
	}, out);
	EXPECT_EQ(status, 0);
	EXPECT_EQ(read_file_text(out).find("Usage:"), std::string::npos);
}

TEST_F(CommandLine, CommandListPrintsTheTableOrOneLevelOfItsTree)
{
	// Except for "all", the value is a prefix of command names, and what is printed is the rest of
	// the name up to and including its next slash. For sim/operation/none, "sim/" leaves
	// "operation/none", cut to "operation/"; "sim" leaves "/" first; the full name leaves nothing
	// to print.
	const struct {
		const char* arg;
		const char* printed;
	} cases[] = {
		{"--cmnds=all", "sim/operation/none                                 Do nothing at all!\n"},
		{"--cmnds=sim/", "operation/\n"},
		{"--cmnds=", "sim/\n"},
		{"--cmnds=sim/operation/", "none\n"},
		{"--cmnds=sim", "/\n"},
		{"--cmnds=sim/operation/none", ""},
	};
	for (const auto& c : cases) {
		std::string out = dir.path() + "out.txt";
		int status = run_in_child(dir.path(), [&c] {
			xer.open("Log.txt");
			const char* argv[] = {"Zenthra", c.arg};
			cmdline.init_unix(2, argv);
			_exit(99);
		}, out);
		EXPECT_EQ(status, 0) << c.arg;
		EXPECT_EQ(read_file_text(out), c.printed) << c.arg;
	}
}

TEST(UsageText, CoversEveryListedOptionInOrder)
{
	std::string text = UTL_usage_text;
	EXPECT_EQ(text.rfind("Usage: Zenthra [options...]\n\n", 0), 0u);
	EXPECT_NE(text.find("Here is a listof current flags:\n\n"), std::string::npos);
	const char* order[] = {"--help\n-h\n", "--no_sound", "OPTIONS TO DISABLE HARDWARE ACCELERATION",
		"--no_vbos", "--no_fbos", "--no_pbos", "--no_sprites", "--no_pixel_counters",
		"--no_aniso_filtering", "--no_hw_mipmap", "--no_fshaders", "--no_vshaders", "--no_glsl",
		"--no_threaded_ogl", "OPTIONS TO ENABLE INCOMPATIBLE HARDWARE ACCELERATION", "--use_vbos",
		"--use_sprites", "--use_fshaders", "--use_vshaders", "--use_glsl", "--force_run",
		"FRAMERATE TEST", "--fps_test=n", "--require_fps=n"};
	size_t at = 0;
	// Each search starts where the last one hit, so an entry that stands earlier than its
	// predecessor is not found. The assertion stops the loop before a failed search could become
	// the next start.
	for (const char* o : order) {
		size_t found = text.find(o, at);
		ASSERT_NE(found, std::string::npos) << o;
		at = found;
	}
	EXPECT_EQ(text.back(), '\n');
}

// The indented lines that explain one option: those right below its line.
int explanation_lines(const std::string& text, const std::string& option)
{
	// The line breaks on both sides make the option match as a whole line, not as part of a longer
	// one or of a sentence. An absent option gives -1, which is below every "fewest" in the table
	// that uses this.
	size_t at = text.find("\n" + option + "\n");
	if (at == std::string::npos) return -1;
	// The 2 skips both line breaks: for "-h" the explanation starts 4 characters after the match.
	std::istringstream in(text.substr(at + option.size() + 2));
	int n = 0;
	// Counting ends at the first line not indented by four blanks, an empty line included.
	for (std::string line; std::getline(in, line) && line.rfind("    ", 0) == 0;) ++n;
	return n;
}

TEST(UsageText, EachOptionHasTheLinesOfItsOutline)
{
	struct Entry {
		const char* option;
		int fewest, most;
	};
	// "--help" is left out because "-h" follows it directly, which would count as no explanation
	// lines. Equal bounds demand an exact number.
	const Entry entries[] = {
		{"-h", 1, 1},                  {"--no_sound", 1, 1},         {"--no_vbos", 1, 3},
		{"--no_fbos", 1, 3},           {"--no_pbos", 1, 3},          {"--no_sprites", 1, 3},
		{"--no_pixel_counters", 1, 3}, {"--no_aniso_filtering", 1, 3}, {"--no_hw_mipmap", 1, 3},
		{"--no_fshaders", 1, 3},       {"--no_vshaders", 1, 3},      {"--no_glsl", 1, 3},
		{"--no_threaded_ogl", 1, 3},   {"--use_vbos", 1, 1},         {"--use_sprites", 1, 1},
		{"--use_fshaders", 1, 1},      {"--use_vshaders", 1, 1},     {"--use_glsl", 1, 1},
		{"--force_run", 5, 5},         {"--fps_test=n", 7, 7},       {"--require_fps=n", 5, 5},
	};
	for (const Entry& e : entries) {
		int n = explanation_lines(UTL_usage_text, e.option);
		EXPECT_GE(n, e.fewest) << e.option;
		EXPECT_LE(n, e.most) << e.option;
	}
}

}  // namespace
