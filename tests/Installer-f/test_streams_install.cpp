// Whole installs and updates over HTTP: grab_files called again and again as
// the installer's frame does, against mirrors served by a private nginx
// (reached through the proxy setting, one host name per mirror).
#include "release_fixture.h"

#include "Files/io_utils.h"
#include "Installer-f/ins_screen.h"
#include "OOPS_cpp/http.h"
#include "OOPS_cpp/xtim.h"
#include "support/nginx_server.h"
#include "support/squid_proxy.h"
#include "support/wait.h"
#include "support/zip_fields.h"

#include <algorithm>
#include <filesystem>
#include <chrono>
#include <cstdlib>
#include <functional>

namespace {

const char* const k_release_name = "Zenthra 9 Beta";

// Printable text (the release helper takes C strings) that does not shrink
// much when zipped, so that its archive takes many steps.
std::string noise(size_t n, unsigned seed)
{
	std::string s(n, '\0');
	for (size_t i = 0; i < n; ++i) {
		seed = seed * 1103515245u + 12345u;
		s[i] = (char)(' ' + (seed >> 16) % 95);
	}
	return s;
}

int streams_on()
{
	int on = 0;
	for (int i = 0; i < stream_max; ++i)
		on += next.stream_on[i] != 0;
	return on;
}

struct StreamsTest : ReleaseTest {
	NginxServer ng;
	std::string www; // the steady mirror's root; the release is below it
	int max_on = 0;  // most streams on at the start or at the end of one call
	int calls = 0;

	void SetUp() override
	{
		ReleaseTest::SetUp();
		www = tmp.path() + "www/";
		release = www + k_release_name + "/";
		install_name = k_release_name;
		open_log();
		stg.num_servers = 0;
		srand(7);
	}
	void TearDown() override
	{
		http.net_drop_all();
		ReleaseTest::TearDown();
	}

	// Mirror i: a host name of its own, serving root.
	void add_mirror(const std::string& host, const std::string& root)
	{
		int i = stg.num_servers++;
		server_name[i] = host;
		server_path[i] = std::string("/") + k_release_name + "/";
		ng.add_site(host, root);
	}
	void start_mirrors()
	{
		ASSERT_TRUE(ng.start());
		http.proxy_host = "127.0.0.1";
		http.proxy_port = std::to_string(ng.port());
		http.proxy_port_int = ng.port();
	}

	// What the installer does up to the first slice: listing, folders,
	// decisions, deletions, stream reset.
	void prepare()
	{
		ASSERT_EQ(zip_to_file(release + "directory.txt.zip", temp, nullptr, 0), 0);
		ASSERT_EQ(read_directory(temp + "directory.txt", "Reading"), 3);
		make_dirs();
		ASSERT_EQ(choose_files(), 1);
		ASSERT_EQ(prepare_destination(), 0); // the deletions, as INSTALL orders them
		reset_streams();
	}
	// The same as INSTALL orders it: the decisions, then the deletions and
	// the folders, then the streams.
	// With platform, the platform is chosen after the listing was read, as
	// the preferences window does.
	void prepare_update(int platform = 0)
	{
		ASSERT_EQ(zip_to_file(release + "directory.txt.zip", temp, nullptr, 0), 0);
		ASSERT_EQ(read_directory(temp + "directory.txt", "Reading"), 3);
		if (platform)
			stg.os_choice = platform;
		ASSERT_EQ(choose_files(), 1);
		ASSERT_EQ(prepare_destination(), 0);
		reset_streams();
	}
	static std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

	// Calls grab_files until it ends the install (or 120 s pass), the clock
	// moving by clock_step per call (real time when negative); between calls
	// between_calls may change the world. Returns grab_files' last result.
	int run_install(float clock_step = -1, std::function<void()> between_calls = nullptr)
	{
		// The streams the reset turned on count too: a reply can come whole
		// within the first call (the server answers while we are descheduled),
		// and a stream that finishes may stop before any call has ended.
		max_on = std::max(max_on, streams_on());
		auto t0 = std::chrono::steady_clock::now();
		for (;;) {
			double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
			if (wall > 120) // a hang: a loaded machine takes seconds, not minutes
				return -1;
			xtim.act_time = clock_step < 0 ? next.start_time + (float)wall : xtim.act_time + clock_step;
			int r = grab_files();
			++calls;
			max_on = std::max(max_on, streams_on());
			if (r)
				return r;
			if (between_calls)
				between_calls();
		}
	}

	// Requests of the access log for one listed file's archive.
	std::vector<std::string> requests_for(const std::vector<std::string>& lines,
	                                      const std::string& rel_path) const
	{
		std::string target = HTTP_escape_path(std::string("/") + k_release_name + "/" + rel_path + ".zip");
		std::vector<std::string> out;
		for (const std::string& l : lines)
			if (l.find(target + " HTTP/1.1\"") != std::string::npos)
				out.push_back(l);
		return out;
	}
	static int count_of(const std::string& text, const std::string& part)
	{
		int n = 0;
		for (size_t k = text.find(part); k != std::string::npos; k = text.find(part, k + 1))
			++n;
		return n;
	}
};

// ---------------------------------------------------------------- a fresh install

struct FreshInstall : StreamsTest {
	std::string big = noise(1500 * 1000, 1), mid = noise(200 * 1000, 2);
	std::vector<release_file> files;

