// The installer's answers to the framework's hooks (GenC/hl_above.h): its
// settings and pictures at start-up, its site in the framework's texts, and
// the fields of its preferences file.
#include "GenC/hl_above.h"

#include "GenC/hl_globals.h"
#include "GenH/hl_string.h"
#include "Installer-f/ins_art.h"
#include "Installer-f/ins_screen.h"
#include "Installer-f/utils.h"
#include "OOPS_cpp/http.h"
#include "OOPS_cpp/pref.h"
#include "UTL/UTL_cmdline.h"
#include "platform/folders.h"

#include <algorithm>

void APP_read_settings() { ins_read_host_settings(); }
void APP_load_pictures() { recall_ins_texes(); }
std::string APP_site_name() { return ins_site_name; }
std::string APP_web_host() { return ins_web_host; }

// Without a preferences folder the file stays beside the program. The
// folder is made only for a save: a start leaves the home folder as it was.
// One whose way another user could change is neither read nor saved (no
// path): that user could give the run a proxy of theirs, or read the one
// saved. Said once in Log.txt.
std::string APP_pref_path(int mode)
{
	std::string folder;
	bool from_env = false;
	const std::string why = PLT_prefs_folder_unfit(folder, from_env);
	if (!why.empty()) {
		static bool said = false;
		if (!said)
			log_passed_over((from_env ? "XDG_CONFIG_HOME=" : "The preferences folder ") + str_escaped(folder),
			                "the preferences, which are neither read nor saved this run", why);
		said = true;
		return "";
	}
	std::string path = "Resources/preferences/";
	get_OS_abs_path(4, path);
	if (mode == 1 && path[0] == '/')
		PLT_make_prefs_folder();
	return path + "Zenthra Installer.prf";
}

static int clamp_int(int v, int lo, int hi)
{
	return v < lo ? lo : v > hi ? hi : v;
}

// Values from the file or the command line that the installer cannot use
// are brought into range; a destination must be an absolute folder. One
// reached through a link that another user could aim elsewhere is not
// followed again: the run starts with none and says why.
static void installer_read(scan_class& s)
{
	int v = stg.stream_count;
	if (s.int_io(&v, "_stream_count"))
		stg.stream_count = clamp_int(v, 0, 4);
	std::string dest;
	if (s.str_io(&dest, "_dest_dir_path") && !dest.empty()) {
		dest = with_final_slash(dest);
		refused_saved_dest.clear();
		const bool taken = dest_path_is_usable(dest); // else passed over
		if (taken && dest_link_words(dest).empty()) {
			dest_dir_path = dest;
		} else if (taken) {
			dest_dir_path.clear();
			refused_saved_dest = dest;
		}
	}
}

// The number decides, as every saved file has it (a text an older program
// left beside it must not bring a proxy back); a text counts where no
// number is given at its level: "--pref:_proxy_port" alone, or a file
// written by hand. A text that names no port is passed over.
static void proxy_port_read(scan_class& s)
{
	std::string text;
	int from_text = s.str_io(&text, "_proxy_port") ? HTTP_proxy_port_of(text) : -1;
	bool text_wins = from_text >= 0 && !cmdline.has_option("--pref:_proxy_port_int")
	                 && cmdline.has_option("--pref:_proxy_port") && cmdline.get_option("--pref:_proxy_port") == text;
	// A number that is no port (outside 1 to 65535, beyond an int, not a
	// number) is no proxy, as the window takes it.
	std::string number;
	if (s.str_io(&number, "_proxy_port_int") && !text_wins)
		http.proxy_port_int = std::max(HTTP_proxy_port_of(number), 0);
	else if (from_text >= 0)
		http.proxy_port_int = from_text;
	http.proxy_port = HTTP_proxy_port_text(http.proxy_port_int);
}

static void installer_keys(scan_class& s, int mode)
{
	s.int_io(&stg.use_max_cpu, "_use_max_cpu");
	s.int_io(&stg.rename_folder, "_rename_folder");
	if (mode == 1)
		s.int_io(&stg.stream_count, "_stream_count");
	else
		installer_read(s);
	s.int_io(&stg.log_actions, "_log_actions");
	s.int_io(&stg.always_ask_dir, "_always_ask_dir");
	if (mode == 1)
		s.str_io(&dest_dir_path, "_dest_dir_path");
	s.str_io(&http.proxy_host, "_proxy_host");
	// The proxy is one setting, the port in use: the window's text for it
	// is not saved.
	if (mode == 1) {
		int in_use = HTTP_proxy_port_text(http.proxy_port_int).empty() ? 0 : http.proxy_port_int;
		s.int_io(&in_use, "_proxy_port_int");
	} else
		proxy_port_read(s);
}
void APP_pref_fields(scan_class& s, int mode) { installer_keys(s, mode); }
