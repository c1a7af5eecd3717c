// The zip reader: any bytes as an archive, unpacked twice into a scratch
// folder nested a few levels deep: from a file with every entry and the
// listing's bound (as the installer's listing step unpacks), and from memory
// with one expected entry and a wider root (as a download is). Nothing may
// land outside the output folder: no file, folder or link beside it or above
// it, no extended attribute on it or on a folder above it, and no link below
// it whose target leads outside the root. No unpacking writes more than the
// sizes the archive declares (nor, for the listing, more than its bound),
// an archive unpacked whole with success gave each of its files exactly
// the size declared for it, and one holding an entry that is neither stored
// nor deflated, or one marked encrypted, wrote nothing and failed.
// Then an archive built from the input, the same two ways: a.txt, perhaps
// b.txt and a fork entry for a.txt (sound, or damaged so that it cannot be
// parsed), each entry of any 16-bit method number, in any Zip64 form (each
// set of the values a central record may leave to its Zip64 field, the
// field holding exactly those, with or without Zip64 sizes in the local
// header), and perhaps marked encrypted (flag bit 0 or 6, in the central
// record, the local header or both). An entry of a method other than
// stored or deflated, an encrypted one, or a damaged fork entry, that would
// be unpacked refuses the archive as damage with nothing written, and the
// old a.txt a download would replace stays as it was; a sound archive
// unpacks with each file's data, whatever its Zip64 forms.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <dirent.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Files/io_utils.h"
#include "Files/io_zip.h"
#include "Installer-f/utils.h"
#include "UTL/UTL_md5.h"
#include "fuzz_support.h"
#include "support/file_text.h"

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

