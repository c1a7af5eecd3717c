// nedmalloc names over mimalloc: thread-local heaps, thread-safe frees.
#include "platform/pool_alloc.h"

#include <mimalloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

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
	const size_t huge = 2u << 20;
	size_t n = (std::max<size_t>(size, 1) + huge - 1) & ~(huge - 1);
	// Over-map by one huge page and trim, so the room starts on a boundary.
	void* m = mmap(nullptr, n + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (m == MAP_FAILED) {
		*room = 0;
		return nullptr;
	}
	uintptr_t start = ((uintptr_t)m + huge - 1) & ~(uintptr_t)(huge - 1);
	size_t before = start - (uintptr_t)m;
	if (before)
		munmap(m, before);
	if (huge - before)
		munmap((char*)start + n, huge - before);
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
