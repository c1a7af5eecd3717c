// Framework thread layer: error records posted from other threads and
// reported by the main thread, thread creation, and the worker pool.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <future>
#include <mutex>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "Thread/hl_thread.h"
#include "platform/window.h"
#include "support/alert_capture.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/temp_dir.h"
#include "support/wait.h"

namespace {

// The thread layer started on this (the main) thread, with Log.txt in a
// temporary folder.
class ThreadLayer : public testing::Test {
protected:
	void SetUp() override
	{
		xer.open(dir.path() + "Log.txt");
		THREAD_init();
	}
	void TearDown() override
	{
		THREAD_shutdown();
		worker_threads.clear();
		worker_threads_join.clear();
		worker_threads_id.clear();
		xer.close();
	}
	std::string log() { xer.flush(); return read_file_text(dir.path() + "Log.txt"); }
	TempDir dir;
};

// Runs body on a framework thread and waits for it to end.
void run_on_thread(void* (*body)(void*), void* arg = nullptr)
{
	UTL_thread_t t, id, join;
	THREAD_create(body, arg, &t, &id, &join, 0);
	UTL_thread_join(t, join);
}

std::vector<captured_alert> drain_reported(int also_warnings)
{
	AlertCapture capture(false);
	THREAD_check_exception(also_warnings);
	return capture.alerts;
}

TEST(ErrorRecord, DefaultRecordIsAnEmptyFatalOne)
{
	exce_class e;
	EXPECT_EQ(e.line1, "");
	EXPECT_EQ(e.line4, "");
	EXPECT_STREQ(e.source_file, "no exception");
	EXPECT_EQ(e.source_line, 0);
	EXPECT_EQ(e.level, t_exit);
}

TEST(ErrorRecord, MakeFatalAndDeepCopies)
{
	exce_class e("a", "b", "c", "d", "DOvuvod/x", 7, t_alert);
	exce_class copy(e);
	e.MakeFatal();
	EXPECT_EQ(e.level, t_exit);
	EXPECT_EQ(copy.level, t_alert);
	copy.line1 = "changed";
	EXPECT_EQ(e.line1, "a");
	EXPECT_EQ(copy.source_file, e.source_file);
}

TEST_F(ThreadLayer, LogAndContinueCallsEveryNonZeroLevelFatal)
{
	exce_class(  "one", "two", "", "", "DOvuvod/x", 5, t_alert).LogAndContinue();
	exce_class("three", "", "", "", "DOvuvod/y", 6, 0).LogAndContinue();
	EXPECT_EQ(log(),
		"Logging fatal Exception thrown from file: DOvuvod/x, line 5.\none\ntwo\n\n\n"
		"Logging non-fatal Exception thrown from file: DOvuvod/y, line 6.\nthree\n\n\n\n");
}

TEST_F(ThreadLayer, MainThreadIsTheOneThatStartedTheLayer)
{
	EXPECT_EQ(THREAD_is_inited(), 1);
	EXPECT_EQ(THREAD_is_main_thread(), 1);
	int on_other = -1;
	std::thread([&] { on_other = THREAD_is_main_thread(); }).join();
	EXPECT_EQ(on_other, 0);
}

void* post_two_notices_and_a_fatal(void*)
{
	__VIDARU_alert(0, "notice 1", "", "", "", t_alert, "DOvuvod/w", 1);
	__VIDARU_alert(0, "notice 2", "", "", "", t_alert, "DOvuvod/w", 2);
	__VIDARU_alert(0, "fatal", "second line", "", "", t_exit, "DOvuvod/w", 3);
	return (void*)1;	// never reached: the fatal record ends the thread
}

TEST_F(ThreadLayer, FatalRecordsAreReportedBeforeNotices)
{
	run_on_thread(post_two_notices_and_a_fatal);
	std::vector<captured_alert> got = drain_reported(1);
	ASSERT_EQ(got.size(), 3u);
	EXPECT_EQ(got[0].s1, "fatal");
	EXPECT_EQ(got[0].s2, "second line");
	EXPECT_EQ(got[0].type, t_exit);
	EXPECT_EQ(got[0].file, "DOvuvod/w");
	EXPECT_EQ(got[0].line, 3);
	EXPECT_EQ(got[1].s1, "notice 1");
	EXPECT_EQ(got[2].s1, "notice 2");
	EXPECT_TRUE(drain_reported(1).empty());
}

TEST_F(ThreadLayer, CheckWithoutWarningsLeavesNoticesQueued)
{
	run_on_thread([](void*) -> void* {
		__VIDARU_alert(0, "later", "", "", "", t_alert, "DOvuvod/w", 1);
		return nullptr;
	});
	EXPECT_TRUE(drain_reported(0).empty());
	std::vector<captured_alert> got = drain_reported(1);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].s1, "later");
}

