// Capability flags, driver rules, switches and the log block, from the
// strings and limits a (fake) OpenGL implementation reports.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "OGL/OGL_ext.h"
#include "UTL/UTL_cmdline.h"
#include "support/alert_capture.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace {

// What the fake implementation answers.
struct fake_impl {
	std::string vendor = "Mesa/X.org", renderer = "llvmpipe (LLVM 15.0.6, 256 bits)",
	            version = "4.5 (Compatibility Profile) Mesa 22.3.6", extensions, sl_version = "4.50";
	// A limit that is not listed is answered with 0.
	std::map<GLenum, int> ints;
	std::map<GLenum, int> program_ints;  // glGetProgramivARB answers
	std::set<std::string> missing;       // entry points that do not resolve
};
// The fakes are plain functions without a context argument, so they reach the current test's
// answers through this pointer. SetUp points it at the fixture and TearDown clears it.
fake_impl* impl = nullptr;

const GLubyte* fake_get_string(GLenum which)
{
	const std::string* s = nullptr;
	switch (which) {
	case GL_VENDOR: s = &impl->vendor; break;
	case GL_RENDERER: s = &impl->renderer; break;
	case GL_VERSION: s = &impl->version; break;
	case GL_EXTENSIONS: s = &impl->extensions; break;
	case GL_SHADING_LANGUAGE_VERSION_ARB: s = &impl->sl_version; break;
	default: return nullptr;
	}
	// The pointer leads into the fixture's own string and holds until that string is changed.
	return reinterpret_cast<const GLubyte*>(s->c_str());
}
void fake_get_integerv(GLenum what, GLint* v)
{
	*v = impl->ints.count(what) ? impl->ints[what] : 0;
}
// The point size range fills two floats and the anisotropy limit one. Other queries leave the
// caller's value as it was.
void fake_get_floatv(GLenum what, GLfloat* v)
{
	if (what == GL_POINT_SIZE_RANGE) {
		v[0] = 1;
		v[1] = 255;
	} else if (what == GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT) {
		v[0] = 16;
	}
}
void APIENTRY fake_get_programiv(GLenum, GLenum what, GLint* v)
{
	*v = impl->program_ints.count(what) ? impl->program_ints[what] : 0;
}
// The address matters, not the function: it gives the lookup a non-null answer for entry points
// that just have to exist.
void APIENTRY never_called() {}

void* fake_lookup(const char* name)
{
	// Missing names are checked first, so a test can also take away glGetProgramivARB, which has a
	// working answer below.
	if (impl->missing.count(name)) return nullptr;
	if (std::string(name) == "glGetProgramivARB") return reinterpret_cast<void*>(fake_get_programiv);
	return reinterpret_cast<void*>(never_called);
}

// Start of most tests here. Cases that need one name more or less build on this list, and the
// reported version can turn on further flags.
const char* const kLlvmpipeExtensions =
	"GL_ARB_multitexture GL_ARB_vertex_buffer_object GL_ARB_pixel_buffer_object GL_ARB_vertex_program "
	"GL_ARB_fragment_program GL_ARB_shader_objects GL_ARB_vertex_shader GL_ARB_fragment_shader "
	"GL_ARB_shading_language_100 GL_EXT_framebuffer_object GL_EXT_blend_func_separate "
	"GL_EXT_texture_filter_anisotropic GL_ARB_texture_env_combine GL_ARB_occlusion_query";

class Capabilities : public ::testing::Test {
protected:
	fake_impl gl;
	// The member initialisers run when the fixture is built, before SetUp installs the fakes, so
	// these copies hold the real table, flags and lookup.
	zgl_table saved = zgl;
	// Put back for the drawing suites of this program, which use the real capabilities.
	OGL_extensions saved_ext = glExt;
	ren_struct saved_ren = ren;
	void* (*saved_lookup)(const char*) = OGL_get_proc_address;
	TempDir dir;
	AlertCapture alerts;

