// Mapped data files: finding files, the standard header (reader and writer
// agree), binary reads and the word and line scanners.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "GenC/hl_globals.h"
#include "OOPS_cpp/xmap.h"
#include "platform/folders.h"
#include "support/alert_capture.h"
#include "support/file_text.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

// Each version list in these tests ends with 0. The same 0 is check_file's answer for a rejected
// header, so 0 cannot serve as a version number.
const int k_listing_versions[] = { 840, 900, 0 };

} // namespace

// ---- finding files ----------------------------------------------------------------

TEST(XmapFinding, MissingFileHasNoMapping)
{
	TempDir dir;
	xmap_class m(dir.path() + "absent.txt");
	EXPECT_EQ(m.mem_begin, nullptr);
	EXPECT_EQ(m.mem_end, nullptr);
}

// An empty file must differ from a missing one. Here mem_begin is set and equals mem_end, while a
// missing file leaves both null, so mem_begin tells whether a file was found and the difference
// tells its length. Checking a header in zero bytes gives 0.
TEST(XmapFinding, EmptyFileIsFoundWithZeroLength)
{
	TempDir dir;
	dir.write("empty.txt", "");
	xmap_class m(dir.path() + "empty.txt");
	ASSERT_NE(m.mem_begin, nullptr);
	EXPECT_EQ(m.mem_end, m.mem_begin);
	EXPECT_EQ(m.mem_cursor, m.mem_begin);
	EXPECT_EQ(m.check_file(10001, k_listing_versions, nullptr, nullptr), 0);
}

TEST(XmapFinding, MapsTheWholeFile)
{
	TempDir dir;
	// The length 7 is needed because the data holds a NUL. Built from the bare literal, the string
	// would stop at "abc" and the test would no longer show that mapping goes past a NUL.
	dir.write("data.bin", std::string("abc\0def", 7));
	xmap_class m(dir.path() + "data.bin");
	ASSERT_NE(m.mem_begin, nullptr);
	EXPECT_EQ(std::string(m.mem_begin, m.mem_end), std::string("abc\0def", 7));
}

TEST(XmapFinding, FileOfTwoGigabytesOrMoreKeepsItsTrueSize)
{
	TempDir dir;
	// The size is 2147483651, four more than the largest signed 32-bit value, so a length held in
	// an int on the way would come out wrong.
	const off_t size = (off_t(2) << 30) + 3; // sparse: no disk space used
	dir.write("huge.bin", "");
	// Extending a file with truncate makes the added bytes read as zero, which is why the last
	// byte is expected to be 0 below.
	ASSERT_EQ(truncate((dir.path() + "huge.bin").c_str(), size), 0);
	xmap_class m(dir.path() + "huge.bin");
	ASSERT_NE(m.mem_begin, nullptr);
	EXPECT_EQ((long long)(m.mem_end - m.mem_begin), (long long)size);
	// Reading the last byte shows that the mapping really reaches that far, which the pointer
	// difference alone would not.
	EXPECT_EQ(m.mem_end[-1], 0);
}

TEST(XmapFinding, FolderOrFifoIsNotFound)
{
	TempDir dir;
	dir.mkdirs("folder");
	// Nothing opens this fifo for writing, so a plain blocking open for reading would hang the
	// test instead of failing it.
	ASSERT_EQ(mkfifo((dir.path() + "fifo").c_str(), 0600), 0);
	xmap_class folder(dir.path() + "folder");
	EXPECT_EQ(folder.mem_begin, nullptr);
	xmap_class fifo(dir.path() + "fifo"); // must not wait for a writer
	EXPECT_EQ(fifo.mem_begin, nullptr);
}

TEST(XmapFinding, RetryDropsTheOldMappingAndMapsTheNewFile)
{
	TempDir dir;
	dir.write("one.txt", "one");
	dir.write("two.txt", "second");
	xmap_class m(dir.path() + "one.txt");
	// The two files differ in length, 3 and 6 bytes, so an end pointer left over from the first
	// would show in the comparison.
	ASSERT_NE(m.retry(dir.path() + "two.txt"), nullptr);
	EXPECT_EQ(std::string(m.mem_begin, m.mem_end), "second");
	// A failed retry still gives up the earlier mapping: the object ends with no file, not with
	// two.txt.
	EXPECT_EQ(m.retry(dir.path() + "three.txt"), nullptr);
	EXPECT_EQ(m.mem_begin, nullptr);
}