TEST_F(ThreadLayer, RecordOfLevelZeroIsDiscarded)
{
	THREAD_send_exception(exce_class("language", "", "", "", "x", 1, t_language));
	EXPECT_TRUE(drain_reported(1).empty());
}

std::mutex g_held_lock;
int g_after_fatal = 0;

// A fatal alert ends the worker by unwinding: its lock guard lets go.
void* fatal_while_holding_a_lock(void*)
{
	std::lock_guard<std::mutex> guard(g_held_lock);
	__VIDARU_alert(0, "fatal in worker", "", "", "", t_exit, "DOvuvod/w", 9);
	g_after_fatal = 1;
	return nullptr;
}

TEST_F(ThreadLayer, FatalAlertOnWorkerEndsItAndReleasesItsLocks)
{
	g_after_fatal = 0;
	run_on_thread(fatal_while_holding_a_lock);
	EXPECT_EQ(g_after_fatal, 0);
	EXPECT_TRUE(g_held_lock.try_lock());
	g_held_lock.unlock();
	std::vector<captured_alert> got = drain_reported(1);
	ASSERT_EQ(got.size(), 1u);
	EXPECT_EQ(got[0].s1, "fatal in worker");
}

TEST_F(ThreadLayer, NoticeOnWorkerReturnsToIt)
{
	int went_on = 0;
	run_on_thread([](void* p) -> void* {
		__VIDARU_alert(0, "just so you know", "", "", "", t_alert, "DOvuvod/w", 4);
		*(int*)p = 1;
		return nullptr;
	}, &went_on);
	EXPECT_EQ(went_on, 1);
	EXPECT_EQ(drain_reported(1).size(), 1u);
}

struct escaping_case {
	void* (*body)(void*);
	const char* line1;
	const char* line2;
};

void* throws_notice_record(void*) { throw exce_class("record", "r2", "", "", "DOvuvod/t", 11, t_alert); }
void* throws_std(void*) { throw std::runtime_error("disk on fire"); }
void* throws_int(void*) { throw 5; }

TEST_F(ThreadLayer, ExceptionEscapingAThreadBecomesAFatalRecord)
{
	const escaping_case cases[] = {
		{throws_notice_record, "record", "r2"},
		{throws_std, "Caught an unhandled C++ exception", "disk on fire"},
		{throws_int, "Caught an unhandled unknown exception", ""},
	};
	for (const escaping_case& c : cases) {
		run_on_thread(c.body);
		std::vector<captured_alert> got = drain_reported(1);
		ASSERT_EQ(got.size(), 1u) << c.line1;
		EXPECT_EQ(got[0].s1, c.line1);
		EXPECT_EQ(got[0].s2, c.line2);
		EXPECT_EQ(got[0].type, t_exit);
	}
}

// What each thread of the test below was given.
std::atomic<intptr_t> g_given[64];
void* note_given(void* p)
{
	g_given[(intptr_t)p].store((intptr_t)p);
	return nullptr;
}
// Overwrites the stack below the caller, where the last callee's locals were.
__attribute__((noinline)) void scribble_stack()
{
	volatile unsigned char junk[8192];
	for (size_t i = 0; i < sizeof junk; ++i) junk[i] = 0xA5;
}

