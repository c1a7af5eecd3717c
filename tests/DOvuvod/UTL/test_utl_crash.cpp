// Crash handler: a faulting child leaves "crash_log.txt" with the signal and
// a symbolised stack, and a line in Log.txt; plus the memory helpers.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GenC/hl_globals.h"
#include "Thread/UTL_thread.h"
#include "Thread/hl_thread.h"
#include "UTL/UTL_crash.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/forked.h"
#include "support/sanitizers.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

// The crash report's lines, without their line breaks.
std::vector<std::string> crash_lines(const std::string& crash)
{
	std::vector<std::string> lines;
	std::istringstream in(crash);
	for (std::string l; std::getline(in, l);) lines.push_back(l);
	return lines;
}

// Read at run time, so the compiler cannot turn the write into a trap.
volatile int* volatile g_null = nullptr;

// A frame record of its own, as functions with locals or calls have: the
// trace climbs the records, and a frameless leaf would show its caller's
// caller as entry 1.
const int kFaultLine = __LINE__ + 4;
__attribute__((noinline)) void write_through_null()
{
	asm volatile("" : : "r"(__builtin_frame_address(0)));
	*g_null = 42;
}

const int kCallLine = __LINE__ + 3;
__attribute__((noinline)) void caller_of_the_fault()
{
	write_through_null();
	asm volatile("");	// keeps this frame from becoming a tail call
}

TEST(CrashHandler, FaultLeavesSignalAndSymbolisedStack)
{
	SKIP_UNDER_SANITIZERS("UndefinedBehaviorSanitizer stops the program at the write through null, before it can fault");
	TempDir dir;
	int status = run_in_child(dir.path(), [] {
		xer.open("Log.txt");
		xer << "before the crash\n";
		UTL_debug_init();
		caller_of_the_fault();
	}, dir.path() + "out.txt");
	EXPECT_EQ(status, 128 + SIGABRT);

	std::string crash = read_file_text(dir.path() + "crash_log.txt");
	const std::vector<std::string> lines = crash_lines(crash);
	ASSERT_GE(lines.size(), 5u) << crash;
	const std::string &l1 = lines[0], &l2 = lines[1], &l3 = lines[2], &e0 = lines[3], &e1 = lines[4];
	EXPECT_EQ(l1, "SEGV (Segmentation fault)") << crash;
	EXPECT_EQ(l2.rfind("Sig no: 11, sig err: 0, sig code: 1, status: ", 0), 0u) << l2;
	EXPECT_EQ(l3, "Addy: 0x0000000000000000");
	// Entry 0 is the faulting instruction: function + offset, source place, image + offset.
	EXPECT_EQ(e0.rfind("  0) (anonymous namespace)::write_through_null() + ", 0), 0u) << crash;
	EXPECT_NE(e0.find(" (test_utl_crash.cpp:" + std::to_string(kFaultLine) + ")"), std::string::npos) << e0;
	EXPECT_NE(e0.find(" (test_DOvuvod_UTL + "), std::string::npos) << e0;
	EXPECT_EQ(e1.rfind("  1) (anonymous namespace)::caller_of_the_fault() + ", 0), 0u) << crash;
	EXPECT_NE(e1.find(" (test_utl_crash.cpp:" + std::to_string(kCallLine) + ")"), std::string::npos) << e1;

	EXPECT_EQ(read_file_text(dir.path() + "Log.txt"),
		"before the crash\n"
		"This application has crashed.  Please send the file crash_log.txt to Quenmark.\n");
}

