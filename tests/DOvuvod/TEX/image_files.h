// Helpers of the image-file tests: files in a temporary folder, ImageMagick as the independent
// reader and writer, PNG chunk surgery for hostile files and DDS headers.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

#include "support/file_text.h"

typedef std::vector<unsigned char> bytes;

inline bytes read_bytes(const std::string& path)
{
	std::string s = read_file_text(path);
	return bytes(s.begin(), s.end());
}

inline void write_bytes(const std::string& path, const bytes& b)
{
	write_file(path, std::string(b.begin(), b.end()));
}

// Runs ImageMagick's convert (the Debian one) with the arguments; true on success.
inline bool magick(const std::string& args)
{
	return std::system(("/usr/bin/convert " + args + " 2>/dev/null").c_str()) == 0;
}

// What ImageMagick's identify prints for a format string.
inline std::string identify(const std::string& format, const std::string& path)
{
	std::string cmd = "/usr/bin/identify -format '" + format + "' '" + path + "' 2>/dev/null";
	std::string out;
	if (FILE* p = popen(cmd.c_str(), "r")) {
		char buf[256];
		while (fgets(buf, sizeof buf, p)) out += buf;
		pclose(p);
	}
	return out;
}

// A picture with distinct bytes, top row first, as ImageMagick's raw formats take it.
inline bytes pattern(int w, int h, int bpp, int seed = 0)
{
	bytes b((size_t)w * h * bpp);
	for (size_t i = 0; i < b.size(); ++i) b[i] = (unsigned char)((i * 37 + seed * 11 + (i / 7) * 5) & 0xFF);
	return b;
}

inline void put_le32(bytes& b, size_t at, unsigned v)
{
	for (int i = 0; i < 4; ++i) b[at + i] = (unsigned char)(v >> (8 * i));
}

// A DDS header with the given fields, followed by `data` zero bytes of pixels.
inline bytes dds(unsigned flags, int w, int h, unsigned pf_flags, const char* fourcc, unsigned caps, size_t data)
{
	bytes b(128 + data, 0);
	memcpy(b.data(), "DDS ", 4);
	put_le32(b, 4, 124);
	put_le32(b, 8, flags);
	put_le32(b, 12, h);
	put_le32(b, 16, w);
	put_le32(b, 80, pf_flags);
	if (fourcc) memcpy(&b[84], fourcc, 4);
	put_le32(b, 108, caps);
	return b;
}

inline void put_be32(bytes& b, size_t at, unsigned v)
{
	for (int i = 0; i < 4; ++i) b[at + i] = (unsigned char)(v >> (24 - 8 * i));
}

// Recomputes the CRC of the chunk whose length field is at `at`.
inline void fix_crc(bytes& png, size_t at)
{
	unsigned n = (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
	unsigned crc = crc32(0, &png[at + 4], n + 4);
	put_be32(png, at + 8 + n, crc);
}

// Inserts a chunk right after IHDR.
inline void insert_chunk(bytes& png, const char* type, const bytes& data)
{
	bytes c(12 + data.size());
	put_be32(c, 0, (unsigned)data.size());
	for (int i = 0; i < 4; ++i) c[4 + i] = (unsigned char)type[i];
	std::copy(data.begin(), data.end(), c.begin() + 8);
	unsigned crc = crc32(0, &c[4], (unsigned)data.size() + 4);
	put_be32(c, 8 + data.size(), crc);
	png.insert(png.begin() + 8 + 25, c.begin(), c.end());
}
