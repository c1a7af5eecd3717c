// The installer program with a destination reached through another user's
// link, as "-path" and as the saved one: the notice names the link, INSTALL
// stays off, and nothing is made where the link leads.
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

// Root runs the program: the kernel's rule refuses another user's link in a
// sticky folder open to all to root as well.
TEST(DestinationLinkProgram, ANoticeNamesTheLinkAndNothingIsMadeThere)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's link takes root to make";
	const Layout l;
	InstallerSession s;
	const std::string master = s.root() + "master/", old = s.root() + "directory_empty.txt";
	release_tools::make_master(master, {{"All/Airfoils/NACA 0012.afl", "airfoil\n"}});
	release_tools::write_empty_listing(old);
	std::string out;
	const std::string release = release_tools::build(master, old, s.site(), &out);
	ASSERT_NE(release, "") << out;
	s.write_server_list(release);

	const std::string link = l.base() + "shared/Zenthra/";
	const std::string words = "Its way is not safe: " + l.why_refused(Layout::rows()[0]) + ".";
	const std::string prefs = s.home() + ".config/Zenthra Installer.prf";
	const struct {
		const char* how;
		std::string path_arg; // "-path", or "" for the saved destination
		std::string what_now;
	} starts[] = {
	    {"-path", link, "Please pick another folder."},
	    {"saved", "", "Please choose a folder with the DESTINATION button."},
	};
	for (const auto& c : starts) {
		SCOPED_TRACE(c.how);
		if (c.path_arg.empty()) {
			ASSERT_TRUE(write_file(prefs, "I\n9001 version\n_dest_dir_path " + link + "\n"));
		}
		ASSERT_TRUE(s.start(c.path_arg)) << s.why();
		// The notice comes before the first frame: Return until the screen shows.
		ASSERT_TRUE(s.wait_until(
		    [&] {
			    if (!s.modal_open())
				    return probe_frames(s.work()) > 0;
			    s.key("Return");
			    return false;
		    },
		    limit_s))
		    << s.output() << s.log();
		// The listing arrives and waits: INSTALL stays off.
		ASSERT_TRUE(s.wait_until([&] { return !s.modal_open() && probe_frames(s.work()) > 20; }, limit_s));
		EXPECT_EQ(s.install_button(), 1);
		EXPECT_EQ(s.quit(), 0) << s.output();
		const std::string log = s.log();
		EXPECT_NE(log.find("\nI can not install Zenthra to this folder:\n" + link + "\n" + words + "\n" + c.what_now +
		                   "\n"),
		          std::string::npos)
		    << log;
		EXPECT_EQ(count_in(log, "I can not install Zenthra to this folder:"), 1) << log;
		EXPECT_NE(log.find("\nstart_dest_path=\n"), std::string::npos) << log;
		EXPECT_EQ(tree_of(l.docs()), "") << "nothing made where the link leads";
		EXPECT_EQ(read_file_text(prefs).find("_dest_dir_path"), std::string::npos) << "the link is not saved";
	}
}

} // namespace
