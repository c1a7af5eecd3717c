// SDL's calls, looked up when the window is first asked for.
#define PLT_SDL_NO_REDIRECT
#include "platform/sdl_calls.h"

plt_sdl_table plt_sdl = {SDL_CALLS(PLT_CALL_ABSENT)};

namespace {

const char* const sdl_names[] = {"libSDL2-2.0.so.0", nullptr};

int sdl_state = 0;  // 0 not tried, 1 loaded, -1 failed to load

bool lookup(void* lib, plt_sdl_table* fill, std::string* why)
{
	bool ok = true;
	SDL_CALLS(PLT_CALL_LOOKUP)
	return ok;
}

}  // namespace

bool PLT_load_sdl(std::string* why)
{
	if (sdl_state == 0) sdl_state = PLT_load_table(&plt_sdl, sdl_names, false, lookup, why) ? 1 : -1;
	else if (sdl_state < 0 && why) *why = "it could not be loaded before";
	return sdl_state > 0;
}

bool PLT_sdl_in_process()
{
	// Looked for once: after that only PLT_load_sdl brings it in. (A test
	// program links SDL, so it is there from the start.)
	static bool looked = false;
	if (sdl_state <= 0 && !looked) {
		looked = true;
		if (PLT_load_table(&plt_sdl, sdl_names, true, lookup, nullptr)) sdl_state = 1;
	}
	return sdl_state > 0;
}