	void SetUp() override
	{
		StreamsTest::SetUp();
		files = {
		    {0, "All/Resources/a.txt", {"alpha"}},
		    {0, "All/Resources/big.dat", {big.c_str()}},
		    {0, "All/Resources/sub/b.txt", {"beta"}},
		    {0, "All/Resources/sub/c.txt", {"gamma"}},
		    {0, "All/Earth/mid.dat", {mid.c_str()}},
		    {0, "All/Earth/d.txt", {"delta"}},
		    {1, "Macintosh/Zenthra.app/Contents/MacOS/Zenthra", {"mac binary"}},
		    {1, "Macintosh/Resources/plugins/Lib.framework/A/lib.dylib", {"dylib"}},
		    {1, "Macintosh/Resources/plugins/Lib.framework/Current", {"A"}, "A"},
		    {2, "Windows/Zenthra.exe", {"windows binary"}},
		};
		build_release(files);
	}
};

TEST_F(FreshInstall, TwoMirrorsGiveTheReleaseByteForByte)
{
	add_mirror("mirror1.test", www);
	add_mirror("mirror2.test", www);
	start_mirrors();
	prepare();

	ASSERT_EQ(run_install(), 1);
	EXPECT_EQ(next.install_done, 1);
	EXPECT_EQ(stg.install_error, 0);
	EXPECT_EQ(stg.download_error, 0);
	EXPECT_TRUE(alerts.alerts.empty());
	for (const release_file& f : files) {
		std::string local = local_path_of(f.rel_path);
		if (f.platform == 2) {
			EXPECT_FALSE(entry_exists(local)) << f.rel_path;
		} else if (!f.link_target) {
			EXPECT_EQ(read_file_text(local), f.versions.back()) << f.rel_path;
		}
	}
	EXPECT_EQ(read_file_text(dest + "Resources/plugins/Lib.framework/Current/lib.dylib"), "dylib");
	EXPECT_EQ(next.kb_installed, 9 * 7.0); // every wanted file counted once
	EXPECT_EQ(next.kb_downloaded, 9 * 3.0);
	EXPECT_EQ(tree_of(temp), "./directory.txt\n"); // no archive left behind

	// Every wanted archive fetched once, with success.
	std::vector<std::string> lines = ng.access_lines(9);
	EXPECT_EQ(lines.size(), 9u);
	for (const release_file& f : files) {
		std::vector<std::string> got = requests_for(lines, f.rel_path);
		ASSERT_EQ(got.size(), f.platform == 2 ? 0u : 1u) << f.rel_path;
		if (!got.empty()) {
			EXPECT_NE(got[0].find("\" 200 "), std::string::npos) << got[0];
		}
	}

	// The application resets the streams; the stream block starts over.
	reset_streams();
	EXPECT_EQ(next.install_done, 1);
	EXPECT_EQ(streams_on(), 2);
	EXPECT_EQ(next.kb_installed, 0.0);
}

TEST_F(FreshInstall, ResetDropsTheTransfersInFlightAndTheirArchives)
{
	// big.dat's archive (1.5 MB) must come through its temp file, which the
	// reset removes: archives above 1 MB go to files.
	http.memory_body_max = 1 << 20;
	add_mirror("mirror1.test", www);
	start_mirrors();
	prepare();
	// Streams 0 and 1 take a.txt and big.dat; run until big.dat is under way
	// (bounded by time, not calls: a busy server can take a while to answer).
	int r = 0;
	wait_until([&] { return (http.down_slots[3] && http.down_slots[3]->received > 0) || (r = grab_files()) != 0; },
	           std::chrono::seconds(60), std::chrono::microseconds(200));
	ASSERT_EQ(r, 0);
	ASSERT_NE(http.down_slots[3], nullptr);
	ASSERT_GT(http.down_slots[3]->received, 0);
	ASSERT_TRUE(entry_exists(temp + "1.zip"));

	reset_streams();
	for (down_class* d : http.down_slots)
		EXPECT_EQ(d, nullptr);
	EXPECT_FALSE(entry_exists(temp + "1.zip"));
	EXPECT_EQ(next.next_file, 0);

	// The next install starts clean and still completes.
	ASSERT_EQ(run_install(), 1);
	EXPECT_EQ(read_file_text(dest + "Resources/big.dat"), big);
}

// The archives come through the streams' rooms in memory (the 1.5 MB one,
// the first too large for its stream's room, through its temp file); the
// rooms are given back when the streams are reset and when the install ends.
TEST_F(FreshInstall, ArchivesComeThroughMemoryAndTheRoomsAreGivenBack)
{
	add_mirror("mirror1.test", www);
	start_mirrors();
	prepare();
	auto rooms_held = [] {
		int n = 0;
		for (const body_room& r : http.body_rooms)
			n += r.p != nullptr;
		return n;
	};
	// A stream keeps its room after its first archive.
	while (rooms_held() == 0)
		ASSERT_EQ(grab_files(), 0);
	reset_streams();
	EXPECT_EQ(rooms_held(), 0);

	ASSERT_EQ(run_install(), 1);
	EXPECT_EQ(read_file_text(dest + "Resources/big.dat"), big);
	EXPECT_EQ(read_file_text(dest + "Earth/mid.dat"), mid);
	EXPECT_EQ(read_file_text(dest + "Resources/sub/c.txt"), "gamma");
	EXPECT_EQ(tree_of(temp), "./directory.txt\n");
	EXPECT_EQ(rooms_held(), 0);
}

// ---------------------------------------------------------------- an update

TEST_F(StreamsTest, UpdateFetchesOnlyWhatChangedAndDeletesGoneFiles)
{
	build_release({
	    {0, "All/Resources/same.txt", {"same 1"}},
	    {0, "All/Resources/changed.txt", {"changed 1", "changed 2"}},
	    {0, "All/Resources/new.txt", {"new 1"}},
	    {0, "All/Obsolete/deep/gone.txt", {"gone 1", nullptr}},
	    {0, "All/Kept/gone2.txt", {"gone2 1", nullptr}},
	    {1, "Macintosh/Zenthra.app/Contents/MacOS/Zenthra", {"mac 1", "mac 2"}},
	});
	tmp.mkdirs("Zenthra/Resources");
	tmp.mkdirs("Zenthra/Obsolete/deep");
	tmp.mkdirs("Zenthra/Kept");
	tmp.mkdirs("Zenthra/Zenthra.app/Contents/MacOS");
	write_file(dest + "Resources/same.txt", "same 1");
	write_file(dest + "Resources/changed.txt", "changed 1");
	write_file(dest + "Obsolete/deep/gone.txt", "gone 1");
	write_file(dest + "Kept/gone2.txt", "gone2 1");
	write_file(dest + "Kept/mine.txt", "the user's own");
	write_file(dest + "Zenthra.app/Contents/MacOS/Zenthra", "mac 1");
	add_mirror("mirror1.test", www);
	start_mirrors();
	prepare();

	ASSERT_EQ(run_install(), 1);
	EXPECT_EQ(read_file_text(dest + "Resources/same.txt"), "same 1");
	EXPECT_EQ(read_file_text(dest + "Resources/changed.txt"), "changed 2");
	EXPECT_EQ(read_file_text(dest + "Resources/new.txt"), "new 1");
	EXPECT_EQ(read_file_text(dest + "Zenthra.app/Contents/MacOS/Zenthra"), "mac 2");
	EXPECT_FALSE(entry_exists(dest + "Obsolete")); // emptied folders removed
	EXPECT_FALSE(entry_exists(dest + "Kept/gone2.txt"));
	EXPECT_EQ(read_file_text(dest + "Kept/mine.txt"), "the user's own");
	EXPECT_EQ(next.kb_installed, 3 * 7.0);

	std::vector<std::string> lines = ng.access_lines(3);
	EXPECT_EQ(lines.size(), 3u);
	struct fetched {
		const char* rel_path;
		size_t requests;
	} expected[] = {
	    {"All/Resources/same.txt", 0},
	    {"All/Resources/changed.txt", 1},
	    {"All/Resources/new.txt", 1},
	    {"All/Obsolete/deep/gone.txt", 0},
	    {"Macintosh/Zenthra.app/Contents/MacOS/Zenthra", 1},
	};
	for (const fetched& e : expected)
		EXPECT_EQ(requests_for(lines, e.rel_path).size(), e.requests) << e.rel_path;
}

// An installed tree whose folders differ in letter case from the listing's
// (copied from a case-insensitive disk) is updated in place: the old copies
// the scan signed are the ones replaced or deleted, and no second folder
// spelled as in the listing appears.
TEST_F(StreamsTest, UpdateIntoATreeOfOtherLetterCaseStaysOneTree)
{
	build_release({
	    {0, "All/Resources/Sub/changed.txt", {"changed 1", "changed 2"}},
	    {0, "All/Resources/Sub/new.txt", {"new 1"}},
	    {0, "All/Resources/gone.txt", {"gone 1", nullptr}},
	});
	tmp.mkdirs("Zenthra/RESOURCES/sub");
	write_file(dest + "RESOURCES/sub/CHANGED.txt", "changed 1");
	write_file(dest + "RESOURCES/gone.txt", "gone 1");
	int saved = g_case_sensitive;
	g_case_sensitive = 1;
	add_mirror("mirror1.test", www);
	start_mirrors();
	prepare();
	ASSERT_EQ(run_install(), 1);
	g_case_sensitive = saved;
	std::string tree = tree_of(dest);
	EXPECT_EQ(tree.substr(tree.find("./RESOURCES\n")),
	          "./RESOURCES\n./RESOURCES/preferences\n./RESOURCES/sub\n./RESOURCES/sub/CHANGED.txt\n"
	          "./RESOURCES/sub/new.txt\n");
	EXPECT_EQ(read_file_text(dest + "RESOURCES/sub/CHANGED.txt"), "changed 2");
}

// A file's archive that carries other entries beside its file (here one
// named like a file the user changed and chose to keep) yields its own
// file only; the kept file stays as the user left it.
TEST_F(StreamsTest, AnArchiveWithExtraEntriesCannotOverwriteAKeptFile)
{
	build_release({
	    {0, "All/a.txt", {"a 1", "a 2"}},
	    {0, "All/b.txt", {"b 1"}},
	});
	tmp.mkdirs("extra");
	write_file(tmp.path() + "extra/b.txt", "b 1");
	write_file(tmp.path() + "extra/a.txt", "from the mirror");
	unlink((release + "All/b.txt.zip").c_str());
	ASSERT_EQ(run_sh("cd " + sh_quote(tmp.path() + "extra") + " && zip -q " + sh_quote(release + "All/b.txt.zip") +
	                 " b.txt a.txt"),
	          0);
	write_file(dest + "a.txt", "the user's own");
	answer = [](const std::string&, int) { return 2; }; // KEEP
	add_mirror("mirror1.test", www);
	start_mirrors();
	prepare();
	ASSERT_EQ(questions.size(), 1u);
	ASSERT_EQ(run_install(), 1);
	EXPECT_EQ(read_file_text(dest + "a.txt"), "the user's own");
	EXPECT_EQ(read_file_text(dest + "b.txt"), "b 1");
	EXPECT_NE(log_text().find("Zip entry a.txt left alone: the archive should only hold b.txt."), std::string::npos);
}

// ---------------------------------------------------------------- failing mirrors

TEST_F(StreamsTest, AMirrorThatFailsMidInstallIsReplaced)
{
	std::vector<release_file> files;
	std::vector<std::string> names;
	for (int i = 0; i < 12; ++i)
		names.push_back("All/Resources/file" + std::to_string(i) + ".txt");
	for (int i = 0; i < 12; ++i)
		files.push_back({0, names[(size_t)i].c_str(), {names[(size_t)i].c_str()}});
	build_release(files);
	// The flaky mirror serves the release through a link that goes away.
	tmp.mkdirs("flaky");
	std::string flaky_link = tmp.path() + "flaky/" + k_release_name;
	ASSERT_EQ(symlink(release.substr(0, release.size() - 1).c_str(), flaky_link.c_str()), 0);
	add_mirror("flaky.test", tmp.path() + "flaky/");
	add_mirror("steady.test", www);
	start_mirrors();
	// One stream once the first file is in: a new mirror restarts the
	// transfers of every stream, which would blur the request count.
	stg.stream_count = 1;
	prepare();

	ASSERT_EQ(run_install(-1, [&] {
		          if (next.kb_installed >= 3 * 7.0 && entry_exists(flaky_link))
			          unlink(flaky_link.c_str());
	          }),
	          1);
	EXPECT_EQ(next.install_done, 1);
	EXPECT_EQ(stg.download_error, 0);
	for (const std::string& n : names)
		EXPECT_EQ(read_file_text(local_path_of(n)), n);
	EXPECT_EQ(next.kb_installed, 12 * 7.0); // nothing counted twice

	// Each distinct failure logged its block once (a file the same mirror
	// fails again is counted, not logged again); each file arrived exactly once.
	std::vector<std::string> lines = ng.access_lines_until([](const std::vector<std::string>& l) {
		int ok = 0;
		for (const std::string& x : l)
			ok += x.find("\" 200 ") != std::string::npos;
		return ok >= 12;
	});
	int failures = 0;
	for (const std::string& l : lines)
		failures += l.find("\" 404 ") != std::string::npos;
	int logged = count_of(log_text(), "HTTP Error for ");
	EXPECT_GE(logged, 1);
	EXPECT_LE(logged, failures);
	EXPECT_EQ(lines.size(), 12 + (size_t)failures);
	for (const std::string& n : names) {
		int ok = 0;
		for (const std::string& l : requests_for(lines, n))
			ok += l.find("\" 200 ") != std::string::npos;
		EXPECT_EQ(ok, 1) << n;
	}
	EXPECT_GE(count_of(ng.access_log(), "\" 404 "), 1);
}

TEST_F(StreamsTest, AMirrorWithoutTheReleaseIsLeftForAnother)
{
	build_release({
	    {0, "All/a.txt", {"a"}},
	    {0, "All/b.txt", {"b"}},
	    {0, "All/c.txt", {"c"}},
	});
	tmp.mkdirs("empty");
	add_mirror("empty.test", tmp.path() + "empty/");
	add_mirror("good.test", www);
	start_mirrors();
	prepare();

	ASSERT_EQ(run_install(), 1);
	EXPECT_EQ(read_file_text(dest + "a.txt") + read_file_text(dest + "b.txt") + read_file_text(dest + "c.txt"), "abc");
	EXPECT_EQ(stg.server_index, 1);
	EXPECT_GE(count_of(ng.access_log(), "empty.test \"GET"), 1);
}

// ---------------------------------------------------------------- stream count

struct count_case {
	const char* listed_sizes; // archive and file kilobytes of each listed file
	float seconds;            // clock time since the reset, held still
	int stream_count;         // the user's fixed count (0 automatic)
	int most_on, last_on;
};

void PrintTo(const count_case& c, std::ostream* os)
{
	*os << "sizes" << c.listed_sizes << "after " << c.seconds << " s, count " << c.stream_count;
}

struct StreamCount : StreamsTest, ::testing::WithParamInterface<count_case> {};

TEST_P(StreamCount, FollowsTheRateUnlessFixed)
{
	const count_case& c = GetParam();
	listed_sizes = c.listed_sizes;
	std::vector<release_file> files;
	std::vector<std::string> names;
	for (int i = 0; i < 10; ++i)
		names.push_back("All/f" + std::to_string(i) + ".txt");
	for (const std::string& n : names)
		files.push_back({0, n.c_str(), {n.c_str()}});
	build_release(files);
	add_mirror("mirror1.test", www);
	start_mirrors();
	stg.stream_count = c.stream_count;
	prepare();
	xtim.act_time = next.start_time + c.seconds;

	ASSERT_EQ(run_install(0), 1);
	EXPECT_EQ(max_on, c.most_on);
	EXPECT_EQ(streams_on(), c.last_on);
	for (const std::string& n : names)
		EXPECT_EQ(read_file_text(local_path_of(n)), n);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, StreamCount,
    ::testing::Values(
        //             sizes        s    count  most last
        count_case{" 1000 7 ", 1, 0, 4, 4},    // 1000 kB/s and more: every stream
        count_case{" 1 7 ", 1000, 0, 2, 2},    // slow: the two of the reset
        count_case{" 1000 7 ", 1, 1, 2, 1},    // fixed at one: the first to finish stops
        count_case{" 1000 7 ", 1, 3, 3, 3},    // fixed at three
        count_case{" 1 7 ", 1000, 9, 4, 4},    // above four: four
        count_case{" 1000 7 ", 1, -5, 4, 4})); // below zero: automatic

// ---------------------------------------------------------------- failures and edges

// Replies that are no readable archive of the file (a web page, an empty
// body, a cut archive, a gzip-encoded one, another file's, one whose central
// record runs past its end): each is fetched again like a failed download,
// and once a sound copy comes the install completes with no alert.
TEST_F(StreamsTest, AnUnreadableReplyIsFetchedAgainAndTheInstallCompletes)
{
	build_release({{0, "All/a.txt", {"a"}}, {0, "All/b.txt", {"bravo"}}});
	const std::string archive = release + "All/b.txt.zip";
	const std::string sound = read_file_text(archive);
	std::string gzipped;
	run_sh("gzip -c " + sh_quote(archive), &gzipped);
	std::string overlong_extra = sound;
	ASSERT_TRUE(set_central_length(overlong_extra, 0, central_extra_len, 400));
	const struct {
		const char* what;
		std::string bytes;
	} cases[] = {
	    {"a web page", "<!DOCTYPE html><html><body>Welcome to our mirror!</body></html>\n"},
	    {"an empty body", ""},
	    {"a cut archive", sound.substr(0, sound.size() / 2)},
	    {"a gzip-encoded archive", gzipped},
	    {"another file's archive", read_file_text(release + "All/a.txt.zip")},
	    {"a central record whose extra field runs past the end", overlong_extra},
	};
	add_mirror("mirror1.test", www);
	start_mirrors();
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		alerts.alerts.clear();
		unlink((dest + "b.txt").c_str());
		ASSERT_TRUE(write_file_whole(archive, c.bytes));
		size_t before = requests_for(ng.access_lines(), "All/b.txt").size();
		prepare();
		// The sound copy goes up once the mirror has answered with the bad one.
		bool swapped = false;
		ASSERT_EQ(run_install(-1, [&] {
			          if (!swapped && requests_for(ng.access_lines(), "All/b.txt").size() > before) {
				          EXPECT_TRUE(write_file_whole(archive, sound));
				          swapped = true;
			          }
		          }),
		          1);
		EXPECT_EQ(stg.install_error, 0);
		EXPECT_EQ(next.install_done, 1);
		EXPECT_EQ(read_file_text(dest + "b.txt"), "bravo");
		EXPECT_TRUE(alerts.alerts.empty());
		std::vector<std::string> lines = ng.access_lines_until(
		    [&](const std::vector<std::string>& l) { return requests_for(l, "All/b.txt").size() >= before + 2; });
		EXPECT_GE(requests_for(lines, "All/b.txt").size(), before + 2);
		EXPECT_NE(log_text().find("Retry: All/b.txt from mirror1.test" + server_path[0] + " failed: the archive "),
		          std::string::npos);
	}
}

