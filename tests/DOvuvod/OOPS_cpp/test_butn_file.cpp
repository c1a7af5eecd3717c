// The in-window file dialog's pieces (start folder, saved names, the path pop-up, previews)
// and the path and file selectors, with a stand-in folder chooser first on PATH.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "GenC/hl_globals.h"
#include "GenC/hl_mnw.h"
#include "DOvuvod/TEX/image_files.h"
#include "OOPS_cpp/butn.h"
#include "support/alert_capture.h"
#include "support/file_text.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"
#include "widget_fixture.h"

namespace {

// ------------------------------------------------------------------ dialog pieces

TEST(FileDialog, StartFolderFromThePathOrTheType)
{
	// A path that isn't empty decides the folder by itself: a closing slash is dropped, then the
	// text up to the last remaining slash is kept. So "Output/movies/" gives "Output/", and
	// "Aircraft/" gives "". Only an empty path falls back on the type, and types 0 and 3 have no
	// folder of their own.
	const struct {
		const char* path;
		int type;
		const char* folder;
	} cases[] = {
		{"", 0, ""},
		{"", 3, ""},
		{"", 9, "Output/situations/"},
		{"", 10, "Output/movies/"},
		{"", 11, "Output/FMS plans/"},
		{"", 20, "sim/"},
		{"", 21, "sim/"},
		{"Output/movies/", 10, "Output/"},  // the last folder counts as the name
		{"Aircraft/Cessna/c172.acf", 3, "Aircraft/Cessna/"},
		{"c172.acf", 3, ""},
		{"Aircraft/", 3, ""},
		{"/abs/folder/file.txt", 19, "/abs/folder/"},
	};
	for (const auto& c : cases) EXPECT_EQ(BTN_io_start_folder(c.type, c.path), c.folder) << c.path << " " << c.type;
}

TEST(FileDialog, SavedNamesLoseAThreeLetterExtensionAndTakeTheTypes)
{
	// The extension is found by position: a dot fourth from the end, with something before it. In
	// "a.b.c" that dot is the second character, so "a" is left; ".acf" is all extension and stays
	// whole. Types 8 and 17 lose the extension but gain nothing in its place.
	const struct {
		const char* typed;
		int type;
		const char* saved;
	} cases[] = {
		{"flight", 3, "flight.ACF"},
		{"plane.acf", 3, "plane.ACF"},
		{"plane.txt", 3, "plane.ACF"},    // any extension goes
		{".acf", 3, ".acf.ACF"},         // four characters stay
		{"a.b.c", 3, "a.ACF"},          // ".b.c" counts as the extension
		{"snap.png", 2, "snap.BMP"},
		{"take1", 10, "take1.SMO"},
		{"notes.txt", 8, "notes"},       // no suffix for these types
		{"tile.dsf", 17, "tile"},
		{"any.thing", 0, "any.thing"},
		{"list.abc", 19, "list.TXT"},
	};
	for (const auto& c : cases) EXPECT_EQ(BTN_io_complete_name(c.type, c.typed), c.saved) << c.typed;
}

TEST(FileDialog, PathDisplayListsEveryAncestorAndFindsTheLevel)
{
	// The pop-up text uses '-' between levels and '|' has a meaning of its own there, so both turn
	// into blanks in the names shown. The levels keep the raw characters because they are used as
	// paths. The root "" is a level without a shown name, which makes levels one longer than
	// shown.
	const struct {
		const char* folder;
		const char* popup;
		std::vector<std::string> levels;
		std::vector<std::string> shown;
	} cases[] = {
		{"", "Orvalen folder", {""}, {}},
		{"Output/", "Orvalen folder-Output", {"", "Output/"}, {"Output"}},
		{"Output/movies/", "Orvalen folder-Output-movies", {"", "Output/", "Output/movies/"}, {"Output", "movies"}},
		{"my-planes/fast-jets/", "Orvalen folder-my planes-fast jets", {"", "my-planes/", "my-planes/fast-jets/"},
			{"my planes", "fast jets"}},
		{"odd|name/", "Orvalen folder-odd name", {"", "odd|name/"}, {"odd name"}},
	};
	for (const auto& c : cases) {
		std::string popup;
		std::vector<std::string> levels, shown;
		BTN_io_path_levels(c.folder, &popup, &levels, &shown);
		EXPECT_EQ(popup, c.popup) << c.folder;
		EXPECT_EQ(levels, c.levels) << c.folder;
		EXPECT_EQ(shown, c.shown) << c.folder;
		// The folder itself is the last level, hence size minus one. The fallback 77 is no valid
		// index in these rows, so a failed search can't pass for a match.
		EXPECT_EQ(BTN_io_level_of(levels, c.folder, 77), int(c.levels.size()) - 1) << c.folder;
	}
	EXPECT_EQ(BTN_io_level_of({"", "a/"}, "b/", 5), 5) << "no equal level keeps the last";
}

TEST(FileDialog, DeepFoldersShareTheLastOfThreeHundredLevels)
{
	// 320 folders plus the root would make 321 levels. The list stops at 300 and its last entry
	// holds the full folder, not the 300th ancestor, so the current folder can still be found. The
	// shown names are not capped.
	std::string folder;
	for (int i = 0; i < 320; ++i) folder += "d/";
	std::string popup;
	std::vector<std::string> levels, shown;
	BTN_io_path_levels(folder, &popup, &levels, &shown);
	EXPECT_EQ(levels.size(), 300u);
	EXPECT_EQ(levels.back(), folder);
	EXPECT_EQ(shown.size(), 320u);
}

TEST(FileDialog, UpOneLevel)
{
	// The root is its own parent, so going up repeatedly ends at "" without a special case.
	const struct {
		const char* folder;
		const char* parent;
	} cases[] = {{"a/b/", "a/"}, {"Output/movies/", "Output/"}, {"a/", ""}, {"Output/", ""}, {"", ""}};
	for (const auto& c : cases) EXPECT_EQ(BTN_io_parent(c.folder), c.parent) << c.folder;
}

// A vehicle file: the binary header ('i' little-endian or 'a' big-endian, then the version)
// and the bytes after it.
std::string vehicle(int version, const std::string& body, bool big_endian = false)
{
	std::string s(1, big_endian ? 'a' : 'i');
	// Version 900 is 0x384, so the little-endian bytes are 84 03 00 00 and the big-endian ones 00
	// 00 03 84. The unsigned cast keeps the shifts well defined, and char keeps the low byte of
	// each.
	for (int i = 0; i < 4; ++i) s += char(uint32_t(version) >> (big_endian ? 24 - 8 * i : 8 * i));
	return s + body;
}

// A 2092-byte block with texts at the offsets the preview shows.
std::string vehicle_block()
{
	// The zero fill ends each text placed below, since none of them brings its own terminator.
	std::string b(veh_top_len, '\0');
	// Replaces exactly as many bytes as the text has, so the block keeps its length and the later
	// offsets don't move.
	auto put = [&](int at, const std::string& t) { b.replace(size_t(at), t.size(), t); };
	put(1552, "Cessna 172");
	put(1052, "by the maker");
	put(2052, "a trainer");
	put(1012, "v2");
	return b;
}

// Fixture for the readers that take a file path. It leaves top uninitialised: BTN_io_read_vehicle
// has to fill the whole block itself, with zeros where the file gives nothing.
class Previews : public ::testing::Test {
protected:
	TempDir dir;
	char top[veh_top_len];
	std::string file(const std::string& name, const std::string& bytes)
	{
		dir.write(name, bytes);
		// Joined without a separator, so this relies on dir.path() ending in a slash.
		return dir.path() + name;
	}
};

TEST_F(Previews, VehicleVersionsTheDialogReads)
{
	// The accepted versions are a list, not a range: 800 is refused between 740 and 810, and 8000
	// is accepted while 903 and 1000 are not. A refused version reads as 0.
	const struct {
		int version;
		int read;
	} cases[] = {{700, 700}, {740, 740}, {800, 0}, {8000, 8000}, {810, 810}, {830, 830}, {840, 840},
		{860, 860}, {900, 900}, {901, 901}, {902, 902}, {903, 0}, {1000, 0}, {0, 0}};
	for (const auto& c : cases) {
		const std::string p = file("v.acf", vehicle(c.version, vehicle_block()));
		// With 'x' in the buffer, the empty text expected for a refused version can only come from
		// the reader clearing it.
		memset(top, 'x', sizeof top);
		EXPECT_EQ(BTN_io_read_vehicle(p, top), c.read) << c.version;
		EXPECT_EQ(BTN_io_vehicle_text(top, 1552), c.read ? "Cessna 172" : "") << c.version;
	}
}

TEST_F(Previews, VehicleTextsInEitherByteOrder)
{
	std::string swapped = vehicle_block();
	// Reverses each 4-byte group, texts included, so "Cess" is stored as "sseC". A big-endian file
	// is swapped back as whole words, which works for the texts because the block length and the
	// text offsets are multiples of 4.
	for (size_t i = 0; i + 4 <= swapped.size(); i += 4) std::swap(swapped[i], swapped[i + 3]), std::swap(swapped[i + 1], swapped[i + 2]);
	for (const std::string& bytes : {vehicle(900, vehicle_block()), vehicle(900, swapped, true)}) {
		ASSERT_EQ(BTN_io_read_vehicle(file("v.acf", bytes), top), 900);
		EXPECT_EQ(BTN_io_vehicle_text(top, 1552), "Cessna 172");
		EXPECT_EQ(BTN_io_vehicle_text(top, 1052), "by the maker");
		EXPECT_EQ(BTN_io_vehicle_text(top, 2052), "a trainer");
		EXPECT_EQ(BTN_io_vehicle_text(top, 1012), "v2");
	}
}

TEST_F(Previews, AShortVehicleFileIsReadAsFarAsItGoes)
{
	AlertCapture alerts;
	// The body ends at 1560, 532 bytes before the block does. The version is still returned, and
	// the part the file lacks must come back as zeros.
	std::string body(1560, '\0');
	body.replace(1552, 3, "abc");
	ASSERT_EQ(BTN_io_read_vehicle(file("short.acf", vehicle(840, body)), top), 840);
	EXPECT_EQ(BTN_io_vehicle_text(top, 1552), "abc");
	EXPECT_EQ(std::string(top + 1560, top + veh_top_len), std::string(veh_top_len - 1560, '\0'));
	// Cut inside the header, empty, missing: nothing read, all zero.
	for (const std::string& p : {file("cut.acf", std::string("i\x84\x03", 3)), file("empty.acf", ""),
			 dir.path() + "missing.acf"}) {
		memset(top, 'x', sizeof top);
		EXPECT_EQ(BTN_io_read_vehicle(p, top), 0) << p;
		EXPECT_EQ(std::string(top, top + veh_top_len), std::string(veh_top_len, '\0')) << p;
	}
	EXPECT_TRUE(alerts.alerts.empty());
}

TEST_F(Previews, VehicleTextsStopAtTheBlocksEnd)
{
	// No zero anywhere in the block, so the text reader has to stop at the block's length: from
	// 2088 there are four characters left, from 2092 none.
	std::string block(veh_top_len, 'z');
	memcpy(top, block.data(), sizeof top);
	EXPECT_EQ(BTN_io_vehicle_text(top, 2088), "zzzz");
	EXPECT_EQ(BTN_io_vehicle_text(top, 2092), "");
	// The icon name follows the same extension rule as saved names: four characters go only if a
	// dot leads them and something stands before it, so ".acf" is kept.
	EXPECT_EQ(BTN_io_vehicle_icon("Aircraft/c172.acf"), "Aircraft/c172_icon.png");
	EXPECT_EQ(BTN_io_vehicle_icon("Aircraft/c172"), "Aircraft/c172_icon.png");
	EXPECT_EQ(BTN_io_vehicle_icon(".acf"), ".acf_icon.png");
}

TEST_F(Previews, FlightDataCommentLine)
{
	// The first COMM line wins, in either case and after leading blanks, but it must be the whole
	// word followed by a comma. Blanks around the text and a carriage return are dropped, a last
	// line without a line end still counts, and the "2 version" header gives no comment.
	const struct {
		const char* text;
		const char* comment;
	} cases[] = {
		{"A\n1 version\nACFT, Aircraft/c172.acf\nCOMM, Touch and goes at dusk\nCOMM, second\n",
			"Touch and goes at dusk"},
		{"I\n1 version\n  comm,\t  lower case and blanks\r\nDATA,1\n", "lower case and blanks"},
		{"A\n1 version\nCOMMENT, not this\nCOMM", ""},
		{"A\n1 version\nDATA,1,2\nCOMM,cut at the end", "cut at the end"},
		{"A\n1 version\nCOMM\tno comma\n", ""},
		{"A\n1 version\nDATA\n", ""},
		{"A\n2 version\nCOMM, newer\n", ""},
		{"A\n1 version\nCOMM, before a zero", "before a zero"},
		{"", ""},
	};
	for (const auto& c : cases) EXPECT_EQ(BTN_io_read_fdr_comment(file("f.fdr", c.text)), c.comment) << c.text;
	// Built by appending, because a text passed as const char* would already end at its first
	// zero. The comment ends at the zero, so "here" is not part of it.
	std::string with_zero = "A\n1 version\nCOMM, stops";
	with_zero += '\0';
	with_zero += "here\n";
	EXPECT_EQ(BTN_io_read_fdr_comment(file("z.fdr", with_zero)), "stops");
	EXPECT_EQ(BTN_io_read_fdr_comment(dir.path() + "missing.fdr"), "");
}

TEST(FileDialog, BadArgumentsEndTheProgram)
{
	AlertCapture alerts;
	std::string path = "x";
	char buf[500] = "x";
	// -1 and 22 lie just outside the types 0 to 21 used in these tests.
	const struct {
		int open_save, type;
		const char* message;
	} cases[] = {
		{wind_file_question, 0, "Bad open_save arg to "}, {wind_file_dialog, -1, "Bad file_type arg to "},
		{wind_file_dialog_2, 22, "Bad file_type arg to "},
	};
	for (const auto& c : cases) {
		// Emptied for each row so that the indexes below start at this row's first alert.
		alerts.alerts.clear();
		EXPECT_THROW(BTN_opensave(c.open_save, c.type, &path), fatal_alert);
		EXPECT_THROW(BTN_select_path_stl(100, 50, c.open_save, c.type, &path, 10, "", 100, 0), fatal_alert);
		EXPECT_THROW(BTN_select_path_chr(100, 50, c.open_save, c.type, buf, 10, "", 100, 0), fatal_alert);
		EXPECT_THROW(BTN_select_file_chr(100, 50, c.open_save, c.type, buf, &path, 10, "", 100), fatal_alert);
		ASSERT_EQ(alerts.alerts.size(), 4u);
		// Same order as the four calls above: alert i is matched with name i, and the message must
		// name the function that was called.
		const char* calls[] = {"BTN_opensave", "BTN_select_path_stl", "BTN_select_path_chr", "BTN_select_file_chr"};
		for (int i = 0; i < 4; ++i) {
			EXPECT_EQ(alerts.alerts[i].s1, std::string(c.message) + calls[i] + "!");
			EXPECT_EQ(alerts.alerts[i].type, 2);
		}
	}
	EXPECT_EQ(path, "x");
}

// ------------------------------------------------------------------ selectors

// The selectors at (100, 50), 150 wide; their folder icon spans x 70 to 96, y 40 to 66.
class Selectors : public Widgets {
protected:
	// Must stay declared before path, whose initialiser uses it. Members are destroyed in reverse
	// order, so the PATH override ends before this directory object does.
	TempDir bin;
	// The stand-in chooser comes first on PATH while the test runs.
	ScopedEnv path{"PATH", (bin.path() + ":" + (getenv("PATH") ? getenv("PATH") : "")).c_str()};

