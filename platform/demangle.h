// C++ names made readable for the crash report, without the heap: the
// report is written from a signal that may have landed inside the
// allocator, where __cxa_demangle would wait on its lock for ever.
#ifndef PLATFORM_DEMANGLE_H
#define PLATFORM_DEMANGLE_H

#include <cstddef>

// The readable form of an Itanium-mangled name ("_Z...") into out, as the
// C++ runtime's demangler gives it. False, with out undefined, for a name
// that is not mangled or is broken, one longer than PLT_demangle_max (the
// demangler's own bound on its tables on the stack), or one whose readable
// form does not fit: the caller then shows the name as it is.
enum { PLT_demangle_max = 1024 };
bool PLT_demangle(const char* mangled, char* out, size_t out_len);

#endif
