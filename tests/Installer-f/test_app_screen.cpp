// The installer screen's logic: server list, mirror picks, stream reset,
// destination rules, progress figures and texts.

#include "GenC/hl_globals.h"
#include "GenH/hl_types.h"
#include "Installer-f/ins_screen.h"
#include "Installer-f/utils.h"
#include "OOPS_cpp/http.h"
#include "OOPS_cpp/oglp.h"
#include "platform/disk_space.h"
#include "platform/fs.h"
#include "support/engine_globals.h"
#include "support/file_text.h"
#include "support/quirk_server.h"
#include "support/read_only_mount.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

struct ServerListTest : ::testing::Test {
	TempDir tmp;
	void SetUp() override { reset_engine_globals(); }
	int read(const std::string& text)
	{
		tmp.write("serverlist.txt", text);
		return read_server_list(tmp.path() + "serverlist.txt");
	}
};

const std::string head = "A\n820 version\nSERVERS\n\n";
// A list is taken only when its end mark was read.
const std::string end_mark = "ENDOFLIST\n";
// A UTF-8 byte order mark, as Windows editors write it first.
const std::string bom = "\xEF\xBB\xBF";

std::string mirror(const std::string& host, const std::string& path, const std::string& desc)
{
	return "SERVER " + host + "\n" + path + "\n" + desc + "\n";
}

} // namespace

TEST_F(ServerListTest, GoodListFillsTheMirrorTable)
{
	ASSERT_EQ(read(head + "FINAL Full 9\nBETA Zen 9 b2\n\n" + mirror("m1.example", "/releases/", "First mirror") +
	               "\n\n  " + mirror("m2.example", "/r/", "Second  one ") + "ENDOFLIST\n"),
	          1);
	EXPECT_EQ(install_name, "Zen 9 b2");
	ASSERT_EQ(stg.num_servers, 2);
	EXPECT_EQ(server_name[0], "m1.example");
	EXPECT_EQ(server_path[0], "/releases/Zen 9 b2/");
	EXPECT_EQ(server_desc[0], "First mirror");
	EXPECT_EQ(server_path[1], "/r/Zen 9 b2/");
	EXPECT_EQ(server_desc[1], "Second  one ");
	EXPECT_GE(stg.server_index, 0);
	EXPECT_LE(stg.server_index, 1);
}

// Only a file whose first line is the header's "A" or "I" is a server list;
// one of them with a version or keyword the installer does not know is a
// newer format. Anything else (a portal's page) is no server list at all,
// fetched again. A file that ends before the first letter (empty, a byte
// order mark or part of one) was cut by the close. None changes anything.
TEST_F(ServerListTest, HeadersThatAreNotAcceptedChangeNothing)
{
	const std::string items = "BETA R\n" + mirror("h", "/p/", "d");
	struct {
		const char* name;
		std::string text;
		server_list_verdict verdict;
	} cases[] = {
	    {"no file marker", "X\n820 version\nSERVERS\n" + items, server_list_not_a_list},
	    {"a web page", "<!DOCTYPE html>\n<html><body>Sign in to use the network</body></html>\n",
	     server_list_not_a_list},
	    {"a web page naming the keyword", "<html>\nA\n820 version\nSERVERS\n" + items, server_list_not_a_list},
	    {"a word starting with A", "Access denied\n820 version\nSERVERS\n" + items, server_list_not_a_list},
	    {"a blank line first", "\nA\n820 version\nSERVERS\n" + items, server_list_not_a_list},
	    {"empty file", "", server_list_cut},
	    {"newer format", "A\n830 version\nSERVERS\n" + items, server_list_newer},
	    {"newer format, I and CR LF", "I\r\n830 version\r\nSERVERS\r\n" + items, server_list_newer},
	    {"newer format, CR alone", "I\r830 version\rSERVERS\r" + items, server_list_newer},
	    {"newer format, NUL after the letter", std::string("A\0" "830 version\nSERVERS\n", 22) + items,
	     server_list_newer},
	    {"a word starting with A, CR alone", "Access denied\r820 version\rSERVERS\r" + items, server_list_not_a_list},
	    {"no version", "A\n", server_list_cut},
	    {"other keyword", "A\n820 version\nSERVERSIDE\n" + items, server_list_newer},
	    {"a BOM, then a web page", bom + "<html><body>Sign in</body></html>\n", server_list_not_a_list},
	    {"half a BOM", bom.substr(0, 2) + "A\n820 version\nSERVERS\n" + items + end_mark, server_list_not_a_list},
	    // Each of the mark's three bytes counts: one wrong, the list behind it is no list.
	    {"a BOM, its first byte wrong", "\xEE" + bom.substr(1) + "A\n820 version\nSERVERS\n" + items + end_mark,
	     server_list_not_a_list},
	    {"a BOM, its second byte wrong", bom.substr(0, 1) + "\xBA" + bom.substr(2) + "A\n820 version\nSERVERS\n" +
	                                         items + end_mark,
	     server_list_not_a_list},
	    {"a BOM, its third byte wrong", bom.substr(0, 2) + "\xBE" + "A\n820 version\nSERVERS\n" + items + end_mark,
	     server_list_not_a_list},
	    {"a BOM alone", bom, server_list_cut},
	    {"two bytes of a BOM alone", bom.substr(0, 2), server_list_cut},
	    {"one byte of a BOM alone", bom.substr(0, 1), server_list_cut},
	    {"a byte that starts no BOM alone", "\xBB", server_list_not_a_list},
	    {"a BOM, then a NUL", bom + std::string(1, '\0'), server_list_not_a_list},
	    {"two BOMs", bom + bom + "A\n820 version\nSERVERS\n" + items + end_mark, server_list_not_a_list},
	    {"a BOM, newer format", bom + "A\n830 version\nSERVERS\n" + items, server_list_newer},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(read(c.text), c.verdict);
		EXPECT_EQ(stg.num_servers, -1);
		EXPECT_EQ(server_name[0], "");
		EXPECT_EQ(install_name, no_install_name);
	}
	EXPECT_EQ(read_server_list(tmp.path() + "missing.txt"), server_list_not_a_list);
	// Blanks after the marker still make the header's first line.
	EXPECT_EQ(read("A \t\r\n820 version\nSERVERS\n" + items + end_mark), server_list_read);
}

