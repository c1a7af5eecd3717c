// Machine facts for the log header.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdio.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>

#include "platform/sysinfo.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

struct release_case {
	const char* text;
	int major, minor, patch;
};

TEST(KernelRelease, TakesTheFirstThreeNumbers)
{
	const release_case cases[] = {
		{"6.1.0-18-amd64", 6, 1, 0},
		{"5.15.153.1-microsoft-standard-WSL2", 5, 15, 153},
		{"6.8-rc1", 6, 8, -1},
		{"4", 4, -1, -1},
		{"", -1, -1, -1},
		{"linux", -1, -1, -1},
	};
	for (const release_case& c : cases) {
		int a, b, d;
		PLT_parse_release(c.text, &a, &b, &d);
		EXPECT_EQ(a, c.major) << c.text;
		EXPECT_EQ(b, c.minor) << c.text;
		EXPECT_EQ(d, c.patch) << c.text;
	}
}

TEST(KernelRelease, ThisMachineHasAllThree)
{
	int a, b, d;
	PLT_os_version(&a, &b, &d);
	EXPECT_GE(a, 3);
	EXPECT_GE(b, 0);
	EXPECT_GE(d, 0);
}

TEST(Processor, X86ReportsTheFamilyCode)
{
	uint32_t code = 0;
	ASSERT_TRUE(PLT_cpu_type(&code));
#if defined(__x86_64__) || defined(__i386__)
	EXPECT_EQ(code, uint32_t('i') << 24 | uint32_t('x') << 16 | uint32_t('x') << 8 | 'x');
#endif
	EXPECT_GE(PLT_cpu_count(), 1);
}

TEST(Memory, IsReportedInMegabytes)
{
	long mb = PLT_ram_mb();
	EXPECT_GT(mb, 256);
	EXPECT_LT(mb, 64L * 1024 * 1024);
	EXPECT_EQ(PLT_bus_mhz(), -1);
}

TEST(UsableCpus, AQuotaAllowsItsCpusRoundedUp)
{
	const struct {
		const char* text;
		int cpus;
	} rows[] = {
	    {"200000 100000", 2},  // v2's cpu.max
	    {"150000 100000", 2},  // part of a CPU is a CPU
	    {"50000 100000", 1},
	    {"1 100000", 1},
	    {"max 100000", 0},     // none set
	    {"-1 100000", 0},      // v1's none
	    {"300000 100000\n", 3},
	    {"300000000000000 100000", INT_MAX}, // more CPUs than an int counts
	    {"100000 0", 0},
	    {"100000", 0},
	    {" ", 0},              // v1 files that are not there
	    {"", 0},
	};
	for (const auto& row : rows)
		EXPECT_EQ(PLT_quota_cpus(row.text), row.cpus) << row.text;
}

TEST(UsableCpus, TheCgroupIsTakenFromItsHierarchysLine)
{
	const std::string v1 = "9:name=systemd:/\n4:memory:/m/x\n2:cpu,cpuacct:/c/y\n1:cpuset:/\n0::/u/z\n";
	const struct {
		const char* text;
		const char* controller;
		const char* path;
	} rows[] = {
	    {"0::/user.slice/app.scope\n", "", "/user.slice/app.scope"},
	    {"0::/\n", "", "/"},
	    {"0::/user.slice\n", "cpu", ""},  // v2 alone: no v1 cpu hierarchy
	    {v1.c_str(), "", "/u/z"},
	    {v1.c_str(), "cpu", "/c/y"},
	    {v1.c_str(), "cpuacct", "/c/y"},
	    {v1.c_str(), "cpuset", "/"},       // not taken for "cpu"
	    {"3:cpuset:/s\n1:cpu:/c\n", "cpu", "/c"},
	    {"1:cpu:/c\n", "", ""},           // v1 alone: no v2 line
	    {"", "", ""},
	};
	for (const auto& row : rows)
		EXPECT_EQ(PLT_cgroup_of(row.text, row.controller), row.path) << row.text << " / " << row.controller;
}

// Fake cgroup files (path=text, separated by ';') written below root.
static void write_tree(const TempDir& root, const std::string& files)
{
	for (size_t at = 0; at < files.size();) {
		size_t end = std::min(files.find(';', at), files.size()), eq = files.find('=', at);
		root.write(files.substr(at, eq - at), files.substr(eq + 1, end - eq - 1) + "\n");
		at = end + 1;
	}
}

