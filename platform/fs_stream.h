// An output file stream whose bytes go through the file-system table `zfs`,
// so that a full disk, a short write or a failed close can be injected into
// the log and the data files written through it, as into any other file.
// It is used like std::ofstream: open, <<, write, flush, tellp, close.
#ifndef PLATFORM_FS_STREAM_H
#define PLATFORM_FS_STREAM_H

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

class zfs_filebuf : public std::streambuf {
public:
	zfs_filebuf();
	~zfs_filebuf() override;
	zfs_filebuf(const zfs_filebuf&) = delete;
	zfs_filebuf& operator=(const zfs_filebuf&) = delete;

	// Opens for writing: truncated, or appended to with std::ios::app.
	// False when already open or when the file cannot be opened.
	bool open(const std::string& path, std::ios::openmode mode);
	// Takes fd, open for writing on a file just emptied, as if opened here.
	// False when already open or fd is -1.
	bool adopt(int fd);
	bool is_open() const { return fd_ >= 0; }
	// Writes what is buffered and closes; false when a write or the close
	// failed, now or earlier.
	bool close();
	// The errno of the first failed open, write or close since open; 0 if none.
	int error() const { return error_; }

protected:
	int_type overflow(int_type c) override;
	std::streamsize xsputn(const char* s, std::streamsize n) override;
	int sync() override;
	// Only the position itself (offset 0 from the current one): the bytes
	// written since a truncating open.
	pos_type seekoff(off_type off, std::ios::seekdir dir, std::ios::openmode which) override;

private:
	bool write_out(const char* p, size_t n);
	bool flush_buffer();

	int fd_;
	int error_;
	bool appending_;
	long long written_;  // bytes handed to the file since open
	std::vector<char> buf_;
};

class zfs_ofstream : public std::ostream {
public:
	zfs_ofstream();
	// As std::ofstream::open: sets the fail state when it cannot open, else clears it.
	void open(const std::string& path, std::ios::openmode mode = std::ios::out);
	// As open, on a descriptor opened elsewhere (a file just emptied); -1
	// sets the fail state.
	void adopt(int fd);
	bool is_open() const { return buf_.is_open(); }
	// As std::ofstream::close: sets the fail state when the file was not
	// open or its last bytes or the close failed.
	void close();
	// The errno of the first failure since open; 0 if none.
	int error() const { return buf_.error(); }

private:
	zfs_filebuf buf_;
};

#endif
