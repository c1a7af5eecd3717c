// The installer's shared globals and the edition constants of this build.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "GenH/hl_string.h"

// Edition of this program, defined once per program: the installer is the net
// simulator installer, the builder the same edition with is_build set.
extern const int install_type; // 0 simulator over the net, 1 from DVD, 2 to 4 scenery discs
extern const int is_net;
extern const int is_dvd;
extern const int is_build;

extern std::string dest_dir_path; // installation folder, ends in '/'
extern std::string temp_path;     // system temporary folder, ends in '/'
extern std::string install_name;  // release name from the server list

const int max_servers = 10;
extern std::string server_name[max_servers]; // host of each mirror
extern std::string server_path[max_servers]; // its path + install_name + '/'
extern std::string server_desc[max_servers]; // its description line

extern std::string crnt_file_name; // file last stepped by the streams
extern std::string crnt_file_path;

// ---------------------------------------------------------------- the engine
// Release listing, destination scan, per-file decisions, extraction and
// clean-up, destination folders and standard folders.

// The download page on the maker's web host (a setting, see ins_screen.h).
extern const char* const maker_download_page;

// One release's entry for one file (one FILE line of the listing).
struct file_version_struct {
	int file_install_type; // 0..4, carried only
	int platform;          // 0 all, 1 Macintosh, 2 Windows, 3 Linux, 6 Linux in the shared tree
	int version_number;    // release that listed this version
	float zip_size;        // kilobytes of the archive
	float ext_size;        // kilobytes unpacked
	std::string sig_want;  // MD5 of the released copy, or "GONE"
	std::string sig_have;  // MD5 of the installed copy, or "NONE" (current version only)
	std::string rel_path;  // platform folder first
	int have_it;
	int do_install;
	int do_delete;
	int is_link = 0; // the release shipped a link here (its LINK line follows the FILE line)
	int have_link = 0; // the installed entry is a link, signed by its text (current version only)
};

// All versions of one file, oldest first; the last one is current.
struct file_history_struct {
	std::vector<file_version_struct> versions;
};

extern std::vector<file_history_struct> sim_info; // the whole listing, in listing order
extern std::set<std::string> deleted_files;       // folders that lost a file in this install
extern int this_install_has_exes;                 // a needed file belongs to one platform

// The listing step's unpacking: every entry of the listing's archive zip
// into a fresh folder of its own below folder, writing no more than
// listing_archive_max_bytes in all (far above any real listing). The listing
// (a file) then becomes folder + "directory.txt" and the fresh folder is
// removed whole, so nothing else the archive held stays where a later
// listing or download goes. 0 when the listing is in place; else the
// unpacking's result code, or kErrZipNotExpected for a sound archive without
// the listing. A listing left from an earlier archive never stands in for it.
const unsigned long long listing_archive_max_bytes = 256ull << 20;
int unpack_listing(const std::string& zip, const std::string& folder);
// Parses the listing at path into sim_info and scans the destination.
// 3 when read and scanned, 2 when the header is not accepted (a newer
// format: new_format has run), 0 when the file is empty or a web page (a
// damaged download, to be fetched again).
// installing: the listing is one this installation takes, refused as a
// whole when it contradicts itself; the builder reads its previous listing
// for the histories alone, so that its next release may mend one.
int read_directory(const std::string& path, std::string message, bool installing = true);
// A listing path stays inside the installation: relative, and no empty, "."
// or ".." component.
bool rel_path_is_safe(const std::string& path);
// The longest destination taken: the release's own paths need room under
// the file layer's 499-character bound.
const size_t dest_max_len = 255;
// The longest listed path below its platform folder that an installer
// takes: with the longest destination it stays within the file layer's
// bound. The builder refuses a release with a longer one, which no
// installer could take.
const size_t listed_path_max = (size_t)str_buf_len - 1 - dest_max_len;
// Whether an installer takes rel_path (platform folder first) as a listed
// path for its length.
bool rel_path_fits(const std::string& rel_path);
// Whether version v of file f belongs to the chosen platform.
int want_this_f(int f, int v);
// Draws and presents one progress panel (kind 0 listing, 1 destination).
void dir_progress_bar(float lo, float value, float hi, int kind, const std::string& line1,
                      const std::string& line3);
// The bar's filled share for lo, value, hi: 0.04 to 1.
float dir_progress_fraction(float lo, float value, float hi);

// The download streams' state: the cursor into sim_info, the finished flag,
// per stream its switch, its wish for a file, its file and the mirror its
// transfer was started on, the time of the last reset and the kilobyte
// counters since then (doubles, so that long installs keep exact sums).
const int stream_max = 4;
struct next_struct {
	int next_file;
	int install_done;
	int stream_on[stream_max];
	int stream_wants_file[stream_max];
	int stream_file[stream_max];
	int stream_mirror[stream_max]; // what befalls that transfer is its mirror's
	float start_time;     // clock seconds
	double kb_partial;    // downloads in progress, this call
	double kb_downloaded; // archives finished since the reset
	double kb_installed;  // unpacked kilobytes finished since the reset
};
extern next_struct next;

