// A program whose allocator is its own and ends the program (status 99)
// the moment anything calls it once the crash has begun: the crash report
// must be written without the heap. Otherwise it crashes as a program
// does: the handler installed, then a write to a page that allows none.
#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>

#include "GenC/hl_globals.h"
#include "UTL/UTL_crash.h"

namespace {

std::atomic<int> g_crash_begun{0};

// Blocks from one arena, never given back; a block's size lies before it.
alignas(64) char g_arena[256u << 20];
std::atomic<size_t> g_used{0};

[[maybe_unused]] void* take(size_t size, size_t align)
{
	if (g_crash_begun.load()) {
		static const char said[] = "the allocator was called during the crash\n";
		(void)!write(2, said, sizeof(said) - 1);
		_exit(99);
	}
	if (align < 16)
		align = 16;
	const size_t need = size + align + 16;
	const size_t at = g_used.fetch_add(need);
	if (at + need > sizeof(g_arena)) {
		errno = ENOMEM;
		return nullptr;
	}
	uintptr_t p = ((uintptr_t)(g_arena + at + 16) + align - 1) & ~(uintptr_t)(align - 1);
	((size_t*)p)[-1] = size;
	return (void*)p;
}

[[maybe_unused]] size_t size_of(void* p)
{
	return p ? ((size_t*)p)[-1] : 0;
}

}  // namespace

// The sanitizer build's allocator is the sanitizer's own: its test skips.
#ifndef ZNT_SANITIZE
extern "C" {
void* malloc(size_t n) { return take(n, 16); }
void* calloc(size_t n, size_t each)
{
	if (each && n > SIZE_MAX / each) {
		errno = ENOMEM;
		return nullptr;
	}
	return take(n * each, 16);	// the arena is zero and never reused
}
void* realloc(void* p, size_t n)
{
	void* q = take(n, 16);
	if (q && p)
		memcpy(q, p, size_of(p) < n ? size_of(p) : n);
	return q;
}
void free(void* p)
{
	if (p && g_crash_begun.load())
		take(0, 16);
}
void* memalign(size_t align, size_t n) { return take(n, align); }
void* aligned_alloc(size_t align, size_t n) { return take(n, align); }
void* valloc(size_t n) { return take(n, 4096); }
void* pvalloc(size_t n) { return take((n + 4095) & ~(size_t)4095, 4096); }
int posix_memalign(void** out, size_t align, size_t n)
{
	void* p = take(n, align);
	if (!p)
		return ENOMEM;
	*out = p;
	return 0;
}
size_t malloc_usable_size(void* p) { return size_of(p); }
}
#endif

__attribute__((noinline)) void fault_in_the_probe(volatile int* page)
{
	asm volatile("" : : "r"(__builtin_frame_address(0)));
	g_crash_begun.store(1);
	*page = 42;
}

// With "--delete-self" it first removes the name it was started by, as an
// update that replaces a running program's file does.
int main(int argc, char** argv)
{
	if (argc > 1 && strcmp(argv[1], "--delete-self") == 0 && unlink(argv[0]) != 0)
		return 5;
	void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (page == MAP_FAILED)
		return 3;
	xer.open("Log.txt");
	UTL_debug_init();
	fault_in_the_probe((volatile int*)page);
	return 4;
}
