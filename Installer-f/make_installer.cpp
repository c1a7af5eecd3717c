// The release builder (maker side only; the installer never runs it).
//
//   run ................ build_install, sub_install, read_old_listing, index_old_listing,
//                        make_release_folder, release_in_place, hold_release,
//                        finish_listing, discard_release, forget_release, stop_build
//   one file ........... comp_file, pack_file, zip_file_in_place, list_file, platform_of,
//                        file_platform, write_version, chop_platform
//   GONE pass .......... write_gone_histories
//   master walk ........ pref_level, check_name, fits_archive_name, fits_installs,
//                        fits_file_layer, add_out_folders,
//                        link_leads_outside, check_master_presence
//   read ahead ......... read_master_folder, master_read_ahead, take_master_folder
//   installs ........... check_installs, place_in_install, refuse_clash
//   file rules ......... is_good_file, packable, refuse_unpackable, want_reg
//   progress ........... build_progress, draw_strip, poll_quit_key, wait_packed, wait_for_run
#include "Installer-f/make_installer.h"

#include "Installer-f/utils.h"

#include "Files/io_refs.h"
#include "Files/io_utils.h"
#include "Files/io_zip.h"
#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "GenH/hl_string.h"
#include "OOPS_cpp/oglp.h"
#include "OOPS_cpp/xmap.h"
#include "Thread/hl_thread.h"
#include "UTL/UTL_md5.h"
#include "hl_types.h"
#include "platform/events.h"
#include "platform/fs.h"

#include <algorithm>
#include <any>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <unordered_map>

#include <fcntl.h>
#include <unistd.h>

std::string src_fold;
std::string old_dir_path;
std::string dst_fold_base;

int reg = 0;
std::string sim_name = "-";
std::string dst_folder;
std::string prev_dir;
int num_files_rec = 0, num_files_use = 0, num_files_com = 0;
std::vector<std::string> comp_files;
std::set<std::string> comp_paths;
std::map<std::string, int, no_case_compare_string> sim_info_index;

const char* const ALL_str = "All";
const char* const APL_str = "Macintosh";
const char* const WIN_str = "Windows";
const char* const LIN_str = "Linux";

std::string str_all_fold, str_apl_fold, str_win_fold, str_LIN_fold, str_ins_fold, str_wpn_fold,
    str_afl_fold, str_acf_fold, str_pfc_fold, str_res_fold, str_out_fold, str_cus_fold, str_plug,
    str_redt, str_orbt, str_erth1, str_erth2, str_mars, str_moon, str_men_file, str_tex_file,
    str_com_file;
int found_all_fold = 0, found_apl_fold = 0, found_win_fold = 0, found_LIN_fold = 0,
    found_ins_fold = 0, found_wpn_fold = 0, found_afl_fold = 0, found_acf_fold = 0,
    found_res_fold = 0, found_out_fold = 0, found_cus_fold = 0, found_plug = 0, found_redt = 0,
    found_orbt = 0, found_men_file = 0, found_tex_file = 0, found_com_file = 0;


