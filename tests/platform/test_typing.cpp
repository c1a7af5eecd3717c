// Typing into a text field, from SDL's key and text events through the event records, the key
// translator and the focus ring to the field's text; no display needed.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "GenC/hl_globals.h"
#include "Keys/keys.h"
#include "OOPS_cpp/butn.h"
#include "platform/events.h"
#include "support/gl_recorder.h"
#include "support/placeholder_atlases.h"

namespace {

class Typing : public ::testing::Test {
protected:
	void SetUp() override
	{
		SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
		ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
		PLT_flush_events();
		mnw.crnt_wind = 0;
		mnw.menu_open = -1;
		mnw.mouse_down = mnw.mouse_held = 0;
		mnw.mouse_x = mnw.mouse_y = -1000;
		mnw.wind_off_x = mnw.wind_off_y = 0;
		return_hit = escape_hit = delete_hit = 0;
		keys.bindings.clear();
		BTN_reset_widgets(); // the field an earlier test focused is not this one's
		load_placeholder_atlases();
	}
	void TearDown() override
	{
		BTN_unfocus_any();
		BTN_begin_focus_ring();
		PLT_flush_events();  // nothing handed back is left for a later test
		SDL_QuitSubSystem(SDL_INIT_EVENTS);  // only what SetUp started: the video layer lives on
	}

	static void key(SDL_Scancode sc, SDL_Keycode sym, const char* text, Uint16 mod = KMOD_NONE)
	{
		SDL_Event e;
		memset(&e, 0, sizeof e);
		e.type = SDL_KEYDOWN;
		e.key.keysym.scancode = sc;
		e.key.keysym.sym = sym;
		e.key.keysym.mod = mod;
		e.key.state = SDL_PRESSED;
		SDL_PushEvent(&e);
		if (text) {
			SDL_Event t;
			memset(&t, 0, sizeof t);
			t.type = SDL_TEXTINPUT;
			strcpy(t.text.text, text);
			SDL_PushEvent(&t);
		}
		e.type = SDL_KEYUP;
		e.key.state = SDL_RELEASED;
		SDL_PushEvent(&e);
	}

	// One frame: the pending events reach the key translator up to one that must wait for the
	// field to type what it has, then the field is drawn.
	int frame(std::string* text)
	{
		PLT_event_record ev;
		while (PLT_get_next_event(0, &ev)) {
			if (ev.what != plt_key_down && ev.what != plt_key_up && ev.what != plt_auto_key) continue;
			if (keys.handle_key_raw(ev.what, ev.message, ev.modifiers)) continue;
			PLT_put_back_event(ev);
			break;
		}
		BTN_begin_focus_ring();
		return BTN_enterstring(100, 50, text, 31, "Host", 200, 1);
	}
	gl_recorder rec;
};

TEST_F(Typing, LettersBackspaceAndArrowsEditTheFocusedField)
{
	std::string host = "old";
	frame(&host);  // autofocus: the whole text is selected
	key(SDL_SCANCODE_H, SDLK_h, "h");
	key(SDL_SCANCODE_I, SDLK_i, "i");
	key(SDL_SCANCODE_E, SDLK_e, "\xC3\xA9");  // é: Latin-1, outside the field's printable class
	EXPECT_EQ(frame(&host), 1);
	EXPECT_EQ(host, "hi");
	frame(&host);  // the field typed its keys: the one it does not take goes on
	EXPECT_EQ(keys.last_key, ZNLM_VK_E);
	key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, nullptr);
	key(SDL_SCANCODE_DELETE, SDLK_DELETE, nullptr);
	key(SDL_SCANCODE_HOME, SDLK_HOME, nullptr);
	key(SDL_SCANCODE_LEFT, SDLK_LEFT, nullptr);
	key(SDL_SCANCODE_X, SDLK_x, "X", KMOD_LSHIFT);
	frame(&host);
	EXPECT_EQ(host, "Xh");
}

TEST_F(Typing, ReturnAndKeypadEnterPassTheFieldBy)
{
	std::string host;
	frame(&host);
	key(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, nullptr);
	frame(&host);
	EXPECT_EQ(return_hit, 0);
	EXPECT_EQ(keys.last_key, ZNLM_VK_NUMPAD_ENT);
	key(SDL_SCANCODE_RETURN, SDLK_RETURN, nullptr);
	frame(&host);
	EXPECT_EQ(return_hit, 1);
	EXPECT_EQ(host, "");
}

}  // namespace
