// Memory accounting: the allocation functions over the pool allocator, the
// size scaling of the report, and "MemoryLog.txt".
#include <gtest/gtest.h>

#include <fstream>
#include <new>
#include <sstream>

#include "GenC/hl_globals.h"
#include "UTL/UTL_mem.h"
#include "UTL/UTL_stat.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace {

TEST(MemScaling, NumberAndSuffixFollowThePointFourRule)
{
	struct { uint64_t bytes; uint32_t number; char suffix; } cases[] = {
		{0, 0, 'B'},
		{1433, 1433, 'B'},
		{1434, 1, 'K'},
		{2047, 1, 'K'},
		{1468006, 1433, 'K'},
		{1468007, 1, 'M'},
		{4294967296ull, 4096, 'M'},
		{15032385536ull, 14336, 'M'},
		{15032385537ull, 14, 'G'},
	};
	for (auto& c : cases) {
		EXPECT_EQ(mem_to_number(c.bytes), c.number) << c.bytes;
		EXPECT_EQ(mem_to_suffix(c.bytes), c.suffix) << c.bytes;
	}
}

TEST(MemScaling, ShareModeNames)
{
	const char* names[] = {"Unknown", "Copy-on-write", "Private", "Empty", "Shared", "True-Shared",
		"Private-Aliased", "Shared-Aliased", "Unknown"};
	for (int mode = 0; mode <= 8; ++mode)
		EXPECT_STREQ(sm_string((uint8_t)mode), names[mode]) << mode;
}

TEST(Allocation, ZeroBytesGiveDistinctPointersAndNullDeleteDoesNothing)
{
	void* a = operator new(0);
	void* b = operator new(0);
	EXPECT_NE(a, nullptr);
	EXPECT_NE(a, b);
	operator delete(a);
	operator delete(b);
	operator delete(nullptr);
	operator delete[](nullptr);
}

TEST(Allocation, EveryFormRoundTrips)
{
	struct alignas(64) wide { char c[64]; };
	wide* w = new wide;
	EXPECT_EQ((uintptr_t)w % 64, 0u);
	delete w;
	wide* ws = new wide[3];
	EXPECT_EQ((uintptr_t)ws % 64, 0u);
	delete[] ws;
	int* n = new (std::nothrow) int(5);
	EXPECT_EQ(*n, 5);
	delete n;
	char* tagged = new ("DOvuvod/UTL/test", 3) char[10];
	delete[] tagged;
	std::string big(100000, 'x');	// library allocations free through the same pool
	EXPECT_EQ(big.size(), 100000u);
}

TEST(Allocation, FailureThrowsOrGivesNull)
{
	EXPECT_THROW((void)operator new((size_t)-1 / 2), std::bad_alloc);
	EXPECT_EQ(operator new((size_t)-1 / 2, std::nothrow), nullptr);
}

TEST(LazyPool, StatisticReadsTheClassWideTotal)
{
	UTL_lazy_mempool pool;
	EXPECT_EQ(pool.total_allocated, 0);
	EXPECT_EQ(pool.blocks, nullptr);
	bool found = false;
	for (UTL_stat* s = UTL_stat::waiting; s; s = s->next)
		if (std::string(s->name) == "memory/lazy_pools") {
			found = true;
			EXPECT_EQ(s->value, &UTL_lazy_mempool::global_total);
			EXPECT_EQ(s->type, stat_memory);
		}
	EXPECT_TRUE(found);
}

// The first report of a run starts the file, later ones append; a new run
// starts it again. Each run is a child process with its own first report.
TEST(MemoryReport, FirstReportStartsTheFileLaterOnesAppend)
{
	TempDir dir;
	for (int run = 0; run < 2; ++run) {
		int status = run_in_child(dir.path(), [] {
			xer.open("Log.txt");
			dump_mem_stats("first");
			dump_mem_stats("second");
			xer.close();
		});
		ASSERT_EQ(status, 0);
		std::string mem = read_file_text(dir.path() + "MemoryLog.txt");
		EXPECT_EQ(count_in(mem, "dump_mem_stats: "), 2) << "run " << run;
		EXPECT_EQ(mem.rfind("dump_mem_stats: first\nOS X Info:\n", 0), 0u);
		EXPECT_NE(mem.find("dump_mem_stats: second\n"), std::string::npos);
		std::string log = read_file_text(dir.path() + "Log.txt");
		EXPECT_EQ(log, "OK check MemoryLog.txt! I just sent him a dump from first\n"
			"OK check MemoryLog.txt! I just sent him a dump from second\n");
	}
}

TEST(MemoryReport, HoldsTheFiguresTheMapAndThePoolInOrder)
{
	TempDir dir;
	ASSERT_EQ(run_in_child(dir.path(), [] { dump_mem_stats("Remote Commanded Dump"); }), 0);
	std::string mem = read_file_text(dir.path() + "MemoryLog.txt");
	const char* order[] = {"dump_mem_stats: Remote Commanded Dump\n", "OS X Info:\n",
		"    Page size:            4K      This is the size of one virtual memory page.\n",
		"    Vsize (reported): ", "    Rsize:            ", "    Free pages:       ",
		"    Active Pages:     ", "    Inactive Pages:   ", "    Wired Pages:      ",
		"    Total Swap Pages: ", "    Avail Swap Pages: ", "    Used  Swap Pages: ",
		"    I will now print the entire map of virtual memory.\n",
		"        Address           Size    r-private r-shared sharing-mode (ref count)\n",
		"        0x0000000000000000      ", "               --------\n",
		"    Total vsize:     ", "    Total rsize:     ", "    Shared rsize:    ",
		"    Private rsize:   ", "    Largest free:    ", "    Total free:      ",
		"    Largest gap:     ", "    Total gap:       ",
		"NED-MALLOC INFO:\n    This version of Zenthra is using the NED allocator.\n",
		"    Arena:             ", "    Free Chunks:           0       \n", "    Mapped Space:      ",
		"    Max Alloc Space:   ", "    Total Alloc Space: ", "    Total Free Space:  ",
		"    Total Used Space:  ", "    Releasable Space:  "};
	size_t at = 0;
	for (const char* o : order) {
		size_t found = mem.find(o, at);
		ASSERT_NE(found, std::string::npos) << o;
		at = found;
	}
	// The test program's own image names its regions.
	EXPECT_NE(mem.find("       test_DOvuvod_UTL\n"), std::string::npos);
}

TEST(MemoryReport, RemoteCommandTwoDumpsMemory)
{
	TempDir dir;
	ASSERT_EQ(run_in_child(dir.path(), [] {
		for (UTL_remote_cmd* c = UTL_remote_cmd::cmd_list; c; c = c->next)
			if (std::string(c->name) == "Dump Memory Info")
				UTL_remote_cmd::invoke(nullptr, c->id);
	}), 0);
	EXPECT_NE(read_file_text(dir.path() + "MemoryLog.txt").find("dump_mem_stats: Remote Commanded Dump\n"),
		std::string::npos);
}

}  // namespace