	void SetUp() override
	{
		impl = &gl;
		zgl.p_glGetString = fake_get_string;
		zgl.p_glGetIntegerv = fake_get_integerv;
		zgl.p_glGetFloatv = fake_get_floatv;
		OGL_get_proc_address = fake_lookup;
		start_fresh();
	}
	// llvmpipe's answers, no switches, no flag decided, an empty log.
	void start_fresh()
	{
		// Assigning into the member keeps its address, so impl stays valid when a test starts
		// afresh halfway.
		gl = fake_impl();
		cmdline.options.clear();
		glExt = OGL_extensions();
		ren = ren_struct();
		gl.extensions = kLlvmpipeExtensions;
		// 8 fixed-function units against 32 image units lets a test see which of the two limits
		// ended up in ren.max_tex_units.
		gl.ints = {{GL_MAX_TEXTURE_UNITS_ARB, 8}, {GL_MAX_TEXTURE_IMAGE_UNITS_ARB, 32},
		           {GL_MAX_TEXTURE_COORDS_ARB, 8}, {GL_MAX_TEXTURE_SIZE, 16384}};
		gl.program_ints = {{GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB, 16384}};
		// Opening a file stream that is already open fails, so the log is closed before it is
		// opened again and emptied.
		if (xer.is_open()) xer.close();
		xer.open(dir.path() + "Log.txt", std::ios::out | std::ios::trunc);
		// Fixed notation gives the six decimals that the tests look for, such as 16.000000.
		xer.setf(std::ios::fixed, std::ios::floatfield);
	}
	// The real function table and lookup have to return before later suites draw, since the fakes
	// read through impl, which is null from here on.
	void TearDown() override
	{
		zgl = saved;
		glExt = saved_ext;
		ren = saved_ren;
		OGL_get_proc_address = saved_lookup;
		impl = nullptr;
		xer.close();
		xer.clear();
		cmdline.options.clear();
	}
	// The log is flushed because it is read back by its path while the stream is still open. A
	// second run in the same test adds to the same file, so the text returned then covers both.
	std::string run()
	{
		glExt.init_extensions();
		xer.flush();
		return read_file_text(dir.path() + "Log.txt");
	}
	static bool has_line(const std::string& log, const std::string& line)
	{
		// The newline pins the end of the line, so a search for a value of 1 does not match 16.
		// The start is not pinned, and other text may come before.
		return log.find(line + "\n") != std::string::npos;
	}
};

// The number is major * 100 + minor * 10, so 2.1 gives 210 and 1.5.8 gives 150; anything after the
// minor digit is ignored. Text that does not begin with a number, an empty string and null all
// give 100.
TEST(VersionNumber, FromTheVersionString)
{
	struct {
		const char* text;
		int v;
	} cases[] = {
		{"2.1 NVIDIA-1.5.36", 210}, {"1.5.8 ATI", 150}, {"4.5 (Compatibility Profile) Mesa 22.3.6", 450},
		{"1.2", 120}, {"2.0b", 200}, {"OpenGL ES", 100}, {"", 100}, {nullptr, 100},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(OGL_version_number(c.text), c.v) << (c.text ? c.text : "null");
	}
}

TEST_F(Capabilities, MesaUnderXvfbHasEverythingTheInstallerUses)
{
	std::string log = run();
	EXPECT_EQ(glExt.multitex_avail, 1);
	EXPECT_EQ(glExt.vbo_avail, 1);
	EXPECT_EQ(glExt.pbo_avail, 1);
	EXPECT_EQ(glExt.glsl_avail, 1);
	EXPECT_EQ(glExt.framebuf_avail, 1);
	EXPECT_EQ(glExt.sblend_avail, 1);
	EXPECT_EQ(glExt.threaded_avail, 1);
	EXPECT_EQ(glExt.gshader_avail, 0);
	EXPECT_EQ(glExt.first_gen_shaders, 0);
	EXPECT_EQ(glExt.max_tex_size, 16384);
	// The limit begins as the 8 of GL_MAX_TEXTURE_UNITS_ARB and rises to the 32 image units once
	// GLSL is found usable.
	EXPECT_EQ(ren.max_tex_units, 32) << "GLSL draws with every image unit";
	EXPECT_TRUE(has_line(log, "OpenGL Vendor    : Mesa/X.org"));
	EXPECT_TRUE(has_line(log, "OpenGL Version   : 4.5 (Compatibility Profile) Mesa 22.3.6 (450)"));
	EXPECT_TRUE(has_line(log, "max tex units    : 8 (32/8)")) << "logged before GLSL raises it";
	EXPECT_TRUE(has_line(log, "max iso filtering: 16.000000"));
	EXPECT_TRUE(has_line(log, "max point size   : 255.000000"));
	EXPECT_TRUE(has_line(log, "glsl_avail       : 1 (4.50)"));
	EXPECT_TRUE(has_line(log, "first-gen shaders: 0"));
	// This flag is decided but has no line of its own in the log.
	EXPECT_EQ(log.find("multitex_avail"), std::string::npos);
	EXPECT_TRUE(alerts.alerts.empty()) << "a software renderer gets no alert";
}

