// The OpenGL call table: stand-ins until the first window loads the system's library.
#define ZGL_NO_REDIRECT
#include "platform/gl.h"
#include "platform/libraries.h"

#define ZGL_ALIAS_ABSENT(name, core) PLT_absent{},
#define ZGL_ALIAS_LOOKUP(name, core) ok = ok && PLT_bind_call(lib, #core, &fill->p_##name, why);

namespace {

zgl_table system_calls = {ZGL_FUNCS(PLT_CALL_ABSENT) ZGL_ALIASES(ZGL_ALIAS_ABSENT)};

// The dispatching library of libglvnd first, as the program was linked before; the classic one else.
const char* const gl_names[] = {"libOpenGL.so.0", "libGL.so.1", nullptr};

int gl_state = 0;  // 0 not tried, 1 loaded, -1 failed to load

bool lookup(void* lib, zgl_table* fill, std::string* why)
{
	bool ok = true;
	ZGL_FUNCS(PLT_CALL_LOOKUP)
	ZGL_ALIASES(ZGL_ALIAS_LOOKUP)
	return ok;
}

}  // namespace

const zgl_table& zgl_system = system_calls;
// Written out, not copied, so that both are set before any static initialiser runs.
zgl_table zgl = {ZGL_FUNCS(PLT_CALL_ABSENT) ZGL_ALIASES(ZGL_ALIAS_ABSENT)};

bool PLT_load_gl(std::string* why)
{
	if (gl_state == 0) {
		gl_state = PLT_load_table(&system_calls, gl_names, false, lookup, why) ? 1 : -1;
		if (gl_state > 0) zgl = system_calls;
	} else if (gl_state < 0 && why) {
		*why = "it could not be loaded before";
	}
	return gl_state > 0;
}