TEST(XmapFinding, LetterCaseIsCorrectedWhenTheFileSystemIsCaseSensitive)
{
	TempDir dir;
	// Both the folder and the file name differ in case from the path asked for, so correcting the
	// last part alone would not find the file.
	dir.write("Sub/Data.TXT", "x");
	int saved = g_case_sensitive;
	g_case_sensitive = 1;
	xmap_class m(dir.path() + "sub/data.txt");
	// The look-up happens in the constructor, so the global can be put back at once, before the
	// check and before other tests see it.
	g_case_sensitive = saved;
	EXPECT_NE(m.mem_begin, nullptr);
}

TEST(XmapFinding, BackslashOrColonInThePathIsFatal)
{
	// While this object lives, a fatal alert is recorded and thrown as fatal_alert, so the test
	// goes on after each one.
	AlertCapture alerts;
	xmap_class m;
	// Neither file exists, yet the expected outcome is an alert and not a null result: the path's
	// form counts before its absence does.
	EXPECT_THROW(m.retry("a\\b.txt"), fatal_alert);
	EXPECT_THROW(m.retry("a:b.txt"), fatal_alert);
	ASSERT_EQ(alerts.alerts.size(), 2u);
	EXPECT_EQ(alerts.alerts[0].s2, "I got a bad dirchar! I only want '/'!");
	// The reported line is compared with a fixed number, so the alert must go on giving 128 even
	// when code around it moves.
	EXPECT_EQ(alerts.alerts[0].line, 128);
}

// A standard folder the system gave is its own path, whatever it holds:
// only what follows it must use '/' alone.
TEST(XmapFinding, BelowAStandardFolderOnlyWhatFollowsItIsChecked)
{
	TempDir dir;
	const std::string given = dir.path() + "a:b\\c/";
	// The variable must be set before the folder is asked for below. The folder name holds both
	// forbidden characters, a colon and one backslash.
	ScopedEnv desktop("XDG_DESKTOP_DIR", given.c_str());
	dir.write("a:b\\c/x.txt", "x");
	std::string folder;
	ASSERT_TRUE(PLT_desktop_folder(folder));
	// This guards the cases that follow: if the platform gave some other folder, the path would
	// count as an ordinary one and the first case would fail for an unrelated reason.
	ASSERT_EQ(folder, given);
	// This file exists beside the folder, and its path matches the folder's up to the closing
	// slash. A comparison that ignored the slash would take it as lying below the folder.
	dir.write("a:b\\c.txt", "x");
	const struct {
		std::string path;
		bool maps;
	} cases[] = {
	    {given + "x.txt", true},
	    {given + "y:z.txt", false},
	    {given + "y\\z.txt", false},
	    {dir.path() + "a:b\\c.txt", false}, // not below it
	};
	for (const auto& c : cases) {
		// A fresh capture for each case keeps the counts apart, so size 1 means one alert from
		// this path.
		AlertCapture alerts;
		xmap_class m;
		if (c.maps) {
			EXPECT_NE(m.retry(c.path), nullptr) << c.path;
			EXPECT_TRUE(alerts.alerts.empty()) << c.path;
		} else {
			EXPECT_THROW(m.retry(c.path), fatal_alert) << c.path;
			ASSERT_EQ(alerts.alerts.size(), 1u) << c.path;
			EXPECT_EQ(alerts.alerts[0].s2, "I got a bad dirchar! I only want '/'!");
		}
	}
}

TEST(XmapFinding, PathHoldingThePrefixIsFatal)
{
	AlertCapture alerts;
	// app_path is shared by the whole program. EXPECT_THROW catches the exception inside the test,
	// so the line that restores the value is reached.
	std::string saved = app_path;
	app_path = "/opt/orvalen/";
	xmap_class m;
	EXPECT_THROW(m.retry("/opt/orvalen/x.txt"), fatal_alert);
	app_path = saved;
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s1, "retry: We are getting a file string that is not Orvalen relative!");
	EXPECT_EQ(alerts.alerts[0].file, "DOvuvod/OOPS_cpp/xmap");
}

// ---- text header ---------------------------------------------------------------------