// The launch record lives on the creator's stack, and the creator scribbles
// over it as soon as the call returns: a thread that had not taken its
// function and argument by then would run garbage.
TEST_F(ThreadLayer, CreateReturnsOnlyOnceTheThreadRuns)
{
	int status = run_in_child("", [] {
		UTL_thread_t t[64], id, join[64];
		for (intptr_t i = 0; i < 64; ++i) {
			g_given[i].store(-1);
			THREAD_create(note_given, (void*)i, &t[i], &id, &join[i], 0);
			scribble_stack();
		}
		for (int i = 0; i < 64; ++i) UTL_thread_join(t[i], join[i]);
		for (intptr_t i = 0; i < 64; ++i)
			if (g_given[i].load() != i) _exit(3);
	});
	EXPECT_EQ(status, 0) << "3: a thread ran with another argument; 128 + n: it died of signal n";
}

// Tests and the release builder have no window: a thread that wants
// OpenGL runs without a context, and nothing fails.
TEST_F(ThreadLayer, WithoutAWindowAThreadWantingOpenGLRunsWithout)
{
	std::atomic<int> had_context{-1};
	UTL_thread_t t, id, join;
	THREAD_create([](void* p) -> void* {
		((std::atomic<int>*)p)->store(PLT_current_window() != nullptr);
		return nullptr;
	}, &had_context, &t, &id, &join, 1);
	UTL_thread_join(t, join);
	EXPECT_EQ(had_context.load(), 0);
	EXPECT_EQ(log(), "");
}

TEST_F(ThreadLayer, WorkersRunQueuedCallsAndStopCleanly)
{
	THREAD_make_workers();
	int n = UTL_count_processors();
	EXPECT_EQ(worker_threads.size(), (size_t)n);
	EXPECT_NE(log().find("CPU count        : " + std::to_string(n) + "\n"), std::string::npos);

	next_cookie = 0;  // as at start-up: an earlier test or round took cookies
	THREAD_call* c1 = THREAD_run_async([](void* p) -> void* { return (void*)((intptr_t)p * 2); }, (void*)21);
	EXPECT_EQ(c1->cookie, 4);
	EXPECT_EQ(THREAD_is_done(c1, -1), 1);
	EXPECT_EQ(THREAD_cleanup(c1), (void*)42);

	THREAD_call* c2 = THREAD_run_async([](void*) -> void* { return (void*)7; }, nullptr);
	EXPECT_EQ(c2, c1);	// the finished record is used again
	EXPECT_EQ(c2->cookie, 8);
	EXPECT_EQ(THREAD_is_done(c2, 10000), 1);
	EXPECT_EQ(THREAD_cleanup(c2), (void*)7);

	THREAD_shutdown();
	EXPECT_EQ(THREAD_is_inited(), 0);
	EXPECT_NE(log().find("Clean exit from threads.\n"), std::string::npos);
	EXPECT_EQ(log().find("Warning: wait on thread cleanup failed"), std::string::npos);
	worker_threads.clear();	// joined already: TearDown must not join them again
	worker_threads_join.clear();
	worker_threads_id.clear();
	THREAD_init();
}

TEST_F(ThreadLayer, CleanupOfACallNotSeenDoneIsFatal)
{
	THREAD_call* c = THREAD_run_async([](void*) -> void* { return nullptr; }, nullptr);
	AlertCapture capture;
	EXPECT_THROW(THREAD_cleanup(c), fatal_alert);
	ASSERT_EQ(capture.alerts.size(), 1u);
	EXPECT_EQ(capture.alerts[0].s1, "Thread cleanup called on not-done call.");
}

// A wait with a bound gives up while the job runs (a bound of 0 at once)
// and tells when it is done.
TEST(OrderedPool, WaitForTellsWhetherTheJobIsDone)
{
	std::atomic<bool> go{false};
	ordered_pool pool(2, [&](size_t i) {
		while (i == 0 && !go)
			std::this_thread::yield();
	});
	for (int ms : {10, 0}) {
		// On a helper thread: a wait that does not give up fails the row
		// (and is let go) rather than hanging the suite.
		auto waited = std::async(std::launch::async, [&] { return pool.wait_for(0, ms); });
		bool gave_up = waited.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
		EXPECT_TRUE(gave_up) << "wait_for(0, " << ms << ") still waits";
		if (!gave_up)
			go = true;
		EXPECT_FALSE(waited.get()) << ms;
	}
	go = true;
	EXPECT_TRUE(pool.wait_for(0, 60000));
	pool.wait(1);
	EXPECT_TRUE(pool.wait_for(1, 0));
}

