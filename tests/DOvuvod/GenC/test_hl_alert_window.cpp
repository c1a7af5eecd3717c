// The alert as the user meets it, on a private X server: the drawn window
// (995) with its lines and button, answered by a click or by Return, and the
// system box of a fatal alert raised before the window exists.  The shell's
// probe program raises the alerts (ZNT_PROBE_ALERT).
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "GenC/hl_init.h"
#include "OOPS_cpp/oglp.h"
#include "support/file_text.h"
#include "support/frame_count.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

using namespace test_proc;

namespace {

// The 420 x 250 alert sits at (302, 259) in the 1024 x 768 window; a text
// line drawn at dialog height y lies around screen row 768 - 259 - y.
const int kAlertLeft = 302, kAlertBottom = 259;
const int kLineY[] = {205, 165, 125, 85};
const int kLocationY = 45;

class AlertWindow : public ::testing::Test {
protected:
	xvfb_server x;
	TempDir dir;
	std::string probe;
	pid_t pid = -1;

	void start_server(const std::string& screen = "1024x768x24")
	{
		std::string why;
		ASSERT_TRUE(x.start(&why, screen)) << why;
		// A copy of its own, so that Log.txt lands in this test's folder.
		probe = dir.path() + "probe_shell";
		std::filesystem::copy_file(std::string(ZNT_BUILD_DIR) + "/probe_shell", probe);
	}
	void TearDown() override
	{
		if (pid > 0) {
			kill(pid, SIGKILL);
			wait_program(pid, 30);
		}
	}
	// Starts the probe, which raises the alert after its first frame.
	void raise(const std::string& level_and_window, const std::string& lines)
	{
		std::map<std::string, std::string> env = {{"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", ""},
		                                          {"XDG_CONFIG_HOME", dir.path()},
		                                          {"ZNT_PROBE_ALERT", level_and_window},
		                                          {"ZNT_PROBE_LINES", lines}, {"ZNT_PROBE_FRAMES", "2"}};
		std::filesystem::remove(dir.path() + "frames");  // an earlier probe's count
		pid = start_program({probe}, env, dir.path(), dir.path() + "out.txt");
		ASSERT_GT(pid, 0);
	}
	// Exit status of the probe; -1 when it is still running after 30 s.
	int status()
	{
		bool timed_out = false;
		int s = wait_program(pid, 30, &timed_out);
		pid = -1;
		return timed_out ? -1 : s;
	}
	std::string output() { return read_file_text(dir.path() + "out.txt"); }
	std::string log() { return read_file_text(dir.path() + "Log.txt"); }
	void xdotool(const std::vector<std::string>& args)
	{
		std::vector<std::string> all = {"xdotool"};
		all.insert(all.end(), args.begin(), args.end());
		program_result r = run_program(all, {{"DISPLAY", x.display()}}, "", 30);
		ASSERT_EQ(r.status, 0) << r.output;
	}

