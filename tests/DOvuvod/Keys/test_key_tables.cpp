// The key tables entry by entry: the virtual key codes with their names, the
// key map by place, the characters that follow the layout and the US typing
// table. The expected tables are written out here as the keyboard is known,
// not read from the code.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "GenC/hl_globals.h"
#include "GenC/hl_mnw.h"
#include "Keys/keys.h"
#include "OOPS_cpp/butn.h"
#include "key_fixture.h"

namespace {

std::vector<std::string> words_of(const std::string& text)
{
	std::istringstream in(text);
	std::vector<std::string> out;
	// Words end at white space, so a name in the tables below cannot contain a space.
	for (std::string w; in >> w;) out.push_back(w);
	return out;
}

// Runs of consecutive virtual keys: the first code, the names after ZNLM_VK_, the display names.
const struct {
	// Only the first code is written down; the names after it count up by one. A gap in the codes
	// therefore needs a new run, as between 13 (RETURN) and 27 (ESCAPE).
	int first;
	const char* codes;
	const char* names;
} kKeyRuns[] = {
	{8, "BACK TAB", "Backspace Tab"},
	{12, "CLEAR RETURN", "Clear Return"},
	{27, "ESCAPE", "Escape"},
	{32, "SPACE PRIOR NEXT END HOME LEFT UP RIGHT DOWN SELECT PRINT EXECUTE SNAPSHOT INSERT DELETE HELP",
		"Space PageUp PageDown End Home Left Up Right Down Select Print Execute Snapshot Insert Delete Help"},
	{48, "0 1 2 3 4 5 6 7 8 9", "0 1 2 3 4 5 6 7 8 9"},
	{65, "A B C D E F G H I J K L M N O P Q R S T U V W X Y Z", "A B C D E F G H I J K L M N O P Q R S T U V W X Y Z"},
	{96, "NUMPAD0 NUMPAD1 NUMPAD2 NUMPAD3 NUMPAD4 NUMPAD5 NUMPAD6 NUMPAD7 NUMPAD8 NUMPAD9 MULTIPLY ADD",
		"Numpad-0 Numpad-1 Numpad-2 Numpad-3 Numpad-4 Numpad-5 Numpad-6 Numpad-7 Numpad-8 Numpad-9 Numpad-* Numpad-+"},
	{109, "SUBTRACT DECIMAL DIVIDE", "Numpad-- Numpad-. Numpad-/"},
	{112, "F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12 F13 F14 F15 F16 F17 F18 F19 F20 F21 F22 F23 F24",
		"F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12 F13 F14 F15 F16 F17 F18 F19 F20 F21 F22 F23 F24"},
	{176, "EQUAL MINUS RBRACE LBRACE QUOTE SEMICOLON BACKSLASH COMMA SLASH PERIOD BACKQUOTE ENTER NUMPAD_ENT NUMPAD_EQ",
		"= - ] [ ' ; \\ , / . ` Enter Numpad-Enter Numpad-="},
};

struct key_name {
	std::string code, display;
};

// Every named virtual key.
std::map<int, key_name> named_keys()
{
	std::map<int, key_name> out;
	for (const auto& run : kKeyRuns) {
		// Codes and display names are paired by position, so a name missing from one list would
		// shift the pairs after it. The count check reports that, and the loop stops at the
		// shorter list.
		const std::vector<std::string> codes = words_of(run.codes), names = words_of(run.names);
		EXPECT_EQ(codes.size(), names.size()) << run.first;
		// In the run that starts at 12, CLEAR becomes 12 and RETURN becomes 13.
		for (size_t i = 0; i < codes.size() && i < names.size(); ++i)
			out[run.first + int(i)] = {codes[i], names[i]};
	}
	return out;
}

// The virtual key of a ZNLM_VK_ name.
int vkey_named(const std::string& code)
{
	for (const auto& [vkey, name] : named_keys())
		if (name.code == code) return vkey;
	ADD_FAILURE() << "no virtual key " << code;
	// No key has the code -1, so a misspelled name cannot pass as a real key in the tables built
	// from it.
	return -1;
}

TEST(KeyTables, EveryVirtualKeyHasItsNameAndCodeAndNoOtherHasOne)
{
	const std::map<int, key_name> keys_named = named_keys();
	// The runs hold 2 + 2 + 1 + 16 + 10 + 26 + 12 + 3 + 24 + 14 = 110 names. Overlapping runs
	// would overwrite each other in the map and make it smaller.
	ASSERT_EQ(keys_named.size(), 110u);
	for (int vkey = 0; vkey < 256; ++vkey) {
		const auto it = keys_named.find(vkey);
		if (it == keys_named.end()) {
			EXPECT_EQ(keys_class::vkey_to_str(vkey), "<none>") << vkey;
			// A code without a name is written as its decimal number: 200 gives "200".
			EXPECT_EQ(keys_class::vkey_to_code(vkey), std::to_string(vkey)) << vkey;
			continue;
		}
		const key_name& k = it->second;
		EXPECT_EQ(keys_class::vkey_to_str(vkey), k.display) << vkey;
		EXPECT_EQ(keys_class::vkey_to_code(vkey), "ZNLM_VK_" + k.code) << vkey;
		// The way back works only while no two keys share a display name, which is why Enter and
		// Numpad-Enter differ.
		EXPECT_EQ(keys_class::str_to_vkey(k.display), vkey) << k.display;
		std::string lower = k.display;
		// The cast matters because tolower is defined only for unsigned char values and EOF, while
		// a plain char may be negative.
		for (char& c : lower) c = char(tolower((unsigned char)c));
		EXPECT_EQ(keys_class::str_to_vkey(lower), vkey) << lower;
	}
}

// Key code (hexadecimal) and the virtual key of the key's place; every other code has none.
const char* const kPlaces =
	"00 A; 01 S; 02 D; 03 F; 04 H; 05 G; 06 Z; 07 X; 08 C; 09 V; 0A BACKSLASH; 0B B; 0C Q; 0D W; 0E E; 0F R; "
	"10 Y; 11 T; 12 1; 13 2; 14 3; 15 4; 16 6; 17 5; 18 EQUAL; 19 9; 1A 7; 1B MINUS; 1C 8; 1D 0; 1E RBRACE; "
	"1F O; 20 U; 21 LBRACE; 22 I; 23 P; 24 RETURN; 25 L; 26 J; 27 QUOTE; 28 K; 29 SEMICOLON; 2A BACKSLASH; "
	"2B COMMA; 2C SLASH; 2D N; 2E M; 2F PERIOD; 30 TAB; 31 SPACE; 32 BACKQUOTE; 33 BACK; 34 ENTER; 35 ESCAPE; "
	"41 DECIMAL; 43 MULTIPLY; 45 ADD; 47 CLEAR; 4B DIVIDE; 4C NUMPAD_ENT; 4E SUBTRACT; 51 NUMPAD_EQ; "
	"52 NUMPAD0; 53 NUMPAD1; 54 NUMPAD2; 55 NUMPAD3; 56 NUMPAD4; 57 NUMPAD5; 58 NUMPAD6; 59 NUMPAD7; "
	"5B NUMPAD8; 5C NUMPAD9; 60 F5; 61 F6; 62 F7; 63 F3; 64 F8; 65 F9; 67 F11; 6D F10; 6F F12; 73 HOME; "
	"74 PRIOR; 75 DELETE; 76 F4; 77 END; 78 F2; 79 NEXT; 7A F1; 7B LEFT; 7C RIGHT; 7D DOWN; 7E UP";

TEST(KeyTables, EveryKeyCodeMapsToTheVirtualKeyOfItsPlace)
{
	// Codes missing from kPlaces stay 0, the value the key map must hold for a code without a
	// virtual key.
	int expected[256] = {};
	std::istringstream in(kPlaces);
	int listed = 0;
	for (std::string entry; std::getline(in, entry, ';'); ++listed) {
		const std::vector<std::string> w = words_of(entry);
		ASSERT_EQ(w.size(), 2u) << entry;
		// The code is read in base 16: "1E RBRACE" sets expected[30] to 178, the third code of the
		// run that starts at 176. Two codes may share a virtual key, as 0A and 2A do with
		// BACKSLASH.
		expected[std::stoi(w[0], nullptr, 16)] = vkey_named(w[1]);
	}
	// The count rises once per entry, so a lost semicolon or a dropped entry shows up here and not
	// as a puzzling mismatch further down.
	ASSERT_EQ(listed, 93);
	for (int code = 0; code < 256; ++code) EXPECT_EQ(znlm_Key_Map[code], expected[code]) << std::hex << code;
}

// The characters whose virtual key follows the layout, in the order searched.
const struct {
	int ch;
	const char* vkey;
} kLayoutChars[] = {
	{13, "RETURN"}, {9, "TAB"}, {'.', "PERIOD"}, {' ', "SPACE"}, {']', "RBRACE"}, {'[', "LBRACE"},
	{'\'', "QUOTE"}, {';', "SEMICOLON"}, {'\\', "BACKSLASH"}, {',', "COMMA"}, {'/', "SLASH"}, {'`', "BACKQUOTE"},
};

// The layout types `g_char` on key code 0x7F, which has no place of its own.
int g_char = 0;
int one_char_layout(int code) { return code == 0x7F ? g_char : 0; }

// Swaps the layout for one that the test steers through g_char, so that one key code can type any
// character.
struct LayoutKeys : KeyEvents {
	void SetUp() override
	{
		KeyEvents::SetUp();
		// Set after the base set-up, so that nothing done there can replace this layout.
		keys_layout_char = one_char_layout;
	}
};

TEST_F(LayoutKeys, OnlyTheMappedCharactersGiveTheirVirtualKey)
{
	std::map<int, int> expected;
	for (const auto& m : kLayoutChars) expected[m.ch] = vkey_named(m.vkey);
	// Only lower-case letters are expected to map. A layout that types 'A' gives 0, because the
	// loop below checks upper case as unmapped.
	for (char c = 'a'; c <= 'z'; ++c) expected[c] = vkey_named(std::string(1, char(toupper(c))));
	ASSERT_EQ(expected.size(), 38u);  // 39 pairs, '.' twice
	for (int c = 0; c < 256; ++c) {
		g_char = c;
		// The marker is no valid result, so a call that left last_key alone would fail instead of
		// passing on the value of the character before.
		keys.last_key = -1;
		// The key code sits above the low byte: 0x7F00 is code 0x7F with character 0. That code is
		// not in kPlaces, so a virtual key can come only from the layout's character.
		keys.handle_key_raw(3, 0x7F00, 0);
		const auto it = expected.find(c);
		EXPECT_EQ(keys.last_key, it == expected.end() ? 0 : it->second) << "character " << c;
	}
}

// The US typing rows other than letters and digits: character, virtual key, shift.
const struct {
	int ch;
	const char* vkey;
	// The modifier value expected with the key: 1 for shift, 0 for none.
	int shift;
} kTyping[] = {
	{13, "RETURN", 0}, {27, "ESCAPE", 0}, {9, "TAB", 0}, {8, "BACK", 0}, {28, "LEFT", 0}, {29, "RIGHT", 0},
	{30, "UP", 0}, {31, "DOWN", 0}, {' ', "SPACE", 0}, {'!', "1", 1}, {'"', "QUOTE", 1}, {'#', "3", 1},
	{'$', "4", 1}, {'%', "5", 1}, {'&', "6", 1}, {'\'', "QUOTE", 0}, {'(', "9", 1}, {')', "0", 1},
	{'*', "8", 1}, {'+', "EQUAL", 1}, {',', "COMMA", 0}, {'-', "MINUS", 0}, {'.', "PERIOD", 0},
	{'/', "SLASH", 0}, {':', "SEMICOLON", 1}, {';', "SEMICOLON", 0}, {'<', "COMMA", 1}, {'=', "EQUAL", 0},
	{'>', "PERIOD", 1}, {'?', "SLASH", 1}, {64, "2", 1}, {'[', "LBRACE", 0}, {'\\', "BACKSLASH", 0},
	{']', "RBRACE", 0}, {'^', "6", 1}, {'_', "MINUS", 1}, {'`', "BACKQUOTE", 0}, {'{', "LBRACE", 1},
	{'|', "BACKSLASH", 1}, {'}', "RBRACE", 1}, {'~', "BACKQUOTE", 1},
};

TEST(KeyTables, EveryTypedCharacterHasItsKeyAndModifiers)
{
	struct typed {
		int vkey, flags;
	};
	std::map<int, typed> expected;
	for (const auto& r : kTyping) expected[r.ch] = {vkey_named(r.vkey), r.shift};
	for (char c = 'a'; c <= 'z'; ++c) {
		expected[c] = {vkey_named(std::string(1, char(toupper(c)))), 0};
		// A capital is the same key with shift: 'q' gives Q with 0, 'Q' gives Q with 1.
		expected[toupper(c)] = {vkey_named(std::string(1, char(toupper(c)))), 1};
	}
	for (char c = '0'; c <= '9'; ++c) expected[c] = {vkey_named(std::string(1, c)), 0};
	// 41 rows from kTyping, 52 letters in both cases and 10 digits. A character listed twice would
	// make the map smaller.
	ASSERT_EQ(expected.size(), 103u);
	for (int c = 0; c < 256; ++c) {
		// Both start at -1 to show that a failed look-up writes 0 to them and does not leave the
		// caller's values in place.
		int vkey = -1, flags = -1;
		const auto it = expected.find(c);
		const bool listed = it != expected.end();
		EXPECT_EQ(keys_class::ascii_to_vkey(c, vkey, flags), listed) << "character " << c;
		EXPECT_EQ(vkey, listed ? it->second.vkey : 0) << "character " << c;
		EXPECT_EQ(flags, listed ? it->second.flags : 0) << "character " << c;
	}
}

}  // namespace
