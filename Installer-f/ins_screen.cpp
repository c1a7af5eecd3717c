// The installer screen's logic that needs no window.
//   hosts .............. ins_read_host_settings
//   server list ........ read_server_list, pick_server_front, pick_server_uniform
//   start values ....... ins_start_values, ins_main_reset
//   streams ............ reset_streams, end_run
//   list and listing ... paced_net_check, fetch_retry_text
//   destination ........ default_dest_from_apps, default_dest, dir_is_a_sim,
//                        dest_unusable_words, dest_link_words, chooser_start_folder,
//                        dest_from_chosen
//   figures and texts .. smooth_install_ratio, progress_redraw_interval,
//                        time_left_text, status_text, message_lines

#include "Installer-f/ins_screen.h"

#include "Files/io_utils.h"
#include "GenC/hl_globals.h"
#include "GenH/hl_string.h"
#include "Installer-f/ins_windows.h"
#include "Installer-f/utils.h"
#include "OOPS_cpp/http.h"
#include "OOPS_cpp/xmap.h"
#include "OOPS_cpp/xtim.h"
#include "UTL/UTL_cmdline.h"
#include "platform/folders.h"
#include "hl_types.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <vector>

std::string ins_web_host = "www.zenthra.example";
std::string ins_store_host = "store.zenthra.example";
std::string ins_site_name = "www.zenthra.example";

void ins_read_host_settings()
{
	if (cmdline.has_option("--web_host"))
		ins_web_host = cmdline.get_option("--web_host");
	if (cmdline.has_option("--store_host"))
		ins_store_host = cmdline.get_option("--store_host");
	if (cmdline.has_option("--site_name"))
		ins_site_name = cmdline.get_option("--site_name");
}

// ---------------------------------------------------------------- server list

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_eol(char c) { return c == 0 || c == '\r' || c == '\n'; }
bool ends_word(char c) { return is_blank(c) || is_eol(c); }

// A cursor over the mapped list.
struct list_scan {
	const char* p;
	const char* end;

	void skip_gaps()
	{
		while (p < end && (ends_word(*p)))
			++p;
	}
	bool at_end() const { return p >= end; }
	// The keyword at the cursor when a word end, or the file's end, follows
	// it: a list saved without a last line end still ends in its end mark.
	bool take_word(const char* word)
	{
		const char* q = p;
		for (const char* w = word; *w; ++w, ++q)
			if (q >= end || *q != *w)
				return false;
		if (q < end && !ends_word(*q))
			return false;
		p = q;
		return true;
	}
	// The rest of the line, leading blanks removed; then the gap after it.
	std::string rest_of_line()
	{
		while (p < end && is_blank(*p))
			++p;
		const char* s = p;
		while (p < end && !is_eol(*p))
			++p;
		std::string out(s, p);
		skip_gaps();
		return out;
	}
};

// The longest host name the name system takes.
const size_t host_max_len = 255;

// A path the HTTP client can ask for: in '/', without control characters,
// and never climbing ("." or "..").
bool mirror_path_is_usable(const std::string& path)
{
	if (path.empty() || path.front() != '/' || path.back() != '/' || str_has_control(path))
		return false;
	return path.find("/../") == std::string::npos && path.find("/./") == std::string::npos;
}

// The release folder's name goes into every mirror's path, between the
// path line and a '/': it must keep that path usable.
bool release_name_is_usable(const std::string& name)
{
	return mirror_path_is_usable("/" + name + "/");
}

} // namespace

// A mirror the HTTP client can take: a bare host name (no blank, control
// character or '/', at most host_max_len bytes) and a usable path.
bool mirror_is_usable(const std::string& host, const std::string& path)
{
	if (host.empty() || host.size() > host_max_len)
		return false;
	for (unsigned char c : host)
		if (c <= ' ' || c == 0x7F || c == '/')
			return false;
	return mirror_path_is_usable(path);
}

const char* const ins_not_a_server_list =
    "the web host sent something that is not a server list (a web page, perhaps)";
const char* const ins_server_list_cut =
    "the server list arrived cut short, without its end mark (the connection may have dropped)";