// Whether the thread tid of this process is asleep (state S).
bool thread_sleeps(pid_t tid)
{
	std::string stat = read_file_text("/proc/self/task/" + std::to_string(tid) + "/stat");
	size_t paren = stat.rfind(')');
	return paren != std::string::npos && stat.compare(paren, 3, ") S") == 0;
}

// A wait for a later job ends when that job finishes, not at its bound.
// Jobs 0 and 3 are held; job 3 is let go only once the waiter sleeps in the
// wait, and job 0 only after the test has looked: a waiter that only job 0's
// finish wakes is then freed, so a failing row ends too.
TEST(OrderedPool, AWaitForALaterJobEndsWhenThatJobFinishes)
{
	const struct {
		const char* call;
		bool (*wait)(ordered_pool&);
	} rows[] = {
	    {"wait_for(3, 10 minutes)", [](ordered_pool& p) { return p.wait_for(3, 600000); }},
	    {"wait(3)", [](ordered_pool& p) { p.wait(3); return true; }},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.call);
		std::atomic<bool> go0{false}, go3{false};
		// Every thread claims what it can, finishes the others at once, then
		// job 3 and job 0 when let go: the same with any thread count.
		ordered_pool pool(4, [&](const ordered_pool::take_fn& take, const ordered_pool::finish_fn& finish) {
			std::vector<size_t> held;
			for (size_t i; take(i);) {
				if (i == 0 || i == 3)
					held.push_back(i);
				else
					finish(i);
			}
			std::sort(held.rbegin(), held.rend()); // 3 before 0
			for (size_t i : held) {
				while (!(i == 3 ? go3 : go0))
					std::this_thread::yield();
				finish(i);
			}
		});
		std::atomic<pid_t> tid{0};
		std::atomic<bool> ended{false}, done{false};
		std::thread waiter([&] {
			tid = gettid(); // from here on, it sleeps only in the wait
			done = row.wait(pool);
			ended = true;
		});
		ASSERT_TRUE(wait_until([&] { return tid && thread_sleeps(tid); }));
		go3 = true;
		bool woken = wait_until([&] { return ended.load(); });
		go0 = true;
		waiter.join();
		EXPECT_TRUE(woken) << "the waiter slept on after job 3 was done";
		EXPECT_TRUE(done);
	}
}

// With runs, a thread takes the jobs of a run one after another and never
// a job of a run another thread holds; every job is done once.
TEST(OrderedPool, AThreadTakesARunWhole)
{
	const struct {
		const char* what;
		std::vector<size_t> runs;
	} rows[] = {
	    {"runs of 3, 1, 5 and 1", {0, 3, 4, 9, 10}},
	    {"one run", {0, 10}},
	    {"a run a job", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.what);
		std::mutex lock;
		std::vector<std::vector<size_t>> taken; // each thread's jobs, in the order taken
		std::vector<std::atomic<int>> times(10);
		{
			ordered_pool pool(
			    10,
			    [&](const ordered_pool::take_fn& take, const ordered_pool::finish_fn& finish) {
				    std::vector<size_t> mine;
				    for (size_t i; take(i); finish(i)) {
					    mine.push_back(i);
					    ++times[i];
				    }
				    std::lock_guard<std::mutex> hold(lock);
				    taken.push_back(mine);
			    },
			    row.runs);
			for (size_t i = 0; i < 10; ++i)
				pool.wait(i);
		}
		for (size_t i = 0; i < 10; ++i)
			EXPECT_EQ(times[i].load(), 1) << "job " << i;
		// The run of each job, and who took it: every run by one thread, in order.
		for (size_t r = 0; r + 1 < row.runs.size(); ++r) {
			int holders = 0;
			for (const std::vector<size_t>& mine : taken) {
				auto at = std::find(mine.begin(), mine.end(), row.runs[r]);
				if (at == mine.end())
					continue;
				++holders;
				std::vector<size_t> whole(row.runs[r + 1] - row.runs[r]);
				std::iota(whole.begin(), whole.end(), row.runs[r]);
				size_t left = (size_t)(mine.end() - at);
				EXPECT_EQ(std::vector<size_t>(at, at + (ptrdiff_t)std::min(left, whole.size())), whole) << "run " << r;
			}
			EXPECT_EQ(holders, 1) << "run " << r;
		}
	}
}

