// Destination folders, standard folders, path trimming and the new-format
// notice.
#include "engine_fixture.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include "GenH/hl_string.h"
#include "support/link_layout.h"
#include "support/read_only_mount.h"
#include "support/scoped_env.h"
#include "support/xvfb.h"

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

// A destination named in other letter case than the disk's, with the
// letter-case correction the program runs with: the folder found (or the
// one made in the folder found) is judged, held and looked for under the
// disk's spelling, which dest_dir_path then holds, and nothing is made
// under the other.
TEST_F(FolderTest, ADestinationNamedInOtherLetterCaseIsHeldByTheDisksSpelling)
{
	const int saved = g_case_sensitive;
	g_case_sensitive = 1;
	const struct {
		const char* named; // below the fixture's folder
		const char* disk;
	} cases[] = {
	    {"ZENTHRA/", "Zenthra/"},
	    {"zenTHRA/new/", "Zenthra/new/"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.named);
		dest_dir_path = tmp.path() + c.named;
		ASSERT_EQ(read_listing("DIR All/Resources/\nFILE 0 0 1 1 1 " + k_sig + " x\n"), 3);
		EXPECT_EQ(make_dirs(), 0);
		EXPECT_EQ(dest_dir_path, tmp.path() + c.disk);
		EXPECT_EQ(destination_moved(), 0);
		EXPECT_TRUE(alerts.alerts.empty());
		EXPECT_TRUE(entry_exists(tmp.path() + c.disk + "Resources/preferences"));
		release_destination();
	}
	EXPECT_EQ(tree_of(tmp.path()).find("ZENTHRA"), std::string::npos);
	EXPECT_EQ(tree_of(tmp.path()).find("zenTHRA"), std::string::npos);
	g_case_sensitive = saved;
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
// The desktop and the applications folder are given when they are there and
// never made; the preferences folder is given before it is made (a save
// makes it).
TEST(StandardFolders, GivesEveryFolderThatIsThereAndMakesNone)
{
	TempDir home;
	ScopedEnv home_env("HOME", home.path().c_str());
	ScopedEnv no_desktop("XDG_DESKTOP_DIR", nullptr);
	ScopedEnv no_config("XDG_CONFIG_HOME", nullptr);
	std::string p[5];
	for (int i = 0; i < 5; ++i)
		get_OS_abs_path(i, p[i]);
	EXPECT_TRUE(entry_exists(p[0] + "test_Installer-f"));
	EXPECT_EQ(p[1], "");
	EXPECT_EQ(p[2], "");
	EXPECT_EQ(p[4], home.path() + ".config/");
	EXPECT_EQ(tree_of(home.path()), "");
	ASSERT_EQ(mkdir((home.path() + "Desktop").c_str(), 0700), 0);
	ASSERT_EQ(mkdir((home.path() + "Applications").c_str(), 0700), 0);
	get_OS_abs_path(1, p[1]);
	get_OS_abs_path(2, p[2]);
	EXPECT_EQ(p[1], home.path() + "Desktop/");
	EXPECT_EQ(p[2], home.path() + "Applications/");
	for (int i = 0; i < 4; ++i) {
		ASSERT_FALSE(p[i].empty()) << i;
		EXPECT_EQ(p[i].back(), '/') << i;
	}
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

// A desktop the user's own way leads to is given; one through another
// user's link, or another user's folder, is not, and Log.txt says why once,
// as for every folder the environment names; the home folder's Desktop
// when XDG_DESKTOP_DIR is unset likewise.
TEST(StandardFolders, ARefusedDesktopIsSaidInTheLogOnce)
{
	using namespace link_layout;
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's folder takes root to make";
	const Layout l;
	const std::string b = l.base();
	put_folder(b + "theirs/cfg", k_other, 0755);
	put_folder(b + "home", k_user, 0700);
	put_link(l.docs(), b + "home/Desktop", k_user);
	put_folder(b + "their-home", k_user, 0755);
	put_link(l.docs(), b + "their-home/Desktop", k_other);
	const std::string why = "others could put another folder in its place: ";
	const struct {
		const char* what;
		std::string home, desktop_dir; // "" unset
		std::string given, log; // the desktop as named, and what Log.txt says
	} rows[] = {
	    {"the user's own link", b + "home/", b + "shared/mine/", b + "shared/mine/", ""},
	    {"their link in their own folder", b + "home/", b + "theirs/Zenthra/", "",
	     "XDG_DESKTOP_DIR=" + b + "theirs/Zenthra/ is not used for the desktop: " + why + "the link " + b +
	         "theirs/Zenthra on the way is neither this user's nor root's.\n"},
	    {"another user's folder", b + "home/", b + "theirs/cfg/", "",
	     "XDG_DESKTOP_DIR=" + b + "theirs/cfg/ is not used for the desktop: " + why + b +
	         "theirs/ above it is neither this user's nor root's.\n"},
	    {"the home folder's Desktop, the user's link", b + "home/", "", b + "home/Desktop/", ""},
	    {"the home folder's Desktop, their link", b + "their-home/", "", "",
	     "The desktop folder " + b + "their-home/Desktop/ is not used for the desktop: " + why + "the link " + b +
	         "their-home/Desktop on the way is neither this user's nor root's.\n"},
	};
	for (const auto& r : rows) {
		const std::string told = as_user(k_user, [&] {
			setenv("HOME", r.home.c_str(), 1);
			if (r.desktop_dir.empty())
				unsetenv("XDG_DESKTOP_DIR");
			else
				setenv("XDG_DESKTOP_DIR", r.desktop_dir.c_str(), 1);
			const std::string log = l.docs() + "Log.txt";
			xer.open(log, std::ios::trunc);
			std::string p[2];
			get_OS_abs_path(1, p[0]);
			get_OS_abs_path(1, p[1]);
			xer.close();
			const std::string said = read_file_text(log);
			unlink(log.c_str());
			return p[0] + "|" + p[1] + "|" + said;
		});
		EXPECT_EQ(told, r.given + "|" + r.given + "|" + r.log) << r.what;
	}
}

namespace {

const std::string k_temp_probe = std::string(ZNT_BUILD_DIR) + "/probe_temp_path";

// A folder path of exactly length characters with its final '/', made below
// base (at least two characters shorter), in names of at most 100.
std::string folder_of_length(const std::string& base, size_t length)
{
	std::string f = base;
	while (length - f.size() > 150)
		f += std::string(100, 'x') + "/";
	if (length - f.size() > 101)
		f += std::string(50, 'x') + "/";
	f += std::string(length - f.size() - 1, 'x') + "/";
	std::filesystem::create_directories(f);
	return f;
}

// A start with TMPDIR set as given: temp_path, the alerts and Log.txt.
struct temp_start {
	std::string temp_path, alerts, log;
};
temp_start start_with_tmpdir(const std::string& tmpdir)
{
	TempDir work("work");
	test_proc::program_result r = test_proc::run_program({k_temp_probe}, {{"TMPDIR", tmpdir}}, work.path());
	size_t end = r.output.find('\n');
	temp_start s;
	s.temp_path = r.output.substr(0, end);
	s.alerts = end == std::string::npos ? "" : r.output.substr(end + 1);
	s.log = read_file_text(work.path() + "Log.txt");
	return s;
}

} // namespace

// A TMPDIR that cannot hold the run's folder, where the run's paths would
// pass the file layer's bound, or below a folder where others could put
// another folder in its place (one not the user's nor root's, or that others
// may write, all or a group with another member, and is not sticky; the
// user's own group alone is the user's) is passed over for /tmp with a line in
// Log.txt that says why, escaped as one line; the run goes on with no alert.
// Links on the way are resolved first: the folders judged are the ones used,
// TMPDIR's own folder with its own reason, and the bound counts its real path.
namespace {

// The primary group of an account that is neither root nor the runner
// (daemon's, say), -1 when the database has none.
gid_t another_accounts_group()
{
	setpwent();
	gid_t found = (gid_t)-1;
	while (const struct passwd* pw = getpwent())
		if (pw->pw_uid != 0 && pw->pw_uid != geteuid() && pw->pw_gid != 0 && pw->pw_gid != getegid()) {
			found = pw->pw_gid;
			break;
		}
	endpwent();
	return found;
}

} // namespace

TEST(TempPath, ATmpdirThatCannotServeIsPassedOverForTmpWithALogLine)
{
	TempDir tmp("tmpdirs");
	const std::string t = tmp.path();
	ASSERT_TRUE(write_file(t + "file", "a file"));
	// The run's folder in TMPDIR is TMPDIR + "zenthra.XXXXXX/": 15 more.
	const size_t longest_tmpdir = str_buf_len - 1 - 40 - 15;
	const std::string fits = folder_of_length(t + "fits/", longest_tmpdir);
	const std::string too_long = folder_of_length(t + "long/", longest_tmpdir + 1);
	ASSERT_EQ(fits.size(), longest_tmpdir);
	ASSERT_EQ(too_long.size(), longest_tmpdir + 1);
	// Folders above a TMPDIR ("in/", the user's, 0700): mode and owner.
	const bool root = geteuid() == 0;
	const struct {
		const char* name;
		mode_t mode;
	} aboves[] = {{"group\nwritable/", 0775}, {"sticky/", 01777}, {"open/", 0777}, {"others/", 0755}};
	for (const auto& a : aboves) {
		ASSERT_EQ(mkdir((t + a.name).c_str(), 0700), 0);
		ASSERT_EQ(mkdir((t + a.name + "in").c_str(), 0700), 0);
		ASSERT_EQ(chmod((t + a.name).c_str(), a.mode), 0);
	}
	// A group another account is in: its write is others' write. The
	// runner's own group alone is the runner's.
	const gid_t shared = another_accounts_group();
	if (root) { // only root gives a folder away
		ASSERT_EQ(chown((t + "others/").c_str(), 65534, 65534), 0);
		ASSERT_NE(shared, (gid_t)-1) << "no account but root in the user database";
		ASSERT_EQ(chown((t + "group\nwritable/").c_str(), (uid_t)-1, shared), 0);
	}
	ASSERT_EQ(mkdir((t + "fine").c_str(), 0700), 0);
	// TMPDIR itself, the user's: others may write there, or only the user's
	// own group.
	for (const char* own : {"own-open", "own-group", "own-private-group"}) {
		ASSERT_EQ(mkdir((t + own).c_str(), 0700), 0);
		ASSERT_EQ(chmod((t + own).c_str(), std::string(own) == "own-open" ? 0777 : 0770), 0);
	}
	if (root) {
		ASSERT_EQ(chown((t + "own-group").c_str(), (uid_t)-1, shared), 0);
	}
	if (root) { // another user's, open to all but not sticky
		ASSERT_EQ(mkdir((t + "own-others").c_str(), 0755), 0);
		ASSERT_EQ(chown((t + "own-others").c_str(), 65534, 65534), 0);
	}
	// A short link to a folder too deep, and a long way to one that fits.
	ASSERT_EQ(symlink(too_long.c_str(), (t + "deep").c_str()), 0);
	std::string long_way = fits;
	while (long_way.size() <= longest_tmpdir + 10)
		long_way += "./";
	ASSERT_EQ(symlink((t + "fine").c_str(), (t + "open/to-fine").c_str()), 0);
	ASSERT_EQ(symlink((t + "open/in").c_str(), (t + "to-open").c_str()), 0);
	const std::string swap = "others could put another folder in its place: ";
	const std::string own = "others could swap or read what is made there: ";
	struct temp_case {
		std::string tmpdir;
		std::string lands_in; // the folder that holds the run's folder
		std::string log_line; // in Log.txt, after "TMPDIR=<tmpdir escaped> is not used for the run's folder: "
	};
	std::vector<temp_case> cases = {
	    {t, t, ""},
	    {fits, fits, ""},
	    {too_long, "/tmp/", "the paths of the run's files there would be too long."},
	    {t + "missing/", "/tmp/", "it cannot be reached: No such file or directory."},
	    {t + "file/", "/tmp/", "it is not a folder."},
	    {t + "file/f/", "/tmp/", "it cannot be reached: Not a directory."},
	    {t + "line\nbreak/", "/tmp/", "it cannot be reached: No such file or directory."},
	    // t, from the run's working folder beside it
	    {"../" + std::filesystem::path(t).parent_path().filename().string() + "/", "/tmp/", "it is not an absolute path."},
	    {t + "sticky/in/", t + "sticky/in/", ""},
	    {t + "open/to-fine/", t + "fine/", ""},
	    {t + "to-open/", "/tmp/", swap + "others may write in " + t + "open/ above it, and it is not sticky."},
	    {t + "own-open/", "/tmp/", own + "others may write there, and it is not sticky."},
	    {t + "deep/", "/tmp/", "the paths of the run's files there would be too long."},
	    {long_way, fits, ""},
	};
	if (root) {
		cases.push_back({t + "group\nwritable/in/", "/tmp/",
		                 swap + "others may write in " + str_escaped(t + "group\nwritable/") +
		                     " above it, and it is not sticky."});
		cases.push_back({t + "own-group/", "/tmp/", own + "others may write there, and it is not sticky."});
		cases.push_back({t + "own-private-group/", t + "own-private-group/", ""});
		cases.push_back({t + "others/in/", "/tmp/", swap + t + "others/ above it is neither this user's nor root's."});
		cases.push_back({t + "own-others/", "/tmp/", own + "it is neither this user's nor root's."});
	}
	for (const auto& c : cases) {
		temp_start s = start_with_tmpdir(c.tmpdir);
		if (c.tmpdir == t + "file/") { // named without its '/' as well
			temp_start named = start_with_tmpdir(t + "file");
			EXPECT_EQ(named.log, s.log);
			EXPECT_FALSE(entry_exists(named.temp_path));
		}
		EXPECT_EQ(s.temp_path.rfind(c.lands_in + "zenthra.", 0), 0u) << c.tmpdir << "\n" << s.temp_path;
		EXPECT_EQ(s.alerts, "") << c.tmpdir;
		const std::string line = "TMPDIR=" + str_escaped(c.tmpdir) + " is not used for the run's folder: ";
		size_t at = s.log.find(line);
		if (c.log_line.empty()) {
			EXPECT_EQ(s.log.find("TMPDIR="), std::string::npos) << c.tmpdir << "\n" << s.log;
		} else {
			ASSERT_NE(at, std::string::npos) << c.tmpdir << "\n" << s.log;
			EXPECT_EQ(s.log.substr(at + line.size(), s.log.find('\n', at) - at - line.size()), c.log_line);
		}
		EXPECT_FALSE(entry_exists(s.temp_path)) << "the run's folder goes at its end";
	}
	EXPECT_EQ(tree_of(t + "open/"), "./in\n./to-fine\n") << "nothing made through the link";
}

// With no folder to be had in TMPDIR nor in /tmp, the start says so in a
// fatal alert that names the folder: the downloads never land in the
// program's own folder.
TEST(TempPath, NoFolderInTmpdirNorTmpIsAFatalAlertThatNamesIt)
{
	TempDir tmp("tmpdirs"), work("work");
	const std::string missing = tmp.path() + "missing/", out = tmp.path() + "out";
	// Opened first: a build folder below /tmp is hidden once the mount is made.
	int probe = open(k_temp_probe.c_str(), O_PATH | O_CLOEXEC);
	ASSERT_GE(probe, 0) << k_temp_probe;
	int status = run_on_read_only_mount(work.path(), "/tmp", {}, [&] {
		setenv("TMPDIR", missing.c_str(), 1);
		char* const argv[] = {const_cast<char*>(k_temp_probe.c_str()), nullptr};
		fexecve(probe, argv, environ);
		_exit(127);
	}, out);
	close(probe);
	if (status == k_no_read_only_mount)
		GTEST_SKIP() << "no read-only /tmp here: " << read_file_text(out);
	ASSERT_EQ(status, 0) << read_file_text(out);
	EXPECT_EQ(read_file_text(out),
	          "\n2|I am unable to make a temporary folder for my downloads in /tmp/|Error: The destination file system is read-only|TMPDIR " +
	              missing + " is not used: it cannot be reached: No such file or directory.|Free some room there, or set "
	              "TMPDIR to a folder you may write, and start me again.\n");
	EXPECT_EQ(tree_of(work.path()), "./Log.txt\n") << "no download, no other file in the program's folder";
}
