// MD5 digests (RFC 1321) and file signatures.
//
//   md5_blocks      the unrolled compression over whole 64-byte blocks
//   MD5Init/Update/UpdateWide/Final, Transform   the RFC 1321 interface
//   md5_lanes8/16   the same over 8 or 16 files at once (AVX2, AVX-512)
//   calc_file_md5   signs a file's bytes, or a link by its target text
//   md5_sign_files  signs many files on one thread, side by side (lane_signer)
#include "UTL/UTL_md5.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Files/io_refs.h"
#include "Files/io_utils.h"
#include "OOPS_cpp/xmap.h"
#include "platform/fs.h"

namespace {

inline uint32_t rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

inline uint32_t load_le32(const unsigned char* p)
{
	uint32_t v;
	memcpy(&v, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
	v = __builtin_bswap32(v);
#endif
	return v;
}

// The round functions in forms that keep the dependency chain on the
// previous word short: F as a select, G split into two disjoint adds.
#define MD5_F(a, b, c, d, x, t, s) \
	a += (d ^ (b & (c ^ d))) + (x) + (t); a = rotl(a, s) + b;
#define MD5_G(a, b, c, d, x, t, s) \
	a += (~d & c) + (x) + (t); a += (d & b); a = rotl(a, s) + b;
#define MD5_H(a, b, c, d, x, t, s) \
	a += (b ^ c ^ d) + (x) + (t); a = rotl(a, s) + b;
#define MD5_I(a, b, c, d, x, t, s) \
	a += (c ^ (b | ~d)) + (x) + (t); a = rotl(a, s) + b;

// The 64 steps of one block over x[16], with the round functions given.
#define MD5_ROUNDS(F, G, H, I) \
	F(a, b, c, d, x[ 0], 0xd76aa478,  7) F(d, a, b, c, x[ 1], 0xe8c7b756, 12) \
	F(c, d, a, b, x[ 2], 0x242070db, 17) F(b, c, d, a, x[ 3], 0xc1bdceee, 22) \
	F(a, b, c, d, x[ 4], 0xf57c0faf,  7) F(d, a, b, c, x[ 5], 0x4787c62a, 12) \
	F(c, d, a, b, x[ 6], 0xa8304613, 17) F(b, c, d, a, x[ 7], 0xfd469501, 22) \
	F(a, b, c, d, x[ 8], 0x698098d8,  7) F(d, a, b, c, x[ 9], 0x8b44f7af, 12) \
	F(c, d, a, b, x[10], 0xffff5bb1, 17) F(b, c, d, a, x[11], 0x895cd7be, 22) \
	F(a, b, c, d, x[12], 0x6b901122,  7) F(d, a, b, c, x[13], 0xfd987193, 12) \
	F(c, d, a, b, x[14], 0xa679438e, 17) F(b, c, d, a, x[15], 0x49b40821, 22) \
	G(a, b, c, d, x[ 1], 0xf61e2562,  5) G(d, a, b, c, x[ 6], 0xc040b340,  9) \
	G(c, d, a, b, x[11], 0x265e5a51, 14) G(b, c, d, a, x[ 0], 0xe9b6c7aa, 20) \
	G(a, b, c, d, x[ 5], 0xd62f105d,  5) G(d, a, b, c, x[10], 0x02441453,  9) \
	G(c, d, a, b, x[15], 0xd8a1e681, 14) G(b, c, d, a, x[ 4], 0xe7d3fbc8, 20) \
	G(a, b, c, d, x[ 9], 0x21e1cde6,  5) G(d, a, b, c, x[14], 0xc33707d6,  9) \
	G(c, d, a, b, x[ 3], 0xf4d50d87, 14) G(b, c, d, a, x[ 8], 0x455a14ed, 20) \
	G(a, b, c, d, x[13], 0xa9e3e905,  5) G(d, a, b, c, x[ 2], 0xfcefa3f8,  9) \
	G(c, d, a, b, x[ 7], 0x676f02d9, 14) G(b, c, d, a, x[12], 0x8d2a4c8a, 20) \
	H(a, b, c, d, x[ 5], 0xfffa3942,  4) H(d, a, b, c, x[ 8], 0x8771f681, 11) \
	H(c, d, a, b, x[11], 0x6d9d6122, 16) H(b, c, d, a, x[14], 0xfde5380c, 23) \
	H(a, b, c, d, x[ 1], 0xa4beea44,  4) H(d, a, b, c, x[ 4], 0x4bdecfa9, 11) \
	H(c, d, a, b, x[ 7], 0xf6bb4b60, 16) H(b, c, d, a, x[10], 0xbebfbc70, 23) \
	H(a, b, c, d, x[13], 0x289b7ec6,  4) H(d, a, b, c, x[ 0], 0xeaa127fa, 11) \
	H(c, d, a, b, x[ 3], 0xd4ef3085, 16) H(b, c, d, a, x[ 6], 0x04881d05, 23) \
	H(a, b, c, d, x[ 9], 0xd9d4d039,  4) H(d, a, b, c, x[12], 0xe6db99e5, 11) \
	H(c, d, a, b, x[15], 0x1fa27cf8, 16) H(b, c, d, a, x[ 2], 0xc4ac5665, 23) \
	I(a, b, c, d, x[ 0], 0xf4292244,  6) I(d, a, b, c, x[ 7], 0x432aff97, 10) \
	I(c, d, a, b, x[14], 0xab9423a7, 15) I(b, c, d, a, x[ 5], 0xfc93a039, 21) \
	I(a, b, c, d, x[12], 0x655b59c3,  6) I(d, a, b, c, x[ 3], 0x8f0ccc92, 10) \
	I(c, d, a, b, x[10], 0xffeff47d, 15) I(b, c, d, a, x[ 1], 0x85845dd1, 21) \
	I(a, b, c, d, x[ 8], 0x6fa87e4f,  6) I(d, a, b, c, x[15], 0xfe2ce6e0, 10) \
	I(c, d, a, b, x[ 6], 0xa3014314, 15) I(b, c, d, a, x[13], 0x4e0811a1, 21) \
	I(a, b, c, d, x[ 4], 0xf7537e82,  6) I(d, a, b, c, x[11], 0xbd3af235, 10) \
	I(c, d, a, b, x[ 2], 0x2ad7d2bb, 15) I(b, c, d, a, x[ 9], 0xeb86d391, 21)

// Compresses n whole blocks; the state stays in registers between blocks.
void md5_blocks(uint32_t st[4], const unsigned char* p, size_t n)
{
	uint32_t a = st[0], b = st[1], c = st[2], d = st[3];
	for (; n; --n, p += 64) {
		uint32_t x[16];
		for (int i = 0; i < 16; ++i) x[i] = load_le32(p + 4 * i);
		const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

		MD5_ROUNDS(MD5_F, MD5_G, MD5_H, MD5_I)

		a += a0; b += b0; c += c0; d += d0;
	}
	st[0] = a; st[1] = b; st[2] = c; st[3] = d;
}

#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

// ---------------------------------------------------------------- lanes
// Several files hashed side by side, one per lane of the vector unit: word k
// of every lane's block is gathered from that lane's own room (byte offsets
// off, advanced by step: 64 for a lane in use, 0 for an idle one). st holds
// A, B, C and D of every lane, one row each.
#if defined(__x86_64__) && defined(__GNUC__)
#define MD5_LANES 1

#define MD5_V(fn, a, b, c, d, x, t, s) \
	a = O::add(b, O::rotl<s>(O::add(O::add(a, O::fn(b, c, d)), O::add(x, O::set1(t)))));
#define MD5_VF(a, b, c, d, x, t, s) MD5_V(f, a, b, c, d, x, t, s)
#define MD5_VG(a, b, c, d, x, t, s) MD5_V(g, a, b, c, d, x, t, s)
#define MD5_VH(a, b, c, d, x, t, s) MD5_V(h, a, b, c, d, x, t, s)
#define MD5_VI(a, b, c, d, x, t, s) MD5_V(i, a, b, c, d, x, t, s)
#define MD5_LANES_KERNEL(name, OPS, ISA) \
	ISA void name(uint32_t* st, const unsigned char* base, const uint32_t* off, const uint32_t* step, size_t n) \
	{ \
		using O = OPS; \
		O::V a = O::load(st), b = O::load(st + O::lanes), c = O::load(st + 2 * O::lanes); \
		O::V d = O::load(st + 3 * O::lanes), at = O::load(off), inc = O::load(step); \
		for (; n; --n) { \
			O::V x[16]; \
			for (int k = 0; k < 16; ++k) \
				x[k] = O::gather(base + 4 * k, at); \
			at = O::add(at, inc); \
			const O::V a0 = a, b0 = b, c0 = c, d0 = d; \
			MD5_ROUNDS(MD5_VF, MD5_VG, MD5_VH, MD5_VI) \
			a = O::add(a, a0); b = O::add(b, b0); c = O::add(c, c0); d = O::add(d, d0); \
		} \
		O::store(st, a); O::store(st + O::lanes, b); \
		O::store(st + 2 * O::lanes, c); O::store(st + 3 * O::lanes, d); \
	}

// Each kernel and its helpers carry their own instruction set, so the rest of
// the file stays plain x86-64 and runs anywhere; the caller checks the CPU.
#define MD5_AVX2 __attribute__((target("avx2")))
#define MD5_AVX512 __attribute__((target("avx512f")))

struct ops8 {
	using V = __m256i;
	static const int lanes = 8;
	static MD5_AVX2 V load(const uint32_t* p) { return _mm256_loadu_si256((const V*)p); }
	static MD5_AVX2 void store(uint32_t* p, V v) { _mm256_storeu_si256((V*)p, v); }
	static MD5_AVX2 V set1(uint32_t x) { return _mm256_set1_epi32((int)x); }
	static MD5_AVX2 V add(V a, V b) { return _mm256_add_epi32(a, b); }
	template <int s> static MD5_AVX2 V rotl(V a) { return _mm256_or_si256(_mm256_slli_epi32(a, s), _mm256_srli_epi32(a, 32 - s)); }
	static MD5_AVX2 V f(V b, V c, V d) { return _mm256_xor_si256(d, _mm256_and_si256(b, _mm256_xor_si256(c, d))); }
	static MD5_AVX2 V g(V b, V c, V d) { return _mm256_xor_si256(c, _mm256_and_si256(d, _mm256_xor_si256(b, c))); }
	static MD5_AVX2 V h(V b, V c, V d) { return _mm256_xor_si256(_mm256_xor_si256(b, c), d); }
	static MD5_AVX2 V i(V b, V c, V d) { return _mm256_xor_si256(c, _mm256_or_si256(b, _mm256_xor_si256(d, _mm256_set1_epi32(-1)))); }
	static MD5_AVX2 V gather(const unsigned char* base, V at) { return _mm256_i32gather_epi32((const int*)base, at, 1); }
};
MD5_LANES_KERNEL(md5_lanes8, ops8, MD5_AVX2)

#pragma GCC diagnostic push
// GCC 12 takes the start vectors these intrinsics leave undefined on purpose
// for uninitialised values.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
struct ops16 {
	using V = __m512i;
	static const int lanes = 16;
	static MD5_AVX512 V load(const uint32_t* p) { return _mm512_loadu_si512(p); }
	static MD5_AVX512 void store(uint32_t* p, V v) { _mm512_storeu_si512(p, v); }
	static MD5_AVX512 V set1(uint32_t x) { return _mm512_set1_epi32((int)x); }
	static MD5_AVX512 V add(V a, V b) { return _mm512_add_epi32(a, b); }
	template <int s> static MD5_AVX512 V rotl(V a) { return _mm512_rol_epi32(a, s); }
	// Truth tables over (b, c, d): F = b ? c : d, G = d ? b : c, H = b ^ c ^ d, I = c ^ (b | ~d).
	static MD5_AVX512 V f(V b, V c, V d) { return _mm512_ternarylogic_epi32(b, c, d, 0xca); }
	static MD5_AVX512 V g(V b, V c, V d) { return _mm512_ternarylogic_epi32(d, b, c, 0xca); }
	static MD5_AVX512 V h(V b, V c, V d) { return _mm512_ternarylogic_epi32(b, c, d, 0x96); }
	static MD5_AVX512 V i(V b, V c, V d) { return _mm512_ternarylogic_epi32(b, c, d, 0x39); }
	static MD5_AVX512 V gather(const unsigned char* base, V at) { return _mm512_i32gather_epi32(at, base, 1); }
};
MD5_LANES_KERNEL(md5_lanes16, ops16, MD5_AVX512)
#pragma GCC diagnostic pop

#undef MD5_LANES_KERNEL
#undef MD5_AVX2
#undef MD5_AVX512
#undef MD5_V
#undef MD5_VF
#undef MD5_VG
#undef MD5_VH
#undef MD5_VI
#endif

// RFC 1321 update over any length: fill the partial block, then run whole
// blocks straight from the input, then keep the tail.
void md5_update(MD5_CTX* ctx, const unsigned char* in, size_t len)
{
	size_t have = (ctx->count[0] >> 3) & 63;
	uint64_t bits = ((uint64_t)ctx->count[1] << 32 | ctx->count[0]) + ((uint64_t)len << 3);
	ctx->count[0] = (uint32_t)bits;
	ctx->count[1] = (uint32_t)(bits >> 32);

	if (have) {
		size_t take = 64 - have;
		if (len < take) {
			memcpy(ctx->buffer + have, in, len);
			return;
		}
		memcpy(ctx->buffer + have, in, take);
		md5_blocks(ctx->state, ctx->buffer, 1);
		in += take;
		len -= take;
	}
	md5_blocks(ctx->state, in, len / 64);
	in += len & ~(size_t)63;
	memcpy(ctx->buffer, in, len & 63);
}

} // namespace

void Transform(uint32_t state[4], const unsigned char block[64])
{
	md5_blocks(state, block, 1);
}

void MD5Init(MD5_CTX* ctx)
{
	ctx->count[0] = ctx->count[1] = 0;
	ctx->state[0] = 0x67452301;
	ctx->state[1] = 0xefcdab89;
	ctx->state[2] = 0x98badcfe;
	ctx->state[3] = 0x10325476;
}

void MD5Update(MD5_CTX* ctx, const unsigned char* input, uint16_t len)
{
	md5_update(ctx, input, len);
}

void MD5UpdateWide(MD5_CTX* ctx, const unsigned char* input, uint32_t len)
{
	md5_update(ctx, input, len);
}

void MD5Final(MD5_CTX* ctx)
{
	unsigned char bits[8];
	for (int i = 0; i < 4; ++i) {
		bits[i]     = (unsigned char)(ctx->count[0] >> (8 * i));
		bits[i + 4] = (unsigned char)(ctx->count[1] >> (8 * i));
	}
	static const unsigned char pad[64] = { 0x80 };
	size_t have = (ctx->count[0] >> 3) & 63;
	md5_update(ctx, pad, have < 56 ? 56 - have : 120 - have);
	md5_update(ctx, bits, 8);
	for (int i = 0; i < 4; ++i)
		for (int k = 0; k < 4; ++k)
			ctx->digest[4 * i + k] = (unsigned char)(ctx->state[i] >> (8 * k));
}

std::string MD5_digest_text(const MD5_CTX& ctx)
{
	// By table: a formatted print per byte was a fair part of packing a small file.
	static const char digits[] = "0123456789abcdef";
	std::string hex(32, '0');
	for (int i = 0; i < 16; ++i) {
		hex[2 * i] = digits[ctx.digest[i] >> 4];
		hex[2 * i + 1] = digits[ctx.digest[i] & 15];
	}
	return hex;
}

// Reads through a buffer that stays in cache: on virtual machines page
// faults on a mapping cost more than the copy. 0, kErrFileOpen for a failed
// read, or kErrStopped when asked to stop between pieces.
static int md5_file_data(MD5_CTX* ctx, int fd)
{
	static const size_t k_chunk = 256 * 1024;
	thread_local std::unique_ptr<unsigned char[]> buf;
	if (!buf) buf.reset(new unsigned char[k_chunk]);
	for (;;) {
		if (file_work_stopped()) return kErrStopped;
		ssize_t n = zfs.read(fd, buf.get(), k_chunk);
		if (n == 0) return 0;
		if (n < 0) {
			if (errno == EINTR) continue;
			return kErrFileOpen;
		}
		md5_update(ctx, buf.get(), (size_t)n);
	}
}

int open_for_signing(const std::string& path, bool as_written, struct stat& st)
{
	int fd = zfs.open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (as_written ? O_NOFOLLOW : 0), 0);
	if (fd >= 0 && (zfs.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
		zfs.close(fd);
		errno = 0;
		return -1;
	}
	return fd;
}

std::string MD5_of_text(const std::string& text)
{
	MD5_CTX ctx;
	MD5Init(&ctx);
	md5_update(&ctx, (const unsigned char*)text.data(), text.size());
	MD5Final(&ctx);
	return MD5_digest_text(ctx);
}

namespace {

// The signature of an opened file (fd, closed here), or with fd < 0 of the
// link whose target text is given; neither is kErrFileOpen.
int sign_file_or_link(int fd, const std::string* link_target, std::string& out)
{
	if (fd < 0) {
		if (link_target == nullptr) return kErrFileOpen;
		out = MD5_of_text(*link_target);
		return 0;
	}
	MD5_CTX ctx;
	MD5Init(&ctx);
	zfs.fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
	int r = md5_file_data(&ctx, fd);
	zfs.close(fd);
	if (r) return r;
	MD5Final(&ctx);
	out = MD5_digest_text(ctx);
	return 0;
}

} // namespace

int calc_file_md5(const std::string& path, std::string& out, bool* link)
{
	std::string target;
	const bool is_link = is_sim_link(path.c_str(), &target);
	if (link) *link = is_link;
	if (is_link) return sign_file_or_link(-1, &target, out);
	return sign_file_or_link(xmap_open_file(path), nullptr, out);
}

int calc_corrected_file_md5(const std::string& path, bool as_written, std::string& out, bool* link)
{
	struct stat st;
	int fd = open_for_signing(path, as_written, st);
	std::string target;
	bool is_link = fd < 0 && as_written && errno == ELOOP && is_sim_link(path.c_str(), &target);
	if (link) *link = is_link;
	return sign_file_or_link(fd, is_link ? &target : nullptr, out);
}

// ---------------------------------------------------------------- many files

namespace {

#ifdef MD5_LANES
using lanes_kernel = void (*)(uint32_t*, const unsigned char*, const uint32_t*, const uint32_t*, size_t);

// Files signed side by side on one thread: each lane reads its file into its
// own room, a piece at a time, and appends the padding at the end; all lanes
// in use then run over as many blocks as the shortest has ready.
class lane_signer {
public:
	lane_signer(int lanes, lanes_kernel kernel, const md5_take_fn& take, const md5_done_fn& done)
	    : lanes_(lanes), kernel_(kernel), take_(take), done_(done), lane_(lanes),
	      st_(4 * (size_t)lanes), off_(lanes), step_(lanes), room_(new unsigned char[k_stride * lanes])
	{
	}
	void run();

private:
	static const uint32_t k_read = 64 * 1024;        // one read of a lane's file
	static const uint32_t k_stride = k_read + 256;    // + a partial block + the padding
	struct lane {
		int fd = -1;
		size_t id = 0;
		uint64_t bytes = 0, size = 0; // read so far; the size at opening
		uint32_t pos = 0, end = 0; // bytes read but not yet hashed: [pos, end)
		bool busy = false, padded = false;
	};
	unsigned char* room(int k) { return room_.get() + (size_t)k * k_stride; }
	uint32_t& word(int w, int k) { return st_[(size_t)w * lanes_ + k]; }
	bool start(int k);
	bool fill(int k);
	void finish(int k, int result);

