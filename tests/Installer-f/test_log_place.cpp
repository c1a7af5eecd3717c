// Where the installer and the builder write Log.txt, MemoryLog.txt and
// crash_log.txt: beside the program in its own folder, as always; in the
// user's state folder when the program's folder could carry them to someone
// else (a name there taken by a link, another user's file or a hard link, or
// a folder that others may write); nowhere when neither can hold them. Each
// case runs the real program twice: once to its alert (Log.txt and the
// memory report), once to a crash (crash_log.txt).
#include "support/file_checks.h"
#include "support/file_text.h"
#include "support/installer_session.h"
#include "support/temp_dir.h"
#include "support/wait.h"
#include "support/xvfb.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

const char* const k_logs[] = {"Log.txt", "MemoryLog.txt", "crash_log.txt"};

// The builder as it runs here: held while it packs k_held_file, until the
// file "go" is in its working folder (it says "held" there).
const std::string k_held_builder = std::string(ZNT_BUILD_DIR) + "/probe_builder_held";
const char k_held_file[] = "zz_large.bin";

enum class program { builder, installer };

const char* name_of(program p)
{
	return p == program::builder ? "zenthra_builder" : "zenthra_installer";
}

// What one run left: its output, and each log where the run put it.
struct run_result {
	int status = -1;
	std::string output;
};

// A user's folders: the program's, HOME with a file that no log may reach,
// and the state folder where the logs go when the program's cannot hold them.
struct ProgramLogs : ::testing::Test {
	TempDir tmp{"log_place"};
	std::string app = tmp.path() + "app/";
	std::string home = tmp.path() + "home/";
	std::string state = home + ".local/state/Zenthra/";
	std::string canary = home + "canary.txt";
	std::string master = tmp.path() + "master/";
	std::string old_listing = tmp.path() + "old_directory.txt";
	int runs = 0;

	void SetUp() override
	{
		tmp.mkdirs("app");
		tmp.mkdirs("home");
		tmp.mkdirs("work");
		tmp.mkdirs("tmp");
		write_file(canary, "mine\n");
		// Pages a program would open are recorded, never shown.
		tmp.write("bin/xdg-open", "#!/bin/sh\necho \"$1\" >> '" + tmp.path() + "opened_urls.txt'\n");
		chmod((tmp.path() + "bin/xdg-open").c_str(), 0755);
		release_tools::make_master(master, {{"Linux/zenthra", "linux program"}});
		release_tools::write_empty_listing(old_listing);
		// The file the builder is held in (probe_builder_held): a crash or a
		// planted name comes while it is at work.
		std::string large = master + "Windows/" + k_held_file;
		write_file(large, "");
		std::filesystem::resize_file(large, 1u << 30);
	}

	// Puts a copy of the program into the program's folder.
	void place(program p)
	{
		std::error_code ec;
		copy_program(p == program::builder ? k_held_builder : ZNT_INSTALLER_BIN, app + name_of(p), ec);
		ASSERT_FALSE(ec) << "cannot place the program: " << ec.message();
	}
	std::vector<std::string> command(program p, bool small)
	{
		if (p == program::installer)
			return {app + name_of(p), "--web_host=127.0.0.1"};
		// Each run builds into a folder of its own.
		std::string out = tmp.path() + "out" + std::to_string(++runs) + "/";
		std::filesystem::create_directories(out);
		std::string from = master;
		if (small) {
			from = tmp.path() + "small_master/";
			if (!entry_exists(from))
				release_tools::make_master(from, {{"Linux/zenthra", "linux program"}});
		}
		return {app + name_of(p), "--master=" + from, "--old_listing=" + old_listing, "--out=" + out};
	}
	std::map<std::string, std::string> environment(const std::string& display = "")
	{
		const char* path = getenv("PATH");
		return {{"DISPLAY", display},
		        {"PATH", tmp.path() + "bin:" + (path ? path : "/usr/bin:/bin")},
		        {"WAYLAND_DISPLAY", ""},
		        {"SDL_VIDEODRIVER", ""},
		        {"HOME", home},
		        {"XDG_STATE_HOME", ""},
		        {"XDG_CONFIG_HOME", home + ".config"},
		        {"TMPDIR", tmp.path() + "tmp"},
		        {"ZNT_HOLD_FILE", k_held_file}};
	}
	// Whether the builder has come to its hold; it says so in its working folder.
	bool builder_held() const
	{
		return wait_until([&] { return entry_exists(tmp.path() + "work/held"); });
	}
	// Lets the held builder go on; the next one started holds again.
	struct let_go {
		std::string go, held;
		explicit let_go(const std::string& folder) : go(folder + "go"), held(folder + "held") { write_file(go, ""); }
		~let_go()
		{
			std::remove(go.c_str());
			std::remove(held.c_str());
		}
	};