TEST_F(Capabilities, LogLinesRunInFieldOrder)
{
	std::string log = run();
	const char* labels[] = {"OpenGL Vendor", "OpenGL Render", "OpenGL Version", "OpenGL Extensions",
	                        "tex_clamp_avail", "add_env_avail", "combine_avail", "dis_fog_avail",
	                        "tex_comp_avail", "vbo_avail", "pbo_avail", "vprog_avail", "fprog_avail",
	                        "automini_avail", "aniso_avail", "fsaa_avail", "sprites_avail",
	                        "depth_tex_avail", "occlude_avail", "shad_objs_avail", "vshader_avail",
	                        "fshader_avail", "gshader_avail", "glsl_avail", "framebuf_avail",
	                        "sblend_avail", "threaded_avail", "first-gen shaders", "max tex units",
	                        "max iso filtering", "max texture size", "max point size"};
	size_t at = 0;
	for (const char* l : labels) {
		// The search starts where the previous label was found, so a label that appears only
		// earlier in the log is not found and fails the test.
		size_t p = log.find(std::string(l), at);
		ASSERT_NE(p, std::string::npos) << l;
		at = p;
	}
}

TEST_F(Capabilities, VersionAloneSetsThresholdFlags)
{
	gl.version = "2.1 NVIDIA-1.5.36";
	// Without any extension names the flags can come from the version alone, here 210. Those that
	// have no version threshold stay 0.
	gl.extensions = "";
	run();
	EXPECT_EQ(glExt.pbo_avail, 1);
	EXPECT_EQ(glExt.vbo_avail, 1);
	EXPECT_EQ(glExt.combine_avail, 1);
	EXPECT_EQ(glExt.glsl_avail, 1);
	EXPECT_EQ(glExt.vprog_avail, 0) << "no version threshold";
	EXPECT_EQ(glExt.framebuf_avail, 0);
}

TEST_F(Capabilities, OldVersionWithoutMultitextureIsFatal)
{
	// The text does not start with a digit, so the version counts as 100, and with no extensions
	// there is no multitexture either. Both together put the machine below the minimum.
	gl.version = "OpenGL ES-CM";
	gl.extensions = "";
	// The captured fatal alert arrives as an exception, which ends init_extensions at that point.
	EXPECT_THROW(run(), fatal_alert);
	// The count is asserted first, because the next lines read element 0.
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].type, t_exit);
	EXPECT_EQ(alerts.alerts[0].s2, "First, try updating your graphics drivers.");
	EXPECT_EQ(alerts.alerts[0].file, "DOvuvod/OGL/OGL_ext");
}

TEST_F(Capabilities, ForceRunMakesTheMinimumHardwareAlertANotice)
{
	gl.version = "1.0";
	gl.extensions = "";
	// The switch has an empty value; being present is enough. The run then returns normally, and a
	// thrown fatal_alert would fail the test.
	cmdline.options["--force_run"] = "";
	run();
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].type, t_alert);
	EXPECT_EQ(alerts.alerts[0].s3, "You have used the force-run command inline option to run Zenthra anyway, but it may crash.");
}

TEST_F(Capabilities, PixelBuffersNeedVertexBuffers)
{
	gl.version = "1.4";
	// Pixel buffers are offered by name, but vertex buffers are not, and 1.4 is too low to supply
	// them. The flag is therefore taken back and the reason logged.
	gl.extensions = "GL_ARB_multitexture GL_ARB_pixel_buffer_object";
	std::string log = run();
	EXPECT_EQ(glExt.pbo_avail, 0);
	EXPECT_TRUE(has_line(log, "Disabling PBOs because VBOs are not available.  This probably means that VBOs are disabled for compatibility reasons."));
}

