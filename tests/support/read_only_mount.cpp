/*
 * Forks a child that makes its own mount and only then runs the body. A step that fails ends the
 * child with the skip status before the body starts.
 */
#include "support/read_only_mount.h"

#include "support/child_process.h"

#include <errno.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

// In the child: makes the mount; false, with *why, when this system does not allow it.
static bool mount_read_only_here(const std::string& folder, const std::initializer_list<std::string>& folders,
                                 std::string* why)
{
	auto fail = [&](const char* step) {
		*why = std::string(step) + ": " + strerror(errno);
		return false;
	};
	// This has to come before any mount call: from here on the child changes its own copy of the
	// mount table.
	if (unshare(CLONE_NEWNS) != 0) return fail("unshare");
	// Nothing mounted here may reach the rest of the machine.
	if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return fail("private /");
	if (mount("znt_ro", folder.c_str(), "tmpfs", 0, "size=1m") != 0) return fail("tmpfs");
	std::string base = folder.back() == '/' ? folder : folder + "/";
	// The folders are made while the tmpfs is still writable, as the remount below would refuse
	// them. mkdir makes one level at a time, so "a" has to come before "a/b".
	for (const std::string& f : folders)
		if (mkdir((base + f).c_str(), 0755) != 0) return fail("mkdir");
	if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return fail("read-only");
	return true;
}

int run_on_read_only_mount(const std::string& cwd, const std::string& folder,
                           const std::initializer_list<std::string>& folders, const std::function<void()>& body,
                           const std::string& out_file)
{
	return run_in_child(cwd, [&] {
		std::string why;
		if (!mount_read_only_here(folder, folders, &why)) {
			printf("%s\n", why.c_str());
			_exit(k_no_read_only_mount);
		}
		body();
	}, out_file);
}
