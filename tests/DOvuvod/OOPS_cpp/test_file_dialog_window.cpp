// The in-window file dialog in a real window: the probe opens it over a small folder tree and
// xdotool double-clicks, types and presses keys as a user would. What the dialog handed back
// is read from the probe's output, what it saved from the disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "probe_window.h"
#include "support/file_text.h"

using namespace test_proc;

namespace {

// The open dialog (561 x 474) sits centred on the 1024 x 768 screen: from pixel 232 across and
// 147 up from the bottom. The entry list's centre row is at dialog height 180, the row above at 190.
point in_open_dialog(int x, int y) { return {232 + x, 768 - 147 - y}; }
// The save dialog (330 x 474) likewise, from pixel 347 across.
point in_save_dialog(int x, int y) { return {347 + x, 768 - 147 - y}; }
const point out_of_the_way = {1000, 10};

class FileDialogWindow : public ProbeWindow {
protected:
	// tree/ holds the folder Aircraft (Alpha.acf, Beta.acf) and notes.txt.
	void SetUp() override
	{
		dir.write("tree/Aircraft/Alpha.acf", "alpha");
		dir.write("tree/Aircraft/Beta.acf", "beta");
		dir.write("tree/notes.txt", "notes");
	}
	// Starts the probe with the dialog and waits until the dialog runs its frames.
	void open_dialog(const std::string& mode, int type, const std::string& start)
	{
		ASSERT_TRUE(start_probe("probe_file_dialog", {mode, std::to_string(type), start}));
		ASSERT_TRUE(saw("dialog"));
		move(out_of_the_way);
	}
	// Two clicks at one reading of the probe's click clock, each taken in by its own frames:
	// a double click however slowly the frames run. Each double click reads a new time, far
	// from the last one.
	double click_time = 0;
	void double_click(point p)
	{
		move(p);
		click_time += 10;
		ASSERT_TRUE(write_file_whole(dir.path() + "click_clock", std::to_string(click_time)));
		xdotool({"click", "1"});
		let_frames_pass();
		xdotool({"click", "1"});
	}
	// A key, and the frames that take it in.
	void key(const std::string& name)
	{
		xdotool({"key", name});
		let_frames_pass();
	}
	// A key that ends the dialog.
	void last_key(const std::string& name) { xdotool({"key", name}); }
	// The probe has printed its result and ended.
	void ends_with(const std::string& result)
	{
		EXPECT_TRUE(saw(result));
		EXPECT_TRUE(saw("done"));
		EXPECT_EQ(wait_program(pid, 30), 0) << output();
		pid = -1;
	}
	std::set<std::string> files_in_tree()
	{
		std::set<std::string> names;
		for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path() + "tree"))
			names.insert(e.path().string().substr(dir.path().size()));
		return names;
	}
	const std::set<std::string> tree_as_made = {"tree/Aircraft", "tree/Aircraft/Alpha.acf", "tree/Aircraft/Beta.acf",
		"tree/notes.txt"};
};

TEST_F(FileDialogWindow, OpenAFileByDoubleClickingAFolderThenTheFile)
{
	// A folder opens with the entry at half its count selected at the centre row. tree/ lists
	// Aircraft and notes.txt: notes.txt at the centre, Aircraft on the row above, clicked here.
	open_dialog("open", 0, "tree/notes.txt");
	double_click(in_open_dialog(100, 190));
	// Aircraft/ lists Alpha.acf and Beta.acf: Beta.acf at the centre, Alpha.acf on the row above,
	// clicked again.
	let_frames_pass();
	double_click(in_open_dialog(100, 190));
	ends_with("result 1 'tree/Aircraft/Alpha.acf'");
	EXPECT_EQ(files_in_tree(), tree_as_made);
}

TEST_F(FileDialogWindow, SaveATypedNameWithReturn)
{
	open_dialog("save", 19, "tree/notes.txt");
	let_frames_pass();  // the name field has taken the keyboard
	xdotool({"type", "flight log.txt"});
	last_key("Return");
	ends_with("result 1 'tree/flight log.TXT'");
	EXPECT_EQ(read_file_text(dir.path() + "tree/flight log.TXT"), "saved\n");
}

// A name the dialog cannot save is refused with a word on the button line; mended, it saves.
TEST_F(FileDialogWindow, ARefusedNameSaysWhyAndTheDialogGoesOn)
{
	open_dialog("save", 19, "tree/notes.txt");
	let_frames_pass();
	// The button line between cancel and "Save": dialog x 60 to 250, y 8 to 24.
	const point corner = in_save_dialog(60, 24);
	auto marks_on_the_line = [&] {
		const std::string box = x.region(corner.h, corner.v, 190, 16);
		int marks = 0;
		for (size_t i = 0; i + 2 < box.size(); i += 3) marks += box.compare(i, 3, box, 0, 3) != 0;
		return marks;
	};
	EXPECT_EQ(marks_on_the_line(), 0);
	for (const char* bad : {"a/b", "a:b", "a\\b"}) {
		xdotool({"type", bad});
		key("Return");
		EXPECT_GT(marks_on_the_line(), 20) << bad;
		for (int i = 0; i < 3; ++i) key("BackSpace");
		EXPECT_EQ(marks_on_the_line(), 0) << bad;
	}
	EXPECT_EQ(output().find("result"), std::string::npos) << output();
	xdotool({"type", "ab"});
	last_key("Return");
	ends_with("result 1 'tree/ab.TXT'");
	EXPECT_EQ(read_file_text(dir.path() + "tree/ab.TXT"), "saved\n");
}

TEST_F(FileDialogWindow, EscapeCancelsAndNothingIsWritten)
{
	open_dialog("save", 0, "tree/notes.txt");
	let_frames_pass();
	xdotool({"type", "junk"});
	last_key("Escape");
	ends_with("result 0 'tree/notes.txt'");
	EXPECT_EQ(files_in_tree(), tree_as_made);
}

TEST_F(FileDialogWindow, BackspaceClimbsAFolder)
{
	// Opens in Aircraft/ with Beta.acf selected, the entry at half the count, not the start name;
	// one level up the entry at half the count is notes.txt, which Return opens.
	open_dialog("open", 0, "tree/Aircraft/Alpha.acf");
	key("BackSpace");
	last_key("Return");
	ends_with("result 1 'tree/notes.txt'");
}

TEST_F(FileDialogWindow, ThePathPopUpMovesUpToAnyLevel)
{
	// In Aircraft/ the pop-up shows "Aircraft", the third of "Orvalen folder", "tree", "Aircraft";
	// open, the list puts each item 12 units above the next.
	open_dialog("open", 0, "tree/Aircraft/Alpha.acf");
	click(in_open_dialog(150, 437));
	let_frames_pass();
	click(in_open_dialog(150, 449));
	let_frames_pass();
	// tree/ keeps the selection, the second entry: notes.txt.
	last_key("Return");
	ends_with("result 1 'tree/notes.txt'");
}

TEST_F(FileDialogWindow, TheCommandTreeBrowsesLikeFolders)
{
	// "sim/" holds the group "operation", which holds the command "none".
	open_dialog("open", 21, "");
	key("Return");
	last_key("Return");
	ends_with("result 1 'sim/operation/none'");
}

}  // namespace
