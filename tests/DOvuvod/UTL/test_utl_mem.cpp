// Memory accounting: the allocation functions over the pool allocator, the
// size scaling of the report, and "MemoryLog.txt".
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <regex>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "GenC/hl_globals.h"
#include "UTL/UTL_mem.h"
#include "UTL/UTL_stat.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace {

// Checks the scaling functions and the allocator in the test's own process, but produces the
// reports in child processes working in a temporary folder, since whether a report starts or
// extends its file depends on state kept for the run. The parent then reads the files back. For
// the full-text check each line goes through masked_line, which calls masked_sizes first and
// matches its patterns against that result, so changing figures drop out while wording and spacing
// still count. The lazy-pool and remote-command tests find their entries by name in the
// registration lists.
TEST(MemScaling, NumberAndSuffixFollowThePointFourRule)
{
	// The rows sit on both sides of each change of unit. 1.4 * 1024 is 1433.6, so 1433 stays in
	// bytes and 1434 becomes 1K; megabytes start above 1.4 * 1048576 = 1468006.4. Gigabytes start
	// only above 14 * 2^30 = 15032385536. Numbers are cut, not rounded: 2047 gives 1K.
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
	// Indexed by mode; the first and last entries pin the values just outside the named range 1 to
	// 7.
	const char* names[] = {"Unknown", "Copy-on-write", "Private", "Empty", "Shared", "True-Shared",
		"Private-Aliased", "Shared-Aliased", "Unknown"};
	for (int mode = 0; mode <= 8; ++mode)
		EXPECT_STREQ(sm_string((uint8_t)mode), names[mode]) << mode;
}

TEST(Allocation, ZeroBytesGiveDistinctPointersAndNullDeleteDoesNothing)
{
	// Direct calls to operator new, unlike new expressions, may not be optimized away. Both blocks
	// are live at once, so equal addresses would mean one block handed out twice.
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
	// An alignment of 64 exceeds the default for new, so these expressions use the aligned
	// allocation functions and their matching deletes.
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
	// The form taking a text and a number has no delete expression of its own, so plain delete[]
	// must accept its blocks.
	char* tagged = new ("DOvuvod/UTL/test", 3) char[10];
	delete[] tagged;
	std::string big(100000, 'x');	// library allocations free through the same pool
	EXPECT_EQ(big.size(), 100000u);
}

TEST(Allocation, FailureThrowsOrGivesNull)
{
	// Half the address range is more than any pool can supply, so both forms must take their
	// failure path.
	EXPECT_THROW((void)operator new((size_t)-1 / 2), std::bad_alloc);
	EXPECT_EQ(operator new((size_t)-1 / 2, std::nothrow), nullptr);
}

TEST(LazyPool, StatisticReadsTheClassWideTotal)
{
	UTL_lazy_mempool pool;
	EXPECT_EQ(pool.total_allocated, 0);
	EXPECT_EQ(pool.blocks, nullptr);
	bool found = false;
	// Relies on the statistic still being on the waiting list, where statistics built before
	// init_stats stand.
	for (UTL_stat* s = UTL_stat::waiting; s; s = s->next)
		if (std::string(s->name) == "memory/lazy_pools") {
			found = true;
			// The statistic points at the static total, not at one pool's total_allocated, so it
			// covers more than the local pool above.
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
		// Both runs share one folder, so the second finds the first's files; a count of 2 instead
		// of 4 then shows that the file was started again.
		int status = run_in_child(dir.path(), [] {
			xer.open("Log.txt");
			dump_mem_stats("first");
			dump_mem_stats("second");
			xer.close();
		});
		ASSERT_EQ(status, 0);
		std::string mem = read_file_text(dir.path() + "MemoryLog.txt");
		EXPECT_EQ(count_in(mem, "dump_mem_stats: "), 2) << "run " << run;
		// Searching backwards from position 0 can match only at the start, which makes this a
		// prefix test.
		EXPECT_EQ(mem.rfind("dump_mem_stats: first\nOS X Info:\n", 0), 0u);
		EXPECT_NE(mem.find("dump_mem_stats: second\n"), std::string::npos);
		std::string log = read_file_text(dir.path() + "Log.txt");
		EXPECT_EQ(log, "OK check MemoryLog.txt! I just sent him a dump from first\n"
			"OK check MemoryLog.txt! I just sent him a dump from second\n");
	}
}