	// The stand-in chooser: records its arguments, then answers with a folder or cancels.
	void chooser_answers(const std::string& folder)
	{
		// The script writes its arguments one per line, then prints the folder, or exits with 1 as
		// a cancel. The single quotes let the folder contain blanks, but it must not contain a
		// single quote itself.
		write_file(bin.path() + "zenity", "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + bin.path() + "args\n" +
		                                      (folder.empty() ? "exit 1\n" : "echo '" + folder + "'\n"));
		// Without the execute bit the PATH lookup would not run the script.
		chmod((bin.path() + "zenity").c_str(), 0755);
		// Removes the record of an earlier run, so the arguments read later belong to this setup.
		unlink((bin.path() + "args").c_str());
	}
	std::string chooser_args() { return read_file_text(bin.path() + "args"); }
	void click_icon() { click(85, 52); }
	// The next field that takes the keyboard starts with its whole text selected: the shared
	// editor last served another field.
	void fresh_focus()
	{
		std::string other;
		BTN_unfocus_any();
		next_frame();
		// A throwaway field away from the selectors takes the keyboard, which makes it the last
		// one the shared editor served.
		BTN_enterstring(500, 500, &other, 10, "", 50, 1);
		BTN_unfocus_any();
		next_frame();
	}
};

TEST_F(Selectors, TheIconOpensTheFolderChooserAndTheChoiceBecomesThePath)
{
	chooser_answers("/home/pilot/New Place");
	std::string path = "/old/place/";
	// The click has to come before the selector call, which looks at the mouse while it draws. The
	// script must be in place by then too.
	click_icon();
	EXPECT_EQ(BTN_select_path_stl(100, 50, wind_file_dialog, 3, &path, 100, "Folder|{ where it goes", 150, 0), 1);
	EXPECT_EQ(path, "/home/pilot/New Place");
	// The old path is not handed over: the chooser gets only these three arguments.
	EXPECT_EQ(chooser_args(), "--file-selection\n--directory\n--title=Please pick an Orvalen to update\n");
	EXPECT_EQ(stls.help_str, "where it goes");
}

TEST_F(Selectors, CancellingTheChooserChangesNothing)
{
	chooser_answers("");
	std::string path = "/old/place/";
	char buf[500] = "/old/place/";
	char name[500] = "old.acf";
	std::string file_path = "/a/b/old.acf";
	click_icon();
	EXPECT_EQ(BTN_select_path_stl(100, 50, wind_file_dialog, 3, &path, 100, "", 150, 0), 0);
	EXPECT_EQ(BTN_select_path_chr(100, 50, wind_file_dialog, 3, buf, 100, "", 150, 0), 0);
	EXPECT_EQ(BTN_select_file_chr(100, 50, wind_file_dialog_2, 3, name, &file_path, 100, "", 150), 0);
	EXPECT_EQ(path, "/old/place/");
	EXPECT_STREQ(buf, "/old/place/");
	EXPECT_STREQ(name, "old.acf");
	EXPECT_EQ(file_path, "/a/b/old.acf");
	// The setup deleted the args file, so text in it shows that the script really ran and the
	// unchanged values come from a cancel.
	EXPECT_FALSE(chooser_args().empty()) << "the chooser was asked";
}

TEST_F(Selectors, AChosenFolderGivesTheFileSelectorItsPathAndName)
{
	// The limit counts the terminator: 5 leaves "Long" and 1 leaves an empty name. The last row
	// shows that the return value 1 reports a choice made, not a changed path.
	const struct {
		const char* chosen;
		int limit;
		const char* name;
	} cases[] = {
		{"/x/Long Folder", 100, "Long Folder"},
		{"/x/Long Folder", 5, "Long"},          // the name is cut, the path kept whole
		{"/x/Long Folder", 0, "Long Folder"},   // no limit: nothing cut
		{"/x/Long Folder", 1, ""},
		{"/a/b/old.acf", 100, "old.acf"},       // the path the field showed: still a choice
	};
	for (const auto& c : cases) {
		chooser_answers(c.chosen);
		char name[500] = "old.acf";
		std::string path = "/a/b/old.acf";
		click_icon();
		EXPECT_EQ(BTN_select_file_chr(100, 50, wind_file_dialog_2, 3, name, &path, c.limit, "", 150), 1) << c.limit;
		EXPECT_EQ(path, c.chosen);
		EXPECT_STREQ(name, c.name) << c.limit;
	}
}

TEST_F(Selectors, EditingTheFieldKeepsTheFolderPartUnlessTheWholePathIsShown)
{
	// For types 0 and 3 the field edits just the last part: typing x over "Folder" gives "/a/b/x",
	// and the closing slash is gone. Types 20 and 21 edit the whole path, so x replaces all of it.
	const struct {
		int type;
		const char* path;
		const char* edited;
	} cases[] = {
		{3, "/a/b/Folder/", "/a/b/x"},
		{0, "/a/b/file.txt", "/a/b/x"},
		{3, "no-slash", "x"},
		{20, "/a/b/Folder/", "x"},
		{21, "sim/operation/", "x"},
	};
	for (const auto& c : cases) {
		std::string path = c.path;
		fresh_focus();
		BTN_select_path_stl(100, 50, 998, c.type, &path, 100, "", 150, 1);  // takes the keyboard, all selected
		EXPECT_EQ(path, c.path);
		// The key arrives one frame after the field took the keyboard; the second call, below, is
		// the one that applies it.
		next_frame({{'x', 'X'}});
		EXPECT_EQ(BTN_select_path_stl(100, 50, 998, c.type, &path, 100, "", 150, 1), 0) << "an edit is no choice";
		EXPECT_EQ(path, c.edited) << c.type << " " << c.path;
	}
}

TEST_F(Selectors, CharacterBuffersKeepOneCharacterLessThanTheLimit)
{
	char buf[500] = "/a/b/cdef";
	// The buffer is cut by the call alone, without typing: a limit of 4 leaves the three
	// characters "/a/" and the terminator.
	BTN_select_path_chr(100, 50, 998, 20, buf, 4, "", 150, 0);
	EXPECT_STREQ(buf, "/a/");
	strcpy(buf, "/a/b/cdef");
	BTN_select_path_chr(100, 50, 998, 20, buf, 0, "", 150, 0);
	EXPECT_STREQ(buf, "/a/b/cdef") << "a limit of 0 cuts nothing";
	BTN_select_path_chr(100, 50, 998, 20, buf, -1, "", 150, 0);
	EXPECT_STREQ(buf, "/a/b/cdef");

	// The file selector's typed name is the new name in the same folder.
	char name[500] = "old.acf";
	std::string path = "/a/b/old.acf";
	// Needed so that the typed letters replace "old.acf" as a whole instead of being added to it.
	fresh_focus();
	BTN_select_file_chr(100, 50, wind_file_dialog_2, 3, name, &path, 100, "", 150);
	next_frame({{'n', 'N'}, {'e', 'E'}, {'w', 'W'}});
	// Typing returns 0, as it is no choice, yet both outputs change: the name becomes "new" and
	// the path keeps its "/a/b/".
	EXPECT_EQ(BTN_select_file_chr(100, 50, wind_file_dialog_2, 3, name, &path, 100, "", 150), 0);
	EXPECT_STREQ(name, "new");
	EXPECT_EQ(path, "/a/b/new");

	char only[500] = "solo.acf";
	std::string empty;
	BTN_select_file_chr(100, 50, wind_file_dialog_2, 3, only, &empty, 100, "", 150);
	EXPECT_STREQ(only, "solo.acf") << "an empty path shows the name alone";
	EXPECT_EQ(empty, "");
}

}  // namespace