// Under an affinity mask of 2 CPUs (taskset -c) the pool runs 2 threads,
// not one per CPU online.
TEST(OrderedPool, RunsNoMoreThreadsThanTheProcessHasCpus)
{
	cpu_set_t mine;
	ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
	if (CPU_COUNT(&mine) < 2)
		GTEST_SKIP() << "one CPU";
	int status = run_in_child("", [&] {
		cpu_set_t two;
		CPU_ZERO(&two);
		for (int cpu = 0, taken = 0; taken < 2; ++cpu)
			if (CPU_ISSET(cpu, &mine)) CPU_SET(cpu, &two), ++taken;
		if (sched_setaffinity(0, sizeof two, &two) != 0) _exit(2);
		std::atomic<int> threads{0};
		{
			ordered_pool pool(64, [&](const ordered_pool::take_fn& take, const ordered_pool::finish_fn& finish) {
				++threads; // each thread runs the batch once
				for (size_t i; take(i);) finish(i);
			});
			pool.wait(63);
		}
		_exit(threads.load() >= 1 && threads.load() <= 2 ? 0 : 10 + threads.load());
	});
	EXPECT_EQ(status, 0) << "10 + n: it ran n threads";
}

// End to end: a notice and a fatal record from a worker; the main thread
// reports the fatal one, which ends the program with status 1.
TEST(ThreadRecordsEndToEnd, FatalRecordEndsTheProgramBeforeNotices)
{
	TempDir dir;
	int status = run_in_child(dir.path(), [] {
		xer.open("Log.txt");
		THREAD_init();
		run_on_thread(post_two_notices_and_a_fatal);
		THREAD_check_exception(1);
		xer << "still running\n";
	}, dir.path() + "out.txt");
	EXPECT_EQ(status, 1);
	std::string log = read_file_text(dir.path() + "Log.txt");
	EXPECT_NE(log.find("\nfatal\nsecond line\n\n\n(DOvuvod/w line 3)\n"), std::string::npos) << log;
	EXPECT_EQ(log.find("notice 1"), std::string::npos);
	EXPECT_EQ(log.find("still running"), std::string::npos);
}

void* report_here(void*)
{
	exce_class e("disk full", "while writing", "the listing", "try again", "DOvuvod/w", 42, t_exit);
	e.Report();
	return nullptr;
}

// A record reported on a thread other than the main one cannot show an alert there: it goes to the
// log, marks the program done and finishes it up (the log closed with it).
TEST(ThreadRecordsEndToEnd, RecordReportedOnAnotherThreadIsLoggedAndFinishesTheProgram)
{
	TempDir dir;
	int status = run_in_child(dir.path(), [&] {
		setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1); // where the finish-up saves the preferences
		xer.open("Log.txt");
		THREAD_init();
		app_done = 0;
		AlertCapture capture(false);
		run_on_thread(report_here);
		EXPECT_EQ(app_done, 1);
		EXPECT_FALSE(xer.is_open()) << "finished up";
		EXPECT_TRUE(capture.alerts.empty());
	}, dir.path() + "out.txt");
	EXPECT_EQ(status, 0) << read_file_text(dir.path() + "out.txt");
	EXPECT_EQ(read_file_text(dir.path() + "Log.txt"),
		"EXCEPTION REPORTED FROM THREAD!!  File: DOvuvod/w, line 42.\ndisk full\nwhile writing\nthe listing\ntry again\n"
		"Clean exit from threads.\n")
		<< "the record, then the finish-up that saves: it stops the threads";
}

}  // namespace

