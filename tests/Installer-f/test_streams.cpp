// The download streams: hand-out order, stream count, retries after failed
// or wrong downloads, and a whole install from mirrors served by nginx.
#include "engine_fixture.h"

#include "Files/io_zip.h"
#include "Installer-f/ins_screen.h"
#include "OOPS_cpp/http.h"
#include "OOPS_cpp/xtim.h"
#include "support/nginx_server.h"
#include "support/quirk_server.h"
#include "support/server_process.h"
#include "support/wait.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <sys/socket.h>
#include <unistd.h>

namespace {

struct StreamTest : EngineTest {
	void SetUp() override
	{
		EngineTest::SetUp();
		stg.num_servers = 1;
		server_name[0] = "mirror1.test";
		server_path[0] = "/zenthra/Zenthra 9 Beta/";
		reset_streams();
	}
	void TearDown() override
	{
		http.net_drop_all();
		EngineTest::TearDown();
	}
	// As the installer screen resets the streams before an install.
	// As the installer screen resets the streams before an install, here
	// also forgetting an earlier case's completion.
	static void reset_streams()
	{
		::reset_streams();
		next.install_done = 0;
	}
	// A listing of n files that need nothing (already installed or of
	// another platform), so every step finishes its file at once.
	void idle_listing(int n)
	{
		std::string body = "DIR Windows/\n";
		for (int i = 0; i < n; ++i)
			body += "FILE 0 2 1 1 1 " + md5_of("x") + " f" + std::to_string(i) + "\n";
		ASSERT_EQ(read_listing(body), 3);
		ASSERT_EQ(choose_files(), 1);
	}
	// Calls grab_files until it answers or stop() says so, for at most a
	// minute (a safeguard for a stuck server, not a speed limit).
	template <class Stop>
	static int run(Stop stop)
	{
		int r = 0;
		wait_until([&] { return stop() || (r = grab_files()) != 0; }, std::chrono::seconds(60),
		           std::chrono::microseconds(200));
		return r;
	}
};

} // namespace

// Nothing listed: the first call hands out the end and completes.
TEST_F(StreamTest, EmptyListingCompletesAtOnce)
{
	EXPECT_EQ(grab_files(), 1);
	EXPECT_EQ(next.install_done, 1);
	EXPECT_EQ(next.stream_file[0], 0);
	EXPECT_EQ(next.stream_file[1], 0);
}

// Files that need nothing are passed over, each telling why.
TEST_F(StreamTest, PassesOverFilesThatNeedNothing)
{
	idle_listing(1);
	EXPECT_EQ(grab_files(), 0); // stream 0 passed file 0, stream 1 found the end
	EXPECT_EQ(stg.file_action, 3); // another platform's file
	EXPECT_EQ(next.stream_file[1], 1);
	EXPECT_EQ(grab_files(), 1); // stream 0 finds the end too
	EXPECT_EQ(next.install_done, 1);
}

// The stream count follows the rate unless it is fixed.
TEST_F(StreamTest, StreamCountFollowsTheRate)
{
	struct {
		const char* what;
		int fixed;
		float kb_downloaded; // over 10 s
		int on_after[4];
	} cases[] = {
	    {"slow: two streams stay", 0, 100, {1, 1, 0, 0}},
	    {"60 kB/s: a third, then a fourth stream", 0, 600, {1, 1, 1, 1}},
	    {"fixed at one: the first finisher stops", 1, 600, {0, 1, 0, 0}},
	    {"fixed at four", 4, 0, {1, 1, 1, 1}},
	};
	for (const auto& c : cases) {
		idle_listing(20);
		reset_streams();
		stg.stream_count = c.fixed;
		xtim.act_time = 10;
		next.start_time = 0;
		next.kb_downloaded = c.kb_downloaded;
		EXPECT_EQ(grab_files(), 0) << c.what;
		for (int s = 0; s < 4; ++s)
			EXPECT_EQ(next.stream_on[s], c.on_after[s]) << c.what << " stream " << s;
	}
}

// What a stream step tells of a file that needs no download; one the
// release dropped went before the streams, as INSTALL orders it.
TEST_F(StreamTest, FileActionsOfFilesThatNeedNoDownload)
{
	stg.log_actions = 1;
	open_log();
	const struct {
		const char* what;
		std::string listing;
		const char* file; // in the installation, with its content
		const char* content;
		int action;
		std::string log;
		bool file_left;
	} cases[] = {
	    {"present and current: already there", "DIR All/\nFILE 0 0 90017 1 1 " + md5_of("have") + " have.txt\n",
	     "have.txt", "have", 2, "", true},
	    {"another platform's file: not needed", "DIR Windows/\nFILE 0 2 90017 1 1 " + md5_of("win") + " win.txt\n",
	     nullptr, nullptr, 3, "", false},
	    // Deleted before the streams run, as INSTALL orders it: nothing left to do.
	    {"dropped by the release: deleted", "DIR All/Obsolete/\nFILE 0 0 90016 1 1 " + md5_of("old") +
	                                            " old.txt\nFILE 0 0 90017 0 0 GONE old.txt\n",
	     "Obsolete/old.txt", "old", 3, "", false},
	};
	for (const auto& c : cases) {
		if (c.file) {
			tmp.mkdirs("Zenthra/Obsolete");
			write_file(dest + c.file, c.content);
		}
		ASSERT_EQ(read_listing(c.listing), 3) << c.what;
		ASSERT_EQ(choose_files(), 1) << c.what;
		ASSERT_EQ(prepare_destination(), 0) << c.what;
		reset_streams();
		stg.file_action = -1;
		size_t logged = log_text().size();
		EXPECT_EQ(grab_files(), 0) << c.what; // stream 0 steps the file
		EXPECT_EQ(stg.file_action, c.action) << c.what;
		EXPECT_EQ(log_text().substr(logged), c.log) << c.what;
		if (c.file) {
			EXPECT_EQ(entry_exists(dest + c.file), c.file_left) << c.what;
		}
	}
}

