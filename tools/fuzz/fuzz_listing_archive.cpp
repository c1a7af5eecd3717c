// The listing step as the installer runs it: an archive downloaded into the
// temporary folder as the listing's archive, unpacked (unpack_listing) and,
// when that gave a listing, read against an empty destination
// (read_directory). The archive is the input's bytes, and then one built
// from the input: files, folders and links named as the listing, its
// archive, the downloads and the server list, nested in each other. Nothing
// may write more than the listing's bound, the step may succeed only with
// the listing as a file in its place, the reader answers only with its
// documented results, and after the step the temporary folder holds nothing
// of the archive: a sound listing unpacked next takes its place.
#include <fuzzer/FuzzedDataProvider.h>
#include <dirent.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <iterator>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "GenC/hl_globals.h"
#include "Installer-f/utils.h"
#include "fuzz_support.h"
#include "support/engine_globals.h"
#include "support/file_text.h"

namespace {

const char* const k_sound_listing = "I\n900 version\nINSTALLER\n\n";

struct places {
	std::string dir, dest, temp, zip;
};

const places& scratch()
{
	static places p;
	if (p.dir.empty()) {
		p.dir = fuzz_setup();
		p.dest = p.dir + "Zenthra/";
		p.temp = p.dir + "temp/";
		p.zip = p.temp + "directory.txt.zip";
	}
	return p;
}

// ---------------------------------------------------------------- archives

struct built_entry {
	std::string name, data;
	uint32_t mode; // Unix type and permissions, kept in the external attributes
};

void put16(std::string& out, uint32_t v)
{
	out += (char)(v & 0xff);
	out += (char)((v >> 8) & 0xff);
}

void put32(std::string& out, uint32_t v)
{
	put16(out, v & 0xffff);
	put16(out, v >> 16);
}

// A zip archive of stored entries, made by Unix, as zip tools write one.
std::string zip_of(const std::vector<built_entry>& entries)
{
	const uint32_t date = ((2020 - 1980) << 9) | (1 << 5) | 1;
	std::string out, central;
	for (const built_entry& e : entries) {
		uint32_t crc = (uint32_t)crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), (uInt)e.data.size());
		uint32_t at = (uint32_t)out.size();
		put32(out, 0x04034b50);
		for (uint32_t v : {20u, 0u, 0u, 0u, date})
			put16(out, v);
		for (uint32_t v : {crc, (uint32_t)e.data.size(), (uint32_t)e.data.size()})
			put32(out, v);
		put16(out, (uint32_t)e.name.size());
		put16(out, 0);
		out += e.name + e.data;

		put32(central, 0x02014b50);
		for (uint32_t v : {0x0314u, 20u, 0u, 0u, 0u, date})
			put16(central, v);
		for (uint32_t v : {crc, (uint32_t)e.data.size(), (uint32_t)e.data.size()})
			put32(central, v);
		for (uint32_t v : {(uint32_t)e.name.size(), 0u, 0u, 0u, 0u})
			put16(central, v);
		put32(central, e.mode << 16 | ((e.mode & 0170000) == 0040000 ? 0x10 : 0));
		put32(central, at);
		central += e.name;
	}
	uint32_t central_at = (uint32_t)out.size();
	out += central;
	put32(out, 0x06054b50);
	for (uint32_t v : {0u, 0u, (uint32_t)entries.size(), (uint32_t)entries.size()})
		put16(out, v);
	put32(out, (uint32_t)central.size());
	put32(out, central_at);
	put16(out, 0);
	return out;
}

// The names the temporary folder uses (the listing, its archive, the
// server list, the four streams' downloads) and a few the archive itself
// could use.
const char* const k_names[] = {"directory.txt", "directory.txt.zip", "serverlist.txt", "0.zip", "1.zip",
                               "2.zip", "3.zip", "listing-1", "listing-2", "real.txt", "__MACOSX",
                               "DIRECTORY.TXT", "."};

std::string name_from(FuzzedDataProvider& in)
{
	if (in.ConsumeIntegralInRange(0, 7) == 0)
		return in.ConsumeRandomLengthString(40);
	return k_names[in.ConsumeIntegralInRange<size_t>(0, std::size(k_names) - 1)];
}

