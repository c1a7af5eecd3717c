// The zip reader: any bytes as an archive, unpacked twice into a scratch
// folder nested a few levels deep: from memory with every entry (as the
// listing's archive is), and from a file with one expected entry and a
// wider root (as a download is). Nothing may land outside the output
// folder: no file, folder or link beside it or above it, no extended
// attribute on it or on a folder above it, and no link below it whose
// target leads outside the root.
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

void unpack(const places& p, const std::string_view* bytes, const std::string& root, const zip_expect* expect)
{
	try {
		zip_to_file(p.zip, p.out, nullptr, 0, root, expect, bytes);
	} catch (const fuzz_fatal_alert&) {
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const places& p = scratch(); // out/ is left empty after every unpack
	std::string_view bytes(reinterpret_cast<const char*>(data), size);
	// Every entry, from memory; the root is the output folder itself.
	unpack(p, &bytes, p.out, nullptr);
	check_and_clear(p, p.out);
	// One expected entry, from a file; links may lead up to a/.
	fuzz_write(p.zip, data, size);
	zip_expect expect;
	expect.name = "a.txt";
	expect.sig = "d41d8cd98f00b204e9800998ecf8427e"; // the empty file's
	unpack(p, nullptr, p.a, &expect);
	check_and_clear(p, p.a);
	return 0;
}
