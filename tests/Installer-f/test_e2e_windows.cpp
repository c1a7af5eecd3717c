// The installer's windows and its ends from end to end, in the real program
// under Xvfb against releases made by zenthra_builder: the licence declined,
// the preferences window and the file written at EXIT, a mirror failing
// during the install, and a server list of a newer format. Screenshots of
// the windows go to screens/ in the build folder, for a person to look at.
#include "support/file_checks.h"
#include "support/file_text.h"
#include "support/installer_session.h"
#include "support/peer_server.h"

#include "OOPS_cpp/oglp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Click points (screen pixels, top-left origin).
struct pixel_point {
	int x, y;
};
const pixel_point k_install = {491, 679}, k_prefs_button = {50, 18};
const pixel_point k_disagree = {604, 513}, k_agree = {691, 513};
const pixel_point k_prefs_close = {224, 204}, k_alert_ok = {512, 491};
// The preferences dialog, 600 x 380 units, is centred on the screen: its
// point (x, y) (origin at its bottom left) is the pixel (212 + x, 574 - y).
pixel_point in_prefs(int x, int y) { return {212 + x, 574 - y}; }

// Every file below dir, one relative path a line, sorted.
std::string file_names(const std::string& dir)
{
	std::string out;
	run_sh("cd " + sh_quote(dir) + " 2>/dev/null && find . -type f | sort | cut -c3-", &out);
	return out;
}

struct InstallerWindows : ::testing::Test {
	InstallerSession s;
	std::string master, release, dest, manual;

	void SetUp() override
	{
		master = s.root() + "master/";
		dest = s.root() + "disk/Zenthra/";
		// A manual of some kilobytes, so that the screen has sizes to show.
		manual = noise(3000, 1);
		release_tools::make_master(master, {{"All/Instructions/Manual.txt", manual},
		                                    {"All/Weapons/Flare.wpn", "flare\n"},
		                                    {"All/Resources/plugins/ZNLM.so", "linux plug-in\n"},
		                                    {"Macintosh/Zenthra.app/Contents/MacOS/Zenthra", "mac program\n"},
		                                    {"Windows/Zenthra.dll", "windows library\n"},
		                                    {"Linux/zenthra-x86_64", "linux program\n"}});
		std::string old = s.root() + "directory_empty.txt";
		release_tools::write_empty_listing(old);
		std::string out;
		release = release_tools::build(master, old, s.root() + "built/", &out);
		ASSERT_NE(release, "") << out;
	}
	// The release at a path of the mirror host ("/" or "/a/" ...).
	std::string put_release(const std::string& mirror_path)
	{
		std::string to = s.site() + mirror_path.substr(1);
		fs::create_directories(to);
		fs::copy(s.root() + "built/" + release, to + release, fs::copy_options::recursive);
		return to + release + "/";
	}
	void start()
	{
		ASSERT_TRUE(s.start(dest)) << s.why();
	}
	bool listing_read() { return s.install_button() == 2; }
	// A dialog's light face covers this pixel (the screen is black before
	// the first frame, the main screen is sky there).
	bool dialog_face_at(int x, int y) const
	{
		unsigned char rgb[3];
		return s.pixel(x, y, rgb) && rgb[0] > 200 && rgb[1] > 200 && rgb[2] > 200;
	}
	// The close box of the window: the program ends by itself as EXIT ends
	// it, with its preferences written and its temporary folder gone.
	void close_and_expect_a_clean_end()
	{
		ASSERT_TRUE(s.close_window()) << "no window took the close request";
		EXPECT_EQ(s.wait_exit(30), 0) << s.output();
		EXPECT_TRUE(entry_exists(s.home() + ".config/Zenthra Installer.prf")) << "preferences not written";
		EXPECT_TRUE(fs::is_empty(s.root() + "tmp")) << file_names(s.root() + "tmp/");
	}
	// The preferences window, once the listing was read.
	void open_prefs()
	{
		ASSERT_TRUE(s.wait_until([&] { return listing_read(); }, 60)) << s.log();
		click(k_prefs_button);
		ASSERT_TRUE(s.wait_until([&] { return s.modal_open(); }, 20)) << "no preferences window";
	}
	// INSTALL, then the licence window.
	void open_licence()
	{
		ASSERT_TRUE(s.wait_until([&] { return listing_read(); }, 60)) << "INSTALL never enabled\n" << s.log();
		ASSERT_TRUE(s.click(k_install.x, k_install.y));
		ASSERT_TRUE(s.wait_until([&] { return s.modal_open(); }, 20)) << "no licence window";
	}
	void click(pixel_point p) { ASSERT_TRUE(s.click(p.x, p.y)); }
	void shot(const std::string& name) { EXPECT_TRUE(s.screenshot(screens_dir() + name + ".png")); }
	// Full access-log lines naming what (a path) with the status code.
	int served(const std::string& what, const std::string& status) const
	{
		int n = 0;
		for (const std::string& l : const_cast<InstallerSession&>(s).nginx().access_lines())
			n += l.find(what) != std::string::npos && l.find("\" " + status + " ") != std::string::npos;
		return n;
	}
	static std::string escaped(const std::string& path)
	{
		std::string e;
		for (char c : path)
			e += c == ' ' ? std::string("%20") : std::string(1, c);
		return e;
	}
};

} // namespace

