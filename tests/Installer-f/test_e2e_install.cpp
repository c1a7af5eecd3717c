// The installer program from end to end: releases built by zenthra_builder
// from a master folder, served by nginx, installed by clicking through the
// real window under Xvfb; then what was fetched and what landed on disk.
#include "support/file_checks.h"
#include "support/file_text.h"
#include "support/frame_count.h"
#include "support/held_reply_server.h"
#include "support/installer_session.h"
#include "support/zip_fields.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace {

// Upper bound of every wait (they poll): a loaded machine is slow to start
// the program and to draw.
const double limit_s = 180;

// Click points of the screens (screen pixels, top-left origin).
const int install_x = 491, install_y = 679;
const int agree_x = 691, agree_y = 513;
const int overwrite_x = 258, overwrite_y = 404;
const int keep_x = 258, keep_y = 429;

// Every file below dir (links and files), path below dir -> bytes (a
// link's are its target's).
std::map<std::string, std::string> files_below(const std::string& dir)
{
	std::map<std::string, std::string> out;
	if (!fs::is_directory(dir))
		return out;
	for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it)
		if (!it->is_directory())
			// The name as listed: relative() would follow a link.
			out[it->path().string().substr(dir.size() + (dir.back() == '/' ? 0 : 1))] =
			    read_file_text(it->path().string());
	return out;
}

// What an installation for the Macintosh (the platform every run starts
// with) holds: the shared tree and the Macintosh folder without their
// platform folders; Linux files kept in the shared tree are not taken.
std::map<std::string, std::string> expected_install(const std::string& master)
{
	std::map<std::string, std::string> out;
	for (const auto& f : files_below(master)) {
		size_t slash = f.first.find('/');
		std::string top = f.first.substr(0, slash), rest = f.first.substr(slash + 1);
		if (f.first == "All/Resources/plugins/ZNLM.so")
			continue;
		if (top == "All" || top == "Macintosh")
			out[rest] = f.second;
	}
	return out;
}

// The request line the installer sends for a file of the release.
std::string get_line(const std::string& release, const std::string& rel)
{
	std::string path = "/" + release + "/" + rel;
	std::string escaped;
	for (char c : path)
		escaped += c == ' ' ? std::string("%20") : std::string(1, c);
	return std::string("GET http://") + InstallerSession::mirror_host + escaped + " HTTP/1.1";
}

std::string names(const std::map<std::string, std::string>& files)
{
	std::string s;
	for (const auto& f : files)
		s += f.first + "\n";
	return s;
}

struct InstallerEndToEnd : ::testing::Test {
	InstallerSession s;
	std::string master, release, dest;

	void SetUp() override
	{
		master = s.root() + "master/";
		dest = s.root() + "disk/Zenthra/";
	}
	// Release A: every platform, a Linux plug-in in the shared tree, files
	// big enough for the screen to show sizes; more when asked.
	void make_release_a(const std::map<std::string, std::string>& more = {})
	{
		std::map<std::string, std::string> files = {
		    {"All/Instructions/Manual.txt", noise(3000, 1)},
		    {"All/Aircraft/Trainer/Trainer1.acf", noise(5000, 2)},
		    {"All/Airfoils/NACA 0012.afl", "airfoil\n"},
		    {"All/Weapons/Flare.wpn", "flare\n"},
		    {"All/Resources/default data/earth.dat", noise(2000, 3)},
		    {"All/Resources/plugins/ZNLM.so", "linux plug-in\n"},
		    {"Macintosh/Zenthra.app/Contents/MacOS/Zenthra", noise(4000, 4)},
		    {"Windows/Zenthra.dll", "windows library\n"},
		    {"Linux/zenthra-x86_64", "linux program\n"},
		};
		files.insert(more.begin(), more.end());
		release_tools::make_master(master, files);
		std::string old = s.root() + "directory_empty.txt";
		release_tools::write_empty_listing(old);
		std::string out;
		release = release_tools::build(master, old, s.site(), &out);
		ASSERT_NE(release, "") << out;
		s.write_server_list(release);
	}
	// Starts the installer on dest and waits until INSTALL can be clicked.
	void start_until_idle(const std::string& where)
	{
		ASSERT_TRUE(s.start(where)) << s.why();
		ASSERT_TRUE(s.wait_until([&] { return s.install_button() == 2; }, limit_s))
		    << "INSTALL never enabled\n" << s.output() << s.log();
	}
	// INSTALL, then AGREE in the licence window.
	void install_and_agree()
	{
		ASSERT_TRUE(s.click(install_x, install_y));
		ASSERT_TRUE(s.wait_until([&] { return s.modal_open(); }, limit_s)) << "no licence window";
		ASSERT_TRUE(s.click(agree_x, agree_y));
	}
	void wait_complete()
	{
		ASSERT_TRUE(s.wait_until([&] { return s.status_complete(); }, limit_s))
		    << "never complete\n" << s.output() << s.log();
	}
	// The run's folders left in TMPDIR (the session's).
	std::vector<std::string> run_folders_left() const
	{
		std::vector<std::string> out;
		for (const auto& e : fs::directory_iterator(s.root() + "tmp"))
			if (e.path().filename().string().rfind("zenthra.", 0) == 0)
				out.push_back(e.path().string());
		return out;
	}
	// The run's folder holds the unpacked listing.
	bool listing_unpacked() const
	{
		for (const std::string& f : run_folders_left())
			if (entry_exists(f + "/directory.txt"))
				return true;
		return false;
	}
	// A start without "-path" whose default, home's "Zenthra/", the
	// installer refuses: the notice (answered with Return), then a screen
	// without a destination that waits with the listing unread, and a quit
	// that saves the preferences and leaves nothing in TMPDIR.
	void start_without_a_destination(const std::string& home, const std::string& home_logged)
	{
		ASSERT_TRUE(s.start("")) << s.why();
		// The notice comes before the screen's first frame, over a dark
		// window: Return until the screen shows (Log.txt has the notice's
		// lines once it is answered).
		ASSERT_TRUE(s.answer_notices_until_the_screen(limit_s)) << s.output() << s.log();
		ASSERT_TRUE(s.wait_until([&] { return listing_unpacked(); }, limit_s)) << s.output() << s.log();
		// Frames after the listing came: an empty spot of the screen.
		ASSERT_TRUE(s.click(900, 400));
		EXPECT_FALSE(s.modal_open()) << "an alert over the listing";
		EXPECT_EQ(s.install_button(), 1);
		EXPECT_EQ(s.quit(), 0) << s.output();
		const std::string log = s.log();
		EXPECT_EQ(log.find("bad dirchar"), std::string::npos) << log;
		EXPECT_EQ(count_in(log, "(Installer-f/main line "), 1) << log;
		EXPECT_NE(log.find("\ndest_dir_path=" + home_logged + "Zenthra/\n"), std::string::npos) << log;
		EXPECT_NE(log.find("\nI can not install Zenthra to this folder:\n" + home_logged +
		                   "Zenthra/\nFolder names must not hold"),
		          std::string::npos)
		    << log;
		EXPECT_NE(log.find("\nPlease choose a folder with the DESTINATION button.\n"), std::string::npos) << log;
		EXPECT_NE(log.find("\nstart_dest_path=\n"), std::string::npos) << log;
		const std::string prefs = read_file_text(home + ".config/Zenthra Installer.prf");
		EXPECT_NE(prefs.find("\n_rename_folder 1\n"), std::string::npos) << prefs;
		EXPECT_EQ(prefs.find("_dest_dir_path"), std::string::npos) << prefs;
		EXPECT_FALSE(entry_exists(home + "Zenthra"));
		EXPECT_TRUE(run_folders_left().empty());
	}
	// The installation folder takes the release's name when done.
	std::string installed() const { return s.root() + "disk/" + release + "/"; }
	std::vector<std::string> mirror_requests() const
	{
		std::vector<std::string> out;
		for (const std::string& r : s.requests())
			if (r.find(InstallerSession::mirror_host) != std::string::npos)
				out.push_back(r);
		return out;
	}
};

} // namespace

TEST_F(InstallerEndToEnd, FreshInstallFetchesWhatIsNeededAndMatchesTheMaster)
{
	// Bigger files and slow downloads (nginx sends the first second's worth
	// at once), to see the screen while it installs: they end one by one.
	std::map<std::string, std::string> more;
	for (int i = 1; i <= 4; ++i)
		more["All/Output/part" + std::to_string(i) + ".dat"] = noise(40000 + 80000 * i, 10 + i);
	ASSERT_NO_FATAL_FAILURE(make_release_a(more));
	s.nginx().add_http_lines("limit_rate 100k;");

	ASSERT_NO_FATAL_FAILURE(start_until_idle(dest));
	EXPECT_TRUE(s.screenshot(screens_dir() + "fresh_idle.png"));
	ASSERT_NO_FATAL_FAILURE(install_and_agree());
	ASSERT_TRUE(s.wait_until([&] { return !s.modal_open() && s.install_button() == 0; }, limit_s));
	// A moment later, for a picture with some of the bar filled.
	std::this_thread::sleep_for(std::chrono::milliseconds(800));
	EXPECT_TRUE(s.screenshot(screens_dir() + "fresh_installing.png"));
	ASSERT_NO_FATAL_FAILURE(wait_complete());
	EXPECT_TRUE(s.screenshot(screens_dir() + "fresh_complete.png"));
	EXPECT_EQ(s.quit(), 0);
	EXPECT_TRUE(fs::is_empty(s.root() + "tmp")) << "downloads and the temporary folder are gone";
	EXPECT_EQ(s.log().find("(Installer-f/"), std::string::npos) << "no alert\n" << s.log();

	// The server list, the listing, then one archive per needed file, each once.
	std::vector<std::string> req = s.requests();
	ASSERT_GE(req.size(), 2u);
	EXPECT_EQ(req[0], std::string("GET http://") + InstallerSession::web_host + "/serverlist.txt HTTP/1.1");
	EXPECT_EQ(req[1], get_line(release, "directory.txt.zip"));
	std::multiset<std::string> got(req.begin() + 2, req.end()), want;
	std::map<std::string, std::string> expected = expected_install(master);
	for (const auto& f : files_below(master)) {
		std::string top = f.first.substr(0, f.first.find('/'));
		if ((top == "All" || top == "Macintosh") && f.first != "All/Resources/plugins/ZNLM.so")
			want.insert(get_line(release, f.first + ".zip"));
	}
	EXPECT_EQ(got, want);
	for (const std::string& line : s.nginx().access_lines())
		EXPECT_NE(line.find("\" 200 "), std::string::npos) << line;

	// The tree, byte for byte; the folder took the release's name.
	EXPECT_FALSE(entry_exists(dest));
	std::map<std::string, std::string> have = files_below(installed());
	EXPECT_EQ(names(have), names(expected));
	for (const auto& f : expected)
		EXPECT_TRUE(have[f.first] == f.second) << f.first << " differs";
	struct stat st;
	ASSERT_EQ(stat((installed() + "Zenthra.app/Contents/MacOS/Zenthra").c_str(), &st), 0);
	EXPECT_TRUE(st.st_mode & S_IXUSR) << "the program can run";
}

// The standard folders are the system's own paths: a TMPDIR or a HOME that
// holds ':' or '\' serves as given. The run's folder is made in TMPDIR and
// the downloads go there, the preferences are saved in HOME's at quit, and
// nothing is made where such a character read as '/' would lead, though
// anyone may write in the folder above it. Without "-path" such a HOME gives
// no destination: its "Zenthra/" is refused with a notice, as a chosen
// folder would be, and the run goes on without one until the user picks one.
TEST_F(InstallerEndToEnd, StandardFoldersHoldingAColonOrABackslashServeAsTheSystemGivesThem)
{
	ASSERT_NO_FATAL_FAILURE(make_release_a());
	const std::string r = s.root();
	const struct {
		const char* var;
		std::string folder;    // the user's, mode 0700
		std::string rewritten; // where ':' and '\' read as '/' lead
		bool given = true;     // "-path" names a destination
	} cases[] = {
	    {"TMPDIR", r + "tmp/a:b/", r + "tmp/a/b/"},
	    {"TMPDIR", r + "tmp/c\\d/", r + "tmp/c/d/"},
	    {"HOME", r + "home/e\\f/", r + "home/e/f/"},
	    {"HOME", r + "home/g:h/", r + "home/g/h/"},
	    {"HOME", r + "home/i\\j/", r + "home/i/j/", false},
	    {"HOME", r + "home/k:l/", r + "home/k/l/", false},
	};
	for (size_t i = 0; i < std::size(cases); ++i) {
		const auto& c = cases[i];
		const std::string open_to_all = fs::path(c.rewritten).parent_path().parent_path().string() + "/";
		ASSERT_EQ(mkdir(c.folder.c_str(), 0700), 0) << c.folder;
		ASSERT_EQ(mkdir(open_to_all.c_str(), 0777), 0) << open_to_all;
		ASSERT_EQ(chmod(open_to_all.c_str(), 0777), 0);
		const bool home = std::string(c.var) == "HOME";
		s.set_env("TMPDIR", home ? r + "tmp" : c.folder);
		s.set_env("HOME", home ? c.folder : s.home());
		s.set_env("XDG_CONFIG_HOME", home ? "" : s.home() + ".config"); // HOME's .config/ for HOME's rows
		std::string escaped; // as Log.txt writes the folder
		for (char ch : c.folder)
			escaped += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
		if (!c.given) {
			ASSERT_NO_FATAL_FAILURE(start_without_a_destination(c.folder, escaped)) << c.folder;
			EXPECT_EQ(tree_of(open_to_all), "") << c.folder;
			continue;
		}
		const std::string where = r + "disk" + std::to_string(i) + "/Zenthra/";
		ASSERT_NO_FATAL_FAILURE(start_until_idle(where)) << c.folder;
		ASSERT_NO_FATAL_FAILURE(install_and_agree()) << c.folder;
		ASSERT_NO_FATAL_FAILURE(wait_complete()) << c.folder;
		EXPECT_EQ(s.quit(), 0) << c.folder;

		const std::string log = s.log();
		EXPECT_EQ(log.find("This is the dump_mem_stats call"), std::string::npos) << "no alert\n" << log;
		EXPECT_TRUE(files_below(r + "disk" + std::to_string(i) + "/" + release + "/") == expected_install(master))
		    << c.folder;
		if (home) {
			EXPECT_NE(read_file_text(c.folder + ".config/Zenthra Installer.prf").find("\n_dest_dir_path "),
			          std::string::npos)
			    << c.folder;
			EXPECT_NE(log.find("os_dir_prefs\t\t\t=" + escaped + ".config/\n"), std::string::npos) << log;
		} else {
			EXPECT_NE(log.find("os_dir_temp\t\t\t=" + escaped + "zenthra."), std::string::npos) << log;
			EXPECT_EQ(log.find("TMPDIR="), std::string::npos) << log;
			EXPECT_TRUE(fs::is_empty(c.folder)) << "the run's folder goes at its end";
		}
		EXPECT_EQ(tree_of(open_to_all), "") << c.folder;
	}
}

