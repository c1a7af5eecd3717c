// Extraction into the installation, the folders of deleted files, the end
// clean-up and the renaming of the finished folder.
#include "engine_fixture.h"

#include "Files/io_utils.h"
#include "Files/io_zip.h"
#include "GenH/hl_string.h"
#include "Installer-f/ins_screen.h"
#include "support/zip_fields.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct ExtractTest : EngineTest {
	// An archive in the temporary folder holding one link.
	std::string link_archive_of(const std::string& name, const std::string& target)
	{
		tmp.mkdirs("pack");
		std::string src = tmp.path() + "pack/" + name;
		EXPECT_EQ(symlink(target.c_str(), src.c_str()), 0);
		std::string zip = temp + "0.zip";
		unlink(zip.c_str());
		EXPECT_EQ(file_to_zip(src, zip), 0);
		unlink(src.c_str());
		return zip;
	}
};

std::vector<std::string> lines_of(const std::string& text)
{
	std::vector<std::string> lines;
	for (size_t at = 0, end; at < text.size(); at = end + 1) {
		end = text.find('\n', at);
		if (end == std::string::npos)
			end = text.size();
		lines.push_back(text.substr(at, end - at));
	}
	return lines;
}

mode_t mode_of(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

// A good archive lands, is checked against the listing and is deleted; with
// the log switched on, three lines tell what happened.
TEST_F(ExtractTest, InstallsChecksAndDeletesTheArchive)
{
	tmp.mkdirs("Zenthra/Resources");
	write_file(dest + "Resources/a.txt", "old copy");
	std::string zip = archive_of("a.txt", "new copy");
	stg.log_actions = 1;
	open_log();
	EXPECT_EQ(extract_and_delete_file(zip, dest + "Resources/a.txt", md5_of("new copy")), extract_ok);
	EXPECT_EQ(read_file_text(dest + "Resources/a.txt"), "new copy");
	EXPECT_FALSE(entry_exists(zip));
	EXPECT_EQ(stg.install_error, 0);
	// In the file as they are done, before anything flushes the log.
	const std::string written = read_file_text(tmp.path() + "Log.txt");
	EXPECT_EQ(written, "EXPANDING file " + dest + "Resources/a.txt, with result=0.\n"
	                   "CHMODING  file " + dest + "Resources/a.txt, with result=0.\n"
	                   "DELETING  file " + zip + ", with result=0.\n");
	EXPECT_EQ(log_text(), written);
	EXPECT_TRUE(alerts.alerts.empty());
}

// Program binaries inside an application bundle become executable.
TEST_F(ExtractTest, MakesBundleBinariesExecutable)
{
	tmp.mkdirs("Zenthra/Zenthra.app/Contents/MacOS");
	std::string bin = dest + "Zenthra.app/Contents/MacOS/Zenthra";
	std::string zip = archive_of("Zenthra", "binary");
	EXPECT_EQ(extract_and_delete_file(zip, bin, md5_of("binary")), extract_ok);
	EXPECT_EQ(mode_of(bin), 0755u);
}

// A link the release puts in a bundle's program folder is not followed to
// make what it leads to executable.
TEST_F(ExtractTest, ALinkInTheBundleMakesNothingExecutableThroughIt)
{
	tmp.mkdirs("Zenthra/Zenthra.app/Contents/MacOS");
	tmp.mkdirs("pack");
	const std::string bin = dest + "Zenthra.app/Contents/MacOS/Zenthra";
	write_file(bin + "-beside", "beside");
	ASSERT_EQ(chmod((bin + "-beside").c_str(), 0644), 0);
	ASSERT_EQ(symlink("Zenthra-beside", (tmp.path() + "pack/Zenthra").c_str()), 0);
	ASSERT_EQ(file_to_zip(tmp.path() + "pack/Zenthra", temp + "0.zip"), 0);
	stg.log_actions = 1;
	open_log();
	EXPECT_EQ(extract_and_delete_file(temp + "0.zip", bin, ""), extract_ok);
	EXPECT_EQ(std::filesystem::read_symlink(bin).string(), "Zenthra-beside");
	EXPECT_EQ(mode_of(bin + "-beside"), 0644u);
	EXPECT_NE(log_text().find("CHMODING  file " + bin + ", with result=0.\n"), std::string::npos) << log_text();
}

// The archive must hold the copy the listing names: a wrong or missing file
// counts as a failed download, without an alert, and the old file stays.
TEST_F(ExtractTest, WrongOrMissingFileIsNotInstalled)
{
	tmp.mkdirs("Zenthra/Resources");
	write_file(dest + "Resources/a.txt", "old copy");
	std::string zip = archive_of("a.txt", "tampered");
	EXPECT_EQ(extract_and_delete_file(zip, dest + "Resources/a.txt", md5_of("expected")),
	          extract_not_current);
	EXPECT_EQ(read_file_text(dest + "Resources/a.txt"), "old copy");
	EXPECT_FALSE(entry_exists(zip));
	zip = archive_of("other.txt", "expected");
	EXPECT_EQ(extract_and_delete_file(zip, dest + "Resources/b.txt", md5_of("expected")),
	          extract_not_current);
	EXPECT_EQ(tree_of(dest), "./Resources\n./Resources/a.txt\n");
	EXPECT_TRUE(alerts.alerts.empty());
	EXPECT_EQ(stg.install_error, 0);
}

// Bytes that are no zip archive (a web page, an empty or cut download, one
// whose central record runs past its end): with the released copy's
// signature known, a damaged download to fetch again, quietly; without it,
// an extraction failure with its notice. The old file stays untouched and
// the download goes either way.
TEST_F(ExtractTest, BrokenArchiveIsFetchedAgainOrAnExtractionFailure)
{
	std::string overlong_extra = zip_of_fields({{"a.txt", "x"}});
	ASSERT_TRUE(set_central_length(overlong_extra, 0, central_extra_len, 400));
	struct {
		std::string bytes;
		std::string sig;
		int result;
	} cases[] = {
	    {"<html><body>Welcome!</body></html>", md5_of("x"), extract_not_current},
	    {"", md5_of("x"), extract_not_current},
	    {overlong_extra, md5_of("x"), extract_not_current},
	    {"this is no zip archive", "", extract_failed},
	};
	tmp.mkdirs("Zenthra/Resources");
	write_file(dest + "Resources/a.txt", "old copy");
	for (const auto& c : cases) {
		SCOPED_TRACE(c.bytes);
		alerts.alerts.clear();
		stg.install_error = 0;
		write_file(temp + "1.zip", c.bytes);
		EXPECT_EQ(extract_and_delete_file(temp + "1.zip", dest + "Resources/a.txt", c.sig), c.result);
		EXPECT_EQ(read_file_text(dest + "Resources/a.txt"), "old copy");
		EXPECT_FALSE(entry_exists(temp + "1.zip"));
		if (c.result == extract_not_current) {
			EXPECT_EQ(stg.install_error, 0);
			EXPECT_TRUE(alerts.alerts.empty());
			continue;
		}
		EXPECT_EQ(stg.install_error, 1);
		ASSERT_EQ(alerts.alerts.size(), 1u);
		const captured_alert& a = alerts.alerts[0];
		EXPECT_EQ(a.type, t_alert);
		EXPECT_EQ(a.s1, "The installer cannot extract a file.");
		EXPECT_EQ(a.s2, "Error: We were unable to open a zip file. It may be missing or damaged");
		EXPECT_EQ(a.s3, "Compressed File: " + temp + "1.zip");
		EXPECT_EQ(a.s4, "Destination: " + dest + "Resources/a.txt");
	}
}

// After a failed extraction the CHMODING line speaks of the file only when
// one is there (an old copy, made executable as ever); where none was made,
// it carries the extraction's own result, never 0.
TEST_F(ExtractTest, AFileNeverMadeIsNotLoggedAsChmodded)
{
	struct {
		const char* what;
		const char* rel;   // below the installation
		bool folder;       // a folder stands at that path
		bool old_copy;     // an old copy stands there
		bool good_archive; // else the archive is no zip
		int chmod_result;  // -1: the extraction's result
		bool link = false; // a link to a program beside stands there
	} cases[] = {
	    {"no file, no archive", "Zenthra.app/Contents/MacOS/Zenthra", false, false, false, -1},
	    {"a folder in the file's place", "Resources/b.txt", true, false, true, -1},
	    {"an old program, no archive", "Zenthra.app/Contents/MacOS/Zenthra", false, true, false, 0},
	    {"a link in the program's place, no archive", "Zenthra.app/Contents/MacOS/Zenthra", false, false, false, -1,
	     true},
	};
	stg.log_actions = 1;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		run_sh("rm -rf " + sh_quote(dest) + " && mkdir -p " + sh_quote(dest + "Resources") + " " +
		       sh_quote(dest + "Zenthra.app/Contents/MacOS"));
		std::string file = dest + c.rel;
		if (c.folder)
			run_sh("mkdir -p " + sh_quote(file + "/inner"));
		if (c.old_copy)
			write_file(file, "old program");
		if (c.link) {
			write_file(file + "-beside", "beside");
			ASSERT_EQ(chmod((file + "-beside").c_str(), 0644), 0);
			ASSERT_EQ(symlink("Zenthra-beside", file.c_str()), 0);
		}
		std::string zip = c.good_archive ? archive_of(file.substr(file.rfind('/') + 1), "new") : temp + "1.zip";
		if (!c.good_archive)
			write_file(zip, "this is no zip archive");
		if (xer.is_open())
			xer.close();
		open_log();
		stg.install_error = 0;
		EXPECT_EQ(extract_and_delete_file(zip, file, c.good_archive ? md5_of("new") : ""), extract_failed);
		std::string expanded, chmodded;
		for (const std::string& l : lines_of(log_text())) {
			if (l.rfind("EXPANDING file " + file + ", with result=", 0) == 0)
				expanded = l.substr(l.rfind('=') + 1);
			if (l.rfind("CHMODING  file " + file + ", with result=", 0) == 0)
				chmodded = l.substr(l.rfind('=') + 1);
		}
		EXPECT_NE(expanded, "");
		EXPECT_NE(expanded, "0.");
		EXPECT_EQ(chmodded, c.chmod_result < 0 ? expanded : std::to_string(c.chmod_result) + ".");
		if (c.old_copy) {
			EXPECT_EQ(mode_of(file) & 0777, 0755u);
		}
		if (c.link) {
			EXPECT_EQ(mode_of(file + "-beside") & 0777, 0644u) << "nothing made executable through the link";
		}
	}
	alerts.alerts.clear();
}

