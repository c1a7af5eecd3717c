// Per-file decisions: fetch, delete or keep, and the question about files the
// user changed, answered through the test seam.
#include "engine_fixture.h"

#include <unistd.h>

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
