// The installer screen frame by frame: the real APP_update against a private
// nginx (the web host and the mirrors reached through the proxy setting, one
// host name each), drawing recorded instead of shown, the folder chooser and
// the browser replaced by stubs first on PATH.
#include "Installer-f/release_fixture.h"

#include "Files/io_utils.h"
#include "GenC/hl_above.h"
#include "GenC/hl_mnw.h"
#include "Installer-f/ins_screen.h"
#include "Installer-f/ins_windows.h"
#include "OOPS_cpp/colr.h"
#include "OOPS_cpp/http.h"
#include "OOPS_cpp/oglp.h"
#include "OOPS_cpp/xtim.h"
#include "TEX/TEX_bind.h"
#include "hl_types.h"
#include "platform/fs.h"
#include "support/gl_recorder.h"
#include "support/nginx_server.h"
#include "support/placeholder_atlases.h"
#include "support/read_only_mount.h"
#include "support/scoped_env.h"
#include "support/server_process.h"
#include "support/wait.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <regex>
#include <thread>

// main.cpp's frame hook: whether the main window must be drawn this frame.
int ins_frame_wanted();

namespace {

const char* const k_release = "Zenthra 9 Beta";

const std::string k_list_head = "A\n820 version\nSERVERS\n\nBETA Zenthra 9 Beta\n";

std::string mirror_item(const std::string& host, const std::string& label)
{
	return "SERVER " + host + "\n/\n" + label + "\n";
}

// A web host on 127.0.0.1 that the test steps by hand between frames: the
// n-th request gets the n-th body (the last one again after them) as an
// HTTP/1.0 reply without a length, which only the close ends.
struct ClosingHost {
	int port = 0;
	int listener = testsrv::listen_loopback(SOCK_NONBLOCK, &port);
	std::vector<std::string> bodies;
	std::vector<std::string> asked; // the request line of each answered request
	int conn = -1;
	std::string head; // of the request coming in

	explicit ClosingHost(std::vector<std::string> b) : bodies(std::move(b)) {}
	~ClosingHost()
	{
		if (conn >= 0)
			close(conn);
		if (listener >= 0)
			close(listener);
	}
	// Answers a request whose head is in, then closes; false when none is.
	bool pump()
	{
		if (conn < 0 && (conn = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK)) < 0)
			return false;
		char buf[4096];
		ssize_t n;
		while ((n = recv(conn, buf, sizeof buf, 0)) > 0)
			head.append(buf, (size_t)n);
		if (head.find("\r\n\r\n") == std::string::npos)
			return false;
		std::string reply = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" +
		                    bodies[std::min(asked.size(), bodies.size() - 1)];
		EXPECT_EQ(send(conn, reply.data(), reply.size(), MSG_NOSIGNAL), (ssize_t)reply.size());
		close(conn);
		conn = -1;
		asked.push_back(head.substr(0, head.find("\r\n")));
		head.clear();
		return true;
	}
};

// Click points of the main screen (units, origin bottom left).
struct point {
	float x, y;
};
const point k_destination = {73, 89}, k_dest_box = {285, 89}, k_install = {491, 89}, k_buy = {758, 89},
            k_exit = {985, 89};
point mirror_radio(int i) { return {142, 578.0f - 20 * i}; }

// The words the screen draws, while a test records them.
std::vector<std::string>* g_drawn = nullptr;
void record_text(const std::string& text)
{
	if (g_drawn) g_drawn->push_back(text);
}

struct ScreenTest : ReleaseTest {
	NginxServer ng;
	gl_recorder rec;
	std::vector<std::string> drawn; // the words of the last frame
	std::string www, m1, m2, bin;
	std::optional<ScopedEnv> path;  // the stand-ins first, while the test runs

	void SetUp() override
	{
		ReleaseTest::SetUp();
		www = tmp.path() + "www/";
		m1 = tmp.path() + "m1/";
		m2 = tmp.path() + "m2/";
		release = m1 + k_release + "/";
		for (const std::string& d : {www, m1, m2})
			run_sh("mkdir -p " + sh_quote(d));
		ng.add_site("www.test", www);
		ng.add_site("m1.test", m1);
		ng.add_site("m2.test", m2);

		bin = tmp.path() + "bin/";
		tmp.mkdirs("bin");
		// The chooser answers with the folder in zenity.answer, or cancels.
		write_file(bin + "zenity", "#!/bin/sh\necho \"$@\" >> " + sh_quote(tmp.path() + "zenity.calls") +
		                               "\n[ -f " + sh_quote(tmp.path() + "zenity.answer") + " ] || exit 1\ncat " +
		                               sh_quote(tmp.path() + "zenity.answer") + "\n");
		write_file(bin + "xdg-open", "#!/bin/sh\necho \"$1\" >> " + sh_quote(tmp.path() + "opened.urls") + "\n");
		run_sh("chmod +x " + sh_quote(bin) + "*");
		path.emplace("PATH", (bin + ":" + (getenv("PATH") ? getenv("PATH") : "")).c_str());

		// The program's start values, as main sets them: the screen starts
		// afresh, with this test's temporary folder.
		reset_engine_globals();
		ins_web_host = "www.test";
		set_up_screen();
		g_drawn = &drawn;
		OGL_string_hook = record_text;
	}
	void TearDown() override
	{
		OGL_string_hook = nullptr;
		g_drawn = nullptr;
		path.reset();
		http.net_drop_all();
		http.proxy_host.clear();
		http.proxy_port_int = 0;
		for (int i = 0; i < max_servers; ++i)
			server_name[i] = server_path[i] = server_desc[i] = "";
		ReleaseTest::TearDown();
	}

	// The framework's screens as at start-up, a 1024 x 768 main window, no
	// mouse, and the atlases and backdrop as small placeholders so that
	// binding them raises nothing.
	void set_up_screen()
	{
		VIDARU_reset_screens();
		mnw.wind_px_dx = 1024, mnw.wind_px_dy = 768;
		mnw.wind_off_x = mnw.wind_off_y = 0;
		mnw.wind_dx = 1024, mnw.wind_dy = 768;
		mnw.crnt_wind = 0;
		mnw.modal = 0;
		mnw.menu_open = -1;
		mnw.mouse_down = mnw.mouse_held = 0;
		mnw.mouse_x = mnw.mouse_y = -1000;
		ren.global_alpha = 1.0f;
		colr.lites[0] = colr.lites[1] = colr.lites[2] = 1.0f;
		load_placeholder_atlases();
		for (int ref : {390, 391}) // the backdrop pictures
			load_placeholder_texture(ref);
		TEX_reset_bind();
	}

	void start_servers()
	{
		ASSERT_TRUE(ng.start()) << ng.error_log();
		http.proxy_host = "127.0.0.1";
		http.proxy_port_int = ng.port();
	}
	// Whole at once: a list caught half written could read as a newer format.
	void serve_list(const std::string& text) { write_file_whole(www + "serverlist.txt", text); }
	// The release on m1: two small files under All/.
	void serve_release()
	{
		build_release({{0, "All/Resources/a.txt", {"alpha"}}, {0, "All/Output/b.txt", {"bravo"}}});
	}