struct TextHeaderCase {
	// The name becomes part of the test's name, so it must be unique within its table and use only
	// letters, digits and underscores.
	const char* name;
	std::string file;
	const char* keyword;
	int version;          // expected result
	std::string at;       // what the cursor stands on afterwards ("" = end)
};

// GoogleTest finds this by argument type and prints the case name in its messages. Without it a
// case would be shown as raw bytes.
static void PrintTo(const TextHeaderCase& c, std::ostream* os) { *os << c.name; }


class XmapTextHeader : public ::testing::TestWithParam<TextHeaderCase> {};

TEST_P(XmapTextHeader, ChecksVersionAndKeyword)
{
	const TextHeaderCase& c = GetParam();
	TempDir dir;
	dir.write("f.txt", c.file);
	xmap_class m(dir.path() + "f.txt");
	ASSERT_NE(m.mem_begin, nullptr);
	EXPECT_EQ(m.check_file(10001, k_listing_versions, c.keyword, nullptr), c.version);
	// The cursor is compared only for accepted headers. In the rejected rows the empty text is a
	// filler and says nothing about where the cursor stops.
	if (c.version) {
		EXPECT_EQ(std::string(m.mem_cursor, m.mem_end), c.at);
	}
}

// An accepted header leaves the cursor at the start of the line after the keyword, or after the
// version line when no keyword is asked for. In "crlf" that is "DIR x\r\n", with the body's own
// line ends untouched. "longer_keyword" shows that INSTALLERS does not pass for INSTALLER. Take
// care with the mark rows: a hex escape runs on through every hex digit, so "\xBFI" ends before
// the I, but an A there would be swallowed into the escape.
INSTANTIATE_TEST_SUITE_P(Cases, XmapTextHeader, ::testing::Values(
	TextHeaderCase{ "plain",           "I\n900 version\nINSTALLER\nDIR x\n",         "INSTALLER", 900, "DIR x\n" },
	TextHeaderCase{ "crlf",            "I\r\n900 version\r\nINSTALLER\r\nDIR x\r\n", "INSTALLER", 900, "DIR x\r\n" },
	TextHeaderCase{ "blank_line",      "I\n900 version\n\nINSTALLER\nDIR x\n",       "INSTALLER", 900, "DIR x\n" },
	TextHeaderCase{ "letter_A",        "A\n900 version\nINSTALLER\nDIR x\n",         "INSTALLER", 900, "DIR x\n" },
	TextHeaderCase{ "older_version",   "I\n840 version\nINSTALLER\nDIR x\n",         "INSTALLER", 840, "DIR x\n" },
	TextHeaderCase{ "plus_sign",       "I\n +900 version\nINSTALLER\nDIR x\n",       "INSTALLER", 900, "DIR x\n" },
	TextHeaderCase{ "no_keyword",      "I\n900 version\nDIR x\n",                    nullptr,     900, "DIR x\n" },
	TextHeaderCase{ "keyword_at_end",  "I\n900 version\nINSTALLER",                  "INSTALLER", 900, "" },
	TextHeaderCase{ "no_blank",        "I\n900version\nINSTALLER\n",                 "INSTALLER", 0,   "" },
	TextHeaderCase{ "negative",        "I\n-900 version\nINSTALLER\n",               "INSTALLER", 0,   "" },
	TextHeaderCase{ "unknown_version", "I\n901 version\nINSTALLER\n",                "INSTALLER", 0,   "" },
	TextHeaderCase{ "bad_letter",      "X\n900 version\nINSTALLER\n",                "INSTALLER", 0,   "" },
	TextHeaderCase{ "wrong_keyword",   "I\n900 version\nSERVERS\n",                  "INSTALLER", 0,   "" },
	TextHeaderCase{ "longer_keyword",  "I\n900 version\nINSTALLERS\n",               "INSTALLER", 0,   "" },
	TextHeaderCase{ "letter_only",     "I",                                          nullptr,     0,   "" },
	TextHeaderCase{ "byte_order_mark", "\xEF\xBB\xBFI\n900 version\nINSTALLER\nDIR x\n", "INSTALLER", 900, "DIR x\n" },
	TextHeaderCase{ "mark_only",       "\xEF\xBB\xBF",                                nullptr,     0,   "" },
	TextHeaderCase{ "half_a_mark",     "\xEF\xBBI\n900 version\nINSTALLER\n",       "INSTALLER", 0,   "" },
	// A mark with one byte wrong is no mark: the header behind it is not read.
	TextHeaderCase{ "mark_first_byte_wrong",  "\xEE\xBB\xBFI\n900 version\nINSTALLER\n", "INSTALLER", 0, "" },
	TextHeaderCase{ "mark_second_byte_wrong", "\xEF\xBA\xBFI\n900 version\nINSTALLER\n", "INSTALLER", 0, "" },
	TextHeaderCase{ "mark_third_byte_wrong",  "\xEF\xBB\xBEI\n900 version\nINSTALLER\n", "INSTALLER", 0, "" }),
	[](const ::testing::TestParamInfo<TextHeaderCase>& i) { return std::string(i.param.name); });

