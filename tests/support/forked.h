// Children a test forks, tied to the test's life: every way out of a test (a
// failed ASSERT, an exception, a crash of the test program, the kill of a
// time-out) ends them, so that no racer, server or program outlives it.
#pragma once

#include <sys/types.h>

// fork() whose child gets SIGKILL when this process ends, however it ends.
// Returns as fork does.
pid_t fork_tied();

// In a child of fork_tied that changed its user: such a change clears the
// tie, so the child ties itself again after it. Ends the child at once when
// the parent has gone already.
void tie_again();

// Kills (SIGKILL) and reaps its child when it goes, unless the child was
// reaped first (by wait() or by anyone else: a child no longer ours is left
// alone).
class ChildGuard {
public:
	explicit ChildGuard(pid_t pid = -1) : pid_(pid) {}
	~ChildGuard() { stop(); }
	ChildGuard(const ChildGuard&) = delete;
	ChildGuard& operator=(const ChildGuard&) = delete;

	// Guards pid from now on, the child guarded before stopped first.
	void reset(pid_t pid)
	{
		stop();
		pid_ = pid;
	}
	pid_t pid() const { return pid_; }
	// Waits for the child's end: its status as waitpid fills it; -1 when
	// there is no child to wait for.
	int wait();
	// Kills and reaps the child when it is still this process's.
	void stop();

private:
	pid_t pid_;
};

// Sets *flag on every way out of a scope: a racer that watches it stops
// whatever ended the test.
template <class Flag>
class SetOnExit {
public:
	explicit SetOnExit(Flag& flag) : flag_(flag) {}
	~SetOnExit() { flag_ = true; }
	SetOnExit(const SetOnExit&) = delete;
	SetOnExit& operator=(const SetOnExit&) = delete;

private:
	Flag& flag_;
};
