// SDL for the window, its events and the system alert box: loaded on first
// use (platform/libraries.h). Include after <SDL.h>; the calls below then go
// through the table `plt_sdl`. To use another SDL call, add it to SDL_CALLS
// and give it its line below.
#ifndef PLATFORM_SDL_CALLS_H
#define PLATFORM_SDL_CALLS_H

#include "platform/libraries.h"

#include <SDL.h>
#include <SDL_syswm.h>

#define SDL_CALLS(X) \
	X(SDL_Init) X(SDL_QuitSubSystem) X(SDL_WasInit) X(SDL_SetHint) X(SDL_GetCurrentVideoDriver) \
	X(SDL_GetDesktopDisplayMode) X(SDL_CreateWindow) X(SDL_DestroyWindow) X(SDL_GetWindowWMInfo) \
	X(SDL_GL_ResetAttributes) X(SDL_GL_SetAttribute) X(SDL_GL_GetAttribute) X(SDL_GL_CreateContext) \
	X(SDL_GL_DeleteContext) X(SDL_GL_MakeCurrent) X(SDL_GL_GetCurrentContext) X(SDL_GL_GetCurrentWindow) \
	X(SDL_GL_SetSwapInterval) X(SDL_GL_SwapWindow) X(SDL_GL_GetProcAddress) X(SDL_ShowCursor) \
	X(SDL_GetDefaultCursor) X(SDL_SetCursor) X(SDL_GetModState) X(SDL_GetMouseState) \
	X(SDL_GetKeyFromScancode) X(SDL_PeepEvents) X(SDL_PollEvent) X(SDL_WaitEventTimeout) \
	X(SDL_PumpEvents) X(SDL_FlushEvents) X(SDL_ShowSimpleMessageBox) X(SDL_ShowMessageBox) X(SDL_GetError)

struct plt_sdl_table {
	SDL_CALLS(PLT_CALL_MEMBER)
};
extern plt_sdl_table plt_sdl;

// Loads SDL (once): false, with the reason, when it cannot be.
bool PLT_load_sdl(std::string* why);
// Whether SDL's calls are there: only when this program loaded it, or it
// was in the process from the start (a test program links it); nothing is
// mapped here.
bool PLT_sdl_in_process();

#ifndef PLT_SDL_NO_REDIRECT
#define SDL_Init (plt_sdl.p_SDL_Init)
#define SDL_QuitSubSystem (plt_sdl.p_SDL_QuitSubSystem)
#define SDL_WasInit (plt_sdl.p_SDL_WasInit)
#define SDL_SetHint (plt_sdl.p_SDL_SetHint)
#define SDL_GetCurrentVideoDriver (plt_sdl.p_SDL_GetCurrentVideoDriver)
#define SDL_GetError (plt_sdl.p_SDL_GetError)
#define SDL_GetDesktopDisplayMode (plt_sdl.p_SDL_GetDesktopDisplayMode)
#define SDL_CreateWindow (plt_sdl.p_SDL_CreateWindow)
#define SDL_DestroyWindow (plt_sdl.p_SDL_DestroyWindow)
#define SDL_GetWindowWMInfo (plt_sdl.p_SDL_GetWindowWMInfo)
#define SDL_GL_ResetAttributes (plt_sdl.p_SDL_GL_ResetAttributes)
#define SDL_GL_SetAttribute (plt_sdl.p_SDL_GL_SetAttribute)
#define SDL_GL_GetAttribute (plt_sdl.p_SDL_GL_GetAttribute)
#define SDL_GL_CreateContext (plt_sdl.p_SDL_GL_CreateContext)
#define SDL_GL_DeleteContext (plt_sdl.p_SDL_GL_DeleteContext)
#define SDL_GL_MakeCurrent (plt_sdl.p_SDL_GL_MakeCurrent)
#define SDL_GL_GetCurrentContext (plt_sdl.p_SDL_GL_GetCurrentContext)
#define SDL_GL_GetCurrentWindow (plt_sdl.p_SDL_GL_GetCurrentWindow)
#define SDL_GL_SetSwapInterval (plt_sdl.p_SDL_GL_SetSwapInterval)
#define SDL_GL_SwapWindow (plt_sdl.p_SDL_GL_SwapWindow)
#define SDL_GL_GetProcAddress (plt_sdl.p_SDL_GL_GetProcAddress)
#define SDL_ShowCursor (plt_sdl.p_SDL_ShowCursor)
#define SDL_GetDefaultCursor (plt_sdl.p_SDL_GetDefaultCursor)
#define SDL_SetCursor (plt_sdl.p_SDL_SetCursor)
#define SDL_GetModState (plt_sdl.p_SDL_GetModState)
#define SDL_GetMouseState (plt_sdl.p_SDL_GetMouseState)
#define SDL_GetKeyFromScancode (plt_sdl.p_SDL_GetKeyFromScancode)
#define SDL_PeepEvents (plt_sdl.p_SDL_PeepEvents)
#define SDL_PollEvent (plt_sdl.p_SDL_PollEvent)
#define SDL_WaitEventTimeout (plt_sdl.p_SDL_WaitEventTimeout)
#define SDL_PumpEvents (plt_sdl.p_SDL_PumpEvents)
#define SDL_FlushEvents (plt_sdl.p_SDL_FlushEvents)
#define SDL_ShowSimpleMessageBox (plt_sdl.p_SDL_ShowSimpleMessageBox)
#define SDL_ShowMessageBox (plt_sdl.p_SDL_ShowMessageBox)
#endif

#endif
