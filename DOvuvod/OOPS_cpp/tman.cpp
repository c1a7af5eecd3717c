// The texture manager.
//   slot table ........ construction, grow_to, free_slot, unload, release, purge, totals
//   binding ........... bind_ref, reset_bind, set_blend_level
//   background hooks .. force_load_tex, async register/work/finalize, load_all_scenery_texes
//   loading ........... load_texture, load_texture_int, load_texture_io, load_texture_ogl
//   file reading ...... check_dxy, TEX_get_scale, load_any_into_scratch
//
// Every member that reads or changes the slot table holds `lock` (recursive) through a guard, so
// that a fatal alert thrown through a caller never leaves it held.
#include "OOPS_cpp/tman.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "GenC/hl_above.h"
#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "OGL/OGL_ext.h"
#include "OOPS_cpp/xmap.h"
#include "TEX/TEX_bind.h"
#include "TEX/TEX_bmp.h"
#include "TEX/TEX_dds.h"
#include "TEX/TEX_png.h"
#include "TEX/TEX_utils.h"
#include "UTL/UTL_cmdline.h"
#include "platform/gl.h"

static const char* const k_src = "DOvuvod/OOPS_cpp/tman";

tman_class tman;
// 193 is only the starting bucket count; the map grows past it. Keys are file names as callers
// spell them, so two spellings of one file take two entries.
std::unordered_map<std::string, int> tex_hash(193);
// There is one record, so one background load can be pending at a time; async_job points here
// while it is.
tex_load_vars async_vars;
unsigned char scratch_array_temp[scratch_array_temp_size];

namespace {

// Locks for the length of a scope. Copying is forbidden because a second object would unlock the
// same section again.
struct tman_lock {
	explicit tman_lock(UTL_critical_section* in) : cs(in) { UTL_critical_section_lock(cs); }
	~tman_lock() { UTL_critical_section_unlock(cs); }
	tman_lock(const tman_lock&) = delete;
	tman_lock& operator=(const tman_lock&) = delete;
	UTL_critical_section* cs;
};

// What an empty slot holds, and what an out-of-range ref is read as. Its refcount of -1 keeps
// purge_unused_texes, which looks for 0, from picking slots that are already free.
const tman_class::ref_dat_struct k_free_slot = {"un-inited", 0, 0, 0, 0, 0, 0, 0, tex_uninited, 0, tex_fail_fatal, -1};

// Takes a double, so integer arguments are converted and f needs a floating-point conversion:
// fmt("%1.0f", 7) gives "7", while "%d" would be undefined. Text beyond 63 characters is cut.
std::string fmt(const char* f, double v)
{
	char buf[64];
	snprintf(buf, sizeof buf, f, v);
	return buf;
}

// Whether a slot is free is its state's word: a failed read leaves format 0 in a slot that is
// still taken (and, for a dynamic ref, still held).
bool is_free(const tman_class::ref_dat_struct& s) { return s.state == tex_uninited; }

// Matches by prefix, so a longer name that begins with these 13 characters counts too. A shorter
// name simply fails to match.
bool is_scratch_name(const std::string& name) { return name.compare(0, 13, "scratch_array") == 0; }

// Each level below 5 halves the side lengths. A level outside 0 to 5 gives full size.
float res_level_scale(int level)
{
	switch (level) {
	case 5: return 1.0f;
	case 4: return 0.5f;
	case 3: return 0.25f;
	case 2: return 0.125f;
	case 1: return 0.0625f;
	case 0: return 0.03125f;
	default: return 1.0f;
	}
}

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Smallest power of two not below n: 300 gives 512, 256 stays 256, and zero or less gives 1. The 1
// << 30 bound stops the shift before it overflows an int.
int next_pow2(int n)
{
	int p = 1;
	while (p < n && p < (1 << 30)) p <<= 1;
	return p;
}

// n & (n - 1) clears the lowest set bit, so zero remains only for a single-bit number: 64 & 63 is
// 0, but 96 & 95 is 64.
bool is_pow2(int n) { return n > 0 && (n & (n - 1)) == 0; }

bool is_dxt(int format)
{
	return format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || format == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT ||
		format == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT || format == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
}

}  // namespace

// ---------------------------------------------------------------- slot table

tman_class::tman_class()
	: async_cursor(0), loaded_count(0), total_count(0), scene_load_fail(0), plane_load_fail(0),
	  instl_load_fail(0), async_job(nullptr), async_result(0), force_finish(nullptr)
{
	UTL_critical_section_create(&lock);
}

tman_class::~tman_class() { UTL_critical_section_destroy(&lock); }

// The table grows and never shrinks here. Resizing may move the slots, so a reference into ref_dat
// must be taken after this call, not before.
void tman_class::grow_to(int size)
{
	if ((int)ref_dat.size() < size) ref_dat.resize(size, k_free_slot);
}

