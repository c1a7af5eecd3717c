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
//   clamped W H           the movie size after asking for 2048 wide in the 1024 x 768 window
//   quick stop S          state after stopping a movie that got no frame
// "--fail_on_worker" records a 1024-wide movie of noise (frames too big for the writer's buffer)
// and, once three frames are back, limits the size of files to what the movie holds: the next
// frame's write fails on the worker. Once a frame is posted after that (or the worker's fatal
// alert is already waiting, when the frames in flight ran into the limit) it prints "stopping"
// and stops; the alert
// window is not drawn but its lines are printed as "alert: L1|L2|L3|L4", and a stop that returned
// prints "stopped S".
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "OGL/OGL_ext.h"
#include "OGL/OGL_state.h"
#include "OOPS_cpp/oglp.h"
#include "OOPS_cpp/qtim.h"
#include "OOPS_cpp/tman.h"
#include "OOPS_cpp/xtim.h"
#include "Thread/UTL_thread.h"
#include "Thread/hl_thread.h"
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

// High-frequency noise, so that every JPEG frame is larger than the writer's buffer.
static void draw_noise()
{
	static std::vector<unsigned char> noise;
	if (noise.empty()) {
		noise.resize((size_t)mnw.wind_px_dx * mnw.wind_px_dy * 4);
		unsigned int x = 12345;
		for (unsigned char& b : noise) b = (unsigned char)((x = x * 1103515245u + 12345u) >> 24);
	}
	OGL_setstate(fog_fals, 0, lit_fals, al_none, deR_fals, deW_fals);
	glRasterPos2f(0, 0);
	glDrawPixels(mnw.wind_px_dx, mnw.wind_px_dy, GL_RGBA, GL_UNSIGNED_BYTE, noise.data());
}

static void print_alert(int, const std::string* lines, int, const std::string&)
{
	printf("alert: %s|%s|%s|%s\n", lines[0].c_str(), lines[1].c_str(), lines[2].c_str(), lines[3].c_str());
	fflush(stdout);
}

// Files may grow no further than the movie is now; a write past that fails (EFBIG) instead of
// raising SIGXFSZ.
static void limit_files_to_the_movie()
{
	struct stat st;
	if (stat("Zenthra movie take-1.mov", &st) != 0) return;
	signal(SIGXFSZ, SIG_IGN);
	struct rlimit lim;
	getrlimit(RLIMIT_FSIZE, &lim);
	lim.rlim_cur = (rlim_t)st.st_size;
	setrlimit(RLIMIT_FSIZE, &lim);
	printf("limited to %lld\n", (long long)st.st_size);
	fflush(stdout);
}

// A fatal alert posted by a worker, not yet shown.
static bool fatal_alert_waiting()
{
	pthread_mutex_lock(&quit_exce->mutex);
	const bool waiting = !quit_exce->messages.empty();
	pthread_mutex_unlock(&quit_exce->mutex);
	return waiting;
}

static void fail_on_worker(int pbo)
{
	VIDARU_alert_window = print_alert;
	qtim.movie_dx = 1024;
	xtim.xtim_update();
	draw_noise();
	qtim.mov_toggle(1);
	int limited_at = -1;
	for (;;) {
		UTL_sleep(5);
		xtim.xtim_update();
		draw_noise();
		if (!qtim.mov_per_frame()) OGL_sbuff();
		const int posted = g_reads - (pbo && g_reads > 0 ? 1 : 0);
		if (limited_at < 0 && qtim.frames_done >= 3) {
			limit_files_to_the_movie();
			limited_at = posted;
		}
		if (limited_at >= 0 && (posted > limited_at || fatal_alert_waiting())) break;
	}
	printf("stopping\n");
	fflush(stdout);
	qtim.mov_toggle(1);
	printf("stopped %d\n", qtim.state);
	fflush(stdout);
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

	qtim.movie_dx = 2048;
	qtim.mov_toggle(2);
	printf("clamped %d %d\n", qtim.movie_dx, qtim.movie_dy);
	xtim.xtim_update();
	if (!qtim.mov_per_frame()) OGL_sbuff();
	qtim.movie_dx = 320;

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
	int target = 12, quit_recording = 0, checks = 0, fail = 0;
	for (int i = 1; i < argc; ++i) {
		if (!strncmp(argv[i], "--frames=", 9)) target = atoi(argv[i] + 9);
		if (!strcmp(argv[i], "--quit_recording")) quit_recording = 1;
		if (!strcmp(argv[i], "--checks")) checks = 1;
		if (!strcmp(argv[i], "--fail_on_worker")) fail = 1;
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
	if (fail) {
		fail_on_worker(pbo);
		VIDARU_finishup(1);
		return 0;
	}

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
