// Shader programs.
//
//   shared ............... platform header, alerts, log_shader_obj, the developer command
//   OGL_shader ........... construction, reload (build, compile, link, uniforms), binding
//   OGL_shader_conditional flags and variant ids, lazy variants
//   OGL_shader_prog ...... ARB programs: load with error reports, binding per target
#include "OGL/OGL_shader.h"

#include <cstdio>

#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "OGL/OGL_ext.h"
#include "OOPS_cpp/xmap.h"
#include "UTL/UTL_cmdline.h"
#include "UTL/UTL_stat.h"

// Builds GLSL and ARB programs from text files and keeps caches of what is bound. Construction
// runs the same reload path as the developer command, so a first load and a later rebuild differ
// only in how a failure is reported. A conditional family turns a variant id into #define lines
// and hands them as the prefix to an ordinary OGL_shader, which it creates on first use and owns.
// An object enters its class registry only after its first build. The bind caches are static, so
// binding a program behind this layer leaves them out of step with OpenGL.
static const char* const k_src = "DOvuvod/OGL/OGL_shader";
static const char* const k_folder = "Resources/shaders/";

std::set<OGL_shader*> OGL_shader::shaders;
OGL_shader* OGL_shader::current_shader = nullptr;
std::set<OGL_shader_prog*> OGL_shader_prog::shaders;
OGL_shader_prog* OGL_shader_prog::current_shader[2] = {nullptr, nullptr};
// Indexed by OGL_shader_prog::type, as current_shader is, so the order must stay fragment, then
// vertex.
const GLenum shader_types[2] = {GL_FRAGMENT_PROGRAM_ARB, GL_VERTEX_PROGRAM_ARB};

static UTL_remote_cmd cmd_do_pick_tex("Reload Pixel Shaders...", do_reload);

// ---------------------------------------------------------------- shared

namespace {

// Put in front of every GLSL shader: the running platform, and whether the hardware only has
// first-generation fragment programs.
std::string platform_header()
{
	// APL, IBM and LIN are all defined, as 0 or 1, so shader text can test them with #if; #ifdef
	// would hold for all three.
	std::string h = "#define APL 0\n#define IBM 0\n#define LIN 1\n";
	h += glExt.first_gen_shaders ? "#define LIMITED 1\n" : "#define LIMITED 0\n";
	return h;
}

std::string number_text(double v)
{
	// "%f" writes six decimals, so type 3 appears in an alert as 3.000000.
	char buf[64];
	snprintf(buf, sizeof buf, "%f", v);
	return buf;
}

// Where nobody can answer a notice (a timing run only logs alerts), a retry loop would spin.
bool nobody_answers() { return cmdline.has_option("--fps_test") != 0; }

// A programming error in a call of this layer; returns only where alerts are caught.
void call_fault(const char* call, const std::string& what, const std::string& s3, const std::string& s4)
{
	__VIDARU_alert(0, call, what, s3, s4, t_exit, k_src, __LINE__);
}

const char* gl_error_name(GLenum err)
{
	switch (err) {
	case GL_INVALID_ENUM: return "OpenGL error: invalid enum";
	case GL_INVALID_VALUE: return "OpenGL error: invalid value";
	case GL_INVALID_OPERATION: return "OpenGL error: invalid operation";
	case GL_OUT_OF_MEMORY: return "OpenGL error: out of memory";
	default: return "OpenGL error";
	}
}

// Errors left by earlier calls would be taken for the program's.
void drain_gl_errors()
{
	// Bounded, because glGetError can go on reporting an error when no context is current, and an
	// open loop would then hang.
	for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
	}
}

std::vector<std::string> name_list(const char** names)
{
	std::vector<std::string> v;
	for (int i = 0; names && names[i]; ++i) v.push_back(names[i]);
	return v;
}

}  // namespace