// A page that faults on any access.
volatile int* no_access_page()
{
	void* p = mmap(nullptr, sysconf(_SC_PAGESIZE), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	return p == MAP_FAILED ? nullptr : (volatile int*)p;
}

volatile int* g_no_access = nullptr;

// Overwrites its own saved frame pointer with an address beyond user space,
// then faults: an unwinder that trusts the chain would fault in turn.
__attribute__((noinline)) void fault_with_a_broken_chain()
{
	volatile stack_frame* own = (volatile stack_frame*)__builtin_frame_address(0);
	own->caller = (stack_frame*)(uintptr_t)0x00dead0000beef00ull;
	*g_no_access = 42;
	asm volatile("");
}

__attribute__((noinline)) void caller_of_the_broken_chain()
{
	fault_with_a_broken_chain();
	asm volatile("");
}

// A damaged stack still gives a whole report and the notice: the trace ends
// where the chain breaks instead of faulting inside the handler.
TEST(CrashHandler, BrokenFrameChainStillGivesTheReport)
{
	TempDir dir;
	int status = run_in_child(dir.path(), [] {
		g_no_access = no_access_page();
		if (!g_no_access) _exit(3);
		xer.open("Log.txt");
		UTL_debug_init();
		caller_of_the_broken_chain();
	}, dir.path() + "out.txt");
	EXPECT_EQ(status, 128 + SIGABRT) << read_file_text(dir.path() + "out.txt");

	std::string crash = read_file_text(dir.path() + "crash_log.txt");
	const std::vector<std::string> lines = crash_lines(crash);
	ASSERT_GE(lines.size(), 5u) << crash;
	const std::string &l1 = lines[0], &l3 = lines[2], &e0 = lines[3], &e1 = lines[4];
	EXPECT_EQ(l1, "SEGV (Segmentation fault)") << crash;
	EXPECT_EQ(l3.rfind("Addy: 0x", 0), 0u) << crash;
	EXPECT_EQ(l3.size(), 8u + 16u) << l3;
	EXPECT_EQ(e0.rfind("  0) (anonymous namespace)::fault_with_a_broken_chain() + ", 0), 0u) << crash;
	// The damaged record still holds the way back; the garbage it points to ends the trace.
	EXPECT_EQ(e1.rfind("  1) (anonymous namespace)::caller_of_the_broken_chain() + ", 0), 0u) << crash;
	EXPECT_EQ(lines.size(), 5u) << "nothing after the two entries: " << crash;
	EXPECT_EQ(read_file_text(dir.path() + "Log.txt"),
		"This application has crashed.  Please send the file crash_log.txt to Quenmark.\n");
}

// Allocates and frees for ever, in sizes that take each path of the
// allocator (small blocks, larger ones, whole mappings, a block grown),
// so that a signal sent to this thread lands inside it nearly every time.
std::atomic<long> g_allocations{0};

void* allocate_for_ever(void*)
{
	static const size_t sizes[] = {24, 200, 3000, 40000, 300000};
	void* volatile block;
	void* volatile batch[512];
	for (unsigned i = 0;; ++i) {
		block = malloc(sizes[i % 5]);
		block = realloc(block, sizes[(i + 2) % 5]);
		free(block);
		// Many small blocks held at once: the allocator's caches run dry and
		// are filled again under its locks.
		for (unsigned k = 0; k < 512; ++k)
			batch[k] = malloc(1 + (k * 37 + i) % 1024);
		for (unsigned k = 0; k < 512; ++k)
			free(batch[k]);
		g_allocations.fetch_add(1, std::memory_order_relaxed);
	}
	return nullptr;
}

// The crash report's first entry lies in a shared library (the allocator),
// not in this program's own loop.
bool entry_zero_in_a_library(const std::vector<std::string>& lines)
{
	return lines.size() > 3 && lines[3].rfind("  0) ", 0) == 0 && lines[3].find(".so") != std::string::npos;
}

// A signal that lands inside the allocator, which may hold its lock (other
// threads allocating beside), still ends the program with the whole report
// and the notice: the handler takes no lock and does not allocate. Children
// run until several signals landed there; each must end so, none may hang.
TEST(CrashHandler, ASignalInsideTheAllocatorStillEndsWithTheReport)
{
	TempDir dir;
	const std::string crash_file = dir.path() + "crash_log.txt";
	int landed = 0, runs = 0;
	for (; runs < 200 && landed < 5; ++runs) {
		std::remove(crash_file.c_str());
		std::remove((dir.path() + "Log.txt").c_str());
		const int status = run_in_child(dir.path(), [] {
			xer.open("Log.txt");
			UTL_debug_init();
			// Others allocate beside it: a lock of the allocator may be held
			// by another thread, waiting for one the stopped thread holds.
			pthread_t allocators[3];
			for (pthread_t& a : allocators)
				if (pthread_create(&a, nullptr, allocate_for_ever, nullptr) != 0) _exit(3);
			while (g_allocations.load() < 60) sched_yield();
			pthread_kill(allocators[0], SIGTRAP);
			for (;;) pause();
		}, dir.path() + "out.txt", 120);
		ASSERT_EQ(status, 128 + SIGABRT) << "run " << runs << ": " << read_file_text(dir.path() + "out.txt");

		const std::string crash = read_file_text(crash_file);
		const std::vector<std::string> lines = crash_lines(crash);
		ASSERT_GE(lines.size(), 4u) << crash;
		EXPECT_EQ(lines[0], "TRAP (Trace/breakpoint trap)") << crash;
		EXPECT_EQ(lines[1].rfind("Sig no: 5, ", 0), 0u) << crash;
		EXPECT_EQ(lines[3].rfind("  0) ", 0), 0u) << crash;
		EXPECT_EQ(read_file_text(dir.path() + "Log.txt"),
			"This application has crashed.  Please send the file crash_log.txt to Quenmark.\n");
		if (entry_zero_in_a_library(lines))
			++landed;
	}
	EXPECT_EQ(landed, 5) << "of " << runs << " signals, " << landed << " landed inside the allocator";
}

TEST(CrashHandler, ReportsAreAppended)
{
	TempDir dir;
	for (int i = 0; i < 2; ++i)
		EXPECT_EQ(run_in_child(dir.path(), [] {
			UTL_debug_init();
			raise(SIGILL);
		}, dir.path() + "out.txt"), 128 + SIGABRT);
	std::string crash = read_file_text(dir.path() + "crash_log.txt");
	size_t first = crash.find("ILL (Illegal instruction)\n");
	ASSERT_NE(first, std::string::npos) << crash;
	EXPECT_NE(crash.find("ILL (Illegal instruction)\n", first + 1), std::string::npos);
}

TEST(CrashHandler, BrokenPipeIsHarmless)
{
	TempDir dir;
	EXPECT_EQ(run_in_child(dir.path(), [] {
		UTL_debug_init();
		int fds[2];
		if (pipe(fds) != 0) _exit(3);
		close(fds[0]);
		if (write(fds[1], "x", 1) != -1) _exit(4);
	}), 0);
}

TEST(StackDump, EntriesStartAtZeroWithoutAnInstructionAddress)
{
	char* buf = nullptr;
	size_t len = 0;
	FILE* f = open_memstream(&buf, &len);
	UTL_dump_stack(f, nullptr, nullptr);
	fclose(f);
	std::string text(buf, len);
	free(buf);
	EXPECT_EQ(text.rfind("  0) ", 0), 0u) << text;
	EXPECT_NE(text.find("StackDump_EntriesStartAtZero"), std::string::npos) << text;
}

// The trace UTL_dump_stack writes from frame, without an instruction address.
std::string stack_dump_from(stack_frame* frame)
{
	char* buf = nullptr;
	size_t len = 0;
	FILE* f = open_memstream(&buf, &len);
	UTL_dump_stack(f, frame, nullptr);
	fclose(f);
	std::string text(buf, len);
	free(buf);
	return text;
}

// A chain whose second frame points below the first ends after one entry.
TEST(StackDump, ChainThatDoesNotClimbEndsTheTrace)
{
	stack_frame frames[2];
	frames[1].caller = &frames[0];	// points down: damaged
	frames[1].return_address = (void*)&write_through_null;
	frames[0].caller = &frames[1];
	frames[0].return_address = (void*)&caller_of_the_fault;
	const std::string text = stack_dump_from(&frames[0]);
	EXPECT_EQ(text.rfind("  0) (anonymous namespace)::caller_of_the_fault() + 0", 0), 0u) << text;
	EXPECT_EQ(text.find("  1) "), std::string::npos) << text;
}

// A next frame at the address space's end (a range that counts as valid)
// or at a misaligned address ends the trace after the first entry, without
// a read there.
TEST(StackDump, AFrameAtTheEndOfMemoryOrMisalignedEndsTheTrace)
{
	stack_frame frames[2] = {};
	struct {
		const char* what;
		stack_frame* next;
	} cases[] = {
	    {"the last address", (stack_frame*)~(uintptr_t)0},
	    {"misaligned", (stack_frame*)((char*)&frames[1] + 1)},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		frames[0].caller = c.next;
		frames[0].return_address = (void*)&caller_of_the_fault;
		const std::string text = stack_dump_from(&frames[0]);
		EXPECT_EQ(text.rfind("  0) (anonymous namespace)::caller_of_the_fault() + 0", 0), 0u) << text;
		EXPECT_EQ(text.find("  1) "), std::string::npos) << text;
	}
}

TEST(ValidMemory, MappedRangesGapsAndPermissions)
{
	long page = sysconf(_SC_PAGESIZE);
	char* three = (char*)mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	ASSERT_NE(three, MAP_FAILED);
	mprotect(three + page, page, PROT_READ);	// two regions with different rights
	EXPECT_EQ(UTL_valid_memory(three, 2 * page, 1, 0), 1);
	EXPECT_EQ(UTL_valid_memory(three, 2 * page, 1, 1), 0);
	munmap(three + 2 * page, page);				// a gap after them
	EXPECT_EQ(UTL_valid_memory(three + page, 2 * page, 1, 0), 0);
	EXPECT_EQ(UTL_valid_memory(three, 0, 1, 1), 1);
	EXPECT_EQ(UTL_valid_memory((void*)~(uintptr_t)0, 16, 1, 1), 1);	// wraps: empty
	munmap(three, 2 * page);
}

TEST(HexDump, ShortAndLongBlocks)
{
	char* buf = nullptr;
	size_t len = 0;
	FILE* f = open_memstream(&buf, &len);
	dump_hex(f, "AB\ncd", 5);
	dump_hex(f, "0123456789abcdefg", 17);
	dump_hex(f, "x", 0);
	fclose(f);
	std::string text(buf, len);
	free(buf);
	// Missing bytes keep their width: two blanks in hex, one as a character.
	std::string blanks = std::string(24 + 5, ' ');
	EXPECT_EQ(text,
		" 41420A63 64" + blanks + "AB.c d" + std::string(13, ' ') + "\n"
		" 30313233 34353637 38396162 63646566     0123 4567 89ab cdef\n"
		" 67" + std::string(33 + 5, ' ') + "g" + std::string(18, ' ') + "\n");
}

TEST(SymbolLookup, AddressInNoImage)
{
	symbol_info si;
	UTL_get_debug_symbol((void*)0x10, &si);
	EXPECT_STREQ(si.image, "");
	EXPECT_EQ(si.line, -1);
	char* buf = nullptr;
	size_t len = 0;
	FILE* f = open_memstream(&buf, &len);
	print_symbol(f, (void*)0x10);
	fclose(f);
	EXPECT_EQ(std::string(buf, len), "0x0000000000000010 (?\?\?)\n");
	free(buf);
}

// ---------------------------------------------------------------- every crash leaves a whole report

// The report's stack entries ("  n) ..."), checked to be numbered 0, 1, ...
// and each to end with its image part.
std::vector<std::string> whole_entries(const std::vector<std::string>& lines)
{
	std::vector<std::string> entries;
	for (size_t i = 3; i < lines.size(); ++i) {
		char number[16];
		snprintf(number, sizeof(number), " %2d) ", (int)entries.size());
		EXPECT_EQ(lines[i].rfind(number, 0), 0u) << "line " << i << ": " << lines[i];
		EXPECT_EQ(lines[i].back(), ')') << "line " << i << ": " << lines[i];
		entries.push_back(lines[i]);
	}
	return entries;
}

volatile int g_never = -1;

// Each call holds a frame of its own and calls on before it returns; the
// depth never reaches g_never, whose value the compiler cannot know.
__attribute__((noinline)) int recurse_without_end(int depth)
{
	volatile char room[200];
	room[0] = (char)depth;
	if (depth == g_never)
		return 0;
	return recurse_without_end(depth + 1) + room[0];
}

void* recurse_on_a_thread(void*)
{
	recurse_without_end(0);
	return nullptr;
}

// A recursion without end overflows its thread's stack; the handler runs on
// the thread's own signal stack and writes the whole report, on the main
// thread and on each kind of thread the program starts.
TEST(CrashHandler, ARecursionWithoutEndEndsWithItsReport)
{
	struct {
		const char* thread;
		void (*recurse)();
	} cases[] = {
	    {"the main thread", [] { recurse_without_end(0); }},
	    {"a framework thread", [] {
		     UTL_thread_create(recurse_on_a_thread, nullptr, nullptr, nullptr, nullptr);
		     for (;;) pause();
	     }},
	    {"a packing thread", [] {
		     ordered_pool pool(1, [](size_t) { recurse_without_end(0); });
		     pool.wait(0);
	     }},
	    {"a reading-ahead thread", [] {
		     tree_ahead ahead("", [](const std::string&, const tree_ahead::add_fn&) -> std::any {
			     recurse_without_end(0);
			     return {};
		     }, 1);
		     for (;;) pause();
	     }},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.thread);
		TempDir dir;
		static void (*recurse)();
		recurse = c.recurse;
		const int status = run_in_child(dir.path(), [] {
			xer.open("Log.txt");
			UTL_debug_init();
			recurse();
		}, dir.path() + "out.txt");
		EXPECT_EQ(status, 128 + SIGABRT) << read_file_text(dir.path() + "out.txt");
		const std::string crash = read_file_text(dir.path() + "crash_log.txt");
		const std::vector<std::string> lines = crash_lines(crash);
		ASSERT_GE(lines.size(), 5u) << crash;
		EXPECT_EQ(lines[0], "SEGV (Segmentation fault)");
		const std::vector<std::string> entries = whole_entries(lines);
		ASSERT_EQ(entries.size(), 100u) << crash;
		for (int i : {0, 1, 99})
			EXPECT_EQ(entries[i].find("(anonymous namespace)::recurse_without_end(int)"), 5u) << entries[i];
		EXPECT_EQ(read_file_text(dir.path() + "Log.txt"),
			"This application has crashed.  Please send the file crash_log.txt to Quenmark.\n");
	}
}

