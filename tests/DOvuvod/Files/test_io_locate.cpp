// The scenery library: the package list, the library file's commands, the
// entry lists and weighted picks, the folder searches and the error reports.
// Every test works in a scratch simulator folder (app_path), logs to a
// scratch Log.txt and records alerts instead of showing them.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "Files/io_locate.h"
#include "GenC/hl_globals.h"
#include "GenC/hl_init.h"
#include "platform/pool_alloc.h"
#include "support/alert_capture.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace {

const char k_header[] = "A\n800 version\nLIBRARY\n";

class SceneryFolder : public ::testing::Test {
protected:
	TempDir sim;      // the simulator folder
	TempDir logs;     // Log.txt lives apart from it
	AlertCapture alerts{ false };
	std::string saved_app_path;
	// Copy of the random table, which pick() and anywhere() overwrite one slot at a time. It is
	// copied by its own size, so randrat must hold at least these 10000 floats.
	float saved_rand[10000];

	// Globals are saved before anything is changed. TempDir paths are joined directly with file
	// names here, so they have to end in a slash.
	void SetUp() override
	{
		saved_app_path = app_path;
		app_path = sim.path();
		memcpy(saved_rand, randrat, sizeof saved_rand);
		xer.open(logs.path() + "Log.txt");
	}
	void TearDown() override
	{
		xer.close();
		app_path = saved_app_path;
		memcpy(randrat, saved_rand, sizeof saved_rand);
		// Leave no package list behind for the next test.
		sim.mkdirs("empty");
		app_path = sim.path() + "empty/";
		// Scanning a folder without packages empties the global lists. app_path must be put back
		// afterwards, or the next SetUp would save this scratch path as the original one.
		DSF_ScanSceneryFolder();
		app_path = saved_app_path;
	}

	// Scans a simulator folder of one package whose library file holds text;
	// the log starts afresh.
	void scan_one(const std::string& text)
	{
		// The scratch folder lasts only until this method returns, so app_path goes back to sim
		// before that. Callers can check the globals and the log afterwards, but not the scanned
		// files.
		TempDir fresh;
		app_path = fresh.path();
		fresh.write("Custom Scenery/P/library.txt", text);
		xer.close();
		xer.open(logs.path() + "Log.txt");
		DSF_ScanSceneryFolder();
		app_path = sim.path();
	}
	// package has to end in a slash, because the file name is appended as it is. The header is
	// added here; body holds just the commands.
	void library(const std::string& package, const std::string& body)
	{
		sim.write(package + "library.txt", k_header + body);
	}
	std::string log()
	{
		// The log is buffered; without the flush the file could lack the newest lines.
		xer.flush();
		return read_file_text(logs.path() + "Log.txt");
	}
	// The messages of the logged error reports, in order.
	std::vector<std::string> reports()
	{
		std::vector<std::string> out;
		std::istringstream in(log());
		std::string line;
		bool next = false;
		while (std::getline(in, line)) {
			// A report is a heading of which the first 28 characters are fixed, then the message
			// indented by two spaces. The flag is tested before it is set anew, so just the line
			// straight after a heading counts, and a message of several lines would give its first
			// line alone.
			if (next && line.compare(0, 2, "  ") == 0) out.push_back(line.substr(2));
			next = line.compare(0, 28, "***Error with scenery file \"") == 0;
		}
		return out;
	}
	// The entry list of a virtual path as "path|flags", in list order.
	static std::vector<std::string> entries(const std::string& vpath)
	{
		// Each string also ends in the package's index, as in "x.obj|02000003|0". The low 24 bits
		// of the flags are the weight, here 3; the top byte tells the kind of export: 02 for
		// EXPORT, 01 for EXPORT_EXCLUDE, 04 for EXPORT_BACKUP and 00 for EXPORT_EXTEND. An unknown
		// virtual path gives an empty list.
		std::vector<std::string> out;
		auto it = dsf_library.find(vpath);
		for (const lib_entry* e = it == dsf_library.end() ? nullptr : it->second; e; e = e->next_entry) {
			char flags[16];
			snprintf(flags, sizeof flags, "%08X", e->flags);
			out.push_back(e->path + "|" + flags + "|" + std::to_string(e->package));
		}
		return out;
	}
	static const lib_region* region_of(const std::string& vpath)
	{
		// Looks at the first entry of the list alone. Null can mean an unknown path, an empty list
		// or an entry without a region, so a test that must tell these apart checks entries() as
		// well.
		auto it = dsf_library.find(vpath);
		return it == dsf_library.end() || !it->second ? nullptr : it->second->region;
	}
	static int cells_set(const lib_region* r)
	{
		// Longitude is the first index and latitude the second. Set cells add 1 each, so a full
		// map gives 360 * 180 = 64800.
		int n = 0;
		for (int x = 0; x < 360; ++x)
			for (int y = 0; y < 180; ++y) n += r->map[x][y];
		return n;
	}
	// A picture drawn by ImageMagick into the simulator folder.
	void picture(const std::string& rel, const std::string& args)
	{
		// rel needs a slash, since the part before the last one becomes the folder to make. args
		// goes into the shell line unquoted, so that it can carry several options with quotes of
		// their own.
		sim.mkdirs(rel.substr(0, rel.rfind('/')));
		std::string cmd = "convert " + args + " -depth 8 -type Grayscale 'PNG:" + sim.path() + rel + "'";
		// A failed ASSERT leaves this helper only; the calling test goes on without its picture.
		ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
	}
};

} // namespace

// ---- package list ----------------------------------------------------------------------

TEST_F(SceneryFolder, PackagesComeSortedWithTheGlobalFoldersLastAndAreLogged)
{
	// The folders are made out of order, so the expected list shows the sorting. By plain
	// character order '-' comes before 'A', so the global folder stands behind B by a rule of its
	// own. All custom packages come before the default ones, whatever their names.
	for (const char* f : { "Custom Scenery/B/", "Custom Scenery/-global terrain-/", "Custom Scenery/A/",
	                       "Resources/default scenery/Y/", "Resources/default scenery/X/" })
		sim.mkdirs(f);
	// A plain file beside the folders must not become a package.
	sim.write("Custom Scenery/not a folder.txt", "x");
	DSF_ScanSceneryFolder();
	EXPECT_EQ(scenery_packages, (std::vector<std::string>{ "Custom Scenery/A/", "Custom Scenery/B/",
		"Custom Scenery/-global terrain-/", "Resources/default scenery/X/", "Resources/default scenery/Y/" }));
	EXPECT_EQ(package_is_custom, (std::vector<int>{ 1, 1, 1, 0, 0 }));
	EXPECT_EQ(package_problems, (std::vector<int>{ 0, 0, 0, 0, 0 }));
	EXPECT_NE(log().find("I found the following scenery packages (prioritized in this order):\n"
	                     "  0 Custom Scenery/A/\n"
	                     "  1 Custom Scenery/B/\n"
	                     "  2 Custom Scenery/-global terrain-/\n"
	                     "  3 Resources/default scenery/X/\n"
	                     "  4 Resources/default scenery/Y/\n"
	                     "\n"),
	          std::string::npos)
		<< log();
	EXPECT_TRUE(alerts.alerts.empty());
}

// Z is made last and would also sort behind both '-' names, yet it is expected first. The overlays
// come before the terrain although their folder is made later.
TEST_F(SceneryFolder, GlobalOverlaysComeBeforeGlobalTerrain)
{
	for (const char* f : { "Custom Scenery/-global terrain-/", "Custom Scenery/-global overlays-/",
	                       "Custom Scenery/Z/" })
		sim.mkdirs(f);
	DSF_ScanSceneryFolder();
	EXPECT_EQ(scenery_packages, (std::vector<std::string>{ "Custom Scenery/Z/",
		"Custom Scenery/-global overlays-/", "Custom Scenery/-global terrain-/" }));
}