// Every size figure ("%5u" and its suffix, wider when the number is) of a
// report line, as "<size>".
std::string masked_sizes(const std::string& line)
{
	std::string out;
	for (size_t i = 0; i < line.size();) {
		size_t j = i;
		while (j < line.size() && isdigit((unsigned char)line[j]))
			++j;
		// A figure must follow a blank or start the line, and end in a unit letter. Digits inside
		// an address such as 0x00012B00 follow an 'x' or a letter, so they are left alone.
		bool figure = j > i && (i == 0 || line[i - 1] == ' ') && j < line.size() &&
			strchr("BKMG", line[j]) != nullptr;
		size_t pad = j - i < 5 ? 5 - (j - i) : 0;  // the field's own blanks
		// The blanks before a number are already in out, so they are taken back: " 4096B" has four
		// digits, pad is 1, and one blank goes before "<size>" is added. If the blanks are
		// missing, the figure stays unmasked and the later comparison fails.
		if (figure && out.size() >= pad && out.compare(out.size() - pad, pad, std::string(pad, ' ')) == 0) {
			out.erase(out.size() - pad);
			out += "<size>";
			i = j + 1;
		} else {
			// Copies a whole run of digits, or one character where there is none, so the loop
			// moves on at every turn.
			out += line.substr(i, std::max<size_t>(j - i, 1));
			i = std::max(j, i + 1);
		}
	}
	return out;
}

// A report line with its figures masked: sizes read "<size>", the free-chunk
// count "<count>"; the map's gap and region lines, checked for their form,
// read "<map>".
std::string masked_line(const std::string& line)
{
	static const std::regex gap("        0x[0-9A-F]{16}      <size>               --------");
	// The lookahead holds the sharing mode to a field of 20 characters, filled with blanks on the
	// left: "Private" needs 13 blanks before it. The reference count may be negative.
	static const std::regex region(
		"        0x[0-9A-F]{16}      <size>       <size> <size>   (?=[ A-Za-z-]{20} \\() *"
		"(Unknown|Copy-on-write|Private|Empty|Shared|True-Shared|Private-Aliased|Shared-Aliased) "
		"\\( *-?[0-9]+\\)       .*");
	static const std::regex chunks("(    Free Chunks:       )[ 0-9]{5}(       )");
	// Sizes must be masked first, as the patterns below contain the literal "<size>".
	std::string m = masked_sizes(line);
	// The whole line has to match; a malformed map line keeps its text and so shows up in the
	// comparison.
	if (std::regex_match(m, gap) || std::regex_match(m, region))
		return "<map>";
	return std::regex_replace(m, chunks, "$1<count>$2");
}

