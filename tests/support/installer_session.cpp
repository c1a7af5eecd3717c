/*
 * Runs a copy of the installer on a private X server, with nginx serving one folder under two host
 * names and with home, PATH and temporary folders below root_. A test fills the site and calls
 * start, then drives the window through xdotool and judges the outcome by pixels, logs, recorded
 * pages and nginx's access lines. pid_ stands for a child not yet reaped; running reaps it and
 * keeps its status for wait_exit. stop ends the program before the servers it uses. The
 * release_tools functions prepare master folders and listings and run the builder over them.
 */
#include "support/installer_session.h"

#include "support/file_checks.h"
#include "support/frame_count.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "support/wait.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

const char* const InstallerSession::web_host = "www.zenthra.test";
const char* const InstallerSession::mirror_host = "mirror.zenthra.test";

namespace {

std::chrono::milliseconds ms_of(double seconds)
{
	return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

// The printable text of a request line in nginx's access log line.
std::string request_of(const std::string& line)
{
	size_t a = line.find('"');
	// With no opening quote, npos is passed on to b, so a line lacking either quote gives an empty
	// string.
	size_t b = a == std::string::npos ? a : line.find('"', a + 1);
	return b == std::string::npos ? std::string() : line.substr(a + 1, b - a - 1);
}

} // namespace

InstallerSession::InstallerSession()
{
	site_ = root_ + "site/";
	home_ = root_ + "home/";
	work_ = root_ + "work/";
	bin_ = root_ + "bin/";
	// mkdir makes one level at a time, so home_ has to stand before its .config.
	for (const std::string& d : {site_, home_, home_ + ".config/", work_, bin_, root_ + "tmp/"})
		mkdir(d.c_str(), 0755);
	// Nothing reaches a real browser or a real dialog: pages are recorded,
	// the folder chooser is cancelled.
	add_stub("xdg-open", "printf '%s\\n' \"$1\" >> '" + root_ + "opened_urls.txt'");
	add_stub("zenity", "exit 1");
}

InstallerSession::~InstallerSession()
{
	stop();
}

void InstallerSession::write_server_list(const std::string& release_name,
                                         const std::vector<std::string>& mirror_paths,
                                         const std::vector<std::string>& labels)
{
	std::string text = "I\n820 version\nSERVERS\n\nBETA " + release_name + "\n\n";
	// The mirrors share one host and differ by path. A mirror without a label is numbered from 1,
	// so index 0 becomes "Test mirror 1".
	for (size_t i = 0; i < mirror_paths.size(); ++i) {
		std::string label = i < labels.size() ? labels[i] : "Test mirror " + std::to_string(i + 1);
		text += std::string("SERVER ") + mirror_host + "\n" + mirror_paths[i] + "\n" + label + "\n\n";
	}
	write_file(site_ + "serverlist.txt", text + "ENDOFLIST\n");
}

void InstallerSession::add_stub(const std::string& name, const std::string& script_body)
{
	std::string path = bin_ + name;
	write_file(path, "#!/bin/sh\n" + script_body + "\n");
	// Without the execute bit the search through PATH would pass the stub over. bin_ comes first
	// in the PATH that start sets, so a stub wins over the system's program of that name.
	chmod(path.c_str(), 0755);
}

bool InstallerSession::start(const std::string& dest, const std::vector<std::string>& args)
{
	why_.clear();
	if (running()) {
		why_ = "the installer is running already";
		return false;
	}
	if (x_.display().empty() && !x_.start(&why_))
		return false;
	// Both names are served from site_, so the server list and the files of every mirror lie in
	// one tree. nginx stays up between runs until stop.
	if (!serving_) {
		nginx_.add_site(web_host, site_);
		nginx_.add_site(mirror_host, site_);
		if (!nginx_.start()) {
			why_ = "nginx did not start: " + nginx_.error_log();
			return false;
		}
		serving_ = true;
	}
	// A copy of its own, so that Log.txt lands in work().
	std::string program = work_ + "zenthra_installer";
	std::error_code ec;
	// An old count would let answer_notices_until_the_screen take the new program for one that has
	// already drawn its screen.
	std::filesystem::remove(work_ + "frames", ec); // a count left by an earlier run
	copy_program(program_, program, ec);
	if (ec) {
		why_ = "cannot copy the installer: " + ec.message();
		return false;
	}
	// With a launcher the program becomes one of its arguments, and pid_ is then the launcher's
	// process.
	std::vector<std::string> argv = launcher_;
	argv.push_back(program);
	if (!dest.empty()) {
		argv.push_back("-path");
		argv.push_back(dest);
	}
	argv.insert(argv.end(), args.begin(), args.end());
	argv.push_back(std::string("--web_host=") + web_host);
	argv.push_back("--store_host=store.zenthra.test");
	argv.push_back("--site_name=www.zenthra.test");
	// Port 0 stands for nginx itself. Through a proxy the installer need not resolve the .test
	// names: the request carries the host, by which nginx chooses the site.
	if (proxy_options_) {
		argv.push_back("--pref:_proxy_host=127.0.0.1");
		argv.push_back("--pref:_proxy_port_int=" + std::to_string(proxy_port_ ? proxy_port_ : nginx_.port()));
	}

	const char* path = getenv("PATH");
	std::map<std::string, std::string> env = {
	    {"DISPLAY", x_.display()},
	    {"SDL_VIDEODRIVER", ""},
	    {"WAYLAND_DISPLAY", ""},
	    {"HOME", home_},
	    {"XDG_CONFIG_HOME", home_ + ".config"},
	    {"XDG_DESKTOP_DIR", ""},
	    {"TMPDIR", root_ + "tmp"},
	    {"PATH", bin_ + ":" + (path ? path : "/usr/bin:/bin")},
	};
	// Applied last, so a test's own variables replace the defaults above.
	for (const auto& e : env_)
		env[e.first] = e.second;
	// Cleared so that the status of an earlier run is not taken for this one's.
	status_ = -1;
	pid_ = test_proc::start_program(argv, env, work_, root_ + "output.txt");
	if (pid_ < 0) {
		why_ = "cannot start the installer";
		return false;
	}
	return true;
}

bool InstallerSession::running()
{
	if (pid_ <= 0)
		return false;
	int st = 0;
	// An exit status can be collected only once, so it is stored here for wait_exit. A signal
	// counts as 128 plus its number: SIGKILL, 9, gives 137. If waitpid fails, the child counts as
	// gone and status_ stays as it was.
	pid_t w = waitpid(pid_, &st, WNOHANG);
	if (w == 0)
		return true;
	if (w == pid_)
		status_ = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? 128 + WTERMSIG(st) : -1;
	pid_ = -1;
	return false;
}

int InstallerSession::wait_exit(double timeout_s)
{
	// The condition itself reaps the child, so status_ is filled by the time the wait succeeds.
	// With no child it returns the last status at once.
	if (::wait_until([&] { return !running(); }, ms_of(timeout_s), std::chrono::milliseconds(20)))
		return status_;
	// Here running has just said that the child is not reaped, so pid_ still names it and no other
	// process.
	kill(pid_, SIGKILL);
	waitpid(pid_, nullptr, 0);
	pid_ = -1;
	return status_ = -1;
}

int InstallerSession::quit(double timeout_s)
{
	// A click that fails is not reported on its own: the program then runs into the time-out, is
	// killed and gives -1.
	click(985, 679);
	return wait_exit(timeout_s);
}

bool InstallerSession::send_signal(int sig)
{
	// running has to be asked first: it sets pid_ to -1 for an ended child, and kill with -1 would
	// signal every process the user may reach.
	return running() && kill(pid_, sig) == 0;
}

void InstallerSession::stop()
{
	// The program gets five seconds to end on SIGTERM, after which wait_exit kills it.
	if (running()) {
		kill(pid_, SIGTERM);
		wait_exit(5);
	}
	nginx_.stop();
	serving_ = false;
	x_.stop();
}

bool InstallerSession::xdotool(const std::vector<std::string>& args) const
{
	std::vector<std::string> all = {"xdotool"};
	all.insert(all.end(), args.begin(), args.end());
	return test_proc::run_program(all, {{"DISPLAY", x_.display()}}, "", 30).status == 0;
}

bool InstallerSession::click(int x, int y)
{
	if (!xdotool({"mousemove", std::to_string(x), std::to_string(y)}))
		return false;
	// The frame reads the pointer when it starts: wait until one that began after the move
	// has run (the count read may lag the program's by one).
	if (!wait_for_probe_frames(work_, 3))
		return false;
	return xdotool({"click", "1"});
}

bool InstallerSession::key(const std::string& name)
{
	return xdotool({"key", name});
}

bool InstallerSession::type(const std::string& text)
{
	return xdotool({"type", "--delay", "50", text});
}

bool InstallerSession::screenshot(const std::string& png_path) const
{
	return x_.screenshot(png_path);
}

bool InstallerSession::pixel(int x, int y, unsigned char rgb[3]) const
{
	return x_.pixel(x, y, rgb);
}

// Gives raw pixels, three bytes each, row by row from the top left. A strip of 200 x 14 at (150,
// 142) is asked for as 200x14+150+142 and must come back as 8400 bytes.
std::string InstallerSession::grab(int x, int y, int w, int h) const
{
	std::string out = root_ + "grab.rgb";
	std::string crop = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
	                   std::to_string(y);
	test_proc::program_result r = test_proc::run_program(
	    {"import", "-display", x_.display(), "-window", "root", "-crop", crop, "-depth", "8", "rgb:" + out}, {},
	    "", 60);
	std::string bytes = read_file_text(out);
	// Removed at once, so that a later grab that fails cannot read this picture again.
	unlink(out.c_str());
	// An area reaching past the screen's edge comes back smaller; the size check turns that into
	// an empty result instead of shifted pixels.
	if (r.status != 0 || bytes.size() != (size_t)w * h * 3)
		return "";
	return bytes;
}

// UI heights count from the bottom of the 768-pixel screen and grab counts from the top, so UI 626
// is row 142.
bool InstallerSession::status_complete() const
{
	// The status line's text starts at UI (154, 615); complete is the only
	// status drawn in palette colour 13, a dark green (0, 0.4, 0).
	std::string rgb = grab(150, 768 - 626, 200, 14);
	int green = 0;
	for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
		int r = (unsigned char)rgb[i], g = (unsigned char)rgb[i + 1], b = (unsigned char)rgb[i + 2];
		// Palette green 0.4 is about 102, which passes with red and blue near 0. A pale green such
		// as (100, 180, 100) does not, since red must be below 60. An empty grab counts nothing
		// and gives false.
		green += g > 60 && r < g / 3 && b < g / 3;
	}
	return green > 20;
}