// A fatal alert ends the run with status 1 and still removes the run's
// temporary folder: here a listing with a name holding ':', refused as it is
// read.
TEST_F(InstallerEndToEnd, AFatalAlertEndsTheRunAndStillRemovesItsTemporaryFolder)
{
	ASSERT_NO_FATAL_FAILURE(make_release_a());
	const std::string archive = s.site() + release + "/directory.txt.zip";
	std::string listing;
	ASSERT_EQ(run_sh("unzip -p " + sh_quote(archive) + " directory.txt", &listing), 0);
	const size_t at = listing.find("Flare.wpn");
	ASSERT_NE(at, std::string::npos) << listing;
	listing.replace(at, 9, "Fl:are.wpn");
	zip_field_entry entry;
	entry.name = "directory.txt";
	entry.data = listing;
	ASSERT_TRUE(write_file(archive, zip_of_fields({entry})));

	ASSERT_TRUE(s.start(dest)) << s.why();
	// The alert is up over the listing it refuses.
	ASSERT_TRUE(s.wait_until([&] { return listing_unpacked() && s.modal_open(); }, limit_s)) << s.output() << s.log();
	ASSERT_TRUE(wait_for_probe_frames(s.work(), 3));
	ASSERT_TRUE(s.modal_open());
	EXPECT_EQ(run_folders_left().size(), 1u) << "the run's folder while the alert is up";
	ASSERT_TRUE(s.key("Return"));
	EXPECT_EQ(s.wait_exit(limit_s), 1) << s.output();
	EXPECT_NE(s.log().find("or ':', which no file of the installation may have!\n"), std::string::npos) << s.log();
	EXPECT_TRUE(run_folders_left().empty());
}

// The longest path every installer takes below its platform folder (244
// characters: a 235-character name in Aircraft/) is built and installed;
// one character more is refused by the builder, naming it, so that no
// release every installer would refuse is ever made: (the name's length,
// installed).
TEST_F(InstallerEndToEnd, TheLongestPathInstallersTakeIsBuiltAndInstalledOneMoreIsRefusedByTheBuilder)
{
	const struct {
		size_t name;
		bool installed;
	} rows[] = {{236, false}, {235, true}};
	for (const auto& row : rows) {
		SCOPED_TRACE("a name of " + std::to_string(row.name));
		const std::string rel = "All/Aircraft/" + std::string(row.name, 'n');
		if (!row.installed) {
			release_tools::make_master(master, {{rel, "long\n"}});
			const std::string old = s.root() + "directory_empty.txt", out = s.root() + "refused/";
			release_tools::write_empty_listing(old);
			std::string said;
			EXPECT_EQ(release_tools::build(master, old, out, &said), "");
			EXPECT_NE(said.find("A path of this release is too long!"), std::string::npos) << said;
			EXPECT_NE(said.find(rel), std::string::npos) << said;
			EXPECT_TRUE(fs::is_empty(out)) << "nothing is left behind";
			fs::remove_all(master);
			continue;
		}
		ASSERT_NO_FATAL_FAILURE(make_release_a({{rel, "long\n"}}));
		ASSERT_NO_FATAL_FAILURE(start_until_idle(dest));
		ASSERT_NO_FATAL_FAILURE(install_and_agree());
		ASSERT_NO_FATAL_FAILURE(wait_complete());
		EXPECT_EQ(s.quit(), 0);
		EXPECT_EQ(s.log().find("(Installer-f/"), std::string::npos) << "no alert\n" << s.log();
		EXPECT_EQ(read_file_text(installed() + rel.substr(4)), "long\n");
		EXPECT_EQ(files_below(installed()), expected_install(master));
	}
}

// SIGTERM halfway through an install quits as EXIT does: status 0, the
// destination kept in the preferences, no temporary folder with partial
// downloads left; the next run, without "-path", takes that destination and
// fetches only what the first one had not installed. The mirror holds the
// reply for big.dat's archive until the signal has gone: the install is
// under way then however fast or slow the machine.
TEST_F(InstallerEndToEnd, SigtermDuringTheInstallQuitsAsExitDoesAndTheNextRunGoesOn)
{
	ASSERT_NO_FATAL_FAILURE(make_release_a({{"All/Output/big.dat", noise(600000, 7)}}));
	// While the archive is not in the release folder, its request goes to a
	// server that never answers; put back, it is served as the others are.
	const std::string archive = s.site() + release + "/All/Output/big.dat.zip", aside = s.root() + "big.dat.zip";
	fs::rename(archive, aside);
	HeldReplyServer held;
	ASSERT_NE(held.port(), 0);
	s.nginx().add_server_lines("location ~ /big\\.dat\\.zip$ { try_files $uri @held; }\n"
	                           "location @held { proxy_pass http://127.0.0.1:" + std::to_string(held.port()) +
	                           "; proxy_read_timeout 1d; }");
	ASSERT_NO_FATAL_FAILURE(start_until_idle(dest));
	ASSERT_NO_FATAL_FAILURE(install_and_agree());
	ASSERT_TRUE(s.wait_until([&] { return !held.requests().empty() && !s.modal_open() && s.install_button() == 0; },
	                         limit_s))
	    << "big.dat's archive never asked for\n" << s.output() << s.log();
	EXPECT_NE(held.requests()[0].find("/All/Output/big.dat.zip HTTP/"), std::string::npos) << held.requests()[0];
	ASSERT_TRUE(s.send_signal(SIGTERM));
	EXPECT_EQ(s.wait_exit(limit_s), 0) << s.output();
	fs::rename(aside, archive);
	EXPECT_FALSE(entry_exists(dest + "Output/big.dat")) << "installed while its archive was held";
	EXPECT_NE(read_file_text(s.home() + ".config/Zenthra Installer.prf").find("_dest_dir_path " + dest + "\n"),
	          std::string::npos);
	EXPECT_TRUE(fs::is_empty(s.root() + "tmp")) << "downloads and the temporary folder are gone";
	const std::map<std::string, std::string> first_run = files_below(dest);
	const size_t first_requests = s.requests().size();

	ASSERT_NO_FATAL_FAILURE(start_until_idle(""));
	EXPECT_NE(s.log().find("start_dest_path=" + dest + "\n"), std::string::npos) << s.log();
	ASSERT_NO_FATAL_FAILURE(install_and_agree());
	ASSERT_NO_FATAL_FAILURE(wait_complete());
	EXPECT_EQ(s.quit(), 0);
	// The folder takes the release's name only when this run installed the program.
	const bool program_before = first_run.count("Zenthra.app/Contents/MacOS/Zenthra") > 0;
	const std::string folder = program_before ? dest : installed();
	std::map<std::string, std::string> expected = expected_install(master);
	const std::map<std::string, std::string> have = files_below(folder);
	EXPECT_EQ(names(have), names(expected));
	EXPECT_TRUE(have == expected) << "the installed files differ from the master's";
	// Nothing the first run installed is fetched again.
	std::vector<std::string> req = s.requests();
	for (const auto& f : files_below(master)) {
		std::string rest = f.first.substr(f.first.find('/') + 1);
		if (!first_run.count(rest))
			continue;
		EXPECT_EQ(std::count(req.begin() + first_requests, req.end(), get_line(release, f.first + ".zip")), 0)
		    << f.first;
	}
}

// A closed terminal (SIGHUP) quits as EXIT does: status 0, the destination
// kept in the preferences, the temporary folder gone.
TEST_F(InstallerEndToEnd, SighupQuitsAsExitDoes)
{
	ASSERT_NO_FATAL_FAILURE(make_release_a());
	ASSERT_NO_FATAL_FAILURE(start_until_idle(dest));
	ASSERT_TRUE(s.send_signal(SIGHUP));
	EXPECT_EQ(s.wait_exit(limit_s), 0) << s.output();
	EXPECT_NE(read_file_text(s.home() + ".config/Zenthra Installer.prf").find("_dest_dir_path " + dest + "\n"),
	          std::string::npos);
	EXPECT_TRUE(fs::is_empty(s.root() + "tmp")) << "the temporary folder is gone";
}

// Log.txt shows the default destination first, then the one the run starts
// with: here the one given with "-path".
TEST_F(InstallerEndToEnd, LogNamesTheDestinationGivenByPath)
{
	ASSERT_TRUE(s.start(dest)) << s.why();
	EXPECT_TRUE(s.wait_until([&] { return s.log().find("start_dest_path=") != std::string::npos; }, limit_s))
	    << s.output();
	EXPECT_EQ(s.quit(), 0);
	const std::string log = s.log();
	EXPECT_EQ(count_in(log, "dest_dir_path="), 1) << log;
	EXPECT_EQ(count_in(log, "start_dest_path="), 1) << log;
	const size_t deflt = log.find("\ndest_dir_path=" + s.home() + "Zenthra/\n");
	const size_t given = log.find("\nstart_dest_path=" + dest + "\n");
	EXPECT_NE(deflt, std::string::npos) << log;
	EXPECT_NE(given, std::string::npos) << log;
	EXPECT_LT(deflt, given) << log;
}

// An empty "-path" is as if none were given: the run starts on the default,
// never on the file system's root.
TEST_F(InstallerEndToEnd, EmptyPathArgumentKeepsTheDefaultDestination)
{
	ASSERT_TRUE(s.start("", {"-path", ""})) << s.why();
	EXPECT_TRUE(s.wait_until([&] { return s.log().find("start_dest_path=") != std::string::npos; }, limit_s))
	    << s.output();
	EXPECT_EQ(s.quit(), 0);
	EXPECT_NE(s.log().find("\nstart_dest_path=" + s.home() + "Zenthra/\n"), std::string::npos) << s.log();
}

// A "-path" the installer refuses, with a HOME whose default it refuses too:
// one notice, for the folder given, and the run goes on without a
// destination.
TEST_F(InstallerEndToEnd, ARefusedPathWithNoUsableDefaultIsOneNotice)
{
	const std::string home = s.root() + "home/k:l/";
	ASSERT_TRUE(fs::create_directories(home));
	s.set_env("HOME", home);
	ASSERT_TRUE(s.start(s.root() + "disk/a:b/Zenthra/")) << s.why();
	// The notices come before the screen's first frame: Return until it shows.
	ASSERT_TRUE(s.wait_until(
	    [&] {
		    if (!s.modal_open())
			    return probe_frames(s.work()) > 0;
		    s.key("Return");
		    return false;
	    },
	    limit_s))
	    << s.output() << s.log();
	EXPECT_EQ(s.quit(), 0) << s.output();
	const std::string log = s.log();
	EXPECT_EQ(count_in(log, "(Installer-f/main line "), 1) << log;
	EXPECT_EQ(count_in(log, "I can not install Zenthra to this folder"), 1) << log;
	EXPECT_NE(log.find("\nstart_dest_path=\n"), std::string::npos) << log;
}

// One reply of a healthy mirror is a web page served with 200 in place of an
// archive (a portal, a full disk on the mirror's side): the installer fetches
// that file again and the install completes with nothing alerted.
TEST_F(InstallerEndToEnd, OneWebPageFromAHealthyMirrorIsFetchedAgainAndTheInstallCompletes)
{
	ASSERT_NO_FATAL_FAILURE(make_release_a());
	const std::string rel = "All/Weapons/Flare.wpn";
	const std::string archive = s.site() + release + "/" + rel + ".zip";
	const std::string sound = read_file_text(archive);
	ASSERT_TRUE(write_file_whole(archive, "<!DOCTYPE html>\n<html><body><h1>Welcome to our mirror!</h1></body></html>\n"));
	auto answered = [&] {
		size_t n = 0;
		for (const std::string& r : s.requests())
			n += r == get_line(release, rel + ".zip");
		return n;
	};

	ASSERT_NO_FATAL_FAILURE(start_until_idle(dest));
	ASSERT_NO_FATAL_FAILURE(install_and_agree());
	bool swapped = false;
	ASSERT_TRUE(s.wait_until(
	    [&] {
		    if (!swapped && answered() >= 1) {
			    EXPECT_TRUE(write_file_whole(archive, sound));
			    swapped = true;
		    }
		    return s.status_complete();
	    },
	    limit_s))
	    << "never complete\n" << s.output() << s.log();
	EXPECT_EQ(s.quit(), 0);

	EXPECT_GE(answered(), 2u) << "fetched again";
	EXPECT_EQ(s.log().find("(Installer-f/"), std::string::npos) << "no alert\n" << s.log();
	const std::string mirror = InstallerSession::mirror_host + std::string("/") + release + "/";
	EXPECT_NE(s.log().find("Retry: " + rel + " from " + mirror + " failed: the archive is damaged"),
	          std::string::npos)
	    << s.log();
	std::map<std::string, std::string> expected = expected_install(master), have = files_below(installed());
	EXPECT_EQ(names(have), names(expected));
	for (const auto& f : expected)
		EXPECT_TRUE(have[f.first] == f.second) << f.first << " differs";
}

namespace {

// Release A installed, then release B (one file edited, one added, one
// deleted) over an installation in which the user changed a file that B
// leaves as it was and the file that B deletes.
struct UpdateEndToEnd : InstallerEndToEnd {
	const std::string edited = "All/Aircraft/Trainer/Trainer1.acf";
	const std::string added = "All/Weapons/Rocket.wpn";
	const std::string deleted = "All/Resources/default data/earth.dat";
	// Changed by the user, in the installation: kept by B, deleted by B.
	const std::string changed = "Instructions/Manual.txt";
	const std::string changed_gone = "Resources/default data/earth.dat";
	const std::string users_text = "my own notes\n";
	std::vector<std::string> second_run; // request lines of the update

