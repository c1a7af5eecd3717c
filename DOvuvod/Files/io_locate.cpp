// The scenery library.
//
//   globals, record store ..... scenery_packages and the rest; freeing a scan
//   package list .............. DSF_ScanSceneryFolder
//   library file .............. read_library and its command readers
//   entry lists, look-ups ..... DSF_RegisterEntry, the walk, DSF_LookupLibrary*
//   folder searches ........... DSF_LocateResource*, extract_package
//   error reports ............. __DSF_NonFatalError, __DSF_FatalError
#include "Files/io_locate.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "Files/io_utils.h"
#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "GenH/hl_string.h"
#include "OOPS_cpp/xmap.h"
#include "TEX/TEX_utils.h"
#include "platform/pool_alloc.h"

static const char* const k_src = "DOvuvod/Files/io_locate";

std::vector<std::string> scenery_packages;
std::vector<int> package_problems;
std::vector<int> package_is_custom;
std::map<std::string, lib_entry*> dsf_library;
std::map<std::string, lib_region*> dsf_regions;

std::string cus_path = "Custom Scenery/";
std::string def_path = "Resources/default scenery/";
std::string obj_path = "Resources/objects/";
std::string def_ovr_str = "-global overlays-";
std::string def_ter_str = "-global terrain-";

// Every region a scan made: entries keep pointing at regions whose names have
// left dsf_regions, so the regions live until the next scan.
static std::vector<std::unique_ptr<lib_region>> s_regions;

static void free_library()
{
	for (auto& vp : dsf_library) {
		lib_entry* e = vp.second;
		while (e) {
			lib_entry* next = e->next_entry;
			delete e;
			e = next;
		}
	}
	dsf_library.clear();
	dsf_regions.clear();
	s_regions.clear();
}

// ---- package list ------------------------------------------------------------

static void read_library(int pkg);

// Appends the sub-folders of folder; the two special custom folders are only
// noted (they go behind all other custom packages).
static void list_packages(const std::string& folder, int custom, bool* saw_ovr, bool* saw_ter)
{
	std::vector<std::string> names;
	std::vector<int> kinds;
	opensave_getitems(folder, 1, names, kinds);
	for (const std::string& name : names) {
		if (custom && name == def_ovr_str) *saw_ovr = true;
		else if (custom && name == def_ter_str) *saw_ter = true;
		else scenery_packages.push_back(folder + name + "/");
		package_problems.push_back(0);
		package_is_custom.push_back(custom);
	}
}

void DSF_ScanSceneryFolder()
{
	free_library();
	scenery_packages.clear();
	package_problems.clear();
	package_is_custom.clear();

	bool saw_ovr = false, saw_ter = false;
	list_packages(cus_path, 1, &saw_ovr, &saw_ter);
	if (saw_ovr) scenery_packages.push_back(cus_path + def_ovr_str + "/");
	if (saw_ter) scenery_packages.push_back(cus_path + def_ter_str + "/");
	list_packages(def_path, 0, nullptr, nullptr);

	xer << "I found the following scenery packages (prioritized in this order):\n";
	for (size_t i = 0; i < scenery_packages.size(); ++i) {
		char idx[16];
		snprintf(idx, sizeof idx, "%3d", (int)i);
		xer << idx << " " << str_escaped(scenery_packages[i]) << "\n";
	}
	xer << "\n";
	xer.flush();

	for (size_t i = 0; i < scenery_packages.size(); ++i) read_library((int)i);
}

// ---- library file --------------------------------------------------------------

static inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
static inline bool is_white(char c) { return is_blank(c) || c == 0 || c == '\r' || c == '\n'; }

static void to_slashes(std::string& s)
{
	for (char& c : s)
		if (c == '\\' || c == ':') c = '/';
}

// The keyword at the cursor, written exactly and followed by a space or tab;
// the cursor moves past it.
static bool take_keyword(xmap_class& m, const char* kw)
{
	size_t n = strlen(kw);
	if ((size_t)(m.mem_end - m.mem_cursor) <= n) return false;
	if (memcmp(m.mem_cursor, kw, n) != 0 || !is_blank(m.mem_cursor[n])) return false;
	m.mem_cursor += n;
	return true;
}