	// Runs the program to its alert, without a display: the builder's at
	// the end of its build, the installer's when no window can be made.
	run_result run_to_alert(program p)
	{
		test_proc::program_result r = test_proc::run_program(command(p, true), environment(), tmp.path() + "work/", 120);
		return {r.status, r.output};
	}

	// Starts the program, waits until its logs are placed (Log.txt's header
	// in folder, or with no folder the line that says there are none) and,
	// for the builder, until it is held in its large file, and makes it
	// crash there. The hold's own word ("held") is cleared after it: the
	// working folder then holds only what the run wrote.
	run_result run_to_crash(program p, const std::string& folder)
	{
		if (!folder.empty())
			std::filesystem::remove(folder + "Log.txt"); // the header to wait for is the new run's
		std::string display;
		if (p == program::installer) {
			std::string why;
			display = program_xvfb(&why).display();
			EXPECT_FALSE(display.empty()) << why;
		}
		std::string out = tmp.path() + "output.txt";
		std::filesystem::remove(out); // the line to wait for is the new run's
		pid_t pid = test_proc::start_program(command(p, false), environment(display), tmp.path() + "work/", out);
		EXPECT_TRUE(wait_until([&] {
			if (folder.empty())
				return read_file_text(out).find("No logs this run") != std::string::npos;
			return read_file_text(folder + "Log.txt").find("\nOrvalen folder:") != std::string::npos;
		})) << read_file_text(out);
		if (p == program::builder) {
			EXPECT_TRUE(builder_held()) << read_file_text(out);
		}
		kill(pid, SIGTRAP);
		run_result r;
		r.status = test_proc::wait_program(pid, 60);
		r.output = read_file_text(out);
		std::remove((tmp.path() + "work/held").c_str());
		return r;
	}

	// Its output says where the logs went first, when said is not empty;
	// else it says nothing of them.
	static void expect_said(const std::string& output, const std::string& said)
	{
		if (!said.empty())
			EXPECT_EQ(output.substr(0, output.find('\n') + 1), said) << output;
		else
			for (const char* line : {"The logs of this run", "No logs this run"})
				EXPECT_EQ(output.find(line), std::string::npos) << output;
	}

	// Runs the program to its alert and to a crash and expects all three
	// logs in folder, and its output to say so as expect_said does.
	void expect_logs_in(program p, const std::string& folder, const std::string& said)
	{
		run_result alert = run_to_alert(p);
		EXPECT_EQ(alert.status, p == program::builder ? 0 : 1) << alert.output;
		expect_said(alert.output, said);
		std::string log = read_file_text(folder + "Log.txt");
		EXPECT_EQ(log.rfind("log.txt for ", 0), 0u) << log;
		EXPECT_NE(log.find("OK check MemoryLog.txt!"), std::string::npos) << log;
		EXPECT_EQ(read_file_text(folder + "MemoryLog.txt").rfind("dump_mem_stats: ", 0), 0u);

		run_result crash = run_to_crash(p, folder);
		EXPECT_EQ(crash.status, 128 + SIGABRT) << crash.output;
		expect_said(crash.output, said);
		EXPECT_NE(read_file_text(folder + "crash_log.txt").find("Sig no: 5,"), std::string::npos)
		    << read_file_text(folder + "crash_log.txt");
		EXPECT_NE(read_file_text(folder + "Log.txt").find("This application has crashed."), std::string::npos);
	}

	std::string moved_line(const std::string& why)
	{
		return "The logs of this run go to " + state + ", not beside the program in " + app + ": " + why + ".\n";
	}
};