TEST_F(InstallerWindows, DecliningTheLicenceFetchesNothingButTheListAndTheListing)
{
	put_release("/");
	s.write_server_list(release);
	ASSERT_NO_FATAL_FAILURE(start());
	ASSERT_NO_FATAL_FAILURE(open_licence());
	shot("licence_window");
	click(k_disagree);
	ASSERT_TRUE(s.wait_until([&] { return !s.modal_open(); }, 10));
	ASSERT_TRUE(s.wait_until([&] { return listing_read(); }, 10)) << "INSTALL is offered again";
	shot("licence_declined");

	// A declined install leaves the disk alone: no folder, not one file.
	EXPECT_FALSE(fs::exists(dest));
	EXPECT_EQ(s.requests(), (std::vector<std::string>{
	                            std::string("GET http://") + InstallerSession::web_host + "/serverlist.txt HTTP/1.1",
	                            std::string("GET http://") + InstallerSession::mirror_host + "/" +
	                                escaped(release) + "/directory.txt.zip HTTP/1.1"}));

	// Asked again, the window comes again.
	ASSERT_NO_FATAL_FAILURE(open_licence());
	ASSERT_TRUE(s.key("Return")); // closing it is declining too
	ASSERT_TRUE(s.wait_until([&] { return !s.modal_open(); }, 10));
	EXPECT_EQ(s.requests().size(), 2u);
	EXPECT_EQ(s.quit(), 0);
}

// A mirror's path written in URL form in the server list is asked for as
// written: the listing comes from the folder it names.
TEST_F(InstallerWindows, AMirrorPathInUrlFormIsAskedForAsWritten)
{
	put_release("/mirror one/");
	s.write_server_list(release, {"/mirror%20one/"});
	ASSERT_NO_FATAL_FAILURE(start());
	ASSERT_TRUE(s.wait_until([&] { return listing_read(); }, 60)) << "INSTALL never enabled\n" << s.log();
	std::vector<std::string> req = s.requests();
	ASSERT_EQ(req.size(), 2u);
	EXPECT_EQ(req[1], std::string("GET http://") + InstallerSession::mirror_host + "/mirror%20one/" +
	                      escaped(release) + "/directory.txt.zip HTTP/1.1");
	EXPECT_EQ(s.quit(), 0);
}

