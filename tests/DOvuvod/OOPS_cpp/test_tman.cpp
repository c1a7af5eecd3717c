// The texture manager: slots, refs, binding, counts and loading, seen through its table and the
// OpenGL calls it makes (recorded, no context needed).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include <pthread.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "OGL/OGL_ext.h"
#include "OOPS_cpp/tman.h"
#include "TEX/TEX_bind.h"
#include "TEX/TEX_png.h"
#include "UTL/UTL_cmdline.h"
#include "platform/gl.h"
#include "support/alert_capture.h"
#include "support/file_text.h"
#include "support/gl_recorder.h"
#include "support/temp_dir.h"
#include "tests/DOvuvod/TEX/image_files.h"

namespace {

gl_call call(const char* name, std::vector<double> args) { return {name, args}; }

// An RGBA image of w x h pixels in one colour, written as a PNG file.
void write_png(const std::string& path, int w, int h, unsigned char r = 200, unsigned char a = 255)
{
	// Four bytes per pixel, and the size_t cast keeps the product out of int arithmetic. The
	// ASSERT below only leaves this helper, so a test whose file could not be written runs on and
	// fails later at its load.
	std::vector<unsigned char> px((size_t)w * h * 4);
	for (size_t i = 0; i < px.size(); i += 4) px[i] = r, px[i + 1] = 10, px[i + 2] = 20, px[i + 3] = a;
	TEX_image_desc d = {GL_RGBA, w, h, 0, 0};
	ASSERT_EQ(TEX_save_png(path, d, px.data()), 1) << path;
}

// A scratch image of w x h RGBA pixels for the built-in loads.
void fill_scratch(int w, int h)
{
	// Loads named "scratch_array:..." take their size from these two globals and their pixels from
	// this buffer, so a test has to call this before such a load.
	scratch_dx = w, scratch_dy = h;
	memset(scratch_array, 0x7F, (size_t)w * h * 4);
}

// Every test starts with an empty manager on a 1024 x 768 x 32 window at full texture resolution.
class TextureManager : public ::testing::Test {
protected:
	// The manager, the window settings and the OpenGL capabilities are globals shared by the tests
	// of this process, so each value the tests depend on is set again here. The pointer is moved
	// up to the next multiple of 16: storage at an address with remainder 4 gets 12 added, and
	// storage already aligned gets (16 - 0) % 16 = 0.
	void SetUp() override
	{
		// Start-up points the buffer at its aligned storage; tests do it themselves.
		if (!scratch_array) scratch_array = scratch_array_storage + (16 - (uintptr_t)scratch_array_storage % 16) % 16;
		// The table, the two counts and the name hash are separate state and must be emptied
		// together. Clearing only the table would leave old totals, and names that lead to slots
		// which no longer exist.
		tman.ref_dat.clear();
		tman.loaded_count = tman.total_count = 0;
		tman.scene_load_fail = tman.plane_load_fail = tman.instl_load_fail = 0;
		tex_hash.clear();
		mnw.wind_px_dx = 1024, mnw.wind_px_dy = 768, mnw.wind_bits = 32;
		mnw.tex_res_level = 5;
		glExt.max_tex_size = 2048;
		glExt.tex_clamp_avail = 1;
		glExt.automini_avail = 0;
		glExt.aniso_avail = 0;
		ren.max_tex_units = 8;
		TEX_reset_bind();
		// Cleared last, so that calls made while setting up are not taken for calls of the test.
		rec.clear();
	}
	void TearDown() override
	{
		// Erased here as well as in the test that sets it, so that the switch does not stay on for
		// later tests when that test ends early.
		cmdline.options.erase("--no_dds");
		tman.ref_dat.clear();
		tex_hash.clear();
		tman.loaded_count = tman.total_count = 0;
	}
	gl_recorder rec;
	TempDir dir;
};

// ---------------------------------------------------------------- binding

TEST_F(TextureManager, BindingASlotNeverLoadedBindsTheFallbackWithANotice)
{
	AlertCapture alerts;
	// The table is empty, so 392 lies past its end and the notice shows the name of a free slot.
	// The fallback, OpenGL name 925, is bound even though nothing was loaded there, and the alert
	// is of the kind that lets the caller carry on.
	tman.bind_ref(392, 0, 0);
	ASSERT_EQ(alerts.alerts.size(), 1u);
	expect_alert(alerts.alerts[0],
	             {"missing non-scenery texture - how?", "", "ref=   392", "un-inited", t_alert, "DOvuvod/OOPS_cpp/tman"});
	EXPECT_EQ(rec.named("glBindTexture"), (std::vector<gl_call>{call("glBindTexture", {GL_TEXTURE_2D, 925})}));
}

TEST_F(TextureManager, RefZeroBindsNoTextureQuietly)
{
	AlertCapture alerts;
	tman.bind_ref(388, 0, 0);  // something else first, so the cache sees a change
	rec.clear();
	alerts.alerts.clear();
	tman.bind_ref(0, 0, 0);
	EXPECT_TRUE(alerts.alerts.empty());
	EXPECT_EQ(rec.named("glBindTexture"), (std::vector<gl_call>{call("glBindTexture", {GL_TEXTURE_2D, 0})}));
}

TEST_F(TextureManager, NegativeRefsAreOutsideTheTable)
{
	AlertCapture alerts;
	tman.bind_ref(-5, 0, 0);
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s3, "ref=    -5");
	EXPECT_EQ(rec.named("glBindTexture"), (std::vector<gl_call>{call("glBindTexture", {GL_TEXTURE_2D, 925})}));
	// Unloading a negative ref does nothing: no second alert, and the table is not grown to make
	// room for it.
	tman.unload_texture(-5);
	EXPECT_EQ(alerts.alerts.size(), 1u);
	EXPECT_TRUE(tman.ref_dat.empty());
}

TEST_F(TextureManager, BindingNoticeComesAfterTheLockIsReleased)
{
	// The hook captures nothing, so it reports through a static, which is reset by hand because it
	// keeps its value when the test is repeated in one process.
	static bool lock_was_free;
	lock_was_free = false;
	VIDARU_alert_hook = [](const std::string&, const std::string&, const std::string&, const std::string&, int,
							const char*, int) {
		// The attempt comes from a second thread because a recursive mutex would let its owner
		// lock it again, and the result would then say nothing about whether it was free.
		std::thread other([] {
			if (pthread_mutex_trylock(&tman.lock) == 0) {
				lock_was_free = true;
				pthread_mutex_unlock(&tman.lock);
			}
		});
		other.join();
	};
	tman.bind_ref(392, 0, 0);
	VIDARU_alert_hook = nullptr;
	EXPECT_TRUE(lock_was_free);
}

