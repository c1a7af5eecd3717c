// The framework without the installer: a program linked from the platform and
// framework objects only starts the shell, draws a few frames of widgets and
// shuts down. Its one hook hands start-up a plain grey widget atlas, since
// the installer's pictures are not there. It prints what the test checks:
//   "started <window> <width>x<height>", "clicked <n>", "frames <n> in window <w>".
#include <cstdio>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "GenC/hl_mnw.h"
#include "OOPS_cpp/butn.h"
#include "OOPS_cpp/oglp.h"
#include "OOPS_cpp/tman.h"
#include "OOPS_cpp/xtim.h"

#include <cstring>

void APP_load_pictures()
{
	scratch_dx = 512;
	scratch_dy = 512;
	std::memset(scratch_array, 0x80, 512 * 512 * 4);
	tman.load_texture(tex_fail_fatal, t_interface, 0x502, tex_load_now, "scratch_array:plain atlas");
}

int main(int argc, const char** argv)
{
	VIDARU_init(argc, argv);
	printf("started %d %dx%d\n", mnw.crnt_wind, mnw.wind_px_dx, mnw.wind_px_dy);
	fflush(stdout);
	int clicked = 0;
	for (int i = 0; i < 5 && !app_done; ++i) {
		OGL_plot_back_col();
		clicked += BTN_action(512, 384, 0, 0, 1, "FRAME", "-");
		VIDARU_event_proc();
	}
	printf("clicked %d\nframes %d in window %d\n", clicked, xtim.frame_count, mnw.crnt_wind);
	fflush(stdout);
	VIDARU_finishup(1);
	return 0;
}
