// Framework threads and error records.
//
//   exce_class          the record, its report and log forms
//   posting/draining    THREAD_send_exception, THREAD_check_exception
//   threads             THREAD_init, THREAD_create, THREAD_launch
//   worker pool         THREAD_make_workers, xtaskproc, THREAD_run_async,
//                       THREAD_is_done, THREAD_cleanup, THREAD_shutdown
//   ordered pool        ordered_pool: jobs over the usable CPUs, results taken in order
//   tree ahead          tree_ahead: a tree's nodes worked on ahead of a walk
#include "Thread/hl_thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cxxabi.h>
#include <exception>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "GenH/hl_string.h"
#include "OGL/OGL_ext.h"
#include "platform/crash.h"
#include "platform/sysinfo.h"

static const char* kSourceFile = "DOvuvod/Thread/hl_thread";

// The workers' stop message: every bit set.
static void* const kStopMessage = (void*)~(uintptr_t)0;

pthread_t				main_thread;
int						threads_inited = 0;
UTL_message_queue*		warn_exce = nullptr;
UTL_message_queue*		quit_exce = nullptr;
UTL_message_queue*		call_queue = nullptr;
THREAD_call*			free_calls = nullptr;
UTL_critical_section	free_calls_lock;
int						next_cookie = 0;
std::vector<pthread_t>	worker_threads, worker_threads_join, worker_threads_id;
// Every call record ever made, so that shutdown also frees those never cleaned up.
static std::vector<THREAD_call*>	calls_made;

// ---------------------------------------------------------------- exce_class

exce_class::exce_class() :
	source_file("no exception"), source_line(0), level(t_exit)
{
}

exce_class::exce_class(std::string l1, std::string l2, std::string l3, std::string l4,
	const char* file, int line, int in_level) :
	line1(std::move(l1)), line2(std::move(l2)), line3(std::move(l3)), line4(std::move(l4)),
	source_file(file), source_line(line), level(in_level)
{
}

exce_class::exce_class(const exce_class& rhs) = default;
exce_class& exce_class::operator=(const exce_class& rhs) = default;

exce_class::~exce_class()
{
}

void exce_class::MakeFatal()
{
	level = t_exit;
}

void exce_class::Report()
{
	if (!THREAD_is_inited() || THREAD_is_main_thread()) {
		__VIDARU_alert(0, line1, line2, line3, line4, level, source_file, source_line);
		return;
	}
	xer << "EXCEPTION REPORTED FROM THREAD!!  File: " << source_file << ", line " << source_line << ".\n"
		<< str_escaped(line1) << "\n" << str_escaped(line2) << "\n" << str_escaped(line3) << "\n"
		<< str_escaped(line4) << "\n";
	xer.flush();
	app_done = 1;
	VIDARU_finishup(1);
}

void exce_class::LogAndContinue()
{
	xer << "Logging " << (level ? "fatal" : "non-fatal") << " Exception thrown from file: "
		<< source_file << ", line " << source_line << ".\n"
		<< str_escaped(line1) << "\n" << str_escaped(line2) << "\n" << str_escaped(line3) << "\n"
		<< str_escaped(line4) << "\n";
	xer.flush();
}

// ---------------------------------------------------------------- posting

void THREAD_send_exception(const exce_class& e)
{
	if (e.level == t_alert) {
		UTL_message_queue_write(warn_exce, new exce_class(e));
	} else if (e.level == t_exit) {
		UTL_message_queue_write(quit_exce, new exce_class(e));
		if (!THREAD_is_main_thread())
			UTL_thread_exit(nullptr);
	}
}

// Reports outside any lock: a report may run the alert window's own loop.
static void drain(UTL_message_queue* q)
{
	while (exce_class* e = (exce_class*)UTL_message_queue_read(q, 0)) {
		e->Report();
		delete e;
	}
}

