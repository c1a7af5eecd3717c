// The vertex chunk buffer: offsets and sizes in memory mode, and the buffer object on a real
// OpenGL context (usage, contents, bindings, mapping, release).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "OGL/OGL_ChunkyBuffer.h"
#include "OGL/OGL_ext.h"
#include "OGL/OGL_state.h"
#include "platform/gl.h"
#include "support/alert_capture.h"
#include "support/gl_window.h"

namespace {

// Fills one sub-region per entry with that many bytes of counting values; returns the values.
std::vector<uint32_t> fill(OGL_chunkybuffer& b, const std::vector<int>& region_bytes)
{
	// Values count up from 1000 across all sub-regions, so a word that is lost, doubled or out of
	// place shows in a comparison with the whole buffer.
	std::vector<uint32_t> all;
	for (int bytes : region_bytes) {
		subregion_struct* r = b.new_subregion();
		// Sizes must be multiples of 4; a remainder would be dropped. A size of 0 still creates
		// the sub-region but appends nothing to it.
		for (int i = 0; i < bytes / 4; ++i) {
			uint32_t v = 1000 + (uint32_t)all.size();
			b.append(r, &v, 1);
			all.push_back(v);
		}
	}
	return all;
}

std::vector<int> offsets_of(const OGL_chunkybuffer& b)
{
	std::vector<int> out;
	// The list runs in the order of creation. An empty sub-region has the same offset as the one
	// after it.
	for (subregion_struct* r = b.first_region; r; r = r->next_region) out.push_back(r->offset);
	return out;
}

struct layout_case {
	const char* what;
	std::vector<int> region_bytes;
	std::vector<int> offsets;
	// The plain sum of the sizes, with no padding between sub-regions or chunks: 1032 + 4 = 1036,
	// although the first sub-region needs a second chunk for its last 8 bytes.
	int total;
};

const layout_case k_layouts[] = {
	{"no sub-regions", {}, {}, 0},
	{"an empty region takes no room", {100, 0, 24}, {0, 100, 100}, 124},
	{"a full chunk and a second one", {1032, 4}, {0, 1032}, 1036},
	{"exactly one chunk", {1024, 1024}, {0, 1024}, 2048},
};

}  // namespace

TEST(ChunkBufferMemory, OffsetsSizesAndTheStatistic)
{
	// The statistic is global and may hold other memory already, so the checks compare with this
	// start value.
	const float start = g_mem_used.own_value;
	for (const layout_case& c : k_layouts) {
		SCOPED_TRACE(c.what);
		{
			// The buffer lives in an inner block, so its destructor has run before the statistic
			// is read again.
			OGL_chunkybuffer b;
			std::vector<uint32_t> values = fill(b, c.region_bytes);
			b.finalize_mem();
			EXPECT_EQ(offsets_of(b), c.offsets);
			EXPECT_EQ(b.total_size, c.total);
			EXPECT_EQ(g_mem_used.own_value, start + (float)c.total);
			// Holds for the layout without sub-regions too: a total of 0 bytes still gives a
			// block.
			ASSERT_NE(b.mem, nullptr);
			EXPECT_EQ(std::vector<uint32_t>((uint32_t*)b.mem, (uint32_t*)b.mem + values.size()), values);
			// The data now lies in one block and the chunks are gone, while the sub-regions stay
			// because they carry the offsets.
			for (subregion_struct* r = b.first_region; r; r = r->next_region) EXPECT_EQ(r->first_chunk, nullptr);
			// Mapping is for buffer objects only.
			unsigned char* block = b.mem;
			b.map();
			b.unmap();
			EXPECT_EQ(b.mem, block);
			EXPECT_FALSE(b.is_mapped());
		}
		EXPECT_EQ(g_mem_used.own_value, start);
	}
}

TEST(ChunkBufferMemory, OffsetsBeforeFinalising)
{
	OGL_chunkybuffer b;
	fill(b, {8, 2048, 12});
	// Computes the offsets without finalising, so the chunks are still there to look at: 8 + 2048
	// = 2056, and 12 more make 2068.
	b.calc_offsets();
	EXPECT_EQ(offsets_of(b), (std::vector<int>{0, 8, 2056}));
	EXPECT_EQ(b.total_size, 2068);
	// Two full chunks: a new chunk comes only when a value does not fit.
	subregion_struct* big = b.first_region->next_region;
	// 2048 bytes fill two chunks of 1024 exactly. The write pointer rests at the end of the
	// second, and a third is not made ahead of need.
	EXPECT_EQ(big->first_chunk->free_bytes, 0);
	EXPECT_EQ(big->first_chunk->next_chunk, big->cur_chunk);
	EXPECT_EQ(big->cur_chunk->free_bytes, 0);
	EXPECT_EQ(big->write_ptr, big->cur_chunk->chunk_data + 1024);
}

namespace {

// Needs a real OpenGL context with buffer objects; if either is absent, the set-up fails and the
// test body does not run.
class ChunkBufferObject : public ::testing::Test {
protected:
	void SetUp() override
	{
		std::string why;
		ASSERT_TRUE(test_gl_window(&why)) << why;
		ASSERT_TRUE(glExt.vbo_avail);
		// The raw call comes first because OGL_bind_vbo skips a name its cache already holds.
		// Together they bring the real binding and the cache to 0.
		glExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
		OGL_bind_vbo(0);
	}

