// Read-only mapped data files, the standard header and the text scanners.
//
//   retry / ~xmap_class     map and unmap a file (empty files are found)
//   check_file              the standard header reader, xmap_text_start,
//                           xmap_text_ends_before_start
//   read_n_rev              binary reads with the file's byte order
//   TXT_str_scan_*          word and line scanners
//   ouf_open, io_file_*     the header writer on the global stream ouf
#include "OOPS_cpp/xmap.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "Files/io_utils.h"
#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "GenH/hl_string.h"
#include "platform/folders.h"
#include "platform/fs.h"

static const char* const k_src = "DOvuvod/OOPS_cpp/xmap";
// ouf_open belongs to the file layer and reports from there.
static const char* const k_io_src = "DOvuvod/Files/io_utils";

// The start of an empty file's "mapping": found, but holding no bytes.
static const char k_empty_file[1] = { 0 };

static inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
static inline bool is_eol(char c) { return c == 0 || c == '\r' || c == '\n'; }
static inline bool is_white(char c) { return is_blank(c) || is_eol(c); }

xmap_class::xmap_class(const std::string& p)
	: big_endian(0), io_mode(0), mem_begin(nullptr), mem_cursor(nullptr),
	  mem_end(nullptr), fd(-1)
{
	if (!p.empty()) retry(p);
}

xmap_class::~xmap_class()
{
	unmap();
}

void xmap_class::unmap()
{
	if (mem_begin && mem_begin != k_empty_file)
		zfs.munmap((void*)mem_begin, (size_t)(mem_end - mem_begin));
	if (fd >= 0) zfs.close(fd);
	fd = -1;
	mem_begin = mem_cursor = mem_end = nullptr;
}

int xmap_open_file(const std::string& p, std::string* opened)
{
	if (!app_path.empty() && p.find(app_path) != std::string::npos) {
		__VIDARU_alert(0, "retry: We are getting a file string that is not Orvalen relative!",
		               "This is illegal! All paths must be Orvalen relative!",
		               "The path in question is:", p, t_exit, k_src, 122);
		return -1;
	}
	// A folder the system gave is its own path, whatever it holds.
	if (p.find_first_of("\\:", PLT_standard_folder_length(p)) != std::string::npos) {
		__VIDARU_alert(0, "OOPS!", "I got a bad dirchar! I only want '/'!",
		               "The path in question is:", p, t_exit, k_src, 128);
		return -1;
	}

	std::string c_path = str_join_checked(app_path, p);
	if (c_path.size() >= (size_t)str_buf_len) return -1; // only when the alert returned

	// Non-blocking, so that a FIFO cannot hang the reader; only regular files
	// count (a folder's size is no data size). A path that is there as
	// written needs no letter-case correction (which would look at it once
	// more): only one that is not is corrected.
	const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
	int f = zfs.open(c_path.c_str(), flags, 0);
	if (f < 0 && g_case_sensitive && (errno == ENOENT || errno == ENOTDIR)) {
		char buf[str_buf_len];
		str_to_chr(c_path, buf);
		findPath(buf);
		if (c_path != buf) {
			c_path = buf;
			f = zfs.open(c_path.c_str(), flags, 0);
		}
	}
	if (f < 0) return -1;
	struct stat st;
	if (zfs.fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
		zfs.close(f);
		return -1;
	}
	if (opened) *opened = c_path;
	return f;
}

const char* xmap_class::retry(const std::string& p)
{
	std::string c_path;
	int f = xmap_open_file(p, &c_path);
	unmap();
	if (f < 0) return nullptr;
	return map_open(f, c_path);
}

const char* xmap_class::adopt(int f, const std::string& shown)
{
	unmap();
	return f < 0 ? nullptr : map_open(f, shown);
}

const char* xmap_class::map_open(int f, const std::string& c_path)
{
	off_t size = zfs.lseek(f, 0, SEEK_END);
	zfs.lseek(f, 0, SEEK_SET);
	if (size == 0) {
		fd = f;
		mem_begin = mem_cursor = mem_end = k_empty_file;
		return mem_begin;
	}
	// A size the address space cannot take is refused, never wrapped.
	if (size < 0 || (uint64_t)size > (uint64_t)SIZE_MAX) {
		xer << "Mem file error.  Err=" << (size < 0 ? errno : EFBIG) << ", file=" << str_escaped(c_path) << "\n";
		zfs.close(f);
		return nullptr;
	}

	void* m = zfs.mmap(nullptr, (size_t)size, PROT_READ, MAP_PRIVATE, f, 0);
	if (m == MAP_FAILED) {
		int err = errno;
		xer << "Mem file error.  Err=" << err << ", file=" << str_escaped(c_path) << "\n";
		zfs.close(f);
		if (err == ENOMEM) {
			char line[64];
			snprintf(line, sizeof line, "errno=%f", (double)err);
			__VIDARU_alert(0, "Xmapped out of memory", "c_path=", c_path, line, t_exit, k_src, 172);
		}
		return nullptr;
	}
	if (m == nullptr) {
		__VIDARU_alert(0, "Xmapped file ran out of memory", "", "", "", t_exit, k_src, 166);
		zfs.close(f);
		return nullptr;
	}

	// Readers walk the mapping front to back.
	zfs.madvise(m, (size_t)size, POSIX_MADV_SEQUENTIAL);
	fd = f;
	mem_begin = mem_cursor = (const char*)m;
	mem_end = mem_begin + size;
	return mem_begin;
}

