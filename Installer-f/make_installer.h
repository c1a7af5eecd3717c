// The release builder: from a master folder tree it writes one zip archive per
// installable file and the release listing "directory.txt" (zipped), carrying
// each file's history over from the previous release's listing.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "GenH/hl_string.h"

// Settings: the master (ends in '/'), the previous listing (unzipped), and
// the output base folder (ends in '/').
extern std::string src_fold;
extern std::string old_dir_path;
extern std::string dst_fold_base;

// The run in progress.
extern int reg;                // region index into build_name
extern std::string sim_name;   // build_name entry of reg: the release folder's name
extern std::string dst_folder; // output folder of this run
extern std::string prev_dir;   // folder of the last DIR line written
extern int num_files_rec, num_files_use, num_files_com;
extern std::vector<std::string> comp_files; // taken master files, walk order
extern std::set<std::string> comp_paths;    // output folders to make, no final '/'

extern std::map<std::string, int, no_case_compare_string> sim_info_index;

// The master's platform folders.
extern const char* const ALL_str;
extern const char* const APL_str;
extern const char* const WIN_str;
extern const char* const LIN_str;

// Watched paths below the master, built from src_fold by set_master_paths.
extern std::string str_all_fold, str_apl_fold, str_win_fold, str_LIN_fold, str_ins_fold,
    str_wpn_fold, str_afl_fold, str_acf_fold, str_pfc_fold, str_res_fold, str_out_fold,
    str_cus_fold, str_plug, str_redt, str_orbt, str_erth1, str_erth2, str_mars, str_moon,
    str_men_file, str_tex_file, str_com_file;
// Presence flags: set when the walk meets their path, never cleared.
extern int found_all_fold, found_apl_fold, found_win_fold, found_LIN_fold, found_ins_fold,
    found_wpn_fold, found_afl_fold, found_acf_fold, found_res_fold, found_out_fold,
    found_cus_fold, found_plug, found_redt, found_orbt, found_men_file, found_tex_file,
    found_com_file;

// Builds the watched paths from src_fold.
void set_master_paths();

// Builds every region of this edition, then shows the maker's checklist.
void build_install();
// Builds one release for reg and sim_name into dst_fold_base + sim_name + "/".
void sub_install();
// Zips, measures, signs and lists one master file (a full master path).
void comp_file(std::string path);
// A listing path (platform folder first) becomes its index key, in place.
void chop_platform(std::string& path, int platform);

// Walks the master folder dir (ending in '/'), filling comp_files and comp_paths.
void pref_level(const std::string& dir);
// Whether a release of this edition and region takes the file. The readable
// test is made only for a 0 and b not 0.
bool is_good_file(std::string path, int a, int b);
// Whether the scenery tile named by the path's last component lies in region.
bool want_reg(int region, std::string path);
// Required folders and files present, the customer file absent.
void check_master_presence();
// Every install the release serves (Macintosh, Windows, Linux) can hold the
// taken files: no two at one path, no file at a folder's path, no two folders
// equal but for letter case, which the installer ignores. Fatal otherwise.
void check_installs();
// The two-line progress strip and the quit key (skipped without a window).
void build_progress(const std::string& line1, const std::string& line2);
