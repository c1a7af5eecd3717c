// A destination reached through a link another user could aim elsewhere:
// refused with a notice that names the link, and nothing made; the folder
// the install makes must be the user's own before any file goes in.
#include "engine_fixture.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Files/io_utils.h"
#include "GenH/hl_string.h"
#include "Installer-f/ins_screen.h"
#include "OOPS_cpp/http.h"
#include "OOPS_cpp/pref.h"
#include "platform/fs.h"
#include "support/forked.h"
#include "support/link_layout.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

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

// "-path pub/Zenthra/" as each row of links gives it, for the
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

// The install makes it in its parent's handle (dir), by its name.
int mkdirat_then_swap(int dir, const char* name, mode_t mode)
{
	int r = zfs_system.mkdirat(dir, name, mode);
	const std::string p = g_swapped_at;
	if (r == 0 && p.compare(p.rfind('/') + 1, std::string::npos, name) == 0) {
		const char* path = p.c_str();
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
		zfs.mkdirat = mkdirat_then_swap;
		const int r = make_dirs();
		zfs.mkdirat = zfs_system.mkdirat;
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

// The destination folder found in a shared folder is judged with its way:
// another user's folder there (made before the start, or since, before
// INSTALL) is refused with the notice that names its owner, and nothing is
// made in it; the user's own folder there is installed into.
TEST_F(DestLinkTest, AnotherUsersFolderInASharedFolderIsNoDestinationTheUsersOwnIs)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's folder takes root to make";
	const Layout l;
	const std::string made = "./Output\n./Output/FMS plans\n./Output/logbooks\n./Output/movies\n"
	                         "./Output/situations\n./Resources\n./Resources/preferences\n";
	const std::string squat_words = "Its way is not safe: " + l.why_squatted(l.squat()) + ".";
	for (const std::string& dest : {l.squat(), l.squat() + "Zenthra/", l.base() + "shared/mine-to-squat/"}) {
		EXPECT_EQ(install_as_user(dest, alerts),
		          "words=" + squat_words + "\nmake_dirs=" + std::to_string(EACCES) +
		              "\nI can not install Zenthra to this folder:|" + dest + "|" + squat_words +
		              "|Please pick another folder.\n")
		    << dest;
		EXPECT_EQ(tree_of(l.squat()), "") << dest;
	}
	for (const std::string& dest : {l.ours(), l.ours() + "Zenthra/"}) {
		EXPECT_EQ(install_as_user(dest, alerts), "words=\nmake_dirs=0\n") << dest;
		EXPECT_EQ(tree_of(dest), made) << dest;
	}
	// Taken by the other user after the start: usable then, refused at INSTALL.
	const std::string late = l.base() + "shared/late/";
	const std::string late_words = "Its way is not safe: " + l.why_squatted(late) + ".";
	EXPECT_EQ(as_user(k_user, [&] { return dest_unusable_words(late); }), "");
	put_folder(late.substr(0, late.size() - 1), k_other, 0777);
	EXPECT_EQ(install_as_user(late, alerts), "words=" + late_words + "\nmake_dirs=" + std::to_string(EACCES) +
	                                             "\nI can not install Zenthra to this folder:|" + late + "|" +
	                                             late_words + "|Please pick another folder.\n");
	EXPECT_EQ(tree_of(late), "");
}

namespace {

// Makes the folder path as another user just before the install's mkdir of it.
std::string g_taken_first;

// The install makes it in its parent's handle (dir), by its name.
int mkdirat_after_another_user(int dir, const char* name, mode_t mode)
{
	const std::string& p = g_taken_first;
	if (!p.empty() && p.compare(p.rfind('/') + 1, std::string::npos, name) == 0 &&
	    (zfs_system.mkdirat(dir, name, 0777) != 0 || fchownat(dir, name, k_other, k_other, 0) != 0 ||
	     fchmodat(dir, name, 0777, 0) != 0))
		abort();
	return zfs_system.mkdirat(dir, name, mode);
}

} // namespace

// The installation folder another user makes between the walk and the
// install's mkdir (EEXIST) is judged as a folder found: refused, nothing
// made in it. Raced for real, by the other user making and removing it in a
// loop: every install either made the folder itself and installed there, or
// was refused; none put anything in the other user's folder.
TEST_F(DestLinkTest, AFolderAnotherUserMakesAsTheInstallMakesItIsJudgedAsOneFound)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's folder takes root to make";
	const Layout l;
	const std::string taken = l.base() + "shared/taken/";
	const std::string words = "Its way is not safe: " + l.why_squatted(taken) + ".";
	g_taken_first = taken.substr(0, taken.size() - 1);
	dest_dir_path = taken;
	alerts.alerts.clear();
	zfs.mkdirat = mkdirat_after_another_user;
	const int r = make_dirs();
	zfs.mkdirat = zfs_system.mkdirat;
	g_taken_first.clear();
	EXPECT_EQ(r, EACCES);
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s3, words);
	EXPECT_EQ(tree_of(taken), "");

	const std::string race = l.base() + "shared/race";
	const std::string stop = l.base() + "stop";
	const pid_t other = fork_tied();
	if (other == 0) {
		if (setgroups(0, nullptr) != 0 || setresgid(k_other, k_other, k_other) != 0 ||
		    setresuid(k_other, k_other, k_other) != 0)
			_exit(1);
		tie_again();
		while (access(stop.c_str(), F_OK) != 0)
			if (mkdir(race.c_str(), 0777) == 0 && chmod(race.c_str(), 0777) == 0)
				rmdir(race.c_str());
		_exit(0);
	}
	ASSERT_GT(other, 0);
	ChildGuard racing(other); // whatever ends the row
	const std::string told = as_user(k_user, [&] {
		int installed = 0, refused = 0;
		std::string odd;
		for (int i = 0; i < 300; ++i) {
			dest_dir_path = race + "/";
			release_destination(); // each install takes the folder anew
			const int got = make_dirs();
			struct stat st;
			const bool ours = lstat(race.c_str(), &st) == 0 && st.st_uid == k_user;
			if (got == 0 && ours) {
				++installed;
				remove_what_is_left(race);
			} else if (got == EACCES) {
				++refused;
			} else {
				odd += "make_dirs=" + std::to_string(got) + " ";
			}
		}
		return odd + (installed + refused == 300 ? "all judged" : "not all judged");
	});
	write_file(stop, "");
	EXPECT_NE(racing.wait(), -1);
	EXPECT_EQ(told, "all judged");
	// Whatever stands there now is empty, or no folder of the other user's.
	struct stat st;
	if (lstat(race.c_str(), &st) == 0 && st.st_uid == k_other) {
		EXPECT_EQ(tree_of(race + "/"), "");
	}
}

