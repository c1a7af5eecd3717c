// The installer screen's logic that needs no window: host settings, the
// server list and mirror picks, the stream reset, the destination rules and
// the texts and figures that the screen shows.
#pragma once

#include <string>

#include "Installer-f/utils.h" // dest_max_len

// Hosts of the maker: the web host (server list, download page), the store
// and the web-site name shown in texts. "--web_host=", "--store_host=" and
// "--site_name=" on the command line replace the defaults.
extern std::string ins_web_host;
extern std::string ins_store_host;
extern std::string ins_site_name;
void ins_read_host_settings();

// What read_server_list made of a file. Only a file that starts with the
// header's "A" or "I" line (after a UTF-8 byte order mark, if any) is a
// server list: anything else (a web page from a captive portal or a web
// host) is a failed fetch, tried again. A reply without a length ends at the
// close, so a server that dies mid-list sends a body HTTP cannot tell from a
// whole one: only a list whose end mark ("ENDOFLIST") was read is taken; one
// cut short is a failed fetch too. A file that ends before the header's first
// letter (empty, or a byte order mark or part of one) is such a cut list.
enum server_list_verdict : int {
	server_list_newer = 0,      // a whole header whose version or keyword is unknown: a newer format
	server_list_read = 1,       // read: install_name, the mirrors, num_servers and a mirror set
	server_list_not_a_list = 2, // not a server list at all; nothing changed
	server_list_cut = 3,        // a list that stops before its end mark; nothing changed
};
// Why a fetched file that is not a server list, or one cut short, is fetched
// again, as the status line says it.
extern const char* const ins_not_a_server_list;
extern const char* const ins_server_list_cut;
// Reads "serverlist.txt" at path into install_name and the mirror table, sets
// num_servers and picks a mirror. Nothing changes unless it is read.
server_list_verdict read_server_list(const std::string& path);
// A mirror the HTTP client can ask: a bare host name and a request path in
// '/' that never climbs and holds no control byte.
bool mirror_is_usable(const std::string& host, const std::string& path);
// Front-weighted pick: low indexes preferred; -1 with no mirror.
int pick_server_front();
// Uniform re-pick after the listing's download failed.
int pick_server_uniform();

// The screen's start values: no release named yet, nothing read, fetched
// or installed, the first mirror, Macintosh files, automatic stream count;
// the main screen and the licence window as at start-up.
void ins_start_values();

// The destination's free space and whether it holds a simulator, as last read.
struct ins_dest_facts {
	std::string dest;
	int dir_state = -1, install_state = -1;
	float checked_at = 0;
	bool have_free = false;
	double free_bytes = 0;
	int write_error = 0;  // why the folder cannot be written (an errno value), or 0
	int is_sim = 0;
};

// What the main screen keeps from one frame to the next.
struct ins_main_struct {
	bool paths_taken = false;          // the listing's paths below are set from temp_path
	std::string net_dir_path_zip, dir_path, dir_path_path;
	float totl_inst_rat = 0;           // the progress bar's smoothed share
	float tot_down_req = 0, tot_disk_req = 0;
	std::string tot_availabl_str, tot_disk_req_str;
	int disk_space_avail = 1;          // INSTALL is offered while set
	int globe_frame = 8;               // icon frame of the turning globe
	std::string status_shown;          // the status line last drawn
	float status_drawn_at = 0;         // and when (act time)
	bool work_done = false;            // this frame's work already ran in the frame hook
	int listing_mirror = 0;            // the mirror of the listing transfer, and of the listing it brought
	ins_dest_facts facts;
};
extern ins_main_struct ins_main;
// The main screen as at start-up.
void ins_main_reset();

// Stops the download streams and zeroes their counters (install_done stays).
void reset_streams();
// EXIT: the streams stop, the install is over and the run ends after this frame.
void end_run();

// The server list and the listing are fetched again after a failure, but
// paced: each distinct failure logged once with a count, a growing pause
// between attempts. These are the two items of that pacing.
extern const char* const ins_list_item;    // "serverlist.txt"
extern const char* const ins_listing_item; // "directory.txt.zip"
// One step of the transfer of item on slot: net_check's answer, or 0 while
// the item waits out its pause (no transfer is started then). A transfer
// starts by removing whatever stands at local. url_form_len: the leading
// bytes of path that are a mirror's path in URL form.
int paced_net_check(const std::string& item, int slot, const std::string& server, const std::string& path,
                    const std::string& local, size_t url_form_len = 0);
