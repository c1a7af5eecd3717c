// Key event translation and the hand-off of keys to widgets and bindings.
//   tables: znlm_Key_Map (place), kMacMappings (layout), kAsciiTranslations (US typing)
//   keys_class::handle_key_raw, handle_key, ascii_to_vkey
// Bindings and key names are in keys_bind.cpp, the binding window in keys_wind.cpp.
#include "Keys/keys.h"

#include "GenC/hl_globals.h"
#include "GenC/hl_mnw.h"
#include "OOPS_cpp/butn.h"
#include "platform/events.h"

keys_class keys;

int (*keys_layout_char)(int key_code) = PLT_layout_char;

namespace {

struct code_vkey {
	unsigned char code, vkey;
};

// Mac key codes and the virtual key of each key's place; constexpr, as the map
// below is built from it at compile time.
constexpr code_vkey kPlaces[] = {
	{0x00, ZNLM_VK_A}, {0x01, ZNLM_VK_S}, {0x02, ZNLM_VK_D}, {0x03, ZNLM_VK_F}, {0x04, ZNLM_VK_H},
	{0x05, ZNLM_VK_G}, {0x06, ZNLM_VK_Z}, {0x07, ZNLM_VK_X}, {0x08, ZNLM_VK_C}, {0x09, ZNLM_VK_V},
	{0x0A, ZNLM_VK_BACKSLASH}, {0x0B, ZNLM_VK_B}, {0x0C, ZNLM_VK_Q}, {0x0D, ZNLM_VK_W},
	{0x0E, ZNLM_VK_E}, {0x0F, ZNLM_VK_R}, {0x10, ZNLM_VK_Y}, {0x11, ZNLM_VK_T}, {0x12, ZNLM_VK_1},
	{0x13, ZNLM_VK_2}, {0x14, ZNLM_VK_3}, {0x15, ZNLM_VK_4}, {0x16, ZNLM_VK_6}, {0x17, ZNLM_VK_5},
	{0x18, ZNLM_VK_EQUAL}, {0x19, ZNLM_VK_9}, {0x1A, ZNLM_VK_7}, {0x1B, ZNLM_VK_MINUS},
	{0x1C, ZNLM_VK_8}, {0x1D, ZNLM_VK_0}, {0x1E, ZNLM_VK_RBRACE}, {0x1F, ZNLM_VK_O},
	{0x20, ZNLM_VK_U}, {0x21, ZNLM_VK_LBRACE}, {0x22, ZNLM_VK_I}, {0x23, ZNLM_VK_P},
	{0x24, ZNLM_VK_RETURN}, {0x25, ZNLM_VK_L}, {0x26, ZNLM_VK_J}, {0x27, ZNLM_VK_QUOTE},
	{0x28, ZNLM_VK_K}, {0x29, ZNLM_VK_SEMICOLON}, {0x2A, ZNLM_VK_BACKSLASH}, {0x2B, ZNLM_VK_COMMA},
	{0x2C, ZNLM_VK_SLASH}, {0x2D, ZNLM_VK_N}, {0x2E, ZNLM_VK_M}, {0x2F, ZNLM_VK_PERIOD},
	{0x30, ZNLM_VK_TAB}, {0x31, ZNLM_VK_SPACE}, {0x32, ZNLM_VK_BACKQUOTE}, {0x33, ZNLM_VK_BACK},
	{0x34, ZNLM_VK_ENTER}, {0x35, ZNLM_VK_ESCAPE}, {0x41, ZNLM_VK_DECIMAL},
	{0x43, ZNLM_VK_MULTIPLY}, {0x45, ZNLM_VK_ADD}, {0x47, ZNLM_VK_CLEAR}, {0x4B, ZNLM_VK_DIVIDE},
	{0x4C, ZNLM_VK_NUMPAD_ENT}, {0x4E, ZNLM_VK_SUBTRACT}, {0x51, ZNLM_VK_NUMPAD_EQ},
	{0x52, ZNLM_VK_NUMPAD0}, {0x53, ZNLM_VK_NUMPAD1}, {0x54, ZNLM_VK_NUMPAD2},
	{0x55, ZNLM_VK_NUMPAD3}, {0x56, ZNLM_VK_NUMPAD4}, {0x57, ZNLM_VK_NUMPAD5},
	{0x58, ZNLM_VK_NUMPAD6}, {0x59, ZNLM_VK_NUMPAD7}, {0x5B, ZNLM_VK_NUMPAD8},
	{0x5C, ZNLM_VK_NUMPAD9}, {0x60, ZNLM_VK_F5}, {0x61, ZNLM_VK_F6}, {0x62, ZNLM_VK_F7},
	{0x63, ZNLM_VK_F3}, {0x64, ZNLM_VK_F8}, {0x65, ZNLM_VK_F9}, {0x67, ZNLM_VK_F11},
	{0x6D, ZNLM_VK_F10}, {0x6F, ZNLM_VK_F12}, {0x73, ZNLM_VK_HOME}, {0x74, ZNLM_VK_PRIOR},
	{0x75, ZNLM_VK_DELETE}, {0x76, ZNLM_VK_F4}, {0x77, ZNLM_VK_END}, {0x78, ZNLM_VK_F2},
	{0x79, ZNLM_VK_NEXT}, {0x7A, ZNLM_VK_F1}, {0x7B, ZNLM_VK_LEFT}, {0x7C, ZNLM_VK_RIGHT},
	{0x7D, ZNLM_VK_DOWN}, {0x7E, ZNLM_VK_UP},
};

constexpr std::array<unsigned char, 256> build_key_map()
{
	std::array<unsigned char, 256> m{};
	for (const code_vkey& p : kPlaces) m[p.code] = p.vkey;
	return m;
}

// Characters whose virtual key follows the layout, not the key's place; first match wins.
struct char_vkey {
	int ch, vkey;
};
const char_vkey kMacMappings[39] = {
	{13, ZNLM_VK_RETURN}, {9, ZNLM_VK_TAB}, {'.', ZNLM_VK_PERIOD}, {' ', ZNLM_VK_SPACE},
	{'a', ZNLM_VK_A}, {'b', ZNLM_VK_B}, {'c', ZNLM_VK_C}, {'d', ZNLM_VK_D}, {'e', ZNLM_VK_E},
	{'f', ZNLM_VK_F}, {'g', ZNLM_VK_G}, {'h', ZNLM_VK_H}, {'i', ZNLM_VK_I}, {'j', ZNLM_VK_J},
	{'k', ZNLM_VK_K}, {'l', ZNLM_VK_L}, {'m', ZNLM_VK_M}, {'n', ZNLM_VK_N}, {'o', ZNLM_VK_O},
	{'p', ZNLM_VK_P}, {'q', ZNLM_VK_Q}, {'r', ZNLM_VK_R}, {'s', ZNLM_VK_S}, {'t', ZNLM_VK_T},
	{'u', ZNLM_VK_U}, {'v', ZNLM_VK_V}, {'w', ZNLM_VK_W}, {'x', ZNLM_VK_X}, {'y', ZNLM_VK_Y},
	{'z', ZNLM_VK_Z}, {']', ZNLM_VK_RBRACE}, {'[', ZNLM_VK_LBRACE}, {'\'', ZNLM_VK_QUOTE},
	{';', ZNLM_VK_SEMICOLON}, {'\\', ZNLM_VK_BACKSLASH}, {',', ZNLM_VK_COMMA},
	{'/', ZNLM_VK_SLASH}, {'.', ZNLM_VK_PERIOD}, {'`', ZNLM_VK_BACKQUOTE},
};

// The rows of the US typing table other than letters and digits, which follow a rule.
struct ascii_row {
	int ch, vkey, flags;
};
const ascii_row kAsciiTranslations[] = {
	{13, ZNLM_VK_RETURN, 0}, {27, ZNLM_VK_ESCAPE, 0}, {9, ZNLM_VK_TAB, 0}, {8, ZNLM_VK_BACK, 0},
	{28, ZNLM_VK_LEFT, 0}, {29, ZNLM_VK_RIGHT, 0}, {30, ZNLM_VK_UP, 0}, {31, ZNLM_VK_DOWN, 0},
	{' ', ZNLM_VK_SPACE, 0}, {'!', ZNLM_VK_1, 1}, {'"', ZNLM_VK_QUOTE, 1}, {'#', ZNLM_VK_3, 1},
	{'$', ZNLM_VK_4, 1}, {'%', ZNLM_VK_5, 1}, {'&', ZNLM_VK_6, 1}, {'\'', ZNLM_VK_QUOTE, 0},
	{'(', ZNLM_VK_9, 1}, {')', ZNLM_VK_0, 1}, {'*', ZNLM_VK_8, 1}, {'+', ZNLM_VK_EQUAL, 1},
	{',', ZNLM_VK_COMMA, 0}, {'-', ZNLM_VK_MINUS, 0}, {'.', ZNLM_VK_PERIOD, 0},
	{'/', ZNLM_VK_SLASH, 0}, {':', ZNLM_VK_SEMICOLON, 1}, {';', ZNLM_VK_SEMICOLON, 0},
	{'<', ZNLM_VK_COMMA, 1}, {'=', ZNLM_VK_EQUAL, 0}, {'>', ZNLM_VK_PERIOD, 1},
	{'?', ZNLM_VK_SLASH, 1}, {'@', ZNLM_VK_2, 1}, {'[', ZNLM_VK_LBRACE, 0},
	{'\\', ZNLM_VK_BACKSLASH, 0}, {']', ZNLM_VK_RBRACE, 0}, {'^', ZNLM_VK_6, 1},
	{'_', ZNLM_VK_MINUS, 1}, {'`', ZNLM_VK_BACKQUOTE, 0}, {'{', ZNLM_VK_LBRACE, 1},
	{'|', ZNLM_VK_BACKSLASH, 1}, {'}', ZNLM_VK_RBRACE, 1}, {'~', ZNLM_VK_BACKQUOTE, 1},
};

// The virtual key of a key code: by the layout's character when it is one of
// the mapped ones, else by the key's place.
int vkey_of_code(int k)
{
	int c = keys_layout_char ? keys_layout_char(k) : 0;
	for (const char_vkey& m : kMacMappings)
		if (m.ch == c) return m.vkey;
	return znlm_Key_Map[k & 0xFF];
}

}  // namespace