namespace {

// ------------------------------------------------------------------ preview drawing

class PreviewDrawing : public Widgets {
protected:
	TempDir dir;
	// The textured quad drawn over x0..x1, y0..y1: its far texture corner, or (-1, -1).
	std::vector<double> quad_over(double x0, double y0, double x1, double y1)
	{
		std::vector<std::vector<double>> xy, st;
		for (const gl_call& c : rec.calls) {
			// Starting afresh at each glBegin keeps corners of different shapes apart. A match
			// needs four vertices and four texture corners, with the first and third vertex at
			// opposite corners of the area. The comparison is exact, which suits whole-number
			// coordinates.
			if (c.name == "glBegin") xy.clear(), st.clear();
			if (c.name == "glTexCoord2f") st.push_back(c.args);
			if (c.name == "glVertex2f") xy.push_back(c.args);
			if (c.name == "glEnd" && xy.size() == 4 && st.size() == 4 && xy[0] == std::vector<double>{x0, y0} &&
				xy[2] == std::vector<double>{x1, y1})
				return st[2];
		}
		return {-1, -1};
	}
};

TEST_F(PreviewDrawing, AVehicleIconIsLoadedOnceAndDrawnAtItsImageSize)
{
	dir.write("c172.acf", vehicle(900, vehicle_block()));
	ASSERT_TRUE(magick("-size 100x50 xc:red " + dir.path() + "c172_icon.png"));
	const std::string path = dir.path() + "c172.acf";
	stand_io_dialog(wind_file_dialog, 3, path);
	EXPECT_EQ(rec.named("glTexImage2D").size(), 1u) << "the icon is loaded";
	// The 100x50 image sits in a 128x64 texture, the next powers of two, so the far corner is
	// 100/128 and 50/64. A corner of (1, 1) would draw the unused rest as well.
	EXPECT_EQ(quad_over(341, 80, 541, 280), std::vector<double>({100.0 / 128, 50.0 / 64}));
	// Forgets the first drawing, so the checks below see only calls from the second.
	rec.clear();
	stand_io_dialog(wind_file_dialog, 3, path);
	EXPECT_TRUE(rec.named("glTexImage2D").empty()) << "the same selection is not read again";
	EXPECT_EQ(quad_over(341, 80, 541, 280), std::vector<double>({100.0 / 128, 50.0 / 64}));
	rec.clear();
	stand_io_dialog(wind_file_dialog_2, 3, path);
	EXPECT_EQ(quad_over(341, 80, 541, 280), std::vector<double>({-1, -1})) << "no preview while saving";

	// Without an icon nothing is drawn there, and no alert is raised.
	AlertCapture alerts;
	dir.write("bare.acf", vehicle(900, vehicle_block()));
	rec.clear();
	// This also covers a change of selection: the icon loaded for c172.acf must not stay on screen
	// for a vehicle that has none.
	stand_io_dialog(wind_file_dialog, 3, dir.path() + "bare.acf");
	EXPECT_EQ(quad_over(341, 80, 541, 280), std::vector<double>({-1, -1}));
	EXPECT_TRUE(alerts.alerts.empty());
}

// Names the file layer cannot take get no preview; the dialog goes on without an alert.
TEST_F(PreviewDrawing, NamesWithColonsOrBackslashesAreNotPreviewed)
{
	AlertCapture alerts;
	// The contents are ones the readers accept under a plain name, so only the name can keep the
	// preview away.
	const struct {
		int type;
		const char* name;
		std::string bytes;
	} cases[] = {
		{3, "odd:name.acf", vehicle(900, vehicle_block())},
		{3, "back\\slash.acf", vehicle(900, vehicle_block())},
		{8, "odd:name.fdr", "A\n1 version\nCOMM, hidden\n"},
		{8, "back\\slash.fdr", "A\n1 version\nCOMM, hidden\n"},
	};
	for (const auto& c : cases) {
		dir.write(c.name, c.bytes);
		rec.clear();
		EXPECT_NO_THROW(stand_io_dialog(wind_file_dialog, c.type, dir.path() + c.name)) << c.name;
		EXPECT_EQ(quad_over(341, 80, 541, 280), std::vector<double>({-1, -1})) << c.name;
	}
	EXPECT_TRUE(alerts.alerts.empty());
}

}  // namespace