mode_t mode_of(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

// Each log's name beside the program, taken by a link to the user's file,
// by another user's file open to all, or by a hard link to the user's file:
// none of them is written, and the logs of the run go to the state folder.
TEST_F(ProgramLogs, ANameThatCouldCarryALogElsewhereSendsTheLogsToTheStateFolder)
{
	struct kind {
		const char* what;
		std::function<void(const std::string& name)> make;
		const char* why; // after the name
		std::function<void(const std::string& name)> check;
	};
	const kind kinds[] = {
	    {"a link to the user's file",
	     [&](const std::string& n) { ASSERT_EQ(symlink(canary.c_str(), n.c_str()), 0); }, " there is a link",
	     [&](const std::string& n) {
		     EXPECT_EQ(std::filesystem::read_symlink(n).string(), canary);
	     }},
	    {"another user's file open to all",
	     [&](const std::string& n) {
		     write_file(n, "theirs\n");
		     ASSERT_EQ(chown(n.c_str(), 65534, 65534), 0);
		     ASSERT_EQ(chmod(n.c_str(), 0666), 0);
	     },
	     " there is another user's file",
	     [&](const std::string& n) { EXPECT_EQ(read_file_text(n), "theirs\n"); }},
	    {"a hard link to the user's file",
	     [&](const std::string& n) { ASSERT_EQ(link(canary.c_str(), n.c_str()), 0); },
	     " there has other names (hard links)", [&](const std::string&) {}},
	};
	for (program p : {program::builder, program::installer})
		for (const kind& k : kinds)
			for (const char* name : k_logs) {
				SCOPED_TRACE(std::string(name_of(p)) + ": " + name + " is " + k.what);
				std::filesystem::remove_all(app);
				std::filesystem::remove_all(home + ".local");
				tmp.mkdirs("app");
				place(p);
				k.make(app + name);
				expect_logs_in(p, state, moved_line(name + std::string(k.why)));
				EXPECT_EQ(read_file_text(canary), "mine\n");
				k.check(app + name);
				for (const char* other : k_logs)
					EXPECT_TRUE(std::string(other) == name || !entry_exists(app + other)) << other;
			}
}

// The program in a folder that all may write and that is not the user's
// (a sticky one as /tmp): its logs go to the state folder, made the user's
// alone. In the user's own folder they stay beside the program, as they
// always have, and nothing is said.
TEST_F(ProgramLogs, AFolderOthersMayWriteSendsTheLogsToTheStateFolderTheUsersOwnKeepsThem)
{
	for (program p : {program::builder, program::installer}) {
		SCOPED_TRACE(name_of(p));
		std::filesystem::remove_all(home + ".local");
		for (const char* name : k_logs)
			std::filesystem::remove(app + name);
		ASSERT_EQ(chown(app.c_str(), 65534, 65534), 0);
		ASSERT_EQ(chmod(app.c_str(), 01777), 0);
		place(p);
		expect_logs_in(p, state, moved_line("it is another user's folder"));
		for (const char* name : k_logs)
			EXPECT_FALSE(entry_exists(app + name)) << name;
		EXPECT_EQ(mode_of(home + ".local"), 0700u);
		EXPECT_EQ(mode_of(home + ".local/state"), 0700u);
		EXPECT_EQ(mode_of(state), 0700u);
		for (const char* name : k_logs)
			EXPECT_EQ(mode_of(state + name), 0600u) << name;

		std::filesystem::remove_all(home + ".local");
		ASSERT_EQ(chown(app.c_str(), 0, 0), 0);
		ASSERT_EQ(chmod(app.c_str(), 0755), 0);
		// The user's own file there from an earlier run starts again.
		write_file(app + "MemoryLog.txt", "an earlier report\n");
		expect_logs_in(p, app, "");
		EXPECT_FALSE(entry_exists(home + ".local"));
		EXPECT_FALSE(entry_exists(tmp.path() + "work/Log.txt"));
		EXPECT_FALSE(entry_exists(tmp.path() + "work/MemoryLog.txt"));
		EXPECT_FALSE(entry_exists(tmp.path() + "work/crash_log.txt"));
	}
}

// When neither folder can hold the logs (here the state folder is a link to
// a folder of the user's), the run writes none, says so first, and runs as
// it would; a crash report goes to standard error.
TEST_F(ProgramLogs, WhenNeitherFolderCanHoldThemTheRunWritesNoLog)
{
	tmp.mkdirs("elsewhere");
	tmp.mkdirs("home/.local/state");
	ASSERT_EQ(symlink((tmp.path() + "elsewhere").c_str(), (home + ".local/state/Zenthra").c_str()), 0);
	ASSERT_EQ(symlink(canary.c_str(), (app + "Log.txt").c_str()), 0);
	const std::string line = "No logs this run: not beside the program in " + app + " (Log.txt there is a link), nor in " +
	                         state + " (it is a link or not a folder).\n";
	for (program p : {program::builder, program::installer}) {
		SCOPED_TRACE(name_of(p));
		place(p);
		run_result alert = run_to_alert(p);
		EXPECT_EQ(alert.status, p == program::builder ? 0 : 1) << alert.output;
		EXPECT_EQ(alert.output.rfind(line, 0), 0u) << alert.output;
		EXPECT_EQ(alert.output.find("dump_mem_stats"), std::string::npos) << "no memory report anywhere";
		run_result crash = run_to_crash(p, "");
		EXPECT_EQ(crash.status, 128 + SIGABRT) << crash.output;
		EXPECT_EQ(crash.output.rfind(line, 0), 0u) << crash.output;
		EXPECT_NE(crash.output.find("Sig no: 5,"), std::string::npos) << crash.output;
		EXPECT_EQ(read_file_text(canary), "mine\n");
		EXPECT_EQ(tree_of(tmp.path() + "elsewhere"), "");
		EXPECT_EQ(tree_of(tmp.path() + "work"), "");
		for (const char* name : {"MemoryLog.txt", "crash_log.txt"})
			EXPECT_FALSE(entry_exists(app + name)) << name;
	}
}

// A log's name planted beside the program after the start (a link to the
// user's file): the memory report goes to the state folder, and standard
// error says so; a crash report that cannot go there is said to be lost,
// and what there is of it follows on standard error. The user's file stays.
TEST_F(ProgramLogs, ALogNamePlantedBesideTheProgramLaterIsMovedOrSaidLost)
{
	// The builder's memory report comes at the end of a build long enough to
	// plant the name meanwhile.
	place(program::builder);
	const std::string out = tmp.path() + "output.txt";
	std::filesystem::remove(out);
	pid_t pid = test_proc::start_program(command(program::builder, false), environment(), tmp.path() + "work/", out);
	ASSERT_TRUE(builder_held()) << read_file_text(out);
	ASSERT_EQ(symlink(canary.c_str(), (app + "MemoryLog.txt").c_str()), 0);
	{
		let_go going(tmp.path() + "work/");
		EXPECT_EQ(test_proc::wait_program(pid, 600), 0) << read_file_text(out);
	}
	const std::string output = read_file_text(out);
	EXPECT_NE(output.find("MemoryLog.txt cannot be written in " + app + " (MemoryLog.txt there is a link): it goes to " +
	                      state + ".\n"),
	          std::string::npos)
	    << output;
	EXPECT_EQ(read_file_text(state + "MemoryLog.txt").rfind("dump_mem_stats: ", 0), 0u);
	EXPECT_NE(read_file_text(app + "Log.txt").find("OK check MemoryLog.txt!"), std::string::npos);
	EXPECT_EQ(read_file_text(canary), "mine\n");
	std::filesystem::remove(app + "MemoryLog.txt");
	std::filesystem::remove_all(home + ".local");

	for (program p : {program::builder, program::installer}) {
		SCOPED_TRACE(name_of(p));
		place(p);
		std::filesystem::remove(app + "crash_log.txt");
		const std::string crash_out = tmp.path() + "crash_output.txt";
		std::filesystem::remove(crash_out);
		std::filesystem::remove(app + "Log.txt");
		std::string display;
		if (p == program::installer) {
			std::string why;
			display = program_xvfb(&why).display();
			ASSERT_FALSE(display.empty()) << why;
		}
		pid = test_proc::start_program(command(p, false), environment(display), tmp.path() + "work/", crash_out);
		ASSERT_TRUE(wait_until([&] {
			return read_file_text(app + "Log.txt").find("\nOrvalen folder:") != std::string::npos;
		})) << read_file_text(crash_out);
		ASSERT_EQ(symlink(canary.c_str(), (app + "crash_log.txt").c_str()), 0);
		kill(pid, SIGTRAP);
		EXPECT_EQ(test_proc::wait_program(pid, 60), 128 + SIGABRT);
		const std::string said = read_file_text(crash_out);
		const size_t lost = said.find("crash_log.txt cannot be written in " + app +
		                              ": it is lost, but for what follows here.\n");
		EXPECT_NE(lost, std::string::npos) << said;
		EXPECT_NE(said.find("Sig no: 5,", lost == std::string::npos ? 0 : lost), std::string::npos) << said;
		EXPECT_EQ(read_file_text(canary), "mine\n");
		EXPECT_EQ(std::filesystem::read_symlink(app + "crash_log.txt").string(), canary);
		std::filesystem::remove(app + "crash_log.txt");
	}
}

// The program in a folder others may write, so that the logs move, with
// XDG_STATE_HOME another user's link in a sticky shared folder to the
// user's home: nothing is written there, and the first line names the link;
// through the user's own link there the logs go where it leads.
TEST_F(ProgramLogs, AStateFolderThroughAnotherUsersLinkTakesNoLog)
{
	ASSERT_EQ(chown(app.c_str(), 65534, 65534), 0);
	ASSERT_EQ(chmod(app.c_str(), 01777), 0);
	tmp.mkdirs("shared");
	const std::string shared = tmp.path() + "shared/";
	ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
	ASSERT_EQ(symlink(home.c_str(), (shared + "vstate").c_str()), 0);
	ASSERT_EQ(lchown((shared + "vstate").c_str(), 65533, 65533), 0);
	ASSERT_EQ(symlink(home.c_str(), (shared + "mine").c_str()), 0);
	for (program p : {program::builder, program::installer}) {
		SCOPED_TRACE(name_of(p));
		place(p);
		std::map<std::string, std::string> env = environment();
		env["XDG_STATE_HOME"] = shared + "vstate";
		test_proc::program_result r = test_proc::run_program(command(p, true), env, tmp.path() + "work/", 120);
		EXPECT_EQ(r.output.rfind("No logs this run: not beside the program in " + app +
		                             " (it is another user's folder), nor in " + shared + "vstate/Zenthra/ (the link " +
		                             shared + "vstate is another user's in " + shared +
		                             ", a folder others may write, and is not followed).\n",
		                         0),
		          0u)
		    << r.output;
		EXPECT_EQ(tree_of(home), "./canary.txt\n");
		EXPECT_EQ(read_file_text(canary), "mine\n");

		env["XDG_STATE_HOME"] = shared + "mine";
		r = test_proc::run_program(command(p, true), env, tmp.path() + "work/", 120);
		EXPECT_EQ(r.output.rfind("The logs of this run go to " + shared + "mine/Zenthra/", 0), 0u) << r.output;
		EXPECT_EQ(read_file_text(home + "Zenthra/Log.txt").rfind("log.txt for ", 0), 0u);
		std::filesystem::remove_all(home + "Zenthra");
	}
}

// The installer where SDL cannot be loaded (each libSDL2 file an empty one,
// in a mount namespace of its own) with a display named: its alert says so
// and why, in Log.txt as on standard error, and says nothing of the
// monitor, memory or video memory.
TEST_F(ProgramLogs, WithoutSDLTheInstallersAlertAndLogSayWhy)
{
	if (geteuid() != 0 || test_proc::run_program({"unshare", "-m", "true"}, {}).status != 0)
		GTEST_SKIP() << "needs a mount namespace of its own (root)";
	place(program::installer);
	tmp.write("empty.so", "");
	const std::string script =
	    "for lib in /lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu /usr/lib64 /usr/lib; do\n"
	    "  for f in \"$lib\"/libSDL2*; do\n"
	    "    [ -f \"$f\" ] && mount --bind " + sh_quote(tmp.path() + "empty.so") + " \"$(readlink -f \"$f\")\"\n"
	    "  done\n"
	    "done 2>/dev/null\n"
	    "exec \"$@\"\n";
	std::vector<std::string> args = {"unshare", "-m", "sh", "-c", script, "sh"};
	for (const std::string& a : command(program::installer, true))
		args.push_back(a);
	std::map<std::string, std::string> env = environment(":" + std::to_string(90 + getpid() % 100)); // never reached
	const test_proc::program_result r = test_proc::run_program(args, env, tmp.path() + "work/", 120);
	EXPECT_EQ(r.status, 1) << r.output;
	const std::string log = read_file_text(app + "Log.txt");
	for (const std::string& text : {log, r.output}) {
		const size_t at = text.find("I could not set up the graphics for Zenthra!");
		ASSERT_NE(at, std::string::npos) << text;
		EXPECT_EQ(text.find("No window: SDL could not be loaded (", at), at + 45) << text;
		EXPECT_NE(text.find("Zenthra needs the SDL 2 and OpenGL libraries of your system to open its window.", at),
		          std::string::npos)
		    << text;
		EXPECT_EQ(text.find("VRAM"), std::string::npos) << text;
		EXPECT_EQ(text.find("monitor"), std::string::npos) << text;
	}
	EXPECT_EQ(count_in(log, "No window: SDL could not be loaded ("), 2) << "its own line, then the alert's:\n" << log;
}
