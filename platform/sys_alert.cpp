#include "platform/sys_alert.h"

#include <SDL2/SDL.h>
#include <string>

int PLT_sys_alert(const char* message, const char* explanation)
{
	std::string body = std::string(message) + "\n\n" + explanation;
	return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Zenthra", body.c_str(), nullptr);
}

int PLT_confirm_box(const char* message, const char* ok_label, const char* cancel_label)
{
	SDL_MessageBoxButtonData buttons[2] = {
		{SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 2, cancel_label},
		{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, ok_label},
	};
	SDL_MessageBoxData data = {SDL_MESSAGEBOX_WARNING, nullptr, "Zenthra", message, 2, buttons, nullptr};
	int chosen = 0;
	if (SDL_ShowMessageBox(&data, &chosen) != 0)
		return 0;
	return chosen == 1 ? 1 : 0;
}