	void install_a()
	{
		ASSERT_NO_FATAL_FAILURE(make_release_a());
		ASSERT_NO_FATAL_FAILURE(start_until_idle(dest));
		ASSERT_NO_FATAL_FAILURE(install_and_agree());
		ASSERT_NO_FATAL_FAILURE(wait_complete());
		ASSERT_EQ(s.quit(), 0);
		ASSERT_EQ(names(files_below(installed())), names(expected_install(master)));
	}
	void make_release_b()
	{
		std::string previous = s.root() + "directory_a.txt";
		ASSERT_TRUE(release_tools::write_previous_listing(s.site() + release + "/", previous));
		write_file(master + edited, noise(5000, 20));
		write_file(master + added, "rocket\n");
		fs::remove(master + deleted);
		std::string out, built = release_tools::build(master, previous, s.root() + "out_b/", &out);
		ASSERT_EQ(built, release) << out;
		fs::remove_all(s.site() + release);
		fs::rename(s.root() + "out_b/" + release, s.site() + release);
	}
	// A question about a changed file is up (its dialog is wider than the
	// licence window's).
	bool question_open() const
	{
		unsigned char rgb[3];
		return s.modal_open() && s.pixel(200, 384, rgb) && rgb[0] + rgb[1] + rgb[2] > 3 * 180;
	}
	// The question's three lines of text.
	std::string question_text() const { return s.grab(180, 346, 500, 36); }
	// Updates the installation to B, answering both questions with a click
	// at the same place (OVERWRITE and DELETE share it, as KEEP does).
	void update_answering(int x, int y)
	{
		ASSERT_NO_FATAL_FAILURE(install_a());
		write_file(installed() + changed, users_text);
		write_file(installed() + changed_gone, users_text);
		ASSERT_NO_FATAL_FAILURE(make_release_b());
		size_t before = s.requests().size();

		ASSERT_NO_FATAL_FAILURE(start_until_idle(installed()));
		EXPECT_TRUE(s.screenshot(screens_dir() + "update_idle.png"));
		ASSERT_NO_FATAL_FAILURE(install_and_agree());
		ASSERT_TRUE(s.wait_until([&] { return question_open(); }, limit_s)) << "no question window";
		EXPECT_TRUE(s.screenshot(screens_dir() + "update_question.png"));
		std::string first = question_text();
		ASSERT_TRUE(s.click(x, y));
		ASSERT_TRUE(s.wait_until([&] { return question_open() && question_text() != first; }, limit_s))
		    << "no second question";
		EXPECT_TRUE(s.screenshot(screens_dir() + "update_question_delete.png"));
		ASSERT_TRUE(s.click(x, y));
		ASSERT_NO_FATAL_FAILURE(wait_complete());
		EXPECT_TRUE(s.screenshot(screens_dir() + "update_complete.png"));
		EXPECT_EQ(s.quit(), 0);

		// The log is complete once the program has ended: one line per question.
		std::string sig_have = "  sig_have=" + md5_of_text(users_text) + "\n";
		std::string log = s.log();
		EXPECT_EQ(count_in(log, "File: "), 2) << log;
		EXPECT_EQ(count_in(log, "File: " + installed() + changed + "  sig_want=" +
		                            md5_of_text(read_file_text(master + "All/" + changed)) + sig_have),
		          1);
		EXPECT_EQ(count_in(log, "File: " + installed() + changed_gone + "  sig_want=GONE" + sig_have), 1);
		std::vector<std::string> req = s.requests();
		second_run.assign(req.begin() + (long)before, req.end());
	}
	// The first release of the master as it stands, served.
	void build_first()
	{
		std::string old = s.root() + "directory_empty.txt";
		release_tools::write_empty_listing(old);
		std::string out;
		release = release_tools::build(master, old, s.site(), &out);
		ASSERT_NE(release, "") << out;
		s.write_server_list(release);
	}
	// The served release's listing, for the next build (call before the
	// master changes), then that build served in its place.
	void start_next()
	{
		ASSERT_TRUE(release_tools::write_previous_listing(s.site() + release + "/", s.root() + "directory_prev.txt"));
	}
	void build_next()
	{
		std::string out, built = release_tools::build(master, s.root() + "directory_prev.txt", s.root() + "out_next/", &out);
		ASSERT_EQ(built, release) << out;
		fs::remove_all(s.site() + release);
		fs::rename(s.root() + "out_next/" + release, s.site() + release);
	}
	void move(const std::string& from, const std::string& to, const std::string& bytes)
	{
		fs::remove(master + from);
		fs::create_directories(fs::path(master + to).parent_path());
		write_file(master + to, bytes);
	}
	std::multiset<std::string> lines_for(const std::vector<std::string>& rel_paths) const
	{
		std::multiset<std::string> out;
		for (const std::string& r : rel_paths)
			out.insert(get_line(release, r + ".zip"));
		return out;
	}
	// Where run_once answers every question (KEEP unless told), or, when
	// set, the point for the path asked about.
	int answer_x = keep_x, answer_y = keep_y;
	std::function<std::pair<int, int>(const std::string& asked)> answer_for;
	// run_once answers each alert with OK, counting them here.
	int alerts_answered = 0;
	// The path of the question up: its File: line is the log's last.
	std::string asked_now() const
	{
		std::string log = s.log();
		size_t k = log.rfind("\nFile: ");
		return k == std::string::npos ? std::string() : log.substr(k + 7, log.find("  sig_want=", k) - k - 7);
	}
	// An alert is up, past those answered: its lines are in the log.
	bool alert_open() const
	{
		unsigned char rgb[3];
		return s.modal_open() && !question_open() && s.pixel(315, 384, rgb) && rgb[0] > 200 && rgb[1] > 200 &&
		       rgb[2] > 200 && count_in(s.log(), "(Installer-f/") > alerts_answered;
	}
	// The platform a run chooses in the preferences (the Macintosh: none).
	virtual void choose_platform() {}
	// One run on where: INSTALL, AGREE, the answer's button for every
	// question, to the end. The questions asked (Log.txt's lines) and the archives fetched.
	void run_once(const std::string& where, std::vector<std::string>& asked, std::multiset<std::string>& fetched)
	{
		size_t before = s.requests().size();
		alerts_answered = 0;
		ASSERT_TRUE(s.start(where, {"--pref:_log_actions=1"})) << s.why();
		ASSERT_TRUE(s.wait_until([&] { return s.install_button() == 2; }, limit_s))
		    << "INSTALL never enabled\n" << s.output() << s.log();
		ASSERT_NO_FATAL_FAILURE(choose_platform());
		ASSERT_NO_FATAL_FAILURE(install_and_agree());
		ASSERT_TRUE(s.wait_until(
		    [&] {
			    // The next question may come up in the frame this one goes.
			    std::string asking = question_open() ? question_text() : std::string();
			    std::pair<int, int> at = {answer_x, answer_y};
			    if (!asking.empty() && answer_for)
				    at = answer_for(asked_now());
			    if (!asking.empty() && s.click(at.first, at.second))
				    s.wait_until([&] { return !question_open() || question_text() != asking; }, limit_s);
			    if (asking.empty() && alert_open() && s.click(512, 491))
				    ++alerts_answered;
			    return s.status_complete();
		    },
		    limit_s))
		    << "never complete\n" << s.output() << s.log();
		ASSERT_EQ(s.quit(), 0);
		asked.clear();
		std::string log = s.log();
		for (size_t k = log.find("\nFile: "); k != std::string::npos; k = log.find("\nFile: ", k + 1))
			asked.push_back(log.substr(k + 7, log.find("  sig_want=", k) - k - 7));
		fetched.clear();
		std::vector<std::string> req = s.requests();
		for (size_t i = before; i < req.size(); ++i)
			if (req[i].find(".zip ") != std::string::npos && req[i].find("/directory.txt.zip ") == std::string::npos)
				fetched.insert(req[i]);
	}
	// The server list and the listing first, then the archives in any order.
	void expect_fetched(std::multiset<std::string> archives) const
	{
		ASSERT_GE(second_run.size(), 2u);
		EXPECT_EQ(second_run[0], std::string("GET http://") + InstallerSession::web_host + "/serverlist.txt HTTP/1.1");
		EXPECT_EQ(second_run[1], get_line(release, "directory.txt.zip"));
		std::multiset<std::string> got(second_run.begin() + 2, second_run.end()), want;
		for (const std::string& a : archives)
			want.insert(get_line(release, a + ".zip"));
		EXPECT_EQ(got, want);
	}
	void expect_tree(const std::map<std::string, std::string>& expected) const
	{
		std::map<std::string, std::string> have = files_below(installed());
		EXPECT_EQ(names(have), names(expected));
		for (const auto& f : expected)
			EXPECT_TRUE(have[f.first] == f.second) << f.first << " differs";
	}
};

} // namespace

TEST_F(UpdateEndToEnd, OverwriteAndDeleteReplaceOrRemoveTheChangedFilesOlderOnesSilently)
{
	ASSERT_NO_FATAL_FAILURE(update_answering(overwrite_x, overwrite_y));
	expect_fetched({edited, added, "All/" + changed});
	expect_tree(expected_install(master));
	EXPECT_FALSE(entry_exists(installed() + "Resources/default data")) << "emptied folder removed";
}

TEST_F(UpdateEndToEnd, KeepLeavesTheChangedFilesAndUpdatesTheRest)
{
	ASSERT_NO_FATAL_FAILURE(update_answering(keep_x, keep_y));
	expect_fetched({edited, added});
	std::map<std::string, std::string> expected = expected_install(master);
	expected[changed] = users_text;
	expected[changed_gone] = users_text;
	expect_tree(expected);
}

// Log.txt as it happens, read while the program runs: at each question
// its File: line is there; once the install is complete, every
// extraction's and deletion's line; at the next INSTALL of the same run
// (DESTINATION picks the installation again), whose question is about the
// kept file again, all of that and the new File: line. SIGTERM with that
// question up then adds only the lines of the quit: nothing twice.
TEST_F(UpdateEndToEnd, LogTxtHoldsEachLineAsItHappensAndOnceWhenSigtermEndsTheRun)
{
	ASSERT_NO_FATAL_FAILURE(install_a());
	write_file(installed() + changed, users_text);
	write_file(installed() + changed_gone, users_text);
	ASSERT_NO_FATAL_FAILURE(make_release_b());
	s.add_stub("zenity", "printf '%s\\n' '" + installed().substr(0, installed().size() - 1) + "'");
	ASSERT_TRUE(s.start(installed(), {"--pref:_log_actions=1"})) << s.why();
	ASSERT_TRUE(s.wait_until([&] { return s.install_button() == 2; }, limit_s)) << s.output() << s.log();
	ASSERT_NO_FATAL_FAILURE(install_and_agree());
	const std::string sig_have = "  sig_have=" + md5_of_text(users_text) + "\n";
	const std::string asked_kept = "File: " + installed() + changed + "  sig_want=" +
	                               md5_of_text(read_file_text(master + "All/" + changed)) + sig_have;
	const std::string asked_gone = "File: " + installed() + changed_gone + "  sig_want=GONE" + sig_have;
	// Each question is told by its line, already in the log: the deleted
	// file is deleted, the kept one kept.
	std::string shown;
	for (size_t asked = 1; asked <= 2; ++asked) {
		ASSERT_TRUE(s.wait_until([&] { return question_open() && question_text() != shown; }, limit_s))
		    << "no question " << asked;
		shown = question_text();
		const std::string log = s.log();
		ASSERT_EQ(count_in(log, "File: "), asked) << log;
		const bool gone = log.compare(log.rfind("File: "), std::string::npos, asked_gone) == 0;
		EXPECT_EQ(count_in(log, gone ? asked_gone : asked_kept), 1) << log;
		ASSERT_TRUE(gone ? s.click(overwrite_x, overwrite_y) : s.click(keep_x, keep_y));
	}
	ASSERT_NO_FATAL_FAILURE(wait_complete());
	const std::string done = s.log();
	const std::string actions[] = {
	    "EXPANDING file " + installed() + edited.substr(4) + ", with result=0.\n",
	    "CHMODING  file " + installed() + edited.substr(4) + ", with result=0.\n",
	    "EXPANDING file " + installed() + added.substr(4) + ", with result=0.\n",
	    "CHMODING  file " + installed() + added.substr(4) + ", with result=0.\n",
	    "now we want to nuke a file: DELETING  file " + installed() + changed_gone + ", with result=0.\n",
	    "cleanup: DELETING  file " + installed() + "Resources/default data/, with result=0.\n"};
	for (const std::string& line : actions)
		EXPECT_EQ(count_in(done, line), 1) << line << done;

	// DESTINATION (the same folder), INSTALL: the kept file is asked about again.
	ASSERT_TRUE(s.click(73, 679));
	ASSERT_TRUE(s.wait_until([&] { return s.install_button() == 2; }, limit_s)) << s.log();
	ASSERT_NO_FATAL_FAILURE(install_and_agree());
	ASSERT_TRUE(s.wait_until([&] { return question_open(); }, limit_s)) << "no question window";
	const std::string at_question = s.log();
	ASSERT_EQ(at_question.compare(0, done.size(), done), 0) << at_question;
	EXPECT_EQ(count_in(at_question.substr(done.size()), "File: "), 1) << at_question;
	EXPECT_EQ(count_in(at_question, asked_kept), 2) << at_question;

	ASSERT_TRUE(s.send_signal(SIGTERM));
	EXPECT_EQ(s.wait_exit(limit_s), 0) << s.output();
	const std::string last = s.log();
	ASSERT_EQ(last.compare(0, at_question.size(), at_question), 0) << last;
	const std::string quit_lines = last.substr(at_question.size());
	for (const char* word : {"File: ", "EXPANDING", "CHMODING", "DELETING"})
		EXPECT_EQ(count_in(quit_lines, word), 0) << word << "\n" << last;
	std::map<std::string, std::string> expected = expected_install(master);
	expected[changed] = users_text;
	expect_tree(expected);
}

// ---------------------------------------------------------------- moves between releases

namespace {

const char* const k_platform_folder[] = {"", "Macintosh", "Windows", "Linux"};

// Release 1 and release 2 for one platform, built by zenthra_builder with
// the second's --old_listing set to the first's: files moved between the
// shared tree and the platform's folder (each way, with the same bytes and
// with new ones), a rename in letter case, a file that becomes a folder, a
// folder that becomes a file, and a moved file the user edited.
struct MovesEndToEnd : UpdateEndToEnd, ::testing::WithParamInterface<int> {
	int os = GetParam();
	std::string pf = k_platform_folder[os];
	const std::string users_edit = "the user's own words\n";

