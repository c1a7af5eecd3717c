/*
 * Gives the fuzz targets a scratch folder, a way to catch the engine's fatal alerts, and helpers
 * to write inputs and report findings. fuzz_setup runs its work once and installs the alert hook,
 * so a target calls it before any reader. Between fuzz_watch_writes and fuzz_watch_end the zfs
 * function table points at wrappers that share g_watch and count what is written. The remaining
 * helpers read a zip's entries, list or remove folders, and rewrite line ends reproducibly from a
 * seed.
 */
#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <map>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "support/file_text.h"
#include "platform/fs.h"
#include "support/temp_dir.h"

namespace {

// A t_exit alert unwinds to the target's catch with its four lines joined; other types return and
// the engine goes on.
void throw_on_fatal(const std::string& s1, const std::string& s2, const std::string& s3, const std::string& s4,
                    int type, const char*, int)
{
	if (type == t_exit)
		throw fuzz_fatal_alert(s1, s1 + "\n" + s2 + "\n" + s3 + "\n" + s4);
}

struct write_watch {
	uint64_t bound = 0, written = 0;
	std::vector<uint64_t> made;   // bytes per file made, in order
	std::map<int, size_t> fds;    // open descriptor -> its file in made
};
write_watch* g_watch = nullptr;

int watched_open(const char* path, int flags, mode_t mode)
{
	int fd = zfs_system.open(path, flags, mode);
	if (fd >= 0 && g_watch && (flags & O_CREAT)) {
		// The index is taken before push_back, so it is the new file's own.
		g_watch->fds[fd] = g_watch->made.size();
		g_watch->made.push_back(0);
	}
	return fd;
}

ssize_t watched_write(int fd, const void* p, size_t n)
{
	// Only the files made while watching: the log writes too.
	auto made = g_watch ? g_watch->fds.find(fd) : std::map<int, size_t>::iterator();
	bool counted = g_watch && made != g_watch->fds.end();
	if (counted) {
		// Counts the bytes asked for before writing: with a bound of 100 and 90 written, a write
		// of 20 aborts before reaching the disk.
		g_watch->written += n;
		if (g_watch->written > g_watch->bound)
			fuzz_finding("wrote " + std::to_string(g_watch->written) + " bytes, more than the " +
			             std::to_string(g_watch->bound) + " the archive may give");
	}
	ssize_t w = zfs_system.write(fd, p, n);
	if (counted && w > 0)
		g_watch->made[made->second] += (uint64_t)w;
	return w;
}

int watched_close(int fd)
{
	// The system may hand this number out again, and a later file must not add to this one's
	// count.
	if (g_watch)
		g_watch->fds.erase(fd);
	return zfs_system.close(fd);
}

uint64_t le(const unsigned char* p, int n)
{
	uint64_t v = 0;
	// Little-endian, last byte first: 34 12 gives 0x12, then 0x1234.
	for (int i = n - 1; i >= 0; --i)
		v = (v << 8) | p[i];
	return v;
}

// The Zip64 field's uncompressed size, when the 32-bit one says to look there.
uint64_t zip64_size(uint64_t size, const unsigned char* extra, size_t n)
{
	// Each field is a 2-byte id, a 2-byte length and its data; one running past the end stops the
	// walk and the 32-bit size stands.
	for (size_t at = 0; size == 0xFFFFFFFFu && at + 4 <= n;) {
		unsigned id = (unsigned)le(extra + at, 2), len = (unsigned)le(extra + at + 2, 2);
		if (at + 4 + len > n)
			break;
		if (id == 1) // the first such field is the one read
			return len >= 8 ? le(extra + at + 4, 8) : size;
		at += 4 + len;
	}
	return size;
}

} // namespace

void fuzz_watch_writes(uint64_t bound)
{
	static write_watch watch;
	watch = write_watch();
	watch.bound = bound;
	g_watch = &watch;
	zfs.open = watched_open;
	zfs.write = watched_write;
	zfs.close = watched_close;
}

std::vector<uint64_t> fuzz_watch_end()
{
	zfs.open = zfs_system.open;
	zfs.write = zfs_system.write;
	zfs.close = zfs_system.close;
	std::vector<uint64_t> made = g_watch ? g_watch->made : std::vector<uint64_t>();
	g_watch = nullptr;
	return made;
}