// A path of one to three names, each maybe "._"-led or below "__MACOSX/".
std::string path_from(FuzzedDataProvider& in)
{
	std::string path;
	int parts = in.ConsumeIntegralInRange(1, 3);
	for (int i = 0; i < parts; ++i)
		path += (i ? "/" : "") + name_from(in);
	if (in.ConsumeIntegralInRange(0, 7) == 0)
		path = "__MACOSX/._" + path;
	return path;
}

std::vector<built_entry> entries_from(FuzzedDataProvider& in)
{
	std::vector<built_entry> entries;
	int n = in.ConsumeIntegralInRange(1, 8);
	for (int i = 0; i < n && in.remaining_bytes(); ++i) {
		built_entry e;
		e.name = path_from(in);
		switch (in.ConsumeIntegralInRange(0, 3)) {
		case 0: // a folder
			e.name += "/";
			e.mode = 0040755;
			break;
		case 1: // a link
			e.mode = 0120755;
			e.data = in.ConsumeBool() ? path_from(in) : "../" + name_from(in);
			break;
		default: // a file: a sound listing or the input's bytes
			e.mode = 0100644;
			e.data = in.ConsumeBool() ? std::string(k_sound_listing) : in.ConsumeRandomLengthString(64);
			break;
		}
		entries.push_back(e);
	}
	return entries;
}

// ---------------------------------------------------------------- checks

std::string listed(const std::vector<std::string>& names)
{
	std::string s;
	for (const std::string& n : names)
		s += " " + n;
	return s;
}

bool is_file(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// After the step the temporary folder holds its archive and, when the step
// succeeded, the listing as a file; nothing else.
void only_the_listing_left(const places& p, int r, const char* what)
{
	std::vector<std::string> want = {"directory.txt.zip"};
	if (r == 0)
		want = {"directory.txt", "directory.txt.zip"};
	std::vector<std::string> have = fuzz_names_in(p.temp);
	if (have != want)
		fuzz_finding(std::string(what) + " left in the temporary folder:" + listed(have));
	if (r == 0 && !is_file(p.temp + "directory.txt"))
		fuzz_finding(std::string(what) + " succeeded without the listing as a file");
	if (fuzz_names_in(p.dir) != std::vector<std::string>{"Zenthra", "no-programs", "temp"})
		fuzz_finding(std::string(what) + " wrote beside the temporary folder:" + listed(fuzz_names_in(p.dir)));
}

// The step on the archive at p.zip, as the installer runs it.
int listing_step(const places& p)
{
	fuzz_watch_writes(listing_archive_max_bytes);
	int r = -1;
	try {
		r = unpack_listing(p.zip, p.temp);
		if (r == 0) {
			int d = read_directory(p.temp + "directory.txt", "Reading the release listing");
			if (d != 0 && d != 2 && d != 3)
				fuzz_finding("read_directory answered " + std::to_string(d));
		}
	} catch (const fuzz_fatal_alert&) {
	}
	fuzz_watch_end();
	return r;
}

// The archive, then a sound listing after it: the second always arrives.
void run_step(const places& p, const std::string& archive)
{
	reset_engine_globals();
	for (const std::string& f : {p.dest, p.temp}) {
		fuzz_remove_tree(f);
		mkdir(f.c_str(), 0700);
	}
	dest_dir_path = p.dest;
	temp_path = p.temp;
	dir_progress_hook = [](float, const std::string&, const std::string&, const std::string&) {};
	write_file(p.temp + "directory.txt", k_sound_listing); // an earlier listing
	write_file(p.zip, archive);
	int r = listing_step(p);
	only_the_listing_left(p, r, "the archive");

	static const std::string sound = zip_of({{"directory.txt", k_sound_listing, 0100644}});
	write_file(p.zip, sound);
	r = listing_step(p);
	if (r != 0)
		fuzz_finding("a sound listing after the archive was refused with " + std::to_string(r));
	only_the_listing_left(p, r, "the sound listing");
	if (read_file_text(p.temp + "directory.txt") != k_sound_listing)
		fuzz_finding("the sound listing after the archive is not the one read");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const places& p = scratch();
	run_step(p, std::string(reinterpret_cast<const char*>(data), size));
	FuzzedDataProvider in(data, size);
	run_step(p, zip_of(entries_from(in)));
	return 0;
}