// A file whose archive failed its check is asked past the caches on the way
// (Cache-Control and Pragma "no-cache") until it arrives; first requests, and
// every other file's, stay cacheable so that caches keep the mirrors' load down.
TEST_F(StreamsTest, OnlyTheRetryOfAFileThatFailedItsCheckAsksPastCaches)
{
	build_release({{0, "All/a.txt", {"a"}}, {0, "All/b.txt", {"bravo"}}});
	const std::string archive = release + "All/b.txt.zip";
	const std::string sound = read_file_text(archive);
	ASSERT_TRUE(write_file_whole(archive, read_file_text(release + "All/a.txt.zip"))); // not b's copy
	const std::string headers_log = ng.prefix() + "logs/headers.log";
	ng.add_http_lines("  log_format hdr 'cache-control=$http_cache_control pragma=$http_pragma uri=$uri';\n"
	                  "  access_log " + headers_log + " hdr;");
	add_mirror("mirror1.test", www);
	start_mirrors();
	prepare();
	bool swapped = false;
	ASSERT_EQ(run_install(-1, [&] {
		          if (!swapped && !requests_for(ng.access_lines(), "All/b.txt").empty()) {
			          EXPECT_TRUE(write_file_whole(archive, sound));
			          swapped = true;
		          }
	          }),
	          1);
	EXPECT_EQ(stg.install_error, 0);
	EXPECT_EQ(read_file_text(dest + "b.txt"), "bravo");
	// The headers of one archive's requests, in the order they came.
	auto requests_of = [](const std::vector<std::string>& lines, const std::string& rel_path) {
		const std::string uri = std::string(" uri=/") + k_release_name + "/" + rel_path + ".zip";
		std::vector<std::string> out;
		for (const std::string& l : lines)
			if (l.size() > uri.size() && l.compare(l.size() - uri.size(), uri.size(), uri) == 0)
				out.push_back(l.substr(0, l.size() - uri.size()));
		return out;
	};
	std::vector<std::string> lines = log_lines_until(
	    headers_log, [&](const std::vector<std::string>& l) { return requests_of(l, "All/b.txt").size() >= 2; });
	const char* const cacheable = "cache-control=- pragma=-";
	const char* const past_caches = "cache-control=no-cache pragma=no-cache";
	const struct {
		const char* what;
		const char* rel_path;
		bool last; // the file's last request, else its first
		const char* headers;
	} cases[] = {
	    {"another file's only request", "All/a.txt", false, cacheable},
	    {"the first request of the file", "All/b.txt", false, cacheable},
	    {"its retry after the failed check", "All/b.txt", true, past_caches},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		std::vector<std::string> r = requests_of(lines, c.rel_path);
		ASSERT_FALSE(r.empty());
		EXPECT_EQ(c.last ? r.back() : r.front(), c.headers);
	}
	EXPECT_EQ(requests_of(lines, "All/a.txt").size(), 1u);
}