void log_shader_obj(const std::string& name, const std::string& prefix, GLhandleARB obj)
{
	GLint len = 0;
	glExt.glGetObjectParameterivARB(obj, GL_OBJECT_INFO_LOG_LENGTH_ARB, &len);
	// One byte more than the log and zero-filled, so an object with an empty log still prints as
	// an empty string.
	std::vector<char> text((size_t)(len > 0 ? len : 0) + 1, '\0');
	if (len > 0) glExt.glGetInfoLogARB(obj, len + 1, nullptr, text.data());
	text[(size_t)(len > 0 ? len : 0)] = '\0';
	xer << "=====" << name << "=====\n";
	xer << "   (prefix:\n" << prefix << "end prefix)\n";
	xer << text.data() << "\n";
	xer.flush();
}

void do_reload() { OGL_shader::reload_all_shaders(1); }

// ---------------------------------------------------------------- OGL_shader

OGL_shader::OGL_shader(const std::string& vertex_file, const std::string& fragment_file, const char* in_prefix,
	const std::vector<std::string>& names) :
	uniform_names(names)
{
	create(vertex_file, fragment_file, in_prefix);
}

OGL_shader::OGL_shader(const std::string& vertex_file, const std::string& fragment_file, const char* in_prefix,
	const char** names) :
	uniform_names(name_list(names))
{
	create(vertex_file, fragment_file, in_prefix);
}

// Shared by both constructors, which have already filled uniform_names. Without GLSL the object
// stays with program_obj 0, unregistered and with all locations 0; reload then does nothing.
void OGL_shader::create(const std::string& vertex_file, const std::string& fragment_file, const char* in_prefix)
{
	vertex_path = k_folder + vertex_file;
	fragment_path = k_folder + fragment_file;
	prefix = in_prefix && *in_prefix ? in_prefix : "// no prefix\n";
	program_obj = vertex_obj = fragment_obj = 0;
	// Sized to the names here; build_once writes by index and never resizes.
	uniform_locs.assign(uniform_names.size(), 0);
	if (!glsl_usable()) return;
	program_obj = glExt.glCreateProgramObjectARB();
	reload(0);
	// Registered once built: a build that ends the program leaves nothing half-made behind.
	shaders.insert(this);
}

OGL_shader::~OGL_shader()
{
	// Must come before the deletes: a cached pointer to a dead object could equal the address of a
	// later one, whose bind would then be skipped.
	if (current_shader == this) unbind_shaders();
	shaders.erase(this);
	if (fragment_obj) glExt.glDeleteObjectARB(fragment_obj);
	if (vertex_obj) glExt.glDeleteObjectARB(vertex_obj);
	if (program_obj) glExt.glDeleteObjectARB(program_obj);
}

bool OGL_shader::glsl_usable()
{
	// The entry point is tested as well as the flag, since create calls through it next.
	if (glExt.glsl_avail && glExt.glCreateProgramObjectARB) return true;
	call_fault("OGL_shader: GLSL shaders are not available.",
		"They are switched off (--no_glsl) or the OpenGL driver has none.", vertex_path, fragment_path);
	return false;
}

// Loops until build_once succeeds. With retry 0 one failure raises a fatal alert and returns if
// that alert does; otherwise each failure raises a notice and the files are read again, except in
// a timing run, which stops after the first.
void OGL_shader::reload(int retry)
{
	if (!program_obj) return;  // never made: GLSL is not there
	while (!build_once()) {
		__VIDARU_alert(0, "There was a problem processing a GLSL pixel shader.",
			"You may need to rerun the installer or update your graphics drivers.", vertex_path, fragment_path,
			retry ? t_alert : t_exit, k_src, __LINE__);
		if (!retry || nobody_answers()) return;
	}
}

void OGL_shader::reload_all_shaders(int retry)
{
	for (OGL_shader* s : shaders) s->reload(retry);
}

