// Per-file decisions: fetch, delete or keep, and the question about files the
// user changed, answered through the test seam.
#include "engine_fixture.h"
#include "Files/io_utils.h"
#include "platform/fs.h"
#include "support/link_layout.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using DecisionTest = EngineTest;

enum copy_state { missing, current, older, modified };

struct DecisionCase {
	const char* what;
	copy_state copy;
	bool gone;       // the current entry is "GONE"
	int platform;    // of the file (os_choice is 1)
	int answer;      // given when asked
	bool asked;
	int do_install;
	int do_delete;
};

const DecisionCase k_decisions[] = {
    {"missing, current is a file", missing, false, 0, 0, false, 1, 0},
    {"missing, current is GONE", missing, true, 0, 0, false, 0, 0},
    {"current copy", current, false, 0, 0, false, 0, 0},
    {"older release, current is a file", older, false, 0, 0, false, 1, 0},
    {"older release, current is GONE", older, true, 0, 0, false, 0, 1},
    {"modified, overwrite", modified, false, 0, 1, true, 1, 0},
    {"modified, keep", modified, false, 0, 2, true, 0, 0},
    {"modified, overwrite folder", modified, false, 0, 4, true, 1, 0},
    {"modified, keep folder", modified, false, 0, 5, true, 0, 0},
    {"modified and GONE, delete", modified, true, 0, 1, true, 0, 1},
    {"modified and GONE, keep", modified, true, 0, 2, true, 0, 0},
    {"Macintosh file, missing", missing, false, 1, 0, false, 1, 0},
    {"Windows file, missing", missing, false, 2, 0, false, 0, 0},
    {"Windows file, modified", modified, false, 2, 1, false, 0, 0},
    {"Windows file, older, GONE", older, true, 2, 0, false, 0, 0},
};

std::string copy_text(copy_state c)
{
	return c == current ? "v3" : c == older ? "v1" : "user edit";
}

} // namespace

// The table of installed copy by current entry, platforms included.
TEST_F(DecisionTest, DecidesEveryCase)
{
	for (const DecisionCase& c : k_decisions) {
		tmp.mkdirs("Zenthra/Resources");
		unlink((dest + "Resources/f.txt").c_str());
		if (c.copy != missing)
			write_file(dest + "Resources/f.txt", copy_text(c.copy));
		std::string p = std::to_string(c.platform);
		std::string last = c.gone ? "0 0 GONE" : "1 1 " + md5_of("v3");
		ASSERT_EQ(read_listing("DIR All/Resources/\n"
		                       "FILE 0 " + p + " 1 1 1 " + md5_of("v1") + " f.txt\n"
		                       "FILE 0 " + p + " 2 1 1 " + md5_of("v2") + " f.txt\n"
		                       "FILE 0 " + p + " 3 " + last + " f.txt\n"),
		          3);
		questions.clear();
		answer = [&](const std::string&, int) { return c.answer; };
		EXPECT_EQ(choose_files(), 1) << c.what;
		const file_version_struct& l = sim_info[0].versions.back();
		EXPECT_EQ(l.do_install, c.do_install) << c.what;
		EXPECT_EQ(l.do_delete, c.do_delete) << c.what;
		ASSERT_EQ(questions.size(), c.asked ? 1u : 0u) << c.what;
		if (c.asked) {
			EXPECT_EQ(questions[0].path, dest + "Resources/f.txt");
			EXPECT_EQ(questions[0].is_delete, c.gone ? 1 : 0);
		}
	}
}

// Folder answers hold for files directly in that folder, not in sub-folders,
// and only within one call.
TEST_F(DecisionTest, FolderAnswersHoldForTheirFolder)
{
	tmp.mkdirs("Zenthra/A/sub");
	for (const char* f : {"A/1", "A/2", "A/sub/3", "A/4"})
		write_file(dest + f, "user edit");
	std::string s = " 1 1 " + md5_of("v1") + " ";
	ASSERT_EQ(read_listing("DIR All/A/\nFILE 0 0 1" + s + "1\nFILE 0 0 1" + s + "2\n"
	                       "DIR All/A/sub/\nFILE 0 0 1" + s + "3\n"
	                       "DIR All/A/\nFILE 0 0 1" + s + "4\n"),
	          3);
	for (int first_answer : {4, 5}) {
		questions.clear();
		answer = [&](const std::string& path, int) {
			return path == dest + "A/1" ? first_answer : 2;
		};
		open_log();
		ASSERT_EQ(choose_files(), 1);
		ASSERT_EQ(questions.size(), 2u); // A/1 and A/sub/3
		EXPECT_EQ(questions[1].path, dest + "A/sub/3");
		int act = first_answer == 4;
		EXPECT_EQ(sim_info[0].versions[0].do_install, act);
		EXPECT_EQ(sim_info[1].versions[0].do_install, act);
		EXPECT_EQ(sim_info[2].versions[0].do_install, 0);
		EXPECT_EQ(sim_info[3].versions[0].do_install, act);
		// Asked files are logged with both signatures, silent ones are not.
		std::string log = log_text();
		EXPECT_NE(log.find("File: " + dest + "A/1  sig_want=" + md5_of("v1") +
		                   "  sig_have=" + md5_of("user edit") + "\n"),
		          std::string::npos);
		EXPECT_EQ(log.find("File: " + dest + "A/2"), std::string::npos);
		xer.close();
	}
}

// Log.txt is read as the user would while each question is up: it holds
// that question's File: line and the ones before it, once each; the
// deletions that follow are in it as soon as they are done.
TEST_F(DecisionTest, EachQuestionsLineIsInLogTxtWhileItIsAsked)
{
	tmp.mkdirs("Zenthra/A");
	for (const char* f : {"A/1", "A/2", "A/3"})
		write_file(dest + f, "user edit");
	std::string s = " 1 1 " + md5_of("v1") + " ";
	ASSERT_EQ(read_listing("DIR All/A/\nFILE 0 0 1" + s + "1\nFILE 0 0 2 0 0 GONE 1\n"
	                       "FILE 0 0 1" + s + "2\nFILE 0 0 2 0 0 GONE 2\nFILE 0 0 1" + s + "3\n"),
	          3);
	stg.log_actions = 1;
	open_log();
	const std::string log = tmp.path() + "Log.txt";
	std::vector<std::string> seen;
	answer = [&](const std::string&, int is_delete) {
		seen.push_back(read_file_text(log));
		return is_delete ? 1 : 2;
	};
	ASSERT_EQ(choose_files(), 1);
	const std::string have = "  sig_have=" + md5_of("user edit") + "\n";
	const std::string asked[] = {"File: " + dest + "A/1  sig_want=GONE" + have,
	                             "File: " + dest + "A/2  sig_want=GONE" + have,
	                             "File: " + dest + "A/3  sig_want=" + md5_of("v1") + have};
	ASSERT_EQ(seen.size(), 3u);
	EXPECT_EQ(seen[0], asked[0]);
	EXPECT_EQ(seen[1], asked[0] + asked[1]);
	EXPECT_EQ(seen[2], asked[0] + asked[1] + asked[2]);
	ASSERT_EQ(prepare_destination(), 0);
	EXPECT_EQ(read_file_text(log), seen[2] + "now we want to nuke a file: DELETING  file " + dest +
	                                   "A/1, with result=0.\nnow we want to nuke a file: DELETING  file " + dest +
	                                   "A/2, with result=0.\n");
	EXPECT_EQ(log_text(), read_file_text(log));
}

// Cancel stops at once: earlier files keep the decisions just made, later
// ones keep what they had.
TEST_F(DecisionTest, CancelStopsTheWalk)
{
	tmp.mkdirs("Zenthra/A");
	for (const char* f : {"A/1", "A/2", "A/3", "A/4"})
		write_file(dest + f, "user edit");
	std::string s = " 1 1 " + md5_of("v1") + " ";
	ASSERT_EQ(read_listing("DIR All/A/\nFILE 0 0 1" + s + "1\nFILE 0 0 1" + s + "2\n"
	                       "FILE 0 0 1" + s + "3\nFILE 0 0 1" + s + "4\n"),
	          3);
	sim_info[3].versions[0].do_install = 1; // an earlier decision
	int n = 0;
	answer = [&](const std::string&, int) { return ++n == 3 ? 3 : (n == 1 ? 1 : 2); };
	EXPECT_EQ(choose_files(), 0);
	EXPECT_EQ(questions.size(), 3u);
	EXPECT_EQ(sim_info[0].versions[0].do_install, 1);
	EXPECT_EQ(sim_info[1].versions[0].do_install, 0);
	EXPECT_EQ(sim_info[2].versions[0].do_install, 0);
	EXPECT_EQ(sim_info[3].versions[0].do_install, 1);
}