namespace {

const char* const k_src = "Installer-f/make_installer";
const char* const k_gone = "GONE";
// The allowed folders of the shared tree.
const char* const k_all_folders[] = {"Aircraft/", "Airfoils/", "Instructions/", "Output/",
                                     "install_pfc Aircraft/", "Resources/", "Weapons/",
                                     "Custom Scenery/"};

// The release folder this run made, until its listing is zipped: a run
// that stops or fails removes it, so that the same command can run again.
// A folder that was there before the run is refused, never this one.
struct made_release {
	std::string folder;              // "" while this run made none
	zfs_identity id{};               // its own: another folder put in its place stays
	int fd = -1;                     // the folder itself, open: what the run writes goes there
	ordered_pool* packing = nullptr; // the packing threads, while they run
	size_t jobs = 0;
	int listing_fd = -1;             // its listing, while written (the listing stream owns it)
	time_t newest = 0;               // the newest time a packed file's entry carries
};
made_release g_made;
std::atomic<bool> g_packing_stopped{false};
tree_ahead* g_reading_ahead = nullptr; // the master's folders, while the walk reads them
// The progress strip last drawn: drawn again when the window is shown or
// uncovered, as the build may wait long between strips (a large file).
struct shown_strip {
	std::string line1, line2;
	bool drawn = false;
};
shown_strip g_strip;

// One master folder as the walk takes it: its entries as the lister gives
// them and, for each regular file, whether this user may read it (1), may
// not (0) or was not asked (-1).
struct master_folder {
	std::vector<std::string> names;
	std::vector<unsigned> modes;
	std::vector<signed char> readable;
	int err = 0;
	zfs_identity id{}, above{}; // the folder's own, and that of the folder it was entered from
	std::string changed;        // a folder on the way that no longer opened as one
	unsigned now = 0;           // what stands there instead (its type; 0: nothing)
};

// The master: its root, opened once, and every folder the walk read (its
// path and identity). The walk and the packing enter each folder from the
// root by handle, never through a link, and the packing takes only the
// very folder the walk read.
struct master_held {
	int fd = -1;
	std::unordered_map<std::string, zfs_identity> folders;
};
master_held g_master;

// Holds the master's root open while it lives, when nobody holds it yet.
struct master_root {
	bool mine = g_master.fd < 0;
	master_root()
	{
		if (mine)
			g_master.fd = zfs.open(src_fold.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
	}
	~master_root()
	{
		if (!mine)
			return;
		if (g_master.fd >= 0)
			zfs.close(g_master.fd);
		g_master = master_held{};
	}
	master_root(const master_root&) = delete;
	master_root& operator=(const master_root&) = delete;
};

// ---------------------------------------------------------------- read ahead

// dir entered from the master's root one folder at a time, never through a
// link: its descriptor, or -1 with f.err set and, for a folder below the
// root that is no folder now, f.changed naming it.
int open_master_folder(const std::string& dir, master_folder& f)
{
	const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
	int fd = g_master.fd >= 0 ? zfs.openat(g_master.fd, ".", flags, 0) : zfs.open(src_fold.c_str(), flags & ~O_NOFOLLOW, 0);
	if (fd < 0 || dir.compare(0, src_fold.size(), src_fold) != 0) {
		f.err = fd < 0 ? errno : ENOENT;
		if (fd >= 0)
			zfs.close(fd);
		return -1;
	}
	struct stat st;
	for (size_t at = src_fold.size(), end; (end = dir.find('/', at)) != std::string::npos; at = end + 1) {
		const std::string name = dir.substr(at, end - at);
		int next = zfs.fstat(fd, &st) == 0 ? zfs.openat(fd, name.c_str(), flags, 0) : -1;
		if (next < 0) {
			f.err = errno;
			if (f.err == ENOENT || f.err == ENOTDIR || f.err == ELOOP) {
				f.changed = dir.substr(0, end + 1);
				f.now = zfs.fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? (unsigned)st.st_mode & S_IFMT : 0;
			}
			zfs.close(fd);
			return -1;
		}
		f.above = {st.st_dev, st.st_ino};
		zfs.close(fd);
		fd = next;
	}
	if (zfs.fstat(fd, &st) != 0) {
		f.err = errno;
		zfs.close(fd);
		return -1;
	}
	f.id = {st.st_dev, st.st_ino};
	return fd;
}

// Reads dir: its entries as the lister gives them and, for each regular
// file, whether this user may read it, asked by name in the folder held
// open (a whole path looked up for each file was much of the walk's
// time). Its folders go to add, when given, the last first. Only gathers:
// what it finds is judged by the walk, in its own order.
master_folder read_master_folder(const std::string& dir, const tree_ahead::add_fn* add)
{
	master_folder f;
	int fd = open_master_folder(dir, f);
	if (fd < 0)
		return f;
	f.err = opensave_getitems_at(fd, f.names, f.modes);
	f.readable.assign(f.names.size(), -1);
	for (size_t i = 0; i < f.names.size(); ++i)
		if (S_ISREG(f.modes[i]))
			f.readable[i] = zfs.accessat(fd, f.names[i].c_str(), R_OK) == 0 ? 1 : 0;
	zfs.close(fd);
	for (size_t i = f.names.size(); add && i-- > 0;)
		if (S_ISDIR(f.modes[i]))
			(*add)(dir + f.names[i] + "/");
	return f;
}

// While the walk runs, the master's folders are read ahead of it on the
// other CPUs (none on one): the walk judges what they found, in its own
// order, on this thread.
struct master_read_ahead {
	tree_ahead ahead;
	explicit master_read_ahead(const std::string& root)
	    : ahead(root,
	            [](const std::string& dir, const tree_ahead::add_fn& add) {
		            return std::any(read_master_folder(dir, &add));
	            },
	            std::max<size_t>(ordered_pool::threads_for(SIZE_MAX), 1) - 1)
	{
		g_reading_ahead = &ahead;
	}
	~master_read_ahead() { g_reading_ahead = nullptr; }
};

// dir as read ahead, or read now when it was not.
master_folder take_master_folder(const std::string& dir)
{
	std::any ahead = g_reading_ahead ? g_reading_ahead->take(dir) : std::any();
	return ahead.has_value() ? std::any_cast<master_folder>(std::move(ahead)) : read_master_folder(dir, nullptr);
}

// The release folder is let go of: kept or removed, it is no longer this run's.
void forget_release()
{
	if (g_made.fd >= 0)
		zfs.close(g_made.fd);
	g_made = made_release{};
}

// What a stopped run left of its release folder: a line and the folder.
struct left_behind {
	std::string line, folder;
};
left_behind discard_release();

// The note of a failed run goes to Log.txt; its alert keeps its own lines.
void leave_nothing()
{
	left_behind left = discard_release();
	if (!left.folder.empty())
		xer << left.line << "\n" << str_escaped(left.folder) << "\n";
}

void fatal(const std::string& a, const std::string& b, const std::string& c, const std::string& d,
           int line)
{
	leave_nothing();
	__VIDARU_alert(0, a, b, c, d, t_exit, k_src, line);
}

// The user stopped the build: the alert says what was left.
void stop_build(const std::string& why, int line)
{
	left_behind left = discard_release();
	__VIDARU_alert(0, why, left.line, left.folder, "", t_exit, k_src, line);
}

// SIGINT, SIGTERM or SIGHUP stops the build as the quit key does, with a
// window or without.
void stop_if_quit_signalled(int line)
{
	if (PLT_quit_signalled())
		stop_build("The build was stopped by a quit signal (SIGINT, SIGTERM or SIGHUP).", line);
}

void draw_strip();

// 'q' typed in the window stops the build. Every pending event is taken and
// the others dropped but a redraw's (the window shown or uncovered), which
// draws the strip again; a quit signal's event is handed back, for the
// alert of the stop it makes, which it ends.
void poll_quit_key(int line)
{
	PLT_event_record ev;
	bool redraw = false;
	while (ogl_inited && PLT_get_next_event(0, &ev)) {
		if (ev.what == plt_quit_evt && PLT_quit_signalled()) {
			PLT_put_back_event(ev);
			stop_if_quit_signalled(line);
			return;
		}
		if ((ev.what == plt_key_down || ev.what == plt_auto_key) && (ev.message & 0xFF) == 'q')
			stop_build("You hit Q dumbass!", line);
		redraw = redraw || ev.what == plt_update_evt;
	}
	if (redraw && g_strip.drawn)
		draw_strip();
}

// Asked by the file layer between the pieces of a file it packs or signs:
// a large file would otherwise hold a stop back until it is done.
bool packing_stopped()
{
	return g_packing_stopped || PLT_quit_signalled() != 0;
}

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

bool ends_with(const std::string& s, const std::string& tail)
{
	return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string last_component(const std::string& path)
{
	size_t k = path.rfind('/');
	return k == std::string::npos ? path : path.substr(k + 1);
}

// What the threads learn about one taken file before its lines are written.
struct packed_file {
	int exe_result = 0; // making a Windows program large-address-aware
	unsigned not_a_file = 0; // the type of what the marking found where the walk saw a file
	zip_folders::failure folder; // the folder of the master that did not open as the walk's
	int zip_result = 0;
	bool link_refused = false; // a link found when packing that installers refuse
	std::string link_target;
	std::string archive;
	int zip_size = 0, ext_size = 0;
	bool signed_ok = false;
	bool link = false; // packed as a link
	std::string sig;
	time_t time = 0; // its entry's
};
void pack_file(const std::string& path, packed_file& out, zip_folders* folders = nullptr);
void list_file(const std::string& path, const packed_file& packed);
void compress_taken_files();

// Kilobytes of so many bytes, truncated.
int kb_of(uint64_t bytes) { return (int)((double)bytes * 0.001); }

std::string num(int v) { return std::to_string(v); }

// The archive of a taken master file.
std::string archive_of(const std::string& path)
{
	return dst_folder + sim_name + "/" + path.substr(src_fold.size()) + ".zip";
}

// A taken file's name leaves room for its archive's ".zip" in a name of
// the file system: else the packing would fail with a code that names
// neither the file nor the cause.
bool fits_archive_name(const std::string& full)
{
	const size_t name = last_component(full).size(), archive = name + strlen(".zip");
	if (archive <= NAME_MAX)
		return true;
	fatal("The name of a file of this release is too long for its archive!",
	      "Its archive's name (the file's name and .zip) would have " + num((int)archive) + " bytes, names may have " +
	          num(NAME_MAX) + ": shorten it to " + num((int)(NAME_MAX - strlen(".zip"))) + ".",
	      full.substr(src_fold.size()), "", __LINE__);
	return false;
}

// A taken file's listed path is one every installer takes: a longer one
// would refuse the whole listing, and no user could install or update.
bool fits_installs(const std::string& full)
{
	const std::string rel = full.substr(src_fold.size());
	if (rel_path_fits(rel))
		return true;
	const size_t top = rel.find('/');
	const size_t below = top == std::string::npos ? rel.size() : rel.size() - top - 1;
	fatal("A path of this release is too long!",
	      "Installers take " + num((int)listed_path_max) + " bytes below the platform folder, this one has " +
	          num((int)below) + ": shorten its names.",
	      rel, "", __LINE__);
	return false;
}

// A taken file and its archive within the file layer's bound: the packing
// threads could not show that layer's alert, and the build would wait for
// them for ever.
bool fits_file_layer(const std::string& full)
{
	size_t longest = std::max(full.size(), archive_of(full).size());
	if (longest < (size_t)str_buf_len)
		return true;
	fatal("A path of this release is too long!",
	      "Paths may have " + num(str_buf_len - 1) + " bytes, this one has " +
	          num((int)longest) + ": shorten its names or the output folder.",
	      full.substr(src_fold.size()), "", __LINE__);
	return false;
}

// One version line of the listing.
// A link's line is followed by a LINK line of its name: its signature and
// sizes are those of a file holding its text, and an installer must not
// take a link of the user's for the release's (other readers skip it).
void write_version(int install, int platform, int version, int zip_kb, int ext_kb,
                   const std::string& sig, const std::string& name, int link)
{
	ouf << "FILE " << install << " " << platform << " " << version << " " << zip_kb << " "
	    << ext_kb << " " << sig << " " << name << "\n";
	if (link)
		ouf << "LINK " << name << "\n";
}

void write_dir_line(const std::string& folder)
{
	if (folder == prev_dir)
		return;
	prev_dir = folder;
	ouf << "\nDIR " << folder << "\n";
}

// Platform code of a taken file (its full path) from its folder (platform folder first).
int platform_of(const std::string& folder, const std::string& path)
{
	std::string top = folder.substr(0, folder.find('/'));
	int platform = top == ALL_str ? 0 : top == APL_str ? 1 : top == WIN_str ? 2 : top == LIN_str ? 3 : -1;
	if (platform < 0 || folder.find('/') == std::string::npos) {
		// A file at the master's top has neither folder nor top: the path names it.
		fatal("WHAT THE FUCK? I CAN'T TELL WHAT TYPE OF FILE THIS IS!", path, top, "", __LINE__);
		return -1;
	}
	return platform;
}

// The shared tree's plug-ins that belong to one platform.
int plugin_platform(const std::string& rel)
{
	static const struct {
		const char* path;
		int platform;
	} rules[] = {
	    {"All/Resources/plugins/PluginAdminLin.zng", 6},
	    {"All/Resources/plugins/PluginAdminWin.zng", 2},
	    {"All/Resources/plugins/PluginAdminMac.zng", 1},
	    {"All/Resources/plugins/ZNLM.so", 6},
	    {"All/Resources/plugins/ZNWidgets.so", 6},
	    {"All/Resources/plugins/ZNLM.dll", 2},
	    {"All/Resources/plugins/ZNWidgets.dll", 2},
	    {"All/Resources/plugins/ZNLM.framework/ZNLM", 1},
	    {"All/Resources/plugins/ZNWidgets.framework/ZNWidgets", 1},
	    {"All/Resources/plugins/ZNLM.shlb", 1},
	    {"All/Resources/plugins/ZNWidgets.shlb", 1},
	};
	for (const auto& r : rules)
		if (has(rel, r.path))
			return r.platform;
	return 0;
}

// Platform code of a taken file (a full master path); -1 after its alert.
int file_platform(const std::string& path)
{
	std::string rel = path.substr(src_fold.size());
	std::string folder = rel.substr(0, rel.size() - last_component(rel).size());
	int platform = platform_of(folder, path);
	if (platform == 0 && has(rel, "All/Resources/plugins/"))
		platform = plugin_platform(rel);
	return platform;
}

// Reads the previous listing into sim_info: 3 when read, 2 when its header
// is refused. The reader's destination scan is pointed at the release
// folder, which does not exist yet, so it signs nothing; without a window
// its panels are not drawn.
int read_old_listing(const std::string& target)
{
	struct restore {
		std::string dest = dest_dir_path;
		decltype(dir_progress_hook) hook = dir_progress_hook;
		~restore()
		{
			dest_dir_path = dest;
			dir_progress_hook = hook;
		}
	} saved;
	dest_dir_path = target;
	if (!ogl_inited && !dir_progress_hook)
		dir_progress_hook = [](float, const std::string&, const std::string&, const std::string&) {};
	return read_directory(old_dir_path, "Scanning old directory text file to get change log!", false);
}

void index_old_listing()
{
	for (size_t i = 0; i < sim_info.size(); ++i) {
		file_version_struct& first = sim_info[i].versions.front();
		std::string key = first.rel_path;
		chop_platform(key, first.platform);
		if (sim_info_index.count(key)) {
			fatal("WARNING: you appear to have a file TWICE in an old directory file.", "", "",
			      first.rel_path, __LINE__);
			return;
		}
		sim_info_index[key] = (int)i;
		first.do_install = 1;
		for (const file_version_struct& v : sim_info[i].versions)
			if (v.version_number == release_number) {
				char buf[64];
				snprintf(buf, sizeof buf, "version_number %f", (double)release_number);
				fatal("You idiot! I already have a version:", buf, "in file ", first.rel_path,
				      __LINE__);
				return;
			}
	}
}

// Histories the master no longer yields: kept, and marked GONE once.
void write_gone_histories()
{
	for (const file_history_struct& h : sim_info) {
		const file_version_struct& first = h.versions.front();
		if (!first.do_install || !is_good_file(src_fold + first.rel_path, 0, 0))
			continue;
		std::string name = last_component(first.rel_path);
		write_dir_line(first.rel_path.substr(0, first.rel_path.size() - name.size()));
		for (const file_version_struct& v : h.versions)
			write_version(v.file_install_type, v.platform, v.version_number, (int)v.zip_size,
			              (int)v.ext_size, v.sig_want, name, v.is_link);
		const file_version_struct& last = h.versions.back();
		if (last.sig_want != k_gone)
			write_version(last.file_install_type, last.platform, release_number, 0, 0, k_gone, name, 0);
	}
}

// Stops the packing threads, then removes the release folder this run made
// with all it holds, through open folders: a link in it goes as a link,
// never followed, and another folder put in its place stays. One pass, so
// that a stop ends soon whatever the release's size.
left_behind discard_release()
{
	if (g_reading_ahead)
		g_reading_ahead->stop(); // a walk stopped: the folders it will not take are not read
	if (g_made.folder.empty())
		return {"Nothing was left behind: no release folder had been made yet.", ""};
	g_packing_stopped = true;
	for (size_t i = 0; g_made.packing && i < g_made.jobs; ++i)
		g_made.packing->wait(i); // those not begun return at once
	if (ouf.is_open())
		ouf.close();
	const made_release made = g_made;
	g_made.fd = -1; // closed below, once its tree is gone
	forget_release();
	const std::string& folder = made.folder;
	int r = delete_tree(folder, &made.id);
	if (made.fd >= 0)
		zfs.close(made.fd);
	if (r == 0)
		return {"Nothing was left behind: the release folder it had begun was removed.", folder};
	// Made, yet no longer at its path: it was moved, and may be anywhere.
	if (r == ENOENT || r == ESTALE)
		return {"The release folder it had begun was moved from its path, so it was not removed: whatever "
		        "stands there now was left alone.",
		        folder};
	return {"The release folder it had begun could not be removed whole: remove it before building again.",
	        folder};
}

// The release folder, made at its path as written: the archives go below it
// by their paths as written, and the clean-up must find this very folder (a
// letter-case correction would make it below another folder of the output).
// 0 or errno.
int make_release_folder(const std::string& target)
{
	std::string path = target.substr(0, target.size() - 1);
	if (zfs.mkdir(path.c_str(), 0755) != 0)
		return errno;
	g_made.folder = target;
	// Held open (without its '/': the folder itself, were it a link by now):
	// the listing and the archives go into this very folder, wherever it is
	// moved, and never into another put at its path.
	g_made.fd = zfs.open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
	struct stat st;
	if (g_made.fd < 0 || zfs.fstat(g_made.fd, &st) != 0)
		return errno;
	g_made.id = {st.st_dev, st.st_ino};
	return 0;
}

// Whether the release folder this run made still stands at its path.
bool release_in_place()
{
	std::string path = g_made.folder.substr(0, g_made.folder.size() - 1);
	struct stat st;
	return zfs.lstat(path.c_str(), &st) == 0 && st.st_dev == g_made.id.dev && st.st_ino == g_made.id.ino;
}

// Folders below the release folder are opened through its handle.
void hold_release(zip_folders& folders)
{
	if (g_made.fd >= 0)
		folders.below(g_made.folder, g_made.fd);
}

// The folders a packing thread holds: the release's through its handle, and
// the master's entered from its root, each the very folder the walk read.
void hold_folders(zip_folders& folders)
{
	hold_release(folders);
	if (g_master.fd >= 0)
		folders.sources_below(src_fold, g_master.fd, [](const std::string& folder, const struct stat& st) {
			auto walked = g_master.folders.find(folder);
			return walked != g_master.folders.end() && walked->second.dev == st.st_dev &&
			       walked->second.ino == st.st_ino;
		});
}

// Zips the listing (a file of the release folder) into archive, a name
// there, under a temporary name, renamed into place only when complete:
// the listing's archive is what makes the release servable. Both go
// through the release folder's handle.
int zip_into_place(const std::string& listing, const std::string& archive)
{
	zip_folders folders;
	hold_release(folders);
	std::string part = archive + ".part";
	int r = text_to_new_zip(listing, part, &folders);
	if (r == 0 && zfs.renameat(g_made.fd, last_component(part).c_str(), g_made.fd,
	                           last_component(archive).c_str()) != 0) {
		// The archive cannot take its place (a folder of that name, say):
		// it cannot be created, whatever the rename's own reason.
		xer << "Could not move " << str_escaped(part) << " to " << str_escaped(archive) << ".\n";
		zfs.unlinkat(g_made.fd, last_component(part).c_str(), 0);
		r = kErrZipCreate;
	}
	return r;
}

// The folders of comp_paths, parents first, named as written, as the
// archives below them are. With the letter-case correction on (as the
// program runs), two whose names differ only in case are one folder: the
// second is not made, so the build stops at its first archive, as it
// always has.
void make_release_folders()
{
	std::set<std::string, no_case_compare_string> made;
	const std::string& release = g_made.folder;
	for (const std::string& p : comp_paths)
		if (p.size() > release.size() && (made.insert(p).second || !g_case_sensitive))
			zfs.mkdirat(g_made.fd, p.substr(release.size()).c_str(), 0755);
}

// The listing takes the newest packed file's time, not the clock's, so that
// an unchanged master builds the same listing archive every time.
void stamp_listing()
{
	if (g_made.newest <= 0 || g_made.listing_fd < 0)
		return;
	const struct timeval tv[2] = {{g_made.newest, 0}, {g_made.newest, 0}};
	if (zfs.futimes(g_made.listing_fd, tv) != 0)
		xer << "The listing keeps the time it was written: " << strerror(errno) << "\n";
}

// Closes the listing, checks that it was written whole, zips it and
// deletes the unzipped copy.
void finish_listing(const std::string& listing, const std::string& archive)
{
	ouf.flush();
	bool written = ouf.good();
	stamp_listing();
	ouf.close();
	if (!written || ouf.fail()) {
		fatal("I could not write the directory file!", "The disk may be full or the folder gone.",
		      "", listing, __LINE__);
		return;
	}
	// Its listing is put into the folder made, and only at its path: one
	// moved away takes no listing, and another put there gets none.
	if (!release_in_place()) {
		const std::string folder = g_made.folder; // the run lets go of it before the alert
		fatal("The release folder was moved away while it was built!",
		      "Its listing was not put in place: build again.", folder, "", __LINE__);
		return;
	}
	int zip = zip_into_place(listing, archive);
	int del = zfs.unlinkat(g_made.fd, last_component(listing).c_str(), 0) == 0 ? 0 : errno;
	if (zip != 0) {
		stop_if_quit_signalled(__LINE__); // what stopped its zip
		fatal("zip!=0", "", listing, archive, __LINE__);
		return;
	}
	if (del != 0) {
		fatal("del!=0", "", "", listing, __LINE__);
		return;
	}
	// Moved while its listing was zipped: the listing's archive goes again,
	// so that the folder, wherever it is, is never taken for a release.
	if (!release_in_place()) {
		zfs.unlinkat(g_made.fd, last_component(archive).c_str(), 0);
		const std::string folder = g_made.folder;
		fatal("The release folder was moved away while it was built!",
		      "Its listing was not put in place: build again.", folder, "", __LINE__);
	}
}

// A name the listing cannot carry, or the walk refuses, stops the build.
bool check_name(const std::string& name, const std::string& full)
{
	if (!name.empty() && name.back() == ' ') {
		fatal("YOU IDIOT!", "You tried to include a file or directory with a space at the end!",
		      "The installer would never find it again.", full, __LINE__);
		return false;
	}
	if (!name.empty() && (name[0] == ' ' || name[0] == '\t')) {
		fatal("YOU IDIOT!", "You tried to include a file or directory with a blank at the start!",
		      "The directory file would lose that blank.", full, __LINE__);
		return false;
	}
	if (has(full, "\r") || has(full, "\n")) {
		fatal("YOU IDIOT!", "found a line break in the path!", full, "", __LINE__);
		return false;
	}
	if (has(full, ":")) {
		fatal("YOU IDIOT!", "found a  : in the path!", full, "", __LINE__);
		return false;
	}
	if (has(full, "\\")) {
		fatal("YOU IDIOT!", "found a \\ in the path!", full, "", __LINE__);
		return false;
	}
	return true;
}

// The archive's folder and every folder above it, down to the output base.
// A folder found there already came with those above it: a folder's files
// come one after another, and each would otherwise look for all of them.
void add_out_folders(const std::string& full)
{
	std::string out = dst_folder + sim_name + "/" + full.substr(src_fold.size());
	for (size_t k = out.rfind('/'); k != std::string::npos && k != 0; k = out.rfind('/')) {
		out.erase(k);
		if (out.size() >= dst_fold_base.size() && !comp_paths.insert(out).second)
			return;
	}
}

void walk_folder(const std::string& dir, const std::string& name, const std::string& full)
{
	for (auto w : {std::make_pair(&str_all_fold, &found_all_fold), {&str_apl_fold, &found_apl_fold},
	               {&str_win_fold, &found_win_fold}, {&str_LIN_fold, &found_LIN_fold},
	               {&str_ins_fold, &found_ins_fold}, {&str_wpn_fold, &found_wpn_fold},
	               {&str_afl_fold, &found_afl_fold}, {&str_acf_fold, &found_acf_fold},
	               {&str_res_fold, &found_res_fold}, {&str_out_fold, &found_out_fold},
	               {&str_cus_fold, &found_cus_fold}, {&str_plug, &found_plug},
	               {&str_redt, &found_redt}, {&str_orbt, &found_orbt}})
		if (full == *w.first)
			*w.second = 1;
	if (dir == str_all_fold) {
		bool allowed = false;
		for (const char* a : k_all_folders)
			allowed = allowed || name + "/" == a;
		if (!allowed) {
			fatal("What the hell is THIS doing in here!?!?!?", name, full, name + "/", __LINE__);
			return;
		}
	}
	pref_level(full);
}

// The installer refuses a link that leads out of its platform folder (the
// installation), or whose text steps back after a name: such a release
// could never be installed. Asked by the walk and again by the packing, of
// the very text it packs.
bool link_leads_outside(const std::string& full, const std::string& target)
{
	size_t top = full.find('/', src_fold.size());
	std::string root = top == std::string::npos ? src_fold : full.substr(0, top + 1);
	return !link_stays_inside(root, full, target);
}

// Said by what the installers refuse it for: a ".." or "." after a name in
// its text (wherever that leads), else where it leads.
void refuse_link(const std::string& full, const std::string& target, int line)
{
	fatal("YOU IDIOT!",
	      link_text_steps_after_name(target) ? "found a link whose text holds .. or . after a name!"
	                                         : "found a link that leads outside the master!",
	      full, target, line);
}

const char* kind_of(mode_t mode);

// A folder of the master that is no longer the one the walk read, found by
// the walk or by the packing: now (the type of what stands there, 0 for
// nothing) and err (ESTALE: another folder) say what became of it.
void refuse_changed_folder(const std::string& folder, int err, unsigned now, int line)
{
	std::string what = err == ESTALE || S_ISDIR(now) ? "Another folder stands there now."
	                   : S_ISLNK(now)                ? "A link stands there now: the builder never follows one."
	                   : S_ISREG(now)                ? "A file stands there now."
	                   : now                         ? std::string("It is ") + kind_of(now) + " now."
	                   : err == ENOENT || err == ENOTDIR || err == ELOOP ? "It is gone."
	                                                                      : "It could not be opened: " + error_str(err);
	fatal("A folder of the master changed while the release was built!", what, folder,
	      "Nothing was built from it: build again once the master is left alone.", line);
}

// What the walk saw as a file is something no archive can carry.
void refuse_not_a_file(const std::string& path, unsigned mode, int line)
{
	fatal("I found something in the master that is not a file!",
	      std::string("It is ") + kind_of(mode) + ", which no archive can carry.", path, "", line);
}

// The walk keeps what it read of dir, whose folder above must be the very
// one it read before: false after the alert of a folder changed meanwhile.
bool walked_as_read(const std::string& dir, const master_folder& f)
{
	if (f.err)
		return true; // nothing was read
	if (dir != src_fold) {
		const std::string above = dir.substr(0, dir.rfind('/', dir.size() - 2) + 1);
		auto was = g_master.folders.find(above);
		if (was == g_master.folders.end() || was->second.dev != f.above.dev || was->second.ino != f.above.ino) {
			refuse_changed_folder(above, ESTALE, S_IFDIR, __LINE__);
			return false;
		}
	}
	g_master.folders[dir] = f.id;
	return true;
}

// The target text of the link at path; false when path is no link.
bool link_target_of(const std::string& path, std::string& target)
{
	char buf[4096];
	ssize_t n = zfs.readlink(path.c_str(), buf, sizeof(buf));
	if (n < 0)
		return false;
	target.assign(buf, (size_t)n);
	return true;
}

bool taken_from_master(const std::string& path, unsigned mode, int readable = -1);
bool refuse_unpackable(const std::string& path, int line);

// A file of the master; mode: its type as the listing gave it (a link not
// followed; 0 when unknown); readable: whether this user may read it, as
// asked when its folder was read (-1: not asked). True when the release
// takes it.
bool walk_file(const std::string& dir, const std::string& full, unsigned mode, int readable)
{
	if (full == str_men_file)
		found_men_file = 1;
	if (full == str_tex_file)
		found_tex_file = 1;
	if (full == str_com_file)
		found_com_file = 1;
	for (const char* bad : {"copy", ".cpp", ".CPP"})
		if (has(full, bad)) {
			fatal("YOU IDIOT!", std::string("found a ") + bad + " file!", full, "", __LINE__);
			return false;
		}
	if (dir == str_all_fold) {
		fatal("YOU IDIOT!", "I FOUND A FILE INSIDE THE 'ALL' FOLDER! WE SHOULD ONLY HAVE FOLDERS THERE!",
		      full, "", __LINE__);
		return false;
	}
	std::string target;
	if (S_ISLNK(mode) && link_target_of(full, target) && link_leads_outside(full, target)) {
		refuse_link(full, target, __LINE__);
		return false;
	}
	num_files_rec += 1;
	bool taken = taken_from_master(full, mode, readable);
	if (taken) {
		if (!fits_archive_name(full) || !fits_installs(full) || !fits_file_layer(full))
			return false;
		num_files_use += 1;
		comp_files.push_back(full);
		add_out_folders(full);
	}
	if (num_files_rec % 500 == 0)
		build_progress("reg: " + num(reg) + ": total files recursed: " + num(num_files_rec) +
		                   ". will compress: " + num(num_files_use) + ".",
		               full);
	return taken;
}

// Tile kind of a (lat, lon): the scenery region it belongs to.
int region_of(int lat, int lon)
{
	int col = lat <= 20 ? 0 : lat <= 24 ? 1 : lat <= 48 ? 2 : 3;
	static const int table[6][4] = {{1, 2, 2, 3}, {4, 4, 5, 5}, {6, 6, 6, 6},
	                                {7, 7, 7, 7}, {7, 7, 7, 3}, {1, 2, 2, 3}};
	int row = lon <= -20 ? 0 : lon <= 58 ? 1 : lon <= 102 ? 2 : lon <= 139 ? 3 : lon <= 154 ? 4 : 5;
	return table[row][col];
}

} // namespace

// ---------------------------------------------------------------- run

void set_master_paths()
{
	str_all_fold = src_fold + ALL_str + "/";
	str_apl_fold = src_fold + APL_str + "/";
	str_win_fold = src_fold + WIN_str + "/";
	str_LIN_fold = src_fold + LIN_str + "/";
	str_ins_fold = str_all_fold + "Instructions/";
	str_wpn_fold = str_all_fold + "Weapons/";
	str_afl_fold = str_all_fold + "Airfoils/";
	str_acf_fold = str_all_fold + "Aircraft/";
	str_pfc_fold = str_all_fold + "install_pfc Aircraft/";
	str_res_fold = str_all_fold + "Resources/";
	str_out_fold = str_all_fold + "Output/";
	str_cus_fold = str_all_fold + "Custom Scenery/";
	str_plug = str_all_fold + "Resources/plugins/";
	str_redt = str_all_fold + "Resources/default scenery/900 red terrain/";
	str_orbt = str_all_fold + "Resources/bitmaps/Earth Orbit Textures/";
	str_erth1 = str_all_fold + "Custom Scenery/-global overlays-";
	str_erth2 = str_all_fold + "Custom Scenery/-global terrain-";
	str_mars = str_all_fold + "Custom Scenery/DSF 900 Mars World-Wide";
	str_moon = str_all_fold + "Custom Scenery/DSF 900 Moon World-Wide";
	str_men_file = str_all_fold + "Resources/menus/English/Zenthra.txt";
	str_tex_file = str_all_fold + "Resources/text/English/Zenthra.txt";
	str_com_file = str_all_fold + "Resources-QRT/ac_threat.dat";
}

void build_install()
{
	std::vector<int> regions;
	if (install_type == 0 || install_type == 1)
		regions = {0};
	else if (install_type == 2)
		regions = {1, 2, 3, 4, 5, 6, 7};
	else if (install_type == 3)
		regions = {8, 9};
	else if (install_type == 4)
		regions = {10};
	for (int r : regions) {
		reg = r;
		sim_name = build_name[r];
		sub_install();
	}
	__VIDARU_alert(0, "OK compression is done. Checklist if doing net:",
	               "Carry the version text and release number from the shared header into the "
	               "server list file of the internet folder, and put that file on the web host.",
	               "Upload the -NET uploads- folder stuff.",
	               "Extract directory.txt.zip to the next previous directory file for use next time.",
	               t_alert, k_src, __LINE__);
}

void sub_install()
{
	dst_folder = dst_fold_base;
	std::string target = dst_folder + sim_name + "/";
	std::string listing = target + "directory.txt";
	std::string archive = target + "directory.txt.zip";

	prev_dir = "---";
	num_files_rec = num_files_use = num_files_com = 0;
	comp_paths.clear();
	comp_files.clear();
	sim_info.clear();
	sim_info_index.clear();

	if (install_type == 0) {
		if (read_old_listing(target) != 3) { // 2 another format, 0 empty
			fatal("I could not read the old directory!",
			      "It is damaged: it does not start as a directory file does (I, 900 version, "
			      "INSTALLER).",
			      old_dir_path, "So fix this.", __LINE__);
			return;
		}
	} else {
		old_dir_path.clear();
	}
	index_old_listing();

	// The master is walked and checked before anything is written: a master
	// refused leaves no release folder and no listing behind.
	master_root root; // until the last file is packed
	{
		master_read_ahead reading(src_fold);
		pref_level(src_fold);
	}
	check_master_presence();
	check_installs();
	stop_if_quit_signalled(__LINE__);

	if (int err = make_release_folder(target)) {
		fatal("Could not make the target_folder!", target,
		      "THIS MAY SIMPLY BE BECAUSE THE FOLDER ALREADY EXISTS THOUGH!", std::string("Error: ") + strerror(err),
		      __LINE__);
		return;
	}
	g_packing_stopped = false;
	int listing_fd = zfs.openat(g_made.fd, last_component(listing).c_str(),
	                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
	g_made.listing_fd = listing_fd;
	if (!ouf_adopt(listing_fd, xmap_kind_text, 900, "no-copyright-string")) {
		fatal("I could not write the directory file!", "", "", listing, __LINE__);
		return;
	}
	ouf << "INSTALLER\n\n";

	make_release_folders();
	struct asked_between_pieces {
		bool (*was)() = g_stop_file_work.exchange(packing_stopped);
		~asked_between_pieces() { g_stop_file_work = was; }
	} stop_hook;
	compress_taken_files();
	stop_if_quit_signalled(__LINE__);
	write_gone_histories();
	finish_listing(listing, archive);
	forget_release(); // served from now on: kept whatever comes
}

// ---------------------------------------------------------------- one file

void comp_file(std::string path)
{
	packed_file packed;
	zip_folders folders;
	hold_folders(folders);
	pack_file(path, packed, &folders);
	list_file(path, packed);
}

namespace {

// A file's archive, made new at its own name: the release folder is this
// run's own, seen by nobody until its listing's archive is in place, and
// removed whole when the run fails or stops, so no temporary name and
// rename are needed (nor a half archive left: a failed one goes at once).
// What is packed is what is found now, judged as the walk judges: a link
// that leads outside is refused (out says so), whatever stood there before.
int zip_file_in_place(const std::string& src, const std::string& dst, zip_packed& packed, zip_folders* folders,
                      packed_file& out)
{
	zip_link_judge judge = [&](const std::string& target) {
		if (!link_leads_outside(src, target))
			return true;
		out.link_refused = true;
		out.link_target = target;
		return false;
	};
	return file_to_new_zip(src, dst, &packed, folders, &judge);
}

// Zips, measures and signs one taken file; safe on any thread (it reads
// only the settings and touches only this file and its archive). folders,
// when given, are the calling thread's own.
void pack_file(const std::string& path, packed_file& out, zip_folders* folders)
{
	if (packing_stopped())
		return; // the run is ending and its folder going
	// The file's folder, entered as the walk entered it: the marking and the
	// packing alike find the file there, never through a link.
	const std::string folder = path.substr(0, path.rfind('/') + 1);
	int dir = folders ? folders->source(folder) : -1;
	if (dir < 0 && folders && folders->bound(folder)) {
		out.folder = folders->failed();
		return;
	}
	if (has(path, str_win_fold) && has(path, ".exe")) {
		// A link is not marked: it is packed as the link it is, once judged,
		// and what it leads to is marked as a file of its own.
		unsigned kind = 0;
		int r = dir >= 0 ? make_file_large_address_aware_at(dir, last_component(path), &kind)
		                 : make_file_large_address_aware_at(AT_FDCWD, path, &kind);
		if (r == EINVAL && kind && !S_ISREG(kind)) {
			out.not_a_file = kind;
			return;
		}
		if (r != 0 && r != ELOOP) {
			out.exe_result = r;
			return;
		}
	}
	out.archive = archive_of(path);
	zip_packed packed; // the file is read once, for the archive and the signature alike
	if ((out.zip_result = zip_file_in_place(path, out.archive, packed, folders, out)) != 0)
		return;
	out.zip_size = kb_of(packed.archive_bytes);
	// A link counts what its archive holds: its text, read without following
	// it (what it leads to may be anything by now, anywhere).
	out.ext_size = kb_of(packed.file_bytes);
	out.sig = packed.sig;
	out.link = packed.link;
	out.time = packed.time;
	out.signed_ok = out.sig.size() == 32;
}

// The listing lines of one packed file, or the alert of its failed step.
void list_file(const std::string& path, const packed_file& packed)
{
	std::string rel = path.substr(src_fold.size());
	std::string name = last_component(rel);
	std::string folder = rel.substr(0, rel.size() - name.size());

	if (!packed.folder.folder.empty()) {
		refuse_changed_folder(packed.folder.folder, packed.folder.err, packed.folder.mode, __LINE__);
		return;
	}
	if (packed.not_a_file) {
		refuse_not_a_file(path, packed.not_a_file, __LINE__);
		return;
	}
	if (packed.exe_result != 0) {
		char buf[64];
		snprintf(buf, sizeof buf, "error# %f", (double)packed.exe_result);
		fatal("Oops! We could not make a windows exe file large-address-aware!", buf, path, "",
		      __LINE__);
		return;
	}
	if (packed.link_refused) {
		refuse_link(path, packed.link_target, __LINE__);
		return;
	}
	// What the packing could not open is judged as the walk judges it.
	if (packed.zip_result == kErrFileOpen && refuse_unpackable(path, __LINE__))
		return;
	if (packed.zip_result == kErrPackedFileChanged) {
		fatal("I could not read a file of the master!",
		      "It changed while it was packed: build again once nothing writes to it.", path, "", __LINE__);
		return;
	}
	if (packed.zip_result != 0) {
		fatal("I could not zip a file!", error_str(packed.zip_result), path, packed.archive, __LINE__);
		return;
	}
	// A file that cannot be signed stops the build: a stale or empty
	// signature would make every installer fetch or keep the wrong copy.
	if (!packed.signed_ok) {
		fatal("Could not MD5 file!", path, "", "", __LINE__);
		return;
	}
	const std::string& sig = packed.sig;

	write_dir_line(folder);
	int platform = file_platform(path);
	if (platform < 0)
		return;

	std::string key = rel;
	chop_platform(key, platform);
	auto known = sim_info_index.find(key);
	if (known != sim_info_index.end()) {
		file_history_struct& h = sim_info[(size_t)known->second];
		for (const file_version_struct& v : h.versions) {
			if ((v.sig_want == sig && (v.is_link != 0) == packed.link) || v.sig_want == k_gone)
				continue;
			write_version(v.file_install_type, v.platform, v.version_number, (int)v.zip_size,
			              (int)v.ext_size, v.sig_want, name, v.is_link);
			if (name.empty()) {
				fatal("0-size filename!", "Now how am I supposed to deal with this?",
				      "This is in the OLD file list.", name, __LINE__);
				return;
			}
		}
		h.versions.front().do_install = 0;
	}
	write_version(install_type, platform, release_number, packed.zip_size, packed.ext_size, sig, name, packed.link);
	if (name.empty()) {
		fatal("0-size filename!", "Now how am I supposed to deal with this?",
		      "This is in the NEW file loop", name, __LINE__);
		return;
	}
	g_made.newest = std::max(g_made.newest, packed.time);
	num_files_com += 1;
	if (num_files_com % 20 == 0)
		build_progress("reg: " + num(reg) + ": total files to compress: " + num(num_files_use) +
		                   ". now doing: " + num(num_files_com) + ".",
		               packed.archive);
}

// Waits for the packing of file i; meanwhile the window's quit key is
// looked at every tenth of a second, so that 'q' stops a large file too.
void wait_packed(ordered_pool& pool, size_t i)
{
	static std::chrono::steady_clock::time_point next_look;
	for (bool done = false; !done;) {
		done = pool.wait_for(i, 100);
		auto now = std::chrono::steady_clock::now();
		if (now >= next_look) {
			next_look = now + std::chrono::milliseconds(100);
			poll_quit_key(__LINE__);
		}
	}
}

// Files the listing waits for at a time: small files are packed faster
// than a thread wakes, so waking this thread for each would cost more than
// the packing.
const size_t k_listing_run = 64;

// Waits for file i; when it is not packed yet, for a run of files from it
// that the same thread packs (the run holding i ends at run_end), so that
// the packing threads seldom wake this thread: a file further on, done
// already by another thread, would leave this one waking for every file.
void wait_for_run(ordered_pool& pool, size_t i, size_t run_end)
{
	if (!pool.wait_for(i, 0))
		wait_packed(pool, std::min(i + k_listing_run, run_end) - 1);
	wait_packed(pool, i);
}

// The runs of files a packing thread takes whole, as the index of each
// one's first file (and the end): files of one folder, so that two threads
// seldom make archives in one folder at once (its lock makes them wait on
// each other), few enough that every thread has work until near the end.
std::vector<size_t> packing_runs(const std::vector<std::string>& files)
{
	const size_t most = std::clamp<size_t>(files.size() / (ordered_pool::threads_for(files.size()) * 8 + 1), 1, 256);
	auto folder_of = [&](size_t i) { return std::string_view(files[i]).substr(0, files[i].rfind('/')); };
	std::vector<size_t> starts;
	for (size_t i = 0; i < files.size(); ++i)
		if (starts.empty() || i - starts.back() >= most || folder_of(i) != folder_of(i - 1))
			starts.push_back(i);
	starts.push_back(files.size());
	return starts;
}

// Every taken file, zipped and signed on one thread per core; the listing
// is written in walk order on this thread, so it is the same as one
// thread's.
void compress_taken_files()
{
	std::vector<packed_file> packed(comp_files.size());
	const std::vector<size_t> runs = packing_runs(comp_files);
	// Each thread holds the folders of the file it packs open for the next
	// ones: the files come folder by folder.
	ordered_pool pool(
	    comp_files.size(),
	    [&](const ordered_pool::take_fn& take, const ordered_pool::finish_fn& finish) {
		    zip_folders folders;
		    hold_folders(folders);
		    for (size_t i; take(i); finish(i))
			    pack_file(comp_files[i], packed[i], &folders);
	    },
	    runs);
	struct shown {
		shown(ordered_pool& p, size_t n) { g_made.packing = &p, g_made.jobs = n; }
		~shown() { g_made.packing = nullptr, g_made.jobs = 0; }
	} to_a_stop(pool, comp_files.size());
	for (size_t i = 0, run = 0; i < comp_files.size() && !g_packing_stopped; ++i) {
		while (runs[run + 1] <= i)
			++run;
		wait_for_run(pool, i, runs[run + 1]);
		stop_if_quit_signalled(__LINE__); // before the stopped file is taken for a failed one
		list_file(comp_files[i], packed[i]);
	}
}

} // namespace

void chop_platform(std::string& path, int platform)
{
	size_t p = path.find('/');
	if (p == std::string::npos) {
		fatal("Could not find the dir char!", path, "", "", __LINE__);
		return;
	}
	static const char* const tags[] = {"ALL_os", "APL_os", "IBM_os", "LIN_os"};
	path = (platform >= 0 && platform <= 3 ? tags[platform] : "") + path.substr(p);
}

// ---------------------------------------------------------------- master walk

void pref_level(const std::string& dir)
{
	stop_if_quit_signalled(__LINE__);
	str_join_checked(app_path, dir); // a path the file layer cannot carry stops the walk here, in its order
	master_root root;                // the walk alone, as the tests run it
	master_folder f = take_master_folder(dir);
	if (!f.changed.empty()) {
		refuse_changed_folder(f.changed, f.err, f.now, __LINE__);
		return;
	}
	// A folder read only in part would drop its files from the release, and
	// the carried-over histories would then tell every installer to delete
	// them. A folder that is not there is left to the presence check.
	if (f.err && f.err != ENOENT) {
		fatal("I could not read a folder of the master!", error_str(f.err), dir, "", __LINE__);
		return;
	}
	if (!walked_as_read(dir, f))
		return;
	for (size_t i = 0; i < f.names.size(); ++i) {
		const std::string& name = f.names[i];
		// The lister types entries by extension: a folder named like a data
		// file is still a folder (a link to one is listed as a file).
		bool folder = S_ISDIR(f.modes[i]);
		std::string full = folder ? dir + name + "/" : dir + name;
		if (!check_name(name, full))
			return;
		if (folder)
			walk_folder(dir, name, full);
		else
			walk_file(dir, full, f.modes[i], f.readable[i]);
	}
}

void check_master_presence()
{
	struct {
		int* flag;
		const char* text;
		std::string* path;
		bool wanted;
	} checks[] = {
	    {&found_all_fold, "!found_all_fold", &str_all_fold, true},
	    {&found_apl_fold, "!found_apl_fold", &str_apl_fold, true},
	    {&found_win_fold, "!found_win_fold", &str_win_fold, true},
	    {&found_LIN_fold, "!found_X86_fold", &str_LIN_fold, true},
	    {&found_ins_fold, "!found_ins_fold", &str_ins_fold, true},
	    {&found_wpn_fold, "!found_wpn_fold", &str_wpn_fold, true},
	    {&found_afl_fold, "!found_afl_fold", &str_afl_fold, true},
	    {&found_acf_fold, "!found_acf_fold", &str_acf_fold, true},
	    {&found_res_fold, "!found_res_fold", &str_res_fold, true},
	    {&found_out_fold, "!found_out_fold", &str_out_fold, true},
	    {&found_cus_fold, "!found_cus_fold", &str_cus_fold, true},
	    {&found_plug, "!found_plug\t ", &str_plug, true},
	    {&found_redt, "!found_redt\t ", &str_redt, is_dvd != 0},
	    {&found_orbt, "!found_orbt\t ", &str_orbt, is_dvd != 0},
	    {&found_men_file, "!found_men_file", &str_men_file, true},
	    {&found_tex_file, "!found_tex_file", &str_tex_file, true},
	};
	for (const auto& c : checks)
		if (c.wanted && !*c.flag) {
			fatal("YOU IDIOT!", c.text, *c.path, "", __LINE__);
			return;
		}
	if (found_com_file)
		fatal("YOU IDIOT!", " found_com_file", str_com_file, "", __LINE__);
}

// ---------------------------------------------------------------- installs

namespace {

// The installs a release serves, each with the platform folder it takes
// besides the shared tree (the installer's own choice of files by code).
const struct {
	const char* name;
	int code;
} k_installs[] = {{APL_str, 1}, {WIN_str, 2}, {LIN_str, 3}};

// Code 6: the shared tree's Linux files.
bool install_takes(int install_code, int code)
{
	return code == 0 || code == install_code || (code == 6 && install_code == 3);
}

// A taken file as every install sees it: its path there (the master path
// without the master and platform folders), lower-cased as the installer's
// letter-case correction matches names.
struct installed_file {
	std::string key;
	size_t at = 0; // where that path begins in the master path
	int code = 0;
};

// What stands at one lower-cased path of an install: a file, or a folder
// on a file's path, and the file that put it there.
struct installed_entry {
	uint32_t file;
	bool folder;
};

// One install's paths, and the folder (as written) of the last file put
// there: the walk gives a folder's files one after another.
struct install_paths {
	std::unordered_map<std::string_view, installed_entry> map;
	std::string_view last_folder;
};

std::string lower_ascii(std::string_view s)
{
	std::string out(s);
	for (char& c : out)
		if (c >= 'A' && c <= 'Z')
			c = (char)(c - 'A' + 'a');
	return out;
}

// The master path of what file i puts at the first len characters of its
// installed path: the file, or a folder (with its '/').
std::string master_path_of(const installed_file& f, uint32_t i, size_t len, bool folder)
{
	return comp_files[i].substr(0, f.at + len) + (folder ? "/" : "");
}

// A file, a file and a folder, or two folders that one install would hold
// at one path: the alert names both, first met first, and the install.
enum clash_kind { two_files, file_and_folder, two_folders };

void refuse_clash(clash_kind kind, int install, const std::vector<installed_file>& files,
                  installed_entry first, uint32_t second, size_t len, bool second_folder)
{
	const installed_file& a = files[first.file];
	const installed_file& b = files[second];
	// Two shared files meet in every install; otherwise only in this one.
	std::string where = a.code == 0 && b.code == 0 ? "every install (Macintosh, Windows and Linux)"
	                                               : std::string("the ") + k_installs[install].name + " install";
	const char* what = kind == two_files         ? "two files land at one path in "
	                   : kind == file_and_folder ? "a file lands at a folder's path in "
	                                             : "two folders are one folder in ";
	fatal("YOU IDIOT!", what + where + ": letter case makes no difference there!",
	      master_path_of(a, first.file, len, first.folder), master_path_of(b, second, len, second_folder),
	      __LINE__);
}

// Puts file i and the folders on its path into one install; false after
// the alert of a clash.
bool place_in_install(install_paths& in, int install, const std::vector<installed_file>& files, uint32_t i)
{
	std::string_view key = files[i].key;
	std::string_view written = std::string_view(comp_files[i]).substr(files[i].at);
	size_t cut = written.rfind('/');
	std::string_view folder = written.substr(0, cut == std::string_view::npos ? 0 : cut);
	// Deepest first: a folder already there as written came with all above it.
	for (size_t k = cut; folder != in.last_folder && k != std::string_view::npos && k > 0;
	     k = key.rfind('/', k - 1)) {
		auto placed = in.map.try_emplace(key.substr(0, k), installed_entry{i, true});
		if (placed.second)
			continue;
		installed_entry there = placed.first->second;
		if (!there.folder) {
			refuse_clash(file_and_folder, install, files, there, i, k, true);
			return false;
		}
		if (std::string_view(comp_files[there.file]).substr(files[there.file].at, k) != written.substr(0, k)) {
			refuse_clash(two_folders, install, files, there, i, k, true);
			return false;
		}
		break;
	}
	in.last_folder = folder;
	auto placed = in.map.try_emplace(key, installed_entry{i, false});
	if (!placed.second) {
		installed_entry there = placed.first->second;
		refuse_clash(there.folder ? file_and_folder : two_files, install, files, there, i, key.size(), false);
		return false;
	}
	return true;
}

} // namespace

void check_installs()
{
	std::vector<installed_file> files(comp_files.size());
	for (size_t i = 0; i < comp_files.size(); ++i) {
		const std::string& path = comp_files[i];
		if ((files[i].code = file_platform(path)) < 0)
			return;
		files[i].at = path.find('/', src_fold.size()) + 1;
		files[i].key = lower_ascii(std::string_view(path).substr(files[i].at));
	}
	install_paths installs[std::size(k_installs)];
	for (install_paths& in : installs)
		in.map.reserve(files.size());
	for (uint32_t i = 0; i < (uint32_t)files.size(); ++i)
		for (size_t in = 0; in < std::size(k_installs); ++in)
			if (install_takes(k_installs[in].code, files[i].code) && !place_in_install(installs[in], (int)in, files, i))
				return;
}

// ---------------------------------------------------------------- file rules

namespace {

// What an entry of the master that is neither a file nor a link is.
const char* kind_of(mode_t mode)
{
	if (S_ISDIR(mode))
		return "a folder"; // found by the packing where the walk saw a file
	if (S_ISFIFO(mode))
		return "a named pipe (FIFO)";
	if (S_ISSOCK(mode))
		return "a socket";
	if (S_ISCHR(mode) || S_ISBLK(mode))
		return "a device node";
	return "of an unknown kind";
}

// The alert of a master file that cannot be packed, found by the walk or
// by the packing: false, and no alert, for one gone since it was listed.
bool refuse_unpackable(const std::string& path, int line)
{
	struct stat st;
	if (zfs.lstat(path.c_str(), &st) != 0)
		return false;
	if (S_ISREG(st.st_mode))
		fatal("I could not read a file of the master!", "", path, "", line);
	else
		refuse_not_a_file(path, st.st_mode, line);
	return true;
}

// The name and edition rules of is_good_file.
bool taken_by_rules(const std::string& path)
{
	for (const char* part : {"Thumbs.db", "work.", "._", ".DS_Store", ".sandboxinfo", ".xSYM",
	                         "serverlist.txt", "Zenthra Pilot.txt", ".dsf.txt"})
		if (has(path, part))
			return false;
	for (const char* tail : {".ovw", ".ac", ".prf", ".fms", ".sit", ".mov", ".bak"})
		if (ends_with(path, tail))
			return false;
	if (has(path, str_pfc_fold))
		return false;

	bool earth = has(path, str_erth1) || has(path, str_erth2);
	bool scenery = earth || has(path, str_mars) || has(path, str_moon);
	switch (install_type) {
	case 0: return !scenery && !has(path, str_orbt) && !has(path, str_redt);
	case 1: return !scenery;
	case 2: return earth && want_reg(reg, path);
	case 3: return has(path, str_mars) && want_reg(reg, path);
	case 4: return has(path, str_moon) && want_reg(reg, path);
	default:
		fatal("I can not tell what type of install this is!", "", "", "", __LINE__);
		return false;
	}
}

// A master file that is no link can be packed: a regular file (mode, as
// the walk saw it) that this user may read. A file of the master left out
// would be listed as gone, and every installer would delete its copy: the
// build stops for a file it cannot read and for a pipe, device or socket,
// which no archive can carry. Only what has gone since the walk listed it
// is passed over.
bool packable(const std::string& path, unsigned mode, int readable)
{
	// Asked without opening the file: an open and a close for each file
	// were most of the walk's time. The packing opens it, and judges it so
	// again should it not open after all.
	if (S_ISREG(mode) && (readable >= 0 ? readable == 1 : zfs.access(path.c_str(), R_OK) == 0))
		return true;
	refuse_unpackable(path, __LINE__);
	return false;
}

// is_good_file's rules and readable test, for a file whose mode the walk
// knows (0 when it could not look). A file the rules leave out need not be
// read: it is not taken either way.
bool taken_from_master(const std::string& path, unsigned mode, int readable)
{
	return taken_by_rules(path) && (S_ISLNK(mode) || packable(path, mode, readable));
}

} // namespace

bool is_good_file(std::string path, int a, int b)
{
	struct stat st;
	if (a == 0 && b != 0)
		return taken_from_master(path, zfs.lstat(path.c_str(), &st) == 0 ? (unsigned)st.st_mode : 0);
	return taken_by_rules(path);
}

bool want_reg(int region, std::string path)
{
	if (!path.empty() && path.back() == '/')
		path.pop_back();
	std::string tile = last_component(path);
	// The tile rule belongs to the shared header's functions, whose alerts
	// name that header.
	auto out_of_range = [&](const char* what, int line) {
		leave_nothing();
		__VIDARU_alert(0, what, path, tile, "", t_exit, "DOvuvod/GenH/hl_types", line);
		return false;
	};
	int lat = str_to_int(tile.substr(0, 3));
	if (lat < -90 || lat > 90)
		return out_of_range("Out of range lat!", __LINE__);
	int lon = str_to_int(tile.size() > 3 ? tile.substr(3, 4) : std::string());
	if (lon < -180 || lon > 180)
		return out_of_range("Out of range lon!", __LINE__);
	return region != 0 && region_of(lat, lon) == region;
}

// ---------------------------------------------------------------- progress

namespace {

// White, 30 pixels high along the bottom, with two lines of text.
void draw_strip()
{
	OGL_fillrect(0, 1.0f, 0, 0, 1024, 30);
	OGL_string(12, 10, 17, g_strip.line1, 9999, charset_UI_diff_space, 0);
	OGL_string(12, 10, 7, g_strip.line2, 9999, charset_UI_diff_space, 0);
	OGL_sbuff();
}

} // namespace

void build_progress(const std::string& line1, const std::string& line2)
{
	stop_if_quit_signalled(__LINE__);
	if (!ogl_inited)
		return; // a run without a window shows nothing and has no quit key
	g_strip = {line1, line2, true};
	draw_strip();
	poll_quit_key(__LINE__);
}
