// The zenthra_builder program itself: its Log.txt beside the program, the
// old listing it refuses, and, on a display, its window with the progress
// strip and the quit key.
#include "hl_types.h"
#include "support/display_probe.h"
#include "support/file_checks.h"
#include "support/installer_session.h"
#include "support/loaded_libraries.h"
#include "support/read_only_mount.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

// The builder that holds while it packs a named file (probe_builder_held),
// and the files it says "held" in and waits for "go" in (its working folder).
const std::string k_held_builder = std::string(ZNT_BUILD_DIR) + "/probe_builder_held";
const char k_held_file[] = "b_large.bin";

// A master of 420 small files and a large one (k_held_file), packed piece
// by piece, for a builder held in the middle of its build: in the large
// file, or at the opening of a file far enough in for the strip (drawn at
// every 20th file listed) to be up.
void make_slow_release_master(const std::string& master, const std::string& old, const std::string& out)
{
	std::map<std::string, std::string> files;
	char name[64];
	for (int i = 0; i < 20; ++i) {
		snprintf(name, sizeof name, "All/Aircraft/a%02d.txt", i);
		files[name] = name;
	}
	files["All/Aircraft/" + std::string(k_held_file)] = noise(16u << 20, 7); // packed piece by piece
	for (int i = 0; i < 400; ++i) {
		snprintf(name, sizeof name, "All/Aircraft/c%03d.txt", i);
		files[name] = name;
	}
	release_tools::make_master(master, files);
	release_tools::write_empty_listing(old);
	std::filesystem::create_directories(out);
}

// Whether the held builder working in folder has come to its hold.
bool held_in(const std::string& folder)
{
	return wait_until([&] { return entry_exists(folder + "held"); });
}

// A master of n tiny files, a thousand a folder, and last in walk order a
// large sparse file (returned): once its archive is begun, the tiny files
// have all been taken and the release folder holds their archives.
std::string make_many_file_master(const std::string& master, int n)
{
	release_tools::make_master(master, {});
	char name[64];
	for (int i = 0; i < n; ++i) {
		snprintf(name, sizeof name, "All/Aircraft/f%02d/%05d.txt", i / 1000, i);
		if (i % 1000 == 0)
			std::filesystem::create_directories(std::filesystem::path(master + name).parent_path());
		write_file(master + name, name);
	}
	const std::string large = "Windows/zz_large.bin";
	write_file(master + large, "");
	std::filesystem::resize_file(master + large, 1u << 30);
	return large;
}

// Whether pid has taken sig: it no longer waits for the process.
bool signal_taken(pid_t pid, int sig)
{
	std::string status = read_file_text("/proc/" + std::to_string(pid) + "/status");
	size_t at = status.find("ShdPnd:\t");
	if (at == std::string::npos)
		return true; // gone
	return (std::stoull(status.substr(at + 8, 16), nullptr, 16) >> (sig - 1) & 1) == 0;
}

// One CPU this process may run on (the first of its affinity mask), as
// taskset takes it: a fixed number may be busy or not allowed at all.
std::string one_cpu_of_mine()
{
	cpu_set_t mine;
	if (sched_getaffinity(0, sizeof mine, &mine) == 0)
		for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
			if (CPU_ISSET(cpu, &mine))
				return std::to_string(cpu);
	return "";
}

// What a stopped build says of its release folder.
std::string nothing_left(const std::string& release)
{
	return "Nothing was left behind: the release folder it had begun was removed.\n" + release + "/\n";
}

// A master with the required folders plus files, an old listing and an
// output folder in one temporary folder; the program runs from app/ there.
struct BuilderProgram : ::testing::Test {
	TempDir tmp{"builder_program"};
	std::string master = tmp.path() + "master/";
	std::string old_listing = tmp.path() + "old_directory.txt";
	std::string out = tmp.path() + "out/";
	std::string app = tmp.path() + "app/";
	std::string work = tmp.path() + "work/"; // the current folder of the run
	std::string program = app + "zenthra_builder";

