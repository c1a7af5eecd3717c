// Facts about the machine for the log header: kernel release, processor,
// memory.  Each query answers -1 (or false) when the system cannot tell.
#ifndef PLATFORM_SYSINFO_H
#define PLATFORM_SYSINFO_H

#include <cstdint>
#include <string>

// The kernel's first three release numbers ("6.1.0-18-amd64" gives 6, 1, 0);
// a number that cannot be read is -1.
void PLT_os_version(int* major, int* minor, int* patch);
// Same from a release text; exposed for tests.
void PLT_parse_release(const char* release, int* major, int* minor, int* patch);

// The processor type as a four-character code (first character in the most
// significant byte): 'ixxx' for the x86 family, else the first four
// characters of the machine name.  false when it cannot be told.
bool PLT_cpu_type(uint32_t* code);
// Processor clock in MHz from /proc/cpuinfo, -1 when not given.
int PLT_cpu_mhz();
// Front-side bus clock in MHz; Linux does not report it: -1.
int PLT_bus_mhz();
// Physical memory in MB, -1 when unknown.
long PLT_ram_mb();
// Processors online, at least 1.
int PLT_cpu_count();
// Processors this process may use: those of its affinity mask, fewer when
// its cgroup's CPU quota allows less; at least 1.
int PLT_usable_cpu_count();
// The CPUs a quota allows, from "quota period" as cgroup v2's cpu.max holds
// it (v1's cpu.cfs_quota_us and cpu.cfs_period_us joined by a space read the
// same): rounded up, at least 1; 0 when there is no quota ("max", -1) or the
// text is no quota. Exposed for tests.
int PLT_quota_cpus(const std::string& quota_period);
// The process's cgroup in /proc/self/cgroup text: with controller empty the
// v2 one ("0::/a/b" gives "/a/b"), else that of the v1 hierarchy whose
// controllers include it; "" when there is none. Exposed for tests.
std::string PLT_cgroup_of(const std::string& proc_cgroup, const std::string& controller);
// The tightest quota (as PLT_quota_cpus) set on the cgroup at path or any
// above it, in the hierarchy mounted at mount: 0 when none. Exposed for tests.
int PLT_cgroup_quota_cpus(const std::string& mount, const std::string& path, bool v2);
// Processor time this process has used so far, all its threads, in seconds.
double PLT_process_cpu_seconds();

#endif