void THREAD_check_exception(int also_warnings)
{
	drain(quit_exce);
	if (also_warnings)
		drain(warn_exce);
}

// ---------------------------------------------------------------- threads

void THREAD_init()
{
	main_thread = UTL_get_current_thread();
	UTL_message_queue_create(&warn_exce);
	UTL_message_queue_create(&quit_exce);
	UTL_critical_section_create(&free_calls_lock);
	UTL_message_queue_create(&call_queue);
	threads_inited = 1;
}

int THREAD_is_main_thread()
{
	return pthread_equal(main_thread, UTL_get_current_thread()) ? 1 : 0;
}

int THREAD_is_inited()
{
	return threads_inited;
}

struct launch_record {
	UTL_thread_func		func;
	void*				arg;
	UTL_message_queue*	handshake;
	int					want_gl;
	void*				context_loader;
};

void THREAD_create(UTL_thread_func func, void* arg, UTL_thread_t* out_thread,
	UTL_thread_t* out_id, UTL_thread_t* out_join, int want_gl)
{
	launch_record rec;
	rec.func = func;
	rec.arg = arg;
	rec.want_gl = want_gl && glExt.threaded_avail;
	// Made here, with the main context current; without a window there is
	// none, and the thread simply runs without OpenGL.
	rec.context_loader = rec.want_gl ? VIDARU_make_context_loader() : nullptr;
	if (!rec.context_loader)
		rec.want_gl = 0;
	UTL_message_queue_create(&rec.handshake);
	UTL_thread_create(THREAD_launch, &rec, out_thread, out_id, out_join);
	// The record lives on this stack: wait until the thread has copied it.
	UTL_message_queue_read(rec.handshake, -1);
	UTL_message_queue_destroy(rec.handshake);
}

namespace {
// The thread's own OpenGL context, given up however the thread ends (a
// fatal record ends it by unwinding).
struct thread_context {
	void* ctx;
	~thread_context() { VIDARU_nuke_context_loader(ctx); }
};

// A thread's function, with what escapes it posted as a fatal record. The
// forced unwind that ends a thread carries no object, so its handler binds a
// null reference by design: the sanitizer's null check is off here alone.
__attribute__((no_sanitize("null")))
void* run_reporting_exceptions(UTL_thread_func func, void* arg)
{
	try {
		return func(arg);
	} catch (abi::__forced_unwind&) {
		throw;	// the thread is ending itself: let the unwind go on
	} catch (exce_class& e) {
		e.MakeFatal();
		THREAD_send_exception(e);
	} catch (std::exception& e) {
		THREAD_send_exception(exce_class("Caught an unhandled C++ exception", e.what(), "", "",
			kSourceFile, __LINE__, t_exit));
	} catch (...) {
		THREAD_send_exception(exce_class("Caught an unhandled unknown exception", "", "", "",
			kSourceFile, __LINE__, t_exit));
	}
	return nullptr;
}
}  // namespace

void* THREAD_launch(void* record)
{
	launch_record* rec = (launch_record*)record;
	thread_context gl = {rec->want_gl ? rec->context_loader : nullptr};
	if (gl.ctx)
		VIDARU_set_context_loader(gl.ctx);
	UTL_thread_func func = rec->func;
	void* arg = rec->arg;
	UTL_message_queue_write(rec->handshake, nullptr);	// rec may vanish from here on
	return run_reporting_exceptions(func, arg);
}

// ---------------------------------------------------------------- workers

void THREAD_make_workers()
{
	int n = UTL_count_processors();
	xer << "CPU count        : " << n << "\n";
	for (int i = 0; i < n; ++i) {
		pthread_t t, id, join;
		THREAD_create(xtaskproc, nullptr, &t, &id, &join, 1);
		worker_threads.push_back(t);
		worker_threads_join.push_back(join);
		worker_threads_id.push_back(id);
	}
}

