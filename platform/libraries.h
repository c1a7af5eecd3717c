// Libraries loaded on first use: the window's (SDL, OpenGL) and the movie
// recorder's (FFmpeg). A program that never opens a window nor records a
// movie, such as the release builder on a server, starts without mapping
// them and runs where they are not installed.
//
// Each library's calls sit in a table of function pointers that starts
// with stand-ins doing nothing (returning 0 or null), as the calls would do
// with nothing set up; a table is filled whole or not at all.
#ifndef PLATFORM_LIBRARIES_H
#define PLATFORM_LIBRARIES_H

#include <string>

// The first of names (null-terminated list) that opens, or null with the
// loader's reason in *why. With loaded_only, only a library already in the
// process is taken: nothing new is mapped.
void* PLT_open_library(const char* const* names, bool loaded_only, std::string* why);

// The address of name in lib, or null with the reason in *why.
void* PLT_library_symbol(void* lib, const char* name, std::string* why);

// The stand-in for a call whose library is not loaded: converts to a call
// of any type that returns a zero value. (Deduced from the parts of the
// type, so that attributes such as warn_unused_result do not come along.)
struct PLT_absent {
	template <class R, class... A>
	static R call(A...) { return R(); }
	template <class R, class... A>
	using call_type = R (*)(A...);
	template <class R, class... A>
	constexpr operator call_type<R, A...>() const { return &call<R, A...>; }
};

// Fills *slot with name's address in lib: false, with the reason, when it is missing.
template <class F>
bool PLT_bind_call(void* lib, const char* name, F* slot, std::string* why)
{
	void* at = PLT_library_symbol(lib, name, why);
	if (at) *slot = reinterpret_cast<F>(at);
	return at != nullptr;
}

// The X-macro pieces of a call table: a member p_name per call, its
// stand-in, and its look-up into the table `*fill` from `lib` (`ok` false
// from the first miss on).
#define PLT_CALL_MEMBER(name) decltype(&::name) p_##name;
#define PLT_CALL_ABSENT(name) PLT_absent{},
#define PLT_CALL_LOOKUP(name) ok = ok && PLT_bind_call(lib, #name, &fill->p_##name, why);

// Fills *table from the first of names that opens, through lookup (made of
// PLT_CALL_LOOKUP lines); on any miss the table stays as it was.
template <class T>
bool PLT_load_table(T* table, const char* const* names, bool loaded_only,
                    bool (*lookup)(void* lib, T* fill, std::string* why), std::string* why)
{
	void* lib = PLT_open_library(names, loaded_only, why);
	T fill = *table;
	if (!lib || !lookup(lib, &fill, why)) return false;
	*table = fill;
	return true;
}

#endif