TEST_F(Capabilities, AMissingEntryPointTurnsItsGroupOff)
{
	// Two missing names show that the lookup goes on after the first failure, as both get their
	// warning.
	gl.missing = {"glBindFramebufferEXT", "glGenerateMipmapEXT"};
	std::string log = run();
	EXPECT_EQ(glExt.framebuf_avail, 0);
	EXPECT_TRUE(has_line(log, "WARNING: extension missing proc glBindFramebufferEXT"));
	EXPECT_TRUE(has_line(log, "WARNING: extension missing proc glGenerateMipmapEXT")) << "the whole group is looked up";
	EXPECT_EQ(glExt.glBindFramebufferEXT, nullptr);
	// The flag decides whether the group may be used, not the pointers: those that were found stay
	// filled in although framebuf_avail is 0.
	EXPECT_NE(glExt.glGenFramebuffersEXT, nullptr);
}

TEST_F(Capabilities, ShadersDependOnShaderObjects)
{
	// One missing entry point of the shader objects is enough to clear both shader flags, and GLSL
	// goes with them.
	gl.missing = {"glUseProgramObjectARB"};
	run();
	EXPECT_EQ(glExt.shad_objs_avail, 0);
	EXPECT_EQ(glExt.vshader_avail, 0);
	EXPECT_EQ(glExt.fshader_avail, 0);
	EXPECT_EQ(glExt.glsl_avail, 0);
}

TEST_F(Capabilities, SwitchesClearOnlyTheirOwnFlags)
{
	for (const char* o : {"--no_vbos", "--no_glsl", "--no_vshaders", "--no_fshaders", "--no_threaded_ogl", "--no_aniso_filtering"})
		cmdline.options[o] = "";
	std::string log = run();
	EXPECT_EQ(glExt.vbo_avail, 0);
	// No switch names pixel buffers here; they go because they depend on vertex buffers.
	EXPECT_EQ(glExt.pbo_avail, 0);
	EXPECT_EQ(glExt.glsl_avail, 0);
	// --no_vshaders and --no_fshaders clear the assembly program flags vprog_avail and
	// fprog_avail, while the GLSL shader flags keep their values.
	EXPECT_EQ(glExt.vshader_avail, 1);
	EXPECT_EQ(glExt.fshader_avail, 1);
	EXPECT_EQ(glExt.vprog_avail, 0);
	EXPECT_EQ(glExt.fprog_avail, 0);
	EXPECT_EQ(glExt.threaded_avail, 0);
	EXPECT_EQ(glExt.aniso_avail, 0);
	// Without anisotropic filtering the limit is 1, even though the implementation reports 16.
	EXPECT_FLOAT_EQ(ren.max_aniso, 1.0f);
	EXPECT_TRUE(has_line(log, "threaded_avail   : 0"));
}

TEST_F(Capabilities, SmallFragmentProgramsAreFirstGeneration)
{
	// A limit of 64 native instructions marks the hardware as first generation but leaves fragment
	// programs on.
	gl.program_ints = {{GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB, 64}};
	run();
	EXPECT_EQ(glExt.first_gen_shaders, 1);
	EXPECT_EQ(glExt.fprog_avail, 1);

	// The flags of the first run are dropped so that the second decides from a new object.
	glExt = OGL_extensions();
	// With nothing listed the instruction limit reads as 0. That turns both program flags off as
	// well, and the first-generation mark is still set.
	gl.program_ints = {};
	run();
	EXPECT_EQ(glExt.fprog_avail, 0);
	EXPECT_EQ(glExt.vprog_avail, 0);
	EXPECT_EQ(glExt.first_gen_shaders, 1);
}

TEST_F(Capabilities, Gma950LosesGlslUnlessAsked)
{
	// The renderer string alone takes GLSL away, as the version and the extensions still offer it.
	// With --use_glsl the flag survives.
	gl.renderer = "Intel GMA 950 OpenGL Engine";
	std::string log = run();
	EXPECT_EQ(glExt.glsl_avail, 0);
	EXPECT_TRUE(has_line(log, "Disabling GLSL for GMA 950."));

	glExt = OGL_extensions();
	cmdline.options["--use_glsl"] = "";
	run();
	EXPECT_EQ(glExt.glsl_avail, 1);
}

