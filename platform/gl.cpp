// The OpenGL call table, filled with the system's entry points at load time.
#define ZGL_NO_REDIRECT
#include "platform/gl.h"

#define ZGL_ADDRESS(name) &::name,
#define ZGL_ALIAS_ADDRESS(name, core) &::core,
const zgl_table zgl_system = {ZGL_FUNCS(ZGL_ADDRESS) ZGL_ALIASES(ZGL_ALIAS_ADDRESS)};
zgl_table zgl = {ZGL_FUNCS(ZGL_ADDRESS) ZGL_ALIASES(ZGL_ALIAS_ADDRESS)};
