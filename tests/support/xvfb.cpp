// A private X server and child programs for tests.
#include "support/xvfb.h"

#include "support/file_text.h"
#include "support/forked.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace {

std::vector<char*> c_args(const std::vector<std::string>& args)
{
	std::vector<char*> v;
	for (const std::string& a : args) v.push_back(const_cast<char*>(a.c_str()));
	v.push_back(nullptr);
	return v;
}

void apply_env(const std::map<std::string, std::string>& env)
{
	for (const auto& kv : env) {
		if (kv.second.empty())
			unsetenv(kv.first.c_str());
		else
			setenv(kv.first.c_str(), kv.second.c_str(), 1);
	}
}

int decode_status(int status)
{
	if (WIFEXITED(status)) return WEXITSTATUS(status);
	if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
	return -1;
}

}  // namespace

bool xvfb_server::start(std::string* why, const std::string& screen, const std::vector<std::string>& more)
{
	stop();
	int fds[2];
	if (pipe(fds) != 0) {
		if (why) *why = "pipe failed";
		return false;
	}
	pid_t p = fork_tied();
	if (p < 0) {
		if (why) *why = "fork failed";
		close(fds[0]);
		close(fds[1]);
		return false;
	}
	if (p == 0) {
		close(fds[0]);
		int devnull = open("/dev/null", O_RDWR);
		if (devnull >= 0) {
			dup2(devnull, STDIN_FILENO);
			dup2(devnull, STDOUT_FILENO);
			dup2(devnull, STDERR_FILENO);
		}
		std::string fd = std::to_string(fds[1]);
		std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", screen,
		                                 "-nolisten", "tcp", "-noreset"};
		args.insert(args.end(), more.begin(), more.end());
		std::vector<char*> argv = c_args(args);
		execvp("Xvfb", argv.data());
		_exit(127);
	}
	close(fds[1]);
	pid = p;
	// The server writes its display number when it is ready for clients
	// (a minute at most: many servers may be starting on a loaded machine).
	std::string number;
	auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (std::chrono::steady_clock::now() < until) {
		struct pollfd pf = {fds[0], POLLIN, 0};
		if (poll(&pf, 1, 200) <= 0) continue;
		char c;
		ssize_t n = read(fds[0], &c, 1);
		if (n <= 0) break;
		if (c == '\n') break;
		number += c;
	}
	close(fds[0]);
	if (number.empty()) {
		if (why) *why = "Xvfb did not report a display";
		stop();
		return false;
	}
	name = ":" + number;
	return true;
}