bool fuzz_zip_entries(const std::string& zip, std::vector<fuzz_zip_entry>& entries)
{
	entries.clear();
	unzFile zf = unzOpen64(zip.c_str());
	if (!zf)
		return false;
	// Room for the longest extra field, whose length is 16 bits.
	static unsigned char extra[0x10000];
	int err = unzGoToFirstFile(zf);
	for (; err == UNZ_OK; err = unzGoToNextFile(zf)) {
		unz_file_info64 info;
		char name[256];
		if (unzGetCurrentFileInfo64(zf, &info, name, sizeof(name), extra, sizeof(extra), nullptr, 0) != UNZ_OK)
			break;
		// minizip leaves a name that fills the buffer unterminated.
		std::string n(name, strnlen(name, sizeof(name)));
		bool folder = !n.empty() && n.back() == '/';
		// Mode 0120755 is 0xA1ED and matches; a plain file's 0100644 is 0x81A4 and keeps only
		// 0x8000.
		bool link = ((info.external_fa >> 16) & 0xA000) == 0xA000;
		bool fork = n.compare(0, 8, "__MACOSX") == 0;
		uint64_t size = zip64_size(info.uncompressed_size, extra, std::min<size_t>(info.size_file_extra, sizeof(extra)));
		entries.push_back({size, !folder && !link && !fork, (unsigned)info.compression_method, (info.flag & 0x41) != 0});
	}
	unzClose(zf);
	// False also when an entry's details could not be read; the entries before it stay in the
	// list.
	return err == UNZ_END_OF_LIST_OF_FILE;
}

std::vector<std::string> fuzz_names_in(const std::string& folder)
{
	std::vector<std::string> names;
	if (DIR* d = opendir(folder.c_str())) {
		while (dirent* e = readdir(d)) {
			std::string n = e->d_name;
			if (n != "." && n != "..")
				names.push_back(n);
		}
		closedir(d);
	}
	// readdir promises no order, and callers compare with sorted lists.
	std::sort(names.begin(), names.end());
	return names;
}

void fuzz_remove_tree(const std::string& path)
{
	std::error_code ec;
	std::filesystem::remove_all(path, ec); // links are removed, never followed
}

const std::string& fuzz_setup()
{
	static TempDir scratch("fuzz"); // removed at exit
	static std::string path;
	if (!path.empty())
		return path;
	path = real_path_of(scratch.path()) + "/";
	VIDARU_alert_hook = throw_on_fatal;
	xer.open("/dev/null");
	std::string no_programs = path + "no-programs";
	mkdir(no_programs.c_str(), 0700);
	// An empty folder as PATH keeps programs looked up by name from being found.
	setenv("PATH", no_programs.c_str(), 1);
	return path;
}

void fuzz_write(const std::string& path, const uint8_t* data, size_t size)
{
	write_file(path, std::string(reinterpret_cast<const char*>(data), size));
}

std::string fuzz_with_line_ends(const uint8_t* data, size_t size, int form, unsigned seed)
{
	static const std::string ends[4] = {"\n", "\r\n", "\r", std::string(1, '\0')};
	std::string out;
	out.reserve(size * 2);
	size_t line = 0;
	bool after_cr = false; // the last byte written is a CR alone
	for (size_t i = 0; i < size; ++i) {
		char c = (char)data[i];
		if (c != '\n' && c != '\r' && c != 0) {
			out += c;
			after_cr = false;
			continue;
		}
		int k = form != fuzz_end_mixed ? form : (int)(((seed >> (2 * (line % 16))) + line / 16) & 3);
		// An LF here would join the CR before it into one CR LF and lose a line.
		if (k == fuzz_end_lf && after_cr)
			k = fuzz_end_cr;
		out += ends[k];
		after_cr = k == fuzz_end_cr;
		++line;
	}
	return out;
}

const char* fuzz_end_form_name(int form)
{
	static const char* const names[fuzz_end_forms] = {"LF", "CR LF", "CR", "NUL", "mixed"};
	return form >= 0 && form < fuzz_end_forms ? names[form] : "?";
}

// Depends on the input's bytes alone, so a finding repeats with the same input.
unsigned fuzz_seed_of(const uint8_t* data, size_t size)
{
	unsigned h = 2166136261u; // FNV-1a
	for (size_t i = 0; i < size; ++i)
		h = (h ^ data[i]) * 16777619u;
	return h;
}

// Never returns: the abort makes the fuzzer keep the input.
void fuzz_finding(const std::string& what)
{
	fprintf(stderr, "FINDING: %s\n", what.c_str());
	fflush(stderr);
	abort();
}
