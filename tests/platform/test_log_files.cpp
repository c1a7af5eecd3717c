// The logs' place and their one open: a log never goes through a link, into
// another user's file or into a file with other names; the program's folder
// holds the logs only when it can hold them safely, else the user's state
// folder does, else no log is written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/log_files.h"
#include "support/child_process.h"
#include "support/file_checks.h"
#include "support/link_layout.h"
#include "support/temp_dir.h"

namespace {

// A user's folder with a file of theirs that no log may reach.
struct Folders {
	TempDir t{"log_files"};
	std::string app = t.path() + "app/";   // the program's folder
	std::string home = t.path() + "home/"; // HOME
	std::string canary = home + "canary.txt";
	Folders()
	{
		t.mkdirs("app");
		t.mkdirs("home");
		write_file(canary, "mine\n");
	}
};

mode_t mode_of(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// What a fresh run chooses, as "beside", "state: <folder below t>" or "off",
// each with its reasons; run in a child, as the choice is made once a run.
std::string choice_of(const Folders& f, const std::string& program_folder,
                      const std::function<void()>& before = [] {})
{
	std::string out = f.t.path() + "choice.txt";
	int status = run_in_child(f.t.path(), [&] {
		before();
		const PLT_log_place& p = PLT_choose_log_place(program_folder, {"Log.txt", "MemoryLog.txt", "crash_log.txt"});
		std::string folder = p.folder.rfind(f.t.path(), 0) == 0 ? p.folder.substr(f.t.path().size()) : p.folder;
		if (p.beside)
			printf("beside %s", folder.c_str());
		else if (!p.folder.empty())
			printf("state %s (%s)", folder.c_str(), p.why.c_str());
		else
			printf("off (%s) (%s)", p.why.c_str(), p.why_not.c_str());
	}, out);
	EXPECT_EQ(status, 0);
	return read_file_text(out);
}

} // namespace

// The program's folder, as it is and with each kind of name in it that could
// carry a log elsewhere.
TEST(LogPlace, TheProgramsFolderServesOnlyWhenItCanHoldTheLogsSafely)
{
	struct row {
		const char* what;
		std::function<void(const Folders&)> make;
		const char* chosen;
	} const rows[] = {
		{"its own folder", [](const Folders&) {}, "beside app/"},
		{"Log.txt: a link to the user's file",
		 [](const Folders& f) { ASSERT_EQ(symlink(f.canary.c_str(), (f.app + "Log.txt").c_str()), 0); },
		 "state home/.local/state/Zenthra/ (Log.txt there is a link)"},
		{"MemoryLog.txt: a link to nowhere",
		 [](const Folders& f) { ASSERT_EQ(symlink("/nowhere", (f.app + "MemoryLog.txt").c_str()), 0); },
		 "state home/.local/state/Zenthra/ (MemoryLog.txt there is a link)"},
		{"crash_log.txt: another user's file",
		 [](const Folders& f) {
			 write_file(f.app + "crash_log.txt", "theirs\n");
			 ASSERT_EQ(chown((f.app + "crash_log.txt").c_str(), 65534, 65534), 0);
		 },
		 "state home/.local/state/Zenthra/ (crash_log.txt there is another user's file)"},
		{"Log.txt: a hard link to the user's file",
		 [](const Folders& f) { ASSERT_EQ(link(f.canary.c_str(), (f.app + "Log.txt").c_str()), 0); },
		 "state home/.local/state/Zenthra/ (Log.txt there has other names (hard links))"},
		{"MemoryLog.txt: a folder", [](const Folders& f) { f.t.mkdirs("app/MemoryLog.txt"); },
		 "state home/.local/state/Zenthra/ (MemoryLog.txt there is not a plain file)"},
		{"another user's sticky folder that all may write",
		 [](const Folders& f) {
			 ASSERT_EQ(chown(f.app.c_str(), 65534, 65534), 0);
			 ASSERT_EQ(chmod(f.app.c_str(), 01777), 0);
		 },
		 "state home/.local/state/Zenthra/ (it is another user's folder)"},
		{"another user's folder that only they may write",
		 [](const Folders& f) { ASSERT_EQ(chown(f.app.c_str(), 65534, 65534), 0); },
		 "state home/.local/state/Zenthra/ (it is another user's folder)"},
		{"the user's own folder open to all: theirs to choose",
		 [](const Folders& f) { ASSERT_EQ(chmod(f.app.c_str(), 01777), 0); }, "beside app/"},
		{"Log.txt the user may not write: root may", [](const Folders& f) {
			 write_file(f.app + "Log.txt", "an earlier run\n");
			 ASSERT_EQ(chmod((f.app + "Log.txt").c_str(), 0444), 0);
		 }, geteuid() == 0 ? "beside app/" : "state home/.local/state/Zenthra/ (Log.txt there may not be written)"},
		{"the user's own files there", [](const Folders& f) {
			 write_file(f.app + "Log.txt", "an earlier run\n");
			 write_file(f.app + "crash_log.txt", "an earlier crash\n");
		 }, "beside app/"},
	};
	for (const row& r : rows) {
		SCOPED_TRACE(r.what);
		Folders f;
		r.make(f);
		EXPECT_EQ(choice_of(f, f.app, [&] { setenv("HOME", f.home.c_str(), 1); unsetenv("XDG_STATE_HOME"); }),
		          r.chosen);
		EXPECT_EQ(read_file_text(f.canary), "mine\n");
		// Nothing is written by the choice itself.
		for (const char* name : {"Log.txt", "MemoryLog.txt", "crash_log.txt"})
			EXPECT_FALSE(entry_exists(f.home + ".local/state/Zenthra/" + name)) << name;
	}
}

// A user who may write root's folder through its group: root's folder
// holds the logs only when neither its group nor all may write it.
TEST(LogPlace, RootsFolderServesAnotherUserOnlyWhenNoGroupMayWriteIt)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user takes root to be";
	const gid_t group = 65533;
	for (const mode_t mode : {0775, 0755}) {
		SCOPED_TRACE(std::to_string(mode));
		Folders f;
		ASSERT_EQ(chmod(f.t.path().c_str(), 0711), 0);
		ASSERT_EQ(chown(f.home.c_str(), 65534, 65534), 0);
		ASSERT_EQ(chown(f.app.c_str(), 0, group), 0);
		ASSERT_EQ(chmod(f.app.c_str(), mode), 0);
		EXPECT_EQ(choice_of(f, f.app, [&] {
			setenv("HOME", f.home.c_str(), 1);
			unsetenv("XDG_STATE_HOME");
			ASSERT_EQ(setgroups(1, &group), 0);
			ASSERT_EQ(setresgid(65534, 65534, 65534), 0);
			ASSERT_EQ(setresuid(65534, 65534, 65534), 0);
		}), mode == 0775 ? "state home/.local/state/Zenthra/ (others may write it)"
		                 : "state home/.local/state/Zenthra/ (this user may not write there)");
	}
}

