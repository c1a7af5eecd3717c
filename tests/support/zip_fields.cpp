/*
 * Builds zip archives in memory and can then falsify single lengths in them. zip_of_fields grows
 * two strings side by side, the local part and the central directory, and joins them with an end
 * record. The length functions find a record again by walking the directory from that end record,
 * which must be the archive's last 22 bytes.
 */
#include "support/zip_fields.h"

#include <zlib.h>

#include <algorithm>
#include <utility>

void put_le(std::string& s, uint64_t v, int n)
{
	// Bytes of v above the n'th are dropped: 0x14B1 with n = 1 adds only B1.
	for (int i = 0; i < n; ++i)
		s += (char)(v >> (8 * i));
}

std::string raw_deflate(const std::string& data)
{
	z_stream z = {};
	deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
	// deflateBound gives room for the whole stream, so a single deflate call with Z_FINISH
	// completes it.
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

namespace {

// Two bytes of id and length, then the field.
std::string extra_field(unsigned id, const std::string& field)
{
	std::string x;
	put_le(x, id, 2);
	put_le(x, field.size(), 2);
	return x + field;
}

std::string zip64_field(const zip_field_entry& e, uint64_t packed_size, uint64_t offset)
{
	std::string field;
	// Sizes and offset take 8 bytes each, the disk number 4: z64_usize | z64_disk gives a 12-byte
	// field, 16 with its id and length.
	for (auto part : {std::pair<unsigned, uint64_t>{z64_usize, e.data.size()}, {z64_csize, packed_size},
	                  {z64_offset, offset}})
		if (e.zip64 & part.first)
			put_le(field, part.second, 8);
	if (e.zip64 & z64_disk)
		put_le(field, 0, 4);
	return e.zip64 ? extra_field(1, field) : "";
}

} // namespace

std::string zip_of_fields(const std::vector<zip_field_entry>& entries)
{
	std::string body, central;
	for (const zip_field_entry& e : entries) {
		std::string packed = e.deflate ? raw_deflate(e.data) : e.data;
		// body.size() is this entry's offset only until its local header is appended, so the
		// central record is made first.
		std::string central_extra = zip64_field(e, packed.size(), body.size()), local_extra;
		unsigned local_ones = e.local64 ? e.local_ones : 0;
		if (e.local64) {
			std::string sizes;
			if (!e.local_short || (local_ones & z64_usize))
				put_le(sizes, e.data.size(), 8);
			if (!e.local_short || (local_ones & z64_csize))
				put_le(sizes, packed.size(), 8);
			local_extra = extra_field(1, sizes);
		}
		uint32_t crc = (uint32_t)crc32(0, (const Bytef*)e.data.data(), (uInt)e.data.size());
		// A value left to the Zip64 field reads all ones; put_le cuts it to the width written.
		auto in_field = [&](unsigned part, uint64_t v) { return (e.zip64 & part) ? 0xFFFFFFFFu : v; };
		auto in_local = [&](unsigned part, uint64_t v) {
			// The descriptor wins over local_ones: the sizes are then zero.
			return e.descriptor ? 0 : (local_ones & part) ? 0xFFFFFFFFu : v;
		};
		// Both records share this run of 26 bytes; only flags, checksum, sizes and extra length
		// can differ.
		auto head = [&](bool local) { // from the version needed to the extra field's length
			std::string f;
			put_le(f, e.zip64 || e.local64 ? 45 : 20, 2);
			put_le(f, local ? e.local_flag : e.central_flag, 2);
			put_le(f, e.method, 2);
			put_le(f, 0x5000, 2); // 10:00:00
			// Years count from 1980: 40 << 9 | 5 << 5 | 17 = 0x50B1.
			put_le(f, 0x50B1, 2); // 2020-05-17
			put_le(f, local && e.descriptor ? 0 : crc, 4);
			put_le(f, local ? in_local(z64_csize, packed.size()) : in_field(z64_csize, packed.size()), 4);
			put_le(f, local ? in_local(z64_usize, e.data.size()) : in_field(z64_usize, e.data.size()), 4);
			put_le(f, e.name.size(), 2);
			put_le(f, (local ? local_extra : central_extra).size(), 2);
			return f;
		};
		central += "PK\1\2";
		// The high byte 3 marks a Unix maker, so the upper half of attr is read as a file mode.
		put_le(central, 3 << 8 | 45, 2);
		central += head(false);
		put_le(central, 0, 2); // comment length
		put_le(central, (e.zip64 & z64_disk) ? 0xFFFF : 0, 2);
		put_le(central, 0, 2); // internal attributes
		put_le(central, e.attr, 4);
		put_le(central, in_field(z64_offset, body.size()), 4);
		central += e.name + central_extra;
		body += "PK\3\4" + head(true) + e.name + local_extra + packed;
		if (e.descriptor) {
			body += "PK\7\x08";
			put_le(body, crc, 4);
			put_le(body, packed.size(), 4);
			put_le(body, e.data.size(), 4);
		}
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

namespace {

// Where the record'th central record begins, read from the end record
// (the last 22 bytes); npos when there is no such record.
size_t central_record_at(const std::string& zip, size_t record)
{
	auto le = [&](size_t at, int n) {
		uint64_t v = 0;
		for (int i = n - 1; i >= 0; --i)
			v = (v << 8) | (unsigned char)zip[at + (size_t)i];
		return (size_t)v;
	};
	if (zip.size() < 22 || zip.compare(zip.size() - 22, 4, "PK\5\6") != 0)
		return std::string::npos;
	// The directory's offset stands at byte 16 of the 22-byte end record, 6 before the end.
	size_t at = le(zip.size() - 6, 4);
	// The bound keeps the fixed 46 bytes of a record readable; past the last record the signature
	// or this bound ends the walk.
	for (size_t i = 0; at + 46 <= zip.size(); ++i) {
		if (zip.compare(at, 4, "PK\1\2") != 0)
			return std::string::npos;
		if (i == record)
			return at;
		// A length changed earlier also shifts where later records are looked for.
		at += 46 + le(at + 28, 2) + le(at + 30, 2) + le(at + 32, 2);
	}
	return std::string::npos;
}

} // namespace

bool set_central_length(std::string& zip, size_t record, central_length which, uint16_t len)
{
	size_t at = central_record_at(zip, record);
	if (at == std::string::npos)
		return false;
	std::string v;
	put_le(v, len, 2);
	zip.replace(at + (size_t)which, 2, v);
	return true;
}

long central_length_past_end(const std::string& zip, size_t record, central_length which, unsigned past)
{
	size_t at = central_record_at(zip, record);
	if (at == std::string::npos)
		return -1;
	// The record's end without this length, then the length that puts it past.
	uint64_t end = at + 46;
	for (central_length other : {central_name_len, central_extra_len, central_comment_len})
		if (other != which)
			end += (unsigned char)zip[at + other] | (unsigned)(unsigned char)zip[at + other + 1] << 8;
	// With only the end record behind this one and the length in question left out, 22 bytes
	// remain, so past = 1 gives 23.
	uint64_t len = zip.size() > end ? zip.size() - end : 0;
	len += std::max(past, 1u);
	return len > 0xFFFF ? -1 : (long)len;
}