// Deleted files register their folders up to, not including, the
// installation folder; each folder once.
TEST_F(ExtractTest, RegistersFoldersOfDeletedFiles)
{
	register_deleted_file(dest + "a/b/c.txt");
	register_deleted_file(dest + "a/b/d.txt");
	register_deleted_file(dest + "top.txt");
	EXPECT_EQ(deleted_files, (std::set<std::string>{dest + "a/", dest + "a/b/"}));
}

// Emptied folders go, deepest first; a folder with a kept file stays.
TEST_F(ExtractTest, EndStepsRemoveEmptiedFolders)
{
	tmp.mkdirs("Zenthra/a/b/c");
	tmp.mkdirs("Zenthra/keep/empty");
	write_file(dest + "keep/mine.txt", "kept by the user");
	for (const char* f : {"a/b/c/x", "a/y", "keep/empty/z", "keep/w"})
		register_deleted_file(dest + f);
	stg.log_actions = 1;
	open_log();
	install_end_steps();
	EXPECT_EQ(tree_of(dest), "./keep\n./keep/mine.txt\n");
	std::string log = log_text();
	EXPECT_NE(log.find("cleanup: DELETING  file " + dest + "a/b/c/, with result=0.\n"),
	          std::string::npos);
	EXPECT_EQ(log.find("cleanup: DELETING  file " + dest + "keep/,"), std::string::npos);
}

