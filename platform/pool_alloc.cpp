// nedmalloc names over mimalloc: thread-local heaps, thread-safe frees.
// The sanitizer build puts them over malloc instead, so that AddressSanitizer
// sees every block: memory mimalloc or a bare mapping hands out is neither
// checked for overruns nor scanned for pointers when leaks are looked for.
#include "platform/pool_alloc.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#ifndef ZNT_SANITIZE
#include <mimalloc.h>
#endif

static const size_t huge_page = 2u << 20;

// Whole huge pages, at least one.
static size_t huge_pages_for(size_t size)
{
	return (std::max<size_t>(size, 1) + huge_page - 1) & ~(huge_page - 1);
}

#ifdef ZNT_SANITIZE

// The sanitizer runtime's allocator figures (GCC ships no header for them).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
extern "C" size_t __sanitizer_get_heap_size();

void* nedmalloc(size_t size)
{
	return malloc(size);
}

void* nedmemalign(size_t alignment, size_t size)
{
	void* p = nullptr;
	if (alignment < sizeof(void*))
		alignment = sizeof(void*);
	return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
}

void* nedrealloc(void* p, size_t size)
{
	return realloc(p, size);
}

void nedfree(void* p)
{
	free(p);
}

// What the sanitizer's allocator holds: the figures the report and the
// tests compare.
nedmallinfo_rec nedmallinfo()
{
	nedmallinfo_rec r = {};
	r.arena = __sanitizer_get_heap_size();
	r.usmblks = r.arena;
	r.uordblks = __sanitizer_get_current_allocated_bytes();
	return r;
}

void* nedbigalloc(size_t size, size_t* room)
{
	size_t n = huge_pages_for(size);
	void* p = nedmemalign(huge_page, n);
	*room = p ? n : 0;
	return p;
}

void nedbigfree(void* p, size_t)
{
	free(p);
}

#else

void* nedmalloc(size_t size)
{
	return mi_malloc(size);
}

void* nedmemalign(size_t alignment, size_t size)
{
	return mi_malloc_aligned(size, alignment);
}

void* nedrealloc(void* p, size_t size)
{
	return mi_realloc(p, size);
}

void nedfree(void* p)
{
	mi_free(p);	// handles NULL and aligned blocks alike
}

// mimalloc keeps no per-chunk census in release builds: report what the
// process-wide commit figures tell and leave the rest at zero.
nedmallinfo_rec nedmallinfo()
{
	nedmallinfo_rec r = {};
	size_t elapsed = 0, user = 0, sys = 0, rss = 0, peak_rss = 0, commit = 0, peak_commit = 0, faults = 0;
	mi_process_info(&elapsed, &user, &sys, &rss, &peak_rss, &commit, &peak_commit, &faults);
	r.arena = commit;
	r.usmblks = peak_commit;
	r.uordblks = commit;
	return r;
}

void* nedbigalloc(size_t size, size_t* room)
{
	size_t n = huge_pages_for(size);
	// Over-map by one huge page and trim, so the room starts on a boundary.
	void* m = mmap(nullptr, n + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (m == MAP_FAILED) {
		*room = 0;
		return nullptr;
	}
	uintptr_t start = ((uintptr_t)m + huge_page - 1) & ~(uintptr_t)(huge_page - 1);
	size_t before = start - (uintptr_t)m;
	if (before)
		munmap(m, before);
	if (huge_page - before)
		munmap((char*)start + n, huge_page - before);
#ifdef MADV_HUGEPAGE
	madvise((void*)start, n, MADV_HUGEPAGE); // advice only: small pages still work
#endif
	*room = n;
	return (void*)start;
}

void nedbigfree(void* p, size_t room)
{
	if (p)
		munmap(p, room);
}

#endif