TEST_F(Capabilities, OnlyAGenericRendererGetsTheNo3DCardNotice)
{
	// The whole renderer string is compared without regard to case: GENERIC matches, while a
	// trailing space or a further word does not.
	const struct {
		const char* renderer;
		size_t alerts;
	} cases[] = {{"Generic", 1}, {"Mesa GLX Indirect", 1}, {"Generic Renderer", 0}, {"GENERIC", 1}, {"generic ", 0}};
	for (const auto& c : cases) {
		// Captured alerts pile up over the runs, so without this the count would include the cases
		// before.
		alerts.alerts.clear();
		glExt = OGL_extensions();
		gl.renderer = c.renderer;
		run();
		ASSERT_EQ(alerts.alerts.size(), c.alerts) << c.renderer;
		if (c.alerts) {
			EXPECT_EQ(alerts.alerts[0].type, t_alert);
		}
	}
}

// llvmpipe's extension string with one name taken out or one added.
std::string llvmpipe_without(const std::string& name)
{
	std::string s = kLlvmpipeExtensions;
	size_t at = s.find(name);
	// An unknown name leaves the list unchanged. Removing a known one leaves two spaces in a row,
	// which the parser has to accept.
	return at == std::string::npos ? s : s.erase(at, name.size());
}
std::string llvmpipe_with(const std::string& name) { return std::string(kLlvmpipeExtensions) + " " + name; }

using flag = int OGL_extensions::*;

// One row of the table: what the implementation reports, the switches given, and what must come
// out. A row lists just the flags it is about, as pointers to members with their expected values,
// and the others go unchecked.
struct capability_case {
	const char* what;
	const char* vendor;  // null: llvmpipe's
	const char* version; // null: llvmpipe's
	std::string extensions;
	std::vector<const char*> switches;
	int tex_units;  // GL_MAX_TEXTURE_UNITS_ARB
	std::vector<std::pair<flag, int>> flags;
	int max_tex_units;  // -1: not checked
	int alert;          // 0 none, else the level of the one alert
};

