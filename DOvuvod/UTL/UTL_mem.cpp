// Global operator new and delete over the pool allocator, the memory report
// and the lazy memory pools.
//
//   allocation      every form of new/delete, tagged and untagged
//   report          mem_to_number, sm_string, dump_mem_stats
//   lazy pools      UTL_lazy_mempool, "memory/lazy_pools", "Dump Memory Info"
#include "UTL/UTL_mem.h"

#include <cstdio>
#include <string>
#include <vector>

#include "GenC/hl_globals.h"
#include "GenH/hl_string.h"
#include "UTL/UTL_stat.h"
#include "platform/crash.h"
#include "platform/fs.h"
#include "platform/log_files.h"
#include "platform/mem_report.h"
#include "platform/pool_alloc.h"

// ---------------------------------------------------------------- allocation

static std::new_handler current_new_handler()
{
	return std::get_new_handler();
}

// Common path of the throwing forms of new. An align of 0 stands for the pool's default alignment;
// any other value goes to nedmemalign. The function returns only with a block, so a failure leaves
// as an exception: std::bad_alloc, or whatever the new handler throws.
static void* alloc_or_throw(size_t size, size_t align)
{
	// C++ requires new of zero bytes to return a non-null pointer, so an empty request asks the
	// pool for one byte.
	if (size == 0)
		size = 1;
	for (;;) {
		void* p = align ? nedmemalign(align, size) : nedmalloc(size);
		if (p)
			return p;
		// The handler is fetched again on each pass because a handler may free memory, install
		// another handler or remove itself. Once none is installed, the next failure ends the loop
		// with bad_alloc; a handler that stays in place without freeing anything keeps the loop
		// going.
		std::new_handler h = current_new_handler();
		if (!h)
			throw std::bad_alloc();
		h();
	}
}

static void* alloc_or_null(size_t size, size_t align) noexcept
{
	// Goes through the throwing path so that the new handler gets its chance here too. The catch
	// takes everything, since a handler may throw more than bad_alloc and an exception leaving a
	// noexcept function would end the process.
	try {
		return alloc_or_throw(size, align);
	} catch (...) {
		return nullptr;
	}
}

// Tagged forms: the text and number are accepted but left unnamed, so they have no effect on the
// block. A tagged block is therefore an ordinary pool block, and plain delete can release it.
void* operator new(size_t size, const char*, int)				{ return alloc_or_throw(size, 0); }
void* operator new[](size_t size, const char*, int)				{ return alloc_or_throw(size, 0); }
void* operator new(size_t size, const std::nothrow_t&, const char*, int) noexcept	{ return alloc_or_null(size, 0); }
void* operator new[](size_t size, const std::nothrow_t&, const char*, int) noexcept	{ return alloc_or_null(size, 0); }
// The language calls these matching forms by itself when a constructor throws during a tagged new;
// without them that block would leak.
void operator delete(void* p, const char*, int) noexcept		{ nedfree(p); }
void operator delete[](void* p, const char*, int) noexcept		{ nedfree(p); }

// Untagged forms pass through the tagged ones with a fixed text, so both kinds take the same path
// into alloc_or_throw or alloc_or_null.
void* operator new(size_t size)			{ return operator new(size, "anonymous new", 0); }
void* operator new[](size_t size)		{ return operator new[](size, "anonymous new[]", 0); }
void* operator new(size_t size, const std::nothrow_t& nt) noexcept		{ return operator new(size, nt, "anonymous new-nt", 0); }
void* operator new[](size_t size, const std::nothrow_t& nt) noexcept	{ return operator new[](size, nt, "anonymous new-nt[]", 0); }
// The aligned forms have no tagged counterpart and call the helpers directly. An align_val_t is a
// nonzero power of two, so it can't be mistaken for the 0 that selects nedmalloc.
void* operator new(size_t size, std::align_val_t a)		{ return alloc_or_throw(size, (size_t)a); }
void* operator new[](size_t size, std::align_val_t a)	{ return alloc_or_throw(size, (size_t)a); }
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept		{ return alloc_or_null(size, (size_t)a); }
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept	{ return alloc_or_null(size, (size_t)a); }