// With neither scenery folder there the scan still succeeds and writes its heading, followed at
// once by the blank line that ends the list.
TEST_F(SceneryFolder, NoSceneryFoldersGiveNoPackages)
{
	DSF_ScanSceneryFolder();
	EXPECT_TRUE(scenery_packages.empty());
	EXPECT_TRUE(dsf_library.empty());
	EXPECT_NE(log().find("(prioritized in this order):\n\n"), std::string::npos);
}

// ---- library file: exports -------------------------------------------------------------

struct export_case {
	// Label for the failure trace, so that a broken row of the table can be told from the others.
	const char* what;
	const char* body;     // the library file after its header
	const char* vpath;
	std::vector<std::string> entries; // path|flags|package
	std::vector<std::string> reports;
};

// Each row is a whole library file scanned alone, and both the entries and the reports are
// compared. A row that expects no reports therefore also fails when a harmless line is complained
// about.
TEST_F(SceneryFolder, ExportLines)
{
	// The odd weights follow from the arithmetic. "1a" gives 1 * 10 + ('a' - '0') = 10 + 49 = 59,
	// that is 3B. -1 keeps its low 24 bits, FFFFFF. 16777216 is 1000000 in hexadecimal, whose low
	// 24 bits are 0. A huge number stops at 7FFFFFFF and keeps FFFFFF, a huge negative one stops
	// at 80000000 and keeps 0. The entry is registered in all these cases, even when the ratio is
	// reported.
	const export_case cases[] = {
		{ "inner and trailing spaces belong to the file; backslashes become slashes",
		  "EXPORT lib/tree.obj objects\\my tree.obj  \n", "lib/tree.obj",
		  { "objects/my tree.obj  |02000001|0" }, {} },
		{ "colons become slashes in both paths", "EXPORT lib:a.obj sub:a.obj\n", "lib/a.obj",
		  { "sub/a.obj|02000001|0" }, {} },
		{ "a line that ends after the virtual path exports an empty file", "EXPORT lib/e.obj\nEXPORT lib/f.obj f\n",
		  "lib/e.obj", { "|02000001|0" }, {} },
		{ "tabs separate, leading blanks and CR LF are fine", " \t EXPORT\tlib/t.obj\tt.obj\r\n", "lib/t.obj",
		  { "t.obj|02000001|0" }, {} },
		{ "EXPORT_EXTEND has no flag", "EXPORT_EXTEND lib/x.obj x.obj\n", "lib/x.obj", { "x.obj|00000001|0" }, {} },
		{ "EXPORT_EXCLUDE stops here", "EXPORT_EXCLUDE lib/x.obj x.obj\n", "lib/x.obj", { "x.obj|01000001|0" }, {} },
		{ "EXPORT_BACKUP is a backup", "EXPORT_BACKUP lib/x.obj x.obj\n", "lib/x.obj", { "x.obj|04000001|0" }, {} },
		{ "lower case and a lone keyword are skipped", "export lib/x.obj x.obj\nEXPORT\nEXPORTS lib/x.obj x\n",
		  "lib/x.obj", {}, {} },
		{ "comments and blank lines are skipped", "# EXPORT lib/x.obj x.obj\n\n\n  \nEXPORT lib/x.obj y.obj\n",
		  "lib/x.obj", { "y.obj|02000001|0" }, {} },
		{ "a ratio is a weight", "EXPORT_RATIO 3 lib/x.obj x.obj\n", "lib/x.obj", { "x.obj|02000003|0" }, {} },
		{ "'-' then '+' is positive", "EXPORT_RATIO -+5 lib/x.obj x.obj\n", "lib/x.obj", { "x.obj|02000005|0" }, {} },
		{ "ratio 0 is taken without a word", "EXPORT_RATIO 0 lib/x.obj x.obj\n", "lib/x.obj",
		  { "x.obj|02000000|0" }, {} },
		{ "ratio -1 is reported and keeps its low 24 bits", "EXPORT_RATIO -1 lib/x.obj x.obj\n", "lib/x.obj",
		  { "x.obj|02FFFFFF|0" },
		  { "Library error: you cannot have a ratio of more than 2^24 lib items for x.obj -> lib/x.obj." } },
		{ "ratio 2^24 is reported and weighs nothing", "EXPORT_RATIO 16777216 lib/x.obj x.obj\n", "lib/x.obj",
		  { "x.obj|02000000|0" },
		  { "Library error: you cannot have a ratio of more than 2^24 lib items for x.obj -> lib/x.obj." } },
		{ "a huge ratio saturates instead of wrapping", "EXPORT_RATIO 999999999999999999999999999 lib/x.obj x.obj\n",
		  "lib/x.obj", { "x.obj|02FFFFFF|0" },
		  { "Library error: you cannot have a ratio of more than 2^24 lib items for x.obj -> lib/x.obj." } },
		{ "a huge negative ratio saturates too", "EXPORT_RATIO -99999999999999999999999 lib/x.obj x.obj\n",
		  "lib/x.obj", { "x.obj|02000000|0" },
		  { "Library error: you cannot have a ratio of more than 2^24 lib items for x.obj -> lib/x.obj." } },
		{ "digits are not checked", "EXPORT_RATIO 1a lib/x.obj x.obj\n", "lib/x.obj", { "x.obj|0200003B|0" }, {} },
	};
	for (const export_case& c : cases) {
		SCOPED_TRACE(c.what);
		// scan_one restarts the log, so the reports compared below belong to this row alone.
		scan_one(std::string(k_header) + c.body);
		EXPECT_EQ(entries(c.vpath), c.entries);
		EXPECT_EQ(reports(), c.reports);
	}
}

// Each of the three header lines is wrong once, and the last case has no header at all. The export
// underneath is well formed, so an entry for it would show that reading went on after the refusal.
TEST_F(SceneryFolder, LibraryWithAnotherVersionOrKeywordIsReportedAndSkipped)
{
	const char* headers[] = { "A\n800 version\nSCENERY\n", "A\n801 version\nLIBRARY\n", "B\n800 version\nLIBRARY\n", "" };
	for (const char* h : headers) {
		SCOPED_TRACE(h);
		scan_one(std::string(h) + "EXPORT lib/x.obj x.obj\n");
		EXPECT_TRUE(entries("lib/x.obj").empty());
		EXPECT_EQ(reports(), (std::vector<std::string>{ "Incorrect version for scenery library file.  Will skip." }));
	}
}

TEST_F(SceneryFolder, EveryPackagesLibraryIsRead)
{
	library("Custom Scenery/A/", "EXPORT lib/x.obj a.obj\n");
	library("Resources/default scenery/D/", "EXPORT lib/x.obj d.obj\nEXPORT lib/y.obj y.obj\n");
	// This package has no library file but still takes index 1 in the package list, which is why
	// the entries of D carry 2. Its missing library is not an error.
	sim.mkdirs("Custom Scenery/No library/");
	DSF_ScanSceneryFolder();
	EXPECT_EQ(entries("lib/x.obj"), (std::vector<std::string>{ "a.obj|02000001|0", "d.obj|02000001|2" }));
	EXPECT_EQ(entries("lib/y.obj"), (std::vector<std::string>{ "y.obj|02000001|2" }));
	EXPECT_TRUE(reports().empty());
}

// ---- library file: regions ---------------------------------------------------------------