// The state folder: where it is, how it is made, and when it cannot serve
// either (the program's folder is not known in every row).
TEST(LogPlace, TheStateFolderIsTheUsersOwnElseNoLogIsWritten)
{
	struct row {
		const char* what;
		const char* home; // below the test's folder; null: unset
		const char* xdg;  // absolute below the test's folder when it starts with '/', else as it is; null: unset
		std::function<void(const Folders&)> make;
		const char* chosen;
	} const rows[] = {
		{"HOME", "home/", nullptr, [](const Folders&) {}, "state home/.local/state/Zenthra/ (the program's folder is not known)"},
		{"an absolute XDG_STATE_HOME, made with its parents", "home/", "/xdg/state", [](const Folders&) {},
		 "state xdg/state/Zenthra/ (the program's folder is not known)"},
		{"a relative XDG_STATE_HOME is ignored", "home/", "xdg", [](const Folders&) {},
		 "state home/.local/state/Zenthra/ (the program's folder is not known)"},
		{"its folder is a link to a folder of the user's", "home/", nullptr,
		 [](const Folders& f) {
			 f.t.mkdirs("home/.local/state");
			 f.t.mkdirs("elsewhere");
			 ASSERT_EQ(symlink((f.t.path() + "elsewhere").c_str(), (f.home + ".local/state/Zenthra").c_str()), 0);
		 },
		 "off (the program's folder is not known) (it is a link or not a folder)"},
		{"its folder is another user's", "home/", nullptr,
		 [](const Folders& f) {
			 f.t.mkdirs("home/.local/state/Zenthra");
			 ASSERT_EQ(chown((f.home + ".local/state/Zenthra").c_str(), 65534, 65534), 0);
		 },
		 "off (the program's folder is not known) (it is not this user's folder)"},
		{"a log's name there is a link", "home/", nullptr,
		 [](const Folders& f) {
			 f.t.mkdirs("home/.local/state/Zenthra");
			 ASSERT_EQ(symlink(f.canary.c_str(), (f.home + ".local/state/Zenthra/Log.txt").c_str()), 0);
		 },
		 "off (the program's folder is not known) (Log.txt there is a link)"},
		{"a home folder that does not exist is not made", "nohome/", nullptr, [](const Folders&) {},
		 "off (the program's folder is not known) (the home folder does not exist)"},
		{"a relative HOME is none", nullptr, nullptr, [](const Folders&) { setenv("HOME", "home", 1); },
		 "off (the program's folder is not known) (there is no home folder)"},
	};
	for (const row& r : rows) {
		SCOPED_TRACE(r.what);
		Folders f;
		auto env = [&] {
			unsetenv("HOME");
			unsetenv("XDG_STATE_HOME");
			if (r.home)
				setenv("HOME", (f.t.path() + r.home).c_str(), 1);
			if (r.xdg)
				setenv("XDG_STATE_HOME", (r.xdg[0] == '/' ? f.t.path() + (r.xdg + 1) : std::string(r.xdg)).c_str(), 1);
			r.make(f);
		};
		EXPECT_EQ(choice_of(f, "", env), r.chosen);
		EXPECT_EQ(read_file_text(f.canary), "mine\n");
		EXPECT_FALSE(entry_exists(f.t.path() + "nohome"));
		EXPECT_FALSE(entry_exists(f.t.path() + "elsewhere/Log.txt"));
	}
	// What it makes is the user's alone.
	Folders f;
	choice_of(f, "", [&] { setenv("XDG_STATE_HOME", (f.t.path() + "xdg/state").c_str(), 1); });
	EXPECT_EQ(mode_of(f.t.path() + "xdg"), 0700u);
	EXPECT_EQ(mode_of(f.t.path() + "xdg/state"), 0700u);
	EXPECT_EQ(mode_of(f.t.path() + "xdg/state/Zenthra"), 0700u);
}

