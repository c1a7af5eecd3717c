// Shared by the fuzz targets: a scratch folder per process, alerts that
// never end the process, the log sent nowhere, and a loud stop for a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A fatal alert: the real program would have ended here on purpose (a
// listing line it cannot take, say), so the target stops its run quietly.
// what() is its first line, lines all four, one a line.
struct fuzz_fatal_alert : std::runtime_error {
	std::string lines;
	fuzz_fatal_alert(const std::string& what, const std::string& all) : std::runtime_error(what), lines(all) {}
};

// Once per process: a fresh folder under the temporary folder, ending in
// '/', removed at exit; alerts caught; Log.txt to /dev/null; PATH emptied so that
// nothing the reader does can start a program (a browser, say).
const std::string& fuzz_setup();

// Removes path and everything below it, never following a link.
void fuzz_remove_tree(const std::string& path);
// The names in folder, "." and ".." left out, sorted; none when it cannot be read.
std::vector<std::string> fuzz_names_in(const std::string& folder);

// The input as the file at path.
void fuzz_write(const std::string& path, const uint8_t* data, size_t size);

// Text readers end a line at LF, CR LF, CR alone or NUL. The content's lines
// (data split at every CR, LF and NUL, so an empty one stays) joined by one
// form's line ends: fuzz_end_mixed takes them in turns picked by seed, and
// never puts an LF right after a CR alone, which would make one line end of
// two.
enum fuzz_end_form { fuzz_end_lf, fuzz_end_crlf, fuzz_end_cr, fuzz_end_nul, fuzz_end_mixed, fuzz_end_forms };
std::string fuzz_with_line_ends(const uint8_t* data, size_t size, int form, unsigned seed);
// The form's name, for a finding.
const char* fuzz_end_form_name(int form);
// A seed for fuzz_end_mixed taken from the input itself.
unsigned fuzz_seed_of(const uint8_t* data, size_t size);

// Stops the run with the finding's words: libFuzzer keeps the input.
[[noreturn]] void fuzz_finding(const std::string& what);

// Bytes written through the file-system table into files made while
// watching (an open with O_CREAT): the run stops with a finding as soon as
// they pass bound. Each such file is remembered with the bytes it received,
// in the order they were made; fuzz_watch_end gives them and stops watching.
void fuzz_watch_writes(uint64_t bound);
std::vector<uint64_t> fuzz_watch_end();

// The sizes an archive's central directory declares for its entries (Zip64
// sizes taken), which entries unpack as regular files, each entry's
// compression method and whether it is marked encrypted (flag bit 0 or 6);
// false when minizip cannot walk it.
struct fuzz_zip_entry {
	uint64_t size;
	bool regular;
	unsigned method;
	bool encrypted;
};
bool fuzz_zip_entries(const std::string& zip, std::vector<fuzz_zip_entry>& entries);