// A text that stops where its first letter should be: nothing, or the byte
// order mark or its first bytes only.
TEST(XmapTextStart, EndsBeforeTheStartOnlyWithinTheMark)
{
	// The answer is true while the text could still grow into a mark. "\xEF\xBB" could, but
	// "\xEF\xBA" is already ruled out by its second byte, and a complete mark followed by a NUL
	// has its first character.
	const struct {
		std::string text;
		bool ends_before;
	} cases[] = {
		{ "", true },
		{ "\xEF", true },
		{ "\xEF\xBB", true },
		{ "\xEF\xBB\xBF", true },
		{ "\xEF\xBB\xBFI", false },
		{ "\xEF\xBB\xBE", false },
		{ "\xEF\xBA", false },
		{ "\xBB", false },
		{ "\xEE\xBB\xBF", false },
		{ "I", false },
		{ std::string(1, '\0'), false },
		{ std::string("\xEF\xBB\xBF\0", 4), false },
	};
	for (const auto& c : cases) {
		// The end is passed as a pointer, so a NUL counts as a character like others, and the
		// empty string gives two equal pointers.
		const char* p = c.text.data();
		EXPECT_EQ(xmap_text_ends_before_start(p, p + c.text.size()), c.ends_before) << ::testing::PrintToString(c.text);
	}
}

TEST(XmapTextHeaderKeyword, MismatchLeavesTheCursorBeforeTheWord)
{
	TempDir dir;
	// The two blanks before the word are there on purpose: the cursor is expected at SERVERSX, so
	// blanks are passed even when the word is then refused and left unread.
	dir.write("s.txt", "I\n820 version\n  SERVERSX\n");
	xmap_class m(dir.path() + "s.txt");
	const int versions[] = { 820, 0 };
	EXPECT_EQ(m.check_file(10001, versions, "SERVERS", nullptr), 0);
	EXPECT_EQ(std::string(m.mem_cursor, m.mem_end), "SERVERSX\n");
}

TEST(XmapTextHeaderRest, RestOfTheVersionLineIsReturned)
{
	TempDir dir;
	// Of this line, the number and the blank after it are dropped, the two trailing blanks are
	// kept, and the line end is consumed without appearing in the result.
	dir.write("r.txt", "I\n9001 version (c) maker  \nbody");
	xmap_class m(dir.path() + "r.txt");
	const int versions[] = { 9001, 0 };
	std::string rest;
	EXPECT_EQ(m.check_file(10001, versions, nullptr, &rest), 9001);
	EXPECT_EQ(rest, "version (c) maker  ");
	EXPECT_EQ(std::string(m.mem_cursor, m.mem_end), "body");
}

TEST(XmapHeaderKind, UnknownKindIsFatal)
{
	AlertCapture alerts;
	TempDir dir;
	// The header is a good one for kind 10001, so the kind is the only thing left to object to.
	dir.write("f.txt", "I\n900 version\n");
	xmap_class m(dir.path() + "f.txt");
	EXPECT_THROW(m.check_file(10002, k_listing_versions, nullptr, nullptr), fatal_alert);
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s1, "Bad check_file type!");
}

// ---- binary header and reads ------------------------------------------------------------

struct BinaryHeaderCase {
	const char* name;
	std::string bytes;
	int version;
	// Looked at only when the version is not 0; in rejected rows it is a filler.
	int big_endian;
};

static void PrintTo(const BinaryHeaderCase& c, std::ostream* os) { *os << c.name; }


class XmapBinaryHeader : public ::testing::TestWithParam<BinaryHeaderCase> {};