// Pauses between attempts on a file whose download keeps failing, keyed by
// the file's listing path; reset_streams clears it.
class retry_pacer;
extern retry_pacer download_pacer;
// A file whose archive arrives this many times in a row (from any mirror)
// unreadable or not the released copy ends the install as failed; before
// that each such reply is fetched again like a failed download.
extern int unreadable_tries;
// Forgets the pauses and the counts of unreadable replies (a new install).
void reset_download_tries();
// How often the mirrors sent a file unusable, tries[m] for mirror m:
// "Tried 6 times from a.example, 4 times from b.example." The mirrors most
// tried come first (list order among equals), at most three by name and the
// rest together; each is named by its host, or by its host and folder where
// another tried mirror shares the host (names cut to 30 bytes).
std::string tries_by_mirror(const int tries[max_servers]);
// The last line of the alert that ends an install after unreadable_tries:
// how often each mirror was tried, what to do, and when the mirror's host
// (server, of the last reply) is reached through the proxy, that the proxy
// may hold an old copy.
std::string unusable_file_advice(const int tries[max_servers], const std::string& server);
// The screen's line on the file that failed last while it waits for its
// next attempt, "" when none waits.
std::string download_retry_text();
// The mirror's path of the file that failed last (the one that line is
// about), "" while no download has failed.
std::string download_failed_path();

// One step of every active stream: the install error while work remains or
// after a failed extraction, 1 once the install is complete (after the end
// steps).
int grab_files();
// A mirror drawn at random, low indexes preferred: 0 .. num_servers - 1.
int draw_server_index();
// The mirror of 0 .. n - 1 that the rand() value r draws.
int front_weighted_index(int r, int n);
// The mirror in use: stg.server_index kept within the mirror table (it is
// -1 while the list names no mirror).
int server_in_use();

// Decides every file: 1 when done, 0 when the user cancelled, -1 when
// another user's entry stands where the release needs a folder (after the
// notice that says so, before any question).
int choose_files();
// Before any file is unpacked: the deletions the decisions asked for, the
// old spelling of a file renamed in letter case, what of the user's the
// user let go where a folder or a file of the release goes (one that cannot
// be removed is told of and kept) and a folder of folders only where a file
// is to be unpacked; then make_dirs, whose result it returns.
int prepare_destination();
// The modified-file question: 1 act, 2 keep, 3 cancel, 4 act on the whole
// folder, 5 keep the whole folder. is_delete: 0 a changed file replaced,
// 1 one deleted, 2 a folder holding files the release does not have where
// a file is to be installed, 3 a file and 4 a link of the user's where the
// release needs a folder (4 and 5 then cover kinds 2 to 4 only).
int select_alert(const std::string& path, int is_delete);

// Results of extract_and_delete_file.
enum {
	extract_ok = 0,          // the file is in place with the wanted signature
	extract_failed = 1,      // the archive could not be unpacked (alerted, install_error set)
	extract_not_current = 2, // no readable archive, or it lacks the file or holds another copy: nothing replaced
	extract_refused = 3      // a link of the user's made on its way meanwhile: nothing written, told at the end
};
// Unpacks archive into the folder of dest_file and deletes the archive.
// With sig_want the file must be in the archive with that signature, or it
// is not put in place.
// max_bytes bounds the file's size (-1: none). With data the archive is in
// memory and archive only names it (nothing to delete).
int extract_and_delete_file(const std::string& archive, const std::string& dest_file,
                            const std::string& sig_want = std::string(), long long max_bytes = -1,
                            const std::string_view* data = nullptr);
// The most bytes a file or archive listed with kb kilobytes may have.
long long listed_max_bytes(float kb);
// Registers the folders of a file a stream deleted, for the end clean-up.
void register_deleted_file(const std::string& path);
// Removes emptied folders and may give the installation its release's name.
void install_end_steps();

// Makes the installation folder (hold_destination) and every folder the
// install needs; at the first that cannot be made, one alert and no more:
// that error code (0 when all are there).
int make_dirs();
// The installation folder's way judged as the install starts: 0, or EACCES
// after the notice that says why.
int dest_way_refused();
// The installation folder taken by its handle for the install (make: its
// way made as make_dirs makes it), so that every path below dest_dir_path
// goes through it until release_destination (platform/fs.h): 0, or the
// error after the notice that says why (a folder not made: make_dir_error's).
// Without make a folder not there yet is left for make_dirs. Held already:
// destination_moved's result.
int hold_destination(bool make);
// A destination named in other letter case than the disk's (the file layer
// corrects letter case) takes the disk's spelling, so that the folder is
// judged, held, looked for and shown by the one name its paths then have.
// Nothing changes while a folder is held.
void take_dest_spelling();
// 0 while the installation folder held is still where dest_dir_path names
// it (or none is held); else ESTALE after the notice that says it moved.
int destination_moved();
void release_destination();
void make_dir_error(const std::string& path, int code);
void get_OS_abs_path(int index, std::string& path);
// The run's temporary folder into temp_path, and into Log.txt why TMPDIR was
// passed over; with none to be had, a fatal alert that names the folder.
void take_temp_folder();
// The Log.txt line for a folder named from outside (named: how, as the
// line shows it) that the run does not use for what_for, and why.
void log_passed_over(const std::string& named, const std::string& what_for, const std::string& why);
void trim_dest_folder(std::string& path);
void new_format(const std::string& path);
int path_has_no_file(const std::string& path);
void make_shortcut();
// The installation-tree path of a listing path: dest_dir_path + path
// without its platform folder.
std::string local_path_of(const std::string& rel_path);
// The same into out, reusing its room.
void local_path_into(const std::string& rel_path, std::string& out);


// Test seams: when set, these answer instead of the window or the panel.
extern int (*select_alert_hook)(const std::string& path, int is_delete);
extern void (*dir_progress_hook)(float fraction, const std::string& line1,
                                 const std::string& line2, const std::string& line3);
// The clock that paces the progress panels (seconds of a steady clock).
extern double (*dir_progress_clock)();
// FILE lines read in this run: the listing's panel comes every 500th.
extern int listing_file_lines;