TEST_F(TextureManager, FailedSlotBindsTheFallbackNameWithoutNotice)
{
	AlertCapture alerts;
	EXPECT_EQ(tman.load_texture(tex_fail_silent, 500, 2, tex_load_later, dir.path() + "missing.png"), 0);
	rec.clear();
	// A failed slot takes over the OpenGL name of the grey fallback slot. That slot is not loaded
	// here, so the name is 0; with the grey loaded it would be 925.
	tman.bind_ref(500, 0, 0);
	EXPECT_TRUE(alerts.alerts.empty());
	EXPECT_EQ(rec.named("glBindTexture"), (std::vector<gl_call>{call("glBindTexture", {GL_TEXTURE_2D, 0})}));
}

// ---------------------------------------------------------------- wrong kinds of ref

TEST_F(TextureManager, WrongKindOfRefIsFatal)
{
	AlertCapture alerts;
	// Dynamic refs start at 1130 and are counted, so they are given back with release_texture;
	// lower refs are fixed slots and go through unload_texture. Under AlertCapture a fatal alert
	// throws instead of ending the program, which is why the manager's lock has to be free again
	// afterwards.
	EXPECT_THROW(tman.unload_texture(1130), fatal_alert);
	EXPECT_EQ(alerts.alerts.back().s1, "Error: dynamic textures should be released, not unloaded.");
	EXPECT_EQ(alerts.alerts.back().s3, "1130.000000");
	EXPECT_THROW(tman.release_texture(389), fatal_alert);
	EXPECT_EQ(alerts.alerts.back().s1, "Trying to release a manual texture - use unload_texture.");
	EXPECT_EQ(alerts.alerts.back().s2, "389.000000");
	// The lock is free again after each fatal alert.
	EXPECT_EQ(pthread_mutex_trylock(&tman.lock), 0);
	pthread_mutex_unlock(&tman.lock);
}

TEST_F(TextureManager, ReleasingAFixedSlotByADynamicRefIsFatal)
{
	AlertCapture alerts;
	fill_scratch(4, 4);
	// 1130 is the one ref on both sides of the border: load_texture still takes it as a fixed
	// slot, while release_texture already treats it as dynamic. The fixed load leaves the refcount
	// at -1, and that is how the release finds out that nobody ever took a reference.
	tman.load_texture(tex_fail_fatal, 1130, 2, tex_load_now, "scratch_array:fixed");
	EXPECT_THROW(tman.release_texture(1130), fatal_alert);
	EXPECT_EQ(alerts.alerts.back().s1, "Ref count is negative - was never reffed.");
}

// ---------------------------------------------------------------- totals and scale

TEST_F(TextureManager, EmptyManagerCountsTheFrameBufferOnly)
{
	// The frame buffer is 1024 x 768 pixels at 32 bits, so 786432 x 4 = 3145728 bytes are counted
	// before any texture is loaded.
	EXPECT_EQ(tman.tot_vram(), 3145728u);
	EXPECT_EQ(tman.total_texes(), 0);
	EXPECT_EQ(tman.loaded_texes(), 0);
}

TEST_F(TextureManager, ScaleFollowsTheResolutionLevel)
{
	// Each level below 5 halves the size, so level 0 gives 1/32 = 0.03125, and levels above 5 stay
	// at full size. The values are exact binary fractions, so they can be compared without a
	// tolerance.
	const float scales[] = {0.03125f, 0.0625f, 0.125f, 0.25f, 0.5f, 1.0f, 1.0f};
	for (int level = 0; level <= 6; ++level) {
		mnw.tex_res_level = level;
		EXPECT_EQ(tman.scale_rat(), scales[level]) << level;
	}
}

TEST_F(TextureManager, ScaleAndSizes)
{
	// The scale at level 3 is 0.25. Flag 0x100 keeps the image whole, while 0x80 halves it once
	// more, so 256 becomes 32. At level 0 a 4 x 1024 image would shrink to less than one pixel
	// across, so the scale stops at 0.25 and gives 1 x 256. A 2048-wide image on a card limited to
	// 1024 is halved. The texture sides tx and ty are rounded up to powers of two, 300 x 200 to
	// 512 x 256, unless flag 0x2000 is set.
	struct {
		int level, flags, w, h, max;
		float scale;
		int ix, iy, tx, ty;
	} const cases[] = {
		{5, 0x40, 256, 256, 2048, 1.0f, 256, 256, 256, 256},
		{3, 0x100, 256, 256, 2048, 1.0f, 256, 256, 256, 256},
		{3, 0x80, 256, 256, 2048, 0.125f, 32, 32, 32, 32},
		{0, 0, 4, 1024, 2048, 0.25f, 1, 256, 1, 256},
		{5, 0, 2048, 512, 1024, 0.5f, 1024, 256, 1024, 256},
		{5, 0, 300, 200, 2048, 1.0f, 300, 200, 512, 256},
		{5, 0x2000, 300, 200, 2048, 1.0f, 300, 200, 300, 200},
	};
	for (const auto& c : cases) {
		mnw.tex_res_level = c.level;
		glExt.max_tex_size = c.max;
		int ix, iy, tx, ty;
		EXPECT_EQ(TEX_get_scale("x", 1, c.flags, c.w, c.h, &ix, &iy, &tx, &ty, 2), c.scale) << c.w << "x" << c.h;
		EXPECT_EQ(ix, c.ix);
		EXPECT_EQ(iy, c.iy);
		EXPECT_EQ(tx, c.tx);
		EXPECT_EQ(ty, c.ty);
	}
}

