// Framework thread layer: the main thread's identity, thread creation with
// a start handshake, error records carried to the main thread, and the pool
// of worker threads running queued calls.
#ifndef HL_THREAD_H
#define HL_THREAD_H

#include <any>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Thread/UTL_thread.h"

// One alert carried from another thread to the main thread.
class exce_class {
public:
	exce_class();
	exce_class(std::string l1, std::string l2, std::string l3, std::string l4,
		const char* file, int line, int level);
	exce_class(const exce_class& rhs);
	exce_class& operator=(const exce_class& rhs);
	virtual ~exce_class();

	void MakeFatal();
	void Report();
	void LogAndContinue();

	std::string	line1, line2, line3, line4;
	const char*	source_file;	// static text, not owned
	int			source_line;
	int			level;			// t_alert or t_exit
};

// One asynchronous call for the workers; recycled through a free list.
struct THREAD_call {
	THREAD_call*			next_free;
	UTL_message_queue*		done_queue;
	UTL_critical_section	lock;
	void*					(*func)(void*);
	void*					arg;
	void*					result;
	int						done;
	int						cookie;
};

extern pthread_t					main_thread;
extern int							threads_inited;
extern UTL_message_queue*			warn_exce;
extern UTL_message_queue*			quit_exce;
extern UTL_message_queue*			call_queue;
extern THREAD_call*					free_calls;
extern UTL_critical_section			free_calls_lock;
extern int							next_cookie;
extern std::vector<pthread_t>		worker_threads, worker_threads_join, worker_threads_id;

void			THREAD_init();
int				THREAD_is_main_thread();
int				THREAD_is_inited();
void			THREAD_create(UTL_thread_func func, void* arg, UTL_thread_t* out_thread,
					UTL_thread_t* out_id, UTL_thread_t* out_join, int want_gl);
void*			THREAD_launch(void* launch_record);
void			THREAD_make_workers();
void*			xtaskproc(void*);
THREAD_call*	THREAD_run_async(void* (*func)(void*), void* arg);
int				THREAD_is_done(THREAD_call* call, int ms);
void*			THREAD_cleanup(THREAD_call* call);
void			THREAD_shutdown();

// Posts a copy; a fatal record posted from another thread ends that thread.
void			THREAD_send_exception(const exce_class& e);
// Reports every posted fatal record, then (also_warnings) every notice.
void			THREAD_check_exception(int also_warnings);

// Runs work(i) for every i below n on up to one thread per CPU the process
// may use (its affinity mask and CPU quota; at most
// max_threads when that is above 0); wait(i) returns once job i is done, so
// the caller takes the results in order on its own thread.
// Destroying the pool waits for the jobs already begun and starts no more.
// With a batch instead, each thread runs batch(take, finish) once: take
// claims the next job (false when none is left), finish marks one done; a
// thread may hold several jobs at a time. A pool made with fed set starts
// before its jobs exist: take waits until ready(count, last) has handed in
// the job; count only grows, and the last call gives the final count.
// With runs (the first job of each, from 0, and n at the end), a thread
// takes the jobs of one run after another, whole.
class ordered_pool {
public:
	using take_fn = std::function<bool(size_t& i)>;
	using finish_fn = std::function<void(size_t i)>;
	using batch_fn = std::function<void(const take_fn&, const finish_fn&)>;
	ordered_pool(size_t n, std::function<void(size_t)> work);
	ordered_pool(size_t n, batch_fn batch, bool fed = false);
	ordered_pool(size_t n, batch_fn batch, std::vector<size_t> runs);
	void ready(size_t count, bool last);
	~ordered_pool();
	ordered_pool(const ordered_pool&) = delete;
	ordered_pool& operator=(const ordered_pool&) = delete;
	void wait(size_t i);
	// As wait, for at most ms milliseconds (no bound when ms < 0): whether
	// job i is done.
	bool wait_for(size_t i, int ms);

	static int max_threads; // 0: one per usable CPU
	// The threads a pool of that many jobs runs on.
	static size_t threads_for(size_t jobs);

private:
	struct state;           // kept here so that includers need no thread headers
	std::unique_ptr<state> s_;
};

// Work on the nodes of a tree ahead of a walk that takes them in its own
// order: work(key, add) runs on up to `threads` threads for the first key
// and for every key a work hands in through add, the last handed in first
// (so a walk depth first, in the order the keys are handed in, finds its
// next node done or begun). take(key) waits for key's result and hands it
// over; it is empty when no work handed key in. Destroying it (or stop)
// drops the work not begun and waits for the work begun (but the caller's
// own, when a work stops it).
class tree_ahead {
public:
	using add_fn = std::function<void(const std::string& key)>;
	using work_fn = std::function<std::any(const std::string& key, const add_fn& add)>;
	tree_ahead(const std::string& first, work_fn work, size_t threads);
	~tree_ahead();
	tree_ahead(const tree_ahead&) = delete;
	tree_ahead& operator=(const tree_ahead&) = delete;
	std::any take(const std::string& key);
	void stop();

private:
	struct state;
	std::unique_ptr<state> s_;
};

#endif