// The finished folder takes the release's name only with platform files, the
// preference set, a plain name, and a free target.
TEST_F(ExtractTest, RenamesTheFinishedFolder)
{
	struct {
		const char* what;
		int has_exes, rename_pref;
		const char* name;
		bool target_taken;
		bool renamed;
	} cases[] = {
	    {"all conditions met", 1, 1, "Zenthra 9 Beta", false, true},
	    {"no platform files", 0, 1, "Zenthra 9 Beta", false, false},
	    {"preference off", 1, 0, "Zenthra 9 Beta", false, false},
	    {"name with a slash", 1, 1, "../Elsewhere", false, false},
	    {"name ..", 1, 1, "..", false, false},
	    {"empty name", 1, 1, "", false, false},
	    {"target holds files", 1, 1, "Zenthra 9 Beta", true, false},
	};
	for (const auto& c : cases) {
		TempDir root;
		std::string folder = root.path() + "Zenthra/";
		root.write("Zenthra/file", "f");
		if (c.target_taken)
			root.write(std::string(c.name) + "/other", "o");
		dest_dir_path = folder;
		this_install_has_exes = c.has_exes;
		stg.rename_folder = c.rename_pref;
		install_name = c.name;
		install_end_steps();
		std::string renamed = root.path() + c.name + "/";
		EXPECT_EQ(dest_dir_path, c.renamed ? renamed : folder) << c.what;
		EXPECT_EQ(entry_exists(folder + "file"), !c.renamed) << c.what;
		EXPECT_EQ(entry_exists(renamed + "file"), c.renamed) << c.what;
	}
}