// Behind a caching proxy (a real squid) that keeps an old archive of a file
// and serves it from memory to every plain request: the retry after the
// failed check asks past it, gets the released copy from the mirror, and
// the install completes without an alert.
TEST_F(StreamsTest, AStaleArchiveInACacheOnThePathIsAskedPastAndTheInstallCompletes)
{
	build_release({{0, "All/a.txt", {"a"}}, {0, "All/b.txt", {"bravo"}}});
	const std::string archive = release + "All/b.txt.zip";
	const std::string sound = read_file_text(archive);
	tmp.mkdirs("old");
	write_file(tmp.path() + "old/b.txt", "bravo of the release before");
	ASSERT_EQ(file_to_zip(tmp.path() + "old/b.txt", tmp.path() + "old/b.txt.zip"), 0);
	const std::string old = read_file_text(tmp.path() + "old/b.txt.zip");
	ASSERT_TRUE(write_file_whole(archive, old));

	add_mirror("mirror1.test", www);
	ASSERT_TRUE(ng.start()) << ng.error_log();
	SquidProxy squid;
	ASSERT_TRUE(squid.start(ng.port())) << squid.cache_log();
	http.proxy_host = "127.0.0.1";
	http.proxy_port = std::to_string(squid.port());
	http.proxy_port_int = squid.port();

	// The archive as a plain request (the first of a file) gets it.
	const std::string source = server_path[0] + "All/b.txt.zip";
	auto plain_fetch = [&] {
		int r = 0;
		while ((r = http.net_check(2, server_name[0], source, temp + "probe.zip")) == 0)
			http.net_wait(10);
		EXPECT_EQ(r, 1) << http.failure_reason[2];
		return read_file_text(temp + "probe.zip");
	};
	EXPECT_EQ(plain_fetch(), old); // the cache takes the old copy
	ASSERT_TRUE(write_file_whole(archive, sound));
	EXPECT_EQ(plain_fetch(), old); // and keeps serving it after the mirror changed

	unreadable_tries = 3;
	prepare();
	ASSERT_EQ(run_install(), 1);
	EXPECT_EQ(stg.install_error, 0);
	EXPECT_EQ(next.install_done, 1);
	EXPECT_TRUE(alerts.alerts.empty()) << alerts.alerts[0].s3;
	EXPECT_EQ(read_file_text(dest + "b.txt"), "bravo");
	EXPECT_EQ(read_file_text(dest + "a.txt"), "a");
	// What the cache did with the file's requests: the two plain fetches, the
	// install's first request from memory, its retry from the mirror (a miss).
	const std::string url = "GET http://mirror1.test" + HTTP_escape_path(source);
	std::vector<std::string> lines = squid.access_lines_until([&](const std::vector<std::string>& l) {
		return std::count_if(l.begin(), l.end(), [&](const std::string& x) { return x.find(url) != std::string::npos; }) >= 4;
	});
	std::vector<std::string> results;
	for (const std::string& l : lines)
		if (l.find(url) != std::string::npos)
			results.push_back(l.substr(0, l.find(' ')));
	EXPECT_EQ(results,
	          (std::vector<std::string>{"TCP_MISS/200", "TCP_MEM_HIT/200", "TCP_MEM_HIT/200", "TCP_MISS/200"}));
}

