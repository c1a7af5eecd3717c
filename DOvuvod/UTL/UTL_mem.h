// Memory accounting: the global allocation functions (over the pool
// allocator), the memory report "MemoryLog.txt" and the lazy pools.
#ifndef UTL_MEM_H
#define UTL_MEM_H

#include <cstddef>
#include <cstdint>
#include <new>

// Allocation tagged with the caller's source place; the tag is not kept.
void* operator new(size_t size, const char* file, int line);
void* operator new[](size_t size, const char* file, int line);
void* operator new(size_t size, const std::nothrow_t&, const char* file, int line) noexcept;
void* operator new[](size_t size, const std::nothrow_t&, const char* file, int line) noexcept;
void operator delete(void* p, const char* file, int line) noexcept;
void operator delete[](void* p, const char* file, int line) noexcept;

// Byte counts scaled for the report: 1434 bytes and up count in K, and so on.
uint32_t	mem_to_number(uint64_t n);
char		mem_to_suffix(uint64_t n);
const char*	sm_string(uint8_t share_mode);

// Opens the log name where the run's logs go (PLT_open_log); one whose name
// there was taken since the start goes to the user's state folder, and
// standard error says so once, or that it is lost. -1 with errno when none.
int UTL_open_log(const char* name, bool truncate);

// Writes one report to "MemoryLog.txt" (the first of a run starts the file).
void dump_mem_stats(const char* label);
extern int mem_dumps_this_run; // reports written so far: 0 starts the file anew
void DumpMemCmd();

class UTL_lazy_mempool {
public:
	UTL_lazy_mempool();
	~UTL_lazy_mempool();
	void dump();

	int		total_allocated;
	int		wasted;
	void*	blocks;		// each block starts with the pointer to the next
	void*	reserved;
	int		ready;

	static float global_total;	// bytes held by all pools
	enum { block_size = 32768 };
};

#endif
