// Zip archives of one file each (see io_zip.h).
//
//   names and paths ........ zip_name_is_safe, resolve_on_disk, steps_after_name, link_target_stays_in,
//                            path_has_link_folder, remember_real_folders
//   entry sizes ............ entry_size_plausible
//   records ................ read_zip64_field, read_entry_info, locate_data
//   entry data ............. for_entry_data, read_entry
//   AppleDouble layout ..... apple_double_make, apple_double_parse
//   packing ................ file_to_zip, file_to_new_zip, zip_folders
//   unpacking .............. zip_to_file, zip_to_file_bounded, check_archive, local_span,
//                            unzip_regular, unzip_symlink, unzip_resource_fork
//
// Forks and Finder information live in extended attributes on this system
// (platform/xattr.h); a file system that refuses them is logged once and the
// archive goes on without them.
#include "Files/io_zip.h"

#include "Files/io_utils.h"
#include "GenC/hl_globals.h"
#include "GenH/hl_string.h"
#include "OOPS_cpp/xmap.h"
#include "UTL/UTL_md5.h"
#include "platform/folders.h"
#include "platform/fs.h"
#include "platform/pool_alloc.h"
#include "platform/xattr.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

const char*    k_mac_folder    = "__MACOSX";
const unsigned k_link_attr     = 0xA1EDu << 16;   // a link, rwxr-xr-x
const unsigned k_unix_made_by  = (3u << 8) | 20u; // Unix host, zip 2.0: readers take the mode
const size_t   k_ad_fixed      = 46;              // constant block before the fork length
const size_t   k_ad_header     = 82;              // everything before the fork data
const size_t   k_link_max      = 4095;            // longest link target we accept
const unsigned k_chunk         = 1u << 20;
// Deflated entries up to this size are unpacked whole with libdeflate;
// larger ones stream through ISA-L in k_chunk pieces. The buffers stay for
// the next entry; they are bounded by this size because fresh memory is
// slow to touch on virtual machines, even on huge pages.
const uint64_t k_whole_max     = 8u << 20;
const uint64_t k_packed_max    = k_whole_max + (k_whole_max >> 6) + 4096; // stored blocks' overhead

// Magic, version, zero filler, two descriptors (Finder information at 50,
// 32 bytes; resource fork at 82): the first 46 bytes of every entry we write.
const unsigned char k_ad_block[k_ad_fixed] = {
	0x00, 0x05, 0x16, 0x07, 0x00, 0x02, 0x00, 0x00,
	0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
	0x00, 0x02,
	0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 50, 0x00, 0x00, 0x00, 32,
	0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 82};

bool g_xattr_refusal_logged = false;

void log_xattr_refusal(const std::string& path, int err)
{
	if (g_xattr_refusal_logged)
		return;
	g_xattr_refusal_logged = true;
	xer << "This file system keeps no resource forks or Finder information (error " << err
	    << " for " << str_escaped(path) << "); they are left out from now on.\n";
}

} // namespace

void zip_forget_logged_refusals() { g_xattr_refusal_logged = false; }

