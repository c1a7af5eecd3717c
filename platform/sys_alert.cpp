#include "platform/sys_alert.h"

#include <SDL2/SDL.h>
#include <cstdio>
#include <string>

int PLAT_sys_alert(const char* message, const char* explanation)
{
	fprintf(stderr, "%s\n%s\n", message, explanation);
	fflush(stderr);
	std::string body = std::string(message) + "\n\n" + explanation;
	return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Zenthra", body.c_str(), nullptr);
}