	void SetUp() override
	{
		tmp.mkdirs("app");
		tmp.mkdirs("work");
		tmp.mkdirs("out");
		// Pages the builder would open are recorded, never shown.
		tmp.write("bin/xdg-open", "#!/bin/sh\necho \"$1\" >> '" + tmp.path() + "opened_urls.txt'\n");
		chmod((tmp.path() + "bin/xdg-open").c_str(), 0755);
		release_tools::write_empty_listing(old_listing);
		std::filesystem::copy_file(ZNT_BUILDER_BIN, program);
	}
	std::vector<std::string> command() const
	{
		return {program, "--master=" + master, "--old_listing=" + old_listing, "--out=" + out};
	}
	std::map<std::string, std::string> no_display() const
	{
		const char* path = getenv("PATH");
		return {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"PATH", tmp.path() + "bin:" + (path ? path : "/usr/bin:/bin")}};
	}
	// Runs the program without a display.
	test_proc::program_result run() { return test_proc::run_program(command(), no_display(), work, 120); }
	// Starts the builder without a display, its output into output.txt, held
	// at the file named held (run through before, as
	// setpriv). From then on the program is the held builder, which holds
	// nowhere when started without a name.
	pid_t start_held(const std::string& held, std::vector<std::string> before = {})
	{
		std::error_code ec;
		copy_program(k_held_builder, program, ec);
		if (ec) {
			ADD_FAILURE() << "cannot place the held builder: " << ec.message();
			return -1;
		}
		std::filesystem::remove(work + "held", ec);
		std::filesystem::remove(work + "go", ec);
		std::map<std::string, std::string> e = no_display();
		e["ZNT_HOLD_FILE"] = held;
		const std::vector<std::string> c = command();
		before.insert(before.end(), c.begin(), c.end());
		return test_proc::start_program(before, e, work, tmp.path() + "output.txt");
	}
	bool held() const { return held_in(work); }
	// Lets a held builder go on.
	void let_go() const { write_file(work + "go", ""); }
	std::string log() const { return read_file_text(app + "Log.txt"); }
};

} // namespace

// Without a display the builder runs as it always has (its alerts on standard
// error, no window), and its alert lines reach Log.txt beside the program.
TEST_F(BuilderProgram, WithoutADisplayItRunsAndLogsBesideTheProgram)
{
	release_tools::make_master(master, {{"Linux/zenthra", "linux program"}});
	test_proc::program_result r = run();
	ASSERT_EQ(r.status, 0) << r.output;
	EXPECT_NE(r.output.find("OK compression is done. Checklist if doing net:"), std::string::npos) << r.output;

	std::string text = log();
	EXPECT_EQ(text.rfind("log.txt for ", 0), 0u) << text;
	EXPECT_NE(text.find("OK compression is done. Checklist if doing net:\n"), std::string::npos) << text;
	EXPECT_NE(text.find("Extract directory.txt.zip to the next previous directory file for use next time.\n"),
	          std::string::npos)
	    << text;
	EXPECT_FALSE(entry_exists(work + "Log.txt"));
	EXPECT_TRUE(entry_exists(out + build_name[0] + "/directory.txt.zip"));
}

// A whole build without a display, as on a server, opens no window, sound,
// OpenGL or movie library: the builder runs where none is installed. Nor
// does it open the S3TC library, which only textures need.
TEST_F(BuilderProgram, WithoutADisplayItOpensNoWindowOrMovieLibrary)
{
	release_tools::make_master(master, {{"Linux/zenthra", "linux program"}, {"All/Aircraft/a.txt", "a"}});
	std::vector<std::string> opened;
	test_proc::program_result r = run_noting_libraries(command(), no_display(), work, &opened);
	ASSERT_EQ(r.status, 0) << r.output;
	EXPECT_TRUE(entry_exists(out + build_name[0] + "/directory.txt.zip"));
	EXPECT_NE(std::find(opened.begin(), opened.end(), "libz.so.1"), opened.end()); // the loader reported
	EXPECT_EQ(window_or_movie_libraries(opened), std::vector<std::string>{});
	// Nor the texture compressor and its OpenMP run-time: the start stays light.
	for (const char* lib : {"libsquish.so.0", "libgomp.so.1"})
		EXPECT_EQ(std::find(opened.begin(), opened.end(), lib), opened.end()) << lib;
}

// With the window, sound, OpenGL and movie libraries gone (each replaced by
// an empty file in a mount namespace of its own) and a display named, the
// builder says once that it has no window and builds the release.
TEST_F(BuilderProgram, WithThoseLibrariesMissingItSaysSoAndBuilds)
{
	if (geteuid() != 0 || test_proc::run_program({"unshare", "-m", "true"}, {}).status != 0)
		GTEST_SKIP() << "needs a mount namespace of its own (root)";
	release_tools::make_master(master, {{"Linux/zenthra", "linux program"}});
	tmp.write("empty.so");
	std::string script =
	    "for lib in /lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu /usr/lib64 /usr/lib; do\n"
	    "  for f in \"$lib\"/libSDL2* \"$lib\"/libGL* \"$lib\"/libOpenGL* \"$lib\"/libEGL* \"$lib\"/libX11* "
	    "\"$lib\"/libwayland* \"$lib\"/libpulse* \"$lib\"/libav* \"$lib\"/libsw*; do\n"
	    "    [ -f \"$f\" ] && mount --bind " + sh_quote(tmp.path() + "empty.so") + " \"$(readlink -f \"$f\")\"\n"
	    "  done\n"
	    "done 2>/dev/null\n"
	    "exec \"$@\"\n";
	std::vector<std::string> args = {"unshare", "-m", "sh", "-c", script, "sh"};
	for (const std::string& a : command())
		args.push_back(a);
	std::map<std::string, std::string> env = no_display();
	env["DISPLAY"] = ":" + std::to_string(90 + getpid() % 100); // named, never reached
	test_proc::program_result r = test_proc::run_program(args, env, work, 120);
	ASSERT_EQ(r.status, 0) << r.output;
	EXPECT_NE(r.output.find("No window: SDL could not be loaded ("), std::string::npos) << r.output;
	EXPECT_NE(r.output.find("OK compression is done. Checklist if doing net:"), std::string::npos) << r.output;
	EXPECT_TRUE(entry_exists(out + build_name[0] + "/directory.txt.zip"));
}

