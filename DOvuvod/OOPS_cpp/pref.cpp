// Preferences files.
//
//   scan_class    reading records, writing through a side file
//   pref_class    the application's file (11, its fields come from the
//                 application) and the screen-resolution keys (10)
#include "OOPS_cpp/pref.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sys/stat.h>

#include "Files/io_utils.h"
#include "GenC/hl_above.h"
#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "GenH/hl_string.h"
#include "OOPS_cpp/xmap.h"
#include "UTL/UTL_cmdline.h"
#include "hl_types.h"
#include "platform/fs.h"
#include "platform/user_files.h"

pref_class pref;

static const int kPrefVersion = 9001;
static const char* kNoNotice = "no-copyright-string";
static const char* const k_pref_src = "DOvuvod/OOPS_cpp/pref";

// ---------------------------------------------------------------- scan_class

// The path as the file layer takes it, its letter case corrected when it is
// not there as written.
static std::string file_path(const std::string& path)
{
	std::string c_path = str_join_checked(app_path, path);
	struct stat st;
	if (!g_case_sensitive || c_path.size() >= (size_t)str_buf_len || zfs.lstat(c_path.c_str(), &st) == 0)
		return c_path;
	char buf[str_buf_len];
	str_to_chr(c_path, buf);
	findPath(buf);
	return buf;
}

static std::string name_of(const std::string& path)
{
	size_t k = path.rfind('/');
	return k == std::string::npos ? path : path.substr(k + 1);
}

// In a folder others may put names in, what stands at the file's name may
// be theirs: a link to a file of the user's, a FIFO that never answers, a
// file of theirs with their proxy. Said once a file.
static void say_refused(const std::string& path, const std::string& why)
{
	static std::set<std::string> said;
	if (!said.insert(path).second)
		return;
	xer << "The preferences file " << str_escaped(path) << " is neither read nor saved this run: " << why
	    << ", in a folder others may write.\n";
	xer.flush();
}

scan_class::scan_class(const std::string& path, int in_mode) :
	mode(in_mode), final_path(path), writing(false)
{
	if (path.empty() || (mode != 0 && mode != 1))
		return; // no file: nothing read, nothing written
	const std::string c_path = mode == 0 ? file_path(path) : str_join_checked(app_path, path);
	if (c_path.size() >= (size_t)str_buf_len)
		return; // only when the alert returned
	name = name_of(c_path);
	dir = PLT_open_files_folder(c_path, &shared);
	if (dir < 0 && mode == 1 && errno == ENOENT) {
		std::string folder;
		get_path_with_path(folder, c_path);
		if (!folder.empty())
			make_folder(folder);
		dir = PLT_open_files_folder(c_path, &shared);
	}
	const std::string why = dir < 0 ? std::string() : PLT_user_file_unfit(dir, name.c_str(), shared);
	if (!why.empty()) {
		say_refused(c_path, why);
		return;
	}
	if (mode == 1) {
		start_writing(c_path);
		return;
	}
	if (dir < 0)
		return;
	xmap_class file;
	file.adopt(PLT_open_user_file(dir, name.c_str(), shared), c_path);
	static const int versions[] = {kPrefVersion, 0};
	if (!file.mem_begin || !file.check_file(xmap_kind_text, versions, nullptr, nullptr))
		return;
	read_records(file.mem_cursor, file.mem_end);
}

// A full disk must never leave a cut-off file behind: written beside it,
// checked, then renamed over it. The side file is made new, so that
// nothing put at its name beforehand is written through.
void scan_class::start_writing(const std::string& c_path)
{
	int fd = dir < 0 ? -1 : PLT_make_user_file(dir, name + ".new", shared, temp_name);
	struct stat st;
	if (fd >= 0 && zfs.fstat(fd, &st) == 0) {
		made = {st.st_dev, st.st_ino};
		writing = ouf_adopt(fd, xmap_kind_text, kPrefVersion, kNoNotice);
		if (writing)
			return;
		ouf.close();
		zfs.unlinkat(dir, temp_name.c_str(), 0);
	} else if (fd >= 0) {
		zfs.close(fd);
		zfs.unlinkat(dir, temp_name.c_str(), 0);
	}
	ouf_cannot_save(c_path + ".new");
}

static bool is_blank(char c) { return c == ' ' || c == '\t'; }
static bool is_eol(char c) { return c == 0 || c == '\r' || c == '\n'; }

void scan_class::read_records(const char* p, const char* end)
{
	while (p < end) {
		while (p < end && is_blank(*p))
			++p;
		const char* k = p;
		while (p < end && !is_blank(*p) && !is_eol(*p))
			++p;
		std::string key(k, p);
		// One blank parts key and value, as the writer puts it: any more
		// belong to the value, so that a leading blank survives a save.
		if (p < end && is_blank(*p))
			++p;
		const char* v = p;
		while (p < end && !is_eol(*p))
			++p;
		std::string value(v, p);
		while (p < end && (is_eol(*p) || is_blank(*p)))
			++p;
		if (!key.empty())
			values[key] = value;
	}
}

// The side file as it was made: what is at its name now, never through a link.
bool scan_class::side_file_is_made() const
{
	int fd = PLT_open_user_file(dir, temp_name.c_str(), true);
	struct stat st;
	bool same = fd >= 0 && zfs.fstat(fd, &st) == 0 && st.st_dev == made.dev && st.st_ino == made.ino;
	if (fd >= 0)
		zfs.close(fd);
	return same;
}