// ---- standard header -------------------------------------------------------

// The UTF-8 byte order mark.
static const char k_bom[] = "\xEF\xBB\xBF";
static const int k_bom_len = 3;

const char* xmap_text_start(const char* begin, const char* end)
{
	if (end - begin >= k_bom_len && memcmp(begin, k_bom, k_bom_len) == 0)
		return begin + k_bom_len;
	return begin;
}

bool xmap_text_ends_before_start(const char* begin, const char* end)
{
	size_t n = (size_t)(end - begin);
	return n == 0 || (n <= (size_t)k_bom_len && memcmp(begin, k_bom, n) == 0);
}

int xmap_class::check_file(int kind, const int* versions, const char* keyword, std::string* rest)
{
	if (kind != xmap_kind_binary && kind != xmap_kind_text) {
		__VIDARU_alert(0, "Bad check_file type!", path, "", "", t_exit, k_src, 12);
		return 0;
	}
	if (!mem_begin || mem_begin == mem_end) return 0;
	mem_cursor = mem_begin;

	int version = 0;
	if (kind == xmap_kind_binary) {
		char form = *mem_cursor++;
		if (form == 'a') big_endian = 1;
		else if (form == 'i') big_endian = 0;
		else return 0;
		if (mem_end - mem_cursor >= 4) {
			const unsigned char* b = (const unsigned char*)mem_cursor;
			uint32_t v = big_endian
				? (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3]
				: (uint32_t)b[3] << 24 | (uint32_t)b[2] << 16 | (uint32_t)b[1] << 8 | b[0];
			version = (int)v;
			mem_cursor += 4;
		}
	} else {
		mem_cursor = xmap_text_start(mem_begin, mem_end);
		if (mem_cursor == mem_end) return 0;
		char form = *mem_cursor++;
		TXT_str_scan_eoln(nullptr);
		if (form != 'A' && form != 'I') return 0;

		while (mem_cursor < mem_end && is_blank(*mem_cursor)) ++mem_cursor;
		bool neg = false;
		if (mem_cursor < mem_end && *mem_cursor == '-') { neg = true; ++mem_cursor; }
		if (mem_cursor < mem_end && *mem_cursor == '+') { neg = false; ++mem_cursor; }
		// No digit check: a stray letter gives a number that no list holds.
		// Unsigned arithmetic so that a long line wraps instead of overflowing.
		uint32_t v = 0;
		while (mem_cursor < mem_end && !is_white(*mem_cursor))
			v = v * 10 + (uint32_t)(*mem_cursor++ - '0');
		version = (int)(neg ? 0u - v : v);

		while (mem_cursor < mem_end && is_blank(*mem_cursor)) ++mem_cursor;
		const char* r = mem_cursor;
		while (mem_cursor < mem_end && !is_eol(*mem_cursor)) ++mem_cursor;
		if (rest) rest->assign(r, mem_cursor);
		while (mem_cursor < mem_end && is_white(*mem_cursor)) ++mem_cursor;
	}

	if (version == 0) return 0;
	const int* v = versions;
	while (*v && *v != version) ++v;
	if (*v == 0) return 0;
	if (!keyword) return version;

	while (mem_cursor < mem_end && is_blank(*mem_cursor)) ++mem_cursor;
	const char* mark = mem_cursor;
	size_t n = strlen(keyword);
	bool match = (size_t)(mem_end - mem_cursor) >= n && memcmp(mem_cursor, keyword, n) == 0 &&
	             (mem_cursor + n == mem_end || is_white(mem_cursor[n]));
	if (!match) {
		mem_cursor = mark;
		return 0;
	}
	mem_cursor += n;
	TXT_str_scan_eoln(nullptr);
	return version;
}

void xmap_class::read_n_rev(void* dest, long n)
{
	if (n < 0 || !mem_cursor || n > mem_end - mem_cursor) {
		__VIDARU_alert(0, "Invalid read_n_rev read!", "", "", "", t_exit, k_src, 53);
		return; // nothing is copied past the mapping
	}
	memcpy(dest, mem_cursor, (size_t)n);
	mem_cursor += n;
	if (!big_endian) return;
	unsigned char* w = (unsigned char*)dest;
	for (long i = 0; i + 4 <= n; i += 4) {
		std::swap(w[i], w[i + 3]);
		std::swap(w[i + 1], w[i + 2]);
	}
}