// The way to the state folder is walked as TMPDIR's is: through another
// user's link (as XDG_STATE_HOME, ~/.local or ~/.local/state) nothing is
// made or written, and the reason names the link; the user's own link is
// followed; another user's folder where others may write is no way either.
TEST(LogPlace, TheStateFoldersWayIsJudgedAsTmpdirsIs)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's link takes root to make";
	using namespace link_layout;
	const Layout l;
	const std::string b = l.base();
	// A home folder open to all (as a shared folder taken for HOME), where
	// another user put ~/.local, or ~/.local/state below a .local open to all.
	put_folder(b + "home1", 0, 01777);
	put_link(l.docs(), b + "home1/.local", k_other);
	put_folder(b + "home2", 0, 01777);
	put_folder(b + "home2/.local", 0, 01777);
	put_link(l.docs(), b + "home2/.local/state", k_other);
	put_folder(b + "home3", 0, 01777);
	put_link(l.docs(), b + "home3/.local", k_user);
	const struct {
		const char* what;
		std::string home, xdg; // xdg: "" for unset
		std::string chosen;
	} rows[] = {
	    {"XDG_STATE_HOME another user's link", b + "docs/", b + "shared/Zenthra",
	     "off (" + l.why_refused(Layout::rows()[0]) + ")"},
	    {"XDG_STATE_HOME the user's own link", b + "docs/", b + "shared/mine",
	     "state " + b + "shared/mine/Zenthra/"},
	    {"~/.local another user's link", b + "home1/", "",
	     "off (the link " + b + "home1/.local is another user's in " + b +
	         "home1/, a folder others may write, and is not followed)"},
	    {"~/.local/state another user's link", b + "home2/", "",
	     "off (the link " + b + "home2/.local/state is another user's in " + b +
	         "home2/.local/, a folder others may write, and is not followed)"},
	    {"~/.local the user's own link", b + "home3/", "", "state " + b + "home3/.local/state/Zenthra/"},
	    {"XDG_STATE_HOME below another user's folder", b + "docs/", l.squat() + "state",
	     "off (" + l.why_squatted(l.squat()) + ")"},
	    // Another user's own folder, and their link there, outside a shared folder.
	    {"XDG_STATE_HOME another user's own folder", b + "docs/", b + "theirs",
	     "off (others could swap or read what is made there: it is neither this user's nor root's)"},
	    {"XDG_STATE_HOME their link in their own folder", b + "docs/", b + "theirs/Zenthra",
	     "off (others could put another folder in its place: the link " + b +
	         "theirs/Zenthra on the way is neither this user's nor root's)"},
	    {"HOME another user's own folder", b + "theirs/", "",
	     "off (others could swap or read what is made there: it is neither this user's nor root's)"},
	};
	const std::string theirs_before = tree_of(b + "theirs/");
	for (const auto& r : rows) {
		SCOPED_TRACE(r.what);
		const std::string docs_before = tree_of(l.docs());
		const std::string chosen = as_user(k_user, [&] {
			setenv("HOME", r.home.c_str(), 1);
			if (r.xdg.empty())
				unsetenv("XDG_STATE_HOME");
			else
				setenv("XDG_STATE_HOME", r.xdg.c_str(), 1);
			const PLT_log_place& p = PLT_choose_log_place("", {"Log.txt"});
			return p.folder.empty() ? "off (" + p.why_not + ")" : "state " + p.folder;
		});
		EXPECT_EQ(chosen, r.chosen);
		if (chosen.rfind("off", 0) == 0) {
			EXPECT_EQ(tree_of(l.docs()), docs_before) << "nothing made where the link leads";
		}
		EXPECT_EQ(tree_of(l.squat()), "");
		EXPECT_EQ(tree_of(b + "theirs/"), theirs_before);
	}
}