TEST_F(InstallerWindows, PreferencesChangedInTheWindowActAndAreWrittenAtExit)
{
	put_release("/");
	s.write_server_list(release);
	ASSERT_NO_FATAL_FAILURE(start());
	ASSERT_NO_FATAL_FAILURE(open_prefs());
	shot("preferences_window");

	click(in_prefs(210, 312)); // the platform list opens over itself
	shot("preferences_platform_list");
	click(in_prefs(200, 289)); // "Linux", two rows below "Macintosh"
	click(in_prefs(30, 110));  // log installer actions
	click(in_prefs(30, 150));  // manual stream count: 1
	click(in_prefs(405, 160)); // the count's upper arrow: 2
	shot("preferences_changed");
	click(k_prefs_close);
	ASSERT_TRUE(s.wait_until([&] { return !s.modal_open(); }, 10));
	EXPECT_FALSE(entry_exists(s.home() + ".config/Zenthra Installer.prf")) << "written only at the quit";

	// The install takes the shared files and Linux's, and logs what it does.
	ASSERT_NO_FATAL_FAILURE(open_licence());
	click(k_agree);
	ASSERT_TRUE(s.wait_until([&] { return s.status_complete(); }, 60)) << s.log();
	std::string installed = s.root() + "disk/" + release + "/";
	EXPECT_EQ(file_names(installed), "Instructions/Manual.txt\n"
	                                 "Resources/menus/English/Zenthra.txt\n"
	                                 "Resources/plugins/ZNLM.so\n"
	                                 "Resources/text/English/Zenthra.txt\n"
	                                 "Weapons/Flare.wpn\n"
	                                 "zenthra-x86_64\n");
	EXPECT_EQ(s.quit(), 0);
	EXPECT_NE(s.log().find("EXPANDING file " + dest + "zenthra-x86_64"), std::string::npos) << s.log();

	// Exactly the changed values (the platform is not kept), the renamed
	// folder, and the proxy given on the command line.
	EXPECT_EQ(read_file_text(s.home() + ".config/Zenthra Installer.prf"),
	          "I\n9001 version\n"
	          "_use_max_cpu 0\n"
	          "_rename_folder 1\n"
	          "_stream_count 2\n"
	          "_log_actions 1\n"
	          "_always_ask_dir 0\n"
	          "_dest_dir_path " + installed + "\n"
	          "_proxy_host 127.0.0.1\n"
	          "_proxy_port_int " + std::to_string(s.nginx().port()) + "\n");
}

// The proxy is one setting, the port in use. A tinyproxy stands for a proxy
// that must not be used: its log holds every request that came through it.
struct ProxyThroughTheWindow : InstallerWindows {
	PeerServer proxy;
	std::string prefs = s.home() + ".config/Zenthra Installer.prf";

	void SetUp() override
	{
		ASSERT_NO_FATAL_FAILURE(InstallerWindows::SetUp());
		put_release("/");
		s.write_server_list(release);
		ASSERT_TRUE(proxy.start_tinyproxy("")) << proxy.log();
		// Saved by an earlier run: the proxy on, its port also as a text.
		std::string port = std::to_string(proxy.port());
		fs::create_directories(s.home() + ".config");
		write_file(prefs, "I\n9001 version\n_proxy_host 127.0.0.1\n_proxy_port " + port + "\n_proxy_port_int " +
		                      port + "\n");
		s.set_proxy_options(false);
	}
	int proxy_requests() const { return count_in(proxy.log(), "Request (file descriptor"); }
	// The server list's first failure, flushed to Log.txt as it comes.
	bool server_list_failed() { return s.log().find("HTTP Error for ") != std::string::npos; }
	void open_and_close_prefs(const std::vector<std::string>& keys = {})
	{
		click(k_prefs_button);
		ASSERT_TRUE(s.wait_until([&] { return s.modal_open(); }, 20)) << "no preferences window";
		for (const std::string& k : keys)
			ASSERT_TRUE(s.key(k));
		click(k_prefs_close);
		ASSERT_TRUE(s.wait_until([&] { return !s.modal_open(); }, 10));
	}
	// What the quit saved says "no proxy", with the host kept.
	void expect_saved_off()
	{
		std::string text = read_file_text(prefs);
		EXPECT_NE(text.find("_proxy_host 127.0.0.1\n_proxy_port_int 0\n"), std::string::npos) << text;
		EXPECT_EQ(text.find("_proxy_port "), std::string::npos) << text;
	}
	// A later run with no proxy option asks directly: the server list fails
	// (its host is known only to the test's nginx), and not through tinyproxy.
	void expect_a_later_run_without_the_proxy()
	{
		int before = proxy_requests();
		ASSERT_TRUE(s.start(dest)) << s.why();
		ASSERT_TRUE(s.wait_until([&] { return server_list_failed(); }, 30)) << s.log();
		EXPECT_EQ(s.quit(), 0) << s.output();
		EXPECT_EQ(proxy_requests(), before) << proxy.log();
		expect_saved_off();
	}
};