// A signed decimal number up to the next blank or line end. Characters are
// not checked to be digits; the value saturates instead of overflowing.
static int scan_int(xmap_class& m)
{
	const long long k_cap = 1LL << 40;
	while (m.mem_cursor < m.mem_end && is_blank(*m.mem_cursor)) ++m.mem_cursor;
	bool neg = false;
	if (m.mem_cursor < m.mem_end && *m.mem_cursor == '-') { neg = true; ++m.mem_cursor; }
	if (m.mem_cursor < m.mem_end && *m.mem_cursor == '+') { neg = false; ++m.mem_cursor; }
	long long v = 0;
	while (m.mem_cursor < m.mem_end && !is_white(*m.mem_cursor)) {
		v = v * 10 + (*m.mem_cursor++ - '0');
		if (v > k_cap) v = k_cap;
		if (v < -k_cap) v = -k_cap;
	}
	if (neg) v = -v;
	if (v > INT32_MAX) return INT32_MAX;
	if (v < INT32_MIN) return INT32_MIN;
	return (int)v;
}

// What one library file's commands share while it is read.
struct lib_reader {
	xmap_class& m;
	int pkg;
	std::string file;      // the library file's path, for the reports
	lib_region* current;   // limits the exports that follow
	lib_region* defining;  // edited by REGION_RECT and REGION_BITMAP
	const char* command;   // where the command being read starts
	const char* counted;   // line ends are counted up to here
	int line;              // the line of `counted`, from 1
};

// The line of the command being read; counting goes on from the last call, so a file of many
// bad lines is still read once.
static int command_line(lib_reader& r)
{
	for (; r.counted < r.command; ++r.counted)
		if (*r.counted == '\n' || (*r.counted == '\r' && r.counted[1] != '\n'))
			++r.line;
	return r.line;
}

// A file of the package stays inside its folder: relative, with no ".." component.
static bool stays_in_package(const std::string& path)
{
	if (!path.empty() && path[0] == '/') return false;
	for (size_t b = 0; b <= path.size();) {
		size_t e = path.find('/', b);
		if (e == std::string::npos) e = path.size();
		if (path.compare(b, e - b, "..") == 0) return false;
		b = e + 1;
	}
	return true;
}

// Reports a file that would lie outside the package; the line is skipped.
static bool refused_path(lib_reader& r, const std::string& path)
{
	if (stays_in_package(path)) return false;
	__DSF_NonFatalError(k_src, __LINE__, r.file.c_str(),
		"Library error: the file %s on line %d lies outside the scenery package.  Ignoring.", path.c_str(),
		command_line(r));
	return true;
}

static void read_export(lib_reader& r, unsigned int flags, bool with_ratio)
{
	int ratio = with_ratio ? scan_int(r.m) : 1;
	std::string vpath, file;
	r.m.TXT_str_scan_space(&vpath);
	r.m.TXT_str_scan_eoln(&file);
	to_slashes(vpath);
	to_slashes(file);
	if (refused_path(r, file)) return;
	if ((unsigned int)ratio > lib_ratio_mask)
		__DSF_NonFatalError(k_src, __LINE__, r.file.c_str(),
			"Library error: you cannot have a ratio of more than 2^24 lib items for %s -> %s.",
			file.c_str(), vpath.c_str());
	lib_entry* e = new lib_entry;
	e->next_entry = nullptr;
	e->region = r.current;
	e->package = r.pkg;
	e->flags = ((unsigned int)ratio & lib_ratio_mask) | flags;
	e->path = file;
	DSF_RegisterEntry(vpath, e);
}

static void read_region(lib_reader& r)
{
	std::string name;
	r.m.TXT_str_scan_space(&name);
	auto it = dsf_regions.find(name);
	if (it != dsf_regions.end())
		r.current = it->second;
	else
		__DSF_NonFatalError(k_src, __LINE__, r.file.c_str(), "REGION %s - region unknown.  Ingoring",
			name.c_str());
}

static void read_region_define(lib_reader& r)
{
	std::string name;
	r.m.TXT_str_scan_space(&name);
	if (dsf_regions.count(name)) {
		__DSF_NonFatalError(k_src, __LINE__, r.file.c_str(),
			"REGION_DEFINE %s - region already defined.  Ignoring.", name.c_str());
		r.defining = nullptr;
		return;
	}
	s_regions.emplace_back(new lib_region());
	lib_region* reg = s_regions.back().get();
	reg->name = name;
	memset(reg->map, 0, sizeof reg->map);
	dsf_regions[name] = reg;
	r.defining = reg;
}

