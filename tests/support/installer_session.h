// One run of the real installer program for end-to-end tests: a private
// Xvfb, an nginx on 127.0.0.1 serving the web host and the mirror from one
// folder, and the installer in that X server with its own home,
// preferences folder, temporary folder and working folder (where Log.txt
// lands). The installer runs as probe_installer_frames, which counts its
// frames, so that a click waits for a frame that has seen the pointer.
// Everything is stopped when the object goes.
//
//   InstallerSession s;
//   copy a release into s.site() + "Zenthra R/"; s.write_server_list("Zenthra R");
//   ASSERT_TRUE(s.start(s.root() + "dest/")) << s.why();   // "-path" dest
//   ASSERT_TRUE(s.wait_until([&] { return s.install_button() == 2; }, 30));
//   s.click(491, 679);                                      // INSTALL
//   s.wait_until([&] { return s.status_complete(); }, 60);
//   s.requests();   // "GET http://mirror.zenthra.test/... HTTP/1.1" in order
//
// Points are screen pixels with the origin at the top left: the window
// fills the 1024x768 screen, so pixel (x, v) is UI point (x, 768 - v).
#pragma once

#include "support/nginx_server.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

class InstallerSession {
public:
	// The host names the installer is told to use; nginx serves site() for both.
	static const char* const web_host;    // serves "/serverlist.txt"
	static const char* const mirror_host; // serves the release folders

	InstallerSession();
	~InstallerSession();
	InstallerSession(const InstallerSession&) = delete;
	InstallerSession& operator=(const InstallerSession&) = delete;

	// Folders of this session, each ending in '/'.
	const std::string& root() const { return root_; } // holds all the others; free for the test
	const std::string& site() const { return site_; } // document root of both hosts
	const std::string& home() const { return home_; } // HOME; XDG_CONFIG_HOME is home() + ".config/"
	const std::string& work() const { return work_; } // the program's folder: Log.txt
	const std::string& bin() const { return bin_; }   // first on PATH: stubs of zenity, xdg-open

	// Writes site() + "serverlist.txt" naming the release folder and one
	// mirror per label, all on mirror_host at the paths given (default "/").
	void write_server_list(const std::string& release_name,
	                       const std::vector<std::string>& mirror_paths = {"/"},
	                       const std::vector<std::string>& labels = {});
	// Puts an executable shell script named name into bin().
	void add_stub(const std::string& name, const std::string& script_body);

	// The program's proxy port: nginx's unless set here (before start), as a
	// stand-in for a network on which no server answers.
	void set_proxy_port(int port) { proxy_port_ = port; }
	// Leaves the proxy options out of the command line (before start): the
	// saved preferences and the test's own options decide.
	void set_proxy_options(bool given) { proxy_options_ = given; }
	// The program started instead of the installer (before start), for
	// example a probe that runs the installer and reports what it draws.
	// It counts its frames as probe_installer_frames does, for click().
	void set_program(const std::string& path) { program_ = path; }
	// The program's environment variable name (before start) in place of the
	// session's own (HOME, TMPDIR, ...); an empty value unsets it.
	void set_env(const std::string& name, const std::string& value) { env_[name] = value; }
	// Words put before the program on its command line (before start), such
	// as {"setpriv", "--reuid=65534", ...} to run it as another user, or
	// {"env", "HOME="} for a variable set to an empty text.
	void set_launcher(const std::vector<std::string>& words) { launcher_ = words; }

	// Starts Xvfb and nginx (the first time) and the installer. dest: the
	// "-path" destination (empty: none); args follow it (the host and proxy
	// options come last). After quit or wait_exit it may start it again.
	bool start(const std::string& dest, const std::vector<std::string>& args = {});
	// Why start failed.
	const std::string& why() const { return why_; }
	bool running();
	// Waits up to timeout_s for the program to end; its exit status (-1 when
	// it had to be killed or never ran).
	int wait_exit(double timeout_s);
	// Clicks EXIT and waits for the program to end: its exit status.
	int quit(double timeout_s = 60);
	// Sends the signal sig (SIGTERM, ...) to the program; false when it is not running.
	bool send_signal(int sig);
	// Ends the program (SIGTERM, then SIGKILL), nginx and Xvfb.
	void stop();

