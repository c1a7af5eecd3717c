// The installer engine: its shared globals first, then the release listing,
// the destination scan, the per-file decisions, the download streams,
// extraction and the destination folders (index below). The edition
// constants are each program's own (edition_installer.cpp, edition_builder.cpp).
#include "Installer-f/utils.h"
#include "Installer-f/ins_screen.h"

#include "hl_types.h"

std::string dest_dir_path;
std::string temp_path;
std::string install_name = no_install_name;

std::string server_name[max_servers];
std::string server_path[max_servers];
std::string server_desc[max_servers];

std::string crnt_file_name;
std::string crnt_file_path;

// ======================================================================
// The installer engine, file side.
//
//   listing ............ unpack_listing, read_directory, parse_listing, rel_path_is_safe
//   scan ............... scan_destination, group_paths, want_this_f, dir_progress_bar
//   decisions .......... choose_files, select_alert, prepare_destination
//   streams ............ grab_files, stream_step, adjust_streams, draw_server_index,
//                        front_weighted_index, server_in_use, draw_mirror_for
//   extraction ......... extract_and_delete_file, register_deleted_file,
//                        install_end_steps
//   folders ............ make_dirs, make_dir_error, get_OS_abs_path,
//                        trim_dest_folder, new_format
// ======================================================================

#include "Files/io_refs.h"
#include "Files/io_utils.h"
#include "Files/io_zip.h"
#include "OOPS_cpp/butn.h"
#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "GenC/hl_mnw.h"
#include "GenH/hl_string.h"
#include "OOPS_cpp/oglp.h"
#include "OOPS_cpp/http.h"
#include "OOPS_cpp/tman.h"
#include "OOPS_cpp/xmap.h"
#include "OOPS_cpp/xtim.h"
#include "Thread/hl_thread.h"
#include "UTL/UTL_md5.h"
#include "platform/folders.h"
#include "platform/fs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_map>

const char* const maker_download_page = "/demo.html";

std::vector<file_history_struct> sim_info;
std::set<std::string> deleted_files;
int this_install_has_exes = 0;
next_struct next = {};
retry_pacer download_pacer;

int unreadable_tries = 10;

int (*select_alert_hook)(const std::string& path, int is_delete) = nullptr;
void (*dir_progress_hook)(float fraction, const std::string& line1, const std::string& line2,
                          const std::string& line3) = nullptr;
double (*dir_progress_clock)() = [] { return xtim_class::microsecs() * 1e-6; };
// Never reset by the program, so panels keep their rhythm across listings.
int listing_file_lines = 0;