static int clamp_int(long long v)
{
	return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int)v;
}

static void read_region_rect(lib_reader& r)
{
	if (!r.defining) {
		__DSF_NonFatalError(k_src, __LINE__, r.file.c_str(),
			"REGION_RECT command used but no region has been defined.");
		return;
	}
	// Shifted in 64 bits: a saturated number plus 180 must not wrap.
	long long west = scan_int(r.m) + 180LL, south = scan_int(r.m) + 90LL;
	long long east = scan_int(r.m) + 180LL, north = scan_int(r.m) + 90LL;
	if (west < 0 || west > east || east > 359 || south < 0 || south > north || north > 179) {
		__DSF_NonFatalError(k_src, __LINE__, r.file.c_str(),
			"The boundaries to a REGION_RECT command are out of range: %d,%d->%d,%d",
			clamp_int(west), clamp_int(south), clamp_int(east), clamp_int(north));
		return;
	}
	for (long long x = west; x <= east; ++x)
		for (long long y = south; y <= north; ++y) r.defining->map[x][y] = true;
}

static void read_region_bitmap(lib_reader& r)
{
	std::string file;
	r.m.TXT_str_scan_space(&file);
	to_slashes(file);
	if (!r.defining) {
		__DSF_NonFatalError(k_src, __LINE__, r.file.c_str(),
			"REGION_BITMAP used with no region defined.  REGION_BITMAP will be ignored.");
		return;
	}
	if (refused_path(r, file)) return;
	unsigned char* pixels = nullptr;
	TEX_image_desc desc = {};
	// A broken bitmap is this package's fault: logged and skipped, never the end of the program.
	if (!TEX_load_any_ext(scenery_packages[r.pkg] + file, pixels, GL_ALPHA, 0, 0, desc, 1)) {
		__DSF_NonFatalError(k_src, __LINE__, r.file.c_str(),
			"Unable to load bitmap file '%s' for REGION_BITMAP command - will skip.", file.c_str());
		return;
	}
	if (desc.width != 360 || desc.height != 180) {
		__DSF_NonFatalError(k_src, __LINE__, r.file.c_str(),
			"REGION_BITMAP with bitmap %s has a size of %d, %d but need sa size of 360x180.",
			file.c_str(), desc.width, desc.height);
	} else {
		// Row 0 is the southern edge, column 0 longitude -180.
		const int stride = desc.width + desc.pad;
		for (int x = 0; x < 360; ++x)
			for (int y = 0; y < 180; ++y) r.defining->map[x][y] = pixels[(size_t)y * stride + x] != 0;
	}
	nedfree(pixels);
}

static void read_library(int pkg)
{
	const std::string file = scenery_packages[pkg] + "library.txt";
	// The file layer takes only '/' separators; such a folder holds no library it can map.
	if (file.find_first_of("\\:") != std::string::npos) return;
	xmap_class m(file);
	if (!m.mem_begin) return;
	lib_reader r = { m, pkg, file, nullptr, nullptr, m.mem_begin, m.mem_begin, 1 };
	static const int versions[] = { 800, 0 };
	if (!m.check_file(xmap_kind_text, versions, "LIBRARY", nullptr)) {
		__DSF_NonFatalError(k_src, __LINE__, r.file.c_str(),
			"Incorrect version for scenery library file.  Will skip.");
		return;
	}
	dsf_regions.clear();

	while (m.mem_cursor < m.mem_end) {
		while (m.mem_cursor < m.mem_end && is_blank(*m.mem_cursor)) ++m.mem_cursor;
		if (m.mem_cursor >= m.mem_end) break;
		r.command = m.mem_cursor;
		if (take_keyword(m, "EXPORT")) read_export(r, lib_flag_stop_at_package, false);
		else if (take_keyword(m, "EXPORT_EXTEND")) read_export(r, 0, false);
		else if (take_keyword(m, "EXPORT_EXCLUDE")) read_export(r, lib_flag_stop_here, false);
		else if (take_keyword(m, "EXPORT_BACKUP")) read_export(r, lib_flag_backup, false);
		else if (take_keyword(m, "EXPORT_RATIO")) read_export(r, lib_flag_stop_at_package, true);
		// The region commands leave the rest of their line to be read as a line.
		else if (take_keyword(m, "REGION")) read_region(r);
		else if (take_keyword(m, "REGION_DEFINE")) read_region_define(r);
		else if (take_keyword(m, "REGION_RECT")) read_region_rect(r);
		else if (take_keyword(m, "REGION_BITMAP")) read_region_bitmap(r);
		else m.TXT_str_scan_eoln(nullptr);
	}
}

