// Input events of the application window as classic Mac event records.
#include "platform/events.h"

#include "platform/sdl_calls.h"

#include <signal.h>

#include <chrono>
#include <vector>

namespace {

struct key_pair {
	SDL_Scancode sc;
	int mac;
};

// Physical keys and their Mac key codes.
const key_pair key_codes[] = {
	{SDL_SCANCODE_A, 0x00}, {SDL_SCANCODE_S, 0x01}, {SDL_SCANCODE_D, 0x02}, {SDL_SCANCODE_F, 0x03},
	{SDL_SCANCODE_H, 0x04}, {SDL_SCANCODE_G, 0x05}, {SDL_SCANCODE_Z, 0x06}, {SDL_SCANCODE_X, 0x07},
	{SDL_SCANCODE_C, 0x08}, {SDL_SCANCODE_V, 0x09}, {SDL_SCANCODE_NONUSBACKSLASH, 0x0A},
	{SDL_SCANCODE_B, 0x0B}, {SDL_SCANCODE_Q, 0x0C}, {SDL_SCANCODE_W, 0x0D}, {SDL_SCANCODE_E, 0x0E},
	{SDL_SCANCODE_R, 0x0F}, {SDL_SCANCODE_Y, 0x10}, {SDL_SCANCODE_T, 0x11}, {SDL_SCANCODE_1, 0x12},
	{SDL_SCANCODE_2, 0x13}, {SDL_SCANCODE_3, 0x14}, {SDL_SCANCODE_4, 0x15}, {SDL_SCANCODE_6, 0x16},
	{SDL_SCANCODE_5, 0x17}, {SDL_SCANCODE_EQUALS, 0x18}, {SDL_SCANCODE_9, 0x19}, {SDL_SCANCODE_7, 0x1A},
	{SDL_SCANCODE_MINUS, 0x1B}, {SDL_SCANCODE_8, 0x1C}, {SDL_SCANCODE_0, 0x1D},
	{SDL_SCANCODE_RIGHTBRACKET, 0x1E}, {SDL_SCANCODE_O, 0x1F}, {SDL_SCANCODE_U, 0x20},
	{SDL_SCANCODE_LEFTBRACKET, 0x21}, {SDL_SCANCODE_I, 0x22}, {SDL_SCANCODE_P, 0x23},
	{SDL_SCANCODE_RETURN, 0x24}, {SDL_SCANCODE_L, 0x25}, {SDL_SCANCODE_J, 0x26},
	{SDL_SCANCODE_APOSTROPHE, 0x27}, {SDL_SCANCODE_K, 0x28}, {SDL_SCANCODE_SEMICOLON, 0x29},
	{SDL_SCANCODE_BACKSLASH, 0x2A}, {SDL_SCANCODE_NONUSHASH, 0x2A}, {SDL_SCANCODE_COMMA, 0x2B},
	{SDL_SCANCODE_SLASH, 0x2C}, {SDL_SCANCODE_N, 0x2D}, {SDL_SCANCODE_M, 0x2E},
	{SDL_SCANCODE_PERIOD, 0x2F}, {SDL_SCANCODE_TAB, 0x30}, {SDL_SCANCODE_SPACE, 0x31},
	{SDL_SCANCODE_GRAVE, 0x32}, {SDL_SCANCODE_BACKSPACE, 0x33}, {SDL_SCANCODE_ESCAPE, 0x35},
	{SDL_SCANCODE_KP_PERIOD, 0x41}, {SDL_SCANCODE_KP_MULTIPLY, 0x43}, {SDL_SCANCODE_KP_PLUS, 0x45},
	{SDL_SCANCODE_NUMLOCKCLEAR, 0x47}, {SDL_SCANCODE_KP_DIVIDE, 0x4B}, {SDL_SCANCODE_KP_ENTER, 0x4C},
	{SDL_SCANCODE_KP_MINUS, 0x4E}, {SDL_SCANCODE_KP_EQUALS, 0x51}, {SDL_SCANCODE_KP_0, 0x52},
	{SDL_SCANCODE_KP_1, 0x53}, {SDL_SCANCODE_KP_2, 0x54}, {SDL_SCANCODE_KP_3, 0x55},
	{SDL_SCANCODE_KP_4, 0x56}, {SDL_SCANCODE_KP_5, 0x57}, {SDL_SCANCODE_KP_6, 0x58},
	{SDL_SCANCODE_KP_7, 0x59}, {SDL_SCANCODE_KP_8, 0x5B}, {SDL_SCANCODE_KP_9, 0x5C},
	{SDL_SCANCODE_F5, 0x60}, {SDL_SCANCODE_F6, 0x61}, {SDL_SCANCODE_F7, 0x62}, {SDL_SCANCODE_F3, 0x63},
	{SDL_SCANCODE_F8, 0x64}, {SDL_SCANCODE_F9, 0x65}, {SDL_SCANCODE_F11, 0x67}, {SDL_SCANCODE_F13, 0x69},
	{SDL_SCANCODE_F14, 0x6B}, {SDL_SCANCODE_F10, 0x6D}, {SDL_SCANCODE_F12, 0x6F},
	{SDL_SCANCODE_F15, 0x71}, {SDL_SCANCODE_INSERT, 0x72}, {SDL_SCANCODE_HELP, 0x72},
	{SDL_SCANCODE_HOME, 0x73}, {SDL_SCANCODE_PAGEUP, 0x74}, {SDL_SCANCODE_DELETE, 0x75},
	{SDL_SCANCODE_F4, 0x76}, {SDL_SCANCODE_END, 0x77}, {SDL_SCANCODE_F2, 0x78},
	{SDL_SCANCODE_PAGEDOWN, 0x79}, {SDL_SCANCODE_F1, 0x7A}, {SDL_SCANCODE_LEFT, 0x7B},
	{SDL_SCANCODE_RIGHT, 0x7C}, {SDL_SCANCODE_DOWN, 0x7D}, {SDL_SCANCODE_UP, 0x7E},
};

// Characters of keys that type no text, as the classic event manager gave them.
int control_char(SDL_Keycode k)
{
	switch (k) {
	case SDLK_RETURN: return 13;
	case SDLK_KP_ENTER: return 3;
	case SDLK_ESCAPE: return 27;
	case SDLK_BACKSPACE: return 8;
	case SDLK_TAB: return 9;
	case SDLK_DELETE: return 127;
	case SDLK_LEFT: return 28;
	case SDLK_RIGHT: return 29;
	case SDLK_UP: return 30;
	case SDLK_DOWN: return 31;
	case SDLK_HOME: return 1;
	case SDLK_END: return 4;
	case SDLK_PAGEUP: return 11;
	case SDLK_PAGEDOWN: return 12;
	case SDLK_INSERT: return 5;
	default: break;
	}
	if (k >= SDLK_F1 && k <= SDLK_F12) return 16;
	if (k > 0 && k < 128) return int(k);
	return 0;
}

int modifier_word(Uint16 mod, Uint32 buttons)
{
	int m = 0;
	if (mod & KMOD_GUI) m |= plt_cmd_key;
	if (mod & KMOD_SHIFT) m |= plt_shift_key;
	if (mod & KMOD_CAPS) m |= plt_alpha_lock;
	if (mod & KMOD_ALT) m |= plt_option_key;
	if (mod & KMOD_CTRL) m |= plt_control_key;
	if (buttons & SDL_BUTTON_LMASK) m |= plt_btn_state;
	return m;
}

// One byte of text: ASCII as is, two-byte UTF-8 up to U+00FF as Latin-1.
int text_byte(const char* t)
{
	unsigned char c0 = (unsigned char)t[0];
	if (c0 && c0 < 0x80 && !t[1]) return c0;
	unsigned char c1 = (unsigned char)t[1];
	if ((c0 == 0xC2 || c0 == 0xC3) && (c1 & 0xC0) == 0x80 && !t[2])
		return ((c0 & 0x03) << 6) | (c1 & 0x3F);
	return -1;
}

// The character of a key-down: the text SDL queued right behind it, or the
// key's own character for keys that type no text.
int key_down_char(const SDL_KeyboardEvent& k)
{
	int own = control_char(k.keysym.sym) & 0xFF;
	if ((own > 0 && own < 32) || own == 127) return own;  // types no text
	// Only the very next event can be this key's text: a Shift pressed just
	// before a letter must not take the letter's text from further down.
	SDL_Event t;
	if (SDL_PeepEvents(&t, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && t.type == SDL_TEXTINPUT &&
		SDL_PeepEvents(&t, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT) == 1) {
		int c = text_byte(t.text.text);
		if (c > 0) return c;
	}
	return own;
}

// Event times count from start-up (this file's load), not from the first event.
const std::chrono::steady_clock::time_point program_start = std::chrono::steady_clock::now();

// Sixtieths of a second since start-up.
uint32_t ticks_since_start()
{
	auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - program_start);
	return static_cast<uint32_t>(ms.count() * 60 / 1000);
}

}  // namespace