// The caller holds the lock and has checked that ref is inside the table. The slot's own fields
// drive the clean-up, so they are reset last.
void tman_class::free_slot(int ref)
{
	ref_dat_struct& s = ref_dat[ref];
	// A slot whose read failed borrows the grey texture's name; deleting that name here would take
	// the fallback away from the other slots that show it.
	if (s.gl_name != 0 && s.gl_name != t_blank_gray) {
		GLuint gl = s.gl_name;
		glDeleteTextures(1, &gl);
	}
	// loaded_count covers slots with a nonzero vram. A failed read leaves vram at 0 and was not
	// counted, so it is not subtracted either.
	if (s.state == tex_loaded && s.vram != 0) --loaded_count;
	if (!is_free(s)) --total_count;
	tex_hash.erase(s.name);
	s = k_free_slot;
}

void tman_class::unload_texture(int ref)
{
	tman_lock hold(&lock);
	// Worked out first so that the alert text never indexes outside the table; an out-of-range
	// fixed ref is then ignored.
	bool inside = ref >= 0 && ref < (int)ref_dat.size();
	if (ref >= first_dynamic_ref)
		__VIDARU_alert(0, "Error: dynamic textures should be released, not unloaded.",
			inside ? ref_dat[ref].name : k_free_slot.name, fmt("%f", ref), "", t_exit, k_src, __LINE__);
	if (inside) free_slot(ref);
}

// Drops one reference and deletes nothing. The texture stays in its slot and in tex_hash until
// purge_unused_texes runs, so a load of the same name before that reuses it without reading the
// file.
void tman_class::release_texture(int ref)
{
	tman_lock hold(&lock);
	bool inside = ref >= 0 && ref < (int)ref_dat.size();
	const std::string name = inside ? ref_dat[ref].name : k_free_slot.name;
	if (ref < first_dynamic_ref)
		__VIDARU_alert(0, "Trying to release a manual texture - use unload_texture.", fmt("%f", ref), name, "",
			t_exit, k_src, __LINE__);
	if (!inside) return;
	ref_dat_struct& s = ref_dat[ref];
	// Tested before the decrement, because -1 marks a slot that was loaded under a fixed ref or is
	// free, not one released too often.
	if (s.refcount == -1)
		__VIDARU_alert(0, "Ref count is negative - was never reffed.", fmt("%f", ref), name, "", t_exit, k_src,
			__LINE__);
	if (--s.refcount < 0)
		__VIDARU_alert(0, "Ref count went negative", fmt("%f", ref), name, "", t_exit, k_src, __LINE__);
}

// Frees dynamic slots whose count has come down to exactly 0. A fixed load into slot 1130 has a
// count of -1 and is passed over.
void tman_class::purge_unused_texes()
{
	tman_lock hold(&lock);
	for (int ref = first_dynamic_ref; ref < (int)ref_dat.size(); ++ref)
		if (ref_dat[ref].refcount == 0) free_slot(ref);
}

int tman_class::total_texes()
{
	tman_lock hold(&lock);
	return total_count;
}

int tman_class::loaded_texes()
{
	tman_lock hold(&lock);
	return loaded_count;
}

unsigned int tman_class::tot_vram()
{
	tman_lock hold(&lock);
	// The window's own pixels come first: 1024 x 768 at 32 bits adds 3145728 bytes. The slots'
	// vram estimates follow, where a failed read adds 0.
	unsigned int total = (unsigned int)mnw.wind_px_dx * (unsigned int)mnw.wind_px_dy * (unsigned int)mnw.wind_bits / 8u;
	for (const ref_dat_struct& s : ref_dat) total += (unsigned int)s.vram;
	return total;
}

float tman_class::scale_rat() { return res_level_scale(mnw.tex_res_level); }

// ---------------------------------------------------------------- binding

void tman_class::bind_ref(int ref, int unit, int mode)
{
	// The lookup runs under the lock but the alert must not, so these two locals carry the finding
	// out of the locked block.
	bool missing = false;
	std::string missing_name;
	{
		tman_lock hold(&lock);
		bool inside = ref >= 0 && ref < (int)ref_dat.size();
		const ref_dat_struct& s = inside ? ref_dat[ref] : k_free_slot;
		int gl_name = s.gl_name;
		// Ref 0 goes through with GL name 0 and no notice. A waiting slot shows grey silently,
		// since its load is still to come; any other unloaded or out-of-range ref shows grey and
		// is reported.
		if (ref != 0 && s.state != tex_loaded) {
			if (s.state != tex_waiting) {
				missing = true;
				missing_name = s.name;
			}
			gl_name = t_blank_gray;
		}
		TEX_bind_ref(gl_name, unit, mode);
	}
	// The notice runs the alert window's own frames: never with the manager locked. Those frames
	// bind the widget atlas, so the fallback is bound again for the caller's drawing.
	if (missing) {
		__VIDARU_alert(0, "missing non-scenery texture - how?", "", fmt("ref=%6.0f", ref), missing_name, t_alert,
			k_src, __LINE__);
		tman_lock hold(&lock);
		TEX_bind_ref(t_blank_gray, unit, mode);
	}
}

void tman_class::reset_bind() { TEX_reset_bind(); }