TEST_F(ProxyThroughTheWindow, TurnedOffOnTheCommandLineItStaysOffThroughTheWindow)
{
	ASSERT_TRUE(s.start(dest, {"--pref:_proxy_port_int=0"})) << s.why();
	ASSERT_TRUE(s.wait_until([&] { return server_list_failed(); }, 30)) << s.log();
	ASSERT_NO_FATAL_FAILURE(open_and_close_prefs());
	EXPECT_EQ(s.quit(), 0) << s.output();
	expect_saved_off();
	EXPECT_EQ(proxy_requests(), 0) << proxy.log();
	ASSERT_NO_FATAL_FAILURE(expect_a_later_run_without_the_proxy());
}

TEST_F(ProxyThroughTheWindow, ClearingThePortInTheWindowTurnsItOffAndSavesThat)
{
	ASSERT_TRUE(s.start(dest)) << s.why();
	// The saved proxy is in use.
	ASSERT_TRUE(s.wait_until([&] { return proxy_requests() > 0; }, 30)) << proxy.log();
	// Tab: from the host field to the port field, its whole text selected.
	ASSERT_NO_FATAL_FAILURE(open_and_close_prefs({"Tab", "BackSpace"}));
	EXPECT_EQ(s.quit(), 0) << s.output();
	expect_saved_off();
	ASSERT_NO_FATAL_FAILURE(expect_a_later_run_without_the_proxy());
}

TEST_F(InstallerWindows, AMirrorFailingDuringTheInstallIsReplacedByAnother)
{
	// Each mirror lacks one archive that the other has: whichever is drawn
	// first, the install has to go on from the other.
	std::string a = put_release("/a/"), b = put_release("/b/");
	fs::remove(a + "All/Instructions/Manual.txt.zip");
	fs::remove(b + "All/Weapons/Flare.wpn.zip");
	s.write_server_list(release, {"/a/", "/b/"}, {"Mirror A", "Mirror B"});
	ASSERT_NO_FATAL_FAILURE(start());
	ASSERT_NO_FATAL_FAILURE(open_licence());
	click(k_agree);
	ASSERT_TRUE(s.wait_until([&] { return s.status_complete(); }, 90)) << s.log();
	shot("mirror_failure_complete");
	std::string installed = s.root() + "disk/" + release + "/";
	EXPECT_EQ(file_names(installed), "Instructions/Manual.txt\n"
	                                 "Resources/menus/English/Zenthra.txt\n"
	                                 "Resources/text/English/Zenthra.txt\n"
	                                 "Weapons/Flare.wpn\n"
	                                 "Zenthra.app/Contents/MacOS/Zenthra\n");
	EXPECT_TRUE(read_file_text(installed + "Instructions/Manual.txt") == manual);
	EXPECT_EQ(read_file_text(installed + "Weapons/Flare.wpn"), "flare\n");
	EXPECT_EQ(s.quit(), 0);

	std::string rel = escaped(release);
	int failed = served("/a/" + rel + "/All/Instructions/Manual.txt.zip", "404") +
	             served("/b/" + rel + "/All/Weapons/Flare.wpn.zip", "404");
	EXPECT_GE(failed, 1) << "no mirror failed";
	// A mirror switch restarts the transfers in flight, and nginx logs an
	// abandoned one as 200 too: each file came at least once from the mirror
	// that holds it (the tree check above shows it arrived whole).
	EXPECT_GE(served("/b/" + rel + "/All/Instructions/Manual.txt.zip", "200"), 1);
	EXPECT_GE(served("/a/" + rel + "/All/Weapons/Flare.wpn.zip", "200"), 1);
}