	static GLint bound()
	{
		// No buffer has this name, so a query that wrote nothing would not look like a real
		// binding.
		GLint b = -1;
		glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &b);
		return b;
	}
	static GLint usage_of(GLuint name)
	{
		// The helpers bind past the cache, so they put the old binding back; otherwise they would
		// disturb the very state the tests check.
		GLint was = bound(), usage = 0;
		glExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
		glExt.glGetBufferParameterivARB(GL_ARRAY_BUFFER_ARB, GL_BUFFER_USAGE_ARB, &usage);
		glExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, was);
		return usage;
	}
	static std::vector<uint32_t> contents(GLuint name, int bytes)
	{
		std::vector<uint32_t> out(bytes / 4);
		GLint was = bound();
		glExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, name);
		glExt.glGetBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, bytes, out.data());
		glExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, was);
		return out;
	}
};

}  // namespace

TEST_F(ChunkBufferObject, UsageFollowsTheArgument)
{
	struct {
		// Any value but 0 asks for static use, as the row with 7 shows.
		int static_draw;
		GLint usage;
	} const cases[] = {{0, GL_STREAM_DRAW_ARB}, {1, GL_STATIC_DRAW_ARB}, {7, GL_STATIC_DRAW_ARB}};
	for (const auto& c : cases) {
		OGL_chunkybuffer b;
		fill(b, {16});
		b.finalize_vbo(c.static_draw);
		ASSERT_NE(b.vbo, 0u);
		EXPECT_EQ(usage_of(b.vbo), c.usage) << c.static_draw;
		EXPECT_EQ(b.mem, nullptr);
	}
}

TEST_F(ChunkBufferObject, ContentsAndTheBindingAfterFinalising)
{
	GLuint other = 0;
	glExt.glGenBuffersARB(1, &other);
	// Bound with the raw call, so the cache still says 0. Finalising has to put back this name,
	// not the cached one.
	glExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, other);
	const float start = g_mem_used.own_value;
	{
		OGL_chunkybuffer b;
		std::vector<uint32_t> values = fill(b, {100, 0, 1032, 24});
		b.finalize_vbo(1);
		EXPECT_EQ(bound(), (GLint)other);
		// The empty sub-region shares offset 100 with the next one; 100 + 1032 = 1132, and the
		// last 24 bytes bring the total to the 1156 checked below.
		EXPECT_EQ(offsets_of(b), (std::vector<int>{0, 100, 100, 1132}));
		EXPECT_EQ(contents(b.vbo, b.total_size), values);
		EXPECT_EQ(g_mem_used.own_value, start + 1156.0f);
	}
	EXPECT_EQ(g_mem_used.own_value, start);
	glExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
	glExt.glDeleteBuffersARB(1, &other);
}

TEST_F(ChunkBufferObject, MapWriteUnmapRead)
{
	OGL_chunkybuffer b;
	fill(b, {8, 8});
	b.finalize_vbo(0);
	b.map();
	ASSERT_TRUE(b.is_mapped());
	unsigned char* mapping = b.mem;
	b.map();  // already mapped: nothing happens
	EXPECT_EQ(b.mem, mapping);
	const uint32_t fresh[4] = {7, 8, 9, 10};
	// 16 bytes, the full size of the two sub-regions of 8.
	std::memcpy(b.mem, fresh, sizeof fresh);
	b.unmap();
	EXPECT_FALSE(b.is_mapped());
	EXPECT_EQ(b.mem, nullptr);
	EXPECT_EQ(contents(b.vbo, 16), (std::vector<uint32_t>{7, 8, 9, 10}));
	b.unmap();  // not mapped: nothing happens
	// OpenGL reports an error for unmapping a buffer that is not mapped, so a clean state shows
	// that the second call never reached it.
	EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

// A buffer object of 0 bytes is legal; mapping it gives no memory and no alert.
TEST_F(ChunkBufferObject, AnEmptyBufferMapsToNothing)
{
	// Empty in two ways: no sub-regions at all, and two sub-regions without data.
	const std::vector<int> empties[] = {{}, {0, 0}};
	for (const std::vector<int>& regions : empties) {
		AlertCapture alerts;
		OGL_chunkybuffer b;
		fill(b, regions);
		b.finalize_vbo(1);
		ASSERT_NE(b.vbo, 0u);
		EXPECT_NO_THROW(b.map()) << regions.size() << " regions";
		EXPECT_TRUE(alerts.alerts.empty());
		EXPECT_EQ(b.mem, nullptr);
		EXPECT_FALSE(b.is_mapped());
		b.unmap();
		EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
	}
}

TEST_F(ChunkBufferObject, BindingCacheStaysTrueAcrossAMapping)
{
	GLuint mine = 0;
	glExt.glGenBuffersARB(1, &mine);
	const unsigned long cached = mine;
	// Bound through the cache this time, so that the cache and the real binding agree before the
	// buffer does its own binding.
	OGL_bind_vbo(cached);
	{
		OGL_chunkybuffer b;
		fill(b, {4});
		b.finalize_vbo(0);
		b.map();
		EXPECT_EQ(bound(), (GLint)mine);
		b.unmap();
		EXPECT_EQ(bound(), (GLint)mine);
		// The cache still names `mine`, so this bind is skipped: the binding must be right anyway.
		OGL_bind_vbo(cached);
		EXPECT_EQ(bound(), (GLint)mine);
	}
	// The destructor cleared both caches and the binding.
	EXPECT_EQ(bound(), 0);
	glExt.glDeleteBuffersARB(1, &mine);
}

TEST_F(ChunkBufferObject, NothingLeftAfterDestruction)
{
	const float start = g_mem_used.own_value;
	// Kept outside the block, because the name is asked for after the object is gone.
	GLuint name = 0;
	{
		OGL_chunkybuffer b;
		fill(b, {40, 2000});
		b.finalize_vbo(1);
		name = b.vbo;
		b.map();  // destroyed while mapped: unmapped first
	}
	EXPECT_FALSE(glExt.glIsBufferARB(name));
	EXPECT_EQ(g_mem_used.own_value, start);
	EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}