TEST_F(SceneryFolder, RegionRectangles)
{
	// Bounds are inclusive and are shifted to map indices before the check: 180 is added to
	// longitude and 90 to latitude. So "0 0 1 1" covers 2 * 2 = 4 cells, and 179 and 89 are the
	// last values allowed, giving 359 and 179. The reports print the shifted numbers, as in 10 +
	// 180 = 190. The huge longitude is reported as 2147483647, so neither the reading nor the
	// added 180 may wrap round.
	struct rect_case {
		const char* rect;
		int cells;
		std::vector<std::string> reports;
	} cases[] = {
		{ "-180 -90 179 89", 360 * 180, {} },
		{ "0 0 1 1", 4, {} },
		{ "5 5 5 5", 1, {} },
		{ "10 0 5 0", 0, { "The boundaries to a REGION_RECT command are out of range: 190,90->185,90" } },
		{ "-181 0 0 0", 0, { "The boundaries to a REGION_RECT command are out of range: -1,90->180,90" } },
		{ "0 0 180 0", 0, { "The boundaries to a REGION_RECT command are out of range: 180,90->360,90" } },
		{ "0 0 0 90", 0, { "The boundaries to a REGION_RECT command are out of range: 180,90->180,180" } },
		{ "99999999999999 0 99999999999999 0", 0,
		  { "The boundaries to a REGION_RECT command are out of range: 2147483647,90->2147483647,90" } },
	};
	for (const rect_case& c : cases) {
		SCOPED_TRACE(c.rect);
		scan_one(std::string(k_header) + "REGION_DEFINE r\nREGION_RECT " + c.rect + "\nREGION r\nEXPORT lib/x.obj x.obj\n");
		const lib_region* r = region_of("lib/x.obj");
		// A refused rectangle does not undo the definition: the export still carries region r,
		// with no cell set.
		ASSERT_NE(r, nullptr);
		EXPECT_EQ(r->name, "r");
		EXPECT_EQ(cells_set(r), c.cells);
		EXPECT_EQ(reports(), c.reports);
	}
}

TEST_F(SceneryFolder, RectangleCellsCountFromTheSouthWestCorner)
{
	// Longitude 10 becomes 10 + 180 = 190 and latitude -20 becomes -20 + 90 = 70. The rectangle
	// spans two longitudes and one latitude, hence two cells.
	library("Custom Scenery/P/", "REGION_DEFINE r\nREGION_RECT 10 -20 11 -20\nREGION r\nEXPORT lib/x.obj x.obj\n");
	DSF_ScanSceneryFolder();
	const lib_region* r = region_of("lib/x.obj");
	ASSERT_NE(r, nullptr);
	EXPECT_TRUE(r->map[190][70]);
	EXPECT_TRUE(r->map[191][70]);
	EXPECT_EQ(cells_set(r), 2);
}

TEST_F(SceneryFolder, RegionCommandMistakesAreReported)
{
	// Each body exports lib/x.obj exactly once, whatever goes wrong before it. In the first case
	// the second definition leaves no region open, so the rectangle is reported, yet REGION r
	// still finds the first definition. After an unknown name the export has no region and so
	// holds everywhere. The last case puts four commands on one line, and each of them takes
	// effect.
	struct region_case {
		const char* what;
		const char* body;
		std::vector<std::string> reports;
		bool exported_with_region;
	} cases[] = {
		{ "a region defined twice leaves none being defined",
		  "REGION_DEFINE r\nREGION_DEFINE r\nREGION_RECT 0 0 1 1\nREGION r\nEXPORT lib/x.obj x.obj\n",
		  { "REGION_DEFINE r - region already defined.  Ignoring.",
		    "REGION_RECT command used but no region has been defined." }, true },
		{ "an unknown region leaves exports everywhere", "REGION nope\nEXPORT lib/x.obj x.obj\n",
		  { "REGION nope - region unknown.  Ingoring" }, false },
		{ "a rectangle before any definition", "REGION_RECT 0 0 1 1\nEXPORT lib/x.obj x.obj\n",
		  { "REGION_RECT command used but no region has been defined." }, false },
		{ "a bitmap before any definition", "REGION_BITMAP map.png\nEXPORT lib/x.obj x.obj\n",
		  { "REGION_BITMAP used with no region defined.  REGION_BITMAP will be ignored." }, false },
		{ "a missing bitmap", "REGION_DEFINE r\nREGION_BITMAP maps\\nothere.png\nREGION r\nEXPORT lib/x.obj x.obj\n",
		  { "Unable to load bitmap file 'maps/nothere.png' for REGION_BITMAP command - will skip." }, true },
		{ "words after a region command are read as a line", "REGION_DEFINE r REGION_RECT 0 0 0 0 REGION r EXPORT lib/x.obj x.obj\n",
		  {}, true },
	};
	for (const region_case& c : cases) {
		SCOPED_TRACE(c.what);
		scan_one(std::string(k_header) + c.body);
		EXPECT_EQ(reports(), c.reports);
		// Checked first, because region_of() also gives null when the export itself is missing.
		ASSERT_EQ(entries("lib/x.obj").size(), 1u);
		EXPECT_EQ(region_of("lib/x.obj") != nullptr, c.exported_with_region);
	}
}

// A comes before B in the package order, so alps has already been defined when B asks for it. B
// must still get the unknown-region report, and its export is left without a region.
TEST_F(SceneryFolder, RegionNamesLiveOnlyInTheirOwnLibraryFile)
{
	library("Custom Scenery/A/", "REGION_DEFINE alps\nREGION_RECT 5 45 15 48\n");
	library("Custom Scenery/B/", "REGION alps\nEXPORT lib/x.obj x.obj\n");
	DSF_ScanSceneryFolder();
	EXPECT_EQ(reports(), (std::vector<std::string>{ "REGION alps - region unknown.  Ingoring" }));
	EXPECT_EQ(region_of("lib/x.obj"), nullptr);
	// The bare name must not remain as a key once the scan is over.
	EXPECT_EQ(dsf_regions.count("alps"), 0u);
}

TEST_F(SceneryFolder, RegionBitmapSetsEveryCellFromItsPixels)
{
	// Picture rows run from the top: row 0 is latitude 89, column 0 longitude -180.
	picture("Custom Scenery/P/maps/r.png",
		"-size 360x180 xc:black -fill white -draw 'rectangle 0,0 9,4' -draw 'point 359,179'");
	// The rectangle first sets all 64800 cells. The bitmap then has to clear the black ones too,
	// which a command that merely added cells would not do.
	library("Custom Scenery/P/",
		"REGION_DEFINE r\nREGION_RECT -180 -90 179 89\nREGION_BITMAP maps\\r.png\nREGION r\nEXPORT lib/x.obj x.obj\n");
	DSF_ScanSceneryFolder();
	EXPECT_TRUE(reports().empty());
	const lib_region* r = region_of("lib/x.obj");
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(cells_set(r), 10 * 5 + 1); // the rectangle's cells are replaced
	// Ten columns by five rows of white give map columns 0 to 9 and rows 179 down to 175; the
	// single point at picture row 179 lands in map row 0. The two false cells lie just past the
	// right and the lower edge of the block.
	EXPECT_TRUE(r->map[0][179]);
	EXPECT_TRUE(r->map[9][175]);
	EXPECT_FALSE(r->map[10][179]);
	EXPECT_FALSE(r->map[0][174]);
	EXPECT_TRUE(r->map[359][0]);

	std::string p = "lib/x.obj";
	// Longitude -175 and latitude 87 give cell 5,177, inside the white block. The path is set anew
	// before the next look-up because a successful one replaces it. 0,0 gives cell 180,90, which
	// is black.
	EXPECT_TRUE(DSF_LookupLibraryResource(-175, 87, p, 0));
	p = "lib/x.obj";
	EXPECT_FALSE(DSF_LookupLibraryResource(0, 0, p, 0));
}

// The picture is white throughout, so any use of its pixels would add cells. The count of 1 is the
// rectangle's own cell, set before the bitmap was refused.
TEST_F(SceneryFolder, RegionBitmapOfTheWrongSizeIsReportedAndChangesNothing)
{
	picture("Custom Scenery/P/small.png", "-size 100x50 xc:white");
	library("Custom Scenery/P/",
		"REGION_DEFINE r\nREGION_RECT 0 0 0 0\nREGION_BITMAP small.png\nREGION r\nEXPORT lib/x.obj x.obj\n");
	DSF_ScanSceneryFolder();
	EXPECT_EQ(reports(), (std::vector<std::string>{
		"REGION_BITMAP with bitmap small.png has a size of 100, 50 but need sa size of 360x180." }));
	const lib_region* r = region_of("lib/x.obj");
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(cells_set(r), 1);
}