// Several rows report 1.5 because 4.5 would supply GLSL by version and hide a missing extension.
// The first-generation mark by vendor needs three things at once: NVIDIA, usable GLSL and no
// GL_NV_fragment_program2. The rows on texture units switch GLSL off, since it would raise the
// limit to the 32 image units; a reported 0 then counts as 1. The fatal alert needs both a version
// below 1.1 and no multitexture.
TEST_F(Capabilities, DriverStringsAndSwitchesGiveTheseFlags)
{
	using E = OGL_extensions;
	const std::string all = kLlvmpipeExtensions;
	const capability_case cases[] = {
		{"NVIDIA GLSL without fragment_program2 is first-generation", "NVIDIA Corporation", nullptr, all, {}, 8,
			{{&E::first_gen_shaders, 1}, {&E::glsl_avail, 1}}, -1, 0},
		{"NVIDIA with fragment_program2 is not", "NVIDIA Corporation", nullptr,
			llvmpipe_with("GL_NV_fragment_program2"), {}, 8, {{&E::first_gen_shaders, 0}}, -1, 0},
		{"another vendor is not", "ATI Technologies Inc.", nullptr, all, {}, 8, {{&E::first_gen_shaders, 0}}, -1, 0},
		{"NVIDIA without GLSL is not", "NVIDIA Corporation", "1.5",
			llvmpipe_without("GL_ARB_shading_language_100"), {}, 8,
			{{&E::glsl_avail, 0}, {&E::first_gen_shaders, 0}}, -1, 0},
		{"GLSL needs fragment shaders", nullptr, "1.5", llvmpipe_without("GL_ARB_fragment_shader"), {}, 8,
			{{&E::vshader_avail, 1}, {&E::fshader_avail, 0}, {&E::glsl_avail, 0}}, -1, 0},
		{"GLSL needs vertex shaders", nullptr, "1.5", llvmpipe_without("GL_ARB_vertex_shader"), {}, 8,
			{{&E::vshader_avail, 0}, {&E::fshader_avail, 1}, {&E::glsl_avail, 0}}, -1, 0},
		{"GLSL with both shaders", nullptr, "1.5", all, {}, 8, {{&E::glsl_avail, 1}}, -1, 0},
		{"no texture units count as one", nullptr, nullptr, all, {"--no_glsl"}, 0, {{&E::glsl_avail, 0}}, 1, 0},
		{"eight texture units", nullptr, nullptr, all, {"--no_glsl"}, 8, {}, 8, 0},
		{"--no_fbos", nullptr, nullptr, all, {"--no_fbos"}, 8, {{&E::framebuf_avail, 0}, {&E::sblend_avail, 1}}, -1, 0},
		{"--no_pbos", nullptr, nullptr, all, {"--no_pbos"}, 8, {{&E::pbo_avail, 0}, {&E::vbo_avail, 1}}, -1, 0},
		{"--no_sprites", nullptr, nullptr, all, {"--no_sprites"}, 8, {{&E::sprites_avail, 0}}, -1, 0},
		{"--no_pixel_counters", nullptr, nullptr, all, {"--no_pixel_counters"}, 8, {{&E::occlude_avail, 0}}, -1, 0},
		{"--no_hw_mipmap", nullptr, nullptr, all, {"--no_hw_mipmap"}, 8, {{&E::automini_avail, 0}}, -1, 0},
		{"--no_sblend", nullptr, nullptr, all, {"--no_sblend"}, 8, {{&E::sblend_avail, 0}, {&E::framebuf_avail, 1}}, -1, 0},
		{"without switches", nullptr, nullptr, all, {}, 8,
			{{&E::framebuf_avail, 1}, {&E::pbo_avail, 1}, {&E::sprites_avail, 1}, {&E::occlude_avail, 1},
				{&E::automini_avail, 1}, {&E::sblend_avail, 1}}, -1, 0},
		{"1.0 without multitexture is below the minimum", nullptr, "1.0", "", {}, 8, {{&E::multitex_avail, 0}}, -1, t_exit},
		{"1.0 with multitexture is enough", nullptr, "1.0", "GL_ARB_multitexture", {}, 8, {{&E::multitex_avail, 1}}, -1, 0},
		{"1.1 without multitexture is enough", nullptr, "1.1", "", {}, 8, {{&E::multitex_avail, 0}}, -1, 0},
	};
	for (const capability_case& c : cases) {
		// Switches, flags, limits and log are reset per row, so no row depends on the one before.
		start_fresh();
		alerts.alerts.clear();
		if (c.vendor) gl.vendor = c.vendor;
		if (c.version) gl.version = c.version;
		gl.extensions = c.extensions;
		gl.ints[GL_MAX_TEXTURE_UNITS_ARB] = c.tex_units;
		for (const char* s : c.switches) cmdline.options[s] = "";
		// The row below the minimum ends in a fatal alert. Catching it lets the flags and the
		// recorded alert be checked like those of the other rows.
		try {
			run();
		} catch (const fatal_alert&) {
		}
		// The flags are read through the member pointer, so one loop serves whichever fields a row
		// names.
		for (const auto& [f, value] : c.flags) EXPECT_EQ(glExt.*f, value) << c.what;
		if (c.max_tex_units >= 0) {
			EXPECT_EQ(ren.max_tex_units, c.max_tex_units) << c.what;
		}
		ASSERT_EQ(alerts.alerts.size(), c.alert ? 1u : 0u) << c.what;
		if (c.alert) {
			EXPECT_EQ(alerts.alerts[0].type, c.alert) << c.what;
		}
	}
	alerts.alerts.clear();
}

// Entry points start as null and the other flags checked here as 0, so a feature counts as absent
// until init_extensions has found it. Threaded OpenGL starts at 1 and is taken away by its switch.
TEST(CapabilityDefaults, OnlyThreadedOpenGLStartsAllowed)
{
	OGL_extensions e;
	EXPECT_EQ(e.threaded_avail, 1);
	EXPECT_EQ(e.vbo_avail, 0);
	EXPECT_EQ(e.glBindBufferARB, nullptr);
	EXPECT_EQ(e.glBlendEquationSeparateEXT, nullptr);
}

}  // namespace