// The preferences folder through another user's link (XDG_CONFIG_HOME to a
// folder of that user's with a proxy of theirs, or the user's own folder)
// is neither read nor saved, and Log.txt says so once; through the user's
// own link it is read and saved.
TEST_F(DestLinkTest, PreferencesThroughAnotherUsersLinkAreNeitherReadNorSaved)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's link takes root to make";
	const Layout l;
	const std::string theirs = "I\n9001 version\n_proxy_host 127.0.0.1\n_proxy_port_int 3128\n";
	const std::string words = " is not used for the preferences, which are neither read nor saved this run: ";
	put_folder(l.docs() + ".config", k_user, 0700);
	const struct {
		std::string config, home; // XDG_CONFIG_HOME ("" unset) and HOME
		std::string prf;          // where the file is
		std::string read, said;
	} rows[] = {
	    {l.base() + "shared/Zenthra", l.docs(), l.docs(), "proxy=:0",
	     "XDG_CONFIG_HOME=" + l.base() + "shared/Zenthra/" + words + l.why_refused(Layout::rows()[0]) + ".\n"},
	    {l.base() + "shared/mine-to-squat", l.docs(), l.squat(), "proxy=:0",
	     "XDG_CONFIG_HOME=" + l.base() + "shared/mine-to-squat/" + words + l.why_squatted(l.squat()) + ".\n"},
	    {"", l.base() + "shared/Zenthra", l.docs() + ".config/", "proxy=:0",
	     "The preferences folder " + l.base() + "shared/Zenthra/.config/" + words +
	         l.why_refused(Layout::rows()[0]) + ".\n"},
	    {l.base() + "shared/mine", l.docs(), l.docs(), "proxy=127.0.0.1:3128", ""},
	    {"", l.base() + "shared/mine", l.docs() + ".config/", "proxy=127.0.0.1:3128", ""},
	};
	for (const auto& r : rows) {
		SCOPED_TRACE(r.config + " " + r.home);
		const std::string prf = r.prf + "Zenthra Installer.prf";
		write_file(prf, theirs);
		ASSERT_EQ(chown(prf.c_str(), k_user, k_user), 0);
		if (xer.is_open())
			xer.close();
		open_log();
		const std::string told = as_user(k_user, [&] {
			if (r.config.empty())
				unsetenv("XDG_CONFIG_HOME");
			else
				setenv("XDG_CONFIG_HOME", r.config.c_str(), 1);
			setenv("HOME", r.home.c_str(), 1);
			http.proxy_host.clear();
			http.proxy_port_int = 0;
			pref.IO_set(11, 0);
			std::string t = "proxy=" + http.proxy_host + ":" + std::to_string(http.proxy_port_int);
			http.proxy_host = "saved.example";
			pref.IO_set(11, 1);
			xer.flush();
			return t;
		});
		EXPECT_EQ(told, r.read);
		EXPECT_EQ(log_text(), r.said);
		const std::string saved = read_file_text(prf);
		EXPECT_EQ(saved.find("saved.example") != std::string::npos, r.said.empty()) << saved;
		if (!r.said.empty()) {
			EXPECT_EQ(saved, theirs);
		}
		std::filesystem::remove(prf);
	}
}

