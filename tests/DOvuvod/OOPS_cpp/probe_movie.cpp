// Records a movie of a known picture: the top half of the window red, the bottom half blue,
// drawn while a dialog offset is set (the recording must not follow it). Runs from the folder
// that holds it, where the movie is written. Prints:
//   pbo P                 whether the pixel-pack buffer is in use
//   posted N              frames handed to the worker (captures, less the first with a pack buffer)
//   state S               the recorder's state at the end
// Options: "--frames=N" (12 by default) frames to post; "--quit_recording" quits through
// finish-up with the recording still running; "--checks" records nothing but tries the
// recorder's edges instead and prints one line for each (run it with "--fps_test" so that the
// notices are only logged):
//   capture mode S F      state after starting the capture mode, and after the next frame
//   refused W H S T       state after a start in a window of W x H, and whether the capture
//                         texture is still held
//   quick stop S          state after stopping a movie that got no frame
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "OGL/OGL_ext.h"
#include "OGL/OGL_state.h"
#include "OOPS_cpp/oglp.h"
#include "OOPS_cpp/qtim.h"
#include "OOPS_cpp/tman.h"
#include "OOPS_cpp/xtim.h"
#include "Thread/UTL_thread.h"
#include "hl_types.h"
#include "platform/gl.h"

// Every capture reads the frame back once: counted through the OpenGL call table.
static int g_reads = 0;
static void counting_read(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* px)
{
	++g_reads;
	zgl_system.p_glReadPixels(x, y, w, h, format, type, px);
}

static void draw_picture()
{
	OGL_setstate(fog_fals, 0, lit_fals, al_none, deR_fals, deW_fals);
	const float w = (float)mnw.wind_px_dx, h = (float)mnw.wind_px_dy;
	glBegin(GL_QUADS);
	glColor4f(0, 0, 1, 1);
	glVertex2f(0, 0), glVertex2f(0, h / 2), glVertex2f(w, h / 2), glVertex2f(w, 0);
	glColor4f(1, 0, 0, 1);
	glVertex2f(0, h / 2), glVertex2f(0, h), glVertex2f(w, h), glVertex2f(w, h / 2);
	glEnd();
}

static int capture_texture_held()
{
	return (int)tman.ref_dat.size() > 405 && tman.ref_dat[405].format != 0;
}

static void edge_checks()
{
	qtim.frames_done = 0;  // as on a first run
	qtim.mov_toggle(2);
	const int started = qtim.state;
	xtim.xtim_update();
	if (!qtim.mov_per_frame()) OGL_sbuff();
	printf("capture mode %d %d\n", started, qtim.state);

	const int sizes[][2] = {{2049, 768}, {1024, 2049}, {0, 768}, {1024, 0}};
	for (const auto& wh : sizes) {
		mnw.wind_px_dx = wh[0], mnw.wind_px_dy = wh[1];
		qtim.mov_toggle(1);
		printf("refused %d %d %d %d\n", wh[0], wh[1], qtim.state, capture_texture_held());
	}
	mnw.wind_px_dx = 1024, mnw.wind_px_dy = 768;

	qtim.mov_toggle(1);
	qtim.stop_thread();
	printf("quick stop %d\n", qtim.state);
	fflush(stdout);
}

int main(int argc, const char** argv)
{
	int target = 12, quit_recording = 0, checks = 0;
	for (int i = 1; i < argc; ++i) {
		if (!strncmp(argv[i], "--frames=", 9)) target = atoi(argv[i] + 9);
		if (!strcmp(argv[i], "--quit_recording")) quit_recording = 1;
		if (!strcmp(argv[i], "--checks")) checks = 1;
	}
	VIDARU_init(argc, argv);
	if (checks) {
		edge_checks();
		VIDARU_finishup(1);
		return 0;
	}
	const int pbo = glExt.pbo_avail && mnw.alias_got == 0;
	printf("pbo %d\n", pbo);
	zgl.p_glReadPixels = counting_read;

	mnw.wind_off_x = 300, mnw.wind_off_y = 200;  // as if a dialog were open
	xtim.xtim_update();
	draw_picture();
	qtim.mov_toggle(1);
	for (int frame = 0; frame < 100000 && qtim.state != 0; ++frame) {
		UTL_sleep(5);
		xtim.xtim_update();
		draw_picture();
		if (!qtim.mov_per_frame()) OGL_sbuff();
		const int posted = g_reads - (pbo && g_reads > 0 ? 1 : 0);
		if (posted < target) continue;
		if (quit_recording) break;
		qtim.mov_toggle(1);
	}
	printf("posted %d\n", g_reads - (pbo && g_reads > 0 ? 1 : 0));
	printf("state %d\n", qtim.state);
	fflush(stdout);
	VIDARU_finishup(1);
	return 0;
}
