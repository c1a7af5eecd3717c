// The installer's modal windows: preferences and licence.

#include "Installer-f/ins_windows.h"

#include "GenC/hl_globals.h"
#include "GenC/hl_mnw.h"
#include "GenH/hl_string.h"
#include "Installer-f/ins_butn.h"
#include "OOPS_cpp/butn.h"
#include "OOPS_cpp/http.h"
#include "OOPS_cpp/oglp.h"

#include <algorithm>

// Runs two windows that each hold the caller in a loop of their own until mnw.crnt_wind names
// another window. The preferences loop draws through prefs_frame, which writes each edit straight
// into stg and http, so there is no cancel step. The licence loop leaves its answer in ins_wind,
// which outlives the call, and returns it to start_install. Buttons do not leave a loop
// themselves: they switch the current window, and the check after the event step ends it.
const char* const ins_licence_text =
    "ZENTHRA FLIGHT SIMULATOR - LICENCE TERMS. "
    "You may install and use this copy of Zenthra on the computers you own or control. "
    "You may copy the installed folder to another computer of yours. "
    "You may not sell, rent or redistribute Zenthra or any part of it without the maker's written consent. "
    "Zenthra is a simulator for entertainment and training at home; it is not certified for real flight "
    "training or navigation. "
    "The software is provided as it is, without any warranty; the maker is not liable for any damage "
    "that comes from its use, to the extent the law allows. "
    "Click AGREE to accept these terms and install, or DISAGREE to stop.";

void prefs_frame()
{
	float nx = 0, ny = 0;
	OGL_plot_back_col();
	BTN_fillwin(1, 21);
	BTN_subwin(0, 13, -1, -1, -1, 70, "Proxy (if you are behind a firewall with a Proxy)", &nx, &ny);
	BTN_subwin(0, 13, -1, ny, -1, -1, "General Preferences", &nx, &ny);
	// The tick has no setting of its own: it is worked out each frame from stream_count, where 0
	// means the installer picks the number.
	int manual = stg.stream_count != 0 ? 1 : 0;

	// The list works on a value one lower than the stored one: a stored 2 goes in as 1 and is
	// raised to 2 afterwards. Without the matching increment the setting would drop by one every
	// frame.
	stg.os_choice -= 1;
	BTN_textlist(200, 310, &stg.os_choice, "Macintosh-Windows-Linux",
	             "Operating System to download Zenthra for:|(Install and copy the entire Zenthra folder to "
	             "another computer if you like)");
	stg.os_choice += 1;

	BTN_bool(30, 265, &stg.use_max_cpu,
	         "|run at full speed all the time, always totally saturating the CPU... typically leave this OFF, "
	         "since the installer does not need that much CPU to download stuff!",
	         0);
	BTN_bool(30, 230, &stg.rename_folder,
	         "|re-name the Orvalen folder to the latest version number when done with the update... typically "
	         "leave this ON, so the installer can indicate the proper version number!",
	         0);
	BTN_bool(30, 190, &stg.always_ask_dir,
	         "|always ask you to pick your Orvalen folder on startup... typically leave this OFF, since the "
	         "installer will remember your current Zenthra folder after the first use.",
	         0);
	BTN_bool(30, 150, &manual,
	         "|manually set the number of download streams... typically leave this OFF, and the installer will "
	         "find the best number of streams for you.",
	         0);
	BTN_bool(30, 110, &stg.log_actions,
	         "|log installer actions... turn this on to output the installer file downloads and stuff to the "
	         "file log.txt.",
	         0);
	// Unticking has to write 0 here, or the old count would tick the box again on the next frame.
	if (manual)
		BTN_int_range(400, 150, &stg.stream_count, 1, 1, 4, "");
	else
		stg.stream_count = 0;

	BTN_enterstring(85, 40, &http.proxy_host, 65, "-proxy host", 455, 1);
	BTN_enterstring(85, 20, &http.proxy_port, 65, "-proxy port", 455, 1);
	// An empty or cleared field is no proxy, and so is a text that names no
	// port: a number nobody gave must not be used.
	http.proxy_port_int = std::max(HTTP_proxy_port_of(http.proxy_port), 0);
}

void prefs_show_port_in_use()
{
	http.proxy_port = HTTP_proxy_port_text(http.proxy_port_int);
}

void handle_prefs()
{
	VIDARU_startwind(wind_prefs);
	// The window did not become current, so there is nothing to run or tidy up.
	if (mnw.crnt_wind != wind_prefs)
		return;
	prefs_show_port_in_use();
	for (;;) {
		if (VIDARU_draw_due())
			prefs_frame();
		VIDARU_event_proc();
		if (mnw.crnt_wind != wind_prefs)
			break;
	}
	prefs_show_port_in_use();
}

ins_wind_struct ins_wind;

void ins_wind_reset()
{
	ins_wind = ins_wind_struct{};
}

int handle_EULA()
{
	// A reference, so the buttons below change the kept answer and every return reads its latest
	// value.
	int& agreed = ins_wind.eula_agreed;
	if (agreed)
		return 1;
	VIDARU_startwind(wind_eula);
	if (mnw.crnt_wind != wind_eula)
		return agreed;
	for (;;) {
		if (VIDARU_skip_frame()) {
			// The window can change during a skipped frame too; without this check the continue
			// would bypass the one at the loop's end.
			if (mnw.crnt_wind != wind_eula)
				return agreed;
			continue;
		}
		float nx = 0, ny = 0;
		OGL_plot_back_col();
		BTN_fillwin(1, 21);
		BTN_subwin(0, 16, -1, 50, -1, -1, "", &nx, &ny);
		OGL_string(46, 20, 260, ins_licence_text, 460, 100, 0);
		if (interface_rect(300, 10, 832, 166, 85, 22, 1, 1)) {
			agreed = 0;
			VIDARU_startwind(wind_main);
		}
		if (interface_rect(400, 10, 918, 166, 59, 22, 1, 1)) {
			agreed = 1;
			VIDARU_startwind(wind_main);
		}
		VIDARU_event_proc();
		// Leaving by any way other than the two buttons returns the 0 the window opened with,
		// which counts as a refusal.
		if (mnw.crnt_wind != wind_eula)
			return agreed;
	}
}
