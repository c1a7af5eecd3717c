// MD5 digests (RFC 1321) and file signatures.
//
//   md5_blocks      the unrolled compression over whole 64-byte blocks
//   MD5Init/Update/UpdateWide/Final, Transform   the RFC 1321 interface
//   calc_file_md5   signs a file's bytes, or a link by its target text
#include "UTL/UTL_md5.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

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

// Compresses n whole blocks; the state stays in registers between blocks.
void md5_blocks(uint32_t st[4], const unsigned char* p, size_t n)
{
	uint32_t a = st[0], b = st[1], c = st[2], d = st[3];
	for (; n; --n, p += 64) {
		uint32_t x[16];
		for (int i = 0; i < 16; ++i) x[i] = load_le32(p + 4 * i);
		const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

		MD5_F(a, b, c, d, x[ 0], 0xd76aa478,  7) MD5_F(d, a, b, c, x[ 1], 0xe8c7b756, 12)
		MD5_F(c, d, a, b, x[ 2], 0x242070db, 17) MD5_F(b, c, d, a, x[ 3], 0xc1bdceee, 22)
		MD5_F(a, b, c, d, x[ 4], 0xf57c0faf,  7) MD5_F(d, a, b, c, x[ 5], 0x4787c62a, 12)
		MD5_F(c, d, a, b, x[ 6], 0xa8304613, 17) MD5_F(b, c, d, a, x[ 7], 0xfd469501, 22)
		MD5_F(a, b, c, d, x[ 8], 0x698098d8,  7) MD5_F(d, a, b, c, x[ 9], 0x8b44f7af, 12)
		MD5_F(c, d, a, b, x[10], 0xffff5bb1, 17) MD5_F(b, c, d, a, x[11], 0x895cd7be, 22)
		MD5_F(a, b, c, d, x[12], 0x6b901122,  7) MD5_F(d, a, b, c, x[13], 0xfd987193, 12)
		MD5_F(c, d, a, b, x[14], 0xa679438e, 17) MD5_F(b, c, d, a, x[15], 0x49b40821, 22)

		MD5_G(a, b, c, d, x[ 1], 0xf61e2562,  5) MD5_G(d, a, b, c, x[ 6], 0xc040b340,  9)
		MD5_G(c, d, a, b, x[11], 0x265e5a51, 14) MD5_G(b, c, d, a, x[ 0], 0xe9b6c7aa, 20)
		MD5_G(a, b, c, d, x[ 5], 0xd62f105d,  5) MD5_G(d, a, b, c, x[10], 0x02441453,  9)
		MD5_G(c, d, a, b, x[15], 0xd8a1e681, 14) MD5_G(b, c, d, a, x[ 4], 0xe7d3fbc8, 20)
		MD5_G(a, b, c, d, x[ 9], 0x21e1cde6,  5) MD5_G(d, a, b, c, x[14], 0xc33707d6,  9)
		MD5_G(c, d, a, b, x[ 3], 0xf4d50d87, 14) MD5_G(b, c, d, a, x[ 8], 0x455a14ed, 20)
		MD5_G(a, b, c, d, x[13], 0xa9e3e905,  5) MD5_G(d, a, b, c, x[ 2], 0xfcefa3f8,  9)
		MD5_G(c, d, a, b, x[ 7], 0x676f02d9, 14) MD5_G(b, c, d, a, x[12], 0x8d2a4c8a, 20)

		MD5_H(a, b, c, d, x[ 5], 0xfffa3942,  4) MD5_H(d, a, b, c, x[ 8], 0x8771f681, 11)
		MD5_H(c, d, a, b, x[11], 0x6d9d6122, 16) MD5_H(b, c, d, a, x[14], 0xfde5380c, 23)
		MD5_H(a, b, c, d, x[ 1], 0xa4beea44,  4) MD5_H(d, a, b, c, x[ 4], 0x4bdecfa9, 11)
		MD5_H(c, d, a, b, x[ 7], 0xf6bb4b60, 16) MD5_H(b, c, d, a, x[10], 0xbebfbc70, 23)
		MD5_H(a, b, c, d, x[13], 0x289b7ec6,  4) MD5_H(d, a, b, c, x[ 0], 0xeaa127fa, 11)
		MD5_H(c, d, a, b, x[ 3], 0xd4ef3085, 16) MD5_H(b, c, d, a, x[ 6], 0x04881d05, 23)
		MD5_H(a, b, c, d, x[ 9], 0xd9d4d039,  4) MD5_H(d, a, b, c, x[12], 0xe6db99e5, 11)
		MD5_H(c, d, a, b, x[15], 0x1fa27cf8, 16) MD5_H(b, c, d, a, x[ 2], 0xc4ac5665, 23)

		MD5_I(a, b, c, d, x[ 0], 0xf4292244,  6) MD5_I(d, a, b, c, x[ 7], 0x432aff97, 10)
		MD5_I(c, d, a, b, x[14], 0xab9423a7, 15) MD5_I(b, c, d, a, x[ 5], 0xfc93a039, 21)
		MD5_I(a, b, c, d, x[12], 0x655b59c3,  6) MD5_I(d, a, b, c, x[ 3], 0x8f0ccc92, 10)
		MD5_I(c, d, a, b, x[10], 0xffeff47d, 15) MD5_I(b, c, d, a, x[ 1], 0x85845dd1, 21)
		MD5_I(a, b, c, d, x[ 8], 0x6fa87e4f,  6) MD5_I(d, a, b, c, x[15], 0xfe2ce6e0, 10)
		MD5_I(c, d, a, b, x[ 6], 0xa3014314, 15) MD5_I(b, c, d, a, x[13], 0x4e0811a1, 21)
		MD5_I(a, b, c, d, x[ 4], 0xf7537e82,  6) MD5_I(d, a, b, c, x[11], 0xbd3af235, 10)
		MD5_I(c, d, a, b, x[ 2], 0x2ad7d2bb, 15) MD5_I(b, c, d, a, x[ 9], 0xeb86d391, 21)

		a += a0; b += b0; c += c0; d += d0;
	}
	st[0] = a; st[1] = b; st[2] = c; st[3] = d;
}

