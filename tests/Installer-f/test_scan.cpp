// The destination scan: signatures of the installed copies, what is needed,
// the size totals and the progress panels.
#include "engine_fixture.h"

#include "UTL/UTL_md5.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace {

using ScanTest = EngineTest;

struct ScanCase {
	const char* what;
	const char* installed; // content on disk, or nullptr for none
	bool current_gone;     // the current entry is "GONE"
	int platform;          // of the current version
	int os_choice;
	const char* sig_have;  // "" means the MD5 of installed
	int have_it;
	bool counted;
	int has_exes;
};

const ScanCase k_scan_cases[] = {
    {"current copy installed", "new", false, 0, 1, "", 1, false, 0},
    {"missing, needed", nullptr, false, 0, 1, "NONE", 0, true, 0},
    {"older copy installed", "old", false, 0, 1, "", 0, true, 0},
    {"copy the user changed", "mine", false, 0, 1, "", 0, true, 0},
    {"missing and gone", nullptr, true, 0, 1, "NONE", 0, false, 0},
    {"present and gone", "old", true, 0, 1, "", 0, false, 0},
    {"other platform", nullptr, false, 2, 1, "NONE", 0, false, 0},
    {"Macintosh file on Macintosh", nullptr, false, 1, 1, "NONE", 0, true, 1},
    {"Windows file on Windows", nullptr, false, 2, 2, "NONE", 0, true, 1},
    {"shared Linux file on Macintosh", nullptr, false, 6, 1, "NONE", 0, false, 0},
    {"shared Linux file on Linux", nullptr, false, 6, 3, "NONE", 0, true, 0},
    {"platform 4 never wanted", nullptr, false, 4, 1, "NONE", 0, false, 0},
};

} // namespace

// Every combination of installed copy, current entry and platform.
TEST_F(ScanTest, DecidesWhatIsNeeded)
{
	for (const ScanCase& c : k_scan_cases) {
		unlink((dest + "Resources/f.txt").c_str());
		tmp.mkdirs("Zenthra/Resources");
		if (c.installed)
			write_file(dest + "Resources/f.txt", c.installed);
		this_install_has_exes = 0;
		stg.os_choice = c.os_choice;
		std::string cur_sizes = c.current_gone ? "0 0 GONE" : "30 70 " + md5_of("new");
		ASSERT_EQ(read_listing("DIR All/Resources/\n"
		                       "FILE 0 " + std::to_string(c.platform) + " 90016 20 60 " + md5_of("old") + " f.txt\n"
		                       "FILE 0 " + std::to_string(c.platform) + " 90017 " + cur_sizes + " f.txt\n"),
		          3)
		    << c.what;
		ASSERT_EQ(sim_info.size(), 1u);
		const file_version_struct& l = sim_info[0].versions.back();
		std::string want_have = *c.sig_have ? c.sig_have : md5_of(c.installed);
		EXPECT_EQ(l.sig_have, want_have) << c.what;
		EXPECT_EQ(l.have_it, c.have_it) << c.what;
		EXPECT_EQ(stg.down_kb_req, c.counted ? 30.0f : 0.0f) << c.what;
		EXPECT_EQ(stg.disk_kb_req, c.counted ? 70.0f : 0.0f) << c.what;
		EXPECT_EQ(this_install_has_exes, c.has_exes) << c.what;
		// Older versions are left as parsed.
		EXPECT_EQ(sim_info[0].versions[0].sig_have, "") << c.what;
	}
}

// Sizes are listed in whole kilobytes rounded down: a needed file under one
// kilobyte still counts as one, so the screen never calls such an update done.
TEST_F(ScanTest, SmallNeededFilesCountAsOneKilobyte)
{
	tmp.mkdirs("Zenthra/Resources");
	ASSERT_EQ(read_listing("DIR All/Resources/\n"
	                       "FILE 0 0 90017 0 0 " + md5_of("tiny") + " a.txt\n"
	                       "FILE 0 0 90017 0 2 " + md5_of("small") + " b.txt\n"),
	          3);
	EXPECT_EQ(stg.down_kb_req, 2.0f);
	EXPECT_EQ(stg.disk_kb_req, 3.0f);
}