TEST_F(InstallerWindows, TheFolderChooserOpensWhereTheNewFolderWillBe)
{
	put_release("/");
	s.write_server_list(release);
	// The destination does not exist yet; its parent does.
	fs::create_directories(s.root() + "disk");
	std::string calls = s.root() + "zenity.args";
	s.add_stub("zenity", "printf '%s\\n' \"$@\" > '" + calls + "'; exit 1");
	ASSERT_NO_FATAL_FAILURE(start());
	ASSERT_TRUE(s.wait_until([&] { return listing_read(); }, 60)) << s.log();
	click({73, 679}); // DESTINATION
	ASSERT_TRUE(s.wait_until([&] { return !read_file_text(calls).empty(); }, 20)) << "the chooser never opened";
	std::string args = read_file_text(calls);
	EXPECT_NE(args.find("--directory\n"), std::string::npos) << args;
	EXPECT_NE(args.find("--filename=" + s.root() + "disk/\n"), std::string::npos) << args;
	EXPECT_EQ(s.quit(), 0);
}

// A close request while a dialog waits for an answer: the dialog ends as
// its cancel or closing box would, then the program quits as EXIT does.
TEST_F(InstallerWindows, ACloseRequestInTheLicenceWindowDeclinesAndQuits)
{
	put_release("/");
	s.write_server_list(release);
	ASSERT_NO_FATAL_FAILURE(start());
	ASSERT_NO_FATAL_FAILURE(open_licence());
	ASSERT_NO_FATAL_FAILURE(close_and_expect_a_clean_end());
	EXPECT_EQ(s.requests().size(), 2u) << "nothing but the server list and the listing";
	EXPECT_EQ(file_names(dest), "");
}

TEST_F(InstallerWindows, ACloseRequestInThePreferencesKeepsWhatWasSetAndQuits)
{
	put_release("/");
	s.write_server_list(release);
	ASSERT_NO_FATAL_FAILURE(start());
	ASSERT_NO_FATAL_FAILURE(open_prefs());
	click(in_prefs(30, 110)); // log installer actions
	ASSERT_NO_FATAL_FAILURE(close_and_expect_a_clean_end());
	EXPECT_NE(read_file_text(s.home() + ".config/Zenthra Installer.prf").find("_log_actions 1\n"),
	          std::string::npos);
}

TEST_F(InstallerWindows, ACloseRequestAtAChangedFileQuestionCancelsAndQuits)
{
	put_release("/");
	s.write_server_list(release);
	fs::create_directories(dest + "Instructions");
	write_file(dest + "Instructions/Manual.txt", "my own notes\n");
	ASSERT_NO_FATAL_FAILURE(start());
	ASSERT_NO_FATAL_FAILURE(open_licence());
	click(k_agree);
	// The question is wider than the licence window: its face left of where the licence's was.
	ASSERT_TRUE(s.wait_until([&] { return dialog_face_at(200, 440); }, 20)) << "no question";
	shot("changed_file_question");
	ASSERT_NO_FATAL_FAILURE(close_and_expect_a_clean_end());
	EXPECT_EQ(read_file_text(dest + "Instructions/Manual.txt"), "my own notes\n");
	EXPECT_EQ(s.requests().size(), 2u) << "the install never started";
}

TEST_F(InstallerWindows, ACloseRequestAtANoticeThatComesBackQuits)
{
	// A listing archive that does not unpack: its notice comes back after every OK.
	put_release("/");
	write_file(s.site() + release + "/directory.txt.zip", "not an archive\n");
	s.write_server_list(release);
	ASSERT_NO_FATAL_FAILURE(start());
	ASSERT_TRUE(s.wait_until([&] { return dialog_face_at(315, 384); }, 60)) << "no notice\n" << s.log();
	ASSERT_NO_FATAL_FAILURE(close_and_expect_a_clean_end());
	EXPECT_NE(s.log().find("DIR-scan: The installer cannot extract a file."), std::string::npos) << s.log();
}