// A quota may be set on the cgroup or on any above it; a container may show
// its own cgroup as the mount's root.
TEST(UsableCpus, TheTightestQuotaOnTheWayUpCounts)
{
	const struct {
		const char* files; // path=text, separated by ';'
		const char* path;
		bool v2;
		int cpus;
	} rows[] = {
	    {"a/b/cpu.max=max 100000;a/cpu.max=300000 100000", "/a/b", true, 3},
	    {"a/b/cpu.max=150000 100000;a/cpu.max=300000 100000", "/a/b/", true, 2},
	    {"cpu.max=100000 100000", "/docker/abc", true, 1}, // only the root is there
	    {"a/b/cpu.max=max 100000", "/a/b", true, 0},
	    {"a/cpu.cfs_quota_us=400000;a/cpu.cfs_period_us=100000", "/a/b", false, 4},
	    {"cpu.cfs_quota_us=-1;cpu.cfs_period_us=100000", "/", false, 0},
	    {"", "/", true, 0},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.files);
		TempDir tree("cgroup");
		write_tree(tree, row.files);
		std::string mount = tree.path();
		mount.pop_back();
		EXPECT_EQ(PLT_cgroup_quota_cpus(mount, row.path, row.v2), row.cpus);
	}
}

// The v2 hierarchy at /sys/fs/cgroup holds cpu.max, the v1 cpu hierarchy at
// /sys/fs/cgroup/cpu the cfs files: each is read in its own format, and a
// file of the other's format there counts for nothing. Seen for real in a
// child with a private mount namespace, where /proc/self/cgroup and
// /sys/fs/cgroup are the test's, under a mask of 2 CPUs.
TEST(UsableCpus, EachHierarchyIsReadInItsOwnFormat)
{
	cpu_set_t mine;
	ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
	if (CPU_COUNT(&mine) < 2) GTEST_SKIP() << "a mask of 2 CPUs takes 2";
	const std::string v1_one = "cpu/c/cpu.cfs_quota_us=100000;cpu/c/cpu.cfs_period_us=100000";
	const std::string v2_none = "u/cpu.max=max 100000";
	const struct {
		const char* what;
		const char* proc_cgroup;
		std::string files;
		int cpus;
	} rows[] = {
	    {"a v1 quota of one CPU", "2:cpu,cpuacct:/c\n0::/u\n", v1_one + ";" + v2_none, 1},
	    {"a v1 quota of one CPU, no v2 line", "2:cpu,cpuacct:/c\n", v1_one, 1},
	    {"a v2 quota of one CPU", "2:cpu,cpuacct:/c\n0::/u\n", "u/cpu.max=100000 100000;cpu/c/cpu.cfs_quota_us=-1", 1},
	    {"v2's file in the v1 folder", "2:cpu,cpuacct:/c\n0::/u\n", "cpu/c/cpu.max=100000 100000;" + v2_none, 2},
	    {"v1's files in the v2 folder", "0::/u\n", "u/cpu.cfs_quota_us=100000;u/cpu.cfs_period_us=100000", 2},
	    {"no quota", "2:cpu,cpuacct:/c\n0::/u\n", "cpu/c/cpu.cfs_quota_us=-1;" + v2_none, 2},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.what);
		TempDir tree("cgroup"), proc("proc_cgroup");
		write_tree(tree, row.files);
		proc.write("cgroup", row.proc_cgroup);
		const std::string out = proc.path() + "out";
		int status = run_in_child("", [&] {
			// Nothing mounted here reaches the rest of the machine.
			if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
			    mount(tree.path().c_str(), "/sys/fs/cgroup", nullptr, MS_BIND, nullptr) != 0 ||
			    mount((proc.path() + "cgroup").c_str(), "/proc/self/cgroup", nullptr, MS_BIND, nullptr) != 0) {
				perror("mount");
				_exit(77);
			}
			cpu_set_t two;
			CPU_ZERO(&two);
			for (int cpu = 0, taken = 0; taken < 2; ++cpu)
				if (CPU_ISSET(cpu, &mine)) CPU_SET(cpu, &two), ++taken;
			if (sched_setaffinity(0, sizeof two, &two) != 0) _exit(2);
			_exit(10 + PLT_usable_cpu_count());
		}, out);
		if (status == 77) GTEST_SKIP() << "no private mount here (root only): " << read_file_text(out);
		EXPECT_EQ(status, 10 + row.cpus) << "10 + the count";
	}
}

// Under an affinity mask of k CPUs the process may use k (or fewer, when a
// quota allows fewer), not every CPU online.
TEST(UsableCpus, TheAffinityMaskBoundsTheCount)
{
	cpu_set_t mine;
	ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
	int before = PLT_usable_cpu_count();
	EXPECT_LE(before, CPU_COUNT(&mine));
	EXPECT_GE(before, 1);
	for (int k : {1, 2, 3}) {
		if (k > CPU_COUNT(&mine)) break;
		int status = run_in_child("", [&] {
			cpu_set_t some;
			CPU_ZERO(&some);
			for (int cpu = 0, taken = 0; taken < k; ++cpu)
				if (CPU_ISSET(cpu, &mine)) CPU_SET(cpu, &some), ++taken;
			if (sched_setaffinity(0, sizeof some, &some) != 0) _exit(2);
			_exit(PLT_usable_cpu_count() == std::min(k, before) ? 0 : 10 + PLT_usable_cpu_count());
		});
		EXPECT_EQ(status, 0) << k << " CPUs; 10 + n: it counted n";
	}
}