namespace {

// A loopback listener the test answers by hand: each part of a reply goes
// out when the test sends it, so a transfer can be seen between its parts.
// Sending never blocks (the client runs on the same thread): what the socket
// does not take yet goes out at the next pump().
struct HandServer {
	int port = 0;
	int listener = testsrv::listen_loopback(SOCK_NONBLOCK, &port);
	int conn = -1;
	std::string request;
	std::string pending;   // bytes sent, taken by the socket up to out
	size_t out = 0;
	bool closing = false;  // close once pending is out

	~HandServer()
	{
		if (conn >= 0)
			close(conn);
		if (listener >= 0)
			close(listener);
	}
	// A connection came and its request head is in.
	bool request_in()
	{
		if (conn < 0 && (conn = accept(listener, nullptr, nullptr)) < 0)
			return false;
		char buf[4096];
		ssize_t n;
		while ((n = recv(conn, buf, sizeof buf, MSG_DONTWAIT)) > 0)
			request.append(buf, (size_t)n);
		return request.find("\r\n\r\n") != std::string::npos;
	}
	// The installer's streams ask through this listener, as their proxy:
	// true once the first stream's request is in.
	bool take_streams()
	{
		http.proxy_host = "127.0.0.1";
		http.proxy_port_int = port;
		return wait_until([&] { return grab_files() == 0 && request_in(); });
	}
	// Pumps the reply and steps the streams until the first one has
	// received n bytes.
	bool wait_received(int64_t n, std::chrono::microseconds every = std::chrono::milliseconds(5))
	{
		return wait_until(
		    [&] {
			    pump();
			    EXPECT_EQ(grab_files(), 0);
			    down_class* d = http.down_slots[2];
			    return d && d->received == n;
		    },
		    std::chrono::seconds(60), every);
	}
	void send_part(const std::string& bytes)
	{
		pending += bytes;
		pump();
	}
	// The reply ends: the connection closes once everything is out.
	void finish()
	{
		closing = true;
		pump();
	}
	void pump()
	{
		if (conn < 0)
			return;
		while (out < pending.size()) {
			ssize_t n = send(conn, pending.data() + out, pending.size() - out, MSG_NOSIGNAL | MSG_DONTWAIT);
			if (n <= 0)
				break;
			out += (size_t)n;
		}
		if (out == pending.size()) {
			pending.clear();
			out = 0;
		}
		if (closing && pending.empty()) {
			close(conn);
			conn = -1;
		}
	}
};

} // namespace

