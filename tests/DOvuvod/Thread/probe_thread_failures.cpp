// Makes one POSIX thread call fail inside one thread-layer operation and prints the fatal alert
// that the layer raises:
//   probe_thread_failures OPERATION CALL ERRNO
// prints "line1|line2|line3|line4|level|file", or "no alert".
// The calls below stand in for the C library's in this program: each passes through to the real
// one until it is armed, then fails once with ERRNO.
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Thread/UTL_thread.h"
#include "support/alert_capture.h"

namespace {

const char* g_armed = "";  // the call that fails next
int g_err = 0;

bool fails(const char* call)
{
	if (strcmp(g_armed, call) != 0) return false;
	g_armed = "";
	return true;
}

template <typename F>
F real(const char* name)
{
	return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

#define PASS_OR_FAIL(name, ...)                                         \
	if (fails(#name)) return g_err;                                      \
	static decltype(&name) real_call = real<decltype(&name)>(#name);     \
	return real_call(__VA_ARGS__)

extern "C" {

int pthread_create(pthread_t* t, const pthread_attr_t* a, void* (*f)(void*), void* arg) __THROWNL
{
	PASS_OR_FAIL(pthread_create, t, a, f, arg);
}
int pthread_mutexattr_init(pthread_mutexattr_t* a) __THROW
{
	PASS_OR_FAIL(pthread_mutexattr_init, a);
}
int pthread_mutexattr_settype(pthread_mutexattr_t* a, int kind) __THROW
{
	PASS_OR_FAIL(pthread_mutexattr_settype, a, kind);
}
int pthread_mutexattr_destroy(pthread_mutexattr_t* a) __THROW
{
	PASS_OR_FAIL(pthread_mutexattr_destroy, a);
}
int pthread_mutex_init(pthread_mutex_t* m, const pthread_mutexattr_t* a) __THROW
{
	PASS_OR_FAIL(pthread_mutex_init, m, a);
}
int pthread_mutex_destroy(pthread_mutex_t* m) __THROW
{
	PASS_OR_FAIL(pthread_mutex_destroy, m);
}
int pthread_mutex_lock(pthread_mutex_t* m) __THROWNL
{
	PASS_OR_FAIL(pthread_mutex_lock, m);
}
int pthread_mutex_unlock(pthread_mutex_t* m) __THROWNL
{
	PASS_OR_FAIL(pthread_mutex_unlock, m);
}
int pthread_cond_init(pthread_cond_t* c, const pthread_condattr_t* a) __THROW
{
	PASS_OR_FAIL(pthread_cond_init, c, a);
}
int pthread_cond_destroy(pthread_cond_t* c) __THROW
{
	PASS_OR_FAIL(pthread_cond_destroy, c);
}
int pthread_cond_signal(pthread_cond_t* c) __THROWNL
{
	PASS_OR_FAIL(pthread_cond_signal, c);
}
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m)
{
	PASS_OR_FAIL(pthread_cond_wait, c, m);
}
int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t)
{
	PASS_OR_FAIL(pthread_cond_timedwait, c, m, t);
}

}  // extern "C"

namespace {

void* nothing(void*) { return nullptr; }

void* read_forever(void* q)
{
	UTL_message_queue_read(static_cast<UTL_message_queue*>(q), -1);
	return nullptr;
}

int readers_waiting(UTL_message_queue* q)
{
	pthread_mutex_lock(&q->mutex);
	int n = q->waiting;
	pthread_mutex_unlock(&q->mutex);
	return n;
}

UTL_critical_section g_cs;
UTL_message_queue* g_q = nullptr;

void no_set_up() {}
void make_section() { UTL_critical_section_create(&g_cs); }
void make_queue() { UTL_message_queue_create(&g_q); }

// A reader is waiting on the queue, so the write has someone to signal.
void make_queue_with_a_reader()
{
	make_queue();
	pthread_t reader;
	pthread_create(&reader, nullptr, read_forever, g_q);
	while (readers_waiting(g_q) == 0) usleep(1000);
}

// Each operation: what it needs first, then the step during which the call is armed.
const struct {
	const char* op;
	void (*set_up)();
	void (*act)();
} k_operations[] = {
	{"thread_create", no_set_up, [] {
		pthread_t t;
		UTL_thread_create(nothing, nullptr, &t, &t, &t);
	}},
	{"section_create", no_set_up, make_section},
	{"section_destroy", make_section, [] { UTL_critical_section_destroy(&g_cs); }},
	{"section_lock", make_section, [] { UTL_critical_section_lock(&g_cs); }},
	{"section_unlock", [] {
		make_section();
		UTL_critical_section_lock(&g_cs);
	}, [] { UTL_critical_section_unlock(&g_cs); }},
	{"queue_create", no_set_up, make_queue},
	{"queue_destroy", make_queue, [] { UTL_message_queue_destroy(g_q); }},
	{"queue_write", make_queue, [] { UTL_message_queue_write(g_q, nullptr); }},
	{"queue_write_to_a_reader", make_queue_with_a_reader, [] { UTL_message_queue_write(g_q, nullptr); }},
	{"queue_read_timed", make_queue, [] { UTL_message_queue_read(g_q, 50); }},
	{"queue_read", make_queue, [] { UTL_message_queue_read(g_q, -1); }},
};

// Runs the operation with the call armed at its step.
void run(const std::string& op, const char* call)
{
	for (const auto& o : k_operations)
		if (op == o.op) {
			o.set_up();
			g_armed = call;
			o.act();
		}
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc != 4) return 2;
	g_err = atoi(argv[3]);
	AlertCapture alerts;
	try {
		run(argv[1], argv[2]);
	} catch (const fatal_alert&) {
	}
	if (alerts.alerts.empty()) {
		printf("no alert\n");
	} else {
		const captured_alert& a = alerts.alerts[0];
		printf("%s|%s|%s|%s|%d|%s\n", a.s1.c_str(), a.s2.c_str(), a.s3.c_str(), a.s4.c_str(), a.type, a.file.c_str());
	}
	fflush(stdout);
	_exit(0);  // a reader may still wait on its queue
}