	void frame()
	{
		rec.clear();
		drawn.clear();
		APP_update();
		mnw.mouse_down = mnw.mouse_held = 0;
		mnw.mouse_x = mnw.mouse_y = -1000;
	}
	void click(point p)
	{
		mnw.mouse_x = p.x, mnw.mouse_y = p.y;
		mnw.mouse_down = mnw.mouse_held = 1;
		frame();
	}
	// Frames until done() holds; false after a minute (a generous bound for a
	// loaded machine: the wait ends as soon as done() holds).
	bool frames_until(const std::function<bool()>& done)
	{
		auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		while (!done()) {
			if (std::chrono::steady_clock::now() > end)
				return false;
			frame();
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		return true;
	}
	void frames(int n)
	{
		for (int i = 0; i < n; ++i) {
			frame();
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
	}
	// The words of one more frame.
	std::vector<std::string> words()
	{
		frame();
		return drawn;
	}
	bool shows(const std::string& text) { return count_of(text) > 0; }
	int count_of(const std::string& text)
	{
		std::vector<std::string> w = words();
		return (int)std::count(w.begin(), w.end(), text);
	}
	// Whether the last frame drew words starting with start.
	bool drew_starting(const std::string& start) const
	{
		return std::any_of(drawn.begin(), drawn.end(), [&](const std::string& t) { return t.rfind(start, 0) == 0; });
	}
	// The status line last drawn is, whole, lead and reason followed by when
	// the next attempt comes.
	bool status_says(const std::string& lead, const std::string& reason) const
	{
		std::string quoted;
		for (char c : lead + reason) {
			if (std::string("^$\\.*+?()[]{}|").find(c) != std::string::npos)
				quoted += '\\';
			quoted += c;
		}
		return std::regex_match(ins_main.status_shown,
		                        std::regex(quoted + ": trying again (now|in [0-9]+ seconds?) \\(attempt [0-9]+\\)\\."));
	}
	// To idle with the listing read and compared: the usual road.
	void to_idle()
	{
		start_servers();
		serve_list(k_list_head + mirror_item("m1.test", "First") + "ENDOFLIST\n");
		serve_release();
		ASSERT_TRUE(frames_until([] { return stg.dir_state == 3; })) << stg.dir_state;
	}
	int requests_for(const std::string& what) const { return count_in(ng.access_log(), what); }
	// nginx logs a request only after its reply has gone out: the screen can
	// have used the reply before the line is there.
	int requests_logged(const std::string& what, int at_least) const
	{
		ng.access_lines_until([&](const std::vector<std::string>&) { return requests_for(what) >= at_least; });
		return requests_for(what);
	}
	std::string file(const std::string& name) const { return read_file_text(tmp.path() + name); }
	// The browser stub runs beside the program: wait for its line.
	std::string opened_urls() const
	{
		wait_until([&] { return !file("opened.urls").empty(); }, std::chrono::seconds(60), std::chrono::milliseconds(10));
		return file("opened.urls");
	}
	void chooser_answers(const std::string& folder) { write_file(tmp.path() + "zenity.answer", folder + "\n"); }
	void chooser_cancels() { unlink((tmp.path() + "zenity.answer").c_str()); }
};

} // namespace

// ------------------------------------------------------------------ server list

TEST_F(ScreenTest, LooksForServersUntilTheListArrivesThenFetchesTheListing)
{
	start_servers(); // no serverlist.txt yet: 404 every time
	ASSERT_TRUE(frames_until([&] { return requests_for("/serverlist.txt") >= 3; }));
	EXPECT_EQ(stg.num_servers, -1);
	EXPECT_EQ(install_name, no_install_name);

	serve_list(k_list_head + mirror_item("m1.test", "First") + "ENDOFLIST\n");
	serve_release();
	ASSERT_TRUE(frames_until([] { return stg.num_servers != -1; }));
	EXPECT_EQ(stg.num_servers, 1);
	EXPECT_EQ(install_name, k_release);
	ASSERT_TRUE(frames_until([] { return stg.dir_state == 3; }));
	EXPECT_EQ(stg.install_state, 0);
	EXPECT_GT(panels_of(k_scanning), 0);
	EXPECT_GT(stg.down_kb_req, 0);
	EXPECT_EQ(sim_info.size(), 2u);
	// The archive is gone once unpacked; the listing stays for later reads.
	EXPECT_FALSE(entry_exists(temp + "directory.txt.zip"));
	EXPECT_TRUE(entry_exists(temp + "directory.txt"));
	EXPECT_EQ(requests_logged("GET http://m1.test/Zenthra%209%20Beta/directory.txt.zip", 1), 1) << ng.access_log();
}

TEST_F(ScreenTest, ListsThatEndTheRoadEarly)
{
	struct {
		const char* name;
		std::string list;
		int num_servers, app_done;
	} cases[] = {
	    {"no mirror", k_list_head + "FINAL Zenthra 9\nENDOFLIST\n", 0, 0},
	    {"newer format", "A\n821 version\nSERVERS\n" + mirror_item("m1.test", "First"), -1, 1},
	};
	start_servers();
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		stg.num_servers = -1;
		stg.install_state = 0;
		app_done = 0;
		alerts.alerts.clear();
		http.net_drop_all();
		serve_list(c.list);
		ASSERT_TRUE(frames_until([&] { return stg.num_servers != -1 || app_done; }));
		if (!app_done) // the program's loop ends with the frame that set it
			frames(20);
		EXPECT_EQ(stg.num_servers, c.num_servers);
		EXPECT_EQ(app_done, c.app_done);
		EXPECT_EQ(stg.dir_state, 0);
		EXPECT_EQ(requests_for("directory.txt.zip"), 0); // no mirror is ever asked
	}
	// The newer format: the notice names the list, the download page opens.
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s2, "In other words, you need to get a new installer!");
	EXPECT_EQ(alerts.alerts[0].s4, temp + "serverlist.txt");
	EXPECT_EQ(alerts.alerts[0].type, t_alert);
	EXPECT_EQ(stg.install_state, 2);
	EXPECT_EQ(opened_urls(), "http://www.test/demo.html\n");
	app_done = 0;
}

// The lead of the status line while the web host answers with no usable
// server list, and while it can not be reached.
const std::string k_no_usable_list = "No usable server list came from the web host, and I keep trying... ";
const std::string k_unreached = "I can not reach the servers right now, and I keep trying... ";

// A page where the server list should be (a captive portal, a web host's
// error page) is no server list, and an empty file is one cut short: neither
// is a newer format. The fetch failed, the status line says the web host sent
// no usable list and why, and it is tried again, with no alert and no
// browser; a sound list served later is used.
TEST_F(ScreenTest, AWebPageForTheServerListIsFetchedAgainUntilASoundListComes)
{
	const struct {
		const char* what;
		std::string body;
		const char* reason;
	} cases[] = {
	    {"a portal's page", "<!DOCTYPE html>\n<html><body>Sign in to use this network</body></html>\n",
	     ins_not_a_server_list},
	    {"an empty file", "", ins_server_list_cut},
	};
	start_servers();
	serve_release();
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		ins_start_values(); // looking for servers afresh
		http.net_drop_all();
		set_up_screen();
		serve_list(c.body);
		int before = requests_for("/serverlist.txt");
		ASSERT_TRUE(frames_until([&] { return requests_for("/serverlist.txt") >= before + 2 || app_done; }));
		frame();
		EXPECT_EQ(app_done, 0);
		EXPECT_EQ(stg.num_servers, -1);
		EXPECT_TRUE(alerts.alerts.empty());
		EXPECT_EQ(file("opened.urls"), "");
		EXPECT_EQ(fetch_retry_text(ins_list_item).rfind(c.reason + std::string(": trying again in "), 0), 0u)
		    << fetch_retry_text(ins_list_item);
		EXPECT_TRUE(drew_starting(k_no_usable_list + c.reason));
		EXPECT_TRUE(status_says(k_no_usable_list, c.reason)) << ins_main.status_shown;

		serve_list(k_list_head + mirror_item("m1.test", "First") + "ENDOFLIST\n");
		ASSERT_TRUE(frames_until([] { return stg.num_servers != -1 || app_done; }));
		EXPECT_EQ(stg.num_servers, 1);
		EXPECT_EQ(install_name, k_release);
		EXPECT_EQ(app_done, 0);
		EXPECT_EQ(fetch_retry_text(ins_list_item), "");
	}
	app_done = 0;
}

