// Links another user could aim anywhere are not followed: the kernel's
// protected_symlinks rule, applied to a destination's way and to TMPDIR's,
// whatever the system's setting.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/log_files.h"
#include "support/file_checks.h"
#include "support/file_text.h"
#include "support/link_layout.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

using namespace test_proc;
using namespace link_layout;

namespace {

const std::string k_probe = std::string(ZNT_BUILD_DIR) + "/probe_temp_folder";

// Each link judged on a folder path through it, and on one below it that
// does not exist yet: the reason names the link, as the user sees it.
TEST(LinkRule, ALinkIsFollowedOnlyWhenNoOtherUserCouldAimIt)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's link takes root to make";
	const Layout l;
	for (const link_row& r : Layout::rows()) {
		for (const std::string below : {"/", "/Zenthra/"}) {
			const std::string path = l.base() + r.link + below;
			const std::string why = as_user(k_user, [&] { return "why=" + PLT_link_unfit(path); });
			EXPECT_EQ(why, "why=" + (r.followed ? std::string() : l.why_refused(r))) << r.what << ": " << path;
		}
	}
	// Root's own walk: another user's link in a sticky folder open to all
	// is refused to root as well, as the kernel refuses it.
	EXPECT_EQ(PLT_link_unfit(l.base() + "shared/Zenthra/"), l.why_refused(Layout::rows()[0]));
	EXPECT_EQ(PLT_link_unfit("relative/Zenthra/"), "") << "a relative path is not judged";
}

// A link's text is walked as the kernel walks it, each link on the way
// judged: "..", '/' repeated, '.', relative and absolute texts, chains, and
// a loop, which stops at the kernel's bound.
TEST(LinkRule, TheWalkResolvesLinkTextsAsTheKernelDoes)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's link takes root to make";
	const Layout l;
	const std::string b = l.base();
	ASSERT_EQ(symlink("loop-b", (b + "own/loop-a").c_str()), 0);
	ASSERT_EQ(symlink("loop-a", (b + "own/loop-b").c_str()), 0);
	ASSERT_EQ(symlink("./../own/.//to-theirs", (b + "own/chain").c_str()), 0);
	ASSERT_EQ(symlink((b + "shared/mine").c_str(), (b + "own/to-mine").c_str()), 0);
	// chain-n: n links, the last to docs/.
	ASSERT_EQ(symlink((b + "docs").c_str(), (b + "own/chain-1").c_str()), 0);
	for (int n = 2; n <= 41; ++n)
		ASSERT_EQ(symlink(("chain-" + std::to_string(n - 1)).c_str(), (b + "own/chain-" + std::to_string(n)).c_str()), 0);
	const std::string refused = l.why_refused(Layout::rows()[0]);
	const struct {
		std::string path, why;
	} cases[] = {
	    {b + "own/../shared/Zenthra/", refused},
	    {b + "docs/../shared//./Zenthra/", refused},
	    {b + "shared/Zenthra/../own/", refused}, // the kernel takes the link before ".."
	    {b + "own/chain/", refused},
	    {b + "own/to-mine/../shared/mine/", ""},
	    {b + "own/loop-a/", "it leads through more than 40 links"},
	    {b + "missing/shared/Zenthra/", ""}, // the walk ends where nothing is
	    {b + "own/chain-40/", ""},
	    {b + "own/chain-41/", "it leads through more than 40 links"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(as_user(k_user, [&] { return PLT_link_unfit(c.path); }), c.why) << c.path;
}

// Whether others may write the folder that holds another user's link is
// the folder's bit for all, not its group's: a third user's folder.
TEST(LinkRule, AnotherUsersLinkInAThirdUsersFolderIsFollowedUnlessAllMayWriteThere)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's link takes root to make";
	const Layout l;
	const uid_t third = 65532;
	for (const mode_t mode : {0757, 0775}) {
		const std::string folder = l.base() + "third-" + std::to_string(mode);
		ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
		ASSERT_EQ(chown(folder.c_str(), third, third), 0);
		ASSERT_EQ(chmod(folder.c_str(), mode), 0);
		ASSERT_EQ(symlink(l.docs().c_str(), (folder + "/Zenthra").c_str()), 0);
		ASSERT_EQ(lchown((folder + "/Zenthra").c_str(), k_other, k_other), 0);
		const std::string why = as_user(k_user, [&] { return "why=" + PLT_link_unfit(folder + "/Zenthra/"); });
		EXPECT_EQ(why, mode == 0757 ? "why=the link " + folder + "/Zenthra is another user's in " + folder +
		                                  "/, a folder others may write, and is not followed"
		                            : "why=")
		    << std::oct << mode;
	}
}