// ---- entry lists and look-ups --------------------------------------------------

void DSF_RegisterEntry(const std::string& vpath, lib_entry* e)
{
	lib_entry*& head = dsf_library[vpath];
	if (!head || (head->flags & lib_flag_backup)) {
		e->next_entry = head;
		head = e;
		return;
	}
	// Behind the run of non-backup entries at the head of the list.
	lib_entry* last = head;
	while (last->next_entry && !(last->next_entry->flags & lib_flag_backup)) last = last->next_entry;
	e->next_entry = last->next_entry;
	last->next_entry = e;
}

static const lib_entry* entry_list(const std::string& vpath)
{
	auto it = dsf_library.find(vpath);
	return it == dsf_library.end() ? nullptr : it->second;
}

// A cell outside the map (longitude 180, latitude 90 and beyond) is in no region.
static bool applies(const lib_entry* e, int lon, int lat)
{
	if (!e->region) return true;
	if (lon < -180 || lon > 179 || lat < -90 || lat > 89) return false;
	return e->region->map[lon + 180][lat + 90];
}

static std::string full_path(const lib_entry* e)
{
	if (e->package < 0 || (size_t)e->package >= scenery_packages.size()) return e->path;
	return scenery_packages[e->package] + e->path;
}

// Calls take for every entry the walk takes, in list order. Without
// anywhere only applicable entries count; with stops the stop flags apply.
template <class F>
static void walk(const lib_entry* e, bool anywhere, bool stops, int lon, int lat, F take)
{
	for (; e; e = e->next_entry) {
		if (!anywhere && !applies(e, lon, lat)) continue;
		take(e);
		if (!stops) continue;
		if (e->flags & lib_flag_stop_here) return;
		if ((e->flags & lib_flag_stop_at_package) &&
		    (!e->next_entry || e->next_entry->package != e->package))
			return;
	}
}

static bool pick(const lib_entry* list, bool anywhere, int lon, int lat, std::string& io_path, int seed)
{
	if (!list) return false;
	uint64_t total = 0; // 2^24 per entry: 64 bits hold any list
	walk(list, anywhere, !anywhere, lon, lat, [&](const lib_entry* e) { total += e->flags & lib_ratio_mask; });
	if (total == 0) return false;

	int idx = seed % 10000;
	if (idx < 0) idx += 10000;
	float p = (float)total * randrat[idx];
	uint64_t want = !(p > 0.0f) ? 0 : p >= (float)total ? total : (uint64_t)p;

	const lib_entry* chosen = nullptr;
	uint64_t sum = 0;
	walk(list, anywhere, !anywhere, lon, lat, [&](const lib_entry* e) {
		if (chosen && sum > want) return;
		sum += e->flags & lib_ratio_mask;
		chosen = e;
	});
	io_path = full_path(chosen);
	return true;
}

bool DSF_LookupLibraryResource(int lon, int lat, std::string& io_path, int seed)
{
	return pick(entry_list(io_path), false, lon, lat, io_path, seed);
}

bool DSF_LookupLibraryResourceAnywhere(std::string& io_path, int seed)
{
	return pick(entry_list(io_path), true, 0, 0, io_path, seed);
}

// Weights of up to 2^24 per entry would let one list look-up make millions of strings: above
// this many in all, the weights are scaled down together (rounded up, so that every entry with a
// weight stays listed), and a list holds at most this many plus one per entry.
static const uint64_t lib_most_listed = 10000;

