// The installer program with a destination reached through a link, as
// "-path" and as the saved one: another user's link gets the notice that
// names it, INSTALL stays off and nothing is made where it leads; root's
// link is followed.
#include "support/file_checks.h"
#include "support/file_text.h"
#include "support/frame_count.h"
#include "support/installer_session.h"
#include "support/link_layout.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const double limit_s = 180;

using namespace link_layout;

// A release of one file, built and served by the session.
void serve_one_file_release(InstallerSession& s)
{
	const std::string master = s.root() + "master/", old = s.root() + "directory_empty.txt";
	release_tools::make_master(master, {{"All/Airfoils/NACA 0012.afl", "airfoil\n"}});
	release_tools::write_empty_listing(old);
	std::string out;
	const std::string release = release_tools::build(master, old, s.site(), &out);
	ASSERT_NE(release, "") << out;
	s.write_server_list(release);
}

// Root runs the program: the kernel's rule refuses another user's link in a
// sticky folder open to all to root as well. With a "-path", refused or
// not, nothing is asked, though the preferences ask for a folder at each
// start.
TEST(DestinationLinkProgram, ANoticeNamesTheLinkAndNothingIsMadeThere)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's link takes root to make";
	const Layout l;
	InstallerSession s;
	ASSERT_NO_FATAL_FAILURE(serve_one_file_release(s));
	const std::string chooser_calls = s.root() + "chooser_calls";
	s.add_stub("zenity", "echo called >> '" + chooser_calls + "'; exit 1");

	const std::string theirs = l.base() + "shared/Zenthra/", roots = l.base() + "shared/roots/";
	const std::string words = "Its way is not safe: " + l.why_refused(Layout::rows()[0]) + ".";
	const std::string prefs = s.home() + ".config/Zenthra Installer.prf";
	const struct {
		const char* how;
		std::string path_arg; // "" for none
		std::string saved;    // the preferences' destination, "" for none
		std::string notice;   // in Log.txt, "" for none
		std::string start_dest;
	} starts[] = {
	    {"-path", theirs, "", theirs + "\n" + words + "\nPlease pick another folder.\n", ""},
	    {"saved", "", theirs, theirs + "\n" + words + "\nPlease choose a folder with the DESTINATION button.\n", ""},
	    {"-path through root's link", roots, "", "", roots},
	};
	for (const auto& c : starts) {
		SCOPED_TRACE(c.how);
		// Asked at each start unless a saved destination is the row.
		ASSERT_TRUE(write_file(prefs, c.saved.empty() ? "I\n9001 version\n_always_ask_dir 1\n"
		                                              : "I\n9001 version\n_dest_dir_path " + c.saved + "\n"));
		ASSERT_TRUE(s.start(c.path_arg)) << s.why();
		// A notice comes before the first frame: Return until the screen shows.
		ASSERT_TRUE(s.answer_notices_until_the_screen(limit_s)) << s.output() << s.log();
		// With the listing there, INSTALL is on only for a destination.
		const int install = c.start_dest.empty() ? 1 : 2;
		EXPECT_TRUE(s.wait_until([&] { return !s.modal_open() && s.install_button() == install; }, limit_s));
		ASSERT_TRUE(wait_for_probe_frames(s.work(), 5));
		EXPECT_EQ(s.install_button(), install);
		EXPECT_EQ(s.quit(), 0) << s.output();
		const std::string log = s.log();
		EXPECT_EQ(count_in(log, "I can not install Zenthra to this folder:"), c.notice.empty() ? 0 : 1) << log;
		if (!c.notice.empty()) {
			EXPECT_NE(log.find("\nI can not install Zenthra to this folder:\n" + c.notice), std::string::npos) << log;
		}
		EXPECT_NE(log.find("\nstart_dest_path=" + c.start_dest + "\n"), std::string::npos) << log;
		EXPECT_EQ(tree_of(l.docs()), "") << "nothing made where the link leads, nor through root's before INSTALL";
		EXPECT_EQ(read_file_text(prefs).find("_dest_dir_path " + theirs), std::string::npos)
		    << "another user's link is not saved";
		EXPECT_FALSE(entry_exists(chooser_calls)) << "no chooser with a \"-path\"";
	}
}

