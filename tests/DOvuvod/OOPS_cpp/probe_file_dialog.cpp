// Opens the in-window file dialog once, for tests that drive it with real clicks and keys
// under Xvfb:  probe_file_dialog open|save FILE_TYPE START_PATH
// It prints "dialog" as the dialog opens, then "result R 'PATH'" with what the dialog
// returned; after a confirmed save it writes "saved" into the file at PATH, as a program
// would. The file "frames" in the working folder holds the number of frames run so far,
// the dialog's own included, so that a test can tell when a frame has begun after what it did.
// Double clicks are timed by the seconds the test writes into the file "click_clock" (the
// frame clock while there is none), so that slow frames on a loaded machine cannot split one.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "GenC/hl_mnw.h"
#include "OOPS_cpp/butn.h"
#include "OOPS_cpp/oglp.h"
#include "OOPS_cpp/xtim.h"
#include "support/frame_count.h"

namespace {

int open_save = wind_file_dialog;
int file_type = 0;
std::string path;
bool asked = false;

// The dialog runs its own frames: the count is taken from the clock's frame counter, read
// beside the main thread.
std::atomic<bool> counting{true};
void count_frames()
{
	long shown = -1;
	while (counting) {
		const long n = __atomic_load_n(&xtim.frame_count, __ATOMIC_RELAXED);
		if (n != shown) probe_count_frame(shown = n);
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
}

double click_clock()
{
	double t = xtim.act_time;
	if (FILE* f = fopen("click_clock", "r")) {
		double read = 0;
		if (fscanf(f, "%lf", &read) == 1) t = read;
		fclose(f);
	}
	return t;
}

}  // namespace

void APP_handlemenu(int) {}

void APP_update()
{
	OGL_plot_back_col();
	if (asked) return;
	asked = true;
	printf("dialog\n");
	fflush(stdout);
	const int result = BTN_opensave(open_save, file_type, &path);
	printf("result %d '%s'\n", result, path.c_str());
	fflush(stdout);
	if (result && open_save == wind_file_dialog_2) {
		FILE* f = fopen(path.c_str(), "w");
		if (f) {
			fputs("saved\n", f);
			fclose(f);
		}
	}
	app_done = 1;
}

int main(int argc, const char** argv)
{
	if (argc != 4) {
		fprintf(stderr, "usage: %s open|save FILE_TYPE START_PATH\n", argv[0]);
		return 2;
	}
	open_save = strcmp(argv[1], "save") == 0 ? wind_file_dialog_2 : wind_file_dialog;
	file_type = atoi(argv[2]);
	path = argv[3];
	const char* init_argv[] = {argv[0]};
	VIDARU_init(1, init_argv);
	xtim_class::click_clock_hook = click_clock;
	std::thread counter(count_frames);
	while (!app_done) VIDARU_event_proc();
	counting = false;
	counter.join();
	printf("done\n");
	fflush(stdout);
	VIDARU_finishup(0);
	return 0;
}
