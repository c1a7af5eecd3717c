// Facts about the machine for the log header.
#include "platform/sysinfo.h"

#include <sched.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

// Asks the system about the machine through uname, sysconf, the affinity mask and files under
// /proc and /sys, and keeps nothing between calls. The longest path is the usable CPU count: it
// starts from the affinity mask, looks up the process's cgroup in the v2 and v1 hierarchies,
// climbs from there to the mount's root reading quotas, and lets the tightest one lower the count.
// The text parsing sits in functions of its own that take plain strings.
void PLT_parse_release(const char* release, int* major, int* minor, int* patch)
{
	int* out[3] = {major, minor, patch};
	for (int* o : out) *o = -1;
	const char* p = release;
	for (int i = 0; i < 3; ++i) {
		if (!p || *p < '0' || *p > '9') return;
		char* end = nullptr;
		*out[i] = int(strtol(p, &end, 10));
		// Only a dot leads on to another number: "6.1-rc2" stops at the dash and gives 6, 1, -1.
		p = (*end == '.') ? end + 1 : nullptr;
	}
}

void PLT_os_version(int* major, int* minor, int* patch)
{
	struct utsname u;
	if (uname(&u) != 0) {
		*major = *minor = *patch = -1;
		return;
	}
	PLT_parse_release(u.release, major, minor, patch);
}

bool PLT_cpu_type(uint32_t* code)
{
	struct utsname u;
	if (uname(&u) != 0 || !u.machine[0]) return false;
	const char* m = u.machine;
	// i386 to i686 all match, as the second character is not looked at; "ia64" does not, its third
	// being a 6.
	if (!strcmp(m, "x86_64") || (m[0] == 'i' && m[2] == '8' && m[3] == '6')) {
		*code = ('i' << 24) | ('x' << 16) | ('x' << 8) | 'x';
		return true;
	}
	uint32_t c = 0;
	for (int i = 0; i < 4; ++i) c = (c << 8) | (unsigned char)(m[i] ? m[i] : ' ');
	*code = c;
	return true;
}

int PLT_cpu_mhz()
{
	// A small read: the kernel writes out as many processors as the read
	// asks for, and the first one's line is all we need (at every start).
	std::ifstream in;
	char buffer[1024];
	// Set before the open, since the library may ignore a buffer given to a file already open.
	in.rdbuf()->pubsetbuf(buffer, sizeof buffer);
	in.open("/proc/cpuinfo");
	std::string line;
	while (std::getline(in, line)) {
		if (line.compare(0, 7, "cpu MHz") != 0) continue;
		size_t colon = line.find(':');
		if (colon == std::string::npos) return -1;
		return int(atof(line.c_str() + colon + 1) + 0.5);
	}
	return -1;
}

int PLT_bus_mhz()
{
	return -1;
}

long PLT_ram_mb()
{
	long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
	if (pages <= 0 || size <= 0) return -1;
	return long((long long)pages * size / (1024 * 1024));
}

int PLT_cpu_count()
{
	long n = sysconf(_SC_NPROCESSORS_ONLN);
	return n > 0 ? int(n) : 1;
}

// The CPUs of the affinity mask; the online count when it cannot be read.
static int affinity_cpus()
{
	for (int cpus = 1024; cpus <= (1 << 16); cpus *= 2) { // a mask too small fails with EINVAL
		cpu_set_t* set = CPU_ALLOC(cpus);
		if (!set) break;
		size_t size = CPU_ALLOC_SIZE(cpus);
		int r = sched_getaffinity(0, size, set);
		// errno is saved before CPU_FREE, which could change it, because EINVAL decides whether a
		// larger mask is tried.
		int err = errno, n = r == 0 ? CPU_COUNT_S(size, set) : 0;
		CPU_FREE(set);
		if (r == 0) return n > 0 ? n : PLT_cpu_count();
		if (err != EINVAL) break;
	}
	return PLT_cpu_count();
}

int PLT_quota_cpus(const std::string& quota_period)
{
	std::istringstream in(quota_period);
	long long quota = 0, period = 0;
	if (!(in >> quota >> period) || quota <= 0 || period <= 0) return 0;
	// Rounds up: "150000 100000" gives (150000 + 99999) / 100000 = 2, and half a CPU still counts
	// as 1.
	long long n = (quota + period - 1) / period;
	return n > INT_MAX ? INT_MAX : int(n);
}

std::string PLT_cgroup_of(const std::string& proc_cgroup, const std::string& controller)
{
	std::istringstream in(proc_cgroup);
	for (std::string line; std::getline(in, line);) {
		size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
		if (b == std::string::npos) continue;
		std::string list = line.substr(a + 1, b - a - 1), path = line.substr(b + 1);
		bool v2_line = line.compare(0, a, "0") == 0 && list.empty();
		// The commas on both ends make whole names match: "cpu" is found in ",cpu,cpuacct," but
		// not in ",cpuset,".
		if (controller.empty() ? v2_line : ("," + list + ",").find("," + controller + ",") != std::string::npos)
			return path;
	}
	return "";
}

static std::string first_line(const std::string& path)
{
	std::ifstream in(path);
	std::string line;
	std::getline(in, line);
	return line;
}

// Reads the quota at path, then cuts off one folder at a time: "/a/b", "/a", then "" for the mount
// itself. A missing file reads as an empty line, which counts as no quota, so the climb goes on.
int PLT_cgroup_quota_cpus(const std::string& mount, const std::string& path, bool v2)
{
	std::string at = path;
	while (!at.empty() && at.back() == '/') at.pop_back();
	int tightest = 0;
	for (;;) {
		std::string dir = mount + at + "/";
		int n = PLT_quota_cpus(v2 ? first_line(dir + "cpu.max")
		                          : first_line(dir + "cpu.cfs_quota_us") + " " + first_line(dir + "cpu.cfs_period_us"));
		if (n > 0 && (tightest == 0 || n < tightest)) tightest = n;
		// A container may show its own cgroup as the mount's root: the
		// folders above are looked at too.
		if (at.empty()) return tightest;
		size_t cut = at.rfind('/');
		at.erase(cut == std::string::npos ? 0 : cut);
	}
}

int PLT_usable_cpu_count()
{
	int n = affinity_cpus();
	std::ifstream in("/proc/self/cgroup");
	std::stringstream text;
	text << in.rdbuf();
	const struct {
		const char* mount;
		const char* controller;
		bool v2;
	} hierarchies[] = {{"/sys/fs/cgroup", "", true}, {"/sys/fs/cgroup/cpu", "cpu", false}};
	for (const auto& h : hierarchies) {
		std::string path = PLT_cgroup_of(text.str(), h.controller);
		int quota = path.empty() ? 0 : PLT_cgroup_quota_cpus(h.mount, path, h.v2);
		// Quotas only lower the count: with 8 CPUs in the mask, a quota of 2 gives 2 and a quota
		// of 16 leaves 8.
		if (quota > 0 && quota < n) n = quota;
	}
	return n;
}

double PLT_process_cpu_seconds()
{
	timespec t{};
	if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0;
	return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