namespace {

// The file's first line is the header's "A" or "I", blanks allowed after
// it: it is a server list, of some version. The line ends where the list
// reader ends lines (NUL, CR or LF): old Mac lists end theirs in CR alone.
bool starts_as_server_list(const char* p, const char* end)
{
	p = xmap_text_start(p, end);
	if (p >= end || (*p != 'A' && *p != 'I'))
		return false;
	for (++p; p < end && !is_eol(*p); ++p)
		if (!is_blank(*p))
			return false;
	return true;
}

// The header's three lines (letter, version, keyword) each ended by a line
// end: a header the file stops inside was cut, not written in a newer format.
bool header_is_whole(const char* p, const char* end)
{
	p = xmap_text_start(p, end);
	for (int line = 0; line < 3; ++line) {
		while (line > 0 && p < end && ends_word(*p))
			++p;
		while (p < end && !is_eol(*p))
			++p;
		if (p++ >= end)
			return false;
	}
	return true;
}

// A list as read, kept apart from the globals until its end mark is read.
struct read_list {
	std::string name;
	int count = 0;
	std::string host[max_servers], path[max_servers], desc[max_servers];
	std::vector<std::string> dropped; // log lines, written only for a list taken
};

void read_beta(list_scan& in, read_list& out)
{
	std::string name = in.rest_of_line();
	if (name.empty())
		return; // names nothing: mirrors must not get "//" in their paths
	if (release_name_is_usable(name))
		out.name = name;
	else
		out.dropped.push_back("serverlist: release folder '" + str_escaped(str_shown(name, 80)) +
		                      "' dropped: a name without control characters that never climbs ('.' or '..') " +
		                      "is needed.\n");
}

void read_mirror(list_scan& in, read_list& out)
{
	std::string host = in.rest_of_line();
	std::string dir = in.rest_of_line();
	std::string desc = in.rest_of_line();
	if (out.count >= max_servers)
		return;
	if (!mirror_is_usable(host, dir)) {
		// Shown cut short: a hostile list must not fill the log.
		out.dropped.push_back("serverlist: mirror '" + str_escaped(str_shown(host, 80)) + "' '" +
		                      str_escaped(str_shown(dir, 80)) +
		                      "' dropped: a host name of at most " + std::to_string(host_max_len) +
		                      " bytes without blanks, control characters or '/', a path starting and " +
		                      "ending with '/' that never climbs are needed.\n");
		return;
	}
	out.host[out.count] = host;
	out.path[out.count] = dir + out.name + "/";
	out.desc[out.count] = desc;
	++out.count;
}

// The items up to the end mark; false when the file ends before it.
bool read_items(list_scan in, read_list& out)
{
	in.skip_gaps();
	while (!in.at_end()) {
		if (in.take_word("ENDOFLIST"))
			return true;
		if (in.take_word("BETA"))
			read_beta(in, out);
		else if (in.take_word("SERVER"))
			read_mirror(in, out);
		else
			in.rest_of_line(); // FINAL and any other item
	}
	return false;
}

} // namespace

server_list_verdict read_server_list(const std::string& path)
{
	xmap_class map(path);
	if (!map.mem_begin)
		return server_list_not_a_list;
	// Nothing, or a byte order mark or part of one: the close came before
	// the first letter, so this may have been any list.
	if (xmap_text_ends_before_start(map.mem_begin, map.mem_end))
		return server_list_cut;
	if (!starts_as_server_list(map.mem_begin, map.mem_end))
		return server_list_not_a_list;
	static const int versions[] = {820, 0};
	if (map.check_file(xmap_kind_text, versions, "SERVERS", nullptr) != 820)
		return header_is_whole(map.mem_begin, map.mem_end) ? server_list_newer : server_list_cut;
	read_list list;
	list.name = install_name;
	if (!read_items(list_scan{map.mem_cursor, map.mem_end}, list))
		return server_list_cut;
	for (const std::string& line : list.dropped)
		xer << line;
	install_name = list.name;
	for (int i = 0; i < list.count; ++i) {
		server_name[i] = list.host[i];
		server_path[i] = list.path[i];
		server_desc[i] = list.desc[i];
	}
	stg.num_servers = list.count;
	stg.server_index = pick_server_front();
	return server_list_read;
}