// An old listing that does not start as a listing is reported as damaged,
// in Log.txt too; the new-installer notice and its web page stay out.
TEST_F(BuilderProgram, DamagedOldListingIsReportedAsDamaged)
{
	const char* bodies[] = {"", "<html><body>Not Found</body></html>\n", "I\n90", "I\n900 version\nSERVERS\n"};
	release_tools::make_master(master, {});
	for (const char* body : bodies) {
		write_file(old_listing, body);
		test_proc::program_result r = run();
		EXPECT_EQ(r.status, 1) << body;
		std::string damaged = "I could not read the old directory!\nIt is damaged: it does not start as a "
		                      "directory file does (I, 900 version, INSTALLER).\n" +
		                      old_listing + "\nSo fix this.\n";
		EXPECT_NE(r.output.find(damaged), std::string::npos) << body << "\n" << r.output;
		EXPECT_NE(log().find(damaged), std::string::npos) << body;
		EXPECT_EQ(r.output.find("Quenmark servers"), std::string::npos) << body;
		EXPECT_FALSE(entry_exists(out + build_name[0])) << body;
	}
	EXPECT_EQ(read_file_text(tmp.path() + "opened_urls.txt"), "");
}

// SIGTERM or SIGINT while the build packs (its release folder made): the
// folder it made goes and the stop message says so, so that the same
// command then builds the release.
TEST_F(BuilderProgram, AStoppedBuildLeavesNothingAndTheSameCommandRunsAgain)
{
	make_slow_release_master(master, old_listing, out);
	const std::string release = out + build_name[0];
	for (int sig : {SIGTERM, SIGINT}) {
		SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
		pid_t pid = start_held(k_held_file);
		ASSERT_GT(pid, 0);
		ASSERT_TRUE(held()) << "not held while packing";
		ASSERT_TRUE(entry_exists(release)) << "no release folder";
		ASSERT_EQ(kill(pid, sig), 0);
		EXPECT_EQ(test_proc::wait_program(pid, 120), 1);
		std::string said = read_file_text(tmp.path() + "output.txt");
		EXPECT_NE(said.find("The build was stopped by a quit signal (SIGINT, SIGTERM or SIGHUP).\n" + nothing_left(release)),
		          std::string::npos)
		    << said;
		ASSERT_FALSE(entry_exists(release)) << tree_of(out);
	}
	test_proc::program_result r = run();
	EXPECT_EQ(r.status, 0) << r.output;
	EXPECT_TRUE(entry_exists(release + "/directory.txt.zip"));
}

// SIGINT or SIGTERM while the builder packs a few large files stops it
// inside the file it is packing, not after it: held after the first piece
// of the first one, it reads at most one piece more and ends as a stopped
// build, and the release folder it made goes.
TEST_F(BuilderProgram, AQuitSignalStopsThePackingOfALargeFile)
{
	// A gigabyte each, sparse: no disk taken, yet each is read and deflated
	// whole, piece by piece.
	const std::vector<std::string> large = {"All/Aircraft/large_1.bin", "All/Aircraft/large_2.bin",
	                                        "Linux/large_3.bin"};
	release_tools::make_master(master, {});
	for (const std::string& f : large) {
		write_file(master + f, "");
		std::filesystem::resize_file(master + f, 1u << 30);
	}
	const std::string release = out + build_name[0];
	const struct {
		int sig;
		const char* name;
	} rows[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.name);
		pid_t pid = start_held("large_1.bin");
		ASSERT_GT(pid, 0);
		// The first large file's archive is being written.
		bool packing = held() && entry_exists(release + "/" + large[0] + ".zip");
		ASSERT_EQ(kill(pid, row.sig), 0);
		// A builder that packs on after the signal waits on its hold for good.
		bool timed_out = false;
		int status = test_proc::wait_program(pid, 120, &timed_out);
		EXPECT_TRUE(packing) << "no archive begun";
		EXPECT_FALSE(timed_out) << "still packing after the signal";
		EXPECT_EQ(status, 1);
		std::string said = read_file_text(tmp.path() + "output.txt");
		EXPECT_NE(said.find("The build was stopped by a quit signal (SIGINT, SIGTERM or SIGHUP).\n" + nothing_left(release)),
		          std::string::npos)
		    << said;
		EXPECT_FALSE(entry_exists(release)) << tree_of(out);
		std::filesystem::remove_all(release); // what a build that went on left
	}
}

