// MD5 digests (RFC 1321) and file signatures.
//
// A signature is the digest of a file's bytes as 32 lower-case hex digits;
// a symbolic link is signed by its target text, never followed.
#ifndef UTL_MD5_H
#define UTL_MD5_H

#include <cstdint>
#include <functional>
#include <string>

struct stat;

struct MD5_CTX {
	uint32_t      count[2];     // bit count, low word first
	uint32_t      state[4];     // A, B, C, D
	unsigned char buffer[64];   // partial input block
	unsigned char digest[16];   // filled by MD5Final
};

void MD5Init(MD5_CTX* ctx);
// One call takes at most 65535 bytes; MD5UpdateWide has no such limit.
void MD5Update(MD5_CTX* ctx, const unsigned char* input, uint16_t len);
void MD5UpdateWide(MD5_CTX* ctx, const unsigned char* input, uint32_t len);
void MD5Final(MD5_CTX* ctx);
// The compression of one 64-byte block (sixteen little-endian words).
void Transform(uint32_t state[4], const unsigned char block[64]);

// The digest as the 32-digit signature text.
std::string MD5_digest_text(const MD5_CTX& ctx);
// True for text of that form: 32 lower-case hex digits. Inline and without
// branches per digit: the listing reader asks it for every line.
inline bool MD5_is_digest_text(const char* text, size_t n)
{
	if (n != 32)
		return false;
	unsigned bad = 0;
	for (size_t i = 0; i < 32; ++i) {
		unsigned c = (unsigned char)text[i];
		bad |= (unsigned)(c - '0' > 9u) & (unsigned)(c - 'a' > 5u);
	}
	return bad == 0;
}

// The signature of a link: the digest of its target text.
std::string MD5_of_text(const std::string& text);
// A file to sign (or to pack and sign), opened once: the descriptor of a
// regular file with st filled, else -1, with errno ELOOP when as_written and
// a link stands there (signed by its target text).
int open_for_signing(const std::string& path, bool as_written, struct stat& st);

// Signs the file at app_path + path into out: 0, or kErrFileOpen with out
// untouched when the file is missing or cannot be mapped (kErrStopped when
// g_stop_file_work stops it). *link, when given, is set when what was
// signed is a link (by its target text): a file and a link of one text
// sign alike, and only this tells them apart.
int calc_file_md5(const std::string& path, std::string& out, bool* link = nullptr);
// The same for a path whose letter case is already corrected (see
// folder_case_cache), with an empty app_path; safe on any thread. as_written:
// the path is the one asked for, so a link there is signed by its target
// text; a corrected path is opened as calc_file_md5 would open it.
int calc_corrected_file_md5(const std::string& path, bool as_written, std::string& out, bool* link = nullptr);

// Signs many files on the calling thread, several side by side on the vector
// unit where the processor has one. take hands the next file (false when none
// is left; the path stays valid until its done); done gets each file's
// result, signature and kind (link) as calc_corrected_file_md5 gives them,
// in any order.
using md5_take_fn = std::function<bool(size_t& id, const std::string*& path, bool& as_written)>;
using md5_done_fn = std::function<void(size_t id, int result, std::string& sig, bool link)>;
void md5_sign_files(const md5_take_fn& take, const md5_done_fn& done);
// At most this many side by side when above 0 (tests of the narrower forms).
extern int md5_lanes_max;

#endif