TEST_P(XmapBinaryHeader, ReadsFormLetterAndVersion)
{
	const BinaryHeaderCase& c = GetParam();
	TempDir dir;
	dir.write("f.bin", c.bytes);
	xmap_class m(dir.path() + "f.bin");
	EXPECT_EQ(m.check_file(10000, k_listing_versions, nullptr, nullptr), c.version);
	if (c.version) {
		EXPECT_EQ(m.big_endian, c.big_endian);
		// Five bytes are consumed: the form letter and a four-byte version.
		EXPECT_EQ(m.mem_cursor, m.mem_begin + 5);
	}
}

// 900 is 0x384, so the letter a goes with the bytes 00 00 03 84 and the letter i with 84 03 00 00.
// Changing 84 to 85 gives 901, which is not in the list. The lengths are spelled out because the
// data holds NULs.
INSTANTIATE_TEST_SUITE_P(Cases, XmapBinaryHeader, ::testing::Values(
	BinaryHeaderCase{ "big_endian",    std::string("a\x00\x00\x03\x84", 5), 900, 1 },
	BinaryHeaderCase{ "little_endian", std::string("i\x84\x03\x00\x00", 5), 900, 0 },
	BinaryHeaderCase{ "short",         std::string("i\x84", 2),             0,   0 },
	BinaryHeaderCase{ "bad_letter",    std::string("x\x84\x03\x00\x00", 5), 0,   0 },
	BinaryHeaderCase{ "unknown",       std::string("i\x85\x03\x00\x00", 5), 0,   0 },
	// A byte order mark belongs to text: binary data is never read past one.
	BinaryHeaderCase{ "after_a_text_mark", std::string("\xEF\xBB\xBFi\x84\x03\x00\x00", 8), 0, 0 }),
	[](const ::testing::TestParamInfo<BinaryHeaderCase>& i) { return std::string(i.param.name); });

TEST(XmapReadNRev, BigEndianReversesWholeWordsOnly)
{
	TempDir dir;
	dir.write("f.bin", std::string("a\x00\x00\x03\x84" "\x01\x02\x03\x04\x05\x06", 11));
	xmap_class m(dir.path() + "f.bin");
	// The header check has to come first: it learns the byte order from the letter a and moves the
	// cursor to the six data bytes.
	ASSERT_EQ(m.check_file(10000, k_listing_versions, nullptr, nullptr), 900);
	unsigned char out[6] = {};
	m.read_n_rev(out, 6);
	// The first four bytes, 01 02 03 04, form a whole word and are reversed. The two left over do
	// not fill a word and keep their file order.
	const unsigned char want[6] = { 4, 3, 2, 1, 5, 6 };
	EXPECT_EQ(0, memcmp(out, want, 6));
	EXPECT_EQ(m.mem_cursor, m.mem_end);
}

TEST(XmapReadNRev, ReadingPastTheEndIsFatalAndCopiesNothing)
{
	AlertCapture alerts;
	TempDir dir;
	dir.write("f.bin", "abc");
	xmap_class m(dir.path() + "f.bin");
	char out[8] = {};
	// Four bytes are asked for and three are there. The read is refused as a whole; a partial copy
	// would have put 'a' in out[0].
	EXPECT_THROW(m.read_n_rev(out, 4), fatal_alert);
	EXPECT_EQ(out[0], 0);
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s1, "Invalid read_n_rev read!");
}

// ---- scanners ------------------------------------------------------------------------------

struct ScanCase {
	const char* name;
	std::string text;
	std::string word;   // what the scanner yields
	std::string rest;   // from the cursor to the end afterwards
};

static void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }


// The two scanners get a fixture class each because GoogleTest ties a table of cases to a suite
// name; with one class, each scanner would run the other's rows too.
class XmapScanSpace : public ::testing::TestWithParam<ScanCase> {};
class XmapScanEoln : public ::testing::TestWithParam<ScanCase> {};

static void scan(const ScanCase& c, bool line)
{
	TempDir dir;
	dir.write("s.txt", c.text);
	xmap_class m(dir.path() + "s.txt");
	ASSERT_NE(m.mem_begin, nullptr);
	// Starting from "old" shows that the scanner replaces the string. In the rows that expect an
	// empty word, a scanner that left its output alone would fail.
	std::string out = "old";
	if (line) m.TXT_str_scan_eoln(&out);
	else m.TXT_str_scan_space(&out);
	EXPECT_EQ(out, c.word);
	EXPECT_EQ(std::string(m.mem_cursor, m.mem_end), c.rest);
}