// A broken bitmap is the package's fault: a logged notice, never the end of the program.
TEST_F(SceneryFolder, RegionBitmapThatCannotBeReadIsLoggedAndSkipped)
{
	// Each file fails at another stage: one has a valid PNG signature followed by garbage, one is
	// a proper PNG that is too large, one is a bitmap of a depth the reader does not take.
	// reader_line is what the picture reader logs itself, beside the scan's own report.
	const struct {
		const char* what;
		const char* file;
		std::string bytes;  // empty: drawn by ImageMagick as `picture` below
		const char* picture;
		const char* reader_line;
	} cases[] = {
		{ "a corrupt PNG", "bad.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'x'), "",
		  "PNG error! " },
		{ "a PNG above the size rule", "big.png", "", "-size 2049x180 xc:white", "PING-FILE ERROR! image size out of range" },
		{ "a bitmap of another depth", "deep.bmp", "", "-size 360x180 xc:white -type Palette BMP3:",
		  "Wrong bitmap color depth for texture!" },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		TempDir fresh;
		// scan_one writes a library file and nothing else, so its steps are repeated here with the
		// picture added before the scan.
		app_path = fresh.path();
		const std::string pkg = "Custom Scenery/P/";
		if (!c.bytes.empty()) {
			fresh.write(pkg + c.file, c.bytes);
		} else {
			const std::string cmd = std::string("convert ") + c.picture;
			const std::string target = fresh.path() + pkg + c.file;
			fresh.mkdirs(pkg);
			// A picture text that ends in a colon is a format prefix, and the file name has to
			// follow it without a space, as in BMP3:'file'. Otherwise a space separates the two.
			const std::string full = cmd.back() == ':' ? cmd + "'" + target + "'" : cmd + " '" + target + "'";
			ASSERT_EQ(std::system(full.c_str()), 0) << full;
		}
		fresh.write(pkg + "library.txt", std::string(k_header) + "REGION_DEFINE r\nREGION_RECT 0 0 0 0\nREGION_BITMAP " +
			c.file + "\nREGION r\nEXPORT lib/x.obj x.obj\n");
		xer.close();
		xer.open(logs.path() + "Log.txt");
		// Alerts pile up over the cases unless cleared, and the count below would then be wrong
		// from the second case on.
		alerts.alerts.clear();
		DSF_ScanSceneryFolder();
		app_path = sim.path();
		EXPECT_EQ(reports(), (std::vector<std::string>{ std::string("Unable to load bitmap file '") + c.file +
			"' for REGION_BITMAP command - will skip." }));
		EXPECT_NE(log().find(c.reader_line), std::string::npos) << log();
		// One notice for the package, nothing fatal; the region keeps its rectangle.
		ASSERT_EQ(alerts.alerts.size(), 1u);
		expect_alert(alerts.alerts[0], { .s1 = "Error loading the scenery package:", .s2 = pkg, .type = t_alert });
		const lib_region* r = region_of("lib/x.obj");
		ASSERT_NE(r, nullptr);
		EXPECT_EQ(cells_set(r), 1);
	}
}

// ---- hostile library files -------------------------------------------------------------

// A file of a package must lie inside it: such lines are reported with their line and skipped.
TEST_F(SceneryFolder, PathsThatLeaveThePackageAreRefused)
{
	// Reported line numbers count from the top of the file, header included: the first body line
	// is 4, and two blank lines before a command make it 6. CR LF counts as one line end and a
	// lone CR as one too. Of a/../../b.obj the first ".." only undoes "a"; the second leaves the
	// package. Dots inside a longer name, as in ..a/b..obj, do not climb.
	const struct {
		const char* what;
		const char* body;  // after the three header lines
		std::vector<std::string> entries;
		std::vector<std::string> reports;
	} cases[] = {
		{ "climbing out", "EXPORT lib/x.obj ../../secret.txt\n", {},
		  { "Library error: the file ../../secret.txt on line 4 lies outside the scenery package.  Ignoring." } },
		{ "an absolute path", "# comment\nEXPORT_EXTEND lib/x.obj /etc/passwd\n", {},
		  { "Library error: the file /etc/passwd on line 5 lies outside the scenery package.  Ignoring." } },
		{ "backslashes climb too, CR LF lines count once", "\r\n\r\nEXPORT_RATIO 2 lib/x.obj a\\..\\..\\b.obj\r\n", {},
		  { "Library error: the file a/../../b.obj on line 6 lies outside the scenery package.  Ignoring." } },
		{ "lines ended by CR alone count too", "\r\rEXPORT lib/x.obj ..\r", {},
		  { "Library error: the file .. on line 6 lies outside the scenery package.  Ignoring." } },
		{ "names that merely hold dots stay", "EXPORT lib/x.obj ..a/b..obj\nEXPORT lib/x.obj ./x.obj\n",
		  { "..a/b..obj|02000001|0", "./x.obj|02000001|0" }, {} },
		{ "the next line is read", "EXPORT lib/x.obj ../x.obj\nEXPORT lib/x.obj x.obj\n", { "x.obj|02000001|0" },
		  { "Library error: the file ../x.obj on line 4 lies outside the scenery package.  Ignoring." } },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		scan_one(std::string(k_header) + c.body);
		EXPECT_EQ(entries("lib/x.obj"), c.entries);
		EXPECT_EQ(reports(), c.reports);
	}
	// A refused export leaves no entry behind, so the look-up fails and p keeps the virtual path
	// it came with.
	std::string p = "lib/x.obj";
	scan_one(std::string(k_header) + "EXPORT lib/x.obj ../../secret.txt\n");
	EXPECT_FALSE(DSF_LookupLibraryResource(0, 0, p, 0));
	EXPECT_EQ(p, "lib/x.obj");
}

TEST_F(SceneryFolder, RegionBitmapOutsideThePackageIsNotRead)
{
	picture("elsewhere/outside.png", "-size 360x180 xc:white");
	library("Custom Scenery/P/",
		"REGION_DEFINE r\nREGION_RECT 0 0 0 0\nREGION_BITMAP ../../elsewhere/outside.png\nREGION r\nEXPORT lib/x.obj x.obj\n");
	DSF_ScanSceneryFolder();
	EXPECT_EQ(reports(), (std::vector<std::string>{
		"Library error: the file ../../elsewhere/outside.png on line 6 lies outside the scenery package.  Ignoring." }));
	const lib_region* r = region_of("lib/x.obj");
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(cells_set(r), 1);
}

// Each file ends exactly at a page boundary without a final line end, so a
// scanner that read past the mapping would fault.
TEST_F(SceneryFolder, FileWithoutFinalLineEndIsNotReadPastItsEnd)
{
	// Each row ends the file in the middle of a command or just after a keyword. An export that
	// has its virtual path is kept with an empty file name; one cut before that gives no entry.
	struct end_case {
		const char* last;
		std::vector<std::string> entries;
	} cases[] = {
		{ "EXPORT lib/x.obj last one.obj", { "last one.obj|02000001|0" } },
		{ "EXPORT lib/x.obj", { "|02000001|0" } },
		{ "EXPORT_RATIO 12", {} },
		{ "EXPORT_RATIO 7 lib/x.obj", { "|02000007|0" } },
		{ "EXPORT ", {} },
		{ "EXPORT", {} },
		{ "REGION_DEFINE r", {} },
		{ "REGION_DEFINE r\nREGION_RECT 1 2", {} },
		{ "REGION_BITMAP", {} },
		{ "REGION", {} },
		{ "# a comment", {} },
		{ "   ", {} },
	};
	const long page = sysconf(_SC_PAGESIZE);
	for (const end_case& c : cases) {
		SCOPED_TRACE(c.last);
		std::string text = std::string(k_header) + "#";
		text += std::string(page - text.size() - strlen(c.last) - 1, '-') + "\n" + c.last;
		ASSERT_EQ((long)text.size(), page);
		scan_one(text);
		EXPECT_EQ(entries("lib/x.obj"), c.entries);
	}
}