void xvfb_server::stop()
{
	if (pid > 0) {
		kill(pid, SIGTERM);
		int status;
		for (int i = 0; i < 50; ++i) {
			if (waitpid(pid, &status, WNOHANG) == pid) {
				pid = -1;
				break;
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
		if (pid > 0) {
			kill(pid, SIGKILL);
			waitpid(pid, &status, 0);
		}
	}
	pid = -1;
	name.clear();
}

bool xvfb_server::pixel(int x, int y, unsigned char rgb[3]) const
{
	std::string bytes = region(x, y, 1, 1);
	if (bytes.size() < 3) return false;
	for (int i = 0; i < 3; ++i) rgb[i] = (unsigned char)bytes[i];
	return true;
}

std::string xvfb_server::region(int x, int y, int w, int h) const
{
	if (name.empty()) return "";
	TempDir dir;
	std::string out = dir.path() + "p.rgb";
	char crop[96];
	snprintf(crop, sizeof crop, "%dx%d+%d+%d", w, h, x, y);
	test_proc::program_result r = test_proc::run_program(
		{"import", "-display", name, "-window", "root", "-crop", crop, "-depth", "8", "rgb:" + out},
		{}, "", 60);
	std::string bytes = read_file_text(out);
	if (r.status != 0 || bytes.size() != size_t(3 * w * h)) return "";
	return bytes;
}

bool xvfb_server::screenshot(const std::string& png_path) const
{
	if (name.empty()) return false;
	test_proc::program_result r =
		test_proc::run_program({"import", "-display", name, "-window", "root", png_path}, {}, "", 60);
	return r.status == 0;
}

const xvfb_server& program_xvfb(std::string* why)
{
	static xvfb_server* server = nullptr;
	static std::string failure;
	if (!server) {
		server = new xvfb_server;
		// A test's forked child that exits must not stop the program's server.
		static const pid_t owner = getpid();
		std::atexit([] {
			if (getpid() == owner) delete server;
		});
		server->start(&failure);
	}
	if (why && server->display().empty()) *why = failure;
	return *server;
}

namespace {

// Removes the test's screenshots folder when the test ends, unless it failed, and the folder
// of all of them once it is empty.
struct screens_keeper : ::testing::EmptyTestEventListener {
	std::string all, dir;
	void OnTestEnd(const ::testing::TestInfo& info) override
	{
		if (dir.empty()) return;
		std::error_code ec;
		if (info.result()->Failed())
			printf("Screenshots of the failed test kept in %s\n", dir.c_str());
		else
			std::filesystem::remove_all(dir, ec);
		std::filesystem::remove(all, ec); // only when empty
		dir.clear();
	}
};

}  // namespace

std::string screens_dir()
{
	static screens_keeper* keeper = nullptr;
	if (!keeper) {
		keeper = new screens_keeper;
		::testing::UnitTest::GetInstance()->listeners().Append(keeper); // which owns it
		// Outside the build folder, which tests leave as they found it; one folder per build.
		char tag[32];
		snprintf(tag, sizeof tag, "%zx", std::hash<std::string>{}(ZNT_BUILD_DIR));
		keeper->all = (std::filesystem::temp_directory_path() / ("zenthra_screens_" + std::string(tag))).string() + "/";
	}
	if (keeper->dir.empty()) {
		// A new folder for each run of the test: a failed round's pictures stay as they were.
		const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
		std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "outside_a_test";
		std::replace(name.begin(), name.end(), '/', '_');
		std::error_code ec;
		std::filesystem::create_directories(keeper->all, ec);
		std::string pattern = keeper->all + name + ".XXXXXX";
		if (!mkdtemp(&pattern[0])) return keeper->all;
		keeper->dir = pattern + "/";
	}
	return keeper->dir;
}

namespace test_proc {

namespace {

// The programs started and not yet waited for. A test that leaves before it
// waits (a failed ASSERT, an exception) leaves them here, and they are
// stopped when it ends: none outlives its test.
struct started_programs : ::testing::EmptyTestEventListener {
	std::mutex lock;
	std::set<pid_t> pids;
	void OnTestEnd(const ::testing::TestInfo&) override
	{
		std::set<pid_t> left;
		{
			std::lock_guard<std::mutex> held(lock);
			left.swap(pids);
		}
		for (pid_t pid : left)
			ChildGuard stopped(pid); // killed and reaped when still this process's
	}
};

started_programs& started()
{
	static started_programs* all = nullptr;
	if (!all) {
		all = new started_programs;
		::testing::UnitTest::GetInstance()->listeners().Append(all); // which owns it
	}
	return *all;
}

} // namespace

pid_t start_program(const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env,
                    const std::string& cwd, const std::string& output_file)
{
	started_programs& all = started();
	pid_t p = fork_tied();
	if (p > 0) {
		std::lock_guard<std::mutex> held(all.lock);
		all.pids.insert(p);
	}
	if (p != 0) return p;
	apply_env(env);
	if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
	int devnull = open("/dev/null", O_RDONLY);
	if (devnull >= 0) dup2(devnull, STDIN_FILENO);
	if (!output_file.empty()) {
		int fd = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		if (fd >= 0) {
			dup2(fd, STDOUT_FILENO);
			dup2(fd, STDERR_FILENO);
		}
	}
	// setpriv's change of user clears the tie to this process: it sets it again.
	std::vector<std::string> run = args;
	if (!run.empty() && run[0] == "setpriv")
		run.insert(run.begin() + 1, "--pdeathsig=keep");
	std::vector<char*> argv = c_args(run);
	execvp(argv[0], argv.data());
	_exit(127);
}

int wait_program(pid_t pid, int timeout_s, bool* timed_out)
{
	if (timed_out) *timed_out = false;
	if (pid < 0) return -1;
	{
		started_programs& all = started();
		std::lock_guard<std::mutex> held(all.lock);
		all.pids.erase(pid);
	}
	int status = 0;
	auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
	for (;;) {
		pid_t w = waitpid(pid, &status, WNOHANG);
		if (w == pid) return decode_status(status);
		if (w < 0 && errno != EINTR) return -1;
		if (std::chrono::steady_clock::now() > until) break;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	if (timed_out) *timed_out = true;
	kill(pid, SIGKILL);
	waitpid(pid, &status, 0);
	return decode_status(status);
}

program_result run_program(const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env,
                           const std::string& cwd, int timeout_s)
{
	program_result r;
	TempDir dir;
	std::string out = dir.path() + "output.txt";
	pid_t p = start_program(args, env, cwd, out);
	r.status = wait_program(p, timeout_s, &r.timed_out);
	r.output = read_file_text(out);
	return r;
}

// The first line of output that is a window number, or "".
static std::string first_window(const std::string& output)
{
	std::istringstream lines(output);
	for (std::string line; std::getline(lines, line);)
		if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
			return line;
	return std::string();
}

std::string wait_for_window(const std::string& display, const std::vector<std::string>& terms, int timeout_s,
                            std::string* said)
{
	std::vector<std::string> args = {"xdotool", "search"};
	args.insert(args.end(), terms.begin(), terms.end());
	const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
	std::string window, last;
	wait_until(
	    [&] {
		    const auto left = std::chrono::duration_cast<std::chrono::seconds>(until - std::chrono::steady_clock::now());
		    program_result r = run_program(args, {{"DISPLAY", display}}, "", std::max((int)left.count(), 1));
		    // Standard error comes along: the window is the first line of digits.
		    window = r.status == 0 ? first_window(r.output) : std::string();
		    last = "exit status " + std::to_string(r.status) + (r.timed_out ? " (timed out)" : "") +
		           ", output: \"" + r.output + "\"";
		    return !window.empty();
	    },
	    std::chrono::seconds(timeout_s), std::chrono::milliseconds(50));
	if (window.empty() && said) *said = last;
	return window;
}

}  // namespace test_proc