int InstallerSession::install_button() const
{
	// INSTALL at UI (450, 78), 83 x 22: its light label is tinted green when
	// enabled, red when not; the sky behind it is neither.
	return install_button_in(grab(452, 768 - 98, 79, 18));
}

// Gives 2 for an enabled button, 1 for a disabled one, 0 when neither tint is found and -1 when
// there is no picture.
int InstallerSession::install_button_in(const std::string& rgb)
{
	if (rgb.empty())
		return -1;
	int green = 0, red = 0;
	for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
		int r = (unsigned char)rgb[i], g = (unsigned char)rgb[i + 1], b = (unsigned char)rgb[i + 2];
		// The margin of 30 keeps greys out: (120, 200, 130) counts as green, (200, 200, 200) as
		// neither.
		green += g > r + 30 && g > b + 30;
		red += r > g + 30 && r > b + 30;
	}
	return green > 30 ? 2 : red > 30 ? 1 : 0;
}

bool InstallerSession::modal_open() const
{
	// Left of every dialog, above the main screen's buttons: sky or back colour.
	unsigned char rgb[3];
	// The limit is 360 for the three channels together: (100, 110, 120) sums to 330 and means a
	// dialog, (130, 150, 200) to 480 and means none. A pixel that cannot be read also gives false.
	return pixel(20, 400, rgb) && rgb[0] + rgb[1] + rgb[2] < 3 * 120;
}

