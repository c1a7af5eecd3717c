// Facts about the machine for the log header.
#include "platform/sysinfo.h"

#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

void PLT_parse_release(const char* release, int* major, int* minor, int* patch)
{
	int* out[3] = {major, minor, patch};
	for (int* o : out) *o = -1;
	const char* p = release;
	for (int i = 0; i < 3; ++i) {
		if (!p || *p < '0' || *p > '9') return;
		char* end = nullptr;
		*out[i] = int(strtol(p, &end, 10));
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
	std::ifstream in("/proc/cpuinfo");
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

double PLT_process_cpu_seconds()
{
	timespec t{};
	if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0;
	return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