void tman_class::set_blend_level(int unit, float value) { TEX_set_blend_level(unit, value); }

// ---------------------------------------------------------------- background hooks

void tman_class::force_load_tex(int ref)
{
	tman_lock hold(&lock);
	if (ref < 0 || ref >= (int)ref_dat.size()) return;
	// A copy, because the load rewrites this slot while the name and settings are still being
	// passed along.
	const ref_dat_struct s = ref_dat[ref];
	// A slot whose read failed is also in state tex_loaded, so it is not tried again here.
	if (s.state != tex_loaded) load_texture_int(s.fail_mode, ref, s.flags, s.name, 1);
}

int tman_class::num_remaining_async_texes()
{
	tman_lock hold(&lock);
	int n = 0;
	for (int ref = async_cursor; ref < (int)ref_dat.size(); ++ref)
		if (ref_dat[ref].state == tex_waiting) ++n;
	return n;
}

// Counts the waiting slots first so that progress can be given as a fraction, then loads them in
// slot order on the calling thread.
void tman_class::load_all_scenery_texes()
{
	tman_lock hold(&lock);
	int total = 0;
	for (int ref = async_cursor; ref < (int)ref_dat.size(); ++ref)
		if (ref_dat[ref].state == tex_waiting) ++total;
	int done = 0;
	for (int ref = async_cursor; ref < (int)ref_dat.size(); ++ref) {
		if (ref_dat[ref].state != tex_waiting) continue;
		// Copied because the slot is rewritten by the load and the lock is dropped below, when the
		// table may change; s.name is still needed for the message.
		const ref_dat_struct s = ref_dat[ref];
		load_texture_int(s.fail_mode, ref, s.flags, s.name, 0);
		++done;
		// Reports after the 1st, 41st, 81st load and so on. With 100 waiting slots the progress
		// values are 0, 0.4 and 0.8.
		if ((done - 1) % 40 == 0) {
			std::string::size_type cut = s.name.rfind('/');
			std::string shown = cut == std::string::npos ? s.name : s.name.substr(cut + 1);
			float progress = (float)(done - 1) / (float)total;
			// The start-up line draws a frame: the lock is not held meanwhile.
			UTL_critical_section_unlock(&lock);
			VIDARU_show_init("Loading scenery texture " + shown + ".", &progress);
			UTL_critical_section_lock(&lock);
		}
	}
	// Later scans start behind the slots handled here and see only ones added since.
	async_cursor = (int)ref_dat.size();
}

// First of three steps: register picks the next waiting slot, work reads its pixels, finalize
// uploads them. Returns 1 with a job ready and 0 when nothing waits. The cursor stays put while
// jobs are found; a finished slot is skipped because its state is no longer tex_waiting.
int tman_class::load_scenery_async_register(tman_force_finish_obj* obj)
{
	for (int ref = async_cursor; ref < (int)ref_dat.size(); ++ref) {
		const ref_dat_struct& s = ref_dat[ref];
		if (s.state != tex_waiting) continue;
		// While this is set, load_texture_int calls it before loading a file of its own.
		force_finish = obj;
		async_vars = tex_load_vars();
		async_vars.fail_mode = s.fail_mode;
		async_vars.ref = ref;
		async_vars.flags = s.flags;
		async_vars.name = s.name;
		async_vars.is_new = 0;
		async_job = &async_vars;
		return 1;
	}
	async_cursor = (int)ref_dat.size();
	return 0;
}

// Does the pixel read and no upload. The pixels stay in a shared scratch buffer and the outcome in
// async_result until finalize, so no other file may be decoded in between.
int tman_class::load_scenery_async_work()
{
	if (!async_job) return 0;
	async_result = load_texture_io(*async_job);
	return async_result;
}

// Uploads what work read, then clears both pointers so that a new job can be registered. With
// nothing registered it returns 0.
int tman_class::load_scenery_async_finalize()
{
	if (!force_finish) return 0;
	int result = async_job ? load_texture_ogl(*async_job, async_result) : 0;
	force_finish = nullptr;
	async_job = nullptr;
	return result;
}

// ---------------------------------------------------------------- loading