// While an archive comes in, the file's progress and the kilobytes in
// progress follow what has arrived (whole percents of the announced
// length); a reply without a length shows -0.01 and lowers the kilobytes by
// 1% of the listed size until it is complete.
TEST_F(StreamTest, DownloadProgressFollowsTheBytesReceived)
{
	struct part {
		int percent; // of the archive's bytes sent so far
		float fraction;
		double kb_partial; // of a listed size of 40 kB
	};
	const struct {
		const char* what;
		bool length;
		std::vector<part> parts;
	} cases[] = {
	    {"a reply with its length", true, {{25, 0.25f, 10}, {50, 0.5f, 20}, {99, 0.99f, 39.6}}},
	    {"a reply without a length", false, {{1, -0.01f, -0.4}, {50, -0.01f, -0.4}, {99, -0.01f, -0.4}}},
	};
	const std::string content = noise(3000, 7);
	const std::string zip = read_file_text(archive_of("f.txt", content));
	unlink((temp + "0.zip").c_str());
	ASSERT_GE(zip.size(), 100u); // so each percent is reached at its own byte
	for (const auto& c : cases) {
		unlink((dest + "f.txt").c_str());
		ASSERT_EQ(read_listing("DIR All/\nFILE 0 0 90017 40 3 " + md5_of(content) + " f.txt\n"), 3);
		ASSERT_EQ(choose_files(), 1);
		reset_streams();
		HandServer srv;
		ASSERT_NE(srv.port, 0);
		ASSERT_TRUE(srv.take_streams()) << c.what;
		EXPECT_EQ(srv.request.rfind("GET http://mirror1.test/zenthra/Zenthra%209%20Beta/All/f.txt.zip ", 0), 0u)
		    << srv.request;
		srv.send_part(c.length ? "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(zip.size()) + "\r\n\r\n"
		                       : "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
		size_t sent = 0;
		for (const part& p : c.parts) {
			// The first byte at which the percentage is reached.
			size_t upto = (zip.size() * (size_t)p.percent + 99) / 100;
			srv.send_part(zip.substr(sent, upto - sent));
			sent = upto;
			ASSERT_TRUE(srv.wait_received((int64_t)sent)) << c.what << " at " << p.percent << "%";
			EXPECT_EQ(stg.file_action, 1) << c.what;
			EXPECT_FLOAT_EQ(stg.file_fraction, p.fraction) << c.what << " at " << p.percent << "%";
			EXPECT_NEAR(next.kb_partial, p.kb_partial, 1e-9) << c.what << " at " << p.percent << "%";
		}
		srv.send_part(zip.substr(sent));
		srv.finish();
		int r = run([&] {
			srv.pump();
			return false;
		});
		EXPECT_EQ(r, 1) << c.what;
		EXPECT_EQ(read_file_text(dest + "f.txt"), content) << c.what;
		EXPECT_EQ(stg.download_error, 0) << c.what;
		EXPECT_EQ(next.kb_downloaded, 40) << c.what;
		EXPECT_EQ(next.kb_partial, 0) << c.what;
	}
	EXPECT_TRUE(alerts.alerts.empty());
}

// Past 21 MB a byte count times 100 passes 2^31: the percentage of a large
// archive is still that of the bytes received.
TEST_F(StreamTest, ProgressOfALargeArchiveComesOutRight)
{
	const int64_t length = 30000000, upto = 22000000; // 73%
	ASSERT_EQ(read_listing("DIR All/\nFILE 0 0 90017 29297 29297 " + md5_of("big") + " big.bin\n"), 3);
	ASSERT_EQ(choose_files(), 1);
	HandServer srv;
	ASSERT_NE(srv.port, 0);
	ASSERT_TRUE(srv.take_streams());
	srv.send_part("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n" +
	              std::string((size_t)upto, 'z'));
	ASSERT_TRUE(srv.wait_received(upto, std::chrono::microseconds(200)));
	EXPECT_FLOAT_EQ(stg.file_fraction, 0.73f);
	EXPECT_NEAR(next.kb_partial, 0.73 * 29297, 1e-6);
}

// A failed download puts the cursor back to its file and draws a mirror;
// the stream keeps the file.
TEST_F(StreamTest, FailedDownloadGoesBackToItsFile)
{
	std::string body = "DIR All/\n";
	for (int i = 0; i < 12; ++i)
		body += "FILE 0 0 1 1 1 " + md5_of("x") + " f" + std::to_string(i) + "\n";
	ASSERT_EQ(read_listing(body), 3);
	ASSERT_EQ(choose_files(), 1);
	// Nothing listens on this port: every transfer fails.
	http.proxy_host = "127.0.0.1";
	http.proxy_port_int = 9;
	next.next_file = 10;
	next.stream_wants_file[0] = 0;
	next.stream_file[0] = 7;
	next.stream_on[1] = 0;
	EXPECT_EQ(run([] { return stg.download_error != 0; }), 0);
	EXPECT_EQ(stg.download_error, 1);
	EXPECT_EQ(next.next_file, 7);
	EXPECT_EQ(next.stream_file[0], 7);
	EXPECT_EQ(next.stream_wants_file[0], 0);
	EXPECT_EQ(crnt_file_path, "/zenthra/Zenthra 9 Beta/All/f7.zip");
	EXPECT_EQ(crnt_file_name, "f7.zip");
}

// The pacers' clock, moved by hand while it is set.
double g_pacer_now = 1000;
struct HandClock {
	HandClock() { retry_pacer::clock_hook = [] { return g_pacer_now; }; }
	~HandClock() { retry_pacer::clock_hook = nullptr; }
};

// A file whose every attempt fails is tried again after growing pauses, not
// in a busy loop; its failure reaches Log.txt once, and the screen's line
// says why it fails and when it comes again.
TEST_F(StreamTest, AFileThatKeepsFailingIsPacedAndLoggedOnce)
{
	QuirkServer qs; // answers 404 to every archive path
	ASSERT_TRUE(qs.start());
	http.proxy_host = "127.0.0.1";
	http.proxy_port_int = qs.port();
	open_log();
	HandClock hand;
	const std::string item = "All/f.txt from mirror1.test/zenthra/Zenthra 9 Beta/";
	auto failed = [&](int n) { return [&, n] { return download_pacer.failures(item) >= n; }; };
	auto no_transfer = [] {
		for (int s = 0; s < stream_max; ++s)
			if (http.down_slots[2 + s]) return false;
		return true;
	};
	ASSERT_EQ(read_listing("DIR All/\nFILE 0 0 1 1 1 " + md5_of("x") + " f.txt\n"), 3);
	ASSERT_EQ(choose_files(), 1);
	// The first two attempts go at once (the second may find another mirror).
	ASSERT_EQ(run(failed(2)), 0);
	ASSERT_EQ(download_pacer.failures(item), 2);
	// Then a pause of 1 s and one of 2 s: no attempt a moment before its end, one at its end.
	for (int pause : {1, 2}) {
		const double failed_at = g_pacer_now;
		const int failures = download_pacer.failures(item);
		g_pacer_now = failed_at + pause - 1.0 / 1024;
		for (int i = 0; i < 100; ++i) ASSERT_EQ(grab_files(), 0);
		EXPECT_TRUE(no_transfer()) << "tried before the pause of " << pause << " s was out";
		EXPECT_EQ(download_pacer.failures(item), failures);
		g_pacer_now = failed_at + pause;
		ASSERT_EQ(run(failed(failures + 1)), 0);
		ASSERT_EQ(download_pacer.failures(item), failures + 1) << "after the pause of " << pause << " s";
	}
	int requests = 0;
	while (!qs.request(requests + 1).empty())
		++requests;
	EXPECT_EQ(requests, 4);
	std::string log = log_text();
	EXPECT_EQ(count_in(log, "HTTP Error for "), 1) << log;
	EXPECT_EQ(count_in(log, "Retry: " + item + " failed: the server answers #404 Not Found\n"), 1) << log;
	EXPECT_EQ(stg.download_error, 1);
	EXPECT_EQ(download_retry_text(), "the server answers #404 Not Found: trying again in 4 seconds (attempt 5).");
	::reset_streams();
	EXPECT_EQ(download_retry_text(), "");
	EXPECT_NE(log_text().find("Retry: " + item + " failed 3 more times for the same reason: the "
	                          "server answers #404 Not Found\n"),
	          std::string::npos)
	    << log_text();
}

// A file waiting out a pause on the mirror in use (another file's failure
// drew that mirror) is asked at its first step of a mirror that is ready for
// it; paused on every mirror, it starts nothing and the mirror in use stays.
TEST_F(StreamTest, AFilePausedOnTheMirrorInUseIsAskedOfAReadyOne)
{
	server_name[1] = "mirror2.test";
	server_path[1] = server_path[0];
	stg.num_servers = 2;
	HandClock hand;
	const struct {
		const char* what;
		bool paused[2]; // the file waits out a pause on mirror 0, 1
		int in_use, in_use_after;
		const char* asked; // the host asked at the first step, or nullptr
	} cases[] = {
	    {"paused on the first, in use", {true, false}, 0, 1, "mirror2.test"},
	    {"paused on the second, in use", {false, true}, 1, 0, "mirror1.test"},
	    {"paused on the other one", {false, true}, 0, 0, "mirror1.test"},
	    // Whatever a draw would give, one of these two would show it.
	    {"paused on both, the first in use", {true, true}, 0, 0, nullptr},
	    {"paused on both, the second in use", {true, true}, 1, 1, nullptr},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		ASSERT_EQ(read_listing("DIR All/\nFILE 0 0 90017 1 1 " + md5_of("x") + " f.txt\n"), 3);
		ASSERT_EQ(choose_files(), 1);
		reset_streams();
		reset_download_tries();
		for (int m = 0; m < 2; ++m)
			for (int i = 0; i < 2 && c.paused[m]; ++i) // a second failure in a row pauses
				download_pacer.failed("All/f.txt from " + server_name[m] + server_path[m], "no reply", g_pacer_now);
		stg.server_index = c.in_use;
		srand(7);
		HandServer srv;
		ASSERT_NE(srv.port, 0);
		http.proxy_host = "127.0.0.1";
		http.proxy_port_int = srv.port;
		EXPECT_EQ(grab_files(), 0);
		EXPECT_EQ(stg.server_index, c.in_use_after);
		EXPECT_EQ(http.down_slots[2] != nullptr, c.asked != nullptr);
		if (c.asked && http.down_slots[2]) {
			ASSERT_TRUE(wait_until([&] { return srv.request_in(); }));
			const std::string line = "GET http://" + std::string(c.asked) + "/zenthra/Zenthra%209%20Beta/All/f.txt.zip ";
			EXPECT_EQ(srv.request.rfind(line, 0), 0u) << srv.request;
		}
		http.net_drop_all();
	}
}

// Mirrors are drawn with low indexes first, always within the list.
TEST_F(StreamTest, DrawsMirrorsFromTheList)
{
	for (int servers : {0, 1, 3, 10}) {
		stg.num_servers = servers;
		int counts[10] = {0};
		srand(7);
		for (int i = 0; i < 3000; ++i) {
			int k = draw_server_index();
			ASSERT_GE(k, 0);
			ASSERT_LT(k, std::max(servers, 1));
			counts[k]++;
		}
		if (servers == 10) {
			EXPECT_GT(counts[0], counts[9]);
		}
	}
}

// The draw is made in single precision: these rand() values sit where a
// double draw would pick the neighbouring mirror.
TEST_F(StreamTest, DrawsMirrorsInSinglePrecision)
{
	struct {
		int r, n, mirror;
	} cases[] = {
	    {0, 4, 0},          {2147483647, 4, 3}, // u = 1 in single precision
	    {1352829888, 2, 1}, {1032402457, 3, 0}, {1638836672, 3, 2}, {852229409, 4, 1},
	    {1772708673, 4, 3}, {462661327, 10, 0}, {962374305, 10, 3},
	};
	for (const auto& c : cases)
		EXPECT_EQ(front_weighted_index(c.r, c.n), c.mirror) << c.r << " of " << c.n;
}

namespace {

// A release on two mirrors served by nginx; the first mirror's copy of one
// archive is not the released file.
struct MirrorInstall : StreamTest {
	NginxServer ng;
	std::string mirror1, mirror2;

	void SetUp() override
	{
		StreamTest::SetUp();
		mirror1 = tmp.path() + "mirror1/";
		mirror2 = tmp.path() + "mirror2/";
	}
	void publish(const std::string& root, const std::string& rel, const std::string& content)
	{
		std::string master = tmp.path() + "master/" + rel;
		run_sh("mkdir -p " + sh_quote(master.substr(0, master.rfind('/'))) + " " +
		       sh_quote((root + "zenthra/Zenthra 9 Beta/" + rel).substr(
		           0, (root + "zenthra/Zenthra 9 Beta/" + rel).rfind('/'))));
		write_file(master, content);
		ASSERT_EQ(file_to_zip(master, root + "zenthra/Zenthra 9 Beta/" + rel + ".zip"), 0);
	}
	// mirror1 and mirror2 as the mirrors a and b of the list, through nginx
	// as the proxy.
	void serve_mirrors(const char* a, const char* b)
	{
		ng.add_site(a, mirror1);
		ng.add_site(b, mirror2);
		ASSERT_TRUE(ng.start());
		http.proxy_host = "127.0.0.1";
		http.proxy_port_int = ng.port();
		server_name[0] = a;
		server_name[1] = b;
		server_path[1] = server_path[0];
		stg.num_servers = 2;
	}
};

} // namespace

TEST_F(MirrorInstall, InstallsFromTheMirrorsAndRetriesAWrongArchive)
{
	publish(mirror1, "All/Resources/a.txt", "alpha");
	publish(mirror2, "All/Resources/a.txt", "alpha");
	publish(mirror1, "All/Resources/b.txt", "tampered");
	publish(mirror2, "All/Resources/b.txt", "bravo");
	publish(mirror1, "Macintosh/Zenthra.app/Contents/MacOS/Zenthra", "binary");
	publish(mirror2, "Macintosh/Zenthra.app/Contents/MacOS/Zenthra", "binary");
	ASSERT_NO_FATAL_FAILURE(serve_mirrors("mirror1.test", "mirror2.test"));
	srand(1);

	tmp.mkdirs("Zenthra/Obsolete");
	write_file(dest + "Obsolete/old.txt", "old");
	ASSERT_EQ(read_listing("DIR All/Resources/\n"
	                       "FILE 0 0 90017 1 1 " + md5_of("alpha") + " a.txt\n"
	                       "FILE 0 0 90017 1 1 " + md5_of("bravo") + " b.txt\n"
	                       "DIR Macintosh/Zenthra.app/Contents/MacOS/\n"
	                       "FILE 0 1 90017 1 1 " + md5_of("binary") + " Zenthra\n"
	                       "DIR All/Obsolete/\n"
	                       "FILE 0 0 90016 1 1 " + md5_of("old") + " old.txt\n"
	                       "FILE 0 0 90017 0 0 GONE old.txt\n"),
	          3);
	make_dirs();
	ASSERT_EQ(choose_files(), 1);
	ASSERT_EQ(prepare_destination(), 0); // the deletions, as INSTALL orders them
	bool saw_retry = false, saw_tampered = false;
	int r = run([&] {
		saw_retry = saw_retry || stg.download_error;
		// A wrong copy is never left in place.
		saw_tampered = saw_tampered || read_file_text(dest + "Resources/b.txt") == "tampered";
		return false;
	});
	ASSERT_EQ(r, 1);
	EXPECT_FALSE(saw_tampered);
	EXPECT_EQ(next.install_done, 1);
	EXPECT_TRUE(saw_retry);
	EXPECT_EQ(read_file_text(dest + "Resources/a.txt"), "alpha");
	EXPECT_EQ(read_file_text(dest + "Resources/b.txt"), "bravo");
	EXPECT_EQ(read_file_text(dest + "Zenthra.app/Contents/MacOS/Zenthra"), "binary");
	EXPECT_FALSE(entry_exists(dest + "Obsolete"));
	EXPECT_EQ(tree_of(temp), "./directory.txt\n");
	EXPECT_TRUE(alerts.alerts.empty());
}

// A folder of the release swapped for the user's link after the folders
// were made: its file is refused, so neither counted as installed nor in
// the kilobytes installed; the rest installs, and the end says once that
// it is not in place and that the install did not complete.
TEST_F(MirrorInstall, AFileRefusedAtALinkIsNotCountedAsInstalled)
{
	for (const std::string& m : {mirror1, mirror2}) {
		publish(m, "All/Resources/a.txt", "alpha");
		publish(m, "All/L/x.txt", "x-ray");
	}
	ASSERT_NO_FATAL_FAILURE(serve_mirrors("mirror1.test", "mirror2.test"));
	srand(1);
	tmp.mkdirs("Zenthra/mine");
	ASSERT_EQ(read_listing("DIR All/Resources/\n"
	                       "FILE 0 0 90017 1 1 " + md5_of("alpha") + " a.txt\n"
	                       "DIR All/L/\n"
	                       "FILE 0 0 90017 1 500 " + md5_of("x-ray") + " x.txt\n"),
	          3);
	ASSERT_EQ(choose_files(), 1);
	ASSERT_EQ(prepare_destination(), 0);
	ASSERT_EQ(rmdir((dest + "L").c_str()), 0);
	ASSERT_EQ(symlink("mine", (dest + "L").c_str()), 0);
	ASSERT_EQ(run([] { return false; }), 1);
	EXPECT_EQ(next.install_done, 1);
	EXPECT_EQ(stg.install_error, 1) << "a file left out: not complete";
	EXPECT_EQ(sim_info[0].versions.back().have_it, 1);
	EXPECT_EQ(sim_info[1].versions.back().have_it, 0);
	EXPECT_EQ(next.kb_installed, 1.0f);
	EXPECT_EQ(read_file_text(dest + "Resources/a.txt"), "alpha");
	EXPECT_EQ(tree_of(dest + "mine"), "");
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s1, "I did not install 1 file of the release, so it is not in place.");
	EXPECT_EQ(alerts.alerts[0].s2, "The first: " + dest + "L/x.txt");
	alerts.alerts.clear();
}