// A mirror's path that the server list writes in URL form reaches the release
// as written; a listed file's own '%', '?', '#' and blanks are escaped.
TEST_F(StreamsTest, AMirrorPathInUrlFormAndOddFileNamesReachTheRelease)
{
	std::vector<release_file> files = {{0, "All/100% a?b#c.txt", {"odd"}}, {0, "All/plain.txt", {"plain"}}};
	build_release(files);
	add_mirror("mirror1.test", www);
	server_path[0] = "/Zenthra%209%20Beta/";
	start_mirrors();
	prepare();
	ASSERT_EQ(run_install(), 1);
	EXPECT_EQ(stg.download_error, 0);
	EXPECT_EQ(next.install_done, 1);
	for (const release_file& f : files)
		EXPECT_EQ(read_file_text(local_path_of(f.rel_path)), f.versions.back()) << f.rel_path;
	std::vector<std::string> lines = ng.access_lines(2);
	ASSERT_EQ(lines.size(), 2u);
	std::sort(lines.begin(), lines.end());
	EXPECT_NE(lines[0].find("GET http://mirror1.test/Zenthra%209%20Beta/All/100%25%20a%3Fb%23c.txt.zip HTTP/1.1\" 200 "),
	          std::string::npos) << lines[0];
	EXPECT_NE(lines[1].find("GET http://mirror1.test/Zenthra%209%20Beta/All/plain.txt.zip HTTP/1.1\" 200 "),
	          std::string::npos) << lines[1];
}

// A last file that no mirror sends readable ends the install after its
// tries, with its error: not complete, not renamed, the file named.
TEST_F(StreamsTest, ALastFileNoMirrorSendsReadableEndsTheInstallWithItsError)
{
	std::vector<release_file> files = {
	    {1, "Macintosh/Zenthra.app/Contents/MacOS/Zenthra", {"mac"}},
	    {0, "All/a.txt", {"a"}},
	    {0, "All/b.txt", {"b"}},
	};
	build_release(files);
	write_file(release + "All/b.txt.zip", "not a zip archive");
	add_mirror("mirror1.test", www);
	start_mirrors();
	stg.rename_folder = 1;
	stg.stream_count = 1; // b.txt is the last file handed out
	unreadable_tries = 3;
	prepare();
	ASSERT_EQ(this_install_has_exes, 1);

	ASSERT_EQ(run_install(), 1);
	EXPECT_EQ(stg.install_error, 1);
	EXPECT_EQ(next.install_done, 0); // not complete
	EXPECT_EQ(dest_dir_path, dest);  // not renamed
	ASSERT_EQ(alerts.alerts.size(), 1u);
	const captured_alert& a = alerts.alerts[0];
	EXPECT_EQ(a.s1, "The mirrors keep sending a file that the installer cannot use.");
	EXPECT_EQ(a.s2, std::string("File: mirror1.test/") + k_release_name + "/All/b.txt.zip");
	EXPECT_EQ(a.s3, "Last reply: the archive is damaged (We were unable to open a zip file. It may be missing or damaged)");
	// The mirror is reached through the proxy setting: the proxy may keep an old copy.
	EXPECT_EQ(a.s4, "Tried 3 times from mirror1.test. The proxy 127.0.0.1 (port " + std::to_string(ng.port()) +
	                    ") may hold an old copy of it. Please try again later or pick another server.");
	std::vector<std::string> lines = ng.access_lines_until(
	    [&](const std::vector<std::string>& l) { return requests_for(l, "All/b.txt").size() >= 3; });
	EXPECT_EQ(requests_for(lines, "All/b.txt").size(), 3u);
	EXPECT_EQ(read_file_text(dest + "a.txt"), "a");
	EXPECT_EQ(read_file_text(dest + "Zenthra.app/Contents/MacOS/Zenthra"), "mac");
	EXPECT_FALSE(entry_exists(dest + "b.txt"));
}

