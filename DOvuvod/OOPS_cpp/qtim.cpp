// The movie recorder.
//   settings and hook ... qtim_class, mov_per_frame, mov_toggle, draw_record_lgt, qtim_wind
//   start and stop ...... mov_startrecord, mov_stoprecord, stop_thread, mov_alert
//   capture ............. mov_add_frame
//   worker .............. QT_Thread
//   arithmetic .......... qtim_movie_height, qtim_frame_size, qtim_frame_step, qtim_media_units,
//                         qtim_take_name, qtim_next_take
//
// Hand-over between the threads: a movie_frame* on q_to_thread is a frame to encode (the worker
// owns the record until it sends it back on q_from_thread); NULL on q_to_thread is a flush,
// which the worker acknowledges with &flush_answer on q_from_thread (a timed read gives NULL for
// nothing), and after which it ends when control_value is 0. Messages are handled in order, so
// every frame posted before a flush is back before its acknowledgement. The movie file, the
// compressor and qt_array are made before any frame is posted and freed only after the
// acknowledgement, while the worker is idle. A failure on the worker posts its fatal alert and
// ends the worker without an answer: the stop shows posted alerts while it waits.
#include "OOPS_cpp/qtim.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>

#include "Files/io_utils.h"
#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "OGL/OGL_ext.h"
#include "OGL/OGL_state.h"
#include "OOPS_cpp/butn.h"
#include "OOPS_cpp/oglp.h"
#include "OOPS_cpp/tman.h"
#include "OOPS_cpp/xtim.h"
#include "Thread/hl_thread.h"
#include "hl_string.h"
#include "hl_types.h"
#include "platform/gl.h"
#include "platform/movie.h"
#include "platform/pool_alloc.h"

static const char* const k_src = "DOvuvod/OOPS_cpp/qtim";
// Where the movie codec comes from, for the compression-failure alert.
static const char* const movie_codec_site = "ffmpeg.org";

namespace {

// The capture texture: the window is copied into it, then drawn scaled to the movie size.
const int t_QT_movie = 405;
const int capture_side = 2048;
const int movie_time_scale = 600;
// How long the stop waits for the worker's answer before it looks for posted alerts again.
const int stop_poll_ms = 50;

struct movie_frame {
	float duration;         // seconds of movie time this frame stands for
	unsigned char* pixels;  // one frame as read back: A, R, G, B, rows top first
	int pixel_bytes;
};

movie_frame flush_answer;  // the worker's acknowledgement of a flush; never a frame

}  // namespace

static std::list<movie_frame*> usable_buffers;  // the free records, main thread only
static UTL_message_queue* q_to_thread = nullptr;
static UTL_message_queue* q_from_thread = nullptr;
static UTL_thread_t qt_thread, qt_thread_id, qt_thread_join;
static int qt_thread_made = 0;
static int control_value = 0;            // after a flush: 1 keep running, 0 end
static unsigned char* qt_array = nullptr;  // the frame the compressor reads
static float start_time = 0, prev_time = 0;
static GLuint pbo_id = 0;
static int pbo_in_use = 0;   // decided at each start
static int pbo_has_data = 0;
static int rec_dx = 0, rec_dy = 0;  // frame size fixed at the start, kept until the stop
static PLT_movie* gCurrentMovie = nullptr;
static PLT_jpeg_seq* gCompressionID = nullptr;
static PLT_movie_sample* gCompressBuffer = nullptr;
static int qterr = 0;

qtim_class qtim;

qtim_class::qtim_class()
	: quicktime_ok(PLT_movies_available()), state(0), movie_dx(320), movie_dy(0), frame_rate(20.0f), frames_done(0)
{
}

qtim_class::~qtim_class() {}

// ---------------------------------------------------------------- arithmetic

int qtim_movie_height(int wind_dx, int wind_dy, int movie_dx)
{
	if (wind_dx <= 0) return 0;
	return (int)((long long)wind_dy * movie_dx / wind_dx);
}

int qtim_frame_size(int wind_dx, int wind_dy, int movie_dx, int* dx, int* dy)
{
	if (wind_dx > capture_side || wind_dy > capture_side) return 1;
	*dx = std::min(movie_dx, wind_dx);
	*dy = qtim_movie_height(wind_dx, wind_dy, *dx);
	return *dx < 1 || *dy < 1 ? 2 : 0;
}

float qtim_frame_step(float dt, float frame_rate)
{
	const float step = 1.0f / frame_rate;
	if (dt < step) return 0.0f;
	return dt < 2.0f / frame_rate ? step : dt;
}