	void build_release_1()
	{
		release_tools::make_master(master, {
		    {"All/Instructions/Manual.txt", noise(3000, 1)},
		    {"All/Resources/plugins/ZNLM.so", "linux plug-in\n"},
		    {"Macintosh/Zenthra.app/Contents/MacOS/Zenthra", "mac program\n"},
		    {"Windows/Zenthra.dll", "windows library\n"},
		    {"Linux/zenthra-x86_64", "linux program\n"},
		    {"All/Aircraft/same_out.txt", "same out\n"},
		    {"All/Aircraft/new_out.txt", "new out 1\n"},
		    {pf + "/Aircraft/same_back.txt", "same back\n"},
		    {pf + "/Aircraft/new_back.txt", "new back 1\n"},
		    {"All/Aircraft/case.txt", "case\n"},
		    {"All/Aircraft/Foo", "foo 1\n"},
		    {"All/Aircraft/Baz/q.txt", "q 1\n"},
		    {"All/Aircraft/edited.txt", "edited 1\n"},
		});
		ASSERT_NO_FATAL_FAILURE(build_first());
	}
	void build_release_2()
	{
		ASSERT_NO_FATAL_FAILURE(start_next());
		move("All/Aircraft/same_out.txt", pf + "/Aircraft/same_out.txt", "same out\n");
		move("All/Aircraft/new_out.txt", pf + "/Aircraft/new_out.txt", "new out 2\n");
		move(pf + "/Aircraft/same_back.txt", "All/Aircraft/same_back.txt", "same back\n");
		move(pf + "/Aircraft/new_back.txt", "All/Aircraft/new_back.txt", "new back 2\n");
		move("All/Aircraft/case.txt", "All/Aircraft/CASE.txt", "case\n");
		move("All/Aircraft/Foo", "All/Aircraft/Foo/bar.txt", "bar 2\n");
		fs::remove_all(master + "All/Aircraft/Baz");
		write_file(master + "All/Aircraft/Baz", "baz 2\n");
		move("All/Aircraft/edited.txt", pf + "/Aircraft/edited.txt", "edited 1\n");
		ASSERT_NO_FATAL_FAILURE(build_next());
	}
	// The master as this platform installs it: the shared tree, its own
	// folder, and the shared tree's Linux plug-in on Linux only.
	std::map<std::string, std::string> expected() const
	{
		std::map<std::string, std::string> out;
		for (const auto& f : files_below(master)) {
			size_t slash = f.first.find('/');
			std::string top = f.first.substr(0, slash), rest = f.first.substr(slash + 1);
			if (f.first == "All/Resources/plugins/ZNLM.so" && os != 3)
				continue;
			if (top == "All" || top == pf)
				out[rest] = f.second;
		}
		return out;
	}
	void choose_platform() override
	{
		if (os == 1)
			return; // every start chooses the Macintosh
		// The preferences dialog's point (x, y) is the pixel (212 + x, 574 - y);
		// the list opens over itself, a row about 11.5 points high.
		ASSERT_TRUE(s.click(50, 18));
		ASSERT_TRUE(s.wait_until([&] { return s.modal_open(); }, limit_s)) << "no preferences window";
		ASSERT_TRUE(s.click(212 + 210, 574 - 312));
		ASSERT_TRUE(s.click(212 + 200, 574 - (os == 2 ? 300 : 289)));
		ASSERT_TRUE(s.click(224, 204));
		ASSERT_TRUE(s.wait_until([&] { return !s.modal_open(); }, limit_s));
	}
};

} // namespace

TEST_P(MovesEndToEnd, AnUpdateKeepsEveryFileTheReleaseShipsAndLaterRunsFetchNothing)
{
	std::vector<std::string> asked;
	std::multiset<std::string> fetched;
	// Release 1, installed for the platform: every file byte for byte, then
	// a run that fetches nothing and asks nothing.
	ASSERT_NO_FATAL_FAILURE(build_release_1());
	ASSERT_NO_FATAL_FAILURE(run_once(dest, asked, fetched));
	std::map<std::string, std::string> want = expected();
	EXPECT_EQ(fetched.size(), want.size());
	expect_tree(want);
	ASSERT_NO_FATAL_FAILURE(run_once(installed(), asked, fetched));
	EXPECT_TRUE(asked.empty());
	EXPECT_TRUE(fetched.empty());

	// Release 2 over it: the one question is about the edited file, kept;
	// moves and the rename in letter case with the same bytes fetch nothing.
	write_file(installed() + "Aircraft/edited.txt", users_edit);
	ASSERT_NO_FATAL_FAILURE(build_release_2());
	ASSERT_NO_FATAL_FAILURE(run_once(installed(), asked, fetched));
	const std::vector<std::string> kept = {installed() + "Aircraft/edited.txt"};
	EXPECT_EQ(asked, kept);
	EXPECT_EQ(fetched, lines_for({pf + "/Aircraft/new_out.txt", "All/Aircraft/new_back.txt", "All/Aircraft/Foo/bar.txt",
	                              "All/Aircraft/Baz"}))
	    << s.log();
	want = expected();
	want["Aircraft/edited.txt"] = users_edit;
	expect_tree(want);

	// Two more runs: nothing fetched, nothing changed; the kept file is the
	// only question, as a kept file is at every update.
	for (int run = 3; run <= 4; ++run) {
		SCOPED_TRACE(run);
		ASSERT_NO_FATAL_FAILURE(run_once(installed(), asked, fetched));
		EXPECT_EQ(asked, kept);
		EXPECT_TRUE(fetched.empty());
		expect_tree(want);
	}
}

INSTANTIATE_TEST_SUITE_P(EachPlatform, MovesEndToEnd, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& p) {
	                         return std::string(k_platform_folder[p.param]);
                         });

// A move with a change of letter case and the same bytes, for the platform
// chosen after the listing was read: the disk takes the release's name, and
// nothing is fetched then or later.
TEST_P(MovesEndToEnd, AMoveInLetterCaseTakesTheReleasesNameForThePlatformChosen)
{
	std::vector<std::string> asked;
	std::multiset<std::string> fetched;
	release_tools::make_master(master, {
	    {"All/Instructions/Manual.txt", noise(3000, 1)},
	    {"Macintosh/Zenthra.app/Contents/MacOS/Zenthra", "mac program\n"},
	    {"Windows/Zenthra.dll", "windows library\n"},
	    {"Linux/zenthra-x86_64", "linux program\n"},
	    {"All/Aircraft/Mix.txt", "mix\n"},
	});
	ASSERT_NO_FATAL_FAILURE(build_first());
	ASSERT_NO_FATAL_FAILURE(run_once(dest, asked, fetched));
	ASSERT_NO_FATAL_FAILURE(start_next());
	move("All/Aircraft/Mix.txt", pf + "/Aircraft/MIX.txt", "mix\n");
	ASSERT_NO_FATAL_FAILURE(build_next());
	for (int run = 2; run <= 3; ++run) {
		SCOPED_TRACE(run);
		ASSERT_NO_FATAL_FAILURE(run_once(installed(), asked, fetched));
		EXPECT_TRUE(asked.empty());
		EXPECT_TRUE(fetched.empty()) << s.log();
		expect_tree(expected());
		EXPECT_TRUE(files_below(installed()).count("Aircraft/MIX.txt"));
	}
}

// ---------------------------------------------------------------- a destination typed in other letter case

// An installation updated from a start whose "-path" names it in other
// letter case (no link anywhere): the folder the letter-case correction
// finds is the one held, and the update goes into it whole, with the end
// said; no second folder is made, and the next run so started fetches
// nothing.
TEST_F(UpdateEndToEnd, AnUpdateStartedWithTheDestinationInOtherLetterCaseInstallsTheRelease)
{
	std::vector<std::string> asked;
	std::multiset<std::string> fetched;
	release_tools::make_master(master, {
	    {"All/Instructions/Manual.txt", noise(3000, 1)},
	    {"Macintosh/Zenthra.app/Contents/MacOS/Zenthra", "mac program\n"},
	    {"All/Aircraft/zz.txt", "zz 1\n"},
	});
	ASSERT_NO_FATAL_FAILURE(build_first());
	ASSERT_NO_FATAL_FAILURE(run_once(dest, asked, fetched));
	ASSERT_NO_FATAL_FAILURE(start_next());
	write_file(master + "All/Aircraft/zz.txt", "zz 2\n");
	write_file(master + "All/Aircraft/new.txt", "new 2\n");
	ASSERT_NO_FATAL_FAILURE(build_next());

	std::string upper = release;
	for (char& c : upper)
		c = (char)toupper((unsigned char)c);
	ASSERT_NE(upper, release);
	const std::string typed = s.root() + "disk/" + upper + "/";
	for (int run = 2; run <= 3; ++run) {
		SCOPED_TRACE(run);
		ASSERT_NO_FATAL_FAILURE(run_once(typed, asked, fetched));
		EXPECT_TRUE(asked.empty()) << s.log();
		if (run == 2) {
			EXPECT_EQ(fetched, lines_for({"All/Aircraft/zz.txt", "All/Aircraft/new.txt"})) << s.log();
		} else {
			EXPECT_TRUE(fetched.empty()) << s.log();
		}
		expect_tree(expected_install(master));
		const std::string log = s.log();
		EXPECT_EQ(log.find("moved while it was held"), std::string::npos) << log;
		EXPECT_EQ(log.find("I can not install Zenthra"), std::string::npos) << log;
		std::vector<std::string> folders;
		for (const auto& e : fs::directory_iterator(s.root() + "disk/"))
			folders.push_back(e.path().filename().string());
		EXPECT_EQ(folders, std::vector<std::string>{release}) << "one installation folder, in the disk's spelling";
	}
}

// ---------------------------------------------------------------- a link and a file of one text

// Release 1 ships the link l2f -> tgt and the file f2l holding "tgt";
// release 2 the file l2f holding "tgt" and the link f2l -> tgt. Each signs
// as before, yet each is replaced by its new kind without a question, and
// the next run fetches nothing.
TEST_F(UpdateEndToEnd, AReleasesLinkTurnedIntoAFileOfItsTextOrBackIsReplacedAndSettles)
{
	std::vector<std::string> asked;
	std::multiset<std::string> fetched;
	release_tools::make_master(master, {
	    {"All/Instructions/Manual.txt", noise(3000, 1)},
	    {"Macintosh/Zenthra.app/Contents/MacOS/Zenthra", "mac program\n"},
	    {"All/Aircraft/tgt", "the target\n"},
	    {"All/Aircraft/f2l", "tgt"},
	});
	fs::create_symlink("tgt", master + "All/Aircraft/l2f");
	ASSERT_NO_FATAL_FAILURE(build_first());
	ASSERT_NO_FATAL_FAILURE(run_once(dest, asked, fetched));
	const std::string ac = installed() + "Aircraft/";
	ASSERT_TRUE(fs::is_symlink(ac + "l2f"));
	ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(ac + "f2l")));
	ASSERT_NO_FATAL_FAILURE(start_next());
	fs::remove(master + "All/Aircraft/l2f");
	write_file(master + "All/Aircraft/l2f", "tgt");
	fs::remove(master + "All/Aircraft/f2l");
	fs::create_symlink("tgt", master + "All/Aircraft/f2l");
	ASSERT_NO_FATAL_FAILURE(build_next());

	for (int run = 2; run <= 3; ++run) {
		SCOPED_TRACE(run);
		ASSERT_NO_FATAL_FAILURE(run_once(installed(), asked, fetched));
		EXPECT_TRUE(asked.empty()) << s.log();
		if (run == 2) {
			EXPECT_EQ(fetched, lines_for({"All/Aircraft/l2f", "All/Aircraft/f2l"})) << s.log();
		} else {
			EXPECT_TRUE(fetched.empty()) << s.log();
		}
		EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(ac + "l2f"))) << "a file now";
		EXPECT_EQ(read_file_text(ac + "l2f"), "tgt");
		ASSERT_TRUE(fs::is_symlink(ac + "f2l")) << "a link now";
		EXPECT_EQ(fs::read_symlink(ac + "f2l").string(), "tgt");
		EXPECT_EQ(read_file_text(ac + "tgt"), "the target\n");
	}
}

// Release 1 ships the files rep and gone holding "mine.txt"; the user puts
// in their places links to a file of theirs by that name, whose text signs
// as the file once shipped. Release 2 replaces rep and drops gone: each
// link is the user's and asked about. OVERWRITE replaces rep's link with
// the release's file, KEEP leaves gone's; the user's file stays as it was,
// and the next run asks about the kept link alone and fetches nothing.
TEST_F(UpdateEndToEnd, AUsersLinkWithTheTextOfAnOlderFileIsAskedAbout)
{
	std::vector<std::string> asked;
	std::multiset<std::string> fetched;
	release_tools::make_master(master, {
	    {"All/Instructions/Manual.txt", noise(3000, 1)},
	    {"Macintosh/Zenthra.app/Contents/MacOS/Zenthra", "mac program\n"},
	    {"All/Aircraft/rep", "mine.txt"},
	    {"All/Aircraft/gone", "mine.txt"},
	});
	ASSERT_NO_FATAL_FAILURE(build_first());
	ASSERT_NO_FATAL_FAILURE(run_once(dest, asked, fetched));
	ASSERT_NO_FATAL_FAILURE(start_next());
	write_file(master + "All/Aircraft/rep", "rep 2\n");
	fs::remove(master + "All/Aircraft/gone");
	ASSERT_NO_FATAL_FAILURE(build_next());

	const std::string ac = installed() + "Aircraft/";
	write_file(ac + "mine.txt", "my own\n");
	for (const char* n : {"rep", "gone"}) {
		fs::remove(ac + n);
		fs::create_symlink("mine.txt", ac + n);
	}
	answer_for = [&](const std::string& path) {
		return path == ac + "rep" ? std::make_pair(overwrite_x, overwrite_y) : std::make_pair(keep_x, keep_y);
	};
	ASSERT_NO_FATAL_FAILURE(run_once(installed(), asked, fetched));
	std::sort(asked.begin(), asked.end());
	EXPECT_EQ(asked, (std::vector<std::string>{ac + "gone", ac + "rep"})) << s.log();
	EXPECT_EQ(fetched, lines_for({"All/Aircraft/rep"})) << s.log();
	EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(ac + "rep")));
	EXPECT_EQ(read_file_text(ac + "rep"), "rep 2\n");
	EXPECT_TRUE(fs::is_symlink(ac + "gone")) << "kept";
	EXPECT_EQ(read_file_text(ac + "mine.txt"), "my own\n");

	ASSERT_NO_FATAL_FAILURE(run_once(installed(), asked, fetched));
	EXPECT_EQ(asked, std::vector<std::string>{ac + "gone"}) << s.log();
	EXPECT_TRUE(fetched.empty()) << s.log();
	EXPECT_TRUE(fs::is_symlink(ac + "gone"));
	EXPECT_EQ(read_file_text(ac + "mine.txt"), "my own\n");
}