namespace {

// A tree laid out by root for owner: each file's folders made first.
void lay_tree(const std::string& top, uid_t owner, mode_t mode, const std::vector<std::string>& files)
{
	put_folder(top, owner, mode);
	for (const std::string& f : files) {
		for (size_t k = f.find('/'); k != std::string::npos; k = f.find('/', k + 1))
			if (!entry_exists(top + "/" + f.substr(0, k)))
				put_folder(top + "/" + f.substr(0, k), owner, mode);
		write_file(top + "/" + f, "theirs or the user's: " + f);
		if (chown((top + "/" + f).c_str(), owner, owner) != 0)
			abort();
	}
}

// What another user puts at a name of the preferences in a folder they may
// write: a link to a file of the user's, a FIFO nobody opens, or a file of
// theirs that names their proxy.
enum class plant { link, fifo, their_file };

const char* const k_their_prefs = "I\n9001 version\n_proxy_host 127.0.0.1\n_proxy_port_int 3128\n";

void put_plant(plant p, const std::string& path, const std::string& users_file)
{
	if (p == plant::link)
		put_link(users_file, path, k_other);
	else if (p == plant::fifo)
		ASSERT_EQ(mkfifo(path.c_str(), 0666) == 0 && lchown(path.c_str(), k_other, k_other) == 0, true) << path;
	else
		ASSERT_TRUE(write_file(path, k_their_prefs) && chown(path.c_str(), k_other, k_other) == 0 &&
		            chmod(path.c_str(), 0666) == 0)
		    << path;
}

// The plant as it stands: a link with its text, a FIFO, or the file's bytes.
std::string plant_state(const std::string& path)
{
	struct stat st;
	if (lstat(path.c_str(), &st) != 0)
		return "gone";
	if (S_ISLNK(st.st_mode))
		return "link to " + std::filesystem::read_symlink(path).string();
	if (S_ISFIFO(st.st_mode))
		return "fifo";
	return read_file_text(path);
}

} // namespace

