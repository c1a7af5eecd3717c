// Small files of the user's in a folder the program does not make: which
// folders count as shared, and what is taken there for the user's own file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/user_files.h"
#include "support/file_text.h"
#include "support/link_layout.h"

using namespace link_layout;

namespace {

// What the user finds at name in the open folder dir: the words that refuse
// it ("" for none), then "read" or why it was not opened.
std::string taken(int dir, const char* name, bool shared)
{
	std::string t = PLT_user_file_unfit(dir, name, shared) + "|";
	const int fd = PLT_open_user_file(dir, name, shared);
	if (fd < 0)
		return t + strerror(errno);
	close(fd);
	return t + "read";
}

} // namespace

// A folder is shared when others than the user may put names in it or
// rename them: another user's folder (even one only its owner may write),
// or one others may write. There a link, or a file of the user's with a
// second name (hard link) that another user could have made, is not the
// user's file; in the user's own folder or root's they are read.
TEST(UserFiles, InAFolderOthersMayChangeOnlyTheUsersOwnFileWithOneNameIsRead)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's folder takes root to make";
	const Layout l;
	const struct {
		const char* what;
		uid_t owner;
		mode_t mode;
		bool shared;
	} folders[] = {
	    {"the user's own, 0755", k_user, 0755, false},
	    {"root's, 0755", 0, 0755, false},
	    {"another user's, 0755", k_other, 0755, true},
	    {"root's, sticky and open to all", 0, 01777, true},
	    {"the user's own, open to all", k_user, 0777, true},
	};
	int n = 0;
	for (const auto& f : folders) {
		const std::string folder = l.base() + "files-" + std::to_string(++n) + "/";
		put_folder(folder.substr(0, folder.size() - 1), f.owner, 0755);
		ASSERT_TRUE(write_file(folder + "plain", "the user's own\n"));
		ASSERT_TRUE(write_file(folder + "second", "the user's own\n"));
		for (const char* name : {"plain", "second"})
			ASSERT_EQ(chown((folder + name).c_str(), k_user, k_user), 0);
		ASSERT_EQ(link((folder + "second").c_str(), (folder + "second-name").c_str()), 0);
		put_link(folder + "plain", folder + "link", k_user);
		ASSERT_EQ(chmod(folder.c_str(), f.mode), 0);
		const std::string told = as_user(k_user, [&] {
			bool shared = false;
			const int dir = PLT_open_files_folder(folder + "plain", &shared);
			if (dir < 0)
				return std::string("no folder: ") + strerror(errno);
			const std::string t = std::string("shared=") + (shared ? "1" : "0") + " plain=" +
			                      taken(dir, "plain", shared) + " second=" + taken(dir, "second", shared) +
			                      " link=" + taken(dir, "link", shared);
			close(dir);
			return t;
		});
		EXPECT_EQ(told, f.shared ? "shared=1 plain=|read second=it has other names (hard links)|Operation not "
		                           "permitted link=it is a link|Too many levels of symbolic links"
		                         : "shared=0 plain=|read second=|read link=|read")
		    << f.what;
	}
}