// The item as fetched from one mirror (its host and folder), as the pacer
// counts it: that mirror's pauses and Retry lines, as for a stream's file.
std::string fetch_item_from(const char* item, int mirror);
// The screen's words on the item while it waits for its next attempt, or "".
std::string fetch_retry_text(const std::string& item);
// The item's last attempt reached nobody (name not found, refused, no
// answer, closed without a reply): the user's network or proxy is at fault.
bool fetch_unreached(const std::string& item);
// The item's last attempt brought a file that was not usable (fetch_failed):
// the server answered, and a network fault is not the cause.
bool fetch_unusable(const std::string& item);
// After paced_net_check's 1 the caller says whether the item was usable:
// only a usable one ends its pauses; one that is not counts as a failure.
void fetch_arrived(const std::string& item);
void fetch_failed(const std::string& item, const std::string& why);
// A damaged listing (an archive that does not unpack, an empty listing, a
// web page) is alerted once per mirror: bit i for mirror i, cleared by
// ins_start_values. Later ones are only retried and counted on the status
// line, so that the screen and its EXIT stay usable.
extern int listing_alerted;
// The reason a damaged listing is retried for, as the status line says it.
extern const char* const ins_damaged_listing;

// The default destination: the applications folder cut back to its root
// (up to ten levels), then "Zenthra/".
std::string default_dest_from_apps(const std::string& apps_folder);
// The default destination: the home folder's "Zenthra/"; none (empty)
// without a home folder. Not checked with dest_is_usable.
std::string default_dest(const std::string& home_folder);
// 1 when the folder dir holds the four folders of an installed copy.
int dir_is_a_sim(const std::string& dir);
// Where the folder chooser opens for the destination dest: dest itself, or
// for a folder not made yet its nearest existing parent.
std::string chooser_start_folder(const std::string& dest);
// A chosen folder as the destination: kept when it is an installed copy,
// else a new "Zenthra/" folder inside it.
std::string dest_from_chosen(const std::string& chosen);
// 1 when dest (with its final '/') can be a destination: absolute, no ':'
// or '\' (the file layer refuses them), at most dest_max_len characters,
// and no link on its way that another user could aim elsewhere
// (PLT_link_unfit, on dest as given and as the file layer corrects its case).
int dest_is_usable(const std::string& dest);
// The file layer's part of that rule alone (no link judged).
int dest_path_is_usable(const std::string& dest);
// Why dest cannot be a destination, as the notice's line says it; empty
// when it can.
std::string dest_unusable_words(const std::string& dest);
// The same for the links on dest's way alone: empty when they may be followed.
std::string dest_link_words(const std::string& dest);
// A saved destination refused for a link on its way ("" when none): the
// start names it in its notice and starts with no destination.
extern std::string refused_saved_dest;
// 1 when name can be the installation folder's own name inside parent (a
// destination with its final '/'): one name, not hidden (so neither "." nor
// ".."), no blank at either end, and parent + name a usable destination.
int folder_name_is_usable(const std::string& parent, const std::string& name);
// A folder path with its final '/'.
std::string with_final_slash(const std::string& path);

// Progress smoothing: the installed share moves by 5 x frame_prd towards
// kb_installed / tot_disk_req, kept within 0 to 1.
float smooth_install_ratio(float ratio, float frame_prd, float kb_installed, float tot_disk_req);
// How long progress (the install's, the listing's percent, a waiting text)
// waits before it is drawn again, for a frame that costs frame_cpu seconds
// of processor time: about 15 times a second, and on a slow renderer rarely
// enough that drawing takes at most about a fifteenth of one core; at least
// once a second.
float progress_redraw_interval(float frame_cpu);
// "About N seconds/minutes/hours left ..." for the downloaded and wanted
// kilobytes, the seconds since the reset and the active streams; empty while
// nothing has been downloaded (no rate to divide by).
std::string time_left_text(float kb_done, float kb_wanted, float seconds, int streams);

// The status line and its colour slot. While the server list is asked
// again, the line tells a web host that answered with no usable list from
// one that can not be reached.
struct ins_status_in {
	int install_done, install_error, num_servers, dir_state, install_state, dest_is_sim;
	int listing_pct; // -1 while the length is unknown
	std::string retry_text = std::string(); // why the list or listing failed and when it comes again, or empty
	bool fetch_unusable = false; // that failure was a file that came but was not usable
	bool no_dest = false;        // no destination yet: the listing waits for one
};
std::string status_text(const ins_status_in& s, int* colour);

// The message box's three lines and colours.
struct ins_message_in {
	int install_state, dir_state, install_error, download_error, file_action;
	float file_fraction, tot_disk_req, tot_availabl, totl_inst_rat;
	std::string tot_disk_req_str, tot_availabl_str, kb_installed_str;
	std::string time_left; // its sentence, or empty
	std::string failed_file; // the mirror's path of the file that failed last
	std::string retry_text;  // why that file fails and when it is tried again, or empty
	int dest_write_error = 0; // why the destination cannot be written (an errno value), or 0
	bool no_dest = false;     // no destination yet
	bool fetch_unreached = false; // the server list or the listing reaches nobody
};
void message_lines(const ins_message_in& m, std::string line[3], int colour[3]);

// Room for text inside the screen's boxes, in units: the destination box
// (text from x 142), the message box (from 144) and the status box (from 154),
// each with the margin it has on its left.
const float ins_dest_text_width = 286, ins_message_text_width = 862, ins_status_text_width = 752;