// Each mirror lacks a file the other has, the two on one host or on two:
// whatever the draws, a missing file comes from the mirror that has it
// without waiting out a pause. The pacers' clock stands still here, so a
// pause would never end.
TEST_F(MirrorInstall, AFileAMirrorLacksComesFromAnotherWithoutAPause)
{
	const std::string site = tmp.path() + "site/";
	publish(site + "a/", "All/Resources/b.txt", "bravo");
	publish(site + "a/", "All/Resources/c.txt", "charlie");
	publish(site + "b/", "All/Resources/a.txt", "alpha");
	publish(site + "b/", "All/Resources/c.txt", "charlie");
	ng.add_site("mirror.test", site);
	ng.add_site("mirror1.test", site + "a/");
	ng.add_site("mirror2.test", site + "b/");
	ASSERT_TRUE(ng.start());
	http.proxy_host = "127.0.0.1";
	http.proxy_port_int = ng.port();
	stg.num_servers = 2;
	HandClock hand;
	const struct {
		const char* what;
		const char* host[2];
		const char* folder[2];
	} cases[] = {
	    {"one host, two folders", {"mirror.test", "mirror.test"}, {"/a/", "/b/"}},
	    {"two hosts", {"mirror1.test", "mirror2.test"}, {"/", "/"}},
	};
	for (const auto& c : cases)
		for (unsigned seed = 1; seed <= 12; ++seed) {
			SCOPED_TRACE(std::string(c.what) + ", seed " + std::to_string(seed));
			for (int m = 0; m < 2; ++m) {
				server_name[m] = c.host[m];
				server_path[m] = std::string(c.folder[m]) + "zenthra/Zenthra 9 Beta/";
			}
			srand(seed);
			run_sh("rm -rf " + sh_quote(dest + "Resources"));
			ASSERT_EQ(read_listing("DIR All/Resources/\n"
			                       "FILE 0 0 90017 1 1 " + md5_of("alpha") + " a.txt\n"
			                       "FILE 0 0 90017 1 1 " + md5_of("bravo") + " b.txt\n"
			                       "FILE 0 0 90017 1 1 " + md5_of("charlie") + " c.txt\n"),
			          3);
			make_dirs();
			ASSERT_EQ(choose_files(), 1);
			reset_streams();
			ASSERT_EQ(run([] { return false; }), 1) << "a file waited for a pause to end";
			EXPECT_EQ(read_file_text(dest + "Resources/a.txt"), "alpha");
			EXPECT_EQ(read_file_text(dest + "Resources/b.txt"), "bravo");
			EXPECT_EQ(read_file_text(dest + "Resources/c.txt"), "charlie");
		}
	EXPECT_TRUE(alerts.alerts.empty());
}

