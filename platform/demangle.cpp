// The demangler of binutils' libiberty, in the form that hands its text to
// a callback: it takes no lock and touches no heap, only the stack (tables
// of about 72 bytes per character of the name; it refuses names longer
// than 1,024 characters itself).
#include "platform/demangle.h"

#include <cstring>

// The C library declares basename already, in C++'s two forms.
#define HAVE_DECL_BASENAME 1
#include <demangle.h>

namespace {

struct demangled_text {
	char*	out;
	size_t	cap;
	size_t	n;
	bool	cut;
};

void take_piece(const char* s, size_t len, void* opaque)
{
	demangled_text* t = (demangled_text*)opaque;
	if (t->cut || len >= t->cap - t->n) {
		t->cut = true;
		return;
	}
	memcpy(t->out + t->n, s, len);
	t->n += len;
}

}  // namespace

bool PLT_demangle(const char* mangled, char* out, size_t out_len)
{
	if (!out_len || strncmp(mangled, "_Z", 2) != 0 || strnlen(mangled, PLT_demangle_max + 1) > PLT_demangle_max)
		return false;
	demangled_text t = {out, out_len, 0, false};
	if (!cplus_demangle_v3_callback(mangled, DMGL_PARAMS | DMGL_ANSI, take_piece, &t) || t.cut)
		return false;
	out[t.n] = 0;
	return true;
}