// The release's name is taken only where the installer would take the folder
// as a destination, so that the next run finds the copy where it remembers
// it; otherwise the folder keeps its name and Log.txt says why.
TEST_F(ExtractTest, AReleaseNameThatCannotNameAFolderIsNotTaken)
{
	const std::string parent = tmp.path() + "r00/"; // every row's parent is this long
	const size_t fits = dest_max_len - parent.size() - 1;
	auto unnamable = [](const std::string& shown) {
		return "the release name '" + shown + "' cannot name a folder (one name without '/', ':', '\\' or "
		       "control characters, not starting with '.', no blank at either end, the whole path at most 255 "
		       "characters)";
	};
	// A parent no destination may have: the name is not the cause, and the
	// folder's path is logged escaped.
	auto parent_unusable = [](const std::string& shown) {
		return "the folder that holds it has a path no destination may have, '" + shown +
		       "' (no ':', '\\' or control characters, at most 255 characters), whatever the release name";
	};
	const struct {
		std::string name;
		bool target_taken;
		std::string why;          // "" when the folder takes the name
		std::string parent = "";  // the parent's own name, 3 characters; "" for rNN
	} cases[] = {
	    {"Zenthra 9.00 Beta", false, ""},
	    {"Zenthra B\xc3\xaata", false, ""},
	    {std::string(fits, 'x'), false, ""},
	    {std::string(fits + 1, 'x'), false, unnamable(std::string(80, 'x') + "...")},
	    {"Rel:colon", false, unnamable("Rel:colon")},
	    {"Rel\\back", false, unnamable("Rel\\\\back")},
	    {"a/b", false, unnamable("a/b")},
	    {"trail ", false, unnamable("trail ")},
	    {" lead", false, unnamable(" lead")},
	    {".", false, unnamable(".")},
	    {"..", false, unnamable("..")},
	    {".hidden", false, unnamable(".hidden")},
	    {"line\nend", false, unnamable("line\\nend")},
	    {"tab\there", false, unnamable("tab\\there")},
	    {"", false, unnamable("")},
	    {"Taken", true, "renaming it to 'Taken' failed: Directory not empty"},
	    {"Zenthra 9.00 Beta", false, parent_unusable(tmp.path() + "l\\nb/"), "l\nb"},
	    {"Zenthra 9.00 Beta", false, parent_unusable(tmp.path() + "c:b/"), "c:b"},
	    {"Zenthra 9.00 Beta", false, parent_unusable(tmp.path() + "bs\\\\/"), "bs\\"},
	};
	open_log();
	int row = 0;
	for (const auto& c : cases) {
		SCOPED_TRACE(str_escaped(c.name));
		char folder_name[8];
		snprintf(folder_name, sizeof folder_name, "r%02d/", row++);
		if (!c.parent.empty())
			snprintf(folder_name, sizeof folder_name, "%s/", c.parent.c_str());
		const std::string here = tmp.path() + folder_name, folder = here + "Zenthra/";
		ASSERT_EQ(here.size(), parent.size());
		tmp.write(std::string(folder_name) + "Zenthra/file", "f");
		if (c.target_taken)
			tmp.write(std::string(folder_name) + c.name + "/other", "o");
		dest_dir_path = folder;
		this_install_has_exes = 1;
		stg.rename_folder = 1;
		install_name = c.name;
		const size_t logged_before = log_text().size();
		install_end_steps();
		const std::string holds = c.why.empty() ? here + c.name + "/" : folder;
		EXPECT_EQ(dest_dir_path, holds);
		EXPECT_EQ(dest_is_usable(dest_dir_path), c.parent.empty());
		EXPECT_EQ(read_file_text(dest_dir_path + "file"), "f");
		EXPECT_EQ(log_text().substr(logged_before),
		          c.why.empty() ? "" : "The installation folder " + str_escaped(folder) + " keeps its name: " + c.why + ".\n");
	}
}