bool InstallerSession::wait_until(const std::function<bool()>& pred, double timeout_s)
{
	// A program that has ended changes nothing more: stop waiting then.
	bool held = false;
	::wait_until([&] { return (held = pred()) || !running(); }, ms_of(timeout_s), std::chrono::milliseconds(50));
	// Asked once more because the program may have met the condition and ended just after pred
	// last said no.
	return held || pred();
}

bool InstallerSession::answer_notices_until_the_screen(double timeout_s)
{
	return wait_until(
	    [&] {
		    // No dialog is not enough, since modal_open is also false when the pixel cannot be
		    // read; a frame count above 0 shows that the program is running its frames.
		    if (!modal_open())
			    return probe_frames(work()) > 0;
		    key("Return");
		    // One Return for each look: the next round checks the screen again, so several notices
		    // in a row are answered in turn.
		    return false;
	    },
	    timeout_s);
}

std::string InstallerSession::log() const
{
	return read_file_text(work_ + "Log.txt");
}

std::string InstallerSession::output() const
{
	return read_file_text(root_ + "output.txt");
}

std::string InstallerSession::opened_urls() const
{
	return read_file_text(root_ + "opened_urls.txt");
}

std::vector<std::string> InstallerSession::requests() const
{
	std::vector<std::string> out;
	// A line without a quoted request still adds an empty entry, so the result has one entry for
	// each access line.
	for (const std::string& line : nginx_.access_lines())
		out.push_back(request_of(line));
	return out;
}

