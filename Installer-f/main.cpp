// Entry point of the installer and its per-frame screen.
//   start-up ........... main, pick_dest_path, take_dest, refuse_dest,
//                        no_home_notice, path_is_to_a_sim
//   screen ............. APP_update and its steps
//   hooks .............. APP_handlemenu, function_key

#include "Files/io_utils.h"
#include "Files/io_zip.h"
#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "GenC/hl_mnw.h"
#include "GenH/hl_string.h"
#include "GenH/hl_types.h"
#include "Installer-f/ins_butn.h"
#include "Installer-f/ins_screen.h"
#include "Installer-f/ins_windows.h"
#include "Installer-f/utils.h"
#include "OOPS_cpp/butn.h"
#include "OOPS_cpp/http.h"
#include "OOPS_cpp/oglp.h"
#include "OOPS_cpp/pref.h"
#include "OOPS_cpp/tman.h"
#include "OOPS_cpp/xtim.h"
#include "platform/disk_space.h"
#include "platform/folders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int pick_dest_path();
int path_is_to_a_sim();
static int take_dest(const std::string& dest);
static void refuse_dest(const std::string& dest, const std::string& what_now, std::string words = std::string());
static void no_home_notice(const PLT_home& home);
int ins_frame_wanted();

// ---------------------------------------------------------------- start-up

int main(int argc, const char** argv)
{
	VIDARU_init(argc, argv);

	static const char* const labels[5] = {"os_dir_this_app\t\t=", "os_dir_desktop\t\t=", "os_dir_default_apps\t=",
	                                      "os_dir_temp\t\t\t=", "os_dir_prefs\t\t\t="};
	for (int i = 0; i < 5; ++i) {
		std::string p;
		get_OS_abs_path(i, p);
		xer << labels[i] << str_escaped(p) << (i == 4 ? "\n\n" : "\n");
	}

	// The root of the applications folder is not writable for a user here:
	// a new copy goes into the home folder, and without one into no folder.
	const PLT_home home = PLT_home_folder();
	const std::string deflt = default_dest(home.folder);
	xer << "dest_dir_path=" << str_escaped(deflt) << "\n";
	if (!home.why.empty())
		xer << "no_home_folder=" << str_escaped(home.why) << "\n";
	// The default meets the rule a chosen folder meets: the file layer would
	// stop the program at the first scan of it.
	dest_dir_path = dest_is_usable(deflt) ? deflt : std::string();

	take_temp_folder();
	stls.str_table[602] = "OK";
	ins_start_values();

	pref.IO_set(11, 0);

	// An empty "-path" names no folder (it would make the destination the
	// file system's root): as if none were given.
	const bool given = argc > 2 && strcmp(argv[1], "-path") == 0 && argv[2][0];
	// A refused one leaves none: INSTALL must not put the release somewhere
	// the user did not ask for.
	if (given) {
		if (!take_dest(with_final_slash(argv[2])))
			dest_dir_path.clear();
	} else if (stg.always_ask_dir)
		pick_dest_path();
	// No folder yet: the user picks one with DESTINATION (a refused "-path"
	// had its notice already).
	if (dest_dir_path.empty() && !given) {
		if (!refused_saved_dest.empty())
			refuse_dest(refused_saved_dest, "Please choose a folder with the DESTINATION button.");
		else if (deflt.empty())
			no_home_notice(home);
		else
			refuse_dest(deflt, "Please choose a folder with the DESTINATION button.");
	}
	// The destination this run starts with: the default, the preferences',
	// "-path" or the chosen one.
	xer << "start_dest_path=" << str_escaped(dest_dir_path) << "\n";
	xer.flush();

	APP_frame_wanted = ins_frame_wanted;
	while (!app_done)
		VIDARU_event_proc();
	// However the run ends (EXIT, a close request in any window), it ends as
	// EXIT does: no stream goes on and no download is left behind.
	end_run();
	VIDARU_finishup(1);
	return 0;
}

int pick_dest_path()
{
	char buf[2048];
	snprintf(buf, sizeof buf, "%s", dest_dir_path.c_str());
	if (!GetFilePathFromUser(2, "Pick a folder to install Zenthra to! Be sure to pick your existing folder if you already have one!",
	                         "This is my Zenthra destination", 1, chooser_start_folder(dest_dir_path).c_str(), buf))
		return 0;
	return take_dest(dest_from_chosen(buf));
}

