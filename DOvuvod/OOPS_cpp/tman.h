// The texture manager: every OpenGL texture of the program lives in a slot of `tman`. A texture
// ref is both the slot's index and the OpenGL texture name. Fixed refs (1 to 1129, and 1130 as a
// fixed load) are chosen by the caller; dynamic refs (1130 up) are handed out by file name and
// reference-counted. Loading (names, scaling, upload) is the second half of tman.cpp.
#ifndef TMAN_H
#define TMAN_H

#include <string>
#include <unordered_map>
#include <vector>

#include "Thread/UTL_thread.h"

// Refs the framework names.
enum {
	t_interface = 388,    // widget atlas and fonts 100, 102
	t_installer = 389,
	t_ins_back_1 = 390,
	t_ins_back_2 = 391,
	t_menus_KOR = 392,    // font 103
	t_blank_gray = 925,   // bound in place of a slot that is not loaded
	first_dynamic_ref = 1130
};

// What a failed pixel read does besides showing the grey fallback.
enum tex_fail_mode {
	tex_fail_silent = 0,
	tex_fail_scenery = 1, // scenery load-failure flag, then the log line
	tex_fail_plane = 2,   // aircraft load-failure flag, then the log line
	tex_fail_instl = 3,   // install load-failure flag, then the log line
	tex_fail_fatal = 4    // fatal alert, then the log line
};

// When a load runs; all three load at once, only tex_load_now shows the start-up line.
enum tex_load_time { tex_load_now = 100, tex_load_later = 101, tex_load_scenery = 102 };

// Slot states.
enum { tex_loaded = 100, tex_waiting = 101, tex_uninited = 102 };

// Load flags: bits 0-2 the colour kind (1 RGB, 2 RGBA, 3 ALPHA, 4 RGB or RGBA as the file has it,
// 5 RGBA or RGB as the file has it, 6 DEPTH, 7 RGB; 0 is invalid), then:
enum {
	tex_mipmap = 0x8,
	tex_clamp_st = 0x10,
	tex_clamp_s = 0x20,
	tex_res_finer = 0x40,
	tex_res_coarser = 0x80,
	tex_res_full = 0x100,
	tex_into_scratch = 0x200, // decode into scratch_array and upload from there
	tex_always = 0x400,       // set by every caller; no effect
	tex_float16 = 0x800,
	tex_sized8 = 0x1000,      // sized 8-bit internal format, no hardware mipmaps
	tex_no_pow2 = 0x2000
};

// The job record of one load.
struct tex_load_vars {
	int fail_mode;
	int ref;
	int flags;
	int is_new;
	int gl_format;
	int has_mips;
	unsigned char bytes_per_pixel;
	int use_file_alpha;
	int image_dx, image_dy;
	int tex_dx, tex_dy;
	std::string name;
	unsigned char* pixels;
};

// Registered by a caller of the background hooks: finishes the pending background load now.
class tman_force_finish_obj {
public:
	virtual void force_finish() = 0;
protected:
	~tman_force_finish_obj() = default;
};

class tman_class {
public:
	struct ref_dat_struct {
		std::string name;  // "un-inited" when free
		int gl_name;       // the ref after an upload, slot 925's after a failed read
		float image_dx, image_dy;
		float tex_dx, tex_dy;
		int vram;          // estimated bytes
		int format;        // 0 when free; a failed read copies slot 925's (0 while 925 is not loaded)
		int state;         // tex_uninited: the slot is free
		int flags;
		int fail_mode;
		int refcount;      // -1 for a fixed slot
	};

	int async_cursor;
	int loaded_count;
	int total_count;
	std::vector<ref_dat_struct> ref_dat;
	int scene_load_fail, plane_load_fail, instl_load_fail; // 0 none, 1 unreported, 2 reported
	tex_load_vars* async_job;
	int async_result;
	tman_force_finish_obj* force_finish;
	UTL_critical_section lock;

	tman_class();
	~tman_class();
	tman_class(const tman_class&) = delete;
	tman_class& operator=(const tman_class&) = delete;

	void bind_ref(int ref, int unit, int mode);
	void reset_bind();
	void set_blend_level(int unit, float value);

	void unload_texture(int ref);
	void release_texture(int ref);
	void purge_unused_texes();

	int total_texes();
	int loaded_texes();
	unsigned int tot_vram();
	float scale_rat();

	int has_scene_load_fail() { return scene_load_fail == 1; }
	int has_plane_load_fail() { return plane_load_fail == 1; }
	int has_instl_load_fail() { return instl_load_fail == 1; }
	void reset_scene_load_fail() { scene_load_fail = 0; }
	void reset_plane_load_fail() { plane_load_fail = 0; }
	void reset_instl_load_fail() { instl_load_fail = 0; }
	void mute_scene_load_fail() { scene_load_fail = 2; }
	void mute_plane_load_fail() { plane_load_fail = 2; }
	void mute_instl_load_fail() { instl_load_fail = 2; }

	void force_load_tex(int ref);
	int num_remaining_async_texes();
	void load_all_scenery_texes();
	int load_scenery_async_register(tman_force_finish_obj* obj);
	int load_scenery_async_work();
	int load_scenery_async_finalize();

	// Returns the ref, or 0 (empty name, or a fixed ref whose pixels could not be read).
	int load_texture(int fail_mode, int manual_ref, int flags, int load_time, const std::string& name);
	// The inner load of one slot, lock held: pixel read and upload.
	int load_texture_int(int fail_mode, int ref, int flags, const std::string& name, int is_new);
	// The pixel read: 0 failed, 1 pixels in scratch_array, 2 decoded from a file.
	int load_texture_io(tex_load_vars& job);
	// The upload into the slot: the ref, or 0 after a failed read.
	int load_texture_ogl(tex_load_vars& job, int read_result);

private:
	void free_slot(int ref);
	void grow_to(int size);
};

extern tman_class tman;
extern std::unordered_map<std::string, int> tex_hash; // name -> ref
extern tex_load_vars async_vars;                      // the background hooks' job

// The loader's own decode buffer (16 MiB plus 32 bytes).
const int scratch_array_temp_size = 16 * 1024 * 1024 + 32;
extern unsigned char scratch_array_temp[scratch_array_temp_size];

// The size rule of textures: a side outside 1 to 2048 pixels ends the program.
void check_dxy(int size, std::string name);

// Scale of an image of width x height (source 1 scratch_array, 2 a file) and the image and
// texture sizes that follow; sizes outside 1 to 2048 are fatal.
float TEX_get_scale(const std::string& name, int ref, int flags, int width, int height, int* image_dx,
	int* image_dy, int* tex_dx, int* tex_dy, int source);

// Reads and decodes an image file by trying its .dds, .png and .bmp forms; 1 on success.
int load_any_into_scratch(std::string name, int ref, int flags, int& gl_format, int& has_mips,
	unsigned char& bytes_per_pixel, int use_file_alpha, int& image_dx, int& image_dy, int& tex_dx, int& tex_dy);

#endif
