// Destination folders, standard folders, path trimming and the new-format
// notice.
#include "engine_fixture.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include "support/scoped_env.h"

namespace {

using FolderTest = EngineTest;

} // namespace

// The installation folder with its ancestors, the wanted files' folders and
// the fixed folders; nothing for GONE files or other platforms.
TEST_F(FolderTest, MakesEveryNeededFolder)
{
	dest_dir_path = dest + "deeper/Zenthra/";
	ASSERT_EQ(read_listing("DIR All/Resources/a/b/\nFILE 0 0 1 1 1 " + k_sig + " x\n"
	                       "DIR All/Resources/c/\nFILE 0 0 1 1 1 " + k_sig + " y\n"
	                       "DIR All/Gone/\nFILE 0 0 1 1 1 " + k_sig + " z\nFILE 0 0 2 0 0 GONE z\n"
	                       "DIR Windows/Win/\nFILE 0 2 1 1 1 " + k_sig + " w\n"
	                       "DIR Macintosh/Mac/\nFILE 0 1 1 1 1 " + k_sig + " m\n"),
	          3);
	EXPECT_EQ(make_dirs(), 0);
	EXPECT_TRUE(alerts.alerts.empty());
	EXPECT_EQ(tree_of(dest_dir_path),
	          "./Mac\n./Output\n./Output/FMS plans\n./Output/logbooks\n./Output/movies\n"
	              "./Output/situations\n./Resources\n./Resources/a\n./Resources/a/b\n"
	              "./Resources/c\n./Resources/preferences\n");
	// Again: everything exists, which is no failure.
	make_dirs();
	EXPECT_TRUE(alerts.alerts.empty());
}

// A folder that cannot be made is one notice naming it, and no more folders
// are tried: the install stops there.
TEST_F(FolderTest, ReportsAFolderItCannotMake)
{
	write_file(dest + "Output", "a file where a folder belongs");
	// "Output" exists (as a file, which counts as there); its first sub-folder fails.
	EXPECT_EQ(make_dirs(), ENOTDIR);
	ASSERT_EQ(alerts.alerts.size(), 1u);
	const captured_alert& a = alerts.alerts[0];
	EXPECT_EQ(a.type, t_alert);
	EXPECT_EQ(a.s1, "I am unable to install or update Zenthra. An error occurred while creating "
	                "new folders. Make sure you are installing to a directory that you have access "
	                "to!");
	EXPECT_EQ(a.s2, "Error: Not a directory");
	EXPECT_EQ(a.s3, "Install Location: " + dest);
	EXPECT_EQ(a.s4, "Install Path:" + dest + "Output/FMS plans");
	EXPECT_FALSE(entry_exists(dest + "Resources"));
}

// A framework's Current and Resources that are real folders are moved aside;
// links stay.
TEST_F(FolderTest, MovesFrameworkFoldersAside)
{
	tmp.mkdirs("Zenthra/Resources/plugins/ZNLM.framework/Versions/Current");
	tmp.mkdirs("Zenthra/Resources/plugins/ZNLM.framework/Resources");
	tmp.mkdirs("Zenthra/Resources/plugins/ZNWidgets.framework/Versions/A");
	std::string w = dest + "Resources/plugins/ZNWidgets.framework/";
	ASSERT_EQ(symlink("A", (w + "Versions/Current").c_str()), 0);
	ASSERT_EQ(symlink("Versions/Current/Resources", (w + "Resources").c_str()), 0);
	make_dirs();
	std::string z = dest + "Resources/plugins/ZNLM.framework/";
	EXPECT_TRUE(entry_exists(z + "Versions/_Current"));
	EXPECT_FALSE(entry_exists(z + "Versions/Current"));
	EXPECT_TRUE(entry_exists(z + "_Resources"));
	EXPECT_FALSE(entry_exists(z + "Resources"));
	EXPECT_TRUE(entry_exists(w + "Versions/Current"));
	EXPECT_FALSE(entry_exists(w + "Versions/_Current"));
	EXPECT_TRUE(entry_exists(w + "Resources"));
}

// No folder is made through a symbolic link standing for one of its parents.
TEST_F(FolderTest, NeverMakesFoldersThroughALink)
{
	tmp.mkdirs("elsewhere");
	ASSERT_EQ(symlink((tmp.path() + "elsewhere").c_str(), (dest + "Resources").c_str()), 0);
	ASSERT_EQ(read_listing("DIR All/Resources/sub/\nFILE 0 0 1 1 1 " + k_sig + " x\n"), 3);
	make_dirs();
	EXPECT_EQ(tree_of(tmp.path() + "elsewhere"), "");
}

TEST(TrimDestFolder, DropsThePlatformFolder)
{
	struct {
		const char* in;
		const char* out;
	} cases[] = {{"All/Resources/x.txt", "Resources/x.txt"}, {"x.txt", "x.txt"}, {"", ""},
	             {"Windows/", ""}, {"Linux/a/b/", "a/b/"}};
	for (const auto& c : cases) {
		std::string p = c.in;
		trim_dest_folder(p);
		EXPECT_EQ(p, c.out) << c.in;
	}
	EXPECT_EQ(path_has_no_file("a/"), 1);
	EXPECT_EQ(path_has_no_file("a/b"), 0);
	EXPECT_EQ(path_has_no_file(""), 0);
}

// The standard folders end in '/'; the temporary one is private to this run.
TEST(StandardFolders, GivesEveryFolder)
{
	TempDir home;
	ScopedEnv home_env("HOME", home.path().c_str());
	ScopedEnv no_desktop("XDG_DESKTOP_DIR", nullptr);
	ScopedEnv no_config("XDG_CONFIG_HOME", nullptr);
	std::string p[5];
	for (int i = 0; i < 5; ++i) {
		get_OS_abs_path(i, p[i]);
		ASSERT_FALSE(p[i].empty()) << i;
		EXPECT_EQ(p[i].back(), '/') << i;
		struct stat st;
		EXPECT_EQ(stat(p[i].c_str(), &st), 0) << i;
	}
	EXPECT_TRUE(entry_exists(p[0] + "test_Installer-f"));
	EXPECT_EQ(p[1], home.path() + "Desktop/");
	EXPECT_EQ(p[2], home.path() + "Applications/");
	EXPECT_EQ(p[4], home.path() + ".config/");
	struct stat st;
	ASSERT_EQ(stat(p[3].c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0700u);
	std::string again;
	get_OS_abs_path(3, again);
	EXPECT_EQ(again, p[3]);
	std::string untouched = "as it was";
	get_OS_abs_path(7, untouched);
	EXPECT_EQ(untouched, "as it was");
}