// A reply without a length ends at the close, so a web host that dies
// mid-list sends a list that HTTP cannot tell from a whole one. Cut before
// its end mark (or before its first letter: no byte at all, or part of a
// byte order mark), it is a failed fetch: nothing of it is taken, the status
// line says the web host sent no usable list and why, and it is fetched
// again at the growing pace until it comes whole.
TEST_F(ScreenTest, AServerListCutByTheCloseIsFetchedAgainUntilItComesWhole)
{
	const std::string whole =
	    "I\n820 version\nSERVERS\nBETA Zenthra 9.00 Beta\n" + mirror_item("m1.test", "First") + "ENDOFLIST\n";
	const struct {
		const char* what;
		std::string cut;
	} cases[] = {
	    {"cut in an item", "I\n820 version\nSERVERS\nBETA Zenthra 9.00 Be"},
	    {"closed before any byte", ""},
	    {"closed after one byte of a BOM", "\xEF"},
	    {"closed after two bytes of a BOM", "\xEF\xBB"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		ins_start_values(); // looking for servers afresh
		http.net_drop_all();
		set_up_screen();
		for (int i = 0; i < max_servers; ++i)
			server_name[i] = server_path[i] = server_desc[i] = "";
		ClosingHost host({c.cut, c.cut, whole});
		ASSERT_GE(host.listener, 0);
		http.proxy_host = "127.0.0.1";
		http.proxy_port_int = host.port;
		auto tried_twice = [] { return fetch_retry_text(ins_list_item).find("(attempt 3)") != std::string::npos; };
		ASSERT_TRUE(frames_until([&] {
			host.pump();
			return stg.num_servers != -1 || tried_twice();
		}));
		EXPECT_EQ(stg.num_servers, -1);
		EXPECT_EQ(install_name, no_install_name);
		EXPECT_EQ(server_name[0], "");
		frame();
		EXPECT_TRUE(drew_starting(k_no_usable_list + ins_server_list_cut)) << fetch_retry_text(ins_list_item);
		EXPECT_TRUE(status_says(k_no_usable_list, ins_server_list_cut)) << ins_main.status_shown;
		EXPECT_TRUE(alerts.alerts.empty());
		EXPECT_EQ(app_done, 0);

		ASSERT_TRUE(frames_until([&] {
			host.pump();
			return stg.num_servers != -1;
		}));
		ASSERT_GE(host.asked.size(), 3u);
		for (size_t i = 0; i < 3; ++i)
			EXPECT_EQ(host.asked[i], "GET http://www.test/serverlist.txt HTTP/1.1") << i;
		EXPECT_EQ(stg.num_servers, 1);
		EXPECT_EQ(install_name, "Zenthra 9.00 Beta");
		EXPECT_EQ(server_path[0], "/Zenthra 9.00 Beta/");
		EXPECT_EQ(fetch_retry_text(ins_list_item), "");
	}
}

// The proxy set in the preferences refuses: the status line says so, and
// the message box tells where to look instead of speaking of a download,
// with a destination or without one yet.
TEST_F(ScreenTest, AServerListThatReachesNobodyNamesTheCauseAndWhereToLook)
{
	int closed = testsrv::free_port(); // nothing listens there
	http.proxy_host = "127.0.0.1";
	http.proxy_port_int = closed;
	ASSERT_TRUE(frames_until([] { return fetch_unreached(ins_list_item); }));
	for (bool with_dest : {true, false}) {
		SCOPED_TRACE(with_dest ? "with a destination" : "without a destination");
		if (!with_dest)
			dest_dir_path.clear();
		frame();
		const std::string refused = "the proxy 127.0.0.1 (port " + std::to_string(closed) + ") refuses the connection";
		EXPECT_TRUE(drew_starting(k_unreached + refused));
		EXPECT_TRUE(status_says(k_unreached, refused)) << ins_main.status_shown;
		EXPECT_TRUE(drew_starting("I can not reach the server to find out what the latest version of Zenthra is."));
		EXPECT_TRUE(drew_starting("Please check that this computer is connected to the internet, and the proxy setting"));
		EXPECT_FALSE(drew_starting("This may take a moment as I download"));
	}
}

// Only the last attempt at the server list tells what the screen says of it:
// a 404 after a cut list or after a refused connection is neither a list
// that was not usable nor a host that reached nobody, and a new start
// forgets both.
TEST_F(ScreenTest, TheLastAttemptAtTheServerListAloneSaysWhatFailed)
{
	enum { cut_list, refused };
	enum { a_404, a_new_start };
	const struct {
		const char* what;
		int first, then;
	} cases[] = {
	    {"a 404 after a cut list", cut_list, a_404},
	    {"a 404 after a refused connection", refused, a_404},
	    {"a new start after a cut list", cut_list, a_new_start},
	    {"a new start after a refused connection", refused, a_new_start},
	};
	start_servers(); // nginx has no server list: a 404
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		ins_start_values(); // looking for servers afresh
		http.net_drop_all();
		set_up_screen();
		ClosingHost host({"I\n820 version\nSERVERS\n"});
		ASSERT_GE(host.listener, 0);
		http.proxy_port_int = c.first == cut_list ? host.port : testsrv::free_port();
		ASSERT_TRUE(frames_until([&] {
			host.pump();
			return fetch_unusable(ins_list_item) || fetch_unreached(ins_list_item);
		}));
		ASSERT_EQ(fetch_unusable(ins_list_item), c.first == cut_list);
		ASSERT_EQ(fetch_unreached(ins_list_item), c.first == refused);
		if (c.then == a_new_start) {
			ins_start_values();
		} else {
			http.proxy_port_int = ng.port();
			ASSERT_TRUE(frames_until([] { return fetch_retry_text(ins_list_item).find("#404") != std::string::npos; }));
			frame();
			EXPECT_TRUE(status_says(k_unreached, "the server answers #404 Not Found")) << ins_main.status_shown;
			EXPECT_TRUE(drew_starting("I am figuring out what the latest version of Zenthra is right now..."));
		}
		EXPECT_FALSE(fetch_unusable(ins_list_item));
		EXPECT_FALSE(fetch_unreached(ins_list_item));
	}
}

// ------------------------------------------------------------------ listing

TEST_F(ScreenTest, AFailedListingDownloadDrawsAnotherMirror)
{
	auto answered = [&](const std::string& host, const char* status) {
		int n = 0;
		for (const std::string& l : ng.access_lines())
			n += l.find(host + "/Zenthra%209%20Beta/directory.txt.zip") != std::string::npos &&
			     l.find(std::string("\" ") + status + " ") != std::string::npos;
		return n;
	};
	start_servers();
	serve_list(k_list_head + mirror_item("m1.test", "Broken") + mirror_item("m2.test", "Good") + "ENDOFLIST\n");
	// No mirror has the release yet: every fetch fails and draws again,
	// until the first mirror has failed at least once.
	ASSERT_TRUE(frames_until([&] { return answered("m1.test", "404") >= 1; })) << ng.access_log();
	EXPECT_EQ(stg.dir_state, 0);
	// Now the second one has it.
	release = m2 + k_release + "/";
	serve_release();
	ASSERT_TRUE(frames_until([] { return stg.dir_state == 3; }));
	EXPECT_EQ(stg.server_index, 1);
	// The 200 reply was used before nginx wrote its line: wait for the line.
	ng.access_lines_until([&](const std::vector<std::string>&) { return answered("m2.test", "200") >= 1; });
	EXPECT_EQ(answered("m1.test", "200"), 0);
	EXPECT_EQ(answered("m2.test", "200"), 1) << ng.access_log();
}

TEST_F(ScreenTest, AnArchiveThatDoesNotUnpackIsReportedAndFetchedAgain)
{
	start_servers();
	run_sh("mkdir -p " + sh_quote(m1 + k_release));
	write_file(m1 + k_release + "/directory.txt.zip", "this is not a zip archive");
	serve_list(k_list_head + mirror_item("m1.test", "First") + "ENDOFLIST\n");
	ASSERT_TRUE(frames_until([&] { return !alerts.alerts.empty(); }));
	const captured_alert& a = alerts.alerts[0];
	EXPECT_EQ(a.s1, "DIR-scan: The installer cannot extract a file.");
	EXPECT_EQ(a.s2.rfind("Error: ", 0), 0u) << a.s2;
	EXPECT_GT(a.s2.size(), 7u);
	EXPECT_EQ(a.s3, "Compressed File/" + temp + "directory.txt.zip");
	EXPECT_EQ(a.s4, "Destination Path/" + temp);
	EXPECT_EQ(a.type, t_alert);
	EXPECT_EQ(a.file, "Installer-f/main");
	EXPECT_EQ(a.line, 197);
	EXPECT_EQ(stg.dir_state, 0);
	EXPECT_FALSE(entry_exists(temp + "directory.txt.zip"));
	ASSERT_TRUE(frames_until([&] { return requests_for("directory.txt.zip") >= 2; }));
	EXPECT_EQ(stg.dir_state, 0);
}

// A listing archive that is a web page served with 200 is refused with one
// alert; it is fetched again after growing pauses, alerting no more, so the
// screen stays usable and EXIT ends the run.
TEST_F(ScreenTest, AWebPageForAListingIsAlertedOnceAndEXITStillWorks)
{
	start_servers();
	open_log();
	run_sh("mkdir -p " + sh_quote(m1 + k_release));
	write_file(m1 + k_release + "/directory.txt.zip", "<!DOCTYPE html><html><body>Welcome!</body></html>\n");
	serve_list(k_list_head + mirror_item("m1.test", "First") + "ENDOFLIST\n");
	ASSERT_TRUE(frames_until([&] { return requests_for("directory.txt.zip") >= 3; }));
	EXPECT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(count_in(log_text(), "Retry: directory.txt.zip from m1.test/Zenthra 9 Beta/ failed: the mirror sent a "
	                               "damaged release listing\n"),
	          1)
	    << log_text();
	click(k_exit);
	EXPECT_EQ(app_done, 1);
	app_done = 0;
}

// A damaged listing is alerted once per mirror, not once per try; the tries
// are counted on the status line in words, without a temporary path, and
// EXIT ends the run while it retries.
TEST_F(ScreenTest, ADamagedListingIsAlertedOncePerMirrorAndCountedInWords)
{
	auto tried = [&](const std::string& host) {
		return requests_for(host + "/Zenthra%209%20Beta/directory.txt.zip");
	};
	start_servers();
	for (const std::string& m : {m1, m2}) {
		run_sh("mkdir -p " + sh_quote(m + k_release));
		write_file(m + k_release + "/directory.txt.zip", "<!DOCTYPE html><html><body>Welcome!</body></html>\n");
	}
	serve_list(k_list_head + mirror_item("m1.test", "First") + mirror_item("m2.test", "Second") + "ENDOFLIST\n");
	// nginx logs a try once its reply is out, maybe before the screen read it:
	// the second mirror's alert may come a frame after its line.
	ASSERT_TRUE(frames_until([&] {
		return tried("m1.test") >= 1 && tried("m2.test") >= 1 && requests_for("directory.txt.zip") >= 4 &&
		       alerts.alerts.size() >= 2;
	})) << ng.access_log();
	ASSERT_EQ(alerts.alerts.size(), 2u);
	for (const captured_alert& a : alerts.alerts)
		EXPECT_EQ(a.s1, "DIR-scan: The installer cannot extract a file.");
	// The status line's words: on the listing from the mirror the next try asks.
	std::string words = fetch_retry_text(fetch_item_from(ins_listing_item, server_in_use()));
	EXPECT_EQ(words.rfind("the mirror sent a damaged release listing; trying again", 0), 0u) << words;
	EXPECT_NE(words.find("(attempt "), std::string::npos) << words;
	EXPECT_EQ(words.find(temp), std::string::npos) << words;
	EXPECT_EQ(stg.dir_state, 0);
	click(k_exit);
	EXPECT_EQ(app_done, 1);
	app_done = 0;
}