// Faults with a frame of its own, at a line the report names.
const int kPageFaultLine = __LINE__ + 4;
__attribute__((noinline)) void fault_on_no_access_page()
{
	asm volatile("" : : "r"(__builtin_frame_address(0)));
	*g_no_access = 42;
}

const int kPageCallLine = __LINE__ + 3;
__attribute__((noinline)) void caller_of_the_page_fault()
{
	fault_on_no_access_page();
	asm volatile("");
}

// The crash's child: the handler installed, then the fault.
void install_the_handler()
{
	g_no_access = no_access_page();
	if (!g_no_access) _exit(3);
	xer.open("Log.txt");
	UTL_debug_init();
}

void crash_on_no_access_page()
{
	install_the_handler();
	caller_of_the_page_fault();
}

// The report of crash_on_no_access_page: the header, its two entries
// named, and the notice in Log.txt. Source places when `with_lines`, none
// otherwise.
void expect_the_page_fault_report(const std::string& folder, bool with_lines)
{
	const std::string crash = read_file_text(folder + "crash_log.txt");
	const std::vector<std::string> lines = crash_lines(crash);
	ASSERT_GE(lines.size(), 5u) << crash;
	EXPECT_EQ(lines[0], "SEGV (Segmentation fault)") << crash;
	EXPECT_EQ(lines[1].rfind("Sig no: 11, sig err: 0, sig code: 2, status: ", 0), 0u) << crash;
	const std::vector<std::string> entries = whole_entries(lines);
	ASSERT_GE(entries.size(), 2u);
	EXPECT_EQ(entries[0].rfind("  0) (anonymous namespace)::fault_on_no_access_page() + ", 0), 0u) << crash;
	EXPECT_EQ(entries[1].rfind("  1) (anonymous namespace)::caller_of_the_page_fault() + ", 0), 0u) << crash;
	if (with_lines) {
		EXPECT_NE(entries[0].find(" (test_utl_crash.cpp:" + std::to_string(kPageFaultLine) + ") "), std::string::npos) << crash;
		EXPECT_NE(entries[1].find(" (test_utl_crash.cpp:" + std::to_string(kPageCallLine) + ") "), std::string::npos) << crash;
	} else {
		EXPECT_EQ(crash.find(".cpp:"), std::string::npos) << crash;
	}
	EXPECT_EQ(read_file_text(folder + "Log.txt"),
		"This application has crashed.  Please send the file crash_log.txt to Quenmark.\n");
}

