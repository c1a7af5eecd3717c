// Portable thread layer: message queues with their time-outs, critical
// sections, thread creation and joining.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <set>
#include <thread>
#include <vector>

#include "GenC/hl_globals.h"
#include "Thread/UTL_thread.h"
#include "hl_types.h"
#include "support/alert_capture.h"
#include "support/xvfb.h"

namespace {

// The number itself is the message: the queue only carries the pointer, and nobody dereferences
// it. Tests that look for a message use nonzero numbers, since msg(0) would look like the null a
// read gives for an empty queue.
void* msg(intptr_t n) { return (void*)n; }

// The readers inside a read that may block, read under the queue's lock as the queue does.
int readers_waiting(UTL_message_queue* q)
{
	pthread_mutex_lock(&q->mutex);
	int n = q->waiting;
	pthread_mutex_unlock(&q->mutex);
	return n;
}

// Gives each test a queue of its own. TearDown destroys it, so a test must join every thread that
// uses the queue before its body ends.
class MessageQueue : public testing::Test {
protected:
	void SetUp() override { UTL_message_queue_create(&q); }
	void TearDown() override { UTL_message_queue_destroy(q); }
	UTL_message_queue* q = nullptr;
};

TEST_F(MessageQueue, PollOnEmptyQueueGivesNull)
{
	EXPECT_EQ(UTL_message_queue_read(q, 0), nullptr);
}

TEST_F(MessageQueue, ReadsReturnMessagesOldestFirst)
{
	UTL_message_queue_write(q, msg(1));
	UTL_message_queue_write(q, msg(2));
	EXPECT_EQ(UTL_message_queue_read(q, 0), msg(1));
	EXPECT_EQ(UTL_message_queue_read(q, -1), msg(2));
	EXPECT_EQ(UTL_message_queue_read(q, 0), nullptr);
}

TEST_F(MessageQueue, TimedReadOnEmptyQueueGivesNullAfterTimeOut)
{
	auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(UTL_message_queue_read(q, 20), nullptr);
	auto waited = std::chrono::steady_clock::now() - start;
	EXPECT_GE(waited, std::chrono::milliseconds(20)) << "it gave up before its time";
	EXPECT_LT(waited, std::chrono::seconds(10)) << "it waited for a message instead";
	// The timed-out reader must have taken itself off the count again, or later writes would see a
	// reader that has left.
	EXPECT_EQ(q->waiting, 0);
}

TEST_F(MessageQueue, TimedReadGetsMessageWrittenWhileWaiting)
{
	// The writer holds back until the read has counted itself as waiting. Written sooner, the
	// message would already be in the queue and the read would return without ever blocking,
	// leaving the wake-up untested.
	std::thread writer([&] {
		while (readers_waiting(q) == 0) std::this_thread::yield();
		UTL_message_queue_write(q, msg(7));
	});
	EXPECT_EQ(UTL_message_queue_read(q, 10000), msg(7));
	writer.join();
}

TEST_F(MessageQueue, WaitingReadGetsMessageWrittenLater)
{
	std::thread writer([&] {
		while (readers_waiting(q) == 0) std::this_thread::yield();
		UTL_message_queue_write(q, msg(9));
	});
	EXPECT_EQ(UTL_message_queue_read(q, -1), msg(9));
	writer.join();
}

TEST_F(MessageQueue, NullMessageEndsAWaitingRead)
{
	UTL_message_queue_write(q, nullptr);
	EXPECT_EQ(UTL_message_queue_read(q, -1), nullptr);
	// A null result alone could also mean an empty queue; that the queue is now empty shows the
	// null was taken off as a message.
	EXPECT_TRUE(q->messages.empty());
}

TEST_F(MessageQueue, WriteWithoutReaderDoesNotSignalAndMessageWaits)
{
	UTL_message_queue_write(q, msg(3));
	EXPECT_EQ(q->waiting, 0);
	EXPECT_EQ(UTL_message_queue_read(q, -1), msg(3));
}

// Every message reaches exactly one reader, and each writer's messages
// reach any one reader in the order written.
TEST_F(MessageQueue, ManyWritersAndReadersLoseNothing)
{
	// Messages are numbered 1 to 80000: writer 0 sends 1 to 20000, writer 1 sends 20001 to 40000,
	// and so on. Starting at 1 keeps null free to mean that nothing came.
	const int writers = 4, readers = 4, per_writer = 20000;
	std::vector<std::vector<intptr_t>> got(readers);
	std::vector<std::thread> threads;
	for (int r = 0; r < readers; ++r)
		threads.emplace_back([&, r] {
			// Readers mix the three kinds of time-out.
			const int timeouts[] = {-1, 0, 5};
			for (int i = 0;; ++i) {
				// Adding r makes the readers start at different time-outs: reader 0 goes -1, 0, 5
				// and reader 1 goes 0, 5, -1.
				void* m = UTL_message_queue_read(q, timeouts[(i + r) % 3]);
				if (!m) continue;
				// Each reader takes one end mark and leaves, so one mark per reader stops them
				// all, even those in a read without a bound.
				if ((intptr_t)m == -1) return;
				got[r].push_back((intptr_t)m);
			}
		});
	std::vector<std::thread> writer_threads;
	for (int w = 0; w < writers; ++w)
		writer_threads.emplace_back([&, w] {
			for (int i = 0; i < per_writer; ++i)
				UTL_message_queue_write(q, msg(1 + w * per_writer + i));
		});
	// The writers are joined before the end marks go in, so the marks queue up behind every real
	// message. A mark written earlier could send a reader away while messages were still to come.
	for (auto& t : writer_threads) t.join();
	for (int r = 0; r < readers; ++r) UTL_message_queue_write(q, msg(-1));
	for (auto& t : threads) t.join();

	std::set<intptr_t> all;
	size_t total = 0;
	for (auto& v : got) {
		// The two counts catch different faults: a lost message lowers both, while one delivered
		// twice raises the total but not the size of the set.
		total += v.size();
		all.insert(v.begin(), v.end());
		std::map<int, intptr_t> last_of_writer;
		for (intptr_t m : v) {
			// Undoes the numbering: 20000 gives (20000 - 1) / 20000 = 0 and 20001 gives 1. A
			// writer not yet seen starts at 0 in the map, below every message, so its first one
			// passes.
			int w = (int)((m - 1) / per_writer);
			EXPECT_LT(last_of_writer[w], m);
			last_of_writer[w] = m;
		}
	}
	EXPECT_EQ(total, (size_t)writers * per_writer);
	EXPECT_EQ(all.size(), (size_t)writers * per_writer);
}

TEST(QueueDeadline, CarriesNanosecondsIntoSeconds)
{
	// In the first row 10.6 s plus 1.5 s is 12.1 s, so both the whole second and the carry count.
	// The third row lands on exactly 1000000000 ns, which must become a full second with 0 left
	// over.
	struct { timespec now; int ms; time_t sec; long nsec; } cases[] = {
		{{10, 600000000}, 1500, 12, 100000000},
		{{10, 0}, 1500, 11, 500000000},
		{{10, 999000000}, 1, 11, 0},
		{{5, 250}, 20, 5, 20000250},
	};
	for (auto& c : cases) {
		timespec d = UTL_deadline_after(c.now, c.ms);
		EXPECT_EQ(d.tv_sec, c.sec) << c.ms;
		EXPECT_EQ(d.tv_nsec, c.nsec) << c.ms;
	}
}

TEST(CriticalSection, IsRecursiveAndFreeAfterEqualUnlocks)
{
	UTL_critical_section cs;
	UTL_critical_section_create(&cs);
	UTL_critical_section_lock(&cs);
	UTL_critical_section_lock(&cs);
	UTL_critical_section_unlock(&cs);
	bool other_got_it = true;
	// The try has to come from another thread: the lock is recursive, so its owner would get it
	// again at any time.
	std::thread([&] { other_got_it = pthread_mutex_trylock(&cs) == 0; }).join();
	EXPECT_FALSE(other_got_it);
	UTL_critical_section_unlock(&cs);
	std::thread([&] {
		other_got_it = pthread_mutex_trylock(&cs) == 0;
		// Only the thread that got the lock may release it, and it must be free before the destroy
		// below.
		if (other_got_it) pthread_mutex_unlock(&cs);
	}).join();
	EXPECT_TRUE(other_got_it);
	UTL_critical_section_destroy(&cs);
}

void* add_one(void* p) { return (void*)((intptr_t)p + 1); }

TEST(Thread, CreateFillsAllHandlesAndJoinGivesResult)
{
	UTL_thread_t t, id, join;
	UTL_thread_create(add_one, (void*)41, &t, &id, &join);
	EXPECT_TRUE(pthread_equal(t, id));
	EXPECT_TRUE(pthread_equal(t, join));
	EXPECT_EQ(UTL_thread_join(t, join), (void*)42);
}

TEST(Thread, ProcessorCountIsAtLeastOne)
{
	EXPECT_GE(UTL_count_processors(), 1);
}

// A thread call that fails ends the program with its name and error number; these are real calls.
TEST(ThreadCallFailures, AreFatalWithTheCallAndItsErrorNumber)
{
	const struct {
		const char* what;
		void (*fail)(UTL_critical_section*);
		const char* line1;
		const char* line2;
	} cases[] = {
		{"unlocking a lock not held", [](UTL_critical_section* cs) { UTL_critical_section_unlock(cs); },
			"\"pthread_mutex_unlock\" OS error", "err=1.000000"},  // EPERM
		{"destroying a held lock",
			[](UTL_critical_section* cs) {
				UTL_critical_section_lock(cs);
				UTL_critical_section_destroy(cs);
			},
			"\"::pthread_mutex_destroy\" OS error", "err=16.000000"},  // EBUSY
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		UTL_critical_section cs;
		UTL_critical_section_create(&cs);
		AlertCapture alerts;
		EXPECT_THROW(c.fail(&cs), fatal_alert);
		ASSERT_EQ(alerts.alerts.size(), 1u);
		expect_alert(alerts.alerts[0], {c.line1, c.line2, "", "", t_exit, "DOvuvod/Thread/UTL_thread"});
		pthread_mutex_t* m = &cs;
		// Both rows end with a mutex that still exists, held once after the failed destroy and not
		// at all after the failed unlock. Unlocking until an error comes back covers both, and the
		// plain pthread calls raise no further alert.
		while (pthread_mutex_unlock(m) == 0) {}
		pthread_mutex_destroy(m);
	}
}

// Each thread call that fails inside an operation (made to fail by the probe, with the error
// number given) ends the program with the call's own first line and the number as err=%f.
TEST(ThreadCallFailures, EachCallNamesItselfInTheAlert)
{
	const struct {
		const char* operation;
		const char* call;
		int err;
		const char* line1;
	} cases[] = {
		{"thread_create", "pthread_create", 11, "\"pthread_create\" OS error"},
		{"section_create", "pthread_mutexattr_init", 12, "\"::pthread_mutexattr_init\" OS error"},
		{"section_create", "pthread_mutexattr_settype", 22, "\"::pthread_mutexattr_settype\" OS error"},
		{"section_create", "pthread_mutex_init", 11, "\"::pthread_mutex_init\" OS error"},
		{"queue_create", "pthread_mutex_init", 12, "\"::pthread_mutex_init\" OS error"},
		{"section_create", "pthread_mutexattr_destroy", 22, "\"::pthread_mutexattr_destroy\" OS error"},
		{"section_destroy", "pthread_mutex_destroy", 16, "\"::pthread_mutex_destroy\" OS error"},
		{"queue_destroy", "pthread_mutex_destroy", 16, "\"::pthread_mutex_destroy\" OS error"},
		{"queue_create", "pthread_cond_init", 12, "\"::pthread_cond_init\" OS error"},
		{"queue_destroy", "pthread_cond_destroy", 16, "\"::pthread_cond_desroy\" OS error"},  // sic: kept as logs have it
		{"section_lock", "pthread_mutex_lock", 35, "\"pthread_mutex_lock\" OS error"},
		{"queue_write", "pthread_mutex_lock", 35, "\"pthread_mutex_lock\" OS error"},
		{"queue_read_timed", "pthread_mutex_lock", 35, "\"pthread_mutex_lock\" OS error"},
		{"section_unlock", "pthread_mutex_unlock", 1, "\"pthread_mutex_unlock\" OS error"},
		{"queue_write", "pthread_mutex_unlock", 1, "\"pthread_mutex_unlock\" OS error"},
		{"queue_read_timed", "pthread_mutex_unlock", 1, "\"pthread_mutex_unlock\" OS error"},
		{"queue_write_to_a_reader", "pthread_cond_signal", 22, "\"pthread_cond_signal\" OS error"},
		{"queue_read_timed", "pthread_cond_timedwait", 22, "\"pthread_cond_timedwait\" OS error"},
		{"queue_read", "pthread_cond_wait", 22, "\"pthread_cond_timedwait\" OS error"},  // one line for both waits
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(std::string(c.operation) + ", " + c.call);
		// Each row runs in a process of its own, so a call made to fail in one cannot affect the
		// next.
		test_proc::program_result r = test_proc::run_program(
			{std::string(ZNT_BUILD_DIR) + "/probe_thread_failures", c.operation, c.call, std::to_string(c.err)}, {}, "",
			60);
		EXPECT_EQ(r.status, 0) << r.output;
		// The number is a whole one printed with %f, so 11 must appear as err=11.000000.
		EXPECT_EQ(r.output,
			std::string(c.line1) + "|err=" + std::to_string(c.err) + ".000000|||2|DOvuvod/Thread/UTL_thread\n");
	}
}

}  // namespace
