// The installer program and the home folder: a start makes nothing there
// (nor where the password file points), and without a home folder every
// user starts with no destination and a notice that says why.
#include "support/file_checks.h"
#include "support/file_text.h"
#include "support/frame_count.h"
#include "support/installer_session.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const double limit_s = 180;
const uid_t k_plain_uid = 65534; // its password file entry names /nonexistent

// What a start could make in root's home folder, as it is now.
std::string root_home_state()
{
	std::string s;
	for (const char* name : {"Desktop", "Applications", "Zenthra", ".config/Zenthra Installer.prf"})
		s += std::string(name) + (entry_exists(std::string("/root/") + name) ? " there\n" : " missing\n");
	return s;
}

bool give_to(const std::string& path, uid_t uid)
{
	return chown(path.c_str(), uid, uid) == 0;
}

struct InstallerHome : ::testing::Test {
	InstallerSession s;
	std::string release;

	void SetUp() override
	{
		const std::string master = s.root() + "master/";
		release_tools::make_master(master, {{"All/Instructions/Manual.txt", "manual\n"},
		                                    {"Macintosh/Zenthra.app/Contents/MacOS/Zenthra", "program\n"}});
		const std::string old = s.root() + "directory_empty.txt";
		release_tools::write_empty_listing(old);
		std::string out;
		release = release_tools::build(master, old, s.site(), &out);
		ASSERT_NE(release, "") << out;
		s.write_server_list(release);
		// Open for the plain user to pass; its own folders are given to it.
		ASSERT_EQ(chmod(s.root().c_str(), 0755), 0);
	}
	// The run's temporary folder holds the unpacked listing.
	bool listing_unpacked(const std::string& tmpdir) const
	{
		for (const auto& e : fs::directory_iterator(tmpdir))
			if (e.path().filename().string().rfind("zenthra.", 0) == 0 && entry_exists(e.path().string() + "/directory.txt"))
				return true;
		return false;
	}
};

} // namespace