void* xtaskproc(void*)
{
	for (;;) {
		void* m = UTL_message_queue_read(call_queue, -1);
		if (m == kStopMessage)
			return nullptr;
		THREAD_call* call = (THREAD_call*)m;
		void* result = call->func(call->arg);
		UTL_critical_section_lock(&call->lock);
		call->result = result;
		UTL_critical_section_unlock(&call->lock);
		UTL_message_queue_write(call->done_queue, (void*)(intptr_t)call->cookie);
	}
}

THREAD_call* THREAD_run_async(void* (*func)(void*), void* arg)
{
	UTL_critical_section_lock(&free_calls_lock);
	next_cookie = (int)((unsigned)next_cookie + 4u);
	if (next_cookie == 0)
		next_cookie = 4;
	int cookie = next_cookie;
	THREAD_call* call = free_calls;
	if (call)
		free_calls = call->next_free;
	UTL_critical_section_unlock(&free_calls_lock);

	if (!call) {
		call = new THREAD_call;
		call->next_free = nullptr;
		UTL_message_queue_create(&call->done_queue);
		UTL_critical_section_create(&call->lock);
		UTL_critical_section_lock(&free_calls_lock);
		calls_made.push_back(call);
		UTL_critical_section_unlock(&free_calls_lock);
	}
	call->func = func;
	call->arg = arg;
	call->result = nullptr;
	call->done = 0;
	call->cookie = cookie;
	UTL_message_queue_write(call_queue, call);
	return call;
}

int THREAD_is_done(THREAD_call* call, int ms)
{
	THREAD_check_exception(0);
	void* m = UTL_message_queue_read(call->done_queue, ms);
	THREAD_check_exception(0);
	if (!m)
		return 0;
	UTL_critical_section_lock(&call->lock);
	call->done = 1;
	UTL_critical_section_unlock(&call->lock);
	return 1;
}

void* THREAD_cleanup(THREAD_call* call)
{
	THREAD_check_exception(0);
	UTL_critical_section_lock(&call->lock);
	if (!call->done) {
		UTL_critical_section_unlock(&call->lock);
		__VIDARU_alert(0, "Thread cleanup called on not-done call.", "", "", "", t_exit, kSourceFile, __LINE__);
		return nullptr;
	}
	UTL_critical_section_unlock(&call->lock);
	void* result = call->result;
	UTL_critical_section_lock(&free_calls_lock);
	call->next_free = free_calls;
	free_calls = call;
	UTL_critical_section_unlock(&free_calls_lock);
	return result;
}

void THREAD_shutdown()
{
	if (!threads_inited)
		return;
	size_t n = worker_threads.size();
	for (size_t i = 0; i < n; ++i)
		UTL_message_queue_write(call_queue, kStopMessage);
	for (size_t i = 0; i < n; ++i)
		UTL_thread_join(worker_threads[i], worker_threads_join[i]);

	UTL_critical_section_destroy(&free_calls_lock);
	UTL_message_queue_destroy(call_queue);
	call_queue = nullptr;
	// The workers are gone: no record is in use now, handed back or not.
	for (THREAD_call* c : calls_made) {
		UTL_message_queue_destroy(c->done_queue);
		UTL_critical_section_destroy(&c->lock);
		delete c;
	}
	calls_made.clear();
	free_calls = nullptr;
	// Records still queued are dropped unreported.
	for (UTL_message_queue* q : {warn_exce, quit_exce})
		while (exce_class* e = (exce_class*)UTL_message_queue_read(q, 0))
			delete e;
	UTL_message_queue_destroy(warn_exce);
	UTL_message_queue_destroy(quit_exce);
	warn_exce = quit_exce = nullptr;
	threads_inited = 0;
	xer << "Clean exit from threads.\n";
}

// ---------------------------------------------------------------- ordered pool

int ordered_pool::max_threads = 0;