// A transfer started on one mirror is stepped on while another stream's 404s
// draw the other mirror into use; when it is cut, the failure is the first
// mirror's: its Retry line, its HTTP Error block and its pause. The big
// archive trickles out (nginx's rate limit) until the test cuts it by
// truncating the file nginx is sending.
TEST_F(MirrorInstall, AFailureIsChargedToTheMirrorItsTransferStartedOn)
{
	const std::string big = mirror1 + "zenthra/Zenthra 9 Beta/All/big.bin.zip";
	run_sh("mkdir -p " + sh_quote(big.substr(0, big.rfind('/'))));
	write_file(big, std::string(8 << 20, 'z'));
	publish(mirror2, "All/only-b.txt", "bravo");
	ng.add_http_lines("  limit_rate 32k;");
	ASSERT_NO_FATAL_FAILURE(serve_mirrors("mirror-a.test", "mirror-b.test"));
	stg.stream_count = 2;
	HandClock hand; // a pause never ends
	const std::string on_a = " from mirror-a.test/zenthra/Zenthra 9 Beta/";
	const std::string on_b = " from mirror-b.test/zenthra/Zenthra 9 Beta/";
	ASSERT_EQ(read_listing("DIR All/\n"
	                       "FILE 0 0 90017 1 1 " + md5_of("big") + " big.bin\n"
	                       "FILE 0 0 90017 1 1 " + md5_of("bravo") + " only-b.txt\n"),
	          3);
	make_dirs();
	ASSERT_EQ(choose_files(), 1);
	reset_streams();
	// One failure of the big file on the first mirror already: the next one
	// there pauses it.
	download_pacer.failed("All/big.bin" + on_a, "an earlier reply", g_pacer_now);
	open_log();
	stg.server_index = 0;

	// Stream 0 fetches the big file from the first mirror; stream 1 gets 404s
	// there until the second mirror is drawn and sends its file.
	auto big_in_flight = [] {
		down_class* d = http.down_slots[2];
		return d && d->received > 0 && sim_info[1].versions.back().have_it && stg.server_index == 1;
	};
	ASSERT_EQ(run(big_in_flight), 0);
	ASSERT_TRUE(big_in_flight());
	ASSERT_EQ(truncate(big.c_str(), 0), 0);
	auto big_failed = [&] {
		return download_pacer.failures("All/big.bin" + on_a) > 1 || download_pacer.failures("All/big.bin" + on_b) > 0;
	};
	ASSERT_EQ(run(big_failed), 0);
	ASSERT_TRUE(big_failed());

	const struct {
		std::string item;
		int failures;
		bool paused;
	} charged[] = {
	    {"All/big.bin" + on_a, 2, true},
	    {"All/big.bin" + on_b, 0, false},
	    {"All/only-b.txt" + on_b, 0, false},
	};
	for (const auto& c : charged) {
		EXPECT_EQ(download_pacer.failures(c.item), c.failures) << c.item;
		EXPECT_EQ(download_pacer.wait_left(c.item, g_pacer_now) > 0, c.paused) << c.item;
	}
	const std::string log = log_text();
	const struct {
		std::string text;
		int count;
	} logged[] = {
	    {"Retry: All/big.bin" + on_a + " failed: the reply ended after ", 1},
	    {"Retry: All/only-b.txt" + on_a + " failed: the server answers #404 Not Found\n", 1},
	    {"   server     =mirror-a.test\n   file       =/zenthra/Zenthra 9 Beta/All/big.bin.zip\n", 1},
	    {"mirror-b.test", 0},
	};
	for (const auto& l : logged)
		EXPECT_EQ(count_in(log, l.text), l.count) << l.text << "\n" << log;
}