namespace {

// The folder that "own/sub/.." leaves is moved into docs/ just as ".." is opened.
std::string g_moved_from, g_moved_to;

int openat_moving_up(int dir, const char* name, int flags, mode_t mode)
{
	if (std::string(name) == ".." && !g_moved_from.empty()) {
		if (rename(g_moved_from.c_str(), g_moved_to.c_str()) != 0)
			abort();
		g_moved_from.clear();
	}
	return zfs_system.openat(dir, name, flags, mode);
}

} // namespace

// ".." is the folder the walk came from, as its handle showed it: a folder
// moved elsewhere while the walk is in it is found out, not walked on from
// its new place.
TEST(LinkRule, AFolderMovedWhileTheWalkIsInItIsFoundOut)
{
	TempDir base("walk");
	const std::string b = base.path();
	std::filesystem::create_directories(b + "own/sub");
	std::filesystem::create_directories(b + "docs/x");
	g_moved_from = b + "own/sub";
	g_moved_to = b + "docs/sub";
	zfs.openat = openat_moving_up;
	const std::string why = PLT_link_unfit(b + "own/sub/../x/");
	zfs.openat = zfs_system.openat;
	EXPECT_TRUE(g_moved_from.empty()) << "not moved";
	EXPECT_EQ(why, "others could put another folder in its place: " + b + "own/sub/ on the way changed while it was checked");
}

// TMPDIR through a link judged likewise, link by link, not only by its real
// path: a refused one is passed over for /tmp with the reason that names the
// link, and nothing in the folder it leads to is made or removed there (an
// ended run's folder of the user's stays). Another user's link the kernel
// would follow (in its owner's folder, or in the user's own) is refused as
// for every folder the environment names. The user's own or root's is TMPDIR.
TEST(LinkRule, ATmpdirThroughALinkAnotherUserCouldAimIsPassedOverForTmp)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's link takes root to make";
	const Layout l;
	const std::string probe = l.base() + "probe_temp_folder"; // where the user may run it
	std::filesystem::copy_file(k_probe, probe);
	ASSERT_EQ(chmod(probe.c_str(), 0755), 0);
	for (const link_row& r : Layout::rows()) {
		struct stat st;
		ASSERT_EQ(lstat((l.base() + r.link).c_str(), &st), 0) << r.what;
		const std::string why = !r.followed ? l.why_refused(r)
		                        : st.st_uid == k_other ? "others could put another folder in its place: the link " +
		                                                     l.base() + r.link +
		                                                     " on the way is neither this user's nor root's"
		                                               : "";
		const bool taken = why.empty();
		const std::string run = l.leave_ended_run();
		const std::string tmpdir = l.base() + r.link + "/";
		program_result p = run_program({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", probe, "choice",
		                                "459"},
		                               {{"TMPDIR", tmpdir}});
		ASSERT_EQ(p.status, 0) << r.what << "\n" << p.output;
		EXPECT_EQ(p.output.rfind((taken ? l.docs() : std::string("/tmp/")) + "zenthra.", 0), 0u)
		    << r.what << "\n" << p.output;
		const std::string passed = taken ? "\npassed_over=\nwhy=\n" : "\npassed_over=" + tmpdir + "\nwhy=" + why + "\n";
		EXPECT_NE(p.output.find(passed), std::string::npos) << r.what << "\n" << p.output;
		if (taken) {
			EXPECT_FALSE(entry_exists(l.docs() + "zenthra.Notes1")) << r.what << ": an ended run of TMPDIR goes";
		} else {
			EXPECT_EQ(tree_of(l.docs()), "./zenthra.Notes1\n./zenthra.Notes1/.lock\n./zenthra.Notes1/notes.txt\n")
			    << r.what << ": nothing made or removed where the link leads";
			EXPECT_EQ(tree_of(l.docs() + "zenthra.Notes1/"), run) << r.what;
		}
	}
}

