// nedmalloc names over mimalloc: thread-local heaps, thread-safe frees.
#include "platform/pool_alloc.h"

#include <mimalloc.h>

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