// One attempt: every step runs, so that every failing object is logged before the one alert.
bool OGL_shader::build_once()
{
	const std::string header = platform_header();
	bool ok = compile_stage(GL_VERTEX_SHADER_ARB, vertex_obj, vertex_path, header);
	// The call stands left of && on purpose: with ok first, a failed vertex stage would skip the
	// fragment stage and its log.
	ok = compile_stage(GL_FRAGMENT_SHADER_ARB, fragment_obj, fragment_path, header) && ok;
	ok = link(header) && ok;
	// A link may assign new locations, so values fetched before a reload are stale and callers
	// must ask again.
	for (size_t i = 0; i < uniform_names.size(); ++i)
		uniform_locs[i] = glExt.glGetUniformLocationARB(program_obj, uniform_names[i].c_str());
	return ok;
}

// Replaces one stage of the program. obj is a reference to vertex_obj or fragment_obj, so the
// member takes the new handle. The result is true only if the file was found and compiled.
bool OGL_shader::compile_stage(GLenum kind, GLhandleARB& obj, const std::string& path, const std::string& header)
{
	if (obj) {
		// Detach first: OpenGL only marks a deleted shader while it is still attached, and the
		// program would otherwise keep the old stage next to the new one.
		glExt.glDetachObjectARB(program_obj, obj);
		glExt.glDeleteObjectARB(obj);
	}
	obj = glExt.glCreateShaderObjectARB(kind);
	bool found = false;
	{
		// The inner block ends the file object's life before any alert or compile. That is early
		// enough, as glShaderSourceARB copies the text.
		xmap_class file(path);
		found = file.mem_begin != nullptr;
		if (found) {
			// The file need not end in a newline or NUL: every text goes with its length.
			const GLcharARB* texts[3] = {header.c_str(), prefix.c_str(), file.mem_begin};
			GLint lengths[3] = {(GLint)header.size(), (GLint)prefix.size(), (GLint)(file.mem_end - file.mem_begin)};
			glExt.glShaderSourceARB(obj, 3, texts, lengths);
		}
	}
	if (!found)
		__VIDARU_alert(0, "We were unable to load the shader file:", path, "",
			"Re-run the Zenthra installer/updater to correct this problem.", t_exit, k_src, __LINE__);
	// Stays 0 when the file was not found, so that case counts as a failed build too.
	GLint status = 0;
	if (found) {
		glExt.glCompileShaderARB(obj);
		glExt.glGetObjectParameterivARB(obj, GL_OBJECT_COMPILE_STATUS_ARB, &status);
		if (!status) log_shader_obj(path, header + prefix, obj);
	}
	// Attached even after a failed compile, so that the detach at the start of the next build
	// always has something to detach.
	glExt.glAttachObjectARB(program_obj, obj);
	return status != 0;
}

bool OGL_shader::link(const std::string& header)
{
	glExt.glLinkProgramARB(program_obj);
	GLint status = 0;
	glExt.glGetObjectParameterivARB(program_obj, GL_OBJECT_LINK_STATUS_ARB, &status);
	if (!status) log_shader_obj(vertex_path + "+" + fragment_path, header + prefix, program_obj);
	return status != 0;
}

// The cache compares objects, not handles. A reload keeps program_obj, so it does not disturb the
// cache entry.
void OGL_shader::bind()
{
	if (current_shader == this) return;
	glExt.glUseProgramObjectARB(program_obj);
	current_shader = this;
}

void OGL_shader::unbind_shaders()
{
	if (!current_shader) return;
	glExt.glUseProgramObjectARB(0);
	current_shader = nullptr;
}

// A negative index becomes a huge size_t in the cast and so throws as well.
GLint OGL_shader::get_uniform_loc(int index) const { return uniform_locs.at((size_t)index); }

// ---------------------------------------------------------------- OGL_shader_conditional