// A folder another user put in a folder others may write is no way, reached
// as it is, below it, or through the user's own link; the user's own folder
// there is, and so is a folder of the user who owns the folder holding it.
// The links-only judgement passes them all.
TEST(LinkRule, AnotherUsersFolderInAFolderOthersMayWriteIsNoWay)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's folder takes root to make";
	const Layout l;
	const struct {
		std::string path, why;
	} cases[] = {
	    {l.squat(), l.why_squatted(l.squat())},
	    {l.squat() + "Zenthra/", l.why_squatted(l.squat())},
	    {l.base() + "shared/mine-to-squat/Zenthra/", l.why_squatted(l.squat())},
	    {l.ours(), ""},
	    {l.ours() + "Zenthra/", ""},
	    {l.base() + "theirs/", ""}, // the other user's, in root's folder that only root may write
	};
	for (const auto& c : cases) {
		EXPECT_EQ(as_user(k_user, [&] { return PLT_way_unfit(c.path); }), c.why) << c.path;
		EXPECT_EQ(as_user(k_user, [&] { return PLT_link_unfit(c.path); }), "") << c.path;
	}
	// Root's too: root trusts another user's folder there no more.
	EXPECT_EQ(PLT_way_unfit(l.squat()), l.why_squatted(l.squat()));
}

namespace {

// What PLT_open_way gives the user for path: "made: <tree of docs>" with the
// handle's folder as the user's (0700 for what it made), or "why: <reason>".
std::string open_way_as_user(const Layout& l, const std::string& path)
{
	return as_user(k_user, [&] {
		std::string why;
		int fd = PLT_open_way(path, why);
		if (fd < 0)
			return "why: " + why;
		struct stat st;
		const bool own = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == k_user;
		close(fd);
		return std::string(own ? "made: " : "not the user's: ") + tree_of(l.docs());
	});
}

// Set by a test: the name whose mkdirat finds another user's folder made
// there just before (root gives it away).
std::string g_taken_name;

int mkdirat_after_another_user(int dir, const char* name, mode_t mode)
{
	if (g_taken_name == name) {
		if (zfs_system.mkdirat(dir, name, 0777) != 0 || fchownat(dir, name, k_other, k_other, 0) != 0 ||
		    fchmodat(dir, name, 0777, 0) != 0)
			abort();
	}
	return zfs_system.mkdirat(dir, name, mode);
}

} // namespace

// A way made by handles: each missing folder made 0700 in the one before and
// then walked into; through another user's link or folder nothing is made;
// through the user's own link it is made where the link leads.
TEST(LinkRule, AWayIsMadeByHandlesAndWhatItMeetsIsJudged)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's link takes root to make";
	const Layout l;
	const struct {
		std::string path, told;
	} cases[] = {
	    {l.docs() + "a/b/", "made: ./a\n./a/b\n"},
	    {l.base() + "shared/Zenthra/c/", "why: " + l.why_refused(Layout::rows()[0])},
	    {l.base() + "shared/mine/c/", "made: ./a\n./a/b\n./c\n"},
	    {l.squat() + "d/", "why: " + l.why_squatted(l.squat())},
	    {l.base() + "shared/mine-to-theirs/e/", "why: " + l.why_refused(Layout::rows()[6])},
	    {"relative/", "why: it is not an absolute path"},
	};
	for (const auto& c : cases)
		EXPECT_EQ(open_way_as_user(l, c.path), c.told) << c.path;
	EXPECT_EQ(tree_of(l.squat()), "") << "nothing made in another user's folder";
	struct stat st;
	for (const char* made : {"a", "a/b", "c"})
		EXPECT_TRUE(lstat((l.docs() + made).c_str(), &st) == 0 && (st.st_mode & 07777) == 0700) << made;
}