// The last words of the alert that ends an install on a file no mirror sends
// usable: a proxy in the way may keep an old copy, whatever is asked of it.
TEST_F(StreamTest, TheGiveUpAlertNamesTheProxyThatMayHoldAnOldCopy)
{
	const struct {
		const char* what;
		const char* proxy_host;
		int proxy_port;
		const char* excluded; // host ending that goes direct
		const char* words;
	} cases[] = {
	    {"no proxy", "", 0, "", "Tried 10 times from mirror1.test. Please try again later or pick another server."},
	    {"through the proxy", "cache.example", 3128, "",
	     "Tried 10 times from mirror1.test. The proxy cache.example (port 3128) may hold an old copy of it. Please "
	     "try again later or pick another server."},
	    {"the mirror goes direct", "cache.example", 3128, ".test",
	     "Tried 10 times from mirror1.test. Please try again later or pick another server."},
	    {"a proxy name too long for the box", "proxy-with-a-very-long-name.cache.example", 3128, "",
	     "Tried 10 times from mirror1.test. The proxy proxy-with-a-very-long-name.ca... (port 3128) may hold an old "
	     "copy of it. Please try again later or pick another server."},
	};
	const int tries[max_servers] = {10};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		http.proxy_host = c.proxy_host;
		http.proxy_port_int = c.proxy_port;
		gProxyExclude.clear();
		if (*c.excluded)
			gProxyExclude.push_back(c.excluded);
		EXPECT_EQ(unusable_file_advice(tries, "mirror1.test"), c.words);
	}
	gProxyExclude.clear();
}

