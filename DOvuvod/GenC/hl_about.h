// The framework's about box: version, credits, and a check of the maker's
// server list for a newer release, whose installer it can download.
#pragma once

#include <string>

// Runs the about box (window 994) until it is closed.
void VIDARU_about();

// What the server list says about releases.
struct about_release_info {
	std::string final_name;        // "FINAL": the current release's name
	bool final_name_found = false;
	int version_final = -1;        // "FINAL_VERSION"
	int version_beta = -1;         // "BETA_VERSION"
	std::string final_server, final_path;  // "FINAL_INSTALLER_MAC"
	std::string beta_server, beta_path;    // "BETA_INSTALLER_MAC"
};

// Reads the items of a server list (standard text header, version 820,
// keyword "SERVERS") up to its "ENDOFLIST"; false, with info unchanged, when
// the file or its header is not right or the list stops before its end mark.
bool about_read_server_list(const std::string& path, about_release_info* info);

// The about box's verdict for this build's release number.
struct about_verdict {
	bool is_latest = true;
	bool is_beta = false;
	bool offer_update = false;     // an installer can be downloaded
	std::string server, path;      // where it lies
	std::string message;           // shown at the bottom
	std::string button;            // label of the update button
};
about_verdict about_decide(const about_release_info& info, int this_release);

// What the about box keeps between its openings: the server list is read and
// judged once a run, an update offered or fetched stays so.
struct about_box_struct {
	about_release_info info;
	about_verdict verdict;
	int ins_state = 0;  // 0 nothing yet, 1 offered, 2 downloading, 3 unpacked, 4 message
	std::string installer_app_name, err_msg;
};
extern about_box_struct about_box;
// The about box as at start-up: nothing read yet.
void about_box_reset();
