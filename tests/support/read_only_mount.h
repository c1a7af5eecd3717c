// A read-only file system for one forked child: a private mount namespace
// with a tmpfs mounted read-only on a folder. Only the child (and the
// threads and programs it starts) sees it; it goes with the child.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

// Exit status of a child that could not make the mount (not root, no mount
// namespaces here): the test is skipped.
const int k_no_read_only_mount = 77;

// Runs body in a child (run_in_child, working in cwd) once a read-only
// tmpfs is mounted on folder (which must exist), with the entries of
// `folders` (relative, parents first) already in it; the child's status, or
// k_no_read_only_mount with the reason in out_file, for the test to skip with.
int run_on_read_only_mount(const std::string& cwd, const std::string& folder,
                           const std::initializer_list<std::string>& folders, const std::function<void()>& body,
                           const std::string& out_file);