// A folder holding a file of the user's where the release now ships a file
// is asked about with the folder's words (kind 2) after the files; a cancel
// there stops the install before anything on disk changes.
TEST_F(DecisionTest, AFolderOfTheUsersFilesInTheWayIsAskedAboutAndMayCancel)
{
	tmp.mkdirs("Zenthra/A/uf/deep/er");
	write_file(dest + "A/uf/deep/er/mine.txt", "mine");
	write_file(dest + "A/b.txt", "user edit");
	ASSERT_EQ(read_listing("DIR All/A/\nFILE 0 0 1 1 1 " + md5_of("uf") + " uf\n"
	                       "FILE 0 0 1 1 1 " + md5_of("b") + " b.txt\n"),
	          3);
	for (int last : {2, 3}) {
		questions.clear();
		answer = [&](const std::string& path, int) { return path == dest + "A/uf" ? last : 2; };
		EXPECT_EQ(choose_files(), last == 3 ? 0 : 1);
		ASSERT_EQ(questions.size(), 2u);
		EXPECT_EQ(questions[0].path, dest + "A/b.txt");
		EXPECT_EQ(questions[0].is_delete, 0);
		EXPECT_EQ(questions[1].path, dest + "A/uf");
		EXPECT_EQ(questions[1].is_delete, 2);
		EXPECT_EQ(sim_info[0].versions[0].do_install, last == 3 ? 1 : 0) << "kept: not fetched";
		EXPECT_EQ(read_file_text(dest + "A/uf/deep/er/mine.txt"), "mine");
	}
}

namespace {

// The listing text with each <text> replaced by that text's signature.
std::string with_sigs(const std::string& body)
{
	std::string out;
	for (size_t k = 0; k < body.size();) {
		size_t open = body.find('<', k), close = open == std::string::npos ? open : body.find('>', open);
		if (close == std::string::npos) {
			out += body.substr(k);
			break;
		}
		out += body.substr(k, open - k) + md5_of_text(body.substr(open + 1, close - open - 1));
		k = close + 1;
	}
	return out;
}

// Every file ("a/b=bytes"), link ("a/l->target") and empty folder ("a/e/")
// below dir, sorted, one a line; the folders the install makes for the
// simulator's output aside.
std::string disk_of(const std::string& dir)
{
	std::set<std::string> lines;
	for (auto it = std::filesystem::recursive_directory_iterator(dir); it != std::filesystem::end(it); ++it) {
		const std::filesystem::path& p = it->path();
		std::string rel = p.string().substr(dir.size());
		std::string lower = rel;
		for (char& c : lower)
			c = (char)tolower((unsigned char)c);
		if (lower.rfind("output", 0) == 0 || lower == "resources/preferences")
			continue;
		if (it->is_symlink())
			lines.insert(rel + "->" + std::filesystem::read_symlink(p).string());
		else if (it->is_regular_file())
			lines.insert(rel + "=" + read_file_text(p.string()));
		else if (std::filesystem::is_empty(p))
			lines.insert(rel + "/");
	}
	std::string text;
	for (const std::string& l : lines)
		text += l + "\n";
	return text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
	for (size_t k = text.find(from); k != std::string::npos; k = text.find(from, k + to.size()))
		text.replace(k, from.size(), to);
	return text;
}

// One update's decisions and preparation of the destination, the streams
// aside: the listing (<text> for text's signature), what is on disk before
// (dest/ and out/ for the installation and a folder outside it), what
// changes between the decisions and the preparation, the questions (each
// answered KEEP), and what dest/ and out/ then hold, with a log line (paths
// as dest/ and out/) that must be there.
struct prepare_case {
	const char* what;
	const char* listing;
	std::function<void(const std::string& dest, const std::string& out)> before;
	std::function<void(const std::string& dest)> between;
	int questions;
	const char* disk; // dest/
	const char* outside; // out/
	const char* logged;
	int answer = 2;          // to every question
	const char* alerted = ""; // the one alert's reason line, when one comes
};

void put(const std::string& path, const std::string& bytes)
{
	std::filesystem::create_directories(path.substr(0, path.rfind('/')));
	write_file(path, bytes);
}

// The folder outside the installation the cases name out/.
std::string out_of(const std::string& dest)
{
	return std::filesystem::path(dest).parent_path().parent_path().string() + "/out/";
}

void link_sub_to(const std::string& dest, const std::string& out)
{
	std::filesystem::create_directories(dest + "Resources");
	std::filesystem::create_directories(out);
	std::filesystem::create_directory_symlink(out, dest + "Resources/sub");
}

const prepare_case k_prepare_cases[] = {
    {"a GONE file in a folder that became a link to a folder outside: left there",
     "DIR All/Resources/sub/\nFILE 0 0 1 1 1 <b 1> b.txt\nFILE 0 0 2 0 0 GONE b.txt\n",
     [](const std::string& d, const std::string& o) { link_sub_to(d, o); put(o + "b.txt", "b 1"); }, nullptr, 0,
     "Resources/sub->out/\n", "b.txt=b 1\n", ""},
    {"a rename in letter case through that link (asked about, kept): the file out there keeps its name",
     "DIR All/Resources/sub/\nFILE 0 0 1 1 1 <b 1> b.txt\nFILE 0 0 2 0 0 GONE b.txt\nFILE 0 0 2 1 1 <b 1> B.txt\n",
     [](const std::string& d, const std::string& o) { link_sub_to(d, o); put(o + "b.txt", "b 1"); }, nullptr, 1,
     "Resources/sub->out/\n", "b.txt=b 1\n", ""},
    {"a GONE file below the release's own link to its folder inside, with the bytes it had: not deleted through it",
     "DIR All/Resources/\nFILE 0 0 2 1 1 <real> sub\nLINK sub\nDIR All/Resources/sub/\nFILE 0 0 1 1 1 <b 1> b.txt\n"
     "FILE 0 0 2 0 0 GONE b.txt\nDIR All/Resources/real/\nFILE 0 0 2 1 1 <b 1> b.txt\n",
     [](const std::string& d, const std::string&) {
	     put(d + "Resources/real/b.txt", "b 1");
	     std::filesystem::create_directory_symlink("real", d + "Resources/sub");
     },
     nullptr, 0, "Resources/real/b.txt=b 1\nResources/sub->real\n", "", ""},
    {"an empty folder out there where a file goes (the link asked about, kept): it stays",
     "DIR All/Resources/sub/\nFILE 0 0 1 1 1 <c 1> c.txt\n",
     [](const std::string& d, const std::string& o) { link_sub_to(d, o); std::filesystem::create_directories(o + "c.txt"); },
     nullptr, 1, "Resources/sub->out/\n", "c.txt/\n", ""},
    {"a file of the new spelling written after the decisions: not overwritten by the rename",
     "DIR All/Aircraft/\nFILE 0 0 1 1 1 <x 1> x.txt\nFILE 0 0 2 0 0 GONE x.txt\nFILE 0 0 2 1 1 <x 1> X.txt\n",
     [](const std::string& d, const std::string&) { put(d + "Aircraft/x.txt", "x 1"); },
     [](const std::string& d) { write_file(d + "Aircraft/X.txt", "written meanwhile"); }, 0,
     "Aircraft/X.txt=written meanwhile\nAircraft/x.txt=x 1\n", "", "RENAMING  file dest/Aircraft/x.txt, with result=17."},
    {"a file the user edited and kept under the old spelling: it keeps that name",
     "DIR All/Aircraft/\nFILE 0 0 1 1 1 <x 1> x.txt\nFILE 0 0 2 0 0 GONE x.txt\nFILE 0 0 2 1 1 <x 1> X.txt\n",
     [](const std::string& d, const std::string&) { put(d + "Aircraft/x.txt", "user edit"); }, nullptr, 1,
     "Aircraft/x.txt=user edit\n", "", ""},
    {"the same bytes found in another folder's spelling: the tree stays as it is",
     "DIR All/Resources/Sub/\nFILE 0 0 1 1 1 <same> same.txt\n",
     [](const std::string& d, const std::string&) { put(d + "RESOURCES/sub/SAME.txt", "same"); }, nullptr, 0,
     "RESOURCES/sub/SAME.txt=same\n", "", ""},
    {"a folder of the user's let go, then moved outside and reached through a link: what the link leads to stays",
     "DIR All/A/\nFILE 0 0 1 1 1 <uf> uf\n", [](const std::string& d, const std::string&) { put(d + "A/uf/mine.txt", "mine"); },
     [](const std::string& d) {
	     std::filesystem::create_directories(out_of(d));
	     std::filesystem::rename(d + "A", out_of(d) + "A");
	     std::filesystem::create_directory_symlink(out_of(d) + "A", d + "A");
     },
     1, "A->out/A\n", "A/uf/mine.txt=mine\n", "", 1},
    {"a folder of the user's let go, then put aside and another put in its place: neither goes",
     "DIR All/A/\nFILE 0 0 1 1 1 <uf> uf\n", [](const std::string& d, const std::string&) { put(d + "A/uf/mine.txt", "mine"); },
     [](const std::string& d) {
	     std::filesystem::rename(d + "A/uf", d + "A/uf.aside");
	     put(d + "A/uf/other.txt", "other");
     },
     1, "A/uf.aside/mine.txt=mine\nA/uf/other.txt=other\n", "", "DELETING  folder dest/A/uf/, with result=116.", 1,
     "Error: it is no longer what you were asked about: something else stands there now"},
    {"a file of the user's where a folder goes, let go, then replaced by another: the other stays",
     "DIR All/A/pp/\nFILE 0 0 1 1 1 <q> q.txt\n", [](const std::string& d, const std::string&) { put(d + "A/pp", "my own"); },
     [](const std::string& d) { // made while the first is there: never its inode again
	     put(d + "A/pp.new", "another");
	     std::filesystem::rename(d + "A/pp.new", d + "A/pp");
     },
     1, "A/pp=another\n", "", "DELETING  file dest/A/pp, with result=116.", 1,
     "Error: it is no longer what you were asked about: something else stands there now"},
    {"a link of the user's where a folder goes, let go: logged as a link",
     "DIR All/A/pp/\nFILE 0 0 1 1 1 <q> q.txt\n",
     [](const std::string& d, const std::string&) {
	     std::filesystem::create_directories(d + "A");
	     std::filesystem::create_symlink("nowhere", d + "A/pp");
     },
     nullptr, 1, "A/pp/\n", "", "DELETING  link dest/A/pp, with result=0.", 1},
    {"a FIFO of the user's where a folder goes, let go: logged as a FIFO",
     "DIR All/A/pp/\nFILE 0 0 1 1 1 <q> q.txt\n",
     [](const std::string& d, const std::string&) {
	     std::filesystem::create_directories(d + "A");
	     ASSERT_EQ(mkfifo((d + "A/pp").c_str(), 0644), 0);
     },
     nullptr, 1, "A/pp/\n", "", "DELETING  FIFO dest/A/pp, with result=0.", 1},
    {"a link the release dropped: logged as a link",
     "DIR All/A/\nFILE 0 0 1 1 1 <nowhere> l\nLINK l\nFILE 0 0 2 0 0 GONE l\n",
     [](const std::string& d, const std::string&) {
	     std::filesystem::create_directories(d + "A");
	     std::filesystem::create_symlink("nowhere", d + "A/l");
     },
     nullptr, 0, "A/\n", "", "now we want to nuke a file: DELETING  link dest/A/l, with result=0."},
};

} // namespace

