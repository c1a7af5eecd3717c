// Small file helpers for tests: a file's whole contents read or written, a canonical path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The file's bytes; empty when it cannot be read.
std::string read_file_text(const std::string& path);
// Writes data to path (creating or truncating it); false on failure.
bool write_file(const std::string& path, const std::string& data);
// Writes data beside path and renames it there, so that a server reading
// path meanwhile sees the old file or the new one, never half of one.
bool write_file_whole(const std::string& path, const std::string& data);
// The canonical absolute path (links resolved); empty when it does not exist.
std::string real_path_of(const std::string& path);
// How often what occurs in text (overlapping occurrences count).
int count_in(const std::string& text, const std::string& what);
// n bytes of repeatable pseudo-random data (the same seed gives the same bytes).
std::string noise(size_t n, uint32_t seed);
// text with each LF replaced by the next of ends, taken in turn: one file
// written with other line ends.
std::string with_line_ends(const std::string& text, const std::vector<std::string>& ends);