int qtim_media_units(float duration)
{
	const int units = (int)(duration * (float)movie_time_scale);
	return std::max(1, std::min(units, 60));
}

std::string qtim_take_name(int take)
{
	char num[16];
	int_to_str(take, num, 1, 0);
	return std::string("Zenthra movie take-") + num + ".mov";
}

// Any entry of that name counts, readable or not.
int qtim_next_take(int last)
{
	int take = last + 1;
	while (file_exists(qtim_take_name(take)) || dir_exists(qtim_take_name(take))) ++take;
	return take;
}

// ---------------------------------------------------------------- settings and hook

void mov_alert(std::string s1, std::string s2, const char* s3, int err)
{
	char code[16];
	int_to_str(err, code, 1, 1);
	__VIDARU_alert(0, s1, s2, s3, code, t_exit, k_src, __LINE__);
}

void qtim_class::mov_toggle(int mode)
{
	if (!quicktime_ok) return;
	OGL_setstate(fog_fals, 1, lit_fals, al_none, deR_fals, deW_fals);
	if (state == 0) {
		if (mode != 1 && mode != 2) return;
		state = mode;
		scratch_dx = scratch_dy = capture_side;
		tman.load_texture(tex_fail_fatal, t_QT_movie, 0x401, tex_load_now, "scratch_array-t_QT_movie");
		mov_startrecord();
		if (state == 0) tman.unload_texture(t_QT_movie);  // refused
		return;
	}
	// A movie stops once the worker has finished three frames; the capture mode posts no frames,
	// so it stops at once.
	if (state == 1 && frames_done < 3) return;
	mov_stoprecord();
	tman.unload_texture(t_QT_movie);
}

int qtim_class::mov_per_frame()
{
	if (state == 1) return mov_add_frame();
	if (state == 2) mov_toggle(0);
	return 0;
}

void qtim_class::draw_record_lgt()
{
	OGL_string(57, 10, 10, "Quicktime Movie Recording...", 9999, 100, 0);
}

void qtim_class::stop_thread()
{
	if (state != 0) mov_stoprecord();
	if (!qt_thread_made) return;
	control_value = 0;
	UTL_message_queue_write(q_to_thread, nullptr);
	UTL_thread_join(qt_thread, qt_thread_join);
	UTL_message_queue_destroy(q_to_thread);
	UTL_message_queue_destroy(q_from_thread);
	q_to_thread = q_from_thread = nullptr;
	qt_thread_made = 0;
	// Every frame record came back with the last flush: give them up with the worker.
	for (movie_frame* f : usable_buffers) {
		nedfree(f->pixels);
		delete f;
	}
	usable_buffers.clear();
}

void qtim_class::qtim_wind()
{
	BTN_fillwin(1, 21);
	BTN_subwin(0, 15, -1, -1, -1, 296, "", nullptr, nullptr);
	if (state != 0) mov_toggle(0);
	BTN_flt_range(150, 415, &frame_rate, 2, 0, 10, 99, stls.str_table[527]);
	BTN_int_range(130, 365, &movie_dx, 4, 32, 2048, stls.str_table[528]);
	auto line = [](int entry, float y) { OGL_string(47, 20, y, stls.str_table[entry], 600, 100, 0); };
	if (quicktime_ok) {
		line(723, 285);
	} else {
		line(724, 285);
		line(725, 255);
		line(726, 245);
	}
	const float ys[] = {225, 195, 165, 125, 85};
	for (int i = 0; i < 5; ++i) line(727 + i, ys[i]);
}

// ---------------------------------------------------------------- start and stop