// What the destination holds once prepared for the streams, with the
// letter-case correction the program runs with: no deletion, rename or
// removal through a link to a place outside, over a file of another's
// making, or of a file the user kept.
TEST_F(DecisionTest, ThePreparedDestinationHoldsWhatTheDecisionsLeaveAndNothingOutsideChanges)
{
	const int saved = g_case_sensitive;
	g_case_sensitive = 1;
	stg.log_actions = 1;
	const std::string out = tmp.path() + "out/";
	for (const prepare_case& c : k_prepare_cases) {
		SCOPED_TRACE(c.what);
		std::filesystem::remove_all(dest);
		std::filesystem::remove_all(out);
		tmp.mkdirs("Zenthra");
		c.before(dest, out);
		open_log();
		ASSERT_EQ(read_listing(with_sigs(c.listing)), 3);
		questions.clear();
		answer = [&](const std::string&, int) { return c.answer; };
		ASSERT_EQ(choose_files(), 1);
		EXPECT_EQ((int)questions.size(), c.questions);
		if (c.between)
			c.between(dest);
		alerts.alerts.clear();
		EXPECT_EQ(prepare_destination(), 0);
		if (*c.alerted) {
			ASSERT_EQ(alerts.alerts.size(), 1u);
			EXPECT_EQ(alerts.alerts[0].s3, c.alerted);
		}
		EXPECT_EQ(replaced(disk_of(dest), out, "out/"), c.disk);
		EXPECT_EQ(std::filesystem::exists(out) ? disk_of(out) : "", c.outside);
		const std::string log = replaced(replaced(log_text(), dest, "dest/"), out, "out/");
		if (*c.logged) {
			EXPECT_NE(log.find(std::string(c.logged) + "\n"), std::string::npos) << log;
		}
		xer.close();
	}
	g_case_sensitive = saved;
}

namespace {

// One path's decision by the kind of what is installed there: a link
// ("->target") or a file (its bytes), against a listing (<text> for that
// text's signature) whose LINK lines mark the versions shipped as links.
// Every question is answered KEEP.
struct kind_case {
	const char* what;
	const char* listing;
	const char* installed;
	int asked; // the question's is_delete, -1 for none
	int do_install, do_delete;
};

const kind_case k_kind_cases[] = {
    {"the release's link, now a file of its text: replaced",
     "FILE 0 0 1 1 1 <tgt> lk\nLINK lk\nFILE 0 0 2 1 1 <tgt> lk\n", "->tgt", -1, 1, 0},
    {"the release's file, now a link of its text: replaced",
     "FILE 0 0 1 1 1 <tgt> lk\nFILE 0 0 2 1 1 <tgt> lk\nLINK lk\n", "tgt", -1, 1, 0},
    {"the release's link in place", "FILE 0 0 1 1 1 <tgt> lk\nLINK lk\n", "->tgt", -1, 0, 0},
    {"the release's old link, now a file: replaced", "FILE 0 0 1 1 1 <old> lk\nLINK lk\nFILE 0 0 2 1 1 <new> lk\n",
     "->old", -1, 1, 0},
    {"the release's old link, now gone: deleted", "FILE 0 0 1 1 1 <old> lk\nLINK lk\nFILE 0 0 2 0 0 GONE lk\n",
     "->old", -1, 0, 1},
    {"the user's link with an older file's text, the file replaced: asked",
     "FILE 0 0 1 1 1 <old> lk\nFILE 0 0 2 1 1 <new> lk\n", "->old", 0, 0, 0},
    {"the user's link with an older file's text, the file gone: asked",
     "FILE 0 0 1 1 1 <old> lk\nFILE 0 0 2 0 0 GONE lk\n", "->old", 1, 0, 0},
    {"the user's link with the current file's text: asked", "FILE 0 0 1 1 1 <tgt> lk\n", "->tgt", 0, 0, 0},
    {"the user's file with an older link's text: asked", "FILE 0 0 1 1 1 <old> lk\nLINK lk\nFILE 0 0 2 1 1 <new> lk\n",
     "old", 0, 0, 0},
    {"the user's file with the current link's text: asked", "FILE 0 0 1 1 1 <tgt> lk\nLINK lk\n", "tgt", 0, 0, 0},
};

} // namespace