// "-path ns/Zenthra/" in a folder others may write with no sticky bit: the
// folder judged at INSTALL is held by its handle. Swapped during the licence
// for another user's link to another copy of the user's, or for that user's
// laid-out folder, each later step says it moved and makes or unpacks
// nothing; a deletion made meanwhile goes to the folder the user answered
// for, never to the copy nor into the other user's folder.
TEST_F(DestLinkTest, ADestinationSwappedAfterItWasHeldTakesNothingAndLosesNothing)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's link takes root to make";
	const Layout l;
	const std::vector<std::string> files = {"Resources/a.txt", "Resources/b.txt"};
	const std::string zip = archive_of("c.txt", "the release's c");
	const std::string user_zip = l.base() + "own/0.zip";
	std::filesystem::copy_file(zip, user_zip);
	ASSERT_EQ(chown(user_zip.c_str(), k_user, k_user), 0);
	const struct {
		const char* what;
		bool link;
	} rows[] = {{"another user's link to another copy of the user's", true},
	            {"another user's laid-out folder", false}};
	for (const auto& r : rows) {
		const std::string dest = l.base() + "open/Zenthra-" + std::to_string(r.link) + "/";
		const std::string held = dest.substr(0, dest.size() - 1), copy = l.docs() + "copy";
		const std::string theirs = l.base() + "open/theirs-" + std::to_string(r.link);
		empty_folder(l.docs());
		lay_tree(held, k_user, 0755, files);
		lay_tree(copy, k_user, 0755, files);
		if (r.link)
			put_link(copy, theirs, k_other);
		else
			lay_tree(theirs, k_other, 0777, files);
		const std::string copy_before = tree_of(copy + "/"), theirs_before = tree_of(theirs + "/");
		const std::string told = as_user(k_user, [&] {
			dest_dir_path = dest;
			alerts.alerts.clear();
			std::string t = "held=" + std::to_string(hold_destination(false)) + "\n";
			// The other user's swap (a folder open to all, not sticky).
			if (rename(held.c_str(), (held + ".moved").c_str()) != 0 || rename(theirs.c_str(), held.c_str()) != 0)
				return std::string("no swap");
			t += "deleted=" + std::to_string(delete_file(dest + "Resources/a.txt")) + "\n";
			t += "moved=" + std::to_string(destination_moved()) + "\n";
			t += "make_dirs=" + std::to_string(make_dirs()) + "\n";
			t += "extract=" + std::to_string(extract_and_delete_file(user_zip, dest + "Resources/c.txt")) + "\n";
			for (const captured_alert& a : alerts.alerts)
				t += a.s1 + "|" + a.s3 + "\n";
			// Moved back for the checks below.
			if (rename(held.c_str(), theirs.c_str()) != 0 || rename((held + ".moved").c_str(), held.c_str()) != 0)
				return std::string("no swap back");
			return t;
		});
		const std::string moved = "I can not install Zenthra to this folder:|It was moved, or something else was put "
		                          "in its place, since I started: nothing more is done in it, nor where it was.\n";
		EXPECT_EQ(told, "held=0\ndeleted=0\nmoved=" + std::to_string(ESTALE) + "\nmake_dirs=" +
		                    std::to_string(ESTALE) + "\nextract=" + std::to_string(extract_failed) + "\n" + moved +
		                    moved + moved)
		    << r.what;
		EXPECT_EQ(tree_of(copy + "/"), copy_before) << r.what << ": the other copy loses nothing";
		EXPECT_EQ(tree_of(theirs + "/"), theirs_before) << r.what << ": the other user's folder takes nothing";
		EXPECT_EQ(tree_of(dest), "./Resources\n./Resources/b.txt\n") << r.what << ": the deletion answered for";
	}
}