namespace {

void start_worker()
{
	UTL_message_queue_create(&q_to_thread);
	UTL_message_queue_create(&q_from_thread);
	THREAD_create(QT_Thread, nullptr, &qt_thread, &qt_thread_id, &qt_thread_join, 1);
	qt_thread_made = 1;
}

// The movie file, its track and the compressor; a failure is fatal. 0 when a movie is still
// open, after its notice.
int open_movie()
{
	static int movie_take = 0;
	std::string name, path;
	auto next_name = [&] {
		movie_take = qtim_next_take(movie_take);
		name = qtim_take_name(movie_take);
		path = app_path + name;
	};
	next_name();
	if (gCurrentMovie) {
		__VIDARU_alert(0, "Trying to create a movie but one already exists", path, "", "", t_alert, k_src, __LINE__);
		return 0;
	}
	// A name taken between the look and the creation is never overwritten: the next take is tried.
	for (int tries = 0; (qterr = PLT_movie_create(path, &gCurrentMovie)) == PLT_movie_exists && tries < 1000; ++tries)
		next_name();
	if (qterr) mov_alert("Could not CreateMovieFile to file: " + name, path, "(CreateMovieFile failed)", qterr);
	qterr = PLT_movie_add_track(gCurrentMovie, rec_dx, rec_dy, movie_time_scale);
	if (qterr) mov_alert("Could not BeginMediaEdits.", path, "(BeginMediaEdits failed)", qterr);
	qterr = PLT_jpeg_begin(rec_dx, rec_dy, &gCompressionID);
	if (qterr) mov_alert("Could not CompressSequenceBegin.", "", "(CompressSequenceBegin failed.)", qterr);
	gCompressBuffer = PLT_movie_sample_new();
	if (!gCompressBuffer)
		mov_alert("Could not GetMaxCompressionSize.", "", "(GetMaxCompressionSize failed.)", -ENOMEM);
	// A second's pause before the first frame, as the recorder always gave.
	const uint64_t t0 = xtim_class::microsecs();
	while (xtim_class::microsecs() - t0 < 1000000) UTL_sleep(1);
	return 1;
}

// Three records, each with exactly one frame of pixels.
void fill_frame_pool(int bytes)
{
	while (usable_buffers.size() < 3) usable_buffers.push_back(new movie_frame{0.0f, nullptr, 0});
	for (movie_frame* f : usable_buffers) {
		if (f->pixel_bytes == bytes) continue;
		nedfree(f->pixels);
		f->pixels = (unsigned char*)nedmalloc((size_t)bytes);
		f->pixel_bytes = bytes;
	}
}

// The pixel-pack buffer is made once and sized to the frame at each start.
void size_pack_buffer(int bytes)
{
	pbo_in_use = glExt.pbo_avail && mnw.alias_got == 0;
	if (!pbo_in_use) return;
	if (!pbo_id) glExt.glGenBuffersARB(1, &pbo_id);
	glExt.glBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, pbo_id);
	glExt.glBufferDataARB(GL_PIXEL_PACK_BUFFER_ARB, bytes, nullptr, GL_STREAM_READ_ARB);
	glExt.glBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, 0);
}

}  // namespace

void mov_startrecord()
{
	if (!qt_thread_made) start_worker();
	const int why = qtim_frame_size(mnw.wind_px_dx, mnw.wind_px_dy, qtim.movie_dx, &rec_dx, &rec_dy);
	if (why == 1)
		__VIDARU_alert(0, "Oops!", "You can NOT record movies in Zenthra at any Zenthra resolution higher that 2048 x 2048!",
			"This limit is to keep the VRAM requirements of Zenthra down.", "", t_alert, k_src, __LINE__);
	if (why == 2)
		xer << "Movie not started: the window is " << mnw.wind_px_dx << " x " << mnw.wind_px_dy << " pixels." << std::endl;
	if (why) {
		qtim.state = 0;
		return;
	}
	// The width follows the frame, clamped to the window like the height.
	qtim.movie_dx = rec_dx;
	qtim.movie_dy = rec_dy;
	const int bytes = rec_dx * rec_dy * 4;
	qt_array = (unsigned char*)nedmalloc((size_t)bytes);
	if (qtim.state == 1) {
		if (!open_movie()) {
			nedfree(qt_array);
			qt_array = nullptr;
			qtim.state = 0;
			return;
		}
		qtim.frames_done = 0;
	}
	start_time = prev_time = xtim.act_time;
	fill_frame_pool(bytes);
	size_pack_buffer(bytes);
}

void mov_stoprecord()
{
	control_value = 1;
	UTL_message_queue_write(q_to_thread, nullptr);
	// A worker that failed never answers: its posted fatal alert is shown here and ends the program.
	for (;;) {
		movie_frame* f = (movie_frame*)UTL_message_queue_read(q_from_thread, stop_poll_ms);
		if (f == &flush_answer) break;
		if (f)
			usable_buffers.push_back(f);
		else
			THREAD_check_exception(0);
	}
	if (qtim.state == 1) {
		if (!gCurrentMovie) {
			__VIDARU_alert(0, "Cannot finish record of a movie that was not started!", "", "", "", t_alert, k_src,
				__LINE__);
		} else {
			PLT_jpeg_end(gCompressionID);
			gCompressionID = nullptr;
			PLT_movie_sample_free(gCompressBuffer);
			gCompressBuffer = nullptr;
			qterr = PLT_movie_finish(gCurrentMovie);
			gCurrentMovie = nullptr;
			if (qterr) mov_alert("Could not AddMovieResource.", "", "(AddMovieResource failed.)", qterr);
		}
	}
	nedfree(qt_array);
	qt_array = nullptr;
	qtim.state = 0;
	pbo_has_data = 0;
}