int tman_class::load_texture(int fail_mode, int manual_ref, int flags, int load_time, const std::string& name)
{
	if (name.empty()) return 0;
	bool quiet_ref = manual_ref == 0 || manual_ref == 312 || manual_ref == t_interface || manual_ref == t_menus_KOR ||
		manual_ref == t_blank_gray || (manual_ref >= 423 && manual_ref <= 438);
	// Done before the lock is taken, because the start-up line draws a frame.
	if (load_time == tex_load_now && !is_scratch_name(name) && !quiet_ref)
		VIDARU_show_init("Loading bitmap " + name + ".", nullptr);

	tman_lock hold(&lock);
	if (load_time < tex_load_now || load_time > tex_load_scenery)
		__VIDARU_alert(0, "Trying to create an invalid texture load_time!", name, "value:", fmt("%1.0f", load_time),
			t_exit, k_src, __LINE__);
	// first_dynamic_ref itself is accepted, so 1130 can be loaded as a fixed ref.
	if (manual_ref < 0 || manual_ref > first_dynamic_ref)
		__VIDARU_alert(0, "Trying to bind too low or high a manual_ref!", name, "value:", fmt("%1.0f", manual_ref),
			t_exit, k_src, __LINE__);

	int ref = manual_ref;
	// Ref 0 asks for a dynamic slot by name. A known name gains a reference whether or not its
	// pixels still have to be loaded.
	if (ref == 0) {
		auto found = tex_hash.find(name);
		if (found != tex_hash.end()) {
			ref = found->second;
			ref_dat_struct& s = ref_dat[ref];
			++s.refcount;
			if (s.state == tex_loaded) return ref;
			return load_texture_int(fail_mode, ref, flags, name, 0);
		}
		// The default is a new slot at the end, but never below 1130. The scan then runs from the
		// top down, so the highest free slot wins: with 1131 and 1133 free, 1133 is taken.
		ref = (int)ref_dat.size() < first_dynamic_ref ? first_dynamic_ref : (int)ref_dat.size();
		for (int r = (int)ref_dat.size() - 1; r >= first_dynamic_ref; --r)
			if (is_free(ref_dat[r])) {
				ref = r;
				break;
			}
	}
	grow_to(ref + 1);

	ref_dat_struct& s = ref_dat[ref];
	// Loading a new name into a taken slot must drop the old name, or lookups would still lead
	// here. emplace leaves an existing entry alone, so a name already mapped to another slot keeps
	// that mapping.
	tex_hash.erase(s.name);
	tex_hash.emplace(name, ref);
	// A taken slot that is loaded again keeps its reference count and is not added to total_count
	// a second time.
	if (is_free(s)) {
		s = k_free_slot;
		s.name = name;
		s.state = tex_loaded;
		s.refcount = manual_ref == 0 ? 1 : -1;
		s.flags = flags;
		s.fail_mode = fail_mode;
		s.format = GL_RGBA;  // marks the slot taken until the upload sets the real format
		++total_count;
	}
	int result = load_texture_int(fail_mode, ref, flags, name, 1);
	// A new dynamic slot returns its ref even if the read failed, since the caller now holds a
	// reference and can bind the grey fallback. A fixed load reports the failure as 0.
	return manual_ref == 0 ? ref : result;
}

int tman_class::load_texture_int(int fail_mode, int ref, int flags, const std::string& name, int is_new)
{
	tman_lock hold(&lock);
	// A pending background job may have its decoded pixels in scratch_array_temp, which this read
	// would overwrite, so it is finished first. Scratch names upload straight from scratch_array
	// and leave that buffer alone.
	if (force_finish && !is_scratch_name(name)) force_finish->force_finish();
	// 16384 is 0x4000, one past the highest flag combination, as tex_no_pow2 at 0x2000 is the top
	// bit.
	if (flags < 0 || flags >= 16384)
		__VIDARU_alert(0, "Trying to bind an invalid filter type!", name, "value:", fmt("%1.0f", flags), t_exit,
			k_src, __LINE__);
	tex_load_vars job = tex_load_vars();
	job.fail_mode = fail_mode;
	job.ref = ref;
	job.flags = flags;
	job.is_new = is_new;
	job.name = name;
	int read = load_texture_io(job);
	return load_texture_ogl(job, read);
}

// Turns the colour kind into a format and finds the pixels. For a file, the format and byte count
// set here are a request, which load_any_into_scratch replaces with what it decoded; for
// scratch_array they stand as given.
int tman_class::load_texture_io(tex_load_vars& job)
{
	job.gl_format = GL_RGB;
	job.bytes_per_pixel = 3;
	job.use_file_alpha = 0;
	job.has_mips = 0;
	switch (job.flags & 7) {
	case 0:
		__VIDARU_alert(0, "BAD color enum for tman - see tman.h for valid colors!  We cannot pass 0.", "", "", "",
			t_exit, k_src, __LINE__);
		break;
	case 2: job.gl_format = GL_RGBA; job.bytes_per_pixel = 4; break;
	case 3: job.gl_format = GL_ALPHA; job.bytes_per_pixel = 1; break;
	case 4: job.use_file_alpha = 1; break;
	case 5: job.gl_format = GL_RGBA; job.bytes_per_pixel = 4; job.use_file_alpha = 1; break;
	case 6: job.gl_format = GL_DEPTH_COMPONENT; job.bytes_per_pixel = 1; break;
	default: break;
	}

	int result = 0;
	if (is_scratch_name(job.name)) {
		check_dxy(scratch_dx, job.name);
		check_dxy(scratch_dy, job.name);
		TEX_get_scale(job.name, job.ref, job.flags, scratch_dx, scratch_dy, &job.image_dx, &job.image_dy, &job.tex_dx,
			&job.tex_dy, 1);
		job.pixels = scratch_array;
		result = 1;
	} else if (!job.name.empty() &&
		load_any_into_scratch(job.name, job.ref, job.flags, job.gl_format, job.has_mips, job.bytes_per_pixel,
			job.use_file_alpha, job.image_dx, job.image_dy, job.tex_dx, job.tex_dy)) {
		job.pixels = scratch_array_temp;
		result = 2;
	}
	// With this flag the file was decoded into scratch_array instead of the loader's buffer, so
	// the pointer must follow it.
	if (job.flags & tex_into_scratch) job.pixels = scratch_array;
	return result;
}