// Straight into root's sticky folder open to all ("-path pub/"): another
// user's Resources/ and Output/ made there first are not entered. Nothing is
// made in them, and a file for them is refused with a notice naming the
// folder; the user's own folders there are installed into.
TEST_F(DestLinkTest, InAStickyFolderOpenToAllAnotherUsersFoldersBelowTheDestinationAreNotEntered)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's folder takes root to make";
	const Layout l;
	const std::string pub = l.base() + "pub/";
	put_folder(pub.substr(0, pub.size() - 1), 0, 01777);
	put_folder(pub + "Resources", k_other, 0777);
	put_folder(pub + "Output", k_other, 0777);
	const std::string zip = archive_of("a.txt", "the release's a");
	const std::string user_zip = l.base() + "own/0.zip";
	const std::string mine = l.base() + "own/1.zip";
	for (const std::string& z : {user_zip, mine}) {
		std::filesystem::copy_file(zip, z);
		ASSERT_EQ(chown(z.c_str(), k_user, k_user), 0);
	}
	const std::string told = as_user(k_user, [&] {
		dest_dir_path = pub;
		alerts.alerts.clear();
		std::string t = "make_dirs=" + std::to_string(make_dirs()) + "\n";
		t += "extract=" + std::to_string(extract_and_delete_file(user_zip, pub + "Resources/a.txt")) + "\n";
		if (mkdir((pub + "Mine").c_str(), 0755) != 0)
			return std::string("no folder of the user's");
		t += "extract mine=" + std::to_string(extract_and_delete_file(mine, pub + "Mine/a.txt")) + "\n";
		for (const captured_alert& a : alerts.alerts)
			t += a.s1 + "|" + a.s2 + "\n";
		return t;
	});
	EXPECT_EQ(told, "make_dirs=0\nextract=" + std::to_string(extract_failed) + "\nextract mine=" +
	                    std::to_string(extract_ok) +
	                    "\nThe installer will not write into another user's folder where others may write.|Folder: " +
	                    pub + "Resources\n");
	EXPECT_EQ(tree_of(pub + "Resources/"), "");
	EXPECT_EQ(tree_of(pub + "Output/"), "");
	EXPECT_TRUE(entry_exists(pub + "Mine/a.txt"));
}

namespace {

// Another user's link to the user's docs/ put at the name the install is
// about to make (g_planted_name), just before it makes it.
std::string g_planted_name, g_planted_target;

int mkdirat_after_a_planted_link(int dir, const char* name, mode_t mode)
{
	if (g_planted_name == name &&
	    (symlinkat(g_planted_target.c_str(), dir, name) != 0 || fchownat(dir, name, k_other, k_other, AT_SYMLINK_NOFOLLOW) != 0))
		abort();
	return zfs_system.mkdirat(dir, name, mode);
}

} // namespace

// Folders missing on the way to the destination are made from the handle of
// the last folder judged, each judged as it is made: another user's link put
// at "pub/DN" as the install makes it is refused, and nothing is made where
// it leads; with no one in the way both levels are made, the maker's own.
TEST_F(DestLinkTest, AMissingFolderOnTheWayIsMadeFromTheLastFolderJudged)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's link takes root to make";
	const Layout l;
	const std::string shared = l.base() + "shared/";
	const struct {
		const char* what;
		const char* planted;
		std::string told;
	} rows[] = {
	    {"another user's link made at DN first", "DN",
	     "make_dirs=" + std::to_string(EACCES) + "\nI can not install Zenthra to this folder:|Its way is not safe: the link " +
	         shared + "DN is another user's in " + shared + ", a folder others may write, and is not followed.\n"},
	    {"no one in the way", "", "make_dirs=0\n"},
	};
	for (const auto& r : rows) {
		empty_folder(l.docs());
		std::filesystem::remove_all(shared + "DN");
		g_planted_name = r.planted;
		g_planted_target = l.docs();
		// As root, who plants the other user's link; root trusts it no more.
		dest_dir_path = shared + "DN/ZenthraN/";
		alerts.alerts.clear();
		zfs.mkdirat = mkdirat_after_a_planted_link;
		std::string told = "make_dirs=" + std::to_string(make_dirs()) + "\n";
		zfs.mkdirat = zfs_system.mkdirat;
		release_destination();
		for (const captured_alert& a : alerts.alerts)
			told += a.s1 + "|" + a.s3 + "\n";
		g_planted_name.clear();
		EXPECT_EQ(told, r.told) << r.what;
		EXPECT_EQ(tree_of(l.docs()), "") << r.what << ": nothing made where the link leads";
		struct stat st;
		if (!*r.planted) {
			for (const char* made : {"DN", "DN/ZenthraN", "DN/ZenthraN/Resources"})
				EXPECT_TRUE(lstat((shared + made).c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid())
				    << made;
		}
	}
}

