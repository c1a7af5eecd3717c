// Movie files over FFmpeg: the "mov" muxer writing through our own file descriptor (so that the
// file is created exclusively), the MJPEG encoder (tag 'jpeg') fed through swscale. FFmpeg is
// loaded when the first movie or sequence is begun (platform/libraries.h): it maps well over a
// hundred libraries (every codec it was built with), which a program that records nothing
// should neither wait for nor need.
#include "platform/movie.h"
#include "platform/libraries.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

// Each list names the functions taken from one library. The same lists produce the table's
// members, their first values and the lookups, so the three can't drift apart.
#define AVUTIL_CALLS(X) \
	X(av_log_set_level) X(av_malloc) X(av_free) X(av_freep) X(av_dict_set_int) X(av_dict_free) \
	X(av_frame_alloc) X(av_frame_free) X(av_frame_get_buffer) X(av_frame_make_writable) X(av_rescale_q)
#define SWSCALE_CALLS(X) X(sws_getContext) X(sws_scale) X(sws_freeContext)
#define AVCODEC_CALLS(X) \
	X(avcodec_find_encoder) X(avcodec_alloc_context3) X(avcodec_open2) X(avcodec_free_context) \
	X(avcodec_send_frame) X(avcodec_receive_packet) X(av_packet_alloc) X(av_packet_free) X(av_packet_unref)
#define AVFORMAT_CALLS(X) \
	X(av_guess_format) X(avformat_alloc_output_context2) X(avformat_new_stream) X(avformat_write_header) \
	X(av_write_frame) X(av_write_trailer) X(avformat_free_context) X(avio_alloc_context) \
	X(avio_context_free) X(avio_flush)

#define MOVIE_CALLS(X) AVUTIL_CALLS(X) SWSCALE_CALLS(X) AVCODEC_CALLS(X) AVFORMAT_CALLS(X)

namespace {

struct ffmpeg_table {
	MOVIE_CALLS(PLT_CALL_MEMBER)
};
// Holds the PLT_CALL_ABSENT entries until ffmpeg_loaded succeeds, so each way into FFmpeg must ask
// ffmpeg_loaded first.
ffmpeg_table ff = {MOVIE_CALLS(PLT_CALL_ABSENT)};

// Makes one lookup function per library for PLT_load_table; the part is pasted into the name, so
// avutil gives avutil_lookup.
#define LIBRARY_LOOKUP(part, CALLS)                                          \
	bool part##_lookup(void* lib, ffmpeg_table* fill, std::string* why) \
	{                                                                    \
		bool ok = true;                                                  \
		CALLS(PLT_CALL_LOOKUP)                                           \
		return ok;                                                       \
	}
LIBRARY_LOOKUP(avutil, AVUTIL_CALLS)
LIBRARY_LOOKUP(swscale, SWSCALE_CALLS)
LIBRARY_LOOKUP(avcodec, AVCODEC_CALLS)
LIBRARY_LOOKUP(avformat, AVFORMAT_CALLS)
#undef LIBRARY_LOOKUP

#define SONAME_NUMBER(n) #n
#define SONAME(lib, major) "lib" #lib ".so." SONAME_NUMBER(major)
// The versions the program was built against: another major version differs in its structures.
const char* const avutil_names[] = {SONAME(avutil, LIBAVUTIL_VERSION_MAJOR), nullptr};
// Were the major version 9, this would be "libswscale.so.9": the extra macro step expands the
// version before it is turned into text.
const char* const swscale_names[] = {SONAME(swscale, LIBSWSCALE_VERSION_MAJOR), nullptr};
const char* const avcodec_names[] = {SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR), nullptr};
const char* const avformat_names[] = {SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR), nullptr};

// A failure is remembered too, so a missing FFmpeg is looked for once and not again at every
// movie.
int ffmpeg_state = 0;  // 0 not tried, 1 loaded, -1 failed to load

// Loads FFmpeg once, each library after those it needs.
bool ffmpeg_loaded()
{
	if (ffmpeg_state == 0) {
		// The libraries fill a copy, so a failure halfway leaves ff without a mixture of found and
		// absent functions.
		ffmpeg_table fill = ff;
		bool ok = PLT_load_table(&fill, avutil_names, false, avutil_lookup, nullptr) &&
		          PLT_load_table(&fill, swscale_names, false, swscale_lookup, nullptr) &&
		          PLT_load_table(&fill, avcodec_names, false, avcodec_lookup, nullptr) &&
		          PLT_load_table(&fill, avformat_names, false, avformat_lookup, nullptr);
		if (ok) {
			ff = fill;
			// swscale warns about the full-range JPEG formats that MJPEG needs; errors still show.
			ff.p_av_log_set_level(AV_LOG_ERROR);
		}
		ffmpeg_state = ok ? 1 : -1;
	}
	return ffmpeg_state > 0;
}