// A link and a file of one text sign alike: what stands at a path is a
// version the release shipped only in the kind that version had. The
// release's own entry turned into the other kind is replaced without a
// question; the user's link where a file was shipped, or the user's file
// where a link was, is the user's and asked about.
TEST_F(DecisionTest, AnInstalledEntryIsAReleasedVersionOnlyInItsKind)
{
	const std::string at = dest + "A/lk";
	for (const kind_case& c : k_kind_cases) {
		SCOPED_TRACE(c.what);
		std::filesystem::remove_all(dest + "A");
		tmp.mkdirs("Zenthra/A");
		const std::string installed = c.installed;
		if (installed.rfind("->", 0) == 0)
			ASSERT_EQ(symlink(installed.substr(2).c_str(), at.c_str()), 0);
		else
			write_file(at, installed);
		ASSERT_EQ(read_listing(with_sigs("DIR All/A/\n" + std::string(c.listing))), 3);
		questions.clear();
		ASSERT_EQ(choose_files(), 1);
		const file_version_struct& l = sim_info[0].versions.back();
		EXPECT_EQ(l.do_install, c.do_install);
		EXPECT_EQ(l.do_delete, c.do_delete);
		EXPECT_EQ(questions.size(), c.asked < 0 ? 0u : 1u);
		if (c.asked >= 0 && questions.size() == 1) {
			EXPECT_EQ(questions[0].path, at);
			EXPECT_EQ(questions[0].is_delete, c.asked);
		}
	}
}

// Each call decides for the platform chosen then: a file of the platform
// chosen before is no longer installed. Two live histories at one path (a
// hand-written listing): the first installs.
TEST_F(DecisionTest, TheChosenPlatformAloneDecidesAndTheFirstLiveHistoryOfAPathInstalls)
{
	ASSERT_EQ(read_listing(with_sigs("DIR All/Resources/\nFILE 0 0 1 1 1 <a 1> a.txt\n"
	                                 "DIR Macintosh/Resources/\nFILE 0 1 1 1 1 <a 2> a.txt\n"
	                                 "DIR Macintosh/Aircraft/\nFILE 0 1 1 1 1 <m> m.txt\n"
	                                 "DIR Windows/Aircraft/\nFILE 0 2 1 1 1 <w> w.txt\n")),
	          3);
	const struct {
		int platform;
		std::vector<int> installs; // per history
	} calls[] = {{1, {1, 0, 1, 0}}, {2, {1, 0, 0, 1}}, {1, {1, 0, 1, 0}}};
	for (const auto& c : calls) {
		stg.os_choice = c.platform;
		ASSERT_EQ(choose_files(), 1);
		std::vector<int> installs;
		for (const file_history_struct& h : sim_info)
			installs.push_back(h.versions.back().do_install);
		EXPECT_EQ(installs, c.installs) << "platform " << c.platform;
	}
}

// The names a scan found to mend belong to the histories it scanned: a
// listing read again that turns out damaged (none then), or the histories
// of another listing in their place (a mended name's index is another
// path there), rename and delete nothing the old scan found.
TEST_F(DecisionTest, NoRenameOrDeletionComesFromTheScanOfAnEarlierListing)
{
	const int saved = g_case_sensitive;
	g_case_sensitive = 1;
	stg.log_actions = 1;
	const std::string mended = with_sigs("DIR All/Aircraft/\nFILE 0 0 1 1 1 <x 1> x.txt\nFILE 0 0 2 0 0 GONE x.txt\n"
	                                     "FILE 0 0 2 1 1 <x 1> X.txt\nFILE 0 0 1 1 1 <y 1> y.txt\n"
	                                     "FILE 0 0 2 0 0 GONE y.txt\nFILE 0 0 2 1 1 <y 2> Y.txt\n");
	const std::string other = with_sigs("DIR All/Aircraft/\nFILE 0 0 1 1 1 <x 1> x.txt\n"
	                                    "FILE 0 0 1 1 1 <z 1> z.txt\nFILE 0 0 1 1 1 <y 1> y.txt\n"
	                                    "FILE 0 0 1 1 1 <w 1> w.txt\n");
	for (const bool damaged : {true, false}) {
		SCOPED_TRACE(damaged ? "a damaged listing" : "another listing's histories");
		open_log();
		std::filesystem::remove_all(dest);
		tmp.mkdirs("Zenthra/Aircraft");
		write_file(dest + "Aircraft/x.txt", "x 1");
		write_file(dest + "Aircraft/y.txt", "y 1");
		ASSERT_EQ(read_listing(other), 3);
		const std::vector<file_history_struct> others = sim_info;
		ASSERT_EQ(read_listing(mended), 3);
		if (damaged)
			ASSERT_EQ(read_listing("<html></html>\n", ""), 0);
		else
			sim_info = others;
		ASSERT_EQ(choose_files(), 1);
		EXPECT_EQ(prepare_destination(), 0);
		EXPECT_EQ(disk_of(dest), "Aircraft/x.txt=x 1\nAircraft/y.txt=y 1\n");
		EXPECT_EQ(log_text().find("file " + dest + "Aircraft/x.txt"), std::string::npos) << log_text();
		EXPECT_EQ(log_text().find("file " + dest + "Aircraft/y.txt"), std::string::npos) << log_text();
		xer.close();
	}
	g_case_sensitive = saved;
}

// ---------------------------------------------------------------- what of the user's stands in the release's way