static bool list_all(const std::string& vpath, bool anywhere, int lon, int lat, std::vector<std::string>& out)
{
	const lib_entry* list = entry_list(vpath);
	uint64_t total = 0;
	walk(list, anywhere, true, lon, lat, [&](const lib_entry* e) { total += e->flags & lib_ratio_mask; });
	std::vector<std::string> got; // vpath may be one of out's strings
	walk(list, anywhere, true, lon, lat, [&](const lib_entry* e) {
		uint64_t n = e->flags & lib_ratio_mask;
		if (total > lib_most_listed) n = (n * lib_most_listed + total - 1) / total;
		std::string p = full_path(e);
		for (; n > 0; --n) got.push_back(p);
	});
	out.swap(got);
	return !out.empty();
}

bool DSF_LookupLibraryResourceMultiple(int lon, int lat, const std::string& vpath, std::vector<std::string>& out)
{
	return list_all(vpath, false, lon, lat, out);
}

bool DSF_LookupLibraryResourceAnywhereMultiple(const std::string& vpath, std::vector<std::string>& out)
{
	return list_all(vpath, true, 0, 0, out);
}

// ---- folder searches ---------------------------------------------------------

// The name with its last four characters replaced; short names stay as they are.
static std::string with_ext(const std::string& name, const char* ext)
{
	return name.size() > 4 ? name.substr(0, name.size() - 4) + ext : name;
}

// Candidates of a folder: the name itself, or for textures its three image names.
static void add_candidates(std::vector<std::string>& c, int kind, const std::string& folder, const std::string& name)
{
	if (kind != 1) {
		c.push_back(folder + name);
		return;
	}
	for (const char* ext : { ".dds", ".png", ".bmp" }) c.push_back(folder + with_ext(name, ext));
}

// The folders tried after the referring place's own folders.
static void add_resource_folders(std::vector<std::string>& c, int kind, const std::string& name)
{
	if (kind == 1 || kind == 2) add_candidates(c, kind, "Resources/bitmaps/terrain/", name);
	if (kind >= 3 && kind <= 7) add_candidates(c, kind, obj_path, name);
	if (kind >= 0 && kind <= 7) add_candidates(c, kind, "Resources/", name);
}

// out = the first candidate that exists; returns whether one did.
static bool first_existing(const std::vector<std::string>& c, std::string& out)
{
	for (const std::string& p : c)
		if (file_exists(p)) {
			out = p;
			return true;
		}
	return false;
}

void DSF_LocateResourceNoLib(int kind, const std::string& name_in, const std::string& base_in, bool log,
                             std::string& out)
{
	const std::string name = name_in, base = base_in; // out may be one of them
	out.clear();
	std::vector<std::string> c;
	add_candidates(c, kind, base, name);
	if (kind == 1) {
		add_candidates(c, kind, base + "custom terrain textures/", name);
		add_candidates(c, kind, base + "custom object textures/", name);
	} else if (kind == 2) {
		add_candidates(c, kind, base + "custom terrain textures/", name);
	} else if (kind >= 3 && kind <= 7) {
		add_candidates(c, kind, base + "custom objects/", name);
	}
	add_resource_folders(c, kind, name);
	if (first_existing(c, out) || !log) return;
	for (const std::string& p : c)
		xer << "Failed to find resource '" << str_escaped(name) << "' at '" << str_escaped(p) << "'\n";
}

void DSF_LocateResourceSecondary(int kind, int sub, const std::string& parent_in, const std::string& name_in,
                                 bool log, std::string& out)
{
	const std::string name = name_in, parent = parent_in; // out may be one of them
	const std::string pkg = extract_package(parent);
	out.clear();
	std::vector<std::string> c;
	if (!parent.empty()) add_candidates(c, kind, parent, name);
	if (!pkg.empty()) {
		if (kind == 1)
			add_candidates(c, kind, pkg + (sub == 2 ? "custom terrain textures/" : "custom object textures/"), name);
		else if (kind == 2)
			add_candidates(c, kind, pkg + "custom terrain textures/", name);
		else if (kind >= 3 && kind <= 7)
			add_candidates(c, kind, pkg + "custom objects/", name);
	}
	add_resource_folders(c, kind, name);
	if (first_existing(c, out) || !log) return;
	for (const std::string& p : c)
		xer << "Failed to find resource '" << str_escaped(name) << "' (parent = '" << str_escaped(parent)
		    << "' at '" << str_escaped(p) << "'\n";
}