// A stop removes the release folder whole however many archives it holds,
// and a second quit signal once the stop has begun does not cut it short:
// the folder still goes and the build ends as a stopped one. SIGHUP (the
// terminal closed) stops it as the others do.
TEST_F(BuilderProgram, AStopRemovesALargeReleaseAndASecondSignalDoesNotCutIt)
{
	const std::string release = out + build_name[0];
	const struct {
		const char* what;
		int files, first, second;
	} rows[] = {
	    {"20,000 files; SIGINT, then SIGINT", 20000, SIGINT, SIGINT},
	    {"2,000 files; SIGTERM, then SIGINT", 2000, SIGTERM, SIGINT},
	    {"2,000 files; SIGHUP, then SIGHUP", 2000, SIGHUP, SIGHUP},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.what);
		master = tmp.path() + "master_" + std::to_string(row.files) + "/";
		const std::string large = make_many_file_master(master, row.files);
		pid_t pid = start_held(large.substr(large.rfind('/') + 1));
		ASSERT_GT(pid, 0);
		bool packing = held() && entry_exists(release + "/" + large + ".zip");
		ASSERT_EQ(kill(pid, row.first), 0);
		EXPECT_TRUE(wait_until([&] { return signal_taken(pid, row.first); }, std::chrono::seconds(60),
		                       std::chrono::microseconds(100)));
		ASSERT_EQ(kill(pid, row.second), 0);
		EXPECT_TRUE(packing) << "no archive begun";
		EXPECT_EQ(test_proc::wait_program(pid, 120), 1);
		std::string said = read_file_text(tmp.path() + "output.txt");
		EXPECT_NE(said.find("The build was stopped by a quit signal (SIGINT, SIGTERM or SIGHUP).\n" + nothing_left(release)),
		          std::string::npos)
		    << said;
		EXPECT_FALSE(entry_exists(release));
		std::filesystem::remove_all(release); // what a build that went on left
	}
}

// A build that fails while it packs (a Windows program that is none) leaves
// nothing either: once the master is mended, the same command builds.
TEST_F(BuilderProgram, AFailedBuildLeavesNothingAndTheSameCommandRunsAgain)
{
	release_tools::make_master(master, {{"Windows/Zenthra.exe", "not a program"}, {"Linux/zenthra", "linux program"}});
	const std::string release = out + build_name[0];
	test_proc::program_result r = run();
	EXPECT_EQ(r.status, 1);
	EXPECT_NE(r.output.find("Oops! We could not make a windows exe file large-address-aware!"), std::string::npos)
	    << r.output;
	EXPECT_FALSE(entry_exists(release)) << tree_of(out);
	EXPECT_NE(log().find(nothing_left(release)), std::string::npos) << log();

	std::filesystem::remove(master + "Windows/Zenthra.exe");
	r = run();
	EXPECT_EQ(r.status, 0) << r.output;
	EXPECT_TRUE(entry_exists(release + "/directory.txt.zip"));
}

// The maker (uid 65534) builds a master whose Windows folder another user
// (65533) may write into; while the one packing thread is held in a large
// file packed before it, that user renames Windows/zz away and puts a link to the
// maker's private folder in its place: the build stops naming the folder
// (status 1, on standard error and in Log.txt) with nothing left behind,
// and nothing of the private folder is shipped or written.
TEST_F(BuilderProgram, AFolderAnotherUserSwapsForALinkStopsTheBuild)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to act as two other users";
	const std::string priv = tmp.path() + "private/";
	std::string pe(64 + 24 + 40, '\0'); // a Windows program not yet marked
	pe[0] = 'M', pe[1] = 'Z', pe[60] = 64, pe[64] = 'P', pe[65] = 'E', pe[64 + 22] = 0x02;
	release_tools::make_master(master, {{"Windows/zz/Zenthra.dll", "windows library"}, {"Windows/zz/Zenthra.exe", pe}});
	write_file(master + "All/Aircraft/large.bin", "");
	std::filesystem::resize_file(master + "All/Aircraft/large.bin", 1u << 30); // sparse: read and deflated whole
	tmp.write("private/Zenthra.dll", "the maker's private file");
	tmp.write("private/Zenthra.exe", pe);
	chmod(tmp.path().c_str(), 0711);
	run_sh("chown -R 65534:65534 " + sh_quote(tmp.path()) + " && chmod 0700 " + sh_quote(priv) + " && chmod 0600 " +
	       sh_quote(priv) + "* && chmod 0777 " + sh_quote(master + "Windows"));
	const std::string release = out + build_name[0];
	const std::string cpu = one_cpu_of_mine();
	ASSERT_NE(cpu, "") << "no affinity mask";
	std::vector<std::string> maker = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
	                                  "taskset", "-c", cpu}; // one packing thread
	pid_t pid = start_held("large.bin", maker);
	ASSERT_GT(pid, 0);
	bool packing = held() && entry_exists(release + "/All/Aircraft/large.bin.zip");
	const std::string zz = master + "Windows/zz";
	int swapped = run_sh("setpriv --reuid=65533 --regid=65533 --clear-groups sh -c " +
	                     sh_quote("mv " + sh_quote(zz) + " " + sh_quote(zz + "_old") + " && ln -s " +
	                              sh_quote(priv.substr(0, priv.size() - 1)) + " " + sh_quote(zz)));
	let_go();
	EXPECT_TRUE(packing) << "no archive begun";
	EXPECT_EQ(swapped, 0);
	EXPECT_EQ(test_proc::wait_program(pid, 120), 1);
	const std::string said = read_file_text(tmp.path() + "output.txt");
	const std::string alert = "A folder of the master changed while the release was built!\n"
	                          "A link stands there now: the builder never follows one.\n" +
	                          zz + "/\n";
	EXPECT_NE(said.find(alert), std::string::npos) << said;
	EXPECT_NE(log().find(alert), std::string::npos) << log();
	EXPECT_NE(log().find(nothing_left(release)), std::string::npos) << log();
	EXPECT_FALSE(entry_exists(release)) << tree_of(out);
	EXPECT_EQ(read_file_text(priv + "Zenthra.exe"), pe) << "what is outside is never written";
}

