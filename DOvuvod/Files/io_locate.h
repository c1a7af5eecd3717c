// The scenery library: the ordered list of scenery packages, their
// "library.txt" files (exports of virtual paths, regions of the globe), the
// look-ups that turn a virtual path or a resource name into a real file, and
// the scenery error reports. Framework code: the installer never calls it.
//
// Not thread-safe: the look-ups only read the library, and must not run
// while DSF_ScanSceneryFolder rebuilds it.
#pragma once

#include <map>
#include <string>
#include <vector>

// Bits of lib_entry::flags.
const unsigned int lib_ratio_mask = 0x00FFFFFF;           // the ratio weight
const unsigned int lib_flag_stop_here = 0x01000000;       // a pick or list ends after it
const unsigned int lib_flag_stop_at_package = 0x02000000; // ... when the next entry is another package's
const unsigned int lib_flag_backup = 0x04000000;          // kept behind all other entries

// A named set of one-degree cells: map[lon + 180][lat + 90].
struct lib_region {
	std::string name;
	bool map[360][180];
};

// One export of one virtual path by one package.
struct lib_entry {
	lib_entry* next_entry; // the next entry of the same virtual path
	lib_region* region;    // null: everywhere
	int package;           // index into scenery_packages
	unsigned int flags;
	std::string path;      // relative to the package folder, '/' separators
};

// Package folders in priority order, each ending in '/', with their flags.
extern std::vector<std::string> scenery_packages;
extern std::vector<int> package_problems;  // 1 once an error of the package was shown
extern std::vector<int> package_is_custom; // 1 for "Custom Scenery/" packages
extern std::map<std::string, lib_entry*> dsf_library; // virtual path -> first entry
extern std::map<std::string, lib_region*> dsf_regions; // regions of the file being read

extern std::string cus_path;    // "Custom Scenery/"
extern std::string def_path;    // "Resources/default scenery/"
extern std::string obj_path;    // "Resources/objects/"
extern std::string def_ovr_str; // "-global overlays-"
extern std::string def_ter_str; // "-global terrain-"

// Rebuilds the package list and the library from the folders on disk; the
// records of the previous scan are freed.
void DSF_ScanSceneryFolder();

// Adds e to the entry list of vpath; the library takes ownership of e.
void DSF_RegisterEntry(const std::string& vpath, lib_entry* e);

// Weighted pick among the entries of io_path that apply at (lon, lat); on
// success io_path becomes the entry's full path. seed picks from randrat.
bool DSF_LookupLibraryResource(int lon, int lat, std::string& io_path, int seed);
// The same over every entry of the list: no region test, no stop rule.
bool DSF_LookupLibraryResourceAnywhere(std::string& io_path, int seed);
// Every entry the walk takes, its full path repeated weight times.
bool DSF_LookupLibraryResourceMultiple(int lon, int lat, const std::string& vpath,
                                       std::vector<std::string>& out);
bool DSF_LookupLibraryResourceAnywhereMultiple(const std::string& vpath,
                                               std::vector<std::string>& out);

// Resource kinds: 0 plain, 1 texture (".dds", ".png", ".bmp" tried), 2
// terrain, 3 to 7 objects; any other kind searches only the first folder.
// out receives the first candidate that exists, or stays empty; with log the
// candidates are written to Log.txt when none exists.
void DSF_LocateResourceNoLib(int kind, const std::string& name, const std::string& base,
                             bool log, std::string& out);
void DSF_LocateResourceSecondary(int kind, int sub, const std::string& parent,
                                 const std::string& name, bool log, std::string& out);
// The package folder a path lies in ("Custom Scenery/X/"), or "".
std::string extract_package(const std::string& path);

void DSF_LocateResourcePrimary(int lon, int lat, int kind, const std::string& name,
                               const std::string& base, bool log, std::string& out, int seed);
void DSF_LocateResourcePrimaryMultiple(int lon, int lat, int kind, const std::string& name,
                                       const std::string& base, bool log,
                                       std::vector<std::string>& out);
void DSF_LocateResourceSecondaryMultipleWithLibrary(int lon, int lat, int kind, int sub,
                                                    const std::string& parent,
                                                    const std::string& name, bool log,
                                                    std::vector<std::string>& out);

// Scenery error reports: logged every time; the non-fatal one alerts once per
// package, the fatal one always and ends the program.
void __DSF_NonFatalError(const char* source_file, int source_line, const char* scenery_file,
                         const char* format, ...) __attribute__((format(printf, 4, 5)));
void __DSF_FatalError(const char* source_file, int source_line, const char* scenery_file,
                      const char* format, ...) __attribute__((format(printf, 4, 5)));
