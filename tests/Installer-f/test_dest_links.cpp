// A destination reached through a link another user could aim elsewhere:
// refused with a notice that names the link, and nothing made; the folder
// the install makes must be the user's own before any file goes in.
#include "engine_fixture.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "GenH/hl_string.h"
#include "Installer-f/ins_screen.h"
#include "OOPS_cpp/pref.h"
#include "platform/fs.h"
#include "support/link_layout.h"
#include "support/scoped_env.h"

using namespace link_layout;

namespace {

using DestLinkTest = EngineTest;

// What the user's install does with a destination: the notice's line for
// it, then make_dirs' result and its alerts' lines.
std::string install_as_user(const std::string& dest, AlertCapture& alerts)
{
	return as_user(k_user, [&] {
		std::string told = "words=" + dest_unusable_words(dest) + "\n";
		dest_dir_path = dest;
		alerts.alerts.clear();
		told += "make_dirs=" + std::to_string(make_dirs()) + "\n";
		for (const captured_alert& a : alerts.alerts)
			told += a.s1 + "|" + a.s2 + "|" + a.s3 + "|" + a.s4 + "\n";
		return told;
	});
}

void empty_folder(const std::string& folder)
{
	for (const auto& e : std::filesystem::directory_iterator(folder))
		std::filesystem::remove_all(e.path());
}

} // namespace

// The "-path pub/Zenthra/" as each row of links gives it, for the
// user: a refused way is the notice's line that names the link, make_dirs
// refuses it with that notice and nothing is made where it leads; a
// followed one installs there.
TEST_F(DestLinkTest, ADestinationThroughALinkAnotherUserCouldAimIsRefusedAndNothingIsMade)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's link takes root to make";
	const Layout l;
	const std::string made = "./Output\n./Output/FMS plans\n./Output/logbooks\n./Output/movies\n"
	                         "./Output/situations\n./Resources\n./Resources/preferences\n";
	for (const link_row& r : Layout::rows()) {
		empty_folder(l.docs());
		const std::string dest = l.base() + r.link + "/";
		const std::string words = "Its way is not safe: " + l.why_refused(r) + ".";
		const std::string told = install_as_user(dest, alerts);
		if (r.followed) {
			EXPECT_EQ(told, "words=\nmake_dirs=0\n") << r.what;
			EXPECT_EQ(tree_of(l.docs()), made) << r.what;
		} else {
			EXPECT_EQ(told, "words=" + words + "\nmake_dirs=" + std::to_string(EACCES) +
			                    "\nI can not install Zenthra to this folder:|" + dest + "|" + words +
			                    "|Please pick another folder.\n")
			    << r.what;
			EXPECT_EQ(tree_of(l.docs()), "") << r.what << ": nothing made where the link leads";
		}
		// A new folder below the link: judged the same, made only where followed.
		empty_folder(l.docs());
		const std::string below = install_as_user(dest + "Zenthra/", alerts);
		EXPECT_EQ(below.rfind(r.followed ? "words=\nmake_dirs=0\n" : "words=" + words + "\n", 0), 0u)
		    << r.what << "\n" << below;
		EXPECT_EQ(tree_of(l.docs()).empty(), !r.followed) << r.what;
	}
}

// A saved destination through another user's link is not followed again:
// the run starts with none, and the notice names the saved folder. (Root
// reads it: the kernel's rule refuses such a link to root as well.)
TEST_F(DestLinkTest, ASavedDestinationThroughAnotherUsersLinkLeavesNoDestination)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's link takes root to make";
	const Layout l;
	ScopedEnv config_home{"XDG_CONFIG_HOME", tmp.path().c_str()};
	const struct {
		std::string saved, dest, refused;
	} cases[] = {
	    {l.base() + "shared/Zenthra/", "", l.base() + "shared/Zenthra/"},
	    {l.base() + "shared/roots/", l.base() + "shared/roots/", ""},
	    {l.base() + "shared/Zenthra/x:y/", "/Zenthra/", ""}, // the file layer's rule: passed over, as before
	};
	for (const auto& c : cases) {
		dest_dir_path = "/Zenthra/";
		refused_saved_dest = "left from before";
		write_file(tmp.path() + "Zenthra Installer.prf", "I\n9001 version\n_dest_dir_path " + c.saved + "\n");
		pref.IO_set(11, 0);
		EXPECT_EQ(dest_dir_path, c.dest) << c.saved;
		EXPECT_EQ(refused_saved_dest, c.refused) << c.saved;
	}
	refused_saved_dest.clear();
}

namespace {

// What takes the installation folder's place just as make_dirs makes it.
std::string g_made_then;
std::string g_swapped_at;

int mkdir_then_swap(const char* path, mode_t mode)
{
	int r = zfs_system.mkdir(path, mode);
	if (r == 0 && g_swapped_at == path) {
		const std::string p = path;
		bool put = rename(path, (p + ".away").c_str()) == 0;
		if (g_made_then == "link")
			put = put && symlink((p + ".elsewhere").c_str(), path) == 0;
		else
			put = put && mkdir(path, 0755) == 0 && chown(path, k_other, k_other) == 0;
		if (!put)
			abort();
	}
	return r;
}

} // namespace

// The installation folder made by the install is checked before any file
// goes in: a link (even one its way would follow) or another user's folder
// put in its place as it is made stops the install with a notice, and
// nothing goes where either leads.
TEST_F(DestLinkTest, TheFolderTheInstallMakesMustBeTheUsersOwnBeforeAnyFileGoesIn)
{
	const struct {
		const char* put;
		bool needs_root;
	} cases[] = {{"link", false}, {"another user's folder", true}};
	for (const auto& c : cases) {
		if (c.needs_root && geteuid() != 0)
			continue; // only root gives a folder away
		const std::string top = tmp.path() + "new-" + std::to_string(&c - cases);
		std::filesystem::create_directories(top + ".elsewhere");
		dest_dir_path = top + "/";
		g_swapped_at = top;
		g_made_then = c.put;
		alerts.alerts.clear();
		zfs.mkdir = mkdir_then_swap;
		const int r = make_dirs();
		zfs.mkdir = zfs_system.mkdir;
		EXPECT_EQ(r, EACCES) << c.put;
		ASSERT_EQ(alerts.alerts.size(), 1u) << c.put;
		EXPECT_EQ(alerts.alerts[0].s1, "I can not install Zenthra to this folder:");
		EXPECT_EQ(alerts.alerts[0].s3,
		          "The folder I made for it is no longer a folder of yours: something else took its place.");
		EXPECT_EQ(tree_of(top + ".elsewhere/"), "") << c.put;
		EXPECT_EQ(tree_of(top + "/"), "") << c.put;
		EXPECT_EQ(tree_of(top + ".away/"), "") << c.put;
	}
}