// A master one install could not hold (two Linux folders equal but for
// letter case) is refused before anything is written: the alert names the
// install and both folders, on standard error and in Log.txt, the output
// folder stays empty, and once one folder is renamed the same command
// builds.
TEST_F(BuilderProgram, AMasterNoInstallCouldHoldIsRefusedBeforeAnythingIsWritten)
{
	release_tools::make_master(master, {{"Linux/D/x.txt", "x"}, {"Linux/d/y.txt", "y"}});
	test_proc::program_result r = run();
	EXPECT_EQ(r.status, 1);
	const std::string said =
	    "YOU IDIOT!\ntwo folders are one folder in the Linux install: letter case makes no difference there!\n";
	for (const std::string& text : {r.output, log()}) {
		EXPECT_NE(text.find(said), std::string::npos) << text;
		EXPECT_NE(text.find(master + "Linux/D/\n"), std::string::npos) << text;
		EXPECT_NE(text.find(master + "Linux/d/\n"), std::string::npos) << text;
	}
	EXPECT_EQ(tree_of(out), "");

	std::filesystem::rename(master + "Linux/d", master + "Linux/e");
	r = run();
	EXPECT_EQ(r.status, 0) << r.output;
	EXPECT_TRUE(entry_exists(out + build_name[0] + "/Linux/e/y.txt.zip"));
}

namespace {

// Every entry below dir, by its path there: the MD5 of a file's contents, or
// "<folder>"; none when dir is gone.
std::map<std::string, std::string> entries_below(const std::string& dir)
{
	std::map<std::string, std::string> found;
	std::error_code ec;
	for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec)) {
		std::string rel = std::filesystem::relative(e.path(), dir).string();
		found[rel] = e.is_directory() ? "<folder>" : md5_of_text(read_file_text(e.path().string()));
	}
	return found;
}

} // namespace

// A release folder that was there before the build is refused and left as
// it was, whatever it holds: here a whole earlier release of the same master
// with every name the builder writes or removes (archives, their temporary
// copies, the listing and its archive, the folders it makes, one of them
// empty).
TEST_F(BuilderProgram, AReleaseFolderThatWasThereIsLeftAlone)
{
	release_tools::make_master(master, {{"Linux/zenthra", "linux program"},
	                                    {"All/Instructions/Manual.txt", "the manual"},
	                                    {"All/Aircraft/Glider/glider.acf", "a glider"}});
	test_proc::program_result earlier = run();
	ASSERT_EQ(earlier.status, 0) << earlier.output;
	const std::string release = out + build_name[0] + "/";
	for (const char* name : {"directory.txt", "directory.txt.zip.part", "Linux/zenthra.zip.part",
	                         "All/Instructions/Manual.txt.zip.part", "All/Aircraft/Glider/glider.acf.zip.part"})
		write_file(release + name, std::string("an earlier try: ") + name);
	// A folder the next build makes, empty in the earlier release.
	release_tools::make_master(master, {{"All/Weapons/gun.txt", "a gun"}});
	std::filesystem::create_directories(release + "All/Weapons");
	const std::map<std::string, std::string> before = entries_below(release);
	ASSERT_EQ(before.count("directory.txt.zip"), 1u);
	ASSERT_EQ(before.count("Linux/zenthra.zip"), 1u);
	ASSERT_EQ(before.count("All/Aircraft/Glider/glider.acf.zip"), 1u);

	test_proc::program_result r = run();
	EXPECT_EQ(r.status, 1);
	EXPECT_NE(r.output.find("Could not make the target_folder!"), std::string::npos) << r.output;
	EXPECT_EQ(entries_below(release), before) << tree_of(out);
}