// An installed link is signed by its target text; the link is not followed.
// A file holding that text signs alike: the entry is the release's only in
// the kind it shipped, a link where a LINK line marks its FILE line, a file
// elsewhere; in the other kind it is needed. With and without the
// letter-case correction.
TEST_F(ScanTest, SignsLinksByTheirTargetAndTellsThemFromFilesOfThatText)
{
	const struct {
		const char* what;
		bool installed_link, listed_link;
		int have_it;
		bool counted;
	} cases[] = {
	    {"a link where the release ships that link", true, true, 1, false},
	    {"a link where the release ships a file of its text", true, false, 0, true},
	    {"a file where the release ships a link of its text", false, true, 0, true},
	    {"a file where the release ships that file", false, false, 1, false},
	};
	tmp.mkdirs("Zenthra/Resources");
	write_file(dest + "Resources/real.txt", "content");
	const std::string at = dest + "Resources/link";
	for (int correction : {0, 1}) {
		const int saved = g_case_sensitive;
		g_case_sensitive = correction;
		for (const auto& c : cases) {
			SCOPED_TRACE(std::string(c.what) + (correction ? ", letter case corrected" : ""));
			unlink(at.c_str());
			if (c.installed_link)
				ASSERT_EQ(symlink("real.txt", at.c_str()), 0);
			else
				write_file(at, "real.txt");
			ASSERT_EQ(read_listing("DIR All/Resources/\nFILE 0 0 1 30 70 " + md5_of("real.txt") + " link\n" +
			                       (c.listed_link ? "LINK link\n" : "")),
			          3);
			const file_version_struct& l = sim_info[0].versions[0];
			EXPECT_EQ(l.sig_have, md5_of("real.txt"));
			EXPECT_EQ(l.have_link, c.installed_link ? 1 : 0);
			EXPECT_EQ(l.have_it, c.have_it);
			EXPECT_EQ(stg.down_kb_req, c.counted ? 30.0f : 0.0f);
		}
		g_case_sensitive = saved;
	}
}

// Once set, the platform flag stays set for the run.
TEST_F(ScanTest, PlatformFlagIsNeverCleared)
{
	ASSERT_EQ(read_listing("DIR Macintosh/\nFILE 0 1 1 1 1 " + md5_of("x") + " app\n"), 3);
	EXPECT_EQ(this_install_has_exes, 1);
	ASSERT_EQ(read_listing("DIR All/\nFILE 0 0 1 1 1 " + md5_of("x") + " data\n"), 3);
	EXPECT_EQ(this_install_has_exes, 1);
}

// One panel per step of n / 200 files (every file below 400), none for an
// empty listing; the panel names the local path.
TEST_F(ScanTest, DrawsAboutTwoHundredPanels)
{
	struct {
		int files;
		int panels;
	} cases[] = {{1000, 200}, {399, 399}, {401, 201}, {0, 0}};
	for (const auto& c : cases) {
		std::string body = "DIR All/Resources/\n";
		for (int i = 0; i < c.files; ++i)
			body += "FILE 0 0 1 1 1 " + md5_of("x") + " f" + std::to_string(i) + "\n";
		panels.clear();
		ASSERT_EQ(read_listing(body), 3);
		EXPECT_EQ(panels_of(k_examining), c.panels) << c.files;
	}
	// The 1000-file scan showed files 0, 5, 10, ...
	std::string body = "DIR All/Resources/\n";
	for (int i = 0; i < 1000; ++i)
		body += "FILE 0 0 1 1 1 " + md5_of("x") + " f" + std::to_string(i) + "\n";
	panels.clear();
	read_listing(body);
	std::vector<std::string> shown;
	for (const recorded_panel& p : panels)
		if (p.line2 == k_examining)
			shown.push_back(p.line3);
	ASSERT_EQ(shown.size(), 200u);
	EXPECT_EQ(shown[0], dest + "Resources/f0");
	EXPECT_EQ(shown[1], dest + "Resources/f5");
	EXPECT_EQ(shown[199], dest + "Resources/f995");
}