int pick_server_front()
{
	return stg.num_servers > 0 ? draw_server_index() : -1;
}

int pick_server_uniform()
{
	if (stg.num_servers <= 1)
		return 0;
	return rand() % stg.num_servers;
}

// ---------------------------------------------------------------- streams

// The server list and the listing: a failure makes the next attempt wait.
retry_pacer fetch_pacer;
// How each item's last attempt failed, where the status line tells it apart:
// it reached nobody, or it brought a file that was not usable.
enum class fetch_fault { other, unreached, unusable };
static std::map<std::string, fetch_fault> fetch_faults;

static fetch_fault last_fault(const std::string& item)
{
	auto it = fetch_faults.find(item);
	return it == fetch_faults.end() ? fetch_fault::other : it->second;
}

ins_main_struct ins_main;

void ins_main_reset()
{
	ins_main = ins_main_struct{};
}

void ins_start_values()
{
	ins_main_reset();
	ins_wind_reset();
	listing_alerted = 0;
	fetch_pacer.clear();
	fetch_faults.clear();
	install_name = no_install_name;
	stg.install_state = stg.download_error = stg.install_error = 0;
	stg.num_servers = -1;
	stg.server_index = 0;
	stg.dir_state = 0;
	stg.file_action = 3;
	stg.file_fraction = 0;
	stg.use_max_cpu = 0;
	stg.rename_folder = 1;
	stg.always_ask_dir = 0;
	stg.stream_count = 0;
	stg.down_kb_req = stg.disk_kb_req = 0;
	stg.os_choice = 1;
}

void reset_streams()
{
	// No later install may finish a transfer begun for another file, nor
	// work in the folder another held.
	http.net_drop_all();
	release_destination();
	reset_download_tries();
	for (int i = 0; i < 4; ++i)
		if (next.stream_on[i] && next.stream_file[i] < (int)sim_info.size())
			delete_file(temp_path + std::to_string(i) + ".zip");
	next.next_file = 0;
	int n = is_net ? 2 : 1;
	for (int i = 0; i < 4; ++i) {
		next.stream_on[i] = next.stream_wants_file[i] = i < n ? 1 : 0;
		next.stream_file[i] = 0;
	}
	next.start_time = xtim.act_time;
	next.kb_partial = next.kb_downloaded = next.kb_installed = 0;
}

const char* const ins_list_item = "serverlist.txt";
const char* const ins_listing_item = "directory.txt.zip";

void end_run()
{
	reset_streams();
	fetch_pacer.clear(); // the counts of failures not logged yet go to Log.txt
	stg.install_state = 2;
	app_done = 1;
}

int paced_net_check(const std::string& item, int slot, const std::string& server, const std::string& path,
                    const std::string& local, size_t url_form_len)
{
	double now = retry_pacer::clock();
	if (!http.down_slots[slot] && fetch_pacer.wait_left(item, now) > 0)
		return 0;
	// A new transfer writes its file anew: whatever stands at its place (a
	// folder would fail every try) goes first.
	if (!http.down_slots[slot])
		delete_tree(local);
	// Both change in place on the servers: a cache must not answer for them.
	int r = http.net_check(slot, server, path, local, -1, false, true, url_form_len);
	if (r == 2) {
		fetch_pacer.failed(item, http.failure_reason[slot], now);
		fetch_faults[item] = http.failed_unreached[slot] ? fetch_fault::unreached : fetch_fault::other;
	}
	return r;
}

std::string fetch_item_from(const char* item, int mirror)
{
	return std::string(item) + " from " + server_name[mirror] + server_path[mirror];
}

void fetch_arrived(const std::string& item)
{
	fetch_pacer.succeeded(item);
	fetch_faults.erase(item);
}

void fetch_failed(const std::string& item, const std::string& why)
{
	fetch_pacer.failed(item, why, retry_pacer::clock());
	fetch_faults[item] = fetch_fault::unusable;
}