// The whole report, line by line with the figures masked: a changed word,
// space or line shows; the map's lines come as one "<map>".
TEST(MemoryReport, HoldsTheFiguresTheMapAndThePoolInOrder)
{
	TempDir dir;
	ASSERT_EQ(run_in_child(dir.path(), [] { dump_mem_stats("Remote Commanded Dump"); }), 0);
	std::string mem = read_file_text(dir.path() + "MemoryLog.txt");
	// Compared character for character after masking, so spelling and trailing blanks belong to
	// the expected text.
	const std::vector<std::string> expected = {
		"dump_mem_stats: Remote Commanded Dump",
		"OS X Info:",
		"    Page size:        <size>      This is the size of one virtual memory page.",
		"    Vsize (reported): <size>      This is the total virtual address space used by Zenthra (including empty regions).",
		"    Rsize:            <size>      This is the total amount of real RAM used by Zenthra (virtual pages resident in RAM).",
		"    Free pages:       <size>      This is the total free RAM on the machine.",
		"    Active Pages:     <size>      This is the total actively used RAM among all apps - it probably can't be paged out without causing huge performance problems.",
		"    Inactive Pages:   <size>      This is the total inactive RAM from all apps - pages that is elligible to be paged out since it hasn't been used recently.",
		"    Wired Pages:      <size>      This is the total wired RAM - pages that are 'wired down' and cannot ever be paged out.",
		"    Total Swap Pages: <size>",
		"    Avail Swap Pages: <size>",
		"    Used  Swap Pages: <size>",
		"    I will now print the entire map of virtual memory.",
		"        Address           Size    r-private r-shared sharing-mode (ref count)",
		"<map>",
		"    Total vsize:     <size>      This is the total non-empty virtual address space used by Zenthra.",
		"    Total rsize:     <size>      This is the total amount of real memory used by Zenthra (shared and exclusive).",
		"    Shared rsize:    <size>      This is the total amonut of real memory used by Zenthra that is shared with other processes.",
		"    Private rsize:   <size>      This is the total amount of real memory used by Zenthra exclusively (private).",
		"    Largest free:    <size>      This is the largest empty region in Zenthra's address space.",
		"    Total free:      <size>      This is the size of all empty regions in Zenthra's address space.",
		"    Largest gap:     <size>      This is the size of the largest unused gap in Zenthra's address space.",
		"    Total gap:       <size>      This is the size of all of the gaps in Zenthra's address space - that is, total unused address space.",
		"NED-MALLOC INFO:",
		"    This version of Zenthra is using the NED allocator.",
		"    Arena:             <size>     This is the space NED is using that was not created using mmap.",
		"    Free Chunks:       <count>       ",
		"    Mapped Space:      <size>     This is the space NED has allocated for use via mmap.",
		"    Max Alloc Space:   <size>     This is the most space NED ever had reserved from any source.",
		"    Total Alloc Space: <size>     This is the current space NED has reserved now from any source.",
		"    Total Free Space:  <size>     This is how much free space NED has in its reserves.",
		"    Total Used Space:  <size>     This is how much space Zenthra has allocated fmor NED.",
		"    Releasable Space:  <size>     This is how much space NED could give back to the OS if desired.",
	};
	// Must stop the test here, since back() on an empty string is undefined.
	ASSERT_FALSE(mem.empty());
	// getline yields the same lines with or without a final newline, so it is checked separately.
	EXPECT_EQ(mem.back(), '\n');
	std::vector<std::string> lines;
	std::istringstream in(mem);
	for (std::string line; std::getline(in, line);) {
		std::string m = masked_line(line);
		// Folds neighbouring map lines into one entry, as their number varies. Another line in the
		// middle of the map would leave two entries and fail.
		if (m != "<map>" || lines.empty() || lines.back() != "<map>")
			lines.push_back(m);
	}
	EXPECT_EQ(lines, expected);
	// The map starts at address 0 with a gap; the test program's own image
	// names its regions.
	EXPECT_NE(mem.find("(ref count)\n        0x0000000000000000      "), std::string::npos);
	EXPECT_NE(mem.find("       test_DOvuvod_UTL\n"), std::string::npos);
}

TEST(MemoryReport, RemoteCommandTwoDumpsMemory)
{
	TempDir dir;
	ASSERT_EQ(run_in_child(dir.path(), [] {
		// Ids follow the order of registration, so the command is looked up by name and then
		// invoked by the id it got.
		for (UTL_remote_cmd* c = UTL_remote_cmd::cmd_list; c; c = c->next)
			if (std::string(c->name) == "Dump Memory Info")
				UTL_remote_cmd::invoke(nullptr, c->id);
	}), 0);
	// The test passes no label, so this text has to come from the command itself.
	EXPECT_NE(read_file_text(dir.path() + "MemoryLog.txt").find("dump_mem_stats: Remote Commanded Dump\n"),
		std::string::npos);
}

}  // namespace
