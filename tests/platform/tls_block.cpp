// A library with thread-local storage, loaded by probe_tls_block after start-up,
// so that its block is made by the loader at the first use in each thread.
#include <cstdlib>

// One page less the allocator's 16-byte header: with redzones of 16 the block
// starts 16 bytes into a page.
struct tls_page_block {
	void* held;
	char rest[4096 - 16 - sizeof(void*)];
};
alignas(16) thread_local tls_page_block tls_block;

// Keeps a new block of n bytes through the calling thread's thread-local
// pointer; returns where the thread's block of the library starts.
extern "C" void* tls_block_hold(size_t n)
{
	tls_block.held = malloc(n);
	return &tls_block;
}
