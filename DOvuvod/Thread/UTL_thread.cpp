// POSIX threads under the framework's thread calls.
#include "Thread/UTL_thread.h"

#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "platform/crash.h"
#include "platform/sysinfo.h"

static const char* kSourceFile = "DOvuvod/Thread/UTL_thread";

// A failing thread call: fatal, with the call's name and the error number.
static void thread_os_error(const char* call_line, int err, int line)
{
	char num[64];
	snprintf(num, sizeof(num), "err=%f", (double)err);
	__VIDARU_alert(0, call_line, num, "", "", t_exit, kSourceFile, line);
}

#define CHECK_CALL(call, text) \
	do { int err_ = (call); if (err_) thread_os_error(text, err_, __LINE__); } while (0)

UTL_thread_t UTL_get_current_thread()
{
	return pthread_self();
}

int UTL_count_processors()
{
	return PLT_cpu_count();
}

// Every thread starts on its own signal stack: a crash report for a
// thread whose stack overflowed needs one.
struct thread_start {
	UTL_thread_func	func;
	void*			arg;
};

static void* start_thread(void* p)
{
	const thread_start start = *(thread_start*)p;
	delete (thread_start*)p;
	PLT_give_thread_signal_stack();
	return start.func(start.arg);
}

void UTL_thread_create(UTL_thread_func func, void* arg, UTL_thread_t* out_thread,
	UTL_thread_t* out_id, UTL_thread_t* out_join)
{
	pthread_t t = pthread_t();
	thread_start* start = new thread_start{func, arg};
	const int err = pthread_create(&t, nullptr, start_thread, start);
	if (err)
		delete start;
	CHECK_CALL(err, "\"pthread_create\" OS error");
	if (out_thread) *out_thread = t;
	if (out_id) *out_id = t;
	if (out_join) *out_join = t;
}

void* UTL_thread_join(UTL_thread_t thread, UTL_thread_t)
{
	void* result = nullptr;
	int err = pthread_join(thread, &result);
	if (err)
		xer << "Warning: wait on thread cleanup failed with error " << err << "\n";
	return result;
}

// pthread_exit unwinds the thread's stack, so the lock guards on it let go.
void UTL_thread_exit(void* result)
{
	pthread_exit(result);
}

int UTL_thread_murder(UTL_thread_t thread)
{
	return pthread_cancel(thread);
}

void UTL_sleep(int ms)
{
	if (ms < 1)
		return;
	usleep((useconds_t)ms * 1000);
}

void UTL_critical_section_create(UTL_critical_section* cs)
{
	pthread_mutexattr_t attr;
	CHECK_CALL(pthread_mutexattr_init(&attr), "\"::pthread_mutexattr_init\" OS error");
	CHECK_CALL(pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE), "\"::pthread_mutexattr_settype\" OS error");
	CHECK_CALL(pthread_mutex_init(cs, &attr), "\"::pthread_mutex_init\" OS error");
	CHECK_CALL(pthread_mutexattr_destroy(&attr), "\"::pthread_mutexattr_destroy\" OS error");
}

void UTL_critical_section_destroy(UTL_critical_section* cs)
{
	CHECK_CALL(pthread_mutex_destroy(cs), "\"::pthread_mutex_destroy\" OS error");
}

void UTL_critical_section_lock(UTL_critical_section* cs)
{
	CHECK_CALL(pthread_mutex_lock(cs), "\"pthread_mutex_lock\" OS error");
}

void UTL_critical_section_unlock(UTL_critical_section* cs)
{
	CHECK_CALL(pthread_mutex_unlock(cs), "\"pthread_mutex_unlock\" OS error");
}

void UTL_message_queue_create(UTL_message_queue** out_queue)
{
	UTL_message_queue* q = new UTL_message_queue;
	q->waiting = 0;
	CHECK_CALL(pthread_mutex_init(&q->mutex, nullptr), "\"::pthread_mutex_init\" OS error");
	// Deadlines run on the monotonic clock: setting the wall clock must
	// neither cut a wait short nor stretch it.
	pthread_condattr_t attr;
	pthread_condattr_init(&attr);
	pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
	CHECK_CALL(pthread_cond_init(&q->cond, &attr), "\"::pthread_cond_init\" OS error");
	pthread_condattr_destroy(&attr);
	*out_queue = q;
}

void UTL_message_queue_destroy(UTL_message_queue* queue)
{
	CHECK_CALL(pthread_mutex_destroy(&queue->mutex), "\"::pthread_mutex_destroy\" OS error");
	CHECK_CALL(pthread_cond_destroy(&queue->cond), "\"::pthread_cond_desroy\" OS error");
	delete queue;
}

// Holds a queue's mutex; a thread that a fatal alert ends while holding it
// lets go as its stack unwinds.
class queue_lock {
public:
	explicit queue_lock(UTL_message_queue* q) : m_q(q), m_held(false)
	{
		CHECK_CALL(pthread_mutex_lock(&q->mutex), "\"pthread_mutex_lock\" OS error");
		m_held = true;
	}
	~queue_lock()
	{
		if (m_held)
			pthread_mutex_unlock(&m_q->mutex);
	}
	void release()
	{
		m_held = false;
		CHECK_CALL(pthread_mutex_unlock(&m_q->mutex), "\"pthread_mutex_unlock\" OS error");
	}
private:
	UTL_message_queue*	m_q;
	bool				m_held;
};

void UTL_message_queue_write(UTL_message_queue* queue, void* message)
{
	queue_lock lock(queue);
	if (queue->waiting > 0)
		CHECK_CALL(pthread_cond_signal(&queue->cond), "\"pthread_cond_signal\" OS error");
	queue->messages.push_back(message);
	lock.release();
}

timespec UTL_deadline_after(const timespec& now, int ms)
{
	timespec d;
	d.tv_sec = now.tv_sec + ms / 1000;
	d.tv_nsec = (long)(ms % 1000) * 1000000L + now.tv_nsec;
	if (d.tv_nsec > 999999999L) {
		d.tv_nsec -= 1000000000L;
		d.tv_sec += 1;
	}
	return d;
}

static void* take_first(UTL_message_queue* q)
{
	void* m = q->messages.front();
	q->messages.pop_front();
	return m;
}

void* UTL_message_queue_read(UTL_message_queue* queue, int ms)
{
	timespec deadline = {};
	if (ms != -1 && ms != 0) {
		timespec now;
		clock_gettime(CLOCK_MONOTONIC, &now);
		deadline = UTL_deadline_after(now, ms);
	}
	queue_lock lock(queue);
	if (ms == 0) {
		void* m = queue->messages.empty() ? nullptr : take_first(queue);
		lock.release();
		return m;
	}
	++queue->waiting;
	for (;;) {
		if (!queue->messages.empty()) {
			--queue->waiting;
			void* m = take_first(queue);
			lock.release();
			return m;
		}
		int err = ms == -1 ? pthread_cond_wait(&queue->cond, &queue->mutex)
			: pthread_cond_timedwait(&queue->cond, &queue->mutex, &deadline);
		if (err == ETIMEDOUT)
			break;
		if (err) {
			--queue->waiting;
			thread_os_error("\"pthread_cond_timedwait\" OS error", err, __LINE__);
		}
	}
	// A message may have come in just as the wait timed out: take it now
	// rather than leave it for the next reader.
	--queue->waiting;
	void* m = queue->messages.empty() ? nullptr : take_first(queue);
	lock.release();
	return m;
}