// An empty listing, or a web page in its place, inside a sound archive or as
// the archive itself, is damaged, not a newer format: no download page, no
// "get a new installer"; it is alerted, and fetched again. So is a sound
// archive without the listing (a listing left from an earlier run does not
// stand in for it), one whose listing is a link, and one that would unpack
// to more than any listing needs: nothing of it is written.
TEST_F(ScreenTest, AnEmptyListingIsDamagedNotANewerFormat)
{
	start_servers();
	run_sh("mkdir -p " + sh_quote(m1 + k_release));
	serve_list(k_list_head + mirror_item("m1.test", "First") + "ENDOFLIST\n");
	const char* const over_bound = "import sys, zipfile\n"
	                               "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
	                               "    z.writestr('directory.txt', 'I\\n900 version\\nINSTALLER\\n\\n')\n"
	                               "    with z.open('zeros', 'w') as f:\n"
	                               "        for _ in range(257): f.write(bytes(1 << 20))\n";
	const char* const link_as_listing = "import sys, zipfile\n"
	                                    "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
	                                    "    z.writestr('real.txt', 'I\\n900 version\\nINSTALLER\\n\\n')\n"
	                                    "    link = zipfile.ZipInfo('directory.txt')\n"
	                                    "    link.create_system = 3\n"
	                                    "    link.external_attr = 0o120755 << 16\n"
	                                    "    z.writestr(link, 'real.txt')\n";
	enum how { packed, raw, python };
	const struct {
		const char* what;
		how made;
		const char* packed_as; // packed: the one file's name
		const char* content;   // packed: its text; raw: the archive; python: a script writing argv[1]
		const char* alert;
	} cases[] = {
	    {"an empty listing", packed, "directory.txt", "", "DIR-scan: The mirror sent a damaged release listing."},
	    {"a web page as the listing", packed, "directory.txt", "<html><body>Not here</body></html>\n",
	     "DIR-scan: The mirror sent a damaged release listing."},
	    {"an empty archive", raw, nullptr, "", "DIR-scan: The installer cannot extract a file."},
	    {"an archive with only a readme", packed, "readme.txt", "Read me\n",
	     "DIR-scan: The mirror sent a damaged release listing."},
	    {"an archive unpacking to more than 256 MiB", python, nullptr, over_bound,
	     "DIR-scan: The installer cannot extract a file."},
	    // Moved out of its archive's folder, a link would lead elsewhere.
	    {"a link as the listing", python, nullptr, link_as_listing,
	     "DIR-scan: The mirror sent a damaged release listing."},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		ins_start_values();
		http.net_drop_all();
		alerts.alerts.clear();
		write_file(temp + "directory.txt", "I\n900 version\nINSTALLER\n\n"); // an earlier run's
		std::string zip = m1 + k_release + "/directory.txt.zip";
		unlink(zip.c_str());
		if (c.made == packed) {
			ASSERT_EQ(rename(archive_of(c.packed_as, c.content).c_str(), zip.c_str()), 0);
		} else if (c.made == raw) {
			write_file(zip, c.content);
		} else {
			write_file(tmp.path() + "make.py", c.content);
			ASSERT_EQ(run_sh("python3 " + sh_quote(tmp.path() + "make.py") + " " + sh_quote(zip)), 0);
		}
		int before = requests_for("directory.txt.zip");
		ASSERT_TRUE(frames_until([&] { return requests_for("directory.txt.zip") >= before + 2; }));
		EXPECT_EQ(app_done, 0);
		EXPECT_EQ(stg.dir_state, 0);
		ASSERT_EQ(alerts.alerts.size(), 1u);
		EXPECT_EQ(alerts.alerts[0].s1, c.alert);
		EXPECT_EQ(fetch_retry_text(fetch_item_from(ins_listing_item, 0)).rfind("the mirror sent a damaged release listing; ", 0),
		          0u);
		EXPECT_FALSE(entry_exists(temp + "zeros"));
	}
	EXPECT_EQ(file("opened.urls"), "");
	app_done = 0;
}

// A mirror whose listing archive is damaged, holds no listing, or a web page
// is alerted once; the run goes on and takes the listing of the other mirror.
TEST_F(ScreenTest, ADamagedListingOnOneMirrorGoesOnWithTheOther)
{
	const struct {
		const char* what;
		const char* packed_as; // the one file in m1's archive, or nullptr: a web page as the archive
		const char* alert;
	} cases[] = {
	    {"only a readme", "readme.txt", "DIR-scan: The mirror sent a damaged release listing."},
	    {"a web page", nullptr, "DIR-scan: The installer cannot extract a file."},
	};
	start_servers();
	serve_list(k_list_head + mirror_item("m1.test", "Half built") + mirror_item("m2.test", "Good") + "ENDOFLIST\n");
	run_sh("mkdir -p " + sh_quote(m1 + k_release));
	std::string zip = m1 + k_release + "/directory.txt.zip";
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		ins_start_values();
		http.net_drop_all();
		alerts.alerts.clear();
		unlink(zip.c_str());
		if (c.packed_as) {
			ASSERT_EQ(rename(archive_of(c.packed_as, "Read me\n").c_str(), zip.c_str()), 0);
		} else {
			write_file(zip, "<!DOCTYPE html><html><body>Welcome!</body></html>\n");
		}
		// The second mirror has the release only once the first was tried.
		run_sh("rm -rf " + sh_quote(m2 + k_release));
		ASSERT_TRUE(frames_until([&] { return !alerts.alerts.empty(); }));
		release = m2 + k_release + "/";
		serve_release();
		ASSERT_TRUE(frames_until([] { return stg.dir_state == 3; }));
		EXPECT_EQ(app_done, 0);
		EXPECT_EQ(stg.server_index, 1);
		ASSERT_EQ(alerts.alerts.size(), 1u);
		EXPECT_EQ(alerts.alerts[0].s1, c.alert);
	}
	app_done = 0;
}

// Nothing a listing archive holds stays where a later listing or download
// goes: an archive of folders named as the listing and the downloads, or of
// a file of another name, is refused and leaves nothing in the temporary
// folder, and the sound listing fetched next is read and installed. Nor does
// a folder standing where the archive is saved block the fetch.
TEST_F(ScreenTest, NothingOfARefusedListingArchiveStaysInTheTemporaryFolder)
{
	const char* const folders_as_names = "import sys, zipfile\n"
	                                     "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
	                                     "    for d in ('directory.txt/', '0.zip/', '1.zip/', 'directory.txt.zip/'):\n"
	                                     "        z.writestr(d, '')\n"
	                                     "    z.writestr('0.zip/inside.txt', 'kept?')\n";
	const char* const file_not_listing = "import sys, zipfile\n"
	                                     "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
	                                     "    z.writestr('real.txt', 'I\\n900 version\\nINSTALLER\\n\\n')\n";
	const struct {
		const char* what;
		const char* first_archive; // a script writing argv[1], served first; or nullptr
		const char* left_in_temp;  // planted in the temporary folder before the fetch
		const char* temp_after_refusal;
	} cases[] = {
	    {"folders named as the listing and the downloads", folders_as_names, nullptr, "./serverlist.txt\n"},
	    {"a file of another name, no listing", file_not_listing, nullptr, "./serverlist.txt\n"},
	    {"a folder where the archive is saved", nullptr, "directory.txt.zip/x", nullptr},
	    {"the unpacking folder a killed run left", nullptr, "listing-1/directory.txt", nullptr},
	};
	start_servers();
	serve_list(k_list_head + mirror_item("m1.test", "First") + "ENDOFLIST\n");
	std::string zip = m1 + k_release + "/directory.txt.zip";
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		ins_start_values();
		http.net_drop_all();
		alerts.alerts.clear();
		run_sh("rm -rf " + sh_quote(m1 + k_release) + " " + sh_quote(dest) + " && mkdir -p " +
		       sh_quote(m1 + k_release) + " " + sh_quote(dest));
		if (c.left_in_temp)
			tmp.write(std::string("temp/") + c.left_in_temp, "left");
		if (c.first_archive) {
			write_file(tmp.path() + "make.py", c.first_archive);
			ASSERT_EQ(run_sh("python3 " + sh_quote(tmp.path() + "make.py") + " " + sh_quote(zip)), 0);
			ASSERT_TRUE(frames_until([&] { return !alerts.alerts.empty(); }));
			EXPECT_EQ(alerts.alerts[0].s1, "DIR-scan: The mirror sent a damaged release listing.");
			EXPECT_EQ(tree_of(temp), c.temp_after_refusal);
		}
		serve_release();
		// A refusal now is one alert more: no need to wait for what will not come.
		const size_t refused = alerts.alerts.size();
		ASSERT_TRUE(frames_until([&] { return stg.dir_state == 3 || alerts.alerts.size() > refused; }))
		    << tree_of(temp) << ng.access_log();
		ASSERT_EQ(stg.dir_state, 3) << alerts.alerts.back().s2;
		EXPECT_EQ(read_file_text(temp + "directory.txt").rfind("I\n900 version\nINSTALLER\n", 0), 0u);
		// What INSTALL does after the terms were accepted.
		reset_streams();
		make_dirs();
		ASSERT_EQ(choose_files(), 1);
		stg.install_state = 1;
		ASSERT_TRUE(frames_until([] { return stg.install_state != 1; }));
		EXPECT_EQ(stg.install_error, 0);
		EXPECT_EQ(read_file_text(dest + "Resources/a.txt"), "alpha");
		EXPECT_EQ(read_file_text(dest + "Output/b.txt"), "bravo");
		EXPECT_EQ(alerts.alerts.size(), c.first_archive ? 1u : 0u);
	}
	app_done = 0;
}