TEST_F(InstallerWindows, AServerListOfANewerFormatEndsTheProgram)
{
	put_release("/");
	s.write_server_list(release);
	// The same list, one format ahead.
	std::string list = read_file_text(s.site() + "serverlist.txt");
	list.replace(list.find("820 version"), 11, "821 version");
	write_file(s.site() + "serverlist.txt", list);
	ASSERT_NO_FATAL_FAILURE(start());
	// The notice: a drawn alert window waits for its OK; the system box that
	// stands in for it while the alert window is not drawn may not wait.
	// (315, 384): inside the alert's pane, left of any centred text. The wait
	// ends at whichever comes first, so a slow start (sanitizers, a loaded
	// machine) is not taken for the box that does not wait.
	if (s.wait_until([&] { return dialog_face_at(315, 384) || !s.running(); }, 90) && s.running()) {
		shot("new_format_notice");
		click(k_alert_ok);
	}
	EXPECT_EQ(s.wait_exit(30), 0) << s.output();
	EXPECT_NE(s.log().find("OK I am checking the Quenmark servers and I am finding file formats that are newer "
	                       "than I can understand!\nIn other words, you need to get a new installer!"),
	          std::string::npos)
	    << s.log();
	EXPECT_EQ(s.opened_urls(), "http://www.zenthra.test/demo.html\n");
	EXPECT_EQ(s.requests(), (std::vector<std::string>{std::string("GET http://") + InstallerSession::web_host +
	                                                  "/serverlist.txt HTTP/1.1"}));
	EXPECT_EQ(file_names(s.root() + "disk/"), "");
}

// Texts stay inside their boxes: nothing of a long destination shows between
// its box and INSTALL or between INSTALL and BUY ONLINE, and nothing of a
// long download error reaches the message box's right edge. Each band is
// compared with the same band while a short text is shown.
namespace {

struct band {
	int x, y, w, h; // screen pixels, top-left origin
};
// The row of the destination box and the buttons (units 79 to 99): the gap
// right of the box (which ends at 435) and the one right of INSTALL (450 to 533).
const band k_after_dest_box = {438, 669, 11, 21}, k_after_install = {535, 669, 164, 21};
// The destination's text inside its box.
const band k_dest_text = {140, 672, 290, 14};
// The message box's three lines (units 32 to 67) right of where their text may end (1006).
const band k_message_right = {1007, 701, 17, 36};
// The first message line's left part, where its text starts.
const band k_message_start = {144, 701, 400, 12};

std::string grab(const InstallerSession& s, const band& b)
{
	return s.grab(b.x, b.y, b.w, b.h);
}

// Some pixel of the band (RGB bytes) is one that is(r, g, b) takes.
template <typename Pred>
bool any_pixel(const std::string& rgb, Pred is)
{
	for (size_t i = 0; i + 2 < rgb.size(); i += 3)
		if (is((unsigned char)rgb[i], (unsigned char)rgb[i + 1], (unsigned char)rgb[i + 2]))
			return true;
	return false;
}

// Some pixel of the band is the message box's red (1, 0, 0).
bool has_red(const std::string& rgb)
{
	return any_pixel(rgb, [](int r, int g, int b) { return r > 200 && g < 60 && b < 60; });
}

// Some pixel of the band is dark, as text is on a light face or on the sky.
bool has_dark(const std::string& rgb)
{
	return any_pixel(rgb, [](int r, int g, int b) { return r + g + b < 300; });
}

// A path of about n characters below dir: folders of long names.
std::string long_path(const std::string& dir, size_t n)
{
	std::string p = dir;
	for (int i = 0; p.size() + 8 < n; ++i)
		p += "a-folder-with-a-long-name-" + std::to_string(i) + "/";
	return p;
}

} // namespace