// A folder another user makes between the walk and the mkdir (EEXIST) is
// judged as one found: refused, and nothing is made in it.
TEST(LinkRule, AFolderMadeMeanwhileByAnotherUserIsJudgedAsOneFound)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's folder takes root to make";
	const Layout l;
	const std::string taken = l.base() + "shared/late/";
	g_taken_name = "late";
	zfs.mkdirat = mkdirat_after_another_user;
	std::string why;
	const int fd = PLT_open_way(taken + "Zenthra/", why);
	zfs.mkdirat = zfs_system.mkdirat;
	g_taken_name.clear();
	EXPECT_EQ(fd, -1);
	EXPECT_EQ(why, l.why_squatted(taken));
	EXPECT_EQ(tree_of(taken), "");
}

// A folder a group may write is one others may write when the group has a
// member besides the user (by its member list, or as an account's primary
// group): another user's folder or link in it is refused as in a folder
// open to all. A group of the user's alone, or no group write, is the
// user's own folder as before.
TEST(LinkRule, AGroupWithAnotherMemberIsOthersWriteTheUsersOwnGroupIsNot)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's folder takes root to make";
	const Layout l;
	const struct {
		const char* what;
		const char* folder;
		gid_t group;
		mode_t mode;
		bool others;
	} rows[] = {
	    {"shared by the member list, 0770", "by-list", k_shared_group, 0770, true},
	    {"another account's primary group, 0770", "by-primary", k_primary_group, 0770, true},
	    {"the user's own group, 0770", "own-group", k_own_group, 0770, false},
	    {"shared, but no group write, 0750", "no-write", k_shared_group, 0750, false},
	};
	for (const auto& r : rows) {
		const std::string f = l.base() + r.folder;
		put_folder(f, k_user, r.mode);
		put_group(f, r.group);
		put_folder(f + "/theirs", k_other, 0777);
		put_link(l.docs(), f + "/link", k_other);
	}
	for (const auto& r : rows) {
		const std::string f = l.base() + r.folder + "/";
		const std::string theirs = f + "theirs/", link = f + "link/Zenthra/";
		const std::string want_theirs = r.others ? "the folder " + theirs + " is another user's, " +
		                                               owner_named(k_other) + ", in " + f + ", a folder others may write"
		                                         : "";
		const std::string want_link = r.others ? "the link " + f + "link is another user's in " + f +
		                                             ", a folder others may write, and is not followed"
		                                       : "";
		EXPECT_EQ(as_user_with_groups(k_user, [&] {
			          struct stat st;
			          const bool others = stat(f.c_str(), &st) == 0 && PLT_others_may_write(st);
			          return std::string(others ? "others" : "the user's") + "|" + PLT_way_unfit(theirs) + "|" +
			                 PLT_way_unfit(link);
		          }),
		          std::string(r.others ? "others" : "the user's") + "|" + want_theirs + "|" + want_link)
		    << r.what;
	}
	EXPECT_EQ(tree_of(l.docs()), "");
}

} // namespace