bool fetch_unreached(const std::string& item)
{
	return last_fault(item) == fetch_fault::unreached;
}

bool fetch_unusable(const std::string& item)
{
	return last_fault(item) == fetch_fault::unusable;
}

int listing_alerted = 0;
const char* const ins_damaged_listing = "the mirror sent a damaged release listing";

std::string fetch_retry_text(const std::string& item)
{
	// That reason is a clause of its own: "...; trying again in ...".
	const char* sep = fetch_pacer.reason(item) == ins_damaged_listing ? "; " : ": ";
	return fetch_pacer.retry_text(item, retry_pacer::clock(), sep);
}

// ---------------------------------------------------------------- destination

std::string default_dest_from_apps(const std::string& apps_folder)
{
	std::string cut = apps_folder;
	for (int i = 0; i < 10; ++i) {
		std::string parent;
		get_path_with_path(parent, cut);
		cut = parent;
	}
	return cut + "Zenthra/";
}

std::string default_dest(const std::string& home_folder)
{
	return home_folder.empty() ? home_folder : with_final_slash(home_folder) + "Zenthra/";
}

int dir_is_a_sim(const std::string& dir)
{
	std::vector<std::string> names;
	std::vector<int> kinds;
	if (opensave_getitems(dir, 0, names, kinds) == 0)
		return 0;
	bool airfoils = false, instructions = false, output = false, resources = false;
	for (size_t i = 0; i < names.size(); ++i) {
		if (kinds[i] != 1)
			continue;
		const std::string& n = names[i];
		airfoils |= n.find("Airfoils") != std::string::npos;
		instructions |= n.find("Instructions") != std::string::npos;
		output |= n.find("Output") != std::string::npos;
		resources |= n.find("Resources") != std::string::npos;
	}
	return airfoils && instructions && output && resources;
}

std::string with_final_slash(const std::string& path)
{
	return !path.empty() && path.back() == '/' ? path : path + "/";
}

std::string refused_saved_dest;

int dest_path_is_usable(const std::string& dest)
{
	// A line end or another control character would end up in the
	// preferences file, where it starts a setting of its own.
	if (str_has_control(dest))
		return false;
	return !dest.empty() && dest[0] == '/' && dest.find_first_of("\\:") == std::string::npos &&
	       dest.size() <= dest_max_len;
}

std::string dest_link_words(const std::string& dest)
{
	std::string why = PLT_way_unfit(dest);
	// The file layer corrects letter case: the folders it would write in.
	const std::string corrected = case_corrected(dest);
	if (why.empty() && corrected != dest)
		why = PLT_way_unfit(corrected);
	return why.empty() ? why : "Its way is not safe: " + str_escaped(why) + ".";
}

std::string dest_unusable_words(const std::string& dest)
{
	if (!dest_path_is_usable(dest))
		return "Folder names must not hold ':', '\\' or control characters such as line ends, and the whole "
		       "path must be at most " +
		       std::to_string(dest_max_len) + " characters.";
	return dest_link_words(dest);
}

int dest_is_usable(const std::string& dest)
{
	return dest_unusable_words(dest).empty();
}

int folder_name_is_usable(const std::string& parent, const std::string& name)
{
	// A leading '.' hides the copy from the user's file browser.
	if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos)
		return 0;
	if (name.front() == ' ' || name.back() == ' ')
		return 0;
	return dest_is_usable(parent + name + "/");
}

std::string chooser_start_folder(const std::string& dest)
{
	if (dest.empty())
		return dest;
	std::string folder = with_final_slash(dest);
	while (folder.size() > 1 && !dir_exists(folder)) {
		std::string parent;
		get_path_with_path(parent, folder);
		if (parent.size() >= folder.size())
			break;
		folder = parent;
	}
	return folder;
}

std::string dest_from_chosen(const std::string& chosen)
{
	std::string dest = with_final_slash(chosen);
	return dir_is_a_sim(dest) ? dest : dest + "Zenthra/";
}

// ---------------------------------------------------------------- figures