namespace {

// Transparent pixels take the mean colour of the opaque ones in the 5 x 5 block around them, so
// that filtering at a cut-out's edge does not pull in the black of its empty pixels.
void bleed_colour(unsigned char* px, int w, int h)
{
	// Works in place on 4-byte pixels. A filled pixel keeps alpha 0, so it never serves as a
	// source for its neighbours and colour reaches at most two pixels out. Two opaque neighbours
	// with red 100 and 201 give 301 / 2 = 150.
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x) {
			unsigned char* p = px + ((size_t)y * w + x) * 4;
			if (p[3] != 0) continue;
			int sum[3] = {0, 0, 0}, n = 0;
			for (int yy = y - 2; yy <= y + 2; ++yy)
				for (int xx = x - 2; xx <= x + 2; ++xx) {
					if (xx < 0 || yy < 0 || xx >= w || yy >= h) continue;
					const unsigned char* q = px + ((size_t)yy * w + xx) * 4;
					if (q[3] == 0) continue;
					sum[0] += q[0], sum[1] += q[1], sum[2] += q[2];
					++n;
				}
			// No opaque pixel in reach: the colour stays as it was, which also avoids dividing by
			// zero.
			if (n == 0) continue;
			for (int c = 0; c < 3; ++c) p[c] = (unsigned char)(sum[c] / n);
		}
}

int internal_format_for(int format, int flags)
{
	int f = format;
	// BGR orders describe the pixels handed over, not a storage format, so they are stored as RGB
	// or RGBA.
	if (f == GL_BGRA) f = GL_RGBA;
	if (f == GL_BGR) f = GL_RGB;
	if (flags & tex_float16) {
		if (f == GL_RGB) f = GL_RGB16F_ARB;
		else if (f == GL_RGBA) f = GL_RGBA16F_ARB;
		else if (f == GL_ALPHA) f = GL_ALPHA16F_ARB;
	}
	if (f == GL_DEPTH_COMPONENT) f = GL_DEPTH_COMPONENT24;
	// Runs after the float step, so when both flags are set the float format stays: it no longer
	// equals GL_RGB or GL_RGBA.
	if (flags & tex_sized8) {
		if (f == GL_RGB) f = GL_RGB8;
		else if (f == GL_RGBA) f = GL_RGBA8;
	}
	return f;
}

}  // namespace

