// Preferences files.
//
//   scan_class    reading records, writing through a side file
//   pref_class    the application's file (11, its fields come from the
//                 application) and the screen-resolution keys (10)
#include "OOPS_cpp/pref.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "Files/io_utils.h"
#include "GenC/hl_above.h"
#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "GenH/hl_string.h"
#include "OOPS_cpp/xmap.h"
#include "UTL/UTL_cmdline.h"
#include "hl_types.h"
#include "platform/fs.h"

pref_class pref;

static const int kPrefVersion = 9001;
static const char* kNoNotice = "no-copyright-string";
static const char* const k_pref_src = "DOvuvod/OOPS_cpp/pref";

// ---------------------------------------------------------------- scan_class

scan_class::scan_class(const std::string& path, int in_mode) :
	mode(in_mode), final_path(path), writing(false)
{
	if (path.empty())
		return; // no file: nothing read, nothing written
	if (mode == 1) {
		// A full disk must never leave a cut-off file behind: write beside
		// it, check, then rename over it.
		temp_path = path + ".new";
		writing = ouf_open(temp_path, xmap_kind_text, kPrefVersion, kNoNotice) != 0;
		return;
	}
	if (mode != 0)
		return;
	xmap_class file(path);
	static const int versions[] = {kPrefVersion, 0};
	if (!file.mem_begin || !file.check_file(xmap_kind_text, versions, nullptr, nullptr))
		return;
	read_records(file.mem_cursor, file.mem_end);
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

void scan_class::finish_writing()
{
	std::streamoff written = ouf.tellp();
	ouf.close();
	int err = ouf.error();
	bool ok = !ouf.fail() && written > 0;
	if (ok) {
		// What is on disk must be what was written, header included.
		xmap_class check(temp_path);
		static const int versions[] = {kPrefVersion, 0};
		ok = check.mem_begin && check.mem_end - check.mem_begin == written
			&& check.check_file(xmap_kind_text, versions, nullptr, nullptr);
	}
	std::string from = app_path + temp_path, to = app_path + final_path;
	if (ok && zfs.rename(from.c_str(), to.c_str()) == 0)
		return;
	if (ok)
		err = errno;
	zfs.unlink(from.c_str());
	xer << "Could not save the preferences file " << str_escaped(final_path) << "; the earlier one is kept.\n";
	// Settings the user changed would be lost without a word otherwise.
	__VIDARU_alert(0, "I could not save the preferences!", "Error: " + error_str(err ? err : EIO),
	               "The earlier preferences file is kept.", to, t_alert, k_pref_src, __LINE__);
}

scan_class::~scan_class()
{
	if (mode == 1 && writing)
		finish_writing();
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