const std::array<unsigned char, 256> znlm_Key_Map = build_key_map();

bool keys_class::handle_key_raw(long what, long message, long modifiers, bool may_wait)
{
	int flags = 0;
	if (modifiers & 0x200) flags |= znlm_ShiftFlag;
	if (modifiers & 0x1000) flags |= znlm_ControlFlag;
	if (modifiers & 0x800) flags |= znlm_OptionAltFlag;
	if (what == 3) flags |= znlm_DownFlag;
	if (what == 4) flags |= znlm_UpFlag;

	int ch = (modifiers & (0x100 | 0x800 | 0x1000)) ? 0 : int(message & 0xFF);
	int vkey = vkey_of_code(int((message >> 8) & 0xFF));
	if (!flags && !ch && !vkey) return true;

	const int taken = BTN_dispatch_to_focus(ch, vkey, flags);
	// A key with neither character nor virtual key types nothing and runs no binding: it has no
	// place in the order to keep, and never waits.
	if (taken == focus_waits && may_wait && (ch || vkey)) return false;
	if (taken == 1) return true;

	if (what != 4) {
		if (vkey == ZNLM_VK_RETURN || vkey == ZNLM_VK_ENTER) return_hit = 1;
		if (vkey == ZNLM_VK_ESCAPE) escape_hit = 1;
		if (vkey == ZNLM_VK_DELETE || vkey == ZNLM_VK_BACK) delete_hit = 1;
		if (mnw.crnt_wind != wind_main && return_hit) {
			VIDARU_handleclick(1);  // Return closes a dialog as its close box does
			return true;
		}
	}
	last_key = vkey;
	last_flags = flags & 7;
	mnw.last_key = vkey;

	if (mnw.crnt_wind == wind_file_dialog_2) return true;
	if (vkey == ZNLM_VK_ENTER || vkey == ZNLM_VK_RETURN || (vkey && !mnw.keys_blocked))
		execute_key_cmnd(vkey, flags);
	return true;
}

void keys_class::handle_key(int, int vkey, int flags)
{
	if (vkey == ZNLM_VK_RETURN || vkey == ZNLM_VK_ENTER || (vkey && !mnw.keys_blocked))
		execute_key_cmnd(vkey, flags);
}

bool keys_class::ascii_to_vkey(int character, int& vkey, int& flags)
{
	vkey = 0;
	flags = 0;
	if (character >= 'a' && character <= 'z') {
		vkey = ZNLM_VK_A + (character - 'a');
		return true;
	}
	if (character >= 'A' && character <= 'Z') {
		vkey = ZNLM_VK_A + (character - 'A');
		flags = znlm_ShiftFlag;
		return true;
	}
	if (character >= '0' && character <= '9') {
		vkey = ZNLM_VK_0 + (character - '0');
		return true;
	}
	for (const ascii_row& r : kAsciiTranslations) {
		if (r.ch != character) continue;
		vkey = r.vkey;
		flags = r.flags;
		return true;
	}
	return false;
}