// Whether pid is a process that runs: not gone, nor dead and waiting to be
// reaped (an orphan's end is reaped by init in its own time).
bool running(int pid)
{
	const std::string stat = read_file_text("/proc/" + std::to_string(pid) + "/stat");
	const size_t end_of_name = stat.rfind(')');
	return end_of_name != std::string::npos && stat.compare(end_of_name, 4, ") Z ") != 0;
}

// An addr2line that never answers (first on PATH) holds the report only a
// few seconds: it and what it started are killed, and the report ends
// without source places.
TEST(CrashHandler, AnAddr2lineThatNeverAnswersLeavesTheReportWithoutSourcePlaces)
{
	TempDir dir, tools;
	// It starts a sleeper of its own, then says both of them.
	ASSERT_TRUE(write_file(tools.path() + "addr2line",
		"#!/bin/sh\nsleep 600 &\necho $$ $! > '" + tools.path() + "pids.part'\nmv '" + tools.path() + "pids.part' '"
			+ tools.path() + "pids'\nwait\n"));
	ASSERT_EQ(chmod((tools.path() + "addr2line").c_str(), 0755), 0);
	static std::string path;
	path = tools.path() + ":" + getenv("PATH");
	const int status = run_in_child(dir.path(), [] {
		setenv("PATH", path.c_str(), 1);
		crash_on_no_access_page();
	}, dir.path() + "out.txt");
	EXPECT_EQ(status, 128 + SIGABRT) << read_file_text(dir.path() + "out.txt");
	expect_the_page_fault_report(dir.path(), false);
	// Killed with all it started (when it got as far as to say them): each
	// ends once the kill reaches it.
	std::istringstream pids(read_file_text(tools.path() + "pids"));
	for (int pid; pids >> pid;) {
		EXPECT_TRUE(wait_until([pid] { return !running(pid); })) << "process " << pid << " of addr2line is left running";
		if (running(pid))
			kill(pid, SIGKILL);
	}
}

// An addr2line slower to answer than a silent one is given: it works (a
// little processor time now and then) for 7 seconds before the real one
// answers. Its answer is waited for, and the report has the source places.
TEST(CrashHandler, ASlowAddr2lineThatKeepsWorkingGivesTheSourcePlaces)
{
	TempDir dir, tools;
	ASSERT_TRUE(write_file(tools.path() + "addr2line",
		"#!/bin/bash\nend=$((SECONDS + 7))\n"
		"while [ $SECONDS -lt $end ]; do i=0; while [ $i -lt 3000 ]; do i=$((i + 1)); done; sleep 0.1; done\n"
		"exec addr2line \"$@\"\n"));
	ASSERT_EQ(chmod((tools.path() + "addr2line").c_str(), 0755), 0);
	static std::string path, real_path;
	path = tools.path() + ":" + getenv("PATH");
	real_path = getenv("PATH");
	const int status = run_in_child(dir.path(), [] {
		setenv("PATH", path.c_str(), 1);
		install_the_handler();
		setenv("PATH", real_path.c_str(), 1);	// the wrapper's own look-up finds the real one
		caller_of_the_page_fault();
	}, dir.path() + "out.txt");
	EXPECT_EQ(status, 128 + SIGABRT) << read_file_text(dir.path() + "out.txt");
	expect_the_page_fault_report(dir.path(), true);
}

pthread_barrier_t g_both_ready;

void* fault_together(void*)
{
	pthread_barrier_wait(&g_both_ready);
	caller_of_the_page_fault();
	return nullptr;
}

// Two threads fault together: one writes its whole report, the other
// waits for the end, so the log holds one report and nothing of a second.
TEST(CrashHandler, TwoThreadsFaultingTogetherLeaveOneWholeReport)
{
	TempDir dir;
	const int status = run_in_child(dir.path(), [] {
		install_the_handler();
		pthread_barrier_init(&g_both_ready, nullptr, 2);
		pthread_t threads[2];
		for (pthread_t& t : threads)
			if (pthread_create(&t, nullptr, fault_together, nullptr) != 0) _exit(4);
		for (;;) pause();
	}, dir.path() + "out.txt");
	EXPECT_EQ(status, 128 + SIGABRT) << read_file_text(dir.path() + "out.txt");
	expect_the_page_fault_report(dir.path(), true);
	const std::string crash = read_file_text(dir.path() + "crash_log.txt");
	EXPECT_EQ(crash.find("SEGV", 1), std::string::npos) << crash;
}

// A fork handler of the program's (or a library's) that ends the child:
// addr2line is started without the fork handlers, so the report still has
// its source places.
TEST(CrashHandler, AForkHandlerThatEndsTheChildLeavesTheSourcePlaces)
{
	TempDir dir;
	const int status = run_in_child(dir.path(), [] {
		pthread_atfork(nullptr, nullptr, [] { _exit(0); });
		crash_on_no_access_page();
	}, dir.path() + "out.txt");
	EXPECT_EQ(status, 128 + SIGABRT) << read_file_text(dir.path() + "out.txt");
	expect_the_page_fault_report(dir.path(), true);
}

