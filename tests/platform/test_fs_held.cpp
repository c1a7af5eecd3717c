// The held folder's ways to what is below it: a climb out by "..", a link at
// the last name of a write, and the walk taken by itself where the kernel
// refuses openat2.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/fs.h"
#include "support/file_checks.h"
#include "support/file_text.h"
#include "support/forked.h"
#include "support/temp_dir.h"

namespace {

// What a call did, as text: "0", or the name of its errno.
std::string outcome(int r, int err)
{
	if (r >= 0)
		return "0";
	const char* name = strerrorname_np(err);
	return name ? name : std::to_string(err);
}

// What the held folder holds below top before each row: tree/a/f.txt, old.txt.
void lay_out(const std::string& top)
{
	std::filesystem::create_directories(top + "tree/a");
	for (const char* f : {"old.txt", "tree/a/f.txt"})
		write_file(top + f, f);
}

bool hold(const std::string& top)
{
	return zfs_hold_folder(top, open(top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// The folder held, one way or the other, for as long as the object lives:
// every way out lets it go and puts openat2 back for the next test.
class HeldForRow {
public:
	HeldForRow(const std::string& top, bool walk)
	{
		zfs_walk_without_openat2(walk);
		held_ = hold(top);
	}
	~HeldForRow() { let_go(); }
	HeldForRow(const HeldForRow&) = delete;
	HeldForRow& operator=(const HeldForRow&) = delete;
	bool held() const { return held_; }
	void let_go()
	{
		zfs_release_folder();
		zfs_walk_without_openat2(false);
	}

private:
	bool held_;
};

} // namespace

// A change by a path that climbs out of the held folder through ".." is
// refused with EXDEV, whichever way the kernel offers to reach its folder,
// and whether the climb is on the way or is the last name: nothing beside
// the held folder is made, changed or removed.
TEST(HeldFolder, NoChangeClimbsOutOfItByDotDot)
{
	const struct {
		const char* what;
		std::function<int(const std::string& t)> call; // t: the held folder's path, '/' after
	} rows[] = {
	    {"mkdir", [](const std::string& t) { return zfs.mkdir((t + "tree/../../escaped").c_str(), 0755); }},
	    {"mkdirat", [](const std::string& t) { return zfs.mkdirat(AT_FDCWD, (t + "tree/a/../../../escaped").c_str(), 0755); }},
	    {"open to create", [](const std::string& t) { return zfs.open((t + "tree/a/../../../escaped.txt").c_str(), O_WRONLY | O_CREAT, 0644); }},
	    {"openat to create", [](const std::string& t) { return zfs.openat(AT_FDCWD, (t + "tree/a/../../../escaped.txt").c_str(), O_RDWR | O_CREAT, 0644); }},
	    {"open to write beside", [](const std::string& t) { return zfs.open((t + "../beside.txt").c_str(), O_WRONLY | O_TRUNC, 0); }},
	    {"symlink", [](const std::string& t) { return zfs.symlink("x", (t + "tree/../../escaped").c_str()); }},
	    {"rename out", [](const std::string& t) { return zfs.rename((t + "old.txt").c_str(), (t + "tree/../../escaped.txt").c_str()); }},
	    {"rename in", [](const std::string& t) { return zfs.rename((t + "tree/../../beside.txt").c_str(), (t + "taken.txt").c_str()); }},
	    {"renameat out", [](const std::string& t) { return zfs.renameat(AT_FDCWD, (t + "old.txt").c_str(), AT_FDCWD, (t + "../escaped.txt").c_str()); }},
	    {"unlink", [](const std::string& t) { return zfs.unlink((t + "tree/../../beside.txt").c_str()); }},
	    {"unlinkat", [](const std::string& t) { return zfs.unlinkat(AT_FDCWD, (t + "../beside.txt").c_str(), 0); }},
	    {"rmdir", [](const std::string& t) { return zfs.rmdir((t + "tree/a/../../../empty").c_str()); }},
	    {"chmod of the folder above", [](const std::string& t) { return zfs.chmod((t + "..").c_str(), 0700); }},
	    {"chmod of the folder above, climbed to", [](const std::string& t) { return zfs.chmod((t + "tree/../..").c_str(), 0700); }},
	    {"lsetxattr of the folder above", [](const std::string& t) { return zfs.lsetxattr((t + "tree/../../").c_str(), "user.a", "b", 1, 0); }},
	    {"the folder above removed as a tree", [](const std::string& t) {
		     int r = zfs_remove_tree((t + "tree/../..").c_str(), nullptr);
		     errno = r;
		     return r == 0 ? 0 : -1;
	     }},
	    {"a folder beside removed as a tree", [](const std::string& t) {
		     int r = zfs_remove_tree((t + "../empty").c_str(), nullptr);
		     errno = r;
		     return r == 0 ? 0 : -1;
	     }},
	};
	for (bool walk : {false, true}) {
		// box holds the held folder and what is beside it; a climb of one
		// level too many lands in box, never above it.
		TempDir tmp("held");
		const std::string box = tmp.path() + "box/", top = box + "Zenthra/";
		lay_out(top);
		ASSERT_EQ(mkdir((box + "empty").c_str(), 0755), 0);
		ASSERT_TRUE(write_file(box + "beside.txt", "the user's"));
		const std::string laid = tree_of(tmp.path());
		HeldForRow held(top, walk);
		ASSERT_TRUE(held.held());
		for (const auto& r : rows) {
			errno = 0;
			int got = r.call(top);
			int err = errno;
			if (got > 0 && std::string(r.what).rfind("open", 0) == 0)
				close(got);
			EXPECT_EQ(outcome(got, err), "EXDEV") << r.what << (walk ? ", walked" : ", openat2");
		}
		held.let_go();
		EXPECT_EQ(tree_of(tmp.path()), laid) << (walk ? "walked" : "openat2");
		EXPECT_EQ(read_file_text(box + "beside.txt"), "the user's");
		struct stat st;
		ASSERT_EQ(stat(box.c_str(), &st), 0);
		EXPECT_EQ(st.st_mode & 0777, 0755u) << (walk ? "walked" : "openat2");
		EXPECT_LT(lgetxattr(box.c_str(), "user.a", nullptr, 0), 0);
	}
}

// A write below the held folder never follows a link at its last name,
// whatever mix of flags asks for it, by open or by openat, at the held
// folder's top or deeper, to a file outside or to a name outside that is
// not there yet: ELOOP, and the file outside stays as it was. A read
// follows it as ever.
TEST(HeldFolder, NoWriteOpenFollowsALinkAtItsLastName)
{
	const struct {
		const char* flags_said;
		int flags;
		const char* result;
	} rows[] = {
	    {"O_WRONLY", O_WRONLY, "ELOOP"},
	    {"O_RDWR", O_RDWR, "ELOOP"},
	    {"O_WRONLY|O_TRUNC", O_WRONLY | O_TRUNC, "ELOOP"},
	    {"O_RDWR|O_TRUNC", O_RDWR | O_TRUNC, "ELOOP"},
	    {"O_RDONLY|O_TRUNC", O_RDONLY | O_TRUNC, "ELOOP"},
	    {"O_WRONLY|O_CREAT", O_WRONLY | O_CREAT, "ELOOP"},
	    {"O_RDWR|O_CREAT", O_RDWR | O_CREAT, "ELOOP"},
	    {"O_RDONLY|O_CREAT", O_RDONLY | O_CREAT, "ELOOP"},
	    {"O_WRONLY|O_CREAT|O_TRUNC", O_WRONLY | O_CREAT | O_TRUNC, "ELOOP"},
	    {"O_WRONLY|O_APPEND", O_WRONLY | O_APPEND, "ELOOP"},
	    {"O_RDWR|O_APPEND|O_CREAT", O_RDWR | O_APPEND | O_CREAT, "ELOOP"},
	    {"O_RDONLY", O_RDONLY, "0"},
	};
	const struct {
		const char* link;   // below the held folder
		const char* target; // below the temporary folder
		const char* read;   // "0": a read follows it to the file there
	} links[] = {
	    {"lk", "outside.txt", "0"},
	    {"tree/a/lk", "outside.txt", "0"},
	    {"new", "not-there.txt", "ENOENT"},
	    {"tree/a/new", "not-there.txt", "ENOENT"},
	};
	for (bool walk : {false, true}) {
		TempDir tmp("held");
		const std::string top = tmp.path() + "Zenthra/";
		lay_out(top);
		ASSERT_TRUE(write_file(tmp.path() + "outside.txt", "the user's"));
		for (const auto& l : links)
			ASSERT_EQ(symlink((tmp.path() + l.target).c_str(), (top + l.link).c_str()), 0);
		HeldForRow held(top, walk);
		ASSERT_TRUE(held.held());
		for (const auto& l : links)
			for (const auto& r : rows)
				for (bool at : {false, true}) {
					const std::string path = top + l.link;
					const int flags = r.flags | O_CLOEXEC;
					errno = 0;
					int fd = at ? zfs.openat(AT_FDCWD, path.c_str(), flags, 0644) : zfs.open(path.c_str(), flags, 0644);
					int err = errno;
					if (fd >= 0)
						close(fd);
					EXPECT_EQ(outcome(fd, err), r.flags == O_RDONLY ? l.read : r.result)
					    << (at ? "openat " : "open ") << r.flags_said << " on " << l.link
					    << (walk ? ", walked" : ", openat2");
				}
		held.let_go();
		EXPECT_EQ(read_file_text(tmp.path() + "outside.txt"), "the user's");
		EXPECT_FALSE(entry_exists(tmp.path() + "not-there.txt"));
	}
}

namespace {

#if defined(__x86_64__)
const __u32 k_audit_arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
const __u32 k_audit_arch = AUDIT_ARCH_AARCH64;
#else
const __u32 k_audit_arch = 0;
#endif

// From here on this process's openat2 fails with err, as under an older
// kernel (ENOSYS) or a container's seccomp policy (EPERM, or E2BIG for a
// size it does not know); every other call goes as ever. false when the
// filter could not be set.
bool refuse_openat2(int err)
{
	struct sock_filter code[] = {
	    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, k_audit_arch, 1, 0),
	    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
	    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
	    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
	    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ((__u32)err & SECCOMP_RET_DATA)),
	    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
	};
	struct sock_fprog prog = {(unsigned short)(sizeof code / sizeof code[0]), code};
	return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

// What openat2 itself answers now.
std::string openat2_outcome()
{
	struct open_how how = {};
	how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
	how.resolve = RESOLVE_BENEATH;
	long fd = syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how);
	int err = errno;
	if (fd >= 0)
		close((int)fd);
	return outcome((int)fd, err);
}

// In a child with openat2 refused with err: the held folder top takes its
// changes, and refuses those through the link L or climbing out of it. The
// outcomes as text, one a line.
std::string changes_without_openat2(const std::string& top, int err)
{
	int out[2];
	if (pipe2(out, O_CLOEXEC) != 0)
		return "no pipe";
	ChildGuard child(fork_tied());
	if (child.pid() == 0) {
		close(out[0]);
		std::string said;
		if (!refuse_openat2(err)) {
			said = "no filter\n";
		} else {
			said += "openat2: " + openat2_outcome() + "\n";
			if (!hold(top))
				said += "not held\n";
			const struct {
				const char* what;
				std::function<int()> call;
			} calls[] = {
			    {"mkdir tree/a/new", [&] { return zfs.mkdir((top + "tree/a/new").c_str(), 0755); }},
			    {"create tree/a/new/f.txt", [&] { return zfs.open((top + "tree/a/new/f.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644); }},
			    {"rename tree/a/f.txt", [&] { return zfs.rename((top + "tree/a/f.txt").c_str(), (top + "tree/g.txt").c_str()); }},
			    {"mkdir L/new", [&] { return zfs.mkdir((top + "L/new").c_str(), 0755); }},
			    {"write L/notes.txt", [&] { return zfs.open((top + "L/notes.txt").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC, 0); }},
			    {"unlink L/notes.txt", [&] { return zfs.unlink((top + "L/notes.txt").c_str()); }},
			    {"mkdir tree/../../escaped", [&] { return zfs.mkdir((top + "tree/../../escaped").c_str(), 0755); }},
			};
			for (const auto& c : calls) {
				errno = 0;
				int r = c.call();
				said += std::string(c.what) + ": " + outcome(r, errno) + "\n";
			}
		}
		ssize_t w = write(out[1], said.data(), said.size());
		_exit(w == (ssize_t)said.size() ? 0 : 1);
	}
	close(out[1]);
	std::string got;
	char buf[512];
	ssize_t n;
	while ((n = read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
		if (n > 0)
			got.append(buf, (size_t)n);
	close(out[0]);
	const int status = child.wait();
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
		got += "child ended with status " + std::to_string(status) + "\n";
	return got;
}

} // namespace

// Where the kernel has no openat2, or a seccomp policy refuses it, the held
// folder is reached by the walk without being told: a folder and a file are
// made below it, a change through a link there is refused (ELOOP), a climb
// out of it too (EXDEV), and nothing outside changes.
TEST(HeldFolder, TakesTheWalkWhereOpenat2IsRefused)
{
	if (k_audit_arch == 0)
		GTEST_SKIP() << "no seccomp filter written for this architecture";
	const struct {
		int err;
		const char* said;
	} cases[] = {{ENOSYS, "ENOSYS"}, {EPERM, "EPERM"}, {E2BIG, "E2BIG"}};
	for (const auto& c : cases) {
		TempDir tmp("held");
		const std::string top = tmp.path() + "Zenthra/";
		lay_out(top);
		std::filesystem::create_directories(tmp.path() + "outside");
		ASSERT_TRUE(write_file(tmp.path() + "outside/notes.txt", "the user's"));
		ASSERT_EQ(symlink("../outside", (top + "L").c_str()), 0);
		zfs_walk_without_openat2(false);
		EXPECT_EQ(changes_without_openat2(top, c.err), std::string("openat2: ") + c.said + "\n" +
		                                                   "mkdir tree/a/new: 0\n"
		                                                   "create tree/a/new/f.txt: 0\n"
		                                                   "rename tree/a/f.txt: 0\n"
		                                                   "mkdir L/new: ELOOP\n"
		                                                   "write L/notes.txt: ELOOP\n"
		                                                   "unlink L/notes.txt: ELOOP\n"
		                                                   "mkdir tree/../../escaped: EXDEV\n")
		    << c.said;
		EXPECT_EQ(tree_of(top), "./L\n./old.txt\n./tree\n./tree/a\n./tree/a/new\n./tree/a/new/f.txt\n./tree/g.txt\n")
		    << c.said;
		EXPECT_EQ(tree_of(tmp.path() + "outside/"), "./notes.txt\n") << c.said;
		EXPECT_EQ(read_file_text(tmp.path() + "outside/notes.txt"), "the user's") << c.said;
		EXPECT_FALSE(entry_exists(tmp.path() + "escaped")) << c.said;
	}
}