namespace {

struct asked_at {
	std::string rel; // below dest
	int kind;
	bool operator==(const asked_at& o) const { return rel == o.rel && kind == o.kind; }
};

std::ostream& operator<<(std::ostream& os, const asked_at& a)
{
	return os << a.rel << " (kind " << a.kind << ")";
}

// One update where the release needs a folder at a place: what stands
// there before (dest/ and out/, a folder outside), the answer given to
// every question, the questions, the files installed (by listing order)
// and what dest/ and out/ hold once prepared for the streams.
struct way_case {
	const char* what;
	const char* listing;
	std::function<void(const std::string& dest, const std::string& out)> before;
	int answer;
	std::vector<asked_at> asked;
	std::vector<int> installs;
	const char* disk;
	const char* outside;
};

const char* const k_foo_listing = "DIR All/A/\nFILE 0 0 1 1 1 <foo 1> Foo\nFILE 0 0 2 0 0 GONE Foo\n"
                                  "DIR All/A/Foo/\nFILE 0 0 2 1 1 <bar> bar.txt\n";
const char* const k_pp_listing = "DIR All/A/pp/\nFILE 0 0 2 1 1 <q> q.txt\n";
const char* const k_lk_listing = "DIR All/A/lk/\nFILE 0 0 2 1 1 <in> in.txt\n";

void user_link(const std::string& d, const std::string& o)
{
	put(o + "mine.txt", "mine");
	std::filesystem::create_directories(d + "A");
	std::filesystem::create_directory_symlink(o, d + "A/lk");
}

// A link the user made to a folder of the release's own.
void inside_link(const std::string& d, const std::string&)
{
	std::filesystem::create_directories(d + "A/real");
	std::filesystem::create_directory_symlink("real", d + "A/lk");
}

const way_case k_way_cases[] = {
    {"a file the user changed, the release now a folder: kept", k_foo_listing,
     [](const std::string& d, const std::string&) { put(d + "A/Foo", "user edit"); }, 2, {{"A/Foo", 3}}, {0, 0},
     "A/Foo=user edit\n", ""},
    {"a file the user changed, the release now a folder: overwritten", k_foo_listing,
     [](const std::string& d, const std::string&) { put(d + "A/Foo", "user edit"); }, 1, {{"A/Foo", 3}}, {0, 1},
     "A/Foo/\n", ""},
    {"the release's old file there: deleted without a question", k_foo_listing,
     [](const std::string& d, const std::string&) { put(d + "A/Foo", "foo 1"); }, 2, {}, {0, 1}, "A/Foo/\n", ""},
    {"a file of the user's own where a folder goes: kept", k_pp_listing,
     [](const std::string& d, const std::string&) { put(d + "A/pp", "mine"); }, 2, {{"A/pp", 3}}, {0},
     "A/pp=mine\n", ""},
    {"a file of the user's own where a folder goes: overwritten", k_pp_listing,
     [](const std::string& d, const std::string&) { put(d + "A/pp", "mine"); }, 1, {{"A/pp", 3}}, {1}, "A/pp/\n",
     ""},
    {"a link to the user's folder outside: kept, nothing written through it", k_lk_listing, user_link, 2,
     {{"A/lk", 4}}, {0}, "A/lk->out/\n", "mine.txt=mine\n"},
    {"a link to the user's folder outside: the link goes, what it leads to stays", k_lk_listing, user_link, 1,
     {{"A/lk", 4}}, {1}, "A/lk/\n", "mine.txt=mine\n"},
    {"a link to a folder inside the installation: kept, nothing written through it", k_lk_listing, inside_link, 2,
     {{"A/lk", 4}}, {0}, "A/lk->real\nA/real/\n", ""},
    {"a link to a folder inside the installation: the link goes, the folder it led to stays", k_lk_listing,
     inside_link, 1, {{"A/lk", 4}}, {1}, "A/lk/\nA/real/\n", ""},
    {"a link to a folder of the user's holding a file by the release's name: one question, the file installed",
     k_lk_listing,
     [](const std::string& d, const std::string&) {
	     put(d + "A/mine/in.txt", "my in");
	     std::filesystem::create_directory_symlink("mine", d + "A/lk");
     },
     1, {{"A/lk", 4}}, {1}, "A/lk/\nA/mine/in.txt=my in\n", ""},
    {"a link to a folder outside holding the release's own copy: the file installed", k_lk_listing,
     [](const std::string& d, const std::string& o) {
	     put(o + "in.txt", "in");
	     std::filesystem::create_directories(d + "A");
	     std::filesystem::create_directory_symlink(o, d + "A/lk");
     },
     1, {{"A/lk", 4}}, {1}, "A/lk/\n", "in.txt=in\n"},
    {"the release's old link there: it goes without a question",
     "DIR All/A/\nFILE 0 0 1 0 0 <real> lk\nLINK lk\nFILE 0 0 2 0 0 GONE lk\nDIR All/A/lk/\nFILE 0 0 2 1 1 <in> in.txt\n",
     inside_link, 2, {}, {0, 1}, "A/lk/\nA/real/\n", ""},
    {"the release's old link to its own folder, where that folder's own file is: the link goes first, nothing is "
     "looked at through it",
     "DIR All/A/\nFILE 0 0 1 0 0 <real> lk\nLINK lk\nFILE 0 0 2 0 0 GONE lk\nDIR All/A/lk/sub/\n"
     "FILE 0 0 2 1 1 <y> y.txt\nDIR All/A/real/\nFILE 0 0 1 1 1 <sub> sub\n",
     [](const std::string& d, const std::string&) {
	     put(d + "A/real/sub", "sub");
	     std::filesystem::create_directory_symlink("real", d + "A/lk");
     },
     1, {}, {0, 1, 0}, "A/lk/sub/\nA/real/sub=sub\n", ""},
    {"the user's link where the release once shipped a file of the link's text: asked about as a link",
     "DIR All/A/\nFILE 0 0 1 0 0 <mine> lk\nFILE 0 0 2 0 0 GONE lk\nDIR All/A/lk/\nFILE 0 0 2 1 1 <in> in.txt\n",
     [](const std::string& d, const std::string&) {
	     put(d + "A/mine/notes.txt", "notes");
	     std::filesystem::create_directory_symlink("mine", d + "A/lk");
     },
     2, {{"A/lk", 4}}, {0, 0}, "A/lk->mine\nA/mine/notes.txt=notes\n", ""},
    {"a link where a listing without LINK lines shipped that text: the user's, asked about",
     "DIR All/A/\nFILE 0 0 1 0 0 <real> lk\nFILE 0 0 2 0 0 GONE lk\nDIR All/A/lk/\nFILE 0 0 2 1 1 <in> in.txt\n",
     inside_link, 2, {{"A/lk", 4}}, {0, 0}, "A/lk->real\nA/real/\n", ""},
    {"the user's file where the release once shipped a link of the file's text: asked about as a file",
     "DIR All/A/\nFILE 0 0 1 0 0 <real> lk\nLINK lk\nFILE 0 0 2 0 0 GONE lk\nDIR All/A/lk/\nFILE 0 0 2 1 1 <in> in.txt\n",
     [](const std::string& d, const std::string&) { put(d + "A/lk", "real"); }, 2, {{"A/lk", 3}}, {0, 0},
     "A/lk=real\n", ""},
    {"a link to a file: asked about as a link", k_lk_listing,
     [](const std::string& d, const std::string& o) {
	     put(o + "f.txt", "f");
	     std::filesystem::create_directories(d + "A");
	     std::filesystem::create_symlink(o + "f.txt", d + "A/lk");
     },
     1, {{"A/lk", 4}}, {1}, "A/lk/\n", "f.txt=f\n"},
};

} // namespace

// Whatever of the user's stands where the release needs a folder is one
// question in its own words; kept, nothing of the release goes below it
// and the folders are made without a failure; let go, that one entry goes
// (a link as a link) and the folder is made.
TEST_F(DecisionTest, WhatOfTheUsersStandsWhereAFolderGoesIsOneQuestionAndEitherAnswerPreparesTheDestination)
{
	stg.log_actions = 1;
	const std::string out = tmp.path() + "out/";
	for (const way_case& c : k_way_cases) {
		SCOPED_TRACE(c.what);
		std::filesystem::remove_all(dest);
		std::filesystem::remove_all(out);
		tmp.mkdirs("Zenthra");
		c.before(dest, out);
		open_log();
		ASSERT_EQ(read_listing(with_sigs(c.listing)), 3);
		questions.clear();
		answer = [&](const std::string&, int) { return c.answer; };
		ASSERT_EQ(choose_files(), 1);
		std::vector<asked_at> asked;
		for (const asked_question& q : questions)
			asked.push_back({q.path.substr(dest.size()), q.is_delete});
		EXPECT_EQ(asked, c.asked);
		EXPECT_EQ(prepare_destination(), 0);
		std::vector<int> installs;
		for (const file_history_struct& h : sim_info)
			installs.push_back(h.versions.back().do_install);
		EXPECT_EQ(installs, c.installs);
		EXPECT_EQ(replaced(disk_of(dest), out, "out/"), c.disk);
		EXPECT_EQ(std::filesystem::exists(out) ? disk_of(out) : "", c.outside);
		EXPECT_TRUE(alerts.alerts.empty()) << alerts.alerts[0].s1 << "\n" << alerts.alerts[0].s3;
		if (!c.asked.empty()) {
			EXPECT_NE(log_text().find("File: " + dest + c.asked[0].rel + "  sig_want="), std::string::npos)
			    << log_text();
		}
		xer.close();
	}
}

// An answer for every one of a folder covers its own kind only: given at
// a changed file's question it leaves the user's folder in the way of
// the same folder to its own question, and given at a question about
// what stands in the release's way it leaves the changed files to theirs.
TEST_F(DecisionTest, AnAnswerForEveryOneOfAFolderCoversItsOwnKindOnly)
{
	const struct {
		const char* what;
		int first_kind;      // the kind whose first question is answered for every one
		int answer;          // 4 or 5
		std::vector<asked_at> asked;
	} cases[] = {
	    {"overwrite every changed file", 0, 4, {{"A/pp", 3}, {"A/ed.txt", 0}, {"A/uf", 2}}},
	    {"keep every changed file", 0, 5, {{"A/pp", 3}, {"A/ed.txt", 0}, {"A/uf", 2}}},
	    {"overwrite all in the way", 3, 4, {{"A/pp", 3}, {"A/ed.txt", 0}, {"A/ed2.txt", 0}}},
	    {"keep all in the way", 3, 5, {{"A/pp", 3}, {"A/ed.txt", 0}, {"A/ed2.txt", 0}}},
	};
	const std::string listing = with_sigs("DIR All/A/\nFILE 0 0 1 1 1 <ed 1> ed.txt\nFILE 0 0 1 1 1 <ed2 1> ed2.txt\n"
	                                      "FILE 0 0 1 1 1 <uf 1> uf\nDIR All/A/pp/\nFILE 0 0 1 1 1 <q> q.txt\n");
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		std::filesystem::remove_all(dest);
		tmp.mkdirs("Zenthra/A/uf/a/b");
		write_file(dest + "A/uf/a/b/mine.txt", "mine");
		write_file(dest + "A/ed.txt", "user edit");
		write_file(dest + "A/ed2.txt", "user edit");
		write_file(dest + "A/pp", "my own");
		ASSERT_EQ(read_listing(listing), 3);
		questions.clear();
		answer = [&](const std::string&, int kind) { return kind == c.first_kind ? c.answer : 2; };
		ASSERT_EQ(choose_files(), 1);
		std::vector<asked_at> asked;
		for (const asked_question& q : questions)
			asked.push_back({q.path.substr(dest.size()), q.is_delete});
		EXPECT_EQ(asked, c.asked);
		EXPECT_EQ(prepare_destination(), 0);
		const bool folder_let_go = c.first_kind == 3 && c.answer == 4;
		EXPECT_EQ(entry_exists(dest + "A/uf/a/b/mine.txt"), !folder_let_go);
		EXPECT_EQ(sim_info[2].versions.back().do_install, folder_let_go ? 1 : 0) << "uf";
	}
}


