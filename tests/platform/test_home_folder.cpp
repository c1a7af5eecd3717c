// The home folder and the standard folders below it: looked up, never made
// by a look-up; the preferences folder is made only for a save.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/folders.h"
#include "support/child_process.h"
#include "support/file_checks.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace {

const uid_t k_plain_uid = 65534; // its password file entry names /nonexistent

// Runs body as uid (root stays root) in a child: its exit status.
int as_user(uid_t uid, const std::function<void()>& body)
{
	return run_in_child("", [&] {
		if (uid != 0) {
			ASSERT_EQ(setgroups(0, nullptr), 0);
			ASSERT_EQ(setresgid(uid, uid, uid), 0);
			ASSERT_EQ(setresuid(uid, uid, uid), 0);
		}
		body();
	});
}

bool is_dir(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// HOME when set and not empty, else the password file's home folder; it
// serves only as an absolute path to a folder that exists. Nothing is made
// by looking, neither in HOME nor where the password file points.
TEST(HomeFolder, IsHomeOrThePasswordFilesAndServesOnlyWhenItIsAnExistingAbsoluteFolder)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root to act as a plain user";
	ASSERT_FALSE(entry_exists("/nonexistent")) << "the plain user's home folder must be missing here";
	TempDir base("home");
	ASSERT_EQ(chmod(base.path().c_str(), 0755), 0);
	const std::string b = base.path();
	const char* const no_file = "HOME names a folder that does not exist.";
	const char* const not_folder = "HOME names a file, not a folder.";
	const struct {
		const char* what;
		const char* home;   // null: unset
		uid_t uid;
		std::string folder; // the home folder found, empty for none
		std::string why;
	} cases[] = {
	    {"absent", "absent", 0, "", no_file},
	    {"absent", "absent", k_plain_uid, "", no_file},
	    // The plain user's: another user's folder to root, refused as TMPDIR would be.
	    {"an empty folder", "empty", 0, "",
	     "HOME is not used: others could swap or read what is made there: it is neither this user's nor root's."},
	    {"an empty folder", "empty", k_plain_uid, b + "empty/", ""},
	    {"a file", "file", 0, "", not_folder},
	    {"a file", "file", k_plain_uid, "", not_folder},
	    {"a file with a final '/'", "file/", k_plain_uid, "", not_folder},
	    {"a link to a file", "to-file", 0, "", not_folder},
	    {"a link to a folder", "to-empty", k_plain_uid, b + "to-empty/", ""},
	    {"unset", nullptr, 0, "/root/", ""},
	    {"unset", nullptr, k_plain_uid, "", "HOME is not set, and the password file's home folder does not exist."},
	    {"empty text", "", 0, "/root/", ""},
	    {"empty text", "", k_plain_uid, "", "HOME is empty, and the password file's home folder does not exist."},
	    {"relative", "rel", 0, "", "HOME is not an absolute path."},
	    {"relative", "rel", k_plain_uid, "", "HOME is not an absolute path."},
	};
	ASSERT_EQ(mkdir((b + "empty").c_str(), 0700), 0);
	ASSERT_EQ(chown((b + "empty").c_str(), k_plain_uid, k_plain_uid), 0);
	base.write("file", "not a folder");
	ASSERT_EQ(symlink("file", (b + "to-file").c_str()), 0);
	ASSERT_EQ(symlink("empty", (b + "to-empty").c_str()), 0);
	const bool root_desktop = entry_exists("/root/Desktop"), root_apps = entry_exists("/root/Applications");
	const bool root_config = entry_exists("/root/.config");
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.what) + " as uid " + std::to_string(c.uid));
		const std::string before = tree_of(b);
		const std::string home = !c.home ? "" : *c.home && std::string(c.home) != "rel" ? b + c.home : c.home;
		ScopedEnv env("HOME", c.home ? home.c_str() : nullptr);
		ScopedEnv no_desktop("XDG_DESKTOP_DIR", nullptr);
		ScopedEnv no_config("XDG_CONFIG_HOME", nullptr);
		EXPECT_EQ(as_user(c.uid, [&] {
			const PLT_home h = PLT_home_folder();
			EXPECT_EQ(h.folder, c.folder);
			EXPECT_EQ(h.why, c.why);
			std::string desktop = "as it was", apps = "as it was", prefs = "as it was";
			EXPECT_FALSE(PLT_desktop_folder(desktop) && desktop.rfind(b, 0) == 0) << desktop;
			EXPECT_FALSE(PLT_apps_folder(apps) && apps.rfind(b, 0) == 0) << apps;
			EXPECT_EQ(PLT_prefs_folder(prefs), !c.folder.empty());
			EXPECT_EQ(prefs, c.folder.empty() ? "as it was" : c.folder + ".config/");
		}),
		          0);
		EXPECT_EQ(tree_of(b), before);
		EXPECT_FALSE(entry_exists("/nonexistent"));
		EXPECT_FALSE(entry_exists(b + "rel") || entry_exists("rel"));
	}
	EXPECT_EQ(entry_exists("/root/Desktop"), root_desktop);
	EXPECT_EQ(entry_exists("/root/Applications"), root_apps);
	EXPECT_EQ(entry_exists("/root/.config"), root_config);
}