// Found missing at the first movie.
const int no_ffmpeg = AVERROR(ELIBACC);

}  // namespace

// From here on the plain FFmpeg names go through the table: av_malloc(n) calls ff.p_av_malloc(n).
// A further FFmpeg function needs an entry in its library's list above and a line here.
#define av_log_set_level (ff.p_av_log_set_level)
#define av_malloc (ff.p_av_malloc)
#define av_free (ff.p_av_free)
#define av_freep (ff.p_av_freep)
#define av_dict_set_int (ff.p_av_dict_set_int)
#define av_dict_free (ff.p_av_dict_free)
#define av_frame_alloc (ff.p_av_frame_alloc)
#define av_frame_free (ff.p_av_frame_free)
#define av_frame_get_buffer (ff.p_av_frame_get_buffer)
#define av_frame_make_writable (ff.p_av_frame_make_writable)
#define av_rescale_q (ff.p_av_rescale_q)
#define sws_getContext (ff.p_sws_getContext)
#define sws_scale (ff.p_sws_scale)
#define sws_freeContext (ff.p_sws_freeContext)
#define avcodec_find_encoder (ff.p_avcodec_find_encoder)
#define avcodec_alloc_context3 (ff.p_avcodec_alloc_context3)
#define avcodec_open2 (ff.p_avcodec_open2)
#define avcodec_free_context (ff.p_avcodec_free_context)
#define avcodec_send_frame (ff.p_avcodec_send_frame)
#define avcodec_receive_packet (ff.p_avcodec_receive_packet)
#define av_packet_alloc (ff.p_av_packet_alloc)
#define av_packet_free (ff.p_av_packet_free)
#define av_packet_unref (ff.p_av_packet_unref)
#define av_guess_format (ff.p_av_guess_format)
#define avformat_alloc_output_context2 (ff.p_avformat_alloc_output_context2)
#define avformat_new_stream (ff.p_avformat_new_stream)
#define avformat_write_header (ff.p_avformat_write_header)
#define av_write_frame (ff.p_av_write_frame)
#define av_write_trailer (ff.p_av_write_trailer)
#define avformat_free_context (ff.p_avformat_free_context)
#define avio_alloc_context (ff.p_avio_alloc_context)
#define avio_context_free (ff.p_avio_context_free)
#define avio_flush (ff.p_avio_flush)

// Equals what PLT_movie_create returns when O_EXCL finds the name taken. AVERROR only negates the
// errno value, so this needs no loaded FFmpeg.
const int PLT_movie_exists = AVERROR(EEXIST);

// Owns the descriptor, the I/O context and the format context, all released by free_movie; the
// track belongs to the format context.
struct PLT_movie {
	int fd;
	AVIOContext* io;
	AVFormatContext* fmt;
	AVStream* track;
	// Kept apart from track->time_base, which avformat_write_header may change to units of the
	// muxer's choosing.
	AVRational time_base;  // the track's units as the caller counts them
	int64_t next_time;     // where the next sample starts, in those units
};

// All three are set up for one frame size in PLT_jpeg_begin, and the one frame is refilled for
// each picture.
struct PLT_jpeg_seq {
	AVCodecContext* codec;
	SwsContext* convert;
	AVFrame* frame;
};

// Filled by PLT_jpeg_frame and emptied by PLT_movie_add_sample, so one sample can serve a whole
// movie.
struct PLT_movie_sample {
	AVPacket* packet;
};