// Another user's entry where the release needs a folder, below a folder
// others may write (a link, a folder, a file, at the top or deeper): the
// install stops at one notice that names it, before any question, and
// nothing changes on disk. Root's and the user's own entries there are
// decided as ever.
TEST_F(DecisionTest, AnotherUsersEntryWhereAFolderGoesInAFolderOthersMayWriteStopsTheInstallBeforeAnyQuestion)
{
	const uid_t other = 65533;
	const std::string out = tmp.path() + "out/";
	struct {
		const char* what;
		const char* entry; // below dest
		std::function<void(const std::string& at)> make;
		uid_t owner;
		int chosen;
	} cases[] = {
	    {"another user's link", "A", [&](const std::string& at) { std::filesystem::create_directory_symlink(out, at); },
	     other, -1},
	    {"another user's folder", "A", [](const std::string& at) { std::filesystem::create_directories(at); }, other,
	     -1},
	    {"another user's file deeper", "A/lk", [](const std::string& at) { put(at, "theirs"); }, other, -1},
	    {"root's link", "A", [&](const std::string& at) { std::filesystem::create_directory_symlink(out, at); }, 0,
	     1},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		std::filesystem::remove_all(dest);
		std::filesystem::remove_all(out);
		tmp.mkdirs("Zenthra");
		tmp.mkdirs("out");
		put(out + "mine.txt", "mine");
		// Everyone may write the installation folder, and A when it is one.
		ASSERT_EQ(chmod(dest.c_str(), 01777), 0);
		if (std::string(c.entry) != "A") {
			tmp.mkdirs("Zenthra/A");
			ASSERT_EQ(chmod((dest + "A").c_str(), 01777), 0);
		}
		c.make(dest + c.entry);
		ASSERT_EQ(lchown((dest + c.entry).c_str(), c.owner, c.owner), 0);
		const std::string before = disk_of(dest) + disk_of(out);
		ASSERT_EQ(read_listing(with_sigs(k_lk_listing)), 3);
		questions.clear();
		alerts.alerts.clear();
		answer = [](const std::string&, int) { return 2; };
		EXPECT_EQ(choose_files(), c.chosen);
		if (c.chosen < 0) {
			EXPECT_TRUE(questions.empty());
			ASSERT_EQ(alerts.alerts.size(), 1u);
			// A link is named as a link, never as a folder.
			const bool link = std::filesystem::is_symlink(dest + c.entry);
			EXPECT_EQ(alerts.alerts[0].s1, link ? "The installer will not write through another user's link where "
			                                      "others may write."
			                                    : "The installer will not write into another user's folder where "
			                                      "others may write.");
			EXPECT_EQ(alerts.alerts[0].s2, (link ? "Link: " : "Folder: ") + dest + c.entry);
		} else {
			EXPECT_EQ(questions.size(), 1u) << "root's link is asked about as the user's own";
			EXPECT_TRUE(alerts.alerts.empty());
		}
		EXPECT_EQ(disk_of(dest) + disk_of(out), before);
	}
}

// A folder of the user's 500 levels deep (its path over 4,096 bytes) where
// a file goes, let go: it goes, all of it, and the file is installed.
TEST_F(DecisionTest, AFolderInTheWayGoesAtAnyDepth)
{
	stg.log_actions = 1;
	tmp.mkdirs("Zenthra/A/df");
	ASSERT_TRUE(make_deep_folders(dest + "A/df", 500, "mine.txt", "mine"));
	open_log();
	ASSERT_EQ(read_listing(with_sigs("DIR All/A/\nFILE 0 0 1 1 1 <df> df\n")), 3);
	answer = [](const std::string&, int) { return 1; };
	ASSERT_EQ(choose_files(), 1);
	ASSERT_EQ(questions.size(), 1u);
	EXPECT_EQ(questions[0].is_delete, 2);
	EXPECT_EQ(prepare_destination(), 0);
	EXPECT_FALSE(entry_exists(dest + "A/df"));
	EXPECT_EQ(sim_info[0].versions.back().do_install, 1);
	EXPECT_NE(log_text().find("DELETING  folder " + dest + "A/df/, with result=0.\n"), std::string::npos)
	    << log_text();
	EXPECT_TRUE(alerts.alerts.empty());
}

namespace {

int refuse_locked(int dir, const char* name, int flags)
{
	if (strcmp(name, "mine.txt") == 0 || strcmp(name, "pp") == 0) {
		errno = EACCES;
		return -1;
	}
	return zfs_system.unlinkat(dir, name, flags);
}

} // namespace

// What the user let go and the system will not let go (a folder they may
// not write in): an alert names it and the reason, it stays as kept, and
// the rest is prepared.
TEST_F(DecisionTest, ARemovalTheSystemRefusesIsToldAndTheEntryIsKept)
{
	const struct {
		const char* what;
		const char* listing;
		const char* place; // below dest
		const char* first_line;
	} cases[] = {
	    {"a folder of the user's where a file goes", "DIR All/A/\nFILE 0 0 1 1 1 <uf> uf\nFILE 0 0 1 1 1 <z> z.txt\n",
	     "A/uf/", "I could not remove your folder where the release puts a file, so it stays as it is."},
	    {"a file of the user's where a folder goes", "DIR All/A/pp/\nFILE 0 0 1 1 1 <q> q.txt\nDIR All/A/\n"
	                                                 "FILE 0 0 1 1 1 <z> z.txt\n",
	     "A/pp", "I could not remove what stands where the release needs a folder, so it stays as it is."},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		std::filesystem::remove_all(dest);
		tmp.mkdirs("Zenthra/A/uf/locked");
		write_file(dest + "A/uf/locked/mine.txt", "mine");
		write_file(dest + "A/pp", "my own");
		ASSERT_EQ(read_listing(with_sigs(c.listing)), 3);
		answer = [](const std::string&, int) { return 1; };
		ASSERT_EQ(choose_files(), 1);
		alerts.alerts.clear();
		zfs.unlinkat = refuse_locked;
		int prepared = prepare_destination();
		zfs = zfs_system;
		EXPECT_EQ(prepared, 0);
		ASSERT_EQ(alerts.alerts.size(), 1u);
		expect_alert(alerts.alerts[0], {c.first_line, dest + c.place, "Error: " + error_str(EACCES), {}, t_alert});
		EXPECT_EQ(sim_info[0].versions.back().do_install, 0) << "kept: not installed";
		EXPECT_EQ(sim_info[1].versions.back().do_install, 1) << "the rest goes on";
		EXPECT_EQ(read_file_text(dest + "A/uf/locked/mine.txt"), "mine");
		EXPECT_EQ(read_file_text(dest + "A/pp"), "my own");
	}
}

namespace {

int g_openat_failures = 0;

// The listing of a folder "e2" fails once, as one the user may not read
// at that moment would.
int e2_unreadable_once(int dir, const char* name, int flags, mode_t mode)
{
	if (strcmp(name, "e2") == 0 && g_openat_failures++ == 0) {
		errno = EACCES;
		return -1;
	}
	return zfs_system.openat(dir, name, flags, mode);
}

} // namespace