struct ordered_pool::state {
	batch_fn batch;
	size_t n;
	std::unique_ptr<std::atomic<int>[]> done;
	std::atomic<size_t> next{0}, ready{0};
	std::vector<size_t> runs; // the first job of each run, and n; empty: one job at a time
	std::atomic<size_t> next_run{0};
	std::atomic<int> last{0}, feed_waiting{0};
	std::atomic<size_t> waiting{0}; // 1 + the job wait() sleeps for; 0 when none
	std::atomic<int> stop{0};
	std::mutex lock;
	std::condition_variable cv;
	std::vector<std::thread> threads;

	state(size_t jobs, batch_fn b) : batch(std::move(b)), n(jobs), done(new std::atomic<int>[jobs ? jobs : 1])
	{
		for (size_t i = 0; i < jobs; ++i) done[i] = 0;
	}
	bool take(size_t& i);
	bool take_from_run(size_t& i, size_t& at, size_t& end);
	void run();
};

ordered_pool::ordered_pool(size_t n, std::function<void(size_t)> work)
    : ordered_pool(n, [work](const take_fn& take, const finish_fn& finish) {
	      for (size_t i; take(i);) {
		      work(i);
		      finish(i);
	      }
      })
{
}

ordered_pool::ordered_pool(size_t n, batch_fn batch, bool fed) : s_(new state(n, std::move(batch)))
{
	if (!fed) ready(n, true);
	for (size_t t = threads_for(n); t > 0; --t)
		s_->threads.emplace_back([this] {
			PLT_give_thread_signal_stack(); // a crash report for a stack overflow needs one
			s_->run();
		});
}

size_t ordered_pool::threads_for(size_t jobs)
{
	unsigned cores = (unsigned)PLT_usable_cpu_count(); // not the machine's: a mask or a quota may allow fewer
	if (max_threads > 0) cores = std::min(cores, (unsigned)max_threads);
	return std::min<size_t>(cores, jobs);
}

ordered_pool::ordered_pool(size_t n, batch_fn batch, std::vector<size_t> runs) : s_(new state(n, std::move(batch)))
{
	s_->runs = std::move(runs);
	ready(n, true);
	for (size_t t = threads_for(s_->runs.size() > 1 ? s_->runs.size() - 1 : 0); t > 0; --t)
		s_->threads.emplace_back([this] {
			PLT_give_thread_signal_stack(); // a crash report for a stack overflow needs one
			s_->run();
		});
}

ordered_pool::~ordered_pool()
{
	s_->stop = 1;
	ready(s_->ready.load(), true); // wakes threads still waiting for jobs
	for (std::thread& t : s_->threads) t.join();
}

void ordered_pool::ready(size_t count, bool last)
{
	s_->ready.store(std::min(count, s_->n));
	if (last) s_->last.store(1);
	if (s_->feed_waiting.load()) {
		std::lock_guard<std::mutex> hold(s_->lock);
		s_->cv.notify_all();
	}
}

bool ordered_pool::state::take(size_t& i)
{
	if (stop) return false;
	i = next.fetch_add(1);
	if (i < ready.load()) return true;
	std::unique_lock<std::mutex> hold(lock);
	++feed_waiting;
	cv.wait(hold, [&] { return i < ready.load() || last.load(); });
	--feed_waiting;
	return !stop && i < ready.load();
}

// The next job of the run this thread holds [at, end), or of the next run.
bool ordered_pool::state::take_from_run(size_t& i, size_t& at, size_t& end)
{
	if (stop) return false;
	if (at >= end) {
		size_t r = next_run.fetch_add(1);
		if (r + 1 >= runs.size()) return false;
		at = runs[r], end = std::min(runs[r + 1], n);
	}
	i = at++;
	return true;
}

void ordered_pool::state::run()
{
	size_t at = 0, end = 0;
	take_fn take_one = [this, at, end](size_t& i) mutable { return runs.empty() ? take(i) : take_from_run(i, at, end); };
	finish_fn finish = [this](size_t i) {
		done[i].store(1);
		if (waiting.load() == i + 1) { // jobs done ahead of the awaited one wake nobody
			std::lock_guard<std::mutex> hold(lock);
			cv.notify_all();
		}
	};
	batch(take_one, finish);
}