namespace {

const int k_io_buffer = 64 * 1024;

// FFmpeg calls this when its buffer is to go out. One write may take less than asked: if 40000 of
// 65536 bytes are taken, the next round offers the remaining 25536.
int write_fd(void* opaque, uint8_t* buf, int size)
{
	int fd = ((PLT_movie*)opaque)->fd;
	int done = 0;
	while (done < size) {
		ssize_t n = write(fd, buf + done, (size_t)(size - done));
		if (n < 0 && errno == EINTR) continue;
		// A write that returns 0 may leave errno at 0; EIO then keeps the result negative, so it
		// can't pass for success.
		if (n <= 0) return AVERROR(errno ? errno : EIO);
		done += (int)n;
	}
	return size;
}

// The muxer goes back to fill in sizes once the frames are written.
int64_t seek_fd(void* opaque, int64_t offset, int whence)
{
	int fd = ((PLT_movie*)opaque)->fd;
	// With this flag FFmpeg asks for the file's size and expects no move, so the position is put
	// back after looking at the end.
	if (whence & AVSEEK_SIZE) {
		off_t here = lseek(fd, 0, SEEK_CUR), end = lseek(fd, 0, SEEK_END);
		lseek(fd, here, SEEK_SET);
		return end < 0 ? AVERROR(errno) : end;
	}
	// AVSEEK_FORCE is FFmpeg's own flag and means nothing to lseek, so it is masked out.
	off_t at = lseek(fd, offset, whence & ~AVSEEK_FORCE);
	return at < 0 ? AVERROR(errno) : at;
}

// Also takes a half-built movie, skipping what is not there yet. The buffer is freed through the
// context because FFmpeg may have replaced the one it was given, and avio_context_free does not
// free it. Nothing is flushed here; PLT_movie_finish does that first.
void free_movie(PLT_movie* m)
{
	if (m->io) {
		av_freep(&m->io->buffer);
		avio_context_free(&m->io);
	}
	if (m->fmt) avformat_free_context(m->fmt);
	if (m->fd >= 0) close(m->fd);
	delete m;
}

}  // namespace

int PLT_movies_available()
{
	// Asked at start-up: looking would load FFmpeg. What is missing shows at the first movie.
	if (ffmpeg_state == 0) return 1;
	// If loading failed, the first test stops the line before anything is called through the
	// table.
	return ffmpeg_loaded() && avcodec_find_encoder(AV_CODEC_ID_MJPEG) && av_guess_format("mov", nullptr, nullptr) ? 1 : 0;
}

int PLT_movie_create(const std::string& path, PLT_movie** out)
{
	*out = nullptr;
	if (!ffmpeg_loaded()) return no_ffmpeg;
	PLT_movie* m = new PLT_movie{-1, nullptr, nullptr, nullptr, {1, 600}, 0};
	m->fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
	// Nothing is unlinked on this path: the name may belong to a file that was there before.
	if (m->fd < 0) {
		int err = AVERROR(errno);
		free_movie(m);
		return err;
	}
	int err = avformat_alloc_output_context2(&m->fmt, nullptr, "mov", nullptr);
	unsigned char* buffer = err < 0 ? nullptr : (unsigned char*)av_malloc(k_io_buffer);
	if (buffer) m->io = avio_alloc_context(buffer, k_io_buffer, 1, m, nullptr, write_fd, seek_fd);
	// Covers a failed buffer and a failed context alike. Without a context nothing owns the buffer
	// yet, so it is freed by hand.
	if (err >= 0 && !m->io) {
		av_free(buffer);
		err = AVERROR(ENOMEM);
	}
	if (err < 0) {
		free_movie(m);
		unlink(path.c_str());
		return err;
	}
	m->fmt->pb = m->io;
	// Tells FFmpeg that the I/O context is the caller's to close and free.
	m->fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
	*out = m;
	return 0;
}

// Writes the file header, so it must come before the first sample.
int PLT_movie_add_track(PLT_movie* m, int width, int height, int time_scale)
{
	m->track = avformat_new_stream(m->fmt, nullptr);
	if (!m->track) return AVERROR(ENOMEM);
	AVCodecParameters* par = m->track->codecpar;
	par->codec_type = AVMEDIA_TYPE_VIDEO;
	par->codec_id = AV_CODEC_ID_MJPEG;
	par->width = width;
	par->height = height;
	par->format = AV_PIX_FMT_YUVJ420P;
	m->time_base = AVRational{1, time_scale};
	m->track->time_base = m->time_base;
	AVDictionary* opts = nullptr;
	// Without this option the mov muxer may pick a finer time scale than the caller's.
	av_dict_set_int(&opts, "video_track_timescale", time_scale, 0);
	int err = avformat_write_header(m->fmt, &opts);
	av_dict_free(&opts);
	return err < 0 ? err : 0;
}

int PLT_movie_add_sample(PLT_movie* m, PLT_movie_sample* s, int duration)
{
	AVPacket* p = s->packet;
	p->stream_index = m->track->index;
	// JPEG frames are never reordered, so both times are equal. At a scale of 600, samples lasting
	// 20 start at 0, 20, 40; in a track counting 1/1200 seconds those become 0, 40, 80.
	p->pts = p->dts = av_rescale_q(m->next_time, m->time_base, m->track->time_base);
	p->duration = av_rescale_q(duration, m->time_base, m->track->time_base);
	// Each JPEG frame decodes without the others, so a player may start at any of them.
	p->flags |= AV_PKT_FLAG_KEY;
	m->next_time += duration;
	int err = av_write_frame(m->fmt, p);
	// av_write_frame leaves the packet with the caller, so its data is released here, whether or
	// not the write succeeded.
	av_packet_unref(p);
	return err < 0 ? err : 0;
}