// A destination in a folder of the user's that a group may write: with
// another member in that group, the other user's folder or link there is
// refused as in a folder open to all, and nothing is made; with the user's
// own group alone, both are followed as the user's own folder allows.
TEST_F(DestLinkTest, InAFolderAGroupMayWriteAnotherMembersFolderOrLinkIsNoDestination)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's folder takes root to make";
	const Layout l;
	const struct {
		const char* folder;
		gid_t group;
		bool others;
	} rows[] = {{"home-shared", k_shared_group, true}, {"home-own", k_own_group, false}};
	for (const auto& r : rows) {
		const std::string f = l.base() + r.folder + "/";
		put_folder(f.substr(0, f.size() - 1), k_user, 0770);
		put_group(f.substr(0, f.size() - 1), r.group);
		put_folder(f + "theirs", k_other, 0777);
		put_link(l.docs(), f + "link", k_other);
		const std::string theirs = f + "theirs/", link = f + "link/";
		const std::string told = as_user_with_groups(k_user, [&] {
			std::string t;
			for (const std::string& dest : {theirs, link}) {
				dest_dir_path = dest;
				alerts.alerts.clear();
				t += "make_dirs=" + std::to_string(make_dirs()) + "\n";
				for (const captured_alert& a : alerts.alerts)
					t += a.s3 + "\n";
			}
			return t;
		});
		const std::string refused = "make_dirs=" + std::to_string(EACCES) + "\nIts way is not safe: ";
		EXPECT_EQ(told, r.others ? refused + "the folder " + theirs + " is another user's, " + owner_named(k_other) +
		                               ", in " + f + ", a folder others may write.\n" + refused + "the link " + f +
		                               "link is another user's in " + f +
		                               ", a folder others may write, and is not followed.\n"
		                         : "make_dirs=0\nmake_dirs=0\n")
		    << r.folder;
		EXPECT_EQ(tree_of(theirs).empty(), r.others) << r.folder;
		EXPECT_EQ(tree_of(l.docs()).empty(), r.others) << r.folder;
		empty_folder(l.docs());
	}
}

// The release's name is given through the folder that holds the held
// destination; one moved away meanwhile keeps its name, whatever stands at
// its path now is not renamed, and Log.txt says why.
TEST_F(DestLinkTest, TheReleaseNameIsNotGivenToAFolderThatMoved)
{
	stg.rename_folder = 1;
	this_install_has_exes = 1;
	open_log();
	const std::string held = dest.substr(0, dest.size() - 1);
	for (const bool moved : {false, true}) {
		std::filesystem::remove_all(tmp.path() + "Zenthra 9 Beta");
		std::filesystem::create_directories(dest);
		dest_dir_path = dest;
		ASSERT_EQ(hold_destination(false), 0);
		if (moved) {
			ASSERT_EQ(rename(held.c_str(), (held + ".moved").c_str()), 0);
			std::filesystem::create_directories(dest); // another in its place
		}
		install_end_steps();
		EXPECT_EQ(dest_dir_path, moved ? dest : tmp.path() + "Zenthra 9 Beta/") << moved;
		EXPECT_EQ(entry_exists(tmp.path() + "Zenthra 9 Beta"), !moved) << moved;
		EXPECT_EQ(entry_exists(held), moved) << moved;
		EXPECT_EQ(zfs_held_length(dest), 0u) << "let go at the install's end";
	}
	EXPECT_NE(log_text().find("The installation folder " + dest + " keeps its name: it was moved, or something else "
	                                                            "was put in its place, since the install began.\n"),
	          std::string::npos)
	    << log_text();
}