// Another user's folder in a shared folder open to all as the destination:
// taken before the start, the notice names its owner at the start and
// INSTALL stays off; taken between the start and INSTALL, INSTALL gives the
// same notice, installs nothing, and is off again. Root runs the program:
// the rule holds for root too.
TEST(DestinationLinkProgram, AnotherUsersFolderTakenBeforeOrAfterTheStartGetsTheNoticeAndNothing)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's folder takes root to make";
	const Layout l;
	InstallerSession s;
	ASSERT_NO_FATAL_FAILURE(serve_one_file_release(s));
	const std::string late = l.base() + "shared/late/";
	for (const std::string& dest : {l.squat(), late}) {
		SCOPED_TRACE(dest);
		const bool before = dest == l.squat();
		const std::string notice = "\nI can not install Zenthra to this folder:\n" + dest +
		                           "\nIts way is not safe: " + l.why_squatted(dest) + ".\nPlease pick another folder.\n";
		ASSERT_TRUE(s.start(dest)) << s.why();
		ASSERT_TRUE(s.answer_notices_until_the_screen(limit_s)) << s.output() << s.log();
		// With the listing there, INSTALL is on only for a destination.
		EXPECT_TRUE(s.wait_until([&] { return !s.modal_open() && s.install_button() == (before ? 1 : 2); }, limit_s));
		if (!before) {
			put_folder(late.substr(0, late.size() - 1), k_other, 0777);
			ASSERT_TRUE(s.click(491, 679)); // INSTALL
			ASSERT_TRUE(s.wait_until([&] { return s.modal_open(); }, limit_s));
			ASSERT_TRUE(s.key("Return"));
			EXPECT_TRUE(s.wait_until([&] { return !s.modal_open() && s.install_button() == 1; }, limit_s));
		}
		ASSERT_TRUE(wait_for_probe_frames(s.work(), 5));
		EXPECT_EQ(s.install_button(), 1);
		EXPECT_EQ(s.quit(), 0) << s.output();
		const std::string log = s.log();
		EXPECT_EQ(count_in(log, "I can not install Zenthra to this folder:"), 1) << log;
		EXPECT_NE(log.find(notice), std::string::npos) << log;
		EXPECT_EQ(tree_of(dest), "") << "nothing installed in the other user's folder";
	}
}

// "-path" to a folder of the user's in a folder others may write with no
// sticky bit: swapped during the licence for another user's link to another
// copy of the user's, or for that user's laid-out folder, the install says
// the folder moved and does nothing more: the other copy, the other user's
// folder and the user's folder moved away stay as they were.
TEST(DestinationLinkProgram, ADestinationSwappedDuringTheLicenceTakesNothingAndLosesNothing)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's link takes root to make";
	const Layout l;
	InstallerSession s;
	ASSERT_NO_FATAL_FAILURE(serve_one_file_release(s));
	for (const bool link : {true, false}) {
		SCOPED_TRACE(link ? "another user's link to another copy" : "another user's laid-out folder");
		const std::string dest = l.base() + "open/ns-" + std::to_string(link) + "/";
		const std::string held = dest.substr(0, dest.size() - 1), copy = l.docs() + "copy-" + std::to_string(link);
		const std::string theirs = l.base() + "open/theirs-" + std::to_string(link);
		put_folder(held, 0, 0755);
		ASSERT_TRUE(write_file(held + "/mine.txt", "the user's"));
		put_folder(copy, 0, 0755);
		ASSERT_TRUE(write_file(copy + "/Airfoils.txt", "the other copy"));
		if (link) {
			put_link(copy, theirs, k_other);
		} else {
			put_folder(theirs, k_other, 0777);
			put_folder(theirs + "/Airfoils", k_other, 0777);
		}
		const std::string copy_before = tree_of(copy + "/"), theirs_before = tree_of(theirs + "/");
		ASSERT_TRUE(s.start(dest)) << s.why();
		ASSERT_TRUE(s.answer_notices_until_the_screen(limit_s)) << s.output() << s.log();
		ASSERT_TRUE(s.wait_until([&] { return !s.modal_open() && s.install_button() == 2; }, limit_s));
		ASSERT_TRUE(s.click(491, 679)); // INSTALL
		ASSERT_TRUE(s.wait_until([&] { return s.modal_open(); }, limit_s)) << "no licence window";
		ASSERT_EQ(rename(held.c_str(), (held + ".moved").c_str()), 0);
		ASSERT_EQ(rename(theirs.c_str(), held.c_str()), 0);
		ASSERT_TRUE(s.click(691, 513)); // AGREE
		ASSERT_TRUE(s.wait_until([&] { return count_in(s.log(), "put in its place, since I started") == 1; }, limit_s)) << s.log();
		ASSERT_TRUE(s.key("Return"));
		EXPECT_TRUE(s.wait_until([&] { return !s.modal_open(); }, limit_s));
		EXPECT_EQ(s.quit(), 0) << s.output();
		const std::string log = s.log();
		EXPECT_NE(log.find("\nI can not install Zenthra to this folder:\n" + dest +
		                   "\nIt was moved, or something else was put in its place, since I started: nothing more "
		                   "is done in it, nor where it was.\n"),
		          std::string::npos)
		    << log;
		ASSERT_EQ(rename(held.c_str(), theirs.c_str()), 0);
		EXPECT_EQ(tree_of(copy + "/"), copy_before) << "the other copy";
		EXPECT_EQ(tree_of(theirs + "/"), theirs_before) << "the other user's";
		EXPECT_EQ(tree_of(held + ".moved/"), "./mine.txt\n") << "the user's folder, moved away";
	}
}

} // namespace