// How often each mirror sent a file unusable, as the give-up alert says it:
// the mirrors most tried first, each by its host, by host and folder where
// two share a host, three by name and the rest together.
TEST_F(StreamTest, TheGiveUpAlertCountsTheTriesOfEachMirror)
{
	install_name = "Zenthra 9 Beta";
	const std::string w50(50, 'w');
	const struct {
		const char* what;
		std::vector<std::string> hosts, folders; // of mirrors 0, 1, ...
		std::vector<int> tries;
		std::string words;
	} cases[] = {
	    {"one mirror", {"a.example"}, {"/"}, {3}, "Tried 3 times from a.example."},
	    {"two hosts sharing '/'", {"a.example", "b.example"}, {"/", "/"}, {4, 6},
	     "Tried 6 times from b.example, 4 times from a.example."},
	    {"equal counts in list order, one try", {"a.example", "b.example", "c.example"}, {"/", "/", "/"}, {1, 0, 1},
	     "Tried 1 time from a.example, 1 time from c.example."},
	    {"one host, two folders", {"m.example", "m.example", "n.example"}, {"/a/", "/b/", "/a/"}, {5, 3, 2},
	     "Tried 5 times from m.example/a/, 3 times from m.example/b/, 2 times from n.example."},
	    {"one host, the other folder never tried", {"m.example", "m.example"}, {"/a/", "/b/"}, {0, 10},
	     "Tried 10 times from m.example."},
	    {"five mirrors", {"a.example", "b.example", "c.example", "d.example", "e.example"}, {"/", "/", "/", "/", "/"},
	     {1, 2, 3, 1, 3}, "Tried 3 times from c.example, 3 times from e.example, 2 times from b.example, 2 times "
	                      "from 2 other mirrors."},
	    {"four mirrors", {"a.example", "b.example", "c.example", "d.example"}, {"/", "/", "/", "/"}, {4, 3, 2, 1},
	     "Tried 4 times from a.example, 3 times from b.example, 2 times from c.example, 1 time from 1 other "
	     "mirror."},
	    {"a long host name", {w50 + ".example"}, {"/"}, {10}, "Tried 10 times from " + std::string(30, 'w') + "...."},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		int tries[max_servers] = {};
		for (size_t m = 0; m < c.hosts.size(); ++m) {
			server_name[m] = c.hosts[m];
			server_path[m] = c.folders[m] + install_name + "/";
			tries[m] = c.tries[m];
		}
		EXPECT_EQ(tries_by_mirror(tries), c.words);
	}
}

