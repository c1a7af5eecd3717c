// The installer program itself, telling on standard output what its screen
// says about the install's progress: each time-left sentence when it changes
// and the first "INSTALLATION COMPLETE!" (or the first two lines of an
// install that did not complete), with the program's clock (act_time,
// seconds) in front, each time-left sentence followed by the system's clock
// (seconds since 1970) as it was drawn, as "drawn at the clock "; the line on which
// the changed-file question names its file, as "question path: " and the
// line, and the words below it, as "question words: ", when they change;
// once the licence window is gone,
// the moment it was last drawn (the frame that took AGREE or DISAGREE) as
// "licence closed, the clock then " and the system's clock (seconds since
// 1970) at that moment; at the end, how many frames it drew. Tests read the
// screen's words here, not from pixels. Like probe_installer_frames it counts
// its frames, for the session's clicks.
#include "GenC/hl_mnw.h"
#include "Installer-f/ins_windows.h"
#include "OOPS_cpp/oglp.h"
#include "OOPS_cpp/xtim.h"
#include "support/frame_count.h"

#include <time.h>

#include <cstdio>
#include <string>

int zenthra_installer_main(int argc, const char** argv);

namespace {

void say_at(float t, const std::string& what)
{
	printf("%.3f %s\n", t, what.c_str());
	fflush(stdout);
}

void say(const std::string& what) { say_at(xtim.act_time, what); }

// The system's clock, seconds since 1970.
double system_clock()
{
	struct timespec now;
	clock_gettime(CLOCK_REALTIME, &now);
	return (double)now.tv_sec + now.tv_nsec * 1e-9;
}

// The licence's frame that took the answer is the last to draw its text:
// the main screen's first text after it tells that it is gone.
void licence(const std::string& text)
{
	static bool up = false;
	static float last = 0;
	static double last_clock = 0;
	if (text == ins_licence_text) {
		up = true;
		last = xtim.act_time;
		last_clock = system_clock();
	} else if (up && text.rfind("Click on the 'DESTINATION' button", 0) == 0) {
		up = false;
		char clock[32];
		snprintf(clock, sizeof clock, "%.3f", last_clock);
		say_at(last, std::string("licence closed, the clock then ") + clock);
	}
}

void tell(const std::string& text)
{
	licence(text);
	static std::string last_left, last_path, last_words;
	static bool complete = false, failed = false, failed_2 = false, path_next = false, words_next = false;
	// The question draws its file's line right after its first line, and
	// its words after that.
	bool path = path_next, words = words_next;
	path_next = text == "I am about to install:" || text == "I am about to DELETE:" ||
	            text == "I am about to make the folder:";
	words_next = path;
	bool left = text.rfind("About ", 0) == 0 && text.find(" left in the install") != std::string::npos;
	if (path && text != last_path) {
		last_path = text;
		say("question path: " + text);
	} else if (words && text != last_words) {
		last_words = text;
		say("question words: " + text);
	} else if (left && text != last_left) {
		// Drawn after the frame's download slice: the kilobytes it gives
		// had come by this clock, not by the frame's act_time.
		last_left = text;
		const double drawn = system_clock();
		say(text);
		char clock[32];
		snprintf(clock, sizeof clock, "%.3f", drawn);
		say(std::string("drawn at the clock ") + clock);
	} else if (text == "INSTALLATION COMPLETE!" && !complete) {
		complete = true;
		say(text);
	} else if (text == "The installation was not completed because an error occurred." && !failed) {
		failed = true;
		say(text);
	} else if (text == "Zenthra is not fully installed or updated and may not run correctly." && !failed_2) {
		failed_2 = true;
		say(text);
	}
}

}  // namespace

int main(int argc, const char** argv)
{
	OGL_string_hook = tell;
	probe_count_frames_in_background();
	int status = zenthra_installer_main(argc, argv);
	printf("%.3f drawn frames %ld\n", xtim.act_time, VIDARU_drawn_frames);
	fflush(stdout);
	return status;
}
