// The keyboard: translation of the system's key events into a character, a
// virtual key and flags; the focus ring hand-off; the key bindings to commands
// and the names of keys and modifiers. One global instance `keys`.
#ifndef KEYS_H
#define KEYS_H

#include <array>
#include <string>
#include <vector>

// Virtual key codes, independent of the keyboard layout.
enum {
	ZNLM_VK_BACK = 8, ZNLM_VK_TAB = 9, ZNLM_VK_CLEAR = 12, ZNLM_VK_RETURN = 13,
	ZNLM_VK_ESCAPE = 27, ZNLM_VK_SPACE = 32,
	ZNLM_VK_PRIOR = 33, ZNLM_VK_NEXT, ZNLM_VK_END, ZNLM_VK_HOME,
	ZNLM_VK_LEFT, ZNLM_VK_UP, ZNLM_VK_RIGHT, ZNLM_VK_DOWN,
	ZNLM_VK_SELECT = 41, ZNLM_VK_PRINT, ZNLM_VK_EXECUTE, ZNLM_VK_SNAPSHOT,
	ZNLM_VK_INSERT, ZNLM_VK_DELETE, ZNLM_VK_HELP,
	ZNLM_VK_0 = 48, ZNLM_VK_1, ZNLM_VK_2, ZNLM_VK_3, ZNLM_VK_4,
	ZNLM_VK_5, ZNLM_VK_6, ZNLM_VK_7, ZNLM_VK_8, ZNLM_VK_9,
	ZNLM_VK_A = 65, ZNLM_VK_B, ZNLM_VK_C, ZNLM_VK_D, ZNLM_VK_E, ZNLM_VK_F, ZNLM_VK_G,
	ZNLM_VK_H, ZNLM_VK_I, ZNLM_VK_J, ZNLM_VK_K, ZNLM_VK_L, ZNLM_VK_M, ZNLM_VK_N,
	ZNLM_VK_O, ZNLM_VK_P, ZNLM_VK_Q, ZNLM_VK_R, ZNLM_VK_S, ZNLM_VK_T, ZNLM_VK_U,
	ZNLM_VK_V, ZNLM_VK_W, ZNLM_VK_X, ZNLM_VK_Y, ZNLM_VK_Z,
	ZNLM_VK_NUMPAD0 = 96, ZNLM_VK_NUMPAD1, ZNLM_VK_NUMPAD2, ZNLM_VK_NUMPAD3, ZNLM_VK_NUMPAD4,
	ZNLM_VK_NUMPAD5, ZNLM_VK_NUMPAD6, ZNLM_VK_NUMPAD7, ZNLM_VK_NUMPAD8, ZNLM_VK_NUMPAD9,
	ZNLM_VK_MULTIPLY = 106, ZNLM_VK_ADD = 107, ZNLM_VK_SUBTRACT = 109, ZNLM_VK_DECIMAL = 110,
	ZNLM_VK_DIVIDE = 111,
	ZNLM_VK_F1 = 112, ZNLM_VK_F2, ZNLM_VK_F3, ZNLM_VK_F4, ZNLM_VK_F5, ZNLM_VK_F6,
	ZNLM_VK_F7, ZNLM_VK_F8, ZNLM_VK_F9, ZNLM_VK_F10, ZNLM_VK_F11, ZNLM_VK_F12,
	ZNLM_VK_F13, ZNLM_VK_F14, ZNLM_VK_F15, ZNLM_VK_F16, ZNLM_VK_F17, ZNLM_VK_F18,
	ZNLM_VK_F19, ZNLM_VK_F20, ZNLM_VK_F21, ZNLM_VK_F22, ZNLM_VK_F23, ZNLM_VK_F24,
	ZNLM_VK_EQUAL = 176, ZNLM_VK_MINUS, ZNLM_VK_RBRACE, ZNLM_VK_LBRACE, ZNLM_VK_QUOTE,
	ZNLM_VK_SEMICOLON, ZNLM_VK_BACKSLASH, ZNLM_VK_COMMA, ZNLM_VK_SLASH, ZNLM_VK_PERIOD,
	ZNLM_VK_BACKQUOTE,
	ZNLM_VK_ENTER = 187, ZNLM_VK_NUMPAD_ENT = 188, ZNLM_VK_NUMPAD_EQ = 189
};

// Key event flags.
enum {
	znlm_ShiftFlag = 1, znlm_OptionAltFlag = 2, znlm_ControlFlag = 4,
	znlm_DownFlag = 8, znlm_UpFlag = 16
};

// One binding of a key with modifiers to a command of the command table.
struct key_binding {
	int vkey;
	int flags;
	int command;
	int held;  // pressed and not yet released
};

class keys_class {
public:
	// One system key event: what 3 down, 4 up, 5 auto-repeat; message holds
	// the character (bits 0-7) and the key code (bits 8-15). False: nothing was done, the
	// event waits for the next frame (BTN_dispatch_to_focus). may_wait false: it has waited
	// long enough, and what the widgets cannot take now goes on as a key no widget takes.
	bool handle_key_raw(long what, long message, long modifiers, bool may_wait = true);
	// The command half alone: Return and Enter always, other keys unless blocked.
	void handle_key(int character, int vkey, int flags);
	// The key and modifiers that type a character on a US keyboard.
	static bool ascii_to_vkey(int character, int& vkey, int& flags);

	void execute_key_cmnd(int vkey, int flags);
	void run_repeat_keys();
	int key_bound_to(int vkey, int flags) const;
	std::string get_key_for_cmnd(int command) const;
	void keys_io(int mode);

	static int str_to_vkey(std::string name);
	static int str_to_flag(std::string text);
	static std::string vkey_to_str(int vkey);
	static std::string vkey_to_code(int vkey);
	static std::string flag_to_str(int flags);
	static std::string flag_to_code(int flags);
	void debug();
	// One frame of the key-binding window in the current dialog.
	void keys_wind();
	// The key-binding window as at start-up: no row chosen, scrolled to the top.
	void reset_wind() { wind_change = -1, wind_cen = 0; }

	int last_key;    // virtual key of the last event no widget took
	int last_flags;  // its modifier bits
	std::vector<key_binding> bindings;
	int wind_change = -1;  // the window's chosen binding row, -1 none
	int wind_cen = 0;      // the first binding row shown
};

extern keys_class keys;

// Key code (Mac) to virtual key by the key's place.
extern const std::array<unsigned char, 256> znlm_Key_Map;

// The character that the current keyboard layout types for a key code without
// modifiers (0 when none or unknown). Tests may swap it for another layout.
extern int (*keys_layout_char)(int key_code);

#endif
