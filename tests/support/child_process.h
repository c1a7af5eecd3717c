// Runs a piece of a test in a forked child, for behaviour that ends the
// process (exit, abort, a fatal alert, a crash).
#ifndef TESTS_SUPPORT_CHILD_PROCESS_H
#define TESTS_SUPPORT_CHILD_PROCESS_H

#include <functional>
#include <string>

// Forks; the child moves to cwd (when not empty), drops DISPLAY so that no
// system alert box can wait for a click, redirects standard output and
// error to out_file (when not empty), runs body and exits with status 0, or
// 1 when a test assertion failed in it.
// Returns the exit status, or 128 + signal; -1 when the child could not
// start or was killed after timeout_s seconds.
int run_in_child(const std::string& cwd, const std::function<void()>& body,
                 const std::string& out_file = "", int timeout_s = 60);

#endif