TEST_F(TextureManager, ImageWiderThan2048IsFatalEvenWhenScaledDown)
{
	AlertCapture alerts;
	// At level 0 the image would shrink to 4096 / 32 = 128 pixels, well inside the limit. The
	// check looks at the size before scaling, so it is fatal all the same.
	mnw.tex_res_level = 0;
	int ix, iy, tx, ty;
	EXPECT_THROW(TEX_get_scale("wide", 1, 0, 4096, 64, &ix, &iy, &tx, &ty, 2), fatal_alert);
	EXPECT_EQ(alerts.alerts[0].s1, "Trying to create a texture either less than 1 or greater than 2048!");
	EXPECT_EQ(alerts.alerts[0].s4, "4096");
}

// ---------------------------------------------------------------- built-in loads

TEST_F(TextureManager, BuiltInImagesLoadIntoFixedSlots)
{
	// Slot 388 is the only one of the four filtered with GL_NEAREST, although all are loaded with
	// the same flags: the filter here depends on the ref.
	struct {
		int ref, w, h;
		int min_filter;
	} const cases[] = {
		{389, 1010, 764, GL_LINEAR}, {390, 1024, 768, GL_LINEAR}, {391, 1024, 768, GL_LINEAR}, {388, 512, 512, GL_NEAREST},
	};
	for (const auto& c : cases) {
		rec.clear();
		fill_scratch(c.w, c.h);
		EXPECT_EQ(tman.load_texture(tex_fail_fatal, c.ref, 0x502, tex_load_now, "scratch_array:hardwired textures"),
			c.ref);
		const tman_class::ref_dat_struct& s = tman.ref_dat[c.ref];
		// Both sides round up to a power of two, and 764 and 768 both go to 1024, so the textures
		// are square even though the images are not.
		const int tex = c.w > 512 ? 1024 : 512;
		EXPECT_EQ(s.image_dx, (float)c.w);
		EXPECT_EQ(s.image_dy, (float)c.h);
		EXPECT_EQ(s.tex_dx, (float)tex);
		EXPECT_EQ(s.tex_dy, (float)tex);
		EXPECT_EQ(s.format, GL_RGBA);
		// The ref itself serves as the OpenGL texture name, which is why the expected binds
		// elsewhere can be written with the ref number.
		EXPECT_EQ(s.gl_name, c.ref);
		EXPECT_EQ(s.vram, tex * tex * 4);
		// Fixed slots are not reference counted and keep -1; dynamic slots count their holders
		// from 0 upwards.
		EXPECT_EQ(s.refcount, -1);
		EXPECT_EQ(rec.named("glTexImage2D"),
			(std::vector<gl_call>{call("glTexImage2D", {GL_TEXTURE_2D, 0, GL_RGBA, (double)tex, (double)tex, 0, GL_RGBA,
				GL_UNSIGNED_BYTE, 1})}));
		EXPECT_EQ(rec.named("glTexParameteri"),
			(std::vector<gl_call>{call("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT}),
				call("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT}),
				call("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (double)c.min_filter}),
				call("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
					(double)(c.min_filter == GL_NEAREST ? GL_NEAREST : GL_LINEAR)})}));
	}
	EXPECT_EQ(tman.total_texes(), 4);
	EXPECT_EQ(tman.loaded_texes(), 4);
	// The frame buffer, three textures of 1024 x 1024 x 4 bytes and one of 512 x 512 x 4. The
	// slots from earlier rounds of the loop stay loaded, so all four are in the sum.
	EXPECT_EQ(tman.tot_vram(), 3145728u + 3u * 4194304u + 1048576u);
}

TEST_F(TextureManager, SameSizeReloadReplacesThePixelsInPlace)
{
	fill_scratch(64, 64);
	tman.load_texture(tex_fail_fatal, 400, 0x502, tex_load_now, "scratch_array:a");
	rec.clear();
	// With the size and format unchanged the existing storage is refilled by glTexSubImage2D. The
	// slot takes the new name, and the counts stay as they were because the slot was already
	// taken. The 32 x 32 image further down no longer fits that storage and needs a new
	// glTexImage2D.
	tman.load_texture(tex_fail_fatal, 400, 0x502, tex_load_now, "scratch_array:b");
	EXPECT_TRUE(rec.named("glTexImage2D").empty());
	EXPECT_EQ(rec.named("glTexSubImage2D").size(), 1u);
	EXPECT_EQ(tman.total_texes(), 1);
	EXPECT_EQ(tman.loaded_texes(), 1);
	EXPECT_EQ(tman.ref_dat[400].name, "scratch_array:b");
	fill_scratch(32, 32);
	rec.clear();
	tman.load_texture(tex_fail_fatal, 400, 0x502, tex_load_now, "scratch_array:c");
	EXPECT_EQ(rec.named("glTexImage2D").size(), 1u);
}

TEST_F(TextureManager, UnloadFreesTheSlotAndItsTexture)
{
	fill_scratch(8, 8);
	tman.load_texture(tex_fail_fatal, 420, 0x502, tex_load_now, "scratch_array:x");
	rec.clear();
	tman.unload_texture(420);
	EXPECT_EQ(rec.named("glDeleteTextures").size(), 1u);
	const tman_class::ref_dat_struct& s = tman.ref_dat[420];
	EXPECT_EQ(s.name, "un-inited");
	EXPECT_EQ(s.state, tex_uninited);
	EXPECT_EQ(s.format, 0);
	EXPECT_EQ(tman.total_texes(), 0);
	EXPECT_EQ(tman.loaded_texes(), 0);
	// The name has to leave the hash together with the slot; otherwise a later dynamic load of
	// that name would be given a ref that has been freed.
	EXPECT_EQ(tex_hash.count("scratch_array:x"), 0u);
}

TEST_F(TextureManager, BadLoadArgumentsAreFatal)
{
	AlertCapture alerts;
	fill_scratch(8, 8);
	// Each row breaks one argument and keeps the others valid, so the first line of the alert
	// shows which check fired. Fixed refs may go up to 1130, and 1131 is the first one refused.
	// The flags 0x500 are the usual 0x502 without the bit that selects a colour format.
	struct {
		int ref, flags, when;
		const char* first_line;
	} const cases[] = {
		{400, 2, 99, "Trying to create an invalid texture load_time!"},
		{1131, 2, 100, "Trying to bind too low or high a manual_ref!"},
		{-1, 2, 100, "Trying to bind too low or high a manual_ref!"},
		{400, 16384, 100, "Trying to bind an invalid filter type!"},
		{400, 0x500, 100, "BAD color enum for tman - see tman.h for valid colors!  We cannot pass 0."},
	};
	for (const auto& c : cases) {
		EXPECT_THROW(tman.load_texture(tex_fail_fatal, c.ref, c.flags, c.when, "scratch_array:x"), fatal_alert);
		EXPECT_EQ(alerts.alerts.back().s1, c.first_line);
	}
	EXPECT_EQ(tman.load_texture(tex_fail_fatal, 400, 2, tex_load_now, ""), 0);
}

// ---------------------------------------------------------------- file loads

TEST_F(TextureManager, DynamicLoadsShareARefByName)
{
	write_png(dir.path() + "one.png", 16, 16);
	write_png(dir.path() + "two.png", 16, 16);
	const std::string one = dir.path() + "one.png", two = dir.path() + "two.png";
	// Ref 0 asks for a dynamic slot. The full name is the key, so a second load of the same file
	// returns the same ref and only raises its count, while another file gets the next slot even
	// though its pixels are identical.
	EXPECT_EQ(tman.load_texture(tex_fail_silent, 0, 2, tex_load_now, one), 1130);
	EXPECT_EQ(tman.load_texture(tex_fail_silent, 0, 2, tex_load_now, one), 1130);
	EXPECT_EQ(tman.ref_dat[1130].refcount, 2);
	EXPECT_EQ(tman.load_texture(tex_fail_silent, 0, 2, tex_load_now, two), 1131);
	EXPECT_EQ(tman.total_texes(), 2);

	tman.release_texture(1130);
	tman.release_texture(1130);
	EXPECT_EQ(tman.ref_dat[1130].state, tex_loaded);  // kept until purged
	tman.purge_unused_texes();
	EXPECT_EQ(tman.ref_dat[1130].format, 0);
	EXPECT_EQ(tman.total_texes(), 1);
	// The highest free slot from 1130 up is reused before the table grows.
	EXPECT_EQ(tman.load_texture(tex_fail_silent, 0, 2, tex_load_now, one), 1130);
	// The table ends at index 1131, which makes 1132 entries, so putting the file back into slot
	// 1130 did not lengthen it.
	EXPECT_EQ(tman.ref_dat.size(), 1132u);
}

TEST_F(TextureManager, MissingFileByFailMode)
{
	const std::string log = dir.path() + "Log.txt";
	xer.open(log);
	const std::string name = dir.path() + "gone.png";
	// The fail mode decides who hears of a missing file. A silent failure leaves no trace in the
	// log, while tex_fail_instl writes a line and raises a flag that the program can ask for.
	// Muting does not stop the logging: the load into 602 after it still adds the second line.
	EXPECT_EQ(tman.load_texture(tex_fail_silent, 600, 2, tex_load_later, name), 0);
	EXPECT_EQ(tman.load_texture(tex_fail_instl, 601, 2, tex_load_later, name), 0);
	EXPECT_EQ(tman.has_instl_load_fail(), 1);
	tman.mute_instl_load_fail();
	EXPECT_EQ(tman.load_texture(tex_fail_instl, 602, 2, tex_load_later, name), 0);
	EXPECT_EQ(tman.instl_load_fail, 2);
	// A failed slot is marked tex_loaded too, so the state alone does not tell a picture from a
	// failure. Its vram of 0 keeps it out of the memory total.
	EXPECT_EQ(tman.ref_dat[601].state, tex_loaded);
	EXPECT_EQ(tman.ref_dat[601].vram, 0);
	// A dynamic ref is handed out all the same.
	EXPECT_EQ(tman.load_texture(tex_fail_silent, 0, 2, tex_load_later, dir.path() + "gone2.png"), 1130);
	xer.close();
	const std::string line = "WARNING: we are missing the texture: " + name + ".\n";
	EXPECT_EQ(read_file_text(log), line + line);

	AlertCapture alerts;
	// In fatal mode the alert throws out of the load, and the file name in its fourth line tells
	// the user which texture is missing.
	EXPECT_THROW(tman.load_texture(tex_fail_fatal, 603, 2, tex_load_later, name), fatal_alert);
	expect_alert(alerts.alerts[0], {"Trying to load a texture that you do not have!",
	                                "This smacks of a mis-installed copy of Zenthra!", std::nullopt, name});
	EXPECT_EQ(alerts.alerts[0].s3.rfind("Get a new download from ", 0), 0u);
}

TEST_F(TextureManager, ContentDecidesTheDecoderWhateverTheName)
{
	// PNG data under the .dds name that is tried first.
	write_png(dir.path() + "tex.dds", 32, 16);
	EXPECT_EQ(tman.load_texture(tex_fail_silent, 700, 2, tex_load_later, dir.path() + "tex.png"), 700);
	EXPECT_EQ(tman.ref_dat[700].image_dx, 32.0f);
	// A name without a three-letter extension is tried as it is.
	write_png(dir.path() + "a.jpeg", 8, 4);
	EXPECT_EQ(tman.load_texture(tex_fail_silent, 701, 2, tex_load_later, dir.path() + "a.jpeg"), 701);
	EXPECT_EQ(tman.ref_dat[701].image_dy, 4.0f);
	// Seven bytes are too short for any image.
	dir.write("short.png", "\x89PNG\r\n\x1a");
	EXPECT_EQ(tman.load_texture(tex_fail_silent, 702, 2, tex_load_later, dir.path() + "short.png"), 0);
}

TEST_F(TextureManager, NoDdsSwitchSkipsTheDdsName)
{
	write_png(dir.path() + "tex.dds", 32, 32);
	write_png(dir.path() + "tex.png", 16, 16);
	// The switch is looked up at each load, not once at start: with it the load finds the 16-pixel
	// PNG, and after the erase the same request finds the 32-pixel file under the .dds name.
	cmdline.options["--no_dds"] = "";
	EXPECT_EQ(tman.load_texture(tex_fail_silent, 700, 2, tex_load_later, dir.path() + "tex.png"), 700);
	EXPECT_EQ(tman.ref_dat[700].image_dx, 16.0f);
	cmdline.options.erase("--no_dds");
	EXPECT_EQ(tman.load_texture(tex_fail_silent, 701, 2, tex_load_later, dir.path() + "tex.png"), 701);
	EXPECT_EQ(tman.ref_dat[701].image_dx, 32.0f);
}

TEST_F(TextureManager, FileImagesShrinkToTheResolutionLevel)
{
	write_png(dir.path() + "big.png", 64, 32);
	// Level 4 is a scale of 0.5, so 64 x 32 becomes 32 x 16. Argument 3 of glTexImage2D is the
	// width that was really uploaded.
	mnw.tex_res_level = 4;
	EXPECT_EQ(tman.load_texture(tex_fail_silent, 710, 2, tex_load_later, dir.path() + "big.png"), 710);
	EXPECT_EQ(tman.ref_dat[710].tex_dx, 32.0f);
	EXPECT_EQ(tman.ref_dat[710].tex_dy, 16.0f);
	EXPECT_EQ(rec.named("glTexImage2D")[0].args[3], 32);
	// 200 x 4 reduced to 100 x 2 in a 128-pixel-wide texture: the rows are laid out 128 apart.
	write_png(dir.path() + "odd.png", 200, 4, 90);
	EXPECT_EQ(tman.load_texture(tex_fail_silent, 711, 2, tex_load_later, dir.path() + "odd.png"), 711);
	EXPECT_EQ(tman.ref_dat[711].tex_dx, 128.0f);
	// The red byte of the last image pixel in the second row: 128 + 99 = 227. Packed rows of 100
	// pixels would end at pixel 199, so finding 90 here shows that the rows are 128 apart.
	EXPECT_EQ(scratch_array_temp[(128 + 99) * 4], 90);
}

TEST_F(TextureManager, TransparentPixelsTakeTheColourAroundThem)
{
	// 4 x 4, opaque (200, 10, 20) everywhere but one transparent black pixel.
	std::vector<unsigned char> px(4 * 4 * 4);
	for (size_t i = 0; i < px.size(); i += 4) px[i] = 200, px[i + 1] = 10, px[i + 2] = 20, px[i + 3] = 255;
	// The hole is at column 2 of row 1. The load gives it the colour of its neighbours and keeps
	// its alpha at 0, because filtering mixes the colour of transparent texels into the visible
	// edge and black would show there as a dark rim.
	unsigned char* hole = &px[(1 * 4 + 2) * 4];
	hole[0] = hole[1] = hole[2] = hole[3] = 0;
	TEX_image_desc d = {GL_RGBA, 4, 4, 0, 0};
	ASSERT_EQ(TEX_save_png(dir.path() + "cut.png", d, px.data()), 1);
	EXPECT_EQ(tman.load_texture(tex_fail_silent, 720, 2, tex_load_later, dir.path() + "cut.png"), 720);
	const unsigned char* out = &scratch_array_temp[(1 * 4 + 2) * 4];
	EXPECT_EQ(out[0], 200);
	EXPECT_EQ(out[1], 10);
	EXPECT_EQ(out[2], 20);
	EXPECT_EQ(out[3], 0);
}

TEST_F(TextureManager, MipmapsAndClampFlags)
{
	fill_scratch(4, 2);
	// SetUp turns automini_avail off, so each level arrives as its own glTexImage2D call, and it
	// turns tex_clamp_avail on, so clamping uses GL_CLAMP_TO_EDGE.
	tman.load_texture(tex_fail_fatal, 730, 0x502 | tex_mipmap | tex_clamp_st, tex_load_now, "scratch_array:m");
	// Software mipmaps: 4x2, 2x1, 1x1.
	std::vector<gl_call> levels = rec.named("glTexImage2D");
	ASSERT_EQ(levels.size(), 3u);
	EXPECT_EQ(levels[2].args[1], 2);
	EXPECT_EQ(levels[2].args[3], 1);
	// The memory of a mipmapped texture is an estimate, the first level times 1.33: 32 bytes
	// become 42.56, cut to 42, while the three levels really take 32 + 8 + 4 = 44.
	EXPECT_EQ(tman.ref_dat[730].vram, (int)(4 * 2 * 4 * 1.33f));
	std::vector<gl_call> p = rec.named("glTexParameteri");
	EXPECT_EQ(p[0], call("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE}));
	EXPECT_EQ(p[1], call("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE}));
	EXPECT_EQ(p[2], call("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR}));
}

// ---------------------------------------------------------------- threads

TEST_F(TextureManager, SeveralThreadsShareTheTable)
{
	write_png(dir.path() + "shared.png", 8, 8);
	const std::string shared = dir.path() + "shared.png";
	// The scratch image is filled before the threads start, so they need not write its size or
	// pixels themselves.
	fill_scratch(8, 8);
	AlertCapture alerts;
	const int threads = 4, rounds = 40;
	std::vector<std::thread> pool;
	for (int t = 0; t < threads; ++t)
		pool.emplace_back([t, &shared] {
			for (int i = 0; i < rounds; ++i) {
				// Every thread has ten fixed slots of its own, thread 0 from 100 to 109 and thread
				// 3 from 130 to 139, and goes through them four times. What they contend for is
				// the table, its growth to 1131 entries, the counts and the shared dynamic slot.
				int ref = 100 + t * 10 + i % 10;
				tman.load_texture(tex_fail_fatal, ref, 0x502, tex_load_later, "scratch_array:thread");
				tman.bind_ref(ref, 0, 0);
				EXPECT_EQ(tman.load_texture(tex_fail_silent, 0, 2, tex_load_later, shared), 1130);
				tman.tot_vram();
				tman.unload_texture(ref);
			}
		});
	for (std::thread& th : pool) th.join();
	EXPECT_TRUE(alerts.alerts.empty());
	// Each of the 4 x 40 loads took one reference, so 160 releases are needed before the purge may
	// free the slot. A lost update would show as a wrong count here or as a fatal release below.
	EXPECT_EQ(tman.ref_dat[1130].refcount, threads * rounds);
	EXPECT_EQ(tman.total_texes(), 1);
	EXPECT_EQ(tman.loaded_texes(), 1);
	EXPECT_EQ(tman.tot_vram(), 3145728u + 8u * 8u * 4u);
	for (int i = 0; i < threads * rounds; ++i) tman.release_texture(1130);
	tman.purge_unused_texes();
	EXPECT_EQ(tman.total_texes(), 0);
	EXPECT_EQ(tman.loaded_texes(), 0);
}

}  // namespace

namespace {

// A 4 x 4 BGRA DDS file with distinct bytes, its whole mipmap chain (4 x 4, 2 x 2, 1 x 1) or only the
// first level, as the header says.
bytes bgra_dds(bool chain)
{
	// The whole chain is 16 + 4 + 1 = 21 pixels, or 84 bytes. They are numbered from 0 to 83, so
	// each byte value appears once and a misplaced row is noticed.
	const int pixels = chain ? 21 : 16;  // 4 bytes each
	// Mipmap count present, RGB with alpha.
	bytes b = dds(chain ? 0x20000 : 0, 4, 4, 0x41, nullptr, chain ? 0x400000 : 0, pixels * 4);
	// The pixels follow the 128 bytes of DDS signature and header.
	for (int i = 0; i < pixels * 4; ++i) b[128 + i] = (unsigned char)i;
	return b;
}

TEST_F(TextureManager, DdsFilesLoadOnlyWithTheirMipmapChain)
{
	const struct {
		bool chain;
		int result;
	} cases[] = {{true, 1}, {false, 0}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.chain ? "with its chain" : "one level only");
		// The load asks for road.png, and the .dds name is tried first. A file with only one level
		// is turned down without an alert, and as there is no road.png to fall back on, the result
		// is 0.
		write_bytes(dir.path() + "road.dds", bgra_dds(c.chain));
		AlertCapture alerts;
		// The first 64 bytes are the 16 pixels of the first level. The file holds no byte of 0xEE
		// there, so pixels left over from an earlier load cannot pass for a fresh result.
		memset(scratch_array_temp, 0xEE, 64);
		int gl_format = 0, has_mips = 0, image_dx = 0, image_dy = 0, tex_dx = 0, tex_dy = 0;
		unsigned char bpp = 4;
		EXPECT_EQ(load_any_into_scratch(dir.path() + "road.png", 500, 0, gl_format, has_mips, bpp, 0, image_dx, image_dy,
			tex_dx, tex_dy), c.result);
		EXPECT_TRUE(alerts.alerts.empty());
		if (!c.result) continue;
		EXPECT_EQ(gl_format, GL_BGRA);
		EXPECT_EQ(has_mips, 1);
		EXPECT_EQ(image_dx, 4);
		EXPECT_EQ(tex_dy, 4);
		// The first level only, its rows turned bottom-up: the file's last row comes first.
		for (int row = 0; row < 4; ++row)
			for (int i = 0; i < 16; ++i)
				EXPECT_EQ(scratch_array_temp[row * 16 + i], (3 - row) * 16 + i) << row << "," << i;
	}
}

}  // namespace

namespace {

// ---------------------------------------------------------------- failed loads hold their slot

TEST_F(TextureManager, TheFallbackIsBoundAgainAfterTheNoticeDrew)
{
	// The order matters to the caller, who draws right after bind_ref returns: without the second
	// bind of 925 it would draw with the atlas, 388, that the alert window left bound.
	AlertCapture alerts;
	// The alert window draws with the widget atlas before it returns.
	alerts.on_alert = [](const captured_alert&) { TEX_bind_ref(t_interface, 0, 0); };
	tman.bind_ref(392, 0, 0);
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(rec.named("glBindTexture"),
		(std::vector<gl_call>{call("glBindTexture", {GL_TEXTURE_2D, 925}), call("glBindTexture", {GL_TEXTURE_2D, 388}),
			call("glBindTexture", {GL_TEXTURE_2D, 925})}));
}

TEST_F(TextureManager, AFailedLoadCountsAsTakenUntilItIsFreed)
{
	const std::string gone = dir.path() + "gone.png";
	EXPECT_EQ(tman.load_texture(tex_fail_silent, 600, 2, tex_load_later, gone), 0);
	// The total counts slots that are taken and the loaded count only those with a picture, so a
	// failure raises just the first until the slot is freed.
	EXPECT_EQ(tman.total_texes(), 1);
	EXPECT_EQ(tman.loaded_texes(), 0);
	tman.unload_texture(600);
	EXPECT_EQ(tman.total_texes(), 0);
	EXPECT_EQ(tman.loaded_texes(), 0);
}

TEST_F(TextureManager, AFailedDynamicSlotStillHeldIsNotHandedOn)
{
	write_png(dir.path() + "two.png", 16, 16);
	const std::string gone = dir.path() + "gone.png", two = dir.path() + "two.png";
	// The caller is given 1130 although the file is missing, and holds it until it is released. If
	// the next load took over that slot, two names would share it, and the first holder's release
	// would take the texture from the second.
	EXPECT_EQ(tman.load_texture(tex_fail_silent, 0, 2, tex_load_later, gone), 1130);
	EXPECT_EQ(tman.load_texture(tex_fail_silent, 0, 2, tex_load_later, two), 1131);
	EXPECT_EQ(tex_hash.at(gone), 1130);
	EXPECT_EQ(tex_hash.at(two), 1131);
	EXPECT_EQ(tman.total_texes(), 2);
	// The first holder lets go: its slot goes, the second stays with its holder.
	tman.release_texture(1130);
	tman.purge_unused_texes();
	EXPECT_EQ(tman.ref_dat[1130].state, tex_uninited);
	EXPECT_EQ(tman.ref_dat[1131].state, tex_loaded);
	EXPECT_EQ(tman.ref_dat[1131].gl_name, 1131);
	EXPECT_EQ(tman.ref_dat[1131].refcount, 1);
	EXPECT_EQ(tex_hash.at(two), 1131);
	EXPECT_EQ(tman.total_texes(), 1);
}

}  // namespace

namespace {

// ---------------------------------------------------------------- freeing and counting

TEST_F(TextureManager, FreeingDeletesOnlyTheSlotsOwnTexture)
{
	const std::string gone = dir.path() + "gone.png";
	fill_scratch(8, 8);
	// A failed slot only borrows the name of the grey texture. Deleting it with the slot would
	// take the grey away from every other slot that shows it, so a delete is expected only where
	// the slot made its own texture. The row with the grey loaded comes last because the grey
	// stays loaded from then on.
	struct {
		const char* what;
		bool grey_loaded;
		const char* name;
		int gl_name, deletes;
	} const cases[] = {
		{"loaded", false, "scratch_array:x", 600, 1},
		{"failed, grey never loaded", false, nullptr, 0, 0},
		{"failed, showing the grey", true, nullptr, 925, 0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		if (c.grey_loaded) tman.load_texture(tex_fail_fatal, t_blank_gray, 0x502, tex_load_now, "scratch_array:grey");
		// A null name in the table stands for the missing file, so these rounds fail silently and
		// leave the slot with the fallback's name.
		tman.load_texture(tex_fail_silent, 600, 0x502, tex_load_later, c.name ? c.name : gone);
		EXPECT_EQ(tman.ref_dat[600].gl_name, c.gl_name);
		rec.clear();
		tman.unload_texture(600);
		EXPECT_EQ(rec.named("glDeleteTextures").size(), (size_t)c.deletes);
		EXPECT_EQ(tman.ref_dat[600].state, tex_uninited);
	}
}

TEST_F(TextureManager, CountsFollowLoadsFailuresAndFrees)
{
	const std::string gone = dir.path() + "gone.png";
	fill_scratch(8, 8);
	// The two counts differ by the number of failed slots. After 501 fails they are 2 and 1;
	// loading over the failure raises only the loaded count, to 2 and 2. Reloading a loaded slot
	// changes neither, and unloading a slot that is already free must not push them below zero.
	struct {
		const char* step;
		int ref;
		const char* name;  // null: unload
		int total, loaded;
	} const steps[] = {
		{"load 500", 500, "scratch_array:a", 1, 1},
		{"fail 501", 501, nullptr, 2, 1},
		{"reload 500 in place", 500, "scratch_array:b", 2, 1},
		{"load over the failure of 501", 501, "scratch_array:c", 2, 2},
		{"fail 502", 502, nullptr, 3, 2},
		{"unload 502", 502, "", 2, 2},
		{"unload 500", 500, "", 1, 1},
		{"unload 501", 501, "", 0, 0},
		{"unload 501 again", 501, "", 0, 0},
	};
	for (const auto& s : steps) {
		SCOPED_TRACE(s.step);
		// An empty name unloads the ref, a null one loads the missing file to make the step fail,
		// and other names load the scratch image.
		if (s.name && !*s.name)
			tman.unload_texture(s.ref);
		else
			tman.load_texture(tex_fail_silent, s.ref, 0x502, tex_load_later, s.name ? s.name : gone);
		EXPECT_EQ(tman.total_texes(), s.total);
		EXPECT_EQ(tman.loaded_texes(), s.loaded);
	}
}

TEST_F(TextureManager, ReleasingPastTheLastHolderIsFatal)
{
	write_png(dir.path() + "one.png", 4, 4);
	AlertCapture alerts;
	EXPECT_EQ(tman.load_texture(tex_fail_silent, 0, 2, tex_load_later, dir.path() + "one.png"), 1130);
	tman.release_texture(1130);  // down to 0: allowed
	EXPECT_TRUE(alerts.alerts.empty());
	EXPECT_EQ(tman.ref_dat[1130].refcount, 0);
	// The count is already 0, so this release has no holder to match. The text differs from the
	// alert for a fixed slot, whose count starts at -1 and was never raised.
	EXPECT_THROW(tman.release_texture(1130), fatal_alert);
	ASSERT_EQ(alerts.alerts.size(), 1u);
	expect_alert(alerts.alerts[0], {"Ref count went negative", "1130.000000", dir.path() + "one.png", "", t_exit});
}

// ---------------------------------------------------------------- waiting slots

class WaitingSlots : public TextureManager {
protected:
	// The progress lines draw nothing here, whatever earlier tests in this process turned on.
	void SetUp() override
	{
		// The base class runs first here and last in TearDown, so the waiting slots are added to a
		// manager that is already empty.
		TextureManager::SetUp();
		saved_lights = plot_init_lights;
		plot_init_lights = 0;
	}
	int saved_lights = 0;
	// Slots that wait for a background load of a scratch image.
	void wait(std::initializer_list<int> refs)
	{
		// The slots are written straight into the table, as if a load had been put off for the
		// background. The total and loaded counts are not touched, so these tests look at slot
		// states and the cursor instead.
		fill_scratch(8, 8);
		for (int ref : refs) {
			// The table only grows, and the gap up to the new ref is filled with free slots so
			// that searches pass over them.
			if ((int)tman.ref_dat.size() <= ref) tman.ref_dat.resize(ref + 1, free_form());
			tman_class::ref_dat_struct& s = tman.ref_dat[ref];
			s = free_form();
			s.name = "scratch_array:wait" + std::to_string(ref);
			s.state = tex_waiting;
			s.flags = 0x502;
			s.fail_mode = tex_fail_fatal;
		}
	}
	static tman_class::ref_dat_struct free_form()
	{
		// The values follow the order of the struct's fields. A free slot has the name
		// "un-inited", the state tex_uninited and a refcount of -1, the same as a fixed slot has.
		return {"un-inited", 0, 0, 0, 0, 0, 0, 0, tex_uninited, 0, tex_fail_fatal, -1};
	}
	void TearDown() override
	{
		// The finisher registered by a test is a local object, so the manager must drop its
		// pointer before the next test's file load tries to call it.
		tman.async_cursor = 0;
		tman.async_job = nullptr;
		tman.force_finish = nullptr;
		plot_init_lights = saved_lights;
		TextureManager::TearDown();
	}
};

TEST_F(WaitingSlots, BindTheFallbackWithoutANotice)
{
	wait({450});
	AlertCapture alerts;
	// A waiting slot is expected to have no picture yet, so it shows the fallback like a missing
	// one but does not raise the alert.
	tman.bind_ref(450, 0, 0);
	EXPECT_TRUE(alerts.alerts.empty());
	EXPECT_EQ(rec.named("glBindTexture"), (std::vector<gl_call>{call("glBindTexture", {GL_TEXTURE_2D, 925})}));
}

TEST_F(WaitingSlots, AreCountedFromTheCursor)
{
	wait({400, 450, 500});
	struct {
		// The cursor itself is included: from 400 all three slots are left, from 401 two. A cursor
		// past the end of the table, such as 5000 with 501 entries, gives 0.
		int cursor, remaining;
	} const cases[] = {{0, 3}, {400, 3}, {401, 2}, {500, 1}, {501, 0}, {5000, 0}};
	for (const auto& c : cases) {
		tman.async_cursor = c.cursor;
		EXPECT_EQ(tman.num_remaining_async_texes(), c.remaining) << c.cursor;
	}
}

TEST_F(WaitingSlots, ForcedLoadUploadsOnlyASlotNotLoaded)
{
	wait({450});
	tman.force_load_tex(450);
	EXPECT_EQ(tman.ref_dat[450].state, tex_loaded);
	EXPECT_EQ(tman.ref_dat[450].gl_name, 450);
	EXPECT_EQ(tman.ref_dat[450].name, "scratch_array:wait450");
	EXPECT_EQ(rec.named("glTexImage2D").size(), 1u);
	rec.clear();
	// A slot that is already loaded is left alone, and a ref past the end of the table is ignored,
	// so neither call reaches OpenGL.
	tman.force_load_tex(450);
	tman.force_load_tex(9999);
	EXPECT_TRUE(rec.calls.empty());
}

TEST_F(WaitingSlots, LoadingAllTakesEveryWaitingSlotFromTheCursor)
{
	wait({400, 450, 500});
	// An already loaded slot between the waiting ones: it must be passed over, so its ref is
	// missing from the binds recorded below.
	tman.load_texture(tex_fail_fatal, 480, 0x502, tex_load_now, "scratch_array:loaded");
	tman.async_cursor = 401;
	rec.clear();
	tman.load_all_scenery_texes();
	EXPECT_EQ(tman.ref_dat[400].state, tex_waiting);  // before the cursor
	EXPECT_EQ(tman.ref_dat[450].state, tex_loaded);
	EXPECT_EQ(tman.ref_dat[500].state, tex_loaded);
	std::vector<gl_call> uploads = rec.named("glBindTexture");
	EXPECT_EQ(uploads, (std::vector<gl_call>{call("glBindTexture", {GL_TEXTURE_2D, 450}),
		call("glBindTexture", {GL_TEXTURE_2D, 500})}));
	// The cursor stops at the table size, 500 + 1. Slot 400 still waits behind it and is no longer
	// counted as remaining.
	EXPECT_EQ(tman.async_cursor, 501);
	EXPECT_EQ(tman.num_remaining_async_texes(), 0);
}

struct finish_counter final : tman_force_finish_obj {
	int calls = 0;
	void force_finish() override { ++calls; }
};

TEST_F(WaitingSlots, BackgroundLoadRegistersWorksAndFinalizes)
{
	wait({450, 500});
	tman.async_cursor = 300;
	finish_counter finisher;
	// Registering finds the first waiting slot from the cursor, here 450 from 300, and copies what
	// the load needs into async_vars. Loading then goes in three steps: register picks the slot,
	// work reads the image, and finalize uploads it and clears the job.
	ASSERT_EQ(tman.load_scenery_async_register(&finisher), 1);
	EXPECT_EQ(tman.async_job, &async_vars);
	EXPECT_EQ(tman.force_finish, &finisher);
	EXPECT_EQ(async_vars.ref, 450);
	EXPECT_EQ(async_vars.flags, 0x502);
	EXPECT_EQ(async_vars.fail_mode, tex_fail_fatal);
	EXPECT_EQ(async_vars.name, "scratch_array:wait450");
	EXPECT_EQ(async_vars.is_new, 0);
	EXPECT_EQ(tman.async_cursor, 300);  // not moved
	// A file load meanwhile finishes the pending one first; scratch loads do not.
	tman.load_texture(tex_fail_silent, 600, 2, tex_load_later, dir.path() + "gone.png");
	tman.load_texture(tex_fail_fatal, 601, 0x502, tex_load_later, "scratch_array:x");
	EXPECT_EQ(finisher.calls, 1);

	EXPECT_TRUE(rec.named("glTexImage2D").size() == 1u);  // slot 601 only
	EXPECT_EQ(tman.load_scenery_async_work(), 1);
	EXPECT_EQ(tman.ref_dat[450].state, tex_waiting);  // the read uploads nothing
	EXPECT_EQ(tman.load_scenery_async_finalize(), 450);
	EXPECT_EQ(tman.ref_dat[450].state, tex_loaded);
	EXPECT_EQ(tman.async_job, nullptr);
	EXPECT_EQ(tman.force_finish, nullptr);
	// With no job pending there is nothing to upload, and 0 says so.
	EXPECT_EQ(tman.load_scenery_async_finalize(), 0);

	// The search starts again at the unmoved cursor; 450 is loaded by now, so it goes on to 500.
	EXPECT_EQ(tman.load_scenery_async_register(&finisher), 1);
	EXPECT_EQ(async_vars.ref, 500);
	EXPECT_EQ(tman.load_scenery_async_work(), 1);
	EXPECT_EQ(tman.load_scenery_async_finalize(), 500);
	// When no slot waits any more, registering returns 0 and moves the cursor to the end of the
	// table.
	EXPECT_EQ(tman.load_scenery_async_register(&finisher), 0);
	EXPECT_EQ(tman.async_cursor, (int)tman.ref_dat.size());
}

}  // namespace

namespace {

// ---------------------------------------------------------------- size check

TEST(CheckDxy, PassesOneTo2048)
{
	AlertCapture cap;
	// Both ends of the range are allowed.
	check_dxy(1, "a");
	check_dxy(2048, "a");
	EXPECT_TRUE(cap.alerts.empty());
}

TEST(CheckDxy, StopsTheProgramOutsideTheRange)
{
	for (int size : {0, -5, 2049}) {
		// A new capture for each size, so that the first alert in the list belongs to this round.
		AlertCapture cap;
		EXPECT_THROW(check_dxy(size, "road.png"), fatal_alert);
		ASSERT_EQ(cap.alerts.size(), 1u);
		const auto& a = cap.alerts[0];
		EXPECT_EQ(a.s1, "Trying to create a texture either less than 1 or greater than 2048!");
		EXPECT_EQ(a.s2, "road.png");
		EXPECT_EQ(a.s3, "value:");
		EXPECT_EQ(a.s4, std::to_string(size));
		EXPECT_EQ(a.type, t_exit);
		EXPECT_EQ(a.file, "DOvuvod/OOPS_cpp/tman");
	}
}

}  // namespace