// The folder's entries must be exactly the allowed ones (those that exist).
void only_these(const std::string& folder, const std::vector<std::string>& allowed)
{
	for (const std::string& n : fuzz_names_in(folder))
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
	for (const std::string& n : fuzz_names_in(folder)) {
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

bool method_known(unsigned method)
{
	return method == 0 || method == 8;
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
	for (const fuzz_zip_entry& e : entries) {
		if (!method_known(e.method) && (r == 0 || !made.empty()))
			fuzz_finding("an entry of method " + std::to_string(e.method) + " was not refused before writing");
		if (e.encrypted && (r == 0 || !made.empty()))
			fuzz_finding("an entry marked encrypted was not refused before writing");
	}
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

// ---------------------------------------------------------------- archives built from the input

// The values a central record leaves to its Zip64 field (all ones in the
// record), in the field's order.
enum : unsigned { z64_usize = 1, z64_csize = 2, z64_offset = 4, z64_disk = 8, z64_all = 15 };

// Where an entry is marked encrypted.
enum : unsigned { crypt_central = 1, crypt_local = 2 };

struct built_entry {
	std::string name, data;
	unsigned method;  // any 16-bit number
	bool deflate;     // the packed bytes are deflated, else the data as they are
	unsigned zip64 = 0;
	bool local64 = false; // the local header's sizes in its own Zip64 field
	unsigned crypt = 0;   // where flag bit 0 or 6 is set
	unsigned crypt_bits = 0;
};

struct built_archive {
	std::string bytes;
	std::string content;      // a.txt's data
	std::string b_content;    // b.txt's, when there
	bool has_b = false;
	bool odd_any = false;     // some entry is neither stored nor deflated
	bool odd_wanted = false;  // a.txt or its fork entry is
	bool crypt_any = false;   // some entry is marked encrypted
	bool crypt_wanted = false;
	bool fork_damaged = false;
	bool zip64 = false;       // some record leaves a value to its Zip64 field
};

void put_le(std::string& s, uint64_t v, int n)
{
	for (int i = 0; i < n; ++i)
		s += (char)(v >> (8 * i));
}

void put_be32(std::string& s, uint32_t v)
{
	for (int i = 3; i >= 0; --i)
		s += (char)(v >> (8 * i));
}

uint32_t be32(const std::string& s, size_t at)
{
	return (uint32_t)(unsigned char)s[at] << 24 | (uint32_t)(unsigned char)s[at + 1] << 16 |
	       (uint32_t)(unsigned char)s[at + 2] << 8 | (unsigned char)s[at + 3];
}

std::string deflated(const std::string& data)
{
	z_stream z = {};
	if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
		fuzz_finding("zlib cannot deflate");
	std::string out(deflateBound(&z, (uLong)data.size()), '\0');
	z.next_in = (Bytef*)data.data();
	z.avail_in = (uInt)data.size();
	z.next_out = (Bytef*)&out[0];
	z.avail_out = (uInt)out.size();
	deflate(&z, Z_FINISH);
	out.resize(z.total_out);
	deflateEnd(&z);
	return out;
}

// Stored, deflated, a number below 100, or any 16-bit one.
unsigned pick_method(FuzzedDataProvider& in)
{
	switch (in.ConsumeIntegralInRange(0, 3)) {
	case 0: return 0;
	case 1: return 8;
	case 2: return in.ConsumeIntegralInRange(0u, 99u);
	default: return in.ConsumeIntegral<uint16_t>();
	}
}

// The AppleDouble layout read on its own: the header, and every descriptor
// inside the data.
bool apple_double_parses(const std::string& ad)
{
	static const char head[24] = {0x00, 0x05, 0x16, 0x07, 0x00, 0x02};
	if (ad.size() < 26 || ad.compare(0, 24, head, 24) != 0)
		return false;
	int count = (int16_t)((unsigned char)ad[24] << 8 | (unsigned char)ad[25]);
	for (int i = 0; i < count; ++i) {
		size_t d = 26 + 12 * (size_t)i;
		if (d + 12 > ad.size() || (uint64_t)be32(ad, d + 4) + be32(ad, d + 8) > ad.size())
			return false;
	}
	return true;
}

// The fork entry as the packer writes it, or damaged: a header byte
// changed, cut short, a fork reaching past the end, or any bytes.
std::string apple_double(FuzzedDataProvider& in)
{
	std::string fork = in.ConsumeRandomLengthString(64);
	std::string ad("\x00\x05\x16\x07\x00\x02\x00\x00", 8);
	ad += std::string(16, '\0') + std::string("\x00\x02", 2);
	for (uint32_t v : {9u, 50u, 32u, 2u, 82u, (uint32_t)fork.size()})
		put_be32(ad, v);
	ad += in.ConsumeBytesAsString(8) + std::string(24, '\0');
	ad.resize(82, '\0');
	ad += fork;
	switch (in.ConsumeIntegralInRange(0, 4)) {
	case 0: break;
	case 1: ad[in.ConsumeIntegralInRange<size_t>(0, 23)] ^= (char)in.ConsumeIntegralInRange(1, 255); break;
	case 2: ad.resize(in.ConsumeIntegralInRange<size_t>(0, ad.size() - 1)); break;
	case 3: ad.replace(46, 4, std::string(4, '\xff')); break;
	default: ad = in.ConsumeRandomLengthString(120); break;
	}
	return ad;
}

// Two bytes of id and length, then the field.
std::string extra_field(unsigned id, const std::string& field)
{
	std::string x;
	put_le(x, id, 2);
	put_le(x, field.size(), 2);
	return x + field;
}

std::string zip_of(const std::vector<built_entry>& entries)
{
	std::string body, central;
	for (const built_entry& e : entries) {
		std::string packed = e.deflate ? deflated(e.data) : e.data;
		std::string field, local_extra, central_extra;
		for (auto part : {std::pair<unsigned, uint64_t>{z64_usize, e.data.size()}, {z64_csize, packed.size()},
		                  {z64_offset, body.size()}})
			if (e.zip64 & part.first)
				put_le(field, part.second, 8);
		if (e.zip64 & z64_disk)
			put_le(field, 0, 4);
		if (e.zip64)
			central_extra = extra_field(1, field);
		if (e.local64) {
			std::string sizes;
			put_le(sizes, e.data.size(), 8);
			put_le(sizes, packed.size(), 8);
			local_extra = extra_field(1, sizes);
		}
		auto in_field = [&](unsigned part, uint64_t v) { return (e.zip64 & part) ? 0xFFFFFFFFu : v; };
		auto head = [&](bool local) { // from the version needed to the extra field's length
			std::string f;
			bool crypt = (e.crypt & (local ? crypt_local : crypt_central)) != 0;
			bool all = local && e.local64;
			put_le(f, e.zip64 || e.local64 ? 45 : 20, 2);
			put_le(f, crypt ? e.crypt_bits : 0, 2);
			put_le(f, e.method, 2);
			put_le(f, 0x5000, 2); // 10:00:00
			put_le(f, 0x50B1, 2); // 2020-05-17
			put_le(f, crc32(0, (const Bytef*)e.data.data(), (uInt)e.data.size()), 4);
			put_le(f, all ? 0xFFFFFFFFu : local ? packed.size() : in_field(z64_csize, packed.size()), 4);
			put_le(f, all ? 0xFFFFFFFFu : local ? e.data.size() : in_field(z64_usize, e.data.size()), 4);
			put_le(f, e.name.size(), 2);
			put_le(f, (local ? local_extra : central_extra).size(), 2);
			return f;
		};
		central += "PK\1\2";
		put_le(central, 3 << 8 | 45, 2);
		central += head(false);
		put_le(central, 0, 2); // comment length
		put_le(central, (e.zip64 & z64_disk) ? 0xFFFF : 0, 2);
		put_le(central, 0, 2); // internal attributes
		put_le(central, e.name.compare(0, 8, "__MACOSX") != 0 ? 0100644u << 16 : 0, 4); // forks carry no mode
		put_le(central, in_field(z64_offset, body.size()), 4);
		central += e.name + central_extra;
		body += "PK\3\4" + head(true) + e.name + local_extra + packed;
	}
	std::string end = "PK\5\6";
	put_le(end, 0, 4);
	put_le(end, entries.size(), 2);
	put_le(end, entries.size(), 2);
	put_le(end, central.size(), 4);
	put_le(end, body.size(), 4);
	put_le(end, 0, 2);
	return body + central + end;
}

// The entry's Zip64 form and encryption mark, from the input.
void pick_form(FuzzedDataProvider& in, built_entry& e)
{
	e.zip64 = in.ConsumeIntegralInRange<unsigned>(0, z64_all);
	e.local64 = (e.zip64 & (z64_usize | z64_csize)) && in.ConsumeBool();
	if (in.ConsumeIntegralInRange(0, 3) == 3) { // not when the input runs out
		e.crypt = in.ConsumeIntegralInRange<unsigned>(1, crypt_central | crypt_local);
		static const unsigned bits[] = {0x01, 0x40, 0x41};
		e.crypt_bits = bits[in.ConsumeIntegralInRange(0, 2)];
	}
}

built_entry entry_of(FuzzedDataProvider& in, const std::string& name, const std::string& data)
{
	unsigned method = pick_method(in);
	bool deflate = method == 8 || (method != 0 && in.ConsumeBool());
	built_entry e{name, data, method, deflate};
	pick_form(in, e);
	return e;
}

// a.txt first; b.txt and the fork entry, when there, each at any place.
built_archive build_archive(FuzzedDataProvider& in)
{
	built_archive b;
	b.content = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 2000));
	std::vector<built_entry> entries = {entry_of(in, "a.txt", b.content)};
	if ((b.has_b = in.ConsumeBool())) {
		b.b_content = in.ConsumeRandomLengthString(200);
		entries.push_back(entry_of(in, "b.txt", b.b_content));
	}
	if (in.ConsumeBool()) {
		built_entry fork = entry_of(in, "__MACOSX/._a.txt", apple_double(in));
		b.fork_damaged = !apple_double_parses(fork.data);
		entries.insert(entries.begin() + in.ConsumeIntegralInRange<size_t>(0, entries.size()), fork);
	}
	for (const built_entry& e : entries) {
		bool odd = !method_known(e.method);
		b.odd_any = b.odd_any || odd;
		b.odd_wanted = b.odd_wanted || (odd && e.name != "b.txt");
		b.crypt_any = b.crypt_any || e.crypt;
		b.crypt_wanted = b.crypt_wanted || (e.crypt && e.name != "b.txt");
		b.zip64 = b.zip64 || e.zip64 || e.local64;
	}
	b.bytes = zip_of(entries);
	return b;
}

std::string md5_text(const std::string& s)
{
	MD5_CTX c;
	MD5Init(&c);
	MD5UpdateWide(&c, reinterpret_cast<const unsigned char*>(s.data()), (uint32_t)s.size());
	MD5Final(&c);
	return MD5_digest_text(c);
}

std::string built_what(const built_archive& b)
{
	return std::string(" (") + (b.odd_any ? "an odd method" : "stored and deflated") +
	       (b.crypt_any ? ", an entry marked encrypted" : "") + (b.fork_damaged ? ", a damaged fork entry" : "") +
	       (b.zip64 ? ", Zip64 fields" : "") + ")";
}

int unpack_built(std::function<int()> unpack, const built_archive& b)
{
	try {
		return unpack();
	} catch (const fuzz_fatal_alert& e) {
		fuzz_finding(std::string("a built archive raised a fatal alert: ") + e.what() + built_what(b));
	}
}

// Refused as damage; an odd method or an encryption mark on an entry that
// would be unpacked is refused as such (kErrZipRead), before anything else.
void check_refusal(int r, bool odd_or_crypt, bool fork_damaged, const char* how, const built_archive& b)
{
	if (!zip_result_is_damage(r))
		fuzz_finding(std::string("a built ") + how + " was not refused as damage: " + std::to_string(r) + built_what(b));
	if (odd_or_crypt && !fork_damaged && r != kErrZipRead)
		fuzz_finding(std::string("a built ") + how + " with an odd method or an encryption mark gave " +
		             std::to_string(r) + built_what(b));
}

// As the listing step: refused with nothing written, or each file as packed.
void check_built_whole(const places& p, const built_archive& b)
{
	write_file(p.zip, b.bytes);
	int r = unpack_built([&] { return zip_to_file_bounded(p.zip, p.out, listing_archive_max_bytes); }, b);
	if (b.odd_any || b.crypt_any || b.fork_damaged) {
		check_refusal(r, b.odd_any || b.crypt_any, b.fork_damaged, "archive", b);
		if (!fuzz_names_in(p.out).empty())
			fuzz_finding("a refused archive wrote " + fuzz_names_in(p.out)[0] + built_what(b));
	} else if (r != 0 || read_file_text(p.out + "a.txt") != b.content ||
	           (b.has_b && read_file_text(p.out + "b.txt") != b.b_content)) {
		fuzz_finding("a sound built archive did not unpack: " + std::to_string(r) + built_what(b));
	}
}

// As a download over an old a.txt: refused with the old file as it was, or
// a.txt as packed.
void check_built_download(const places& p, const built_archive& b)
{
	write_file(p.out + "a.txt", "old copy");
	zip_expect expect{"a.txt", md5_text(b.content)};
	std::string_view view(b.bytes);
	int r = unpack_built([&] { return zip_to_file(p.zip, p.out, nullptr, 0, p.a, &expect, &view); }, b);
	bool refused = b.odd_wanted || b.crypt_wanted || b.fork_damaged;
	if (refused)
		check_refusal(r, b.odd_wanted || b.crypt_wanted, b.fork_damaged, "download", b);
	if (refused && (read_file_text(p.out + "a.txt") != "old copy" || fuzz_names_in(p.out).size() != 1))
		fuzz_finding("a refused download changed the old file or wrote beside it" + built_what(b));
	if (!refused && (r != 0 || read_file_text(p.out + "a.txt") != b.content))
		fuzz_finding("a sound built download did not unpack: " + std::to_string(r) + built_what(b));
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
	// An archive built from the input, both ways.
	FuzzedDataProvider in(data, size);
	built_archive b = build_archive(in);
	check_built_whole(p, b);
	check_and_clear(p, p.out);
	check_built_download(p, b);
	check_and_clear(p, p.a);
	return 0;
}
