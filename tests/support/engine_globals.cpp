#include "support/engine_globals.h"

#include <cstdlib>

#include "Files/io_zip.h"
#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "Installer-f/ins_screen.h"
#include "Installer-f/utils.h"
#include "OOPS_cpp/http.h"
#include "OOPS_cpp/xtim.h"

void reset_pref_settings()
{
	stg.use_max_cpu = 0;
	stg.rename_folder = 1;
	stg.stream_count = 0;
	stg.log_actions = 0;
	stg.always_ask_dir = 0;
	dest_dir_path = "/Zenthra/";
	http.proxy_host.clear();
	http.proxy_port.clear();
	http.proxy_port_int = 0;
}

void reset_engine_globals()
{
	ins_start_values(); // stg's start words, the screen and windows, install_name, fetch pacing
	stg.log_actions = 0;
	next = next_struct{};
	reset_download_tries();
	unreadable_tries = 10;
	sim_info.clear();
	deleted_files.clear();
	this_install_has_exes = 0;
	for (int i = 0; i < max_servers; ++i)
		server_name[i] = server_path[i] = server_desc[i] = "";
	http.net_drop_all();
	http.proxy_host.clear();
	http.proxy_port.clear();
	http.proxy_port_int = 0;
	http.memory_body_max = http_memory_body_max;
	remember_real_folders(false);
	release_destination(); // no folder held from the last test
	zip_forget_logged_refusals();
	xtim.act_time = 0;
	app_done = 0;
	listing_file_lines = 0;
	srand(1); // the mirrors are drawn with rand(): the same draws in any order of tests
}
