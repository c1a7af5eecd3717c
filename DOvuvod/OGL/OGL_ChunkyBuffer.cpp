// The vertex chunk buffer.
//   filling ........ new_subregion, append, calc_offsets
//   finalising ..... finalize_vbo, finalize_mem
//   buffer object .. map, unmap, is_mapped, the destructor
#include "OGL/OGL_ChunkyBuffer.h"

#include <cstring>
#include <fstream>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "OGL/OGL_ext.h"
#include "OGL/OGL_state.h"
#include "platform/gl.h"
#include "platform/pool_alloc.h"

static const char* const k_src = "DOvuvod/OGL/OGL_ChunkyBuffer";

UTL_stat g_mem_used("memory/chunky_buffers", stat_memory, 0.0f);

namespace {

// The memory is raw, so each header field is set by hand; chunk_data stays uninitialised and only
// its used part may be read.
chunk_struct* new_chunk()
{
	chunk_struct* c = (chunk_struct*)nedmalloc(sizeof(chunk_struct));
	c->next_chunk = nullptr;
	c->free_bytes = chunk_bytes;
	return c;
}

int used_bytes(const chunk_struct* c) { return chunk_bytes - c->free_bytes; }

// Calls take(chunk) for every chunk in store order, freeing each one after it.
template <typename F>
void drain_chunks(subregion_struct* first, F take)
{
	for (subregion_struct* r = first; r; r = r->next_region) {
		chunk_struct* c = r->first_chunk;
		while (c) {
			chunk_struct* next = c->next_chunk;
			take(c);
			nedfree(c);
			c = next;
		}
		// The region record outlives its chunks, so its offset can still be read. The null
		// pointers make a second drain, such as the destructor's, find nothing to free.
		r->first_chunk = r->cur_chunk = nullptr;
		r->write_ptr = nullptr;
	}
}

GLint bound_array_buffer()
{
	GLint was = 0;
	glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &was);
	return was;
}

}  // namespace

OGL_chunkybuffer::OGL_chunkybuffer() : mem(nullptr), vbo(0), total_size(0), first_region(nullptr), last_region(nullptr)
{
}

// A region gets its first chunk immediately, so append can use cur_chunk without a null test.
// Regions are linked in creation order, which is also their order in the finished store.
subregion_struct* OGL_chunkybuffer::new_subregion()
{
	subregion_struct* r = (subregion_struct*)nedmalloc(sizeof(subregion_struct));
	r->next_region = nullptr;
	r->offset = 0;
	r->first_chunk = r->cur_chunk = new_chunk();
	r->write_ptr = r->cur_chunk->chunk_data;
	if (!first_region)
		first_region = r;
	else
		last_region->next_region = r;
	last_region = r;
	return r;
}

// The region must not have been finalised, since draining leaves cur_chunk null. Chunks hold 256
// values and 1024 divides by 4, so no value straddles two chunks: 300 values fill one chunk and
// put 44 in the next.
void OGL_chunkybuffer::append(subregion_struct* region, const void* values, int count)
{
	const unsigned char* src = (const unsigned char*)values;
	for (int i = 0; i < count; ++i, src += 4) {
		if (region->cur_chunk->free_bytes < 4) {
			chunk_struct* c = new_chunk();
			region->cur_chunk->next_chunk = c;
			region->cur_chunk = c;
			region->write_ptr = c->chunk_data;
		}
		memcpy(region->write_ptr, src, 4);
		region->write_ptr += 4;
		region->cur_chunk->free_bytes -= 4;
	}
}

// Sizes come from walking the chunks, so this has to run before they are drained; afterwards it
// would count 0. Regions of 300 and 10 values get offsets 0 and 1200, with a total of 1240.
void OGL_chunkybuffer::calc_offsets()
{
	total_size = 0;
	for (subregion_struct* r = first_region; r; r = r->next_region) {
		r->offset = total_size;
		for (chunk_struct* c = r->first_chunk; c; c = c->next_chunk) total_size += used_bytes(c);
	}
}