// ---------------------------------------------------------------- capture

namespace {

void copy_state()
{
	OGL_setstate(fog_fals, 1, lit_fals, al_none, deR_fals, deW_fals);
	tman.bind_ref(t_QT_movie, 0, 0);
}

void bind_pack_buffer(GLuint name) { glExt.glBindBufferARB(GL_PIXEL_PACK_BUFFER_ARB, name); }

}  // namespace

int qtim_class::mov_add_frame()
{
	if (xtim.act_time == start_time) return 0;
	while (movie_frame* f = (movie_frame*)UTL_message_queue_read(q_from_thread, 0)) {
		usable_buffers.push_back(f);
		++frames_done;
	}
	float dt = xtim.act_time - prev_time;
	if (usable_buffers.empty() || qtim_frame_step(dt, frame_rate) == 0.0f) {
		draw_record_lgt();
		OGL_sbuff();
		return 1;
	}
	dt = qtim_frame_step(dt, frame_rate);
	prev_time += dt;
	movie_frame* rec = usable_buffers.front();
	const int bytes = rec_dx * rec_dy * 4;

	if (pbo_in_use && pbo_has_data) {
		bind_pack_buffer(pbo_id);
		glExt.glGetBufferSubDataARB(GL_PIXEL_PACK_BUFFER_ARB, 0, bytes, rec->pixels);
		bind_pack_buffer(0);
	}
	// The whole window into the capture texture, then the frame with the notice to the user.
	const int w = std::max(0, std::min(mnw.wind_px_dx, capture_side));
	const int h = std::max(0, std::min(mnw.wind_px_dy, capture_side));
	copy_state();
	glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
	draw_record_lgt();
	OGL_sbuff();

	// Scaled and upside down at the origin, where it is read: the window's top row comes first.
	copy_state();
	const float s = (float)w / capture_side, t = (float)h / capture_side;
	const float x2 = (float)rec_dx, y2 = (float)rec_dy;
	glColor4f(1, 1, 1, 1);
	glBegin(GL_QUADS);
	glTexCoord2f(0, t);
	glVertex2f(0, 0);
	glTexCoord2f(0, 0);
	glVertex2f(0, y2);
	glTexCoord2f(s, 0);
	glVertex2f(x2, y2);
	glTexCoord2f(s, t);
	glVertex2f(x2, 0);
	glEnd();

	if (pbo_in_use) {
		bind_pack_buffer(pbo_id);
		glReadPixels(0, 0, rec_dx, rec_dy, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, nullptr);
		bind_pack_buffer(0);
	} else {
		glReadPixels(0, 0, rec_dx, rec_dy, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8, rec->pixels);
	}
	rec->duration = dt;
	// With the pack buffer the first capture only fills it; each later record carries the
	// previous capture's pixels with the current step.
	if (!pbo_in_use || pbo_has_data) {
		usable_buffers.pop_front();
		UTL_message_queue_write(q_to_thread, rec);
	}
	pbo_has_data = 1;
	return 1;
}

// ---------------------------------------------------------------- worker

void* QT_Thread(void*)
{
	for (;;) {
		movie_frame* f = (movie_frame*)UTL_message_queue_read(q_to_thread, -1);
		if (!f) {
			UTL_message_queue_write(q_from_thread, &flush_answer);
			if (control_value == 0) return nullptr;
			continue;
		}
		memcpy(qt_array, f->pixels, (size_t)rec_dx * rec_dy * 4);
		if (qtim.state == 1) {
			if (!gCompressBuffer)
				__VIDARU_alert(0, "rel_assert Error! Possibly an out of range vector! Attach the debugger and see who called this!",
					"gCompressBuffer", "QT_Thread", "Please report this to Quenmark.", t_exit, k_src, __LINE__);
			qterr = PLT_jpeg_frame(gCompressionID, qt_array, rec_dx * 4, gCompressBuffer);
			if (qterr)
				mov_alert("Could not CompressSequenceFrame.",
					"YOU HAVE TO INSTALL THE LATEST QUICKTIME WITH AUTHORING MODULE FROM " + std::string(movie_codec_site) + "!",
					"(CompressSequenceBegin failed.)", qterr);
			qterr = PLT_movie_add_sample(gCurrentMovie, gCompressBuffer, qtim_media_units(f->duration));
			if (qterr) mov_alert("Could not AddMediaSample.", "", "AddMediaSample failed.", qterr);
		}
		UTL_message_queue_write(q_from_thread, f);
	}
}
