// A small program that starts the shell and runs frames, for the tests of
// start-up, the window and the event loop. Controlled by the environment:
//   ZNT_PROBE_FRAMES  frames to run (0: until the window is closed), default 3
//   ZNT_PROBE_MODAL   a window code to open and run until it closes
//   ZNT_PROBE_COLOUR  "r,g,b" (0-255): the colour each frame is cleared to
//   ZNT_PROBE_ALERT   "level,from": after the first frame, raise an alert of
//                     that level from window code `from` (which it returns to);
//                     its lines come from ZNT_PROBE_LINES ("a|b|c|d")
//   ZNT_PROBE_QUESTION  after the first frame, ask the three-button question
//                     (buttons "Delete", "Keep", "Cancel"); 1 shows the third
// It prints one line per event worth checking (after start-up, whether Mesa
// was asked for its thread: "mesa_glthread" and the variable or "unset") and
// ends with VIDARU_finishup.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "GenC/hl_mnw.h"
#include "OOPS_cpp/xtim.h"
#include "platform/gl.h"
#include "support/frame_count.h"

static float clear_rgb[3];
static bool clear_each_frame = false;

static void draw()
{
	if (!clear_each_frame) return;
	glClearColor(clear_rgb[0], clear_rgb[1], clear_rgb[2], 1);
	glClear(GL_COLOR_BUFFER_BIT);
}

int main(int argc, const char** argv)
{
	VIDARU_init(argc, argv);
	probe_count_frames_in_background();  // tests wait for frames, the alerts' own loops included
	stls.str_table[602] = "OK";  // as the installer sets it
	printf("started window %d at %dx%d\n", mnw.crnt_wind, mnw.wind_px_dx, mnw.wind_px_dy);
	const char* glthread = getenv("mesa_glthread");
	printf("mesa_glthread %s\n", glthread ? glthread : "unset");
	fflush(stdout);

	const char* c = getenv("ZNT_PROBE_COLOUR");
	int r, g, b;
	if (c && sscanf(c, "%d,%d,%d", &r, &g, &b) == 3) {
		clear_rgb[0] = r / 255.0f;
		clear_rgb[1] = g / 255.0f;
		clear_rgb[2] = b / 255.0f;
		clear_each_frame = true;
	}
	const char* f = getenv("ZNT_PROBE_FRAMES");
	int frames = f ? atoi(f) : 3;

	VIDARU_event_proc();  // the first frame makes window 0 current
	const char* a = getenv("ZNT_PROBE_ALERT");
	int level, from;
	if (a && sscanf(a, "%d,%d", &level, &from) == 2) {
		std::string s[4];
		std::stringstream given(getenv("ZNT_PROBE_LINES") ? getenv("ZNT_PROBE_LINES") : "");
		for (std::string& line : s) std::getline(given, line, '|');
		if (from != mnw.crnt_wind) VIDARU_startwind(from);
		mnw.mouse_x = 123;
		mnw.mouse_y = 45;
		printf("alert from %d\n", from);
		fflush(stdout);
		__VIDARU_alert(from, s[0], s[1], s[2], s[3], level, "DOvuvod/GenC/probe", 7);
		printf("alert returned to %d mouse %g,%g lang %d\n", mnw.crnt_wind, mnw.mouse_x, mnw.mouse_y, mnw.lang);
		fflush(stdout);
	}
	const char* m = getenv("ZNT_PROBE_MODAL");
	if (m) {
		int code = atoi(m);
		VIDARU_startwind(code);
		printf("opened %d modal=%d offset=%g,%g\n", mnw.crnt_wind, mnw.modal, mnw.wind_off_x, mnw.wind_off_y);
		fflush(stdout);
		while (mnw.crnt_wind == code && !app_done) {
			draw();
			VIDARU_event_proc();
		}
		printf("closed %d now %d\n", code, mnw.crnt_wind);
		fflush(stdout);
	}
	for (int i = 0; (frames == 0 || i < frames) && !app_done; ++i) {
		draw();
		VIDARU_event_proc();
		if (i == 0) {
			printf("running\n");
			fflush(stdout);
		}
	}
	const char* q = getenv("ZNT_PROBE_QUESTION");
	if (q) {
		stls.str_table[607] = "Delete";
		stls.str_table[608] = "Keep";
		stls.str_table[609] = "Cancel";
		stls.str_table[610] = "What about ";
		stls.str_table[611] = "?";
		int answer = VIDARU_nuke_alert("the file", atoi(q));
		printf("question answered %d now %d\n", answer, mnw.crnt_wind);
		fflush(stdout);
	}
	printf("frames %d app_done %d\n", xtim.frame_count, app_done);
	fflush(stdout);
	VIDARU_finishup(1);
	return 0;
}
