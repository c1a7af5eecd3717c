// The polled HTTP client against real servers on 127.0.0.1: nginx for real
// files, the quirks server for broken replies. Remote hosts are reached
// through the proxy setting, which nginx and the quirks server both accept.
#include "OOPS_cpp/http.h"
#include "OOPS_cpp/xtim.h"
#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "Files/io_utils.h"
#include "platform/fs.h"

#include "support/nginx_server.h"
#include "support/peer_server.h"
#include "support/quirk_server.h"
#include "support/server_process.h"
#include "support/child_process.h"
#include "support/file_checks.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <sstream>
#include <stdexcept>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <csignal>
#include <unistd.h>
#include <thread>
#include <unistd.h>

namespace {

const char* const kAgent = "Installer-APL/a-17";

std::string request_bytes(const std::string& target, const std::string& host)
{
	return "GET " + target + " HTTP/1.1\r\nConnection: close\r\nHost: " + host +
	       "\r\nUser-agent: " + kAgent + "\r\n\r\n";
}

std::string pattern(size_t n)
{
	std::string s;
	for (size_t i = 0; i < n; ++i) s += static_cast<char>('0' + i % 10);
	return s;
}

void pause_ms(int ms)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class HttpClient : public ::testing::Test {
protected:
	void SetUp() override
	{
		xer.open(dir + "Log.txt");
		http.net_drop_all();
		http.proxy_host.clear();
		http.proxy_port.clear();
		http.proxy_port_int = 0;
		gProxyExclude.clear();
		xtim.act_time = 0.0f;
		HTTP_forget_unfound_hosts();  // a name is logged once a run: this test's look-ups log afresh
	}
	void TearDown() override
	{
		http.net_drop_all();
		http.proxy_host.clear();
		http.proxy_port_int = 0;
		gProxyExclude.clear();
		http.memory_body_max = http_memory_body_max;
		xer.close();
	}

	void use_proxy(int port)
	{
		http.proxy_host = "127.0.0.1";
		http.proxy_port_int = port;
	}

	// Polls net_check until it answers (or gives up after about 20 s).
	int fetch(int slot, const std::string& server, const std::string& path, const std::string& local,
	          int64_t max_bytes = -1, bool in_memory = false, bool no_cache = false, size_t url_form_len = 0)
	{
		for (int i = 0; i < 20000; ++i) {
			int r = http.net_check(slot, server, path, local, max_bytes, in_memory, no_cache, url_form_len);
			if (r != 0) return r;
			pause_ms(1);
		}
		return 0;
	}

	// Polls until cond holds for the slot's transfer (about 20 s at most).
	template <class Cond>
	bool poll_until(int slot, const std::string& server, const std::string& path,
	                const std::string& local, Cond cond)
	{
		for (int i = 0; i < 20000; ++i) {
			if (http.net_check(slot, server, path, local) != 0) return false;
			if (http.down_slots[slot] && cond(*http.down_slots[slot])) return true;
			pause_ms(1);
		}
		return false;
	}

	std::string log_text()
	{
		xer.flush();
		return read_file_text(dir + "Log.txt");
	}

	std::string failure_block(const std::string& local, const std::string& server,
	                          const std::string& path, int done, int complete, int err, int stat,
	                          int oserr, const std::string& reason, int status)
	{
		return "HTTP Error for " + local + "\n   server     =" + server + "\n   file       =" + path +
		       "\n   IsDone     =" + std::to_string(done) + "\n   IsComplete =" + std::to_string(complete) +
		       "\n   IsErr      =" + std::to_string(err) + "\n   GetStat    =" + std::to_string(stat) +
		       "\n   GetOSErr   =" + std::to_string(oserr) + "\n   response   =" + reason + " (#" +
		       std::to_string(status) + ")\n\n";
	}

	TempDir tmp{"http"};
	std::string dir = tmp.path();
};

// ---------------------------------------------------------------------------
// Request bytes

TEST(HttpEscapePath, EncodesEverythingButUnreservedAndSlash)
{
	struct {
		const char* in;
		const char* out;
	} cases[] = {
		{"/a b/c d.zip", "/a%20b/c%20d.zip"},
		{"/All/Resources/plain-file_1.2~x.zip", "/All/Resources/plain-file_1.2~x.zip"},
		{"/x+y(1)&z.zip", "/x%2By%281%29%26z.zip"},
		{"/100%.zip", "/100%25.zip"},
		{"/caf\xC3\xA9.zip", "/caf%C3%A9.zip"},
		{"/a\r\nX: y", "/a%0D%0AX%3A%20y"},
	};
	for (const auto& c : cases) EXPECT_EQ(HTTP_escape_path(c.in), c.out) << c.in;
}

// A mirror's path from the server list may be written in URL form: its
// escapes go out as written; the listing's part after it is escaped whole.
TEST(HttpEscapePath, KeepsTheEscapesOfTheMirrorsPartOnly)
{
	struct {
		const char* mirror; // the server list's part
		const char* file;   // the listing's part
		const char* out;
	} cases[] = {
		{"/releases/Zenthra%209.00/", "All/a b.zip", "/releases/Zenthra%209.00/All/a%20b.zip"},
		{"/releases/Zenthra 9.00/", "All/x.zip", "/releases/Zenthra%209.00/All/x.zip"},
		{"/r/%7e%7E/", "100%20.zip", "/r/%7e%7E/100%2520.zip"},
		{"/r/", "a%b?c#d e.zip", "/r/a%25b%3Fc%23d%20e.zip"},
		{"/100%/", "x.zip", "/100%25/x.zip"},        // no two hex digits: escaped
		{"/r%2/", "0x.zip", "/r%252/0x.zip"},        // the digits must lie in the mirror's part
		{"/r%", "41.zip", "/r%2541.zip"},
		{"/r?q#f/", "x.zip", "/r%3Fq%23f/x.zip"},   // only '%' escapes are kept
	};
	for (const auto& c : cases) {
		std::string mirror = c.mirror;
		EXPECT_EQ(HTTP_escape_path(mirror + c.file, mirror.size()), c.out) << c.mirror << " + " << c.file;
	}
}

TEST(HttpReadLength, TakesOneRunOfDecimalDigitsWithinSixtyThreeBits)
{
	struct {
		const char* text;
		bool ok;
		int64_t length;
	} cases[] = {
		{"0", true, 0},
		{"5", true, 5},
		{" \t12 ", true, 12},
		{"00042", true, 42},
		{"9223372036854775807", true, INT64_MAX},
		{"9223372036854775808", false, 0},
		{"99999999999999999999", false, 0},
		{"-5", false, 0},
		{"-1", false, 0},
		{"+5", false, 0},
		{"", false, 0},
		{"  ", false, 0},
		{"abc", false, 0},
		{"5, 5", false, 0},
		{"5 5", false, 0},
		{"1e3", false, 0},
		{"0x10", false, 0},
		{"\x01" "5", false, 0},
		{"5\r", false, 0},
	};
	for (const auto& c : cases) {
		int64_t n = -7;
		EXPECT_EQ(HTTP_read_length(c.text, &n), c.ok) << c.text;
		if (c.ok) {
			EXPECT_EQ(n, c.length) << c.text;
		}
	}
}

TEST_F(HttpClient, ProxiedRequestIsAbsoluteFormWithHeadersInKeyOrder)
{
	QuirkServer qs;
	ASSERT_TRUE(qs.start());
	use_proxy(qs.port());
	EXPECT_EQ(fetch(2, "mirror.test", "/ok/5/a b.zip", dir + "out.zip"), 1);
	EXPECT_EQ(qs.request(1), request_bytes("http://mirror.test/ok/5/a%20b.zip", "mirror.test"));
}

// The request line of a file on a mirror whose path the server list writes in
// URL form: the mirror's escapes kept, the file's path escaped whole.
TEST_F(HttpClient, TheMirrorsEscapesGoOutAsWrittenAndTheFilesAreEscaped)
{
	QuirkServer qs;
	ASSERT_TRUE(qs.start());
	use_proxy(qs.port());
	const std::string mirror = "/ok/5/Zenthra%209.00/", file = "All/a%b?c#d e.zip";
	struct {
		size_t url_form_len;
		const char* target;
	} cases[] = {
		{mirror.size(), "http://mirror.test/ok/5/Zenthra%209.00/All/a%25b%3Fc%23d%20e.zip"},
		{0, "http://mirror.test/ok/5/Zenthra%25209.00/All/a%25b%3Fc%23d%20e.zip"}, // no part in URL form
	};
	int n = 0;
	for (const auto& c : cases) {
		EXPECT_EQ(fetch(2, "mirror.test", mirror + file, dir + "out.zip", -1, false, false, c.url_form_len), 1);
		EXPECT_EQ(qs.request(++n), request_bytes(c.target, "mirror.test"));
	}
}

TEST_F(HttpClient, ProxyIsUsedOnlyWithHostAndPortAndNotForExcludedHosts)
{
	http.proxy_host = "127.0.0.1";
	EXPECT_FALSE(UseProxy("mirror.test", 80));	// port 0
	http.proxy_port_int = 3128;
	EXPECT_TRUE(UseProxy("mirror.test", 80));
	EXPECT_EQ(ProxyPort("mirror.test", 80), 3128);
	EXPECT_STREQ(ProxyHost("mirror.test", 80), "127.0.0.1");
	gProxyExclude.push_back(".test");
	gProxyExclude.push_back("a-much-longer-entry.mirror.test");
	EXPECT_FALSE(UseProxy("mirror.test", 80));
	EXPECT_EQ(ProxyPort("mirror.test", 80), 80);
	EXPECT_STREQ(ProxyHost("mirror.test", 80), "mirror.test");
	EXPECT_TRUE(UseProxy("mirror.org", 80));
	http.proxy_host.clear();
	EXPECT_FALSE(UseProxy("mirror.org", 80));
}

// A number that is no port (one set before it was checked) would connect to
// a port nobody gave: the proxy is off.
TEST_F(HttpClient, AProxyPortOutsideOneTo65535IsNoProxy)
{
	http.proxy_host = "127.0.0.1";
	struct { int port; bool used; } cases[] = {
		{-1, false}, {-65533, false}, {65536, false}, {65539, false}, {1, true}, {65535, true},  // the last two: its bounds
	};
	for (const auto& c : cases) {
		http.proxy_port_int = c.port;
		EXPECT_EQ(UseProxy("mirror.test", 80), c.used) << c.port;
		EXPECT_EQ(ProxyPort("mirror.test", 80), c.used ? c.port : 80) << c.port;
	}
}

TEST(ProxyPortText, NamesAPortOrNone)
{
	struct { const char* text; int port; } cases[] = {
		{"", 0}, {"0", 0}, {"   ", 0}, {"00", 0}, {"3128", 3128}, {" 3128 ", 3128}, {"03128", 3128},
		{"1", 1}, {"65535", 65535}, {"65536", -1}, {"99999999999", -1}, {"4294970424", -1} /* 2^32 + 3128 */,
		{"-1", -1}, {"+80", -1},
		{"31 28", -1}, {"abc", -1}, {"3128x", -1}, {"\t3128", -1},
	};
	for (const auto& c : cases)
		EXPECT_EQ(HTTP_proxy_port_of(c.text), c.port) << '"' << c.text << '"';
	struct { int port; const char* text; } shown[] = {
		{0, ""}, {-1, ""}, {65536, ""}, {1, "1"}, {3128, "3128"}, {65535, "65535"},
	};
	for (const auto& c : shown)
		EXPECT_EQ(HTTP_proxy_port_text(c.port), c.text) << c.port;
}

// The one test that talks to port 80 itself, as the installer does: first the
// exact request bytes, then a real file from nginx.
TEST_F(HttpClient, DirectRequestsGoToPort80)
{
	if (geteuid() != 0) GTEST_SKIP() << "port 80 needs root";
	if (!testsrv::port_free(80)) GTEST_SKIP() << "port 80 is taken";

	{
		QuirkServer qs;
		if (!qs.start(80)) GTEST_SKIP() << "the quirks server could not listen on port 80";
		EXPECT_EQ(fetch(0, "localhost", "/ok/3/serverlist.txt", dir + "a"), 1);
		EXPECT_EQ(qs.request(1), request_bytes("/ok/3/serverlist.txt", "localhost"));
	}

	std::string root = dir + "root/";
	mkdir(root.c_str(), 0755);
	write_file(root + "serverlist.txt", "820 version\nSERVERS\n");
	NginxServer ng;
	ng.add_site("localhost", root);
	if (!ng.start(80)) GTEST_SKIP() << "port 80 became busy: " << ng.error_log();
	EXPECT_EQ(fetch(0, "localhost", "/serverlist.txt", dir + "serverlist.txt"), 1);
	EXPECT_EQ(read_file_text(dir + "serverlist.txt"), "820 version\nSERVERS\n");
	std::vector<std::string> lines = ng.access_lines(1);
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(lines[0],
	          "localhost \"GET /serverlist.txt HTTP/1.1\" 200 20 \"Installer-APL/a-17\"");
}

// ---------------------------------------------------------------------------
// Successful fetches

TEST_F(HttpClient, FetchesFilesFromNginxByteForByte)
{
	std::string root = dir + "root/";
	mkdir(root.c_str(), 0755);
	mkdir((root + "All").c_str(), 0755);
	std::string big;
	for (unsigned i = 0; i < 3000000u; ++i) big += static_cast<char>((i * 7919u) >> 3);
	write_file(root + "All/Big File.zip", big);
	write_file(root + "All/empty.zip", "");

	NginxServer ng;
	ng.add_site("mirror1.test", root);
	ASSERT_TRUE(ng.start()) << ng.error_log();
	use_proxy(ng.port());

	EXPECT_EQ(fetch(2, "mirror1.test", "/All/Big File.zip", dir + "0.zip"), 1);
	EXPECT_TRUE(read_file_text(dir + "0.zip") == big);
	EXPECT_EQ(http.down_slots[2], nullptr);

	EXPECT_EQ(fetch(3, "mirror1.test", "/All/empty.zip", dir + "1.zip"), 1);
	struct stat st;
	ASSERT_EQ(stat((dir + "1.zip").c_str(), &st), 0);
	EXPECT_EQ(st.st_size, 0);

	std::vector<std::string> lines = ng.access_lines(2);
	ASSERT_EQ(lines.size(), 2u);
	EXPECT_EQ(lines[0], "mirror1.test \"GET http://mirror1.test/All/Big%20File.zip HTTP/1.1\" 200 3000000 "
	                    "\"Installer-APL/a-17\"");
	EXPECT_EQ(log_text().find("HTTP Error for "), std::string::npos);
}

// Bodies kept in memory: a slot's room takes a small body at once and grows
// for the second body too large for it (the first goes to the file); it is
// kept for smaller bodies. A body over the cap goes to the file even when the
// room would hold it; a reply announcing more than its bound is refused
// before any room is reserved; dropping the transfers gives the rooms back.
TEST_F(HttpClient, BodiesInMemoryShareTheirSlotsRoomWithinEveryBound)
{
	std::string root = dir + "root/";
	mkdir(root.c_str(), 0755);
	const size_t huge_page = 2u << 20;
	std::map<std::string, std::string> data;
	for (size_t n : {1000, 3000000, 5000000}) {
		std::string& d = data["/" + std::to_string(n)];
		for (size_t i = 0; i < n; ++i) d += static_cast<char>((i * 7919u + n) >> 3);
		write_file(root + std::to_string(n), d);
	}
	NginxServer ng;
	ng.add_site("mirror1.test", root);
	ASSERT_TRUE(ng.start()) << ng.error_log();
	use_proxy(ng.port());
	std::string local = dir + "0.zip";

	struct {
		const char* path;
		int64_t cap;
		bool in_memory;
		size_t room; // afterwards
	} bodies[] = {
		{"/3000000", http_memory_body_max, false, 0},                // the first too large: the file
		{"/1000", http_memory_body_max, true, http_small_body_max},  // small: at once
		{"/5000000", http_memory_body_max, true, 3 * huge_page},     // the second too large: grown
		{"/3000000", http_memory_body_max, true, 3 * huge_page},     // kept
		{"/3000000", 2000000, false, 3 * huge_page},                 // over the cap: the file
	};
	for (const auto& b : bodies) {
		unlink(local.c_str());
		http.memory_body_max = b.cap;
		ASSERT_EQ(fetch(2, "mirror1.test", b.path, local, -1, true), 1) << b.path;
		EXPECT_EQ(http.body_in_memory[2], b.in_memory) << b.path;
		EXPECT_EQ(http.body_rooms[2].room, b.room) << b.path;
		if (b.in_memory) {
			EXPECT_TRUE(http.body(2) == data[b.path]) << b.path;
			EXPECT_FALSE(entry_exists(local)) << b.path;
		} else {
			EXPECT_TRUE(read_file_text(local) == data[b.path]) << b.path;
		}
	}
	http.net_drop_all();
	EXPECT_EQ(http.body_rooms[2].p, nullptr);
	EXPECT_FALSE(http.body_in_memory[2]);

	unlink(local.c_str());
	http.memory_body_max = http_memory_body_max;
	EXPECT_EQ(fetch(2, "mirror1.test", "/1000", local, 999, true), 2);
	EXPECT_EQ(http.failure_reason[2], "the reply is larger than the file may be (1000 bytes or more)");
	EXPECT_FALSE(http.body_in_memory[2]);
	EXPECT_EQ(http.body_rooms[2].p, nullptr);
	EXPECT_FALSE(entry_exists(local));
}

using HttpProgress = HttpClient;

// A reply announcing more than 2^32 bytes is measured, bounded and named
// with its own length, not a wrapped one.
TEST_F(HttpProgress, CountsAreSixtyFourBitSoBigFilesMeasureRight)
{
	static_assert(sizeof(down_class::content_length) == 8, "64-bit length");
	static_assert(sizeof(down_class::received) == 8, "64-bit count");
	QuirkServer qs;
	ASSERT_TRUE(qs.start());
	use_proxy(qs.port());
	const struct {
		int64_t max_bytes;
		const char* reason;
		bool file_kept;  // the 40 bytes received, as after any reply cut short
	} cases[] = {
		{6000000000LL, "the reply ended after 40 of 5000000000 bytes", true},
		{4999999999LL, "the reply is larger than the file may be (5000000000 bytes or more)", false},
	};
	int n = 0;
	for (const auto& c : cases) {
		std::string local = dir + "big" + std::to_string(++n);
		EXPECT_EQ(fetch(2, "mirror.test", "/short/5000000000", local, c.max_bytes), 2) << c.max_bytes;
		EXPECT_EQ(http.failure_reason[2], c.reason);
		EXPECT_EQ(entry_exists(local), c.file_kept) << c.max_bytes;
	}
}

TEST_F(HttpClient, StreamsRunSideBySideOnTheirOwnSlots)
{
	QuirkServer qs;
	ASSERT_TRUE(qs.start());
	use_proxy(qs.port());
	int done[4] = {0, 0, 0, 0};
	for (int i = 0; i < 20000; ++i) {
		bool all = true;
		for (int s = 0; s < 4; ++s) {
			if (done[s] == 0)
				done[s] = http.net_check(2 + s, "mirror.test", "/ok/" + std::to_string(1000 * (s + 1)),
				                         dir + std::to_string(s) + ".zip");
			all = all && done[s] != 0;
		}
		if (all) break;
		pause_ms(1);
	}
	for (int s = 0; s < 4; ++s) {
		EXPECT_EQ(done[s], 1) << s;
		EXPECT_EQ(read_file_text(dir + std::to_string(s) + ".zip"), pattern(1000 * (s + 1)));
	}
}

TEST_F(HttpClient, InterimBlockIsSkippedEvenWhenTheFinalBlockCameAlong)
{
	QuirkServer qs;
	ASSERT_TRUE(qs.start());
	use_proxy(qs.port());
	const char* paths[] = {"/interim", "/interim2"};
	for (const char* path : paths) {
		http_headers hdr;
		hdr["Host"] = "mirror.test";
		down_class d("mirror.test", 80, path, false, hdr, nullptr, 0, (dir + "i.txt").c_str());
		for (int i = 0; i < 10000 && !d.IsComplete() && d.GetStat() != 3; ++i) {
			d.DoProcessing();
			pause_ms(1);
		}
		EXPECT_TRUE(d.IsComplete()) << path;
		EXPECT_EQ(d.status, 200) << path;
		EXPECT_EQ(d.headers["X-Tag"], "second") << path;	// the interim block's fields were its own
	}
	EXPECT_EQ(fetch(1, "mirror.test", "/interim", dir + "i.txt"), 1);
	EXPECT_EQ(read_file_text(dir + "i.txt"), "hello");
}

// The quirks server's path that answers with exactly these bytes, and how
// many of its bytes go out as written (url_form_len).
std::string raw_reply_path(const std::string& reply)
{
	static const char hex[] = "0123456789ABCDEF";
	std::string path = "/raw/";
	for (unsigned char c : reply) path += std::string("%") + hex[c >> 4] + hex[c & 15];
	return path;
}

// Replies as servers and gateways send them: a status line without a reason
// (gateways from HTTP/2 have none to pass on), and interim blocks before the
// reply, whose fields frame nothing of the reply that follows.
TEST_F(HttpClient, EmptyReasonsAndInterimBlocksLeaveTheReplyItsOwnFraming)
{
	QuirkServer qs;
	ASSERT_TRUE(qs.start());
	use_proxy(qs.port());
	const std::string hello = "\r\n\r\nhello";
	struct {
		const char* name;
		std::string reply; // the bytes the server sends before it closes
		int status;
		const char* reason;
	} cases[] = {
		{"empty reason", "HTTP/1.1 200 \r\nContent-Length: 5" + hello, 200, ""},
		{"no reason", "HTTP/1.1 200\r\nContent-Length: 5" + hello, 200, ""},
		{"no reason, no length", "HTTP/1.0 203\r\nServer: gw" + hello, 203, ""},
		{"interim without length",
		 "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5" + hello, 200, "OK"},
		{"interim with a length",
		 "HTTP/1.1 100 Continue\r\nContent-Length: 999\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5" + hello, 200,
		 "OK"},
		{"interim with a length, reply ended by the close",
		 "HTTP/1.1 100 Continue\r\nContent-Length: 3\r\n\r\nHTTP/1.1 200 OK\r\nServer: gw" + hello, 200, "OK"},
		{"interim with two lengths that disagree",
		 "HTTP/1.1 100 Continue\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5" +
		     hello,
		 200, "OK"},
		{"interim in chunks, reply with a length",
		 "HTTP/1.1 100\r\nTransfer-Encoding: chunked\r\n\r\nHTTP/1.1 200\r\nContent-Length: 5" + hello, 200, ""},
		{"several interim blocks",
		 "HTTP/1.1 100 Continue\r\nContent-Length: 2\r\n\r\nHTTP/1.1 102\r\n\r\n"
		 "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\ncontent-length: 7\r\n\r\n"
		 "HTTP/1.1 200 \r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
		 200, ""},
	};
	for (const auto& c : cases) {
		std::string path = raw_reply_path(c.reply), local = dir + "raw.txt";
		{
			http_headers hdr;
			hdr["Host"] = "mirror.test";
			down_class d("mirror.test", 80, path.c_str(), false, hdr, nullptr, 0, local.c_str(), path.size());
			for (int i = 0; i < 10000 && !d.IsComplete() && d.GetStat() != 3; ++i) {
				d.DoProcessing();
				pause_ms(1);
			}
			EXPECT_TRUE(d.IsComplete()) << c.name;
			EXPECT_EQ(d.status, c.status) << c.name;
			EXPECT_EQ(d.reason, c.reason) << c.name;
		}
		EXPECT_EQ(read_file_text(local), "hello") << c.name;
		// The client's answer, with the body in memory where the reply allows it.
		unlink(local.c_str());
		EXPECT_EQ(fetch(2, "mirror.test", path, local, -1, true, false, path.size()), 1)
			<< c.name << ": " << http.failure_reason[2];
		std::string body = http.body_in_memory[2] ? std::string(http.body(2)) : read_file_text(local);
		EXPECT_EQ(body, "hello") << c.name;
	}
}

// What a reply says reaches Log.txt escaped: a reason or a field value with
// terminal controls stays on its line in the failure block and in the
// retry line that carries the reply's words.
TEST_F(HttpClient, ARepliesWordsReachTheLogEscaped)
{
	QuirkServer qs;
	ASSERT_TRUE(qs.start());
	use_proxy(qs.port());
	const struct {
		const char* name;
		std::string reply;
		std::string block_tail; // the failure block from "   IsDone" on
		const char* words;      // the reason the retry line gives
	} cases[] = {
	    {"reason", "HTTP/1.1 404 Not\x1b[2J Found\x07\tnow\\n\r\nContent-Length: 0\r\n\r\n",
	     "   IsDone     =1\n   IsComplete =1\n   IsErr      =0\n   GetStat    =3\n   GetOSErr   =0\n"
	     "   response   =Not\\x1b[2J Found\\x07\\tnow\\\\n (#404)\n\n",
	     "the server answers #404 Not\\x1b[2J Found\\x07\\tnow\\\\n"},
	    {"field", "HTTP/1.1 200 OK\r\nTransfer-Encoding: x\x1b[31m\x7fy\r\n\r\nhello",
	     "   IsDone     =1\n   IsComplete =0\n   IsErr      =1\n   GetStat    =3\n   GetOSErr   =" +
	         std::to_string(EPROTO) + "\n   response   =OK (#200)\n\n",
	     "the server sends the reply in a coding the installer cannot read (x\\x1b[31m\\x7fy)"},
	};
	for (const auto& c : cases) {
		xer.close();
		xer.open(dir + "Log.txt", std::ios::trunc);
		std::string path = raw_reply_path(c.reply), local = dir + "w.txt";
		EXPECT_EQ(fetch(3, "mirror.test", path, local, -1, false, false, path.size()), 2) << c.name;
		retry_pacer pacer;
		pacer.failed("serverlist.txt", http.failure_reason[3], 0);
		EXPECT_EQ(log_text(), "HTTP Error for " + local + "\n   server     =mirror.test\n   file       =" + path +
		                          "\n" + c.block_tail + "Retry: serverlist.txt failed: " + c.words + "\n")
			<< c.name;
		unlink(local.c_str());
	}
}

// Opening the output file throws: out of memory, or an error with words.
bool g_throw_bad_alloc;
int open_throwing(const char*, int, mode_t)
{
	if (g_throw_bad_alloc) throw std::bad_alloc();
	throw std::runtime_error("disk\non fire\x1b[2J");
}

// A transfer that throws fails as any other, its file and its words on one
// line of the log whatever bytes they hold.
TEST_F(HttpClient, ATransferThatThrowsFailsWithItsLineEscaped)
{
	QuirkServer qs;
	ASSERT_TRUE(qs.start());
	use_proxy(qs.port());
	const std::string path = raw_reply_path("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
	const std::string local = dir + "a\nb.txt";
	const struct {
		bool bad_alloc;
		const char* words;
		const char* logged;
	} rows[] = {
	    {true, "the installer ran out of memory for this transfer", "the installer ran out of memory for this transfer"},
	    {false, "the transfer stopped on an internal error (disk\non fire\x1b[2J)",
	     "the transfer stopped on an internal error (disk\\non fire\\x1b[2J)"},
	};
	for (const auto& row : rows) {
		xer.close();
		xer.open(dir + "Log.txt", std::ios::trunc);
		g_throw_bad_alloc = row.bad_alloc;
		zfs.open = open_throwing;
		int r = fetch(3, "mirror.test", path, local, -1, false, false, path.size());
		zfs = zfs_system;
		EXPECT_EQ(r, 2) << row.logged;
		EXPECT_EQ(http.failure_reason[3], row.words);
		EXPECT_EQ(log_text(), "HTTP Error for " + dir + "a\\nb.txt: " + row.logged + "\n\n");
		EXPECT_EQ(http.down_slots[3], nullptr) << row.logged;
		EXPECT_FALSE(entry_exists(local)) << row.logged;
	}
}

// A listener of the test's own on 127.0.0.1 that answers the client's
// request with a reply in two writes: the bytes before the split, which the
// client takes in, then the rest and the close. The client is stepped on
// this thread between them, so every split reaches the reader as it is.
class SplitReplyServer {
public:
	SplitReplyServer() { listener_ = testsrv::listen_loopback(SOCK_NONBLOCK | SOCK_CLOEXEC, &port_); }
	~SplitReplyServer()
	{
		if (listener_ >= 0) close(listener_);
	}
	SplitReplyServer(const SplitReplyServer&) = delete;
	SplitReplyServer& operator=(const SplitReplyServer&) = delete;
	bool listening() const { return listener_ >= 0; }
	int port() const { return port_; }

	// After the reply the server closes, or holds the connection open as
	// for a next request.
	enum ending { closed, hold_open };

	// The client's answer (1 or 2) for slot 2 fetching through this listener
	// as its proxy; 0 when it gives none. A reply held open must be all
	// header block: once the transfer has read it, the clock moves past the
	// idle time-out, so a transfer that would still wait fails by it at once.
	int fetch(const std::string& reply, size_t split, const std::string& local, bool in_memory,
	          ending end = closed)
	{
		int conn = -1, r = 0;
		enum { wait_request, first_sent, all_sent } stage = wait_request;
		std::string request;
		for (int round = 0; round < 20000 && r == 0; ++round) {
			r = http.net_check(2, "mirror.test", "/reply", local, -1, in_memory);
			if (r != 0) break;
			const down_class* d = http.down_slots[2];
			bool waits_in_vain = end == hold_open && d != nullptr && d->headers_done;
			if (waits_in_vain) xtim.act_time = d->last_activity + http_idle_timeout + 1;
			if (conn < 0) conn = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
			char buf[4096];
			ssize_t n;
			while (conn >= 0 && (n = recv(conn, buf, sizeof buf, 0)) > 0) request.append(buf, (size_t)n);
			if (stage == wait_request && request.find("\r\n\r\n") != std::string::npos) {
				send_all(conn, reply.substr(0, split));
				stage = first_sent;
			} else if (stage == first_sent) {
				send_all(conn, reply.substr(std::min(split, reply.size())));
				if (end == closed) shutdown(conn, SHUT_WR);
				stage = all_sent;
			}
			http.net_wait(waits_in_vain ? 0 : stage == wait_request ? 1 : 1000);
		}
		if (conn >= 0) {
			linger l = {1, 0}; // thousands of exchanges: no port waits after its close
			setsockopt(conn, SOL_SOCKET, SO_LINGER, &l, sizeof l);
			close(conn);
		}
		return r;
	}

private:
	static void send_all(int fd, const std::string& bytes)
	{
		for (size_t at = 0; at < bytes.size();) {
			ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
			if (n <= 0) return; // the client has gone: what it read stands
			at += (size_t)n;
		}
	}

	int listener_ = -1;
	int port_ = 0;
};

// Replies that clients reading them as HTTP/1.1 has them all read alike,
// and those they may read otherwise, which are refused rather than taken
// with another body: field lines with or without blanks and tabs, folded
// or not, the codings of every Transfer-Encoding field, codings in an
// HTTP/1.0 reply, statuses without a body and out of range, and the status
// line as the first line and the only one. A refusal names its cause.
TEST_F(HttpClient, RepliesAreReadAsHttp11ReadsThemOrRefused)
{
	SplitReplyServer server;
	ASSERT_TRUE(server.listening());
	use_proxy(server.port());
	const std::string ok = "HTTP/1.1 200 OK\r\n", chunks = "5\r\nhello\r\n0\r\n\r\n";
	const char* const refused = nullptr;
	const std::string unread = "the server sent a reply the installer cannot read (";
	const std::string coding = "the server sends the reply in a coding the installer cannot read (";
	const std::string untrusted = "the server sent a reply whose framing cannot be trusted (HTTP/1.0 with Transfer-Encoding)";
	const std::string no_length = "the server sent a reply whose length cannot be read";
	struct {
		const char* name;
		std::string reply; // then the close
		const char* body;  // refused: the fetch fails
		std::string why = ""; // the failure's cause
	} cases[] = {
		{"length", ok + "Content-Length: 5\r\n\r\nhello, world", "hello"},
		{"length without a blank", ok + "Content-Length:5\r\n\r\nhello, world", "hello"},
		{"length after a tab", ok + "Content-Length:\t5\r\n\r\nhello, world", "hello"},
		{"length with trailing blanks and tabs", ok + "Content-Length: 5 \t \r\n\r\nhello, world", "hello"},
		{"chunked", ok + "Transfer-Encoding: chunked\r\n\r\n" + chunks, "hello"},
		{"chunked without a blank", ok + "Transfer-Encoding:chunked\r\n\r\n" + chunks, "hello"},
		{"chunked between tabs", ok + "transfer-encoding:\t \tCHUNKED\t \r\n\r\n" + chunks, "hello"},
		{"chunked wins over lengths", ok + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\nContent-Length: 9\r\n\r\n" + chunks, "hello"},
		{"chunked wins over a length unread", ok + "Content-Length: x\r\nTransfer-Encoding:chunked\r\n\r\n" + chunks, "hello"},
		{"field without a value", ok + "X-Empty:\r\nContent-Length:5\r\n\r\nhello", "hello"},
		{"blank before the colon", ok + "Content-Length :5\r\n\r\nhello", refused, unread + "a header line that is no field)"},
		{"tab before the colon", ok + "Transfer-Encoding\t:chunked\r\n\r\n" + chunks, refused, unread + "a header line that is no field)"},
		{"folded line is its field's value", ok + "X-Note: a\r\n Content-Length: 5\r\n\r\nhello, world", "hello, world"},
		{"folded field before a length", ok + "X-Note: a \t\r\n\t b\r\n \r\nContent-Length: 5\r\n\r\nhello, world", "hello"},
		{"length on a folded line", ok + "Content-Length:\r\n 5\r\n\r\nhello, world", "hello"},
		{"length, then an empty folded line", ok + "Content-Length: 5 \r\n\t \r\n\r\nhello, world", "hello"},
		{"length folded between its digits", ok + "Content-Length: 1\r\n 2\r\n\r\nhello, world", refused, no_length},
		{"coding on a folded line", ok + "Transfer-Encoding:\r\n\tchunked\r\n\r\n" + chunks, "hello"},
		{"folded coding", ok + "Transfer-Encoding: gzip,\r\n\tchunked\r\n\r\n" + chunks, refused, coding + "gzip, chunked)"},
		{"coding folded in its word", ok + "Transfer-Encoding: chunk \t\r\n \r\n ed\r\n\r\n" + chunks, refused, coding + "chunk ed)"},
		{"folded line in an interim block", "HTTP/1.1 103 Early Hints\r\nLink: </a>;\r\n rel=preload\r\n\r\n" + ok + "Content-Length: 5\r\n\r\nhello", "hello"},
		{"blank line start after the status line", ok + " Content-Length: 5\r\n\r\nhello", refused, unread + "a folded line with no field before it)"},
		{"line without a colon", ok + "Content-Length 5\r\n\r\nhello", refused, unread + "a header line that is no field)"},
		{"field without a name", ok + ": 5\r\nContent-Length: 5\r\n\r\nhello", refused, unread + "a header line that is no field)"},
		{"line ended by LF alone", ok + "X-Note: a\nContent-Length: 3\r\n\r\nhello", refused, unread + "a line ended without CR)"},
		{"folded line ended by LF alone", ok + "X-Note: a\r\n b\nContent-Length: 3\r\n\r\nhello", refused, unread + "a line ended without CR)"},
		{"CR inside a line", ok + "X-Note: a\rContent-Length: 3\r\n\r\nhello", refused, unread + "a header line holds a CR or NUL byte)"},
		{"NUL inside a line", ok + "Content-Length: 3" + std::string(1, '\0') + "\r\n\r\nhello", refused, unread + "a header line holds a CR or NUL byte)"},
		{"NUL inside a field value", ok + "X-Note: a" + std::string(1, '\0') + "b\r\nContent-Length: 5\r\n\r\nhello", refused, unread + "a header line holds a CR or NUL byte)"},
		{"NUL inside a folded line", ok + "X-Note: a\r\n b" + std::string(1, '\0') + "\r\nContent-Length: 5\r\n\r\nhello", refused, unread + "a header line holds a CR or NUL byte)"},
		{"chunked twice", ok + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks, refused, coding + "chunked,chunked)"},
		{"chunked, then another coding", ok + "Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\n" + chunks, refused, coding + "chunked,gzip)"},
		{"another coding, then chunked", ok + "Transfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks, refused, coding + "gzip,chunked)"},
		{"chunked with an empty element", ok + "Transfer-Encoding: chunked,\r\n\r\n" + chunks, refused, coding + "chunked,)"},
		{"identity", ok + "Transfer-Encoding: identity\r\n\r\nhello", refused, coding + "identity)"},
		{"empty coding", ok + "Transfer-Encoding:\r\nContent-Length: 5\r\n\r\nhello", refused, coding + ")"},
		{"HTTP/1.0 with a length", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello, world", "hello"},
		{"HTTP/1.0 in chunks", "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks, refused, untrusted},
		{"HTTP/1.0 in chunks with a length", "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\nhello", refused, untrusted},
		{"HTTP/1.0 with a length and a coding", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: gzip\r\n\r\nhello", refused, untrusted},
		{"HTTP/1.0 in chunks after an HTTP/1.1 interim block", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks, refused, untrusted},
		{"HTTP/1.1 in chunks after an HTTP/1.0 interim block", "HTTP/1.0 100 Continue\r\nTransfer-Encoding: chunked\r\n\r\n" + ok + "Transfer-Encoding: chunked\r\n\r\n" + chunks, "hello"},
		{"HTTP/1.0 204 in chunks", "HTTP/1.0 204 No Content\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks, ""},
		{"204 with a length and a body", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\nhello", ""},
		{"204 in chunks", "HTTP/1.1 204 No Content\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks, ""},
		{"304 with a body", "HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\nhello", refused, "the server sends a redirect (#304), which is not followed"},
		{"101 before a reply", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\n" + ok + "Content-Length: 5\r\n\r\nhello", refused, unread + "it switches protocols (#101))"},
		{"status below 100", "HTTP/1.1 099 Early\r\n\r\n" + ok + "Content-Length: 5\r\n\r\nhello", refused, unread + "status #99)"},
		{"status above 599", "HTTP/1.1 600 Odd\r\nContent-Length: 5\r\n\r\nhello", refused, unread + "status #600)"},
		{"status 599", "HTTP/1.1 599 Odd\r\nContent-Length: 5\r\n\r\nhello", refused, "the server answers #599 Odd"},
		{"interim, then a sound reply", "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n" + ok + "Content-Length:5\r\n\r\nhello", "hello"},
		{"field line before the status line", "X-Note: a\r\n" + ok + "Content-Length: 5\r\n\r\nhello", refused, unread + "its first line is no status line)"},
		{"empty line before the status line", "\r\n" + ok + "Content-Length: 5\r\n\r\nhello", refused, unread + "an empty line before its status line)"},
		{"second status line", "HTTP/1.1 404 Not Found\r\n" + ok + "Content-Length: 5\r\n\r\nhello", refused, unread + "a header line that is no field)"},
		{"second status line after a field", ok + "X-Note: a\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", refused, unread + "a header line that is no field)"},
		{"four-digit status", "HTTP/1.1 2000 OK\r\nContent-Length: 5\r\n\r\nhello", refused, unread + "its first line is no status line)"},
		{"no version", "HTTP/ 200 OK\r\nContent-Length: 5\r\n\r\nhello", refused, unread + "its first line is no status line)"},
		{"version without its minor", "HTTP/1 200 OK\r\nContent-Length: 5\r\n\r\nhello", refused, unread + "its first line is no status line)"},
		{"minor version not a digit", "HTTP/1.x 200 OK\r\nContent-Length: 5\r\n\r\nhello", refused, unread + "its first line is no status line)"},
	};
	const std::string local = dir + "reply.bin";
	for (const auto& c : cases) {
		// Whole (the split at its end), then split after every byte; bodies
		// may stay in memory on every other split.
		for (size_t split = c.reply.size(); split >= 1; --split) {
			bool in_memory = split % 2 == 1;
			unlink(local.c_str());
			std::string at = std::string(c.name) + ", split at " + std::to_string(split);
			int r = server.fetch(c.reply, split, local, in_memory);
			EXPECT_EQ(http.failure_reason[2], c.why) << at;
			if (c.body == refused) {
				EXPECT_EQ(r, 2) << at;
				continue;
			}
			EXPECT_EQ(r, 1) << at << ": " << http.failure_reason[2];
			if (r != 1) continue;
			std::string body = http.body_in_memory[2] ? std::string(http.body(2)) : read_file_text(local);
			EXPECT_EQ(body, c.body) << at;
		}
	}
}

// A reply without a body (204, 304) ends at its empty line, whatever
// length it names: the server may hold the connection open for the next
// request, and no bytes are to come.
TEST_F(HttpClient, RepliesWithoutABodyEndAtTheirEmptyLine)
{
	SplitReplyServer server;
	ASSERT_TRUE(server.listening());
	use_proxy(server.port());
	struct {
		std::string reply; // the connection then stays open
		int result;
		const char* why;
	} cases[] = {
		{"HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", 1, ""},
		{"HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\n", 2, "the server sends a redirect (#304), which is not followed"},
		{"HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n", 2, "the server sends a redirect (#304), which is not followed"},
	};
	for (const auto& c : cases) {
		for (size_t split = c.reply.size(); split >= 1; --split) {
			std::string at = c.reply.substr(0, 12) + ", split at " + std::to_string(split);
			EXPECT_EQ(server.fetch(c.reply, split, dir + "nobody.bin", false, SplitReplyServer::hold_open), c.result) << at;
			EXPECT_EQ(http.failure_reason[2], c.why) << at;
		}
	}
}

// Folded lines: each fold, with the blanks and tabs around it, is one blank
// of the field's value.
TEST_F(HttpClient, FoldedFieldsReadAsOneLine)
{
	QuirkServer qs;
	ASSERT_TRUE(qs.start());
	use_proxy(qs.port());
	struct {
		std::string lines; // the X-Note field as sent
		std::string value;
	} cases[] = {
		{"X-Note: a\r\n b", "a b"},
		{"X-Note: a \t\r\n\t  b", "a b"},
		{"X-Note: a\r\n \r\n\tb\r\n c  d \r\n ", "a b c  d"},
		{"X-Note:\r\n b", "b"},
		{"X-Note:  \r\n\t\r\n  ", ""},
	};
	for (const auto& c : cases) {
		std::string path = raw_reply_path("HTTP/1.1 200 OK\r\n" + c.lines + "\r\nX-After: 1\r\n\r\nhello");
		http_headers hdr;
		hdr["Host"] = "mirror.test";
		down_class d("mirror.test", 80, path.c_str(), false, hdr, nullptr, 0, (dir + "fold.txt").c_str(), path.size());
		for (int i = 0; i < 10000 && !d.IsComplete() && d.GetStat() != 3; ++i) {
			d.DoProcessing();
			pause_ms(1);
		}
		EXPECT_TRUE(d.IsComplete()) << c.lines;
		EXPECT_EQ(d.headers["X-Note"], c.value) << c.lines;
		EXPECT_EQ(d.headers["X-After"], "1") << c.lines;
	}
}

// The header bound counts every folded line: a field folded past it fails.
TEST_F(HttpClient, FoldedLinesCountTowardsTheHeaderBound)
{
	SplitReplyServer server;
	ASSERT_TRUE(server.listening());
	use_proxy(server.port());
	const std::string head = "HTTP/1.1 200 OK\r\nX-Pad: p", tail = "\r\nContent-Length: 5\r\n\r\n";
	const std::string fold = "\r\n \t" + std::string(97, 'p'); // 101 bytes with its line end
	struct {
		size_t folds;
		int result;
		const char* why;
	} cases[] = {
		{(http_max_header_bytes - head.size() - tail.size()) / fold.size(), 1, ""},
		{(http_max_header_bytes - head.size() - tail.size()) / fold.size() + 1, 2,
		 "the server sent headers too long for the installer (more than 65536 bytes)"},
	};
	for (const auto& c : cases) {
		std::string reply = head;
		for (size_t i = 0; i < c.folds; ++i) reply += fold;
		reply += tail + "hello";
		EXPECT_EQ(server.fetch(reply, reply.size(), dir + "pad.bin", false), c.result) << c.folds;
		EXPECT_EQ(http.failure_reason[2], c.why) << c.folds;
	}
}

TEST_F(HttpClient, ABusySlotKeepsSteppingItsTransferWhateverTheCallNames)
{
	QuirkServer qs;
	ASSERT_TRUE(qs.start());
	use_proxy(qs.port());
	ASSERT_EQ(http.net_check(4, "mirror.test", "/trickle/5", dir + "a.zip"), 0);
	down_class* first = http.down_slots[4];
	ASSERT_NE(first, nullptr);
	// Another caller of the slot: the first transfer goes on to its end.
	EXPECT_EQ(fetch(4, "other.test", "/ok/3", dir + "b.zip"), 1);
	EXPECT_EQ(read_file_text(dir + "a.zip"), pattern(5));
	EXPECT_EQ(access((dir + "b.zip").c_str(), F_OK), -1);
	EXPECT_EQ(http.down_slots[4], nullptr);

	// A failure of the kept transfer is logged with the arguments of the call that saw it.
	ASSERT_EQ(http.net_check(5, "mirror.test", "/missing", dir + "c.zip"), 0);
	EXPECT_EQ(fetch(5, "other.test", "/elsewhere", dir + "d.zip"), 2);
	EXPECT_NE(log_text().find("HTTP Error for " + dir + "d.zip\n   server     =other.test\n"
	                          "   file       =/elsewhere\n"), std::string::npos) << log_text();
}

TEST_F(HttpClient, DropAllEmptiesEverySlot)
{
	QuirkServer qs;
	ASSERT_TRUE(qs.start());
	use_proxy(qs.port());
	for (int s = 2; s < 6; ++s) ASSERT_EQ(http.net_check(s, "mirror.test", "/stall", dir + "x"), 0);
	http.net_drop_all();
	for (int s = 0; s < 6; ++s) EXPECT_EQ(http.down_slots[s], nullptr);
}

// ---------------------------------------------------------------------------
// Failures that finish the transfer at once, with the failure block

TEST_F(HttpClient, NotFoundFailsWithTheStatusInTheLog)
{
	std::string root = dir + "root/";
	mkdir(root.c_str(), 0755);
	NginxServer ng;
	ng.add_site("mirror2.test", root);
	ASSERT_TRUE(ng.start()) << ng.error_log();
	use_proxy(ng.port());
	std::string local = dir + "2.zip";
	EXPECT_EQ(fetch(5, "mirror2.test", "/All/missing.zip", local), 2);
	std::string log = log_text();
	EXPECT_NE(log.find("HTTP Error for " + local + "\n   server     =mirror2.test\n"
	                   "   file       =/All/missing.zip\n"), std::string::npos) << log;
	EXPECT_NE(log.find("   response   =Not Found (#404)\n\n"), std::string::npos) << log;
	// The error page went to the file; the caller deletes it.
	EXPECT_NE(read_file_text(local).find("404"), std::string::npos);
}

TEST_F(HttpClient, QuirkyRepliesThatFailWithALogBlock)
{
	QuirkServer qs;
	ASSERT_TRUE(qs.start());
	use_proxy(qs.port());
	struct {
		const char* path;
		std::string block_tail;	// from "   IsDone" on
	} cases[] = {
		// 404 with a body: the whole body arrives, the status fails it.
		{"/missing", "   IsDone     =1\n   IsComplete =1\n   IsErr      =0\n   GetStat    =3\n"
		             "   GetOSErr   =0\n   response   =Not Found (#404)\n\n"},
		// A reset in the middle of the body.
		{"/reset", "   IsDone     =1\n   IsComplete =0\n   IsErr      =0\n   GetStat    =3\n"
		           "   GetOSErr   =0\n   response   =OK (#200)\n\n"},
		// A header block past 64 KiB.
		{"/bigheader", "   IsDone     =1\n   IsComplete =0\n   IsErr      =1\n   GetStat    =3\n"
		               "   GetOSErr   =" + std::to_string(EMSGSIZE) + "\n   response   =OK (#200)\n\n"},
	};
	for (const auto& c : cases) {
		std::string local = dir + "q" + std::string(c.path + 1);
		EXPECT_EQ(fetch(2, "mirror.test", c.path, local), 2) << c.path;
		std::string log = log_text();
		std::string head = "HTTP Error for " + local + "\n   server     =mirror.test\n   file       =" +
		                   c.path + "\n";
		EXPECT_NE(log.find(head + c.block_tail), std::string::npos) << c.path << "\n" << log;
		EXPECT_EQ(http.down_slots[2], nullptr);
	}
}

// ---------------------------------------------------------------------------
// Bounds: a transfer takes its declared length and no more, and never more
// than its caller allows; what it cannot keep it removes.

TEST_F(HttpClient, RepliesAreTakenUpToTheirLengthAndTheirBound)
{
	QuirkServer qs;
	ASSERT_TRUE(qs.start());
	use_proxy(qs.port());
	struct {
		const char* path;
		int64_t max_bytes;
		int result;
		const char* file;   // the local file afterwards (nullptr: none)
		const char* reason; // failure_reason's beginning
	} cases[] = {
		// 15 bytes where 10 were announced: the 10 are the file.
		{"/extra", -1, 1, "0123456789", ""},
		{"/ok/5000", 1000, 2, nullptr, "the reply is larger than the file may be (5000 bytes or more)"},
		{"/ok/1000", 1000, 1, nullptr, ""},
		{"/endless", 200000, 2, nullptr, "the reply is larger than the installer accepts (more than 200000 bytes)"},
		{"/redirect", -1, 2, "<html><body>Moved</body></html>", "the server sends a redirect (#301), which is not followed"},
		{"/missing", -1, 2, "<html><body>Not Found</body></html>", "the server answers #404 Not Found"},
	};
	int n = 0;
	for (const auto& c : cases) {
		std::string local = dir + "b" + std::to_string(++n);
		int r = 0;
		for (int i = 0; i < 20000 && r == 0; ++i, pause_ms(1))
			r = http.net_check(4, "mirror.test", c.path, local, c.max_bytes);
		EXPECT_EQ(r, c.result) << c.path << ": " << http.failure_reason[4];
		EXPECT_EQ(http.failure_reason[4].rfind(c.reason, 0), 0u) << c.path << ": " << http.failure_reason[4];
		if (c.file) {
			EXPECT_EQ(read_file_text(local), c.file) << c.path;
		} else if (r == 2) {
			EXPECT_FALSE(entry_exists(local)) << c.path;
		}
	}
}

// Whoever answers can write any length: one that is not plain digits, or
// two that disagree, fail the transfer with its cause, and the same slot then
// fetches a sound reply.
TEST_F(HttpClient, RepliesWhoseLengthCannotBeReadFailAndTheSlotGoesOn)
{
	QuirkServer qs;
	ASSERT_TRUE(qs.start());
	use_proxy(qs.port());
	const std::string unreadable = "the server sent a reply whose length cannot be read";
	struct {
		std::vector<std::string> lengths; // one Content-Length field each
		int result;
	} cases[] = {
		{{"-5"}, 2},
		{{"-1"}, 2},
		{{"abc"}, 2},
		{{""}, 2},
		{{"+5"}, 2},
		{{"5, 5"}, 2},
		{{"1e3"}, 2},
		{{"\x01" "5"}, 2},
		{{"9223372036854775808"}, 2},
		{{"5", "6"}, 2},
		{{"5", "abc"}, 2},
		{{"5", "5"}, 1},
		{{" 5 ", "5"}, 1},
	};
	int n = 0;
	for (const auto& c : cases) {
		std::string path = "/lengths", shown;
		for (const std::string& v : c.lengths) {
			path += "/" + v;
			shown += "[" + v + "]";
		}
		std::string local = dir + "len" + std::to_string(++n);
		EXPECT_EQ(fetch(3, "mirror.test", path, local), c.result) << shown;
		if (c.result == 1) {
			EXPECT_EQ(read_file_text(local), "hello") << shown;
			EXPECT_EQ(http.failure_reason[3], "") << shown;
		} else {
			EXPECT_EQ(http.failure_reason[3], unreadable) << shown;
			EXPECT_FALSE(http.failed_unreached[3]) << shown; // the reply's fault: retried as any
			EXPECT_FALSE(entry_exists(local)) << shown;
			EXPECT_NE(log_text().find("HTTP Error for " + local + "\n"), std::string::npos) << shown;
		}
		EXPECT_EQ(http.down_slots[3], nullptr) << shown;
		EXPECT_EQ(fetch(3, "mirror.test", "/ok/7", local), 1) << "after " << shown;
		EXPECT_EQ(read_file_text(local), pattern(7)) << "after " << shown;
	}
}

// A disk that fills up (here a file-size limit) fails the transfer with its
// error and leaves no partial file.
TEST_F(HttpClient, AFullDiskLeavesNoPartialFile)
{
	QuirkServer qs;
	ASSERT_TRUE(qs.start());
	use_proxy(qs.port());
	std::string local = dir + "full.zip";
	int status = run_in_child("", [&] {
		signal(SIGXFSZ, SIG_IGN);
		struct rlimit lim = {100000, 100000};
		setrlimit(RLIMIT_FSIZE, &lim);
		int r = 0;
		for (int i = 0; i < 20000 && r == 0; ++i, pause_ms(1))
			r = http.net_check(2, "mirror.test", "/ok/300000", local);
		bool ok = r == 2 && http.failure_reason[2] == "the transfer failed: " + error_str(EFBIG) &&
		          !entry_exists(local);
		_exit(ok ? 0 : 1);
	});
	EXPECT_EQ(status, 0);
	EXPECT_FALSE(entry_exists(local));
}

TEST_F(HttpClient, RefusedConnectionFailsWithALogBlock)
{
	use_proxy(testsrv::free_port());	// nothing listens there
	std::string local = dir + "r.zip";
	EXPECT_EQ(fetch(1, "mirror.test", "/directory.txt.zip", local), 2);
	std::string log = log_text();
	EXPECT_NE(log.find("HTTP Error for " + local + "\n"), std::string::npos) << log;
	EXPECT_NE(log.find("   response   = (#-1)\n\n"), std::string::npos) << log;
}

// The name is logged escaped: its line break cannot start a line of its own.
TEST_F(HttpClient, UnusableHostNameFailsAtTheFirstCall)
{
	std::string local = dir + "h.txt";
	EXPECT_EQ(http.net_check(0, "bad host\r\nX-Evil: 1", "/serverlist.txt", local), 2);
	std::string log = log_text();
	EXPECT_NE(log.find("Translated server bad host\\r\\nX-Evil: 1 to IP addy: (name not usable) and port = 80\n"),
	          std::string::npos) << log;
	EXPECT_NE(log.find(failure_block(local, "bad host\\r\\nX-Evil: 1", "/serverlist.txt", 0, 0, 1, 0,
	                                 kErrNetNoServer, "", 0)), std::string::npos) << log;
	EXPECT_EQ(log.find("\nX-Evil"), std::string::npos) << log;
}

// The look-up line names the host and port that were looked up (the
// proxy's when one is set) and says that the look-up failed.
TEST_F(HttpClient, TheLookUpLineNamesWhatWasLookedUp)
{
	struct {
		const char* proxy_host;
		int proxy_port;
		const char* server;
		std::string line;
	} cases[] = {
		{"proxy-gone.invalid", 3129, "www.zenthra.example",
		 "Translated server proxy-gone.invalid to IP addy: (look-up failed) and port = 3129\n"},
		{"", 0, "mirror-gone.invalid", "Translated server mirror-gone.invalid to IP addy: (look-up failed) and port = 80\n"},
	};
	for (const auto& c : cases) {
		http.proxy_host = c.proxy_host;
		http.proxy_port_int = c.proxy_port;
		EXPECT_EQ(http.net_check(0, c.server, "/serverlist.txt", dir + "l"), 2) << c.server;
		std::string log = log_text();
		EXPECT_NE(log.find(c.line), std::string::npos) << log;
		EXPECT_EQ(log.find("0.0.0.0"), std::string::npos) << log;
	}
	EXPECT_EQ(log_text().find("Translated server www.zenthra.example"), std::string::npos);
}

TEST_F(HttpClient, ANameNotFoundAgainAndAgainIsLoggedOnce)
{
	// As offline, where every retry of the server list fails at the look-up.
	std::string local = dir + "h.txt";
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(http.net_check(0, "bad host again", "/serverlist.txt", local), 2);
	std::string log = log_text();
	size_t first = log.find("Translated server bad host again to IP addy");
	EXPECT_NE(first, std::string::npos) << log;
	EXPECT_EQ(log.find("Translated server bad host again to IP addy", first + 1), std::string::npos) << log;
}

TEST_F(HttpClient, OutputFileThatCannotBeCreatedIsAnError)
{
	QuirkServer qs;
	ASSERT_TRUE(qs.start());
	use_proxy(qs.port());
	std::string local = dir + "no/such/folder/f.zip";
	EXPECT_EQ(fetch(2, "mirror.test", "/ok/10", local), 2);
	EXPECT_NE(log_text().find("   GetOSErr   =" + std::to_string(ENOENT) + "\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Replies that only end by the idle time-out: 2 and nothing logged

TEST_F(HttpClient, SilentServerTimesOutAfterThirtySecondsWithoutLog)
{
	QuirkServer qs;
	ASSERT_TRUE(qs.start());
	use_proxy(qs.port());
	const std::string local = dir + "s.zip";
	for (int i = 0; i < 20000 && qs.request(1).empty(); ++i) {
		ASSERT_EQ(http.net_check(2, "mirror.test", "/stall", local), 0);
		pause_ms(1);
	}
	xtim.act_time = 30.0f;	// not yet more than 30 s
	EXPECT_EQ(http.net_check(2, "mirror.test", "/stall", local), 0);
	xtim.act_time = 30.5f;
	EXPECT_EQ(http.net_check(2, "mirror.test", "/stall", local), 2);
	EXPECT_EQ(http.down_slots[2], nullptr);
	EXPECT_EQ(log_text().find("HTTP Error for "), std::string::npos);
}

// A server that answers nothing: its proxy gets the blame only after 30 s.
TEST_F(HttpClient, AReplyThatNeverComesIsNamedAfterTheTimeOut)
{
	QuirkServer qs;
	ASSERT_TRUE(qs.start());
	use_proxy(qs.port());
	std::string local = dir + "n.zip";
	for (int i = 0; i < 20000 && qs.request(1).empty(); ++i, pause_ms(1))
		ASSERT_EQ(http.net_check(2, "mirror.test", "/stall", local), 0);
	xtim.act_time = 31.0f;
	EXPECT_EQ(http.net_check(2, "mirror.test", "/stall", local), 2);
	EXPECT_EQ(http.failure_reason[2], "the proxy 127.0.0.1 (port " + std::to_string(qs.port()) +
	                                      ") sent no reply for 30 seconds");
	EXPECT_TRUE(http.failed_unreached[2]);
}

// ---------------------------------------------------------------------------
// Replies judged when the server closes, or by their chunks: all at once,
// with the clock standing still (no time-out can end them).

TEST(ChunkDecoder, DecodesChunksAndRefusesDamage)
{
	struct {
		const char* name;
		std::string wire;
		std::string body;
		chunk_decoder::phase end;
	} cases[] = {
		{"two chunks and a trailer", "5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\nX-Sum: 1\r\n\r\nafter", "hello world",
		 chunk_decoder::done},
		{"upper-case hex, blank before an extension", "A \r\n0123456789\r\n0\r\n\r\n", "0123456789", chunk_decoder::done},
		{"leading zeros do not count as digits", "0000000000000000005\r\nhello\r\n0\r\n\r\n", "hello",
		 chunk_decoder::done},
		{"no last chunk yet", "5\r\nhello\r\n", "hello", chunk_decoder::size_line},
		{"size not hexadecimal", "5\r\nhello\r\nzz\r\n", "hello", chunk_decoder::damaged},
		{"empty size line", "\r\n", "", chunk_decoder::damaged},
		{"16 digits", "1000000000000005\r\nhello\r\n", "", chunk_decoder::damaged},
		{"data longer than its size", "5\r\nhello!\r\n0\r\n\r\n", "hello", chunk_decoder::damaged},
		{"LF alone ends no line", "5\nhello\n0\n\n", "", chunk_decoder::damaged},
		{"size line past its bound", std::string(http_chunk_line_max + 1, '0'), "", chunk_decoder::damaged},
	};
	for (const auto& c : cases) {
		// All at once, and one byte at a time: the same outcome.
		for (size_t piece : {c.wire.size(), size_t(1)}) {
			chunk_decoder d;
			std::vector<char> out;
			for (size_t i = 0; i < c.wire.size(); i += piece)
				d.feed(c.wire.data() + i, std::min(piece, c.wire.size() - i), out);
			EXPECT_EQ(std::string(out.begin(), out.end()), c.body) << c.name << " / " << piece;
			EXPECT_EQ(d.state(), c.end) << c.name << " / " << piece;
		}
	}
	// A trailer block larger than a header block may be is damage.
	chunk_decoder d;
	std::vector<char> out;
	std::string line = "X-Pad: " + std::string(4000, 'p') + "\r\n";
	d.feed("0\r\n", 3, out);
	for (size_t sent = 0; sent <= http_max_header_bytes; sent += line.size()) d.feed(line.data(), line.size(), out);
	EXPECT_EQ(d.state(), chunk_decoder::damaged);
}

TEST_F(HttpClient, RepliesAreJudgedAtTheCloseOrTheirLastChunk)
{
	QuirkServer qs;
	ASSERT_TRUE(qs.start());
	use_proxy(qs.port());
	std::string proxy = "the proxy 127.0.0.1 (port " + std::to_string(qs.port()) + ")";
	struct {
		const char* path;
		int64_t max_bytes;
		int result;
		std::string file;   // the local file afterwards ("-": none)
		std::string reason; // failure_reason's beginning
	} cases[] = {
		{"/nolength", -1, 1, "hello", ""},
		{"/lowercase", -1, 1, "hello", ""},
		{"/nolength404", -1, 2, "<HTML><BODY>404 Not Found</BODY></HTML>\n", "the server answers #404 Not Found"},
		{"/short", -1, 2, pattern(40), "the reply ended after 40 of 100 bytes"},
		{"/closed", -1, 2, "-", proxy + " closed the connection without a reply"},
		{"/chunked/5500", -1, 1, pattern(5500), ""},
		{"/chunkeof", -1, 2, "0123456789", "the reply ended before its last chunk, after 10 bytes"},
		{"/badchunk", -1, 2, "-", "the server sent a damaged chunked reply"},
		{"/chunkdigits", -1, 2, "-", "the server sent a damaged chunked reply"},
		{"/hugechunk", 100000, 2, "-", "the reply is larger than the installer accepts (more than 100000 bytes)"},
		{"/endless", 200000, 2, "-", "the reply is larger than the installer accepts (more than 200000 bytes)"},
		{"/bigheader", -1, 2, "-", "the server sent headers too long for the installer (more than 65536 bytes)"},
		{"/gzipcoding", -1, 2, "-",
		 "the server sends the reply in a coding the installer cannot read (gzip, chunked)"},
	};
	int n = 0;
	for (const auto& c : cases) {
		std::string local = dir + "c" + std::to_string(++n);
		EXPECT_EQ(fetch(3, "mirror.test", c.path, local, c.max_bytes), c.result) << c.path;
		EXPECT_EQ(http.failure_reason[3].rfind(c.reason, 0), 0u) << c.path << ": " << http.failure_reason[3];
		EXPECT_EQ(http.failed_unreached[3], std::string(c.path) == "/closed") << c.path;
		if (c.file == "-") {
			EXPECT_FALSE(entry_exists(local)) << c.path;
		} else {
			EXPECT_EQ(read_file_text(local), c.file) << c.path;
		}
	}
}

// Connections that reach nobody name their cause, and who was not reached.
TEST_F(HttpClient, FailedConnectionsNameTheirCause)
{
	int closed_port = testsrv::free_port(); // nothing listens there
	// A listener that never accepts, its queue full: a further connect waits.
	int full = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in a{};
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t alen = sizeof a;
	ASSERT_EQ(bind(full, (sockaddr*)&a, sizeof a), 0);
	ASSERT_EQ(listen(full, 0), 0);
	getsockname(full, (sockaddr*)&a, &alen);
	int full_port = ntohs(a.sin_port);
	int queued = socket(AF_INET, SOCK_STREAM, 0);
	ASSERT_EQ(connect(queued, (sockaddr*)&a, sizeof a), 0);

	struct {
		const char* name;
		std::string proxy_host;
		int proxy_port;
		const char* server;
		std::string reason;
	} cases[] = {
		{"refused", "127.0.0.1", closed_port, "mirror.test",
		 "the proxy 127.0.0.1 (port " + std::to_string(closed_port) + ") refuses the connection"},
		{"proxy not found", "no-such-proxy.invalid", 3128, "mirror.test",
		 "the proxy's name no-such-proxy.invalid cannot be found"},
		{"server not found", "", 0, "no-such-host.invalid", "the server's name no-such-host.invalid cannot be found"},
		{"server name unusable, proxy or not", "127.0.0.1", closed_port, "bad host",
		 "the server's name bad host cannot be found"},
		{"no answer", "127.0.0.1", full_port, "mirror.test",
		 "the connection to the proxy 127.0.0.1 (port " + std::to_string(full_port) + ") timed out"},
	};
	for (const auto& c : cases) {
		http.proxy_host = c.proxy_host;
		http.proxy_port_int = c.proxy_port;
		xtim.act_time = 0.0f;
		int r = 0;
		for (int i = 0; i < 200 && r == 0; ++i, pause_ms(1)) r = http.net_check(0, c.server, "/serverlist.txt", dir + "l");
		if (r == 0) {
			ASSERT_EQ(http.down_slots[0]->GetStat(), 1) << c.name << ": still connecting";
			xtim.act_time = 31.0f;
			r = http.net_check(0, c.server, "/serverlist.txt", dir + "l");
		}
		EXPECT_EQ(r, 2) << c.name;
		EXPECT_EQ(http.failure_reason[0], c.reason) << c.name;
		EXPECT_TRUE(http.failed_unreached[0]) << c.name;
	}
	close(queued);
	close(full);
}

// The server list and the listing are asked for past caches; nothing else
// in the request changes.
TEST_F(HttpClient, NoCacheAsksCachesOnTheWayForAFreshCopy)
{
	QuirkServer qs;
	ASSERT_TRUE(qs.start());
	use_proxy(qs.port());
	EXPECT_EQ(fetch(0, "www.test", "/ok/5/serverlist.txt", dir + "l", -1, false, true), 1);
	EXPECT_EQ(qs.request(1), "GET http://www.test/ok/5/serverlist.txt HTTP/1.1\r\nCache-Control: no-cache\r\n"
	                         "Connection: close\r\nHost: www.test\r\nPragma: no-cache\r\nUser-agent: " +
	                             std::string(kAgent) + "\r\n\r\n");
}

// ---------------------------------------------------------------------------
// The servers and proxies users meet, from Debian's packages

TEST_F(HttpClient, RealServersAndProxiesAreReadAsTheySpeak)
{
	std::string root = dir + "root/";
	mkdir(root.c_str(), 0755);
	mkdir((root + "All").c_str(), 0755);
	std::string data;
	for (unsigned i = 0; i < 100000u; ++i) data += static_cast<char>('a' + (i * 7919u >> 3) % 26);
	write_file(root + "All/data.zip", data);

	NginxServer ng, ng_ssi;
	ng.add_site("mirror.test", root);
	ng_ssi.add_site("mirror.test", root);
	ng_ssi.add_http_lines("  ssi on; ssi_types *;"); // its replies come in chunks
	ASSERT_TRUE(ng.start()) << ng.error_log();
	ASSERT_TRUE(ng_ssi.start()) << ng_ssi.error_log();
	PeerServer hap_nginx, busybox, hap_busybox, tinyproxy;
	ASSERT_TRUE(hap_nginx.start_haproxy(ng.port())) << hap_nginx.log();
	ASSERT_TRUE(busybox.start_busybox_httpd(root)) << busybox.log();
	// BusyBox takes no absolute-form request line: HAProxy passes the path alone.
	ASSERT_TRUE(hap_busybox.start_haproxy(busybox.port(), "  http-request set-uri %[path]\n")) << hap_busybox.log();
	ASSERT_TRUE(tinyproxy.start_tinyproxy("BasicAuth zenthra secret\n")) << tinyproxy.log();

	struct {
		const char* name;
		int port;
		const char* path;
		const char* seen; // what the peer does: "lower-case length", "chunked", "no length"
		int64_t length;   // the length the transfer takes from the reply
		int result;
		std::string file_or_reason;
	} cases[] = {
		{"HAProxy before nginx", hap_nginx.port(), "/All/data.zip", "lower-case length", 100000, 1, data},
		{"nginx with ssi", ng_ssi.port(), "/All/data.zip", "chunked", -1, 1, data},
		{"BusyBox httpd, its 404", hap_busybox.port(), "/All/missing.zip", "no length", -1, 2,
		 "the server answers #404 Not Found"},
		{"BusyBox httpd, its 400", busybox.port(), "/All/data.zip", "no length", -1, 2,
		 "the server answers #400 Bad Request"},
		{"tinyproxy with a password", tinyproxy.port(), "/All/data.zip", "no length", -1, 2,
		 "the proxy wants a user name and password (#407), which the installer cannot give; the proxy is set in "
		 "the preferences"},
	};
	for (const auto& c : cases) {
		use_proxy(c.port);
		std::string local = dir + "p.zip", seen;
		int64_t length = -2;
		int r = 0;
		for (int i = 0; i < 20000 && r == 0; ++i, pause_ms(1)) {
			r = http.net_check(2, "mirror.test", c.path, local);
			const down_class* d = http.down_slots[2];
			if (d && d->headers_done) {
				length = d->content_length;
				auto len = d->headers.find("Content-Length");
				seen = d->chunked                       ? "chunked"
				       : len == d->headers.end()        ? "no length"
				       : len->first == "content-length" ? "lower-case length"
				                                        : "length";
			}
		}
		EXPECT_EQ(seen, c.seen) << c.name;
		EXPECT_EQ(length, c.length) << c.name;
		EXPECT_EQ(r, c.result) << c.name << ": " << http.failure_reason[2];
		if (c.result == 1)
			EXPECT_TRUE(read_file_text(local) == c.file_or_reason) << c.name;
		else
			EXPECT_EQ(http.failure_reason[2], c.file_or_reason) << c.name;
	}
}

TEST_F(HttpClient, BodyBytesRestartTheIdleClock)
{
	QuirkServer qs;
	ASSERT_TRUE(qs.start());
	use_proxy(qs.port());
	std::string local = dir + "trickle.zip";
	int r = 0;
	int64_t seen = 0;
	for (int i = 0; i < 20000 && r == 0; ++i) {
		r = http.net_check(2, "mirror.test", "/trickle/8", local);
		down_class* d = http.down_slots[2];
		if (d && d->received > seen) {
			seen = d->received;
			xtim.act_time += 20.0f;	// 20 s between bytes: each byte restarts the clock
		}
		pause_ms(1);
	}
	EXPECT_EQ(r, 1);
	EXPECT_EQ(read_file_text(local), pattern(8));
}

// ---------------------------------------------------------------------------
// Programming errors

struct AlertSeen : std::runtime_error {
	using std::runtime_error::runtime_error;
};

void throwing_hook(const std::string& s1, const std::string&, const std::string&, const std::string& s4,
                   int type, const char*, int)
{
	if (type == t_exit) throw AlertSeen(s1 + "|" + s4);
}

TEST_F(HttpClient, MisuseIsAFatalAlert)
{
	VIDARU_alert_hook = throwing_hook;
	struct {
		int slot;
		const char* server;
		const char* path;
		std::string alert;
	} cases[] = {
		{6, "mirror.test", "/x", "Too many download objects requested!|"},
		{-1, "mirror.test", "/x", "Too many download objects requested!|"},
		{0, "mirror.test/", "/x", "net_check error! You have a dirchar at the end of the server name!|mirror.test/"},
		{0, "mirror.test", "x", "net_check error! You do not have a dirchar at the beginning of the directory name!|x"},
	};
	for (const auto& c : cases) {
		try {
			http.net_check(c.slot, c.server, c.path, dir + "m");
			ADD_FAILURE() << "no alert for " << c.slot << " " << c.server << " " << c.path;
		} catch (const AlertSeen& e) {
			EXPECT_EQ(std::string(e.what()), c.alert);
		}
	}
	VIDARU_alert_hook = nullptr;
}

}  // namespace

// A transfer already in a slot when the program's first network call comes
// stays there: that call starts the socket layer and clears nothing. Run in
// a child whose program has made no network call yet, whatever ran before.
TEST_F(HttpClient, TransfersMadeBeforeTheFirstCallAreKept)
{
	std::string early_file = dir + "early.bin";
	std::string other_file = dir + "other.bin";
	int status = run_in_child("", [&] {
		ot_inited = 0;
		http_class h;
		http_headers hdr;
		down_class* early = new down_class("127.0.0.1", 1, "/early", false, hdr, nullptr, 0, early_file.c_str());
		h.down_slots[3] = early;
		h.net_check(2, "127.0.0.1", "/other", other_file);
		EXPECT_EQ(ot_inited, 1);
		EXPECT_EQ(h.down_slots[3], early);
		h.net_drop_all();
	});
	EXPECT_EQ(status, 0);
}

// ---------------------------------------------------------------------------
// The failure log: a series of equal failures of one request is counted, and
// its count written when the series ends.

TEST(HttpFailureLog, TheCountIsWrittenWhenASeriesEnds)
{
	using request = http_failure_log::request;
	const request a0{"a.test", "/r/f.zip", "/t/0.zip", "f.zip"};    // the file from a on slot 0
	const request a1{"a.test", "/r/f.zip", "/t/1.zip", "f.zip"};    // on slot 1
	const request b0{"b.test", "/r/f.zip", "/t/0.zip", "f.zip"};    // from b, the same path
	const request g0{"a.test", "/r/g.zip", "/t/0.zip", "g.zip"};    // another file
	const std::string count_a0 = "HTTP Error for /t/0.zip from a.test/r/f.zip came 2 more times as above.\n\n";
	enum what { fail, other_fail, arrive, flush };
	struct step {
		what w;
		request r;
	};
	const struct {
		const char* what;
		std::vector<step> steps;
		std::string log; // after the block of a0's first failure
		size_t open;     // series left open
	} cases[] = {
	    {"the file arrives from another mirror", {{fail, a0}, {fail, a0}, {arrive, b0}}, count_a0, 0},
	    {"the file arrives on another slot", {{fail, a0}, {fail, a0}, {arrive, a1}}, count_a0, 0},
	    {"the request fails another way",
	     {{fail, a0}, {fail, a0}, {other_fail, a0}},
	     count_a0 + "HTTP Error for /t/0.zip\nother\n\n", 1},
	    {"another file's arrival ends nothing; the quit ends it", {{fail, a0}, {fail, a0}, {arrive, g0}, {flush, a0}},
	     count_a0, 0},
	    {"each mirror's series is its own", {{fail, b0}, {fail, a0}, {fail, b0}, {fail, a0}, {flush, a0}},
	     "HTTP Error for /t/0.zip\nblock\n\n" + count_a0 +
	         "HTTP Error for /t/0.zip from b.test/r/f.zip came 1 more time as above.\n\n",
	     0},
	    {"a single failure has no count", {{arrive, b0}}, "", 0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		TempDir tmp{"failure_log"};
		xer.open(tmp.path() + "Log.txt");
		http_failure_log log;
		log.failed(a0, "HTTP Error for /t/0.zip\nblock\n\n");
		for (const step& s : c.steps) {
			if (s.w == fail) log.failed(s.r, "HTTP Error for " + s.r.local + "\nblock\n\n");
			if (s.w == other_fail) log.failed(s.r, "HTTP Error for " + s.r.local + "\nother\n\n");
			if (s.w == arrive) log.arrived(s.r);
			if (s.w == flush) log.flush();
		}
		xer.close();
		EXPECT_EQ(read_file_text(tmp.path() + "Log.txt"), "HTTP Error for /t/0.zip\nblock\n\n" + c.log);
		EXPECT_EQ(log.open_series(), c.open);
	}
}

// Requests that never succeed hold no more than max_series series: the one
// that failed longest ago ends, with its count.
TEST(HttpFailureLog, OpenSeriesAreBounded)
{
	TempDir tmp{"failure_log"};
	xer.open(tmp.path() + "Log.txt");
	http_failure_log log;
	const size_t n = http_failure_log::max_series + 2;
	for (int round = 0; round < 2; ++round)
		for (size_t i = 0; i < n; ++i) {
			std::string f = "f" + std::to_string(i) + ".zip";
			log.failed({"a.test", "/" + f, "/t/0.zip", f}, "block " + std::to_string(i) + "\n");
			EXPECT_LE(log.open_series(), http_failure_log::max_series);
		}
	log.flush();
	xer.close();
	std::string text = read_file_text(tmp.path() + "Log.txt");
	// The second round found none of its series open: every block twice, no count.
	EXPECT_EQ(text.find("more time"), std::string::npos) << text.substr(0, 2000);
	EXPECT_EQ(count_in(text, "block 0\n"), 2);
	EXPECT_EQ(count_in(text, "block " + std::to_string(n - 1) + "\n"), 2);
}

// With max_series open, a new series ends the one that failed longest ago
// (not the one that began first), and that one's count is written then.
TEST(HttpFailureLog, ASeriesPushedOutByNewerOnesEndsWithItsCount)
{
	using request = http_failure_log::request;
	auto req = [](const std::string& f) { return request{"a.test", "/" + f, "/t/0.zip", f}; };
	auto count = [](const std::string& f, int n) {
		return "HTTP Error for /t/0.zip from a.test/" + f + " came " + std::to_string(n) + " more time" +
		       (n == 1 ? "" : "s") + " as above.\n";
	};
	const size_t k = http_failure_log::max_series;
	const struct {
		const char* what;
		std::vector<std::pair<std::string, int>> before; // file, failures
		size_t newer;                                     // series of one failure each, after them
		std::vector<std::pair<std::string, int>> after;
		std::vector<std::string> counts;                  // written, with no flush
	} cases[] = {
	    {"pushed out by max_series newer ones", {{"a.zip", 3}}, k, {}, {count("a.zip", 2)}},
	    {"the one that failed longest ago ends", {{"a.zip", 2}, {"b.zip", 2}}, k - 2, {{"a.zip", 1}, {"z.zip", 1}},
	     {count("b.zip", 1)}},
	    {"none while there is room", {{"a.zip", 2}}, k - 1, {}, {}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		TempDir tmp{"failure_log"};
		xer.open(tmp.path() + "Log.txt");
		http_failure_log log;
		auto fail = [&](const std::vector<std::pair<std::string, int>>& series) {
			for (const auto& s : series)
				for (int i = 0; i < s.second; ++i)
					log.failed(req(s.first), "block " + s.first + "\n");
		};
		fail(c.before);
		for (size_t i = 0; i < c.newer; ++i)
			log.failed(req("n" + std::to_string(i) + ".zip"), "block n\n");
		fail(c.after);
		xer.close();
		std::vector<std::string> counts;
		std::istringstream text(read_file_text(tmp.path() + "Log.txt"));
		for (std::string line; std::getline(text, line);)
			if (line.find("more time") != std::string::npos)
				counts.push_back(line + "\n");
		EXPECT_EQ(counts, c.counts);
		EXPECT_EQ(log.open_series(), k);
	}
}

// Through net_check: a file that failed twice on one mirror and then
// arrives from another (the mirrors' paths differ) ends the first's series.
TEST_F(HttpClient, AFileFromAnotherMirrorEndsTheFailuresOfTheFirst)
{
	std::string root = dir + "root/";
	run_sh("mkdir -p " + sh_quote(root + "b/All"));
	write_file(root + "b/All/f.zip", "file");
	NginxServer ng;
	ng.add_site("mirror.test", root);
	ASSERT_TRUE(ng.start()) << ng.error_log();
	use_proxy(ng.port());
	for (int i = 0; i < 2; ++i) EXPECT_EQ(fetch(2, "mirror.test", "/a/All/f.zip", dir + "0.zip", -1, false, false, 3), 2);
	EXPECT_EQ(log_text().find("more time"), std::string::npos);
	EXPECT_EQ(fetch(3, "mirror.test", "/b/All/f.zip", dir + "1.zip", -1, false, false, 3), 1);
	EXPECT_EQ(count_in(log_text(), "HTTP Error for " + dir + "0.zip from mirror.test/a/All/f.zip came 1 more time as "
	                                "above.\n"),
	          1)
	    << log_text();
}