#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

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
	char hex[33];
	for (int i = 0; i < 16; ++i)
		snprintf(hex + 2 * i, 3, "%02x", ctx.digest[i]);
	return std::string(hex, 32);
}

// Reads through a buffer that stays in cache: on virtual machines page
// faults on a mapping cost more than the copy.
static bool md5_file_data(MD5_CTX* ctx, int fd)
{
	static const size_t k_chunk = 256 * 1024;
	thread_local std::unique_ptr<unsigned char[]> buf;
	if (!buf) buf.reset(new unsigned char[k_chunk]);
	for (;;) {
		ssize_t n = zfs.read(fd, buf.get(), k_chunk);
		if (n == 0) return true;
		if (n < 0) {
			if (errno == EINTR) continue;
			return false;
		}
		md5_update(ctx, buf.get(), (size_t)n);
	}
}

int calc_file_md5(const std::string& path, std::string& out)
{
	MD5_CTX ctx;
	MD5Init(&ctx);

	std::string target;
	if (is_sim_link(path.c_str(), &target)) {
		md5_update(&ctx, (const unsigned char*)target.data(), target.size());
	} else {
		int fd = xmap_open_file(path);
		if (fd < 0) return kErrFileOpen;
		zfs.fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
		bool ok = md5_file_data(&ctx, fd);
		zfs.close(fd);
		if (!ok) return kErrFileOpen;
	}
	MD5Final(&ctx);
	out = MD5_digest_text(ctx);
	return 0;
}

int calc_corrected_file_md5(const std::string& path, bool as_written, std::string& out)
{
	MD5_CTX ctx;
	MD5Init(&ctx);
	// One open for a plain file; only a link there takes the link's rule.
	int fd = zfs.open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (as_written ? O_NOFOLLOW : 0), 0);
	if (fd < 0) {
		std::string target;
		if (!as_written || errno != ELOOP || !is_sim_link(path.c_str(), &target)) return kErrFileOpen;
		md5_update(&ctx, (const unsigned char*)target.data(), target.size());
	} else {
		struct stat st;
		bool ok = zfs.fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
		if (ok) {
			zfs.fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
			ok = md5_file_data(&ctx, fd);
		}
		zfs.close(fd);
		if (!ok) return kErrFileOpen;
	}
	MD5Final(&ctx);
	out = MD5_digest_text(ctx);
	return 0;
}