	int lanes_;
	lanes_kernel kernel_;
	const md5_take_fn& take_;
	const md5_done_fn& done_;
	std::vector<lane> lane_;
	std::vector<uint32_t> st_, off_, step_;
	std::unique_ptr<unsigned char[]> room_;
};

// The next file onto lane k, opened as calc_corrected_file_md5 opens it;
// files that need no reading are answered at once. False when none are left.
bool lane_signer::start(int k)
{
	size_t id;
	const std::string* path;
	bool as_written;
	while (take_(id, path, as_written)) {
		struct stat st;
		int fd = open_for_signing(*path, as_written, st);
		if (fd < 0) {
			std::string sig; // a link there is signed by its target text
			bool link = false;
			int r = as_written && errno == ELOOP ? calc_corrected_file_md5(*path, true, sig, &link) : kErrFileOpen;
			done_(id, r, sig, link);
			continue;
		}
		if (st.st_size > (off_t)k_read)
			zfs.fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
		lane& l = lane_[(size_t)k];
		l = lane();
		l.fd = fd;
		l.id = id;
		l.size = (uint64_t)st.st_size;
		l.busy = true;
		static const uint32_t iv[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
		for (int w = 0; w < 4; ++w)
			word(w, k) = iv[w];
		return true;
	}
	return false;
}

void lane_signer::finish(int k, int result)
{
	lane& l = lane_[(size_t)k];
	std::string sig;
	if (result == 0) {
		MD5_CTX ctx;
		for (int w = 0; w < 4; ++w)
			for (int b = 0; b < 4; ++b)
				ctx.digest[4 * w + b] = (unsigned char)(word(w, k) >> (8 * b));
		sig = MD5_digest_text(ctx);
	}
	zfs.close(l.fd);
	l.busy = false;
	done_(l.id, result, sig, false);
}

// Lane k with at least one block ready: reads on, pads at the end, and moves
// on to the next file when one is done. False when no file is left for it.
bool lane_signer::fill(int k)
{
	lane& l = lane_[(size_t)k];
	unsigned char* r = room(k);
	for (;;) {
		if (!l.busy && !start(k))
			return false;
		if (l.end - l.pos >= 64)
			return true;
		if (l.padded) {
			finish(k, 0);
			continue;
		}
		uint32_t left = l.end - l.pos;
		memmove(r, r + l.pos, left);
		l.pos = 0;
		l.end = left;
		// A file read up to its size is at its end: no read of nothing.
		ssize_t n = l.size > 0 && l.bytes == l.size ? 0 : zfs.read(l.fd, r + left, k_read);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0) {
			finish(k, kErrFileOpen);
			continue;
		}
		if (n > 0) {
			l.end += (uint32_t)n;
			l.bytes += (uint64_t)n;
			continue;
		}
		// The end: 0x80, zeros up to 56 bytes past a block, the bit count.
		uint32_t pad = left < 56 ? 56 - left : 120 - left;
		memset(r + l.end, 0, pad);
		r[l.end] = 0x80;
		l.end += pad;
		for (int b = 0; b < 8; ++b)
			r[l.end++] = (unsigned char)((l.bytes << 3) >> (8 * b));
		l.padded = true;
	}
}

void lane_signer::run()
{
	std::vector<char> live((size_t)lanes_);
	for (;;) {
		int active = 0;
		size_t blocks = SIZE_MAX;
		for (int k = 0; k < lanes_; ++k) {
			live[(size_t)k] = fill(k);
			if (live[(size_t)k]) {
				++active;
				blocks = std::min<size_t>(blocks, (lane_[(size_t)k].end - lane_[(size_t)k].pos) / 64);
			}
		}
		if (active == 0)
			return;
		if (active * 4 <= lanes_) {
			// Few files left: each on its own, all it has ready.
			for (int k = 0; k < lanes_; ++k) {
				if (!live[(size_t)k])
					continue;
				lane& l = lane_[(size_t)k];
				uint32_t s4[4] = {word(0, k), word(1, k), word(2, k), word(3, k)};
				uint32_t n = (l.end - l.pos) / 64;
				md5_blocks(s4, room(k) + l.pos, n);
				l.pos += 64 * n;
				for (int w = 0; w < 4; ++w)
					word(w, k) = s4[w];
			}
			continue;
		}
		for (int k = 0; k < lanes_; ++k) {
			off_[(size_t)k] = (uint32_t)k * k_stride + (live[(size_t)k] ? lane_[(size_t)k].pos : 0);
			step_[(size_t)k] = live[(size_t)k] ? 64 : 0;
		}
		kernel_(st_.data(), room_.get(), off_.data(), step_.data(), blocks);
		for (int k = 0; k < lanes_; ++k)
			if (live[(size_t)k])
				lane_[(size_t)k].pos += (uint32_t)(64 * blocks);
	}
}
#endif

} // namespace

int md5_lanes_max = 0;

void md5_sign_files(const md5_take_fn& take, const md5_done_fn& done)
{
#ifdef MD5_LANES
	int most = md5_lanes_max > 0 ? md5_lanes_max : 16;
	if (most >= 16 && __builtin_cpu_supports("avx512f")) {
		lane_signer(16, md5_lanes16, take, done).run();
		return;
	}
	if (most >= 8 && __builtin_cpu_supports("avx2")) {
		lane_signer(8, md5_lanes8, take, done).run();
		return;
	}
#endif
	size_t id;
	const std::string* path;
	bool as_written;
	while (take(id, path, as_written)) {
		std::string sig;
		bool link = false;
		int r = calc_corrected_file_md5(*path, as_written, sig, &link);
		done(id, r, sig, link);
	}
}
