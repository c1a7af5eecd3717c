// The installer program under Xvfb against a network that lets it down: no
// server answers at all, and a slow mirror after a long stay in the licence
// window. What the screen says comes from a probe that is the installer with
// a hook on its texts (probe_installer_words).
#include "support/file_checks.h"
#include "support/file_text.h"
#include "support/frame_count.h"
#include "support/installer_session.h"
#include "support/server_process.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Stands for a network on which no server answers: resets each connection
// as it comes, noting when it came (seconds of the steady clock).
class SilentNetwork {
public:
	SilentNetwork()
	{
		fd_ = testsrv::listen_loopback(0, &port_);
		if (fd_ < 0)
			return;
		thread_ = std::thread([this] { serve(); });
	}
	~SilentNetwork()
	{
		stop_ = true;
		if (thread_.joinable()) thread_.join();
		if (fd_ >= 0) close(fd_);
	}
	int port() const { return port_; }
	std::vector<double> times()
	{
		std::lock_guard<std::mutex> l(m_);
		return times_;
	}

private:
	void serve()
	{
		while (!stop_) {
			pollfd p = {fd_, POLLIN, 0};
			if (poll(&p, 1, 50) <= 0) continue;
			int c = accept(fd_, nullptr, nullptr);
			if (c < 0) continue;
			double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
			{
				std::lock_guard<std::mutex> l(m_);
				times_.push_back(now);
			}
			// Reset at once, as a network that is down refuses: a plain close
			// after the request could go unseen until the idle time-out.
			linger off = {1, 0};
			setsockopt(c, SOL_SOCKET, SO_LINGER, &off, sizeof off);
			close(c);
		}
	}
	int fd_ = -1, port_ = 0;
	std::atomic<bool> stop_{false};
	std::thread thread_;
	std::mutex m_;
	std::vector<double> times_;
};

// The probe's last line: how long it ran and how many frames it drew.
struct frames_drawn {
	double seconds = 0;
	long count = -1; // -1: no such line
	std::string line;
};
frames_drawn read_frames_drawn(const std::string& output)
{
	frames_drawn f;
	std::smatch m;
	if (std::regex_search(output, m, std::regex("([0-9.]+) drawn frames ([0-9]+)"))) {
		f.seconds = std::stod(m[1]);
		f.count = std::stol(m[2]);
		f.line = m[0];
	}
	return f;
}

}  // namespace

TEST(Offline, TheServerListIsAskedForAgainAtAGrowingPaceAndItsFailureLoggedOnce)
{
	InstallerSession s;
	SilentNetwork net;
	ASSERT_NE(net.port(), 0);
	s.set_proxy_port(net.port());
	s.set_program(std::string(ZNT_BUILD_DIR) + "/probe_installer_words");
	ASSERT_TRUE(s.start(s.root() + "disk/Zenthra/")) << s.why();
	// Attempts after pauses of 0, 1, 2, 4 and 8 seconds: six in about 15 s.
	ASSERT_TRUE(s.wait_until([&] { return net.times().size() >= 6; }, 120)) << net.times().size();
	std::vector<double> t = net.times();
	for (size_t k = 2; k < 6; ++k) {
		double wanted = std::ldexp(1.0, int(k) - 2), gap = t[k] - t[k - 1];
		EXPECT_GE(gap, 0.8 * wanted) << "attempt " << k + 1;
		EXPECT_LE(gap, wanted + 5) << "attempt " << k + 1;
	}
	EXPECT_TRUE(s.screenshot(screens_dir() + "offline.png"));
	EXPECT_EQ(s.quit(), 0) << s.output();
	int attempts = int(net.times().size());

	// One failure block and one line of the pacer, then at the quit the counts of the rest.
	std::string log = s.log();
	EXPECT_EQ(count_in(log, "\n   server     ="), 1) << log;
	std::smatch blocks;
	ASSERT_TRUE(std::regex_search(log, blocks, std::regex(std::string("HTTP Error for [^\n]*serverlist\\.txt from ") +
	                                                      InstallerSession::web_host +
	                                                      "/serverlist\\.txt came ([0-9]+) more times? as above\\.\n")))
	    << log;
	EXPECT_GE(std::stoi(blocks[1]), 1) << log;
	EXPECT_LE(std::stoi(blocks[1]), attempts - 1) << log;
	EXPECT_EQ(count_in(log, "Retry: serverlist.txt failed: "), 1) << log;
	std::smatch m;
	ASSERT_TRUE(std::regex_search(log, m, std::regex("Retry: serverlist.txt failed ([0-9]+) more times? for the same reason")))
	    << log;
	EXPECT_GE(std::stoi(m[1]), attempts - 2) << log; // one more may have come as it quit
	EXPECT_LE(std::stoi(m[1]), attempts - 1) << log;

	// Waiting out a pause, the screen is drawn when its countdown changes,
	// not at every frame (60 a second).
	frames_drawn f = read_frames_drawn(s.output());
	ASSERT_GE(f.count, 0) << s.output();
	EXPECT_LT(f.count, 5 * f.seconds + 60) << f.line;
}

