// The desktop's file chooser (zenity) and web browser (xdg-open).
#include "platform/launch.h"
#include "platform/crash.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

// Titles longer than this are cut: the dialog could not show them anyway.
const size_t max_title = 255;

// Runs argv[0] from PATH with its output in *out; returns its exit status,
// or -1 when it could not be started or did not exit normally.
int run_and_read(const std::vector<std::string>& args, std::string* out)
{
	std::vector<char*> argv;
	for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
	argv.push_back(nullptr);

	int fds[2];
	if (pipe(fds) != 0) return -1;
	pid_t pid = fork();
	if (pid < 0) {
		close(fds[0]);
		close(fds[1]);
		return -1;
	}
	if (pid == 0) {
		dup2(fds[1], STDOUT_FILENO);
		close(fds[0]);
		close(fds[1]);
		execvp(argv[0], argv.data());
		_exit(127);
	}
	close(fds[1]);
	char buf[4096];
	for (;;) {
		ssize_t n = read(fds[0], buf, sizeof buf);
		if (n > 0) {
			// A path is never this long; stop storing but keep draining.
			if (out->size() < 65536) out->append(buf, size_t(n));
			continue;
		}
		if (n < 0 && errno == EINTR) continue;
		break;
	}
	close(fds[0]);
	int status = 0;
	while (waitpid(pid, &status, 0) < 0)
		if (errno != EINTR) return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int PLT_choose_path(int mode, const char* title, const char* start, char* out, size_t out_size)
{
	if (mode < plt_choose_open || mode > plt_choose_folder || !out || !out_size) return 0;
	std::vector<std::string> args = {"zenity", "--file-selection"};
	if (mode == plt_choose_folder) args.push_back("--directory");
	if (mode == plt_choose_save) args.push_back("--save");
	std::string t = title ? title : "";
	if (t.size() > max_title) t.resize(max_title);
	args.push_back("--title=" + t);
	if (start && *start) args.push_back(std::string("--filename=") + start);

	std::string chosen;
	if (run_and_read(args, &chosen) != 0) return 0;  // 1: cancelled; else failed
	while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
	// One item only: a newline inside means something else answered.
	if (chosen.empty() || chosen.find('\n') != std::string::npos) return 0;
	if (chosen.size() >= out_size) return 0;  // a cut path would name another place
	memcpy(out, chosen.c_str(), chosen.size() + 1);
	return 1;
}

int PLT_open_url(const char* url)
{
	if (!url) return EINVAL;
	char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url), nullptr};
	pid_t pid;
	int err = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
	if (err) return err;
	// The browser may stay in front of xdg-open for long: reap it aside.
	std::thread([pid] {
		PLT_give_thread_signal_stack();
		int status;
		while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
		}
	}).detach();
	return 0;
}
