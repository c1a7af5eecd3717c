/*
 * Builds a tree of folders and links with different owners, and runs a callback under another uid
 * to see what that user meets there. Layout's constructor makes the tree as root, rows() holds the
 * expected verdicts, and the why_ functions compose the matching texts. as_user forks, drops root
 * and sends the callback's text back through a pipe; as_user_with_groups puts a further child
 * around it that first replaces the account files in its own mount namespace. A failed set-up step
 * throws, while a failed child is told in the returned text.
 */
#include "support/link_layout.h"

#include "support/file_checks.h"
#include "support/file_text.h"
#include "support/forked.h"

#include <fcntl.h>
#include <string.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace link_layout {

namespace {

void must(bool ok, const std::string& what)
{
	if (!ok)
		throw std::runtime_error("link layout: " + what);
}

} // namespace

void put_folder(const std::string& path, uid_t owner, mode_t mode)
{
	// The mode comes last because mkdir's is cut by the umask: 01777 under umask 022 would give
	// 01755. The owner's number serves as the group too.
	must(mkdir(path.c_str(), 0700) == 0 && chown(path.c_str(), owner, owner) == 0 && chmod(path.c_str(), mode) == 0,
	     path);
}

void put_link(const std::string& target, const std::string& path, uid_t owner)
{
	// lchown gives away the link itself; chown would follow it and change the target's owner.
	must(symlink(target.c_str(), path.c_str()) == 0 && lchown(path.c_str(), owner, owner) == 0, path);
}

std::string owner_named(uid_t uid)
{
	const struct passwd* pw = getpwuid(uid);
	const std::string id = "uid " + std::to_string(uid);
	return pw && pw->pw_name && *pw->pw_name ? std::string(pw->pw_name) + " (" + id + ")" : id;
}

Layout::Layout()
{
	const std::string b = base();
	must(chmod(b.c_str(), 0711) == 0, b); // for the user to pass
	put_folder(b + "docs", k_user, 0700);
	put_folder(b + "shared", 0, 01777);       // as /tmp
	put_folder(b + "open", 0, 0777);          // all may write, not sticky
	put_folder(b + "theirs", k_other, 01777); // the other user's, sticky, open to all
	put_folder(b + "own", k_user, 0755);      // the user's own
	const std::string docs = b + "docs";
	put_link(docs, b + "shared/Zenthra", k_other);
	put_link(docs, b + "shared/mine", k_user);
	put_link(docs, b + "shared/roots", 0);
	put_link(docs, b + "open/Zenthra", k_other);
	put_link(docs, b + "theirs/Zenthra", k_other);
	put_link(docs, b + "own/Zenthra", k_other);
	// A relative target is resolved from the link's own folder, so this leads to shared/Zenthra
	// and only from there to docs. The user's own link passes, and the verdict falls on the second
	// one.
	put_link("Zenthra", b + "shared/mine-to-theirs", k_user);
	put_folder(b + "shared/squat", k_other, 0777);
	put_folder(b + "shared/ours", k_user, 0755);
	put_link("squat", b + "shared/mine-to-squat", k_user);
	put_link("../shared/Zenthra", b + "own/to-theirs", k_user);
}

const std::vector<link_row>& Layout::rows()
{
	// A link is refused here when its folder is open to all and its owner is neither the user nor
	// the folder's owner; the sticky bit makes no difference. For a chain, the last two fields
	// name the second link: own/to-theirs gives shared/Zenthra and shared/.
	static const std::vector<link_row> r = {
	    {"another user's link in a sticky folder open to all", "shared/Zenthra", false, "shared/Zenthra", "shared/"},
	    {"the user's own link there", "shared/mine", true, "", ""},
	    {"root's link there", "shared/roots", true, "", ""},
	    {"another user's link in a folder open to all, not sticky", "open/Zenthra", false, "open/Zenthra", "open/"},
	    {"a link of the user who owns its sticky folder", "theirs/Zenthra", true, "", ""},
	    {"another user's link in the user's own folder", "own/Zenthra", true, "", ""},
	    {"the user's link to another user's link beside it", "shared/mine-to-theirs", false, "shared/Zenthra",
	     "shared/"},
	    {"the user's link, from the user's folder, to another user's link", "own/to-theirs", false, "shared/Zenthra",
	     "shared/"},
	};
	return r;
}

std::string Layout::why_refused(const link_row& r) const
{
	// Only for rows with followed false: the others leave both names empty.
	return "the link " + base() + r.refused + " is another user's in " + base() + r.holder +
	       ", a folder others may write, and is not followed";
}