int PLT_mac_key_code(int sdl_scancode)
{
	for (const key_pair& p : key_codes)
		if (p.sc == sdl_scancode) return p.mac;
	return plt_no_key_code;
}

int PLT_modifier_word()
{
	return PLT_sdl_in_process() ? modifier_word(SDL_GetModState(), 0) : 0;
}

int PLT_layout_char(int mac_key_code)
{
	if (!PLT_sdl_in_process()) return 0;
	for (const key_pair& p : key_codes) {
		if (p.mac != mac_key_code) continue;
		SDL_Keycode k = SDL_GetKeyFromScancode(p.sc);
		return (k > 0 && k < 256) ? int(k) : 0;
	}
	return 0;
}

int PLT_translate_event(const void* sdl_event, PLT_event_record* ev)
{
	PLT_sdl_in_process();  // an SDL event: SDL is there
	const SDL_Event& e = *static_cast<const SDL_Event*>(sdl_event);
	ev->message = 0;
	ev->when = ticks_since_start();
	ev->modifiers = modifier_word(SDL_GetModState(), SDL_GetMouseState(nullptr, nullptr));
	SDL_GetMouseState(&ev->where_h, &ev->where_v);
	switch (e.type) {
	case SDL_MOUSEBUTTONDOWN:
	case SDL_MOUSEBUTTONUP:
		if (e.button.button != SDL_BUTTON_LEFT) return 0;
		ev->what = e.type == SDL_MOUSEBUTTONDOWN ? plt_mouse_down : plt_mouse_up;
		// The pointer state can lag behind a click: the event knows where it was.
		ev->where_h = e.button.x;
		ev->where_v = e.button.y;
		return 1;
	case SDL_KEYDOWN:
	case SDL_KEYUP: {
		int code = PLT_mac_key_code(e.key.keysym.scancode);
		int c = e.type == SDL_KEYDOWN ? key_down_char(e.key) : control_char(e.key.keysym.sym) & 0xFF;
		ev->what = e.type == SDL_KEYUP ? plt_key_up : (e.key.repeat ? plt_auto_key : plt_key_down);
		ev->message = (code << 8) | c;
		ev->modifiers = modifier_word(e.key.keysym.mod, SDL_GetMouseState(nullptr, nullptr));
		return 1;
	}
	case SDL_MOUSEWHEEL: {
		int d = e.wheel.y ? e.wheel.y : e.wheel.x;
		if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) d = -d;
		if (!d) return 0;
		ev->what = plt_wheel_evt;
		ev->message = d;
		return 1;
	}
	case SDL_QUIT:
		ev->what = plt_quit_evt;
		return 1;
	case SDL_WINDOWEVENT:
		switch (e.window.event) {
		case SDL_WINDOWEVENT_CLOSE:
			ev->what = plt_quit_evt;
			return 1;
		// Shown (mapped, perhaps long after it was drawn) or uncovered: what
		// it shows must be drawn again.
		case SDL_WINDOWEVENT_SHOWN:
		case SDL_WINDOWEVENT_EXPOSED:
			ev->what = plt_update_evt;
			return 1;
		case SDL_WINDOWEVENT_FOCUS_GAINED:
			ev->what = plt_activate_evt;
			ev->modifiers |= plt_active_flag;
			return 1;
		case SDL_WINDOWEVENT_FOCUS_LOST:
			ev->what = plt_activate_evt;
			ev->modifiers &= ~plt_active_flag;
			return 1;
		default:
			return 0;
		}
	default:
		return 0;
	}
}