// ---- scanners ----------------------------------------------------------------

void xmap_class::TXT_str_scan_space(std::string* out)
{
	while (mem_cursor < mem_end && is_blank(*mem_cursor)) ++mem_cursor;
	const char* w = mem_cursor;
	while (mem_cursor < mem_end && !is_white(*mem_cursor)) ++mem_cursor;
	if (out) out->assign(w, mem_cursor);
}

void xmap_class::TXT_str_scan_eoln(std::string* out)
{
	while (mem_cursor < mem_end && is_blank(*mem_cursor)) ++mem_cursor;
	const char* l = mem_cursor;
	while (mem_cursor < mem_end && !is_eol(*mem_cursor)) ++mem_cursor;
	if (out) out->assign(l, mem_cursor);
	while (mem_cursor < mem_end && is_white(*mem_cursor)) ++mem_cursor;
}

void xmap_class::TXT_xer_line()
{
	if (!mem_begin) return;
	long crs = 0, lfs = 0;
	const char* start = mem_begin;
	for (const char* p = mem_begin; p < mem_cursor; ++p) {
		if (*p == '\r') ++crs;
		if (*p == '\n') ++lfs;
		if (*p == '\r' || *p == '\n') start = p + 1;
	}
	const char* stop = mem_cursor;
	while (stop < mem_end && *stop != '\r' && *stop != '\n') ++stop;
	xer << (1 + (crs > lfs ? crs : lfs)) << " \"" << str_escaped(std::string(start, stop)) << "\"\n";
	xer.flush();
}

// ---- writer --------------------------------------------------------------------

int xmap_class::io_file_open(int mode, std::string p, int* versions, int kind)
{
	io_mode = mode;
	if (mode == 1) return ouf_open(p, kind, versions[0], "no-copyright-string");
	if (mode == 0) return retry(p) && check_file(kind, versions, nullptr, nullptr) ? 1 : 0;
	return 0;
}

void xmap_class::io_file_close()
{
	if (io_mode == 1) ouf.close();
}

// The header of a file ouf was just opened on; true when ouf is good.
static bool ouf_header(int kind, int version, const std::string& notice)
{
	if (kind == xmap_kind_text) {
		ouf.setf(std::ios::fixed, std::ios::floatfield);
		ouf << "I\n" << version << " version";
		if (notice != "no-copyright-string") ouf << notice;
		ouf << "\n";
	} else {
		uint32_t v = (uint32_t)version;
		char b[5] = { 'i', (char)(v & 0xff), (char)(v >> 8 & 0xff),
		              (char)(v >> 16 & 0xff), (char)(v >> 24 & 0xff) };
		ouf.write(b, 5);
	}
	return ouf.good();
}

// One attempt at opening ouf and writing the header; true when ouf is good.
static bool ouf_try(const std::string& c_path, int kind, int version, const std::string& notice)
{
	if (ouf.is_open()) ouf.close();
	ouf.clear();
	if (kind == xmap_kind_text)
		ouf.open(c_path, std::ios::out | std::ios::trunc);
	else
		ouf.open(c_path, std::ios::out | std::ios::trunc | std::ios::binary);
	return ouf_header(kind, version, notice);
}

bool ouf_adopt(int fd, int kind, int version, const std::string& notice)
{
	if (ouf.is_open()) ouf.close();
	ouf.clear();
	ouf.adopt(fd);
	return ouf_header(kind, version, notice);
}

int ouf_open(std::string p, int kind, int version, std::string notice)
{
	if (kind != xmap_kind_binary && kind != xmap_kind_text) {
		__VIDARU_alert(0, "Bad ouf_open type!", p, "", "", t_exit, k_io_src, 1010);
		return 0;
	}

	std::string c_path = str_join_checked(app_path, p);
	// A name ending in .PRF is written as .prf.
	if (c_path.size() >= 4)
		for (size_t i = c_path.size() - 3; i < c_path.size(); ++i)
			if (c_path[i] >= 'A' && c_path[i] <= 'Z') c_path[i] += 'a' - 'A';
	if (c_path.size() >= (size_t)str_buf_len) return 0; // only when the alert returned

	if (ouf_try(c_path, kind, version, notice)) return 1;
	std::string folder;
	get_path_with_path(folder, c_path);
	if (!folder.empty()) make_folder(folder);
	if (ouf_try(c_path, kind, version, notice)) return 1;
	ouf_cannot_save(c_path);
	return 0;
}

void ouf_cannot_save(const std::string& c_path)
{
	__VIDARU_alert(0,
		"I could not save the file! Could the directory that the file sits in be missing? "
		"Or flagged as READ-ONLY by the operating system? (Windows machines typically do this).",
		c_path,
		"Could the file be flagged as read-only? This happens in Windows if you copy it from a CD!",
		"Try putting this app in the background and then flag the file as NOT read-only, "
		"or creating the folder listed in the path above.",
		t_alert, k_io_src, 1064);
}
