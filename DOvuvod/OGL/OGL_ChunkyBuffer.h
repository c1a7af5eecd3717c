// A vertex store whose size is open until the last value: data goes into sub-regions that grow
// in 1024-byte chunks, then all sub-regions are finalised into one buffer object, or one block
// of main memory when the caller does not use buffer objects. Each sub-region keeps its byte
// offset in the finished store. The OpenGL calls need a thread whose context is current.
#ifndef OGL_CHUNKYBUFFER_H
#define OGL_CHUNKYBUFFER_H

#include <cstdint>

#include "UTL/UTL_stat.h"

const int chunk_bytes = 1024;

struct chunk_struct {
	chunk_struct* next_chunk;
	int free_bytes;  // still free in chunk_data; the used part starts at chunk_data
	unsigned char chunk_data[chunk_bytes];
};

struct subregion_struct {
	subregion_struct* next_region;
	chunk_struct* first_chunk;  // null once finalised
	chunk_struct* cur_chunk;    // the chunk being filled
	unsigned char* write_ptr;   // next free byte of cur_chunk
	int offset;                 // where the data starts in the finished store
};

class OGL_chunkybuffer {
public:
	unsigned char* mem;  // the memory-mode block, or the current mapping of the buffer object
	unsigned int vbo;    // 0 until finalize_vbo
	int total_size;      // bytes in all sub-regions, as of the last calc_offsets
	subregion_struct* first_region;
	subregion_struct* last_region;

	OGL_chunkybuffer();
	~OGL_chunkybuffer();
	OGL_chunkybuffer(const OGL_chunkybuffer&) = delete;
	OGL_chunkybuffer& operator=(const OGL_chunkybuffer&) = delete;

	subregion_struct* new_subregion();
	// Appends count 32-bit values to a sub-region that is still filling.
	void append(subregion_struct* region, const void* values, int count);
	void calc_offsets();
	// Moves every chunk into a new buffer object (static usage when static_draw is non-zero,
	// stream usage otherwise) or into one block of main memory.
	void finalize_vbo(int static_draw);
	void finalize_mem();
	// Write-only mapping of the buffer object into mem; nothing in memory mode.
	void map();
	void unmap();
	bool is_mapped();
};

// Bytes held by all finalised chunk buffers ("memory/chunky_buffers").
extern UTL_stat g_mem_used;

#endif