TEST_F(ScreenTest, AListingOfANewerFormatEndsTheProgram)
{
	start_servers();
	run_sh("mkdir -p " + sh_quote(master) + " " + sh_quote(m1 + k_release));
	write_file(master + "directory.txt", "I\n950 version\nINSTALLER\n\n");
	ASSERT_EQ(file_to_zip(master + "directory.txt", m1 + k_release + "/directory.txt.zip"), 0);
	serve_list(k_list_head + mirror_item("m1.test", "First") + "ENDOFLIST\n");
	ASSERT_TRUE(frames_until([] { return app_done != 0; }));
	EXPECT_EQ(stg.dir_state, 2);
	EXPECT_EQ(stg.install_state, 2);
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s4, temp + "directory.txt");
	EXPECT_EQ(opened_urls(), "http://www.test/demo.html\n");
	app_done = 0;
}

// ------------------------------------------------------------------ idle screen

TEST_F(ScreenTest, MirrorRadioButtonsChooseTheMirrorInUse)
{
	start_servers();
	serve_list(k_list_head + mirror_item("m1.test", "First") + mirror_item("m2.test", "Second") +
	           mirror_item("m2.test", "Third") + "ENDOFLIST\n");
	ASSERT_TRUE(frames_until([] { return stg.num_servers == 3; }));
	for (int i : {2, 0, 1}) {
		click(mirror_radio(i));
		EXPECT_EQ(stg.server_index, i);
	}
}

TEST_F(ScreenTest, DestinationChoiceByStateOfTheScreen)
{
	// Where the screen is, whether the chooser comes, and what the states become.
	struct {
		const char* name;
		int install_state, install_error;
		point where;
		bool chooser_answers;
		int asked, dir_state, install_state_after, install_error_after;
		bool dest_changes;
	} cases[] = {
	    {"idle, DESTINATION", 0, 0, k_destination, true, 1, 3, 0, 0, true},
	    {"idle, the box", 0, 0, k_dest_box, true, 1, 3, 0, 0, true},
	    {"finished with an error", 2, 1, k_dest_box, true, 1, 3, 0, 0, true},
	    {"chooser cancelled", 2, 1, k_destination, false, 1, 3, 2, 1, false},
	    {"above the box", 0, 0, {285, 101}, true, 0, 3, 0, 0, false},
	};
	to_idle();
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		std::string before = dest_dir_path;
		std::string chosen = tmp.path() + "other " + c.name;
		run_sh("mkdir -p " + sh_quote(chosen));
		if (c.chooser_answers)
			chooser_answers(chosen);
		else
			chooser_cancels();
		unlink((tmp.path() + "zenity.calls").c_str());
		stg.install_state = c.install_state;
		stg.install_error = c.install_error;
		size_t panels_before = panels.size();
		click(c.where);
		EXPECT_EQ(count_in(file("zenity.calls"), "--directory"), c.asked);
		EXPECT_EQ(stg.dir_state, c.dir_state);
		EXPECT_EQ(stg.install_state, c.install_state_after);
		EXPECT_EQ(stg.install_error, c.install_error_after);
		EXPECT_EQ(dest_dir_path, c.dest_changes ? chosen + "/Zenthra/" : before);
		// A new destination is compared again in the same frame.
		EXPECT_EQ(panels.size() > panels_before, c.dest_changes);
	}
}

TEST_F(ScreenTest, ANewDestinationWhileTheListingIsFetchedKeepsFetching)
{
	start_servers(); // no list: the screen keeps looking for servers
	frames(5);
	chooser_answers(tmp.path());
	click(k_destination);
	EXPECT_EQ(dest_dir_path, tmp.path() + "Zenthra/");
	EXPECT_EQ(stg.dir_state, 0);
	EXPECT_EQ(stg.num_servers, -1);
	EXPECT_EQ(panels.size(), 0u);
}

// A run that starts with no destination (its default could not serve): the
// listing waits, unread, and the screen asks for a folder; once one is
// chosen the listing is read and compared with it.
TEST_F(ScreenTest, WithoutADestinationTheListingWaitsUntilOneIsChosen)
{
	dest_dir_path.clear();
	start_servers();
	// Until the listing is in, the message box speaks of the net check.
	frame();
	EXPECT_TRUE(std::count(drawn.begin(), drawn.end(), "I am figuring out what the latest version of Zenthra is right now...") +
	                std::count(drawn.begin(), drawn.end(),
	                           "I can not reach the server to find out what the latest version of Zenthra is.") ==
	            1);
	EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "There is no folder to install Zenthra to yet."), 0);
	serve_list(k_list_head + mirror_item("m1.test", "First") + "ENDOFLIST\n");
	serve_release();
	ASSERT_TRUE(frames_until([] { return stg.dir_state != 0; }));
	frames(3);
	EXPECT_EQ(stg.dir_state, 1);
	EXPECT_EQ(panels_of(k_scanning), 0);
	EXPECT_EQ(ins_main.status_shown, "I have downloaded the directory of files I need, and will read it once you "
	                                 "choose a destination with the DESTINATION button below.");
	EXPECT_TRUE(shows("Please choose one with the DESTINATION button below."));
	EXPECT_EQ(ins_frame_wanted(), 0) << "nothing new to draw while it waits";
	click(k_install);
	EXPECT_EQ(stg.install_state, 0);

	const std::string chosen = tmp.path() + "chosen";
	tmp.mkdirs("chosen");
	chooser_answers(chosen);
	click(k_destination);
	EXPECT_EQ(dest_dir_path, chosen + "/Zenthra/");
	EXPECT_EQ(stg.dir_state, 3);
	EXPECT_GT(panels_of(k_scanning), 0);
}

TEST_F(ScreenTest, InstallDoesNothingUntilTheListingIsReadOrWithoutRoom)
{
	start_servers();
	frames(3);
	click(k_install); // listing not read yet
	EXPECT_FALSE(entry_exists(dest + "Resources"));
	EXPECT_EQ(stg.install_state, 0);

	// A release far larger than the disk: two files of 2 TB.
	listed_sizes = " 3 2000000000 ";
	serve_release();
	serve_list(k_list_head + mirror_item("m1.test", "First") + "ENDOFLIST\n");
	ASSERT_TRUE(frames_until([] { return stg.dir_state == 3; }));
	frame(); // the free-space verdict
	click(k_install);
	EXPECT_FALSE(entry_exists(dest + "Resources"));
	EXPECT_EQ(stg.install_state, 0);
}

// A status line with a word too long to wrap (a long site name): that line
// is cut in its middle to the status box (752 units); the others are drawn
// as they wrap.
TEST_F(ScreenTest, AStatusLineTooLongForItsBoxIsCutInTheMiddle)
{
	const std::string site_before = ins_site_name;
	ins_site_name = "www." + std::string(200, 'z') + ".example";
	stg.num_servers = 1;
	server_name[0] = "m1.test";
	server_path[0] = "/";
	stg.dir_state = 2; // no release found: the line names the site
	std::vector<std::string> w = words();
	ins_site_name = site_before;

	const std::vector<std::string> expected_lines = {
	    "I can not find a version of Zenthra on the net! Grab a new installer from ",
	    // 371 units of its start, "..." (6), 375 of its end: 752
	    "www." + std::string(57, 'z') + "..." + std::string(54, 'z') + ".example, ",
	    "or check net service!",
	};
	for (const std::string& line : expected_lines) {
		EXPECT_EQ(std::count(w.begin(), w.end(), line), 1) << line;
		EXPECT_LE(OGL_text_width(line), 752) << line;
	}
}

TEST_F(ScreenTest, BuyOnlineOpensTheStoreInEveryState)
{
	start_servers(); // looking for servers: the button acts already
	click(k_buy);
	EXPECT_EQ(opened_urls(), "http://" + ins_store_host + "/cart.php?m=product_list&c=3\n");
	EXPECT_EQ(app_done, 0);
	EXPECT_EQ(stg.install_state, 0);
}

