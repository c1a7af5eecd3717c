// The installer program and the home folder: a start makes nothing there
// (nor where the password file points), and without a home folder every
// user starts with no destination and a notice that says why.
#include "support/file_checks.h"
#include "support/file_text.h"
#include "support/frame_count.h"
#include "support/installer_session.h"

#include <gtest/gtest.h>

#include <signal.h>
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
// INSTALL; none (absent, a file, relative, or unset with a password file's
// folder that does not exist) gives the one notice that says why, and no
// destination for root either. The preferences are saved where they go.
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
	};
	for (uid_t uid : {uid_t(0), k_plain_uid}) {
		const std::string id = std::to_string(uid);
		for (const std::string& d : {"tmp-" + id, "empty-" + id}) {
			ASSERT_EQ(mkdir((r + d).c_str(), 0700), 0) << d;
			ASSERT_TRUE(give_to(r + d, uid)) << d;
		}
	}
	write_file(r + "file", "not a folder\n");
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
	}
}