float smooth_install_ratio(float ratio, float frame_prd, float kb_installed, float tot_disk_req)
{
	float k = 5.0f * frame_prd;
	float r = (1 - k) * ratio + k * (kb_installed / tot_disk_req);
	if (r < 0)
		return 0;
	if (r >= 0 && r <= 1)
		return r;
	return 1; // above 1, or not a number
}

float progress_redraw_interval(float frame_cpu)
{
	// With a software renderer a full frame costs about 10 ms of processor
	// time: fifteen of them a second would take a quarter of a core.
	const float most_often = 1.0f / 15, least_often = 1.0f, cost_share = 1.0f / 15;
	float wait = frame_cpu > 0 ? frame_cpu / cost_share : 0;
	return std::min(std::max(wait, most_often), least_often);
}

std::string time_left_text(float kb_done, float kb_wanted, float seconds, int streams)
{
	if (!(kb_done > 0))
		return std::string(); // no rate yet
	float left = std::max(0.0f, kb_wanted - kb_done);
	float t = std::max(1.0f, seconds);
	float rate = kb_done / t;
	float s = left / rate;
	float n = s < 120 ? s : s < 7200 ? (float)(s / 60.0) : (float)(s / 3600.0);
	const char* unit = s < 120 ? " seconds" : s < 7200 ? " minutes" : " hours";
	char nb[16], rb[16], sb[16];
	int_to_str((int)n, nb, 1, 0);
	int_to_str((int)rate, rb, 1, 0);
	int_to_str(streams, sb, 1, 0);
	return std::string("About ") + nb + unit + " left in the install, downloading at " + rb +
	       " kilobytes/second " + "with " + sb + " simultaneous download streams.";
}

// ---------------------------------------------------------------- texts

std::string status_text(const ins_status_in& s, int* colour)
{
	*colour = 46;
	// Only a finished install without an error counts as complete.
	if (s.install_done && !s.install_error) {
		*colour = 13;
		return "INSTALLATION COMPLETE!";
	}
	if (s.num_servers == -1 && !s.retry_text.empty()) {
		*colour = 1;
		// The web host answered: saying it can not be reached would send
		// the user to check a network that works.
		if (s.fetch_unusable)
			return "No usable server list came from the web host, and I keep trying... " + s.retry_text;
		return "I can not reach the servers right now, and I keep trying... " + s.retry_text;
	}
	if (s.num_servers == -1)
		return "Looking for servers... you need internet for this...";
	if (s.num_servers == 0) {
		*colour = 1;
		return "I could not find any servers to get Zenthra from!";
	}
	if (s.dir_state == 0 && !s.retry_text.empty()) {
		*colour = 1;
		return "I can not get the latest version of Zenthra from the server right now, and I keep trying... " +
		       s.retry_text;
	}
	if (s.dir_state == 0) {
		if (s.listing_pct == -1)
			return "I am checking the net for the latest version of Zenthra right now, and I am connecting to the server...";
		char b[16];
		int_to_str(s.listing_pct, b, 1, 0);
		return std::string("I am checking the net for the latest version of Zenthra right now, and I am ") + b +
		       "% done checking.";
	}
	if (s.dir_state == 1 && s.no_dest) {
		*colour = 1;
		return "I have downloaded the directory of files I need, and will read it once you choose a destination "
		       "with the DESTINATION button below.";
	}
	if (s.dir_state == 1)
		return "I have downloaded the directory of files I need, and am now trying to read it...";
	if (s.dir_state == 2) {
		*colour = 1;
		return "I can not find a version of Zenthra on the net! Grab a new installer from " + ins_site_name +
		       ", or check net service!";
	}
	if (s.install_state == 1)
		return "OK I am installing this now...";
	if (!s.dest_is_sim)
		return "To make the download a LOT faster, if you have an earlier version of Zenthra 9 on your hard drive, "
		       "choose that with the DESTINATION button below, and I will UPDATE THAT FOLDER!";
	return "You have selected an earlier version of Zenthra in the DESTINATION field below, so I will update that "
	       "installation  by just grabbing new updated files!";
}