TEST_F(ScreenTest, ExitResetsTheStreamsAndEndsTheRun)
{
	to_idle();
	next.next_file = 2;
	next.stream_on[2] = 1;
	next.kb_installed = 5;
	click(k_exit);
	EXPECT_EQ(app_done, 1);
	EXPECT_EQ(stg.install_state, 2);
	EXPECT_EQ(next.next_file, 0);
	EXPECT_EQ(next.stream_on[2], 0);
	EXPECT_EQ(next.kb_installed, 0);
	app_done = 0;
}

// ------------------------------------------------------------------ installing

TEST_F(ScreenTest, InstallingRunsTheEngineEachFrameUntilFinished)
{
	to_idle();
	// What INSTALL does after the terms were accepted.
	reset_streams();
	make_dirs();
	ASSERT_EQ(choose_files(), 1);
	stg.install_state = 1;

	// While installing the destination cannot change.
	chooser_answers(tmp.path());
	click(k_dest_box);
	EXPECT_EQ(file("zenity.calls"), "");
	EXPECT_EQ(dest_dir_path, dest);

	ASSERT_TRUE(frames_until([] { return stg.install_state != 1; }));
	EXPECT_EQ(stg.install_state, 2);
	EXPECT_EQ(stg.install_error, 0);
	EXPECT_EQ(next.install_done, 1);
	EXPECT_EQ(read_file_text(dest + "Resources/a.txt"), "alpha");
	EXPECT_EQ(read_file_text(dest + "Output/b.txt"), "bravo");
	// The end of the install resets the streams.
	int on[4] = {1, 1, 0, 0};
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(next.stream_on[i], on[i]) << i;

	// A new destination after the install: idle again through a fresh comparison.
	std::string other = tmp.path() + "second";
	run_sh("mkdir -p " + sh_quote(other));
	chooser_answers(other);
	click(k_destination);
	EXPECT_EQ(dest_dir_path, other + "/Zenthra/");
	EXPECT_EQ(stg.install_state, 0);
	EXPECT_EQ(stg.dir_state, 3);
	EXPECT_GT(stg.disk_kb_req, 0); // everything is needed there
	EXPECT_EQ(next.install_done, 1); // the status line keeps saying COMPLETE
}

namespace {

// A loopback proxy that answers a request only when the test says so, so
// that the screen is drawn between one download's failure and the next.
struct HeldReplies {
	struct held {
		int fd;
		std::string request;
	};
	int port = 0;
	int listener = testsrv::listen_loopback(SOCK_NONBLOCK, &port);
	std::vector<held> conns;

	~HeldReplies()
	{
		for (const held& h : conns)
			close(h.fd);
		if (listener >= 0)
			close(listener);
	}
	std::vector<std::string> answered; // the requests answered, in order