int tman_class::load_texture_ogl(tex_load_vars& job, int read_result)
{
	tman_lock hold(&lock);
	const int ref = job.ref;
	if (ref < 0 || ref >= (int)ref_dat.size()) {
		__VIDARU_alert(0, "(manual_ref>=ref_dat.size()!",
			"maybe we tried to load some texture thatis not avail, and we have not loaded the t_blank_gray yet?", "",
			"", t_exit, k_src, __LINE__);
		return 0;
	}
	ref_dat_struct& s = ref_dat[ref];

	// The slot borrows slot 925's texture and sizes and counts as loaded, so bind_ref shows grey
	// without a notice. If 925 is not loaded itself, the borrowed GL name may be 0.
	if (read_result == 0) {
		const ref_dat_struct& gray = t_blank_gray < (int)ref_dat.size() ? ref_dat[t_blank_gray] : k_free_slot;
		s.gl_name = gray.gl_name;
		s.image_dx = gray.image_dx;
		s.image_dy = gray.image_dy;
		s.tex_dx = gray.tex_dx;
		s.tex_dy = gray.tex_dy;
		s.format = gray.format;
		s.vram = 0;
		s.state = tex_loaded;
		int* flag = job.fail_mode == tex_fail_scenery ? &scene_load_fail
			: job.fail_mode == tex_fail_plane         ? &plane_load_fail
			: job.fail_mode == tex_fail_instl         ? &instl_load_fail
			                                          : nullptr;
		// Moves 0 to 1 only. A muted flag stays at 2, so further failures are not reported until
		// it is reset.
		if (flag && *flag == 0) *flag = 1;
		if (job.fail_mode == tex_fail_fatal)
			__VIDARU_alert(0, "Trying to load a texture that you do not have!",
				"This smacks of a mis-installed copy of Zenthra!",
				std::string("Get a new download from ") + app_site_name() + ". The missing file is:", job.name, t_exit,
				k_src, __LINE__);
		if (job.fail_mode != tex_fail_silent) xer << "WARNING: we are missing the texture: " << job.name << ".\n";
		return 0;
	}

	const int flags = job.flags;
	const bool compressed = is_dxt(job.gl_format);
	// Just for RGBA pixels freshly decoded from a file. Compressed blocks cannot be edited pixel
	// by pixel, and a supplied mip chain is left as it is.
	const bool bleed = job.bytes_per_pixel == 4 && read_result == 2 && !compressed && !job.has_mips;
	const bool nearest = ref == 388 || ref == 415 || ref == 421 || ref == 422 || (ref >= 423 && ref <= 438);
	const bool hw_mips = (flags & tex_mipmap) && glExt.automini_avail && !compressed && !(flags & tex_sized8);
	const bool sw_mips = (flags & tex_mipmap) && !job.has_mips && !hw_mips;
	// True when the slot already owns a GL texture of the same size and format, so its storage can
	// be refilled instead of allocated again. It has to be worked out before the slot's fields are
	// overwritten below.
	const bool in_place = s.state == tex_loaded && s.format == job.gl_format && s.tex_dx == (float)job.tex_dx &&
		s.tex_dy == (float)job.tex_dy && s.gl_name == ref;
	const int internal = internal_format_for(job.gl_format, flags);
	// A full mip chain adds 1/4 + 1/16 + ..., about a third. A 256 x 256 RGBA texture is 262144
	// bytes, or 348651 with mipmaps.
	const float mip_factor = (flags & tex_mipmap) ? 1.33f : 1.0f;

	// Must come before vram is set: 0 means the slot is not counted yet, so reloading a loaded
	// texture does not count it twice.
	if (s.vram == 0) ++loaded_count;
	s.name = job.name;
	s.state = tex_loaded;
	s.gl_name = ref;
	s.image_dx = (float)job.image_dx;
	s.image_dy = (float)job.image_dy;
	s.tex_dx = (float)job.tex_dx;
	s.tex_dy = (float)job.tex_dy;
	s.format = job.gl_format;
	s.flags = flags;
	s.vram = (int)((float)(job.tex_dx * job.tex_dy * job.bytes_per_pixel) * mip_factor);

	if (ref == 0) {
		__VIDARU_alert(0, "Trying to bind a null ref!", "", "", "", t_exit, k_src, __LINE__);
		__VIDARU_alert(0, "Trying to bind a null tex!", "", "", "", t_exit, k_src, __LINE__);
		return 0;
	}
	if (bleed) bleed_colour(job.pixels, job.tex_dx, job.tex_dy);
	if (!(flags & tex_no_pow2)) {
		if (!is_pow2(job.tex_dx) || !is_pow2(job.tex_dy))
			__VIDARU_alert(0, "load_tex: Trying to read a texture that is not a power of 2!", job.name, "", "", t_exit,
				k_src, __LINE__);
	}
	check_dxy(job.tex_dx, job.name);
	check_dxy(job.tex_dy, job.name);

	// The bind is made with one unit active, then the count and the GL_TEXTURE_2D enable are put
	// back, so a load in the middle of drawing leaves them as the caller had them.
	const int saved_units = num_units;
	num_units = 1;
	if (saved_units == 0) glEnable(GL_TEXTURE_2D);
	TEX_bind_ref(ref, 0, 0);
	if (saved_units == 0) glDisable(GL_TEXTURE_2D);
	num_units = saved_units;

	// Set before level 0 is sent, because GL builds the smaller levels at the moment the base
	// level changes.
	if (hw_mips) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 1);
	unsigned char* px = job.pixels;
	int w = job.tex_dx, h = job.tex_dy;
	// One pass per mip level, down to 1 x 1. A side that reaches 1 stays there while the other
	// keeps halving: 8 x 2, 4 x 1, 2 x 1, 1 x 1. Without supplied or software mipmaps the loop
	// ends after level 0.
	for (int level = 0;; ++level) {
		TEX_image_desc d = {job.gl_format, w, h, 0, 0};
		int size = TEX_bytes_needed_for_image(d);
		if (compressed) {
			if (in_place)
				glCompressedTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, job.gl_format, size, px);
			else
				glCompressedTexImage2D(GL_TEXTURE_2D, level, job.gl_format, w, h, 0, size, px);
		} else if (in_place) {
			glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, w, h, job.gl_format, GL_UNSIGNED_BYTE, px);
		} else {
			glTexImage2D(GL_TEXTURE_2D, level, internal, w, h, 0, job.gl_format, GL_UNSIGNED_BYTE, px);
		}
		if (w == 1 && h == 1) break;
		if (job.has_mips) {
			// Supplied levels lie one after another, so the next begins right behind this one's
			// bytes.
			px += size;
			w = w > 1 ? w / 2 : 1;
			h = h > 1 ? h / 2 : 1;
		} else if (sw_mips) {
			// Shrinks the pixels in their own buffer, so after the loop the buffer no longer holds
			// the full-size image.
			TEX_downscale(d, px, w > 1 ? 2 : 1, h > 1 ? 2 : 1);
			w = d.width;
			h = d.height;
		} else {
			break;
		}
	}

	// Replaces the estimate, which assumed 3 or 4 bytes per pixel, with the size GL reports. A 256
	// x 256 DXT1 level takes 32768 bytes, giving 43581 with the mipmap factor.
	if (compressed) {
		GLint is_compressed = 0;
		glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &is_compressed);
		if (is_compressed) {
			GLint bytes = 0;
			glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &bytes);
			s.vram = (int)((float)bytes * mip_factor);
		}
	}

	const int clamp = glExt.tex_clamp_avail ? GL_CLAMP_TO_EDGE : GL_CLAMP;
	// tex_clamp_s clamps horizontally and lets the texture repeat vertically; tex_clamp_st clamps
	// both ways.
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (flags & (tex_clamp_st | tex_clamp_s)) ? clamp : GL_REPEAT);
	glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (flags & tex_clamp_st) ? clamp : GL_REPEAT);
	if (glExt.aniso_avail) glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 1.0f);
	if (nearest) {
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	} else {
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (flags & tex_mipmap) ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	}
	// Makes sampling return the result of comparing the R coordinate with the stored depth, as
	// shadow mapping needs, instead of the depth itself.
	if (job.gl_format == GL_DEPTH_COMPONENT) {
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
	}
	return ref;
}