// The preferences in a folder others may write (root's sticky folder, the
// user's own sticky folder open to all), with another user's link, FIFO or
// file put at the file's name or at its side file's: what is not the user's
// own file is neither read nor replaced (Log.txt says so once), the side
// file is made new, so nothing put at its name is written through or
// waited on, and the save goes through under another name. In another
// user's folder open to all nothing is read or saved at all. The user's own
// file stays as it was, and no save waits: a watchdog ends a hung child.
TEST_F(DestLinkTest, PreferencesInAFolderOthersMayWriteTakeOnlyTheUsersOwnFile)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's files take root to make";
	const Layout l;
	const std::string users_file = l.docs() + "mine.txt";
	ASSERT_TRUE(write_file(users_file, "the user's own\n"));
	ASSERT_EQ(chown(users_file.c_str(), k_user, k_user), 0);
	const std::string prf = "Zenthra Installer.prf";
	const struct {
		const char* what;
		uid_t owner;
		mode_t mode;
	} folders[] = {{"root's sticky folder", 0, 01777},
	               {"the user's own sticky folder", k_user, 01777},
	               {"another user's folder open to all", k_other, 0777}};
	const struct {
		const char* what;
		plant kind;
		const char* said;
	} plants[] = {{"a link", plant::link, "it is a link"},
	              {"a FIFO", plant::fifo, "it is not a plain file"},
	              {"another user's file", plant::their_file, "it is another user's file"}};
	int n = 0;
	for (const auto& f : folders)
		for (const auto& p : plants)
			for (const std::string& at : {prf, prf + ".new"}) {
				SCOPED_TRACE(std::string(p.what) + " at " + at + " in " + f.what);
				const std::string folder = l.base() + "prefs-" + std::to_string(++n) + "/";
				put_folder(folder.substr(0, folder.size() - 1), f.owner, f.mode);
				put_plant(p.kind, folder + at, users_file);
				if (xer.is_open())
					xer.close();
				open_log();
				const std::string told = as_user(k_user, [&] {
					alarm(60); // a read or save that waits ends the child: "the child failed"
					setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
					http.proxy_host.clear();
					http.proxy_port_int = 0;
					pref.IO_set(11, 0);
					std::string t = "proxy=" + http.proxy_host + ":" + std::to_string(http.proxy_port_int);
					http.proxy_host = "saved.example";
					pref.IO_set(11, 1);
					xer.flush();
					return t;
				});
				EXPECT_EQ(told, "proxy=:0");
				EXPECT_EQ(read_file_text(users_file), "the user's own\n");
				EXPECT_EQ(plant_state(folder + at), p.kind == plant::link ? "link to " + users_file
				                                    : p.kind == plant::fifo ? std::string("fifo")
				                                                            : std::string(k_their_prefs));
				std::vector<std::string> names;
				for (const auto& e : std::filesystem::directory_iterator(folder))
					names.push_back(e.path().filename().string());
				std::sort(names.begin(), names.end());
				if (f.owner == k_other) {
					EXPECT_EQ(names, std::vector<std::string>{at}) << "nothing saved there";
					EXPECT_EQ(count_in(log_text(), "XDG_CONFIG_HOME=" + folder + " is not used for the preferences"), 1)
					    << log_text();
				} else if (at == prf) {
					EXPECT_EQ(names, std::vector<std::string>{at}) << "not replaced, and no side file left";
					EXPECT_EQ(log_text(), "The preferences file " + folder + prf +
					                          " is neither read nor saved this run: " + p.said +
					                          ", in a folder others may write.\n");
				} else {
					ASSERT_EQ(names.size(), 2u) << "the plant and the file saved";
					EXPECT_EQ(names[0], prf);
					EXPECT_NE(read_file_text(folder + prf).find("_proxy_host saved.example\n"), std::string::npos);
					EXPECT_EQ(log_text(), "");
				}
			}
}