namespace {

// A small tree: each key's children, in the order a walk takes them.
const std::map<std::string, std::vector<std::string>> k_tree = {
    {"/", {"/a/", "/b/", "/c/"}},
    {"/a/", {"/a/x/", "/a/y/"}},
    {"/a/x/", {"/a/x/deep/"}},
    {"/c/", {"/c/z/"}},
};

// The work on a key: its result names it, and its children are handed in
// last first, so the walk's next one is begun first.
std::any work_on(const std::string& key, const tree_ahead::add_fn& add, std::atomic<int>& works)
{
	++works;
	auto children = k_tree.find(key);
	if (children != k_tree.end())
		for (auto it = children->second.rbegin(); it != children->second.rend(); ++it)
			add(*it);
	return key + " read";
}

// The keys of the tree in the walk's order, depth first.
void walk_order(const std::string& key, std::vector<std::string>& out)
{
	out.push_back(key);
	auto children = k_tree.find(key);
	if (children != k_tree.end())
		for (const std::string& c : children->second)
			walk_order(c, out);
}

} // namespace

// Every node is worked on once, on any number of threads, and handed over
// to the walk once; a key nothing handed in, or taken already, gives nothing.
TEST(TreeAhead, EachNodeIsWorkedOnceAndTakenOnce)
{
	std::vector<std::string> order;
	walk_order("/", order);
	for (size_t threads : {1, 2, 4}) {
		SCOPED_TRACE(threads);
		std::atomic<int> works{0};
		tree_ahead ahead("/", [&](const std::string& k, const tree_ahead::add_fn& add) { return work_on(k, add, works); },
		                 threads);
		for (const std::string& key : order) {
			std::any got = ahead.take(key);
			ASSERT_TRUE(got.has_value()) << key;
			EXPECT_EQ(std::any_cast<std::string>(got), key + " read");
		}
		EXPECT_FALSE(ahead.take("/a/").has_value()) << "taken twice";
		EXPECT_FALSE(ahead.take("/nowhere/").has_value());
		EXPECT_EQ(works.load(), (int)order.size());
	}
}

// Stopped (here by the root's own work), the work not begun is dropped:
// its keys give nothing, and no take waits; with no threads, nothing is
// worked on.
TEST(TreeAhead, AStopDropsWhatHasNotBegunAndNoThreadsWorkOnNothing)
{
	std::atomic<int> works{0};
	std::promise<tree_ahead*> made;
	std::shared_future<tree_ahead*> pool = made.get_future().share();
	tree_ahead ahead("/", [&](const std::string& k, const tree_ahead::add_fn& add) {
		    std::any r = work_on(k, add, works);
		    pool.get()->stop();
		    return r;
	    }, 1);
	made.set_value(&ahead);
	EXPECT_EQ(std::any_cast<std::string>(ahead.take("/")), "/ read");
	EXPECT_FALSE(ahead.take("/a/").has_value());
	EXPECT_EQ(works.load(), 1);

	tree_ahead idle("/", [&](const std::string& k, const tree_ahead::add_fn& add) { return work_on(k, add, works); }, 0);
	EXPECT_FALSE(idle.take("/").has_value());
	EXPECT_EQ(works.load(), 1);
}

// A key handed in twice, by one work or by two, is worked on once, on one
// thread or many: the walk's folders reached by two ways are read once.
TEST(TreeAhead, AKeyHandedInTwiceIsWorkedOnOnce)
{
	for (size_t threads : {1, 4}) {
		SCOPED_TRACE(threads);
		std::atomic<int> works{0};
		tree_ahead ahead("/", [&](const std::string& k, const tree_ahead::add_fn& add) {
			    ++works;
			    if (k == "/") {
				    add("/x/");
				    add("/x/");
				    add("/y/");
			    } else if (k == "/y/") {
				    add("/x/");
			    }
			    return std::any(k + " read");
		    }, threads);
		for (const char* key : {"/", "/y/", "/x/"})
			EXPECT_EQ(std::any_cast<std::string>(ahead.take(key)), std::string(key) + " read");
		EXPECT_FALSE(ahead.take("/nowhere/").has_value()); // waits until nothing is left to work on
		EXPECT_EQ(works.load(), 3);
	}
}