// Without the preference the install writes nothing to Log.txt.
TEST_F(ExtractTest, SilentWithoutTheLogPreference)
{
	tmp.mkdirs("Zenthra/d");
	std::string zip = archive_of("a.txt", "x");
	open_log();
	extract_and_delete_file(zip, dest + "d/a.txt", md5_of("x"));
	register_deleted_file(dest + "d/gone.txt");
	unlink((dest + "d/a.txt").c_str());
	install_end_steps();
	EXPECT_EQ(log_text(), "");
	EXPECT_FALSE(entry_exists(dest + "d"));
}

// An archive with other entries beside its file names the first ten of them
// in the log, each on its line, then counts them all in one line: a mirror's
// archive of many entries cannot fill the log.
TEST_F(ExtractTest, EntriesLeftAloneAreLoggedTenAtMostThenCounted)
{
	const struct {
		int others;
		int named;             // lines naming an entry left alone
		const char* count_line; // the line that counts them, or ""
	} cases[] = {
	    {1, 1, ""},
	    {10, 10, ""},
	    {11, 10, "Zip entries left alone: 11 in all, 1 not named above; the archive should only hold a.txt.\n"},
	    {300, 10, "Zip entries left alone: 300 in all, 290 not named above; the archive should only hold a.txt.\n"},
	};
	tmp.mkdirs("Zenthra/Resources");
	stg.log_actions = 1;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.others);
		std::vector<zip_field_entry> entries;
		for (int i = 0; i < c.others; ++i)
			entries.push_back({"other" + std::to_string(i), "o"});
		entries.insert(entries.begin() + c.others / 2, zip_field_entry{"a.txt", "new copy"});
		write_file(temp + "1.zip", zip_of_fields(entries));
		open_log();
		EXPECT_EQ(extract_and_delete_file(temp + "1.zip", dest + "Resources/a.txt", md5_of("new copy")), extract_ok);
		EXPECT_EQ(read_file_text(dest + "Resources/a.txt"), "new copy");
		int named = 0;
		std::string counted;
		const std::string tail = " left alone: the archive should only hold a.txt.";
		for (const std::string& line : lines_of(log_text())) {
			if (line.compare(0, 15, "Zip entry other") == 0 && line.size() > tail.size() &&
			    line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
				++named;
			if (line.compare(0, 23, "Zip entries left alone:") == 0)
				counted += line + "\n";
		}
		EXPECT_EQ(named, c.named);
		EXPECT_EQ(counted, c.count_line);
		xer.close();
	}
	EXPECT_EQ(tree_of(dest), "./Resources\n./Resources/a.txt\n");
}

