// The zip reader: any bytes as an archive, unpacked twice into a scratch
// folder nested a few levels deep: from a file with every entry and the
// listing's bound (as the installer's listing step unpacks), and from memory
// with one expected entry and a wider root (as a download is). Nothing may
// land outside the output folder: no file, folder or link beside it or above
// it, no extended attribute on it or on a folder above it, and no link below
// it whose target leads outside the root. No unpacking writes more than the
// sizes the archive declares (nor, for the listing, more than its bound),
// and an archive unpacked whole with success gave each of its files exactly
// the size declared for it.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Files/io_zip.h"
#include "Installer-f/utils.h"
#include "fuzz_support.h"

namespace {

// <scratch>/a/b/out/: the archive sits in a/, the two levels above out/ must stay as they are.
struct places {
	std::string base, a, b, out, zip;
};

const places& scratch()
{
	static places p;
	if (p.base.empty()) {
		p.base = fuzz_setup();
		p.a = p.base + "a/";
		p.b = p.a + "b/";
		p.out = p.b + "out/";
		p.zip = p.a + "in.zip";
		mkdir(p.a.c_str(), 0700);
		mkdir(p.b.c_str(), 0700);
		mkdir(p.out.c_str(), 0700);
	}
	return p;
}

std::vector<std::string> names_in(const std::string& folder)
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
	return names;
}

// The folder's entries must be exactly the allowed ones (those that exist).
void only_these(const std::string& folder, const std::vector<std::string>& allowed)
{
	for (const std::string& n : names_in(folder))
		if (std::find(allowed.begin(), allowed.end(), n) == allowed.end())
			fuzz_finding("something landed outside the output folder: " + folder + n);
}

void no_xattrs(const std::string& path)
{
	char names[256];
	if (llistxattr(path.c_str(), names, sizeof(names)) > 0)
		fuzz_finding("extended attributes written on " + path);
}

// Every link below folder leads inside root, followed on disk as far as it
// leads and taken as written beyond.
void links_stay(const std::string& folder, const std::string& root)
{
	for (const std::string& n : names_in(folder)) {
		std::string path = folder + n;
		struct stat st;
		if (lstat(path.c_str(), &st) != 0)
			continue;
		if (S_ISDIR(st.st_mode)) {
			links_stay(path + "/", root);
		} else if (S_ISLNK(st.st_mode)) {
			std::string to = path_resolved_on_disk(path) + "/";
			if (to.compare(0, root.size(), root) != 0) {
				char target[4096];
				ssize_t len = readlink(path.c_str(), target, sizeof(target) - 1);
				fuzz_finding("link " + path + " leads outside: " + std::string(target, len < 0 ? 0 : (size_t)len));
			}
		}
	}
}

void check_and_clear(const places& p, const std::string& root)
{
	only_these(p.base, {"a", "no-programs"});
	only_these(p.a, {"b", "in.zip"});
	only_these(p.b, {"out"});
	for (const std::string& f : {p.base, p.a, p.b, p.out})
		no_xattrs(f);
	links_stay(p.out, root);
	fuzz_remove_tree(p.out);
	mkdir(p.out.c_str(), 0700);
}

uint64_t declared_total(const std::vector<fuzz_zip_entry>& entries)
{
	uint64_t total = 0;
	for (const fuzz_zip_entry& e : entries)
		total = e.size > UINT64_MAX - total ? UINT64_MAX : total + e.size;
	return total;
}

// As the listing step: from the file, every entry, within the listing's bound.
void unpack_whole(const places& p)
{
	std::vector<fuzz_zip_entry> entries;
	bool walked = fuzz_zip_entries(p.zip, entries);
	fuzz_watch_writes(std::min<uint64_t>(declared_total(entries), listing_archive_max_bytes));
	int r = -1;
	try {
		r = zip_to_file_bounded(p.zip, p.out, listing_archive_max_bytes);
	} catch (const fuzz_fatal_alert&) {
	}
	std::vector<uint64_t> made = fuzz_watch_end();
	if (r != 0)
		return;
	if (!walked)
		fuzz_finding("unpacked with success an archive minizip cannot walk");
	std::vector<uint64_t> want;
	for (const fuzz_zip_entry& e : entries)
		if (e.regular)
			want.push_back(e.size);
	if (made != want)
		fuzz_finding("unpacked with success, but the files written do not have the sizes declared (" +
		             std::to_string(made.size()) + " files for " + std::to_string(want.size()) + " entries)");
}

// As a download: from memory, the expected entry only.
void unpack_expected(const places& p, std::string_view bytes)
{
	std::vector<fuzz_zip_entry> entries;
	fuzz_zip_entries(p.zip, entries);
	zip_expect expect;
	expect.name = "a.txt";
	expect.sig = "d41d8cd98f00b204e9800998ecf8427e"; // the empty file's
	fuzz_watch_writes(declared_total(entries));
	try {
		zip_to_file(p.zip, p.out, nullptr, 0, p.a, &expect, &bytes);
	} catch (const fuzz_fatal_alert&) {
	}
	fuzz_watch_end();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const places& p = scratch(); // out/ is left empty after every unpack
	fuzz_write(p.zip, data, size);
	// Every entry, from the file; the root is the output folder itself.
	unpack_whole(p);
	check_and_clear(p, p.out);
	// One expected entry, from memory; links may lead up to a/.
	unpack_expected(p, std::string_view(reinterpret_cast<const char*>(data), size));
	check_and_clear(p, p.a);
	return 0;
}