// Racing the save: another user puts and takes away links to the user's
// file, FIFOs and files of theirs at both names in root's sticky folder
// while the user reads and saves the preferences 200 times. The user never
// takes their proxy, never writes the user's file, and no save waits.
TEST_F(DestLinkTest, PreferencesRacedByAnotherUserAtTheirNamesTakeNothingOfTheirs)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user takes root to be";
	const Layout l;
	const std::string users_file = l.docs() + "mine.txt";
	ASSERT_TRUE(write_file(users_file, "the user's own\n"));
	ASSERT_EQ(chown(users_file.c_str(), k_user, k_user), 0);
	const std::string folder = l.base() + "shared/";
	const std::string names[2] = {folder + "Zenthra Installer.prf", folder + "Zenthra Installer.prf.new"};
	const std::string stop = l.base() + "stop";
	const pid_t other = fork_tied();
	if (other == 0) {
		if (setgroups(0, nullptr) != 0 || setresgid(k_other, k_other, k_other) != 0 ||
		    setresuid(k_other, k_other, k_other) != 0)
			_exit(1);
		tie_again();
		for (unsigned i = 0; access(stop.c_str(), F_OK) != 0; ++i) {
			const std::string& at = names[i % 2];
			if (i / 2 % 3 == 0)
				symlink(users_file.c_str(), at.c_str());
			else if (i / 2 % 3 == 1)
				mkfifo(at.c_str(), 0666);
			else
				write_file(at, "I\n9001 version\n_proxy_host their.proxy\n_proxy_port_int 3128\n");
			unlink(at.c_str());
		}
		_exit(0);
	}
	ASSERT_GT(other, 0);
	ChildGuard racing(other); // whatever ends the row
	const std::string told = as_user(k_user, [&] {
		alarm(60); // a save that waits ends the child: "the child failed"
		setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
		std::string odd;
		for (int i = 0; i < 200; ++i) {
			http.proxy_host.clear();
			pref.IO_set(11, 0);
			if (!http.proxy_host.empty() && http.proxy_host != "saved.example")
				odd += "read " + http.proxy_host + " ";
			http.proxy_host = "saved.example";
			pref.IO_set(11, 1);
		}
		return odd + "done";
	});
	write_file(stop, "");
	EXPECT_NE(racing.wait(), -1);
	EXPECT_EQ(told, "done");
	EXPECT_EQ(read_file_text(users_file), "the user's own\n");
}

// The release's name held by another user's link where others may write:
// the folder keeps its name, and Log.txt says what stands at that name,
// not that the name cannot name a folder.
TEST_F(DestLinkTest, AReleaseNameAnotherUsersLinkHoldsIsNotTakenAndWhatStandsThereIsSaid)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's link takes root to make";
	const Layout l;
	const std::string shared = l.base() + "shared/", mine = shared + "ZenthraN/", logs = l.base() + "logs/";
	put_folder(mine.substr(0, mine.size() - 1), k_user, 0755);
	put_folder(logs.substr(0, logs.size() - 1), k_user, 0755);
	put_link(l.docs(), shared + "Zenthra 9 Beta", k_other);
	const std::string told = as_user(k_user, [&] {
		if (xer.is_open())
			xer.close();
		xer.open(logs + "Log.txt", std::ios::trunc);
		dest_dir_path = mine;
		install_name = "Zenthra 9 Beta";
		stg.rename_folder = 1;
		this_install_has_exes = 1;
		install_end_steps();
		xer.flush();
		return dest_dir_path + "\n" + read_file_text(logs + "Log.txt");
	});
	EXPECT_EQ(told, mine + "\nThe installation folder " + mine + " keeps its name: the release name 'Zenthra 9 Beta' "
	                "names '" + shared + "Zenthra 9 Beta', no place for the installation. Its way is not safe: the "
	                "link " + shared + "Zenthra 9 Beta is another user's in " + shared +
	                ", a folder others may write, and is not followed.\n");
	EXPECT_EQ(tree_of(l.docs()), "");
}