// ---------------------------------------------------------------- a folder of the user's files in the way

namespace {

struct answer_point {
	const char* name;
	int x, y;
	bool let_go;    // OVERWRITE: the folders go
	bool for_every; // one question answers for the whole folder
};

const answer_point k_answers[] = {
    {"Overwrite", overwrite_x, overwrite_y, true, false},
    {"Keep", keep_x, keep_y, false, false},
    {"OverwriteEvery", 470, overwrite_y, true, true},
    {"KeepEvery", 470, keep_y, false, true},
};

// Release 1 ships Aircraft/uf/x.txt and Aircraft/vf/y.txt; the user adds
// files of their own in those folders (one two folders deep, one a link
// to a file outside); release 2 ships uf and vf as files, and a new
// zz.txt after them.
struct FolderInTheWayEndToEnd : UpdateEndToEnd, ::testing::WithParamInterface<answer_point> {
	const answer_point& a = GetParam();

	void SetUp() override
	{
		UpdateEndToEnd::SetUp();
		answer_x = a.x;
		answer_y = a.y;
	}
};

} // namespace

TEST_P(FolderInTheWayEndToEnd, TheUsersFolderIsAskedAboutAndTheInstallCompletes)
{
	std::vector<std::string> asked;
	std::multiset<std::string> fetched;
	release_tools::make_master(master, {
	    {"All/Instructions/Manual.txt", noise(3000, 1)},
	    {"Macintosh/Zenthra.app/Contents/MacOS/Zenthra", "mac program\n"},
	    {"All/Aircraft/uf/x.txt", "x 1\n"},
	    {"All/Aircraft/vf/y.txt", "y 1\n"},
	    {"All/Aircraft/zz.txt", "zz 1\n"},
	});
	ASSERT_NO_FATAL_FAILURE(build_first());
	ASSERT_NO_FATAL_FAILURE(run_once(dest, asked, fetched));
	const std::string outside = s.root() + "outside.txt";
	write_file(outside, "not the installer's\n");
	fs::create_directories(installed() + "Aircraft/uf/a/b");
	write_file(installed() + "Aircraft/uf/a/b/mine.txt", "mine\n");
	fs::create_symlink(outside, installed() + "Aircraft/uf/link");
	write_file(installed() + "Aircraft/vf/mine.txt", "mine too\n");

	ASSERT_NO_FATAL_FAILURE(start_next());
	fs::remove_all(master + "All/Aircraft/uf");
	fs::remove_all(master + "All/Aircraft/vf");
	write_file(master + "All/Aircraft/uf", "uf 2\n");
	write_file(master + "All/Aircraft/vf", "vf 2\n");
	write_file(master + "All/Aircraft/zz.txt", "zz 2\n");
	ASSERT_NO_FATAL_FAILURE(build_next());
	s.set_program(std::string(ZNT_BUILD_DIR) + "/probe_installer_words");

	const std::string uf = installed() + "Aircraft/uf", vf = installed() + "Aircraft/vf";
	std::vector<std::string> questions = {uf};
	if (!a.for_every)
		questions.push_back(vf);
	std::map<std::string, std::string> want = expected_install(master);
	if (!a.let_go) {
		want.erase("Aircraft/uf");
		want.erase("Aircraft/vf");
		want["Aircraft/uf/a/b/mine.txt"] = "mine\n";
		want["Aircraft/uf/link"] = "not the installer's\n";
		want["Aircraft/vf/mine.txt"] = "mine too\n";
	}
	ASSERT_NO_FATAL_FAILURE(run_once(installed(), asked, fetched));
	EXPECT_EQ(asked, questions);
	std::vector<std::string> archives = {"All/Aircraft/zz.txt"};
	if (a.let_go)
		archives = {"All/Aircraft/uf", "All/Aircraft/vf", "All/Aircraft/zz.txt"};
	EXPECT_EQ(fetched, lines_for(archives)) << s.log();
	expect_tree(want);
	EXPECT_EQ(fs::is_symlink(installed() + "Aircraft/uf/link"), !a.let_go);
	EXPECT_EQ(read_file_text(outside), "not the installer's\n");
	EXPECT_EQ(s.log().find("(Installer-f/"), std::string::npos) << "no alert\n" << s.log();
	EXPECT_NE(s.output().find("question words: but a folder stands there that holds files the release does not "
	                          "have. What to do?\n"),
	          std::string::npos)
	    << s.output();
	std::string log = s.log();
	EXPECT_NE(log.find("File: " + uf + "  sig_want=" + md5_of_text("uf 2\n") +
	                   "  sig_have=NONE  a folder of files the release does not have\n"),
	          std::string::npos)
	    << log;

	// The next run fetches nothing and alerts nothing; a kept folder is
	// asked about again.
	ASSERT_NO_FATAL_FAILURE(run_once(installed(), asked, fetched));
	EXPECT_EQ(asked, a.let_go ? std::vector<std::string>() : questions);
	EXPECT_TRUE(fetched.empty()) << s.log();
	expect_tree(want);
	EXPECT_EQ(s.log().find("(Installer-f/"), std::string::npos) << "no alert\n" << s.log();
}