// Each HOME as root and as a plain user, with the preferences elsewhere
// (XDG_CONFIG_HOME): the run ends by EXIT or SIGTERM and HOME's tree is as
// it was. A home folder that serves gives the default "Zenthra/" in it and
// INSTALL; none (absent, a file, relative, another user's, or unset with a
// password file's folder that does not exist) gives the one notice that
// says why, and no destination for root either. The preferences are saved where they go.
TEST_F(InstallerHome, AStartMakesNothingInHomeAndWithoutAHomeFolderEveryUserGetsTheNotice)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root to act as a plain user";
	ASSERT_FALSE(entry_exists("/nonexistent")) << "the plain user's home folder must be missing here";
	const std::string r = s.root();
	const char* const no_file = "HOME names a folder that does not exist.";
	const char* const relative = "HOME is not an absolute path.";
	const char* const not_folder = "HOME names a file, not a folder.";
	const struct {
		const char* what;
		const char* home;       // below root(), "rel" as it is, "" empty text, null unset
		uid_t uid;
		std::string dest;       // the destination the run starts with, empty for none
		std::string named, why; // the notice's folder and reason
	} cases[] = {
	    {"absent", "absent", 0, "", r + "absent/", no_file},
	    {"absent", "absent", k_plain_uid, "", r + "absent/", no_file},
	    {"an empty folder", "empty-0", 0, r + "empty-0/Zenthra/", "", ""},
	    {"an empty folder", "empty-65534", k_plain_uid, r + "empty-65534/Zenthra/", "", ""},
	    {"unset", nullptr, 0, "/root/Zenthra/", "", ""},
	    {"unset", nullptr, k_plain_uid, "", "/nonexistent/",
	     "HOME is not set, and the password file's home folder does not exist."},
	    {"empty text", "", 0, "/root/Zenthra/", "", ""},
	    {"empty text", "", k_plain_uid, "", "/nonexistent/",
	     "HOME is empty, and the password file's home folder does not exist."},
	    {"relative", "rel", 0, "", "rel/", relative},
	    {"relative", "rel", k_plain_uid, "", "rel/", relative},
	    {"a file", "file", 0, "", r + "file/", not_folder},
	    {"a file", "file", k_plain_uid, "", r + "file/", not_folder},
	    // Another user's own folder: theirs to change at any moment, refused as TMPDIR would be.
	    {"another user's folder", "theirs", k_plain_uid, "", r + "theirs/",
	     "HOME is not used: others could swap or read what is made there: it is neither this user's nor root's."},
	};
	for (uid_t uid : {uid_t(0), k_plain_uid}) {
		const std::string id = std::to_string(uid);
		for (const std::string& d : {"tmp-" + id, "empty-" + id}) {
			ASSERT_EQ(mkdir((r + d).c_str(), 0700), 0) << d;
			ASSERT_TRUE(give_to(r + d, uid)) << d;
		}
	}
	write_file(r + "file", "not a folder\n");
	ASSERT_EQ(mkdir((r + "theirs").c_str(), 0755), 0);
	ASSERT_TRUE(give_to(r + "theirs", 65533));
	s.set_env("MESA_SHADER_CACHE_DISABLE", "true");
	s.set_env("XDG_DESKTOP_DIR", "");
	for (size_t i = 0; i < std::size(cases); ++i) {
		const auto& c = cases[i];
		const std::string id = std::to_string(c.uid);
		const bool by_signal = i % 2 == 1;
		SCOPED_TRACE(std::string(c.what) + " as uid " + id + (by_signal ? ", SIGTERM" : ", EXIT"));
		const std::string home = !c.home ? "" : std::string(c.home) == "rel" || !*c.home ? c.home : r + c.home;
		std::vector<std::string> launcher;
		if (c.home && !*c.home)
			launcher = {"env", "HOME="};
		if (c.uid != 0)
			launcher.insert(launcher.end(), {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"});
		s.set_launcher(launcher);
		s.set_env("HOME", home); // empty: unset
		s.set_env("TMPDIR", r + "tmp-" + id);
		// A first start: no destination saved by an earlier row.
		const std::string config = r + "config-" + std::to_string(i);
		ASSERT_EQ(mkdir(config.c_str(), 0700), 0);
		ASSERT_TRUE(give_to(config, c.uid));
		s.set_env("XDG_CONFIG_HOME", config);
		// The program's folder is the user's, so its logs stay there: an
		// earlier row's logs, another user's files, would send them to HOME.
		ASSERT_TRUE(give_to(s.work(), c.uid));
		for (const char* name : {"Log.txt", "MemoryLog.txt", "crash_log.txt"})
			unlink((s.work() + name).c_str());
		const std::string tree_before = tree_of(r + "empty-" + id);
		const std::string root_before = root_home_state();

		ASSERT_TRUE(s.start("")) << s.why();
		// A notice comes before the first frame: Return answers it.
		ASSERT_TRUE(s.answer_notices_until_the_screen(limit_s)) << s.output() << s.log();
		if (c.dest.empty()) {
			ASSERT_TRUE(s.wait_until([&] { return listing_unpacked(r + "tmp-" + id); }, limit_s)) << s.log();
			ASSERT_TRUE(s.click(900, 400));
			EXPECT_FALSE(s.modal_open());
			EXPECT_EQ(s.install_button(), 1) << "INSTALL stays off";
		} else {
			EXPECT_TRUE(s.wait_until([&] { return s.install_button() == 2; }, limit_s)) << s.log();
		}
		if (by_signal) {
			ASSERT_TRUE(s.send_signal(SIGTERM));
			EXPECT_EQ(s.wait_exit(limit_s), 0) << s.output();
		} else {
			EXPECT_EQ(s.quit(), 0) << s.output();
		}

		const std::string log = s.log();
		EXPECT_NE(log.find("\nstart_dest_path=" + c.dest + "\n"), std::string::npos) << log;
		EXPECT_EQ(count_in(log, "(Installer-f/"), c.dest.empty() ? 1 : 0) << log;
		if (c.dest.empty()) {
			EXPECT_NE(log.find("\nI can not install Zenthra to this folder:\n" + c.named + "Zenthra/\n" + c.why +
			                   "\nPlease choose a folder with the DESTINATION button.\n"),
			          std::string::npos)
			    << log;
			EXPECT_EQ(log.find("Folder names must not hold"), std::string::npos) << log;
		}
		EXPECT_NE(read_file_text(config + "/Zenthra Installer.prf").find("\n_rename_folder 1\n"),
		          std::string::npos);
		EXPECT_EQ(tree_of(r + "empty-" + id), tree_before);
		EXPECT_EQ(root_home_state(), root_before);
		EXPECT_FALSE(entry_exists(r + "absent"));
		EXPECT_FALSE(entry_exists("/nonexistent"));
		EXPECT_FALSE(entry_exists(s.work() + "rel"));
		EXPECT_EQ(read_file_text(r + "file"), "not a folder\n");
		EXPECT_EQ(tree_of(r + "theirs/"), "") << "nothing made in another user's folder";
	}
}

namespace {

// A proxy that must never be used: a port that listens and never answers;
// connects() counts what came to it.
struct PlantedProxy {
	int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); // accept never waits
	int port = 0;
	PlantedProxy()
	{
		sockaddr_in a{};
		a.sin_family = AF_INET;
		a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t n = sizeof a;
		if (bind(fd, (sockaddr*)&a, sizeof a) == 0 && listen(fd, 64) == 0 && getsockname(fd, (sockaddr*)&a, &n) == 0)
			port = ntohs(a.sin_port);
	}
	~PlantedProxy() { close(fd); }
	int connects() const
	{
		int count = 0;
		for (int c; (c = accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0; ++count)
			close(c);
		return count;
	}
};

// The quit saves the preferences: a side file that waits on a FIFO would
// hold it for good. The bound only tells that hang from a quit a busy
// machine makes slow.
const double k_quit_s = 60;

std::string state_of(const std::string& path)
{
	struct stat st;
	if (lstat(path.c_str(), &st) != 0)
		return "gone";
	if (S_ISLNK(st.st_mode))
		return "link to " + fs::read_symlink(path).string();
	if (S_ISFIFO(st.st_mode))
		return "fifo";
	return read_file_text(path);
}

} // namespace

// The whole program as a plain user, XDG_CONFIG_HOME a folder others may
// write (root's sticky folder, the user's own sticky folder open to all,
// another user's folder open to all) where the other user put, at the
// preferences' name and its side file's, links to the user's files, FIFOs,
// or files of theirs naming their proxy: the run goes nowhere near their
// proxy, the user's files stay as they were, what they put stays, nothing
// is saved over it, Log.txt says why once, and the quit does not wait.
TEST_F(InstallerHome, PreferencesAnotherUserPutInAFolderOthersMayWriteAreNeitherReadNorReplaced)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root to act as two users";
	const uid_t other = 65533;
	const std::string r = s.root();
	PlantedProxy proxy;
	ASSERT_NE(proxy.port, 0);
	const std::string theirs =
	    "I\n9001 version\n_proxy_host 127.0.0.1\n_proxy_port_int " + std::to_string(proxy.port) + "\n";
	for (const char* d : {"tmp-u", "home-u"}) {
		ASSERT_EQ(mkdir((r + d).c_str(), 0700), 0);
		ASSERT_TRUE(give_to(r + d, k_plain_uid));
	}
	const std::string mine[2] = {r + "home-u/mine.txt", r + "home-u/mine-too.txt"};
	for (const std::string& m : mine)
		ASSERT_TRUE(write_file(m, "the user's own\n") && give_to(m, k_plain_uid));
	ASSERT_TRUE(give_to(s.work(), k_plain_uid));
	const std::string prf = "Zenthra Installer.prf";
	const struct {
		const char* what;
		uid_t owner;
		mode_t mode;
		std::string said; // before the reason; "" for the preferences file's own line
	} folders[] = {{"root's sticky folder", 0, 01777, ""},
	               {"the user's sticky folder", k_plain_uid, 01777, ""},
	               {"another user's folder", other, 0777, "XDG_CONFIG_HOME="}};
	const struct {
		const char* what;
		const char* reason;
	} plants[] = {{"links", "it is a link"}, {"FIFOs", "it is not a plain file"}, {"their files", "it is another user's file"}};
	s.set_proxy_options(false);
	s.set_launcher({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
	s.set_env("HOME", r + "home-u");
	s.set_env("TMPDIR", r + "tmp-u");
	int n = 0;
	for (const auto& f : folders)
		for (const auto& p : plants) {
			SCOPED_TRACE(std::string(p.what) + " in " + f.what);
			const std::string folder = r + "cfg-" + std::to_string(++n) + "/";
			ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
			ASSERT_TRUE(chown(folder.c_str(), f.owner, f.owner) == 0 && chmod(folder.c_str(), f.mode) == 0);
			const std::string at[2] = {folder + prf, folder + prf + ".new"};
			for (int i = 0; i < 2; ++i) {
				if (p.what[0] == 'l')
					ASSERT_EQ(symlink(mine[i].c_str(), at[i].c_str()), 0);
				else if (p.what[0] == 'F')
					ASSERT_EQ(mkfifo(at[i].c_str(), 0666), 0);
				else
					ASSERT_TRUE(write_file(at[i], theirs) && chmod(at[i].c_str(), 0666) == 0);
				ASSERT_EQ(lchown(at[i].c_str(), other, other), 0);
			}
			const std::string before[2] = {state_of(at[0]), state_of(at[1])};
			s.set_env("XDG_CONFIG_HOME", folder);
			unlink((s.work() + "Log.txt").c_str());

			ASSERT_TRUE(s.start("")) << s.why();
			// The server list asked for directly (its host is known only
			// to the test's nginx): the preferences were read by then.
			ASSERT_TRUE(s.wait_until([&] { return s.log().find("HTTP Error for ") != std::string::npos; }, limit_s))
			    << s.output() << s.log();
			ASSERT_TRUE(s.send_signal(SIGTERM));
			EXPECT_EQ(s.wait_exit(k_quit_s), 0) << "the quit waited\n" << s.output();

			EXPECT_EQ(proxy.connects(), 0);
			for (int i = 0; i < 2; ++i) {
				EXPECT_EQ(read_file_text(mine[i]), "the user's own\n");
				EXPECT_EQ(state_of(at[i]), before[i]) << at[i];
			}
			std::vector<std::string> names;
			for (const auto& e : fs::directory_iterator(folder))
				names.push_back(e.path().filename().string());
			EXPECT_EQ(names.size(), 2u) << "nothing saved beside them";
			const std::string log = s.log();
			if (f.said.empty()) {
				EXPECT_EQ(count_in(log, "\nThe preferences file " + folder + prf +
				                            " is neither read nor saved this run: " + p.reason +
				                            ", in a folder others may write.\n"),
				          1)
				    << log;
			} else {
				EXPECT_EQ(count_in(log, "\n" + f.said + folder + " is not used for the preferences, which are "
				                            "neither read nor saved this run: others could swap or read what is "
				                            "made there: it is neither this user's nor root's.\n"),
				          1)
				    << log;
			}
		}
}
