// The release builder itself, held at a known point for the rows that must
// act while it works: packing the file named by ZNT_HOLD_FILE (in any
// folder of the master), it takes the file's first piece, writes the file
// "held" in its working folder and waits before the next piece until the
// file "go" is there or the build is stopped (a quit key, a quit signal).
// After a stop one more piece may be read, as the stop is asked between
// pieces; any further read waits for "go" for good: a builder that does
// not stop between pieces hangs, which the row tells.
// With ZNT_HOLD_OPEN=name it holds, the same way, at the first opening of
// the file of that name (in any folder) while it packs: the other threads
// pack every other file meanwhile. With ZNT_HOLD_BEGIN set, the
// first file it packs waits at its opening until the file "begin" is there:
// a row lets its window come up first.
#include "Files/io_utils.h"
#include "platform/fs.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

int zenthra_builder_main(int argc, const char** argv);

namespace {

std::string g_name, g_open_name, g_held, g_go, g_begin;
std::atomic<int> g_fd{-1};
std::atomic<int> g_reads{0}, g_after_stop{0};
std::atomic<int> g_opened{0};
std::atomic<bool> g_open_held{false};

bool named(const std::string& name, const char* path)
{
	const char* slash = strrchr(path, '/');
	return !name.empty() && name == (slash ? slash + 1 : path);
}

bool there(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

void nap()
{
	struct timespec ts = {0, 10 * 1000 * 1000};
	nanosleep(&ts, nullptr);
}

void say_held()
{
	int said = open(g_held.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
	if (said >= 0)
		close(said);
}

// While packing (the stop hook is set only then) a file to pack is opened:
// the first waits for "begin", the first of g_open_name for "go".
void before_open(const char* path, int flags)
{
	if (g_stop_file_work.load() == nullptr || (flags & O_ACCMODE) != O_RDONLY || (flags & O_DIRECTORY))
		return;
	const int n = g_opened++;
	if (n == 0 && !g_begin.empty())
		while (!there(g_begin) && !file_work_stopped())
			nap();
	if (named(g_open_name, path) && !g_open_held.exchange(true)) {
		say_held();
		while (!there(g_go) && !file_work_stopped())
			nap();
	}
}

int remember(int fd, const char* path)
{
	if (fd >= 0 && named(g_name, path) && g_stop_file_work.load() != nullptr)
		g_fd = fd;
	return fd;
}

int open_held(const char* path, int flags, mode_t mode)
{
	before_open(path, flags);
	return remember(zfs_system.open(path, flags, mode), path);
}

int openat_held(int dir, const char* name, int flags, mode_t mode)
{
	before_open(name, flags);
	return remember(zfs_system.openat(dir, name, flags, mode), name);
}

ssize_t read_held(int fd, void* buf, size_t n)
{
	if (fd == g_fd.load() && g_reads++ > 0) {
		if (g_reads.load() == 2)
			say_held();
		bool stopped = false;
		while (!there(g_go) && !(stopped = file_work_stopped()))
			nap();
		if (stopped && g_after_stop++ > 0)
			while (!there(g_go))
				nap();
	}
	return zfs_system.read(fd, buf, n);
}

int close_held(int fd)
{
	int expected = fd;
	g_fd.compare_exchange_strong(expected, -1);
	return zfs_system.close(fd);
}

} // namespace

int main(int argc, const char** argv)
{
	const char* name = getenv("ZNT_HOLD_FILE");
	const char* open_name = getenv("ZNT_HOLD_OPEN");
	const char* begin = getenv("ZNT_HOLD_BEGIN");
	char cwd[4096];
	if (((name && *name) || (open_name && *open_name)) && getcwd(cwd, sizeof cwd)) {
		g_name = name ? name : "";
		g_open_name = open_name ? open_name : "";
		g_held = std::string(cwd) + "/held";
		g_go = std::string(cwd) + "/go";
		if (begin && *begin)
			g_begin = std::string(cwd) + "/begin";
		zfs.open = open_held;
		zfs.openat = openat_held;
		zfs.read = read_held;
		zfs.close = close_held;
	}
	return zenthra_builder_main(argc, argv);
}