INSTANTIATE_TEST_SUITE_P(EachAnswer, FolderInTheWayEndToEnd, ::testing::ValuesIn(k_answers),
                         [](const ::testing::TestParamInfo<answer_point>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------- what of the user's stands where a folder goes

namespace {

// Release 1 ships Aircraft/Foo, which the user edits; the user adds a file
// of their own, Aircraft/pp, and a link Aircraft/lk to a folder of theirs
// outside. Release 2 ships Foo/bar.txt, pp/q.txt and lk/in.txt, changes
// zz.txt and adds Instructions/after.txt.
struct WayEndToEnd : UpdateEndToEnd, ::testing::WithParamInterface<answer_point> {
	const answer_point& a = GetParam();

	void SetUp() override
	{
		UpdateEndToEnd::SetUp();
		answer_x = a.x;
		answer_y = a.y;
	}
};

const answer_point k_way_answers[] = {
    {"Overwrite", overwrite_x, overwrite_y, true, false},
    {"Keep", keep_x, keep_y, false, false},
};

} // namespace

TEST_P(WayEndToEnd, AFileOrALinkOfTheUsersWhereAFolderGoesIsAskedAboutAndTheInstallCompletes)
{
	std::vector<std::string> asked;
	std::multiset<std::string> fetched;
	release_tools::make_master(master, {
	    {"All/Instructions/Manual.txt", noise(3000, 1)},
	    {"Macintosh/Zenthra.app/Contents/MacOS/Zenthra", "mac program\n"},
	    {"All/Aircraft/Foo", "foo 1\n"},
	    {"All/Aircraft/zz.txt", "zz 1\n"},
	});
	ASSERT_NO_FATAL_FAILURE(build_first());
	ASSERT_NO_FATAL_FAILURE(run_once(dest, asked, fetched));
	const std::string outside = s.root() + "outside/";
	fs::create_directories(outside);
	write_file(outside + "mine.txt", "mine\n");
	write_file(installed() + "Aircraft/Foo", "my edit\n");
	write_file(installed() + "Aircraft/pp", "my own\n");
	fs::create_directory_symlink(outside, installed() + "Aircraft/lk");

	ASSERT_NO_FATAL_FAILURE(start_next());
	fs::remove(master + "All/Aircraft/Foo");
	for (const char* f : {"All/Aircraft/Foo/bar.txt", "All/Aircraft/pp/q.txt", "All/Aircraft/lk/in.txt",
	                      "All/Instructions/after.txt"})
	{
		fs::create_directories(fs::path(master + f).parent_path());
		write_file(master + f, std::string(f) + " 2\n");
	}
	write_file(master + "All/Aircraft/zz.txt", "zz 2\n");
	ASSERT_NO_FATAL_FAILURE(build_next());
	s.set_program(std::string(ZNT_BUILD_DIR) + "/probe_installer_words");

	const std::string ac = installed() + "Aircraft/";
	const std::vector<std::string> questions = {ac + "Foo", ac + "lk", ac + "pp"};
	std::map<std::string, std::string> want = expected_install(master);
	std::vector<std::string> archives = {"All/Aircraft/zz.txt", "All/Instructions/after.txt"};
	if (a.let_go) {
		archives.insert(archives.end(), {"All/Aircraft/Foo/bar.txt", "All/Aircraft/pp/q.txt", "All/Aircraft/lk/in.txt"});
	} else {
		for (const char* f : {"Aircraft/Foo/bar.txt", "Aircraft/pp/q.txt", "Aircraft/lk/in.txt"})
			want.erase(f);
		want["Aircraft/Foo"] = "my edit\n";
		want["Aircraft/pp"] = "my own\n";
	}
	for (int run = 2; run <= 3; ++run) {
		SCOPED_TRACE(run);
		ASSERT_NO_FATAL_FAILURE(run_once(installed(), asked, fetched));
		// Kept, each is asked about again at every install; let go, never.
		EXPECT_EQ(asked, run == 2 || !a.let_go ? questions : std::vector<std::string>());
		EXPECT_EQ(fetched, run == 2 ? lines_for(archives) : std::multiset<std::string>()) << s.log();
		expect_tree(want);
		EXPECT_EQ(fs::is_symlink(ac + "lk"), !a.let_go);
		EXPECT_EQ(files_below(outside), (std::map<std::string, std::string>{{"mine.txt", "mine\n"}}))
		    << "nothing written through the link, nothing of its far side removed";
		EXPECT_EQ(s.log().find("(Installer-f/"), std::string::npos) << "no alert\n" << s.log();
	}
	const std::string log = s.log(), out = s.output();
	if (!a.let_go) {
		EXPECT_NE(log.find("File: " + ac + "Foo  sig_want=GONE  sig_have=" + md5_of_text("my edit\n") +
		                   "  a file of the user's where the release needs a folder\n"),
		          std::string::npos)
		    << log;
		EXPECT_NE(log.find("File: " + ac + "lk  sig_want=NONE  sig_have=NONE  a link of the user's where the "
		                   "release needs a folder\n"),
		          std::string::npos)
		    << log;
	}
	if (!a.let_go) {
		for (const char* words : {"question words: but a file of yours stands there, where the release now needs a "
		                          "folder. What to do?\n",
		                          "question words: but a link of yours stands there, where the release now needs a "
		                          "folder. What to do?\n"})
			EXPECT_NE(out.find(words), std::string::npos) << out;
	}
}

INSTANTIATE_TEST_SUITE_P(EachAnswer, WayEndToEnd, ::testing::ValuesIn(k_way_answers),
                         [](const ::testing::TestParamInfo<answer_point>& p) { return std::string(p.param.name); });

// Links of the user's that lead inside the installation, where release 2
// needs folders: s/lnk to their own folder s/mine, f/lnk to the release's
// folder f/real (release 2 ships f/lnk/y.txt beside f/real/y.txt, with
// other bytes). Each is asked about as a link; nothing of the release is
// written through either, and once let go the next runs settle.
TEST_P(WayEndToEnd, ALinkOfTheUsersToAFolderInsideTheInstallationIsAskedAboutAndNothingIsWrittenThroughIt)
{
	std::vector<std::string> asked;
	std::multiset<std::string> fetched;
	release_tools::make_master(master, {
	    {"All/Instructions/Manual.txt", noise(3000, 1)},
	    {"Macintosh/Zenthra.app/Contents/MacOS/Zenthra", "mac program\n"},
	    {"All/Aircraft/s/a.txt", "a 1\n"},
	    {"All/Aircraft/f/real/y.txt", "real y 1\n"},
	    {"All/Aircraft/zz.txt", "zz 1\n"},
	});
	ASSERT_NO_FATAL_FAILURE(build_first());
	ASSERT_NO_FATAL_FAILURE(run_once(dest, asked, fetched));
	const std::string ac = installed() + "Aircraft/";
	fs::create_directories(ac + "s/mine");
	write_file(ac + "s/mine/m.txt", "mine\n");
	fs::create_directory_symlink("mine", ac + "s/lnk");
	fs::create_directory_symlink("real", ac + "f/lnk");

	ASSERT_NO_FATAL_FAILURE(start_next());
	for (const char* f : {"All/Aircraft/s/lnk/x.txt", "All/Aircraft/f/lnk/y.txt"}) {
		fs::create_directories(fs::path(master + f).parent_path());
		write_file(master + f, std::string(f) + " 2\n");
	}
	write_file(master + "All/Aircraft/zz.txt", "zz 2\n");
	ASSERT_NO_FATAL_FAILURE(build_next());
	s.set_program(std::string(ZNT_BUILD_DIR) + "/probe_installer_words");

	const std::vector<std::string> questions = {ac + "f/lnk", ac + "s/lnk"};
	std::map<std::string, std::string> want = expected_install(master);
	want["Aircraft/s/mine/m.txt"] = "mine\n";
	std::vector<std::string> archives = {"All/Aircraft/zz.txt"};
	if (a.let_go) {
		archives.insert(archives.end(), {"All/Aircraft/s/lnk/x.txt", "All/Aircraft/f/lnk/y.txt"});
	} else {
		for (const char* f : {"Aircraft/s/lnk/x.txt", "Aircraft/f/lnk/y.txt"})
			want.erase(f);
	}
	for (int run = 2; run <= 3; ++run) {
		SCOPED_TRACE(run);
		ASSERT_NO_FATAL_FAILURE(run_once(installed(), asked, fetched));
		EXPECT_EQ(asked, run == 2 || !a.let_go ? questions : std::vector<std::string>());
		EXPECT_EQ(fetched, run == 2 ? lines_for(archives) : std::multiset<std::string>()) << s.log();
		expect_tree(want);
		EXPECT_EQ(fs::is_symlink(ac + "s/lnk"), !a.let_go);
		EXPECT_EQ(fs::is_symlink(ac + "f/lnk"), !a.let_go);
		EXPECT_EQ(s.log().find("(Installer-f/"), std::string::npos) << "no alert\n" << s.log();
	}
	if (!a.let_go) {
		EXPECT_NE(s.output().find("question words: but a link of yours stands there, where the release now needs a "
		                          "folder. What to do?\n"),
		          std::string::npos)
		    << s.output();
	}
}

// The installation folder moved while a question is up: the answer
// DELETE removes nothing, neither where it was nor where it went, and the
// install ends at the notice that it moved.
TEST_F(UpdateEndToEnd, AnInstallationMovedWhileAQuestionIsUpHasNothingTheUserLetGoDeleted)
{
	std::vector<std::string> asked;
	std::multiset<std::string> fetched;
	release_tools::make_master(master, {
	    {"All/Instructions/Manual.txt", noise(3000, 1)},
	    {"Macintosh/Zenthra.app/Contents/MacOS/Zenthra", "mac program\n"},
	    {"All/Aircraft/old.txt", "old 1\n"},
	    {"All/Aircraft/zz.txt", "zz 1\n"},
	});
	ASSERT_NO_FATAL_FAILURE(build_first());
	ASSERT_NO_FATAL_FAILURE(run_once(dest, asked, fetched));
	write_file(installed() + "Aircraft/old.txt", "my edit\n");
	ASSERT_NO_FATAL_FAILURE(start_next());
	fs::remove(master + "All/Aircraft/old.txt");
	write_file(master + "All/Aircraft/zz.txt", "zz 2\n");
	ASSERT_NO_FATAL_FAILURE(build_next());

	const size_t before = s.requests().size();
	ASSERT_TRUE(s.start(installed(), {"--pref:_log_actions=1"})) << s.why();
	ASSERT_TRUE(s.wait_until([&] { return s.install_button() == 2; }, limit_s)) << s.output() << s.log();
	ASSERT_NO_FATAL_FAILURE(install_and_agree());
	ASSERT_TRUE(s.wait_until([&] { return question_open(); }, limit_s)) << "no question\n" << s.log();
	const std::string moved = s.root() + "moved/";
	fs::rename(installed(), moved);
	ASSERT_TRUE(s.click(overwrite_x, overwrite_y)); // DELETE THE OLD FILE
	ASSERT_TRUE(s.wait_until([&] { return alert_open(); }, limit_s)) << "no notice\n" << s.log();
	ASSERT_TRUE(s.click(512, 491));
	EXPECT_EQ(s.quit(), 0);
	const std::string log = s.log();
	EXPECT_EQ(count_in(log, "File: "), 1) << log;
	EXPECT_EQ(log.find("DELETING"), std::string::npos) << log;
	EXPECT_NE(log.find("I can not install Zenthra to this folder:\n" + installed() +
	                   "\nIt was moved, or something else was put in its place"),
	          std::string::npos)
	    << log;
	EXPECT_EQ(read_file_text(moved + "Aircraft/old.txt"), "my edit\n");
	EXPECT_EQ(read_file_text(moved + "Aircraft/zz.txt"), "zz 1\n");
	EXPECT_FALSE(entry_exists(installed()));
	const std::vector<std::string> req = s.requests();
	for (size_t i = before; i < req.size(); ++i)
		EXPECT_TRUE(req[i].find(".zip ") == std::string::npos || req[i].find("/directory.txt.zip ") != std::string::npos)
		    << req[i];
}

// Installing straight into root's folder that everyone may write, where
// another user put a link at Aircraft: the install stops at the notice
// that names it, before any question, and the link and what it leads to
// stay as they were.
TEST_F(UpdateEndToEnd, AnotherUsersLinkInRootsSharedFolderStopsTheInstallBeforeAnyQuestion)
{
	release_tools::make_master(master, {
	    {"All/Instructions/Manual.txt", noise(3000, 1)},
	    {"Macintosh/Zenthra.app/Contents/MacOS/Zenthra", "mac program\n"},
	    {"All/Aircraft/zz.txt", "zz 1\n"},
	});
	ASSERT_NO_FATAL_FAILURE(build_first());
	const uid_t plain = 65534, other = 65533;
	ASSERT_EQ(chmod(s.root().c_str(), 0755), 0);
	for (const std::string& d : {s.home(), s.home() + ".config/", s.root() + "tmp/", s.work()})
		ASSERT_EQ(chown(d.c_str(), plain, plain), 0) << d;
	const std::string shared = s.root() + "shared/", theirs = s.root() + "theirs/";
	ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
	ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
	ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
	write_file(theirs + "t.txt", "theirs\n");
	for (const std::string& d : {theirs, theirs + "t.txt"})
		ASSERT_EQ(chown(d.c_str(), other, other), 0) << d;
	fs::create_directory_symlink(theirs, shared + "Aircraft");
	ASSERT_EQ(lchown((shared + "Aircraft").c_str(), other, other), 0);
	s.set_launcher({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});

	const size_t before = s.requests().size();
	ASSERT_TRUE(s.start(shared, {"--pref:_log_actions=1"})) << s.why();
	ASSERT_TRUE(s.wait_until([&] { return s.install_button() == 2; }, limit_s)) << s.output() << s.log();
	ASSERT_NO_FATAL_FAILURE(install_and_agree());
	ASSERT_TRUE(s.wait_until([&] { return alert_open(); }, limit_s)) << "no notice\n" << s.log();
	EXPECT_FALSE(question_open());
	ASSERT_TRUE(s.click(512, 491));
	EXPECT_FALSE(s.status_complete());
	EXPECT_EQ(s.quit(), 0);
	const std::string log = s.log();
	EXPECT_EQ(count_in(log, "File: "), 0) << log;
	EXPECT_NE(log.find("The installer will not write through another user's link where others may write.\nLink: " +
	                   shared + "Aircraft\n"),
	          std::string::npos)
	    << log;
	struct stat st;
	ASSERT_EQ(lstat((shared + "Aircraft").c_str(), &st), 0);
	EXPECT_TRUE(S_ISLNK(st.st_mode));
	EXPECT_EQ(st.st_uid, other);
	EXPECT_EQ(files_below(theirs), (std::map<std::string, std::string>{{"t.txt", "theirs\n"}}));
	const std::vector<std::string> req = s.requests();
	for (size_t i = before; i < req.size(); ++i)
		EXPECT_TRUE(req[i].find(".zip ") == std::string::npos || req[i].find("/directory.txt.zip ") != std::string::npos)
		    << req[i];
}

// OVERWRITE EVERY at a changed file's question covers the changed files of
// that folder, not the user's folder in the way beside them: its own
// question comes, and KEEP there keeps it with all it holds.
TEST_F(UpdateEndToEnd, OverwriteEveryAtAChangedFileLeavesTheUsersFolderBesideItToItsOwnQuestion)
{
	std::vector<std::string> asked;
	std::multiset<std::string> fetched;
	release_tools::make_master(master, {
	    {"All/Instructions/Manual.txt", noise(3000, 1)},
	    {"Macintosh/Zenthra.app/Contents/MacOS/Zenthra", "mac program\n"},
	    {"All/Aircraft/ed.txt", "ed 1\n"},
	    {"All/Aircraft/ed2.txt", "ed2 1\n"},
	    {"All/Aircraft/uf/x.txt", "x 1\n"},
	});
	ASSERT_NO_FATAL_FAILURE(build_first());
	ASSERT_NO_FATAL_FAILURE(run_once(dest, asked, fetched));
	const std::string ac = installed() + "Aircraft/";
	write_file(ac + "ed.txt", "my edit\n");
	write_file(ac + "ed2.txt", "my edit 2\n");
	fs::create_directories(ac + "uf/a/b");
	write_file(ac + "uf/a/b/mine.txt", "mine\n");

	ASSERT_NO_FATAL_FAILURE(start_next());
	fs::remove_all(master + "All/Aircraft/uf");
	write_file(master + "All/Aircraft/uf", "uf 2\n");
	write_file(master + "All/Aircraft/ed.txt", "ed 2\n");
	write_file(master + "All/Aircraft/ed2.txt", "ed2 2\n");
	ASSERT_NO_FATAL_FAILURE(build_next());

	answer_for = [&](const std::string& path) {
		return path == ac + "ed.txt" ? std::make_pair(470, overwrite_y) : std::make_pair(keep_x, keep_y);
	};
	std::map<std::string, std::string> want = expected_install(master);
	want.erase("Aircraft/uf");
	want["Aircraft/uf/a/b/mine.txt"] = "mine\n";
	ASSERT_NO_FATAL_FAILURE(run_once(installed(), asked, fetched));
	EXPECT_EQ(asked, (std::vector<std::string>{ac + "ed.txt", ac + "uf"}));
	EXPECT_EQ(fetched, lines_for({"All/Aircraft/ed.txt", "All/Aircraft/ed2.txt"})) << s.log();
	expect_tree(want);

	ASSERT_NO_FATAL_FAILURE(run_once(installed(), asked, fetched));
	EXPECT_EQ(asked, std::vector<std::string>{ac + "uf"});
	EXPECT_TRUE(fetched.empty()) << s.log();
	expect_tree(want);
}


// A folder of the user's 500 levels deep (paths over 4,096 bytes) where
// release 2 ships a file, let go: it goes, the file is installed, and the
// next run fetches nothing.
TEST_F(UpdateEndToEnd, AFolderOfTheUsers500LevelsDeepInTheWayGoesWhenLetGo)
{
	std::vector<std::string> asked;
	std::multiset<std::string> fetched;
	release_tools::make_master(master, {
	    {"All/Instructions/Manual.txt", noise(3000, 1)},
	    {"Macintosh/Zenthra.app/Contents/MacOS/Zenthra", "mac program\n"},
	    {"All/Aircraft/df/x.txt", "x 1\n"},
	});
	ASSERT_NO_FATAL_FAILURE(build_first());
	ASSERT_NO_FATAL_FAILURE(run_once(dest, asked, fetched));
	const std::string df = installed() + "Aircraft/df";
	ASSERT_TRUE(make_deep_folders(df, 500, "mine.txt", "mine"));
	ASSERT_NO_FATAL_FAILURE(start_next());
	fs::remove_all(master + "All/Aircraft/df");
	write_file(master + "All/Aircraft/df", "df 2\n");
	ASSERT_NO_FATAL_FAILURE(build_next());

	answer_x = overwrite_x;
	answer_y = overwrite_y;
	ASSERT_NO_FATAL_FAILURE(run_once(installed(), asked, fetched));
	EXPECT_EQ(asked, std::vector<std::string>{df});
	EXPECT_EQ(fetched, lines_for({"All/Aircraft/df"})) << s.log();
	EXPECT_NE(s.log().find("DELETING  folder " + df + "/, with result=0.\n"), std::string::npos) << s.log();
	EXPECT_EQ(s.log().find("(Installer-f/"), std::string::npos) << "no alert\n" << s.log();
	expect_tree(expected_install(master));
	ASSERT_NO_FATAL_FAILURE(run_once(installed(), asked, fetched));
	EXPECT_TRUE(asked.empty());
	EXPECT_TRUE(fetched.empty()) << s.log();
}

// As a plain user, a folder of theirs the system will not let them empty
// (0555) where release 2 ships a file, let go: an alert names it and says
// why, it stays as kept, and the rest installs to the end; the next run
// asks again, and kept then, fetches nothing.
TEST_F(UpdateEndToEnd, AFolderThePlainUserMayNotEmptyIsToldOfAndKept)
{
	std::vector<std::string> asked;
	std::multiset<std::string> fetched;
	release_tools::make_master(master, {
	    {"All/Instructions/Manual.txt", noise(3000, 1)},
	    {"Macintosh/Zenthra.app/Contents/MacOS/Zenthra", "mac program\n"},
	    {"All/Aircraft/df/x.txt", "x 1\n"},
	    {"All/Aircraft/zz.txt", "zz 1\n"},
	});
	ASSERT_NO_FATAL_FAILURE(build_first());
	// The plain user's own session: folders open to pass, their own to write.
	const uid_t plain = 65534;
	ASSERT_EQ(chmod(s.root().c_str(), 0755), 0);
	ASSERT_EQ(mkdir((s.root() + "disk/").c_str(), 0755), 0);
	for (const std::string& d : {s.home(), s.home() + ".config/", s.root() + "tmp/", s.work(), s.root() + "disk/"})
		ASSERT_EQ(chown(d.c_str(), plain, plain), 0) << d;
	s.set_launcher({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
	ASSERT_NO_FATAL_FAILURE(run_once(dest, asked, fetched));
	const std::string df = installed() + "Aircraft/df";
	fs::create_directories(df + "/locked");
	write_file(df + "/locked/mine.txt", "mine\n");
	for (const std::string& d : {df, df + "/locked", df + "/locked/mine.txt"})
		ASSERT_EQ(chown(d.c_str(), plain, plain), 0) << d;
	ASSERT_EQ(chmod((df + "/locked").c_str(), 0555), 0);
	ASSERT_NO_FATAL_FAILURE(start_next());
	fs::remove_all(master + "All/Aircraft/df");
	write_file(master + "All/Aircraft/df", "df 2\n");
	write_file(master + "All/Aircraft/zz.txt", "zz 2\n");
	ASSERT_NO_FATAL_FAILURE(build_next());

	answer_x = overwrite_x;
	answer_y = overwrite_y;
	ASSERT_NO_FATAL_FAILURE(run_once(installed(), asked, fetched));
	EXPECT_EQ(asked, std::vector<std::string>{df});
	EXPECT_EQ(alerts_answered, 1);
	EXPECT_EQ(fetched, lines_for({"All/Aircraft/zz.txt"})) << s.log();
	const std::string log = s.log();
	EXPECT_NE(log.find("I could not remove your folder where the release puts a file, so it stays as it is.\n" + df +
	                   "/\nError: Permission denied. Perhaps you do not have access to a directory or file system\n"),
	          std::string::npos)
	    << log;
	std::map<std::string, std::string> want = expected_install(master);
	want.erase("Aircraft/df");
	want["Aircraft/df/locked/mine.txt"] = "mine\n";
	expect_tree(want);

	answer_x = keep_x;
	answer_y = keep_y;
	ASSERT_NO_FATAL_FAILURE(run_once(installed(), asked, fetched));
	EXPECT_EQ(asked, std::vector<std::string>{df});
	EXPECT_EQ(alerts_answered, 0);
	EXPECT_TRUE(fetched.empty()) << s.log();
	expect_tree(want);
	ASSERT_EQ(chmod((df + "/locked").c_str(), 0755), 0); // for the session's clean-up
}

// ---------------------------------------------------------------- links the release ships

// A listing whose shared tree ships the link Aircraft/a (to its folder b)
// while its Macintosh folder ships Aircraft/a/y.txt, made by hand (the
// builder refuses such a master): the two platform folders meet in one
// installation, which cannot hold both (a folder made for y.txt leaves the
// link failing at every install; the link, once there, would take y.txt
// over b/y.txt). The listing is refused as it is read: the run ends at the
// alert, nothing is fetched and nothing is made.
TEST_F(UpdateEndToEnd, AReleaseShippingALinkWhereItsOwnFileNeedsAFolderIsRefusedAtItsListing)
{
	release_tools::make_master(master, {
	    {"All/Instructions/Manual.txt", noise(3000, 1)},
	    {"Macintosh/Zenthra.app/Contents/MacOS/Zenthra", "mac program\n"},
	    {"All/Aircraft/b/y.txt", "b's y\n"},
	    {"Macintosh/Aircraft/c/y.txt", "through the link\n"},
	});
	fs::create_directory_symlink("b", master + "All/Aircraft/a");
	{
		fs::create_directories(master + "Macintosh/Aircraft/a");
		write_file(master + "Macintosh/Aircraft/a/y.txt", "through the link\n");
		const std::string old = s.root() + "directory_empty.txt";
		release_tools::write_empty_listing(old);
		std::string out;
		EXPECT_EQ(release_tools::build(master, old, s.root() + "refused/", &out), "");
		EXPECT_NE(out.find("a file lands at a folder's path in the Macintosh install"), std::string::npos) << out;
		fs::remove_all(master + "Macintosh/Aircraft/a");
	}
	ASSERT_NO_FATAL_FAILURE(build_first());
	const std::string served = s.site() + release + "/";
	std::string listing;
	ASSERT_EQ(run_sh("unzip -p " + sh_quote(served + "directory.txt.zip") + " directory.txt", &listing), 0);
	const size_t at = listing.find("DIR Macintosh/Aircraft/c/");
	ASSERT_NE(at, std::string::npos) << listing;
	listing.replace(at, 25, "DIR Macintosh/Aircraft/a/");
	zip_field_entry entry;
	entry.name = "directory.txt";
	entry.data = listing;
	ASSERT_TRUE(write_file(served + "directory.txt.zip", zip_of_fields({entry})));
	fs::rename(served + "Macintosh/Aircraft/c", served + "Macintosh/Aircraft/a");

	const size_t before = s.requests().size();
	ASSERT_TRUE(s.start(dest)) << s.why();
	ASSERT_TRUE(s.wait_until([&] { return listing_unpacked() && s.modal_open(); }, limit_s)) << s.output() << s.log();
	ASSERT_TRUE(s.key("Return"));
	EXPECT_EQ(s.wait_exit(limit_s), 1) << s.output();
	const std::string log = s.log();
	EXPECT_NE(log.find("\nI am reading the directory text file and found a file that is also the folder of another "
	                   "file!\n"),
	          std::string::npos)
	    << log;
	EXPECT_NE(log.find("\nFile: All/Aircraft/a\nBelow it: Macintosh/Aircraft/a/y.txt\n"), std::string::npos) << log;
	const std::vector<std::string> req = s.requests();
	for (size_t i = before; i < req.size(); ++i)
		EXPECT_TRUE(req[i].find(".zip ") == std::string::npos || req[i].find("/directory.txt.zip ") != std::string::npos)
		    << req[i];
	EXPECT_FALSE(entry_exists(dest));
	EXPECT_FALSE(entry_exists(installed()));
}

// Release 2 moves the folder Aircraft/a to Aircraft/b and leaves the link
// a -> b in its place, as a maker keeps an old name working: a/x.txt is
// GONE. Once the link is installed, a/x.txt is reached through it, with
// the bytes release 1 shipped there; it is not the release's old file and
// is not deleted: b/x.txt stays, and later runs fetch and ask nothing.
TEST_F(UpdateEndToEnd, AFileThatWentBelowALinkTheReleaseShipsIsNotDeletedThroughIt)
{
	std::vector<std::string> asked;
	std::multiset<std::string> fetched;
	release_tools::make_master(master, {
	    {"All/Instructions/Manual.txt", noise(3000, 1)},
	    {"Macintosh/Zenthra.app/Contents/MacOS/Zenthra", "mac program\n"},
	    {"All/Aircraft/a/x.txt", "x 1\n"},
	    {"All/Aircraft/zz.txt", "zz 1\n"},
	});
	ASSERT_NO_FATAL_FAILURE(build_first());
	ASSERT_NO_FATAL_FAILURE(run_once(dest, asked, fetched));
	ASSERT_NO_FATAL_FAILURE(start_next());
	fs::rename(master + "All/Aircraft/a", master + "All/Aircraft/b");
	fs::create_directory_symlink("b", master + "All/Aircraft/a");
	ASSERT_NO_FATAL_FAILURE(build_next());

	const std::string ac = installed() + "Aircraft/";
	const std::map<std::string, std::string> want = expected_install(master);
	ASSERT_EQ(want.count("Aircraft/b/x.txt"), 1u);
	for (int run = 2; run <= 4; ++run) {
		SCOPED_TRACE(run);
		ASSERT_NO_FATAL_FAILURE(run_once(installed(), asked, fetched));
		EXPECT_TRUE(asked.empty()) << s.log();
		if (run > 2) {
			EXPECT_TRUE(fetched.empty()) << s.log();
		}
		expect_tree(want);
		EXPECT_TRUE(fs::is_symlink(ac + "a"));
		if (run > 2) {
			EXPECT_EQ(s.log().find("nuke a file: DELETING  file " + ac + "a/x.txt"), std::string::npos) << s.log();
		}
	}
}

// Release 1 ships the file Aircraft/docs holding "mine" and the link
// Aircraft/lnk -> real; the user puts their link docs -> mine (a folder of
// theirs) in the file's place. Release 2 needs both as folders: the user's
// link, whose text signs as the file once shipped, is asked about (kept,
// it stays, and mine/ as it was); the release's own link, shipped as a
// link, goes without a question, and real/ stays as it was.
TEST_F(UpdateEndToEnd, AUsersLinkWithTheTextOfAShippedFileIsAskedAboutAndAShippedLinkIsNot)
{
	std::vector<std::string> asked;
	std::multiset<std::string> fetched;
	release_tools::make_master(master, {
	    {"All/Instructions/Manual.txt", noise(3000, 1)},
	    {"Macintosh/Zenthra.app/Contents/MacOS/Zenthra", "mac program\n"},
	    {"All/Aircraft/docs", "mine"},
	    {"All/Aircraft/real/sub/r.txt", "r 1\n"},
	});
	fs::create_directory_symlink("real", master + "All/Aircraft/lnk");
	ASSERT_NO_FATAL_FAILURE(build_first());
	ASSERT_NO_FATAL_FAILURE(run_once(dest, asked, fetched));
	ASSERT_NO_FATAL_FAILURE(start_next());
	move("All/Aircraft/docs", "All/Aircraft/docs/x.txt", "x 2\n");
	move("All/Aircraft/lnk", "All/Aircraft/lnk/sub/y.txt", "y 2\n");
	ASSERT_NO_FATAL_FAILURE(build_next());

	const std::string ac = installed() + "Aircraft/";
	ASSERT_TRUE(fs::is_symlink(ac + "lnk"));
	ASSERT_EQ(read_file_text(ac + "docs"), "mine");
	fs::remove(ac + "docs");
	fs::create_directories(ac + "mine");
	write_file(ac + "mine/notes.txt", "my notes\n");
	fs::create_directory_symlink("mine", ac + "docs");
	ASSERT_NO_FATAL_FAILURE(run_once(installed(), asked, fetched));
	EXPECT_EQ(asked, std::vector<std::string>{ac + "docs"}) << s.log();
	EXPECT_TRUE(fs::is_symlink(ac + "docs"));
	EXPECT_EQ(files_below(ac + "mine/"), (std::map<std::string, std::string>{{"notes.txt", "my notes\n"}}));
	EXPECT_FALSE(fs::is_symlink(ac + "lnk"));
	EXPECT_EQ(read_file_text(ac + "lnk/sub/y.txt"), "y 2\n");
	EXPECT_EQ(files_below(ac + "real/"), (std::map<std::string, std::string>{{"sub/r.txt", "r 1\n"}}));
}

namespace {

// Who makes the links of the rows below, in folders of the installation
// others may write (1777): the user, or another user.
struct link_maker {
	const char* name;
	uid_t uid;
};
const link_maker k_link_makers[] = {{"TheUser", 0}, {"AnotherUser", 65533}};

// Links that appear inside the installation while an update runs, after
// the scan looked: at a question, or after AGREE while the installer waits
// for an archive. Nothing of the release is written or deleted through
// them; the user's link is told of and the rest goes on, another user's
// stops the install.
struct LinkDuringInstallEndToEnd : UpdateEndToEnd, ::testing::WithParamInterface<link_maker> {
	const link_maker& who = GetParam();
	bool theirs() const { return who.uid != 0; }
	// The archive of held_rel, while it is not in the release, goes to held.
	std::optional<HeldReplyServer> held{std::in_place};
	std::string held_archive, held_aside;

	void SetUp() override
	{
		UpdateEndToEnd::SetUp();
		s.set_program(std::string(ZNT_BUILD_DIR) + "/probe_installer_words"); // the end's words
		ASSERT_NE(held->port(), 0);
		s.nginx().add_server_lines("location ~ /Aircraft/L_in/notes\\.txt\\.zip$ { try_files $uri @held; }\n"
		                           "location @held { proxy_pass http://127.0.0.1:" + std::to_string(held->port()) +
		                           "; proxy_read_timeout 1d; }");
	}
	// Release 1 installed, then the user's own folders and edit, the
	// installation opened to all.
	void install_first(const std::map<std::string, std::string>& more = {})
	{
		std::vector<std::string> asked;
		std::multiset<std::string> fetched;
		std::map<std::string, std::string> files = {
		    {"All/Instructions/Manual.txt", noise(3000, 1)},
		    {"Macintosh/Zenthra.app/Contents/MacOS/Zenthra", "mac program\n"},
		    {"All/Aircraft/ed.txt", "ed 1\n"},
		    {"All/Aircraft/real/y.txt", "real y 1\n"},
		    {"All/Aircraft/a/x.txt", "a x 1\n"},
		    {"All/Aircraft/b/w.txt", "b w 1\n"},
		};
		files.insert(more.begin(), more.end());
		release_tools::make_master(master, files);
		ASSERT_NO_FATAL_FAILURE(build_first());
		ASSERT_NO_FATAL_FAILURE(run_once(dest, asked, fetched));
		for (const char* f : {"Aircraft/mine/notes.txt", "Aircraft/mine_a/x.txt", "Aircraft/mine_b/w.txt"}) {
			fs::create_directories(fs::path(installed() + f).parent_path());
			write_file(installed() + f, std::string("my ") + f + "\n");
		}
		for (const std::string& d : {installed(), installed() + "Aircraft/"})
			ASSERT_EQ(chmod(d.c_str(), 01777), 0);
		ASSERT_NO_FATAL_FAILURE(start_next());
	}
	// name (below the installation) becomes a link to target, made by who;
	// what stood there is moved aside first.
	void link(const std::string& name, const std::string& target)
	{
		const std::string at = installed() + name;
		if (entry_exists(at))
			fs::rename(at, at + "_away");
		fs::create_directory_symlink(target, at);
		ASSERT_EQ(lchown(at.c_str(), who.uid, who.uid), 0);
	}
	// The run from INSTALL to its end: KEEP at every question, with
	// at_question called at the first, OK at every alert; true when it says
	// it is complete. Another user's link ends it at the alert with stop's
	// words (in Log.txt once answered).
	bool run_to_the_end(const std::string& stop, const std::function<void()>& at_question,
	                    const std::function<void()>& after_agree = {})
	{
		alerts_answered = 0;
		bool asked = false;
		EXPECT_TRUE(s.start(installed(), {"--pref:_log_actions=1"})) << s.why();
		EXPECT_TRUE(s.wait_until([&] { return s.install_button() == 2; }, limit_s)) << s.output() << s.log();
		install_and_agree();
		if (after_agree)
			after_agree();
		bool ended = s.wait_until(
		    [&] {
			    std::string asking = question_open() ? question_text() : std::string();
			    if (!asking.empty() && !asked && at_question) {
				    at_question();
				    asked = true;
			    }
			    if (!asking.empty() && s.click(keep_x, keep_y))
				    s.wait_until([&] { return !question_open() || question_text() != asking; }, limit_s);
			    if (asking.empty() && alert_open() && s.click(512, 491))
				    ++alerts_answered;
			    return s.status_complete() || (said_not_completed() && !s.modal_open()) ||
			           (!stop.empty() && s.log().find(stop) != std::string::npos && !s.modal_open());
		    },
		    limit_s);
		EXPECT_TRUE(ended) << s.output() << s.log();
		EXPECT_TRUE(wait_for_probe_frames(s.work(), 5));
		const bool complete = s.status_complete();
		EXPECT_EQ(s.quit(), 0);
		return complete;
	}
	// The status line's words for an install that did not complete.
	bool said_not_completed() const
	{
		return s.output().find(" The installation was not completed because an error occurred.\n") !=
		           std::string::npos &&
		       s.output().find(" Zenthra is not fully installed or updated and may not run correctly.\n") !=
		           std::string::npos;
	}
	// The user's link left files out: told in the one notice, and the end
	// says the install did not complete.
	void expect_left_out(bool complete, const std::string& log, const std::string& notice)
	{
		EXPECT_FALSE(complete) << log;
		EXPECT_TRUE(said_not_completed()) << s.output();
		EXPECT_NE(log.find(notice), std::string::npos) << log;
		EXPECT_EQ(count_in(log, "I did not install "), 1) << log;
	}
	void expect_the_users_files()
	{
		for (const char* f : {"Aircraft/mine/notes.txt", "Aircraft/mine_a/x.txt", "Aircraft/mine_b/w.txt"})
			EXPECT_EQ(read_file_text(installed() + f), std::string("my ") + f + "\n") << f;
		EXPECT_EQ(read_file_text(installed() + "Aircraft/real/y.txt"), "real y 1\n");
	}
	// The refusal said for another user's link: the install stops there.
	void expect_stopped_for_theirs(bool complete, const std::string& log, const std::string& words)
	{
		EXPECT_FALSE(complete) << log;
		EXPECT_NE(log.find(words), std::string::npos) << log;
	}
	// What another user's link makes the installer say.
	std::string others_link_words(const std::string& link) const
	{
		return !theirs() ? std::string()
		                 : "The installer will not write through another user's link in a folder others may write.\n"
		                   "Link: " + installed() + link;
	}
};

} // namespace

// At the question about a changed file, links to the user's own folder and
// to the release's folder take the names where release 2 adds files: KEEP,
// and neither file is written through them.
TEST_P(LinkDuringInstallEndToEnd, AtAQuestionNothingIsWrittenThroughALinkMadeThere)
{
	ASSERT_NO_FATAL_FAILURE(install_first());
	write_file(installed() + "Aircraft/ed.txt", "my ed\n");
	write_file(master + "All/Aircraft/ed.txt", "ed 2\n");
	for (const char* f : {"All/Aircraft/L_in/notes.txt", "All/Aircraft/L_real/y.txt"}) {
		fs::create_directories(fs::path(master + f).parent_path());
		write_file(master + f, std::string(f) + " 2\n");
	}
	ASSERT_NO_FATAL_FAILURE(build_next());
	const std::string stop = others_link_words("Aircraft/L_");
	const bool complete = run_to_the_end(stop, [&] {
		link("Aircraft/L_in", "mine");
		link("Aircraft/L_real", "real");
	});
	const std::string log = s.log();
	EXPECT_EQ(count_in(log, "\nFile: "), 1) << log;
	expect_the_users_files();
	EXPECT_EQ(read_file_text(installed() + "Aircraft/ed.txt"), "my ed\n");
	EXPECT_EQ(log.find("EXPANDING file " + installed() + "Aircraft/L_in/notes.txt, with result=0."), std::string::npos) << log;
	EXPECT_EQ(log.find("EXPANDING file " + installed() + "Aircraft/L_real/y.txt, with result=0."), std::string::npos) << log;
	EXPECT_EQ(log.find("CHMODING  file " + installed() + "Aircraft/L_"), std::string::npos) << log;
	if (theirs()) {
		expect_stopped_for_theirs(complete, log, stop);
	} else {
		expect_left_out(complete, log,
		                "I did not install 2 files of the release, so they are not in place.\nThe first: " +
		                    installed() + "Aircraft/L_");
		EXPECT_NE(log.find(", is a link of yours, and nothing of the install goes through a link\n"),
		          std::string::npos)
		    << log;
	}
}

// No question: after AGREE the installer has made L_in/ and waits for its
// file (its archive held); the folder is moved away and the name linked to
// the user's folder. The file is not written through the link.
TEST_P(LinkDuringInstallEndToEnd, AfterAgreeNothingIsWrittenThroughALinkMadeWhileAnArchiveComes)
{
	ASSERT_NO_FATAL_FAILURE(install_first());
	fs::create_directories(master + "All/Aircraft/L_in");
	write_file(master + "All/Aircraft/L_in/notes.txt", "release notes 2\n");
	ASSERT_NO_FATAL_FAILURE(build_next());
	const std::string archive = s.site() + release + "/All/Aircraft/L_in/notes.txt.zip", aside = s.root() + "notes.zip";
	fs::rename(archive, aside);
	const std::string stop = others_link_words("Aircraft/L_in\n");
	const bool complete = run_to_the_end(stop, {}, [&] {
		ASSERT_TRUE(s.wait_until([&] { return !held->requests().empty(); }, limit_s))
		    << "the archive never asked for\n" << s.log();
		ASSERT_TRUE(fs::is_directory(installed() + "Aircraft/L_in"));
		link("Aircraft/L_in", "mine");
		fs::rename(aside, archive);
		held.reset(); // the held request fails: asked again, it is served
	});
	const std::string log = s.log();
	EXPECT_EQ(count_in(log, "\nFile: "), 0) << log;
	expect_the_users_files();
	EXPECT_EQ(log.find("EXPANDING file " + installed() + "Aircraft/L_in/notes.txt, with result=0."), std::string::npos) << log;
	if (theirs()) {
		expect_stopped_for_theirs(complete, log, stop);
	} else {
		expect_left_out(complete, log,
		                "I did not install 1 file of the release, so it is not in place.\nThe first: " + installed() +
		                    "Aircraft/L_in/notes.txt\nWhy: a folder on its way, " + installed() +
		                    "Aircraft/L_in, is a link of yours, and nothing of the install goes through a link\n");
	}
}

// At the question, the folders of a file release 2 drops and of one it
// moves are moved away and linked to the user's folders holding files of
// the same names: nothing is deleted through them.
TEST_P(LinkDuringInstallEndToEnd, AtAQuestionNothingIsDeletedThroughALinkMadeThere)
{
	ASSERT_NO_FATAL_FAILURE(install_first());
	write_file(installed() + "Aircraft/ed.txt", "my ed\n");
	write_file(master + "All/Aircraft/ed.txt", "ed 2\n");
	fs::remove(master + "All/Aircraft/a/x.txt");
	move("All/Aircraft/b/w.txt", "All/Aircraft/c/w.txt", "b w 1\n");
	ASSERT_NO_FATAL_FAILURE(build_next());
	const std::string stop = theirs() ? "Another user's link stands in it, at " + installed() : "";
	const bool complete = run_to_the_end(stop, [&] {
		link("Aircraft/a", "mine_a");
		link("Aircraft/b", "mine_b");
	});
	const std::string log = s.log();
	EXPECT_EQ(count_in(log, "\nFile: "), 1) << log;
	expect_the_users_files();
	EXPECT_EQ(read_file_text(installed() + "Aircraft/a_away/x.txt"), "a x 1\n");
	EXPECT_EQ(log.find("DELETING  file " + installed() + "Aircraft/a/x.txt, with result=0."), std::string::npos) << log;
	EXPECT_EQ(log.find("DELETING  file " + installed() + "Aircraft/b/w.txt, with result=0."), std::string::npos) << log;
	if (theirs()) {
		expect_stopped_for_theirs(complete, log, stop);
	} else {
		EXPECT_TRUE(complete) << log;
		EXPECT_EQ(read_file_text(installed() + "Aircraft/c/w.txt"), "b w 1\n");
		EXPECT_NE(log.find("I could not delete 2 files that the release no longer has, so they stay as they are.\n"
		                   "The first: " + installed()),
		          std::string::npos)
		    << log;
		EXPECT_NE(log.find(", is a link of yours, and nothing of the install goes through a link\n"),
		          std::string::npos)
		    << log;
		EXPECT_NE(log.find("cleanup: KEEPING   link " + installed() + "Aircraft/a/, with result=0.\n"), std::string::npos)
		    << log;
	}
}

// Release 2 renames rn/Mv.txt to rn/mv.txt; at the question rn is moved
// away and its name linked to the user's folder: the rename is refused at
// the link and told as a file left out, and nothing lands in the user's
// folder. Another user's link stops the install.
TEST_P(LinkDuringInstallEndToEnd, AtAQuestionARenameRefusedAtALinkLeavesTheInstallNotComplete)
{
	ASSERT_NO_FATAL_FAILURE(install_first({{"All/Aircraft/rn/Mv.txt", "mv 1\n"}}));
	write_file(installed() + "Aircraft/ed.txt", "my ed\n");
	write_file(master + "All/Aircraft/ed.txt", "ed 2\n");
	move("All/Aircraft/rn/Mv.txt", "All/Aircraft/rn/mv.txt", "mv 1\n");
	ASSERT_NO_FATAL_FAILURE(build_next());
	const std::string stop = theirs() ? "Another user's link stands in it, at " + installed() + "Aircraft/rn" : "";
	const bool complete = run_to_the_end(stop, [&] { link("Aircraft/rn", "mine"); });
	const std::string log = s.log();
	EXPECT_EQ(count_in(log, "\nFile: "), 1) << log;
	expect_the_users_files();
	EXPECT_EQ(files_below(installed() + "Aircraft/mine/"),
	          (std::map<std::string, std::string>{{"notes.txt", "my Aircraft/mine/notes.txt\n"}}));
	EXPECT_EQ(files_below(installed() + "Aircraft/rn_away/"), (std::map<std::string, std::string>{{"Mv.txt", "mv 1\n"}}));
	if (theirs()) {
		expect_stopped_for_theirs(complete, log, stop);
	} else {
		EXPECT_NE(log.find("RENAMING  file " + installed() + "Aircraft/rn/Mv.txt, with result=" + std::to_string(ELOOP) +
		                   ".\n"),
		          std::string::npos)
		    << log;
		expect_left_out(complete, log,
		                "I did not install 1 file of the release, so it is not in place.\nThe first: " + installed() +
		                    "Aircraft/rn/mv.txt\nWhy: a folder on its way, " + installed() +
		                    "Aircraft/rn, is a link of yours, and nothing of the install goes through a link\n");
	}
}

namespace {

// A folder of the user's outside the installation, as the links below lead there.
std::map<std::string, std::string> make_outside(const std::string& outside)
{
	fs::create_directories(outside);
	write_file(outside + "o.txt", "my outside\n");
	return files_below(outside);
}

} // namespace

// At the question, L_in's name is linked to a folder outside the
// installation: its file is refused, as at a link inside, and the rest of
// the release (up.txt) is installed; the end says the install did not
// complete. Another user's link stops the install.
TEST_P(LinkDuringInstallEndToEnd, AtAQuestionALinkLeadingOutsideRefusesItsFilesAndTheRestGoesOn)
{
	ASSERT_NO_FATAL_FAILURE(install_first());
	const std::string outside = s.root() + "outside/";
	const auto before = make_outside(outside);
	write_file(installed() + "Aircraft/ed.txt", "my ed\n");
	write_file(master + "All/Aircraft/ed.txt", "ed 2\n");
	fs::create_directories(master + "All/Aircraft/L_in");
	write_file(master + "All/Aircraft/L_in/notes.txt", "release notes 2\n");
	write_file(master + "All/Aircraft/up.txt", "up 2\n");
	ASSERT_NO_FATAL_FAILURE(build_next());
	const std::string stop = others_link_words("Aircraft/L_in\n");
	const bool complete = run_to_the_end(stop, [&] { link("Aircraft/L_in", outside); });
	const std::string log = s.log();
	expect_the_users_files();
	EXPECT_EQ(files_below(outside), before);
	if (theirs()) {
		expect_stopped_for_theirs(complete, log, stop);
	} else {
		expect_left_out(complete, log,
		                "I did not install 1 file of the release, so it is not in place.\nThe first: " + installed() +
		                    "Aircraft/L_in/notes.txt\nWhy: a folder on its way, " + installed() +
		                    "Aircraft/L_in, is a link that leads outside the installation folder\n");
		EXPECT_EQ(read_file_text(installed() + "Aircraft/up.txt"), "up 2\n");
		EXPECT_EQ(log.find("will not write through a link that leads outside"), std::string::npos) << log;
	}
}

// Between two archives of one folder: the first lands in L_in, then, while
// the second is held, L_in is moved away and its name linked to a folder
// outside. The user's link ends as at a question (the file refused, the
// rest installed, not complete); another user's stops the install with its
// own words.
TEST_P(LinkDuringInstallEndToEnd, BetweenArchivesALinkLeadingOutsideIsMetAsAtAQuestion)
{
	ASSERT_NO_FATAL_FAILURE(install_first());
	const std::string outside = s.root() + "outside/";
	const auto before = make_outside(outside);
	fs::create_directories(master + "All/Aircraft/L_in");
	write_file(master + "All/Aircraft/L_in/first.txt", "first 2\n");
	write_file(master + "All/Aircraft/L_in/notes.txt", "release notes 2\n");
	write_file(master + "All/Aircraft/up.txt", "up 2\n");
	ASSERT_NO_FATAL_FAILURE(build_next());
	const std::string archive = s.site() + release + "/All/Aircraft/L_in/notes.txt.zip", aside = s.root() + "notes.zip";
	fs::rename(archive, aside);
	const std::string first_landed = "EXPANDING file " + installed() + "Aircraft/L_in/first.txt, with result=0.\n";
	const std::string stop = others_link_words("Aircraft/L_in\n");
	const bool complete = run_to_the_end(stop, {}, [&] {
		ASSERT_TRUE(s.wait_until([&] { return !held->requests().empty() && s.log().find(first_landed) != std::string::npos; },
		                         limit_s))
		    << "the first file never landed, or the second never asked for\n" << s.log();
		link("Aircraft/L_in", outside);
		fs::rename(aside, archive);
		held.reset(); // the held request fails: asked again, it is served
	});
	const std::string log = s.log();
	EXPECT_EQ(count_in(log, "\nFile: "), 0) << log;
	expect_the_users_files();
	EXPECT_EQ(files_below(outside), before);
	EXPECT_EQ(files_below(installed() + "Aircraft/L_in_away/"),
	          (std::map<std::string, std::string>{{"first.txt", "first 2\n"}}));
	if (theirs()) {
		expect_stopped_for_theirs(complete, log, stop);
		EXPECT_EQ(log.find("I did not install "), std::string::npos) << log;
	} else {
		expect_left_out(complete, log,
		                "I did not install 1 file of the release, so it is not in place.\nThe first: " + installed() +
		                    "Aircraft/L_in/notes.txt\nWhy: a folder on its way, " + installed() +
		                    "Aircraft/L_in, is a link that leads outside the installation folder\n");
		EXPECT_EQ(read_file_text(installed() + "Aircraft/up.txt"), "up 2\n");
	}
}

INSTANTIATE_TEST_SUITE_P(ByWhom, LinkDuringInstallEndToEnd, ::testing::ValuesIn(k_link_makers),
                         [](const ::testing::TestParamInfo<link_maker>& p) { return std::string(p.param.name); });
