// Per-file decisions: fetch, delete or keep, and the question about files the
// user changed, answered through the test seam.
#include "engine_fixture.h"

#include <unistd.h>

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
};

void put(const std::string& path, const std::string& bytes)
{
	std::filesystem::create_directories(path.substr(0, path.rfind('/')));
	write_file(path, bytes);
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
     "Resources/sub->out/\n", "b.txt=b 1\n",
     "now we want to nuke a file: DELETING  file dest/Resources/sub/b.txt, with result=1."},
    {"a rename in letter case through that link: the file out there keeps its name",
     "DIR All/Resources/sub/\nFILE 0 0 1 1 1 <b 1> b.txt\nFILE 0 0 2 0 0 GONE b.txt\nFILE 0 0 2 1 1 <b 1> B.txt\n",
     [](const std::string& d, const std::string& o) { link_sub_to(d, o); put(o + "b.txt", "b 1"); }, nullptr, 0,
     "Resources/sub->out/\n", "b.txt=b 1\n", "RENAMING  file dest/Resources/sub/b.txt, with result=1."},
    {"an empty folder out there where a file goes: it stays",
     "DIR All/Resources/sub/\nFILE 0 0 1 1 1 <c 1> c.txt\n",
     [](const std::string& d, const std::string& o) { link_sub_to(d, o); std::filesystem::create_directories(o + "c.txt"); },
     nullptr, 0, "Resources/sub->out/\n", "c.txt/\n", ""},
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
		ASSERT_EQ(choose_files(), 1);
		EXPECT_EQ((int)questions.size(), c.questions);
		if (c.between)
			c.between(dest);
		EXPECT_EQ(prepare_destination(), 0);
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
