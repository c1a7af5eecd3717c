// OpenGL capability detection and driver rules.
//
//   init_extensions: strings -> version -> flags -> driver rules -> entry
//   points -> dependencies -> program limits -> limits -> switches -> log ->
//   minimum-hardware and no-3-D-card alerts.
#include "OGL/OGL_ext.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "GenC/hl_above.h"
#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "GenH/hl_string.h"
#include "UTL/UTL_cmdline.h"
#include "platform/window.h"

// Decides from the driver's strings and the command line which OpenGL features may be used, and
// leaves the answers as 0/1 flags, function pointers and limits in glExt and ren. A capability
// flag starts from the version number or an extension name and is afterwards only cleared: by a
// driver rule, a missing entry point, a failed dependency, a zero native limit or a switch. The
// lookup helpers write into glExt directly and receive the flag to clear by pointer.
// init_extensions queries the driver, so a context must be current, and readers of the flags must
// wait until it has returned.
OGL_extensions glExt;
// Every lookup here, the glGetString probe included, goes through this pointer, so replacing it
// before init_entry_points redirects them all.
void* (*OGL_get_proc_address)(const char* name) = PLT_gl_proc;

// Settings: where users find system requirements and support.

OGL_extensions::OGL_extensions()
{
	// This runs after the members' own constructors and overwrites their bytes, so the class has
	// to stay plain data: a std::string member would be wrecked. Until init_extensions has run,
	// flags and function pointers read as 0.
	memset(static_cast<void*>(this), 0, sizeof(*this));
	// init_extensions does not detect this one: it starts at 1 and only --no_threaded_ogl clears
	// it.
	threaded_avail = 1;
}

// Only asks for an address and calls nothing through it. Returns 0 when it is found and -43 when
// it is not.
int OGL_extensions::init_entry_points()
{
	// The library is loaded with the window; a missing glGetString means no OpenGL at all.
	return OGL_get_proc_address("glGetString") ? 0 : -43;
}

// Turns a leading "major.minor" into major * 100 + minor * 10, so that versions compare as
// integers: "2.1.2" gives 200 + 10 = 210 and "1.5" gives 150. Text after the second number is
// ignored.
int OGL_version_number(const char* version)
{
	// 100 is below every version threshold of the capability flags, so without a version string
	// only extension names can turn a flag on.
	if (!version) return 100;
	int major = 0, minor = 0;
	if (sscanf(version, "%d.%d", &major, &minor) == 2) return major * 100 + minor * 10;
	static const char* const known[] = {"1.1", "1.2", "1.3", "1.4", "1.5", "2.0", "2.1"};
	static const int numbers[] = {110, 120, 130, 140, 150, 200, 210};
	for (int i = 0; i < 7; ++i)
		if (!strncmp(version, known[i], 3)) return numbers[i];
	return 100;
}