TEST_F(InstallerWindows, ALongDestinationStaysInItsBox)
{
	put_release("/");
	s.write_server_list(release);
	fs::create_directories(s.root() + "disk");
	// DESTINATION then picks a short folder.
	s.add_stub("zenity", "echo '" + s.root() + "disk'");
	dest = long_path(s.root() + "disk/", 150);
	dest += std::string(200 - dest.size() - 9, 'x') + "/Zenthra/";
	ASSERT_EQ(dest.size(), 200u) << dest;
	ASSERT_NO_FATAL_FAILURE(start());
	// The listing read, and the screen drawn again after the scan's panels.
	ASSERT_TRUE(s.wait_until([&] { return listing_read() && has_dark(grab(s, k_dest_text)); }, 60)) << s.log();
	shot("long_destination");
	std::string gap1 = grab(s, k_after_dest_box), gap2 = grab(s, k_after_install);
	ASSERT_FALSE(gap1.empty());

	std::string box = grab(s, k_dest_text);
	click({73, 679}); // DESTINATION
	ASSERT_TRUE(s.wait_until(
	    [&] { return listing_read() && grab(s, k_dest_text) != box && has_dark(grab(s, k_dest_text)); }, 30))
	    << "the short destination never showed";
	shot("short_destination");
	EXPECT_TRUE(grab(s, k_after_dest_box) == gap1) << "drawn between the destination box and INSTALL";
	EXPECT_TRUE(grab(s, k_after_install) == gap2) << "drawn between INSTALL and BUY ONLINE";
	EXPECT_EQ(s.quit(), 0);
}

namespace {

// From INSTALL's label (rows 670 to 687) down to the message box's last line
// (units 38 to 45: rows 723 to 730), in one grab: both from one frame.
const band k_install_to_message = {140, 668, 400, 66};
const band k_install_label = {452, 670, 79, 18}, k_message_last = {144, 721, 300, 12};

// The part b of the pixels of the band from.
std::string crop(const std::string& rgb, const band& from, const band& b)
{
	std::string out;
	for (int y = b.y; y < b.y + b.h; ++y)
		out += rgb.substr(((size_t)(y - from.y) * from.w + (size_t)(b.x - from.x)) * 3, (size_t)b.w * 3);
	return out;
}

// The free-space verdicts of the frame on the screen, 2 for room, 1 for
// none: INSTALL's tint, and the message's last line ("You may install at
// will." in dark green, the lack of room in red-pink; 0 for neither).
struct verdicts {
	int button, message;
};
verdicts drawn_verdicts(const InstallerSession& s)
{
	std::string rgb = grab(s, k_install_to_message);
	if (rgb.empty())
		return {-1, -1};
	std::string last = crop(rgb, k_install_to_message, k_message_last);
	bool green = any_pixel(last, [](int r, int g, int b) { return g > 60 && r < g / 3 && b < g / 3; });
	bool red = any_pixel(last, [](int r, int g, int b) { return r > 200 && g < 100 && b < 100; });
	return {InstallerSession::install_button_in(crop(rgb, k_install_to_message, k_install_label)),
	        green ? 2 : red ? 1 : 0};
}

} // namespace

// The destination's disk fills and frees while nobody touches the program
// (its free space read from a file here): each change is drawn by itself,
// and in the frame that shows it INSTALL gives the message box's verdict.
TEST_F(InstallerWindows, InstallGivesTheFreeSpaceVerdictOfTheMessageBox)
{
	put_release("/");
	s.write_server_list(release);
	s.set_program(std::string(ZNT_BUILD_DIR) + "/probe_installer_space");
	ASSERT_NO_FATAL_FAILURE(start());
	ASSERT_TRUE(s.wait_until([&] { return listing_read(); }, 60)) << s.log();
	const struct {
		const char* free_bytes;
		int verdict;
	} cases[] = {{"1000", 1}, {"1000000000000", 2}, {"1000", 1}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.free_bytes);
		ASSERT_TRUE(write_file_whole(s.work() + "free_bytes", c.free_bytes));
		verdicts v = {};
		EXPECT_TRUE(s.wait_until([&] { return (v = drawn_verdicts(s)).message == c.verdict; }, 30))
		    << "the message never gave the verdict";
		EXPECT_EQ(v.button, c.verdict);
		if (c.verdict == 1)
			shot("no_room");
	}
	EXPECT_EQ(s.quit(), 0);
}