TEST(SlowMirror, TheTimeLeftAfterALongLicenceStayMatchesTheRealRate)
{
	InstallerSession s;
	// Twelve archives of 80 kB from a mirror that gives each connection
	// 64 kB/s, over two streams: some seven seconds of downloading.
	std::map<std::string, std::string> files;
	for (int i = 0; i < 12; ++i)
		files["All/Instructions/Part" + std::to_string(i) + ".bin"] = noise(80000, 7 + i);
	std::string master = s.root() + "master/";
	release_tools::make_master(master, files);
	std::string empty = s.root() + "directory_empty.txt";
	release_tools::write_empty_listing(empty);
	std::string out;
	std::string release = release_tools::build(master, empty, s.root() + "built/", &out);
	ASSERT_NE(release, "") << out;
	std::filesystem::rename(s.root() + "built/" + release, s.site() + release);
	// What the install downloads: every file's archive, in kilobytes.
	double archive_kb = 0;
	for (const auto& e : std::filesystem::recursive_directory_iterator(s.site() + release))
		if (e.is_regular_file() && e.path().filename() != "directory.txt.zip")
			archive_kb += e.file_size() * 0.001;
	s.write_server_list(release);
	s.nginx().add_http_lines("limit_rate 64k;");
	// Each request with the system's clock at its end, its length and its bytes.
	const std::string timed = s.root() + "timed_access.log";
	s.nginx().add_http_lines("log_format timed '$msec $request_time $body_bytes_sent \"$request\"';\naccess_log " +
	                         timed + " timed;");
	s.set_program(std::string(ZNT_BUILD_DIR) + "/probe_installer_words");
	ASSERT_TRUE(s.start(s.root() + "disk/Zenthra/", {"--pref:_stream_count=2"})) << s.why();
	ASSERT_TRUE(s.wait_until([&] { return s.install_button() == 2; }, 180)) << s.log();
	ASSERT_TRUE(s.click(491, 679)); // INSTALL
	ASSERT_TRUE(s.wait_until([&] { return s.modal_open(); }, 60)) << "no licence window";
	// Reading the terms: the window stays for 300 of the program's frames, some five seconds, so
	// that a time left which counted the stay would give a rate far under the real one.
	ASSERT_TRUE(wait_for_probe_frames(s.work(), 300)) << s.output();
	ASSERT_TRUE(s.click(691, 513)); // AGREE
	ASSERT_TRUE(s.wait_until([&] { return s.status_complete(); }, 180)) << s.log();
	EXPECT_EQ(s.quit(), 0);

	// The screen's words with the program's clock: the sentences while
	// installing, and the moment the install was complete.
	struct said {
		double t, left, rate, drawn_clock;
	};
	std::vector<said> texts;
	double agreed = -1, agreed_clock = 0, end = -1;
	std::istringstream in(s.output());
	std::regex left_re("^([0-9.]+) About ([0-9]+) (seconds|minutes|hours) left in the install, downloading at ([0-9]+) "
	                   "kilobytes/second");
	for (std::string line; std::getline(in, line);) {
		std::smatch m;
		if (std::regex_search(line, m, left_re)) {
			double unit = m[3] == "seconds" ? 1 : m[3] == "minutes" ? 60 : 3600;
			texts.push_back({std::stod(m[1]), std::stod(m[2]) * unit, std::stod(m[4]), 0});
		} else if (std::regex_search(line, m, std::regex("^[0-9.]+ drawn at the clock ([0-9.]+)")) &&
		           !texts.empty()) {
			texts.back().drawn_clock = std::stod(m[1]);
		} else if (std::regex_search(line, m, std::regex("^([0-9.]+) licence closed, the clock then ([0-9.]+)")) &&
		           agreed < 0) {
			agreed = std::stod(m[1]);
			agreed_clock = std::stod(m[2]);
		} else if (line.find(" INSTALLATION COMPLETE!") != std::string::npos && end < 0) {
			end = std::stod(line.substr(0, line.find(' ')));
		}
	}
	ASSERT_GT(agreed, 0) << s.output();
	ASSERT_GT(end, agreed) << s.output();
	ASSERT_FALSE(texts.empty()) << s.output();
	// The licence window sat untouched and the progress moved: drawn only
	// when something changed, fewer than 8 frames a second plus 30 in all,
	// not at every frame (60 a second).
	frames_drawn f = read_frames_drawn(s.output());
	ASSERT_GE(f.count, 0) << s.output();
	EXPECT_LT(f.count, 8 * f.seconds + 30) << f.line;
	// The archives as the mirror sent them: when each began and ended (the
	// system's clock) and its bytes.
	struct sent {
		double from, to, kb;
	};
	std::vector<sent> archives;
	{
		std::istringstream log(read_file_text(timed));
		std::regex line_re("^([0-9.]+) ([0-9.]+) ([0-9]+) \"GET [^\"]*\\.zip ");
		for (std::string line; std::getline(log, line);) {
			std::smatch m;
			if (std::regex_search(line, m, line_re) && line.find("directory.txt.zip") == std::string::npos)
				archives.push_back({std::stod(m[1]) - std::stod(m[2]), std::stod(m[1]), std::stod(m[3]) * 0.001});
		}
	}
	double sent_kb = 0;
	for (const sent& a : archives)
		sent_kb += a.kb;
	EXPECT_GE(sent_kb + 0.0005, archive_kb) << "every archive sent whole\n" << read_file_text(timed);
	// What had come by a moment of the system's clock lies between the
	// archives sent whole by then and those begun: nginx sends up to a
	// second's worth of an archive at once, so no share of one under way can
	// be told.
	auto kb_by = [&](double clock, bool begun) {
		double kb = 0;
		for (const sent& a : archives)
			kb += (begun ? clock > a.from : clock >= a.to) ? a.kb : 0;
		return kb;
	};
	// The download starts at AGREE, not at the first time-left sentence: that
	// one comes only past 1% and at a redraw, late on a busy machine.
	double span = end - agreed;
	ASSERT_GT(span, 2) << "the mirror was not slow enough to measure\n" << s.output();
	// From the middle third of the download: the end it foretold, and the
	// rate it gave beside the rate the download really had from AGREE to
	// then, as the mirror sent it. A busy machine takes its archives
	// unevenly, so the real rate is measured rather than taken from the
	// limit, up to the moment the rate was said. The kilobytes it gives were
	// counted after the frame's moment t, at the end of its download slice,
	// in which the mirror may have begun archives and sent their first 64
	// kilobytes at once: those begun are counted up to the clock at which
	// the sentence was drawn, after the slice; those sent whole up to t.
	int checked = 0;
	for (const said& x : texts) {
		if (x.t < agreed + span / 3 || x.t > agreed + 2 * span / 3) continue;
		++checked;
		ASSERT_GT(x.drawn_clock, 0) << "at " << x.t << "\n" << s.output();
		const double whole_rate = kb_by(agreed_clock + (x.t - agreed), false) / (x.t - agreed),
		             begun_rate = kb_by(x.drawn_clock, true) / (x.t - agreed);
		EXPECT_NEAR(x.t + x.left, end, 0.3 * span + 1.5) << "at " << x.t << "\n" << s.output();
		EXPECT_GE(x.rate, 0.6 * whole_rate) << "at " << x.t << "\n" << s.output() << read_file_text(timed);
		EXPECT_LE(x.rate, 1.4 * begun_rate) << "at " << x.t << "\n" << s.output() << read_file_text(timed);
	}
	EXPECT_GT(checked, 0) << s.output();
}
