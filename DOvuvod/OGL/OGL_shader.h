// Shader programs over the OpenGL shader extensions of glExt:
//   OGL_shader ............. a GLSL program from a vertex and a fragment shader file, compiled
//                            after a platform #define header and the caller's prefix, with the
//                            locations of the uniforms it names looked up after every link;
//   OGL_shader_conditional . a family of OGL_shader variants of the same two files, one per
//                            combination of named flag values, each compiled when first used;
//   OGL_shader_prog ........ an ARB vertex or fragment program (assembly text) from one file.
// Files live under "Resources/shaders/" and start without #version (the header comes first).
// Each class keeps a registry of its live objects, so that "Reload Pixel Shaders..." can rebuild
// them from disk, and a bind cache, so that binding what is bound costs nothing.
// Main thread only, with the application's OpenGL context current.
#ifndef OGL_SHADER_H
#define OGL_SHADER_H

#include <set>
#include <string>
#include <vector>

#include "platform/gl.h"

class OGL_shader {
public:
	GLhandleARB program_obj;
	GLhandleARB vertex_obj;            // 0 until the first build, replaced by every rebuild
	GLhandleARB fragment_obj;
	std::string vertex_path;           // "Resources/shaders/" + file name
	std::string fragment_path;
	std::string prefix;                // "// no prefix\n" when the caller gives none
	std::vector<std::string> uniform_names;
	std::vector<GLint> uniform_locs;   // -1 for a name the linked program does not use

	// Built at once: a missing or broken file is fatal. uniform_names: null-terminated, or null.
	OGL_shader(const std::string& vertex_file, const std::string& fragment_file, const char* prefix,
		const std::vector<std::string>& uniform_names);
	OGL_shader(const std::string& vertex_file, const std::string& fragment_file, const char* prefix,
		const char** uniform_names);
	// Unbinds itself first when it is the bound program.
	~OGL_shader();
	OGL_shader(const OGL_shader&) = delete;
	OGL_shader& operator=(const OGL_shader&) = delete;

	// Rebuilds from the files on disk. A failed build is fatal with retry 0; otherwise a notice,
	// after which it builds again (so the files can be mended meanwhile).
	void reload(int retry);
	static void reload_all_shaders(int retry);
	void bind();
	// Back to fixed-function drawing.
	static void unbind_shaders();
	// Bounds-tested: an index beyond the names throws std::out_of_range.
	GLint get_uniform_loc(int index) const;

	static std::set<OGL_shader*> shaders;  // every live object, by address
	static OGL_shader* current_shader;     // bound through this layer, null for none

private:
	void create(const std::string& vertex_file, const std::string& fragment_file, const char* prefix);
	bool build_once();
	bool compile_stage(GLenum kind, GLhandleARB& obj, const std::string& path, const std::string& header);
	bool link(const std::string& header);
	bool glsl_usable();
};

class OGL_shader_conditional {
public:
	std::string prefix;
	std::string vertex_file;           // without folder
	std::string fragment_file;
	std::vector<std::string> uniform_names;
	std::vector<std::string> flag_names;
	std::vector<int> flag_counts;      // values each flag takes, 2 when the caller gives none
	mutable std::vector<OGL_shader*> variants;  // by variant id, null until built; owned

	// Name lists null-terminated (or null for none); counts parallel to the flag names, or null.
	// Compiles nothing.
	OGL_shader_conditional(const char* vertex_file, const char* fragment_file, const char** uniform_names,
		const char** flag_names, const int* flag_counts, const char* prefix);
	~OGL_shader_conditional();
	OGL_shader_conditional(const OGL_shader_conditional&) = delete;
	OGL_shader_conditional& operator=(const OGL_shader_conditional&) = delete;

	// The variant id: the flags as a mixed-radix number, the first flag the lowest digit.
	int id_from_flags(int* flags) const;
	void flags_from_id(int id, int* flags) const;
	// An id outside the family is fatal in these three.
	void build(int id);
	void bind(int id);
	// Builds the variant first when it is not built yet.
	GLint get_uniform_loc(int id, int index) const;

private:
	OGL_shader* variant(int id, const char* call) const;
};

// The two ARB program targets by type: 0 fragment program, 1 vertex program.
extern const GLenum shader_types[2];

class OGL_shader_prog {
public:
	GLuint program_id;
	int type;                          // 0 fragment, 1 vertex
	std::string path;                  // "Resources/shaders/" + file name

	OGL_shader_prog(int type, const char* file);
	// Unbinds both targets first when it is bound.
	~OGL_shader_prog();
	OGL_shader_prog(const OGL_shader_prog&) = delete;
	OGL_shader_prog& operator=(const OGL_shader_prog&) = delete;

	// Loads the program text; a rejected text is a notice, and the file is read again until
	// OpenGL accepts it. Leaves bound what was bound.
	void reload(int unused);
	static void reload_all_shaders(int unused);
	void bind();
	// Disables and unbinds the fragment target, then the vertex target.
	static void unbind_shaders();

	static std::set<OGL_shader_prog*> shaders;
	static OGL_shader_prog* current_shader[2];  // bound per type

private:
	bool program_text_accepted(const char* text, long length);
};

// Writes a shader or program object's info log to Log.txt under the name, with the prefix text.
void log_shader_obj(const std::string& name, const std::string& prefix, GLhandleARB obj);
// The developer command: rebuilds every GLSL program (not the ARB ones).
void do_reload();

#endif