	// When a whole request for path has come, sends it the reply and closes
	// its connection.
	bool answer(const std::string& path, const std::string& reply) { return answer_from("", path, reply); }
	// The same for a request naming host ("" any).
	bool answer_from(const std::string& host, const std::string& path, const std::string& reply)
	{
		int i = find(host, path);
		if (i < 0)
			return false;
		EXPECT_EQ(send(conns[(size_t)i].fd, reply.data(), reply.size(), MSG_NOSIGNAL), (ssize_t)reply.size());
		close(conns[(size_t)i].fd);
		answered.push_back(conns[(size_t)i].request);
		conns.erase(conns.begin() + i);
		return true;
	}
	// Whether a whole request for path on host waits for its reply.
	bool holds(const std::string& host, const std::string& path) { return find(host, path) >= 0; }
	// Whether any request so far, answered or held, named host.
	bool asked_of(const std::string& host)
	{
		find("", "");
		const std::string mark = "http://" + host + "/";
		for (const std::string& r : answered)
			if (r.find(mark) != std::string::npos)
				return true;
		for (const held& h : conns)
			if (h.request.find(mark) != std::string::npos)
				return true;
		return false;
	}

private:
	int find(const std::string& host, const std::string& path)
	{
		for (int fd; (fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;)
			conns.push_back({fd, ""});
		char buf[4096];
		for (held& h : conns)
			for (ssize_t n; (n = recv(h.fd, buf, sizeof buf, MSG_DONTWAIT)) > 0;)
				h.request.append(buf, (size_t)n);
		const std::string target = (host.empty() ? "" : "http://" + host) + HTTP_escape_path(path) + " HTTP/1.1\r\n";
		for (size_t i = 0; i < conns.size(); ++i) {
			const std::string& r = conns[i].request;
			if (!path.empty() && r.find(target) != std::string::npos && r.find("\r\n\r\n") != std::string::npos)
				return (int)i;
		}
		return -1;
	}
};

std::string http_reply(const std::string& status, const std::string& body)
{
	return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The pacers' clock stands still while one is set: a pause never ends.
struct StillPacerClock {
	StillPacerClock() { retry_pacer::clock_hook = [] { return 1000.0; }; }
	~StillPacerClock() { retry_pacer::clock_hook = nullptr; }
};

} // namespace

// One file missing on the mirror, another damaged there, each on its own
// stream: after each failure the alert names the file that failed, with
// that file's reason, whichever file the streams stepped last.
TEST_F(ScreenTest, TheDownloadAlertNamesTheFileThatFailedWithItsOwnReason)
{
	to_idle();
	HeldReplies mirror;
	ASSERT_NE(mirror.port, 0);
	http.proxy_port_int = mirror.port;
	StillPacerClock still;
	const std::string a = "/Zenthra 9 Beta/All/Resources/a.txt.zip", b = "/Zenthra 9 Beta/All/Output/b.txt.zip";
	const std::string missing = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
	const std::string damaged =
	    "HTTP/1.1 200 OK\r\nContent-Length: 17\r\nConnection: close\r\n\r\nnot a zip archive";
	const std::string damage = "The archive is damaged (We were unable to open a zip file. It may be missing or damaged)";
	const struct {
		const std::string& file; // whose request is answered
		const std::string& reply;
		std::string why; // the alert's second line then
	} steps[] = {
	    {a, missing, "The server answers #404 Not Found: trying again now (attempt 2)."},
	    {b, damaged, damage + ": trying again now (attempt 2)."},
	    {a, missing, "The server answers #404 Not Found: trying again in 1 second (attempt 3)."},
	    {b, damaged, damage + ": trying again in 1 second (attempt 3)."},
	};
	reset_streams();
	make_dirs();
	ASSERT_EQ(choose_files(), 1);
	stg.install_state = 1;
	for (const auto& st : steps) {
		SCOPED_TRACE(st.why);
		ASSERT_TRUE(frames_until([&] { return mirror.answer(st.file, st.reply); }));
		auto why_at = [&] { return std::find(drawn.begin(), drawn.end(), st.why); };
		ASSERT_TRUE(frames_until([&] { return why_at() != drawn.end(); }));
		ASSERT_NE(why_at(), drawn.begin());
		EXPECT_EQ(*(why_at() - 1), "I can NOT download the file '" + st.file + "'!");
	}
	EXPECT_EQ(stg.install_state, 1);
	EXPECT_TRUE(alerts.alerts.empty());
}

TEST_F(ScreenTest, TheGlobeTurnsOnlyWhileInstalling)
{
	// Frame n of the icon grid: (n mod 8) x 64, (n div 8) x 64 + 66 in the atlas.
	auto globe_drawn = [&](int n) {
		std::vector<double> corner = {(n % 8) * 64 / 1024.0, ((n / 8) * 64 + 66) / 1024.0};
		for (const gl_call& c : rec.named("glTexCoord2f"))
			if (std::abs(c.args[0] - corner[0]) < 1e-6 && std::abs(c.args[1] - corner[1]) < 1e-6)
				return true;
		return false;
	};
	to_idle();
	frame();
	EXPECT_TRUE(globe_drawn(21));
	reset_streams();
	make_dirs();
	ASSERT_EQ(choose_files(), 1);
	stg.install_state = 1;
	xtim.act_ot10 = 1;
	frame(); // the globe steps before the engine's slice
	EXPECT_TRUE(globe_drawn(22));
	EXPECT_FALSE(globe_drawn(21));
	xtim.act_ot10 = 0;
	ASSERT_TRUE(frames_until([] { return stg.install_state == 2; }));
	frame();
	EXPECT_TRUE(globe_drawn(21));
}

// ------------------------------------------------------------------ a second start

namespace {

// A port of 127.0.0.1 that takes connections and never answers: a frame
// drawn while the server list is asked of it is drawn before any reply.
struct SilentPort {
	int port = 0;
	int fd = testsrv::listen_loopback(0, &port);
	~SilentPort()
	{
		if (fd >= 0)
			close(fd);
	}
};

} // namespace

// The program's start values reset what the screen keeps between frames: a
// second start in the same process draws the first frame a fresh one draws,
// and takes the temporary folder it is given now.
TEST_F(ScreenTest, ASecondStartIsLikeAFreshOne)
{
	SilentPort silent;
	ASSERT_NE(silent.port, 0);
	start_servers();
	// What the first frame draws and where (the renderer's own caches aside).
	auto first_frame = [&] {
		http.proxy_port_int = silent.port;
		frame();
		http.net_drop_all();
		http.proxy_port_int = ng.port();
		std::vector<gl_call> v;
		for (const gl_call& c : rec.calls)
			if (c.name == "glVertex2f" || c.name == "glTexCoord2f")
				v.push_back(c);
		return v;
	};
	const std::vector<gl_call> fresh = first_frame();
	serve_list(k_list_head + mirror_item("m1.test", "First") + "ENDOFLIST\n");
	serve_release();
	ASSERT_TRUE(frames_until([] { return stg.dir_state == 3; }));
	reset_streams();
	make_dirs();
	ASSERT_EQ(choose_files(), 1);
	stg.install_state = 1;
	ASSERT_TRUE(frames_until([] { return stg.install_state == 2; }));

	// Start again with another temporary folder; the first one and the
	// installed copy are gone.
	run_sh("rm -rf " + sh_quote(temp) + " " + sh_quote(dest));
	temp = tmp.path() + "second temp/";
	tmp.mkdirs("second temp");
	temp_path = temp;
	ins_start_values();
	next = next_struct{};
	http.net_drop_all();
	set_up_screen();
	EXPECT_EQ(first_frame(), fresh);
	ASSERT_TRUE(frames_until([] { return stg.dir_state == 3; }));
	EXPECT_TRUE(alerts.alerts.empty());
	EXPECT_TRUE(entry_exists(temp + "directory.txt"));
	EXPECT_GT(stg.disk_kb_req, 0);
}

// ------------------------------------------------------------------ a destination that cannot be written

namespace {

// Paths that end up in the destination: a write fault hits only them.
std::string g_fault_root;
bool in_fault_root(const char* path) { return std::string(path).compare(0, g_fault_root.size(), g_fault_root) == 0; }
// The destination's disk went read-only after the scan: a folder there answers "exists" or EROFS.
int mkdir_read_only(const char* path, mode_t mode)
{
	if (!in_fault_root(path)) return zfs_system.mkdir(path, mode);
	struct stat st;
	errno = zfs_system.stat(path, &st) == 0 ? EEXIST : EROFS;
	return -1;
}
// The destination's disk fills up: no new file there.
int open_no_space_in_dest(const char* path, int flags, mode_t mode)
{
	if ((flags & O_CREAT) && in_fault_root(path)) {
		errno = ENOSPC;
		return -1;
	}
	return zfs_system.open(path, flags, mode);
}

// The right to write in the destination is gone (its owner changed it).
int access_refused(const char*, int)
{
	errno = EACCES;
	return -1;
}

// The destination's free space as the test sets it, to the byte.
double g_free_bytes = 0;
int statvfs_faked(const char* path, struct statvfs* st)
{
	if (zfs_system.statvfs(path, st) != 0) return -1;
	st->f_frsize = 1;
	st->f_bavail = (fsblkcnt_t)g_free_bytes;
	return 0;
}

const char* const k_not_completed = "The installation was not completed because an error occurred.";
const char* const k_read_only_line = "I can not write to the selected directory: The destination file system is read-only.";

// The screen with the terms already accepted, so that INSTALL goes straight on.
struct WriteTest : ScreenTest {
	void SetUp() override
	{
		ScreenTest::SetUp();
		ins_wind.eula_agreed = 1;
	}
	void TearDown() override
	{
		zfs = zfs_system;
		g_fault_root.clear();
		ins_wind.eula_agreed = 0;
		ScreenTest::TearDown();
	}
};

} // namespace

// A read-only file system, for real (a private mount in a child): chosen as
// the destination, the screen says at once that it cannot be written and
// INSTALL does nothing; a writable folder chosen next is fine again.
TEST_F(WriteTest, AReadOnlyDestinationIsFoundWhenChosenAndInstallStaysOff)
{
	to_idle();
	tmp.mkdirs("ro");
	int status = run_on_read_only_mount(tmp.path(), tmp.path() + "ro", {"old"}, [&] {
		EXPECT_TRUE(shows("You may install at will."));
		chooser_answers(tmp.path() + "ro/old");
		click(k_destination);
		ASSERT_EQ(dest_dir_path, tmp.path() + "ro/old/Zenthra/");
		ASSERT_TRUE(frames_until([] { return stg.dir_state == 3; }));
		EXPECT_TRUE(shows(k_read_only_line));
		EXPECT_FALSE(shows("You may install at will."));

		click(k_install);
		frames(3);
		EXPECT_EQ(stg.install_state, 0);
		EXPECT_TRUE(alerts.alerts.empty());
		EXPECT_FALSE(entry_exists(dest_dir_path));

		chooser_answers(tmp.path());
		click(k_destination);
		ASSERT_TRUE(frames_until([] { return stg.dir_state == 3; }));
		EXPECT_FALSE(shows(k_read_only_line));
		EXPECT_TRUE(shows("You may install at will."));
	}, tmp.path() + "child.txt");
	if (status == k_no_read_only_mount) GTEST_SKIP() << file("child.txt");
	EXPECT_EQ(status, 0) << file("child.txt");
}

// The right to write is lost while the screen idles: once the destination
// is read again, the frame hook asks for a frame, and that frame says why.
TEST_F(WriteTest, ALostRightToWriteIsDrawnWithoutInput)
{
	to_idle();
	frame();
	EXPECT_EQ(ins_frame_wanted(), 0); // nothing new
	zfs.access = access_refused;
	xtim.act_time += 10; // past the destination's next reading
	EXPECT_EQ(ins_frame_wanted(), 1);
	EXPECT_TRUE(shows("I can not write to the selected directory: " + error_str(EACCES) + "."));
}

// Free space that comes and goes while the screen idles, read anew without
// input: the frame hook asks for a frame, also when only the verdict changes
// (the free space shown stays "0.0 Meg"), and in that frame the message and
// INSTALL give the same verdict: a click starts the install only with room.
TEST_F(WriteTest, AChangeOfFreeSpaceIsDrawnAndActedOnInTheFrameThatShowsIt)
{
	to_idle();
	const double need = stg.disk_kb_req * 1000.0;
	ASSERT_GT(need, 1000);
	const char* const no_room = "You don't have enough disk space to install this!";
	const char* const room = "You may install at will.";
	const struct {
		double free_bytes;
		bool click;
		const char* line;
		int install_state;
	} cases[] = {
	    {need - 1000, true, no_room, 0},
	    {need + 1000, false, room, 0},
	    {need, true, no_room, 0},       // exactly the need is not enough
	    {need * 1.01, false, room, 0},  // kilobytes of 1000 bytes: 1% above it (of 1024, 1.4% below)
	    {need - 1000, true, no_room, 0},
	    {need * 1000, true, nullptr, 1}, // the message tells of the install then
	};
	zfs.statvfs = statvfs_faked;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.free_bytes);
		g_free_bytes = c.free_bytes;
		xtim.act_time += 10; // past the destination's next reading
		EXPECT_EQ(ins_frame_wanted(), 1);
		if (c.click)
			click(k_install);
		else
			frame();
		if (c.line) {
			EXPECT_EQ(std::count(drawn.begin(), drawn.end(), c.line), 1);
		}
		EXPECT_EQ(stg.install_state, c.install_state);
	}
}

// The disk turns read-only between the scan and INSTALL: the first folder
// that cannot be made is one alert, and the install ends there, not completed.
TEST_F(WriteTest, AFolderThatCannotBeMadeStopsTheInstallWithOneAlert)
{
	to_idle();
	g_fault_root = dest;
	zfs.mkdir = mkdir_read_only;
	click(k_install);
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s2, "Error: " + error_str(EROFS));
	EXPECT_EQ(stg.install_state, 2);
	EXPECT_EQ(stg.install_error, 1);
	EXPECT_TRUE(shows(k_not_completed));
	frames(3);
	EXPECT_EQ(alerts.alerts.size(), 1u);
}

// The disk fills up while files are unpacked: one alert says why, the
// install stops and the screen says that it did not complete.
TEST_F(WriteTest, AWriteThatFailsDuringTheInstallStopsItWithOneAlert)
{
	start_servers();
	serve_list(k_list_head + mirror_item("m1.test", "First") + "ENDOFLIST\n");
	build_release({{0, "All/Resources/a.txt", {"alpha"}}, {0, "All/Resources/b.txt", {"bravo"}},
	               {0, "All/Resources/c.txt", {"charlie"}}, {0, "All/Output/d.txt", {"delta"}},
	               {0, "All/Output/e.txt", {"echo"}}, {0, "All/Output/f.txt", {"foxtrot"}}});
	ASSERT_TRUE(frames_until([] { return stg.dir_state == 3; }));
	frame();
	g_fault_root = dest;
	zfs.open = open_no_space_in_dest;
	click(k_install); // the install starts, and may end within this frame's slice
	ASSERT_TRUE(frames_until([] { return stg.install_state != 1; }));
	EXPECT_EQ(stg.install_state, 2);
	EXPECT_EQ(stg.install_error, 1);
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_NE(alerts.alerts[0].s2.find("No space left on device"), std::string::npos) << alerts.alerts[0].s2;
	EXPECT_TRUE(shows(k_not_completed));
	EXPECT_FALSE(shows("INSTALLATION COMPLETE!"));
	frames(3);
	EXPECT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(next.install_done, 0);
}

