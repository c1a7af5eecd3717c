// Key bindings to commands, and the names of keys and modifiers.
#include <cctype>
#include <cstdio>

#include "Keys/cmnd.h"
#include "Keys/keys.h"

namespace {

struct key_name_row {
	int vkey;
	std::string code;     // the ZNLM_VK_ constant's name
	std::string display;  // what the user reads
};

void add_row(std::vector<key_name_row>& t, int vkey, const std::string& code, const std::string& display)
{
	t.push_back({vkey, "ZNLM_VK_" + code, display});
}

// The 110 named keys in ascending virtual key order.
std::vector<key_name_row> build_key_names()
{
	std::vector<key_name_row> t;
	const char* const first[][3] = {
		{"8", "BACK", "Backspace"}, {"9", "TAB", "Tab"}, {"12", "CLEAR", "Clear"},
		{"13", "RETURN", "Return"}, {"27", "ESCAPE", "Escape"}, {"32", "SPACE", "Space"},
		{"33", "PRIOR", "PageUp"}, {"34", "NEXT", "PageDown"}, {"35", "END", "End"},
		{"36", "HOME", "Home"}, {"37", "LEFT", "Left"}, {"38", "UP", "Up"},
		{"39", "RIGHT", "Right"}, {"40", "DOWN", "Down"}, {"41", "SELECT", "Select"},
		{"42", "PRINT", "Print"}, {"43", "EXECUTE", "Execute"}, {"44", "SNAPSHOT", "Snapshot"},
		{"45", "INSERT", "Insert"}, {"46", "DELETE", "Delete"}, {"47", "HELP", "Help"},
	};
	for (auto& r : first) add_row(t, std::stoi(r[0]), r[1], r[2]);
	for (char c = '0'; c <= '9'; ++c) add_row(t, c, std::string(1, c), std::string(1, c));
	for (char c = 'A'; c <= 'Z'; ++c) add_row(t, c, std::string(1, c), std::string(1, c));
	for (int i = 0; i <= 9; ++i)
		add_row(t, ZNLM_VK_NUMPAD0 + i, "NUMPAD" + std::to_string(i), "Numpad-" + std::to_string(i));
	const char* const pad[][3] = {
		{"106", "MULTIPLY", "Numpad-*"}, {"107", "ADD", "Numpad-+"}, {"109", "SUBTRACT", "Numpad--"},
		{"110", "DECIMAL", "Numpad-."}, {"111", "DIVIDE", "Numpad-/"},
	};
	for (auto& r : pad) add_row(t, std::stoi(r[0]), r[1], r[2]);
	for (int i = 1; i <= 24; ++i) add_row(t, ZNLM_VK_F1 + i - 1, "F" + std::to_string(i), "F" + std::to_string(i));
	const char* const last[][3] = {
		{"176", "EQUAL", "="}, {"177", "MINUS", "-"}, {"178", "RBRACE", "]"}, {"179", "LBRACE", "["},
		{"180", "QUOTE", "'"}, {"181", "SEMICOLON", ";"}, {"182", "BACKSLASH", "\\"},
		{"183", "COMMA", ","}, {"184", "SLASH", "/"}, {"185", "PERIOD", "."},
		{"186", "BACKQUOTE", "`"}, {"187", "ENTER", "Enter"}, {"188", "NUMPAD_ENT", "Numpad-Enter"},
		{"189", "NUMPAD_EQ", "Numpad-="},
	};
	for (auto& r : last) add_row(t, std::stoi(r[0]), r[1], r[2]);
	return t;
}

const std::vector<key_name_row>& key_names()
{
	static const std::vector<key_name_row> t = build_key_names();
	return t;
}

const key_name_row* row_of(int vkey)
{
	for (const key_name_row& r : key_names())
		if (r.vkey == vkey) return &r;
	return nullptr;
}

std::string join_flags(int flags, const char* shift, const char* alt, const char* ctrl)
{
	std::string s;
	const char* names[3] = {shift, alt, ctrl};
	for (int bit = 0; bit < 3; ++bit) {
		if (!(flags & (1 << bit))) continue;
		if (!s.empty()) s += '+';
		s += names[bit];
	}
	return s;
}

}  // namespace

void keys_class::execute_key_cmnd(int vkey, int flags)
{
	for (key_binding& b : bindings) {
		if (b.vkey != vkey) continue;
		if (b.flags == (flags & 7) && (flags & znlm_DownFlag)) {
			cmnd.press_one(b.command);
			b.held = 1;
		}
		// A key-up releases whatever the modifiers are by then.
		if (b.held == 1 && (flags & znlm_UpFlag)) {
			cmnd.release_one(b.command);
			b.held = 0;
		}
	}
}

void keys_class::run_repeat_keys()
{
	for (const key_binding& b : bindings)
		if (b.held == 1) cmnd.press_always(b.command);
}

int keys_class::key_bound_to(int vkey, int flags) const
{
	for (const key_binding& b : bindings)
		if (b.vkey == vkey && b.flags == flags) return b.command;
	return 0;
}

std::string keys_class::get_key_for_cmnd(int command) const
{
	for (const key_binding& b : bindings) {
		if (b.command != command) continue;
		std::string key = vkey_to_str(b.vkey);
		if (!key.empty() && key[0] >= 'A' && key[0] <= 'Z') key[0] = char(key[0] - 'A' + 'a');
		if (b.flags & 7) key = flag_to_str(b.flags) + "-" + key;
		return key;
	}
	return "";
}

void keys_class::keys_io(int mode)
{
	if (mode != 0) return;
	bindings.resize(1);
	key_binding& b = bindings[0];
	b.vkey = default_commands[0].default_key;
	b.flags = default_commands[0].default_flags;
	b.command = cmnd.get_cmnd_by_name(default_commands[0].path);
	b.held = 0;
}

int keys_class::str_to_vkey(std::string name)
{
	for (const key_name_row& r : key_names()) {
		if (r.display.size() != name.size()) continue;
		bool same = true;
		for (size_t i = 0; same && i < name.size(); ++i)
			same = tolower((unsigned char)r.display[i]) == tolower((unsigned char)name[i]);
		if (same) return r.vkey;
	}
	return 0;
}

int keys_class::str_to_flag(std::string text)
{
	int f = 0;
	if (text.find("SHIFT") != std::string::npos) f |= znlm_ShiftFlag;
	if (text.find("ALT") != std::string::npos) f |= znlm_OptionAltFlag;
	if (text.find("CTRL") != std::string::npos) f |= znlm_ControlFlag;
	return f;
}

std::string keys_class::vkey_to_str(int vkey)
{
	const key_name_row* r = row_of(vkey);
	return r ? r->display : "<none>";
}

std::string keys_class::vkey_to_code(int vkey)
{
	const key_name_row* r = row_of(vkey);
	if (r) return r->code;
	char buf[16];
	snprintf(buf, sizeof buf, "%d", vkey);
	return buf;
}

std::string keys_class::flag_to_str(int flags)
{
	std::string s = join_flags(flags, "SHIFT", "ALT", "CTRL");
	return s.empty() ? "<none>" : s;
}

std::string keys_class::flag_to_code(int flags)
{
	std::string s = join_flags(flags, "znlm_ShiftFlag", "znlm_OptionAltFlag", "znlm_ControlFlag");
	return s.empty() ? "0" : s;
}

void keys_class::debug() {}