// A thread stands inside dlopen, in a constructor that never returns,
// holding the loader's lock: the handler looks images up without it.
TEST(CrashHandler, AThreadHeldInsideDlopenDoesNotHoldTheReport)
{
	TempDir dir;
	const int status = run_in_child(dir.path(), [] {
		int ready[2], hold[2];
		if (pipe(ready) != 0 || pipe(hold) != 0) _exit(3);
		setenv("CONSTRUCTOR_READY_FD", std::to_string(ready[1]).c_str(), 1);
		setenv("CONSTRUCTOR_HOLD_FD", std::to_string(hold[0]).c_str(), 1);
		install_the_handler();
		pthread_t loader;
		if (pthread_create(&loader, nullptr, [](void*) -> void* {
			    return dlopen(BLOCKING_CONSTRUCTOR_LIBRARY, RTLD_NOW);
		    }, nullptr) != 0)
			_exit(4);
		char c;
		if (read(ready[0], &c, 1) != 1) _exit(5);	// the constructor runs, the lock is held
		caller_of_the_page_fault();
	}, dir.path() + "out.txt");
	EXPECT_EQ(status, 128 + SIGABRT) << read_file_text(dir.path() + "out.txt");
	expect_the_page_fault_report(dir.path(), true);
}

// An addr2line first on PATH that answers every address with this line.
void fake_addr2line(const std::string& folder, const std::string& answer)
{
	ASSERT_TRUE(write_file(folder + "addr2line",
		"#!/bin/sh\nshift 2\nfor a in \"$@\"; do echo '" + answer + "'; done\n"));
	ASSERT_EQ(chmod((folder + "addr2line").c_str(), 0755), 0);
}

std::string g_path;	// PATH for the crashing child

void crash_with_g_path()
{
	setenv("PATH", g_path.c_str(), 1);
	crash_on_no_access_page();
}

// A line number from addr2line that does not fit an int is not a line: the
// entry goes without its source place, and the largest int still shows.
TEST(CrashHandler, ALineNumberPastIntIsLeftOut)
{
	struct {
		const char* number;
		const char* shown;	// the entry's source part; "" for none
	} cases[] = {
	    {"99999999999999999999", ""},
	    {"4294967297", ""},
	    {"2147483648", ""},
	    {"2147483647", " (far.cpp:2147483647) "},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.number);
		TempDir dir, tools;
		fake_addr2line(tools.path(), std::string("/src/far.cpp:") + c.number);
		g_path = tools.path() + ":" + getenv("PATH");
		const int status = run_in_child(dir.path(), crash_with_g_path, dir.path() + "out.txt");
		EXPECT_EQ(status, 128 + SIGABRT) << read_file_text(dir.path() + "out.txt");
		const std::string crash = read_file_text(dir.path() + "crash_log.txt");
		const std::vector<std::string> entries = whole_entries(crash_lines(crash));
		ASSERT_GE(entries.size(), 2u) << crash;
		EXPECT_EQ(entries[0].rfind("  0) (anonymous namespace)::fault_on_no_access_page() + ", 0), 0u) << crash;
		if (*c.shown)
			EXPECT_NE(entries[0].find(c.shown), std::string::npos) << crash;
		else
			EXPECT_EQ(crash.find(".cpp:"), std::string::npos) << crash;
	}
}

// A folder named addr2line earlier on PATH is not the program: the real
// one further on gives the source places.
TEST(CrashHandler, AFolderNamedAddr2lineOnThePathIsPassedBy)
{
	TempDir dir, tools;
	ASSERT_EQ(mkdir((tools.path() + "addr2line").c_str(), 0755), 0);
	g_path = tools.path() + ":" + getenv("PATH");
	const int status = run_in_child(dir.path(), crash_with_g_path, dir.path() + "out.txt");
	EXPECT_EQ(status, 128 + SIGABRT) << read_file_text(dir.path() + "out.txt");
	expect_the_page_fault_report(dir.path(), true);
}

// Standard error is a full pipe nobody reads and crash_log.txt cannot be
// made (a folder holds its name): the report's writes there give up after
// a few seconds and the program still ends by its abort, with the notice.
TEST(CrashHandler, AFullStandardErrorPipeDoesNotHoldTheEnd)
{
	TempDir dir;
	ASSERT_EQ(mkdir((dir.path() + "crash_log.txt").c_str(), 0755), 0);
	const int status = run_in_child(dir.path(), [] {
		int fds[2];
		if (pipe(fds) != 0) _exit(3);
		// Filled while it does not wait, then left to wait as standard error does.
		const int flags = fcntl(fds[1], F_GETFL);
		fcntl(fds[1], F_SETFL, flags | O_NONBLOCK);
		static const char block[4096] = {};
		while (write(fds[1], block, sizeof(block)) > 0) {}
		while (write(fds[1], block, 1) > 0) {}
		fcntl(fds[1], F_SETFL, flags);
		if (dup2(fds[1], 2) != 2) _exit(4);
		crash_on_no_access_page();	// the read end stays open, unread
	}, dir.path() + "out.txt");
	EXPECT_EQ(status, 128 + SIGABRT) << read_file_text(dir.path() + "out.txt");
	EXPECT_EQ(read_file_text(dir.path() + "Log.txt"),
		"This application has crashed.  Please send the file crash_log.txt to Quenmark.\n");
}

// Whether the thread with id tid sleeps in a system call.
bool sleeping(pid_t tid)
{
	const std::string stat = read_file_text("/proc/self/task/" + std::to_string(tid) + "/stat");
	const size_t end_of_name = stat.rfind(')');
	return end_of_name != std::string::npos && stat.compare(end_of_name, 4, ") S ") == 0;
}

std::atomic<pid_t> g_waiter{0};
pthread_t g_waiter_thread;
void (*g_wait)();

void* wait_in_libc(void*)
{
	g_waiter = gettid();
	g_wait();
	return nullptr;
}