// A folder the environment names (HOME, XDG_CONFIG_HOME, XDG_STATE_HOME) is
// judged as TMPDIR is: another user's folder or link on its way, outside a
// shared folder too, is refused in TMPDIR's words, as the user and as root;
// the user's own folders and links, and root's, are followed.
TEST(EnvFolderRule, AnotherUsersFolderOrLinkOnTheWayIsRefusedTheUsersOwnAndRootsAreNot)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's folder takes root to make";
	const Layout l;
	const std::string b = l.base();
	put_folder(b + "theirs/cfg", k_other, 0755);
	put_folder(l.docs() + "cfg", k_user, 0700);
	const std::string itself = "others could swap or read what is made there: it is neither this user's nor root's";
	const std::string above = "others could put another folder in its place: " + b +
	                          "theirs/ above it is neither this user's nor root's";
	auto link_words = [&](const std::string& link) {
		return "others could put another folder in its place: the link " + b + link +
		       " on the way is neither this user's nor root's";
	};
	const struct {
		const char* what;
		std::string path, why; // why, as the user
	} rows[] = {
	    {"another user's own folder", b + "theirs/", itself},
	    {"a folder in it", b + "theirs/cfg/", above},
	    {"a folder to be made in it", b + "theirs/cfg/Zenthra/", above},
	    {"their link in their own folder", b + "theirs/Zenthra/", link_words("theirs/Zenthra")},
	    {"their link in the user's own folder", b + "own/Zenthra/cfg/", link_words("own/Zenthra")},
	    {"their link in a shared folder", b + "shared/Zenthra/", l.why_refused(Layout::rows()[0])},
	    {"their folder in a shared folder", l.squat(), l.why_squatted(l.squat())},
	    {"the user's own folder", l.docs() + "cfg/", ""},
	    {"one to be made there", l.docs() + "cfg/new/", ""},
	    {"the user's own link to it", b + "shared/mine/cfg/", ""},
	    {"root's link to it", b + "shared/roots/cfg/", ""},
	    {"the user's own folder in a shared folder", l.ours(), ""},
	};
	for (const auto& r : rows)
		EXPECT_EQ(as_user(k_user, [&] { return "why=" + PLT_env_folder_unfit(r.path); }), "why=" + r.why) << r.what;
	// Root is "this user" to root: another user's folder is refused to it too.
	EXPECT_EQ(PLT_env_folder_unfit(b + "theirs/cfg/"), above);
	EXPECT_EQ(PLT_env_folder_unfit(l.docs()), itself);
	EXPECT_EQ(PLT_env_folder_unfit("relative/cfg/"), "") << "a relative path is not judged";
}

// Each variable the environment names a folder by, as the user: HOME to
// another user's folder gives no home folder (and no .config, nor state
// folder below it), XDG_CONFIG_HOME no preferences folder, XDG_STATE_HOME no
// logs there, each saying why; the user's own folders through the user's
// own link serve, and nothing is made in the other user's folder.
TEST(EnvFolderRule, EachVariableNamingAnotherUsersFolderIsRefused)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's folder takes root to make";
	const Layout l;
	const std::string b = l.base();
	put_folder(b + "theirs/cfg", k_other, 0777);
	const std::string theirs_tree = tree_of(b + "theirs/");
	const std::string itself = "others could swap or read what is made there: it is neither this user's nor root's";
	const std::string above = "others could put another folder in its place: " + b +
	                          "theirs/ above it is neither this user's nor root's";
	const std::string link = "others could put another folder in its place: the link " + b +
	                         "theirs/Zenthra on the way is neither this user's nor root's";
	const struct {
		const char* what;
		std::string home, config; // HOME, XDG_CONFIG_HOME ("" unset)
		std::string told;
	} rows[] = {
	    {"HOME another user's folder", b + "theirs/cfg", "",
	     "home= HOME is not used: " + above + ".\nprefs=" + b + "theirs/cfg/.config/ " + above + "\n"},
	    {"HOME their link in their folder", b + "theirs/Zenthra", "",
	     "home= HOME is not used: " + link + ".\nprefs=" + b + "theirs/Zenthra/.config/ " + link + "\n"},
	    {"XDG_CONFIG_HOME another user's folder", l.docs(), b + "theirs/cfg",
	     "home=" + l.docs() + " \nprefs=" + b + "theirs/cfg/ " + above + "\n"},
	    {"XDG_CONFIG_HOME their own folder itself", l.docs(), b + "theirs",
	     "home=" + l.docs() + " \nprefs=" + b + "theirs/ " + itself + "\n"},
	    {"the user's own, through the user's link", b + "shared/mine", b + "shared/mine/cfg",
	     "home=" + b + "shared/mine/ \nprefs=" + b + "shared/mine/cfg/ \n"},
	};
	for (const auto& r : rows) {
		EXPECT_EQ(as_user(k_user, [&] {
			setenv("HOME", r.home.c_str(), 1);
			if (r.config.empty())
				unsetenv("XDG_CONFIG_HOME");
			else
				setenv("XDG_CONFIG_HOME", r.config.c_str(), 1);
			const PLT_home h = PLT_home_folder();
			std::string folder;
			bool from_env = false;
			const std::string why = PLT_prefs_folder_unfit(folder, from_env);
			std::string given = "none";
			const bool gave = PLT_prefs_folder(given);
			const bool made = PLT_make_prefs_folder();
			return "home=" + h.folder + " " + h.why + "\nprefs=" + folder + " " + why + "\n" +
			       (gave == why.empty() && given == (gave ? folder : "none") ? "" : "given=" + given + "\n") +
			       (made == why.empty() ? "" : "made=" + std::to_string(made) + "\n");
		}),
		          r.told)
		    << r.what;
		EXPECT_EQ(tree_of(b + "theirs/"), theirs_tree) << r.what;
	}
}