	// Dark (text) pixels in the band of a line drawn at dialog height y; -1
	// while the alert's light pane is not there.
	int text_pixels_at(int y)
	{
		int row = 768 - kAlertBottom - y;
		std::string rgb = x.region(kAlertLeft + 10, row - 8, 400, 14);
		if (rgb.empty()) return -1;
		int dark = 0, light = 0;
		for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
			int sum = (unsigned char)rgb[i] + (unsigned char)rgb[i + 1] + (unsigned char)rgb[i + 2];
			if (sum < 384) ++dark;
			if (sum > 600) ++light;
		}
		return light * 2 > int(rgb.size() / 3) ? dark : -1;
	}
	// Waits until the alert's pane shows, with text in its first line unless
	// min_text is 0.
	bool alert_up(int min_text = 1)
	{
		for (int i = 0; i < 300; ++i) {
			if (text_pixels_at(kLineY[0]) >= min_text) return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
		return false;
	}
	// Waits for frames of the probe begun after the call: one takes in the events sent before
	// it, the next reads the pointer they left, the one after sends the X server what it drew.
	void let_frames_pass()
	{
		if (!wait_for_probe_frames(dir.path(), 4)) ADD_FAILURE() << "the probe ran no frames:\n" << output();
	}
	void click_at(int x, int y)
	{
		xdotool({"mousemove", std::to_string(x), std::to_string(y)});
		let_frames_pass();
		xdotool({"click", "1"});
	}
	// The OK button at the bottom of the alert.
	void click_ok() { click_at(512, 491); }
	// Starts the probe with the three-button question and waits for its
	// light window in the middle of the screen.
	bool ask(const std::string& show_third)
	{
		std::filesystem::remove(dir.path() + "frames");  // an earlier probe's count
		pid = start_program({probe}, {{"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", ""},
		                              {"XDG_CONFIG_HOME", dir.path()},
		                              {"ZNT_PROBE_FRAMES", "2"}, {"ZNT_PROBE_QUESTION", show_third}},
		                    dir.path(), dir.path() + "out.txt");
		unsigned char rgb[3] = {0, 0, 0};
		for (int i = 0; i < 300; ++i) {
			if (x.pixel(512, 367, rgb) && rgb[0] + rgb[1] + rgb[2] > 600) return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
		}
		return false;
	}
};

TEST_F(AlertWindow, FatalAlertShowsItsLinesAndLocationAndReturnEndsTheProgram)
{
	start_server();
	raise("2,0", "Disk is on fire|Put it out|Then try again|Or not");
	ASSERT_TRUE(alert_up()) << output();
	for (int y : kLineY) EXPECT_GT(text_pixels_at(y), 20) << "line at " << y;
	EXPECT_GT(text_pixels_at(kLocationY), 20) << "the location line of a fatal alert";

	xdotool({"key", "Return"});
	EXPECT_EQ(status(), 1);
	EXPECT_EQ(output().find("alert returned"), std::string::npos) << output();
	EXPECT_NE(log().find("\nDisk is on fire\nPut it out\nThen try again\nOr not\n(DOvuvod/GenC/probe line 7)\n"),
	          std::string::npos) << log();
}

TEST_F(AlertWindow, NoticeClosedByItsButtonGoesBackToTheCallersWindow)
{
	start_server();
	raise("1,2", "Just so you know|||");
	ASSERT_TRUE(alert_up()) << output();
	EXPECT_EQ(text_pixels_at(kLineY[1]), 0) << "empty lines draw nothing";
	EXPECT_EQ(text_pixels_at(kLocationY), 0) << "a notice shows no location";
	EXPECT_EQ(output().find("alert returned"), std::string::npos) << "it waits for the user";

	click_ok();
	EXPECT_EQ(status(), 0);
	EXPECT_NE(output().find("alert returned to 2 mouse 123,45"), std::string::npos) << output();
	EXPECT_NE(log().find("\nJust so you know\n\n\n\n(DOvuvod/GenC/probe line 7)\n"), std::string::npos);
}

TEST_F(AlertWindow, NoticeClosedByReturnGoesBackToTheMainWindow)
{
	start_server();
	raise("1,0", "Press Return|||");
	ASSERT_TRUE(alert_up()) << output();
	xdotool({"key", "Return"});
	EXPECT_EQ(status(), 0);
	EXPECT_NE(output().find("alert returned to 0 mouse 123,45"), std::string::npos) << output();
}

TEST_F(AlertWindow, AClickBesideTheButtonLeavesTheAlertUp)
{
	start_server();
	raise("1,0", "Still here|||");
	ASSERT_TRUE(alert_up()) << output();
	click_at(600, 491);
	let_frames_pass();
	EXPECT_EQ(output().find("alert returned"), std::string::npos) << output();
	EXPECT_GT(text_pixels_at(kLineY[0]), 0);
	click_ok();
	EXPECT_EQ(status(), 0);
}

// Whatever the text, the alert's lines stay inside its pane: a long path
// wraps at its '/', a word wider than the pane is cut, and a text longer
// than its rows ends in "...". Below the pane (the button) and in the
// dialog's side margins the pixels are those of an alert with a short text.
TEST_F(AlertWindow, LongTextStaysInsideThePaneAndLeavesTheButtonClear)
{
	// Dialog strips outside the pane: the button's band and both margins.
	auto outside_pane = [&] {
		int top = 768 - kAlertBottom - 250, button_band = 768 - kAlertBottom - 35;
		return x.region(kAlertLeft, button_band, 420, 35) + x.region(kAlertLeft, top + 28, 9, 250 - 28 - 35) +
		       x.region(kAlertLeft + 411, top + 28, 9, 250 - 28 - 35);
	};
	auto steady_outside_pane = [&] {
		xdotool({"mousemove", "5", "5"});
		let_frames_pass();
		return outside_pane();
	};
	std::string path = "/home/somebody/";
	while (path.size() < 600) path += "a folder with a long name/";
	const std::string word(300, 'W');
	std::string sentence = "The installer could not go on because " + std::string(40, 'x') + " and";
	while (sentence.size() < 1000) sentence += " many other words,";

	start_server();
	raise("1,0", "Short|||");
	ASSERT_TRUE(alert_up()) << output();
	std::string clear = steady_outside_pane();
	ASSERT_FALSE(clear.empty());
	xdotool({"key", "Return"});
	ASSERT_EQ(status(), 0) << output();

	raise("1,0", path + "|" + word + "|" + sentence + "|");
	ASSERT_TRUE(alert_up()) << output();
	std::string now = steady_outside_pane();
	ASSERT_EQ(now.size(), clear.size());
	int differing = 0;
	for (size_t i = 0; i < now.size(); i += 3) differing += now.compare(i, 3, clear, i, 3) != 0;
	EXPECT_EQ(differing, 0) << "pixels drawn outside the pane";
	EXPECT_GT(text_pixels_at(kLineY[0] - 10), 20) << "the path goes on in the row below";
	EXPECT_GT(text_pixels_at(kLineY[2] - 80), 20) << "the third line uses the empty fourth's place";
	x.screenshot(screens_dir() + "alert_long_text.png");

	click_ok();
	EXPECT_EQ(status(), 0) << "the button still answers";
	EXPECT_NE(log().find("\n" + path + "\n" + word + "\n"), std::string::npos) << "the log keeps the whole text";
}

// The rows of the window: (lines, level, expected rows as "y:text").
struct rows_case {
	std::vector<std::string> lines;
	int type;
	std::vector<std::string> rows;
};

TEST(AlertRows, EachLineKeepsToItsRows)
{
	const std::string w40(40, 'W');  // wider than the 100-unit text width
	const rows_case cases[] = {
		{{"one", "two", "", "four"}, t_alert, {"205:one", "165:two", "85:four"}},
		{{"a/b/c/d", "", "", ""}, t_alert, {"205:a/b/c/d"}},
		// Wrapped after a blank or '/', the blank dropped.
		{{"alpha beta gamma delta", "x", "", ""}, t_alert, {"205:alpha beta gamma", "195:delta", "165:x"}},
		{{"/usr/local/share/zenthra/", "", "", ""}, t_alert, {"205:/usr/local/share/", "195:zenthra/"}},
		// A word wider than the text is cut; four rows before the next line, the last with "...".
		{{w40 + w40, "next", "", ""}, t_alert, {"205:WWWWWWWWW", "195:WWWWWWWWW", "185:WWWWWWWWW",
		                                        "175:WWWWWWWW...", "165:next"}},
		// Line ends start rows; the last line of a fatal alert stops above the location.
		{{"", "", "", "1\n2\n3\n4\n5"}, t_exit, {"85:1", "75:2", "65:3", "55:4...", "45:(where)"}},
		{{"", "", "", "1\n2\n3\n4\n5\n6"}, t_alert, {"85:1", "75:2", "65:3", "55:4", "45:5..."}},
	};
	for (const rows_case& c : cases) {
		std::vector<alert_row> rows = VIDARU_alert_rows(c.lines.data(), c.type, "(where)", 100);
		std::vector<std::string> got;
		for (const alert_row& r : rows) {
			got.push_back(std::to_string((int)r.y) + ":" + r.text);
			EXPECT_LE(OGL_text_width(r.text), 100) << r.text;
		}
		EXPECT_EQ(got, c.rows) << c.lines[0] << "|" << c.lines[3];
	}
}

// The language chooser: radio buttons bound to the language, and "Accept".
TEST_F(AlertWindow, LanguageChooserTakesTheChoiceAndAccept)
{
	start_server();
	raise("0,0", "-|-|-|-");
	ASSERT_TRUE(alert_up(0)) << output();
	click_at(487, 345);  // "French", dialog (185, 164)
	let_frames_pass();
	click_ok();
	EXPECT_EQ(status(), 0);
	EXPECT_NE(output().find("alert returned to 0 mouse 123,45 lang 1"), std::string::npos) << output();
	EXPECT_EQ(log().find("(DOvuvod/GenC/probe line 7)"), std::string::npos) << "the chooser is not logged";
}

// The three-button question: a 300 x 166 window at (362, 301), the first
// two buttons from dialog x 20 rightwards, the third ending 20 from the right.
struct question_case {
	const char* show_third;
	int x, y;  // screen point clicked
	const char* answered;
};

TEST_F(AlertWindow, QuestionAnswersByTheButtonChosen)
{
	const question_case cases[] = {
		{"0", 387, 407, "question answered 1 now 0"},  // first, dialog (25, 60)
		{"0", 387, 442, "question answered 2 now 0"},  // second, dialog (25, 25)
		{"1", 642, 442, "question answered 3 now 0"},  // third, dialog (280, 25)
	};
	start_server();
	for (const question_case& c : cases) {
		ASSERT_TRUE(ask(c.show_third)) << output();
		click_at(c.x, c.y);
		EXPECT_EQ(status(), 0);
		EXPECT_NE(output().find(c.answered), std::string::npos) << c.answered << "\n" << output();
	}
}

TEST_F(AlertWindow, QuestionWithoutItsThirdButtonIgnoresAClickThere)
{
	start_server();
	ASSERT_TRUE(ask("0")) << output();
	click_at(642, 442);
	let_frames_pass();
	EXPECT_EQ(output().find("question answered"), std::string::npos) << output();
	click_at(387, 442);
	EXPECT_EQ(status(), 0);
	EXPECT_NE(output().find("question answered 2 now 0"), std::string::npos) << output();
}

// No OpenGL window can be made on an 8-bit screen: the start-up's fatal
// alert comes before the window, in the system box. Its lines are in the
// log while the box still waits, and Return in the box ends the program.
TEST_F(AlertWindow, FatalAlertBeforeTheWindowUsesTheSystemBox)
{
	start_server("1024x768x8");
	pid = start_program({probe}, {{"DISPLAY", x.display()}, {"SDL_VIDEODRIVER", ""}, {"XDG_CONFIG_HOME", dir.path()}},
	                    dir.path(), dir.path() + "out.txt");
	std::string said;
	const std::string id = wait_for_window(x.display(), {"--name", "^Zenthra$"}, 30, &said);
	ASSERT_NE(id, "") << said << "\n" << output();

	EXPECT_NE(output().find("I could not set up the graphics for Zenthra!"), std::string::npos) << output();
	EXPECT_NE(output().find("(DOvuvod/GenC/hl_init line 1358)\n"), std::string::npos);
	EXPECT_NE(log().find("\n(DOvuvod/GenC/hl_init line 1358)\n"), std::string::npos) << "logged before the box";
	EXPECT_EQ(output().find("started"), std::string::npos);

	xdotool({"windowfocus", "--sync", id});
	xdotool({"key", "Return"});
	EXPECT_EQ(status(), 1);
}

}  // namespace