TEST_F(InstallerWindows, ALongDownloadErrorStaysInTheMessageBox)
{
	// A release with a file deep in long folders whose archive the mirror lacks.
	std::string deep = "All/Resources/" + long_path("", 130) + "scenery-package-with-a-long-name-north-america.dat";
	std::string master2 = s.root() + "master2/";
	release_tools::make_master(master2,
	                           {{deep, "scenery\n"}, {"Macintosh/Zenthra.app/Contents/MacOS/Zenthra", "mac\n"}});
	std::string old = s.root() + "directory_empty.txt", out;
	std::string rel = release_tools::build(master2, old, s.site(), &out);
	ASSERT_NE(rel, "") << out;
	fs::remove(s.site() + rel + "/" + deep + ".zip");
	s.write_server_list(rel);
	ASSERT_NO_FATAL_FAILURE(start());
	ASSERT_TRUE(s.wait_until([&] { return listing_read(); }, 60)) << s.log();
	std::string quiet = grab(s, k_message_right); // the short lines before the install
	ASSERT_NO_FATAL_FAILURE(open_licence());
	click(k_agree);
	ASSERT_TRUE(s.wait_until([&] { return has_red(grab(s, k_message_start)); }, 60))
	    << "no download error shown\n" << s.log();
	shot("long_download_error");
	EXPECT_TRUE(grab(s, k_message_right) == quiet) << "the error line reaches the box's right edge";
	EXPECT_EQ(s.quit(), 0);
}

// The changed-file question (700 x 146 units at (162, 311) of the window:
// its point (x, y) is the pixel (162 + x, 457 - y)) with the path of a
// 200-character destination: the path keeps to its own line, cut at its
// start so that the folder its answers name and the file's name show, and
// the text below it stays readable.
TEST_F(InstallerWindows, ALongPathInTheChangedFileQuestionKeepsToItsLine)
{
	put_release("/");
	s.write_server_list(release);
	s.set_program(std::string(ZNT_BUILD_DIR) + "/probe_installer_words");
	dest = long_path(s.root() + "disk/", 150);
	dest += std::string(200 - dest.size() - 9, 'x') + "/Zenthra/";
	ASSERT_EQ(dest.size(), 200u) << dest;
	fs::create_directories(dest + "Instructions");
	write_file(dest + "Instructions/Manual.txt", "my own notes\n");
	ASSERT_NO_FATAL_FAILURE(start());
	ASSERT_NO_FATAL_FAILURE(open_licence());
	click(k_agree);
	// Rows of text (units y to y + 6) from x, w units wide.
	auto text_row = [](int x, int y, int w) { return band{162 + x, 457 - y - 6, w, 7}; };
	const int second_end = 20 + OGL_text_width("but it appears you have modified this file. What to do?");
	const band first = text_row(20, 100, 100), path_end = text_row(600, 90, 80);
	const band after_second = text_row(second_end + 10, 80, 680 - second_end - 10);
	ASSERT_TRUE(s.wait_until([&] { return dialog_face_at(200, 440) && has_dark(grab(s, first)); }, 20))
	    << "no question";
	shot("changed_file_question_long_path");
	EXPECT_FALSE(has_dark(grab(s, after_second))) << "the path runs into the text below it";
	EXPECT_TRUE(has_dark(grab(s, path_end))) << "the path's line does not reach the wrap width";
	// The line as drawn: "..." and the path's end, as wide as the line allows.
	const std::string said = s.output();
	std::smatch m;
	ASSERT_TRUE(std::regex_search(said, m, std::regex("question path: ([^\n]*)"))) << said;
	const std::string line = m[1], end = "xxx/Zenthra/Instructions/Manual.txt";
	EXPECT_EQ(line.substr(0, 3), "...") << line;
	EXPECT_EQ(line.substr(line.size() - std::min(line.size(), end.size())), end) << line;
	EXPECT_LE(OGL_text_width(line), 660) << line;
	EXPECT_GT(OGL_text_width(line), 650) << line;
	ASSERT_NO_FATAL_FAILURE(close_and_expect_a_clean_end());
	EXPECT_EQ(read_file_text(dest + "Instructions/Manual.txt"), "my own notes\n");
}