TEST_P(XmapScanSpace, TakesOneWord) { scan(GetParam(), false); }
TEST_P(XmapScanEoln, TakesTheLine) { scan(GetParam(), true); }

// The word scanner skips blanks and tabs, takes characters up to a blank, a line end or a NUL, and
// leaves the cursor on that stopping character. It does not cross a line end to find a word:
// "\nabc" yields nothing and the cursor stays put.
INSTANTIATE_TEST_SUITE_P(Cases, XmapScanSpace, ::testing::Values(
	ScanCase{ "leading_blanks", "  abc\tdef",  "abc",  "\tdef" },
	ScanCase{ "at_line_end",    "\nabc",       "",     "\nabc" },
	ScanCase{ "to_the_end",     "abc",         "abc",  "" },
	ScanCase{ "nul_ends",       std::string("ab\0cd", 5), "ab", std::string("\0cd", 3) },
	ScanCase{ "cr_ends",        "ab\r\n",      "ab",   "\r\n" },
	ScanCase{ "only_blanks",    " \t ",        "",     "" }),
	[](const ::testing::TestParamInfo<ScanCase>& i) { return std::string(i.param.name); });

// The line scanner, unlike the word scanner, moves past what stopped it. In the first row it drops
// the leading blanks, keeps the one after "def", then passes both line ends and the next line's
// indentation to stop at x. Empty lines that follow are therefore never returned as lines of their
// own.
INSTANTIATE_TEST_SUITE_P(Cases, XmapScanEoln, ::testing::Values(
	ScanCase{ "crlf_and_blank_lines", "  abc def \r\n\r\n  x", "abc def ", "x" },
	ScanCase{ "lf",                   "one two\nthree",        "one two",  "three" },
	ScanCase{ "to_the_end",           "last line",             "last line", "" },
	ScanCase{ "empty_line",           "\n\nnext",              "",         "next" },
	ScanCase{ "nul_ends",             std::string("a b\0\0c", 6), "a b",   "c" }),
	[](const ::testing::TestParamInfo<ScanCase>& i) { return std::string(i.param.name); });

TEST(XmapScanners, NullOutputMovesTheCursorAlike)
{
	TempDir dir;
	dir.write("s.txt", "DIR a/b\nFILE x\n");
	xmap_class m(dir.path() + "s.txt");
	// Passing null is the way to skip a word or the rest of a line without keeping it.
	m.TXT_str_scan_space(nullptr);
	EXPECT_EQ(std::string(m.mem_cursor, m.mem_end), " a/b\nFILE x\n");
	m.TXT_str_scan_eoln(nullptr);
	EXPECT_EQ(std::string(m.mem_cursor, m.mem_end), "FILE x\n");
}

// ---- writer ----------------------------------------------------------------------------------

TEST(OufOpen, WritesTheTextHeaderAndLowerCasesTheEnding)
{
	TempDir dir;
	dir.mkdirs("Prefs");
	ASSERT_EQ(ouf_open(dir.path() + "Prefs/A.PRF", 10001, 9001, "no-copyright-string"), 1);
	ouf << "_stream_count 4\n";
	// The stream must be closed before the file is read back, or buffered text could be absent. It
	// is also a shared global, so the next ouf_open needs it free.
	ouf.close();
	EXPECT_EQ(read_file_text(dir.path() + "Prefs/A.prf"), "I\n9001 version\n_stream_count 4\n");
}

TEST(OufOpen, NoticeFollowsTheVersionWordDirectly)
{
	TempDir dir;
	// The notice brings its own leading blank, since the writer puts none between it and the word
	// "version".
	ASSERT_EQ(ouf_open(dir.path() + "n.txt", 10001, -5, " by maker"), 1);
	ouf.close();
	EXPECT_EQ(read_file_text(dir.path() + "n.txt"), "I\n-5 version by maker\n");
}

TEST(OufOpen, CreatesAMissingFolderOnTheSecondAttempt)
{
	TempDir dir;
	// Prefs has not been made here, so the first attempt inside ouf_open cannot succeed. The
	// caller makes one call and sees only the final 1.
	ASSERT_EQ(ouf_open(dir.path() + "Prefs/A.PRF", 10001, 9001, "no-copyright-string"), 1);
	ouf.close();
	EXPECT_EQ(read_file_text(dir.path() + "Prefs/A.prf"), "I\n9001 version\n");
}

