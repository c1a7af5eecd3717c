// Start-up, the window and the frame loop of a real program on a private X
// server: the shell's probe program runs in its own folder, where it writes
// Log.txt.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "support/display_probe.h"
#include "support/file_text.h"

using namespace test_proc;

namespace {

// Runs the probe as a separate process on a private X server and judges it by its exit status,
// printed output, Log.txt and what the screen shows. Tests that need only a finished run call run
// and then read the log. Tests that need a live window call start_until, which returns once an
// expected text is printed, then act through xdotool, xwininfo or pixel reads, and finish with
// wait_program. The probe has to be copied by SetUp before either path can start it.
std::vector<std::string> lines_of(const std::string& text)
{
	// A newline at the end adds no empty entry, and an empty text gives an empty list, so tests
	// check the size before they index into it.
	std::vector<std::string> lines;
	std::stringstream ss(text);
	std::string l;
	while (std::getline(ss, l)) lines.push_back(l);
	return lines;
}

// Matches a whole line exactly, padding included; tests that know only the start of a line use
// rfind at position 0 instead.
bool has_line(const std::vector<std::string>& lines, const std::string& l)
{
	return std::find(lines.begin(), lines.end(), l) != lines.end();
}

class Shell : public ProbeOnDisplay {
protected:
	void SetUp() override { copy_probe("probe_shell"); }
	std::vector<std::string> log() { return lines_of(read_file_text(dir.path() + "Log.txt")); }

	// Starts the probe in the background and waits for a line of its output.
	pid_t start_until(const std::map<std::string, std::string>& e, const std::string& line)
	{
		pid_t pid = start_program({probe}, e, dir.path(), dir.path() + "out.txt");
		// Looks 600 times at 50 ms intervals, so it gives up after about 30 seconds.
		for (int i = 0; i < 600; ++i) {
			if (read_file_text(dir.path() + "out.txt").find(line) != std::string::npos) return pid;
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
		}
		// Records a failure without leaving the caller, and the pid is still returned so that the
		// caller can stop and reap the process.
		ADD_FAILURE() << "no '" << line << "' in " << read_file_text(dir.path() + "out.txt");
		return pid;
	}
	std::string output() { return read_file_text(dir.path() + "out.txt"); }
	// Runs the probe until it draws and expects one window of the program, with this
	// WxH+X+Y geometry on the screen.
	void expect_one_window_at(const std::string& geometry)
	{
		pid_t pid = start_until(env({{"ZNT_PROBE_FRAMES", "0"}}), "running");
		// The window list has to be taken while the probe is alive; the text is examined only
		// after the process has ended.
		program_result w = run_program({"xwininfo", "-root", "-tree"}, {{"DISPLAY", x.display()}}, "", 30);
		kill(pid, SIGTERM);
		EXPECT_EQ(wait_program(pid, 30), 0) << "SIGTERM asks it to quit, as its close box does";
		int count = 0;
		for (const std::string& l : lines_of(w.output))
			if (l.find("\"Zenthra 9.00 Beta-17\"") != std::string::npos) {
				// The search text includes the quotes around the title, so a longer title does not
				// count. Counting catches both a missing window and a second one.
				++count;
				EXPECT_NE(l.find(geometry), std::string::npos) << l;
			}
		EXPECT_EQ(count, 1) << w.output;
	}
	void xdotool(const std::vector<std::string>& args)
	{
		std::vector<std::string> all = {"xdotool"};
		all.insert(all.end(), args.begin(), args.end());
		program_result r = run_program(all, {{"DISPLAY", x.display()}}, "", 30);
		// A failed assertion returns only from this helper; the test that called it carries on.
		ASSERT_EQ(r.status, 0) << r.output;
	}
};

TEST_F(Shell, LogHeaderLineByLine)
{
	program_result r = run({"--no_pbos"}, env());
	ASSERT_EQ(r.status, 0) << r.output;
	std::vector<std::string> l = log();
	// The checks below index up to l[12], so a shorter log must stop the test here.
	ASSERT_GT(l.size(), 12u);
	EXPECT_EQ(l[0].rfind("log.txt for Zenthra 9.00 Beta-17 Installer 90017 compiled on ", 0), 0u) << l[0];
	EXPECT_EQ(l[1], "");
	EXPECT_EQ(l[2], "This log file is generated automatically by Quenmark applications and contains diagnostics about your graphics hardware, installation, and any error conditions.");
	EXPECT_EQ(l[3], "If you need to contact tech support or file a bug, please send us this file. NOTE: this file is rewritten every time you start ANY of your Orvalen applications.");
	EXPECT_EQ(l[4], "");
	int a, b, c;
	// sscanf returns 3 only when all three parts of the kernel version were read as numbers.
	EXPECT_EQ(sscanf(l[5].c_str(), "Linux %d.%d.%d", &a, &b, &c), 3) << l[5];
	EXPECT_EQ(l[6].rfind("CPU type: 1769502840 (X86) CPU speed (mhz): ", 0), 0u) << l[6];
	EXPECT_NE(l[6].find(" Bus speed (mhz): ? RAM (MB): "), std::string::npos) << l[6];
	EXPECT_EQ(l[7], "");
	EXPECT_EQ(l[8], "Orvalen folder:'', case sensitive=1");
	EXPECT_EQ(l[9], "");
	EXPECT_EQ(l[10], "     '--no_pbos'");
	EXPECT_EQ(l[11], "AGL_RGBA         : 1");
	EXPECT_EQ(l[12], "AGL_DOUBLEBUFFER : 1");
	EXPECT_TRUE(has_line(l, "AGL_RED_SIZE     : 8"));
	EXPECT_TRUE(has_line(l, "AGL_ALPHA_SIZE   : 8"));
	EXPECT_TRUE(has_line(l, "AGL_DEPTH_SIZE   : 32"));
	EXPECT_TRUE(has_line(l, "pbo_avail        : 0"));
	EXPECT_TRUE(has_line(l, "OpenGL Vendor    : Mesa/X.org"));
	EXPECT_TRUE(has_line(l, "threaded_avail   : 1"));
	// The expected count is taken from the machine that runs the test, so it is not tied to one
	// computer.
	EXPECT_TRUE(has_line(l, "CPU count        : " + std::to_string(sysconf(_SC_NPROCESSORS_ONLN))));
}

TEST_F(Shell, VideoMemoryIsLoggedAsA64BitNumber)
{
	ASSERT_EQ(run({}, env()).status, 0);
	for (const std::string& l : log()) {
		if (l.rfind("VRAM             : ", 0) != 0) continue;
		// The label is 19 characters long: 17 up to the colon, then the colon and a blank. The
		// number starts right after it.
		long long bytes = atoll(l.c_str() + 19);
		// The limit is 2147483647, the largest signed 32-bit value, so a size cut down to an int
		// could not pass. The machine must report at least 2 GiB.
		EXPECT_GT(bytes, 0x7FFFFFFFLL) << "llvmpipe reports the machine's memory: " << l;
		return;
	}
	ADD_FAILURE() << "no VRAM line";
}

// Only the switch asks Mesa for its thread (the program starts with the
// variable unset).
TEST_F(Shell, ThreadedOpenGLIsAskedOfMesaAndLoggedAfterTheVideoMemory)
{
	struct {
		std::vector<std::string> args;
		bool logged;
		const char* glthread;
	} const cases[] = {{{"--use_threaded_ogl"}, true, "true"}, {{}, false, "unset"}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.logged ? "asked" : "not asked");
		program_result r = run(c.args, env({{"ZNT_PROBE_FRAMES", "2"}, {"mesa_glthread", ""}}));
		ASSERT_EQ(r.status, 0) << r.output;
		EXPECT_NE(r.output.find(std::string("mesa_glthread ") + c.glthread + "\n"), std::string::npos) << r.output;
		std::vector<std::string> l = log();
		auto vram = std::find_if(l.begin(), l.end(), [](const std::string& s) { return s.rfind("VRAM ", 0) == 0; });
		ASSERT_NE(vram, l.end());
		// The next line is read as vram[1] below, so the VRAM line must not be the last one.
		ASSERT_NE(vram + 1, l.end());
		// Comparing the match with c.logged covers both cases: the line must directly follow VRAM
		// when asked for and must not be there otherwise.
		EXPECT_EQ(vram[1] == "Enabling threaded OGL - got 0", c.logged) << vram[1];
		// Counts over the whole log, so a second copy or one in another place fails too.
		EXPECT_EQ(std::count_if(l.begin(), l.end(), [](const std::string& s) { return s.rfind("Enabling threaded", 0) == 0; }),
			c.logged ? 1 : 0);
	}
}