// Names from the archive and the listing reach the log escaped: a name
// holding line breaks or terminal controls cannot write a line of its own,
// and a written backslash stays apart from an escape.
TEST_F(ExtractTest, NamesFromOutsideCannotForgeLogLines)
{
	const struct {
		const char* entry;  // an entry left alone
		const char* logged; // how its line names it
	} cases[] = {
	    {"u0\nEXPANDING file /etc/passwd, with result=0.", "u0\\nEXPANDING file /etc/passwd, with result=0."},
	    {"r\r\nn", "r\\r\\nn"},
	    {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
	    {"tab\tname", "tab\\tname"},
	    {"back\\nslash", "back\\\\nslash"},
	    {"del\x7f", "del\\x7f"},
	    {"Zürich/東京.txt", "Zürich/東京.txt"},
	};
	tmp.mkdirs("Zenthra/Resources");
	const std::string file = "a\x1b[31m\t.txt"; // the listing's name of the file
	const std::string file_logged = "a\\x1b[31m\\t.txt";
	std::vector<zip_field_entry> entries{{file, "new copy"}};
	std::string expected;
	for (const auto& c : cases) {
		entries.push_back({c.entry, "o"});
		expected += std::string("Zip entry ") + c.logged + " left alone: the archive should only hold " +
		            file_logged + ".\n";
	}
	write_file(temp + "1.zip", zip_of_fields(entries));
	stg.log_actions = 1;
	open_log();
	EXPECT_EQ(extract_and_delete_file(temp + "1.zip", dest + "Resources/" + file, md5_of("new copy")), extract_ok);
	EXPECT_EQ(read_file_text(dest + "Resources/" + file), "new copy");
	EXPECT_EQ(log_text(), expected + "EXPANDING file " + dest + "Resources/" + file_logged + ", with result=0.\n" +
	                      "CHMODING  file " + dest + "Resources/" + file_logged + ", with result=0.\n" +
	                      "DELETING  file " + temp + "1.zip, with result=0.\n");
}

// Twelve names of 200 line breaks each: ten named lines, the count, and the
// three lines of the install, however many breaks the names hold.
TEST_F(ExtractTest, ManyLineBreaksInNamesStayOnTheirLines)
{
	tmp.mkdirs("Zenthra/Resources");
	std::vector<zip_field_entry> entries{{"a.txt", "new copy"}};
	for (int i = 0; i < 12; ++i)
		entries.push_back({"n" + std::to_string(i) + std::string(200, '\n'), "o"});
	write_file(temp + "1.zip", zip_of_fields(entries));
	stg.log_actions = 1;
	open_log();
	EXPECT_EQ(extract_and_delete_file(temp + "1.zip", dest + "Resources/a.txt", md5_of("new copy")), extract_ok);
	std::vector<std::string> lines = lines_of(log_text());
	ASSERT_EQ(lines.size(), 14u);
	std::string breaks;
	for (int i = 0; i < 200; ++i)
		breaks += "\\n";
	EXPECT_EQ(lines[0], "Zip entry n0" + breaks + " left alone: the archive should only hold a.txt.");
	EXPECT_EQ(lines[10], "Zip entries left alone: 12 in all, 2 not named above; the archive should only hold a.txt.");
}

// A damaged archive (here: a checksum that does not match) is a failed
// download to fetch again, not an install error; a folder of the
// installation that the user replaced by a link to a place outside is
// neither renamed nor written through, and the alert names that link.
TEST_F(ExtractTest, DamageIsFetchedAgainAndOutsideLinksAreNamed)
{
	tmp.mkdirs("Zenthra/Resources");
	write_file(dest + "Resources/a.txt", "old copy");
	std::string zip = archive_of("a.txt", "new copy");
	std::string bytes = read_file_text(zip);
	size_t name_at = bytes.find("a.txt");
	ASSERT_NE(name_at, std::string::npos);
	bytes[name_at - 30 + 14] ^= 0x55; // the local header's checksum
	size_t central = bytes.find(std::string("PK\x01\x02", 4));
	bytes[central + 16] ^= 0x55;
	write_file(zip, bytes);
	EXPECT_EQ(extract_and_delete_file(zip, dest + "Resources/a.txt", md5_of("new copy")), extract_not_current);
	EXPECT_EQ(stg.install_error, 0);
	EXPECT_TRUE(alerts.alerts.empty());
	EXPECT_EQ(read_file_text(dest + "Resources/a.txt"), "old copy");

	tmp.mkdirs("elsewhere/plugins/ZNLM.framework/Versions/Current");
	ASSERT_EQ(symlink((tmp.path() + "elsewhere").c_str(), (dest + "Resources/lib").c_str()), 0);
	sim_info.clear();
	make_dirs(); // would rename .../Versions/Current to _Current through the link
	EXPECT_TRUE(entry_exists(tmp.path() + "elsewhere/plugins/ZNLM.framework/Versions/Current"));
	ASSERT_EQ(symlink((tmp.path() + "elsewhere/plugins").c_str(), (dest + "Resources/plugins").c_str()), 0);
	make_dirs();
	EXPECT_TRUE(entry_exists(tmp.path() + "elsewhere/plugins/ZNLM.framework/Versions/Current"));
	EXPECT_FALSE(entry_exists(tmp.path() + "elsewhere/plugins/ZNLM.framework/Versions/_Current"));

	// The user's own link leading outside refuses the file, as one leading
	// inside: told at the end, and the install did not complete.
	zip = archive_of("x.dat", "x");
	EXPECT_EQ(extract_and_delete_file(zip, dest + "Resources/lib/x.dat", md5_of("x")), extract_refused);
	EXPECT_EQ(stg.install_error, 0);
	EXPECT_TRUE(alerts.alerts.empty());
	install_end_steps();
	EXPECT_EQ(stg.install_error, 1);
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s1, "I did not install 1 file of the release, so it is not in place.");
	EXPECT_EQ(alerts.alerts[0].s2, "The first: " + dest + "Resources/lib/x.dat");
	EXPECT_EQ(alerts.alerts[0].s3, "Why: a folder on its way, " + dest + "Resources/lib, is a link that leads outside the "
	                               "installation folder");
	EXPECT_EQ(tree_of(tmp.path() + "elsewhere"), "./plugins\n./plugins/ZNLM.framework\n./plugins/ZNLM.framework/Versions\n"
	                                             "./plugins/ZNLM.framework/Versions/Current\n");
}