// A folder the user replaced by a link to a place outside between two
// installs is never written through by the second: what the first saw of
// the folders is not taken for what is there now. The link is asked
// about: kept, the install completes without the files below it; let go,
// the link alone goes and the folder is made and filled.
TEST_F(StreamsTest, AFolderTurnedIntoAnOutsideLinkBetweenInstallsIsAskedAboutAndNeverWrittenThrough)
{
	build_release({{0, "All/Resources/sub/a.txt", {"a"}}});
	add_mirror("mirror1.test", www);
	start_mirrors();
	prepare();
	ASSERT_EQ(run_install(), 1);
	ASSERT_EQ(read_file_text(dest + "Resources/sub/a.txt"), "a");

	tmp.mkdirs("elsewhere");
	run_sh("rm -r " + sh_quote(dest + "Resources/sub"));
	ASSERT_EQ(symlink((tmp.path() + "elsewhere").c_str(), (dest + "Resources/sub").c_str()), 0);
	for (int given : {2, 1}) {
		SCOPED_TRACE(given == 2 ? "kept" : "let go");
		// INSTALL again, as the application starts it: no new listing or scan.
		next.install_done = 0;
		reset_streams();
		questions.clear();
		answer = [&](const std::string&, int) { return given; };
		ASSERT_EQ(choose_files(), 1);
		ASSERT_EQ(questions.size(), 1u);
		EXPECT_EQ(questions[0].path, dest + "Resources/sub");
		EXPECT_EQ(questions[0].is_delete, 4);
		ASSERT_EQ(prepare_destination(), 0);
		ASSERT_EQ(run_install(), 1);
		EXPECT_EQ(stg.install_error, 0);
		EXPECT_EQ(next.install_done, 1);
		EXPECT_TRUE(alerts.alerts.empty());
		EXPECT_EQ(tree_of(tmp.path() + "elsewhere"), "");
		EXPECT_EQ(std::filesystem::is_symlink(dest + "Resources/sub"), given == 2);
		EXPECT_EQ(entry_exists(dest + "Resources/sub/a.txt"), given == 1);
	}
}

} // namespace

// ---------------------------------------------------------------- one installed path, one decision

namespace {

using disk_files = std::vector<std::pair<std::string, std::string>>; // installed path, bytes

// Release 2's listing (release 1's histories carried, a move or a rename
// in letter case as a GONE history beside a new one), the destination as
// release 1 left it, and what the update leaves.
struct path_case {
	const char* what;
	int platform;       // os_choice
	int correction;     // names matched in any letter case
	std::vector<release_file> files;
	int between;        // files listed after the first history, before the rest
	disk_files before;  // release 1's install (and the user's edit)
	int questions;      // asked, each answered KEEP
	disk_files after;   // every file of the installation, the in-between ones aside
	size_t fetched;     // archives fetched, the in-between ones aside
	int later_questions; // a run after the update (a kept file is asked about again)
	int scan_platform = 0; // os_choice while the listing is read, when another
};

const path_case k_path_cases[] = {
    {"a move from the shared tree to Macintosh, same bytes", 1, 1,
     {{0, "All/Aircraft/x.txt", {"x 1", nullptr}}, {1, "Macintosh/Aircraft/x.txt", {"x 1"}}}, 0,
     {{"Aircraft/x.txt", "x 1"}}, 0, {{"Aircraft/x.txt", "x 1"}}, 0, 0},
    {"a move from Macintosh to the shared tree, same bytes", 1, 1,
     {{1, "Macintosh/Aircraft/y.txt", {"y 1", nullptr}}, {0, "All/Aircraft/y.txt", {"y 1"}}}, 0,
     {{"Aircraft/y.txt", "y 1"}}, 0, {{"Aircraft/y.txt", "y 1"}}, 0, 0},
    {"a move from the shared tree to Linux, same bytes", 3, 1,
     {{0, "All/Aircraft/z.txt", {"z 1", nullptr}}, {3, "Linux/Aircraft/z.txt", {"z 1"}}}, 0,
     {{"Aircraft/z.txt", "z 1"}}, 0, {{"Aircraft/z.txt", "z 1"}}, 0, 0},
    {"a move with new bytes: no question", 1, 1,
     {{0, "All/Aircraft/x.txt", {"x 1", nullptr}}, {1, "Macintosh/Aircraft/x.txt", {"x 2"}}}, 0,
     {{"Aircraft/x.txt", "x 1"}}, 0, {{"Aircraft/x.txt", "x 2"}}, 1, 0},
    {"the builder's order: the new history first, the GONE one last", 1, 1,
     {{1, "Macintosh/Aircraft/x.txt", {"x 2"}}, {0, "All/Aircraft/x.txt", {"x 1", nullptr}}}, 40,
     {{"Aircraft/x.txt", "x 1"}}, 0, {{"Aircraft/x.txt", "x 2"}}, 1, 0},
    {"a rename in letter case, same bytes: renamed in place", 1, 1,
     {{0, "All/Aircraft/x.txt", {"x 1", nullptr}}, {0, "All/Aircraft/X.txt", {"x 1"}}}, 0,
     {{"Aircraft/x.txt", "x 1"}}, 0, {{"Aircraft/X.txt", "x 1"}}, 0, 0},
    {"a rename in letter case as the builder lists it, same bytes", 1, 1,
     {{0, "All/Aircraft/X.txt", {"x 1"}}}, 0,
     {{"Aircraft/x.txt", "x 1"}}, 0, {{"Aircraft/X.txt", "x 1"}}, 0, 0},
    {"a rename in letter case as the builder lists it, new bytes", 1, 1,
     {{0, "All/Aircraft/X.txt", {"x 1", "x 2"}}}, 0,
     {{"Aircraft/x.txt", "x 1"}}, 0, {{"Aircraft/X.txt", "x 2"}}, 1, 0},
    {"a rename in letter case, new bytes, the builder's order", 1, 1,
     {{0, "All/Aircraft/X.txt", {"x 2"}}, {0, "All/Aircraft/x.txt", {"x 1", nullptr}}}, 10,
     {{"Aircraft/x.txt", "x 1"}}, 0, {{"Aircraft/X.txt", "x 2"}}, 1, 0},
    {"a rename in letter case with the correction off", 1, 0,
     {{0, "All/Aircraft/x.txt", {"x 1", nullptr}}, {0, "All/Aircraft/X.txt", {"x 1"}}}, 0,
     {{"Aircraft/x.txt", "x 1"}}, 0, {{"Aircraft/X.txt", "x 1"}}, 1, 0},
    {"a folder that becomes a file", 1, 1,
     {{0, "All/Baz/q.txt", {"q 1", nullptr}}, {0, "All/Baz", {"baz 2"}}}, 0,
     {{"Baz/q.txt", "q 1"}}, 0, {{"Baz", "baz 2"}}, 1, 0},
    {"a file that becomes a folder", 1, 1,
     {{0, "All/Foo/bar.txt", {"bar 2"}}, {0, "All/Foo", {"foo 1", nullptr}}}, 0,
     {{"Foo", "foo 1"}}, 0, {{"Foo/bar.txt", "bar 2"}}, 1, 0},
    {"a moved file the user edited, kept", 1, 1,
     {{0, "All/Aircraft/e.txt", {"e 1", nullptr}}, {1, "Macintosh/Aircraft/e.txt", {"e 2"}}}, 0,
     {{"Aircraft/e.txt", "edited"}}, 1, {{"Aircraft/e.txt", "edited"}}, 0, 1},
    {"a move to Macintosh in letter case, same bytes, read for the Macintosh", 1, 1,
     {{0, "All/Aircraft/Mix.txt", {"m 1", nullptr}}, {1, "Macintosh/Aircraft/MIX.txt", {"m 1"}}}, 0,
     {{"Aircraft/Mix.txt", "m 1"}}, 0, {{"Aircraft/MIX.txt", "m 1"}}, 0, 0, 1},
    {"a move to Windows in letter case, same bytes, read for the Macintosh", 2, 1,
     {{0, "All/Aircraft/Mix.txt", {"m 1", nullptr}}, {2, "Windows/Aircraft/MIX.txt", {"m 1"}}}, 0,
     {{"Aircraft/Mix.txt", "m 1"}}, 0, {{"Aircraft/MIX.txt", "m 1"}}, 0, 0, 1},
    {"a move to Linux in letter case, same bytes, read for the Macintosh", 3, 1,
     {{0, "All/Aircraft/Mix.txt", {"m 1", nullptr}}, {3, "Linux/Aircraft/MIX.txt", {"m 1"}}}, 0,
     {{"Aircraft/Mix.txt", "m 1"}}, 0, {{"Aircraft/MIX.txt", "m 1"}}, 0, 0, 1},
    {"a move to Macintosh in letter case, same bytes, read for Linux", 1, 1,
     {{0, "All/Aircraft/Mix.txt", {"m 1", nullptr}}, {1, "Macintosh/Aircraft/MIX.txt", {"m 1"}}}, 0,
     {{"Aircraft/Mix.txt", "m 1"}}, 0, {{"Aircraft/MIX.txt", "m 1"}}, 0, 0, 3},
};

// Every file below dir with its bytes, the in-between ones aside.
disk_files files_below(const std::string& dir)
{
	std::string out;
	run_sh("cd " + sh_quote(dir) + " && find . -type f | sort | cut -c3- | grep -v '^Filler/'", &out);
	disk_files files;
	for (size_t k = 0; k < out.size();) {
		size_t e = out.find('\n', k);
		std::string name = out.substr(k, e - k);
		files.emplace_back(name, read_file_text(dir + name));
		k = e + 1;
	}
	return files;
}

std::vector<std::string> filler_texts(int n)
{
	std::vector<std::string> t;
	for (int i = 0; i < n; ++i)
		t.push_back("filler " + std::to_string(i));
	return t;
}

} // namespace

