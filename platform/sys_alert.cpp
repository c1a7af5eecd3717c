// The system alert box through SDL, tried only where a display is.
#include "platform/sys_alert.h"
#include "platform/window.h"

#include "platform/sdl_calls.h"

#include <string>

// A box waits for an answer that nobody can give without a display, so it
// is only tried when there is one: SDL's own video layer when it is up,
// else the display named in the environment.
static bool display_there()
{
	if (PLT_sdl_in_process() && SDL_WasInit(SDL_INIT_VIDEO)) {
		const char* drv = SDL_GetCurrentVideoDriver();
		return drv && !PLT_headless_driver(drv);
	}
	return PLT_display_named();
}

int PLT_sys_alert(const char* message, const char* explanation)
{
	if (!display_there() || !PLT_load_sdl(nullptr))
		return -1;
	std::string body = std::string(message) + "\n\n" + explanation;
	return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Zenthra", body.c_str(), nullptr);
}

int PLT_confirm_box(const char* message, const char* ok_label, const char* cancel_label)
{
	SDL_MessageBoxButtonData buttons[2] = {
		{SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, cancel_label},
		{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, ok_label},
	};
	if (!display_there() || !PLT_load_sdl(nullptr))
		return 0;
	SDL_MessageBoxData data = {SDL_MESSAGEBOX_WARNING, nullptr, "Zenthra", message, 2, buttons, nullptr};
	int chosen = 0;
	if (SDL_ShowMessageBox(&data, &chosen) != 0)
		return 0;
	return chosen == 1 ? 1 : 0;
}
