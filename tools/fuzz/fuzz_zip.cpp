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
// field holding exactly those; with or without a Zip64 field in the local
// header, which holds both sizes whether one or both of the header's are
// all ones, or only the all-ones one as some writers make it), and perhaps
// marked encrypted (flag bit 0 or 6, in the central record, the local
// header or both); and perhaps one central record whose name, extra field
// or comment length runs past the end of the archive. An entry of a method
// other than stored or deflated, an encrypted one, or a damaged fork entry,
// that would be unpacked, or a central record running past the end, refuses
// the archive as damage (never as an error of the file: no read fails
// here) with nothing written, and the old a.txt a download would replace
// stays as it was; a sound archive unpacks with each file's data, whatever
// its Zip64 forms. Whatever the names, every line the unpacking writes to
// Log.txt stays one line: it holds no control byte but its line end.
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
#include "GenC/hl_globals.h"
#include "Installer-f/utils.h"
#include "UTL/UTL_md5.h"
#include "fuzz_support.h"
#include "support/file_text.h"
#include "support/zip_fields.h"

namespace {

// <scratch>/a/b/out/: the archive sits in a/, the two levels above out/ must stay as they are.
struct places {
	std::string base, a, b, out, zip, log;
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
		p.log = p.base + "Log.txt";
		xer.close();
		xer.open(p.log, std::ios::app); // emptied after every unpack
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

// A name from the archive written raw would start a line of its own.
void log_stays_in_lines(const places& p)
{
	xer.flush();
	std::string log = read_file_text(p.log);
	for (unsigned char c : log)
		if ((c < ' ' && c != '\n') || c == 0x7F)
			fuzz_finding("Log.txt holds the control byte " + std::to_string(c) + ":\n" + log);
	if (truncate(p.log.c_str(), 0) != 0)
		fuzz_finding("Log.txt cannot be emptied");
}

void check_and_clear(const places& p, const std::string& root)
{
	log_stays_in_lines(p);
	only_these(p.base, {"a", "no-programs", "Log.txt"});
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

// An entry of a built archive; its encryption marks are its flags.
using built_entry = zip_field_entry;

bool marked_encrypted(const built_entry& e)
{
	return (e.central_flag | e.local_flag) != 0;
}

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
	bool central_damaged = false; // a central record runs past the end
};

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

// The entry's Zip64 form and encryption mark, from the input.
void pick_form(FuzzedDataProvider& in, built_entry& e)
{
	e.zip64 = in.ConsumeIntegralInRange<unsigned>(0, z64_all);
	if ((e.local64 = in.ConsumeBool())) {
		static const unsigned ones[] = {z64_usize | z64_csize, z64_usize, z64_csize};
		e.local_ones = ones[in.ConsumeIntegralInRange(0, 2)];
		e.local_short = e.local_ones != (z64_usize | z64_csize) && in.ConsumeBool();
	}
	if (in.ConsumeIntegralInRange(0, 3) == 3) { // not when the input runs out
		unsigned where = in.ConsumeIntegralInRange(1, 3); // central record, local header or both
		static const unsigned bits[] = {0x01, 0x40, 0x41};
		unsigned flag = bits[in.ConsumeIntegralInRange(0, 2)];
		e.central_flag = where & 1 ? flag : 0;
		e.local_flag = where & 2 ? flag : 0;
	}
}

built_entry entry_of(FuzzedDataProvider& in, const std::string& name, const std::string& data)
{
	unsigned method = pick_method(in);
	bool deflate = method == 8 || (method != 0 && in.ConsumeBool());
	built_entry e{name, data, method, deflate};
	if (name.compare(0, 8, "__MACOSX") == 0)
		e.attr = 0; // forks carry no mode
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
		b.crypt_any = b.crypt_any || marked_encrypted(e);
		b.crypt_wanted = b.crypt_wanted || (marked_encrypted(e) && e.name != "b.txt");
		b.zip64 = b.zip64 || e.zip64 || e.local64;
	}
	b.bytes = zip_of_fields(entries);
	if (in.ConsumeIntegralInRange(0, 3) == 3) { // not when the input runs out
		static const central_length lengths[] = {central_name_len, central_extra_len, central_comment_len};
		size_t record = in.ConsumeIntegralInRange<size_t>(0, entries.size() - 1);
		central_length which = lengths[in.ConsumeIntegralInRange(0, 2)];
		long len = central_length_past_end(b.bytes, record, which, in.ConsumeIntegralInRange(1u, 300u));
		b.central_damaged = len >= 0 && set_central_length(b.bytes, record, which, (uint16_t)len);
	}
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
	       (b.zip64 ? ", Zip64 fields" : "") + (b.central_damaged ? ", a central record past the end" : "") + ")";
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
// would be unpacked, or a central record past the end, is refused as such
// (kErrZipRead), before anything else. No read fails here: -1 would be a
// verdict on the bytes reported as an error of the file.
void check_refusal(int r, bool odd_or_crypt, bool fork_damaged, const char* how, const built_archive& b)
{
	odd_or_crypt = odd_or_crypt || b.central_damaged;
	if (r == -1)
		fuzz_finding(std::string("a built ") + how + " gave -1, an error of the file" + built_what(b));
	else if (!zip_result_is_damage(r))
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
	if (b.odd_any || b.crypt_any || b.fork_damaged || b.central_damaged) {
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
	bool refused = b.odd_wanted || b.crypt_wanted || b.fork_damaged || b.central_damaged;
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