// Fails when a scan leaves the entries or regions of the one before it allocated. The measure is
// the allocator's count of bytes in use, so it covers whatever else the program holds as well.
TEST_F(SceneryFolder, RescanFreesThePreviousLibrary)
{
	// Forty regions (about 2.6 MB) and two thousand exports per scan: kept
	// across scans they would pile up far beyond what the allocator holds back.
	std::string body;
	for (int i = 0; i < 40; ++i) body += "REGION_DEFINE r" + std::to_string(i) + "\nREGION r" + std::to_string(i) + "\n";
	for (int i = 0; i < 2000; ++i) body += "EXPORT lib/" + std::to_string(i) + ".obj some/file/name.obj\n";
	library("Custom Scenery/P/", body);
	DSF_ScanSceneryFolder();
	// The second scan is the first to replace a full library. Measuring after it leaves one-time
	// allocations out of the comparison.
	DSF_ScanSceneryFolder();
	const size_t before = nedmallinfo().uordblks;
	// Regions kept by forty more scans would add about 40 * 2.6 = 104 MB, far above the 20 MB
	// allowed below, while ordinary variation stays under it.
	for (int i = 0; i < 40; ++i) DSF_ScanSceneryFolder();
	const size_t after = nedmallinfo().uordblks;
	EXPECT_LT(after, before + 20u * 1024 * 1024) << "held " << before << " then " << after;
	EXPECT_EQ(dsf_library.size(), 2000u);
	EXPECT_EQ(dsf_regions.size(), 40u);

	// An empty file fails the header check and adds nothing, so whatever is still in the maps
	// would be left from the scan before.
	sim.write("Custom Scenery/P/library.txt", "");
	DSF_ScanSceneryFolder();
	EXPECT_TRUE(dsf_library.empty());
	EXPECT_TRUE(dsf_regions.empty());
}

// ---- entry lists -----------------------------------------------------------------------

static lib_entry* make_entry(const char* path, unsigned int flags, int package = 0)
{
	// The values are given by position and so depend on the order of lib_entry's fields. Both
	// pointers start as null, which also means that the entry has no region and holds everywhere.
	return new lib_entry{ nullptr, nullptr, package, flags, path };
}

TEST_F(SceneryFolder, BackupEntriesStayBehindTheOthersNewestFirst)
{
	// The empty scan clears the global library, so the lists of v and w start from nothing.
	DSF_ScanSceneryFolder();
	DSF_RegisterEntry("v", make_entry("A", 1));
	DSF_RegisterEntry("v", make_entry("B1", 1 | lib_flag_backup));
	DSF_RegisterEntry("v", make_entry("C", 1));
	DSF_RegisterEntry("v", make_entry("B2", 1 | lib_flag_backup));
	// An ordinary entry goes behind the other ordinary ones but before the backups: C is
	// registered after B1 and still precedes it. A backup goes to the front of the backups, so B2
	// stands before B1.
	EXPECT_EQ(entries("v"), (std::vector<std::string>{ "A|00000001|0", "C|00000001|0", "B2|04000001|0", "B1|04000001|0" }));

	// Here the backup comes first and already heads the list; the ordinary entry must still be put
	// before it.
	DSF_RegisterEntry("w", make_entry("B", 1 | lib_flag_backup));
	DSF_RegisterEntry("w", make_entry("E", 1));
	EXPECT_EQ(entries("w"), (std::vector<std::string>{ "E|00000001|0", "B|04000001|0" }));
}

// ---- look-ups --------------------------------------------------------------------------

// Package A: a weight-3 and a weight-1 export; package B one export of the same path.
class LibraryLookups : public SceneryFolder {
protected:
	// A is package 0 and is walked first. The default library of B gives every test a plain export
	// to fall through to, so its showing up or not tells whether the walk went past A.
	void scan(const std::string& a, const std::string& b = "EXPORT lib/x.obj b.obj\n")
	{
		library("Custom Scenery/A/", a);
		library("Custom Scenery/B/", b);
		DSF_ScanSceneryFolder();
	}
	std::string pick(int seed, float r, int lon = 0, int lat = 0)
	{
		// Finds the slot of the random table that the look-up will use for this seed, and plants
		// the draw there. The remainder of a negative number is negative in C++, so 10000 is added
		// and the remainder taken again: -5 gives 9995, and INT_MIN gives -3648 and then 6352.
		// Adding after the first remainder keeps the sum from overflowing.
		int idx = ((seed % 10000) + 10000) % 10000;
		randrat[idx] = r;
		std::string p = "lib/x.obj";
		if (!DSF_LookupLibraryResource(lon, lat, p, seed)) return "(none)";
		return p;
	}
	std::string anywhere(int seed, float r)
	{
		// Uses the same slot as pick(), but takes no position, since this look-up leaves regions
		// out of account.
		randrat[((seed % 10000) + 10000) % 10000] = r;
		std::string p = "lib/x.obj";
		if (!DSF_LookupLibraryResourceAnywhere(p, seed)) return "(none)";
		return p;
	}
	static std::vector<std::string> list(int lon = 0, int lat = 0)
	{
		// The list starts with a leftover so that a look-up that appends without clearing first is
		// caught.
		std::vector<std::string> out = { "stale" };
		DSF_LookupLibraryResourceMultiple(lon, lat, "lib/x.obj", out);
		return out;
	}
};

// Look-ups give paths with the package folder in front, while entries() shows them as the library
// file wrote them.
const std::string A = "Custom Scenery/A/";
const std::string B = "Custom Scenery/B/";

TEST_F(LibraryLookups, PickFollowsTheWeights)
{
	// The weights span 0 to 3 for three.obj and 3 to 4 for one.obj. A draw of 0.5 gives 2 and
	// falls in the first span; 0.75 gives 3, exactly the start of the second. Seed 10005 shares
	// slot 5 with seed 5. Draws outside 0 to 1 are held to the ends: 1.5 would give 6 and takes
	// the last entry, -1 takes the first.
	scan("EXPORT_RATIO 3 lib/x.obj three.obj\nEXPORT_RATIO 1 lib/x.obj one.obj\n");
	const struct {
		int seed;
		float r; // total 4: pick = 4 r
		std::string chosen;
	} cases[] = {
		{ 5, 0.0f, A + "three.obj" },  { 5, 0.25f, A + "three.obj" }, { 5, 0.5f, A + "three.obj" },
		{ 5, 0.75f, A + "one.obj" },   { 10005, 0.75f, A + "one.obj" }, { -5, 0.75f, A + "one.obj" },
		{ -5, 0.0f, A + "three.obj" }, { INT_MIN, 0.75f, A + "one.obj" }, { INT_MAX, 0.0f, A + "three.obj" },
		{ 7, 1.5f, A + "one.obj" },    { 7, -1.0f, A + "three.obj" },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(::testing::Message() << "seed " << c.seed << " r " << c.r);
		EXPECT_EQ(pick(c.seed, c.r), c.chosen);
	}
}