// Within one install the installer's own steps may put a link where a folder
// was: that folder is looked at again, and nothing is written through the
// link once it leads outside: the file is refused, told at the end. (y
// stands for a link to outside that the user made meanwhile: a link from
// the release must lead inside when it is made.)
TEST_F(ExtractTest, AFolderTheInstallReplacesByALinkIsLookedAtAgain)
{
	using step = std::function<int(const std::string& resources, const std::string& name)>;
	struct {
		const char* what;
		const char* name;
		step set_aside;
	} cases[] = {
	    {"removed", "x1", [](const std::string& r, const std::string& n) { return delete_file(r + n + "/"); }},
	    {"moved aside", "x2", [](const std::string& r, const std::string& n) { return rename_file(r, n, "_" + n); }},
	};
	tmp.mkdirs("elsewhere");
	make_dirs(); // the install starts
	for (const auto& c : cases) {
		std::string x = dest + "Resources/" + c.name;
		tmp.mkdirs(std::string("Zenthra/Resources/") + c.name);
		stg.install_error = 0;
		alerts.alerts.clear();
		EXPECT_EQ(extract_and_delete_file(archive_of("a.txt", "a"), x + "/a.txt", md5_of("a")), extract_ok) << c.what;
		ASSERT_EQ(delete_file(x + "/a.txt"), 0) << c.what;
		ASSERT_EQ(c.set_aside(dest + "Resources/", c.name), 0) << c.what;
		EXPECT_EQ(extract_and_delete_file(link_archive_of(c.name, "y"), x, md5_of("y")), extract_ok) << c.what;
		ASSERT_EQ(symlink((tmp.path() + "elsewhere").c_str(), (dest + "Resources/y").c_str()), 0);

		EXPECT_EQ(extract_and_delete_file(archive_of("b.txt", "b"), x + "/b.txt", md5_of("b")), extract_refused) << c.what;
		EXPECT_EQ(stg.install_error, 0) << c.what;
		EXPECT_TRUE(alerts.alerts.empty()) << c.what;
		EXPECT_EQ(tree_of(tmp.path() + "elsewhere"), "") << c.what;
		ASSERT_EQ(unlink((dest + "Resources/y").c_str()), 0);
	}
	install_end_steps();
	EXPECT_EQ(stg.install_error, 1);
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s1, "I did not install 2 files of the release, so they are not in place.");
	EXPECT_EQ(alerts.alerts[0].s2, "The first: " + dest + "Resources/x1/b.txt");
	EXPECT_EQ(alerts.alerts[0].s3, "Why: a folder on its way, " + dest + "Resources/x1, is a link that leads outside the "
	                               "installation folder");
}

// A folder the install made, moved away or swapped for another while the
// file downloaded: the extraction's alert says that the folder moved, not
// that something was not found, and nothing lands where it went.
TEST_F(ExtractTest, AFolderMovedDuringTheDownloadIsSaidToHaveMoved)
{
	const struct {
		const char* what;
		bool another; // an empty folder put in its place
	} cases[] = {{"moved away", false}, {"swapped for an empty one", true}};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		std::filesystem::remove_all(dest);
		std::filesystem::remove_all(tmp.path() + "aside");
		tmp.mkdirs("Zenthra/Aircraft/s");
		const std::string zip = archive_of("a.txt", "new copy");
		ASSERT_EQ(rename((dest + "Aircraft").c_str(), (tmp.path() + "aside").c_str()), 0);
		if (c.another)
			tmp.mkdirs("Zenthra/Aircraft");
		alerts.alerts.clear();
		stg.install_error = 0;
		EXPECT_EQ(extract_and_delete_file(zip, dest + "Aircraft/s/a.txt", md5_of("new copy")), extract_failed);
		EXPECT_EQ(stg.install_error, 1);
		ASSERT_EQ(alerts.alerts.size(), 1u);
		const std::string moved = dest + (c.another ? "Aircraft/s/" : "Aircraft/");
		expect_alert(alerts.alerts[0], {"The installer cannot extract a file.",
		                                "Error: the folder " + moved +
		                                    " was moved, or something else was put in its place, while the install ran",
		                                "Compressed File: " + zip, "Destination: " + dest + "Aircraft/s/a.txt"});
		EXPECT_EQ(tree_of(tmp.path() + "aside/"), "./s\n");
	}
}