void OGL_chunkybuffer::finalize_vbo(int static_draw)
{
	calc_offsets();
	g_mem_used.own_value += (float)total_size;
	glExt.glGenBuffersARB(1, &vbo);
	const GLint was = bound_array_buffer();
	glExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, vbo);
	// A null source only reserves the full size; the chunks are then copied in one by one, in the
	// order calc_offsets counted them, so the region offsets hold.
	glExt.glBufferDataARB(GL_ARRAY_BUFFER_ARB, total_size, nullptr, static_draw ? GL_STATIC_DRAW_ARB : GL_STREAM_DRAW_ARB);
	mem = nullptr;
	int at = 0;
	drain_chunks(first_region, [&](chunk_struct* c) {
		glExt.glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, at, used_bytes(c), c->chunk_data);
		at += used_bytes(c);
	});
	glExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, (GLuint)was);
}

void OGL_chunkybuffer::finalize_mem()
{
	calc_offsets();
	g_mem_used.own_value += (float)total_size;
	// At least one byte is requested even for an empty store. vbo stays 0 in this mode, which
	// turns map and unmap into no-ops.
	mem = (unsigned char*)nedmalloc(total_size > 0 ? total_size : 1);
	uint32_t* to = (uint32_t*)mem;
	drain_chunks(first_region, [&](chunk_struct* c) {
		const int words = used_bytes(c) / 4;
		memcpy(to, c->chunk_data, (size_t)words * 4);
		to += words;
	});
}

// The binding that was current before is restored, so the bind cache (OGL_bind_vbo) stays true.
// An empty buffer object is legal but has no memory to map: nothing happens.
void OGL_chunkybuffer::map()
{
	// With a buffer object, a non-null mem means a mapping is already open, so a second call
	// leaves it alone.
	if (!vbo || mem || total_size <= 0) return;
	const GLint was = bound_array_buffer();
	glExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, vbo);
	mem = (unsigned char*)glExt.glMapBufferARB(GL_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB);
	glExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, (GLuint)was);
	if (!mem)
		__VIDARU_alert(0, "Zenthra has run out of video card memory.", "I was unable to shift the scenery.",
			"Try running Zenthra with lower rendering settings.",
			"If that does not help, please report this to Quenmark!", t_exit, k_src, __LINE__);
}

void OGL_chunkybuffer::unmap()
{
	if (!vbo || !mem) return;
	const GLint was = bound_array_buffer();
	glExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, vbo);
	// The store can be lost while mapped (a mode change); the caller rewrites it next time.
	if (!glExt.glUnmapBufferARB(GL_ARRAY_BUFFER_ARB))
		xer << "OGL_chunkybuffer: buffer " << vbo << " lost its data while mapped." << std::endl;
	glExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, (GLuint)was);
	// Pointers taken from mem are invalid once the buffer is unmapped; clearing it also lets map
	// run again.
	mem = nullptr;
}

// Both tests are needed, because in memory mode mem is set without being a mapping.
bool OGL_chunkybuffer::is_mapped() { return vbo != 0 && mem != nullptr; }

OGL_chunkybuffer::~OGL_chunkybuffer()
{
	if (vbo) {
		unmap();
		// Unbinding through the cached functions keeps the cache from holding a deleted name,
		// which OpenGL may hand out again for a new buffer.
		OGL_bind_vbo(0);
		OGL_bind_vbo_ind(0);
		glExt.glDeleteBuffersARB(1, &vbo);
	} else if (mem) {
		// Only the memory-mode block came from nedmalloc; a mapping belongs to OpenGL and is ended
		// by unmap instead.
		nedfree(mem);
	}
	// Chunks are left here only if the buffer was never finalised.
	drain_chunks(first_region, [](chunk_struct*) {});
	for (subregion_struct* r = first_region; r;) {
		subregion_struct* next = r->next_region;
		nedfree(r);
		r = next;
	}
	g_mem_used.own_value -= (float)total_size;
}