namespace {

volatile sig_atomic_t quit_signal = 0;
bool quit_handed_on = false;
bool quit_held = false;  // PLT_hold_quit_signals: no signal ends the program

// Nothing but the note: the frame loop does the rest.
void note_quit_signal(int sig)
{
	quit_signal = sig;
}

// SIGHUP too: a closed terminal asks to quit as Ctrl-C does.
const int quit_signals[] = {SIGINT, SIGTERM, SIGHUP};
const int quit_signal_count = (int)(sizeof quit_signals / sizeof quit_signals[0]);
bool quit_caught[quit_signal_count] = {};

void default_quit_signals()
{
	for (int i = 0; i < quit_signal_count; ++i)
		if (quit_caught[i]) signal(quit_signals[i], SIG_DFL);
}

// The first quit signal as an event, once.
bool take_quit_signal(PLT_event_record* ev)
{
	if (!quit_signal || quit_handed_on) return false;
	quit_handed_on = true;
	if (!quit_held)
		default_quit_signals();  // a second one while the quit runs ends the program
	*ev = PLT_event_record{};
	ev->what = plt_quit_evt;
	ev->when = ticks_since_start();
	return true;
}

// Events handed back, the next one last.
std::vector<PLT_event_record> put_back;

}  // namespace

void PLT_catch_quit_signals()
{
	struct sigaction sa {};
	sa.sa_handler = note_quit_signal;
	sigemptyset(&sa.sa_mask);
	sa.sa_flags = quit_held ? SA_RESTART : SA_RESETHAND | SA_RESTART;
	for (int i = 0; i < quit_signal_count; ++i) {
		// A signal ignored by whoever started us (a script's background
		// job, say) stays ignored.
		struct sigaction was {};
		if (sigaction(quit_signals[i], nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
		quit_caught[i] = sigaction(quit_signals[i], &sa, nullptr) == 0;
	}
}

void PLT_hold_quit_signals()
{
	quit_held = true;
	PLT_catch_quit_signals();
}

int PLT_quit_signalled()
{
	return quit_signal;
}

static int last_event_wait = 0;

int PLT_last_event_wait()
{
	return last_event_wait;
}

int PLT_get_next_event(int sleep_ticks, PLT_event_record* ev)
{
	last_event_wait = sleep_ticks;
	if (!put_back.empty()) {
		*ev = put_back.back();
		put_back.pop_back();
		return 1;
	}
	if (take_quit_signal(ev)) return 1;
	if (!PLT_sdl_in_process() || !SDL_WasInit(SDL_INIT_EVENTS)) return 0;
	int wait_ms = sleep_ticks > 0 ? sleep_ticks * 1000 / 60 : 0;
	SDL_Event e;
	for (;;) {
		int got = wait_ms > 0 ? SDL_WaitEventTimeout(&e, wait_ms) : SDL_PollEvent(&e);
		if (!got) return 0;
		wait_ms = 0;  // wait once per call, then take only what is pending
		if (PLT_translate_event(&e, ev)) return 1;
	}
}

void PLT_put_back_event(const PLT_event_record& ev)
{
	put_back.push_back(ev);
}

bool PLT_event_handed_back()
{
	return !put_back.empty();
}

void PLT_flush_events()
{
	put_back.clear();
	if (!PLT_sdl_in_process() || !SDL_WasInit(SDL_INIT_EVENTS)) return;
	SDL_PumpEvents();
	SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

void PLT_get_mouse(int* h, int* v)
{
	*h = *v = 0;
	if (PLT_sdl_in_process() && SDL_WasInit(SDL_INIT_VIDEO)) SDL_GetMouseState(h, v);
}
