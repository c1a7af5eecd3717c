#include "support/forked.h"

#include <errno.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The process that forked, as its children see it.
pid_t g_parent = -1;

} // namespace

void tie_again()
{
	// The signal comes when the thread that forked ends: tests fork from the
	// thread that waits for the child. A parent gone before the signal was
	// set would never send it: the child's parent is then another process.
	if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != g_parent)
		_exit(125);
}

pid_t fork_tied()
{
	g_parent = getpid();
	const pid_t pid = fork();
	if (pid == 0)
		tie_again();
	return pid;
}

int ChildGuard::wait()
{
	if (pid_ <= 0)
		return -1;
	int status = -1;
	pid_t got;
	while ((got = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
	}
	pid_ = -1;
	return got > 0 ? status : -1;
}

void ChildGuard::stop()
{
	if (pid_ <= 0)
		return;
	// Still this process's child (running, or ended and not yet reaped)?
	siginfo_t info{};
	if (waitid(P_PID, (id_t)pid_, &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
		kill(pid_, SIGKILL);
		while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
		}
	}
	pid_ = -1;
}