// SIGSEGV sent to a thread waiting inside the C library, whose frame
// pointer register is then no frame of its own (0 in most waits): the
// report lists the waiting thread, never the handler's own frames as its
// callers.
TEST(CrashHandler, ASignalToAThreadInALibcWaitListsNoHandlerFrame)
{
	struct {
		const char* wait;
		void (*run)();
	} cases[] = {
	    {"a condition variable", [] {
		     static pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
		     static pthread_cond_t c = PTHREAD_COND_INITIALIZER;
		     pthread_mutex_lock(&m);
		     for (;;) pthread_cond_wait(&c, &m);
	     }},
	    {"poll", [] { for (;;) poll(nullptr, 0, -1); }},
	    {"a join", [] {
		     pthread_t other;
		     if (pthread_create(&other, nullptr, [](void*) -> void* { for (;;) pause(); }, nullptr) != 0) _exit(6);
		     pthread_join(other, nullptr);
	     }},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.wait);
		TempDir dir;
		g_wait = c.run;
		const int status = run_in_child(dir.path(), [] {
			install_the_handler();
			if (pthread_create(&g_waiter_thread, nullptr, wait_in_libc, nullptr) != 0) _exit(4);
			if (!wait_until([] { return g_waiter != 0 && sleeping(g_waiter); })) _exit(5);
			pthread_kill(g_waiter_thread, SIGSEGV);
			for (;;) pause();
		}, dir.path() + "out.txt");
		EXPECT_EQ(status, 128 + SIGABRT) << read_file_text(dir.path() + "out.txt");
		const std::string crash = read_file_text(dir.path() + "crash_log.txt");
		const std::vector<std::string> lines = crash_lines(crash);
		ASSERT_GE(lines.size(), 4u) << crash;
		EXPECT_EQ(lines[0], "SEGV (Segmentation fault)") << crash;
		const std::vector<std::string> entries = whole_entries(lines);
		ASSERT_GE(entries.size(), 1u) << crash;
		EXPECT_NE(entries[0].find(".so"), std::string::npos) << "entry 0 lies in the C library: " << crash;
		EXPECT_EQ(crash.find("fatal_signal_handler"), std::string::npos) << crash;
		EXPECT_EQ(crash.find("UTL_crash.cpp"), std::string::npos) << crash;
	}
}

// Called through a pointer that holds 0, read at run time.
void (*volatile g_null_function)() = nullptr;

const int kNullCallLine = __LINE__ + 3;
__attribute__((noinline)) void caller_of_a_null_function()
{
	g_null_function();
	asm volatile("");	// keeps the call from becoming a jump
}

// A call through a null function pointer faults at address 0: entry 0
// shows that address, entry 1 the function that called, named with its
// source place (its return address lies where the stack pointer stands).
TEST(CrashHandler, ACallThroughANullFunctionPointerShowsTheCaller)
{
	TempDir dir;
	const int status = run_in_child(dir.path(), [] {
		install_the_handler();
		caller_of_a_null_function();
	}, dir.path() + "out.txt");
	EXPECT_EQ(status, 128 + SIGABRT) << read_file_text(dir.path() + "out.txt");
	const std::string crash = read_file_text(dir.path() + "crash_log.txt");
	const std::vector<std::string> lines = crash_lines(crash);
	ASSERT_GE(lines.size(), 5u) << crash;
	EXPECT_EQ(lines[2], "Addy: 0x0000000000000000") << crash;
	const std::vector<std::string> entries = whole_entries(lines);
	ASSERT_GE(entries.size(), 3u) << crash;
	EXPECT_EQ(entries[0], "  0) 0x0000000000000000 (?\?\?)") << crash;
	EXPECT_EQ(entries[1].rfind("  1) (anonymous namespace)::caller_of_a_null_function() + ", 0), 0u) << crash;
	EXPECT_NE(entries[1].find(" (test_utl_crash.cpp:" + std::to_string(kNullCallLine) + ") "), std::string::npos) << crash;
	EXPECT_EQ(crash.find("fatal_signal_handler"), std::string::npos) << crash;
}

// The signal stack of the calling thread: 0 when it has one whose memory
// is read-write and whose page below is mapped but allows no access (a
// handler that overflows it faults there instead of writing over the next
// mapping); else what is wrong.
int signal_stack_state()
{
	stack_t ss;
	if (sigaltstack(nullptr, &ss) != 0 || (ss.ss_flags & SS_DISABLE) || !ss.ss_sp)
		return 10;	// none
	if (!UTL_valid_memory(ss.ss_sp, ss.ss_size, 1, 1))
		return 11;	// not read-write
	const long page = sysconf(_SC_PAGESIZE);
	const char* below = (const char*)ss.ss_sp - page;
	if (!UTL_valid_memory(below, page, 0, 0))
		return 12;	// not kept: another mapping may come there
	if (UTL_valid_memory(below, page, 1, 0) || UTL_valid_memory(below, page, 0, 1))
		return 13;	// open to reads or writes
	return 0;
}

void* exit_with_signal_stack_state(void*)
{
	_exit(signal_stack_state());
}

// Every kind of thread the program starts runs its handler on a signal
// stack with a guard page below.
TEST(CrashHandler, EveryThreadsSignalStackHasAGuardPageBelow)
{
	struct {
		const char* thread;
		void (*check)();
	} cases[] = {
	    {"the main thread", [] { exit_with_signal_stack_state(nullptr); }},
	    {"a framework thread", [] {
		     UTL_thread_create(exit_with_signal_stack_state, nullptr, nullptr, nullptr, nullptr);
		     for (;;) pause();
	     }},
	    {"a packing thread", [] {
		     ordered_pool pool(1, [](size_t) { exit_with_signal_stack_state(nullptr); });
		     pool.wait(0);
		     for (;;) pause();
	     }},
	    {"a reading-ahead thread", [] {
		     tree_ahead ahead("", [](const std::string&, const tree_ahead::add_fn&) -> std::any {
			     exit_with_signal_stack_state(nullptr);
			     return {};
		     }, 1);
		     for (;;) pause();
	     }},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.thread);
		TempDir dir;
		static void (*check)();
		check = c.check;
		const int status = run_in_child(dir.path(), [] {
			UTL_debug_init();
			check();
		}, dir.path() + "out.txt");
		EXPECT_EQ(status, 0) << "10 none, 11 not read-write, 12 nothing kept below, 13 the page below open";
	}
}