// A folder of folders only where a file goes is removed without a question
// only when all of it could be read then: one part unread may hold the
// user's files.
TEST_F(DecisionTest, AFolderOfFoldersInTheWayStaysWhenPartOfItCannotBeRead)
{
	stg.log_actions = 1;
	tmp.mkdirs("Zenthra/A/uf/e1");
	tmp.mkdirs("Zenthra/A/uf/e2");
	ASSERT_EQ(read_listing(with_sigs("DIR All/A/\nFILE 0 0 1 1 1 <uf> uf\n")), 3);
	ASSERT_EQ(choose_files(), 1);
	EXPECT_TRUE(questions.empty());
	g_openat_failures = 0;
	zfs.openat = e2_unreadable_once;
	int prepared = prepare_destination();
	zfs = zfs_system;
	EXPECT_EQ(prepared, 0);
	EXPECT_EQ(g_openat_failures, 1);
	EXPECT_EQ(disk_of(dest), "A/uf/e1/\nA/uf/e2/\n");
}

// A folder of the user's let go where a file goes takes with it the folders
// below it that the install's deletions emptied: the end's clean-up looks
// for none of them, below what is now the release's file.
TEST_F(DecisionTest, AFolderLetGoLeavesNoFolderBelowItToTheEndsCleanUp)
{
	stg.log_actions = 1;
	tmp.mkdirs("Zenthra/A/uf/a/b");
	write_file(dest + "A/uf/a/b/x.txt", "x 1");
	write_file(dest + "A/uf/mine.txt", "mine");
	open_log();
	ASSERT_EQ(read_listing(with_sigs("DIR All/A/uf/a/b/\nFILE 0 0 1 1 1 <x 1> x.txt\nFILE 0 0 2 0 0 GONE x.txt\n"
	                                 "DIR All/A/\nFILE 0 0 2 1 1 <uf 2> uf\n")),
	          3);
	answer = [](const std::string&, int) { return 1; };
	ASSERT_EQ(choose_files(), 1);
	ASSERT_EQ(questions.size(), 1u);
	ASSERT_EQ(prepare_destination(), 0);
	EXPECT_FALSE(entry_exists(dest + "A/uf"));
	write_file(dest + "A/uf", "uf 2"); // as the stream unpacks it
	install_end_steps();
	const std::string log = log_text();
	EXPECT_EQ(log.find("cleanup: DELETING  file " + dest + "A/uf"), std::string::npos) << log;
	EXPECT_EQ(read_file_text(dest + "A/uf"), "uf 2");
}

// The release no longer ships a file the scan found; the user then puts a
// folder of theirs in its place before INSTALL: nothing is installed
// there, so the folder is neither asked about nor touched.
TEST_F(DecisionTest, AFolderWhereAFileTheReleaseNoLongerShipsWasIsNeitherAskedAboutNorTouched)
{
	tmp.mkdirs("Zenthra/A");
	write_file(dest + "A/uf", "uf 1");
	ASSERT_EQ(read_listing(with_sigs("DIR All/A/\nFILE 0 0 1 1 1 <uf 1> uf\nFILE 0 0 2 0 0 GONE uf\n")), 3);
	std::filesystem::remove(dest + "A/uf");
	put(dest + "A/uf/mine.txt", "mine");
	answer = [](const std::string&, int) { return 1; };
	ASSERT_EQ(choose_files(), 1);
	EXPECT_TRUE(questions.empty());
	EXPECT_EQ(prepare_destination(), 0);
	EXPECT_EQ(disk_of(dest), "A/uf/mine.txt=mine\n");
}

namespace {

// What an install prepared as the user (uid 65534) tells: the result, then
// each alert's lines.
std::string prepared_as_user(EngineTest& t, const std::string& listing)
{
	return link_layout::as_user(link_layout::k_user, [&] {
		t.alerts.alerts.clear();
		if (t.read_listing(listing) != 3)
			return std::string("unread");
		// Held from INSTALL on, as the program holds it.
		if (hold_destination(false) != 0)
			return std::string("not held");
		const int chosen = choose_files();
		if (chosen == 0)
			return std::string("cancelled");
		std::string told = chosen < 0 ? "stopped" : "prepared=" + std::to_string(prepare_destination());
		for (const captured_alert& a : t.alerts.alerts)
			told += "\n" + a.s1 + "|" + a.s2 + "|" + a.s3 + "|" + a.s4;
		return told;
	});
}

// The fixture's folders given to the user: the destination theirs, open to
// all as the user may make it.
void give_to_user(EngineTest& t)
{
	ASSERT_EQ(chmod(t.tmp.path().c_str(), 0755), 0);
	for (const std::string& f : {t.dest, t.temp})
		for (const auto& e : std::filesystem::recursive_directory_iterator(f))
			ASSERT_EQ(lchown(e.path().c_str(), link_layout::k_user, link_layout::k_user), 0);
	ASSERT_EQ(lchown(t.dest.c_str(), link_layout::k_user, link_layout::k_user), 0);
	ASSERT_EQ(lchown(t.temp.c_str(), link_layout::k_user, link_layout::k_user), 0);
	ASSERT_EQ(chmod(t.dest.c_str(), 0777), 0);
}

} // namespace

// Deletions of files the release dropped that the system refuses are told
// of in one alert for the install (how many, the first, why) and the rest
// goes on; another user's link on their way stops the install before any
// question (a changed file stands beside), as at AGREE, and nothing through
// it goes.
TEST_F(DecisionTest, RefusedDeletionsAreToldOnceAndAnotherUsersLinkStopsTheInstall)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to act as two other users";
	const std::string listing = with_sigs("DIR All/Instructions/old/\n"
	                                      "FILE 0 0 1 1 1 <a> a.txt\nFILE 0 0 2 0 0 GONE a.txt\n"
	                                      "FILE 0 0 1 1 1 <b> b.txt\nFILE 0 0 2 0 0 GONE b.txt\n"
	                                      "FILE 0 0 1 1 1 <c> c.txt\nFILE 0 0 2 0 0 GONE c.txt\n"
	                                      "DIR All/A/\nFILE 0 0 1 1 1 <y> z.txt\nFILE 0 0 2 1 1 <z> z.txt\n");
	const std::string one = with_sigs("DIR All/Instructions/old/\nFILE 0 0 1 1 1 <a> a.txt\nFILE 0 0 2 0 0 GONE a.txt\n");
	const std::string copy = tmp.path() + "copy/";
	enum way { locked, others_link };
	const struct {
		const char* what;
		way how; // Instructions/old may not be written, or Instructions is another user's link to the user's other copy
		std::string listing;
		std::string told;
	} cases[] = {
	    {"a folder the user may not write", locked, listing,
	     "prepared=0\nI could not delete 3 files that the release no longer has, so they stay as they are.|"
	     "The first: " + dest + "Instructions/old/a.txt|Error: " + error_str(EACCES) + "|The rest of the install goes on."},
	    {"one file", locked, one,
	     "prepared=0\nI could not delete 1 file that the release no longer has, so it stays as it is.|"
	     "The first: " + dest + "Instructions/old/a.txt|Error: " + error_str(EACCES) + "|The rest of the install goes on."},
	    {"another user's link to the user's other copy", others_link, listing,
	     "stopped\nI can not install Zenthra to this folder:|" + dest + "|Another user's link stands in it, at " + dest +
	         "Instructions: nothing more is done in it, nor through it.|Please pick another folder."},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		std::filesystem::remove_all(dest);
		std::filesystem::remove_all(copy);
		const std::string old = (c.how == others_link ? copy : dest) + "Instructions/old/";
		for (const char* f : {"a", "b", "c"})
			put(old + f + ".txt", f);
		tmp.mkdirs("Zenthra");
		put(dest + "A/z.txt", "changed by the user"); // a question, were one asked
		give_to_user(*this);
		if (c.how == others_link) {
			for (const auto& e : std::filesystem::recursive_directory_iterator(copy))
				ASSERT_EQ(lchown(e.path().c_str(), link_layout::k_user, link_layout::k_user), 0);
			link_layout::put_link(copy + "Instructions", dest + "Instructions", link_layout::k_other);
		} else {
			ASSERT_EQ(chmod(old.c_str(), 0555), 0);
		}
		answer = [](const std::string&, int) { return 2; }; // KEEP
		EXPECT_EQ(prepared_as_user(*this, c.listing), c.told);
		EXPECT_EQ(disk_of(old), "a.txt=a\nb.txt=b\nc.txt=c\n");
	}
}