// With HOME unset or empty, the password file's home folder: nobody's
// (/nonexistent) serves no logs, and nothing is made.
TEST(LogPlace, WithoutHomeThePasswordFilesHomeFolder)
{
	for (const char* home : {(const char*)nullptr, ""}) {
		SCOPED_TRACE(home ? "empty" : "unset");
		Folders f;
		EXPECT_EQ(choice_of(f, "", [&] {
			if (home)
				setenv("HOME", home, 1);
			else
				unsetenv("HOME");
			unsetenv("XDG_STATE_HOME");
			ASSERT_EQ(setgroups(0, nullptr), 0);
			ASSERT_EQ(setgid(65534), 0);
			ASSERT_EQ(setuid(65534), 0);
		}), "off (the program's folder is not known) (the home folder does not exist)");
		EXPECT_FALSE(entry_exists("/nonexistent"));
	}
}

// The one open of every log, in the current folder before any choice: each
// name that could carry the log elsewhere is refused and left as it was.
TEST(LogOpen, OnlyAPlainFileOfThisUserWithNoOtherName)
{
	struct row {
		const char* what;
		std::function<void(const Folders&)> make;
		bool truncate;
		bool opened;
		const char* after; // Log.txt's bytes after "new\n" is written, when opened
	} const rows[] = {
		{"missing: made", [](const Folders&) {}, true, true, "new\n"},
		{"the user's file, emptied", [](const Folders& f) { write_file(f.app + "Log.txt", "old\n"); }, true, true,
		 "new\n"},
		{"the user's file, added to", [](const Folders& f) { write_file(f.app + "Log.txt", "old\n"); }, false, true,
		 "old\nnew\n"},
		{"a link to the user's file",
		 [](const Folders& f) { ASSERT_EQ(symlink(f.canary.c_str(), (f.app + "Log.txt").c_str()), 0); }, true, false,
		 nullptr},
		{"a link to nowhere, which it would make",
		 [](const Folders& f) { ASSERT_EQ(symlink((f.home + "made.txt").c_str(), (f.app + "Log.txt").c_str()), 0); },
		 false, false, nullptr},
		{"another user's file open to all",
		 [](const Folders& f) {
			 write_file(f.app + "Log.txt", "theirs\n");
			 ASSERT_EQ(chown((f.app + "Log.txt").c_str(), 65534, 65534), 0);
			 ASSERT_EQ(chmod((f.app + "Log.txt").c_str(), 0666), 0);
		 },
		 true, false, nullptr},
		{"a hard link to the user's file",
		 [](const Folders& f) { ASSERT_EQ(link(f.canary.c_str(), (f.app + "Log.txt").c_str()), 0); }, true, false,
		 nullptr},
		{"a pipe nobody reads: it does not wait",
		 [](const Folders& f) { ASSERT_EQ(mkfifo((f.app + "Log.txt").c_str(), 0600), 0); }, false, false, nullptr},
	};
	for (const row& r : rows) {
		SCOPED_TRACE(r.what);
		Folders f;
		r.make(f);
		const bool pipe = std::filesystem::is_fifo(f.app + "Log.txt");
		std::string before = pipe ? "" : read_file_text(f.app + "Log.txt");
		int status = run_in_child(f.app, [&] {
			int fd = PLT_open_log("Log.txt", r.truncate);
			ASSERT_EQ(fd >= 0, r.opened);
			if (fd < 0) {
				EXPECT_EQ(errno == EPERM || errno == ELOOP || errno == ENXIO, true) << errno;
				return;
			}
			EXPECT_EQ(write(fd, "new\n", 4), 4);
			EXPECT_EQ(fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
			close(fd);
		}, f.t.path() + "out.txt");
		EXPECT_EQ(status, 0) << read_file_text(f.t.path() + "out.txt");
		EXPECT_EQ(read_file_text(f.canary), "mine\n");
		EXPECT_FALSE(entry_exists(f.home + "made.txt"));
		if (r.opened) {
			EXPECT_EQ(read_file_text(f.app + "Log.txt"), r.after);
			if (!before.empty())
				continue;
			EXPECT_EQ(mode_of(f.app + "Log.txt"), 0600u) << "a new log is the user's alone";
		} else if (!pipe) {
			EXPECT_EQ(read_file_text(f.app + "Log.txt"), before);
		}
	}
}

// Names planted beside the program after the choice (links to the user's
// file): the first log that cannot go there opens the state folder, and is
// said once however often that log is opened; every log after it, the
// crash report too (by the one open a signal handler makes), goes there as
// well. Without a state folder the log is lost, and said lost once.
TEST(LogMove, ALogMovedOnceSaysSoOnceAndTheLogsAfterItFollowItToTheStateFolder)
{
	for (const bool lost : {false, true}) {
		SCOPED_TRACE(lost ? "no state folder" : "the state folder");
		Folders f;
		const std::string state = f.home + ".local/state/Zenthra/";
		const std::string out = f.t.path() + "moves.txt";
		const int status = run_in_child(f.t.path(), [&] {
			setenv("HOME", (f.home + (lost ? "absent/" : "")).c_str(), 1);
			unsetenv("XDG_STATE_HOME");
			if (!PLT_choose_log_place(f.app, {"Log.txt", "MemoryLog.txt", "crash_log.txt"}).beside)
				return;
			for (const char* name : {"MemoryLog.txt", "crash_log.txt"})
				ASSERT_EQ(symlink(f.canary.c_str(), (f.app + name).c_str()), 0);
			for (int i = 0; i < 3; ++i) {
				PLT_log_move m;
				const int fd = PLT_open_log_or_move("MemoryLog.txt", false, m);
				printf("open %d first=%d to=%s\n", fd >= 0, m.first, m.to.c_str()); // to: said with the first
				if (fd >= 0)
					close(fd);
			}
			const int crash = PLT_open_log("crash_log.txt", false);
			printf("crash %d\n", crash >= 0 && write(crash, "crash\n", 6) == 6);
		}, out);
		EXPECT_EQ(status, 0);
		EXPECT_EQ(read_file_text(out), lost ? "open 0 first=1 to=\nopen 0 first=0 to=\nopen 0 first=0 to=\ncrash 0\n"
		                                    : "open 1 first=1 to=" + state +
		                                          "\nopen 1 first=0 to=\nopen 1 first=0 to=\ncrash 1\n");
		EXPECT_EQ(read_file_text(state + "crash_log.txt"), lost ? "" : "crash\n");
		EXPECT_EQ(read_file_text(f.canary), "mine\n");
	}
}