TEST(OufOpen, BinaryHeaderIsLittleEndian)
{
	TempDir dir;
	ASSERT_EQ(ouf_open(dir.path() + "b.dat", 10000, 900, "no-copyright-string"), 1);
	ouf.close();
	// These are the same five bytes as the reader's "little_endian" row, 900 being 0x384 with its
	// low byte first.
	EXPECT_EQ(read_file_text(dir.path() + "b.dat"), std::string("i\x84\x03\x00\x00", 5));
}

TEST(OufOpen, UnwritableFileIsANoticeAndZero)
{
	AlertCapture alerts;
	TempDir dir;
	// Two nested folders are absent here, against one in the test above, and that is enough for
	// the open to fail. The alert is of type 1 and does not throw, so the call returns 0 to its
	// caller.
	EXPECT_EQ(ouf_open(dir.path() + "a/b/c.txt", 10001, 1, "no-copyright-string"), 0);
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].type, 1);
	EXPECT_EQ(alerts.alerts[0].s2, dir.path() + "a/b/c.txt");
	EXPECT_EQ(alerts.alerts[0].line, 1064);
}

TEST(OufOpen, UnknownKindIsFatal)
{
	AlertCapture alerts;
	EXPECT_THROW(ouf_open("x.txt", 3, 1, ""), fatal_alert);
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s1, "Bad ouf_open type!");
}

// What the writer starts, the reader accepts.
TEST(HeaderRoundTrip, ReaderAcceptsWhatTheWriterWrote)
{
	TempDir dir;
	const int versions[] = { 820, 0 };
	ASSERT_EQ(ouf_open(dir.path() + "serverlist.txt", 10001, 820, "no-copyright-string"), 1);
	// The writer supplies only the letter and version lines. The keyword line belongs to the body
	// and must be written first for the reader to find it.
	ouf << "SERVERS\nBETA Zenthra 9\n";
	ouf.close();
	xmap_class m(dir.path() + "serverlist.txt");
	EXPECT_EQ(m.check_file(10001, versions, "SERVERS", nullptr), 820);
	EXPECT_EQ(std::string(m.mem_cursor, m.mem_end), "BETA Zenthra 9\n");

	ASSERT_EQ(ouf_open(dir.path() + "b.dat", 10000, 820, "no-copyright-string"), 1);
	ouf.close();
	// The same object is used again, so retry must also reset the cursor for the next header check
	// to start at the first byte.
	EXPECT_EQ(m.retry(dir.path() + "b.dat") != nullptr, true);
	EXPECT_EQ(m.check_file(10000, versions, nullptr, nullptr), 820);
	EXPECT_EQ(m.big_endian, 0);
}

TEST(IoFileOpen, ReadModeChecksTheHeader)
{
	TempDir dir;
	dir.write("p.txt", "I\n9001 version\nbody\n");
	int versions[] = { 9001, 0 };
	int other[] = { 9002, 0 };
	xmap_class m;
	EXPECT_EQ(m.io_file_open(0, dir.path() + "p.txt", versions, 10001), 1);
	// The file is the one just accepted, so this 0 comes from the version list alone.
	EXPECT_EQ(m.io_file_open(0, dir.path() + "p.txt", other, 10001), 0);
	EXPECT_EQ(m.io_file_open(0, dir.path() + "none.txt", versions, 10001), 0);
	// File and versions are good here, leaving the mode 7 as the reason for 0.
	EXPECT_EQ(m.io_file_open(7, dir.path() + "p.txt", versions, 10001), 0);
}

TEST(XmapXerLine, LogsTheCursorsLineNumberAndText)
{
	TempDir dir;
	dir.write("t.txt", "first\r\nsecond line\r\nthird");
	xmap_class m(dir.path() + "t.txt");
	m.TXT_str_scan_eoln(nullptr);
	m.TXT_str_scan_space(nullptr);

	std::string log = dir.path() + "log.txt";
	xer.open(log);
	m.TXT_xer_line();
	xer.close();
	EXPECT_EQ(read_file_text(log), "2 \"second line\"\n");
}