// A fatal signal on the thread that writes the report, while it writes it
// (here as addr2line runs), ends the program by abort at once: the thread
// must not wait for the report it is writing itself.
TEST(CrashHandler, AFaultWhileTheReportIsWrittenEndsByAbort)
{
	TempDir dir, tools;
	// Says it runs, then stands still: the report is held at a known point.
	ASSERT_TRUE(write_file(tools.path() + "addr2line",
		"#!/bin/sh\necho $$ > '" + tools.path() + "pid.part'\nmv '" + tools.path() + "pid.part' '"
			+ tools.path() + "pid'\nexec sleep 120\n"));
	ASSERT_EQ(chmod((tools.path() + "addr2line").c_str(), 0755), 0);
	static std::string path, started;
	path = tools.path() + ":" + getenv("PATH");
	started = tools.path() + "pid";
	static pthread_t reporter;
	const int status = run_in_child(dir.path(), [] {
		setenv("PATH", path.c_str(), 1);
		reporter = pthread_self();
		pthread_t watcher;
		if (pthread_create(&watcher, nullptr, [](void*) -> void* {
			    while (access(started.c_str(), F_OK) != 0) usleep(1000);
			    pthread_kill(reporter, SIGBUS);
			    for (;;) pause();
		    }, nullptr) != 0)
			_exit(4);
		crash_on_no_access_page();
	}, dir.path() + "out.txt");
	EXPECT_EQ(status, 128 + SIGABRT) << read_file_text(dir.path() + "out.txt");
	const std::string crash = read_file_text(dir.path() + "crash_log.txt");
	EXPECT_EQ(crash.rfind("SEGV (Segmentation fault)\n", 0), 0u) << crash;
	EXPECT_EQ(crash.find("BUS"), std::string::npos) << "no second report: " << crash;
	const int pid = atoi(read_file_text(tools.path() + "pid").c_str());
	if (pid > 0)
		kill(pid, SIGKILL);
}

// The program's allocator is replaced by one that ends the program (99)
// when called once the crash has begun: the report is written whole all
// the same, source places included.
TEST(CrashHandler, TheReportIsWrittenWithoutTheAllocator)
{
	SKIP_UNDER_SANITIZERS("the sanitizer's allocator cannot be replaced by the program's");
	TempDir dir;
	ChildGuard probe(fork_tied());
	ASSERT_GE(probe.pid(), 0);
	if (probe.pid() == 0) {
		if (chdir(dir.path().c_str()) != 0) _exit(120);
		int out = open((dir.path() + "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		if (out >= 0) dup2(out, 1), dup2(out, 2);
		const std::string bin = std::string(ZNT_BUILD_DIR) + "/probe_crash_allocator";
		execl(bin.c_str(), bin.c_str(), (char*)nullptr);
		_exit(121);
	}
	const int status = probe.wait();
	ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status) << ": " << read_file_text(dir.path() + "out.txt");
	EXPECT_EQ(WTERMSIG(status), SIGABRT);
	const std::string crash = read_file_text(dir.path() + "crash_log.txt");
	const std::vector<std::string> lines = crash_lines(crash);
	ASSERT_GE(lines.size(), 4u) << crash;
	EXPECT_EQ(lines[0], "SEGV (Segmentation fault)") << crash;
	const std::vector<std::string> entries = whole_entries(lines);
	ASSERT_GE(entries.size(), 1u);
	EXPECT_EQ(entries[0].rfind("  0) fault_in_the_probe(int volatile*) + ", 0), 0u) << crash;
	EXPECT_NE(entries[0].find(" (probe_crash_allocator.cpp:"), std::string::npos) << crash;
	EXPECT_EQ(read_file_text(dir.path() + "Log.txt"),
		"This application has crashed.  Please send the file crash_log.txt to Quenmark.\n");
}

}  // namespace

// A function with a name of 609 characters (1,205 demangled: f of two
// parameters of one 600-character type), placed 16 bytes into an aligned
// block so that its address ends in 0x10; it calls the fault. The report's
// record holds 1,023 characters of a name.
#define COMPONENT_10 "component_component_component_component_component_component_component_component_component_component_"
#define LONG_NAME "_Z1f600" COMPONENT_10 COMPONENT_10 COMPONENT_10 COMPONENT_10 COMPONENT_10 COMPONENT_10 "S_"
extern "C" void fault_under_a_long_name();
extern "C" __attribute__((noinline, used)) void fault_from_the_long_name()
{
	asm volatile("" : : "r"(__builtin_frame_address(0)));
	*g_no_access = 42;
}
#if defined(__x86_64__)
asm(R"(
	.text
	.p2align 8
	.skip 16, 0xcc
	.globl fault_under_a_long_name
	.type fault_under_a_long_name, @function
fault_under_a_long_name:
	.globl )" LONG_NAME R"(
	.type )" LONG_NAME R"(, @function
)" LONG_NAME R"(:
	push %rbp
	mov %rsp, %rbp
	call fault_from_the_long_name
	pop %rbp
	ret
	.size )" LONG_NAME R"(, . - )" LONG_NAME R"(
	.size fault_under_a_long_name, . - fault_under_a_long_name
)");
#endif