// The desktop and the applications folder are given when they are folders,
// and never made; an absolute XDG_DESKTOP_DIR names the desktop.
TEST(HomeFolder, TheDesktopAndTheApplicationsFolderAreLookedUpAndNeverMade)
{
	TempDir base("lookups");
	const std::string b = base.path();
	ASSERT_EQ(mkdir((b + "full").c_str(), 0700), 0);
	ASSERT_EQ(mkdir((b + "full/Desktop").c_str(), 0700), 0);
	ASSERT_EQ(mkdir((b + "full/Applications").c_str(), 0700), 0);
	ASSERT_EQ(mkdir((b + "bare").c_str(), 0700), 0);
	ASSERT_EQ(mkdir((b + "desk").c_str(), 0700), 0);
	const struct {
		std::string home;
		std::string desktop_dir;   // XDG_DESKTOP_DIR, empty: unset
		std::string desktop, apps; // empty: none
	} cases[] = {
	    {b + "full/", "", b + "full/Desktop/", b + "full/Applications/"},
	    {b + "bare/", "", "", ""},
	    {b + "absent/", "", "", ""},
	    {b + "bare/", b + "desk", b + "desk/", ""},
	    {b + "full/", b + "nodesk", "", b + "full/Applications/"},
	    {b + "full/", "desk", b + "full/Desktop/", b + "full/Applications/"}, // relative: passed over
	};
	const std::string before = tree_of(b);
	for (const auto& c : cases) {
		SCOPED_TRACE(c.home + " " + c.desktop_dir);
		ScopedEnv home("HOME", c.home.c_str());
		ScopedEnv desktop_dir("XDG_DESKTOP_DIR", c.desktop_dir.empty() ? nullptr : c.desktop_dir.c_str());
		std::string desktop = "as it was", apps = "as it was";
		EXPECT_EQ(PLT_desktop_folder(desktop), !c.desktop.empty());
		EXPECT_EQ(desktop, c.desktop.empty() ? "as it was" : c.desktop);
		EXPECT_EQ(PLT_apps_folder(apps), !c.apps.empty());
		EXPECT_EQ(apps, c.apps.empty() ? "as it was" : c.apps);
	}
	EXPECT_EQ(tree_of(b), before);
}

// A save makes the preferences folder's last level, 0700, in a folder that
// exists: never a home folder or the folders above it.
TEST(HomeFolder, ThePreferencesFolderIsMadeOnlyInAFolderThatExists)
{
	TempDir base("prefs");
	const std::string b = base.path();
	ASSERT_EQ(mkdir((b + "home").c_str(), 0755), 0);
	ASSERT_EQ(mkdir((b + "had").c_str(), 0750), 0);
	const struct {
		std::string home;
		std::string config; // XDG_CONFIG_HOME, empty: unset
		bool made;
		std::string folder; // a folder afterwards, with its mode
		mode_t mode;
	} cases[] = {
	    {b + "home/", "", true, b + "home/.config", 0700},
	    {b + "gone/", "", false, "", 0},
	    {"rel", "", false, "", 0},
	    {b + "gone/", b + "cfg", true, b + "cfg", 0700},
	    {b + "home/", b + "gone/cfg", false, "", 0},
	    {b + "home/", b + "had", true, b + "had", 0750}, // as it was
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.home + " " + c.config);
		ScopedEnv home("HOME", c.home.c_str());
		ScopedEnv config("XDG_CONFIG_HOME", c.config.empty() ? nullptr : c.config.c_str());
		const std::string before = tree_of(b);
		EXPECT_EQ(PLT_make_prefs_folder(), c.made);
		if (c.folder.empty()) {
			EXPECT_EQ(tree_of(b), before);
			continue;
		}
		ASSERT_TRUE(is_dir(c.folder));
		struct stat st;
		ASSERT_EQ(stat(c.folder.c_str(), &st), 0);
		EXPECT_EQ(st.st_mode & 07777, c.mode);
	}
	EXPECT_FALSE(entry_exists(b + "gone"));
}