	// Input, through xdotool: move, wait for a frame that saw the pointer, click.
	bool click(int x, int y);
	bool key(const std::string& name); // "Return", "Escape", "a", ...
	bool type(const std::string& text); // into the field that has the keyboard
	// The window's close box, as a window manager sends it.
	bool close_window() { return x_.request_close(); }

	// Looking at the screen.
	bool screenshot(const std::string& png_path) const;
	bool pixel(int x, int y, unsigned char rgb[3]) const;
	// The raw RGB bytes of a w x h rectangle, row by row (empty on failure).
	std::string grab(int x, int y, int w, int h) const;
	// The status line shows the dark green of "INSTALLATION COMPLETE!".
	bool status_complete() const;
	// The INSTALL button: 2 shown and enabled (green tint), 1 shown but
	// disabled (red tint), 0 not shown (installing), -1 screen not readable.
	int install_button() const;
	// The same answer from the button's pixels (RGB bytes of its label's
	// 79 x 18 box at (452, 670)), grabbed by the caller.
	static int install_button_in(const std::string& rgb);
	// A modal window (licence, preferences, alert, question) covers the
	// screen: its plain dark background is where the main screen has sky.
	bool modal_open() const;

	// Polls pred every 50 ms for up to timeout_s; false when it never held or
	// the program ended first without it holding.
	bool wait_until(const std::function<bool()>& pred, double timeout_s);
	// Answers the notices that come before the screen's first frame with
	// Return until the screen shows; false when it never did.
	bool answer_notices_until_the_screen(double timeout_s);

	// What the program left: Log.txt, its standard output and error, the
	// web pages it opened through xdg-open (one a line). Log.txt goes
	// through a buffered stream: past its start-up header, lines show at
	// the program's own flushes (alerts, questions, the install's actions)
	// and at exit.
	std::string log() const;
	std::string output() const;
	std::string opened_urls() const;
	// The request lines nginx served, in order ("GET http://host/path HTTP/1.1"),
	// and the access log's full lines.
	std::vector<std::string> requests() const;
	// nginx before start: nginx().add_http_lines("limit_rate 200k;") and the like.
	NginxServer& nginx() { return nginx_; }
	const xvfb_server& xvfb() const { return x_; }

private:
	bool xdotool(const std::vector<std::string>& args) const;

	TempDir folder_{"session"};  // removed after stop()
	std::string root_ = folder_.path();
	std::string site_, home_, work_, bin_, why_;
	xvfb_server x_;
	NginxServer nginx_;
	int proxy_port_ = 0;
	bool proxy_options_ = true;
	std::map<std::string, std::string> env_;
	std::vector<std::string> launcher_;
	std::string program_ = std::string(ZNT_BUILD_DIR) + "/probe_installer_frames";
	pid_t pid_ = -1;
	int status_ = -1;
	bool serving_ = false;
};

// Releases for the session's mirror, made by zenthra_builder.
namespace release_tools {

// A master folder: the folders and files every master must hold, then
// files (path below the master, platform folder first -> contents).
void make_master(const std::string& master, const std::map<std::string, std::string>& files);
// Runs zenthra_builder over master with old_listing as the previous
// release's listing, into out (which must not hold the release yet). The
// release folder's name, or "" with *output filled when it failed.
std::string build(const std::string& master, const std::string& old_listing, const std::string& out,
                  std::string* output = nullptr);
// An empty previous listing, for a first release.
void write_empty_listing(const std::string& path);
// The listing of release_folder with its release numbers lowered by one, as
// the previous listing for the next build (the builder's own number is fixed).
bool write_previous_listing(const std::string& release_folder, const std::string& path);

} // namespace release_tools