namespace {

uint32_t get_be32(const unsigned char* p)
{
	return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

void put_be32(unsigned char* p, uint32_t v)
{
	p[0] = (unsigned char)(v >> 24);
	p[1] = (unsigned char)(v >> 16);
	p[2] = (unsigned char)(v >> 8);
	p[3] = (unsigned char)v;
}

std::string last_component(const std::string& path)
{
	size_t k = path.rfind('/');
	return k == std::string::npos ? path : path.substr(k + 1);
}

std::string folder_of(const std::string& path)
{
	size_t k = path.rfind('/');
	return k == std::string::npos ? std::string() : path.substr(0, k + 1);
}

std::vector<std::string> split_path(const std::string& s)
{
	std::vector<std::string> parts;
	size_t b = 0;
	for (;;) {
		size_t e = s.find('/', b);
		parts.push_back(s.substr(b, e == std::string::npos ? std::string::npos : e - b));
		if (e == std::string::npos)
			return parts;
		b = e + 1;
	}
}

// An entry name stays below the folder it is unpacked into: relative, and no
// empty, "." or ".." component (a folder entry may end in one '/').
bool zip_name_is_safe(const std::string& name)
{
	if (name.empty() || name[0] == '/')
		return false;
	std::string body = name;
	if (body.back() == '/')
		body.pop_back();
	for (const std::string& c : split_path(body))
		if (c.empty() || c == "." || c == "..")
			return false;
	return true;
}

// Follows every link on disk along path (at most 40 of them, as the system
// does); components that do not exist are taken as written. The result is
// absolute, without links, "." or "..".
std::string resolve_on_disk(const std::string& path)
{
	std::deque<std::string> todo;
	std::string start = path;
	if (start.empty() || start[0] != '/') {
		char cwd[PATH_MAX];
		start = std::string(zfs.getcwd(cwd, sizeof(cwd)) ? cwd : "") + "/" + start;
	}
	for (const std::string& c : split_path(start))
		todo.push_back(c);
	std::vector<std::string> done;
	int hops = 0;
	while (!todo.empty()) {
		std::string c = todo.front();
		todo.pop_front();
		if (c.empty() || c == ".")
			continue;
		if (c == "..") {
			if (!done.empty())
				done.pop_back();
			continue;
		}
		std::string here;
		for (const std::string& d : done)
			here += "/" + d;
		here += "/" + c;
		char target[PATH_MAX];
		ssize_t n = hops < 40 ? zfs.readlink(here.c_str(), target, sizeof(target) - 1) : -1;
		if (n <= 0) {
			done.push_back(c);
			continue;
		}
		++hops;
		std::string t(target, (size_t)n);
		if (t[0] == '/')
			done.clear();
		std::vector<std::string> parts = split_path(t);
		todo.insert(todo.begin(), parts.begin(), parts.end());
	}
	std::string out;
	for (const std::string& d : done)
		out += "/" + d;
	return out.empty() ? "/" : out;
}

// resolved lies in the resolved folder root (root itself included).
bool lies_inside(const std::string& root, const std::string& resolved)
{
	std::string r = root == "/" ? root : root + "/";
	return resolved == root || resolved.compare(0, r.size(), r) == 0;
}

// A link at link_path may point at target only when the target is relative,
// climbs only at its start ("../../a/b", never "a/../.." whose meaning a
// later link named a could change), and leads, through the links already on
// disk, to a place inside root.
// A ".." or "." part after a name.
bool steps_after_name(const std::string& target)
{
	bool named = false;
	for (const std::string& c : split_path(target)) {
		if (c == ".." || c == ".") {
			if (named)
				return true;
		} else if (!c.empty()) {
			named = true;
		}
	}
	return false;
}

bool link_target_stays_in(const std::string& root, const std::string& link_path,
                          const std::string& target)
{
	if (target.empty() || target[0] == '/' || steps_after_name(target))
		return false;
	return lies_inside(resolve_on_disk(root), resolve_on_disk(folder_of(link_path) + target));
}

// Makes something under a new unique name in the target's own folder (so
// that the final rename never crosses file systems): make(temp) returns 0
// or errno, and EEXIST draws another name.
template <class Make>
int make_beside(const std::string& target, std::string& temp, Make make)
{
	static unsigned counter = 0;
	static const long pid = (long)getpid();
	std::string folder = folder_of(target);
	for (int tries = 0; tries < 1000; ++tries) {
		temp = folder + ".zn_part_" + std::to_string(pid) + "_" +
		       std::to_string(++counter);
		int err = make(temp);
		if (err != EEXIST)
			return err;
	}
	return EEXIST;
}

// ---------------------------------------------------------------- archive files

// An archive opened for unpacking. minizip's many small reads of headers are
// served from one window of the file (a small archive is read whole, in one
// call); the packed bytes of entries come with bytes_at. An archive already
// in memory is its own window, and its packed bytes are read in place.
struct archive_reader {
	static constexpr size_t k_window = 64u << 10;
	int      fd = -1;
	uint64_t size = 0;
	uint64_t pos = 0;      // minizip's position
	uint64_t file_pos = 0; // the descriptor's
	uint64_t win_at = 0;
	uint64_t jumped_to = 0; // minizip's last seek from the start: a central record it reads next
	size_t   win_len = 0;
	bool     failed = false;
	char*    win = nullptr; // the thread's window, reused
	const char* mem = nullptr;

	~archive_reader()
	{
		if (fd >= 0)
			zfs.close(fd);
	}
	bool open(const std::string& path)
	{
		thread_local std::unique_ptr<char[]> room(new char[k_window]);
		win = room.get();
		fd = zfs.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
		struct stat st;
		if (fd < 0 || zfs.fstat(fd, &st) != 0)
			return false;
		size = (uint64_t)st.st_size;
		return true;
	}
	void hold(std::string_view data)
	{
		mem = data.data();
		size = win_len = data.size();
	}
	// The window moved over pos (as far back as the file allows, since
	// minizip walks back from the end): false on a read error.
	bool fill()
	{
		uint64_t at = size <= k_window ? 0 : std::min<uint64_t>(pos, size - k_window);
		if (file_pos != at && zfs.lseek(fd, (off_t)at, SEEK_SET) < 0)
			return false;
		file_pos = win_at = at;
		win_len = 0;
		size_t want = (size_t)std::min<uint64_t>(k_window, size - at);
		while (win_len < want) {
			ssize_t got = zfs.read(fd, win + win_len, want - win_len);
			if (got < 0 && errno == EINTR)
				continue;
			if (got < 0)
				return false;
			if (got == 0)
				break;
			win_len += (size_t)got;
			file_pos += (uint64_t)got;
		}
		return true;
	}
	size_t read(char* p, size_t n)
	{
		size_t done = 0;
		while (done < n && !failed) {
			if (pos < win_at || pos >= win_at + win_len) {
				if (pos >= size)
					break;
				if (!fill()) {
					failed = true;
					break;
				}
				if (pos >= win_at + win_len)
					break; // the file is shorter than it was
			}
			size_t k = std::min<size_t>(n - done, (size_t)(win_at + win_len - pos));
			memcpy(p + done, (mem ? mem : win) + (pos - win_at), k);
			done += k;
			pos += k;
		}
		return done;
	}
	// n bytes at offset: where they lie when the archive is in memory (p is
	// not needed then), else read into p; nullptr when fewer are there.
	const char* bytes_at(char* p, size_t n, uint64_t offset) const
	{
		if (mem)
			return offset <= size && n <= size - offset ? mem + offset : nullptr;
		char* to = p;
		while (n > 0) {
			ssize_t got = zfs.pread(fd, p, n, (off_t)offset);
			if (got < 0 && errno == EINTR)
				continue;
			if (got <= 0)
				return nullptr;
			p += got;
			n -= (size_t)got;
			offset += (uint64_t)got;
		}
		return to;
	}
};

voidpf ZCALLBACK reader_open(voidpf r, const void*, int)
{
	return r;
}

uLong ZCALLBACK reader_read(voidpf, voidpf r, void* p, uLong n)
{
	return (uLong) static_cast<archive_reader*>(r)->read(static_cast<char*>(p), (size_t)n);
}

ZPOS64_T ZCALLBACK reader_tell(voidpf, voidpf r)
{
	return static_cast<archive_reader*>(r)->pos;
}

long ZCALLBACK reader_seek(voidpf, voidpf r, ZPOS64_T at, int origin)
{
	archive_reader* a = static_cast<archive_reader*>(r);
	uint64_t base = origin == ZLIB_FILEFUNC_SEEK_CUR ? a->pos : origin == ZLIB_FILEFUNC_SEEK_END ? a->size : 0;
	a->pos = base + at;
	if (origin == ZLIB_FILEFUNC_SEEK_SET)
		a->jumped_to = a->pos;
	return 0;
}

int ZCALLBACK reader_close(voidpf, voidpf)
{
	return 0; // the reader closes its descriptor
}

int ZCALLBACK reader_error(voidpf, voidpf r)
{
	return static_cast<archive_reader*>(r)->failed;
}

// minizip answers UNZ_ERRNO whenever a read comes back short: for a central
// record whose name, extra field or comment runs past the end of the archive
// as much as for a read that failed. The reader knows which: only a failed
// read stays an error of the file; the rest is a verdict on the bytes.
int walk_result(const archive_reader& r, int code)
{
	return code == UNZ_ERRNO && !r.failed ? kErrZipRead : code;
}

unzFile open_archive(archive_reader& r, const std::string& path, const std::string_view* data)
{
	zlib_filefunc64_def io = {reader_open, reader_read, nullptr, reader_tell, reader_seek,
	                          reader_close, reader_error, &r};
	if (data)
		r.hold(*data);
	else if (!r.open(path))
		return nullptr;
	return unzOpen2_64(path.c_str(), &io);
}

// Deflate turns one byte into at most 1032: an entry whose header claims
// more than its compressed bytes can give, or compressed bytes the archive
// does not have, lies about its size.
bool entry_size_plausible(const unz_file_info64& info, uint64_t archive_bytes)
{
	if (info.compressed_size > archive_bytes)
		return false;
	uint64_t most = info.compression_method == 0 ? info.compressed_size : info.compressed_size * 1032 + 64;
	return info.uncompressed_size <= most;
}

// ---------------------------------------------------------------- records

// minizip walks the central directory; each record's local header and data
// are read here, because minizip 1.1 never takes a value from the Zip64
// field (it compares with an all-ones 64-bit value on this platform) and
// so cannot reach an entry whose local header lies past 4 GiB.

const size_t   k_central_fixed = 46;
const size_t   k_local_fixed   = 30;
const uint64_t k_all32         = 0xFFFFFFFFu;
const uint64_t k_all16         = 0xFFFFu;

uint64_t get_le(const unsigned char* p, int n)
{
	uint64_t v = 0;
	for (int i = n - 1; i >= 0; --i)
		v = (v << 8) | p[i];
	return v;
}

// What a central record (or, sizes only, a local header) may leave to the
// Zip64 field.
struct record_values {
	uint64_t usize, csize, offset, disk;
};

// The Zip64 field (id 1) of a record's extra data holds only the values
// whose field in the record is all ones (the disk's 16 bits, the others'
// 32), in the order uncompressed size, compressed size, local-header offset
// (8 bytes each), disk number (4); those are replaced. A local header's
// field must hold both sizes, in that order, even when only one of its two
// is all ones: one of 16 bytes or more is read so; a shorter one, as some
// writers make it, holds only the all-ones ones. Without the field the
// values stay as written. False when the field is too short for them.
bool read_zip64_field(const unsigned char* extra, size_t n, record_values& v, bool local = false)
{
	for (size_t at = 0; at + 4 <= n;) {
		unsigned id = (unsigned)get_le(extra + at, 2), len = (unsigned)get_le(extra + at + 2, 2);
		const unsigned char* field = extra + at + 4;
		at += 4 + (size_t)len;
		if (id != 1)
			continue;
		if (at > n)
			return false;
		if (local && len >= 16) {
			if (v.usize == k_all32)
				v.usize = get_le(field, 8);
			if (v.csize == k_all32)
				v.csize = get_le(field + 8, 8);
			return true;
		}
		record_values got = v;
		struct {
			uint64_t* value;
			uint64_t all;
			unsigned bytes;
		} order[] = {{&got.usize, k_all32, 8}, {&got.csize, k_all32, 8}, {&got.offset, k_all32, 8},
		             {&got.disk, k_all16, 4}};
		unsigned used = 0;
		for (const auto& o : order) {
			if (*o.value != o.all)
				continue;
			if (used + o.bytes > len)
				return false;
			*o.value = get_le(field + used, (int)o.bytes);
			used += o.bytes;
		}
		v = got;
		return true;
	}
	return true;
}

// Flag bit 0 (traditional encryption) or 6 (strong encryption): without a
// password the data would only fail their checksum once written.
bool marks_encryption(uint64_t flag)
{
	return (flag & 0x41) != 0;
}

struct entry_info {
	std::string     name;
	unz_file_info64 info;     // Zip64 values taken
	uint64_t        local_at = 0; // where its local header lies in the archive
};

// The current entry's central record, read where minizip read it (it seeks
// to each record before reading it): its local-header offset, which minizip
// keeps to itself. The record must say what minizip said.
int read_central_record(const archive_reader& ar, const entry_info& e, uint64_t& offset)
{
	const unz_file_info64& info = e.info;
	std::string room(k_central_fixed + e.name.size(), '\0');
	const unsigned char* r = (const unsigned char*)ar.bytes_at(&room[0], room.size(), ar.jumped_to);
	if (!r || memcmp(r, "PK\1\2", 4) != 0 || get_le(r + 8, 2) != info.flag ||
	    get_le(r + 10, 2) != info.compression_method || get_le(r + 16, 4) != info.crc ||
	    get_le(r + 20, 4) != info.compressed_size || get_le(r + 24, 4) != info.uncompressed_size ||
	    get_le(r + 28, 2) != e.name.size() || get_le(r + 30, 2) != info.size_file_extra ||
	    memcmp(r + k_central_fixed, e.name.data(), e.name.size()) != 0)
		return kErrZipRead;
	// minizip passes over the comment unread: one that runs past the end
	// goes unseen on the last record.
	if (ar.jumped_to + room.size() + info.size_file_extra + info.size_file_comment > ar.size)
		return kErrZipRead;
	offset = get_le(r + 42, 4);
	return 0;
}

// The current entry's information and name, the values its Zip64 field
// holds taken, and where its local header lies.
int read_entry_info(unzFile zf, const archive_reader& ar, entry_info& e)
{
	char buf[256];
	thread_local std::unique_ptr<unsigned char[]> extra(new unsigned char[0x10000]);
	int err = unzGetCurrentFileInfo64(zf, &e.info, buf, sizeof(buf), extra.get(), 0x10000, nullptr, 0);
	if (err != UNZ_OK)
		return walk_result(ar, err);
	// Names of 256 bytes or more, and names with a NUL inside, are refused.
	if (e.info.size_filename >= sizeof(buf) || strlen(buf) != e.info.size_filename)
		return kErrZipRead;
	e.name = buf;
	record_values v = {e.info.uncompressed_size, e.info.compressed_size, 0, e.info.disk_num_start};
	if ((err = read_central_record(ar, e, v.offset)))
		return err;
	if (!read_zip64_field(extra.get(), std::min<size_t>(e.info.size_file_extra, 0x10000), v))
		return kErrZipRead;
	e.info.uncompressed_size = v.usize;
	e.info.compressed_size = v.csize;
	e.info.disk_num_start = (uLong)v.disk;
	// Offsets count from where minizip found the archive to start
	// (self-extracting ones have bytes before it): where it read this
	// record, less the record's own offset.
	uint64_t start = ar.jumped_to - unzGetOffset64(zf);
	e.local_at = start + v.offset;
	return 0;
}

// Where the entry's data begin, read from its local header: the header must
// name the same entry, mark no encryption, and agree with the central
// record on the method and, unless the sizes follow the data (flag bit 3),
// on the checksum and both sizes (a size left all ones without a Zip64
// field is not compared); the data must lie inside the archive.
int locate_data(const archive_reader& ar, const entry_info& e, uint64_t& data_at)
{
	const unz_file_info64& info = e.info;
	unsigned char fixed[k_local_fixed];
	const unsigned char* h = (const unsigned char*)ar.bytes_at((char*)fixed, k_local_fixed, e.local_at);
	if (!h || memcmp(h, "PK\3\4", 4) != 0)
		return kErrZipRead;
	uint64_t flag = get_le(h + 6, 2), name_len = get_le(h + 26, 2), extra_len = get_le(h + 28, 2);
	record_values v = {get_le(h + 22, 4), get_le(h + 18, 4), 0, 0};
	bool sizes_after = (flag & 8) != 0;
	if (marks_encryption(flag) || get_le(h + 8, 2) != info.compression_method ||
	    (!sizes_after && get_le(h + 14, 4) != info.crc) || name_len != e.name.size())
		return kErrZipRead;
	thread_local std::string room;
	room.resize(name_len + extra_len);
	const unsigned char* rest = (const unsigned char*)ar.bytes_at(&room[0], room.size(), e.local_at + k_local_fixed);
	if (!rest || memcmp(rest, e.name.data(), name_len) != 0 ||
	    !read_zip64_field(rest + name_len, extra_len, v, true))
		return kErrZipRead;
	if (!sizes_after && ((v.usize != k_all32 && v.usize != info.uncompressed_size) ||
	                     (v.csize != k_all32 && v.csize != info.compressed_size)))
		return kErrZipRead;
	data_at = e.local_at + k_local_fixed + room.size();
	if (data_at > ar.size || info.compressed_size > ar.size - data_at)
		return kErrZipRead;
	return 0;
}

// ---------------------------------------------------------------- entry data

// Room reused from entry to entry: never zero-filled, grown on demand, on
// huge pages so that the first entry does not pay a fault per small page.
struct reusable_buffer {
	char* p = nullptr;
	size_t size = 0;
	~reusable_buffer() { nedbigfree(p, size); }
	char* get(size_t n)
	{
		if (n > size || !p) {
			nedbigfree(p, size);
			p = (char*)nedbigalloc(n, &size);
		}
		return p;
	}
};

// A stored entry's declared bytes in pieces, the checksum kept as they go.
template <class Use>
int stored_pieces(const archive_reader& ar, const unz_file_info64& info, uint64_t at, reusable_buffer& in, Use use)
{
	char* room = ar.mem ? nullptr : in.get(k_chunk); // none for an archive in memory
	if (!room && !ar.mem)
		return ENOMEM;
	if (info.uncompressed_size > info.compressed_size)
		return kErrZipRead;
	uint32_t crc = 0;
	for (uint64_t left = info.uncompressed_size; left > 0;) {
		size_t n = (size_t)std::min<uint64_t>(left, k_chunk);
		const char* p = ar.bytes_at(room, n, at);
		if (!p)
			return kErrZipRead;
		crc = (uint32_t)libdeflate_crc32(crc, p, n);
		if (int err = use(p, n))
			return err;
		at += n;
		left -= n;
	}
	return crc == info.crc ? 0 : UNZ_CRCERROR;
}

// A small deflated entry: the raw deflate stream in one read, then one call.
template <class Use>
int inflate_whole(const archive_reader& ar, const unz_file_info64& info, uint64_t at, reusable_buffer& in,
                  reusable_buffer& out, Use use)
{
	size_t csize = (size_t)info.compressed_size, usize = (size_t)info.uncompressed_size;
	char* src = ar.mem ? nullptr : in.get(csize); // none for an archive in memory
	char* dst = out.get(usize);
	const char* packed = nullptr;
	if (!dst || (!src && !ar.mem))
		return ENOMEM;
	if (!(packed = ar.bytes_at(src, csize, at)))
		return kErrZipRead;
	thread_local std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> d(
	    libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
	size_t actual = 0;
	if (!d)
		return ENOMEM;
	if (libdeflate_deflate_decompress(d.get(), packed, csize, dst, usize, &actual) != LIBDEFLATE_SUCCESS ||
	    actual != usize)
		return kErrZipRead;
	if (libdeflate_crc32(0, dst, usize) != info.crc)
		return UNZ_CRCERROR;
	return use(dst, usize);
}

// A large deflated entry: packed bytes read in pieces, inflated by ISA-L into
// one reused piece at a time, the checksum kept as it goes. Codes as the
// whole-entry path: bad or overlong data gives kErrZipRead, a checksum
// mismatch minizip's UNZ_CRCERROR.
template <class Use>
int inflate_pieces(const archive_reader& ar, const unz_file_info64& info, uint64_t at, reusable_buffer& in,
                   reusable_buffer& out, Use use)
{
	thread_local std::unique_ptr<inflate_state> st(new (std::nothrow) inflate_state);
	char* src = ar.mem ? nullptr : in.get(k_chunk); // none for an archive in memory
	char* dst = out.get(k_chunk);
	if (!st || !dst || (!src && !ar.mem))
		return ENOMEM;
	isal_inflate_init(st.get());
	st->crc_flag = ISAL_GZIP_NO_HDR; // the zip CRC-32 of what comes out
	uint64_t packed_left = info.compressed_size, unpacked_left = info.uncompressed_size;
	int err = 0;
	while (!err && st->block_state != ISAL_BLOCK_FINISH) {
		if (st->avail_in == 0) {
			size_t n = (size_t)std::min<uint64_t>(packed_left, k_chunk);
			const char* packed = n ? ar.bytes_at(src, n, at) : nullptr;
			if (!packed)
				return kErrZipRead; // the data end before the stream does
			at += n;
			packed_left -= n;
			st->next_in = (uint8_t*)const_cast<char*>(packed); // only read
			st->avail_in = (uint32_t)n;
		}
		st->next_out = (uint8_t*)dst;
		st->avail_out = k_chunk;
		uint32_t had = st->avail_in;
		if (isal_inflate(st.get()) != ISAL_DECOMP_OK)
			return kErrZipRead;
		size_t got = k_chunk - st->avail_out;
		if (got == 0 && st->avail_in == had && st->block_state != ISAL_BLOCK_FINISH)
			return kErrZipRead; // no headway: never spin
		if (got > unpacked_left)
			return kErrZipRead; // more than the entry claims
		unpacked_left -= got;
		if (got)
			err = use(dst, got);
	}
	if (err)
		return err;
	if (unpacked_left != 0)
		return kErrZipRead;
	return st->crc == info.crc ? 0 : UNZ_CRCERROR;
}

// Hands the entry's data to use in pieces (use returns 0 or a code). The
// result is 0 or a code; a checksum mismatch gives minizip's code.
template <class Use>
int for_entry_data(const archive_reader& ar, const entry_info& e, Use use)
{
	const unz_file_info64& info = e.info;
	thread_local reusable_buffer in, out;
	uint64_t at = 0;
	if (int err = locate_data(ar, e, at))
		return err;
	if (info.compression_method == 0)
		return stored_pieces(ar, info, at, in, use);
	if (info.compression_method != Z_DEFLATED)
		return kErrZipRead;
	if (info.uncompressed_size <= k_whole_max && info.compressed_size <= k_packed_max)
		return inflate_whole(ar, info, at, in, out, use);
	return inflate_pieces(ar, info, at, in, out, use);
}

// A deflated entry read whole into data, as minizip reads one: inflated up
// to its declared size and no further, whatever the data hold, then its
// checksum compared. The buffer grows with what really arrives.
int inflate_declared(const archive_reader& ar, const unz_file_info64& info, uint64_t at, std::string& data)
{
	thread_local reusable_buffer in;
	char* room = ar.mem ? nullptr : in.get(k_chunk); // none for an archive in memory
	z_stream z;
	memset(&z, 0, sizeof(z));
	if ((!room && !ar.mem) || inflateInit2(&z, -MAX_WBITS) != Z_OK)
		return ENOMEM;
	struct ender {
		z_stream* z;
		~ender() { inflateEnd(z); } // also when the buffer cannot grow
	} end{&z};
	uint64_t packed_left = info.compressed_size;
	int err = 0;
	while (!err && data.size() < info.uncompressed_size) {
		if (z.avail_in == 0) {
			size_t n = (size_t)std::min<uint64_t>(packed_left, k_chunk);
			const char* packed = n ? ar.bytes_at(room, n, at) : nullptr;
			if (!packed) {
				err = kErrZipRead; // the data end before the entry does
				break;
			}
			at += n;
			packed_left -= n;
			z.next_in = (Bytef*)const_cast<char*>(packed); // only read
			z.avail_in = (uInt)n;
		}
		size_t done = data.size();
		unsigned want = (unsigned)std::min<uint64_t>(info.uncompressed_size - done, k_chunk);
		data.resize(done + want);
		z.next_out = (Bytef*)&data[done];
		z.avail_out = want;
		uInt had = z.avail_in;
		int r = inflate(&z, Z_NO_FLUSH);
		data.resize(done + want - z.avail_out);
		if ((r != Z_OK && r != Z_STREAM_END) || (r == Z_STREAM_END && data.size() < info.uncompressed_size) ||
		    (data.size() == done && z.avail_in == had))
			err = kErrZipRead; // bad data, ended early, or no headway
	}
	if (!err && libdeflate_crc32(0, data.data(), data.size()) != info.crc)
		err = UNZ_CRCERROR;
	return err;
}

// Reads the whole entry into data. An entry declaring more than most bytes
// is not read (kErrZipRead), and no more than the declared size is ever
// inflated.
int read_entry(const archive_reader& ar, const entry_info& e, std::string& data, uint64_t most = UINT64_MAX)
{
	const unz_file_info64& info = e.info;
	if (info.uncompressed_size > most)
		return kErrZipRead;
	data.clear();
	try {
		if (info.compression_method == Z_DEFLATED) {
			uint64_t at = 0;
			int err = locate_data(ar, e, at);
			return err ? err : inflate_declared(ar, info, at, data);
		}
		return for_entry_data(ar, e, [&](const char* p, size_t n) {
			data.append(p, n);
			return 0;
		});
	} catch (const std::bad_alloc&) {
		return ENOMEM;
	} catch (const std::length_error&) {
		return ENOMEM;
	}
}

std::string err_place()
{
	return std::string(" file = ") + sErrFile + " line = " + std::to_string(sErrLine) + ".";
}

// ---------------------------------------------------------------- AppleDouble

std::string apple_double_make(const unsigned char finder[16], const std::string& fork)
{
	std::string ad(k_ad_header, '\0');
	unsigned char* p = reinterpret_cast<unsigned char*>(&ad[0]);
	memcpy(p, k_ad_block, k_ad_fixed);
	put_be32(p + k_ad_fixed, (uint32_t)fork.size());
	memcpy(p + 50, finder, 16); // kept big-endian already; extended part stays zero
	ad += fork;
	return ad;
}

struct apple_double_parts {
	const unsigned char* finder = nullptr; // 32 bytes when set
	const char*          fork = nullptr;
	size_t               fork_len = 0;
};

// Checks the header and every descriptor against the data's size.
int apple_double_parse(const std::string& ad, apple_double_parts& out)
{
	const unsigned char* p = reinterpret_cast<const unsigned char*>(ad.data());
	if (ad.size() < 26 || memcmp(p, k_ad_block, 24) != 0)
		return kErrBadForkHeader;
	int count = (int16_t)((p[24] << 8) | p[25]);
	for (int i = 0; i < count; ++i) {
		size_t d = 26 + 12 * (size_t)i;
		if (d + 12 > ad.size())
			return kErrBadForkHeader;
		uint32_t id = get_be32(p + d), off = get_be32(p + d + 4), len = get_be32(p + d + 8);
		if ((uint64_t)off + len > ad.size())
			return kErrBadForkHeader;
		if (id == 9 && len == 32)
			out.finder = p + off;
		else if (id == 2) {
			out.fork = ad.data() + off;
			out.fork_len = len;
		}
	}
	return 0;
}

// ---------------------------------------------------------------- packing

void fill_zip_date(zip_fileinfo& zi, time_t t)
{
	struct tm lt;
	if (!localtime_r(&t, &lt))
		return;
	zi.tmz_date.tm_sec = (uInt)lt.tm_sec;
	zi.tmz_date.tm_min = (uInt)lt.tm_min;
	zi.tmz_date.tm_hour = (uInt)lt.tm_hour;
	zi.tmz_date.tm_mday = (uInt)lt.tm_mday;
	zi.tmz_date.tm_mon = (uInt)lt.tm_mon;
	zi.tmz_date.tm_year = (uInt)lt.tm_year + 1900;
}

// minizip answers only ZIP_ERRNO when the archive's file fails; the reason
// is kept here, per thread (the builder packs on several), so that a full
// disk is named.
thread_local int t_pack_errno = 0;

void note_pack_errno()
{
	if (!t_pack_errno)
		t_pack_errno = errno ? errno : EIO;
}

// An archive being packed. minizip writes its headers a few bytes at a time,
// asks where it is and goes back to fill in the sizes: all of that happens
// in memory, and the bytes go to the file in large writes (one for a small
// archive). A write before what is held (the local header of an entry whose
// data went out already) goes straight to its place.
struct pack_sink {
	static constexpr size_t k_hold = 1u << 20;
	int fd = -1;
	uint64_t fd_pos = 0;  // the descriptor's offset
	uint64_t base = 0;    // the file offset of held[0]
	uint64_t pos = 0, end = 0;
	std::string held;
	uint64_t* bytes_out = nullptr; // the archive's size, once closed whole
};

// Where create_archive's archive goes: its size once closed whole, and
// whether the file must be new (made here, never what stood there).
struct archive_target {
	uint64_t* bytes = nullptr;
	bool fresh = false;
	int dir = -1;     // when open, the archive is made by its name in it
	std::string name; // that name
	bool made = false; // set once the file is there
	bool whole = false; // a file's bytes read whole and deflated by libdeflate
};

// n bytes at file offset at: 0, or errno set and -1.
int sink_put(pack_sink& k, uint64_t at, const char* p, size_t n)
{
	if (k.fd_pos != at && zfs.lseek(k.fd, (off_t)at, SEEK_SET) < 0)
		return -1;
	k.fd_pos = at;
	int err = zfs_write_all(k.fd, p, n);
	if (err) {
		errno = err;
		return -1;
	}
	k.fd_pos += n;
	return 0;
}

int sink_flush(pack_sink& k)
{
	if (k.held.empty())
		return 0;
	if (sink_put(k, k.base, k.held.data(), k.held.size()) != 0)
		return -1;
	k.base += k.held.size();
	k.held.clear();
	return 0;
}

voidpf ZCALLBACK sink_open(voidpf target, const void* name, int)
{
	archive_target& t = *static_cast<archive_target*>(target);
	int flags = O_WRONLY | O_CREAT | (t.fresh ? O_EXCL : O_TRUNC) | O_CLOEXEC;
	int fd = t.dir >= 0 ? zfs.openat(t.dir, t.name.c_str(), flags, 0666)
	                    : zfs.open(static_cast<const char*>(name), flags, 0666);
	if (fd < 0)
		return nullptr;
	t.made = true;
	pack_sink* k = new pack_sink;
	k->held.reserve(4096); // a small file's whole archive, without growing it piece by piece
	k->fd = fd;
	k->bytes_out = t.bytes;
	return k;
}

uLong ZCALLBACK sink_read(voidpf, voidpf, void*, uLong)
{
	return 0; // packing never reads back
}

uLong ZCALLBACK sink_write(voidpf, voidpf f, const void* p, uLong n)
{
	pack_sink& k = *static_cast<pack_sink*>(f);
	const char* at = static_cast<const char*>(p);
	size_t left = (size_t)n;
	if (k.pos < k.base) { // before what is held: written in place
		size_t before = (size_t)std::min<uint64_t>(left, k.base - k.pos);
		if (sink_put(k, k.pos, at, before) != 0) {
			note_pack_errno();
			return 0;
		}
		k.pos += before, at += before, left -= before;
	}
	if (left > 0) {
		size_t off = (size_t)(k.pos - k.base);
		if (k.held.size() < off + left)
			k.held.resize(off + left);
		memcpy(&k.held[off], at, left);
		k.pos += left;
	}
	k.end = std::max(k.end, k.pos);
	if (k.held.size() >= pack_sink::k_hold && sink_flush(k) != 0) {
		note_pack_errno();
		return 0;
	}
	return n;
}

ZPOS64_T ZCALLBACK sink_tell(voidpf, voidpf f)
{
	return static_cast<pack_sink*>(f)->pos;
}

long ZCALLBACK sink_seek(voidpf, voidpf f, ZPOS64_T at, int origin)
{
	pack_sink& k = *static_cast<pack_sink*>(f);
	uint64_t from = origin == ZLIB_FILEFUNC_SEEK_CUR ? k.pos : origin == ZLIB_FILEFUNC_SEEK_END ? k.end : 0;
	k.pos = from + at;
	return 0;
}

int ZCALLBACK sink_close(voidpf, voidpf f)
{
	std::unique_ptr<pack_sink> k(static_cast<pack_sink*>(f));
	int r = sink_flush(*k);
	int err = errno;
	if (zfs.close(k->fd) != 0 && r == 0)
		r = -1, err = errno;
	if (r != 0) {
		errno = err;
		note_pack_errno();
		return r;
	}
	if (k->bytes_out)
		*k->bytes_out = k->end;
	return 0;
}

int ZCALLBACK sink_error(voidpf, voidpf)
{
	return 0; // each failed call says so itself
}

// A new archive at path; target.bytes, when given, receives its size once it
// is closed whole. Only the open reads target: it must last that long.
zipFile create_archive(const std::string& path, archive_target& target)
{
	t_pack_errno = 0;
	zlib_filefunc64_def io = {sink_open, sink_read, sink_write, sink_tell, sink_seek,
	                          sink_close, sink_error, &target};
	return zipOpen2_64(path.c_str(), APPEND_STATUS_CREATE, nullptr, &io);
}

// The result of packing: a failed file gives its reason.
int pack_result(int err)
{
	return err == ZIP_ERRNO && t_pack_errno ? t_pack_errno : err;
}

// Whether a name is UTF-8 with at least one character beyond ASCII: lead
// bytes C2 to F4, and a second byte that rules out overlong forms,
// surrogates and code points above U+10FFFF.
bool is_utf8_beyond_ascii(const std::string& name)
{
	bool beyond = false;
	for (size_t i = 0; i < name.size(); ++i) {
		unsigned char c = (unsigned char)name[i];
		if (c < 0x80)
			continue;
		size_t more = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : 0;
		if (more == 0 || name.size() - i <= more)
			return false;
		unsigned char second = (unsigned char)name[i + 1];
		if (second < (c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80) ||
		    second > (c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF))
			return false;
		for (size_t k = 2; k <= more; ++k)
			if (((unsigned char)name[i + k] & 0xC0) != 0x80)
				return false;
		i += more;
		beyond = true;
	}
	return beyond;
}

// A small entry's zlib stream is sized to it (window and hash of a few
// hundred bytes, not 256 kB cleared for each): a release's many small
// files spent more time setting streams up than packing. The window still
// reaches the whole entry and a block still holds it, so it packs as well.
void stream_sizes(uint64_t bytes, int& window_bits, int& mem_level)
{
	window_bits = 9;
	while (window_bits < MAX_WBITS && (uint64_t(1) << window_bits) - 262 < bytes) // 262: zlib's lookahead
		++window_bits;
	mem_level = 1;
	while (mem_level < DEF_MEM_LEVEL && (uint64_t(1) << (mem_level + 6)) <= bytes)
		++mem_level;
}


// An entry of 4 GB or more (bytes) gets Zip64 fields in its local header
// too, which minizip can fill in only when asked up front. A UTF-8 name
// beyond ASCII carries the UTF-8 flag (bit 11), or other tools show it in
// their old code page; the installer reads names as bytes either way.
// raw: what is written is deflated already; its size and CRC come at the close.
int open_entry(zipFile zf, const std::string& name, const zip_fileinfo& zi, int method,
               unsigned long made_by, uint64_t bytes = 0, bool raw = false)
{
	int level = method ? Z_DEFAULT_COMPRESSION : 0;
	int window_bits = MAX_WBITS, mem_level = DEF_MEM_LEVEL;
	if (bytes > 0)
		stream_sizes(bytes, window_bits, mem_level);
	// Entries without a date (links, forks, a file whose status cannot be
	// read) still need a valid DOS date: zero fields would make day 0, which
	// 7-Zip calls a header error and bsdtar turns into 1979. The earliest
	// DOS date stands for none.
	zip_fileinfo dated = zi;
	if (dated.tmz_date.tm_mday == 0) {
		memset(&dated.tmz_date, 0, sizeof(dated.tmz_date));
		dated.tmz_date.tm_mday = 1;
		dated.tmz_date.tm_year = 1980;
	}
	return zipOpenNewFileInZip4_64(zf, name.c_str(), &dated, nullptr, 0, nullptr, 0, nullptr, method,
	                               level, raw ? 1 : 0, -window_bits, mem_level, Z_DEFAULT_STRATEGY, nullptr,
	                               0, made_by, is_utf8_beyond_ascii(name) ? 0x800 : 0,
	                               bytes >= 0xFFFFFFFFu ? 1 : 0);
}

int write_entry(zipFile zf, const char* p, size_t n)
{
	while (n > 0) {
		if (file_work_stopped())
			return kErrStopped;
		unsigned part = (unsigned)std::min<size_t>(n, k_chunk);
		int err = zipWriteInFileInZip(zf, p, part);
		if (err != ZIP_OK)
			return err;
		p += part;
		n -= part;
	}
	return 0;
}

// An entry of n bytes at data, deflated at once by libdeflate, whose
// compressor stays for the thread's next one.
int write_whole_entry(zipFile zf, const std::string& name, const zip_fileinfo& zi, const char* data, size_t n)
{
	thread_local std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> c(
	    libdeflate_alloc_compressor(6), libdeflate_free_compressor);
	if (!c)
		return Z_MEM_ERROR;
	std::vector<char> packed(libdeflate_deflate_compress_bound(c.get(), n));
	size_t size = libdeflate_deflate_compress(c.get(), data, n, packed.data(), packed.size());
	if (size == 0) // never within the bound
		return Z_BUF_ERROR;
	int err = open_entry(zf, name, zi, Z_DEFLATED, k_unix_made_by, n, true);
	if (err)
		return err;
	err = write_entry(zf, packed.data(), size);
	int closed = zipCloseFileInZipRaw64(zf, n, (uLong)libdeflate_crc32(0, data, n));
	return err ? err : closed;
}

// The fork entry of a packed file (fd, path naming it for the log), when
// the file has a fork: 0 or a code.
int pack_fork(zipFile zf, int fd, const std::string& path, const std::string& name)
{
	std::string fork;
	int err = XATTR_read_fork(fd, fork);
	if (err == ENODATA)
		return 0;
	if (err) {
		if (XATTR_is_refusal(err))
			log_xattr_refusal(path, err);
		return 0; // an unreadable fork is no fork
	}
	if (fork.size() >= 0x80000000u)
		return kErrForkTooBig;
	if (fork.empty())
		return 0;
	unsigned char info[XATTR_finder_info_size];
	XATTR_read_finder_info(fd, info); // none: zeros
	std::string ad = apple_double_make(info, fork);
	zip_fileinfo zi;
	memset(&zi, 0, sizeof(zi));
	if ((err = open_entry(zf, std::string(k_mac_folder) + "/._" + name, zi, Z_DEFLATED, 0)))
		return err;
	if ((err = write_entry(zf, ad.data(), ad.size()))) {
		zipCloseFileInZip(zf);
		return err;
	}
	return zipCloseFileInZip(zf);
}

int pack_link(archive_target& at, const std::string& dst, const std::string& name, const std::string& target,
              zip_packed& out)
{
	at.bytes = &out.archive_bytes;
	zipFile zf = create_archive(dst, at);
	if (!zf)
		return kErrZipCreate;
	zip_fileinfo zi;
	memset(&zi, 0, sizeof(zi));
	zi.external_fa = k_link_attr;
	int err = open_entry(zf, name, zi, 0, k_unix_made_by);
	if (!err) {
		err = write_entry(zf, target.data(), target.size());
		int c = zipCloseFileInZip(zf);
		if (!err)
			err = c;
	}
	int c = zipClose(zf, nullptr);
	err = pack_result(err ? err : c);
	if (!err) {
		out.link = true;
		out.file_bytes = target.size();
		out.sig = MD5_of_text(target);
	}
	return err;
}

// n bytes of fd into p, over short reads: 0, the errno of a failed read, or
// kErrPackedFileChanged for a file that ends early (cut while it is packed).
int read_fully(int fd, char* p, size_t n)
{
	while (n > 0) {
		ssize_t got = zfs.read(fd, p, n);
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
			return errno ? errno : EIO;
		if (got == 0)
			return kErrPackedFileChanged;
		p += got;
		n -= (size_t)got;
	}
	return 0;
}

// The file's bytes into the open entry and into the signature, read and
// written k_chunk at a time (the pieces write_entry gives minizip).
int write_file_data(zipFile zf, int fd, uint64_t bytes, MD5_CTX& md5)
{
	thread_local std::vector<char> buf;
	while (bytes > 0) {
		if (file_work_stopped())
			return kErrStopped;
		size_t part = (size_t)std::min<uint64_t>(bytes, k_chunk);
		if (buf.size() < part)
			buf.resize(part);
		int err = read_fully(fd, buf.data(), part);
		if (err)
			return err;
		MD5UpdateWide(&md5, (const unsigned char*)buf.data(), (uint32_t)part);
		if ((err = zipWriteInFileInZip(zf, buf.data(), (unsigned)part)) != ZIP_OK)
			return err;
		bytes -= part;
	}
	return 0;
}

// A file's bytes (fd, bytes of them) as the entry name, and into the
// signature, k_chunk at a time through zlib.
int write_streamed_file(zipFile zf, int fd, uint64_t bytes, const std::string& name, const zip_fileinfo& zi,
                        MD5_CTX& md5)
{
	int err = open_entry(zf, name, zi, Z_DEFLATED, k_unix_made_by, bytes);
	if (err)
		return err;
	err = write_file_data(zf, fd, bytes, md5);
	int closed = zipCloseFileInZip(zf);
	return err ? err : closed;
}

// The same, read whole and deflated at once.
int write_whole_file(zipFile zf, int fd, uint64_t bytes, const std::string& name, const zip_fileinfo& zi,
                     MD5_CTX& md5)
{
	if (file_work_stopped())
		return kErrStopped;
	std::vector<char> data((size_t)bytes);
	if (int err = read_fully(fd, data.data(), data.size()))
		return err;
	MD5UpdateWide(&md5, (const unsigned char*)data.data(), (uint32_t)data.size());
	return write_whole_entry(zf, name, zi, data.data(), data.size());
}

// Whether the open file still has the size and time of st: else it was
// written while it was read.
bool unchanged_since(int fd, const struct stat& st)
{
	struct stat now;
	return zfs.fstat(fd, &now) == 0 && now.st_size == st.st_size && now.st_mtim.tv_sec == st.st_mtim.tv_sec &&
	       now.st_mtim.tv_nsec == st.st_mtim.tv_nsec;
}

// A regular file, opened once (fd, closed here; st its status): its bytes
// are read once for the archive and the signature alike.
int pack_file(archive_target& at, int fd, const struct stat& st, const std::string& src, const std::string& dst,
              const std::string& name, zip_packed& out)
{
	at.bytes = &out.archive_bytes;
	zipFile zf = create_archive(dst, at);
	if (!zf) {
		zfs.close(fd);
		return kErrZipCreate;
	}
	zip_fileinfo zi;
	memset(&zi, 0, sizeof(zi));
	fill_zip_date(zi, st.st_mtime);
	zi.external_fa = (unsigned long)(st.st_mode & 0xFFFF) << 16;
	uint64_t bytes = (uint64_t)st.st_size;
	MD5_CTX md5;
	MD5Init(&md5);
	int err = at.whole && bytes <= k_whole_max ? write_whole_file(zf, fd, bytes, name, zi, md5)
	                                           : write_streamed_file(zf, fd, bytes, name, zi, md5);
	if (!err) // the fork of the file opened, without looking its path up again
		err = pack_fork(zf, fd, src, name);
	if (!err && !unchanged_since(fd, st))
		err = kErrPackedFileChanged;
	zfs.close(fd);
	int c = zipClose(zf, nullptr);
	err = pack_result(err ? err : c);
	if (!err) {
		MD5Final(&md5);
		out.file_bytes = bytes;
		out.time = st.st_mtime;
		out.sig = MD5_digest_text(md5);
	}
	return err;
}

// What is at src when it is no regular file that opens: a link is packed as
// a link, once judge (when given) has taken the very text packed; anything
// else fails with the reason of the first step that does. src_dir, when
// open, is src's folder: src is looked at there, never by its path.
int pack_other(archive_target& at, const std::string& src, const std::string& dst, const std::string& name,
               zip_packed& out, int src_dir, const zip_link_judge* judge)
{
	std::string canon = name;
	if (src_dir < 0) {
		// The folder is made canonical, the last component is kept as it is
		// so that a link is packed as a link.
		char real[PATH_MAX];
		std::string folder = folder_of(src);
		if (!zfs.realpath(folder.empty() ? "." : folder.c_str(), real))
			return errno;
		canon = std::string(real) + "/" + name;
	}
	struct stat st;
	if (zfs.fstatat(src_dir < 0 ? AT_FDCWD : src_dir, canon.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
		return errno;
	// The whole target: a link cut short would point somewhere else.
	char target[k_link_max + 1];
	ssize_t n = zfs.readlinkat(src_dir < 0 ? AT_FDCWD : src_dir, canon.c_str(), target, sizeof(target));
	if (n > (ssize_t)k_link_max)
		return ENAMETOOLONG;
	if (n < 0)
		return kErrFileOpen; // a file that cannot be read, a pipe, a device
	std::string text(target, (size_t)n);
	if (judge && !(*judge)(text))
		return EPERM;
	return pack_link(at, dst, name, text, out);
}

// ---------------------------------------------------------------- unpacking

unsigned entry_mode(const unz_file_info64& info)
{
	return (unsigned)(info.external_fa >> 16);
}

bool is_link_entry(const unz_file_info64& info)
{
	return (entry_mode(info) & 0xA000) == 0xA000;
}

bool is_mac_entry(const std::string& name)
{
	return name.compare(0, 8, k_mac_folder) == 0;
}

// The AppleDouble entry that carries name's fork.
std::string fork_entry_of(const std::string& name)
{
	return std::string(k_mac_folder) + "/._" + name;
}

// The entry whose fork the AppleDouble entry name carries, in data:
// "__MACOSX/dir/._x" gives "dir/x". False for a name whose last component
// lacks the "._" (such entries are passed over).
bool fork_data_name(const std::string& name, std::string& data)
{
	std::string rest = name.substr(std::min<size_t>(name.size(), 9));
	std::string leaf = last_component(rest);
	if (leaf.compare(0, 2, "._") != 0)
		return false;
	data = folder_of(rest) + leaf.substr(2);
	return true;
}

// A fork lands on its data entry's place, so that name must be one any
// entry could have: "__MACOSX/._.." would reach the folder's parent.
bool fork_name_is_safe(const std::string& name)
{
	std::string data;
	if (name.back() == '/' || !fork_data_name(name, data))
		return true;
	return zip_name_is_safe(data) && data.back() != '/';
}

// With an expected file only it and its fork entry are unpacked.
bool entry_wanted(const std::string& name, const zip_expect* expect)
{
	return !expect || name == expect->name || name == fork_entry_of(expect->name);
}

// Where an entry lies in the archive: its local header and packed data.
struct entry_span {
	uint64_t from, to;
};

// The entry's span: its local header (as locate_data reads it) and data.
int local_span(const archive_reader& ar, const entry_info& e, entry_span& span)
{
	uint64_t data_at = 0;
	int err = locate_data(ar, e, data_at);
	if (!err)
		span = {e.local_at, data_at + e.info.compressed_size};
	return err;
}

// No two entries share a byte of the archive: sorted by start, each ends
// before the next begins.
bool spans_apart(std::vector<entry_span>& spans)
{
	std::sort(spans.begin(), spans.end(), [](const entry_span& a, const entry_span& b) { return a.from < b.from; });
	for (size_t i = 1; i < spans.size(); ++i)
		if (spans[i].from < spans[i - 1].to)
			return false;
	return true;
}

// Stored and deflated are all we unpack: minizip hands out another
// method's packed bytes raw (bzip2, without its checksum) or fails half-way.
bool method_known(const unz_file_info64& info)
{
	return info.compression_method == 0 || info.compression_method == Z_DEFLATED;
}

// The longest AppleDouble entry read: our header and the longest fork the
// system can keep. A longer one could never be stored, so it is not read.
const uint64_t k_ad_most = k_ad_header + XATTR_value_max;

// The current AppleDouble entry is read and parsed before anything is
// written, so that a damaged one leaves the old data file as it was.
// Entries that unpacking passes over pass here too.
int check_fork_entry(const archive_reader& ar, const entry_info& e)
{
	std::string data, ad;
	if (e.name.back() == '/' || !fork_data_name(e.name, data) || e.info.uncompressed_size > k_ad_most)
		return 0;
	apple_double_parts parts;
	int err = read_entry(ar, e, ad, k_ad_most);
	if (!err)
		err = apple_double_parse(ad, parts);
	if (err)
		xer << "Unzip RF failed with error " << err << "." << err_place()
		    << " inFile=" << str_escaped(str_shown(e.name, 260)) << ".\n";
	return err;
}

// Entries other than the expected one are named in the log up to this many,
// then counted in one line however the walk ends: an archive of many would
// fill the log.
struct left_alone_log {
	static constexpr uint64_t k_named = 10;
	const zip_expect* expect;
	uint64_t count = 0;
	void add(const std::string& name)
	{
		if (++count <= k_named)
			xer << "Zip entry " << str_escaped(name) << " left alone: the archive should only hold "
			    << str_escaped(expect->name) << ".\n";
	}
	~left_alone_log()
	{
		if (count > k_named)
			xer << "Zip entries left alone: " << count << " in all, " << count - k_named
			    << " not named above; the archive should only hold " << str_escaped(expect->name) << ".\n";
	}
};

// Before anything is written: every entry to unpack must stay below root,
// be stored or deflated and not encrypted, claim no more than the archive can hold (nor, for
// the expected file, more than it may have; nor, all together, more than
// max_total), have its own local header and data, shared with no other
// entry, every link's target must stay inside root and every AppleDouble
// entry must parse; the expected entry must be there. 0 or the code of the
// first offender.
int check_archive(unzFile zf, const archive_reader& ar, const std::string& root, const std::string& out_dir,
                  const std::string* fixed_name, const zip_expect* expect, uint64_t max_total)
{
	const uint64_t archive_bytes = ar.size;
	bool found = !expect;
	uint64_t total = 0;
	left_alone_log left_alone{expect};
	std::vector<entry_span> spans;
	int err = walk_result(ar, unzGoToFirstFile(zf));
	while (err == UNZ_OK) {
		entry_info e;
		if ((err = read_entry_info(zf, ar, e)))
			return err;
		if (!entry_wanted(e.name, expect)) {
			left_alone.add(e.name);
			err = walk_result(ar, unzGoToNextFile(zf));
			continue;
		}
		const std::string& name = fixed_name ? *fixed_name : e.name;
		if (!zip_name_is_safe(e.name) || !zip_name_is_safe(name))
			return kErrZipRead;
		if (is_mac_entry(e.name) && e.name.size() > 8 && e.name[8] != '/')
			return kErrBadForkHeader;
		if (e.name == k_mac_folder)
			return kErrBadForkHeader;
		if (is_mac_entry(e.name) && !fork_name_is_safe(e.name))
			return kErrZipRead;
		if (!method_known(e.info) || marks_encryption(e.info.flag) || !entry_size_plausible(e.info, archive_bytes))
			return kErrZipRead;
		if (e.info.uncompressed_size > max_total - total)
			return kErrZipRead;
		total += e.info.uncompressed_size;
		spans.emplace_back();
		if ((err = local_span(ar, e, spans.back())))
			return err;
		bool is_file = e.name.back() != '/' && !is_mac_entry(e.name);
		if (expect && e.name == expect->name) {
			if (!is_file || (expect->max_bytes >= 0 && e.info.uncompressed_size > (uint64_t)expect->max_bytes))
				return kErrZipNotExpected;
			found = true;
		}
		if (is_file && is_link_entry(e.info)) {
			if (e.info.uncompressed_size > k_link_max)
				return kErrZipRead;
			std::string target;
			if ((err = read_entry(ar, e, target)))
				return err;
			if (!link_target_stays_in(root, out_dir + name, target))
				return kErrZipRead;
		}
		if (is_mac_entry(e.name) && (err = check_fork_entry(ar, e)))
			return err;
		err = walk_result(ar, unzGoToNextFile(zf));
	}
	if (err != UNZ_END_OF_LIST_OF_FILE)
		return err;
	if (!spans_apart(spans))
		return kErrZipRead;
	return found ? 0 : kErrZipNotExpected;
}

// The signature of data as it streams by.
struct md5_stream {
	MD5_CTX ctx;
	md5_stream() { MD5Init(&ctx); }
	void add(const char* p, size_t n)
	{
		MD5UpdateWide(&ctx, reinterpret_cast<const unsigned char*>(p), (uint32_t)n);
	}
	std::string text()
	{
		MD5Final(&ctx);
		return MD5_digest_text(ctx);
	}
};

// A regular file: written beside the target and renamed over it when whole
// (and, with want_sig, only when its data have that signature). left: the
// bytes the archive may still write; passing it is damage.
int unzip_regular(const archive_reader& ar, const std::string& path, const entry_info& e,
                  const std::string* want_sig, uint64_t& left)
{
	const unz_file_info64& info = e.info;
	md5_stream md5;
	std::string temp;
	int fd = -1;
	// Made with 0777 less the umask, what the user allows a new file, when
	// the entry carries a mode (set below); without one, 0666 of it, as
	// fopen's are.
	int err = make_beside(path, temp, [&](const std::string& t) {
		fd = zfs.open(t.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, entry_mode(info) ? 0777 : 0666);
		return fd < 0 ? errno : 0;
	});
	if (err)
		return err;
	err = for_entry_data(ar, e, [&](const char* p, size_t n) {
		if (n > left)
			return (int)kErrZipRead;
		left -= n;
		if (want_sig)
			md5.add(p, n);
		return zfs_write_all(fd, p, n);
	});
	if (!err && want_sig && md5.text() != *want_sig)
		err = kErrZipNotExpected;
	// Only an archive made on a Unix host carries a mode; it is kept within
	// what the user allows, so a mirror cannot make a file writable by others
	// (nor setuid). A file system that keeps no modes (FAT, some shares)
	// refuses a mode: logged, the file still goes in, or nothing could be
	// installed there.
	if (!err && entry_mode(info) != 0) {
		struct stat made;
		mode_t allowed = zfs.fstat(fd, &made) == 0 ? made.st_mode & 0777 : 0755;
		if (zfs.fchmod(fd, entry_mode(info) & allowed) != 0)
			xer << "Could not set the mode of " << str_escaped(path) << " (error " << errno << ").\n";
	}
	if (!err && info.external_fa != 0) {
		struct tm t;
		memset(&t, 0, sizeof(t));
		t.tm_sec = (int)info.tmu_date.tm_sec;
		t.tm_min = (int)info.tmu_date.tm_min;
		t.tm_hour = (int)info.tmu_date.tm_hour;
		t.tm_mday = (int)info.tmu_date.tm_mday;
		t.tm_mon = (int)info.tmu_date.tm_mon;
		t.tm_year = (int)info.tmu_date.tm_year - 1900;
		t.tm_isdst = -1;
		struct timeval tv[2];
		tv[0].tv_sec = tv[1].tv_sec = zip_date_to_time(t);
		tv[0].tv_usec = tv[1].tv_usec = 0;
		// The date is part of the file as packed: when it cannot be set the
		// entry fails with -1 (the cause logged) and the old copy stays.
		if (zfs.futimes(fd, tv) != 0) {
			xer << "Could not set the date of " << str_escaped(path) << " (error " << errno << ").\n";
			err = -1;
		}
	}
	if (zfs.close(fd) != 0 && !err)
		err = errno;
	if (!err && zfs.rename(temp.c_str(), path.c_str()) != 0)
		err = errno;
	if (err)
		zfs.unlink(temp.c_str());
	return err;
}

// A link: its target text was checked before extraction began, and is
// checked again against the disk as it is now; with want_sig the text must
// have that signature.
int unzip_symlink(const archive_reader& ar, const std::string& path, const std::string& root,
                  const entry_info& e, const std::string* want_sig)
{
	std::string target;
	int err = read_entry(ar, e, target);
	if (err)
		return err;
	if (!link_target_stays_in(root, path, target))
		return kErrZipRead;
	if (want_sig) {
		md5_stream md5;
		md5.add(target.data(), target.size());
		if (md5.text() != *want_sig)
			return kErrZipNotExpected;
	}
	std::string temp;
	++g_folder_changes; // the link may stand where a folder was seen
	err = make_beside(path, temp, [&](const std::string& t) {
		return zfs.symlink(target.c_str(), t.c_str()) != 0 ? errno : 0;
	});
	if (!err && zfs.rename(temp.c_str(), path.c_str()) != 0) {
		err = errno;
		zfs.unlink(temp.c_str());
	}
	if (err) {
		xer << "Zip to symlink failed with error " << err << "." << err_place()
		    << " inFile=" << str_escaped(path) << ".\n";
		return -1;
	}
	return 0;
}

// The data file lies inside root, where it really is on disk.
bool fork_target_inside(const std::string& root, const std::string& file)
{
	std::string leaf = last_component(file);
	if (leaf.empty() || leaf == "." || leaf == "..")
		return false;
	return lies_inside(resolve_on_disk(root), resolve_on_disk(folder_of(file)));
}

// path is out_dir + the entry name without "__MACOSX/"; the data file drops
// the "._" of its last component. The name was checked with the archive;
// the target is checked again against the disk as it is now.
int unzip_resource_fork(const archive_reader& ar, const std::string& root, const std::string& path, const entry_info& e)
{
	std::string leaf = last_component(path);
	if (leaf.compare(0, 2, "._") != 0)
		return 0; // not an AppleDouble name: nothing to restore
	std::string file = folder_of(path) + leaf.substr(2);
	if (!fork_target_inside(root, file)) {
		xer << "Unzip RF refused: " << str_escaped(str_shown(e.name, 260)) << " would reach outside "
		    << str_escaped(root) << ".\n";
		return kErrZipRead;
	}
	if (e.info.uncompressed_size > k_ad_most) {
		xer << "Resource fork " << str_escaped(str_shown(e.name, 260)) << " skipped: its " << e.info.uncompressed_size
		    << " bytes are more than this system keeps on a file (" << k_ad_most << ").\n";
		return 0;
	}
	std::string ad;
	int err = read_entry(ar, e, ad, k_ad_most);
	apple_double_parts parts;
	if (!err)
		err = apple_double_parse(ad, parts);
	if (err) {
		xer << "Unzip RF failed with error " << err << "." << err_place() << " inFile=" << str_escaped(path)
		    << ".\n";
		return err;
	}
	struct stat st;
	if (zfs.lstat(file.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
		return 0; // no data file (or a link, whose target is not ours to change)
	if (parts.finder) {
		unsigned char info32[XATTR_finder_info_size] = {0};
		memcpy(info32, parts.finder, 16);
		err = XATTR_write_finder_info(file, info32);
	}
	if (!err && parts.fork && parts.fork_len > 0)
		err = XATTR_write_fork(file, std::string(parts.fork, parts.fork_len));
	if (err && XATTR_is_refusal(err)) {
		log_xattr_refusal(file, err);
		err = 0;
	}
	if (err)
		xer << "Unzip RF failed with error " << err << "." << err_place() << " inFile=" << str_escaped(path)
		    << ".\n";
	return err;
}

// One entry of the archive, at target path; left as for unzip_regular.
int unzip_entry(const archive_reader& ar, const entry_info& e, const std::string& out_dir,
                const std::string& root, const std::string& path, const zip_expect* expect, uint64_t& left)
{
	const std::string* want_sig = expect && e.name == expect->name ? &expect->sig : nullptr;
	if (e.name.back() == '/') {
		if (is_mac_entry(e.name))
			return 0;
		if (path_has_link_folder(root, path))
			return kErrLinkedFolder;
		int r = make_folder(path);
		return show_make_dir_err(r) ? r : 0;
	}
	// Links and forks are read whole, never more than they declare.
	if (e.info.uncompressed_size > left)
		return kErrZipRead;
	if (is_mac_entry(e.name)) {
		left -= e.info.uncompressed_size;
		std::string data_path = case_corrected(out_dir + e.name.substr(9));
		if (path_has_link_folder(root, data_path))
			return kErrLinkedFolder;
		return unzip_resource_fork(ar, root, data_path, e);
	}
	// out_dir itself was checked before unpacking began, and entries only
	// make things below it.
	if (folder_of(path) != out_dir && path_has_link_folder(root, path))
		return kErrLinkedFolder;
	if (is_link_entry(e.info)) {
		left -= e.info.uncompressed_size;
		return unzip_symlink(ar, path, root, e, want_sig);
	}
	int err = unzip_regular(ar, path, e, want_sig, left);
	if (err)
		xer << "Zip to file failed with error " << err << "." << err_place() << " inFile=" << str_escaped(path)
		    << ".\n";
	return err;
}

// Unpacks the current entry (read into e) at its place.
int unzip_current(const archive_reader& ar, const entry_info& e, const std::string& out_dir,
                  const std::string& root, std::string* first_name, int rename,
                  const zip_expect* expect, uint64_t& left)
{
	std::string path = case_corrected(out_dir + (rename && first_name ? *first_name : e.name));
	if (first_name && first_name->empty())
		*first_name = e.name;
	int err = unzip_entry(ar, e, out_dir, root, path, expect, left);
	if (err)
		xer << "UNZIP zip_to_file failed with err=" << err << "\n";
	return err;
}

// The expected file first, then its fork: a fork never reaches the old copy
// of a file whose new copy is refused.
int unzip_expected(unzFile zf, const archive_reader& ar, const std::string& out_dir, const std::string& root,
                   std::string* first_name, int rename, const zip_expect& expect)
{
	uint64_t left = UINT64_MAX; // the expected entry has its own bound, checked with the archive
	for (const std::string& name : {expect.name, fork_entry_of(expect.name)}) {
		int err = walk_result(ar, unzGoToFirstFile(zf));
		for (; err == UNZ_OK; err = walk_result(ar, unzGoToNextFile(zf))) {
			entry_info e;
			if ((err = read_entry_info(zf, ar, e)))
				return err;
			if (e.name != name)
				continue;
			if ((err = unzip_current(ar, e, out_dir, root, first_name, rename, &expect, left)))
				return err;
			break; // one entry of each name
		}
		if (err != UNZ_OK && err != UNZ_END_OF_LIST_OF_FILE)
			return err;
	}
	return 0;
}

// max_total: the most all entries together may write.
int unzip_all(unzFile zf, const archive_reader& ar, const std::string& out_dir, const std::string& root,
              std::string* first_name, int rename, const zip_expect* expect, uint64_t max_total)
{
	int err = check_archive(zf, ar, root, out_dir, rename && first_name ? first_name : nullptr, expect, max_total);
	if (err)
		return err;
	if (expect)
		return unzip_expected(zf, ar, out_dir, root, first_name, rename, *expect);
	uint64_t left = max_total;
	err = walk_result(ar, unzGoToFirstFile(zf));
	while (err == UNZ_OK) {
		entry_info e;
		if ((err = read_entry_info(zf, ar, e))) {
			xer << "unzGetCurrentFileInfo err != UNZ_OK! err=" << err << "\n";
			break;
		}
		if ((err = unzip_current(ar, e, out_dir, root, first_name, rename, nullptr, left)))
			return err;
		err = walk_result(ar, unzGoToNextFile(zf));
	}
	return err == UNZ_END_OF_LIST_OF_FILE ? 0 : err;
}

// ---------------------------------------------------------------- real folders remembered

// The folders path_has_link_folder found to be real folders (not links),
// kept while remembering is on, so that each file of an install does not
// look at every folder above it again, with whether others may write in
// each. Safe because during an install only the installer's own steps
// change the destination, and each step that could put a link where one of
// these stands (a folder removed or renamed, a link made) moves
// g_folder_changes, which forgets them all. Links and missing folders are
// never kept: they are looked at every time. Used from the main thread only.
struct real_folder_memory {
	bool on = false;
	unsigned changes = 0; // g_folder_changes when they were seen
	std::string root;     // the root they were seen below
	std::unordered_map<std::string, bool> folders;
};
real_folder_memory g_real_folders;

// The memory as it is valid for root now: emptied when a folder may have changed.
real_folder_memory& real_folders_below(const std::string& root)
{
	real_folder_memory& m = g_real_folders;
	if (m.on && (m.changes != g_folder_changes || m.root != root)) {
		m.folders.clear();
		m.changes = g_folder_changes;
		m.root = root;
	}
	return m;
}

// Another user could change what an entry of a folder others may write
// leads to: only this user's and root's are taken there.
bool foreign_in_open_folder(const struct stat& st, bool open_folder)
{
	return open_folder && st.st_uid != geteuid() && st.st_uid != 0;
}

} // namespace

void remember_real_folders(bool on)
{
	g_real_folders.folders.clear();
	g_real_folders.root.clear();
	g_real_folders.changes = g_folder_changes;
	g_real_folders.on = on;
}

bool path_has_link_folder(const std::string& root, const std::string& path, std::string* link)
{
	real_folder_memory& known = real_folders_below(root);
	std::string folder = folder_of(path);
	std::string inside;
	struct stat st;
	// Whether others may write in the folder before the one looked at.
	bool open_folder = zfs.stat(root.c_str(), &st) == 0 && PLT_others_may_write(st);
	for (size_t p = root.size(); p < folder.size(); ++p) {
		if (folder[p] != '/')
			continue;
		std::string here = folder.substr(0, p);
		auto seen = known.on ? known.folders.find(here) : known.folders.end();
		if (seen != known.folders.end()) {
			open_folder = seen->second;
			continue;
		}
		if (zfs.lstat(here.c_str(), &st) != 0)
			continue;
		if (foreign_in_open_folder(st, open_folder)) {
			if (link)
				*link = here;
			return true;
		}
		if (!S_ISLNK(st.st_mode)) {
			open_folder = S_ISDIR(st.st_mode) && PLT_others_may_write(st);
			if (known.on && S_ISDIR(st.st_mode))
				known.folders.emplace(here, open_folder);
			continue;
		}
		if (inside.empty())
			inside = resolve_on_disk(root);
		if (lies_inside(inside, resolve_on_disk(here))) {
			open_folder = zfs.stat(here.c_str(), &st) == 0 && PLT_others_may_write(st);
			continue;
		}
		if (link)
			*link = here;
		return true;
	}
	return false;
}

bool link_text_steps_after_name(const std::string& target)
{
	return steps_after_name(target);
}

bool link_stays_inside(const std::string& root, const std::string& link_path, const std::string& target)
{
	return link_target_stays_in(root, link_path, target);
}

std::string path_resolved_on_disk(const std::string& path)
{
	return resolve_on_disk(path);
}

namespace {

bool same_local_time(const struct tm& a, const struct tm& b)
{
	return a.tm_sec == b.tm_sec && a.tm_min == b.tm_min && a.tm_hour == b.tm_hour &&
	       a.tm_mday == b.tm_mday && a.tm_mon == b.tm_mon && a.tm_year == b.tm_year;
}

// The zone's offset from UTC at moment t (seconds east).
long zone_offset_at(time_t t)
{
	struct tm lt;
	return localtime_r(&t, &lt) ? lt.tm_gmtoff : 0;
}

} // namespace

time_t zip_date_to_time(const struct tm& local)
{
	// localtime_r reads the zone once; a changed TZ is taken up here.
	thread_local std::string zone_seen = "\1";
	const char* tz = getenv("TZ");
	if (zone_seen != (tz ? tz : "")) {
		tzset();
		zone_seen = tz ? tz : "";
	}
	// The offsets a day either side cover any one change of the zone's
	// offset; the date must be the local time of exactly one of the two
	// candidates. Dates a change skips or repeats, and fields out of range,
	// go to mktime.
	struct tm u = local;
	time_t as_utc = timegm(&u);
	time_t found = (time_t)-1;
	int matches = 0;
	long before = zone_offset_at(as_utc - 86400), after = zone_offset_at(as_utc + 86400);
	for (long off : {before, after}) {
		time_t t = as_utc - off;
		struct tm back;
		if (localtime_r(&t, &back) && same_local_time(back, local) && t != found) {
			found = t;
			++matches;
		}
		if (before == after)
			break;
	}
	if (matches == 1)
		return found;
	struct tm m = local;
	m.tm_isdst = -1;
	return mktime(&m);
}

bool zip_result_is_damage(int code)
{
	// Negative codes below -1 are minizip's and zlib's verdicts on the data.
	// An archive that does not open at all (a web page, an empty or cut
	// download) is damage too: the next copy may be whole.
	return code == kErrZipOpen || code == kErrZipRead || code == kErrBadForkHeader ||
	       code == kErrZipNotExpected || code < -1;
}

zip_folders::~zip_folders()
{
	for (held* h : {&src_, &dst_})
		if (h->fd >= 0)
			zfs.close(h->fd);
	for (held& h : chain_)
		zfs.close(h.fd);
}

void zip_folders::sources_below(const std::string& root, int root_fd, folder_judge judge)
{
	src_root_ = root;
	src_root_fd_ = root_fd;
	judge_ = std::move(judge);
}

bool zip_folders::bound(const std::string& folder) const
{
	return (root_fd_ >= 0 && folder.compare(0, root_.size(), root_) == 0) ||
	       (src_root_fd_ >= 0 && folder.compare(0, src_root_.size(), src_root_) == 0);
}

int zip_folders::source(const std::string& folder)
{
	if (src_root_fd_ >= 0 && folder.compare(0, src_root_.size(), src_root_) == 0)
		return enter(folder);
	return hold(src_, folder);
}

// The folders from the sources' root down to folder, each opened in the one
// above it: those the last file's folder shares with it stay open.
int zip_folders::enter(const std::string& folder)
{
	size_t keep = 0;
	while (keep < chain_.size() && folder.compare(0, chain_[keep].path.size(), chain_[keep].path) == 0)
		++keep;
	for (; chain_.size() > keep; chain_.pop_back())
		zfs.close(chain_.back().fd);
	for (size_t at = chain_.empty() ? src_root_.size() : chain_.back().path.size(), end;
	     (end = folder.find('/', at)) != std::string::npos; at = end + 1) {
		const int above = chain_.empty() ? src_root_fd_ : chain_.back().fd;
		const std::string name = folder.substr(at, end - at), path = folder.substr(0, end + 1);
		int fd = zfs.openat(above, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
		struct stat st;
		int err = fd < 0 ? errno : zfs.fstat(fd, &st) != 0 ? errno : judge_ && !judge_(path, st) ? ESTALE : 0;
		if (err) {
			if (fd >= 0)
				zfs.close(fd);
			failed_ = {path, err, zfs.fstatat(above, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? (unsigned)st.st_mode & S_IFMT : 0u};
			errno = err;
			return -1;
		}
		chain_.push_back({path, fd});
	}
	return chain_.empty() ? src_root_fd_ : chain_.back().fd;
}

int zip_folders::hold(held& h, const std::string& folder)
{
	if (h.fd >= 0 && h.path == folder)
		return h.fd;
	if (h.fd >= 0)
		zfs.close(h.fd);
	const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
	if (folder.empty()) {
		h.fd = -1;
	} else if (bound(folder)) {
		// Without its last '/', which would follow a link standing there.
		std::string rel = folder.substr(root_.size());
		if (!rel.empty())
			rel.pop_back();
		h.fd = zfs.openat(root_fd_, rel.empty() ? "." : rel.c_str(), flags | O_NOFOLLOW, 0);
	} else {
		h.fd = zfs.open(folder.c_str(), flags, 0);
	}
	h.path = h.fd >= 0 ? folder : std::string();
	return h.fd;
}

namespace {

// src as open_for_signing opens it as written (a link is not followed),
// by its name in its folder dir when that is open. -1 with errno 0 for
// what is no regular file.
int open_source(const std::string& src, const std::string& name, int dir, struct stat& st)
{
	if (dir < 0)
		return open_for_signing(src, true, st);
	int fd = zfs.openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0);
	if (fd >= 0 && (zfs.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
		zfs.close(fd);
		errno = 0;
		return -1;
	}
	return fd;
}

// Packs src into dst, opened by name in the folders held when there are
// some; a folder below their root that does not open there fails the
// packing, never looked up by its path.
int pack_to(std::string src, std::string dst, zip_packed* packed, bool fresh, zip_folders* folders,
            const zip_link_judge* judge, bool whole = false)
{
	src = app_path + src;
	dst = app_path + dst;
	std::string name = last_component(src);
	zip_packed facts;
	archive_target at;
	at.fresh = fresh;
	at.whole = whole;
	int src_dir = -1, err = 0;
	if (folders) {
		if ((at.dir = folders->archive(folder_of(dst))) >= 0)
			at.name = last_component(dst);
		else if (folders->bound(folder_of(dst)))
			err = kErrZipCreate;
		if ((src_dir = folders->source(folder_of(src))) < 0 && folders->bound(folder_of(src)))
			err = errno ? errno : ENOENT;
	}
	if (!err) {
		struct stat st;
		int fd = open_source(src, name, src_dir, st); // a link there is packed as a link
		err = fd >= 0 ? pack_file(at, fd, st, src, dst, name, facts)
		              : pack_other(at, src, dst, name, facts, src_dir, judge);
	}
	if (err && err != kErrStopped) // a stop asked for is no failure
		xer << "file_to_zip failed with error " << err << ".\nfile = " << sErrFile
		    << " line = " << sErrLine << "\n";
	if (err && fresh && at.made) // this call's own file, never one that stood there
		at.dir >= 0 ? zfs.unlinkat(at.dir, at.name.c_str(), 0) : zfs.unlink(dst.c_str());
	if (!err && packed)
		*packed = std::move(facts);
	return err;
}

} // namespace

int file_to_zip(std::string src, std::string dst, zip_packed* packed)
{
	return pack_to(std::move(src), std::move(dst), packed, false, nullptr, nullptr);
}

int file_to_new_zip(const std::string& src, const std::string& dst, zip_packed* packed, zip_folders* folders,
                    const zip_link_judge* judge)
{
	return pack_to(src, dst, packed, true, folders, judge);
}

int text_to_new_zip(const std::string& src, const std::string& dst, zip_folders* folders)
{
	return pack_to(src, dst, nullptr, true, folders, nullptr, true);
}

namespace {

int unpack_archive(std::string zip, std::string out_dir, std::string* first_name, int rename,
                   const std::string& root, const zip_expect* expect, const std::string_view* data,
                   uint64_t max_total)
{
	zip = app_path + zip;
	out_dir = case_corrected(app_path + out_dir);
	std::string jail = case_corrected(root.empty() ? out_dir : app_path + root);
	int err = 0;
	unzFile zf = nullptr;
	archive_reader ar;
	if (out_dir.compare(0, jail.size(), jail) != 0)
		err = kErrZipRead; // the target folder itself lies outside
	else if (path_has_link_folder(jail, out_dir))
		err = kErrLinkedFolder;
	else if (!(zf = open_archive(ar, zip, data))) {
		xer << "OK I am about to report that I could not open a zip file for extraction!\n"
		    << "That incoming file is " << str_escaped(zip) << "\n"
		    << "In c-form, it is " << str_escaped(zip) << "\n"
		    << "The size is " << zip.size() << "\n";
		err = kErrZipOpen;
	} else {
		err = unzip_all(zf, ar, out_dir, jail, first_name, rename, expect, max_total);
		unzClose(zf);
	}
	if (err)
		xer << "Zip to file failed with error err = " << err << "." << err_place()
		    << " zip_file=" << str_escaped(zip) << ", out_directory=" << str_escaped(out_dir) << ".\n";
	return err;
}

} // namespace

int zip_to_file(std::string zip, std::string out_dir, std::string* first_name, int rename,
                const std::string& root, const zip_expect* expect, const std::string_view* data)
{
	return unpack_archive(std::move(zip), std::move(out_dir), first_name, rename, root, expect, data, UINT64_MAX);
}

int zip_to_file_bounded(const std::string& zip, const std::string& out_dir, uint64_t max_bytes)
{
	return unpack_archive(zip, out_dir, nullptr, 0, std::string(), nullptr, nullptr, max_bytes);
}