// A link of the user's put where a folder of the release goes after the
// scan, leading inside: the folders are made without a word (no failure to
// make one), nothing is made through the link, and its file is refused.
TEST_F(ExtractTest, ALinkMadeAfterTheScanWhereAFolderGoesIsNoFailureToMakeIt)
{
	tmp.mkdirs("Zenthra/mine");
	ASSERT_EQ(read_listing("DIR All/A/sub/\nFILE 0 0 1 1 1 " + md5_of("f") + " f.txt\n"), 3);
	ASSERT_EQ(symlink("mine", (dest + "A").c_str()), 0);
	EXPECT_EQ(make_dirs(), 0);
	for (const captured_alert& a : alerts.alerts)
		ADD_FAILURE() << a.s1 << "|" << a.s2 << "|" << a.s3 << "|" << a.s4;
	EXPECT_EQ(tree_of(dest + "mine"), "");
	EXPECT_EQ(extract_and_delete_file(archive_of("f.txt", "f"), dest + "A/sub/f.txt", md5_of("f")), extract_refused);
	EXPECT_EQ(stg.install_error, 0);
	EXPECT_EQ(tree_of(dest + "mine"), "");
	install_end_steps();
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s2, "The first: " + dest + "A/sub/f.txt");
	alerts.alerts.clear();
}

// A link met on the way to a file being unpacked, made while the install
// ran, in an installation others may write: nothing is written through it.
// The user's own link is told of at the install's end and the rest goes
// on; another user's stops the install and is named as another user's,
// whether it leads inside or out. No CHMODING line speaks of the file.
TEST_F(ExtractTest, ALinkMetOnTheWayIsSaidForWhatItIs)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "another user's link takes root to make";
	const std::string yours = "I did not install 1 file of the release, so it is not in place.";
	const std::string theirs = "The installer will not write through another user's link in a folder others may write.";
	const struct {
		const char* what;
		uid_t owner;
		const char* target; // from the installation folder
		int result, install_error;
		std::string s1, s3; // the alert's first and third lines
	} rows[] = {
	    {"the user's link inside", 0, "mine", extract_refused, 0, yours,
	     "Why: a folder on its way, " + dest + "L, is a link of yours, and nothing of the install goes through a link"},
	    {"another user's link inside", 65533, "mine", extract_failed, 1, theirs, "Compressed File: " + temp + "0.zip"},
	    {"another user's link outside", 65533, "../elsewhere", extract_failed, 1, theirs,
	     "Compressed File: " + temp + "0.zip"},
	};
	stg.log_actions = 1;
	for (const auto& r : rows) {
		SCOPED_TRACE(r.what);
		run_sh("rm -rf " + sh_quote(dest) + " " + sh_quote(tmp.path() + "elsewhere"));
		tmp.mkdirs("Zenthra/mine");
		tmp.mkdirs("elsewhere");
		ASSERT_EQ(chmod(dest.c_str(), 01777), 0);
		sim_info.clear();
		ASSERT_EQ(make_dirs(), 0); // the install starts: the folder held
		ASSERT_EQ(symlink(r.target, (dest + "L").c_str()), 0);
		ASSERT_EQ(lchown((dest + "L").c_str(), r.owner, r.owner), 0);
		if (xer.is_open())
			xer.close();
		open_log();
		stg.install_error = 0;
		alerts.alerts.clear();
		EXPECT_EQ(extract_and_delete_file(archive_of("x.txt", "x"), dest + "L/x.txt", md5_of("x")), r.result);
		EXPECT_EQ(stg.install_error, r.install_error);
		install_end_steps();
		ASSERT_EQ(alerts.alerts.size(), 1u);
		EXPECT_EQ(alerts.alerts[0].s1, r.s1);
		EXPECT_EQ(alerts.alerts[0].s2, (r.owner ? "Link: " : "The first: ") + dest + (r.owner ? "L" : "L/x.txt"));
		EXPECT_EQ(alerts.alerts[0].s3, r.s3);
		EXPECT_EQ(tree_of(dest + "mine"), "");
		EXPECT_EQ(tree_of(tmp.path() + "elsewhere"), "");
		EXPECT_NE(log_text().find("EXPANDING file " + dest + "L/x.txt, with result="), std::string::npos);
		EXPECT_EQ(log_text().find("EXPANDING file " + dest + "L/x.txt, with result=0."), std::string::npos);
		EXPECT_EQ(log_text().find("CHMODING"), std::string::npos) << log_text();
	}
	alerts.alerts.clear();
}