namespace release_tools {

void make_master(const std::string& master, const std::map<std::string, std::string>& files)
{
	// Names are appended straight to master, so it has to end with a slash.
	for (const char* d : {"All/Aircraft", "All/Airfoils", "All/Instructions", "All/Output", "All/Weapons",
	                      "All/Custom Scenery", "All/Resources/plugins", "Macintosh", "Windows", "Linux"})
		std::filesystem::create_directories(master + d);
	std::map<std::string, std::string> all = {{"All/Resources/menus/English/Zenthra.txt", "menus\n"},
	                                          {"All/Resources/text/English/Zenthra.txt", "texts\n"}};
	// The caller's files are laid over the two defaults, so a test can replace the menus or texts
	// by giving the same path.
	for (const auto& f : files)
		all[f.first] = f.second;
	for (const auto& f : all) {
		std::filesystem::create_directories(std::filesystem::path(master + f.first).parent_path());
		write_file(master + f.first, f.second);
	}
}

// Runs a copy of zenthra_builder in folder (where its Log.txt lands), without
// a display, over master with old_listing as the previous listing, into out.
static test_proc::program_result run_builder(const std::string& master, const std::string& old_listing,
                                             const std::string& out, const std::string& folder)
{
	std::string program = folder + "zenthra_builder";
	std::error_code ec;
	copy_program(ZNT_BUILDER_BIN, program, ec);
	if (ec)
		return {};
	return test_proc::run_program({program, "--master=" + master, "--old_listing=" + old_listing, "--out=" + out},
	                              {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, folder, 120);
}

std::string build(const std::string& master, const std::string& old_listing, const std::string& out,
                  std::string* output)
{
	std::filesystem::create_directories(out);
	// The release folder's name is not known beforehand: it is found as the folder that was not
	// there before the run. A build into a folder that already existed therefore gives an empty
	// name.
	std::set<std::string> before;
	for (const auto& e : std::filesystem::directory_iterator(out))
		before.insert(e.path().filename().string());
	// Its own folder for Log.txt and MemoryLog.txt; no display: its closing
	// notice goes to the log.
	TempDir folder("builder");
	test_proc::program_result r = run_builder(master, old_listing, out, folder.path());
	// Handed over before the status check, so that a test can show what a failed build printed.
	if (output)
		*output = r.output;
	if (r.status != 0)
		return "";
	for (const auto& e : std::filesystem::directory_iterator(out))
		if (!before.count(e.path().filename().string()) && e.is_directory())
			return e.path().filename().string();
	return "";
}

void write_empty_listing(const std::string& path)
{
	// There are no FILE lines, so the listing names no earlier file.
	write_file(path, "I\n900 version\nINSTALLER\n\n");
}

bool write_previous_listing(const std::string& release_folder, const std::string& path)
{
	// Lowers the version in FILE lines only: "FILE 12 34 90017 x" becomes "FILE 12 34 90016 x",
	// and a 90017 elsewhere stays.
	std::string cmd = "unzip -p " + sh_quote(release_folder + "directory.txt.zip") +
	                  " directory.txt | sed 's/^\\(FILE [0-9]* [0-9]*\\) 90017 /\\1 90016 /' > " + sh_quote(path);
	// The shell reports the status of sed, the last in the pipe, so a failed unzip shows only as
	// an empty file.
	return run_sh(cmd) == 0 && !read_file_text(path).empty();
}

} // namespace release_tools