namespace {

std::string installing_line_1(int file_action, float file_fraction)
{
	char pf[16];
	int_to_str((int)(file_fraction * 100), pf, 1, 0);
	switch (file_action) {
	case 0: return "Deleting " + crnt_file_name + " because that file is no longer needed!";
	case 1: return "Downloading and installing " + crnt_file_name + ", currently " + pf + "% done with that file.";
	case 2:
		return "duplicate filename through file " + crnt_file_name +
		       ", but not installing it because you already have this file.";
	default:
		return "Browsing through file " + crnt_file_name + ", but not installing it because you don't need this file.";
	}
}

} // namespace

void message_lines(const ins_message_in& m, std::string line[3], int colour[3])
{
	for (int i = 0; i < 3; ++i) {
		line[i].clear();
		colour[i] = 46;
	}
	if (m.install_state == 0 && m.dir_state == 0) {
		if (m.fetch_unreached) {
			// Nothing is being downloaded: say what the user can do.
			line[0] = "I can not reach the server to find out what the latest version of Zenthra is.";
			line[1] = "Please check that this computer is connected to the internet, and the proxy setting in the "
			          "preferences (most networks need no proxy).";
		} else {
			line[0] = "I am figuring out what the latest version of Zenthra is right now...";
			line[1] = "This may take a moment as I download the latest list of Zenthra files...";
		}
	} else if (m.install_state == 0 && m.tot_disk_req != 0) {
		line[0] = "You are about to install " + m.tot_disk_req_str + " of files to get " + install_name + ".";
		if (m.tot_disk_req > 0 && m.tot_availabl > 0) {
			line[1] = "You have " + m.tot_availabl_str + " of drive space available for the selected directory.";
			bool room = m.tot_disk_req < m.tot_availabl;
			line[2] = room ? "You may install at will." : "You don't have enough disk space to install this!";
			colour[2] = room ? 13 : 1;
		}
	} else if (m.install_state == 0) {
		line[0] = "Your copy of Zenthra is already the latest version.";
		line[1] = "(Remember, the BETA installer only checks for the latest BETA version, and the FULL installer "
		          "checks only for the latest FULL version of Zenthra).";
		line[2] = "This is a beta installer.";
	} else if (m.install_state == 1) {
		std::string pct;
		flt_to_str(m.totl_inst_rat * 100, &pct, 3, 1, 0);
		line[0] = installing_line_1(m.file_action, m.file_fraction);
		line[1] = pct + "% done with the internet install, having installed " + m.kb_installed_str + " of " +
		          m.tot_disk_req_str + " for the internet install.";
		if (m.totl_inst_rat > 0.01f)
			line[2] = m.time_left;
	} else if (m.install_state == 2 && m.install_error) {
		line[0] = "The installation was not completed because an error occurred.";
		line[1] = "Zenthra is not fully installed or updated and may not run correctly.";
		line[2] = "Please try a different server, hard drive, or directory, or contact Customer Support for help with "
		          "this problem.";
		colour[0] = colour[1] = colour[2] = 69;
	} else if (m.install_state == 2) {
		line[0] = "INSTALLATION COMPLETE!";
	}
	if (m.install_state == 0 && m.dir_state != 0 && m.no_dest) {
		line[0] = "There is no folder to install Zenthra to yet.";
		line[1] = "Please choose one with the DESTINATION button below.";
		line[2].clear();
		colour[1] = 1;
	}
	// Found with the free space, before INSTALL, which stays off.
	if (m.install_state == 0 && m.dir_state != 0 && m.dest_write_error) {
		line[1] = "I can not write to the selected directory: " + error_str(m.dest_write_error) + ".";
		line[2] = "Please choose another one with the DESTINATION button below.";
		colour[1] = colour[2] = 1;
	}
	if (m.download_error) {
		line[0] = "I can NOT download the file '" + m.failed_file + "'!";
		line[1] = "Your internet connection may not be working, or the server could be undergoing maintainance or an "
		          "upgrade right now.";
		if (!m.retry_text.empty()) {
			line[1] = m.retry_text;
			line[1][0] = (char)toupper((unsigned char)line[1][0]);
		}
		line[2] = "I am trying another server now to see if I can still get you a download...";
		colour[0] = colour[1] = colour[2] = 69;
	}
}