TEST_F(LibraryLookups, ThePackageThatExportsFirstWinsUnlessItExtends)
{
	// A plain EXPORT lets the rest of its own package through but stops the walk before B.
	// EXPORT_EXTEND goes on into B. EXPORT_EXCLUDE stops at once, so even A's own second line is
	// left out. An entry is listed as often as its weight says, three times or not at all here. A
	// backup is passed over as long as another package has an ordinary export.
	const struct {
		const char* a;
		std::vector<std::string> listed;
	} cases[] = {
		{ "EXPORT lib/x.obj 1.obj\nEXPORT lib/x.obj 2.obj\n", { A + "1.obj", A + "2.obj" } },
		{ "EXPORT_EXTEND lib/x.obj 1.obj\nEXPORT_EXTEND lib/x.obj 2.obj\n", { A + "1.obj", A + "2.obj", B + "b.obj" } },
		{ "EXPORT_EXCLUDE lib/x.obj 1.obj\nEXPORT_EXTEND lib/x.obj 2.obj\n", { A + "1.obj" } },
		{ "EXPORT_RATIO 3 lib/x.obj 3.obj\nEXPORT_RATIO 0 lib/x.obj 0.obj\n", { A + "3.obj", A + "3.obj", A + "3.obj" } },
		{ "EXPORT_BACKUP lib/x.obj backup.obj\n", { B + "b.obj" } },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.a);
		scan(c.a);
		EXPECT_EQ(list(), c.listed);
		// No entry has a region here, so the list without a position must equal the one for 0,0.
		// It keeps to the same stopping rules.
		std::vector<std::string> any;
		EXPECT_TRUE(DSF_LookupLibraryResourceAnywhereMultiple("lib/x.obj", any));
		EXPECT_EQ(any, c.listed);
		// The last listed entry is the pick with the top draw.
		EXPECT_EQ(pick(3, 0.9998f), c.listed.back());
	}
}

// The single pick without a position heeds neither regions nor EXPORT_EXCLUDE, unlike the list
// form tested above. Both entries weigh 1, so the total is 2 and a draw of 0.9 gives 1.8, the
// second entry. The ordinary pick at 0,0 stops at A although B's region covers that cell.
TEST_F(LibraryLookups, AnywhereCountsEveryEntry)
{
	scan("EXPORT_EXCLUDE lib/x.obj 1.obj\n", "REGION_DEFINE r\nREGION_RECT 0 0 0 0\nREGION r\nEXPORT lib/x.obj b.obj\n");
	EXPECT_EQ(pick(1, 0.9f), A + "1.obj");
	EXPECT_EQ(anywhere(1, 0.0f), A + "1.obj");
	EXPECT_EQ(anywhere(1, 0.9f), B + "b.obj");
}

TEST_F(LibraryLookups, EntriesOutsideTheirRegionArePassedOver)
{
	// A's regional EXPORT does not end the walk where it does not apply.
	scan("REGION_DEFINE r\nREGION_RECT 10 20 10 20\nREGION r\nEXPORT lib/x.obj regional.obj\n");
	// The region is the single cell at 10,20, and the neighbours one step east and north already
	// fall outside it. For positions off the map the range has to be checked before the map is
	// indexed, and the extreme values must not overflow when they are shifted.
	const struct {
		int lon, lat;
		std::vector<std::string> listed;
	} cases[] = {
		{ 10, 20, { A + "regional.obj" } },
		{ 11, 20, { B + "b.obj" } },
		{ 10, 21, { B + "b.obj" } },
		// Cells off the map are in no region.
		{ 180, 0, { B + "b.obj" } },
		{ 0, 90, { B + "b.obj" } },
		{ -181, 20, { B + "b.obj" } },
		{ 10, -91, { B + "b.obj" } },
		{ INT_MIN, INT_MAX, { B + "b.obj" } },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(::testing::Message() << c.lon << "," << c.lat);
		EXPECT_EQ(list(c.lon, c.lat), c.listed);
		EXPECT_EQ(pick(2, 0.0f, c.lon, c.lat), c.listed.front());
	}
}

// Both entries exist but weigh 0, so the total is 0 and there is nothing to draw from. That must
// count as not found, with the caller's path left as it was.
TEST_F(LibraryLookups, NothingToPickLeavesThePathAlone)
{
	scan("EXPORT_RATIO 0 lib/x.obj zero.obj\n", "EXPORT_RATIO 0 lib/x.obj zero.obj\n");
	std::string p = "lib/x.obj";
	EXPECT_FALSE(DSF_LookupLibraryResource(0, 0, p, 0));
	EXPECT_FALSE(DSF_LookupLibraryResourceAnywhere(p, 0));
	EXPECT_EQ(p, "lib/x.obj");
	EXPECT_EQ(list(), std::vector<std::string>{});

	p = "lib/unknown.obj";
	EXPECT_FALSE(DSF_LookupLibraryResource(0, 0, p, 0));
	EXPECT_EQ(p, "lib/unknown.obj");
	// An unknown path must clear the output as well, so that a caller that ignores the result does
	// not use an old list.
	std::vector<std::string> out = { "stale" };
	EXPECT_FALSE(DSF_LookupLibraryResourceAnywhereMultiple("lib/unknown.obj", out));
	EXPECT_TRUE(out.empty());
}

TEST_F(LibraryLookups, HeavyWeightsDoNotOverflowTheTotal)
{
	// 256 entries of the largest weight and one of 256 weigh 2^32 together.
	std::string a;
	// EXPORT_EXTEND keeps the walk going past all of A's entries, so that B's weight joins the
	// total.
	for (int i = 0; i < 256; ++i) a += "EXPORT_EXTEND lib/x.obj x.obj\n";
	scan(a, "EXPORT_RATIO 256 lib/x.obj b.obj\n");
	// Setting every bit of the mask gives each of A's entries 16777215. 256 of them make
	// 4294967040, and B's 256 brings the total to exactly 2^32, which a 32-bit sum would hold as
	// 0.
	for (lib_entry* e = dsf_library["lib/x.obj"]; e; e = e->next_entry)
		if (e->package == 0) e->flags |= lib_ratio_mask;
	EXPECT_EQ(pick(4, 0.0f), A + "x.obj");
	// The draw is the largest float below 1, that is 1 - 2^-24. Times 2^32 it gives 2^32 - 256,
	// the very first value of B's share.
	EXPECT_EQ(pick(4, 0.99999994f), B + "b.obj"); // the last 256 of 2^32
	std::string p = "lib/x.obj";
	EXPECT_TRUE(DSF_LookupLibraryResourceAnywhere(p, 4));
}

// However heavy the weights, one list look-up makes a bounded list in the weights' proportions.
TEST_F(LibraryLookups, HeavyWeightsListABoundedNumberOfPaths)
{
	// A total above 10000 is scaled down to it, each share rounded up. 300000 and 100000 are
	// divided by 40 and give 7500 and 2500. 999999 and 1 are divided by 100: 9999.99 becomes 10000
	// and 0.01 becomes 1, so the list can pass 10000 by the rounding, here to 10001.
	const struct {
		int a, b;                 // the weights of a.obj and b.obj
		size_t listed_a, listed_b;
	} cases[] = {
		{ 3, 1, 3, 1 },
		{ 6000, 4000, 6000, 4000 },          // at the bound: as they are
		{ 300000, 100000, 7500, 2500 },      // scaled down together
		{ 500000, 500000, 5000, 5000 },
		{ 999999, 1, 10000, 1 },             // rounded up: a light entry stays listed
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(::testing::Message() << c.a << ":" << c.b);
		scan("EXPORT_RATIO " + std::to_string(c.a) + " lib/x.obj a.obj\nEXPORT_RATIO " + std::to_string(c.b) +
			" lib/x.obj b.obj\n");
		// The bound has to hold for both list look-ups, with and without a position.
		for (bool anywhere : { false, true }) {
			std::vector<std::string> out;
			if (anywhere)
				DSF_LookupLibraryResourceAnywhereMultiple("lib/x.obj", out);
			else
				out = list();
			EXPECT_EQ((size_t)std::count(out.begin(), out.end(), A + "a.obj"), c.listed_a);
			EXPECT_EQ((size_t)std::count(out.begin(), out.end(), A + "b.obj"), c.listed_b);
			EXPECT_EQ(out.size(), c.listed_a + c.listed_b);
		}
	}
}