// The file layer would stop the program at the first scan of such a folder.
// words: why, as judged when it was refused; a way another user changes as
// it is judged may read as fine the next moment.
static void refuse_dest(const std::string& dest, const std::string& what_now, std::string words)
{
	if (words.empty())
		words = dest_unusable_words(dest);
	if (words.empty())
		words = "It changed while I checked it: another user may be changing the folders on its way.";
	__VIDARU_alert(0, "I can not install Zenthra to this folder:", dest, words, what_now, t_alert, "Installer-f/main",
	               __LINE__);
}

// Without a home folder there is no default: the notice says why.
static void no_home_notice(const PLT_home& home)
{
	const std::string named = home.named.empty() ? "~/" : with_final_slash(home.named);
	__VIDARU_alert(0, "I can not install Zenthra to this folder:", named + "Zenthra/", home.why,
	               "Please choose a folder with the DESTINATION button.", t_alert, "Installer-f/main", __LINE__);
}

static int take_dest(const std::string& dest)
{
	const std::string words = dest_unusable_words(dest);
	if (words.empty()) {
		dest_dir_path = dest;
		return 1;
	}
	refuse_dest(dest, "Please pick another folder.", words);
	return 0;
}

int path_is_to_a_sim()
{
	return dir_is_a_sim(dest_dir_path);
}

void APP_handlemenu(int) {}
void function_key(int) {}

// ---------------------------------------------------------------- screen