namespace {

// A crash whose stack holds a name longer than the record: the name is cut
// to 1,023 characters and the rest of the entry follows it whole; nothing
// is written past the record (the offset, taken from the symbol's address
// beside it, comes out right).
TEST(CrashHandler, ANameLongerThanTheRecordIsCut)
{
#if !defined(__x86_64__)
	GTEST_SKIP() << "the long-named function is written for x86-64";
#endif
	TempDir dir;
	const int status = run_in_child(dir.path(), [] {
		g_no_access = no_access_page();
		if (!g_no_access) _exit(3);
		xer.open("Log.txt");
		UTL_debug_init();
		fault_under_a_long_name();
	}, dir.path() + "out.txt");
	EXPECT_EQ(status, 128 + SIGABRT) << read_file_text(dir.path() + "out.txt");
	std::string type;
	for (int i = 0; i < 60; ++i) type += "component_";
	const std::string readable = "f(" + type + ", " + type + ")";
	ASSERT_EQ(readable.size(), 1205u);
	ASSERT_EQ(strlen(LONG_NAME), 609u);
	const std::string crash = read_file_text(dir.path() + "crash_log.txt");
	const std::vector<std::string> lines = crash_lines(crash);
	const std::vector<std::string> entries = whole_entries(lines);
	ASSERT_GE(entries.size(), 2u) << crash;
	EXPECT_EQ(entries[0].rfind("  0) fault_from_the_long_name + ", 0), 0u) << crash;
	// push, mov and the 5-byte call: the return address lies 9 bytes in
	EXPECT_EQ(entries[1].rfind("  1) " + readable.substr(0, 1023) + " + 9 (", 0), 0u) << entries[1];
	EXPECT_NE(entries[1].find(" (test_DOvuvod_UTL + "), std::string::npos) << entries[1];
}

// An address past the end of a small exported function of the C library
// is not that function's: the entry shows the address and its image with
// offset.
TEST(SymbolLookup, AnAddressPastASmallSymbolIsNotItsOwn)
{
	struct {
		const char* symbol;		// a few bytes long
		int			past;		// bytes from its start: past its end, before the next
	} cases[] = {
	    {"sem_destroy", 8},
	    {"dirfd", 8},
	};
	// libc's own, not a sanitizer's function of the same name
	void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
	ASSERT_NE(libc, nullptr);
	for (const auto& c : cases) {
		SCOPED_TRACE(c.symbol);
		void* fn = dlsym(libc, c.symbol);
		ASSERT_NE(fn, nullptr);
		Dl_info info;
		const ElfW(Sym)* sym = nullptr;
		ASSERT_NE(dladdr1(fn, &info, (void**)&sym, RTLD_DL_SYMENT), 0);
		ASSERT_NE(sym, nullptr);
		ASSERT_LT(sym->st_size, (size_t)c.past) << "the symbol is not small here";
		char* a = (char*)fn + c.past;
		symbol_info si;
		UTL_get_debug_symbol(a, &si);
		EXPECT_STREQ(si.symbol, "");
		EXPECT_EQ(si.symbol_addr, 0u);
		EXPECT_STREQ(strrchr(si.image, '/'), "/libc.so.6");
		char expected[128];
		snprintf(expected, sizeof(expected), "0x%016lx (libc.so.6 + %d)\n", (unsigned long)a, (int)(a - (char*)info.dli_fbase));
		char* buf = nullptr;
		size_t len = 0;
		FILE* f = open_memstream(&buf, &len);
		print_symbol(f, a);
		fclose(f);
		EXPECT_EQ(std::string(buf, len), expected);
		free(buf);
	}
	dlclose(libc);
}

// The deleted program file's report names its functions all the same:
// the probe, started from a name of its own, removes that name before it
// crashes.
TEST(CrashHandler, AProgramWhoseFileWasDeletedKeepsItsNames)
{
	TempDir dir;
	const std::string copy = dir.path() + "probe_crash_allocator";
	const std::string bin = std::string(ZNT_BUILD_DIR) + "/probe_crash_allocator";
	if (link(bin.c_str(), copy.c_str()) != 0) {
		ASSERT_TRUE(write_file(copy, read_file_text(bin)));
	}
	ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
	ChildGuard probe(fork_tied());
	ASSERT_GE(probe.pid(), 0);
	if (probe.pid() == 0) {
		if (chdir(dir.path().c_str()) != 0) _exit(120);
		int out = open((dir.path() + "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		if (out >= 0) dup2(out, 1), dup2(out, 2);
		execl(copy.c_str(), copy.c_str(), "--delete-self", (char*)nullptr);
		_exit(121);
	}
	const int status = probe.wait();
	ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status) << ": " << read_file_text(dir.path() + "out.txt");
	EXPECT_EQ(WTERMSIG(status), SIGABRT);
	EXPECT_NE(access(copy.c_str(), F_OK), 0) << "the probe's file is still there";
	const std::string crash = read_file_text(dir.path() + "crash_log.txt");
	const std::vector<std::string> entries = whole_entries(crash_lines(crash));
	ASSERT_GE(entries.size(), 1u) << crash;
	EXPECT_EQ(entries[0].rfind("  0) fault_in_the_probe(int volatile*) + ", 0), 0u) << crash;
	EXPECT_NE(entries[0].find(" (probe_crash_allocator.cpp:"), std::string::npos) << crash;
}

}  // namespace

// Functions of known sizes and places for the symbol look-up: one of a
// single byte with padding after it, and one that ends in a call followed
// at once by another function (as a call that never returns leaves it).
extern "C" void one_byte_function();
extern "C" void ends_in_a_call();
extern "C" void follows_the_call();
#if defined(__x86_64__)
asm(R"(
	.text
	.p2align 4
	.type one_byte_function, @function
one_byte_function:
	ret
	.size one_byte_function, . - one_byte_function
	.skip 15, 0xcc

	.p2align 4
	.type ends_in_a_call, @function
ends_in_a_call:
	push %rbp
	mov %rsp, %rbp
	call follows_the_call
	.size ends_in_a_call, . - ends_in_a_call
	.type follows_the_call, @function
follows_the_call:
	ret
	.size follows_the_call, . - follows_the_call
)");
#endif

namespace {

// An address just past a symbol's last byte is not that symbol's.
TEST(SymbolLookup, AnAddressAtASymbolsEndIsNotItsOwn)
{
#if !defined(__x86_64__)
	GTEST_SKIP() << "the functions are written for x86-64";
#endif
	struct {
		int			offset;	// from one_byte_function
		const char*	symbol;
	} cases[] = {
	    {0, "one_byte_function"},
	    {1, ""},	// its end: padding, no symbol's
	    {2, ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.offset);
		symbol_info si;
		UTL_get_debug_symbol((char*)&one_byte_function + c.offset, &si);
		EXPECT_STREQ(si.symbol, c.symbol);
		EXPECT_NE(std::string(si.image).find("test_DOvuvod_UTL"), std::string::npos) << si.image;
	}
}

// A return address is named by its call, one byte before it: a function
// that ends in a call is not named after the function that follows it.
TEST(SymbolLookup, AReturnAddressIsNamedByItsCall)
{
#if !defined(__x86_64__)
	GTEST_SKIP() << "the functions are written for x86-64";
#endif
	stack_frame frames[2];
	frames[0].caller = &frames[1];
	frames[0].return_address = (void*)&follows_the_call;	// just past ends_in_a_call's call
	frames[1].caller = &frames[0];	// points down: the trace ends
	frames[1].return_address = nullptr;
	ASSERT_EQ((uintptr_t)&follows_the_call - (uintptr_t)&ends_in_a_call, 9u);
	const std::string text = stack_dump_from(&frames[0]);
	// push, mov and the 5-byte call
	EXPECT_EQ(text.rfind("  0) ends_in_a_call + 9 (test_DOvuvod_UTL + ", 0), 0u) << text;
	EXPECT_EQ(text.find("  1) "), std::string::npos) << text;
}

}  // namespace
