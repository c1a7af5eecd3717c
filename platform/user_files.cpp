// Small files of the user's, reached by name in their folder's handle (see
// user_files.h).
#include "platform/user_files.h"
#include "platform/folders.h"
#include "platform/fs.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Others than this user may put names there, or rename or remove them: a
// group of the user's own alone is the user's.
bool others_may_put_names(const struct stat& st)
{
	return (st.st_uid != geteuid() && st.st_uid != 0) || PLT_others_may_write(st);
}

std::string folder_of(const std::string& path)
{
	size_t k = path.rfind('/');
	return k == std::string::npos ? std::string(".") : k == 0 ? std::string("/") : path.substr(0, k);
}

// Six letters nobody can foretell.
std::string unforeseen()
{
	static const char letters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
	unsigned char r[6] = {};
	if (getrandom(r, sizeof r, 0) != (ssize_t)sizeof r)
		return "";
	std::string s;
	for (unsigned char c : r)
		s += letters[c % (sizeof letters - 1)];
	return s;
}

int make_new(int dir, const std::string& name)
{
	// Not blocking: were O_EXCL ever passed over, a FIFO must not hold us.
	int fd = zfs.openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC,
	                    0600);
	if (fd < 0)
		return -1;
	int flags = fcntl(fd, F_GETFL);
	if (flags >= 0)
		fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
	return fd;
}

} // namespace

const char* PLT_file_unfit(const struct stat& st)
{
	if (S_ISLNK(st.st_mode))
		return "is a link";
	if (!S_ISREG(st.st_mode))
		return "is not a plain file";
	if (st.st_uid != geteuid())
		return "is another user's file";
	if (st.st_nlink != 1)
		return "has other names (hard links)";
	return nullptr;
}

int PLT_open_files_folder(const std::string& path, bool* shared)
{
	int dir = zfs.open(folder_of(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
	struct stat st;
	if (dir >= 0 && zfs.fstat(dir, &st) != 0) {
		int err = errno;
		zfs.close(dir);
		errno = err;
		return -1;
	}
	if (dir >= 0)
		*shared = others_may_put_names(st);
	return dir;
}

std::string PLT_user_file_unfit(int dir, const char* name, bool shared)
{
	struct stat st;
	if (!shared || zfs.fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
		return "";
	const char* why = PLT_file_unfit(st);
	return why ? std::string("it ") + why : std::string();
}

int PLT_open_user_file(int dir, const char* name, bool shared)
{
	int fd = zfs.openat(dir, name, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (shared ? O_NOFOLLOW : 0), 0);
	if (fd < 0)
		return -1;
	struct stat st;
	if (zfs.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (shared && PLT_file_unfit(st))) {
		zfs.close(fd);
		errno = EPERM;
		return -1;
	}
	return fd;
}

int PLT_make_user_file(int dir, const std::string& name, bool shared, std::string& made)
{
	made = name;
	int fd = make_new(dir, name);
	if (fd >= 0 || errno != EEXIST)
		return fd;
	// A save cut short leaves its side file: the user's own is taken again.
	struct stat st;
	if (zfs.fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
	    st.st_uid == geteuid() && zfs.unlinkat(dir, name.c_str(), 0) == 0) {
		fd = make_new(dir, name);
		if (fd >= 0 || errno != EEXIST)
			return fd;
	}
	if (!shared) {
		errno = EEXIST;
		return -1;
	}
	for (int tries = 0; tries < 100; ++tries) {
		const std::string letters = unforeseen();
		if (letters.empty())
			break;
		made = name + "-" + letters;
		fd = make_new(dir, made);
		if (fd >= 0 || errno != EEXIST)
			return fd;
	}
	made = name;
	errno = EEXIST;
	return -1;
}