// The list reader ends a line at NUL, CR or LF, and the header's first line
// ends there too: the same list saved with any of them, or a mix, reads alike,
// with a byte order mark first or without. An empty "BETA" names nothing: the
// name stays. The end mark as the file's last bytes ends the list.
TEST_F(ServerListTest, TheSameListReadsAlikeWithAnyLineEnds)
{
	const struct {
		const char* what;
		std::string list; // its line ends as LF
		std::string name;
		std::vector<std::string> mirrors; // host, path, label
	} lists[] = {
	    {"two mirrors, an empty BETA last",
	     "I \t\n820 version\nSERVERS\n\nFINAL Full 9\nBETA Zen 9 b2\n\n" +
	         mirror("m1.example", "/releases/", "First mirror") + "\n  " + mirror("m2.example", "/r/", "Second  one ") +
	         "BETA\nENDOFLIST",
	     "Zen 9 b2",
	     {"m1.example", "/releases/Zen 9 b2/", "First mirror", "m2.example", "/r/Zen 9 b2/", "Second  one "}},
	    {"a BOM first",
	     bom + "I\n820 version\nSERVERS\n\nBETA R\n" + mirror("m.example", "/releases/", "Mirror") + end_mark,
	     "R",
	     {"m.example", "/releases/R/", "Mirror"}},
	    {"a BOM first, blanks after the letter",
	     bom + "A \t\n820 version\nSERVERS\n" + mirror("m.example", "/p/", "d") + end_mark,
	     no_install_name,
	     {"m.example", "/p/Not Yet Scanned/", "d"}},
	    {"found by fuzz_serverlist",
	     "A\n820 version\nSERVERS\n" + mirror("early", "/p/", "before BETA") + "SERVERSIDE x\nBETA R\nENDOFLIST\n" +
	         mirror("late", "/p/", "after"),
	     "R",
	     {"early", "/p/Not Yet Scanned/", "before BETA"}},
	};
	const struct {
		const char* what;
		std::vector<std::string> ends; // taken in turn for each line end
	} forms[] = {
	    {"LF", {"\n"}},
	    {"CR LF", {"\r\n"}},
	    {"CR alone", {"\r"}},
	    {"NUL", {std::string(1, '\0')}},
	    {"mixed", {"\r", "\n", "\r\n", std::string(1, '\0'), "\n\r"}},
	};
	for (const auto& l : lists)
		for (const auto& f : forms) {
			SCOPED_TRACE(std::string(l.what) + ", " + f.what);
			std::string text = with_line_ends(l.list, f.ends);
			reset_engine_globals();
			EXPECT_EQ(read(text), server_list_read);
			EXPECT_EQ(install_name, l.name);
			EXPECT_EQ(stg.num_servers * 3, (int)l.mirrors.size());
			for (int i = 0; i < stg.num_servers && 3 * i < (int)l.mirrors.size(); ++i) {
				EXPECT_EQ(server_name[i], l.mirrors[3 * i]);
				EXPECT_EQ(server_path[i], l.mirrors[3 * i + 1]);
				EXPECT_EQ(server_desc[i], l.mirrors[3 * i + 2]);
			}
		}
}

