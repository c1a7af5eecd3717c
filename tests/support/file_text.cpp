/*
 * Moves whole files between disk and strings without changing a byte, and makes or searches the
 * texts that tests compare; no state is kept between calls.
 */
#include "support/file_text.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

std::string read_file_text(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

bool write_file(const std::string& path, const std::string& data)
{
	std::ofstream f(path, std::ios::binary | std::ios::trunc);
	f.write(data.data(), (std::streamsize)data.size());
	// Buffered bytes may reach the disk only on close, so the failure check has to follow it.
	f.close();
	return !f.fail();
}

bool write_file_whole(const std::string& path, const std::string& data)
{
	return write_file(path + ".part", data) && rename((path + ".part").c_str(), path.c_str()) == 0;
}

std::string real_path_of(const std::string& path)
{
	char buf[PATH_MAX];
	return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

int count_in(const std::string& text, const std::string& what)
{
	int n = 0;
	// Moving on by one character finds overlaps: "aa" occurs three times in "aaaa".
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
	return n;
}

std::string noise(size_t n, uint32_t seed)
{
	std::string s(n, '\0');
	// The + 1 gives seed 0 a start of 1; from 0 the shifts below would yield only zeros.
	uint32_t x = seed * 2654435761u + 1;
	for (char& c : s) {
		x ^= x << 13;
		x ^= x >> 17;
		x ^= x << 5;
		c = (char)x;
	}
	return s;
}

std::string with_line_ends(const std::string& text, const std::vector<std::string>& ends)
{
	std::string out;
	size_t line = 0;
	// ends must not be empty, as its size is the divisor.
	for (char ch : text)
		out += ch == '\n' ? ends[line++ % ends.size()] : std::string(1, ch);
	return out;
}