// An output folder the release folder cannot be made in: the alert keeps
// its lines and says the system's reason on a line of its own, on standard
// error and in Log.txt, and nothing is made. (what, the output folder, made
// read-only, the reason)
TEST_F(BuilderProgram, AnOutputFolderThatCannotTakeTheReleaseSaysTheSystemsReason)
{
	release_tools::make_master(master, {{"Linux/zenthra", "linux program"}});
	const std::string ro = tmp.path() + "ro/";
	tmp.mkdirs("ro");
	const struct {
		const char* what;
		std::string out;
		bool read_only;
		const char* reason;
	} rows[] = {
	    {"missing", tmp.path() + "absent/", false, "Error: No such file or directory"},
	    {"the release folder there already", out, false, "Error: File exists"},
	    {"on a read-only file system", ro, true, "Error: Read-only file system"},
	};
	tmp.mkdirs("out/" + std::string(build_name[0]));
	for (const auto& c : rows) {
		SCOPED_TRACE(c.what);
		std::vector<std::string> args = {program, "--master=" + master, "--old_listing=" + old_listing,
		                                 "--out=" + c.out};
		const std::string alert = "Could not make the target_folder!\n" + c.out + build_name[0] +
		                          "/\nTHIS MAY SIMPLY BE BECAUSE THE FOLDER ALREADY EXISTS THOUGH!\n" + c.reason +
		                          "\n";
		auto check = [&] {
			test_proc::program_result r = test_proc::run_program(args, no_display(), work, 120);
			EXPECT_EQ(r.status, 1) << r.output;
			EXPECT_NE(r.output.find(alert), std::string::npos) << r.output;
			EXPECT_NE(log().find(alert), std::string::npos) << log();
		};
		if (!c.read_only) {
			check();
			EXPECT_FALSE(entry_exists(tmp.path() + "absent"));
			continue;
		}
		const std::string said = tmp.path() + "ro_out.txt";
		int status = run_on_read_only_mount(work, ro, {}, check, said);
		if (status == k_no_read_only_mount) {
			std::cout << "[  SKIPPED ] " << c.what << ": " << read_file_text(said) << "\n";
			continue;
		}
		EXPECT_EQ(status, 0) << read_file_text(said);
	}
}

namespace {

struct BuilderOnDisplay : ProbeOnDisplay {
	// Bottom 30 rows of the screen: the strip is palette white with text in black.
	bool strip_shown() const
	{
		std::string rgb = x.region(0, 768 - 30, 1024, 30);
		if (rgb.empty())
			return false;
		size_t white = 0, dark = 0;
		for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
			int r = (unsigned char)rgb[i], g = (unsigned char)rgb[i + 1], b = (unsigned char)rgb[i + 2];
			white += r > 240 && g > 240 && b > 240;
			dark += r < 80 && g < 80 && b < 80;
		}
		return white > rgb.size() / 3 * 8 / 10 && dark > 100;
	}
	// A screenshot per look: a look every 20 ms is enough.
	bool wait_for_strip(bool shown) const
	{
		return wait_until([&] { return strip_shown() == shown; }, std::chrono::seconds(60),
		                  std::chrono::milliseconds(20));
	}
	bool key(const std::string& name) const
	{
		return test_proc::run_program({"xdotool", "key", name}, {{"DISPLAY", x.display()}}, "", 30).status == 0;
	}
	std::string master, out, old;
	void make_slow_master()
	{
		master = dir.path() + "master/", out = dir.path() + "out/", old = dir.path() + "old.txt";
		make_slow_release_master(master, old, out);
	}
	// The build ended with its fatal alert, whose lines are in Log.txt, and
	// left no release folder behind.
	void expect_stopped(pid_t pid, const std::string& log_lines) const
	{
		int status = test_proc::wait_program(pid, 60);
		EXPECT_EQ(status, 1) << read_file_text(dir.path() + "output.txt");
		EXPECT_NE(read_file_text(dir.path() + "Log.txt").find(log_lines), std::string::npos)
		    << read_file_text(dir.path() + "Log.txt");
		EXPECT_FALSE(entry_exists(out + build_name[0])) << tree_of(out);
	}
	// Whether pid has ended; it is left to wait_program.
	static bool ended(pid_t pid)
	{
		siginfo_t info{};
		return waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
	}
	// The builder, held while it packs the file named held; after_begin: it
	// packs nothing before let_begin.
	pid_t start_build(const std::string& held, bool after_begin = false)
	{
		std::map<std::string, std::string> e = {{"WAYLAND_DISPLAY", ""}, {"ZNT_HOLD_FILE", held}};
		if (after_begin)
			e["ZNT_HOLD_BEGIN"] = "1";
		return test_proc::start_program({probe, "--master=" + master, "--old_listing=" + old, "--out=" + out},
		                                env(e), dir.path(), dir.path() + "output.txt");
	}
	// The builder of the slow master, packing nothing before let_begin and
	// held at the opening of c100.txt: the walk takes a folder's entries
	// sorted by name, and the other threads pack every file before it,
	// however they are scheduled, so over a hundred files are listed and the
	// strip (drawn at every 20th) is up while it holds. (Held at the Nth
	// opening instead, a thread that took a run early and opened its first
	// file late could be held at the master's first files.)
	pid_t start_slow_build()
	{
		return test_proc::start_program(
		    {probe, "--master=" + master, "--old_listing=" + old, "--out=" + out},
		    env({{"WAYLAND_DISPLAY", ""}, {"ZNT_HOLD_OPEN", "c100.txt"}, {"ZNT_HOLD_BEGIN", "1"}}), dir.path(),
		    dir.path() + "output.txt");
	}
	// The builder's window, once it is up; empty, with what xdotool said,
	// when none came.
	std::string its_window(pid_t pid, std::string* said) const
	{
		return test_proc::wait_for_window(x.display(), {"--onlyvisible", "--pid", std::to_string(pid)}, 60, said);
	}
	// Lets the builder begin once its window is up: a strip drawn before
	// would not show, and none is drawn again while it is held.
	::testing::AssertionResult let_begin(pid_t pid) const
	{
		std::string said;
		const bool up = !its_window(pid, &said).empty();
		write_file(dir.path() + "begin", "");
		if (up)
			return ::testing::AssertionSuccess();
		return ::testing::AssertionFailure() << "no window; xdotool search, the last time: " << said;
	}
};

} // namespace