namespace {

// Why the run refuses the folder var names when it names value, as the
// user, HOME being the user's own docs/ otherwise: the home folder, the
// preferences, the logs' state folder, the desktop or the run's folder. A
// folder refused but given all the same, or a run's folder outside docs/
// when TMPDIR was not refused, says so.
std::string refusal(const Layout& l, const std::string& var, const std::string& value)
{
	return as_user(k_user, [&] {
		for (const char* v : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DESKTOP_DIR", "TMPDIR"})
			unsetenv(v);
		setenv("HOME", l.docs().c_str(), 1);
		setenv(var.c_str(), value.c_str(), 1);
		std::string folder, given;
		bool from_env = false;
		if (var == "HOME")
			return PLT_home_folder().unsafe;
		if (var == "XDG_CONFIG_HOME")
			return PLT_prefs_folder_unfit(folder, from_env);
		if (var == "XDG_STATE_HOME")
			return PLT_choose_log_place("", {"Log.txt"}).why_not;
		if (var == "XDG_DESKTOP_DIR") {
			const std::string why = PLT_desktop_folder_unfit(folder, from_env);
			return PLT_desktop_folder(given) == why.empty() ? why : "given all the same: " + given;
		}
		PLT_temp_folder(given);
		PLT_remove_temp_folder();
		const std::string why = PLT_temp_folder_choice().why;
		return why.empty() == (given.rfind(l.docs(), 0) == 0) ? why : "the run's folder: " + given;
	});
}

} // namespace

// One rule for every folder the environment names (HOME, XDG_CONFIG_HOME,
// XDG_STATE_HOME, XDG_DESKTOP_DIR, TMPDIR), as the user: another user's
// folder, and another user's link in their own folder (which the kernel's
// rule alone would follow) to a folder of the user's, are refused in the same
// words; the user's own link to the same folder serves.
TEST(EnvFolderRule, EveryVariableRefusesAnotherUsersFolderAndTheirLinkAlike)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's folder takes root to make";
	const Layout l;
	const std::string b = l.base();
	put_folder(b + "theirs/cfg", k_other, 0755);
	const std::string theirs_tree = tree_of(b + "theirs/");
	const std::string above = "others could put another folder in its place: " + b +
	                          "theirs/ above it is neither this user's nor root's";
	const std::string link = "others could put another folder in its place: the link " + b +
	                         "theirs/Zenthra on the way is neither this user's nor root's";
	const struct {
		const char* what;
		std::string value, why;
	} layouts[] = {
	    {"a folder in another user's folder", b + "theirs/cfg/", above},
	    {"their link in their own folder to the user's folder", b + "theirs/Zenthra/", link},
	    {"the user's own link to that folder", b + "shared/mine/", ""},
	};
	for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DESKTOP_DIR", "TMPDIR"})
		for (const auto& r : layouts)
			EXPECT_EQ(refusal(l, var, r.value), r.why) << var << ": " << r.what;
	EXPECT_EQ(tree_of(b + "theirs/"), theirs_tree) << "nothing made in another user's folder";
}