namespace {

const char* const k_source = "Installer-f/utils";
const char* const k_gone = "GONE";
const char* const k_none = "NONE";
const int label_col = 43;      // palette slot of dialog labels
const int panel_text_col = 49; // white: progress-panel text and the tint under it

// Result code of the last archive found damaged, for the retry's reason.
int g_damage_code = 0;

// The panels of one pass (the listing parse, the destination scan) come at
// their turns, but a panel costs about 10 ms with a software renderer: a
// turn within 33 ms of the last panel drawn is skipped, so that drawing never
// dominates. The first is always drawn, and a skipped last one at the end.
class panel_pacer {
public:
	panel_pacer(int kind, const std::string& line1) : kind_(kind), line1_(line1) {}
	void turn(float value, float hi, std::string line3)
	{
		const double gap = 0.033, now = dir_progress_clock();
		owed_ = drawn_ && now - last_ < gap;
		if (owed_) {
			value_ = value, hi_ = hi;
			line3_.swap(line3);
			return;
		}
		dir_progress_bar(0, value, hi, kind_, line1_, line3);
		drawn_ = true;
		last_ = now;
	}
	// The pass is over: its last turn shows if it was skipped.
	void finish()
	{
		if (owed_)
			dir_progress_bar(0, value_, hi_, kind_, line1_, line3_);
		owed_ = false;
	}

private:
	int kind_;
	const std::string& line1_;
	bool drawn_ = false, owed_ = false;
	double last_ = 0;
	float value_ = 0, hi_ = 0;
	std::string line3_;
};

// The listing being read and its first byte, for its alerts.
std::string g_listing_path;
const char* g_listing_start = nullptr;
// Where each history's current line is, for the alerts of the whole
// listing's checks.
std::vector<const char*> g_history_lines;

// The line (from 1) of the listing at p. Lines end where the reader ends
// them, at LF, CR or NUL, with CR LF one end: a listing saved with CR alone
// names the same line.
int line_number(const char* p)
{
	int n = 1;
	for (const char* q = g_listing_start; q < p; ++q)
		n += *q == '\n' || *q == 0 || (*q == '\r' && (q + 1 >= p || q[1] != '\n'));
	return n;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_eol(char c) { return c == 0 || c == '\r' || c == '\n'; }
bool ends_word(char c) { return is_blank(c) || is_eol(c); }

// A forward reader over the listing's bytes that never reads past its end.
struct listing_reader {
	const char* p;
	const char* end;

	bool at_end() const { return p >= end; }
	void skip_blanks()
	{
		while (p < end && is_blank(*p))
			++p;
	}
	// After every line: all NUL, CR, LF, tab and space bytes.
	void skip_line_gap()
	{
		while (p < end && (is_blank(*p) || is_eol(*p)))
			++p;
	}
	void skip_to_eol()
	{
		while (p < end && !is_eol(*p))
			++p;
	}
	// '-' then '+' (which makes it positive again), then every character up
	// to the word's end counts as a digit, as the maker's tools read it.
	// Held well past an int's range without wrapping, so that the caller
	// can refuse what does not fit; word is where the field began.
	long long number(const char*& word)
	{
		skip_blanks();
		word = p;
		bool neg = false;
		if (p < end && *p == '-') {
			neg = true;
			++p;
		}
		if (p < end && *p == '+') {
			neg = false;
			++p;
		}
		const long long held = 1ll << 40;
		long long v = 0;
		while (p < end && !ends_word(*p)) {
			v = v * 10 + (*p++ - '0');
			if (v > held || v < -held)
				v = v > 0 ? held : -held;
		}
		return neg ? -v : v;
	}
	// keyword followed by a tab or space
	bool keyword(const char* k)
	{
		size_t n = strlen(k);
		if ((size_t)(end - p) <= n || memcmp(p, k, n) != 0 || !is_blank(p[n]))
			return false;
		p += n;
		return true;
	}
};

// Names the net edition never installs.
bool is_dropped_name(const char* name, size_t n)
{
	for (const char* bad : {"900 red terrain", "Earth Orbit Textures"})
		if (memmem(name, n, bad, strlen(bad)))
			return true;
	return false;
}

void fatal_listing_path(const std::string& first, const std::string& path, int line)
{
	__VIDARU_alert(0, first, "This is impossible to download or delete!", "It is:", path, t_exit,
	               k_source, line);
}

// The current version of the last history is folder + name.
bool continues_last_history(const std::string& folder, const char* name, size_t n)
{
	if (sim_info.empty())
		return false;
	const std::string& last = sim_info.back().versions.back().rel_path;
	return last.size() == folder.size() + n && last.compare(0, folder.size(), folder) == 0 &&
	       last.compare(folder.size(), n, name, n) == 0;
}

// The five numbers of a FILE line, in order, and the values each may hold
// (install type and platform are then clamped to the codes they know).
struct number_field {
	const char* what;
	long long lo, hi;
};
const number_field k_number_fields[5] = {
    {"an install type", INT_MIN, INT_MAX}, {"a platform", INT_MIN, INT_MAX}, {"a release number", 0, INT_MAX},
    {"a zipped size", 0, INT_MAX},         {"an unpacked size", 0, INT_MAX},
};

// Ends the program over a FILE line it cannot take, naming the listing and
// the line (at is anywhere in it) and showing what was found there.
void refuse_line(const std::string& first, const char* at, const std::string& what, const std::string& shown,
                 int line)
{
	__VIDARU_alert(0, "I am reading the directory text file and found " + first,
	               "Listing: " + g_listing_path + ", line " + std::to_string(line_number(at)), what, shown,
	               t_exit, k_source, line);
}

// The fields of a FILE line as read, numbers unclamped; each field is the
// bytes from its begin to its end.
struct file_line {
	long long number[5];
	const char* begin[6]; // the five numbers, then the signature
	const char* end[6];
	const char* name;
};

// What an alert shows of a field or path from the listing.
const size_t shown_max = 60;

bool is_signature_field(const char* sig, size_t n)
{
	return MD5_is_digest_text(sig, n) || (n == 4 && memcmp(sig, k_gone, 4) == 0);
}

// Refuses a line whose path the installation cannot hold or whose fields
// are out of their range: no field wraps into another value.
void check_file_line(const file_line& l, const std::string& rel_path)
{
	if (!rel_path_fits(rel_path)) {
		refuse_line("a path too long!", l.name, "It starts:", str_shown(rel_path, shown_max), __LINE__);
	} else if (path_has_no_file(rel_path)) {
		fatal_listing_path("I am reading the directory text file and found a path that has no file!", rel_path,
		                   __LINE__);
	} else if (!rel_path_is_safe(rel_path)) {
		fatal_listing_path("I am reading the directory text file and found a path that leaves the install folder!",
		                   rel_path, __LINE__);
	} else if (rel_path.find_first_of("\\:") != std::string::npos) {
		// The file layer would stop the program with a text that names neither.
		refuse_line("a name holding '\\' or ':', which no file of the installation may have!", l.name, "It is:",
		            rel_path, __LINE__);
	} else if (!is_signature_field(l.begin[5], (size_t)(l.end[5] - l.begin[5]))) {
		refuse_line("a signature that is neither 32 lower-case hexadecimal digits nor GONE!", l.begin[5], "It is:",
		            str_shown(l.begin[5], (size_t)(l.end[5] - l.begin[5]), shown_max), __LINE__);
	} else {
		for (int i = 0; i < 5; ++i)
			if (l.number[i] < k_number_fields[i].lo || l.number[i] > k_number_fields[i].hi) {
				refuse_line(std::string(k_number_fields[i].what) + " out of its range!", l.begin[i], "It is:",
				            str_shown(l.begin[i], (size_t)(l.end[i] - l.begin[i]), shown_max), __LINE__);
				return;
			}
	}
}

// One FILE line after its keyword; appends to sim_info, the version built in
// place (returned; nullptr when the line adds none). The panel measures the
// bytes read from the file's first byte, its header included, against the
// file's size.
file_version_struct* parse_file_line(listing_reader& r, const std::string& folder, panel_pacer& panels)
{
	file_line l;
	for (int i = 0; i < 5; ++i) {
		l.number[i] = r.number(l.begin[i]);
		l.end[i] = r.p;
	}
	r.skip_blanks();
	l.begin[5] = r.p;
	while (r.p < r.end && !ends_word(*r.p))
		++r.p;
	l.end[5] = r.p;
	r.skip_blanks();
	const char* name = l.name = r.p;
	r.skip_to_eol();
	size_t name_n = (size_t)(r.p - name);

	if (listing_file_lines++ % 500 == 0)
		panels.turn((float)(r.p - g_listing_start), (float)(r.end - g_listing_start), std::string(name, name_n));
	if (is_net && is_dropped_name(name, name_n))
		return nullptr;
	if (folder.empty() && name_n == 0)
		return nullptr; // a line without folder or name names nothing
	if (!continues_last_history(folder, name, name_n))
		sim_info.emplace_back();
	std::vector<file_version_struct>& versions = sim_info.back().versions;
	versions.emplace_back();
	file_version_struct& v = versions.back();
	v.file_install_type = (int)std::min(std::max(l.number[0], 0ll), 4ll);
	v.platform = (int)std::min(std::max(l.number[1], 0ll), 6ll);
	v.version_number = (int)l.number[2];
	v.zip_size = (float)l.number[3];
	v.ext_size = (float)l.number[4];
	v.sig_want.assign(l.begin[5], l.end[5]);
	v.rel_path.reserve(folder.size() + name_n);
	v.rel_path.append(folder).append(name, name_n);
	v.have_it = v.do_install = v.do_delete = 0;
	g_history_lines.resize(sim_info.size());
	g_history_lines.back() = name;
	check_file_line(l, v.rel_path);
	return &v;
}

// A LINK line after its keyword: the FILE line just before it (read, its
// version in last) shipped a link when the two name the same entry. Its
// signature is that of the link's text, as a file holding that text would
// have: only this line tells the two apart. Other readers skip the line.
void parse_link_line(listing_reader& r, const std::string& folder, file_version_struct* last)
{
	r.skip_blanks();
	const char* name = r.p;
	r.skip_to_eol();
	size_t n = (size_t)(r.p - name);
	if (last && last->rel_path.size() == folder.size() + n && last->rel_path.compare(folder.size(), n, name, n) == 0)
		last->is_link = 1;
}

void path_key_into(const std::string& rel_path, std::string& key);

// The installations (bits 1 to 3: os_choice) that take a file of platform p.
int platforms_taking(int p)
{
	return p == 0 ? 14 : p >= 1 && p <= 3 ? 1 << p : p == 6 ? 8 : 0;
}

// A path the release ships as a file (or link) while another of its files
// for the same installation lies below it: no installation holds both, and
// that file would be written through the link. The listing contradicts
// itself; a file that went (GONE) may leave its place to a folder.
void refuse_file_over_folder()
{
	struct listed_file {
		int platforms, history;
	};
	std::unordered_map<std::string, listed_file> files(sim_info.size());
	std::string key;
	// The installations history i's current file goes to (0: none, or it
	// went), its path's key in key.
	auto current = [&](size_t i) {
		const file_version_struct& l = sim_info[i].versions.back();
		int taking = l.sig_want == k_gone ? 0 : platforms_taking(l.platform);
		if (taking)
			path_key_into(l.rel_path, key);
		return taking;
	};
	for (size_t i = 0; i < sim_info.size(); ++i)
		if (int taking = current(i))
			files.emplace(key, listed_file{0, (int)i}).first->second.platforms |= taking;
	for (size_t i = 0; i < sim_info.size(); ++i) {
		int taking = current(i);
		if (!taking)
			continue;
		for (size_t k = key.find('/'); k != std::string::npos; k = key.find('/', k + 1)) {
			auto it = files.find(key.substr(0, k));
			if (it == files.end() || !(it->second.platforms & taking))
				continue;
			refuse_line("a file that is also the folder of another file!", g_history_lines[i],
			            "File: " + sim_info[(size_t)it->second.history].versions.back().rel_path,
			            "Below it: " + sim_info[i].versions.back().rel_path, __LINE__);
			return;
		}
	}
}

void parse_listing(listing_reader r, const std::string& message)
{
	std::string folder;
	g_history_lines.clear();
	panel_pacer panels(0, message);
	r.skip_line_gap();
	file_version_struct* last = nullptr; // the version the line before added
	while (!r.at_end()) {
		file_version_struct* added = nullptr;
		if (r.keyword("DIR")) {
			r.skip_blanks();
			const char* b = r.p;
			r.skip_to_eol();
			folder.assign(b, (size_t)(r.p - b));
		} else if (r.keyword("FILE")) {
			added = parse_file_line(r, folder, panels);
		} else if (r.keyword("LINK")) {
			parse_link_line(r, folder, last);
		} else {
			r.skip_to_eol();
		}
		last = added;
		r.skip_line_gap();
	}
	panels.finish();
}

// Listed sizes are whole kilobytes rounded down: a needed file counts as at
// least one, so that an update of small files still shows as work to do.
static float listed_kb(float kb)
{
	return kb < 1 ? 1 : kb;
}

// A path the mapped-file reader refuses with an alert.
bool has_bad_dirchar(const std::string& path)
{
	for (char c : path)
		if (c == ':' || c == '\\')
			return true;
	return false;
}

// One installed path of the chosen platform: every history that lands
// there is judged together (a move or a rename in letter case leaves the
// old history GONE beside the new one).
struct path_group {
	std::vector<int> members; // history indexes, listing order
	int owner = -1;           // the first member the release still ships
};
std::vector<path_group> g_groups; // in the listing order of their first members
std::vector<int> g_group_of;      // per history: its group, -1 for another platform's
// Histories whose file is on disk under another letter case of its last
// name (a rename in letter case on a case-sensitive disk): that spelling.
std::unordered_map<int, std::string> g_disk_names;
// Folders holding the user's files where a file is to be unpacked, which
// the user let go: by history, the folder as it was asked about.
std::map<int, zfs_identity> g_folders_to_clear;
// What of the user's stands where the release needs a folder (a file, a
// link): let go, each is removed before the streams as it was asked about
// (its disk spelling and identity); kept, nothing of the release goes
// below it (the paths as the listing spells them).
struct way_entry {
	std::string path, disk;
	zfs_identity id;
};
std::vector<way_entry> g_ways_to_clear;
std::set<std::string> g_kept_ways;

// local is one of paths or lies below one of them.
bool at_or_below(const std::set<std::string>& paths, const std::string& local)
{
	if (paths.empty())
		return false;
	for (size_t k = local.find('/', dest_dir_path.size()); k != std::string::npos; k = local.find('/', k + 1))
		if (paths.count(local.substr(0, k)))
			return true;
	return paths.count(local) > 0;
}

// The key of an installed path: lower-cased where names are matched in
// any letter case, as the disk then will.
void path_key_into(const std::string& rel_path, std::string& key)
{
	size_t k = rel_path.find('/');
	key.assign(rel_path, k == std::string::npos ? 0 : k + 1, std::string::npos);
	if (g_case_sensitive)
		for (char& c : key)
			c = (char)tolower((unsigned char)c);
}

// Groups the chosen platform's histories by installed path, in one pass.
void group_paths()
{
	size_t n = sim_info.size();
	g_groups.clear();
	g_group_of.assign(n, -1);
	std::unordered_map<std::string, int> by_key(n);
	std::string key;
	for (size_t i = 0; i < n; ++i) {
		const file_history_struct& h = sim_info[i];
		if (!want_this_f((int)i, (int)h.versions.size() - 1))
			continue;
		path_key_into(h.versions.back().rel_path, key);
		auto it = by_key.emplace(key, (int)g_groups.size()).first;
		if (it->second == (int)g_groups.size())
			g_groups.emplace_back();
		path_group& g = g_groups[(size_t)it->second];
		g.members.push_back((int)i);
		if (g.owner < 0 && h.versions.back().sig_want != k_gone)
			g.owner = (int)i;
		g_group_of[i] = it->second;
	}
}

// The spelling the scan found for owner i, when it still describes the
// listing (one taken by hand since has none): nullptr when none.
const std::string* disk_name_of(int i)
{
	auto it = g_disk_names.find(i);
	if (it == g_disk_names.end() || (size_t)i >= sim_info.size())
		return nullptr;
	std::string local = local_path_of(sim_info[(size_t)i].versions.back().rel_path);
	std::string a, b;
	path_key_into("/" + local, a);
	path_key_into("/" + it->second, b);
	return local != it->second && a == b ? &it->second : nullptr;
}

// The entry installed is version v of its file: the same signature, and a
// link where v is a link, a file where it is a file. A link's signature is
// its text's, so a file and a link of one text sign alike; a listing
// without LINK lines ships files only, so a link there is the user's.
bool installed_as(const file_version_struct& v, const std::string& sig, int link)
{
	return v.sig_want == sig && (v.is_link != 0) == (link != 0);
}

// Some version of some history of the group was released as the entry
// with this signature and kind (link) stands.
bool group_released(const path_group& g, const std::string& sig, int link)
{
	for (int i : g.members)
		for (const file_version_struct& v : sim_info[(size_t)i].versions)
			if (installed_as(v, sig, link))
				return true;
	return false;
}

// The group's owner is in place: its bytes, of its kind (a name in other
// letter case is mended before the install, without a download).
bool owner_in_place(int owner)
{
	const file_version_struct& l = sim_info[(size_t)owner].versions.back();
	return installed_as(l, l.sig_have, l.have_link);
}

// A history found on disk under another letter case of its last name, in
// its own folder (a rename in letter case: the disk keeps the old name
// when the letter-case correction finds it): that spelling. Noted for
// every platform's files: which ones own their path is known only at the
// decisions, for the platform the install runs with.
void note_disk_name(int i, const std::string& local, const std::string& fixed, bool as_written)
{
	if (as_written || fixed.size() != local.size())
		return;
	size_t k = local.rfind('/') + 1;
	if (fixed.compare(0, k, local, 0, k) == 0)
		g_disk_names[i] = fixed;
}

// The folders below the installation folder looked at by one scan: whether
// each is a link or lies below one. What stands below a link (even one the
// release shipped) is not the release's file where the listing puts it:
// it is neither signed nor, when it went, deleted through the link.
struct link_folders {
	std::unordered_map<std::string, bool> seen;

	bool below_a_link(const std::string& path)
	{
		size_t k = path.rfind('/');
		if (k == std::string::npos || k < dest_dir_path.size())
			return false;
		std::string folder = path.substr(0, k);
		auto it = seen.find(folder);
		if (it != seen.end())
			return it->second;
		struct stat st;
		bool link = below_a_link(folder) || (zfs.lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
		seen.emplace(folder, link);
		return link;
	}
};

// The MD5 of every installed file and the totals of what is needed. Each
// folder's letter case and entries are read once; a file in a missing
// folder is "NONE" without a system call. The totals are the groups': a
// path counts once, by the file the release ships there.
void scan_destination(const std::string& message)
{
	group_paths();
	g_disk_names.clear();
	g_folders_to_clear.clear();
	g_ways_to_clear.clear();
	g_kept_ways.clear();
	int n = (int)sim_info.size();
	int step = std::max(n / 200, 1);
	const int missing = -1, main_thread = -2;
	static std::vector<int> job_of; // kept: its room serves the next scan
	job_of.assign((size_t)n, missing);
	remember_real_folders(true); // what others changed since the last run is seen
	release_destination();       // a scan looks at the destination by its path, before any install holds it
	struct job {
		std::string path;
		bool as_written;
		std::string sig;
		int result;
		bool link;
	};
	// Room for every file, so that the threads can sign the first ones while
	// the rest are still being placed (nothing moves once handed in). Only
	// reserved: an empty destination then touches none of it.
	std::vector<job> jobs;
	jobs.reserve((size_t)n);
	size_t made = 0, handed = 0;
	// Each thread signs several files side by side (md5_sign_files).
	ordered_pool pool(
	    (size_t)n,
	    [&](const ordered_pool::take_fn& take, const ordered_pool::finish_fn& finish) {
		    md5_sign_files(
		        [&](size_t& j, const std::string*& path, bool& as_written) {
			        if (!take(j))
				        return false;
			        path = &jobs[j].path;
			        as_written = jobs[j].as_written;
			        return true;
		        },
		        [&](size_t j, int result, std::string& sig, bool link) {
			        jobs[j].result = result;
			        jobs[j].sig.swap(sig);
			        jobs[j].link = link;
			        finish(j);
		        });
	    },
	    true);
	{
		folder_case_cache folders;
		link_folders links;
		std::string local, fixed;
		for (int i = 0; i < n; ++i) {
			local_path_into(sim_info[(size_t)i].versions.back().rel_path, local);
			bool as_written;
			if (!app_path.empty() || local.size() >= (size_t)str_buf_len || has_bad_dirchar(local)) {
				if (!links.below_a_link(local))
					job_of[(size_t)i] = main_thread; // the mapped-file reader's rules and alerts
			} else if (!g_case_sensitive) {
				if (links.below_a_link(local))
					continue; // "NONE"
				job_of[(size_t)i] = (int)made;
				jobs.push_back({local, true, std::string(), kErrFileOpen, false});
				++made;
			} else if (folders.correct(local, fixed, as_written) && !links.below_a_link(fixed)) {
				job_of[(size_t)i] = (int)made;
				jobs.push_back({fixed, as_written, std::string(), kErrFileOpen, false});
				++made;
				note_disk_name(i, local, fixed, as_written);
			}
			if (made >= handed + 64)
				pool.ready(handed = made, false);
		}
	}
	pool.ready(made, true);

	std::string local;
	panel_pacer panels(1, message);
	for (int i = 0; i < n; ++i) {
		file_version_struct& l = sim_info[(size_t)i].versions.back();
		int j = job_of[(size_t)i];
		if (i % step == 0 || j == main_thread)
			local_path_into(l.rel_path, local);
		if (i % step == 0)
			panels.turn((float)i, (float)n, local);
		l.sig_have = k_none;
		bool link = false;
		if (j == main_thread)
			calc_file_md5(local, l.sig_have, &link);
		else if (j >= 0) {
			pool.wait((size_t)j);
			if (jobs[(size_t)j].result == 0) {
				l.sig_have = jobs[(size_t)j].sig;
				link = jobs[(size_t)j].link;
			}
		}
		l.have_link = l.sig_have != k_none && link;
		l.have_it = installed_as(l, l.sig_have, l.have_link);
	}
	panels.finish();
	for (const path_group& g : g_groups) {
		if (g.owner < 0)
			continue;
		file_version_struct& l = sim_info[(size_t)g.owner].versions.back();
		l.have_it = owner_in_place(g.owner);
		if (!l.have_it) {
			stg.down_kb_req += listed_kb(l.zip_size);
			stg.disk_kb_req += listed_kb(l.ext_size);
			if (l.platform >= 1 && l.platform <= 3)
				this_install_has_exes = 1;
		}
	}
}

std::string folder_part(const std::string& path)
{
	size_t k = path.rfind('/');
	return k == std::string::npos ? std::string() : path.substr(0, k + 1);
}

// Writes a line to Log.txt when the user asked for the install's actions,
// at once: a user may read the log while the install runs, and a killed
// run keeps what it did.
void log_action(const std::string& what, const std::string& path, int result)
{
	if (stg.log_actions)
		xer << what << str_escaped(path) << ", with result=" << result << ".\n" << std::flush;
}

// The history that speaks for a group: its owner, or where the release
// ships nothing there, the first whose old file is on disk (-1: none).
int group_actor(const path_group& g)
{
	if (g.owner >= 0)
		return g.owner;
	for (int i : g.members)
		if (sim_info[(size_t)i].versions.back().sig_have != k_none)
			return i;
	return -1;
}

// What an entry removed is, for the log: a link or a FIFO is no file.
std::string kind_word(mode_t kind)
{
	switch (kind & S_IFMT) {
	case S_IFLNK: return "link";
	case S_IFIFO: return "FIFO";
	case S_IFSOCK: return "socket";
	case S_IFDIR: return "folder";
	case S_IFCHR:
	case S_IFBLK: return "device";
	default: return "file";
	}
}

// Changes the install could not make (deletions of what the release
// dropped, files not written for a link on their way): each kind told of
// once for the install, as the rest goes on, by its count, the first and why.
struct refused_changes {
	int count = 0;
	std::string first, why;
	void note(const std::string& path, const std::string& reason)
	{
		if (count++ == 0) {
			first = path;
			why = reason;
		}
	}
};
refused_changes g_refused_deletions, g_refused_writes;

// Why nothing goes through the folder link on the way: another user's entry
// where others may write, a link that leads outside, or the user's own link
// (made while the install ran: the scan asks about the others).
std::string link_on_the_way_words(const std::string& link)
{
	struct stat st;
	if (zfs.lstat(link.c_str(), &st) == 0 && PLT_others_entry(st))
		return "a folder on its way, " + str_escaped(link) + ", is another user's " + kind_word(st.st_mode) +
		       " in a folder others may write";
	const std::string in = path_resolved_on_disk(dest_dir_path), far = path_resolved_on_disk(link);
	if (far != in && far.compare(0, in.size() + 1, in + "/") != 0)
		return "a folder on its way, " + str_escaped(link) + ", is a link that leads outside the installation folder";
	return "a folder on its way, " + str_escaped(link) + ", is a link of yours, and nothing of the install goes "
	       "through a link";
}

// The first folder between the installation folder and path's own folder
// that nothing of the install goes through: a link, or another user's entry
// where others may write. "" when there is none.
std::string link_on_the_way(const std::string& path)
{
	std::string link;
	if (path.compare(0, dest_dir_path.size(), dest_dir_path) != 0 || path_has_link_folder(dest_dir_path, path, &link))
		return link;
	const std::string folder = folder_part(path);
	struct stat st;
	for (size_t k = folder.find('/', dest_dir_path.size()); k != std::string::npos; k = folder.find('/', k + 1))
		if (zfs.lstat(folder.substr(0, k).c_str(), &st) == 0 && S_ISLNK(st.st_mode))
			return folder.substr(0, k);
	return "";
}

// What a change refused at the folder way on its way gives: ELOOP for a
// link, as the system gives it, EPERM for another user's folder.
int refusal_at(const std::string& way)
{
	struct stat st;
	return zfs.lstat(way.c_str(), &st) == 0 && S_ISLNK(st.st_mode) ? ELOOP : EPERM;
}

// Files of the release not written because a link stood on their way (one
// made while the install ran): told of once, at the install's end.
void tell_refused_writes()
{
	refused_changes& d = g_refused_writes;
	if (d.count == 0)
		return;
	const std::string n = d.count == 1 ? "1 file of the release, so it is" : std::to_string(d.count) +
	                                                                          " files of the release, so they are";
	__VIDARU_alert(0, "I did not install " + n + " not in place.", "The first: " + str_escaped(d.first),
	               "Why: " + d.why, "The rest of the install went on: run the installer again to look at it anew.",
	               t_alert, k_source, __LINE__);
	d = refused_changes();
}

// Removes the file at path as a stream would, logged (as what it is) and
// registered for the end's clean-up; never through a link standing for one
// of its folders. A refusal is kept for the install's one alert.
void delete_listed_file(const std::string& path)
{
	const std::string disk = case_corrected(path);
	std::string link;
	struct stat st;
	mode_t kind = 0;
	int r;
	if (path_has_link_folder(dest_dir_path, disk, &link))
		r = refusal_at(link);
	else {
		kind = zfs.lstat(disk.c_str(), &st) == 0 ? st.st_mode : 0;
		r = delete_file(path);
		if (r == ELOOP) // a link met on the way, made meanwhile
			link = link_on_the_way(disk);
	}
	log_action("now we want to nuke a file: DELETING  " + kind_word(kind) + " ", path, r);
	register_deleted_file(path);
	if (r == 0 || r == ENOENT) // gone already: nothing is kept
		return;
	g_refused_deletions.note(path, link.empty() ? error_str(r) : link_on_the_way_words(link));
}

// The install's refused deletions, in one alert: how many, the first and why.
void tell_refused_deletions()
{
	refused_changes& d = g_refused_deletions;
	if (d.count == 0)
		return;
	const std::string n = d.count == 1 ? "1 file that the release no longer has, so it stays as it is."
	                                   : std::to_string(d.count) + " files that the release no longer has, so they stay "
	                                                               "as they are.";
	__VIDARU_alert(0, "I could not delete " + n,
	               "The first: " + str_escaped(d.first), "Error: " + d.why, "The rest of the install goes on.",
	               t_alert, k_source, __LINE__);
	d = refused_changes();
}

// The file at disk (the same folder, another letter case) takes the name
// path, never over a file of that name.
// A rename refused leaves the release's file out, told with the files not
// written.
void take_listed_name(const std::string& disk, const std::string& path)
{
	size_t k = path.rfind('/') + 1;
	struct stat st;
	std::string link;
	int r = path_has_link_folder(dest_dir_path, disk, &link) ? refusal_at(link)
	        : zfs.lstat(path.c_str(), &st) == 0               ? EEXIST
	                                                          : rename_file(path.substr(0, k), disk.substr(k), path.substr(k));
	log_action("RENAMING  file ", disk, r);
	if (r == 0)
		return;
	if (link.empty() && r == ELOOP) // a link made meanwhile
		link = link_on_the_way(disk);
	g_refused_writes.note(path, link.empty() ? error_str(r) : link_on_the_way_words(link));
}

// Folders below path (and path) are no longer the end's to remove: a file
// takes their place.
void forget_deleted_folders_below(const std::string& path)
{
	std::string folder = path + "/";
	deleted_files.erase(deleted_files.lower_bound(folder), deleted_files.lower_bound(path + "0")); // '0' follows '/'
}

// Whether a real folder (no link, reached through none) stands at path,
// where a file is to be unpacked: then its disk spelling, its identity and
// the files and links below it (zfs_tree_files's result in listed).
bool folder_in_the_way(const std::string& path, std::string& disk, zfs_identity& id, std::vector<std::string>& files,
                       int& listed)
{
	disk = case_corrected(path);
	struct stat st;
	if (zfs.lstat(disk.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || path_has_link_folder(dest_dir_path, disk))
		return false;
	id = {st.st_dev, st.st_ino};
	listed = zfs_tree_files(disk.c_str(), files, &id);
	return true;
}

// A folder (not a link) where the release unpacks a file goes when it
// holds nothing but folders: an empty one, or one the install's deletions
// emptied.
void remove_folder_in_the_way(const std::string& path)
{
	std::string disk;
	zfs_identity id;
	std::vector<std::string> files;
	int listed = 0;
	if (folder_in_the_way(path, disk, id, files, listed) && listed == 0 && files.empty()) {
		int r = delete_empty_tree(disk, &id);
		log_action("cleanup: DELETING  file ", path + "/", r);
		if (r == 0)
			forget_deleted_folders_below(path);
	}
}

// A folder of the user's files in the way, let go: it goes with all it
// holds (a link in it as a link), when it is still the folder asked about,
// at any depth, from the installation folder down. 0 or errno; report
// says what went.
int clear_folder_in_the_way(const std::string& path, const zfs_identity& id, zfs_removal_report& report)
{
	std::string disk = case_corrected(path);
	int r = path_has_link_folder(dest_dir_path, disk) ? EPERM : delete_below(dest_dir_path, disk, true, &id, &report);
	log_action("DELETING  folder ", path + "/", r);
	if (r == 0)
		forget_deleted_folders_below(path);
	return r;
}

// What stands at path, where the release needs a folder: 3 a file (or
// anything else that is no folder), 4 a link, whatever it leads to (the
// release's files are never written through it); 0 nothing or a folder.
int what_stands_in_the_way(const std::string& path, std::string& disk, zfs_identity& id)
{
	disk = case_corrected(path);
	struct stat st;
	if (zfs.lstat(disk.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
		return 0;
	id = {st.st_dev, st.st_ino};
	return S_ISLNK(st.st_mode) ? 4 : 3;
}

// The path below the installation folder of an installed path, as the
// groups key it.
std::string path_key_of_local(const std::string& local)
{
	std::string key;
	path_key_into("/" + local.substr(std::min(local.size(), dest_dir_path.size())), key);
	return key;
}

// A folder stands where a file is to be unpacked, and it holds what the
// install leaves there (a file or a link it does not delete, or what could
// not be read): the user's. Its identity is the one judged.
bool users_folder_in_the_way(const std::string& path, const std::set<std::string>& deleting, zfs_identity& id)
{
	std::string disk;
	std::vector<std::string> files;
	int listed = 0;
	if (!folder_in_the_way(path, disk, id, files, listed))
		return false;
	for (const std::string& f : files)
		if (!deleting.count(path_key_of_local(disk + "/" + f)))
			return true;
	return listed != 0;
}

// Creates one folder; a real failure is returned (and nothing is made
// through a symbolic link standing for one of its parents).
int make_one_folder(const std::string& path)
{
	if (path_has_link_folder(dest_dir_path, case_corrected(path)))
		return 0; // left alone: the extraction refuses such places too
	int r = make_folder(path);
	if (r == ELOOP && !link_on_the_way(case_corrected(path)).empty())
		return 0; // a link made meanwhile: the same
	return show_make_dir_err(r) ? r : 0;
}

} // namespace

// The whole listed path (a request names it) stays within the file layer's
// bound too.
bool rel_path_fits(const std::string& rel_path)
{
	size_t top = rel_path.find('/');
	size_t below = top == std::string::npos ? rel_path.size() : rel_path.size() - top - 1;
	return below <= listed_path_max && rel_path.size() < (size_t)str_buf_len;
}

// A listing path stays inside the installation: relative, and no empty, "."
// or ".." component.
bool rel_path_is_safe(const std::string& path)
{
	if (path.empty() || path[0] == '/')
		return false;
	size_t b = 0;
	for (;;) {
		size_t e = path.find('/', b);
		size_t n = (e == std::string::npos ? path.size() : e) - b;
		if (n == 0 || (n == 1 && path[b] == '.') || (n == 2 && path[b] == '.' && path[b + 1] == '.'))
			return false;
		if (e == std::string::npos)
			return true;
		b = e + 1;
	}
}

// The most bytes a file or archive listed with kb kilobytes may have: its
// listed size rounded up, twice over, and 16 MiB of room for listings whose
// sizes were measured loosely. Anything past it is refused before it can
// fill the disk.
long long listed_max_bytes(float kb)
{
	return ((long long)std::max(kb, 0.0f) + 1) * 2000 + (16ll << 20);
}

// ---------------------------------------------------------------- listing

namespace {

// Empty (or blank), or a web page where the listing should be.
bool listing_text_is_damaged(const char* p, const char* end)
{
	listing_reader r{xmap_text_start(p, end), end};
	r.skip_line_gap();
	return r.at_end() || *r.p == '<';
}

// A folder below folder made for this listing alone (the first free one of
// listing-1, listing-2, ...: a killed run may have left some); "" and err
// when none can be made.
std::string fresh_listing_folder(const std::string& folder, int& err)
{
	for (int n = 1; n <= 1000; ++n) {
		std::string f = folder + "listing-" + std::to_string(n) + "/";
		err = make_folder(f);
		if (err == 0)
			return f;
		if (err != EEXIST)
			break;
	}
	return "";
}

// The unpacked listing moved to its place. Only a file: a link would lead
// elsewhere once moved, and a folder is no list of files.
int take_listing(const std::string& unpacked, const std::string& listing)
{
	std::string from = case_corrected(unpacked);
	struct stat st;
	if (zfs.lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
		return kErrZipNotExpected; // a mirror's half-built release, say
	return rename_file("", from, listing);
}

} // namespace

int unpack_listing(const std::string& zip, const std::string& folder)
{
	std::string listing = folder + "directory.txt";
	delete_tree(listing);
	int err = 0;
	std::string own = fresh_listing_folder(folder, err);
	if (own.empty())
		return err;
	err = zip_to_file_bounded(zip, own, listing_archive_max_bytes);
	if (err == 0)
		err = take_listing(own + "directory.txt", listing);
	delete_tree(own);
	return err;
}

int read_directory(const std::string& path, std::string message, bool installing)
{
	deleted_files.clear();
	stg.down_kb_req = 0;
	stg.disk_kb_req = 0;
	sim_info.clear();
	xmap_class map(path);
	if (!map.mem_begin) {
		__VIDARU_alert(0, "I tried to read a directory file that does not exist!", "The file is:",
		               path, "", t_exit, k_source, __LINE__);
		return 2;
	}
	static const int versions[] = {840, 900, 0};
	if (!map.check_file(xmap_kind_text, versions, "INSTALLER", nullptr)) {
		// Nothing, or a web page, is a damaged download, not a newer format:
		// the caller fetches it again.
		if (listing_text_is_damaged(map.mem_begin, map.mem_end))
			return 0;
		// The builder reads only its own earlier listing: it says so itself.
		if (is_net && !is_build)
			new_format(path);
		return 2;
	}
	g_listing_path = path;
	g_listing_start = map.mem_begin;
	parse_listing(listing_reader{map.mem_cursor, map.mem_end}, message);
	if (installing) {
		refuse_file_over_folder();
		release_destination(); // the scan looks by path; the disk's spelling is taken while none is held
		take_dest_spelling();
	}
	scan_destination(message);
	return 3;
}

// ---------------------------------------------------------------- scan

int want_this_f(int f, int v)
{
	int p = sim_info[(size_t)f].versions[(size_t)v].platform;
	int s = stg.os_choice;
	return p == s || p == 0 || (p == 6 && s == 3);
}

float dir_progress_fraction(float lo, float value, float hi)
{
	if (lo == hi)
		return 0.52f;
	float f = 0.96f * (value - lo) / (hi - lo) + 0.04f;
	return std::min(std::max(f, 0.04f), 1.0f);
}

void dir_progress_bar(float lo, float value, float hi, int kind, const std::string& line1,
                      const std::string& line3)
{
	const char* line2 = kind == 0   ? "Currently SCANNING the directory text file."
	                    : kind == 1 ? "Currently EXAMINING the hard disk."
	                                : "";
	float f = dir_progress_fraction(lo, value, hi);
	if (dir_progress_hook) {
		dir_progress_hook(f, line1, line2, line3);
		return;
	}
	OGL_2dquad(t_ins_back_1, panel_text_col, 1.0f, 0, 0, 0, 0, 0, 768, 0, 0.75f, 1024, 768, 1,
	           0.75f, 1024, 0, 1, 0, 1, al_blend);
	float ox = (mnw.wind_px_dx - 512) / 2;
	float oy = (mnw.wind_px_dy - 138) / 2;
	BTN_frame2(15, ox + 20, oy + 20, 472, 98, "");
	float x1 = ox + 30, x2 = ox + 482, xf = x1 + f * 452;
	BTN_frame1(4, (x1 + x2) / 2 - mnw.wind_off_x, oy + 35 - mnw.wind_off_y, 452, 0);
	BTN_frame1(5, (x1 + xf) / 2 - mnw.wind_off_x, oy + 35 - mnw.wind_off_y, xf - x1, 0);
	OGL_string(panel_text_col, ox + 32, oy + 100, line1, 452, charset_UI_diff_space, 0);
	OGL_string(panel_text_col, ox + 32, oy + 80, line2, 452, charset_UI_diff_space, 0);
	OGL_string(panel_text_col, ox + 32, oy + 60, line3, 452, charset_UI_diff_space, 0);
	OGL_sbuff();
}

// ---------------------------------------------------------------- decisions

namespace {

// The per-folder answers of one choose_files call: for changed files
// (questions of kinds 0 and 1), and apart from them for what of the
// user's stands in the release's way (kinds 2 to 4).
struct folder_answers {
	std::set<std::string> act_on_all, keep_all, way_act_on_all, way_keep_all;
};

// The answer for what of the user's is asked about at local (kinds as for
// select_alert): 1 act on it, 0 leave it, -1 cancel everything.
int changed_answer(const std::string& local, const std::string& sig_want, const std::string& sig_have, int kind,
                   folder_answers& a)
{
	static const char* const told[] = {"", "", "  a folder of files the release does not have",
	                                   "  a file of the user's where the release needs a folder",
	                                   "  a link of the user's where the release needs a folder"};
	bool way = kind >= 2;
	std::set<std::string>& act = way ? a.way_act_on_all : a.act_on_all;
	std::set<std::string>& keep = way ? a.way_keep_all : a.keep_all;
	std::string folder = folder_part(local);
	if (act.count(folder))
		return 1;
	if (keep.count(folder))
		return 0;
	xer << "File: " << str_escaped(local) << "  sig_want=" << sig_want << "  sig_have=" << sig_have << told[kind]
	    << "\n";
	switch (select_alert(local, kind)) {
	case 1: return 1;
	case 4: act.insert(folder); return 1;
	case 5: keep.insert(folder); return 0;
	case 3: return -1;
	default: return 0;
	}
}

// The folders the release's files live in (no final '/'), parents first.
std::set<std::string> needed_folders()
{
	std::set<std::string> out;
	for (const path_group& g : g_groups) {
		if (g.owner < 0)
			continue;
		std::string local = local_path_of(sim_info[(size_t)g.owner].versions.back().rel_path);
		for (size_t k = local.find('/', dest_dir_path.size()); k != std::string::npos; k = local.find('/', k + 1))
			out.insert(local.substr(0, k));
	}
	return out;
}

// What of the user's stands where the release needs a folder (a file they
// changed or their own, a link) is asked about, once: let go, it alone is
// removed before the streams; kept, nothing of the release goes below it.
// A file of an older release there goes without a question. The groups
// decided here (the path's own histories) are in decided. false: cancelled.
bool decide_ways_in_the_way(folder_answers& answers, std::set<int>& decided)
{
	g_ways_to_clear.clear();
	g_kept_ways.clear();
	std::unordered_map<std::string, int> group_at(g_groups.size());
	std::string key;
	for (size_t i = 0; i < g_groups.size(); ++i) {
		path_key_into(sim_info[(size_t)g_groups[i].members[0]].versions.back().rel_path, key);
		group_at.emplace(key, (int)i);
	}
	std::set<std::string> handled; // let go or kept: nothing below them is looked at
	for (const std::string& f : needed_folders()) {
		std::string disk;
		zfs_identity id;
		int kind = 0;
		if (at_or_below(handled, f) || !(kind = what_stands_in_the_way(f, disk, id)))
			continue;
		auto it = group_at.find(path_key_of_local(f));
		const path_group* g = it == group_at.end() ? nullptr : &g_groups[(size_t)it->second];
		int a = g ? group_actor(*g) : -1;
		const file_version_struct* l = a < 0 ? nullptr : &sim_info[(size_t)a].versions.back();
		if (l && g->owner < 0 && group_released(*g, l->sig_have, kind == 4)) {
			if (kind == 3)
				continue; // the release's own old file: deleted with the others
			// The release's own old link goes as its old file would, before
			// the folder is made; what the scan saw through it is not the
			// release's.
			decided.insert(it->second);
			g_ways_to_clear.push_back({f, disk, id});
			handled.insert(f);
			continue;
		}
		if (l)
			decided.insert(it->second);
		int d = changed_answer(f, l ? l->sig_want : k_none, l ? l->sig_have : k_none, kind, answers);
		if (d < 0)
			return false;
		if (d)
			g_ways_to_clear.push_back({f, disk, id});
		else
			g_kept_ways.insert(f);
		handled.insert(f);
	}
	return true;
}

// Another user's entry where the release needs a folder, below a folder
// others may write: that user could change at any moment what it is or
// leads to, and this user may not remove it. Looked for down to the first
// link or file on each way; found: its path.
bool others_entry_in_the_way(std::string& found)
{
	std::set<std::string> not_entered;
	for (const std::string& f : needed_folders()) {
		if (at_or_below(not_entered, f))
			continue;
		std::string disk = case_corrected(f);
		struct stat st, up;
		if (zfs.lstat(disk.c_str(), &st) != 0) {
			not_entered.insert(f);
			continue;
		}
		if (PLT_others_entry(st) && zfs.stat(folder_part(disk).c_str(), &up) == 0 && PLT_others_may_write(up)) {
			found = f;
			return true;
		}
		if (!S_ISDIR(st.st_mode))
			not_entered.insert(f);
	}
	return false;
}

// Below what is let go the scan saw what stands there now (through a
// link, its far side): nothing of it stays.
bool below_a_way_let_go(const std::string& local)
{
	for (const way_entry& w : g_ways_to_clear)
		if (local.size() > w.path.size() && local.compare(0, w.path.size(), w.path) == 0 &&
		    local[w.path.size()] == '/')
			return true;
	return false;
}

// A folder holding the user's files where a file is to be installed is
// asked about; let go, it is removed before the streams, kept, the file is
// not fetched. A folder the install's deletions empty needs no question.
// false: cancelled.
bool decide_folders_in_the_way(folder_answers& answers)
{
	g_folders_to_clear.clear();
	std::set<std::string> deleting;
	std::string key;
	for (const file_history_struct& h : sim_info)
		if (h.versions.back().do_delete) {
			path_key_into(h.versions.back().rel_path, key);
			deleting.insert(key);
		}
	for (const path_group& g : g_groups) {
		int a = group_actor(g);
		if (a < 0 || !sim_info[(size_t)a].versions.back().do_install)
			continue;
		file_version_struct& l = sim_info[(size_t)a].versions.back();
		std::string local = local_path_of(l.rel_path);
		zfs_identity id;
		if (!users_folder_in_the_way(local, deleting, id))
			continue;
		int d = changed_answer(local, l.sig_want, l.sig_have, 2, answers);
		if (d < 0)
			return false;
		if (d)
			g_folders_to_clear[a] = id;
		else
			l.do_install = 0;
	}
	return true;
}

// Nothing of the release goes at or below path: what stands there stays.
void keep_way(const std::string& path)
{
	g_kept_ways.insert(path);
	for (file_history_struct& h : sim_info) {
		file_version_struct& l = h.versions.back();
		if (l.do_install && at_or_below(g_kept_ways, local_path_of(l.rel_path)))
			l.do_install = 0;
	}
}

// What of the user's was let go and could not be removed stays, and the
// user is told why; the rest of the install goes on.
void tell_not_removed(const std::string& what, const std::string& path, int r, const std::string& then)
{
	std::string why = r == ESTALE ? "it is no longer what you were asked about: something else stands there now"
	                  : r == ELOOP ? "a folder on its way is a link now, and nothing is removed through a link"
	                               : error_str(r);
	__VIDARU_alert(0, "I could not remove " + what + ", so it stays as it is.", str_escaped(path), "Error: " + why,
	               then, t_alert, k_source, __LINE__);
}

// A folder let go of which only part went: the folder in it that refused
// (refused, below path) and why.
void tell_partly_removed(const std::string& what, const std::string& path, const std::string& refused, int r,
                         const std::string& then)
{
	__VIDARU_alert(0, "I could remove only part of " + what + ": the rest stays as it is.", str_escaped(path),
	               "Error at " + str_escaped(path + refused) + ": " + error_str(r), then, t_alert, k_source,
	               __LINE__);
}

// What stands where the release needs a folder, let go: that one entry
// goes (a link as a link), when it is still the one asked about.
void clear_ways_in_the_way()
{
	for (const way_entry& w : g_ways_to_clear) {
		zfs_removal_report done;
		int r = path_has_link_folder(dest_dir_path, w.disk) ? EPERM
		                                                    : delete_below(dest_dir_path, w.disk, false, &w.id, &done);
		log_action("DELETING  " + kind_word(done.kind) + " ", w.path, r);
		if (r == 0)
			continue;
		tell_not_removed("what stands where the release needs a folder", w.path, r,
		                 "Nothing of the release goes below it; the rest of the install goes on.");
		keep_way(w.path);
	}
}

void refuse_destination(const std::string& why);

// Another user's entry (a link, a folder) on the way to what the install
// deletes or renames, where others may write: that user may lead it anywhere at any
// moment. The install stops before any deletion, as for a folder moved
// while held; with dropped, before any question too, for every file the
// release dropped. 0 or EPERM.
int others_entry_on_the_way(bool dropped)
{
	std::string link;
	struct stat st;
	for (size_t i = 0; i < sim_info.size(); ++i) {
		const file_version_struct& l = sim_info[i].versions.back();
		// What went is looked for too where the scan did not look through a
		// link: the release's deletion stands in that link's way.
		bool went_here = l.sig_want == k_gone && g_group_of[i] >= 0 && g_groups[(size_t)g_group_of[i]].owner < 0;
		// A name the release takes in another letter case is changed there too.
		bool renamed_here = l.sig_have == l.sig_want && disk_name_of((int)i);
		if (!(l.do_delete || went_here || renamed_here || (dropped && l.sig_want == k_gone)) ||
		    !path_has_link_folder(dest_dir_path, case_corrected(local_path_of(l.rel_path)), &link))
			continue;
		if (zfs.lstat(link.c_str(), &st) != 0 || !PLT_others_entry(st))
			continue; // the user's own link out: its deletions are refused one by one
		xer << "The installation folder " << str_escaped(dest_dir_path) << " holds another user's "
		    << kind_word(st.st_mode) << " " << str_escaped(link) << ": nothing more is done in it.\n";
		refuse_destination("Another user's " + kind_word(st.st_mode) + " stands in it, at " + str_escaped(link) +
		                   ": nothing more is done in it, nor through it.");
		return EPERM;
	}
	return 0;
}

} // namespace

int choose_files()
{
	group_paths(); // the listing may have changed since the scan (the platform, say)
	remember_real_folders(true); // and the disk: a folder may have become a link
	folder_answers answers; // per-folder answers of this call
	// One decision per installed path: another platform's files and the
	// group's other histories do nothing.
	for (size_t i = 0; i < sim_info.size(); ++i) {
		file_version_struct& l = sim_info[i].versions.back();
		if (g_group_of[i] < 0 || group_actor(g_groups[(size_t)g_group_of[i]]) != (int)i)
			l.do_install = l.do_delete = 0;
	}
	std::string others;
	if (others_entry_in_the_way(others)) {
		struct stat st;
		const bool link = zfs.lstat(case_corrected(others).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
		__VIDARU_alert(0, std::string("The installer will not write ") +
		                      (link ? "through another user's link" : "into another user's folder") +
		                      " where others may write.",
		               (link ? "Link: " : "Folder: ") + others, "It is neither yours nor root's: nothing is installed.",
		               "Have it moved away, or pick another destination.", t_alert, k_source, __LINE__);
		return -1;
	}
	if (others_entry_on_the_way(true))
		return -1; // no question is worth asking
	std::set<int> decided; // paths where the user's things stand in the way
	if (!decide_ways_in_the_way(answers, decided))
		return 0;
	for (size_t gi = 0; gi < g_groups.size(); ++gi) {
		const path_group& g = g_groups[gi];
		int a = group_actor(g);
		if (a < 0)
			continue;
		file_version_struct& l = sim_info[(size_t)a].versions.back();
		std::string local = local_path_of(l.rel_path);
		bool gone = l.sig_want == k_gone;
		int d;
		if (decided.count((int)gi) || at_or_below(g_kept_ways, local))
			d = 0; // decided above, or below what the user kept
		else if (l.sig_have == k_none || below_a_way_let_go(local))
			d = !gone;
		else if (!gone && owner_in_place(a))
			d = 0;
		else if (group_released(g, l.sig_have, l.have_link))
			d = 1; // an older release's file or link: replaced or deleted without a question
		else if ((d = changed_answer(local, l.sig_want, l.sig_have, gone, answers)) < 0)
			return 0;
		l.do_install = d && !gone;
		l.do_delete = d && gone;
	}
	if (!decide_folders_in_the_way(answers))
		return 0;
	// The files come next: folders changed while the questions were up are
	// looked at anew.
	remember_real_folders(true);
	return 1;
}

int prepare_destination()
{
	g_refused_deletions = g_refused_writes = refused_changes();
	if (int r = others_entry_on_the_way(false))
		return r;
	for (file_history_struct& h : sim_info) {
		file_version_struct& l = h.versions.back();
		if (l.do_delete)
			delete_listed_file(local_path_of(l.rel_path));
		l.do_delete = 0; // done: the streams pass over it
	}
	// A rename in letter case: a file to be unpacked anew loses its old
	// spelling first; one in place takes the release's name. The names are
	// the owners' of the platform the decisions were taken for.
	for (const path_group& g : g_groups) {
		const std::string* disk = g.owner < 0 ? nullptr : disk_name_of(g.owner);
		if (!disk)
			continue;
		const file_version_struct& l = sim_info[(size_t)g.owner].versions.back();
		if (l.do_install)
			delete_listed_file(*disk);
		else if (owner_in_place(g.owner))
			take_listed_name(*disk, local_path_of(l.rel_path));
	}
	clear_ways_in_the_way();
	for (const auto& f : g_folders_to_clear) {
		file_version_struct& l = sim_info[(size_t)f.first].versions.back();
		if (!l.do_install)
			continue;
		std::string local = local_path_of(l.rel_path);
		zfs_removal_report done;
		if (int r = clear_folder_in_the_way(local, f.second, done)) {
			const char* what = "your folder where the release puts a file";
			const char* then = "The release's file is not installed there; the rest of the install goes on.";
			if (done.folders + done.others == 0)
				tell_not_removed(what, local + "/", r, then);
			else
				tell_partly_removed(what, local + "/", done.refused, r, then);
			l.do_install = 0;
		}
	}
	tell_refused_deletions();
	for (const file_history_struct& h : sim_info)
		if (h.versions.back().do_install)
			remove_folder_in_the_way(local_path_of(h.versions.back().rel_path));
	return make_dirs();
}

int select_alert(const std::string& path, int is_delete)
{
	xer.flush(); // the question's File: line and all before it, while the user thinks
	if (select_alert_hook)
		return select_alert_hook(path, is_delete);
	// Labels by kind: a changed file replaced (0), one deleted (1), a
	// folder of the user's files where a file goes (2), a file (3) or a
	// link (4) of the user's where a folder goes. The answers for every
	// one of a folder cover their own kind: changed files, or what stands
	// in the release's way.
	struct button {
		const char* label[5];
		float x, y, w;
		int result;
	};
	static const button buttons[] = {
	    {{"OVERWRITE THE OLD FILE", "DELETE THE OLD FILE", "OVERWRITE THE FOLDER", "OVERWRITE THE FILE",
	      "OVERWRITE THE LINK"},
	     96, 53, 160, 1},
	    {{"KEEP THE OLD FILE", "KEEP THE OLD FILE", "KEEP THE FOLDER", "KEEP THE FILE", "KEEP THE LINK"}, 96, 28, 160, 2},
	    {{"OVERWRITE EVERY OLD FILE IN THIS DIRECTORY", "DELETE EVERY OLD FILE IN THIS DIRECTORY",
	      "OVERWRITE ALL IN THE WAY IN THIS DIRECTORY", "OVERWRITE ALL IN THE WAY IN THIS DIRECTORY",
	      "OVERWRITE ALL IN THE WAY IN THIS DIRECTORY"},
	     308, 53, 260, 4},
	    {{"KEEP EVERY OLD FILE IN THIS DIRECTORY", "KEEP EVERY OLD FILE IN THIS DIRECTORY",
	      "KEEP ALL IN THE WAY IN THIS DIRECTORY", "KEEP ALL IN THE WAY IN THIS DIRECTORY",
	      "KEEP ALL IN THE WAY IN THIS DIRECTORY"},
	     308, 28, 260, 5},
	    {{"CANCEL THE WHOLE INSTALLATION!", "CANCEL THE WHOLE INSTALLATION!", "CANCEL THE WHOLE INSTALLATION!",
	      "CANCEL THE WHOLE INSTALLATION!", "CANCEL THE WHOLE INSTALLATION!"},
	     584, 28, 200, 3},
	};
	int kind = is_delete >= 1 && is_delete <= 4 ? is_delete : 0;
	static const char* const firsts[] = {"I am about to install:", "I am about to DELETE:", "I am about to install:",
	                                     "I am about to make the folder:", "I am about to make the folder:"};
	static const char* const seconds[] = {
	    "but it appears you have modified this file. What to do?",
	    "because we no longer use this file, but it appears you have modified it. What to do?",
	    "but a folder stands there that holds files the release does not have. What to do?",
	    "but a file of yours stands there, where the release now needs a folder. What to do?",
	    "but a link of yours stands there, where the release now needs a folder. What to do?"};
	const char* first = firsts[kind];
	const char* second = seconds[kind];
	VIDARU_startwind(wind_file_question);
	for (;;) {
		if (mnw.crnt_wind != wind_file_question)
			return 3;
		if (VIDARU_skip_frame())
			continue;
		OGL_plot_back_col();
		BTN_fillwin(1, 21);
		float wrap = mnw.wind_dx - 40;
		OGL_string(label_col, 20, 100, first, wrap, charset_UI_diff_space, 0);
		// One line, cut as the destination box cuts its path: its end, the
		// folder the answers name and the file's name, stays. Wrapped, a
		// long path would run into the text below it.
		OGL_string(label_col, 20, 90, OGL_text_cut(path, wrap, text_keep_end), 9999, charset_UI_diff_space, 0);
		OGL_string(label_col, 20, 80, second, wrap, charset_UI_diff_space, 0);
		for (const button& b : buttons) {
			if (BTN_action(b.x, b.y, b.w, 0, 1, b.label[kind], "-")) {
				VIDARU_startwind(wind_main);
				return b.result;
			}
		}
		VIDARU_event_proc();
	}
}

// ---------------------------------------------------------------- streams

// In single precision, as the installer has always drawn: near a boundary
// a double draw would pick the neighbouring mirror.
int front_weighted_index(int r, int n)
{
	float u = (float)r * (1.0f / 2147483648.0f);
	float p = u > 0 ? (float)pow((double)u, 1.5) : 0.0f;
	int k = (int)((float)n * p);
	return std::min(std::max(k, 0), n - 1);
}

int draw_server_index()
{
	if (stg.num_servers < 1)
		return 0; // no list yet: the first entry, never an index before it
	return front_weighted_index(rand(), stg.num_servers);
}

int server_in_use()
{
	return std::min(std::max(stg.server_index, 0), max_servers - 1);
}

namespace {

// After a finished file: as many streams as the measured rate calls for.
void adjust_streams(int s)
{
	double t = std::max((double)xtim.act_time - next.start_time, 1.0);
	double rate = (next.kb_downloaded + next.kb_partial) / t;
	int wanted = rate > 200 ? 9 : rate > 150 ? 8 : rate > 100 ? 6 : rate > 50 ? 4 : 2;
	// A count out of range could switch every stream off and stall the install.
	int fixed = std::min(std::max(stg.stream_count, 0), stream_max);
	if (fixed)
		wanted = fixed;
	int on = 0;
	for (int i = 0; i < stream_max; ++i)
		on += next.stream_on[i] != 0;
	if (wanted > on) {
		for (int i = 0; i < stream_max; ++i) {
			if (!next.stream_on[i]) {
				next.stream_on[i] = next.stream_wants_file[i] = 1;
				break;
			}
		}
	}
	if (wanted < on)
		next.stream_on[s] = 0;
	else
		next.stream_wants_file[s] = 1;
}

std::string g_retry_item;   // the file and mirror that failed last
std::string g_retry_source; // and that file's path on that mirror

// Replies that were no readable archive of the file (or not its released
// copy), in a row, per listing path: in all and from each mirror.
struct unreadable_replies {
	int total = 0;
	int from[max_servers] = {};
};
std::map<std::string, unreadable_replies> g_unreadable;

// What the pacer counts: a file from one mirror, its host and folder (mirrors
// may share a host). Another mirror may serve the file at once; the same one
// is asked again only after its pause.
std::string retry_item(const file_version_struct& l, int mirror)
{
	return fetch_item_from(l.rel_path.c_str(), mirror);
}

bool mirror_ready_for(const file_version_struct& l, int mirror)
{
	return download_pacer.wait_left(retry_item(l, mirror), retry_pacer::clock()) <= 0;
}

// A mirror for l by the front-weighted rule, drawn among those that may be
// asked for it at once (in list order) while there are any: a file never
// waits out one mirror's pause while another could serve it.
int draw_mirror_for(const file_version_struct& l)
{
	int ready[max_servers], n = 0;
	for (int m = 0; m < std::min(stg.num_servers, max_servers); ++m)
		if (mirror_ready_for(l, m))
			ready[n++] = m;
	return n == 0 ? draw_server_index() : ready[front_weighted_index(rand(), n)];
}

// Before stream s asks for l: a mirror in use that waits out a pause for l
// (another file's failure may have drawn it) gives way to one that is ready.
void give_way_to_a_ready_mirror(int s, const file_version_struct& l)
{
	if (http.down_slots[2 + s] || !l.do_install || l.do_delete || mirror_ready_for(l, server_in_use()))
		return;
	int m = draw_mirror_for(l);
	if (mirror_ready_for(l, m))
		stg.server_index = m;
}

// The file goes back to the cursor and comes again from a mirror drawn anew:
// at once from one that is ready for it, else after the pause its failures
// so far call for.
void retry_download(int f, int mirror, const std::string& source, const std::string& why)
{
	std::string item = retry_item(sim_info[(size_t)f].versions.back(), mirror);
	download_pacer.failed(item, why, retry_pacer::clock());
	// Kept together: the screen names the file whose reason it gives.
	g_retry_item = item;
	g_retry_source = source;
	stg.download_error = 1;
	next.next_file = std::min(next.next_file, f);
	stg.server_index = draw_mirror_for(sim_info[(size_t)f].versions.back());
}

// One step of stream s on file f: true when the file is finished.
bool stream_step(int s, int f)
{
	file_version_struct& l = sim_info[(size_t)f].versions.back();
	give_way_to_a_ready_mirror(s, l);
	std::string dest = local_path_of(l.rel_path);
	// A transfer in flight stays with its mirror: another stream's failure
	// may have drawn a new mirror in use since it started.
	if (!http.down_slots[2 + s])
		next.stream_mirror[s] = server_in_use();
	int mirror = next.stream_mirror[s];
	std::string source = server_path[mirror] + l.rel_path + ".zip";
	std::string archive = temp_path + std::to_string(s) + ".zip";
	next.stream_wants_file[s] = 0;
	crnt_file_name = source.substr(source.rfind('/') + 1);
	crnt_file_path = source;
	if (path_has_no_file(l.rel_path))
		__VIDARU_alert(0, "I am working through the list and found a path that has no file!",
		               "This is impossible to download or delete!", "It is:", l.rel_path, t_exit,
		               k_source, __LINE__);
	if (!l.do_install) {
		stg.file_action = l.have_it ? 2 : 3;
		return true;
	}
	stg.file_action = 1;
	if (!http.down_slots[2 + s] && !mirror_ready_for(l, mirror))
		return false; // waits out the pause after its failures
	// A file whose archive failed its check is asked past the caches on the
	// way, which may hold an old copy; first requests stay cacheable to
	// spare the mirrors. The mirror's path is written in URL form in the
	// server list; the listing's part is not.
	bool fresh = g_unreadable.count(l.rel_path) > 0;
	int r = http.net_check(2 + s, server_name[mirror], source, archive, listed_max_bytes(l.zip_size), true, fresh,
	                       server_path[mirror].size());
	if (r == 0) {
		down_class* d = http.down_slots[2 + s];
		int64_t p = !d ? 0 : d->content_length == -1 ? -1 : d->received * 100 / std::max<int64_t>(d->content_length, 1);
		stg.file_fraction = (float)(p * 0.01);
		next.kb_partial += p * 0.01 * listed_kb(l.zip_size);
		return false;
	}
	if (r == 2) {
		retry_download(f, mirror, source, http.failure_reason[2 + s]);
		return false;
	}
	if (r != 1)
		return false;
	stg.download_error = 0;
	std::string_view body = http.body(2 + s);
	int x = extract_and_delete_file(archive, dest, l.sig_want, listed_max_bytes(l.ext_size),
	                                http.body_in_memory[2 + s] ? &body : nullptr);
	if (x == extract_refused)
		return true; // told at the end; the rest goes on
	if (x == extract_not_current) {
		std::string why = g_damage_code == kErrZipNotExpected
		                      ? "the archive does not hold the released copy of the file"
		                      : "the archive is damaged (" + error_str(g_damage_code) + ")";
		unreadable_replies& u = g_unreadable[l.rel_path];
		++u.from[mirror];
		if (++u.total < std::max(unreadable_tries, 1)) {
			retry_download(f, mirror, source, why);
			return false;
		}
		stg.install_error = 1;
		// Mirrors may share a path: the host tells which one sent it.
		__VIDARU_alert(0, "The mirrors keep sending a file that the installer cannot use.",
		               "File: " + server_name[mirror] + source, "Last reply: " + why,
		               unusable_file_advice(u.from, server_name[mirror]), t_alert, k_source, __LINE__);
		return false;
	}
	g_unreadable.erase(l.rel_path);
	// The file's failures on every mirror end here: their counts are logged.
	for (int m = 0; m < std::min(stg.num_servers, max_servers); ++m)
		download_pacer.succeeded(retry_item(l, m));
	download_pacer.succeeded(retry_item(l, mirror));
	l.have_it = 1;
	next.kb_downloaded += listed_kb(l.zip_size);
	next.kb_installed += listed_kb(l.ext_size);
	return true;
}

// Another active stream is working on file f.
bool held_by_other(int s, int f)
{
	for (int t = 0; t < stream_max; ++t)
		if (t != s && next.stream_on[t] && !next.stream_wants_file[t] && next.stream_file[t] == f)
			return true;
	return false;
}

// Stream s takes the file at the cursor; after a failure has moved the
// cursor back, files other streams still work on are left to them.
void hand_out_file(int s, int n)
{
	int f = std::min(std::max(next.next_file, 0), n);
	while (f < n && held_by_other(s, f))
		++f;
	next.stream_file[s] = f;
	next.next_file = std::min(f + 1, n);
}

} // namespace

namespace {

// A mirror as the give-up alert names it: its host, or where another tried
// mirror shares the host, the host and the mirror's own folder.
std::string tried_mirror_name(const int tries[max_servers], int m)
{
	const size_t shown = 30;
	bool shared = false;
	for (int o = 0; o < max_servers; ++o)
		shared = shared || (o != m && tries[o] > 0 && server_name[o] == server_name[m]);
	if (!shared)
		return str_shown(server_name[m], shown);
	std::string folder = server_path[m];
	std::string release = install_name + "/";
	if (folder.size() > release.size() && folder.compare(folder.size() - release.size(), release.size(), release) == 0)
		folder.resize(folder.size() - release.size());
	return str_shown(server_name[m] + folder, shown);
}

std::string times(int n)
{
	return std::to_string(n) + (n == 1 ? " time" : " times");
}

} // namespace

std::string tries_by_mirror(const int tries[max_servers])
{
	const int named_max = 3;
	int order[max_servers], n = 0;
	for (int m = 0; m < max_servers; ++m)
		if (tries[m] > 0)
			order[n++] = m;
	std::stable_sort(order, order + n, [&](int a, int b) { return tries[a] > tries[b]; });
	std::string words = "Tried ";
	int rest = 0;
	for (int i = 0; i < n; ++i) {
		if (i >= named_max) {
			rest += tries[order[i]];
			continue;
		}
		words += (i ? ", " : "") + times(tries[order[i]]) + " from " + tried_mirror_name(tries, order[i]);
	}
	if (rest)
		words += ", " + times(rest) + " from " + std::to_string(n - named_max) +
		         (n - named_max == 1 ? " other mirror" : " other mirrors");
	return words + ".";
}

std::string unusable_file_advice(const int tries[max_servers], const std::string& server)
{
	std::string words = tries_by_mirror(tries) + " ";
	// A proxy may answer from its cache whatever the request asks.
	if (UseProxy(server, 80))
		words += "The proxy " + str_shown(ProxyHost(server, 80), 30) + " (port " +
		         std::to_string(ProxyPort(server, 80)) + ") may hold an old copy of it. ";
	return words + "Please try again later or pick another server.";
}

void reset_download_tries()
{
	download_pacer.clear();
	g_unreadable.clear();
}

std::string download_retry_text()
{
	if (!stg.download_error || g_retry_item.empty())
		return std::string();
	return download_pacer.retry_text(g_retry_item, retry_pacer::clock());
}

std::string download_failed_path()
{
	return stg.download_error ? g_retry_source : std::string();
}

int grab_files()
{
	int n = (int)sim_info.size();
	next.kb_partial = 0;
	int64_t bytes_before = http.net_bytes_in_flight();
	bool finished_one = false;
	for (int s = 0; s < stream_max; ++s) {
		// One failed write ends the install: no other stream adds its own alert.
		if (stg.install_error)
			break;
		if (!next.stream_on[s])
			continue;
		if (next.stream_wants_file[s])
			hand_out_file(s, n);
		int f = next.stream_file[s];
		if (f < 0 || f >= n || !stream_step(s, f))
			continue;
		// Done with: handed out again after a failure, it is passed over,
		// not fetched, unpacked or counted a second time.
		file_version_struct& l = sim_info[(size_t)f].versions.back();
		l.do_install = l.do_delete = 0;
		adjust_streams(s);
		finished_one = true;
	}
	// Nothing arrived and nothing finished: wait a moment for the network
	// rather than spin (callers call again at once).
	if (!finished_one && http.net_bytes_in_flight() == bytes_before)
		http.net_wait(1);
	// A failed extraction ends the install as failed: not complete, not renamed.
	// An ended install gives back its body rooms: an idle program holds none.
	if (stg.install_error) {
		http.give_back_rooms();
		return stg.install_error;
	}
	for (int s = 0; s < stream_max; ++s)
		if (next.stream_on[s] && next.stream_file[s] < n)
			return 0;
	next.install_done = 1;
	http.give_back_rooms();
	install_end_steps();
	return 1;
}

// ---------------------------------------------------------------- extraction

namespace {

// Why an extraction failed. A folder on the way to the file that is gone
// (the install made every one) was moved or removed meanwhile: that is
// said, not that a file or folder was not found.
std::string extraction_error_words(int r, const std::string& folder)
{
	if (r != ENOENT || folder.compare(0, dest_dir_path.size(), dest_dir_path) != 0)
		return error_str(r);
	struct stat st;
	for (size_t k = folder.find('/', dest_dir_path.size()); k != std::string::npos; k = folder.find('/', k + 1)) {
		const std::string here = folder.substr(0, k + 1);
		if (zfs.lstat(case_corrected(here).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
			return "the folder " + str_escaped(here) +
			       " was moved, or something else was put in its place, while the install ran";
	}
	return error_str(r);
}

// The folder on the way to dest_file that refused it with r: a link, or
// another user's entry where others may write; "" when none did.
std::string link_met(int r, bool inside, const std::string& root, const std::string& dest_file)
{
	std::string link;
	if (r == kErrLinkedFolder && path_has_link_folder(root, case_corrected(dest_file), &link))
		return link;
	return inside && r ? link_on_the_way(case_corrected(dest_file)) : "";
}

// One answer for a link met on the way, whichever step meets it: another
// user's entry where others may write stops the install (that user could
// aim it anywhere next); the user's own link, wherever it leads, refuses
// the file, told at the end, and the rest goes on.
int refuse_for_link(const std::string& link, bool inside, const std::string& archive, const std::string& dest_file)
{
	struct stat at;
	const bool got = zfs.lstat(link.c_str(), &at) == 0;
	if (inside && !(got && PLT_others_entry(at))) {
		g_refused_writes.note(dest_file, link_on_the_way_words(link));
		return extract_refused;
	}
	stg.install_error = 1;
	if (got && !S_ISLNK(at.st_mode))
		__VIDARU_alert(0, "The installer will not write into another user's folder where others may write.",
		               "Folder: " + link, "Compressed File: " + archive, "Destination: " + dest_file, t_alert,
		               k_source, __LINE__);
	else if (got && PLT_others_entry(at))
		__VIDARU_alert(0, "The installer will not write through another user's link in a folder others may write.",
		               "Link: " + link, "Compressed File: " + archive, "Destination: " + dest_file, t_alert,
		               k_source, __LINE__);
	else
		__VIDARU_alert(0, "The installer will not write through a link that leads outside the installation folder.",
		               "Link: " + link, "Compressed File: " + archive, "Destination: " + dest_file, t_alert,
		               k_source, __LINE__);
	return extract_failed;
}

} // namespace

int extract_and_delete_file(const std::string& archive, const std::string& dest_file,
                            const std::string& sig_want, long long max_bytes, const std::string_view* data)
{
	// The installation folder moved while held: nothing goes into it or
	// where it was.
	if (zfs_held_length(dest_file) != 0 && zfs_held_folder_moved() != 0) {
		if (!stg.install_error)
			destination_moved(); // its notice, once
		stg.install_error = 1;
		log_action("EXPANDING file ", dest_file, ESTALE);
		return extract_failed;
	}
	std::string folder = folder_part(dest_file);
	// Links in the archive may point anywhere inside the installation, no further.
	bool inside = !dest_dir_path.empty() && folder.compare(0, dest_dir_path.size(), dest_dir_path) == 0;
	std::string root = inside ? dest_dir_path : folder;
	zip_expect expect{dest_file.substr(folder.size()), sig_want, max_bytes};
	int r = zip_to_file(archive, folder, nullptr, 0, root, sig_want.empty() ? nullptr : &expect, data);
	int result = extract_ok;
	std::string link;
	if (r && !sig_want.empty() && zip_result_is_damage(r)) {
		// Damaged, or not the released copy (or none at all): a failed
		// download, the old file untouched.
		xer << "The archive is damaged or does not hold the released copy (" << error_str(r) << "): "
		    << str_escaped(archive) << " for " << str_escaped(dest_file) << "  sig_want=" << sig_want << "\n"
		    << std::flush;
		g_damage_code = r;
		result = extract_not_current;
	} else if (r && !(link = link_met(r, inside, root, dest_file)).empty()) {
		result = refuse_for_link(link, inside, archive, dest_file);
	} else if (r) {
		stg.install_error = 1;
		result = extract_failed;
		__VIDARU_alert(0, "The installer cannot extract a file.", "Error: " + extraction_error_words(r, folder),
		               "Compressed File: " + archive, "Destination: " + dest_file, t_alert,
		               k_source, __LINE__);
	}
	int c = 0;
	struct stat st;
	// No file was made, or only a link stands there: not made executable,
	// for the extraction's reason.
	if (r && (zfs.lstat(case_corrected(dest_file).c_str(), &st) != 0 || !S_ISREG(st.st_mode)))
		c = r;
	else if (dest_file.find("Contents/MacOS/") != std::string::npos &&
	    !is_sim_link(dest_file.c_str(), nullptr) &&
	    !path_has_link_folder(inside ? dest_dir_path : folder, dest_file))
		c = make_file_executable(dest_file.c_str());
	// A link put on the way between the file and its mode: the file is not
	// as released either.
	if (c == ELOOP && result == extract_ok && !(link = link_met(c, inside, root, dest_file)).empty())
		result = refuse_for_link(link, inside, archive, dest_file);
	log_action("EXPANDING file ", dest_file, r);
	if (link.empty()) // refused for a link on the way: nothing to say of the file
		log_action("CHMODING  file ", dest_file, c);
	if (is_net && !data) {
		int d = delete_file(archive);
		log_action("DELETING  file ", archive, d);
	}
	return result;
}

void register_deleted_file(const std::string& path)
{
	std::string folder = folder_part(path);
	if (folder.compare(0, dest_dir_path.size(), dest_dir_path) != 0)
		return;
	while (folder.size() > dest_dir_path.size()) {
		deleted_files.insert(folder);
		folder.pop_back();
		folder = folder_part(folder);
	}
}

namespace {

void remove_emptied_folders()
{
	struct stat st;
	for (auto it = deleted_files.rbegin(); it != deleted_files.rend(); ++it) {
		if (path_has_link_folder(dest_dir_path, *it))
			continue; // not ours to walk into
		if (zfs.lstat(it->substr(0, it->size() - 1).c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
			// A link (or a file) in the folder's place: not the install's to remove.
			log_action("cleanup: KEEPING   " + kind_word(st.st_mode) + " ", *it, 0);
			continue;
		}
		std::vector<std::string> names;
		std::vector<int> kinds;
		if (opensave_getitems(*it, 0, names, kinds) == 0) {
			int r = delete_file(*it); // removes only an empty folder
			log_action("cleanup: DELETING  file ", *it, r);
		}
	}
}

std::string unnamable_words(const std::string& name)
{
	return "the release name '" + str_escaped(str_shown(name, 80)) +
	       "' cannot name a folder (one name without '/', ':', '\\' or control characters, not starting with "
	       "'.', no blank at either end, the whole path at most " +
	       std::to_string(dest_max_len) + " characters)";
}

// A name the folder could take, but what stands at it (another user's
// link, say) is no place for the installation: that is said, not the name.
std::string taken_name_words(const std::string& parent, const std::string& name)
{
	const std::string at = parent + name;
	const bool plain = !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
	                   name.front() != ' ' && name.back() != ' ' && dest_path_is_usable(at + "/");
	const std::string way = plain ? dest_link_words(at + "/") : "";
	if (way.empty())
		return unnamable_words(name);
	return "the release name '" + str_escaped(str_shown(name, 80)) + "' names '" + str_escaped(str_shown(at, 200)) +
	       "', no place for the installation. " + way.substr(0, way.size() - 1);
}

std::string unusable_parent_words(const std::string& parent)
{
	const std::string way = dest_link_words(parent);
	if (!way.empty())
		return "the folder that holds it, '" + str_escaped(str_shown(parent, 200)) + "', is no place for a destination. " +
		       way.substr(0, way.size() - 1);
	return "the folder that holds it has a path no destination may have, '" + str_escaped(str_shown(parent, 200)) +
	       "' (no ':', '\\' or control characters, at most " + std::to_string(dest_max_len) +
	       " characters), whatever the release name";
}

// The installation folder held, renamed in the folder that holds it now
// through that folder's handle, never by its path; one not held (no /proc)
// by its path.
int rename_destination(const std::string& parent, const std::string& name)
{
	if (zfs_held_length(dest_dir_path) != dest_dir_path.size())
		return rename_file(parent, name, install_name);
	const int r = zfs_rename_held_folder(install_name);
	if (r == 0)
		zfs_release_folder(); // the path it was held by names nothing now
	return r;
}

// The installation folder takes the release's name only where the installer
// would take that folder as a destination: the name is remembered for the
// next run, which must find the tree there.
void name_after_release()
{
	std::string path = dest_dir_path;
	if (path.size() < 2 || path.back() != '/')
		return;
	path.pop_back();
	std::string parent = folder_part(path);
	std::string name = path.substr(parent.size());
	if (name.empty() || parent.empty())
		return;
	std::string why;
	// A name is judged only in a folder that could hold a destination.
	if (!dest_is_usable(parent))
		why = unusable_parent_words(parent);
	else if (!folder_name_is_usable(parent, install_name))
		why = taken_name_words(parent, install_name);
	else if (int r = rename_destination(parent, name))
		why = r == ESTALE ? "it was moved, or something else was put in its place, since the install began"
		                  : "renaming it to '" + str_escaped(install_name) + "' failed: " + error_str(r);
	else {
		dest_dir_path = parent + install_name + "/";
		return;
	}
	xer << "The installation folder " << str_escaped(dest_dir_path) << " keeps its name: " << why << ".\n";
}

} // namespace

void install_end_steps()
{
	// A file of the release left out: the install did not complete, and the
	// folder keeps its name, as after a failed extraction.
	const bool left_out = g_refused_writes.count != 0;
	tell_refused_writes();
	if (left_out)
		stg.install_error = 1;
	remove_emptied_folders();
	if (!left_out && this_install_has_exes && stg.rename_folder)
		name_after_release();
	release_destination();
}

// ---------------------------------------------------------------- folders

void local_path_into(const std::string& rel_path, std::string& out)
{
	size_t k = rel_path.find('/');
	out.assign(dest_dir_path);
	out.append(rel_path, k == std::string::npos ? 0 : k + 1, std::string::npos);
}

std::string local_path_of(const std::string& rel_path)
{
	std::string p = rel_path;
	trim_dest_folder(p);
	return dest_dir_path + p;
}

namespace {

void refuse_destination(const std::string& why)
{
	__VIDARU_alert(0, "I can not install Zenthra to this folder:", dest_dir_path, why, "Please pick another folder.",
	               t_alert, k_source, __LINE__);
}

} // namespace

void take_dest_spelling()
{
	if (dest_dir_path.empty() || zfs_held_length(dest_dir_path) != 0)
		return;
	const std::string disk = case_corrected(dest_dir_path);
	if (disk == dest_dir_path)
		return;
	xer << "The installation folder " << str_escaped(dest_dir_path) << " is " << str_escaped(disk)
	    << " on disk: that name is the one used.\n";
	dest_dir_path = disk;
}

int hold_destination(bool make)
{
	if (!dest_dir_path.empty() && zfs_held_length(dest_dir_path) == dest_dir_path.size())
		return destination_moved();
	take_dest_spelling();
	PLT_way_made made;
	// The folders the file layer would write in, as it corrects letter case.
	const int fd = PLT_make_way(case_corrected(dest_dir_path), make ? 0755 : 0, made);
	if (fd >= 0) {
		if (!zfs_hold_folder(dest_dir_path, fd))
			xer << "The installation folder " << str_escaped(dest_dir_path)
			    << " cannot be held by its handle here (no /proc): it is reached by its path.\n";
		return 0;
	}
	if (!make)
		return 0; // not there yet: made and held by make_dirs
	if (!made.failed.empty()) {
		make_dir_error(made.failed, made.error);
		return made.error;
	}
	refuse_destination(made.taken ? "The folder I made for it is no longer a folder of yours: something else took its place."
	                              : "Its way is not safe: " + str_escaped(made.why) + ".");
	return EACCES;
}

int destination_moved()
{
	if (dest_dir_path.empty() || zfs_held_length(dest_dir_path) != dest_dir_path.size())
		return 0;
	const int r = zfs_held_folder_moved();
	if (r == 0)
		return 0;
	xer << "The installation folder " << str_escaped(dest_dir_path) << " moved while it was held: " << error_str(r)
	    << ".\n";
	refuse_destination("It was moved, or something else was put in its place, since I started: nothing more is "
	                   "done in it, nor where it was.");
	return ESTALE;
}

void release_destination()
{
	zfs_release_folder();
}

// Links on the way that another user could aim elsewhere are not followed,
// nor another user's folder where others may write (the folder made is
// judged as hold_destination makes it).
int dest_way_refused()
{
	take_dest_spelling();
	const std::string why = dest_link_words(dest_dir_path);
	if (why.empty())
		return 0;
	refuse_destination(why);
	return EACCES;
}

int make_dirs()
{
	// An install starts here: what others changed since the last run is seen.
	remember_real_folders(true);
	// 1. The installation folder and its ancestors: on a way judged before
	//    anything is made, then made one by one, each in the folder judged
	//    before it, and held (unless the install holds it already).
	if (int r = destination_moved())
		return r;
	if (int r = dest_way_refused())
		return r;
	if (int r = hold_destination(true))
		return r;
	// 2. Every folder a wanted file lives in, parents first.
	std::set<std::string> folders;
	for (size_t i = 0; i < sim_info.size(); ++i) {
		const file_version_struct& l = sim_info[i].versions.back();
		if (l.sig_want == k_gone || !want_this_f((int)i, (int)sim_info[i].versions.size() - 1))
			continue;
		std::string p = l.rel_path;
		trim_dest_folder(p);
		for (size_t k = p.find('/'); k != std::string::npos; k = p.find('/', k + 1))
			folders.insert(p.substr(0, k));
	}
	// 3. The folders the simulator writes into.
	std::vector<std::string> wanted(folders.begin(), folders.end());
	for (const char* f : {"Output", "Output/FMS plans", "Output/logbooks", "Output/movies",
	                      "Output/situations", "Resources", "Resources/preferences"})
		wanted.push_back(f);
	// The first that cannot be made stops the install: the rest would fail
	// alike, each with an alert of its own.
	for (const std::string& f : wanted) {
		if (at_or_below(g_kept_ways, dest_dir_path + f))
			continue; // the user's file or link stays there
		if (int r = make_one_folder(dest_dir_path + f)) {
			make_dir_error(dest_dir_path + f, r);
			return r;
		}
	}
	// 4. A framework's Current and Resources must be links: a real folder of
	//    that name is moved aside so that the release's link can take its place.
	//    Never through a link that leads out of the installation.
	for (const char* fw : {"ZNLM", "ZNWidgets"}) {
		std::string base = dest_dir_path + "Resources/plugins/" + fw + ".framework/Versions/";
		if (!is_sim_link((base + "Current").c_str(), nullptr) &&
		    !path_has_link_folder(dest_dir_path, case_corrected(base + "Current")))
			rename_file(base, "Current", "_Current");
	}
	for (const char* fw : {"ZNLM", "ZNWidgets"}) {
		std::string base = dest_dir_path + "Resources/plugins/" + fw + ".framework/";
		if (!is_sim_link((base + "Resources").c_str(), nullptr) &&
		    !path_has_link_folder(dest_dir_path, case_corrected(base + "Resources")))
			rename_file(base, "Resources", "_Resources");
	}
	return 0;
}

void make_dir_error(const std::string& path, int code)
{
	__VIDARU_alert(0,
	               "I am unable to install or update Zenthra. An error occurred while creating new "
	               "folders. Make sure you are installing to a directory that you have access to!",
	               "Error: " + error_str(code), "Install Location: " + dest_dir_path,
	               "Install Path:" + path, t_alert, k_source, __LINE__);
}

// The longest name the run gives below its temporary folder: a part file of
// the unpacked listing, "listing-1000/.zn_part_<pid>_<counter>" (a pid of up
// to 7 digits, a counter of up to 10).
const size_t temp_name_max_len = 40;

// A desktop whose way another user could change is not given: said once.
static void say_desktop_refused()
{
	static bool said = false;
	std::string folder;
	bool from_env = false;
	const std::string why = PLT_desktop_folder_unfit(folder, from_env);
	if (said || why.empty())
		return;
	said = true;
	log_passed_over((from_env ? "XDG_DESKTOP_DIR=" : "The desktop folder ") + str_escaped(folder), "the desktop",
	                why);
}

void get_OS_abs_path(int index, std::string& path)
{
	std::string p;
	bool ok = false;
	switch (index) {
	case 0: ok = PLT_app_folder(p); break;
	case 1:
		ok = PLT_desktop_folder(p);
		if (!ok)
			say_desktop_refused();
		break;
	case 2: ok = PLT_apps_folder(p); break;
	case 3: ok = PLT_temp_folder(p, str_buf_len - 1 - temp_name_max_len); break;
	case 4: ok = PLT_prefs_folder(p); break;
	default: break;
	}
	// The system's own path, as it gives it: a ':' or '\' read as a
	// separator would lead to a folder that was never made.
	if (ok)
		path = p;
}

void log_passed_over(const std::string& named, const std::string& what_for, const std::string& why)
{
	xer << named << " is not used for " << what_for << ": " << str_escaped(why) << ".\n";
}

void take_temp_folder()
{
	get_OS_abs_path(3, temp_path);
	const PLT_temp_choice& c = PLT_temp_folder_choice();
	if (!c.passed_over.empty())
		log_passed_over("TMPDIR=" + str_escaped(c.passed_over), "the run's folder", c.why);
	if (!temp_path.empty())
		return;
	// Else the downloads would land in the program's own folder and stay there.
	__VIDARU_alert(0, "I am unable to make a temporary folder for my downloads in " + str_shown(c.failed_in, 200),
	               "Error: " + error_str(c.error),
	               c.passed_over.empty() ? std::string()
	                                     : "TMPDIR " + str_shown(c.passed_over, 200) + " is not used: " + c.why + ".",
	               "Free some room there, or set TMPDIR to a folder you may write, and start me again.", t_exit,
	               k_source, __LINE__);
}

void trim_dest_folder(std::string& path)
{
	size_t k = path.find('/');
	if (k != std::string::npos)
		path.erase(0, k + 1);
}

void new_format(const std::string& path)
{
	__VIDARU_alert(0,
	               "OK I am checking the Quenmark servers and I am finding file formats that are "
	               "newer than I can understand!",
	               "In other words, you need to get a new installer!",
	               std::string("No problem... grab it at the download section of ") + ins_site_name +
	                   ".",
	               path, t_alert, k_source, __LINE__);
	go_to_URL("http://" + ins_web_host + maker_download_page);
	stg.install_state = 2;
	app_done = 1;
}

int path_has_no_file(const std::string& path)
{
	return !path.empty() && path.back() == '/';
}

void make_shortcut() {}