// At most about 30 panels a second: a turn within 33 ms of the last panel
// drawn is skipped; the first and the last turn are always drawn.
TEST_F(ScanTest, PanelsComeAtMostThirtyASecond)
{
	struct {
		double seconds_per_turn;
		int listing_panels; // of 2000 lines: four turns
		int scan_panels;    // of 2000 files: 200 turns, files 0, 10 ... 1990
	} cases[] = {
	    {1.0, 4, 200},
	    {0.040, 4, 200},
	    {0.010, 2, 51}, // turns 0, 4, 8 ... 196, then the last
	    {0.0, 2, 2},    // the first and the last only
	};
	std::string body = "DIR All/Resources/\n";
	for (int i = 0; i < 1000; ++i)
		body += "FILE 0 0 1 1 1 " + md5_of("x") + " f" + std::to_string(i) + "\n";
	body += "DIR All/Other/\n";
	for (int i = 0; i < 1000; ++i)
		body += "FILE 0 0 1 1 1 " + md5_of("x") + " dup" + std::to_string(i) + "\n";
	for (const auto& c : cases) {
		panels.clear();
		panel_clock_step = c.seconds_per_turn;
		ASSERT_EQ(read_listing(body), 3);
		EXPECT_EQ(panels_of(k_scanning), c.listing_panels) << c.seconds_per_turn;
		ASSERT_EQ(panels_of(k_examining), c.scan_panels) << c.seconds_per_turn;
		std::vector<std::string> shown;
		for (const recorded_panel& p : panels)
			if (p.line2 == k_examining)
				shown.push_back(p.line3);
		EXPECT_EQ(shown.front(), dest + "Resources/f0") << c.seconds_per_turn;
		EXPECT_EQ(shown.back(), dest + "Other/dup990") << c.seconds_per_turn;
	}
}

// The bar's share: 52% for an empty range, at least 4%, at most full.
TEST(ProgressFraction, FollowsTheRange)
{
	struct {
		float lo, value, hi, f;
	} cases[] = {{5, 5, 5, 0.52f}, {0, 0, 10, 0.04f}, {0, 5, 10, 0.52f},
	             {0, 10, 10, 1.0f}, {0, 20, 10, 1.0f}, {0, -5, 10, 0.04f}};
	for (const auto& c : cases)
		EXPECT_FLOAT_EQ(dir_progress_fraction(c.lo, c.value, c.hi), c.f)
		    << c.lo << " " << c.value << " " << c.hi;
}

// Which version belongs to the chosen platform.
TEST_F(ScanTest, PlatformRule)
{
	ASSERT_EQ(read_listing("DIR All/\n"
	                       "FILE 0 0 1 1 1 " + k_sig + " a\nFILE 0 1 1 1 1 " + k_sig + " b\nFILE 0 2 1 1 1 " + k_sig + " c\n"
	                       "FILE 0 3 1 1 1 " + k_sig + " d\nFILE 0 6 1 1 1 " + k_sig + " e\nFILE 0 5 1 1 1 " + k_sig + " f\n"),
	          3);
	const int expect[4][6] = {{0}, {1, 1, 0, 0, 0, 0}, {1, 0, 1, 0, 0, 0}, {1, 0, 0, 1, 1, 0}};
	for (int os = 1; os <= 3; ++os) {
		stg.os_choice = os;
		for (int f = 0; f < 6; ++f)
			EXPECT_EQ(want_this_f(f, 0), expect[os][f]) << "os " << os << " file " << f;
	}
}

namespace {

// Letter-case correction switched on as the program runs, for one test.
struct CaseCorrection {
	int saved = g_case_sensitive;
	CaseCorrection() { g_case_sensitive = 1; }
	~CaseCorrection() { g_case_sensitive = saved; }
};

} // namespace