namespace {

const int t_ins_back = 390;
// How long progress waits to be drawn again on this renderer.
float progress_redraw_seconds()
{
	return progress_redraw_interval(VIDARU_frame_cpu_seconds);
}

// Mirror step: fetch and read "serverlist.txt" once.
void server_list_step()
{
	std::string local = temp_path + "serverlist.txt";
	if (paced_net_check(ins_list_item, 0, ins_web_host, "/serverlist.txt", local) != 1)
		return;
	server_list_verdict v = read_server_list(local);
	if (v == server_list_not_a_list || v == server_list_cut) {
		// A portal's or a web host's page, or a list the close cut short:
		// fetched again as any failed fetch.
		fetch_failed(ins_list_item, v == server_list_cut ? ins_server_list_cut : ins_not_a_server_list);
		return;
	}
	fetch_arrived(ins_list_item);
	if (v == server_list_newer)
		new_format(local);
}

// The listing as the pacer counts it: from the mirror m.
std::string listing_item(int m)
{
	return fetch_item_from(ins_listing_item, m);
}

// A new mirror for the listing after a failure on the mirror m: drawn anew,
// unless the user chose another meanwhile.
void draw_listing_mirror(int m)
{
	if (server_in_use() == m)
		stg.server_index = pick_server_uniform();
}

// The listing from its mirror is damaged: alerted once per mirror, then only
// counted on the status line while a mirror is drawn again and asked after
// a pause, so that the screen and EXIT stay usable.
void listing_damaged(const std::string& l1, const std::string& l2, const std::string& l3, const std::string& l4,
                     int line)
{
	int m = ins_main.listing_mirror;
	fetch_failed(listing_item(m), ins_damaged_listing);
	if (!(listing_alerted & (1 << m))) {
		listing_alerted |= 1 << m;
		__VIDARU_alert(0, l1, l2, l3, l4, t_alert, "Installer-f/main", line);
	}
	draw_listing_mirror(m);
	stg.dir_state = 0;
}

// Listing step: fetch the listing archive and unpack it. A transfer stays
// with the mirror it started on: a click on another mirror meanwhile
// chooses the next transfer's.
void listing_step(const std::string& zip_path, const std::string& folder)
{
	if (!http.down_slots[1])
		ins_main.listing_mirror = server_in_use();
	int m = ins_main.listing_mirror;
	int r = paced_net_check(listing_item(m), 1, server_name[m], server_path[m] + "directory.txt.zip", zip_path,
	                        server_path[m].size());
	if (r == 2)
		draw_listing_mirror(m);
	if (r != 1)
		return;
	int err = unpack_listing(zip_path, folder);
	if (err == 0) {
		stg.dir_state = 1; // arrived: read in step 7, which says whether it is whole
	} else if (err == kErrZipNotExpected) {
		listing_damaged("DIR-scan: The mirror sent a damaged release listing.",
		                "Its archive holds no directory.txt, no list of files.", "Mirror: " + server_name[m],
		                "I keep trying, with another mirror when there is one.", __LINE__);
	} else {
		// A web page in its place, say.
		listing_damaged("DIR-scan: The installer cannot extract a file.", "Error: " + error_str(err),
		                "Compressed File/" + zip_path, "Destination Path/" + folder, 197);
	}
	delete_file(zip_path);
}

// Step 7: the unpacked listing read and compared with the destination.
void read_step(const std::string& dir_path)
{
	stg.dir_state = read_directory(dir_path, "Scanning directory text file to see if you already have Zenthra installed...");
	if (stg.dir_state == 3) {
		// The listing's failures on every mirror end here: their counts are logged.
		for (int m = 0; m < std::min(stg.num_servers, max_servers); ++m)
			fetch_arrived(listing_item(m));
	} else if (stg.dir_state == 0) {
		delete_file(dir_path);
		listing_damaged("DIR-scan: The mirror sent a damaged release listing.",
		                "It is empty or a web page, not a list of files.",
		                "Mirror: " + server_name[ins_main.listing_mirror],
		                "I keep trying, with another mirror when there is one.", __LINE__);
	}
}

// Percentage of the listing archive received; -1 while the length is unknown.
int listing_percent()
{
	down_class* d = http.down_slots[1];
	if (!d)
		return 0;
	if (d->content_length == -1)
		return -1;
	if (d->content_length <= 0)
		return 0;
	return (int)(d->received * 100.0 / d->content_length);
}

int near_int(float v) { return (int)lround(v); }

void draw_progress_bar(float ratio, float x1, float x2)
{
	BTN_frame1(4, 2 * near_int((x1 + x2) / 4), 15, 4 * near_int((x2 - x1) / 4), 0);
	if (stg.install_state == 1 && ratio > 0.02f) {
		float xe = (float)(int)((x2 - x1) * ratio + x1);
		BTN_frame1(5, 2 * near_int((x1 + xe) / 4), 15, 4 * near_int((xe - x1) / 4), 0);
	}
}

// Runs the engine for 10 ms of this frame.
void install_time_slice()
{
	double t0 = xtim_class::microsecs() / 1000000.0;
	for (;;) {
		double t = xtim_class::microsecs() / 1000000.0;
		if (t0 + 0.01 <= t)
			break;
		if (stg.install_state == 1 && grab_files() != 0) {
			stg.install_state = 2;
			reset_streams();
		}
	}
}

int active_streams()
{
	int n = 0;
	for (int i = 0; i < 4; ++i)
		n += next.stream_on[i] != 0;
	return n;
}

// The destination's free space and whether it holds a simulator: read anew
// when the destination or the screen's state changes, and every few seconds
// (each change of the shown free space costs a whole redraw). True when
// something the screen shows may have changed.
bool refresh_dest_facts()
{
	ins_dest_facts& facts = ins_main.facts;
	bool same_state = facts.dest == dest_dir_path && facts.dir_state == stg.dir_state &&
	                  facts.install_state == stg.install_state;
	const float recheck_seconds = 5;
	if (same_state && xtim.act_time >= facts.checked_at && xtim.act_time < facts.checked_at + recheck_seconds)
		return false;
	ins_dest_facts now;
	now.dest = dest_dir_path;
	now.dir_state = stg.dir_state;
	now.install_state = stg.install_state;
	now.checked_at = xtim.act_time;
	// No destination yet: nothing to read (an empty path would read the
	// current folder).
	if (stg.install_state == 0 && !dest_dir_path.empty()) {
		now.have_free = PLT_free_bytes(dest_dir_path, &now.free_bytes) != 0;
		now.write_error = PLT_folder_write_error(dest_dir_path);
	}
	if (stg.num_servers > 0 && stg.dir_state == 3 && stg.install_state != 1)
		now.is_sim = path_is_to_a_sim();
	// Free space as the screen shows it: other programs change it all the time.
	std::string shown_now, shown_before;
	set_size_str((float)(now.free_bytes * 0.001), &shown_now);
	set_size_str((float)(facts.free_bytes * 0.001), &shown_before);
	bool changed = !same_state || now.have_free != facts.have_free || shown_now != shown_before ||
	               now.write_error != facts.write_error || now.is_sim != facts.is_sim;
	facts = now;
	return changed;
}

// The destination's free kilobytes as last read, or -1 when they cannot be.
float free_kb()
{
	return ins_main.facts.have_free ? (float)(ins_main.facts.free_bytes * 0.001) : -1;
}

// Whether the destination has room for the install, from its facts as last
// read; the last verdict while a figure is unknown.
int space_verdict()
{
	float need = stg.disk_kb_req;
	float have = free_kb();
	if (stg.dir_state != 0 && need > 0 && have > 0)
		return need < have ? 1 : 0;
	return ins_main.disk_space_avail;
}

// The message box's figures while idle, and the verdict INSTALL is drawn
// from. The free kilobytes, or -1 when they cannot be read.
float idle_figures()
{
	ins_main_struct& scr = ins_main;
	scr.totl_inst_rat = 0;
	scr.tot_down_req = stg.down_kb_req;
	scr.tot_disk_req = stg.disk_kb_req;
	float tot_availabl = free_kb();
	if (stg.dir_state != 0 && scr.tot_disk_req != 0) {
		set_size_str(tot_availabl, &scr.tot_availabl_str);
		set_size_str(scr.tot_disk_req, &scr.tot_disk_req_str);
	}
	scr.disk_space_avail = space_verdict();
	return tot_availabl;
}

// The item the screen fetches now: the server list, then the listing from
// its mirror (while no transfer runs, the mirror in use, which the next
// one asks); "" once neither is wanted.
std::string fetching_item()
{
	if (stg.num_servers == -1)
		return ins_list_item;
	if (stg.num_servers > 0 && stg.dir_state == 0)
		return listing_item(http.down_slots[1] ? ins_main.listing_mirror : server_in_use());
	return std::string();
}

// The status line as the screen shows it now, from the destination's facts
// as last read (refresh_dest_facts).
std::string status_line(int* colour)
{
	int is_sim = (stg.num_servers > 0 && stg.dir_state == 3 && stg.install_state != 1) ? ins_main.facts.is_sim : 0;
	ins_status_in st = {next.install_done, stg.install_error, stg.num_servers, stg.dir_state, stg.install_state,
	                    is_sim, stg.dir_state == 0 ? listing_percent() : 0};
	st.no_dest = dest_dir_path.empty();
	std::string item = fetching_item();
	if (!item.empty()) {
		st.retry_text = fetch_retry_text(item);
		st.fetch_unusable = fetch_unusable(item);
	}
	return status_text(st, colour);
}

// The status line wrapped in its box; a line that would still run out of
// the box (a long path or host name has no blank to break at) is cut in its
// middle, keeping the file's name.
void draw_status_line(int colour, const std::string& status)
{
	std::vector<std::string> lines = OGL_wrap_lines(status, 700, 100);
	bool fits = std::all_of(lines.begin(), lines.end(), [](const std::string& l) {
		return (float)OGL_text_width(l) <= ins_status_text_width;
	});
	if (fits) {
		OGL_string(colour, 154, 615, status, 700, 100, 0);
		return;
	}
	for (size_t i = 0; i < lines.size(); ++i)
		OGL_string(colour, 154, 615 - 10.0f * (float)i, OGL_text_cut(lines[i], ins_status_text_width, text_keep_name),
		           9999, 100, 0);
}

// The screen's work of one frame before its drawing, drawn or not: the
// server list and the listing fetched (2, 3, 4), the globe turned (8).
void fetch_work()
{
	ins_main_struct& scr = ins_main;
	if (stg.num_servers == -1)
		server_list_step();
	if (!scr.paths_taken) {
		scr.net_dir_path_zip = temp_path + "directory.txt.zip";
		scr.dir_path = temp_path + "directory.txt";
		scr.dir_path_path = temp_path;
		scr.paths_taken = true;
	}
	// The list that just arrived may name the mirrors already.
	if (stg.num_servers > 0 && stg.dir_state == 0)
		listing_step(scr.net_dir_path_zip, scr.dir_path_path);

	if (stg.install_state == 1) {
		if (xtim.act_ot10 && ++scr.globe_frame > 23)
			scr.globe_frame = 8;
	} else {
		scr.globe_frame = 21;
	}
}

// While installing, the engine's 10 ms slice and the progress bar's share (16).
void install_work()
{
	ins_main_struct& scr = ins_main;
	if (stg.install_state == 1) {
		install_time_slice();
		scr.totl_inst_rat =
		    smooth_install_ratio(scr.totl_inst_rat, xtim.frame_prd, next.kb_installed, scr.tot_disk_req);
	}
}

// INSTALL: the licence, then the per-file decisions, whose questions come
// even after a decline. Only an accepted install touches the disk: first
// its deletions, then its folders, then the streams' files. A folder that
// cannot be made ends the install there, as not completed: nothing could
// be written below it.
void start_install()
{
	reset_streams();
	stg.install_error = 0;
	// A folder put in the destination's place since the start is not
	// installed into, nor asked about: as at the start, the run is left
	// with no destination and INSTALL off.
	if (dest_way_refused() != 0 || hold_destination(false) != 0) {
		dest_dir_path.clear();
		return;
	}
	// From here on the folder judged is worked in by its handle: one moved
	// or put in its place during the licence or the questions takes nothing.
	bool agreed = handle_EULA() == 1;
	const int chosen = choose_files();
	if (chosen == 0 || !agreed)
		return;
	if (chosen < 0 || destination_moved() != 0 || prepare_destination() != 0) {
		stg.install_error = 1;
		stg.install_state = 2;
		return;
	}
	stg.install_state = 1;
}

} // namespace