// ---------------------------------------------------------------- file reading

void check_dxy(int size, std::string name)
{
	if (size >= 1 && size <= TEX_max_dim) return;
	char buf[64];
	snprintf(buf, sizeof buf, "%1.0f", (double)size);
	stl_global = buf;
	__VIDARU_alert(0, "Trying to create a texture either less than 1 or greater than 2048!", name, "value:",
		stl_global, t_exit, k_src, __LINE__);
}

float TEX_get_scale(const std::string& name, int ref, int flags, int width, int height, int* image_dx,
	int* image_dy, int* tex_dx, int* tex_dy, int source)
{
	(void)ref;
	float scale = res_level_scale(mnw.tex_res_level);
	// The order matters: finer and coarser each change the level's scale and are clamped to 1,
	// tex_res_full then overrides both, and source 1 overrides everything. At level 3, finer turns
	// 0.25 into 0.5.
	if (flags & tex_res_finer) scale = clamp01(scale * 2.0f);
	if (flags & tex_res_coarser) scale = clamp01(scale * 0.5f);
	if (flags & tex_res_full) scale = 1.0f;
	if (source == 1) scale = 1.0f;
	// No side may drop below one pixel.
	if (width > 0 && scale < 1.0f / (float)width) scale = 1.0f / (float)width;
	// Raising the scale for the short side keeps the proportions: a 512 x 4 image at 0.03125 goes
	// up to 0.25 and becomes 128 x 1.
	if (height > 0 && scale < 1.0f / (float)height) scale = 1.0f / (float)height;
	const float max_size = (float)glExt.max_tex_size;
	// A limit below 1 skips the test, as the loop could otherwise never reach it. With a limit of
	// 1024, a 2048-wide image is halved once.
	if (max_size >= 1.0f)
		while (scale * (float)width > max_size || scale * (float)height > max_size) scale *= 0.5f;

	*image_dx = width > 0 ? (int)(scale * (float)width) : 0;
	*image_dy = height > 0 ? (int)(scale * (float)height) : 0;
	// The image keeps its scaled size and the texture is rounded up around it: 300 x 200 sits in
	// 512 x 256. With tex_no_pow2 both are the same.
	if (flags & tex_no_pow2) {
		*tex_dx = *image_dx;
		*tex_dy = *image_dy;
	} else {
		*tex_dx = next_pow2(*image_dx);
		*tex_dy = next_pow2(*image_dy);
	}
	// The source size is checked as well as the results, so an oversized image is refused even
	// when scaling would have made it fit.
	check_dxy(width, name);
	check_dxy(height, name);
	check_dxy(*image_dx, name);
	check_dxy(*image_dy, name);
	check_dxy(*tex_dx, name);
	check_dxy(*tex_dy, name);
	return scale;
}

namespace {

// The name with its last four characters replaced by ext, when they are an extension.
std::string with_ext(const std::string& name, const char* ext)
{
	// Only a dot followed by three characters counts: "a/b.bmp" becomes "a/b.dds", while
	// "a/b.jpeg" is returned unchanged.
	if (name.size() > 4 && name[name.size() - 4] == '.') return name.substr(0, name.size() - 4) + ext;
	return name;
}

// For compressed formats this is the number of colour channels, not the stored size, which is far
// smaller.
int decoded_bpp(int format)
{
	switch (format) {
	case GL_RGBA: case GL_BGRA:
	case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT: case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
	case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
		return 4;
	case GL_ALPHA: return 1;
	default: return 3;
	}
}

// After a whole-factor reduction the rows still carry the padding of the full-size image; lay
// them out again tex_dx pixels long, as the upload reads them.
void relayout_rows(unsigned char* px, const TEX_image_desc& d, int bpp, int tex_dx)
{
	// Example: width 100, pad 224, 4 bytes per pixel and tex_dx 128 give from 624, to 512 and used
	// 400, so each row moves to a multiple of 512 and its last 112 bytes are zeroed.
	size_t from = (size_t)d.width * bpp + d.pad;
	size_t to = (size_t)tex_dx * bpp;
	size_t used = (size_t)d.width * bpp;
	if (from == to || to < used) return;
	for (int y = 0; y < d.height; ++y) {
		// Old and new places of a row can overlap, which memcpy does not allow.
		memmove(px + y * to, px + y * from, used);
		memset(px + y * to + used, 0, to - used);
	}
}

}  // namespace