void scan_class::finish_writing()
{
	std::streamoff written = ouf.tellp();
	ouf.close();
	int err = ouf.error();
	bool ok = !ouf.fail() && written > 0 && side_file_is_made();
	if (ok) {
		// What is on disk must be what was written, header included.
		xmap_class check;
		check.adopt(PLT_open_user_file(dir, temp_name.c_str(), true), temp_name);
		static const int versions[] = {kPrefVersion, 0};
		ok = check.mem_begin && check.mem_end - check.mem_begin == written
			&& check.check_file(xmap_kind_text, versions, nullptr, nullptr);
	}
	const std::string to = app_path + final_path;
	// Put there since the start: not replaced either.
	const std::string why = PLT_user_file_unfit(dir, name.c_str(), shared);
	if (ok && why.empty() && zfs.renameat(dir, temp_name.c_str(), dir, name.c_str()) == 0)
		return;
	if (ok && why.empty())
		err = errno;
	zfs.unlinkat(dir, temp_name.c_str(), 0);
	if (!why.empty()) {
		say_refused(to, why);
		return;
	}
	xer << "Could not save the preferences file " << str_escaped(final_path) << "; the earlier one is kept.\n";
	// Settings the user changed would be lost without a word otherwise.
	__VIDARU_alert(0, "I could not save the preferences!", "Error: " + error_str(err ? err : EIO),
	               "The earlier preferences file is kept.", to, t_alert, k_pref_src, __LINE__);
}

scan_class::~scan_class()
{
	if (mode == 1 && writing)
		finish_writing();
	if (dir >= 0)
		zfs.close(dir);
	values.clear();
}

// The value a read takes: the "--pref:" option, else the file's record. A
// text value with a control character would break its record when saved (a
// line break starts a record of its own, which then wins at the next start):
// it is refused with a log line, and the option's refusal falls back to the
// file.
static bool find_value(const scan_class& s, const char* key, std::string* text, bool is_text = false)
{
	std::string opt = std::string("--pref:") + key;
	if (cmdline.has_option(opt.c_str())) {
		std::string given = cmdline.get_option(opt.c_str());
		if (!is_text || !str_has_control(given)) {
			*text = given;
			return true;
		}
		xer << "The option " << opt << " is ignored: its value holds a control character.\n";
	}
	auto it = s.values.find(key);
	if (it == s.values.end())
		return false;
	if (is_text && str_has_control(it->second)) {
		xer << "The preference " << key << " is ignored: its value holds a control character.\n";
		return false;
	}
	*text = it->second;
	return true;
}

int scan_class::int_io(int* value, const char* key)
{
	if (mode == 1) {
		if (writing)
			ouf << key << " " << *value << "\n";
		return 0;
	}
	std::string text;
	if (!find_value(*this, key, &text))
		return 0;
	*value = atoi(text.c_str());
	return 1;
}

int scan_class::str_io(std::string* value, const char* key)
{
	if (mode == 1) {
		if (!writing || value->empty())
			return 0;
		if (!str_has_control(*value))
			ouf << key << " " << *value << "\n";
		else
			xer << "The preference " << key << " is not saved: its value holds a control character.\n";
		return 0;
	}
	std::string text;
	if (!find_value(*this, key, &text, true))
		return 0;
	*value = text;
	return 1;
}

// ---------------------------------------------------------------- pref_class

static void resolution_keys(scan_class& s, int mode)
{
	static int x_KVT, y_KVT, x_MRD, y_MRD, x_ALL, y_ALL;
	if (mode == 1) {
		mnw.prefs_found = 1;
		x_ALL = mnw.x_res_req;
		y_ALL = mnw.y_res_req;
	}
	s.int_io(&x_KVT, "_x_res_req_KVT");
	s.int_io(&y_KVT, "_y_res_req_KVT");
	s.int_io(&x_MRD, "_x_res_req_MRD");
	s.int_io(&y_MRD, "_y_res_req_MRD");
	s.int_io(&x_ALL, "_x_res_req_ALL");
	s.int_io(&y_ALL, "_y_res_req_ALL");
	if (mode == 0) {
		mnw.x_res_req = x_ALL;
		mnw.y_res_req = y_ALL;
	}
	s.int_io(&mnw.col_res_req, "_col_res_req");
	s.int_io(&mnw.set_res, "_set_res");
	s.int_io(&mnw.lang, "_lang");
	s.int_io(&mnw.alias_req, "_alias_req");
	s.int_io(&mnw.keylist_up, "_keylist_up");
	s.int_io(&mnw.sec_mon_inuse, "_sec_mon_inuse");
	s.int_io(&mnw.prefs_found, "_prefs_found");
	if (mnw.x_res_req < 600 || mnw.x_res_req > 9999)
		mnw.x_res_req = 1024;
	if (mnw.y_res_req < 600 || mnw.y_res_req > 9999)
		mnw.y_res_req = 768;
}

void pref_class::IO_set(int which, int mode)
{
	if (which == 10) {
		scan_class s("Resources/preferences/Res Orvalen.prf", mode);
		resolution_keys(s, mode);
	} else if (which == 11 && APP_pref_path && APP_pref_fields) {
		scan_class s(APP_pref_path(mode), mode);
		APP_pref_fields(s, mode);
	}
}

int pref_class::IO_sta(int, int, const std::string&)
{
	return 0;
}
