// /proc readers for the memory report and the crash handler.
#include "platform/mem_report.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// Falls back to 4096 when sysconf fails, so the result is never 0 and PLT_host_pages can divide by
// it.
uint64_t PLT_page_size()
{
	long p = sysconf(_SC_PAGESIZE);
	return p > 0 ? (uint64_t)p : 4096;
}

void PLT_task_sizes(uint64_t* vsize, uint64_t* rsize)
{
	*vsize = *rsize = 0;
	unsigned long long size = 0, resident = 0;
	// The first two fields of statm are the total and the resident size, counted in pages. Both
	// outputs stay 0 when the file can't be opened or read.
	if (FILE* f = fopen("/proc/self/statm", "r")) {
		if (fscanf(f, "%llu %llu", &size, &resident) == 2) {
			*vsize = size * PLT_page_size();
			*rsize = resident * PLT_page_size();
		}
		fclose(f);
	}
}

// One "Key:   123 kB" figure of /proc/meminfo, in bytes; 0 when absent.
static uint64_t meminfo_bytes(const char* key)
{
	uint64_t result = 0;
	FILE* f = fopen("/proc/meminfo", "r");
	if (!f)
		return 0;
	char line[256];
	size_t klen = strlen(key);
	while (fgets(line, sizeof(line), f)) {
		// The colon makes the key match whole: "Active" takes the line "Active:" and passes over
		// "Active(anon):".
		if (strncmp(line, key, klen) == 0 && line[klen] == ':') {
			unsigned long long kb = 0;
			if (sscanf(line + klen + 1, "%llu", &kb) == 1)
				result = kb * 1024ull;
			break;
		}
	}
	fclose(f);
	return result;
}

void PLT_host_pages(uint64_t* free_pages, uint64_t* active, uint64_t* inactive, uint64_t* wired)
{
	uint64_t page = PLT_page_size();
	*free_pages = meminfo_bytes("MemFree") / page;
	*active = meminfo_bytes("Active") / page;
	*inactive = meminfo_bytes("Inactive") / page;
	// Linux has no wired count; locked and unevictable pages are the nearest.
	*wired = meminfo_bytes("Unevictable") / page;
}

// The total and the free figure come from two separate readings of the file, so the subtraction is
// guarded: unsigned values would wrap if free came out larger.
void PLT_swap_usage(uint64_t* total, uint64_t* avail, uint64_t* used)
{
	*total = meminfo_bytes("SwapTotal");
	*avail = meminfo_bytes("SwapFree");
	*used = *total > *avail ? *total - *avail : 0;
}

// Looks at three characters only and needs no terminator, as parse_maps_line passes a pointer into
// its read buffer. "r-xp" gives 1 | 4 = 5.
static int prot_of(const char* perms)
{
	int p = 0;
	if (perms[0] == 'r') p |= PLT_vm_read;
	if (perms[1] == 'w') p |= PLT_vm_write;
	if (perms[2] == 'x') p |= PLT_vm_exec;
	return p;
}

// Linux has no share modes: a private region without any access is a
// reservation (empty), a private one with shared pages is copy-on-write.
static void finish_region(PLT_vm_region& r, const char* perms)
{
	// Tested first, so a shared mapping without any access still counts as shared, not empty.
	if (perms[3] == 's')
		r.share_mode = PLT_sm_shared;
	else if (r.prot == 0)
		r.share_mode = PLT_sm_empty;
	else if (r.shared_bytes > 0)
		r.share_mode = PLT_sm_cow;
	else
		r.share_mode = PLT_sm_private;
}

void PLT_vm_regions(std::vector<PLT_vm_region>& out)
{
	out.clear();
	FILE* f = fopen("/proc/self/smaps", "r");
	if (!f)
		return;
	char line[4096];
	char perms[8] = "";
	bool have = false;
	PLT_vm_region r = {};
	while (fgets(line, sizeof(line), f)) {
		unsigned long long lo, hi, kb;
		char p[8];
		// Only a region's first line yields all three fields. A figure line such as
		// "AnonHugePages:" may start with a hex digit, but fails at the missing '-'. Each new
		// region line completes the one before it, whose figures are then all summed.
		if (sscanf(line, "%llx-%llx %7s", &lo, &hi, p) == 3) {
			if (have) {
				finish_region(r, perms);
				out.push_back(r);
			}
			r = PLT_vm_region();
			r.start = lo;
			r.size = hi - lo;
			r.prot = prot_of(p);
			memcpy(perms, p, sizeof(perms));
			have = true;
		} else if (sscanf(line, "Private_Clean: %llu", &kb) == 1 || sscanf(line, "Private_Dirty: %llu", &kb) == 1) {
			r.private_bytes += kb * 1024ull;
		} else if (sscanf(line, "Shared_Clean: %llu", &kb) == 1 || sscanf(line, "Shared_Dirty: %llu", &kb) == 1) {
			r.shared_bytes += kb * 1024ull;
		}
	}
	// No further region line follows the last region, so it is completed here.
	if (have) {
		finish_region(r, perms);
		out.push_back(r);
	}
	fclose(f);
}

static int hex_digit(char c)
{
	if (c >= '0' && c <= '9') return c - '0';
	if (c >= 'a' && c <= 'f') return c - 'a' + 10;
	if (c >= 'A' && c <= 'F') return c - 'A' + 10;
	return -1;
}

// Parses "lo-hi perms" at the start of a maps line; 1 on success.
static int parse_maps_line(const char* s, const char* end, uint64_t* lo, uint64_t* hi, int* prot)
{
	uint64_t v = 0;
	int d;
	while (s < end && (d = hex_digit(*s)) >= 0) v = v * 16 + d, ++s;
	if (s >= end || *s != '-')
		return 0;
	*lo = v;
	v = 0;
	++s;
	while (s < end && (d = hex_digit(*s)) >= 0) v = v * 16 + d, ++s;
	// The five characters are the space and the four permission letters, so prot_of stays inside
	// the line.
	if (s >= end || *s != ' ' || end - s < 5)
		return 0;
	*hi = v;
	*prot = prot_of(s + 1);
	return 1;
}

int PLT_vm_region_at(uint64_t addr, uint64_t* start, uint64_t* end, int* prot)
{
	int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return 0;
	char buf[4096];
	size_t have = 0;
	int found = 0;
	for (;;) {
		ssize_t n = read(fd, buf + have, sizeof(buf) - have);
		if (n <= 0)
			break;
		have += (size_t)n;
		// Handle every whole line in the buffer, keep the tail.
		size_t from = 0;
		for (size_t i = 0; i < have; ++i) {
			if (buf[i] != '\n')
				continue;
			uint64_t lo, hi;
			int p;
			// The end address is exclusive and the map ascends. With regions 1000-2000 and
			// 3000-4000, address 2000 gives the second; the caller compares start with addr to see
			// whether it lies inside.
			if (parse_maps_line(buf + from, buf + i, &lo, &hi, &p) && hi > addr) {
				*start = lo, *end = hi, *prot = p;
				found = 1;
				break;
			}
			from = i + 1;
		}
		if (found)
			break;
		memmove(buf, buf + from, have - from);
		have -= from;
		// A full buffer would make the next read ask for 0 bytes, which would look like the end of
		// the file.
		if (have == sizeof(buf))
			have = 0;	// an absurdly long line: drop it
	}
	close(fd);
	return found;
}