OGL_shader_conditional::OGL_shader_conditional(const char* in_vertex, const char* in_fragment, const char** uniforms,
	const char** flags, const int* counts, const char* in_prefix) :
	prefix(in_prefix ? in_prefix : ""),
	vertex_file(in_vertex ? in_vertex : ""),
	fragment_file(in_fragment ? in_fragment : ""),
	uniform_names(name_list(uniforms)),
	flag_names(name_list(flags))
{
	// The product of all counts: flags taking 2 and 3 values give 6 slots, and a family without
	// flags has one variant, id 0.
	size_t slots = 1;
	for (size_t i = 0; i < flag_names.size(); ++i) {
		int count = counts ? counts[i] : 2;
		if (count < 1) {
			call_fault("OGL_shader_conditional: every flag takes at least one value.",
				flag_names[i] + ": " + std::to_string(count), vertex_file, fragment_file);
			// Where the alert returns, 1 keeps flags_from_id from dividing by zero.
			count = 1;
		}
		flag_counts.push_back(count);
		slots *= (size_t)count;
	}
	variants.assign(slots, nullptr);
}

OGL_shader_conditional::~OGL_shader_conditional()
{
	for (OGL_shader* v : variants) delete v;
}

// Runs from the last flag to the first. With counts 2 and 3, flags {1, 2} give 0 * 3 + 2 = 2, then
// 2 * 2 + 1 = 5. Each flag must lie in 0 to count - 1; {2, 0} would give 2, the id of {0, 1}.
int OGL_shader_conditional::id_from_flags(int* flags) const
{
	int id = 0;
	for (size_t i = flag_counts.size(); i-- > 0;) id = id * flag_counts[i] + flags[i];
	return id;
}

// Peels digits off from the lowest, undoing id_from_flags: with counts 2 and 3, id 5 gives 5 % 2 =
// 1, then 5 / 2 = 2 and 2 % 3 = 2.
void OGL_shader_conditional::flags_from_id(int id, int* flags) const
{
	for (size_t i = 0; i < flag_counts.size(); ++i) {
		flags[i] = id % flag_counts[i];
		id /= flag_counts[i];
	}
}

// The variant, built when it is not yet; an id outside the family is fatal (null returned only
// where alerts are caught).
OGL_shader* OGL_shader_conditional::variant(int id, const char* call) const
{
	if (id < 0 || id >= (int)variants.size()) {
		call_fault(call, "Variant id " + std::to_string(id) + " is outside 0 to " + std::to_string((int)variants.size() - 1) + ".",
			vertex_file, fragment_file);
		return nullptr;
	}
	// Filling the slot from a const method works because variants is mutable; asking for a uniform
	// location may therefore compile a program.
	if (!variants[id]) {
		std::vector<int> flags(flag_counts.size());
		flags_from_id(id, flags.data());
		std::string composed = prefix;
		for (size_t i = 0; i < flag_names.size(); ++i)
			composed += "#define " + flag_names[i] + " " + std::to_string(flags[i]) + "\n";
		variants[id] = new OGL_shader(vertex_file, fragment_file, composed.c_str(), uniform_names);
	}
	return variants[id];
}

// Forces a fresh compile by emptying the slot first. Deleting a bound variant unbinds it, and
// nothing here binds the new one; pointers to the old variant are dead afterwards.
void OGL_shader_conditional::build(int id)
{
	if (id >= 0 && id < (int)variants.size()) {
		delete variants[id];
		variants[id] = nullptr;
	}
	variant(id, "OGL_shader_conditional::build");
}

void OGL_shader_conditional::bind(int id)
{
	if (OGL_shader* v = variant(id, "OGL_shader_conditional::bind")) v->bind();
}

GLint OGL_shader_conditional::get_uniform_loc(int id, int index) const
{
	OGL_shader* v = variant(id, "OGL_shader_conditional::get_uniform_loc");
	// OpenGL ignores uniform writes to location -1, so a caller may pass this on.
	return v ? v->get_uniform_loc(index) : -1;
}

// ---------------------------------------------------------------- OGL_shader_prog

