// A test window with one of each widget in the main window, for tests that
// drive it with real mouse clicks and typing under Xvfb. Every frame it draws
// the widgets and prints a line for each value that changed:
//   button N | check V | radio V | slider V | list V
//   host 'TEXT' | number V | port 'TEXT' | focus NAME
// "ready" follows the first frame; Escape (when no widget takes it) ends the run.
// The file "frames" in the working folder holds the number of frames run so far,
// so that a test can tell when a frame has begun after what it did.
//
// Places (UI units, y up; on a 1024x768 screen a pixel (h, v) is (h, 768 - v)):
//   push button (150, 650)    check box (150, 600)   radio buttons (150, 560/540/520)
//   host field (400, 650) 200 wide   number field (400, 600) 3 digits, 0 to 500
//   port field (400, 550) 100 wide   slider (400 to 600, 480) 0 to 1
//   pop-up list (450, 420) Macintosh-Windows-Linux
#include <cstdarg>
#include <cstdio>
#include <string>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "GenC/hl_mnw.h"
#include "OOPS_cpp/butn.h"
#include "OOPS_cpp/oglp.h"
#include "support/frame_count.h"

namespace {

int clicks = 0, check = 0, radio = 0, number = 7, platform = 0;
float slider = 0;
std::string host = "localhost", port = "80";
bool first_frame = true;

void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void say(const char* fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	vprintf(fmt, ap);
	va_end(ap);
	putchar('\n');
	fflush(stdout);
}

const char* focus_name()
{
	if (focus_id == 0) return "none";
	if (focus_id == BTN_widget_id(400, 650)) return "host";
	if (focus_id == BTN_widget_id(400, 600)) return "number";
	if (focus_id == BTN_widget_id(400, 550)) return "port";
	return "other";
}

}  // namespace

void APP_handlemenu(int) {}

void APP_update()
{
	static int last_check = check, last_radio = radio, last_number = number;
	static float last_slider = slider;
	static std::string last_focus = "none";

	OGL_plot_back_col();
	if (BTN_action(150, 650, 0, 0, 1, "Press me", "-")) say("button %d", ++clicks);
	BTN_bool(150, 600, &check, "|Check me", 0);
	BTN_is_int(150, 560, &radio, 0, "|One");
	BTN_is_int(150, 540, &radio, 1, "|Two");
	BTN_is_int(150, 520, &radio, 2, "|Three");
	if (BTN_enterstring(400, 650, &host, 200, "Host", 200, 0)) say("host '%s'", host.c_str());
	BTN_int_range(400, 600, &number, 3, 0, 500, "Count");
	if (BTN_enterstring(400, 550, &port, 8, "Port", 100, 0)) say("port '%s'", port.c_str());
	BTN_horz_slider(400, 480, 200, 45, 0, 1, &slider, 1, "Level", "");
	if (BTN_textlist(450, 420, &platform, "Macintosh-Windows-Linux", "Platform")) say("list %d", platform);

	if (check != last_check) say("check %d", last_check = check);
	if (radio != last_radio) say("radio %d", last_radio = radio);
	if (number != last_number) say("number %d", last_number = number);
	if (slider != last_slider) say("slider %.2f", last_slider = slider);
	if (last_focus != focus_name()) say("focus %s", (last_focus = focus_name()).c_str());
	if (escape_hit) app_done = 1;
}

int main(int argc, const char** argv)
{
	VIDARU_init(argc, argv);
	long frames = 0;
	while (!app_done) {
		VIDARU_event_proc();
		probe_count_frame(++frames);
		if (first_frame) {
			first_frame = false;
			say("ready");
		}
	}
	say("done");
	VIDARU_finishup(1);
	return 0;
}