// On a display the builder opens its window and draws its progress strip
// (white, 30 pixels high along the bottom, two lines of text); 'q' stops
// the build with its fatal alert, logged once the alert is answered, and
// no listing is written.
TEST_F(BuilderOnDisplay, DrawsItsStripAndStopsAtQ)
{
	ASSERT_NO_FATAL_FAILURE(copy_probe("probe_builder_held"));
	ASSERT_NO_FATAL_FAILURE(make_slow_master());
	pid_t pid = start_slow_build();
	ASSERT_GT(pid, 0);
	EXPECT_TRUE(let_begin(pid));
	bool shown = wait_for_strip(true);
	const std::string shot = screens_dir() + "builder_strip.png";
	x.screenshot(shot);
	EXPECT_TRUE(shown) << "no progress strip; see " << shot << "\n" << read_file_text(dir.path() + "Log.txt");
	ASSERT_TRUE(held_in(dir.path())) << "not held while packing";
	EXPECT_TRUE(key("q"));
	// The alert window takes the place of the strip; Return answers it.
	EXPECT_TRUE(wait_for_strip(false));
	x.screenshot(screens_dir() + "builder_quit_alert.png");
	EXPECT_TRUE(key("Return"));
	expect_stopped(pid, "You hit Q dumbass!\n" + nothing_left(out + build_name[0]) + "\n(Installer-f/make_installer line ");
}

// Hidden and shown again while it waits for a file (a window made visible
// while a large file packs), the builder's window shows its strip again at
// once, not at the next 20th file: the build, held, draws no other strip.
// The server keeps no hidden window's contents (no backing store), as many
// a desktop's does not.
TEST_F(BuilderOnDisplay, ItsStripComesBackWhenItsWindowIsShownAgain)
{
	ASSERT_NO_FATAL_FAILURE(copy_probe("probe_builder_held", "1024x768x24", {"-bs"}));
	ASSERT_NO_FATAL_FAILURE(make_slow_master());
	pid_t pid = start_slow_build();
	ASSERT_GT(pid, 0);
	EXPECT_TRUE(let_begin(pid));
	ASSERT_TRUE(held_in(dir.path())) << "not held while packing";
	ASSERT_TRUE(wait_for_strip(true)) << "no progress strip";
	const std::map<std::string, std::string> on = {{"DISPLAY", x.display()}};
	std::string said;
	const std::string window = its_window(pid, &said);
	ASSERT_NE(window, "") << said;
	ASSERT_EQ(test_proc::run_program({"xdotool", "windowunmap", "--sync", window}, on, "", 30).status, 0);
	EXPECT_TRUE(wait_for_strip(false)) << "still shown while hidden";
	ASSERT_EQ(test_proc::run_program({"xdotool", "windowmap", "--sync", window}, on, "", 30).status, 0);
	bool shown = wait_for_strip(true);
	const std::string shot = screens_dir() + "builder_shown_again.png";
	x.screenshot(shot);
	EXPECT_TRUE(shown) << "no strip once shown again; see " << shot;
	ASSERT_EQ(kill(pid, SIGTERM), 0);
	expect_stopped(pid, "The build was stopped by a quit signal (SIGINT, SIGTERM or SIGHUP).\n" +
	                        nothing_left(out + build_name[0]));
}