// Each scan reads the folders anew: a folder made, or renamed, after one
// scan is seen by the next, in whatever letter case it has on disk.
TEST_F(ScanTest, SeesFoldersMadeOrRenamedBetweenScans)
{
	CaseCorrection on;
	const std::string listing = "DIR All/Resources/maps/\n"
	                            "FILE 0 0 1 1 1 " + md5_of("a") + " a.txt\n"
	                            "FILE 0 0 1 1 1 " + md5_of("b") + " b.txt\n";
	struct {
		const char* step;
		std::function<void()> change;
		int have_a, have_b;
	} steps[] = {
	    {"no folder yet", [] {}, 0, 0},
	    {"folder made as MAPS holding a.txt",
	     [&] {
		     tmp.mkdirs("Zenthra/Resources/MAPS");
		     write_file(dest + "Resources/MAPS/a.txt", "a");
	     },
	     1, 0},
	    {"MAPS renamed away, Maps made holding b.txt",
	     [&] {
		     ASSERT_EQ(rename((dest + "Resources/MAPS").c_str(), (dest + "Resources/old").c_str()), 0);
		     tmp.mkdirs("Zenthra/Resources/Maps");
		     write_file(dest + "Resources/Maps/b.txt", "b");
	     },
	     0, 1},
	};
	for (auto& s : steps) {
		s.change();
		ASSERT_EQ(read_listing(listing), 3) << s.step;
		ASSERT_EQ(sim_info.size(), 2u);
		EXPECT_EQ(sim_info[0].versions[0].have_it, s.have_a) << s.step;
		EXPECT_EQ(sim_info[1].versions[0].have_it, s.have_b) << s.step;
	}
}

// Signatures come from several threads: on a tree with files, links (to a
// file, to a folder, dangling), entries that cannot be read as files and
// missing files, each is what one thread signing the files in order gives,
// with and without the letter-case correction. The paths below a folder or
// a link listed as files come in a listing of their own (one listing
// holding both contradicts itself); a file reached through a link is none.
TEST_F(ScanTest, ThreadsSignAsOneThreadDoes)
{
	tmp.mkdirs("Zenthra/Resources/Deep/er");
	std::vector<std::string> names;
	for (int i = 0; i < 64; ++i) {
		std::string name = "f" + std::to_string(i) + ".txt";
		if (i % 8 != 7) // every eighth one missing
			write_file(dest + "Resources/" + name, std::string((size_t)(i * 997), (char)('a' + i % 26)));
		names.push_back(name);
	}
	ASSERT_EQ(symlink("f1.txt", (dest + "Resources/link_to_file").c_str()), 0);
	ASSERT_EQ(symlink("Deep", (dest + "Resources/link_to_folder").c_str()), 0);
	ASSERT_EQ(symlink("nowhere", (dest + "Resources/dangling").c_str()), 0);
	ASSERT_EQ(mkfifo((dest + "Resources/pipe").c_str(), 0644), 0);
	write_file(dest + "Resources/locked.txt", "locked");
	ASSERT_EQ(chmod((dest + "Resources/locked.txt").c_str(), 0), 0);
	write_file(dest + "Resources/Deep/er/inner.txt", "inner");
	for (const char* n : {"link_to_file", "link_to_folder", "dangling", "pipe", "locked.txt", "Deep"})
		names.push_back(n);
	std::vector<std::string> below = {"DEEP/ER/Inner.TXT", "deep/er/inner.txt", "missing/x.txt",
	                                        "link_to_folder/er/inner.txt"};

	for (int correction : {0, 1}) {
		int saved = g_case_sensitive;
		g_case_sensitive = correction;
		for (const std::vector<std::string>* listed : {&names, &below}) {
			std::string body = "DIR All/Resources/\n";
			for (const std::string& n : *listed)
				body += "FILE 0 0 1 1 1 " + md5_of("x") + " " + n + "\n";
			ASSERT_EQ(read_listing(body), 3);
			ASSERT_EQ(sim_info.size(), listed->size());
			for (size_t i = 0; i < listed->size(); ++i) {
				const std::string& n = (*listed)[i];
				std::string one_thread = "NONE";
				bool link = false;
				if (n.rfind("link_to_folder/", 0) != 0)
					calc_file_md5(dest + "Resources/" + n, one_thread, &link);
				EXPECT_EQ(sim_info[i].versions[0].sig_have, one_thread) << n << " with correction " << correction;
				EXPECT_EQ(sim_info[i].versions[0].have_link, link ? 1 : 0) << n << " with correction " << correction;
			}
		}
		g_case_sensitive = saved;
	}
	chmod((dest + "Resources/locked.txt").c_str(), 0644);
}