// A "BETA" whose value is empty (a line end, blanks or a NUL after it)
// names nothing: the release name stays as it was, and so do the paths of
// the mirrors after it.
TEST_F(ServerListTest, AnEmptyBetaKeepsTheName)
{
	const struct {
		const char* what;
		std::string items;
		std::string name;
	} cases[] = {
	    {"alone", "BETA\n", no_install_name},
	    {"after a name", "BETA R\nBETA\n", "R"},
	    {"blanks only, CR", "BETA R\nBETA \t \r", "R"},
	    {"NUL", std::string("BETA R\nBETA\0", 12), "R"},
	    {"a later name", "BETA R\nBETA S\n", "S"},
	    {"a word that starts as BETA", "BETA R\nBETAX Y\n", "R"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		reset_engine_globals();
		ASSERT_EQ(read(head + c.items + mirror("m.example", "/releases/", "d") + end_mark), server_list_read);
		EXPECT_EQ(install_name, c.name);
		ASSERT_EQ(stg.num_servers, 1);
		EXPECT_EQ(server_path[0], "/releases/" + c.name + "/");
	}
}

TEST_F(ServerListTest, BadMirrorEntriesAreDropped)
{
	ASSERT_EQ(read(head + "BETA R\n" + mirror("host/", "/p/", "slash host") + mirror("h2", "p/", "relative path") +
	               mirror("h3", "/p", "open path") + "SERVER\n/p/\nempty host\n" + mirror("ok", "/p/", "kept") +
	               end_mark),
	          1);
	ASSERT_EQ(stg.num_servers, 1);
	EXPECT_EQ(server_name[0], "ok");
	EXPECT_EQ(server_desc[0], "kept");
	EXPECT_EQ(stg.server_index, 0);
}

// Mirrors the client could only fail on (a host name with a blank, a path
// that climbs) are dropped when the list is read; a list of nothing else
// leaves no mirror, which the screen says.
TEST_F(ServerListTest, MirrorsThatCanOnlyFailAreDropped)
{
	ASSERT_EQ(read(head + "BETA R\n" + mirror("bad host", "/p/", "blank") + mirror("h\tt", "/p/", "tab") +
	               mirror("h", "/p/../../etc/", "climbs") + mirror("h", "/./p/", "dot") + mirror("h", "/../", "up") +
	               end_mark),
	          1);
	EXPECT_EQ(stg.num_servers, 0);
	int colour = 0;
	ins_status_in st = {0, 0, stg.num_servers, 0, 0, 0, 0};
	EXPECT_EQ(status_text(st, &colour), "I could not find any servers to get Zenthra from!");
}

// A host name longer than the name system takes, or holding a control byte,
// is dropped like one with a blank; the log names it cut short.
TEST_F(ServerListTest, OverlongOrControlHostNamesAreDroppedAndLoggedShort)
{
	const std::string longest(255, 'h');
	const struct {
		const char* what;
		std::string host;
		bool kept;
	} cases[] = {
	    {"255 bytes", longest, true},
	    {"256 bytes", longest + "h", false},
	    {"8 MiB", std::string(8 << 20, 'h'), false},
	    {"a control byte", "h\x01st", false},
	    {"DEL", "h\x7fst", false},
	    {"a terminal escape", "h\x1b[2Jst", false},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		xer.open(tmp.path() + "Log.txt", std::ios::trunc);
		ASSERT_EQ(read(head + "BETA R\n" + mirror(c.host, "/p/", "Mirror X") + end_mark), 1);
		xer.close();
		EXPECT_EQ(stg.num_servers, c.kept ? 1 : 0);
		std::string log = read_file_text(tmp.path() + "Log.txt");
		EXPECT_EQ(log.find("dropped") != std::string::npos, !c.kept) << log;
		EXPECT_LT(log.size(), 600u);
	}
}

// The release folder's name joins every mirror's path: a name that would
// climb out of the path line or carry a control byte into the request is
// dropped with a log line, and the mirrors get what they would have without it.
TEST_F(ServerListTest, ReleaseNamesThatBreakThePathAreDropped)
{
	const struct {
		const char* what;
		std::string beta_lines;
		const char* path; // the mirror's path afterwards
		bool dropped;
	} cases[] = {
	    {"a plain name with blanks", "BETA Zen 9 b2\n", "/releases/Zen 9 b2/", false},
	    {"the parent", "BETA ..\n", "/releases/Not Yet Scanned/", true},
	    {"the path line itself", "BETA .\n", "/releases/Not Yet Scanned/", true},
	    {"a climb after a name", "BETA R/../..\n", "/releases/Not Yet Scanned/", true},
	    {"a control byte", "BETA R\x01x\n", "/releases/Not Yet Scanned/", true},
	    {"DEL", "BETA R\x7f\n", "/releases/Not Yet Scanned/", true},
	    {"an escape sequence", "BETA \x1b[2JR\n", "/releases/Not Yet Scanned/", true},
	    {"a good name, then a bad one", "BETA R\nBETA ..\n", "/releases/R/", true},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		reset_engine_globals();
		xer.open(tmp.path() + "Log.txt", std::ios::trunc);
		ASSERT_EQ(read(head + c.beta_lines + mirror("m.example", "/releases/", "Mirror") + end_mark), 1);
		xer.close();
		ASSERT_EQ(stg.num_servers, 1);
		EXPECT_EQ(server_path[0], c.path);
		EXPECT_EQ(install_name + "/", std::string(c.path).substr(strlen("/releases/")));
		std::string log = read_file_text(tmp.path() + "Log.txt");
		EXPECT_EQ(count_in(log, "serverlist: release folder"), c.dropped ? 1 : 0) << log;
	}
}

TEST_F(ServerListTest, OnlyTheFirstTenMirrorsAreKept)
{
	std::string text = head + "BETA R\n";
	for (int i = 0; i < 12; ++i)
		text += mirror("h" + std::to_string(i), "/p/", "d" + std::to_string(i));
	text += "BETA Late\n" + end_mark;
	ASSERT_EQ(read(text), 1);
	EXPECT_EQ(stg.num_servers, 10);
	EXPECT_EQ(server_name[9], "h9");
	EXPECT_EQ(install_name, "Late"); // the two extra items were read over
}

TEST_F(ServerListTest, ItemsAndWordsThatOnlyLookLikeMirrors)
{
	ASSERT_EQ(read(head + mirror("early", "/p/", "before BETA") + "SERVERSIDE x\nBETA R\nENDOFLIST\n" +
	               mirror("late", "/p/", "after the end")),
	          1);
	ASSERT_EQ(stg.num_servers, 1);
	EXPECT_EQ(server_path[0], "/p/Not Yet Scanned/");
}

// A reply without a length ends at the close: a server that dies mid-list
// sends a body that looks whole to HTTP. The list, cut after any byte before
// its end mark (none at all, or only part of a byte order mark, included),
// is refused as cut and changes nothing (a cut inside the header is no newer
// format either); only the whole list is read.
TEST_F(ServerListTest, AListCutAtAnyByteBeforeItsEndMarkChangesNothing)
{
	const std::string items = "I\n820 version\nSERVERS\nBETA Zenthra 9.00 Beta\n" +
	                          mirror("m1.example", "/releases/", "First") + mirror("m2.example", "/r/", "Second") +
	                          "FINAL Full 9\nENDOFLIST\n";
	for (const std::string& list : {items, bom + items}) {
		const size_t whole_from = list.size() - 1; // "ENDOFLIST" as the last bytes ends the list too
		for (size_t cut = 0; cut < list.size(); ++cut) {
			SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes: " + list.substr(0, cut));
			reset_engine_globals();
			stg.server_index = 7;
			int v = read(list.substr(0, cut));
			if (cut >= whole_from) {
				EXPECT_EQ(v, server_list_read);
				continue;
			}
			EXPECT_EQ(v, server_list_cut);
			EXPECT_EQ(install_name, no_install_name);
			EXPECT_EQ(stg.num_servers, -1);
			EXPECT_EQ(stg.server_index, 7);
			for (int i = 0; i < max_servers; ++i)
				EXPECT_EQ(server_name[i] + server_path[i] + server_desc[i], "") << i;
		}
	}
	reset_engine_globals();
	ASSERT_EQ(read(items), server_list_read);
	EXPECT_EQ(install_name, "Zenthra 9.00 Beta");
	ASSERT_EQ(stg.num_servers, 2);
	EXPECT_EQ(server_path[0], "/releases/Zenthra 9.00 Beta/");
	EXPECT_EQ(server_name[1], "m2.example");
	EXPECT_EQ(server_path[1], "/r/Zenthra 9.00 Beta/");
	EXPECT_EQ(server_desc[1], "Second");
}

// Only "ENDOFLIST" as a word of its own ends the list: a longer word that
// starts with it leaves the list cut. What the reader dropped (a release name
// that climbs, a mirror it cannot ask) is logged only from a list it takes:
// a cut one logs nothing and changes nothing.
TEST_F(ServerListTest, OnlyItsOwnEndMarkEndsTheListAndOnlyATakenListLogsWhatItDropped)
{
	const std::string items = "BETA ..\n" + mirror("bad host", "/p/", "blank") + "BETA R\n" +
	                          mirror("m.example", "/releases/", "kept");
	const struct {
		const char* what;
		std::string last; // after the items
		server_list_verdict verdict;
	} cases[] = {
	    {"the end mark", "ENDOFLIST\n", server_list_read},
	    {"the end mark as the last bytes", "ENDOFLIST", server_list_read},
	    {"the end mark, blanks after", "ENDOFLIST \t\r\n", server_list_read},
	    {"a longer word", "ENDOFLISTING\n", server_list_cut},
	    {"one letter more", "ENDOFLISTX\n", server_list_cut},
	    {"one letter more as the last bytes", "ENDOFLISTX", server_list_cut},
	    {"cut inside the end mark", "ENDOFLIS", server_list_cut},
	    {"no end mark", "", server_list_cut},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		reset_engine_globals();
		xer.open(tmp.path() + "Log.txt", std::ios::trunc);
		EXPECT_EQ(read(head + items + c.last), c.verdict);
		xer.close();
		std::string log = read_file_text(tmp.path() + "Log.txt");
		if (c.verdict == server_list_read) {
			EXPECT_EQ(install_name, "R");
			ASSERT_EQ(stg.num_servers, 1);
			EXPECT_EQ(server_path[0], "/releases/R/");
			EXPECT_EQ(count_in(log, "serverlist: release folder '..' dropped"), 1) << log;
			EXPECT_EQ(count_in(log, "serverlist: mirror 'bad host' '/p/' dropped"), 1) << log;
		} else {
			EXPECT_EQ(install_name, no_install_name);
			EXPECT_EQ(stg.num_servers, -1);
			EXPECT_EQ(server_name[0], "");
			EXPECT_EQ(count_in(log, "serverlist:"), 0) << log;
		}
	}
}

// What the list names reaches the log escaped: a name with terminal
// controls cannot clear the log's reader's screen or pass for other lines.
TEST_F(ServerListTest, DroppedNamesAreLoggedEscaped)
{
	xer.open(tmp.path() + "Log.txt", std::ios::trunc);
	EXPECT_EQ(read(head + "BETA x\x1b[2J\x07\\y\n" + mirror("h\x1b]0;t\x07", "/p\x01/", "d") + "BETA R\n" +
	               mirror("m.example", "/releases/", "kept") + end_mark),
	          server_list_read);
	xer.close();
	EXPECT_EQ(read_file_text(tmp.path() + "Log.txt"),
	          "serverlist: release folder 'x\\x1b[2J\\x07\\\\y' dropped: a name without control characters that "
	          "never climbs ('.' or '..') is needed.\n"
	          "serverlist: mirror 'h\\x1b]0;t\\x07' '/p\\x01/' dropped: a host name of at most 255 bytes without "
	          "blanks, control characters or '/', a path starting and ending with '/' that never climbs are "
	          "needed.\n");
	EXPECT_EQ(install_name, "R");
	EXPECT_EQ(stg.num_servers, 1);
}

TEST_F(ServerListTest, ListWithoutMirrorsHasNoMirrorInUse)
{
	ASSERT_EQ(read(head + "BETA R\n" + end_mark), 1);
	EXPECT_EQ(stg.num_servers, 0);
	EXPECT_EQ(stg.server_index, -1);
}

TEST(MirrorPick, FrontWeightedPrefersTheFirstMirrors)
{
	struct { int n; int first_min, first_max; } cases[] = {
	    {1, 10000, 10000}, // every pick is 0
	    {2, 5900, 6700},   // about 63 percent
	    {4, 3600, 4400},   // about 40 percent
	};
	srand(7);
	for (const auto& c : cases) {
		stg.num_servers = c.n;
		int first = 0;
		for (int i = 0; i < 10000; ++i) {
			int k = pick_server_front();
			ASSERT_GE(k, 0);
			ASSERT_LT(k, c.n);
			first += k == 0;
		}
		EXPECT_GE(first, c.first_min) << c.n;
		EXPECT_LE(first, c.first_max) << c.n;
	}
	stg.num_servers = 0;
	EXPECT_EQ(pick_server_front(), -1);
}

TEST(MirrorPick, UniformRepickCoversEveryMirror)
{
	stg.num_servers = 1;
	EXPECT_EQ(pick_server_uniform(), 0);
	stg.num_servers = 3;
	int seen[3] = {};
	for (int i = 0; i < 300; ++i)
		++seen[pick_server_uniform()];
	for (int s : seen)
		EXPECT_GT(s, 50);
}

TEST(StreamReset, TwoStreamsOnAndCountersZeroedInstallDoneKept)
{
	TempDir tmp;
	temp_path = tmp.path();
	tmp.write("0.zip", "x");
	tmp.write("3.zip", "x");
	sim_info.assign(2, file_history_struct());
	next = next_struct{};
	next.install_done = 1;
	next.next_file = 5;
	next.stream_on[0] = 1;
	next.stream_file[0] = 1;
	next.stream_on[3] = 1;
	next.stream_file[3] = 2; // past the listing: its archive is not this run's
	next.kb_installed = next.kb_downloaded = next.kb_partial = 9;
	reset_streams();
	EXPECT_EQ(next.next_file, 0);
	EXPECT_EQ(next.install_done, 1);
	int on[4] = {1, 1, 0, 0};
	for (int i = 0; i < 4; ++i) {
		EXPECT_EQ(next.stream_on[i], on[i]);
		EXPECT_EQ(next.stream_wants_file[i], on[i]);
		EXPECT_EQ(next.stream_file[i], 0);
	}
	EXPECT_EQ(next.kb_installed + next.kb_downloaded + next.kb_partial, 0);
	EXPECT_NE(access((tmp.path() + "0.zip").c_str(), F_OK), 0);
	EXPECT_EQ(access((tmp.path() + "3.zip").c_str(), F_OK), 0);
	sim_info.clear();
}

TEST(Destination, DefaultCutsTheApplicationsFolderToItsRoot)
{
	EXPECT_EQ(default_dest_from_apps("/Applications/"), "/Zenthra/");
	EXPECT_EQ(default_dest_from_apps("/a/b/c/d/e/f/g/h/i/j/"), "/Zenthra/");
	EXPECT_EQ(with_final_slash("/x/y"), "/x/y/");
	EXPECT_EQ(with_final_slash("/x/y/"), "/x/y/");
}

// The home folder's "Zenthra/"; without a home folder there is no default
// (not the root of the applications folder). Whether the default can serve
// is the rule every destination meets.
TEST(Destination, TheDefaultIsInTheHomeFolderAndMeetsTheRuleOfAChosenFolder)
{
	const struct {
		std::string home, dest;
		int usable;
	} cases[] = {
	    {"/home/pilot/", "/home/pilot/Zenthra/", 1},
	    {"/home/pilot", "/home/pilot/Zenthra/", 1},
	    {"/", "/Zenthra/", 1},
	    {"", "", 0}, // no home folder
	    {"/home/v1:2/", "/home/v1:2/Zenthra/", 0},
	    {"/home/back\\slash/", "/home/back\\slash/Zenthra/", 0},
	    {"/home/line\nend/", "/home/line\nend/Zenthra/", 0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.home);
		EXPECT_EQ(default_dest(c.home), c.dest);
		EXPECT_EQ(dest_is_usable(default_dest(c.home)), c.usable);
	}
}

TEST(Destination, OnlyFoldersTheFileLayerTakes)
{
	struct { std::string dest; int usable; } cases[] = {
		{"/home/pilot/Zenthra/", 1},
		{"/a b/Zenthra/", 1},
		{"relative/Zenthra/", 0},
		{"", 0},
		{"/home/pilot/v1:2/Zenthra/", 0},
		{"/home/pilot/back\\slash/", 0},
		{"/home/pilot/Zenthra\n_use_max_cpu 1/", 0},
		{"/home/pilot/tab\there/", 0},
		{"/home/pilot/del\x7f/", 0},
		{"/" + std::string(dest_max_len - 2, 'x') + "/", 1},
		{"/" + std::string(dest_max_len - 1, 'x') + "/", 0},
	};
	for (auto& c : cases)
		EXPECT_EQ(dest_is_usable(c.dest), c.usable) << c.dest;
}

TEST(Destination, TheChooserOpensAtTheNearestFolderThatExists)
{
	TempDir tmp;
	tmp.mkdirs("disk/Zenthra");
	tmp.mkdirs("other");
	struct {
		std::string dest, start;
	} cases[] = {
		{tmp.path() + "disk/Zenthra/", tmp.path() + "disk/Zenthra/"},
		{tmp.path() + "other/Zenthra/", tmp.path() + "other/"},
		{tmp.path() + "new/deeper/Zenthra/", tmp.path()},
		{tmp.path() + "disk/Zenthra", tmp.path() + "disk/Zenthra/"},
		{"/", "/"},
		{"", ""},
	};
	for (auto& c : cases)
		EXPECT_EQ(chooser_start_folder(c.dest), c.start) << c.dest;
}

TEST(Destination, AnInstalledCopyNeedsAllFourFolders)
{
	TempDir tmp;
	tmp.mkdirs("full/Airfoils");
	tmp.mkdirs("full/Instructions");
	tmp.mkdirs("full/Output");
	tmp.mkdirs("full/My Resources");
	tmp.mkdirs("three/Airfoils");
	tmp.mkdirs("three/Instructions");
	tmp.mkdirs("three/Output");
	tmp.write("three/Resources", "a file");
	EXPECT_EQ(dir_is_a_sim(tmp.path() + "full/"), 1);
	EXPECT_EQ(dir_is_a_sim(tmp.path() + "three/"), 0);
	EXPECT_EQ(dir_is_a_sim(tmp.path() + "missing/"), 0);
	EXPECT_EQ(dest_from_chosen(tmp.path() + "full"), tmp.path() + "full/");
	EXPECT_EQ(dest_from_chosen(tmp.path() + "three"), tmp.path() + "three/Zenthra/");
	EXPECT_EQ(dest_from_chosen("/"), "/Zenthra/");
}

TEST(Progress, SmoothingMovesByFiveFramePeriods)
{
	EXPECT_FLOAT_EQ(smooth_install_ratio(0, 0.02f, 50, 100), 0.05f);
	EXPECT_FLOAT_EQ(smooth_install_ratio(0.5f, 0.02f, 100, 100), 0.55f);
	EXPECT_FLOAT_EQ(smooth_install_ratio(0.9f, 0.5f, 300, 100), 1.0f);
	EXPECT_FLOAT_EQ(smooth_install_ratio(0.1f, 0.02f, 0, 0), 1.0f); // 0 / 0
}

// Drawing the progress takes at most about a fifteenth of a core: a frame
// that costs more waits longer, but never past a second.
TEST(Progress, RedrawIntervalKeepsDrawingCheap)
{
	struct {
		float frame_cpu, interval;
	} const cases[] = {
	    {0, 1.0f / 15},       // nothing measured yet
	    {0.001f, 1.0f / 15},  // a real GPU
	    {0.0044f, 1.0f / 15}, // just cheap enough for 15 a second
	    {0.010f, 0.15f},      // a software renderer
	    {0.020f, 0.30f},
	    {0.2f, 1.0f},         // a very slow machine still moves every second
	};
	for (const auto& c : cases)
		EXPECT_NEAR(progress_redraw_interval(c.frame_cpu), c.interval, 1e-5) << c.frame_cpu;
}

TEST(Progress, TimeLeftUnits)
{
	struct { float done, wanted, seconds; const char* text; } cases[] = {
	    {100, 100 + 119.9f * 10, 10, "About 119 seconds left"},
	    {100, 100 + 1200, 10, "About 2 minutes left"},
	    {100, 100 + 72000, 10, "About 2 hours left"},
	    {100, 100 + 71990, 10, "About 119 minutes left"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(time_left_text(c.done, c.wanted, c.seconds, 2).rfind(c.text, 0), 0u) << c.text;
	EXPECT_EQ(time_left_text(100, 1000, 0.5f, 3),
	          "About 9 seconds left in the install, downloading at 100 kilobytes/second with 3 simultaneous "
	          "download streams.");
	EXPECT_EQ(time_left_text(0, 1000, 10, 2), ""); // no rate: no sentence
}

TEST(StatusLine, FirstRowThatApplies)
{
	struct { ins_status_in in; int colour; const char* starts; } cases[] = {
	    {{1, 0, 3, 3, 0, 0, 0}, 13, "INSTALLATION COMPLETE!"},
	    {{1, 1, 3, 3, 2, 0, 0}, 46, "To make the download"}, // ended with an error
	    {{0, 0, -1, 0, 0, 0, 0}, 46, "Looking for servers"},
	    {{0, 0, 0, 0, 0, 0, 0}, 1, "I could not find any servers"},
	    {{0, 0, 2, 0, 0, 0, -1}, 46, "I am checking the net for the latest version of Zenthra right now, and I am connecting"},
	    {{0, 0, 2, 0, 0, 0, 0}, 46, "I am checking the net for the latest version of Zenthra right now, and I am 0% done checking."},
	    {{0, 0, 2, 1, 0, 0, 0}, 46, "I have downloaded the directory of files I need, and am now trying to read it"},
	    // No destination yet: the net check is told while it goes on, then the listing waits for one.
	    {{0, 0, -1, 0, 0, 0, 0, "", false, true}, 46, "Looking for servers"},
	    {{0, 0, 2, 0, 0, 0, 0, "", false, true}, 46, "I am checking the net for the latest version of Zenthra right now, and I am 0% done checking."},
	    {{0, 0, 2, 1, 0, 0, 0, "", false, true}, 1,
	     "I have downloaded the directory of files I need, and will read it once you choose a destination with the "
	     "DESTINATION button below."},
	    {{0, 0, 2, 2, 0, 0, 0}, 1, "I can not find a version of Zenthra on the net! Grab a new installer from www.zenthra.example, or"},
	    {{0, 0, 2, 3, 1, 0, 0}, 46, "OK I am installing this now..."},
	    {{0, 0, 2, 3, 0, 1, 0}, 46, "You have selected an earlier version of Zenthra in the DESTINATION field below, so I will update that installation  by"},
	    // While the list or the listing waits out a pause after failures.
	    {{0, 0, -1, 0, 0, 0, 0, "no reply: trying again in 4 seconds (attempt 3)."}, 1,
	     "I can not reach the servers right now, and I keep trying... no reply: trying again in 4 seconds (attempt 3)."},
	    // The web host answered, with no usable list: the network is not at fault.
	    {{0, 0, -1, 0, 0, 0, 0, std::string(ins_server_list_cut) + ": trying again in 4 seconds (attempt 3).", true}, 1,
	     "No usable server list came from the web host, and I keep trying... the server list arrived cut short, "
	     "without its end mark (the connection may have dropped): trying again in 4 seconds (attempt 3)."},
	    {{0, 0, -1, 0, 0, 0, 0, std::string(ins_not_a_server_list) + ": trying again now (attempt 2).", true}, 1,
	     "No usable server list came from the web host, and I keep trying... the web host sent something that is "
	     "not a server list (a web page, perhaps): trying again now (attempt 2)."},
	    {{0, 0, 2, 0, 0, 0, -1, "no reply: trying again now (attempt 2)."}, 1,
	     "I can not get the latest version of Zenthra from the server right now, and I keep trying... no reply: trying again now (attempt 2)."},
	    {{0, 0, 2, 3, 0, 1, 0, "stale"}, 46, "You have selected"}, // the listing arrived
	};
	for (const auto& c : cases) {
		int col = -1;
		std::string t = status_text(c.in, &col);
		EXPECT_EQ(t.rfind(c.starts, 0), 0u) << t;
		EXPECT_EQ(col, c.colour) << t;
	}
}

TEST(MessageBox, LinesByState)
{
	crnt_file_name = "f.acf";
	crnt_file_path = "/p/R/f.acf.zip";
	install_name = "R";
	ins_message_in m{};
	m.tot_disk_req_str = "2.0 Meg";
	m.tot_availabl_str = "9.0 Meg";
	m.kb_installed_str = "1.0 Meg";
	std::string l[3];
	int c[3];

	message_lines(m, l, c);
	EXPECT_EQ(l[1], "This may take a moment as I download the latest list of Zenthra files...");
	// The list or the listing reaches nobody: no word of a download, a hint instead.
	m.fetch_unreached = true;
	message_lines(m, l, c);
	EXPECT_EQ(l[0], "I can not reach the server to find out what the latest version of Zenthra is.");
	EXPECT_EQ(l[1], "Please check that this computer is connected to the internet, and the proxy setting in the "
	                "preferences (most networks need no proxy).");
	m.fetch_unreached = false;
	// With no destination yet, the net check is told all the same.
	m.no_dest = true;
	for (bool unreached : {false, true}) {
		m.fetch_unreached = unreached;
		message_lines(m, l, c);
		EXPECT_EQ(l[0], unreached ? "I can not reach the server to find out what the latest version of Zenthra is."
		                          : "I am figuring out what the latest version of Zenthra is right now...");
	}
	m.fetch_unreached = m.no_dest = false;

	m.dir_state = 3;
	m.tot_disk_req = 2000;
	m.tot_availabl = 9000;
	message_lines(m, l, c);
	EXPECT_EQ(l[0], "You are about to install 2.0 Meg of files to get R.");
	EXPECT_EQ(l[2], "You may install at will.");
	EXPECT_EQ(c[2], 13);
	m.tot_availabl = 1000;
	message_lines(m, l, c);
	EXPECT_EQ(l[2], "You don't have enough disk space to install this!");
	EXPECT_EQ(c[2], 1);

	// A destination that cannot be written: two red lines say so, in place of the verdict on space.
	m.dest_write_error = EROFS;
	message_lines(m, l, c);
	EXPECT_EQ(l[0], "You are about to install 2.0 Meg of files to get R.");
	EXPECT_EQ(l[1], "I can not write to the selected directory: The destination file system is read-only.");
	EXPECT_EQ(l[2], "Please choose another one with the DESTINATION button below.");
	EXPECT_EQ(c[1], 1);
	EXPECT_EQ(c[2], 1);
	// Each reason fits the box's one line (880 units from x 135, text from 144).
	for (int why : {EROFS, EACCES, EPERM, ENOTDIR, ENOENT, EIO}) {
		m.dest_write_error = why;
		message_lines(m, l, c);
		EXPECT_LE(OGL_text_width(l[1]), 1015 - 144) << l[1];
	}
	m.dest_write_error = 0;

	m.tot_disk_req = 0;
	message_lines(m, l, c);
	EXPECT_EQ(l[0], "Your copy of Zenthra is already the latest version.");
	// No destination yet: nothing was compared, so no word of a copy.
	m.dir_state = 1;
	m.no_dest = true;
	message_lines(m, l, c);
	EXPECT_EQ(l[0], "There is no folder to install Zenthra to yet.");
	EXPECT_EQ(l[1], "Please choose one with the DESTINATION button below.");
	EXPECT_EQ(l[2], "");
	EXPECT_EQ(c[1], 1);
	m.no_dest = false;
	m.dir_state = 3;

	m.install_state = 1;
	m.file_action = 1;
	m.file_fraction = 0.456f;
	m.totl_inst_rat = 0.5f;
	m.time_left = "About 3 seconds left";
	message_lines(m, l, c);
	EXPECT_EQ(l[0], "Downloading and installing f.acf, currently 45% done with that file.");
	EXPECT_EQ(l[1], "50.0% done with the internet install, having installed 1.0 Meg of 2.0 Meg for the internet install.");
	EXPECT_EQ(l[2], "About 3 seconds left");

	m.install_state = 2;
	m.install_error = 1;
	message_lines(m, l, c);
	EXPECT_EQ(l[0], "The installation was not completed because an error occurred.");
	EXPECT_EQ(c[0], 69);
	m.install_error = 0;
	message_lines(m, l, c);
	EXPECT_EQ(l[0], "INSTALLATION COMPLETE!");
	EXPECT_EQ(l[1], "");

	// The file that failed, not the one the streams stepped last.
	m.download_error = 1;
	m.failed_file = "/p/R/g.acf.zip";
	message_lines(m, l, c);
	EXPECT_EQ(l[0], "I can NOT download the file '/p/R/g.acf.zip'!");
	EXPECT_EQ(c[2], 69);
	// While the file waits for its next attempt: why it fails, and when.
	m.retry_text = "the reply carries no length: trying again in 4 seconds (attempt 3).";
	message_lines(m, l, c);
	EXPECT_EQ(l[1], "The reply carries no length: trying again in 4 seconds (attempt 3).");
}

TEST(FreeSpace, AFolderNotYetMadeAnswersForItsParent)
{
	TempDir tmp;
	double made = -1, not_made = -1;
	ASSERT_EQ(PLT_free_bytes(tmp.path(), &made), 1);
	ASSERT_EQ(PLT_free_bytes(tmp.path() + "a/b/Zenthra/", &not_made), 1);
	EXPECT_GT(made, 0);
	EXPECT_GT(not_made, 0);
}

// Whether the destination can be written, found with its free space: (the
// destination below the test's folder, an access fault or none, the answer).
// A folder not made yet answers for its nearest existing parent.
namespace {
int access_refused(const char*, int) { errno = EACCES; return -1; }
struct write_case {
	const char* dest;
	int (*access)(const char*, int);
	int error;
};
} // namespace

TEST(WriteCheck, FindsWhyAFolderCannotBeWritten)
{
	TempDir tmp;
	tmp.write("a file", "not a folder");
	const write_case cases[] = {
		{"", nullptr, 0},
		{"new/deeper/Zenthra/", nullptr, 0},
		{"a file/Zenthra/", nullptr, ENOTDIR},
		{"a file", nullptr, ENOTDIR},
		{"", access_refused, EACCES},
		{"new/Zenthra/", access_refused, EACCES},
	};
	for (const write_case& c : cases) {
		if (c.access) zfs.access = c.access;
		EXPECT_EQ(PLT_folder_write_error(tmp.path() + c.dest), c.error) << c.dest;
		zfs = zfs_system;
	}
}

// A read-only file system, for real: the folder and any folder to be made
// in it cannot be written; the same folder names elsewhere can.
TEST(WriteCheck, FindsAReadOnlyFileSystem)
{
	TempDir tmp;
	tmp.mkdirs("ro");
	int status = run_on_read_only_mount(tmp.path(), tmp.path() + "ro", {"old"}, [&] {
		const write_case cases[] = {
			{"ro/", nullptr, EROFS},
			{"ro/old/", nullptr, EROFS},
			{"ro/Zenthra/", nullptr, EROFS},
			{"ro/old/deeper/Zenthra/", nullptr, EROFS},
			{"Zenthra/", nullptr, 0},
		};
		for (const write_case& c : cases)
			EXPECT_EQ(PLT_folder_write_error(tmp.path() + c.dest), c.error) << c.dest;
	}, tmp.path() + "out.txt");
	if (status == k_no_read_only_mount) GTEST_SKIP() << read_file_text(tmp.path() + "out.txt");
	EXPECT_EQ(status, 0) << read_file_text(tmp.path() + "out.txt");
}

TEST(PacedFetch, FailuresOfTheListWaitGrowingPausesAndAreLoggedOnce)
{
	// Nothing listens on the proxy's port: every attempt is refused.
	TempDir tmp;
	int port = testsrv::free_port();
	ASSERT_GT(port, 0);
	http.proxy_host = "127.0.0.1";
	http.proxy_port_int = port;
	xer.open(tmp.path() + "Log.txt");
	auto attempt = [&] {
		int r = 0;
		bool ended = wait_until([&] {
			r = paced_net_check(ins_list_item, 0, "www.test", "/serverlist.txt", tmp.path() + "list.txt");
			return r != 0 || !http.down_slots[0];
		}, std::chrono::seconds(60), std::chrono::milliseconds(1));
		return ended ? r : -1;
	};
	EXPECT_EQ(attempt(), 2);
	EXPECT_EQ(fetch_retry_text(ins_list_item),
	          "the proxy 127.0.0.1 (port " + std::to_string(port) + ") refuses the connection: trying again now (attempt 2).");
	EXPECT_TRUE(fetch_unreached(ins_list_item));
	EXPECT_EQ(attempt(), 2) << "no pause after the first failure";
	// Now a pause: the next calls start nothing.
	EXPECT_EQ(attempt(), 0);
	EXPECT_EQ(http.down_slots[0], nullptr);
	std::string words = fetch_retry_text(ins_list_item);
	EXPECT_NE(words.find(": trying again in 1 second (attempt 3)."), std::string::npos) << words;
	end_run(); // the quit logs the count of repeats
	app_done = 0;
	xer.close();
	std::string log = read_file_text(tmp.path() + "Log.txt");
	EXPECT_EQ(count_in(log, "HTTP Error for " + tmp.path() + "list.txt\n"), 1) << log;
	EXPECT_EQ(count_in(log, "Retry: serverlist.txt failed: "), 1) << log;
	EXPECT_NE(log.find("Retry: serverlist.txt failed 1 more time for the same reason: "), std::string::npos) << log;
	EXPECT_EQ(count_in(log, "HTTP Error for " + tmp.path() + "list.txt from www.test/serverlist.txt came 1 more time as "
	                        "above.\n"),
	          1)
	    << log;
	http.proxy_host.clear();
	http.proxy_port_int = 0;
}

// Whether the last attempt brought a file that was not usable (the server
// answered) or reached nobody follows each attempt: the status line tells
// the two apart.
TEST(PacedFetch, AFileThatCameButWasNotUsableIsToldFromANetworkThatFails)
{
	reset_engine_globals();
	TempDir tmp;
	xer.open(tmp.path() + "Log.txt");
	int port = testsrv::free_port(); // nothing listens there: refused
	ASSERT_GT(port, 0);
	http.proxy_host = "127.0.0.1";
	http.proxy_port_int = port;
	auto refused = [&] {
		int r = 0;
		wait_until([&] { return (r = paced_net_check(ins_list_item, 0, "www.test", "/serverlist.txt",
		                                             tmp.path() + "list.txt")) != 0; },
		           std::chrono::seconds(20), std::chrono::milliseconds(1));
		return r == 2;
	};
	struct {
		const char* step;
		std::function<void()> run;
		bool unusable, unreached;
	} steps[] = {
	    {"a list cut short", [] { fetch_failed(ins_list_item, ins_server_list_cut); }, true, false},
	    {"then refused", [&] { ASSERT_TRUE(refused()); }, false, true},
	    {"then no list", [] { fetch_failed(ins_list_item, ins_not_a_server_list); }, true, false},
	    {"then a sound list", [] { fetch_arrived(ins_list_item); }, false, false},
	};
	for (const auto& s : steps) {
		SCOPED_TRACE(s.step);
		s.run();
		EXPECT_EQ(fetch_unusable(ins_list_item), s.unusable);
		EXPECT_EQ(fetch_unreached(ins_list_item), s.unreached);
	}
	EXPECT_FALSE(fetch_unusable(ins_listing_item));
	http.proxy_host.clear();
	http.proxy_port_int = 0;
	reset_engine_globals();
	xer.close();
}

// The list and the listing are asked for past caches; a reply, even a
// failing one, is no longer a network to check.
TEST(PacedFetch, TheListAndTheListingAskPastCaches)
{
	reset_engine_globals();
	QuirkServer qs;
	ASSERT_TRUE(qs.start());
	http.proxy_host = "127.0.0.1";
	http.proxy_port_int = qs.port();
	TempDir tmp;
	xer.open(tmp.path() + "Log.txt");
	const char* items[] = {ins_list_item, ins_listing_item};
	for (int slot = 0; slot < 2; ++slot) {
		int r = 0;
		wait_until([&] { return (r = paced_net_check(items[slot], slot, "www.test", "/missing", tmp.path() + "f")) != 0; },
		           std::chrono::seconds(20), std::chrono::milliseconds(1));
		EXPECT_EQ(r, 2);
		EXPECT_FALSE(fetch_unreached(items[slot]));
		std::string req = qs.request(slot + 1);
		EXPECT_NE(req.find("\r\nCache-Control: no-cache\r\nConnection: close\r\nHost: www.test\r\n"
		                   "Pragma: no-cache\r\nUser-agent: "), std::string::npos) << req;
	}
	reset_engine_globals();
	xer.close();
}