int PLT_movie_finish(PLT_movie* m)
{
	// Without a track no header was written, so there is no trailer to add.
	int err = m->track ? av_write_trailer(m->fmt) : 0;
	if (err >= 0) {
		// Buffered bytes may fail only as they go out, so the error is read after the flush.
		avio_flush(m->io);
		err = m->io->error;
	}
	// EINVAL means the descriptor is of a kind that can't be synced, not that data was lost.
	if (err >= 0 && fsync(m->fd) != 0 && errno != EINVAL) err = AVERROR(errno);
	free_movie(m);
	return err < 0 ? err : 0;
}

int PLT_jpeg_begin(int width, int height, PLT_jpeg_seq** out)
{
	*out = nullptr;
	if (!ffmpeg_loaded()) return no_ffmpeg;
	const AVCodec* mjpeg = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
	if (!mjpeg) return AVERROR_ENCODER_NOT_FOUND;
	PLT_jpeg_seq* s = new PLT_jpeg_seq{avcodec_alloc_context3(mjpeg), nullptr, av_frame_alloc()};
	// Each later step runs only while err is 0, so the first failure falls through to the one
	// clean-up below.
	int err = s->codec && s->frame ? 0 : AVERROR(ENOMEM);
	if (!err) {
		s->codec->width = width;
		s->codec->height = height;
		s->codec->pix_fmt = AV_PIX_FMT_YUVJ420P;
		// The encoder requires a time base, but PLT_movie_add_sample sets the packet times itself,
		// so this does not affect the movie's timing.
		s->codec->time_base = AVRational{1, 600};
		// A fixed quantiser: normal quality, every frame alike.
		s->codec->flags |= AV_CODEC_FLAG_QSCALE;
		s->codec->global_quality = FF_QP2LAMBDA * 4;
		err = avcodec_open2(s->codec, mjpeg, nullptr);
	}
	if (!err) {
		s->frame->format = AV_PIX_FMT_YUVJ420P;
		s->frame->width = width;
		s->frame->height = height;
		// With a fixed quantiser the encoder takes the quality from the frame, so it is copied
		// there.
		s->frame->quality = s->codec->global_quality;
		err = av_frame_get_buffer(s->frame, 0);
	}
	if (!err) {
		// Both sizes are the same: only the pixel layout changes, from packed ARGB to planar YUV
		// with halved chroma.
		s->convert = sws_getContext(width, height, AV_PIX_FMT_ARGB, width, height, AV_PIX_FMT_YUVJ420P,
			SWS_BICUBIC, nullptr, nullptr, nullptr);
		if (!s->convert) err = AVERROR(EINVAL);
	}
	if (err < 0) {
		PLT_jpeg_end(s);
		return err;
	}
	*out = s;
	return 0;
}

// row_bytes is the distance between row starts, so it may exceed 4 * width when rows are padded.
int PLT_jpeg_frame(PLT_jpeg_seq* s, const unsigned char* argb, int row_bytes, PLT_movie_sample* into)
{
	// The encoder may still hold the buffer of the previous picture; the frame then gets one of
	// its own before being overwritten.
	int err = av_frame_make_writable(s->frame);
	if (err < 0) return err;
	const uint8_t* src[1] = {argb};
	const int src_stride[1] = {row_bytes};
	sws_scale(s->convert, src, src_stride, 0, s->codec->height, s->frame->data, s->frame->linesize);
	av_packet_unref(into->packet);
	err = avcodec_send_frame(s->codec, s->frame);
	// JPEG frames stand alone: each frame gives its packet at once.
	if (err >= 0) err = avcodec_receive_packet(s->codec, into->packet);
	return err < 0 ? err : 0;
}

// Takes null and the half-built sequence of a failed PLT_jpeg_begin, as the FFmpeg calls here
// accept null pointers.
void PLT_jpeg_end(PLT_jpeg_seq* s)
{
	if (!s) return;
	sws_freeContext(s->convert);
	av_frame_free(&s->frame);
	avcodec_free_context(&s->codec);
	delete s;
}

PLT_movie_sample* PLT_movie_sample_new()
{
	// The packet comes from FFmpeg, so null is also the answer when FFmpeg can't be loaded.
	if (!ffmpeg_loaded()) return nullptr;
	AVPacket* p = av_packet_alloc();
	return p ? new PLT_movie_sample{p} : nullptr;
}

void PLT_movie_sample_free(PLT_movie_sample* s)
{
	if (!s) return;
	av_packet_free(&s->packet);
	delete s;
}
