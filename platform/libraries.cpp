// Libraries opened by name through the dynamic loader.
#include "platform/libraries.h"

#include <dlfcn.h>

void* PLT_open_library(const char* const* names, bool loaded_only, std::string* why)
{
	// Local: our tables hold what we use, and nothing else in the process
	// should bind to these libraries by accident.
	const int mode = RTLD_NOW | RTLD_LOCAL | (loaded_only ? RTLD_NOLOAD : 0);
	std::string reasons;
	for (const char* const* n = names; *n; ++n) {
		if (void* lib = dlopen(*n, mode))
			return lib;
		const char* e = dlerror();
		if (!loaded_only)
			reasons += std::string(reasons.empty() ? "" : "; ") + (e ? e : *n);
	}
	if (why) *why = loaded_only ? "not loaded" : reasons;
	return nullptr;
}

void* PLT_library_symbol(void* lib, const char* name, std::string* why)
{
	void* at = dlsym(lib, name);
	if (!at && why) *why = std::string("no ") + name + " in the library";
	return at;
}
