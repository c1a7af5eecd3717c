// Zip archives written field by field, for tests and fuzz targets that need
// forms the packer never writes: any method number, values left to the Zip64
// field, encryption marks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The values a central record leaves to its Zip64 field: they read all ones
// in the record and stand in the field, in the order of these bits.
enum : unsigned { z64_usize = 1, z64_csize = 2, z64_offset = 4, z64_disk = 8, z64_all = 15 };

struct zip_field_entry {
	std::string name, data;
	unsigned method = 0;       // the records' method number, any 16-bit one
	bool deflate = false;      // the packed bytes deflated, else the data as they are
	unsigned zip64 = 0;        // z64_* bits of the central record
	bool local64 = false;      // the local header's sizes in its own Zip64 field
	unsigned local_ones = z64_usize | z64_csize; // with local64: the local sizes that read all ones
	bool local_short = false;  // with local64: the field holds only those (it must hold both)
	bool descriptor = false;   // checksum and sizes after the data, zeros in the local header (flag bit 3 is the caller's)
	unsigned central_flag = 0; // general-purpose flags of each record
	unsigned local_flag = 0;
	uint32_t attr = 0100644u << 16; // external attributes
};

// n bytes of v, least significant first.
void put_le(std::string& s, uint64_t v, int n);
// data deflated without zlib's header, as zip entries hold it.
std::string raw_deflate(const std::string& data);
// The archive: local headers and data, the central directory, its end.
std::string zip_of_fields(const std::vector<zip_field_entry>& entries);

// Which length of a central record: its name's, extra field's or comment's.
enum central_length { central_name_len = 28, central_extra_len = 30, central_comment_len = 32 };
// Sets that length of the record'th central record of an archive zip_of_fields
// made (without an archive comment) to len, nothing else moved; false when
// there is no such record.
bool set_central_length(std::string& zip, size_t record, central_length which, uint16_t len);
// The value of that length that makes the record'th central record end past
// bytes (at least 1) beyond the archive's end; -1 when 16 bits cannot reach
// so far or there is no such record.
long central_length_past_end(const std::string& zip, size_t record, central_length which, unsigned past);