// Each case's update through the streams, then a later run: the release's
// files are in place byte for byte, nothing it ships is deleted, and the
// later run fetches nothing.
TEST_F(StreamsTest, EveryHistoryOfAnInstalledPathIsJudgedTogether)
{
	add_mirror("mirror1.test", www);
	start_mirrors();
	stg.log_actions = 1;
	int saved = g_case_sensitive;
	for (const path_case& c : k_path_cases) {
		SCOPED_TRACE(c.what);
		run_sh("rm -rf " + sh_quote(master) + " " + sh_quote(www) + " " + sh_quote(dest) + " " + sh_quote(temp) +
		       " && mkdir -p " + sh_quote(dest) + " " + sh_quote(temp));
		std::vector<std::string> texts = filler_texts(c.between), names;
		for (int i = 0; i < c.between; ++i)
			names.push_back("All/Filler/f" + std::to_string(i) + ".txt");
		std::vector<release_file> files(c.files.begin(), c.files.begin() + 1);
		for (int i = 0; i < c.between; ++i)
			files.push_back({0, names[(size_t)i].c_str(), {texts[(size_t)i].c_str()}});
		files.insert(files.end(), c.files.begin() + 1, c.files.end());
		build_release(files);
		for (const auto& f : c.before) {
			run_sh("mkdir -p " + sh_quote(folder_of(dest + f.first)));
			write_file(dest + f.first, f.second);
		}
		stg.os_choice = c.scan_platform ? c.scan_platform : c.platform;
		g_case_sensitive = c.correction;
		questions.clear();
		size_t requests_before = ng.access_lines().size();

		prepare_update(c.platform);
		EXPECT_EQ((int)questions.size(), c.questions);
		EXPECT_EQ(stg.down_kb_req, 3.0f * (float)(c.fetched + (size_t)c.between) + 3.0f * (float)c.questions);
		ASSERT_EQ(run_install(), 1) << log_text();
		EXPECT_EQ(files_below(dest), c.after) << log_text();
		EXPECT_EQ(ng.access_lines().size() - requests_before, c.fetched + (size_t)c.between);

		// A later run: nothing to fetch, nothing changes.
		questions.clear();
		requests_before = ng.access_lines().size();
		prepare_update();
		EXPECT_EQ(stg.down_kb_req, 3.0f * (float)c.later_questions);
		EXPECT_EQ((int)questions.size(), c.later_questions);
		ASSERT_EQ(run_install(), 1);
		EXPECT_EQ(files_below(dest), c.after);
		EXPECT_EQ(ng.access_lines().size(), requests_before);
		EXPECT_TRUE(alerts.alerts.empty()) << alerts.alerts.size();
	}
	g_case_sensitive = saved;
	// Every deletion, extraction and clean-up succeeded: none acted on a
	// file or folder that another had removed or made.
	std::string log = log_text();
	for (size_t k = log.find(", with result="); k != std::string::npos; k = log.find(", with result=", k + 1))
		EXPECT_EQ(log.compare(k, 17, ", with result=0.\n"), 0) << log.substr(log.rfind('\n', k) + 1, k - log.rfind('\n', k) + 20);
}

// ---------------------------------------------------------------- a folder of the user's files in the way

