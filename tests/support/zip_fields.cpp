#include "support/zip_fields.h"

#include <zlib.h>

#include <utility>

void put_le(std::string& s, uint64_t v, int n)
{
	for (int i = 0; i < n; ++i)
		s += (char)(v >> (8 * i));
}

std::string raw_deflate(const std::string& data)
{
	z_stream z = {};
	deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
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
		std::string central_extra = zip64_field(e, packed.size(), body.size()), local_extra;
		if (e.local64) {
			std::string sizes;
			put_le(sizes, e.data.size(), 8);
			put_le(sizes, packed.size(), 8);
			local_extra = extra_field(1, sizes);
		}
		auto in_field = [&](unsigned part, uint64_t v) { return (e.zip64 & part) ? 0xFFFFFFFFu : v; };
		auto head = [&](bool local) { // from the version needed to the extra field's length
			std::string f;
			bool all = local && e.local64;
			put_le(f, e.zip64 || e.local64 ? 45 : 20, 2);
			put_le(f, local ? e.local_flag : e.central_flag, 2);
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
		put_le(central, e.attr, 4);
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
