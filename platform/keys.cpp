// The keyboard's modifier state.
#include "platform/keys.h"

#include <SDL.h>

#include "platform/events.h"

int PLT_modifier_word()
{
	const SDL_Keymod mod = SDL_GetModState();
	int m = 0;
	// Apart from KMOD_CAPS, each mask covers the left and right keys: right Shift with left Ctrl
	// gives 0x1200.
	if (mod & KMOD_GUI) m |= plt_cmd_key;
	if (mod & KMOD_SHIFT) m |= plt_shift_key;
	if (mod & KMOD_CAPS) m |= plt_alpha_lock;
	if (mod & KMOD_ALT) m |= plt_option_key;
	if (mod & KMOD_CTRL) m |= plt_control_key;
	return m;
}