namespace {

// The screen coordinates of each GL_QUADS batch of the last frame, in order.
std::vector<std::vector<std::vector<double>>> quad_batches(const gl_recorder& rec)
{
	std::vector<std::vector<std::vector<double>>> out;
	bool in = false;
	for (const gl_call& c : rec.calls) {
		if (c.name == "glBegin")
			out.emplace_back(), in = true;
		else if (c.name == "glEnd")
			in = false;
		else if (in && c.name == "glVertex2f")
			out.back().push_back(c.args);
	}
	return out;
}

// Left and right edge of a batch.
std::pair<double, double> span(const std::vector<std::vector<double>>& batch)
{
	double lo = 1e9, hi = -1e9;
	for (const std::vector<double>& v : batch)
		lo = std::min(lo, v[0]), hi = std::max(hi, v[0]);
	return {lo, hi};
}

} // namespace

// The bar at the screen's foot: the track from 132 to 1016, and while installing the part done
// from 132 on (half done: centre 354, width 444, so up to 576).
TEST_F(ScreenTest, ProgressBarSpansItsShareOfTheTrack)
{
	stg.num_servers = 1, stg.dir_state = 3;
	struct {
		int install_state;
		float ratio;
		double filled_right; // 0: no filled part
	} cases[] = {{1, 0.5f, 576}, {1, 0.25f, 352}, {1, 0.02f, 0},
	             {0, 0.0f, 0}}; // not installing: the idle screen sets 0 before it draws
	for (const auto& c : cases) {
		SCOPED_TRACE(std::to_string(c.install_state) + " " + std::to_string(c.ratio));
		stg.install_state = c.install_state;
		ins_main.totl_inst_rat = c.ratio;
		ins_main.work_done = true; // this frame's work ran already: the ratio stays as set
		frame();
		std::vector<std::vector<std::vector<double>>> b = quad_batches(rec);
		ASSERT_GE(b.size(), 2u);
		const auto track = c.filled_right ? span(b[b.size() - 2]) : span(b.back());
		EXPECT_EQ(track, std::make_pair(132.0, 1016.0));
		if (c.filled_right) {
			EXPECT_EQ(span(b.back()), std::make_pair(132.0, c.filled_right));
		}
	}
	stg.install_state = 0;
}

// While the listing is wanted and no transfer for it exists yet, the status line counts 0%.
TEST_F(ScreenTest, ListingPercentIsZeroWithoutATransfer)
{
	stg.num_servers = 1, stg.dir_state = 0, stg.install_state = 0;
	ASSERT_EQ(http.down_slots[1], nullptr);
	ins_main.work_done = true; // no fetch starts in this frame
	frame();
	EXPECT_TRUE(drew_starting("I am checking the net for the latest version of Zenthra right now, and I am 0% done "
	                          "checking."))
	    << (drawn.empty() ? "" : drawn.back());
}

// ------------------------------------------------------------------ the listing's mirror

namespace {

// Two mirrors through a proxy that answers when the test says: the server
// list, then the first listing request, whichever mirror was drawn for it
// (a below, b the other).
struct ListingMirrorTest : ScreenTest {
	HeldReplies proxy;
	const std::string listing = std::string("/") + k_release + "/directory.txt.zip";
	const char* host[2] = {"m1.test", "m2.test"};
	int a = -1, b = -1;
	std::string status_after_click; // the status line the click's frame drew

	void SetUp() override
	{
		ScreenTest::SetUp();
		ASSERT_NE(proxy.port, 0);
		http.proxy_host = "127.0.0.1";
		http.proxy_port_int = proxy.port;
		open_log();
		const std::string list =
		    k_list_head + mirror_item(host[0], "First") + mirror_item(host[1], "Second") + "ENDOFLIST\n";
		ASSERT_TRUE(frames_until([&] { return proxy.answer_from("www.test", "/serverlist.txt", http_reply("200 OK", list)); }));
		ASSERT_TRUE(frames_until([&] { return proxy.holds(host[0], listing) || proxy.holds(host[1], listing); }));
		a = proxy.holds(host[0], listing) ? 0 : 1;
		b = 1 - a;
		ASSERT_EQ(stg.server_index, a);
	}
	// a's listing transfer is held while the user clicks b's button; then a
	// answers with reply, and the frames go on until that reply is dealt with.
	void answer_after_the_click(const std::string& reply, const std::function<bool()>& dealt_with)
	{
		click(mirror_radio(b));
		ASSERT_EQ(stg.server_index, b);
		status_after_click = ins_main.status_shown;
		ASSERT_TRUE(frames_until([&] {
			proxy.answer_from(host[a], listing, reply);
			return dealt_with();
		}));
	}
	std::string retry_line_of(int m) const
	{
		return std::string("Retry: directory.txt.zip from ") + host[m] + "/" + k_release + "/ failed";
	}
};

} // namespace

// Mirror a answers its listing late with a 404, after the user chose b: the
// failure is a's (its HTTP Error block, its Retry line and its pause), b is
// not asked before that, and the next listing comes from b. Its arrival ends
// a's series: the count of a's repeated 404 is logged then.
TEST_F(ListingMirrorTest, TheListingIsChargedToTheMirrorItsTransferStartedOn)
{
	const std::string not_found = http_reply("404 Not Found", "");
	// A first 404 from a, and a asked again (as the draw may do).
	ASSERT_TRUE(frames_until([&] {
		proxy.answer_from(host[a], listing, not_found);
		return !fetch_retry_text(fetch_item_from(ins_listing_item, a)).empty();
	}));
	stg.server_index = a;
	ASSERT_TRUE(frames_until([&] { return proxy.holds(host[a], listing); }));
	answer_after_the_click(not_found, [&] {
		return fetch_retry_text(fetch_item_from(ins_listing_item, a)).find("(attempt 3)") != std::string::npos;
	});
	EXPECT_EQ(stg.server_index, b) << "the user's choice stays";
	// While a's transfer is in flight, the status line speaks of it.
	EXPECT_EQ(status_after_click.rfind("I can not get the latest version of Zenthra from the server right now, and I "
	                                   "keep trying... the server answers #404 Not Found: trying again ",
	                                   0),
	          0u)
	    << status_after_click;
	EXPECT_FALSE(proxy.asked_of(host[b]));
	EXPECT_EQ(fetch_retry_text(fetch_item_from(ins_listing_item, b)), "");
	std::string log = log_text();
	const struct {
		std::string text;
		int count;
	} logged[] = {
	    {"HTTP Error for " + temp + "directory.txt.zip\n   server     =" + host[a] + "\n   file       =" + listing + "\n",
	     1},
	    {retry_line_of(a) + ": the server answers #404 Not Found\n", 1},
	    {host[b], 0},
	    {"more time", 0},
	};
	for (const auto& l : logged)
		EXPECT_EQ(count_in(log, l.text), l.count) << l.text << "\n" << log;

	// The next listing comes from b.
	release = m2 + k_release + "/";
	serve_release();
	const std::string zip = read_file_text(release + "directory.txt.zip");
	ASSERT_TRUE(frames_until([&] {
		proxy.answer_from(host[b], listing, http_reply("200 OK", zip));
		return stg.dir_state == 3;
	}));
	log = log_text();
	EXPECT_EQ(count_in(log, "HTTP Error for " + temp + "directory.txt.zip from " + host[a] + listing +
	                            " came 1 more time as above.\n"),
	          1)
	    << log;
	EXPECT_EQ(count_in(log, retry_line_of(a) + " 1 more time for the same reason: the server answers #404 Not Found\n"),
	          1)
	    << log;
	EXPECT_TRUE(alerts.alerts.empty());
}

// A listing archive without the listing from a, arriving after the user
// chose b, is alerted as a's.
TEST_F(ListingMirrorTest, AnArchiveWithoutTheListingIsAlertedWithTheMirrorThatSentIt)
{
	const std::string readme_zip = read_file_text(archive_of("readme.txt", "Read me\n"));
	answer_after_the_click(http_reply("200 OK", readme_zip), [&] { return !alerts.alerts.empty(); });
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s1, "DIR-scan: The mirror sent a damaged release listing.");
	EXPECT_EQ(alerts.alerts[0].s3, std::string("Mirror: ") + host[a]);
	EXPECT_EQ(count_in(log_text(), retry_line_of(a) + ": the mirror sent a damaged release listing\n"), 1)
	    << log_text();
	EXPECT_EQ(stg.server_index, b);
	EXPECT_FALSE(proxy.asked_of(host[b]));
}