// A redraw asked for in the same look at the window's events as a key
// other than 'q' still comes: the key takes nothing from it. The builder is
// held in the large file, the 21st it lists: the strip of the 20th is its
// last until it stops. Once that is up the builder is stopped while its
// window is hidden and shown again (no backing store: shown blank) and a key
// is typed, so that the update and the key wait together for its next look
// once it goes on.
TEST_F(BuilderOnDisplay, AnUpdateThenAnotherKeyInOneLookDrawTheStripAgain)
{
	ASSERT_NO_FATAL_FAILURE(copy_probe("probe_builder_held", "1024x768x24", {"-bs"}));
	ASSERT_NO_FATAL_FAILURE(make_slow_master());
	pid_t pid = start_build(k_held_file, true);
	ASSERT_GT(pid, 0);
	EXPECT_TRUE(let_begin(pid));
	ASSERT_TRUE(held_in(dir.path())) << "not held while packing";
	ASSERT_TRUE(wait_for_strip(true)) << "no progress strip";
	std::string said;
	const std::string window = its_window(pid, &said);
	ASSERT_NE(window, "") << said;
	const std::map<std::string, std::string> on = {{"DISPLAY", x.display()}};
	auto xdotool = [&](const std::vector<std::string>& args) {
		std::vector<std::string> all = {"xdotool"};
		all.insert(all.end(), args.begin(), args.end());
		return test_proc::run_program(all, on, "", 30).status == 0;
	};
	ASSERT_EQ(kill(pid, SIGSTOP), 0);
	ASSERT_TRUE(wait_until([&] {
		siginfo_t info{};
		return waitid(P_PID, (id_t)pid, &info, WSTOPPED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
	})) << "not stopped";
	// Hidden, the window lost the keys: they are given back to it.
	bool typed = xdotool({"windowunmap", "--sync", window});
	typed = typed && wait_for_strip(false) && xdotool({"windowmap", "--sync", window}) &&
	        xdotool({"windowfocus", "--sync", window}) && xdotool({"key", "a"});
	ASSERT_EQ(kill(pid, SIGCONT), 0);
	ASSERT_TRUE(typed) << "the window was not hidden and shown again, or the key not typed";
	bool shown = wait_for_strip(true);
	const std::string shot = screens_dir() + "builder_update_and_key.png";
	x.screenshot(shot);
	EXPECT_TRUE(shown) << "no strip after the update and the key; see " << shot;
	ASSERT_EQ(kill(pid, SIGTERM), 0);
	expect_stopped(pid, "The build was stopped by a quit signal (SIGINT, SIGTERM or SIGHUP).\n" +
	                        nothing_left(out + build_name[0]));
}

// SIGTERM stops the build as 'q' does; its alert ends by itself, as the
// signal is also a request to quit, so nothing waits for an answer.
TEST_F(BuilderOnDisplay, SigtermStopsTheBuildAsQDoes)
{
	ASSERT_NO_FATAL_FAILURE(copy_probe("probe_builder_held"));
	ASSERT_NO_FATAL_FAILURE(make_slow_master());
	pid_t pid = start_slow_build();
	ASSERT_GT(pid, 0);
	EXPECT_TRUE(let_begin(pid));
	EXPECT_TRUE(wait_for_strip(true)) << "no progress strip";
	ASSERT_TRUE(held_in(dir.path())) << "not held while packing";
	ASSERT_EQ(kill(pid, SIGTERM), 0);
	expect_stopped(pid, "The build was stopped by a quit signal (SIGINT, SIGTERM or SIGHUP).\n" + nothing_left(out + build_name[0]));
}

// 'q' stops the packing of a large file inside it, as a quit signal does,
// before any strip has come (fewer than 20 files): the release folder goes,
// then the alert waits for its answer.
TEST_F(BuilderOnDisplay, QStopsThePackingOfALargeFile)
{
	ASSERT_NO_FATAL_FAILURE(copy_probe("probe_builder_held"));
	master = dir.path() + "master/", out = dir.path() + "out/", old = dir.path() + "old.txt";
	const std::string large = "All/Aircraft/large.bin";
	release_tools::make_master(master, {});
	write_file(master + large, "");
	std::filesystem::resize_file(master + large, 1u << 30); // sparse, yet read and deflated whole
	release_tools::write_empty_listing(old);
	std::filesystem::create_directories(out);
	const std::string release = out + build_name[0];
	pid_t pid = start_build("large.bin");
	ASSERT_GT(pid, 0);
	ASSERT_TRUE(held_in(dir.path())) << "not held while packing";
	EXPECT_TRUE(entry_exists(release + "/" + large + ".zip")) << "no archive begun";
	EXPECT_TRUE(key("q"));
	EXPECT_TRUE(wait_until([&] { return !entry_exists(release); })) << tree_of(out);
	// Return answers the alert once it is up.
	auto answered = [&] {
		key("Return");
		return ended(pid);
	};
	EXPECT_TRUE(wait_until(answered, std::chrono::seconds(60), std::chrono::milliseconds(200)));
	expect_stopped(pid, "You hit Q dumbass!\n" + nothing_left(release) + "\n(Installer-f/make_installer line ");
}