void ordered_pool::wait(size_t i)
{
	wait_for(i, -1);
}

bool ordered_pool::wait_for(size_t i, int ms)
{
	if (s_->done[i].load()) return true;
	std::unique_lock<std::mutex> hold(s_->lock);
	s_->waiting = i + 1; // the finish of job i alone wakes this thread
	auto finished = [&] { return s_->done[i].load() != 0; };
	bool done = true;
	if (ms < 0)
		s_->cv.wait(hold, finished);
	else
		done = s_->cv.wait_for(hold, std::chrono::milliseconds(ms), finished);
	s_->waiting = 0;
	return done;
}

// ---------------------------------------------------------------- tree ahead

struct tree_ahead::state {
	work_fn work;
	std::mutex lock;
	std::condition_variable cv;
	std::vector<std::string> waiting;                // handed in, not begun: the last first
	std::unordered_map<std::string, std::any> done; // results not taken yet
	std::unordered_map<std::string, int> known;      // every key handed in: 0 waiting, 1 begun, 2 done
	size_t busy = 0;
	bool stopped = false;
	std::vector<std::thread> threads;

	void run();
	void add(const std::string& key);
};

void tree_ahead::state::add(const std::string& key)
{
	std::lock_guard<std::mutex> hold(lock);
	if (stopped || !known.emplace(key, 0).second)
		return;
	waiting.push_back(key);
	cv.notify_all();
}

void tree_ahead::state::run()
{
	add_fn add = [this](const std::string& key) { this->add(key); };
	std::unique_lock<std::mutex> hold(lock);
	for (;;) {
		cv.wait(hold, [&] { return stopped || !waiting.empty() || busy == 0; });
		if (stopped || waiting.empty())
			break; // stopped, or nothing left that could hand in more
		std::string key = std::move(waiting.back());
		waiting.pop_back();
		known[key] = 1;
		++busy;
		hold.unlock();
		std::any result = work(key, add);
		hold.lock();
		--busy;
		done[key] = std::move(result);
		known[key] = 2;
		cv.notify_all();
	}
	cv.notify_all();
}

tree_ahead::tree_ahead(const std::string& first, work_fn work, size_t threads) : s_(new state)
{
	s_->work = std::move(work);
	s_->add(first);
	for (size_t t = 0; t < threads; ++t)
		s_->threads.emplace_back([this] {
			PLT_give_thread_signal_stack(); // a crash report for a stack overflow needs one
			s_->run();
		});
}

tree_ahead::~tree_ahead()
{
	stop();
}

void tree_ahead::stop()
{
	{
		std::lock_guard<std::mutex> hold(s_->lock);
		s_->stopped = true;
		s_->waiting.clear();
		s_->cv.notify_all();
	}
	for (std::thread& t : s_->threads)
		if (t.joinable() && t.get_id() != std::this_thread::get_id()) // a work may stop its own walk
			t.join();
}

std::any tree_ahead::take(const std::string& key)
{
	std::unique_lock<std::mutex> hold(s_->lock);
	if (s_->threads.empty())
		return {}; // nothing is worked on
	auto known = [&] { return s_->known.count(key) != 0; };
	// Not handed in yet: a work begun or waiting may still hand it in.
	s_->cv.wait(hold, [&] { return known() || (s_->busy == 0 && s_->waiting.empty()); });
	if (!known())
		return {};
	int& step = s_->known[key];
	s_->cv.wait(hold, [&] { return step == 2 || (s_->stopped && step == 0); });
	auto it = s_->done.find(key);
	if (it == s_->done.end())
		return {};
	std::any result = std::move(it->second);
	s_->done.erase(it);
	return result;
}