OGL_shader_prog::OGL_shader_prog(int in_type, const char* file) :
	program_id(0), type(in_type), path(std::string(k_folder) + (file ? file : ""))
{
	// Checked before anything else because type indexes two-entry arrays. After either early
	// return program_id stays 0, which makes reload and the destructor do nothing.
	if (type != 0 && type != 1) {
		call_fault("OGL_shader_prog: the type is 0 (fragment) or 1 (vertex).", "type: " + number_text(type), path, "");
		return;
	}
	bool usable = (type == 0 ? glExt.fprog_avail : glExt.vprog_avail) && glExt.glGenProgramsARB;
	if (!usable) {
		call_fault(type == 0 ? "OGL_shader_prog: ARB fragment programs are not available."
		                     : "OGL_shader_prog: ARB vertex programs are not available.",
			"They are switched off or the OpenGL driver has none.", path, "");
		return;
	}
	glExt.glGenProgramsARB(1, &program_id);
	reload(0);
	shaders.insert(this);
}

OGL_shader_prog::~OGL_shader_prog()
{
	if (!program_id) return;
	if (current_shader[type] == this) unbind_shaders();
	glExt.glDeleteProgramsARB(1, &program_id);
	shaders.erase(this);
}

void OGL_shader_prog::reload(int)
{
	if (!program_id) return;
	const GLenum target = shader_types[type];
	// glProgramStringARB loads into whatever is bound to the target, so this program has to be
	// bound for the load, past the cache.
	glExt.glBindProgramARB(target, program_id);
	xmap_class file(path);
	for (;;) {
		if (!file.mem_begin) {
			__VIDARU_alert(0, "Unable to load shader", path, "", "You may need to reinstall Zenthra.", t_exit, k_src,
				__LINE__);
			break;
		}
		// A rejected text has already raised its notice inside program_text_accepted; a timing run
		// leaves here instead of asking again.
		if (program_text_accepted(file.mem_begin, file.mem_end - file.mem_begin) || nobody_answers()) break;
		file.retry(path);  // mended on disk meanwhile, perhaps
	}
	// Loading never changes what is bound.
	glExt.glBindProgramARB(target, current_shader[type] ? current_shader[type]->program_id : 0);
}

// Hands the text to OpenGL; a rejected text is reported in a notice.
bool OGL_shader_prog::program_text_accepted(const char* text, long length)
{
	const GLenum target = shader_types[type];
	drain_gl_errors();
	glExt.glProgramStringARB(target, GL_PROGRAM_FORMAT_ASCII_ARB, (GLsizei)length, text);
	GLenum err = glGetError();
	if (err == GL_NO_ERROR) {
		// Starts at 1 so that a query which writes nothing raises no warning. Exceeding the native
		// limits is only logged, and the program still counts as accepted.
		GLint native = 1;
		glExt.glGetProgramivARB(target, GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, &native);
		if (!native) {
			xer << "Warning: pixel shader " << path << " not under native limits.\n";
			xer.flush();
		}
		return true;
	}
	GLint position = -1;
	glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
	const GLubyte* why = glGetString(GL_PROGRAM_ERROR_STRING_ARB);
	// An error OpenGL ties to no position is named by its error code.
	__VIDARU_alert(0,
		type == 0 ? "There was an error with your fragment program" : "There was an error with your vertex program",
		position != -1 ? number_text(position) : gl_error_name(err), "", why ? (const char*)why : "", t_alert, k_src,
		__LINE__);
	return false;
}

void OGL_shader_prog::reload_all_shaders(int unused)
{
	for (OGL_shader_prog* s : shaders) s->reload(unused);
}

// Unlike a GLSL program, an ARB target must also be enabled. The cache has one entry per type, so
// a fragment and a vertex program can be bound together.
void OGL_shader_prog::bind()
{
	if (current_shader[type] == this) return;
	glEnable(shader_types[type]);
	glExt.glBindProgramARB(shader_types[type], program_id);
	current_shader[type] = this;
}

void OGL_shader_prog::unbind_shaders()
{
	for (int t = 0; t < 2; ++t) {
		// Targets this layer has not bound are left alone, including their enable switch.
		if (!current_shader[t]) continue;
		glDisable(shader_types[t]);
		glExt.glBindProgramARB(shader_types[t], 0);
		current_shader[t] = nullptr;
	}
}
