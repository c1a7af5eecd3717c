// Small file and shell helpers for tests that look at what landed on disk.
#include "support/file_checks.h"

#include "UTL/UTL_md5.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <cstdio>

std::string path_at(int dir, const char* name)
{
	if (dir == AT_FDCWD)
		return name;
	char folder[PATH_MAX];
	// readlink adds no terminating null, so the string is cut by the returned length; a failed
	// call leaves just "/" and the name.
	ssize_t n = readlink(("/proc/self/fd/" + std::to_string(dir)).c_str(), folder, sizeof folder);
	return std::string(folder, n > 0 ? (size_t)n : 0) + "/" + name;
}

bool entry_exists(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0;
}

int run_sh(const std::string& cmd, std::string* out)
{
	FILE* p = popen(cmd.c_str(), "r");
	if (!p)
		return -1;
	std::string text;
	char buf[4096];
	size_t n;
	// Reading to the end before pclose keeps the command from blocking on a full pipe.
	while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
		text.append(buf, n);
	int st = pclose(p);
	if (out)
		*out = text;
	return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string sh_quote(const std::string& text)
{
	std::string q = "'";
	// Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
	// one and opens it again: it's becomes 'it'\''s'.
	for (char c : text)
		q += c == '\'' ? std::string("'\\''") : std::string(1, c);
	return q + "'";
}

bool make_deep_folders(const std::string& dir, int levels, const char* name, const std::string& text)
{
	int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	for (int i = 0; i < levels && fd >= 0; ++i) {
		// The result is not looked at: a folder that exists already will do, and a real failure
		// shows in the openat below, which ends the loop with fd at -1.
		mkdirat(fd, "dddddddd", 0755);
		int next = openat(fd, "dddddddd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		close(fd);
		fd = next;
	}
	if (fd < 0)
		return false;
	int f = openat(fd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	bool ok = f >= 0 && write(f, text.data(), text.size()) == (ssize_t)text.size();
	if (f >= 0)
		close(f);
	close(fd);
	return ok;
}

std::string tree_of(const std::string& dir)
{
	std::string out;
	// LC_ALL=C sorts by byte value, so the order is the same under every locale.
	run_sh("cd " + sh_quote(dir) + " && find . -mindepth 1 | LC_ALL=C sort", &out);
	return out;
}

std::string md5_of_text(const std::string& data)
{
	MD5_CTX c;
	MD5Init(&c);
	MD5UpdateWide(&c, reinterpret_cast<const unsigned char*>(data.data()), (uint32_t)data.size());
	MD5Final(&c);
	return MD5_digest_text(c);
}

void copy_program(const std::string& from, const std::string& to, std::error_code& ec)
{
	// A missing target is no error here and leaves ec clear.
	std::filesystem::remove(to, ec);
	if (!ec)
		std::filesystem::copy_file(from, to, ec);
}
