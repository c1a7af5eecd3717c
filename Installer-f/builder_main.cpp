// Entry point of the release builder (the edition with is_build set).
//
//   zenthra_builder --master=DIR --old_listing=FILE --out=DIR
//
// Its logs go beside the program, as the installer's do (to the user's
// state folder when that folder cannot hold them safely). With a display
// the builder opens its window for the progress strip, its alerts and the
// quit key; without one it runs in the terminal, its alerts on standard
// error and in Log.txt. Once started it ends as a stopped build at SIGINT,
// SIGTERM or SIGHUP, however many come.
#include "Installer-f/make_installer.h"
#include "Installer-f/utils.h"

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "Thread/hl_thread.h"
#include "UTL/UTL_cmdline.h"
#include "platform/events.h"
#include "platform/window.h"

#include <cstdio>

namespace {

std::string as_folder(std::string path)
{
	if (!path.empty() && path.back() != '/')
		path += '/';
	return path;
}

} // namespace

int main(int argc, const char** argv)
{
	// The current folder is kept: the settings may be relative to it.
	VIDARU_init_log(argc, argv);
	// A stop removes the release folder it began: a second Ctrl-C must not
	// cut that short and leave half a release that blocks the next run.
	PLT_hold_quit_signals();
	src_fold = as_folder(cmdline.get_option("--master"));
	old_dir_path = cmdline.get_option("--old_listing");
	dst_fold_base = as_folder(cmdline.get_option("--out"));
	if (!is_build || src_fold.empty() || dst_fold_base.empty() ||
	    (install_type == 0 && old_dir_path.empty())) {
		fprintf(stderr, "usage: %s --master=DIR --old_listing=FILE --out=DIR\n", argv[0]);
		return 2;
	}
	stls.str_table[602] = "OK"; // the alert window's button
	if (PLT_video_init())
		VIDARU_init_window();
	set_master_paths();
	build_install();
	THREAD_shutdown();
	VIDARU_finishup(0);
	return 0;
}