// The give-up alert at its longest (ten mirrors tried, long host names, a
// long proxy name, the longest reason) fits its window without a row cut,
// and the system box's bound.
TEST_F(StreamTest, TheLongestGiveUpAlertFitsItsBox)
{
	install_name = "Zenthra 9 Beta";
	int tries[max_servers];
	for (int m = 0; m < max_servers; ++m) {
		server_name[m] = std::string(60, (char)('a' + m)) + ".example";
		server_path[m] = "/" + std::string(80, 'p') + "/" + install_name + "/";
		tries[m] = 99;
	}
	http.proxy_host = std::string(100, 'x') + ".example";
	http.proxy_port_int = 65535;
	std::string lines[4] = {"The mirrors keep sending a file that the installer cannot use.",
	                        "File: " + server_name[9] + server_path[9] + "All/f.txt.zip",
	                        "Last reply: the archive does not hold the released copy of the file",
	                        unusable_file_advice(tries, server_name[9])};
	http.proxy_host.clear();
	http.proxy_port_int = 0;
	EXPECT_LE(lines[2].size() + 1 + lines[3].size(), 499u) << lines[3];
	const float width = 0.9f * 420; // the alert window's text
	std::vector<alert_row> rows = VIDARU_alert_rows(lines, t_alert, "", width);
	ASSERT_FALSE(rows.empty());
	for (const alert_row& r : rows) {
		if (r.y > 85) { // above the advice, which names cut host names
			EXPECT_EQ(r.text.find("..."), std::string::npos) << r.text;
		}
	}
	const std::string end = "pick another server.";
	const std::string& last = rows.back().text;
	EXPECT_TRUE(last.size() >= end.size() && last.compare(last.size() - end.size(), end.size(), end) == 0)
	    << lines[3] << "\nlast row: " << last;
}

// Two mirrors on one path ('/') keep sending a damaged archive: the alert
// names the host of the last reply with the path, and the tries of each
// mirror as that mirror's own log counts them.
TEST_F(MirrorInstall, TheGiveUpAlertNamesTheHostAndTheTriesOfEachMirror)
{
	for (const std::string& root : {mirror1, mirror2}) {
		run_sh("mkdir -p " + sh_quote(root + "zenthra/Zenthra 9 Beta/All"));
		write_file(root + "zenthra/Zenthra 9 Beta/All/b.txt.zip", "not a zip archive");
	}
	ASSERT_NO_FATAL_FAILURE(serve_mirrors("mirror-a.test", "mirror-b.test"));
	stg.stream_count = 1;
	unreadable_tries = 6;
	srand(3);
	ASSERT_EQ(read_listing("DIR All/\nFILE 0 0 90017 1 1 " + md5_of("bravo") + " b.txt\n"), 3);
	make_dirs();
	ASSERT_EQ(choose_files(), 1);
	reset_streams();
	ASSERT_EQ(run([] { return false; }), 1);
	EXPECT_EQ(stg.install_error, 1);
	ASSERT_EQ(alerts.alerts.size(), 1u);
	const captured_alert& a = alerts.alerts[0];

	std::vector<std::string> asked; // the host of each request, in order
	ng.access_lines_until([&](const std::vector<std::string>& lines) {
		asked.clear();
		for (const std::string& l : lines)
			if (l.find("/All/b.txt.zip") != std::string::npos)
				asked.push_back(l.substr(0, l.find(' ')));
		return asked.size() >= 6;
	});
	ASSERT_EQ(asked.size(), 6u);
	int from_a = (int)std::count(asked.begin(), asked.end(), "mirror-a.test");
	int from_b = 6 - from_a;
	ASSERT_GT(from_a, 0);
	ASSERT_GT(from_b, 0);
	EXPECT_EQ(a.s2, "File: " + asked.back() + "/zenthra/Zenthra 9 Beta/All/b.txt.zip");
	auto times = [](int n) { return std::to_string(n) + (n == 1 ? " time" : " times"); };
	std::string tried = from_a >= from_b
	                        ? "Tried " + times(from_a) + " from mirror-a.test, " + times(from_b) + " from mirror-b.test."
	                        : "Tried " + times(from_b) + " from mirror-b.test, " + times(from_a) + " from mirror-a.test.";
	EXPECT_EQ(a.s4.rfind(tried + " The proxy 127.0.0.1 ", 0), 0u) << a.s4;
}

// A file that failed on one mirror and then arrives from another ends its
// series there: the count of its repeats on the first is logged at once.
TEST_F(MirrorInstall, AFileFromAnotherMirrorEndsTheFirstMirrorsSeries)
{
	publish(mirror2, "All/x.txt", "xray");
	ASSERT_NO_FATAL_FAILURE(serve_mirrors("mirror-a.test", "mirror-b.test"));
	stg.stream_count = 1;
	HandClock hand;
	const std::string on_a = "All/x.txt from mirror-a.test/zenthra/Zenthra 9 Beta/";
	ASSERT_EQ(read_listing("DIR All/\nFILE 0 0 90017 1 1 " + md5_of("xray") + " x.txt\n"), 3);
	make_dirs();
	ASSERT_EQ(choose_files(), 1);
	reset_streams();
	open_log();
	// An earlier 404 there: the next is a repeat, and pauses the first mirror.
	download_pacer.failed(on_a, "the server answers #404 Not Found", g_pacer_now);
	stg.server_index = 0;
	ASSERT_EQ(run([] { return false; }), 1);
	EXPECT_EQ(read_file_text(dest + "x.txt"), "xray");
	EXPECT_EQ(download_pacer.failures(on_a), 0);
	EXPECT_EQ(count_in(log_text(), "Retry: " + on_a + " failed 1 more time for the same reason: the server answers "
	                                "#404 Not Found\n"),
	          1)
	    << log_text();
}