// Every delete goes to the pool: a block from one heap freed into another
// would corrupt both.
void operator delete(void* p) noexcept								{ nedfree(p); }
void operator delete[](void* p) noexcept							{ nedfree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept		{ nedfree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept		{ nedfree(p); }
// The size is ignored here and in the other sized forms; the pointer alone is enough for nedfree.
void operator delete(void* p, size_t) noexcept						{ nedfree(p); }
void operator delete[](void* p, size_t) noexcept					{ nedfree(p); }
// Blocks from nedmemalign and nedmalloc are released by the same call, so the alignment needn't be
// passed on.
void operator delete(void* p, std::align_val_t) noexcept			{ nedfree(p); }
void operator delete[](void* p, std::align_val_t) noexcept			{ nedfree(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept	{ nedfree(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept	{ nedfree(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept		{ nedfree(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept	{ nedfree(p); }

// ---------------------------------------------------------------- report

uint32_t mem_to_number(uint64_t n)
{
	// The limit is 14 * 2^30, so megabyte figures run up to 14336 and still fit the five columns
	// of the report. The shift rounds down in each unit.
	if (n > 15032385536ull)
		return (uint32_t)(n >> 30);
	if ((double)n > 1.4 * 1048576.0)
		return (uint32_t)(n >> 20);
	// Switching at 1.4 units rather than 1 keeps more digits for small values: 1433 stays 1433
	// bytes, while 1434 becomes 1 with suffix K.
	if ((double)n > 1.4 * 1024.0)
		return (uint32_t)(n >> 10);
	return (uint32_t)n;
}

char mem_to_suffix(uint64_t n)
{
	// These limits must match those in mem_to_number exactly, since each figure is printed from
	// one call to each. If they differed, a number could appear with the wrong unit.
	if (n > 15032385536ull)
		return 'G';
	if ((double)n > 1.4 * 1048576.0)
		return 'M';
	if ((double)n > 1.4 * 1024.0)
		return 'K';
	return 'B';
}

const char* sm_string(uint8_t mode)
{
	// Indexed by share mode, so the order of the names is part of the meaning.
	static const char* names[] = {"Unknown", "Copy-on-write", "Private", "Empty", "Shared",
		"True-Shared", "Private-Aliased", "Shared-Aliased"};
	// The range check keeps 0 and modes above 7 from indexing the table.
	return mode >= 1 && mode <= 7 ? names[mode] : "Unknown";
}

// One "%5u%c" figure, followed by the rest of its line.
static void put_line(FILE* f, const char* head, uint64_t n, const char* tail)
{
	fprintf(f, "%s%5u%c%s\n", head, mem_to_number(n), mem_to_suffix(n), tail);
}

static void write_system_figures(FILE* f)
{
	uint64_t vsize, rsize, free_p, active, inactive, wired, sw_total, sw_avail, sw_used;
	PLT_task_sizes(&vsize, &rsize);
	uint64_t page = PLT_page_size();
	PLT_host_pages(&free_p, &active, &inactive, &wired);
	PLT_swap_usage(&sw_total, &sw_avail, &sw_used);

	put_line(f, "    Page size:        ", page, "      This is the size of one virtual memory page.");
	put_line(f, "    Vsize (reported): ", vsize, "      This is the total virtual address space used by Zenthra (including empty regions).");
	put_line(f, "    Rsize:            ", rsize, "      This is the total amount of real RAM used by Zenthra (virtual pages resident in RAM).");
	// The host figures are page counts and need scaling to bytes before put_line picks a unit. The
	// swap figures below are passed on unscaled.
	put_line(f, "    Free pages:       ", free_p * page, "      This is the total free RAM on the machine.");
	put_line(f, "    Active Pages:     ", active * page, "      This is the total actively used RAM among all apps - it probably can't be paged out without causing huge performance problems.");
	put_line(f, "    Inactive Pages:   ", inactive * page, "      This is the total inactive RAM from all apps - pages that is elligible to be paged out since it hasn't been used recently.");
	put_line(f, "    Wired Pages:      ", wired * page, "      This is the total wired RAM - pages that are 'wired down' and cannot ever be paged out.");
	put_line(f, "    Total Swap Pages: ", sw_total, "");
	put_line(f, "    Avail Swap Pages: ", sw_avail, "");
	put_line(f, "    Used  Swap Pages: ", sw_used, "");
}

// The image file that holds addr, without folders; "null" when the image
// has no path, empty when no image holds it.
static std::string image_name(uint64_t addr)
{
	char image[1024];
	uintptr_t base;
	if (!PLT_image_at((const void*)addr, image, sizeof(image), &base))
		return "";
	if (!image[0])
		return "null";
	// Keeps what follows the last slash: "/usr/lib/libz.so" gives "libz.so", and a name without a
	// slash is returned whole.
	std::string s = image;
	size_t slash = s.rfind('/');
	return slash == std::string::npos ? s : s.substr(slash + 1);
}

// Sums gathered by write_region_map and printed by write_map_totals. "Free" covers regions that
// exist with the empty share mode; "gap" covers addresses between regions.
struct map_totals {
	uint64_t vsize = 0, rsize = 0, shared = 0, priv = 0, largest_free = 0, total_free = 0, largest_gap = 0, total_gap = 0;
};

// Addresses are printed at the machine's full width.
static void write_region_map(FILE* f, map_totals& t)
{
	std::vector<PLT_vm_region> regions;
	PLT_vm_regions(regions);
	// Starting at 0 makes the space below the first region count as a gap; space after the last
	// region isn't counted.
	uint64_t prev_end = 0;
	for (const PLT_vm_region& r : regions) {
		// Regions must come in ascending order without overlap, or the unsigned subtraction would
		// wrap to a huge gap. With regions at 0x1000 (size 0x1000) and 0x5000, the gaps are 0x1000
		// and then 0x5000 - 0x2000 = 0x3000, printed as 4K and 12K.
		if (r.start != prev_end) {
			uint64_t gap = r.start - prev_end;
			fprintf(f, "        0x%016llX      %5u%c               --------\n",
				(unsigned long long)prev_end, mem_to_number(gap), mem_to_suffix(gap));
			t.total_gap += gap;
			if (gap > t.largest_gap)
				t.largest_gap = gap;
		}
		fprintf(f, "        0x%016llX      %5u%c       %5u%c %5u%c   %20s (% 3d)       %s\n",
			(unsigned long long)r.start, mem_to_number(r.size), mem_to_suffix(r.size),
			mem_to_number(r.private_bytes), mem_to_suffix(r.private_bytes),
			mem_to_number(r.shared_bytes), mem_to_suffix(r.shared_bytes),
			sm_string(r.share_mode), r.ref_count, image_name(r.start).c_str());
		// Empty regions are left out of vsize and counted as free below, so the two sums never
		// cover the same region.
		if (r.share_mode != PLT_sm_empty)
			t.vsize += r.size;
		t.rsize += r.private_bytes + r.shared_bytes;
		t.priv += r.private_bytes;
		t.shared += r.shared_bytes;
		if (r.share_mode == PLT_sm_empty) {
			t.total_free += r.size;
			if (r.size > t.largest_free)
				t.largest_free = r.size;
		}
		prev_end = r.start + r.size;
	}
}

static void write_map_totals(FILE* f, const map_totals& t)
{
	put_line(f, "    Total vsize:     ", t.vsize, "      This is the total non-empty virtual address space used by Zenthra.");
	put_line(f, "    Total rsize:     ", t.rsize, "      This is the total amount of real memory used by Zenthra (shared and exclusive).");
	put_line(f, "    Shared rsize:    ", t.shared, "      This is the total amonut of real memory used by Zenthra that is shared with other processes.");
	put_line(f, "    Private rsize:   ", t.priv, "      This is the total amount of real memory used by Zenthra exclusively (private).");
	put_line(f, "    Largest free:    ", t.largest_free, "      This is the largest empty region in Zenthra's address space.");
	put_line(f, "    Total free:      ", t.total_free, "      This is the size of all empty regions in Zenthra's address space.");
	put_line(f, "    Largest gap:     ", t.largest_gap, "      This is the size of the largest unused gap in Zenthra's address space.");
	put_line(f, "    Total gap:       ", t.total_gap, "      This is the size of all of the gaps in Zenthra's address space - that is, total unused address space.");
}

static void write_pool_figures(FILE* f)
{
	nedmallinfo_rec mi = nedmallinfo();
	fprintf(f, "NED-MALLOC INFO:\n");
	fprintf(f, "    This version of Zenthra is using the NED allocator.\n");
	put_line(f, "    Arena:             ", mi.arena, "     This is the space NED is using that was not created using mmap.");
	// A count of chunks, not bytes, hence printed without a unit suffix.
	fprintf(f, "    Free Chunks:       %5u       \n", (unsigned)mi.ordblks);
	put_line(f, "    Mapped Space:      ", mi.hblkhd, "     This is the space NED has allocated for use via mmap.");
	put_line(f, "    Max Alloc Space:   ", mi.usmblks, "     This is the most space NED ever had reserved from any source.");
	put_line(f, "    Total Alloc Space: ", mi.uordblks, "     This is the current space NED has reserved now from any source.");
	put_line(f, "    Total Free Space:  ", mi.fordblks, "     This is how much free space NED has in its reserves.");
	put_line(f, "    Total Used Space:  ", mi.uordblks - mi.fordblks, "     This is how much space Zenthra has allocated fmor NED.");
	put_line(f, "    Releasable Space:  ", mi.keepcost, "     This is how much space NED could give back to the OS if desired.");
}

int mem_dumps_this_run = 0;

// Opens a log through the platform layer and reports on stderr when it had to go elsewhere or is
// lost. The result may be negative, and callers must check it.
int UTL_open_log(const char* name, bool truncate)
{
	PLT_log_move m;
	int fd = PLT_open_log_or_move(name, truncate, m);
	if (!m.first)
		return fd;
	// Said once per log: a report must not vanish without a word.
	const std::string head = std::string(name) + " cannot be written in " + str_escaped(m.from) + " (" +
	                         str_escaped(m.why) + ")";
	// Three outcomes: the log moved to another place, the move failed for a known reason, or there
	// is no move to tell of.
	if (!m.to.empty())
		fprintf(stderr, "%s: it goes to %s.\n", head.c_str(), str_escaped(m.to).c_str());
	else if (!m.why_not.empty())
		fprintf(stderr, "%s, nor in the state folder (%s): it is lost this run.\n", head.c_str(),
		        str_escaped(m.why_not).c_str());
	else
		fprintf(stderr, "%s: it is lost this run.\n", head.c_str());
	return fd;
}

void dump_mem_stats(const char* label)
{
	xer << "OK check MemoryLog.txt! I just sent him a dump from " << label << "\n";
	// The first report of a run starts the file.
	int fd = UTL_open_log("MemoryLog.txt", mem_dumps_this_run++ == 0);
	// With logging turned off the report is dropped silently; any other failure to open falls
	// through to stdout.
	if (fd < 0 && PLT_logs_off())
		return;
	FILE* f = fd >= 0 ? zfs_fdopen(fd, "a") : nullptr;
	if (!f) {
		// A failed fdopen leaves the descriptor with the caller, so it is closed here. On success
		// the stream owns it and fclose below releases it.
		if (fd >= 0)
			zfs.close(fd);
		f = stdout;
	}

	fprintf(f, "dump_mem_stats: %s\n", label);
	fprintf(f, "OS X Info:\n");
	write_system_figures(f);
	fprintf(f, "    I will now print the entire map of virtual memory.\n");
	fprintf(f, "        Address           Size    r-private r-shared sharing-mode (ref count)\n");
	map_totals t;
	// Has to run before write_map_totals, which prints the sums this walk collects in t.
	write_region_map(f, t);
	write_map_totals(f, t);
	write_pool_figures(f);
	// stdout belongs to the whole process, so it is flushed but never closed.
	if (f != stdout)
		fclose(f);
	else
		fflush(f);
}

void DumpMemCmd()
{
	dump_mem_stats("Remote Commanded Dump");
}

// ---------------------------------------------------------------- lazy pools

float UTL_lazy_mempool::global_total = 0.0f;

UTL_lazy_mempool::UTL_lazy_mempool() :
	total_allocated(0), wasted(0), blocks(nullptr), reserved(nullptr), ready(0)
{
}

UTL_lazy_mempool::~UTL_lazy_mempool()
{
	// The first word of each block holds the pointer to the next one. It must be read before
	// nedfree, after which the block can't be touched.
	while (blocks) {
		void* next = *(void**)blocks;
		nedfree(blocks);
		// The total is shared by all pools, so each released block takes its own block_size off
		// it.
		global_total -= (float)block_size;
		blocks = next;
	}
}

void UTL_lazy_mempool::dump()
{
	xer << "Total memory allocated: " << total_allocated << "\n";
	xer << "Total wasted memory: " << wasted << "\n";
	xer << "Total ready memory: " << ready << "\n";
}

// The stat is given the address of the total, which is static and so doesn't depend on any one
// pool's lifetime.
static UTL_stat			g_memory_used(&UTL_lazy_mempool::global_total, "memory/lazy_pools", stat_memory);
static UTL_remote_cmd	dump_mem_now("Dump Memory Info", DumpMemCmd);