int load_any_into_scratch(std::string name, int ref, int flags, int& gl_format, int& has_mips,
	unsigned char& bytes_per_pixel, int use_file_alpha, int& image_dx, int& image_dy, int& tex_dx, int& tex_dy)
{
	if (bytes_per_pixel < 1 || bytes_per_pixel > 4)
		__VIDARU_alert(0, "Trying to bind too low or high a number of bytes!", name, "value:",
			fmt("%1.0f", bytes_per_pixel), t_exit, k_src, __LINE__);
	const bool into_scratch = (flags & tex_into_scratch) != 0;
	unsigned char* target = into_scratch ? scratch_array : scratch_array_temp;
	const size_t target_size = into_scratch ? (size_t)scratch_array_size : (size_t)scratch_array_temp_size;

	// For "a/b.png" the order is a/b.dds twice, then a/b.png, then a/b.bmp; the first that opens
	// is used. With --no_dds the name as given takes the first two places.
	const std::string first = cmdline.has_option("--no_dds") ? name : with_ext(name, ".dds");
	const std::string candidates[4] = {first, first, with_ext(name, ".png"), with_ext(name, ".bmp")};
	xmap_class map;
	for (const std::string& c : candidates)
		if (map.retry(c)) {
			name = c;
			break;
		}
	// Covers both a file that never opened and one too short for the 8 signature bytes compared
	// below.
	if (!map.mem_begin || map.mem_end - map.mem_begin <= 7) return 0;

	const unsigned char* head = (const unsigned char*)map.mem_begin;
	const unsigned long wanted = bytes_per_pixel == 1 ? GL_ALPHA : (bytes_per_pixel == 4 ? GL_RGBA : GL_RGB);
	TEX_image_desc desc = {0, 0, 0, 0, 0};
	unsigned char* dds_chain = nullptr;
	bool read = false;
	// The decoder is chosen by the file's first bytes, not its extension. A DDS without mipmaps is
	// not accepted, as lower resolutions are taken from its chain.
	if (memcmp(head, "DDS ", 4) == 0 && TEX_load_dds(name, &map, dds_chain, desc) && desc.has_mipmaps) read = true;
	if (!read && head[0] == 'B' && head[1] == 'M') {
		unsigned char* out = target;
		desc = TEX_image_desc{0, 0, 0, 0, 0};
		read = TEX_load_bmp(name, &map, out, wanted, 0, 1, desc) != 0;
	}
	if (!read && png_sig_cmp(head, 0, 8) == 0) {
		unsigned char* out = target;
		desc = TEX_image_desc{0, 0, 0, 0, 0};
		read = TEX_load_png(name, &map, out, wanted, 0, 1, use_file_alpha, desc) != 0;
		dds_chain = nullptr;
	}
	if (!read) return 0;

	// From here on the caller's requested format gives way to what the decoder delivered; the
	// references carry it back into the job for the upload.
	bytes_per_pixel = (unsigned char)decoded_bpp(desc.format);
	gl_format = desc.format;
	has_mips = desc.has_mipmaps;
	float scale = TEX_get_scale(name, ref, flags, desc.width, desc.height, &image_dx, &image_dy, &tex_dx, &tex_dy, 2);
	float inv = 1.0f / scale;

	if (dds_chain) {
		// Lower resolutions are the chain's own smaller levels.
		while (inv > 1.0f) {
			// Each pass skips one level: a scale of 0.25 gives 4, then 2, then 1, so two levels
			// are passed over. The skipped size must be taken before desc is halved.
			inv *= 0.5f;
			TEX_image_desc level = {desc.format, desc.width, desc.height, 0, 0};
			dds_chain += TEX_bytes_needed_for_image(level);
			desc.width = desc.width > 1 ? desc.width / 2 : 1;
			desc.height = desc.height > 1 ? desc.height / 2 : 1;
		}
		size_t bytes = (size_t)TEX_bytes_needed_for_image(desc);
		// Checks both the room in the target and the end of the mapped file before copying, so a
		// truncated file counts as a failed read.
		if (bytes == 0 || bytes > target_size || (const char*)dds_chain + bytes > map.mem_end) return 0;
		memcpy(target, dds_chain, bytes);
		// DDS stores the top row first, while OpenGL takes the first row as the bottom.
		TEX_flip_y(desc, target);
		return 1;
	}
	if (inv != 1.0f) {
		// BMP and PNG pixels shrink by a whole factor, here the inverse scale: 0.25 gives 4, so
		// 256 x 256 becomes 64 x 64. Capping it at each side keeps that side at one pixel or more.
		int f = (int)inv;
		TEX_downscale(desc, target, f < desc.width ? f : desc.width, f < desc.height ? f : desc.height);
		relayout_rows(target, desc, bytes_per_pixel, tex_dx);
	}
	return 1;
}