void APP_update()
{
	ins_main_struct& scr = ins_main;
	const float base_x1 = 132, base_x2 = 1016;
	// The clock moves inside this frame only while a modal window holds it
	// (licence, questions, preferences, a notice), and the downloads with it.
	const float frame_start = xtim.act_time;

	// 1. backdrop
	OGL_2dquad(t_ins_back, 49, 1, 0, 0, 0, 0, 0, 768, 0, 0.75f, 1024, 768, 1, 0.75f, 1024, 0, 1, 0, 1, al_blend);

	// 2, 3, 4, 8 and the engine's slice: run in the frame hook unless the
	// frame is drawn without it
	const bool work_here = !scr.work_done;
	scr.work_done = false;
	if (work_here)
		fetch_work();

	// 5, 6. destination box and DESTINATION
	BTN_frame1(9, 285, 89, 300, 0);
	// Its end is the folder the user chose: that part stays when it is cut.
	OGL_string(45, 142, 86, OGL_text_cut(dest_dir_path, ins_dest_text_width, text_keep_end), 9999, 100, 0);
	OGL_string(46, 134, 112,
	           "Click on the 'DESTINATION' button below to choose the copy of Zenthra you wish to update, or choose "
	           "the destination you wish to install a new copy of Zenthra to!",
	           9999, 100, 0);
	bool box_hit = mnw.mouse_down && mnw.mouse_x >= 135 && mnw.mouse_x <= 435 && mnw.mouse_y >= 79 &&
	               mnw.mouse_y <= 99;
	if (stg.install_state == 0 || stg.install_state == 2) {
		int button = interface_rect(10, 78, 513, 166, 126, 22, 1, 1);
		if ((button || box_hit) && pick_dest_path()) {
			reset_streams();
			stg.install_error = 0;
			stg.install_state = 0;
			if (stg.dir_state == 3)
				stg.dir_state = 1;
		}
	}

	// 7. read and compare the listing, once there is a destination to
	// compare it with
	// The scan's panels were shown over this frame's first steps: the next
	// frame draws the whole screen again.
	if (stg.dir_state == 1 && !dest_dir_path.empty()) {
		read_step(scr.dir_path);
		VIDARU_redraw_within(0);
	}

	// 9, 10. mirrors and preferences
	for (int i = 0; i < stg.num_servers; ++i)
		BTN_is_int(142, 578 - 20 * i, &stg.server_index, i, server_desc[i]);
	if (BTN_action(50, 750, -1, 0, 1, "preferences", "-"))
		handle_prefs();

	// 11. download panel
	interface_rect(0, 595, 644, 33, 128, 86, 0, 0);
	interface_icon(29, 608, scr.globe_frame);
	BTN_frame2(20, 135, 600, 790, 72, install_name != no_install_name ? "NET: " + install_name : std::string());
	BTN_frame2(20, 935, 600, 80, 72, "Download");
	std::string size;
	set_size_str(stg.down_kb_req, &size);
	OGL_string(46, 954, 635, size, 700, 100, 0);

	// 12. status line
	int status_col;
	refresh_dest_facts();
	std::string status = status_line(&status_col);
	scr.status_shown = status;
	scr.status_drawn_at = xtim.act_time;
	draw_status_line(status_col, status);

	// 16. figures for the texts, before INSTALL: the button shows the
	// verdict that the message box shows in the same frame.
	float tot_availabl = -1;
	if (stg.install_state == 0)
		tot_availabl = idle_figures();

	// 13, 14, 15. INSTALL, BUY ONLINE, EXIT
	if (stg.install_state == 0) {
		int enabled =
		    scr.disk_space_avail && stg.dir_state == 3 && !scr.facts.write_error && !dest_dir_path.empty() ? 1 : 0;
		if (interface_rect(450, 78, 640, 166, 83, 22, enabled, 2 - enabled) && enabled)
			start_install();
	}
	if (interface_rect(700, 78, 822, 235, 116, 22, 1, 1))
		go_to_URL("http://" + ins_store_host + "/cart.php?m=product_list&c=3");
	if (interface_rect(960, 78, 780, 166, 51, 22, 1, 1))
		end_run();

	// 16. the engine's slice while installing
	std::string time_left;
	if (stg.install_state == 1) {
		// The rate and the time left count download time only: from the
		// first slice on, without the stays in modal windows.
		next.start_time += xtim.act_time - frame_start;
		if (work_here)
			install_work();
		// The progress is drawn about 15 times a second (less often when a
		// frame is costly), the slices run every frame.
		VIDARU_redraw_within(progress_redraw_seconds());
		if (scr.totl_inst_rat > 0.01f)
			time_left = time_left_text(next.kb_downloaded + next.kb_partial, scr.tot_down_req,
			                           xtim.act_time - next.start_time, active_streams());
	}

	// 17. message box
	ins_message_in m;
	m.install_state = stg.install_state;
	m.dir_state = stg.dir_state;
	m.install_error = stg.install_error;
	m.download_error = stg.download_error;
	m.file_action = stg.file_action;
	m.file_fraction = stg.file_fraction;
	m.tot_disk_req = scr.tot_disk_req;
	m.tot_availabl = tot_availabl;
	m.totl_inst_rat = scr.totl_inst_rat;
	m.tot_disk_req_str = scr.tot_disk_req_str;
	m.tot_availabl_str = scr.tot_availabl_str;
	set_size_str(next.kb_installed, &m.kb_installed_str);
	m.time_left = time_left;
	m.failed_file = download_failed_path();
	m.retry_text = download_retry_text();
	m.dest_write_error = scr.facts.write_error;
	m.no_dest = dest_dir_path.empty();
	std::string item = fetching_item();
	if (!item.empty())
		m.fetch_unreached = fetch_unreached(item);
	std::string line[3];
	int col[3];
	message_lines(m, line, col);
	BTN_frame2(20, 135, 32, 880, 40, "");
	for (int i = 0; i < 3; ++i)
		if (!line[i].empty())
			OGL_string(col[i], 144, 58 - 10 * i, OGL_text_cut(line[i], ins_message_text_width, text_keep_name), 9999,
			           100, 0);

	// 18. progress bar
	draw_progress_bar(scr.totl_inst_rat, base_x1, base_x2);
}

// Every frame of the main window: the screen's work, then whether it must
// be drawn: reading the listing, a changed status line (a countdown once a
// second, the listing's percent at most about 15 times a second), a change
// of free space or of its verdict, of the right to write or of the
// destination's kind. While
// installing the drawn frame asks for the next. (Not static: the screen's
// tests call it as the event loop does.)
int ins_frame_wanted()
{
	// Nothing new starts on the way out (the hook may run inside a dialog
	// that the close request just ended, halfway through the frame's work).
	if (app_done)
		return 1;
	fetch_work();
	install_work();
	ins_main.work_done = true;
	bool facts_changed = refresh_dest_facts();
	if (facts_changed || (stg.num_servers > 0 && stg.dir_state == 1 && !dest_dir_path.empty()))
		return 1;
	// Free space that crosses the need without changing its shown text.
	if (stg.install_state == 0 && space_verdict() != ins_main.disk_space_avail)
		return 1;
	// The cheap test first: building the status line costs more.
	int colour;
	bool status_due = xtim.act_time >= ins_main.status_drawn_at + progress_redraw_seconds() &&
	                  status_line(&colour) != ins_main.status_shown;
	return status_due ? 1 : 0;
}