namespace {

// Release 2 ships Aircraft/uf (and Aircraft/vf) as files where release 1
// had folders, and a new vv.txt after them; the destination as release 1
// left it, with what the user added. Every question gets one answer.
struct folder_case {
	const char* what;
	int answer;          // to every question
	disk_files before;   // release 1's files and the user's
	const char* link;    // a link the user put in uf (to a file outside), or nullptr
	int questions;       // this run (asked about uf, with the folder's words)
	disk_files after;    // every file afterwards, vv.txt aside
	size_t fetched;      // archives fetched, vv.txt's aside
	int later_questions; // the next run: a kept folder is asked about again
};

const disk_files k_release_1 = {{"Aircraft/uf/x.txt", "x 1"}, {"Aircraft/vf/y.txt", "y 1"}};

const folder_case k_folder_cases[] = {
    {"overwrite: the folder goes with the user's file", 1,
     {{"Aircraft/uf/x.txt", "x 1"}, {"Aircraft/uf/mine.txt", "mine"}, {"Aircraft/vf/y.txt", "y 1"}}, nullptr, 1,
     {{"Aircraft/uf", "uf 2"}, {"Aircraft/vf", "vf 2"}}, 2, 0},
    {"keep: the folder stays, that file is not fetched", 2,
     {{"Aircraft/uf/x.txt", "x 1"}, {"Aircraft/uf/mine.txt", "mine"}, {"Aircraft/vf/y.txt", "y 1"}}, nullptr, 1,
     {{"Aircraft/uf/mine.txt", "mine"}, {"Aircraft/vf", "vf 2"}}, 1, 1},
    {"overwrite every: both folders in that folder go", 4,
     {{"Aircraft/uf/mine.txt", "mine"}, {"Aircraft/vf/mine.txt", "mine too"}}, nullptr, 1,
     {{"Aircraft/uf", "uf 2"}, {"Aircraft/vf", "vf 2"}}, 2, 0},
    {"keep every: both folders stay", 5,
     {{"Aircraft/uf/mine.txt", "mine"}, {"Aircraft/vf/mine.txt", "mine too"}}, nullptr, 1,
     {{"Aircraft/uf/mine.txt", "mine"}, {"Aircraft/vf/mine.txt", "mine too"}}, 0, 1},
    {"the user's file two folders deep, overwrite", 1,
     {{"Aircraft/uf/x.txt", "x 1"}, {"Aircraft/uf/a/b/mine.txt", "deep"}, {"Aircraft/vf/y.txt", "y 1"}}, nullptr, 1,
     {{"Aircraft/uf", "uf 2"}, {"Aircraft/vf", "vf 2"}}, 2, 0},
    {"the user's file two folders deep, keep", 2,
     {{"Aircraft/uf/x.txt", "x 1"}, {"Aircraft/uf/a/b/mine.txt", "deep"}, {"Aircraft/vf/y.txt", "y 1"}}, nullptr, 1,
     {{"Aircraft/uf/a/b/mine.txt", "deep"}, {"Aircraft/vf", "vf 2"}}, 1, 1},
    {"a link in the folder, overwrite: the link goes, never its target", 1,
     {{"Aircraft/uf/x.txt", "x 1"}, {"Aircraft/vf/y.txt", "y 1"}}, "../../../outside.txt", 1,
     {{"Aircraft/uf", "uf 2"}, {"Aircraft/vf", "vf 2"}}, 2, 0},
    {"release 1's files only, folders below them too: no question", 1,
     {{"Aircraft/uf/x.txt", "x 1"}, {"Aircraft/vf/y.txt", "y 1"}, {"Aircraft/uf/sub/", ""}}, nullptr, 0,
     {{"Aircraft/uf", "uf 2"}, {"Aircraft/vf", "vf 2"}}, 2, 0},
};

} // namespace

TEST_F(StreamsTest, AFolderOfTheUsersFilesWhereAFileGoesIsAskedAbout)
{
	add_mirror("mirror1.test", www);
	start_mirrors();
	stg.log_actions = 1;
	for (const folder_case& c : k_folder_cases) {
		SCOPED_TRACE(c.what);
		run_sh("rm -rf " + sh_quote(master) + " " + sh_quote(www) + " " + sh_quote(dest) + " " + sh_quote(temp) +
		       " && mkdir -p " + sh_quote(dest) + " " + sh_quote(temp));
		write_file(tmp.path() + "outside.txt", "not the installer's");
		build_release({{0, "All/Aircraft/uf", {"uf 2"}},
		               {0, "All/Aircraft/vf", {"vf 2"}},
		               {0, "All/Aircraft/vv.txt", {"vv 2"}},
		               {0, "All/Aircraft/uf/x.txt", {"x 1", nullptr}},
		               {0, "All/Aircraft/vf/y.txt", {"y 1", nullptr}}});
		for (const auto& f : c.before) {
			run_sh("mkdir -p " + sh_quote(folder_of(dest + f.first)));
			if (f.first.back() != '/')
				write_file(dest + f.first, f.second);
		}
		if (c.link) {
			ASSERT_EQ(symlink(c.link, (dest + "Aircraft/uf/link").c_str()), 0);
		}
		answer = [&](const std::string&, int) { return c.answer; };
		questions.clear();
		size_t requests_before = ng.access_lines().size();

		prepare_update();
		ASSERT_EQ((int)questions.size(), c.questions);
		for (const asked_question& q : questions) {
			EXPECT_EQ(q.path, dest + "Aircraft/uf");
			EXPECT_EQ(q.is_delete, 2);
		}
		ASSERT_EQ(run_install(), 1) << log_text();
		auto sorted = [](disk_files f) {
			std::sort(f.begin(), f.end());
			return f;
		};
		disk_files after = c.after;
		after.push_back({"Aircraft/vv.txt", "vv 2"});
		after = sorted(after);
		EXPECT_EQ(sorted(files_below(dest)), after) << log_text();
		EXPECT_EQ(ng.access_lines().size() - requests_before, c.fetched + 1);
		EXPECT_EQ(read_file_text(tmp.path() + "outside.txt"), "not the installer's");
		EXPECT_EQ(entry_exists(dest + "Aircraft/uf/link"), c.link && c.answer != 1 && c.answer != 4);
		EXPECT_TRUE(alerts.alerts.empty()) << alerts.alerts.size();
		EXPECT_EQ(next.install_done, 1);

		// The next run: nothing to fetch; a kept folder is asked about again.
		questions.clear();
		requests_before = ng.access_lines().size();
		prepare_update();
		EXPECT_EQ((int)questions.size(), c.later_questions);
		ASSERT_EQ(run_install(), 1);
		EXPECT_EQ(sorted(files_below(dest)), after);
		EXPECT_EQ(ng.access_lines().size(), requests_before);
		EXPECT_TRUE(alerts.alerts.empty()) << alerts.alerts.size();
	}
	// Every deletion, extraction and removal succeeded.
	std::string log = log_text();
	EXPECT_NE(log.find("DELETING  folder " + dest + "Aircraft/uf/, with result=0.\n"), std::string::npos) << log;
	EXPECT_NE(log.find("File: " + dest + "Aircraft/uf  sig_want=" + md5_of("uf 2") +
	                   "  sig_have=NONE  a folder of files the release does not have\n"),
	          std::string::npos)
	    << log;
	for (size_t k = log.find(", with result="); k != std::string::npos; k = log.find(", with result=", k + 1))
		EXPECT_EQ(log.compare(k, 17, ", with result=0.\n"), 0) << log.substr(log.rfind('\n', k) + 1, k - log.rfind('\n', k) + 20);
}