// ---- folder searches -------------------------------------------------------------------

// The candidates a search tried, from its log lines.
static std::vector<std::string> tried(const std::string& log, const std::string& name)
{
	std::vector<std::string> out;
	std::istringstream in(log);
	std::string line;
	while (std::getline(in, line)) {
		if (line.compare(0, 25, "Failed to find resource '") != 0) continue;
		// The candidate is the last quoted part of the line. The search runs from the end because
		// a name or a parent folder earlier in the line could contain the same text. Five
		// characters are skipped before the path and the closing quote is dropped, which makes the
		// 6 in the length.
		size_t at = line.rfind(" at '");
		out.push_back(line.substr(at + 5, line.size() - at - 6));
		EXPECT_EQ(line.substr(25, name.size() + 1), name + "'");
	}
	return out;
}

static std::vector<std::string> images(const std::string& folder, const std::string& stem)
{
	// The order matters: it is the order in which a texture search tries the extensions.
	return { folder + stem + ".dds", folder + stem + ".png", folder + stem + ".bmp" };
}

static std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts)
{
	std::vector<std::string> out;
	for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
	return out;
}

TEST_F(SceneryFolder, SearchWithoutTheLibraryTriesTheseFoldersInOrder)
{
	const std::string b = "Custom Scenery/A/";
	// Kind 1 tries every folder with three image names.
	auto textures = [&b](std::vector<std::string> (*names)(const std::string&)) {
		// names builds the file names for one folder, so the same five folders serve both texture
		// cases. It is a plain function pointer, so the lambdas handed in must not capture
		// anything.
		return joined({ names(b), names(b + "custom terrain textures/"), names(b + "custom object textures/"),
		                names("Resources/bitmaps/terrain/"), names("Resources/") });
	};
	// For textures the extension is replaced: road.ter is looked for as road.dds, road.png and
	// road.bmp. A name without one is left as it is and therefore tried three times. Kind 7
	// searches like kind 3, while the kinds outside the known range, 8 and -1, look in the base
	// folder and nowhere else.
	const struct {
		int kind;
		const char* name;
		std::vector<std::string> candidates;
	} cases[] = {
		{ 1, "road.ter", textures([](const std::string& f) { return images(f, "road"); }) },
		{ 1, "abc", textures([](const std::string& f) { return std::vector<std::string>(3, f + "abc"); }) },
		{ 0, "x.obj", { b + "x.obj", "Resources/x.obj" } },
		{ 2, "t.ter", { b + "t.ter", b + "custom terrain textures/t.ter", "Resources/bitmaps/terrain/t.ter", "Resources/t.ter" } },
		{ 3, "o.obj", { b + "o.obj", b + "custom objects/o.obj", "Resources/objects/o.obj", "Resources/o.obj" } },
		{ 7, "o.obj", { b + "o.obj", b + "custom objects/o.obj", "Resources/objects/o.obj", "Resources/o.obj" } },
		{ 8, "o.obj", { b + "o.obj" } },
		{ -1, "o.obj", { b + "o.obj" } },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(::testing::Message() << c.kind << " " << c.name);
		xer.close();
		xer.open(logs.path() + "Log.txt");
		// No candidate exists, so the search must empty this string and not leave the caller an
		// old path.
		std::string out = "stale";
		DSF_LocateResourceNoLib(c.kind, c.name, b, true, out);
		EXPECT_EQ(out, "");
		EXPECT_EQ(tried(log(), c.name), c.candidates);
	}
}

TEST_F(SceneryFolder, SearchTakesTheFirstCandidateThatExistsAndLogsNothing)
{
	// The folder counts before the extension: the .png in the terrain folder is found although a
	// .dds, which is tried earlier within a folder, lies in Resources/.
	sim.write("Resources/bitmaps/terrain/road.png", "x");
	sim.write("Resources/road.dds", "x");
	std::string out;
	DSF_LocateResourceNoLib(1, "road.ter", "Custom Scenery/A/", true, out);
	EXPECT_EQ(out, "Resources/bitmaps/terrain/road.png");

	sim.write("road.ter", "x");
	DSF_LocateResourceNoLib(0, "road.ter", "", true, out); // an empty base is the folder itself
	EXPECT_EQ(out, "road.ter");

	// The flag before the output string decides whether misses are logged. It is off here, and the
	// searches above did find a file, so the log must hold no failure at all.
	DSF_LocateResourceNoLib(0, "none.obj", "", false, out);
	EXPECT_EQ(out, "");
	EXPECT_EQ(log().find("Failed"), std::string::npos);
}

TEST_F(SceneryFolder, SecondarySearchStartsBesideTheReferringFile)
{
	const std::string parent = "Custom Scenery/Alps/Earth nav data/", pkg = "Custom Scenery/Alps/";
	// The package folder is worked out from parent, which may lie deeper inside it. Where parent
	// belongs to no package, as with "Elsewhere/", the package's own folders are left out; an
	// empty parent also drops the folder beside the file. Of the texture searches, sub 2 looks
	// among the terrain textures and sub 0 among the object textures. Kind 9 with an empty parent
	// has nowhere to look.
	const struct {
		int kind, sub;
		std::string parent;
		std::vector<std::string> candidates;
	} cases[] = {
		{ 1, 2, parent, joined({ images(parent, "t"), images(pkg + "custom terrain textures/", "t"),
		                         images("Resources/bitmaps/terrain/", "t"), images("Resources/", "t") }) },
		{ 1, 0, parent, joined({ images(parent, "t"), images(pkg + "custom object textures/", "t"),
		                         images("Resources/bitmaps/terrain/", "t"), images("Resources/", "t") }) },
		{ 1, 0, "", joined({ images("Resources/bitmaps/terrain/", "t"), images("Resources/", "t") }) },
		{ 0, 0, parent, { parent + "t.xyz", "Resources/t.xyz" } },
		{ 2, 0, parent, { parent + "t.xyz", pkg + "custom terrain textures/t.xyz", "Resources/bitmaps/terrain/t.xyz", "Resources/t.xyz" } },
		{ 5, 0, parent, { parent + "t.xyz", pkg + "custom objects/t.xyz", "Resources/objects/t.xyz", "Resources/t.xyz" } },
		{ 5, 0, "Elsewhere/", { "Elsewhere/t.xyz", "Resources/objects/t.xyz", "Resources/t.xyz" } },
		{ 9, 0, parent, { parent + "t.xyz" } },
		{ 9, 0, "", {} },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(::testing::Message() << c.kind << " " << c.sub << " '" << c.parent << "'");
		xer.close();
		xer.open(logs.path() + "Log.txt");
		std::string out = "stale";
		DSF_LocateResourceSecondary(c.kind, c.sub, c.parent, "t.xyz", true, out);
		EXPECT_EQ(out, "");
		EXPECT_EQ(tried(log(), "t.xyz"), c.candidates);
		if (!c.candidates.empty()) {
			// This search also names the parent in its log line, unlike the one without the
			// library.
			EXPECT_NE(log().find("Failed to find resource 't.xyz' (parent = '" + c.parent + "' at '" + c.candidates[0] + "'\n"),
			          std::string::npos);
		}
	}
	// The file lies in the package's folder and not beside the referring file, so finding it shows
	// that the package was derived from parent.
	sim.write(pkg + "custom objects/t.xyz", "x");
	std::string out;
	DSF_LocateResourceSecondary(5, 0, parent, "t.xyz", false, out);
	EXPECT_EQ(out, pkg + "custom objects/t.xyz");
}