TEST_F(Shell, SoftwareRendererIsLoggedAndAccepted)
{
	program_result r = run({}, env());
	ASSERT_EQ(r.status, 0) << r.output;
	std::vector<std::string> l = log();
	bool found = false;
	for (const std::string& s : l)
		if (s.rfind("Software OpenGL renderer: llvmpipe", 0) == 0) found = true;
	EXPECT_TRUE(found);
	// The frame count shows that the program went on to draw after logging the software renderer.
	EXPECT_NE(r.output.find("frames 4"), std::string::npos) << r.output;
}

TEST_F(Shell, HelpPrintsUsageAndNeedsNoDisplay)
{
	// The environment is given directly, not through env(), so the private display is not offered
	// to the program.
	program_result r = run({"--help"}, {{"DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}});
	EXPECT_EQ(r.status, 0) << r.output;
	EXPECT_NE(r.output.find("Usage: Zenthra [options...]"), std::string::npos);
	EXPECT_EQ(r.output.find("started"), std::string::npos);
	std::vector<std::string> l = log();
	ASSERT_GT(l.size(), 10u);
	// The log header is written before the options end the run, so these lines stand at the same
	// places as in a full start.
	EXPECT_EQ(l[8], "Orvalen folder:'', case sensitive=1");
	EXPECT_EQ(l[10], "     '--help'");
	EXPECT_FALSE(has_line(l, "AGL_RGBA         : 1")) << "no window was made";
}

TEST_F(Shell, NoDisplayIsTheFatalGraphicsAlert)
{
	// The Wayland and SDL driver variables are blanked along with DISPLAY, so that none of the
	// three points to a usable screen.
	program_result r = run({}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}});
	EXPECT_EQ(r.status, 1) << r.output;
	EXPECT_EQ(r.output.find("started"), std::string::npos) << "it never runs invisibly";
	std::vector<std::string> l = log();
	EXPECT_TRUE(has_line(l, "I could not set up the graphics for Zenthra! I hope your monitor is at 1024x768 or higher! It must be!"));
	EXPECT_TRUE(has_line(l, "If you reset the resolution, you can try launching Zenthra again, since I am resetting Zenthra to default resolution now."));
	// The source line of the alert is part of the expected text: when code above it in hl_init
	// moves, this number has to follow.
	EXPECT_TRUE(has_line(l, "(DOvuvod/GenC/hl_init line 1358)"));
}

TEST_F(Shell, OneFramelessWindowOf1024x768AtTheOrigin)
{
	expect_one_window_at("1024x768+0+0");
}

// On a screen with room to spare the window is windowed, 40 pixels down.
class ShellOnALargerScreen : public Shell {
protected:
	// Takes the place of the SetUp in Shell, so the probe is copied once, with a screen larger
	// than 1024x768 in both directions.
	void SetUp() override { copy_probe("probe_shell", "1280x1024x24"); }
};

TEST_F(ShellOnALargerScreen, OneWindowOf1024x768FortyPixelsDown)
{
	expect_one_window_at("1024x768+0+40");
}

TEST_F(Shell, FramesShowWhatWasDrawn)
{
	// The three channels differ, so swapped colour channels would show up in the comparison.
	pid_t pid = start_until(env({{"ZNT_PROBE_FRAMES", "0"}, {"ZNT_PROBE_COLOUR", "0,128,255"}}), "running");
	// The frame reaches the X server a little after the probe says so: look
	// again for a while before taking what is there.
	unsigned char rgb[3] = {0, 0, 0};
	bool got = false;
	auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	do {
		// Samples the middle of the 1024x768 window: 1024 / 2 = 512 and 768 / 2 = 384.
		got = x.pixel(512, 384, rgb);
		if (got && rgb[0] == 0 && rgb[1] == 128 && rgb[2] == 255) break;
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	} while (std::chrono::steady_clock::now() < until);
	// The probe is stopped before the assertions, because a failed ASSERT leaves the test at once
	// and would leave the process running.
	kill(pid, SIGTERM);
	wait_program(pid, 30);
	ASSERT_TRUE(got);
	EXPECT_EQ(rgb[0], 0);
	EXPECT_EQ(rgb[1], 128);
	EXPECT_EQ(rgb[2], 255);
}

TEST_F(Shell, ADialogClosesByItsCornerBox)
{
	pid_t pid = start_until(env({{"ZNT_PROBE_MODAL", "2"}, {"ZNT_PROBE_FRAMES", "2"}}), "opened 2");
	// The dialog is centred: (1024 - 600) / 2 = 212 and (768 - 380) / 2 = 194. The click at (224,
	// 204) therefore lands 12 pixels right of and 10 below its corner.
	EXPECT_NE(output().find("opened 2 modal=1 offset=212,194"), std::string::npos) << output();
	// Top-left box of the 600 x 380 dialog: screen (224, 204).
	xdotool({"mousemove", "224", "204"});
	// Gives the program frames in which to take in the new pointer position before the button goes
	// down.
	let_frames_pass();
	xdotool({"click", "1"});
	// No signal is sent here: the probe has to end by itself once the dialog is closed.
	EXPECT_EQ(wait_program(pid, 30), 0);
	EXPECT_NE(output().find("closed 2 now 0"), std::string::npos) << output();
}

TEST_F(Shell, ADialogClosesByReturn)
{
	pid_t pid = start_until(env({{"ZNT_PROBE_MODAL", "1"}, {"ZNT_PROBE_FRAMES", "2"}}), "opened 1");
	// Puts the pointer over the window before the key is sent; no button is pressed, so only
	// Return can close the dialog.
	xdotool({"mousemove", "512", "384"});
	xdotool({"key", "Return"});
	EXPECT_EQ(wait_program(pid, 30), 0);
	EXPECT_NE(output().find("closed 1 now 0"), std::string::npos) << output();
}

TEST_F(Shell, AClickOutsideTheBoxesLeavesTheDialogOpen)
{
	pid_t pid = start_until(env({{"ZNT_PROBE_MODAL", "2"}, {"ZNT_PROBE_FRAMES", "2"}}), "opened 2");
	// The middle of the screen lies inside the dialog, which spans 212 to 812 across and 194 to
	// 574 down, but away from its corner box.
	xdotool({"mousemove", "512", "384"});
	let_frames_pass();
	xdotool({"click", "1"});
	// Without this wait the missing "closed" would prove nothing, as the click might not have been
	// handled yet.
	let_frames_pass();
	EXPECT_EQ(output().find("closed"), std::string::npos);
	// The open dialog keeps the probe running, so it has to be told to quit.
	kill(pid, SIGTERM);
	wait_program(pid, 30);
}

}  // namespace
