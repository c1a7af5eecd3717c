#include "platform/sys_alert.h"

#include <SDL2/SDL.h>
#include <string>

int PLT_sys_alert(const char* message, const char* explanation)
{
	std::string body = std::string(message) + "\n\n" + explanation;
	return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Zenthra", body.c_str(), nullptr);
}
