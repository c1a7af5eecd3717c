// Read-only mapped data files, the standard data-file header and the word
// and line scanners that the file readers walk the mapping with.
//
// Every data file starts with the standard header. Text form: a line "A" or
// "I", a line "<version> version<notice>", then the reader's keyword line.
// Binary form: 'a' (big-endian data) or 'i', then the version as 32 bits.
#ifndef XMAP_H
#define XMAP_H

#include <string>

// Header kinds, for check_file, ouf_open and io_file_open.
enum {
	xmap_kind_binary = 10000,
	xmap_kind_text   = 10001
};

class xmap_class {
public:
	int         big_endian;   // set by check_file on an 'a' binary header
	std::string path;         // never filled; shown by the bad-kind alert
	int         io_mode;      // 1 writing through ouf, 0 reading
	const char* mem_begin;    // null when the file is missing or unmappable
	const char* mem_cursor;
	const char* mem_end;      // one past the last byte
	int         fd;           // the open file, -1 when none

	xmap_class(const std::string& path = std::string());
	~xmap_class();
	xmap_class(const xmap_class&) = delete;
	xmap_class& operator=(const xmap_class&) = delete;

	// Maps a (new) file; returns mem_begin. An empty file is found and empty.
	const char* retry(const std::string& path);
	// The same for f, a regular file opened elsewhere (the mapping owns it
	// from now on); shown names it in the log.
	const char* adopt(int f, const std::string& shown);

	// Checks the standard header from the start of the mapping (a text one
	// from xmap_text_start) and leaves the cursor after it (after the keyword
	// line when a keyword is given).
	// Returns the version found in the 0-terminated list, or 0.
	int check_file(int kind, const int* versions, const char* keyword, std::string* rest);

	// Copies n bytes at the cursor and advances; with big_endian set every
	// whole 32-bit word of the copy is byte-reversed.
	void read_n_rev(void* dest, long n);

	// The next word of the line; the cursor stays on its terminator.
	void TXT_str_scan_space(std::string* out);
	// The rest of the line; the cursor moves to the next non-blank line.
	void TXT_str_scan_eoln(std::string* out);
	// Writes the cursor's line number and line text to the log.
	void TXT_xer_line();

	int  io_file_open(int mode, std::string path, int* versions, int kind);
	void io_file_close();

private:
	void unmap();
	const char* map_open(int f, const std::string& c_path);
};

// Where a text file's header starts: past a UTF-8 byte order mark (EF BB
// BF), which Windows editors put before the first letter; begin otherwise.
const char* xmap_text_start(const char* begin, const char* end);
// The text ends where its header's first letter should come: it is empty or
// holds a byte order mark, whole or its first bytes, and nothing else. A
// reply cut that early may have been any text.
bool xmap_text_ends_before_start(const char* begin, const char* end);

// Opens app_path + path for reading as the mapped-file reader does (the same
// path rules and letter-case correction); only regular files open. Returns
// the descriptor, or -1. opened receives the path that was opened.
int xmap_open_file(const std::string& path, std::string* opened = nullptr);

// Opens the global stream ouf on path and writes the standard header.
// 1 when open and written, 0 (after a notice) when the file cannot be written.
int ouf_open(std::string path, int kind, int version, std::string notice);
// ouf_open's notice that the file at path (as opened) cannot be written.
void ouf_cannot_save(const std::string& path);
// As ouf_open, on fd: a file just made empty, opened for writing elsewhere
// (ouf owns it from now on; -1 leaves ouf failed). No alert; true when the
// header was written.
bool ouf_adopt(int fd, int kind, int version, const std::string& notice);

#endif