// The package is the part up to and including the separator after its name, and that separator is
// kept as written, be it a slash, a backslash or a colon. Without one the name may be cut short,
// so the result is empty. The leading folder has to match in case as well.
TEST(ExtractPackage, PackageFolderOfAPath)
{
	const struct {
		const char* path;
		const char* package;
	} cases[] = {
		{ "Custom Scenery/Alps/Earth nav data/+40+010.dsf", "Custom Scenery/Alps/" },
		{ "Custom Scenery/Alps", "" },
		{ "Custom Scenery/Alps\\objects\\a.obj", "Custom Scenery/Alps\\" },
		{ "Custom Scenery/Alps:x", "Custom Scenery/Alps:" },
		{ "Resources/default scenery/World/a.dsf", "Resources/default scenery/World/" },
		{ "Resources/other/x", "" },
		{ "custom scenery/Alps/x", "" },
		{ "", "" },
	};
	for (const auto& c : cases) EXPECT_EQ(extract_package(c.path), c.package) << c.path;
}

TEST_F(LibraryLookups, CombinedSearchesTryTheLibraryFirst)
{
	scan("EXPORT_RATIO 2 lib/x.obj lib.obj\n");
	sim.write("Resources/lib/x.obj", "x");

	std::string out = "stale";
	// The library's answer is taken without a look at the disk: lib.obj is never written here. The
	// real file under Resources/ is not used, because the library comes first.
	DSF_LocateResourcePrimary(0, 0, 0, "lib/x.obj", "", true, out, 1);
	EXPECT_EQ(out, A + "lib.obj");
	DSF_LocateResourcePrimary(0, 0, 0, "lib/y.obj", "", false, out, 1);
	EXPECT_EQ(out, "");

	// The folder search runs in every case and adds what it finds.
	std::vector<std::string> many;
	// Weight 2 lists lib.obj twice, and the folder search then adds its own find behind them. The
	// next call is given the filled list and must still return three paths, so it clears the list
	// first.
	DSF_LocateResourcePrimaryMultiple(0, 0, 0, "lib/x.obj", "", true, many);
	EXPECT_EQ(many, (std::vector<std::string>{ A + "lib.obj", A + "lib.obj", "Resources/lib/x.obj" }));
	DSF_LocateResourceSecondaryMultipleWithLibrary(0, 0, 0, 0, "", "lib/x.obj", true, many);
	EXPECT_EQ(many, (std::vector<std::string>{ A + "lib.obj", A + "lib.obj", "Resources/lib/x.obj" }));
	EXPECT_EQ(log().find("Failed"), std::string::npos);

	// Its misses are logged only when the library gave nothing either.
	DSF_LocateResourcePrimaryMultiple(0, 0, 3, "lib/z.obj", "", true, many);
	EXPECT_TRUE(many.empty());
	// Kind 3 tries four places with an empty base: the simulator folder, custom objects,
	// Resources/objects/ and Resources/. The secondary search below has neither parent nor
	// package, which leaves the two Resources folders and so two lines.
	EXPECT_EQ(count_in(log(), "Failed to find resource 'lib/z.obj' at"), 4);
	DSF_LocateResourceSecondaryMultipleWithLibrary(0, 0, 3, 0, "", "lib/z.obj", true, many);
	EXPECT_EQ(count_in(log(), "Failed to find resource 'lib/z.obj' (parent"), 2);
	sim.write("Resources/lib/z.obj", "x");
	DSF_LocateResourceSecondaryMultipleWithLibrary(0, 0, 3, 0, "", "lib/z.obj", true, many);
	EXPECT_EQ(many, std::vector<std::string>{ "Resources/lib/z.obj" });
}

// ---- error reports -----------------------------------------------------------------------

TEST_F(SceneryFolder, NonFatalReportsAlertOncePerPackageAndLogEveryTime)
{
	sim.mkdirs("Custom Scenery/A/");
	sim.mkdirs("Resources/default scenery/D/");
	DSF_ScanSceneryFolder();
	__DSF_NonFatalError("here", 12, "Custom Scenery/A/Earth/x.dsf", "first %s %d", "one", 1);
	__DSF_NonFatalError("here", 13, "Custom Scenery/A/library.txt", "second");
	EXPECT_NE(log().find("***Error with scenery file \"Custom Scenery/A/Earth/x.dsf\" (here: 12.)\n  first one 1\n"),
	          std::string::npos);
	EXPECT_EQ(reports(), (std::vector<std::string>{ "first one 1", "second" }));
	ASSERT_EQ(alerts.alerts.size(), 1u);
	expect_alert(alerts.alerts[0], {"Error loading the scenery package:", "Custom Scenery/A/",
	                                "The scenery may not look correct.",
	                                "Please see the log.txt file for detailed error information.", t_alert, "here", 12});
	EXPECT_EQ(package_problems, (std::vector<int>{ 1, 0 }));

	// A file of no package alerts every time; a cut-short or empty name is no package's.
	for (const char* f : { "Elsewhere/x.dsf", "Custom Scenery/A", "" })
		for (int i = 0; i < 2; ++i) __DSF_NonFatalError("here", 20, f, "third");
	ASSERT_EQ(alerts.alerts.size(), 7u);
	EXPECT_EQ(alerts.alerts[1].s2, "Elsewhere/x.dsf");
	EXPECT_EQ(alerts.alerts[3].s2, "Custom Scenery/A");
	EXPECT_EQ(alerts.alerts[6].s2, "");
	// Reports that fit no package must leave the flags of the scanned ones alone.
	EXPECT_EQ(package_problems, (std::vector<int>{ 1, 0 }));

	// A new scan shows the package's trouble again.
	DSF_ScanSceneryFolder();
	__DSF_NonFatalError("here", 30, "Custom Scenery/A/x", "again");
	EXPECT_EQ(alerts.alerts.size(), 8u);
}

TEST_F(SceneryFolder, LongReportIsCut)
{
	// The message is cut to 4095 characters, as many as a buffer of 4096 bytes holds beside its
	// terminator. The file name belongs to no package, so no scan is needed first.
	__DSF_NonFatalError("here", 1, "f", "%s", std::string(5000, 'x').c_str());
	ASSERT_EQ(reports().size(), 1u);
	EXPECT_EQ(reports()[0], std::string(4095, 'x'));
}

TEST_F(SceneryFolder, FatalReportsAlwaysEndTheProgram)
{
	sim.mkdirs("Custom Scenery/A/");
	sim.mkdirs("Resources/default scenery/D/");
	DSF_ScanSceneryFolder();
	// The first case stands twice on purpose: the package is already marked after the first
	// report, yet a fatal one must alert again. The advice in s3 depends on whether the file lies
	// in a custom package, in a default one or in none.
	const struct {
		const char* file;
		const char* s2;
		const char* s3;
	} cases[] = {
		{ "Custom Scenery/A/x.dsf", "Custom Scenery/A/",
		  "Zenthra cannot run with this package installed - you may need to remove the custom  scenery package." },
		{ "Custom Scenery/A/x.dsf", "Custom Scenery/A/",
		  "Zenthra cannot run with this package installed - you may need to remove the custom  scenery package." },
		{ "Resources/default scenery/D/x.dsf", "Resources/default scenery/D/",
		  "Zenthra cannot run with this package installed - You may need to reinstall Zenthra." },
		{ "Other/x.dsf", "Other/x.dsf", "Zenthra cannot run with this corrupt file." },
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.file);
		alerts.alerts.clear();
		// The call comes back here because the alert is recorded instead of shown; the type t_exit
		// is what stands for the end of the program.
		__DSF_FatalError("there", 7, c.file, "broken %d", 7);
		ASSERT_EQ(alerts.alerts.size(), 1u);
		expect_alert(alerts.alerts[0], {"Error loading the scenery package:", c.s2, c.s3,
		                                "Please see the log.txt file for detailed error information.", t_exit});
	}
	// Fatal reports mark their package as well; the file outside any package adds no mark. The log
	// gets all four messages, the repeated one included.
	EXPECT_EQ(package_problems, (std::vector<int>{ 1, 1 }));
	EXPECT_EQ(count_in(log(), "  broken 7\n"), 4);
}
