#include "support/child_process.h"

#include "support/forked.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

int run_in_child(const std::string& cwd, const std::function<void()>& body,
                 const std::string& out_file, int timeout_s)
{
	fflush(stdout);
	fflush(stderr);
	pid_t pid = fork_tied();
	if (pid < 0) return -1;
	ChildGuard guard(pid); // an exception out of the wait below
	if (pid == 0) {
		if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(120);
		unsetenv("DISPLAY");
		unsetenv("WAYLAND_DISPLAY");
		if (!out_file.empty()) {
			int fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
			if (fd < 0) _exit(121);
			dup2(fd, 1);
			dup2(fd, 2);
			close(fd);
		}
		body();
		fflush(stdout);
		fflush(stderr);
		// A failed ASSERT returns from body early: the status must still say so.
		_exit(::testing::Test::HasFailure() ? 1 : 0);
	}
	for (int waited_ms = 0;; waited_ms += 10) {
		int status = 0;
		pid_t r = waitpid(pid, &status, WNOHANG);
		if (r == pid) {
			guard.reset(-1);
			if (WIFEXITED(status)) return WEXITSTATUS(status);
			if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
			return -1;
		}
		if (r < 0 || waited_ms > timeout_s * 1000)
			return -1; // the guard kills and reaps it
		struct timespec ts = {0, 10 * 1000 * 1000};
		nanosleep(&ts, nullptr);
	}
}