static std::string package_below(const std::string& path, const std::string& prefix)
{
	if (path.compare(0, prefix.size(), prefix) != 0) return std::string();
	size_t sep = path.find_first_of("\\/:", prefix.size());
	return sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
}

std::string extract_package(const std::string& path)
{
	if (path.compare(0, cus_path.size(), cus_path) == 0) return package_below(path, cus_path);
	return package_below(path, def_path);
}

void DSF_LocateResourcePrimary(int lon, int lat, int kind, const std::string& name, const std::string& base,
                               bool log, std::string& out, int seed)
{
	std::string p = name;
	if (DSF_LookupLibraryResource(lon, lat, p, seed))
		out = p;
	else
		DSF_LocateResourceNoLib(kind, name, base, log, out);
}

void DSF_LocateResourcePrimaryMultiple(int lon, int lat, int kind, const std::string& name,
                                       const std::string& base, bool log, std::vector<std::string>& out)
{
	const std::string n = name, b = base; // they may be strings of out
	DSF_LookupLibraryResourceMultiple(lon, lat, n, out);
	std::string found;
	DSF_LocateResourceNoLib(kind, n, b, log && out.empty(), found);
	if (!found.empty()) out.push_back(found);
}

void DSF_LocateResourceSecondaryMultipleWithLibrary(int lon, int lat, int kind, int sub,
                                                    const std::string& parent, const std::string& name,
                                                    bool log, std::vector<std::string>& out)
{
	const std::string n = name, p = parent; // they may be strings of out
	DSF_LookupLibraryResourceMultiple(lon, lat, n, out);
	std::string found;
	DSF_LocateResourceSecondary(kind, sub, p, n, log && out.empty(), found);
	if (!found.empty()) out.push_back(found);
}

// ---- error reports -------------------------------------------------------------

// Logs the report, alerts as its kind asks, and flushes the log. A package
// matches only when its whole path begins the scenery file's name.
static void report(bool fatal, const char* source_file, int source_line, const char* scenery_file,
                   const char* format, va_list args)
{
	char msg[4096];
	vsnprintf(msg, sizeof msg, format, args);
	xer << "***Error with scenery file \"" << str_escaped(scenery_file) << "\" (" << source_file << ": "
	    << source_line << ".)\n  " << str_escaped(msg) << "\n";
	xer.flush();

	const std::string file = scenery_file;
	size_t i = 0;
	for (; i < scenery_packages.size(); ++i) {
		const std::string& pkg = scenery_packages[i];
		if (!pkg.empty() && file.size() >= pkg.size() && file.compare(0, pkg.size(), pkg) == 0) break;
	}
	const bool found = i < scenery_packages.size();
	const bool shown_before = found && i < package_problems.size() && package_problems[i];
	if (found && i < package_problems.size()) package_problems[i] = 1;
	const char* first = "Error loading the scenery package:";
	const char* last = "Please see the log.txt file for detailed error information.";
	if (!fatal) {
		// One notice per package and scan; a file of no package every time.
		if (!shown_before)
			__VIDARU_alert(0, first, found ? scenery_packages[i] : file, "The scenery may not look correct.", last,
			               t_alert, source_file, source_line);
	} else if (!found) {
		__VIDARU_alert(0, first, file, "Zenthra cannot run with this corrupt file.", last, t_exit, source_file,
		               source_line);
	} else {
		bool custom = i < package_is_custom.size() && package_is_custom[i] == 1;
		__VIDARU_alert(0, first, scenery_packages[i],
		               custom ? "Zenthra cannot run with this package installed - you may need to remove the custom  scenery package."
		                      : "Zenthra cannot run with this package installed - You may need to reinstall Zenthra.",
		               last, t_exit, source_file, source_line);
	}
	xer.flush();
}

void __DSF_NonFatalError(const char* source_file, int source_line, const char* scenery_file,
                         const char* format, ...)
{
	va_list args;
	va_start(args, format);
	report(false, source_file, source_line, scenery_file, format, args);
	va_end(args);
}

void __DSF_FatalError(const char* source_file, int source_line, const char* scenery_file,
                      const char* format, ...)
{
	va_list args;
	va_start(args, format);
	report(true, source_file, source_line, scenery_file, format, args);
	va_end(args);
}
