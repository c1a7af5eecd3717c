// The output file stream over the file-system table (see fs_stream.h).
#include "platform/fs_stream.h"

#include "platform/fs.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace {
const size_t k_buffer_size = 64 * 1024;
}

zfs_filebuf::zfs_filebuf() : fd_(-1), error_(0), appending_(false), written_(0)
{
	setp(nullptr, nullptr);
}

zfs_filebuf::~zfs_filebuf()
{
	close();
}

bool zfs_filebuf::open(const std::string& path, std::ios::openmode mode)
{
	if (fd_ >= 0)
		return false;
	appending_ = (mode & std::ios::app) != 0;
	int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (appending_ ? O_APPEND : O_TRUNC);
	// Mode 0666 less the umask, like fopen's.
	fd_ = zfs.open(path.c_str(), flags, 0666);
	error_ = fd_ < 0 ? errno : 0;
	written_ = 0;
	if (fd_ < 0)
		return false;
	// Made at the first open: streams never opened hold no buffer.
	buf_.resize(k_buffer_size);
	setp(buf_.data(), buf_.data() + buf_.size());
	return true;
}

bool zfs_filebuf::adopt(int fd)
{
	if (fd_ >= 0 || fd < 0)
		return false;
	fd_ = fd;
	appending_ = false;
	error_ = 0;
	written_ = 0;
	buf_.resize(k_buffer_size);
	setp(buf_.data(), buf_.data() + buf_.size());
	return true;
}

// A failure is kept in error_ and ends every later write too (what
// follows a lost piece is worthless).
bool zfs_filebuf::write_out(const char* p, size_t n)
{
	if (error_ == 0 && n > 0 && (error_ = zfs_write_all(fd_, p, n)) == 0)
		written_ += (long long)n;
	return error_ == 0;
}

bool zfs_filebuf::flush_buffer()
{
	if (fd_ < 0)
		return false;
	size_t n = (size_t)(pptr() - pbase());
	setp(buf_.data(), buf_.data() + buf_.size());
	return write_out(buf_.data(), n);
}

zfs_filebuf::int_type zfs_filebuf::overflow(int_type c)
{
	if (!flush_buffer())
		return traits_type::eof();
	if (!traits_type::eq_int_type(c, traits_type::eof())) {
		*pptr() = traits_type::to_char_type(c);
		pbump(1);
	}
	return traits_type::not_eof(c);
}

std::streamsize zfs_filebuf::xsputn(const char* s, std::streamsize n)
{
	if (fd_ < 0 || n <= 0)
		return 0;
	if (n <= epptr() - pptr()) {
		memcpy(pptr(), s, (size_t)n);
		pbump((int)n);
		return n;
	}
	// Larger than the room left: the buffer goes first, then the bytes
	// themselves, without a copy.
	if (!flush_buffer() || !write_out(s, (size_t)n))
		return 0;
	return n;
}

int zfs_filebuf::sync()
{
	return flush_buffer() ? 0 : -1;
}

zfs_filebuf::pos_type zfs_filebuf::seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode)
{
	if (fd_ < 0 || off != 0 || dir != std::ios::cur || appending_)
		return pos_type(off_type(-1));
	return pos_type(off_type(written_ + (pptr() - pbase())));
}

bool zfs_filebuf::close()
{
	if (fd_ < 0)
		return false;
	flush_buffer();
	if (zfs.close(fd_) != 0 && error_ == 0)
		error_ = errno;
	fd_ = -1;
	setp(nullptr, nullptr);
	return error_ == 0;
}

zfs_ofstream::zfs_ofstream() : std::ostream(nullptr)
{
	init(&buf_);
}

void zfs_ofstream::open(const std::string& path, std::ios::openmode mode)
{
	if (buf_.open(path, mode | std::ios::out))
		clear();
	else
		setstate(std::ios::failbit);
}

void zfs_ofstream::adopt(int fd)
{
	if (buf_.adopt(fd))
		clear();
	else
		setstate(std::ios::failbit);
}

void zfs_ofstream::close()
{
	if (!buf_.close())
		setstate(std::ios::failbit);
}
