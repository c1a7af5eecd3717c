// A private X server for tests that need a display: Xvfb on a free display
// number (chosen by the server through -displayfd), 1024x768x24.  Programs
// started with run_program see it through DISPLAY.
#ifndef TESTS_SUPPORT_XVFB_H
#define TESTS_SUPPORT_XVFB_H

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

class xvfb_server {
public:
	xvfb_server() = default;
	~xvfb_server() { stop(); }
	xvfb_server(const xvfb_server&) = delete;
	xvfb_server& operator=(const xvfb_server&) = delete;

	// Starts the server and waits until it accepts clients. false with *why
	// filled when it could not be started.  screen: Xvfb's WxHxDepth; more:
	// further options ("-bs": no backing store, a window shown anew is blank
	// until its program draws it).
	bool start(std::string* why = nullptr, const std::string& screen = "1024x768x24",
	           const std::vector<std::string>& more = {});
	void stop();
	// ":N", empty while not running.
	const std::string& display() const { return name; }

	// Red, green, blue of one screen pixel (top-left origin); false on failure.
	bool pixel(int x, int y, unsigned char rgb[3]) const;
	// Red, green, blue bytes of a w x h box of the screen, rows top down; empty on failure.
	std::string region(int x, int y, int w, int h) const;
	// Writes a PNG of the whole screen.
	bool screenshot(const std::string& png_path) const;
	// Asks every top-level window that takes WM_DELETE_WINDOW to close, as a
	// window manager's close button does; false when none took the request.
	bool request_close() const;

private:
	pid_t pid = -1;
	std::string name;
};

// The test program's own server, for SDL's video layer, which starts once per process and
// keeps its X connection to the end: started at the first call and stopped only when the
// program exits, never between the rounds of --gtest_repeat, where a test environment's
// TearDown may run while SDL still holds the connection. When it could not be started its
// display is empty and *why says why.
const xvfb_server& program_xvfb(std::string* why = nullptr);

// Where the running test leaves screenshots for a person to look at (made when missing, ending
// in '/'): a folder of its own under zenthra_screens_<tag of the build folder> in the system's
// temporary folder. It goes when the test passes; a failed test keeps it, and its output names it.
std::string screens_dir();

namespace test_proc {

// What a finished child program left.
struct program_result {
	int status = -1;      // exit status, or 128 + signal, or -1 when it did not start
	std::string output;   // standard output and standard error, interleaved
	bool timed_out = false;
};

// Runs args[0] (found through PATH unless it holds a '/') with extra
// environment variables (an empty value removes the variable) and a working
// folder (empty: the current one); kills it after timeout_s seconds.
program_result run_program(const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env,
                           const std::string& cwd = "", int timeout_s = 60);

// Starts a program without waiting; returns its pid or -1.  Finish it with
// wait_program.
pid_t start_program(const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env,
                    const std::string& cwd, const std::string& output_file);
// Waits up to timeout_s for pid; kills it when it is still running then.
// Returns the status as run_program does.
int wait_program(pid_t pid, int timeout_s, bool* timed_out = nullptr);

// The first window `xdotool search` finds on display with the given terms
// ("--onlyvisible", "--pid", "123", "--name", "^Zenthra$"...), asked again
// until one is there or timeout_s has passed: a search, --sync or not, can
// fail at once while the program's windows come and go. Empty when none
// came, with *said holding how xdotool ended the last time and what it said.
std::string wait_for_window(const std::string& display, const std::vector<std::string>& terms, int timeout_s,
                            std::string* said = nullptr);

}  // namespace test_proc

#endif
