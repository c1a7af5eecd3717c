// The about box and its version check.
//
// A newer installer may be downloaded and unpacked, but it is never started
// from here: nothing in the server list lets us check what was downloaded,
// so the user is told where it is and starts it after checking it.
#include "GenC/hl_about.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/io_utils.h"
#include "Files/io_zip.h"
#include "GenC/hl_above.h"
#include "GenC/hl_globals.h"
#include "OOPS_cpp/butn.h"
#include "OOPS_cpp/oglp.h"
#include "GenC/hl_init.h"
#include "GenC/hl_mnw.h"
#include "OOPS_cpp/http.h"
#include "OOPS_cpp/xmap.h"
#include "hl_types.h"

// Settings: the maker's web host (where the server list lies) and site.
// The maker's web address, from the host settings.
static std::string web_address() { return "http://" + app_site_name() + "/"; }

// Carriage returns count as blanks here, so a list with CRLF line ends reads the same as one with
// plain newlines. A string of blanks only gives an empty one; once a non-blank is found, b is sure
// to be valid too.
static std::string trim(const std::string& s)
{
	size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
	return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Reads the list line by line as a key, blanks and a value. The result is true only when ENDOFLIST
// was met; on every other way out *info is untouched. The working copy starts from *info, so a key
// the list leaves out keeps the value the caller had. Unknown keys are passed over.
bool about_read_server_list(const std::string& path, about_release_info* info)
{
	xmap_class map(path);
	if (!map.mem_begin) return false;
	static const int versions[] = {820, 0};
	if (map.check_file(xmap_kind_text, versions, "SERVERS", nullptr) != 820) return false;

	// Read apart and taken only at the end mark: a list cut by a dropped
	// connection would give a cut version number or installer path.
	about_release_info read = *info;
	std::string text(map.mem_cursor, map.mem_end);
	size_t at = 0;
	while (at < text.size()) {
		size_t end = text.find('\n', at);
		// A last line without a newline still counts; at then lands past the end of text and the
		// loop stops.
		if (end == std::string::npos) end = text.size();
		std::string line = text.substr(at, end - at);
		at = end + 1;
		if (trim(line) == "ENDOFLIST") {
			*info = read;
			return true;
		}
		// Keys must start in the first column: a line that begins with a blank gives an empty key,
		// which matches nothing. "FINAL_VERSION 1210" splits into "FINAL_VERSION" and "1210".
		size_t k = line.find_first_of(" \t");
		if (k == std::string::npos) continue;
		std::string key = line.substr(0, k), value = trim(line.substr(k));
		if (key == "FINAL") {
			read.final_name = value;
			read.final_name_found = true;
		} else if (key == "BETA_VERSION") {
			read.version_beta = atoi(value.c_str());
		} else if (key == "FINAL_VERSION") {
			read.version_final = atoi(value.c_str());
		} else if (key == "BETA_INSTALLER_MAC" || key == "FINAL_INSTALLER_MAC") {
			// The value is a host, blanks, then a path. With no blank the whole value is the host
			// and the path stays empty, which makes about_decide show a message instead of
			// offering a download.
			size_t s = value.find_first_of(" \t");
			std::string host = value.substr(0, s);
			std::string where = s == std::string::npos ? "" : trim(value.substr(s));
			(key[0] == 'B' ? read.beta_server : read.final_server) = host;
			(key[0] == 'B' ? read.beta_path : read.final_path) = where;
		}
	}
	return false;
}

// Compares the final version first and looks at the beta only when the final is older than this
// release. With release 1200, final 1150 and beta 1210 the beta is offered; with final 1210 and
// beta 1220 the final is.
about_verdict about_decide(const about_release_info& info, int this_release)
{
	about_verdict v;
	// Has to come before the comparisons: -1 is below any real release number and would otherwise
	// pass for an old final version.
	if (info.version_final == -1) {
		v.message = "Can't connect to the net to find latest version.";
		return v;
	}
	if (info.version_final == this_release) {
		v.message = "Your version of Zenthra is up to date.";
		return v;
	}
	if (info.version_final < this_release) {
		if (info.version_beta <= this_release) {
			v.message = "You have the latest Zenthra beta.";
			return v;
		}
		v.is_beta = true;
	}
	v.is_latest = false;
	v.server = v.is_beta ? info.beta_server : info.final_server;
	v.path = v.is_beta ? info.beta_path : info.final_path;
	if (!v.server.empty() && !v.path.empty()) {
		v.offer_update = true;
		v.button = v.is_beta ? " Get New Beta! " : "Update Zenthra!";
	} else {
		v.message = v.is_beta ? "A newer beta of Zenthra is available at " + web_address()
		                      : std::string("A new version of Zenthra is available at ") + web_address();
	}
	return v;
}

static void text_line(float* y, int colour, const std::string& s)
{
	OGL_string(colour, 20, *y, s, mnw.wind_dx - 40, charset_UI_diff_space, 0);
	*y -= 10;
}

// Kept outside VIDARU_about so that the check's result and the download's state outlast the
// window; opened again, it goes on from the same ins_state until about_box_reset.
about_box_struct about_box;

void about_box_reset()
{
	about_box = about_box_struct{};
}

// Runs the window's own loop, steered by ins_state: 0 checks the list, 1 offers the button, 2
// downloads, 3 has unpacked, 4 shows err_msg. Nothing here leads out of 4.
void VIDARU_about()
{
	static const std::string list_file = "Resources/preferences/serverlist.txt";
	static const std::string archive = "Resources/preferences/installer.zip";
	about_release_info& info = about_box.info;
	about_verdict& verdict = about_box.verdict;
	int& ins_state = about_box.ins_state;
	std::string& installer_app_name = about_box.installer_app_name;
	std::string& err_msg = about_box.err_msg;

	VIDARU_startwind(wind_about);
	while (mnw.crnt_wind == wind_about && !app_done) {
		// Asked again on each pass until net_check gives 1 or 2; ins_state then becomes 1 or 4, so
		// the check is not repeated. After a 2, or a list that fails to read, the verdict rests on
		// info as it stood.
		if (!info.final_name_found && ins_state == 0) {
			int r = http.net_check(0, app_web_host(), "/serverlist.txt", list_file);
			if (r == 1 || r == 2) {
				if (r == 1) about_read_server_list(list_file, &info);
				verdict = about_decide(info, release_number);
				ins_state = verdict.offer_update ? 1 : 4;
				err_msg = verdict.message;
			}
		}
		if (VIDARU_skip_frame())
			continue;
		// The check and the download show their progress at every frame.
		if (ins_state == 2 || (ins_state == 0 && !info.final_name_found)) VIDARU_redraw_within(0);

		OGL_plot_back_col();
		BTN_fillwin(1, 21);
		BTN_subwin(0, 15, -1, 35, -1, -1, "", &wx, &wy);
		float y = mnw.wind_dy - 45;
		text_line(&y, 49, build_name[0]);
		text_line(&y, 49, std::string("Made by the Zenthra team. Visit ") + web_address());
		text_line(&y, 49, "");
		text_line(&y, 47, info.final_name_found
		                      ? "The current version of Zenthra at is now " + info.final_name + "."
		                      : std::string("The current version of Zenthra was not found at ") + web_address());
		text_line(&y, 47, std::string("The newest installer can always be had from ") + web_address());
		text_line(&y, 47, "");
		static const char* const credits[8] = {
			"Flight model and systems: the Zenthra flight team",  "Scenery and terrain: the Zenthra world team",
			"Aircraft: the Zenthra hangar team",                  "Graphics and interface: the Zenthra art team",
			"Sound: the Zenthra audio team",                      "Installer and updates: the Zenthra tools team",
			"Testing: the Zenthra beta pilots",                   "Thanks to everyone who flies Zenthra",
		};
		for (const char* c : credits) text_line(&y, 47, c);
		// Fourteen lines of 10 lie above, so this is wind_dy - 45 - 140 - 40, or wind_dy - 225.
		float msg_y = y - 40;

		if (BTN_action(191, 17, 0, 0, 1, "Visit the Zenthra web site", "-")) go_to_URL(web_address());

		if (ins_state == 1) {
			if (BTN_action(492, 17, 0, 0, 1, verdict.button, "-")) ins_state = 2;
		} else if (ins_state == 2) {
			// The whole path comes from the server list, in URL form.
			int r = http.net_check(1, verdict.server, verdict.path, archive, -1, false, false, verdict.path.size());
			if (r == 1) {
				// With rename 0 the entries keep their own names below the current folder, and the
				// first entry's name comes back for the closing message.
				int err = zip_to_file(archive, "./", &installer_app_name, 0);
				if (err) {
					char buf[600];
					snprintf(buf, sizeof buf, "There was an error unzipping the installer: %s (%d)",
					         error_str(err).c_str(), err);
					err_msg = buf;
					ins_state = 4;
				} else {
					// An archive that starts with a folder entry gives a name such as
					// "Installer/"; the slash is dropped for the message.
					if (!installer_app_name.empty() && installer_app_name.back() == '/') installer_app_name.pop_back();
					ins_state = 3;
				}
			} else if (r == 2) {
				err_msg = "I was unable to download the installer from the net.";
				ins_state = 4;
			} else {
				down_class* d = http.down_slots[1];
				char buf[100];
				// Without a known length there is no percentage, and no division by zero.
				// Otherwise 512 of 2048 bytes shows 25%.
				if (!d || d->content_length <= 0)
					snprintf(buf, sizeof buf, "Downloading the installer...");
				else
					snprintf(buf, sizeof buf, "Downloading the installer...%d%% complete",
					         int(d->received * 100 / d->content_length));
				OGL_string(58, 20, msg_y, buf, mnw.wind_dx - 40, charset_UI_diff_space, 0);
			}
		} else if (ins_state == 3) {
			// Downloaded code is not started unchecked: say where it is.
			err_msg = "The new installer is in the folder of this program: " + installer_app_name +
			          ". Check it, then quit and start it yourself.";
			ins_state = 4;
		}
		// A separate test, not part of the chain above, so a state that turned 4 during this pass
		// shows its message in the same frame.
		if (ins_state == 4) OGL_string(58, 20, msg_y, err_msg, mnw.wind_dx - 40, charset_UI_diff_space, 0);

		VIDARU_event_proc();
	}
}
