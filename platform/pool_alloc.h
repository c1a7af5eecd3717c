// The thread-caching pool allocator behind the global operator new and delete.
// The names stay those the framework has always called; mimalloc does the work.
#ifndef PLATFORM_POOL_ALLOC_H
#define PLATFORM_POOL_ALLOC_H

#include <cstddef>

// The classic mallinfo fields, as the memory report prints them.
struct nedmallinfo_rec {
	size_t arena;		// space taken from the system (committed)
	size_t ordblks;		// free chunks
	size_t smblks;
	size_t hblks;
	size_t hblkhd;		// space held in large direct mappings
	size_t usmblks;		// most space ever held
	size_t fsmblks;
	size_t uordblks;	// space held now
	size_t fordblks;	// free space inside what is held
	size_t keepcost;	// what could be handed back
};

void*			nedmalloc(size_t size);
void*			nedmemalign(size_t alignment, size_t size);
void*			nedrealloc(void* p, size_t size);
void			nedfree(void* p);
nedmallinfo_rec	nedmallinfo();

// Room for a large buffer that is kept and reused, on huge pages where the
// system gives them: on a virtual machine the first touch of every small page
// costs a trap, about half a second for 100 MB. The room is not zero-filled
// when reused; nullptr when there is none. *room is set to the usable size
// (size rounded up); give the same figure to nedbigfree.
void*			nedbigalloc(size_t size, size_t* room);
void			nedbigfree(void* p, size_t room);

#endif
