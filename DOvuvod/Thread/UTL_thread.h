// Portable thread layer: threads, sleeping, processor count, recursive
// critical sections and unbounded message queues. A failing thread call is
// a fatal alert; no wrapper returns an error.
#ifndef UTL_THREAD_H
#define UTL_THREAD_H

#include <pthread.h>
#include <time.h>

#include <deque>

typedef pthread_t		UTL_thread_t;
typedef pthread_mutex_t	UTL_critical_section;
typedef void* (*UTL_thread_func)(void*);

struct UTL_message_queue {
	pthread_mutex_t		mutex;		// guards the other fields
	pthread_cond_t		cond;		// readers wait here (monotonic clock)
	std::deque<void*>	messages;	// pointer values only, never owned
	int					waiting;	// readers inside a read that may block
};

UTL_thread_t	UTL_get_current_thread();
int				UTL_count_processors();
void			UTL_thread_create(UTL_thread_func func, void* arg, UTL_thread_t* out_thread,
					UTL_thread_t* out_id, UTL_thread_t* out_join);
void*			UTL_thread_join(UTL_thread_t thread, UTL_thread_t join);
[[noreturn]] void UTL_thread_exit(void* result);
int				UTL_thread_murder(UTL_thread_t thread);
void			UTL_sleep(int ms);

void			UTL_critical_section_create(UTL_critical_section* cs);
void			UTL_critical_section_destroy(UTL_critical_section* cs);
void			UTL_critical_section_lock(UTL_critical_section* cs);
void			UTL_critical_section_unlock(UTL_critical_section* cs);

void			UTL_message_queue_create(UTL_message_queue** out_queue);
void			UTL_message_queue_destroy(UTL_message_queue* queue);
void			UTL_message_queue_write(UTL_message_queue* queue, void* message);
// The oldest message; NULL when none came within ms (-1 waits, 0 polls).
void*			UTL_message_queue_read(UTL_message_queue* queue, int ms);

// The absolute time ms milliseconds after now (nanosecond carry included).
timespec		UTL_deadline_after(const timespec& now, int ms);

#endif