std::string Layout::why_squatted(const std::string& path) const
{
	return "the folder " + path + " is another user's, " + owner_named(k_other) + ", in " + base() +
	       "shared/, a folder others may write";
}

std::string Layout::leave_ended_run() const
{
	const std::string run = docs() + "zenthra.Notes1";
	// A second call keeps the folder, since mkdir would fail on it and throw, and writes just the
	// two files again.
	if (!entry_exists(run))
		put_folder(run, k_user, 0700);
	for (const char* f : {"/.lock", "/notes.txt"}) {
		must(write_file(run + f, "the user's"), run + f);
		must(chown((run + f).c_str(), k_user, k_user) == 0, run + f);
	}
	return tree_of(run + "/");
}

std::string as_user(uid_t as, const std::function<std::string()>& fn)
{
	int out[2];
	// Close-on-exec keeps the write end out of programs fn starts; one that lived on with it would
	// hold back the end of file below.
	if (pipe2(out, O_CLOEXEC) != 0)
		return "no pipe";
	// Output still buffered at the fork would be copied into the child and could be written twice.
	fflush(nullptr);
	pid_t pid = fork_tied();
	if (pid == 0) {
		close(out[0]);
		// Groups go first and the uid last, because without root the process may no longer change
		// its groups. Setting the real, effective and saved ids leaves no way back to root.
		if (setgroups(0, nullptr) != 0 || setresgid(as, as, as) != 0 || setresuid(as, as, as) != 0)
			_exit(1);
		tie_again();
		const std::string told = fn();
		_exit(write(out[1], told.data(), told.size()) == (ssize_t)told.size() ? 0 : 1);
	}
	// The parent's copy of the write end must go, or the read loop would never see the end of
	// file.
	close(out[1]);
	ChildGuard child(pid);
	std::string told;
	char buf[4096];
	// Reads to the end before waiting: a child whose text overfills the pipe blocks in write until
	// someone reads.
	for (ssize_t got; (got = read(out[0], buf, sizeof buf)) > 0;)
		told.append(buf, (size_t)got);
	close(out[0]);
	if (pid < 0 || child.wait() != 0)
		return "the child failed";
	return told;
}

void put_group(const std::string& path, gid_t gid)
{
	must(lchown(path.c_str(), (uid_t)-1, gid) == 0, path);
}

namespace {

std::string system_file(const char* path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	std::string t = text.str();
	if (!t.empty() && t.back() != '\n')
		t += '\n';
	return t;
}

// The user's account name, as the member lists name it.
std::string user_name(uid_t uid)
{
	const struct passwd* pw = getpwuid(uid);
	return pw && pw->pw_name ? pw->pw_name : "nobody";
}

} // namespace

std::string as_user_with_groups(uid_t as, const std::function<std::string()>& fn)
{
	TempDir files("groups");
	const std::string group = files.path() + "group", passwd = files.path() + "passwd";
	const std::string me = user_name(as);
	// zprimary has an empty member list: zmate belongs to it only through the group field of its
	// passwd line.
	must(write_file(group, system_file("/etc/group") + "zshared:x:" + std::to_string(k_shared_group) + ":" + me +
	                           ",zmate\nzown:x:" + std::to_string(k_own_group) + ":" + me + "\nzprimary:x:" +
	                           std::to_string(k_primary_group) + ":\n"),
	     group);
	must(write_file(passwd, system_file("/etc/passwd") + "zmate:x:65529:" + std::to_string(k_primary_group) +
	                            "::/nonexistent:/usr/sbin/nologin\n"),
	     passwd);
	int out[2];
	if (pipe2(out, O_CLOEXEC) != 0)
		return "no pipe";
	fflush(nullptr);
	pid_t pid = fork_tied();
	if (pid == 0) {
		close(out[0]);
		std::string told;
		// Mounts need root, so they precede as_user, whose child inherits this namespace. Making
		// "/" private first keeps the two bind mounts from spreading to the system's own /etc. A
		// failure here travels as ordinary text with exit status 0, so the caller sees the reason.
		if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
		    mount(group.c_str(), "/etc/group", nullptr, MS_BIND, nullptr) != 0 ||
		    mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0)
			told = std::string("no namespace: ") + strerror(errno);
		else
			told = as_user(as, fn);
		_exit(write(out[1], told.data(), told.size()) == (ssize_t)told.size() ? 0 : 1);
	}
	close(out[1]);
	ChildGuard child(pid);
	std::string told;
	char buf[4096];
	for (ssize_t got; (got = read(out[0], buf, sizeof buf)) > 0;)
		told.append(buf, (size_t)got);
	close(out[0]);
	if (pid < 0 || child.wait() != 0)
		return "the child failed";
	return told;
}

} // namespace link_layout