namespace {

const char* gl_text(GLenum which)
{
	// glGetString returns null on an error, for instance without a current context. The null is
	// passed on, and has() and the log's text() both accept it. The characters belong to the
	// driver and must not be freed.
	const GLubyte* s = glGetString(which);
	return s ? reinterpret_cast<const char*>(s) : nullptr;
}

bool has(const char* haystack, const char* needle)
{
	// A substring test, so a vendor or renderer string matches by any part of it. A null haystack
	// counts as not found.
	return haystack && strstr(haystack, needle);
}

int get_int(GLenum what)
{
	// A query the driver rejects leaves v untouched, so the starting 0 is what the caller gets for
	// an unknown limit.
	GLint v = 0;
	glGetIntegerv(what, &v);
	return v;
}

int program_limit(GLenum target, GLenum what)
{
	// Without the entry point the limit reads as 0, the same as a driver that reports no native
	// instructions.
	GLint v = 0;
	if (glExt.glGetProgramivARB) glExt.glGetProgramivARB(target, what, &v);
	return v;
}

// Looks up every name of a group; a missing one is logged and clears the flag.
#define OGL_EXT_LOOKUP(type, name)                                                   \
	glExt.name = reinterpret_cast<type>(OGL_get_proc_address(#name));                \
	if (!glExt.name) {                                                               \
		xer << "WARNING: extension missing proc " << #name << "\n";                  \
		*flag = 0;                                                                   \
	}

// The list macro applies OGL_EXT_LOOKUP to each function of the group, and the field name doubles
// as the string looked up, so both must match the OpenGL name exactly. A missing function does not
// stop the group: the others are still stored. Callers must therefore test the flag, not a single
// pointer.
void lookup_vbo(int* flag) { OGL_EXT_VBO(OGL_EXT_LOOKUP) }
void lookup_programs(int* flag) { OGL_EXT_PROGRAMS(OGL_EXT_LOOKUP) }
void lookup_queries(int* flag) { OGL_EXT_QUERIES(OGL_EXT_LOOKUP) }
void lookup_shader_objects(int* flag) { OGL_EXT_SHADER_OBJECTS(OGL_EXT_LOOKUP) }
void lookup_geometry_shaders(int* flag) { OGL_EXT_GEOMETRY_SHADERS(OGL_EXT_LOOKUP) }
void lookup_vertex_shaders(int* flag) { OGL_EXT_VERTEX_SHADERS(OGL_EXT_LOOKUP) }
void lookup_framebuffers(int* flag) { OGL_EXT_FRAMEBUFFERS(OGL_EXT_LOOKUP) }
void lookup_compressed(int* flag) { OGL_EXT_COMPRESSED(OGL_EXT_LOOKUP) }
void lookup_sblend(int* flag)
{
	// The equation is looked up before the function.
	glExt.glBlendEquationSeparateEXT = reinterpret_cast<PFNGLBLENDEQUATIONSEPARATEEXTPROC>(
		OGL_get_proc_address("glBlendEquationSeparateEXT"));
	if (!glExt.glBlendEquationSeparateEXT) {
		xer << "WARNING: extension missing proc glBlendEquationSeparateEXT\n";
		*flag = 0;
	}
	glExt.glBlendFuncSeparateEXT = reinterpret_cast<PFNGLBLENDFUNCSEPARATEEXTPROC>(
		OGL_get_proc_address("glBlendFuncSeparateEXT"));
	if (!glExt.glBlendFuncSeparateEXT) {
		xer << "WARNING: extension missing proc glBlendFuncSeparateEXT\n";
		*flag = 0;
	}
}

#undef OGL_EXT_LOOKUP

// Limits read for the program checks and the log; 0 when not queried.
struct program_limits {
	// Native fragment program limits: total, ALU and texture instructions, then texture
	// indirections. The log prints them in this order.
	int fp_instr, fp_alu, fp_tex, fp_indir;
	int vp_instr;
	int attribs, v_uniforms, varyings, combined_units, vertex_units, f_uniforms;
	// Always given a text before the log: the driver's version, "<null string>" or "n/a".
	std::string glsl_version;
};

}  // namespace

void OGL_extensions::init_extensions()
{
	// 1. Strings.
	ren.gl_vendor = gl_text(GL_VENDOR);
	ren.gl_renderer = gl_text(GL_RENDERER);
	ren.gl_version = gl_text(GL_VERSION);
	ren.gl_extensions = gl_text(GL_EXTENSIONS);
	// Null when the driver returns no extension string; ext_has then yields 0 for every name and
	// the flags rest on V alone.
	const char* ext = ren.gl_extensions;
	auto ext_has = [ext](const char* name) { return has(ext, name) ? 1 : 0; };

	// 2. Version.
	int V = OGL_version_number(ren.gl_version);

	// 3. Capability flags.
	multitex_avail = V >= 130 || ext_has("GL_ARB_multitexture");
	tex_clamp_avail = V >= 120 || ext_has("GL_EXT_texture_edge_clamp") || ext_has("GL_SGIS_texture_edge_clamp");
	add_env_avail = V >= 130 || ext_has("GL_ARB_texture_env_add") || ext_has("GL_EXT_texture_env_add");
	combine_avail = V >= 130 || ext_has("GL_ARB_texture_env_combine") || ext_has("GL_EXT_texture_env_combine");
	// No version number implies this one, so it needs the extension name. The same holds for
	// vprog, fprog, aniso, gshader, framebuf and sblend.
	dis_fog_avail = ext_has("GL_NV_fog_distance");
	tex_comp_avail = V >= 130 || ext_has("GL_ARB_texture_compression");
	// The threshold is the OpenGL version that took the feature into its core. With V = 150 this
	// flag is set without the extension name, while pbo_avail below still needs its own.
	vbo_avail = V >= 150 || ext_has("GL_ARB_vertex_buffer_object");
	pbo_avail = V >= 210 || ext_has("GL_ARB_pixel_buffer_object");
	vprog_avail = ext_has("GL_ARB_vertex_program");
	fprog_avail = ext_has("GL_ARB_fragment_program");
	automini_avail = V >= 140 || ext_has("GL_SGIS_generate_mipmap");
	aniso_avail = ext_has("GL_EXT_texture_filter_anisotropic");
	fsaa_avail = V >= 130 || ext_has("GL_ARB_multisample");
	sprites_avail = V >= 200 || ext_has("GL_ARB_point_sprite");
	depth_tex_avail = V >= 140 || ext_has("GL_ARB_depth_texture");
	occlude_avail = V >= 150 || ext_has("GL_ARB_occlusion_query");
	shad_objs_avail = V >= 200 || ext_has("GL_ARB_shader_objects");
	vshader_avail = V >= 200 || ext_has("GL_ARB_vertex_shader");
	fshader_avail = V >= 200 || ext_has("GL_ARB_fragment_shader");
	gshader_avail = ext_has("GL_EXT_geometry_shader4");
	glsl_avail = V >= 200 || ext_has("GL_ARB_shading_language_100");
	framebuf_avail = ext_has("GL_EXT_framebuffer_object");
	// Needs both names, because the separate blend equation and the separate blend function are
	// used as a pair with framebuffer objects.
	sblend_avail = ext_has("GL_EXT_blend_func_separate") && ext_has("GL_EXT_framebuffer_object");

	// 4. Driver rules. The two occlusion-query rules need a Mac system
	// version, which this platform does not have: they never apply.
	if (glsl_avail && has(ren.gl_renderer, "Intel GMA 950 OpenGL Engine") && !cmdline.has_option("--use_glsl")) {
		// Only glsl_avail drops here; the shader object and shader flags keep their values and
		// their entry points are still looked up. --use_glsl skips this rule.
		glsl_avail = 0;
		xer << "Disabling GLSL for GMA 950.\n";
	} else if (glsl_avail && has(ren.gl_vendor, "NVIDIA") && !ext_has("GL_NV_fragment_program2")) {
		// Set here or by the instruction limit in step 7, and not cleared again in this function.
		first_gen_shaders = 1;
	}

	// 5. Entry points, group by group.
	if (vbo_avail) lookup_vbo(&vbo_avail);
	// Pixel buffers have no lookup group of their own, since they work through the buffer
	// functions of the vbo group. The test must follow lookup_vbo, which may just have cleared
	// vbo_avail.
	if (pbo_avail && !vbo_avail) {
		pbo_avail = 0;
		xer << "Disabling PBOs because VBOs are not available.  This probably means that VBOs are disabled for compatibility reasons.\n";
	}
	// The group serves vertex and fragment programs alike, which is why step 6 lets fprog_avail
	// fall with vprog_avail.
	if (vprog_avail) lookup_programs(&vprog_avail);
	if (occlude_avail) lookup_queries(&occlude_avail);
	if (shad_objs_avail) lookup_shader_objects(&shad_objs_avail);
	if (gshader_avail) lookup_geometry_shaders(&gshader_avail);
	if (vshader_avail) lookup_vertex_shaders(&vshader_avail);
	if (framebuf_avail) lookup_framebuffers(&framebuf_avail);
	if (tex_comp_avail) lookup_compressed(&tex_comp_avail);
	if (sblend_avail) lookup_sblend(&sblend_avail);

	// 6. Dependencies.
	if (!vprog_avail) fprog_avail = 0;
	// Comes before the glsl_avail test so that one loss carries through: at V = 200 a single
	// missing shader object function clears shad_objs_avail, then the three shader flags, then
	// glsl_avail.
	if (!shad_objs_avail) fshader_avail = vshader_avail = gshader_avail = 0;
	if (!(vshader_avail && fshader_avail)) glsl_avail = 0;

	// 7. Program limits.
	program_limits lim = {};
	// Runs after the lookups because program_limit calls through glGetProgramivARB.
	if (fprog_avail) {
		lim.fp_instr = program_limit(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB);
		lim.fp_alu = program_limit(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_ALU_INSTRUCTIONS_ARB);
		lim.fp_tex = program_limit(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_TEX_INSTRUCTIONS_ARB);
		lim.fp_indir = program_limit(GL_FRAGMENT_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_TEX_INDIRECTIONS_ARB);
		// A native limit of 0 means the driver promises no program that runs in hardware; the
		// switch keeps the flag anyway.
		if (lim.fp_instr == 0 && !cmdline.has_option("--use_fprogs")) fprog_avail = 0;
		// Tested even when the line above has cleared fprog_avail, so a limit of 0 counts as first
		// generation too. A limit of 96 sets the flag, 512 does not.
		if (lim.fp_instr <= 99) first_gen_shaders = 1;
	}
	if (vprog_avail) {
		lim.vp_instr = program_limit(GL_VERTEX_PROGRAM_ARB, GL_MAX_PROGRAM_NATIVE_INSTRUCTIONS_ARB);
		// Step 6 is already over, so clearing vprog_avail here leaves fprog_avail as it is.
		if (lim.vp_instr == 0 && !cmdline.has_option("--use_vprogs")) vprog_avail = 0;
	}
	if (vshader_avail) {
		lim.attribs = get_int(GL_MAX_VERTEX_ATTRIBS_ARB);
		lim.v_uniforms = get_int(GL_MAX_VERTEX_UNIFORM_COMPONENTS_ARB);
		lim.varyings = get_int(GL_MAX_VARYING_FLOATS_ARB);
		lim.combined_units = get_int(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS_ARB);
		lim.vertex_units = get_int(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS_ARB);
	}
	if (fshader_avail) lim.f_uniforms = get_int(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS_ARB);
	if (glsl_avail) {
		const char* sl = gl_text(GL_SHADING_LANGUAGE_VERSION_ARB);
		// A std::string must not be built from a null pointer, hence the substitute text.
		lim.glsl_version = sl ? sl : "<null string>";
	} else {
		lim.glsl_version = "n/a";
	}

	// 8. Limits.
	ren.max_aniso = 1.0f;
	ren.max_tex_units = get_int(GL_MAX_TEXTURE_UNITS_ARB);
	// The separate image unit limit belongs to fragment programs; without them the fixed-function
	// unit count stands in. The next line does the same for texture coordinates and vertex
	// programs.
	ren.max_image_units = fprog_avail ? get_int(GL_MAX_TEXTURE_IMAGE_UNITS_ARB) : ren.max_tex_units;
	ren.max_tex_coords = vprog_avail ? get_int(GL_MAX_TEXTURE_COORDS_ARB) : ren.max_tex_units;
	if (aniso_avail) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &ren.max_aniso);
	max_tex_size = get_int(GL_MAX_TEXTURE_SIZE);
	// Serves only the log, which prints the upper end, point_range[1].
	GLfloat point_range[2] = {0, 0};
	glGetFloatv(GL_POINT_SIZE_RANGE, point_range);
	// The query leaves 0 when the driver does not know multitexturing, yet one texture unit exists
	// even then.
	if (ren.max_tex_units == 0) ren.max_tex_units = 1;

	// 9. Command-line switches: each clears only its own flags.
	if (cmdline.has_option("--no_vbos")) vbo_avail = pbo_avail = 0;
	if (cmdline.has_option("--no_pbos")) pbo_avail = 0;
	if (cmdline.has_option("--no_sprites")) sprites_avail = 0;
	if (cmdline.has_option("--no_pixel_counters")) occlude_avail = 0;
	if (cmdline.has_option("--no_aniso_filtering")) {
		aniso_avail = 0;
		// 1 means no anisotropy, so code that reads only the limit also sees the filter as off.
		ren.max_aniso = 1.0f;
	}
	if (cmdline.has_option("--no_hw_mipmap")) automini_avail = 0;
	// Clears the vertex program flag, not vshader_avail. The dependencies are not worked out
	// again, so fprog_avail needs --no_fshaders and the GLSL path --no_glsl.
	if (cmdline.has_option("--no_vshaders")) vprog_avail = 0;
	if (cmdline.has_option("--no_fshaders")) fprog_avail = 0;
	if (cmdline.has_option("--no_glsl")) glsl_avail = 0;
	if (cmdline.has_option("--no_fbos")) framebuf_avail = 0;
	if (cmdline.has_option("--no_threaded_ogl")) threaded_avail = 0;
	if (cmdline.has_option("--no_sblend")) sblend_avail = 0;

	// 10. The capability block of the log.
	// The driver's own words.
	auto text = [](const char* s) { return str_escaped(s ? s : ""); };
	// Logged after the switches, so the flags are final, while the limits in brackets remain as
	// the driver reported them.
	xer << "OpenGL Vendor    : " << text(ren.gl_vendor) << "\n";
	xer << "OpenGL Render    : " << text(ren.gl_renderer) << "\n";
	xer << "OpenGL Version   : " << text(ren.gl_version) << " (" << V << ")\n";
	xer << "OpenGL Extensions: " << text(ren.gl_extensions) << "\n";
	xer << "tex_clamp_avail  : " << tex_clamp_avail << "\n";
	xer << "add_env_avail    : " << add_env_avail << "\n";
	xer << "combine_avail    : " << combine_avail << "\n";
	xer << "dis_fog_avail    : " << dis_fog_avail << "\n";
	xer << "tex_comp_avail   : " << tex_comp_avail << "\n";
	xer << "vbo_avail        : " << vbo_avail << "\n";
	xer << "pbo_avail        : " << pbo_avail << "\n";
	xer << "vprog_avail      : " << vprog_avail << " (" << lim.vp_instr << ")\n";
	xer << "fprog_avail      : " << fprog_avail << " (" << lim.fp_instr << "/" << lim.fp_alu << "/"
	    << lim.fp_tex << "/" << lim.fp_indir << ")\n";
	xer << "automini_avail   : " << automini_avail << "\n";
	xer << "aniso_avail      : " << aniso_avail << "\n";
	xer << "fsaa_avail       : " << fsaa_avail << "\n";
	xer << "sprites_avail    : " << sprites_avail << "\n";
	xer << "depth_tex_avail  : " << depth_tex_avail << "\n";
	xer << "occlude_avail    : " << occlude_avail << "\n";
	xer << "shad_objs_avail  : " << shad_objs_avail << "\n";
	xer << "vshader_avail    : " << vshader_avail << " (" << lim.attribs << "/" << lim.v_uniforms << "/"
	    << lim.varyings << "/" << lim.combined_units << "/" << lim.vertex_units << "/" << lim.f_uniforms << ")\n";
	xer << "fshader_avail    : " << fshader_avail << " (" << lim.f_uniforms << ")\n";
	xer << "gshader_avail    : " << gshader_avail << "\n";
	xer << "glsl_avail       : " << glsl_avail << " (" << lim.glsl_version << ")\n";
	xer << "framebuf_avail   : " << framebuf_avail << "\n";
	xer << "sblend_avail     : " << sblend_avail << "\n";
	xer << "threaded_avail   : " << threaded_avail << "\n";
	xer << "first-gen shaders: " << first_gen_shaders << "\n";
	// Printed before step 11 raises max_tex_units: with GLSL, 4 units and 16 image units the log
	// says 4 (16/...), and 16 is the value in use afterwards.
	xer << "max tex units    : " << ren.max_tex_units << " (" << ren.max_image_units << "/"
	    << ren.max_tex_coords << ")\n";
	xer << "max iso filtering: " << ren.max_aniso << "\n";
	xer << "max texture size : " << max_tex_size << "\n";
	xer << "max point size   : " << point_range[1] << "\n";
	// Gets the capability block written out before either alert below can appear.
	xer.flush();

	// 11. GLSL draws with every image unit.
	if (glsl_avail && ren.max_image_units > ren.max_tex_units) ren.max_tex_units = ren.max_image_units;

	// 12. Minimum hardware.
	if (!multitex_avail && V <= 109) {
		// Reached with a version of "1.0" or one that cannot be read, both 100, and no
		// multitexture extension. "1.1" gives 110 and does not come here.
		std::string site = app_site_name();
		std::string mail = "support@" + (site.compare(0, 4, "www.") == 0 ? site.substr(4) : site);
		if (cmdline.has_option("--force_run"))
			__VIDARU_alert(0,
			               "Your graphics hardware cannot support Zenthra. Zenthra requires a graphics card with 16 MB of VRAM and multitexturing.",
			               "Your system does not meet Zenthra's hardware requirements.",
			               "You have used the force-run command inline option to run Zenthra anyway, but it may crash.",
			               "Go to " + site + " for system requirements and tech support information.",
			               t_alert, "DOvuvod/OGL/OGL_ext", __LINE__);
		else
			__VIDARU_alert(0,
			               "Your graphics hardware cannot support Zenthra. Zenthra requires a graphics card with 16 MB of VRAM and multitexturing.",
			               "First, try updating your graphics drivers.",
			               "If this does not help, check your graphics card specifications.",
			               "For tech support, email " + mail, t_exit, "DOvuvod/OGL/OGL_ext", __LINE__);
	}

	// 13. No 3-D card.
	const char* r = ren.gl_renderer ? ren.gl_renderer : "";
	// Compares the whole string, unlike has(), so each spelling is listed. A missing renderer
	// string has become "" and matches none.
	if (!strcmp(r, "GENERIC") || !strcmp(r, "Generic") || !strcmp(r, "generic") || !strcmp(r, "Mesa GLX Indirect"))
		__VIDARU_alert(0, "I can not find a 3-D accelerator card that can handle OpenGL that has correctly installed drivers.",
		               "I will still let you run the simulator, but the frame rate will NOT allow for a good simulation.",
		               "For you to fly realistically, you must use Zenthra version Classic, or get a 3-D accelerator card that can handle OpenGL.",
		               "See " + app_site_name() + " for a list of the currently-compatible 3-D video cards.",
		               t_alert, "DOvuvod/OGL/OGL_ext", __LINE__);
}