// A folder of the user's let go of which the system lets only part go (a
// folder in it the user may not write): the alert says that part went,
// and names the folder that refused and why.
TEST_F(DecisionTest, AFolderLetGoThatGoesOnlyInPartSaysSoAndNamesWhatRefused)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to act as another user";
	for (const char* f : {"e1/uf/b.txt", "e1/uf/z.txt", "e1/uf/ro/1.txt", "e1/uf/ro/2.txt"})
		put(dest + f, "mine");
	give_to_user(*this);
	ASSERT_EQ(chmod((dest + "e1/uf/ro").c_str(), 0555), 0);
	answer = [](const std::string&, int) { return 1; };
	EXPECT_EQ(prepared_as_user(*this, with_sigs("DIR All/e1/\nFILE 0 0 1 1 1 <uf> uf\n")),
	          "prepared=0\nI could remove only part of your folder where the release puts a file: the rest stays as it "
	          "is.|" + dest + "e1/uf/|Error at " + dest + "e1/uf/ro/: " + error_str(EACCES) +
	              "|The release's file is not installed there; the rest of the install goes on.");
	EXPECT_EQ(disk_of(dest + "e1/"), "uf/ro/1.txt=mine\nuf/ro/2.txt=mine\n");
}

namespace {

// An install decided and prepared as the user (uid 65534) on the scan root
// made: whether it went on (1) or stopped (-1), the questions (below dest,
// with their kinds), the preparation's result and each alert's lines.
std::string decided_as_user(EngineTest& t)
{
	return link_layout::as_user(link_layout::k_user, [&] {
		t.alerts.alerts.clear();
		t.questions.clear();
		t.answer = [](const std::string&, int) { return 2; };
		const int chosen = choose_files();
		std::string told = "chosen=" + std::to_string(chosen);
		for (const asked_question& q : t.questions)
			told += "\nasked " + q.path.substr(t.dest.size()) + " kind " + std::to_string(q.is_delete);
		if (chosen == 1)
			told += "\nprepared=" + std::to_string(prepare_destination());
		for (const captured_alert& a : t.alerts.alerts)
			told += "\nalert " + a.s1 + "|" + a.s2 + "|" + a.s3 + "|" + a.s4;
		xer.flush(); // the child ends without its buffers written
		return told;
	});
}

// The result the log gives the deletion of path: -1 when none is logged.
int logged_result(const std::string& log, const std::string& path)
{
	const std::string at = path + ", with result=";
	size_t k = log.find(at);
	return k == std::string::npos ? -1 : atoi(log.c_str() + k + at.size());
}

} // namespace

// A link put where a folder of files the release dropped stood, after the
// scan (during the licence), leading outside: the user's own or root's,
// nothing stops the install, the file out there stays and its deletion is
// told as refused, never as done.
TEST_F(DecisionTest, ADeletionBelowALinkMadeAfterTheScanIsToldAsRefused)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to act as the user and give the link away";
	const std::string listing = with_sigs("DIR All/s/\nFILE 0 0 1 1 1 <x> x.txt\nFILE 0 0 2 0 0 GONE x.txt\n"
	                                      "DIR All/A/\nFILE 0 0 2 1 1 <z> z.txt\n");
	const std::string out = tmp.path() + "out/";
	for (const uid_t owner : {link_layout::k_user, (uid_t)0}) {
		SCOPED_TRACE(owner ? "the user's link" : "root's link");
		std::filesystem::remove_all(dest);
		std::filesystem::remove_all(out);
		put(dest + "s/x.txt", "x");
		put(out + "x.txt", "x");
		give_to_user(*this);
		ASSERT_EQ(chmod(dest.c_str(), 0755), 0);
		for (const std::string& p : {out, out + "x.txt"})
			ASSERT_EQ(lchown(p.c_str(), link_layout::k_user, link_layout::k_user), 0);
		open_log();
		stg.log_actions = 1;
		ASSERT_EQ(read_listing(listing), 3);
		std::filesystem::remove_all(dest + "s");
		link_layout::put_link(out, dest + "s", owner);

		const std::string told = decided_as_user(*this);
		EXPECT_EQ(told.rfind("chosen=1\nprepared=0\nalert ", 0), 0u) << told;
		EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 2) << "one alert: " << told;
		EXPECT_NE(told.find(dest + "s/x.txt"), std::string::npos) << told;
		EXPECT_NE(told.find("a link that leads outside"), std::string::npos) << told;
		EXPECT_EQ(disk_of(out), "x.txt=x\n");
		// Refused at a link, as the system refuses one: ELOOP, wherever it leads.
		EXPECT_EQ(logged_result(log_text(), dest + "s/x.txt"), ELOOP) << log_text();
		xer.close();
	}
}

// Another user's link in the installation (open to all) on the way to a
// file the release dropped for another platform: the install stops before
// any question (a changed file stands beside), and nothing goes through it.
TEST_F(DecisionTest, AnotherUsersLinkOnTheWayOfADroppedFileStopsBeforeAnyQuestion)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to act as two other users";
	const std::string copy = tmp.path() + "copy/";
	put(copy + "old/a.txt", "a");
	put(dest + "A/z.txt", "changed by the user");
	give_to_user(*this);
	for (const std::string& p : {copy, copy + "old", copy + "old/a.txt"})
		ASSERT_EQ(lchown(p.c_str(), link_layout::k_user, link_layout::k_user), 0);
	link_layout::put_link(copy + "old", dest + "old", link_layout::k_other);
	ASSERT_EQ(read_listing(with_sigs("DIR Windows/old/\nFILE 0 2 1 1 1 <a> a.txt\nFILE 0 2 2 0 0 GONE a.txt\n"
	                                 "DIR All/A/\nFILE 0 0 1 1 1 <y> z.txt\nFILE 0 0 2 1 1 <z> z.txt\n")),
	          3);
	EXPECT_EQ(decided_as_user(*this), "chosen=-1\nalert I can not install Zenthra to this folder:|" + dest +
	                                      "|Another user's link stands in it, at " + dest +
	                                      "old: nothing more is done in it, nor through it.|Please pick another folder.");
	EXPECT_EQ(disk_of(copy), "old/a.txt=a\n");
}

// Another user's folder where the release needs one, in a folder only the
// user may write (their own, 0755): nobody else can change what it is, so
// it stops nothing.
TEST_F(DecisionTest, AnotherUsersFolderInAFolderOnlyTheUserMayWriteStopsNothing)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to act as two other users";
	give_to_user(*this);
	ASSERT_EQ(chmod(dest.c_str(), 0755), 0);
	link_layout::put_folder(dest + "A", link_layout::k_other, 0755);
	ASSERT_EQ(read_listing(with_sigs(k_lk_listing)), 3);
	const std::string told = decided_as_user(*this);
	EXPECT_EQ(told.rfind("chosen=1\n", 0), 0u) << told;
	EXPECT_EQ(told.find("another user's folder"), std::string::npos) << told;
}

// The user's own link where the release needs a folder, leading to a
// folder others may write that holds another user's folder by the name of
// the next folder needed: the link is asked about, as any link of the
// user's; what stands beyond it is never looked at for the stop.
TEST_F(DecisionTest, TheSearchForAnotherUsersEntryStopsAtTheUsersOwnLink)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to act as two other users";
	const std::string out = tmp.path() + "out/";
	give_to_user(*this);
	ASSERT_EQ(chmod(dest.c_str(), 0755), 0);
	link_layout::put_folder(out, link_layout::k_user, 0777);
	link_layout::put_folder(out + "lk", link_layout::k_other, 0755);
	link_layout::put_link(out, dest + "A", link_layout::k_user);
	ASSERT_EQ(read_listing(with_sigs(k_lk_listing)), 3);
	const std::string told = decided_as_user(*this);
	EXPECT_EQ(told.rfind("chosen=1\nasked A kind 4\nprepared=", 0), 0u) << told;
	EXPECT_EQ(told.find("another user's folder"), std::string::npos) << told;
}
