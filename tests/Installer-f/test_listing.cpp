// The release listing: header, DIR and FILE lines, histories, dropped names,
// and the paths it refuses.
#include "engine_fixture.h"
#include "Installer-f/ins_screen.h"
#include "support/file_text.h"
#include "support/scoped_env.h"
#include "support/wait.h"

#include <cstdlib>

namespace {

using ListingTest = EngineTest;

const file_version_struct& version(size_t file, size_t v)
{
	return sim_info.at(file).versions.at(v);
}

} // namespace

// Versions 900 and 840 are read alike, with lines ended by LF, CR LF, CR
// alone or NUL, with a UTF-8 byte order mark first (as Windows editors save
// text) or without.
TEST_F(ListingTest, AcceptsBothVersionsAndLineEnds)
{
	const std::string nul(1, '\0');
	const std::string bom = "\xEF\xBB\xBF";
	struct {
		std::string header;
		std::string eol;
	} cases[] = {{"I\n900 version\nINSTALLER\n\n", "\n"},
	             {"I\n840 version\nINSTALLER\n", "\n"},
	             {"I\r\n900 version\r\nINSTALLER\r\n\r\n", "\r\n"},
	             {"I\r900 version\rINSTALLER\r\r", "\r"},
	             {"I" + nul + "900 version" + nul + "INSTALLER" + nul, nul},
	             {"A\r900 version\nINSTALLER" + nul + "\r\n", "\n\r"},
	             {"A\n\n 900 version, any notice\n\nINSTALLER\n", "\n"},
	             {bom + "I\n900 version\nINSTALLER\n", "\n"},
	             {bom + "A\r\n840 version\r\nINSTALLER\r\n", "\r\n"}};
	for (const auto& c : cases) {
		const std::string& eol = c.eol;
		ASSERT_EQ(read_listing("DIR All/Resources/" + eol + "FILE 0 0 90017 12 40 " + k_sig +
		                           " default.txt" + eol,
		                       c.header),
		          3)
		    << c.header;
		ASSERT_EQ(sim_info.size(), 1u);
		const file_version_struct& v = version(0, 0);
		EXPECT_EQ(v.rel_path, "All/Resources/default.txt");
		EXPECT_EQ(v.version_number, 90017);
		EXPECT_EQ(v.zip_size, 12.0f);
		EXPECT_EQ(v.ext_size, 40.0f);
		EXPECT_EQ(v.sig_want, k_sig);
		EXPECT_EQ(v.sig_have, "NONE"); // the scan ran: no copy installed
		EXPECT_EQ(v.have_it + v.do_install + v.do_delete, 0);
	}
}

// Fields are clamped and read the way the maker's tools write them.
TEST_F(ListingTest, ReadsFieldsAsWritten)
{
	ASSERT_EQ(read_listing("DIR\tAll/Resources/\n"
	                       "FILE 9 -2 90017 5 7 " + k_sig + " a name with space \n"
	                       "  FILE\t\t0  7 -+5 +5 1a GONE  x\n"),
	          3);
	ASSERT_EQ(sim_info.size(), 2u);
	EXPECT_EQ(version(0, 0).file_install_type, 4);
	EXPECT_EQ(version(0, 0).platform, 0);
	EXPECT_EQ(version(0, 0).rel_path, "All/Resources/a name with space ");
	EXPECT_EQ(version(1, 0).platform, 6);
	EXPECT_EQ(version(1, 0).version_number, 5);
	EXPECT_EQ(version(1, 0).zip_size, 5.0f);
	EXPECT_EQ(version(1, 0).ext_size, 59.0f); // '1' then 'a' - '0' = 49
	EXPECT_EQ(version(1, 0).sig_want, "GONE");
	EXPECT_EQ(version(1, 0).rel_path, "All/Resources/x");
}

// Lines of other kinds, and keywords without a blank after them, are skipped.
TEST_F(ListingTest, IgnoresOtherLines)
{
	ASSERT_EQ(read_listing("DIRECTORY Windows/\n"
	                       "dir Linux/\n"
	                       "FILEX 0 0 1 1 1 " + k_sig + " no\n"
	                       "# DIR Macintosh/\n"
	                       "DIR All/\n"
	                       "\n\n   \t\n"
	                       "FILE 0 0 1 1 1 " + k_sig + " yes\n"
	                       "DIR"),
	          3);
	ASSERT_EQ(sim_info.size(), 1u);
	EXPECT_EQ(version(0, 0).rel_path, "All/yes");
}

// A LINK line marks the FILE line just before it as a link when both name
// one entry; anywhere else it marks nothing.
TEST_F(ListingTest, ALinkLineMarksTheFileLineBeforeItOfItsName)
{
	ASSERT_EQ(read_listing("DIR All/\n"
	                       "FILE 0 0 1 1 1 " + k_sig + " a\n"
	                       "LINK a\n"
	                       "FILE 0 0 2 1 1 " + k_sig + " a\n"
	                       "FILE 0 0 1 1 1 " + k_sig + " ab\n"
	                       "LINK b\n"
	                       "FILE 0 0 1 1 1 " + k_sig + " c d \r\n"
	                       "\tLINK\tc d \r\n"
	                       "FILE 0 0 1 1 1 " + k_sig + " e\n"
	                       "DIR All/\n"
	                       "LINK e\n"
	                       "LINK All/a\n"),
	          3);
	ASSERT_EQ(sim_info.size(), 4u);
	EXPECT_EQ(version(0, 0).is_link, 1) << "marked";
	EXPECT_EQ(version(0, 1).is_link, 0) << "the next version of the same file";
	EXPECT_EQ(version(1, 0).is_link, 0) << "another name";
	EXPECT_EQ(version(2, 0).is_link, 1) << "blanks and line ends as for FILE lines";
	EXPECT_EQ(version(3, 0).is_link, 0) << "another line between them";
}

// Consecutive lines of one path form its history; the same path later is a
// new history.
TEST_F(ListingTest, GroupsConsecutiveLinesIntoHistories)
{
	ASSERT_EQ(read_listing("DIR All/\n"
	                       "FILE 0 0 90015 1 1 " + k_sig + " a.txt\n"
	                       "FILE 0 0 90016 1 1 GONE a.txt\n"
	                       "FILE 0 0 90016 1 1 " + k_sig + " b.txt\n"
	                       "FILE 0 0 90017 1 1 " + k_sig + " a.txt\n"),
	          3);
	ASSERT_EQ(sim_info.size(), 3u);
	EXPECT_EQ(sim_info[0].versions.size(), 2u);
	EXPECT_EQ(sim_info[0].versions.back().version_number, 90016);
	EXPECT_EQ(sim_info[1].versions.size(), 1u);
	EXPECT_EQ(sim_info[2].versions.size(), 1u);
	EXPECT_EQ(sim_info[2].versions[0].rel_path, "All/a.txt");
}

// The net edition drops two kinds of names; they still count for the panels.
TEST_F(ListingTest, DropsNamesTheNetEditionNeverInstalls)
{
	std::string body = "DIR All/Resources/\n";
	for (int i = 0; i < 500; ++i)
		body += "FILE 0 0 1 1 1 " + k_sig + " Earth Orbit Textures " + std::to_string(i) + ".png\n";
	for (int i = 0; i < 499; ++i)
		body += "FILE 0 0 1 1 1 " + k_sig + " 900 red terrain " + std::to_string(i) + "\n";
	body += "FILE 0 0 1 1 1 " + k_sig + " kept.txt\n";
	ASSERT_EQ(read_listing(body), 3);
	ASSERT_EQ(sim_info.size(), 1u);
	EXPECT_EQ(version(0, 0).rel_path, "All/Resources/kept.txt");
	// 1000 lines counted: two panels wherever the run-wide counter stood.
	EXPECT_EQ(panels_of(k_scanning), 2);
	for (const recorded_panel& p : panels)
		EXPECT_EQ(p.line1, "Reading the release listing");
}

namespace {

// FILE lines named n0, n1, ... in a listing body.
std::string numbered_lines(int count)
{
	std::string body = "DIR A/\n";
	for (int i = 0; i < count; ++i)
		body += "FILE 0 0 1 1 1 GONE n" + std::to_string(i) + "\n";
	return body;
}

} // namespace

// The scanning panel shows the bytes read from the file's start, header
// included, against the file's size.
TEST_F(ListingTest, ScanningPanelCountsBytesFromTheFileStart)
{
	// The panel comes every 500 lines of a run-wide count: bring the count to
	// a multiple of 500 first, so that each listing's first line shows one.
	ASSERT_EQ(read_listing(numbered_lines(500)), 3);
	ASSERT_EQ(panels_of(k_scanning), 1);
	int at = std::stoi(panels.front().line3.substr(1));
	if (at > 0) {
		ASSERT_EQ(read_listing(numbered_lines(at)), 3);
	}

	const std::string head = "I\n900 version\nINSTALLER\n\n";
	const std::string tail = "\nFILE 0 0 1 1 1 " + k_sig + " the second file's title\n";
	struct {
		std::string header, body;
		int file_lines;
		size_t line_end, size;
		float fraction; // 0.04 + 0.96 * line_end / size
	} cases[] = {
	    {head, "DIR A/\nFILE 0 0 1 1 1 GONE a.txt" + tail, 2, 57, 130, 0.4609f},
	    {"A\r\n840 version, a long notice\r\nINSTALLER\r\n", "DIR A/\nFILE 0 0 1 1 1 GONE a.txt\n", 1,
	     74, 75, 0.9872f},
	};
	for (const auto& c : cases) {
		std::string text = c.header + c.body;
		ASSERT_EQ(text.size(), c.size);
		ASSERT_EQ(text.find("a.txt") + 5, c.line_end);
		panels.clear();
		ASSERT_EQ(read_listing(c.body, c.header), 3);
		ASSERT_GE(panels.size(), 1u);
		EXPECT_EQ(panels[0].line2, k_scanning);
		EXPECT_EQ(panels[0].line3, "a.txt");
		EXPECT_NEAR(panels[0].fraction, c.fraction, 0.0001f) << c.header;
		ASSERT_EQ(read_listing(numbered_lines(500 - c.file_lines)), 3); // the count back at a multiple
	}
}

// A header alone gives an empty listing; a second read starts afresh.
TEST_F(ListingTest, EmptyListingAndRereading)
{
	ASSERT_EQ(read_listing("DIR All/\nFILE 0 0 1 3 4 " + k_sig + " x\n"), 3);
	EXPECT_EQ(stg.down_kb_req, 3.0f);
	deleted_files.insert(dest + "old/");
	panels.clear();
	ASSERT_EQ(read_listing(""), 3);
	EXPECT_TRUE(sim_info.empty());
	EXPECT_TRUE(deleted_files.empty());
	EXPECT_EQ(stg.down_kb_req, 0.0f);
	EXPECT_EQ(stg.disk_kb_req, 0.0f);
	EXPECT_EQ(panels_of(k_examining), 0);
}

// Any other version or keyword is a new format: the notice, the download page,
// the end of the program.
TEST_F(ListingTest, RejectsOtherFormats)
{
	// The browser is a stand-in that records where it was sent.
	std::string bin = tmp.path() + "bin/";
	tmp.write("bin/xdg-open", "#!/bin/sh\necho \"$1\" >> " + tmp.path() + "opened\n");
	chmod((bin + "xdg-open").c_str(), 0755);
	std::string path_env = bin + ":" + getenv("PATH");
	ScopedEnv path("PATH", path_env.c_str());

	const std::string page = "http://" + ins_web_host + "/demo.html";
	std::string opened; // one line per page opened so far
	for (const char* header : {"I\n901 version\nINSTALLER\n", "I\n900 version\nSERVERS\n",
	                           "I\n900version\nINSTALLER\n", ""}) {
		alerts.alerts.clear();
		app_done = 0;
		EXPECT_EQ(read_listing("DIR All/\n", header), 2) << header;
		// The browser starts beside us: wait for it to tell where it went.
		opened += page + "\n";
		ASSERT_TRUE(wait_until([&] { return read_file_text(tmp.path() + "opened") == opened; }))
		    << header << " opened: " << read_file_text(tmp.path() + "opened");
		EXPECT_TRUE(sim_info.empty());
		ASSERT_EQ(alerts.alerts.size(), 1u) << header;
		EXPECT_EQ(alerts.alerts[0].type, t_alert);
		EXPECT_EQ(alerts.alerts[0].s1, "OK I am checking the Quenmark servers and I am finding file "
		                               "formats that are newer than I can understand!");
		EXPECT_EQ(alerts.alerts[0].s4, temp + "directory.txt");
		EXPECT_EQ(app_done, 1);
		EXPECT_EQ(stg.install_state, 2);
	}
}

// Nothing, blanks, or a web page where the listing should be, a byte order
// mark first or not: a damaged download (0, to be fetched again), never a
// newer format: no notice, no download page, the program goes on.
TEST_F(ListingTest, AnEmptyListingOrAWebPageIsDamagedNotANewerFormat)
{
	for (const char* text : {"", "\n\r\n  \t\n", "<!DOCTYPE html>\n<html><body>Not found</body></html>\n",
	                         "\n<html>\n", "\xEF\xBB\xBF", "\xEF\xBB\xBF\n",
	                         "\xEF\xBB\xBF<html><body>Not found</body></html>\n"}) {
		alerts.alerts.clear();
		app_done = 0;
		EXPECT_EQ(read_listing("", text), 0) << text;
		EXPECT_TRUE(sim_info.empty());
		EXPECT_TRUE(alerts.alerts.empty()) << text;
		EXPECT_EQ(app_done, 0);
		EXPECT_EQ(stg.install_state, 0);
	}
}

// A missing listing, a path without a file, and paths that would leave the
// installation end the program.
TEST_F(ListingTest, RefusesBrokenAndEscapingPaths)
{
	EXPECT_THROW(read_directory(temp + "missing.txt", "m"), fatal_alert);
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s1, "I tried to read a directory file that does not exist!");
	EXPECT_EQ(alerts.alerts[0].s2, "The file is:");
	EXPECT_EQ(alerts.alerts[0].s3, temp + "missing.txt");

	struct {
		const char* body;
		const char* first_line;
		const char* path;
	} cases[] = {
	    {"DIR All/Resources/\nFILE 0 0 90017 1 1\n",
	     "I am reading the directory text file and found a path that has no file!",
	     "All/Resources/"},
	    {"DIR All/\nFILE 0 0 1 1 1 s ../../etc/passwd\n",
	     "I am reading the directory text file and found a path that leaves the install folder!",
	     "All/../../etc/passwd"},
	    {"DIR /All/\nFILE 0 0 1 1 1 s x\n",
	     "I am reading the directory text file and found a path that leaves the install folder!",
	     "/All/x"},
	    {"DIR All//\nFILE 0 0 1 1 1 s x\n",
	     "I am reading the directory text file and found a path that leaves the install folder!",
	     "All//x"},
	    {"DIR All/./\nFILE 0 0 1 1 1 s x\n",
	     "I am reading the directory text file and found a path that leaves the install folder!",
	     "All/./x"},
	};
	for (const auto& c : cases) {
		alerts.alerts.clear();
		EXPECT_THROW(read_listing(c.body), fatal_alert) << c.path;
		ASSERT_EQ(alerts.alerts.size(), 1u) << c.path;
		EXPECT_EQ(alerts.alerts[0].type, t_exit);
		EXPECT_EQ(alerts.alerts[0].s1, c.first_line);
		EXPECT_EQ(alerts.alerts[0].s2, "This is impossible to download or delete!");
		EXPECT_EQ(alerts.alerts[0].s3, "It is:");
		EXPECT_EQ(alerts.alerts[0].s4, c.path);
	}
}

namespace {

// Reads body after header, which must end the program with one alert whose
// first line ends in first, naming the listing and line, and showing shown.
void expect_refused(ListingTest& t, const std::string& body, const std::string& first, const std::string& shown,
                    int line, const std::string& header = "I\n900 version\nINSTALLER\n\n")
{
	t.alerts.alerts.clear();
	EXPECT_THROW(t.read_listing(body, header), fatal_alert);
	ASSERT_EQ(t.alerts.alerts.size(), 1u);
	const auto& a = t.alerts.alerts[0];
	EXPECT_EQ(a.type, t_exit);
	EXPECT_EQ(a.s1, "I am reading the directory text file and found " + first);
	EXPECT_EQ(a.s2, "Listing: " + t.temp + "directory.txt, line " + std::to_string(line));
	EXPECT_EQ(a.s4, shown);
}

} // namespace

// A name holding '\\' or ':' ends the program with an alert that names the
// listing and the line, not the file layer's bare complaint.
TEST_F(ListingTest, NamesWithBackslashOrColonNameTheListingAndLine)
{
	const struct {
		std::string body;
		const char* path;
		int line; // the header's four lines come first
	} cases[] = {
	    {"DIR All/\nFILE 0 0 1 1 1 s a\\b.txt\n", "All/a\\b.txt", 6},
	    {"DIR All/\nFILE 0 0 1 1 1 " + k_sig + " ok.txt\n\nDIR All/C:/\nFILE 0 0 1 1 1 s x\n", "All/C:/x", 9},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.path);
		expect_refused(*this, c.body, "a name holding '\\' or ':', which no file of the installation may have!",
		               c.path, c.line);
	}
}

// The line an alert names is counted as the reader ends lines: the same
// listing saved with LF, CR LF, CR alone, NUL or a mix names the same line.
TEST_F(ListingTest, AlertsNameTheSameLineWithAnyLineEnds)
{
	const std::string nul(1, '\0');
	const std::string head = "I\n900 version\nINSTALLER\n\n";
	const struct {
		const char* what;
		std::string listing; // its line ends as LF
		const char* first;
		int line;
		std::string shown;
	} listings[] = {
	    {"a colon in a folder",
	     head + "DIR All/\nFILE 0 0 1 1 1 " + k_sig + " ok.txt\n\nDIR All/C:/\nFILE 0 0 1 1 1 s x\n",
	     "a name holding '\\' or ':', which no file of the installation may have!", 9, "All/C:/x"},
	    {"found by fuzz_listing",
	     head + "DIR All/Resources/\nFILE 0 0 90017 12 40 0123456789abcdef012345o789abcdef a.txt\n"
	            "FILE 0 0 90016 1 1 GONE b.txt\nDIR Linux/\nFILE 0 3 90017 100 200 " + k_sig + " zenthra-linux\n\n",
	     "a signature that is neither 32 lower-case hexadecimal digits nor GONE!", 6,
	     "0123456789abcdef012345o789abcdef"},
	};
	const struct {
		const char* what;
		std::vector<std::string> ends; // taken in turn for each line end
	} forms[] = {
	    {"LF", {"\n"}},
	    {"CR LF", {"\r\n"}},
	    {"CR alone", {"\r"}},
	    {"NUL", {nul}},
	    {"mixed", {"\r", "\n", "\r\n", nul}},
	};
	for (const auto& l : listings)
		for (const auto& f : forms) {
			SCOPED_TRACE(std::string(l.what) + ", " + f.what);
			std::string text = with_line_ends(l.listing, f.ends);
			expect_refused(*this, text, l.first, l.shown, l.line, "");
		}
}

// A FILE line with neither folder nor name names nothing and is passed over.
TEST_F(ListingTest, IgnoresAnEmptyPath)
{
	ASSERT_EQ(read_listing("FILE 0 0 1\nDIR All/\nFILE 0 0 1 1 1 " + k_sig + " x\n"), 3);
	ASSERT_EQ(sim_info.size(), 1u);
	EXPECT_EQ(version(0, 0).rel_path, "All/x");
}

// A number that does not fit its field ends the program with the line named,
// instead of wrapping into another value.
TEST_F(ListingTest, RefusesNumbersOutOfTheirRange)
{
	const struct {
		const char* fields; // the five numbers
		const char* first;
		const char* shown;
	} cases[] = {
	    {"0 0 90017 4294967295 40", "a zipped size out of its range!", "4294967295"},
	    {"0 0 90017 12 3000000000", "an unpacked size out of its range!", "3000000000"},
	    {"0 0 90017 2147483648 40", "a zipped size out of its range!", "2147483648"},
	    {"0 0 90017 -5 40", "a zipped size out of its range!", "-5"},
	    {"0 0 90017 12 -1", "an unpacked size out of its range!", "-1"},
	    {"0 0 99999999999 12 40", "a release number out of its range!", "99999999999"},
	    {"0 0 -90017 12 40", "a release number out of its range!", "-90017"},
	    {"99999999999999999999 0 90017 12 40", "an install type out of its range!", "99999999999999999999"},
	    {"0 -4294967295 90017 12 40", "a platform out of its range!", "-4294967295"},
	    {"0 0 90017 12 4000000000000000000000000000000000000000000000000000000000000000000000",
	     "an unpacked size out of its range!", "400000000000000000000000000000000000000000000000000000000000..."},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.fields);
		expect_refused(*this, "DIR All/\nFILE 0 0 1 1 1 " + k_sig + " first\n\nFILE " + c.fields + " " + k_sig + " x\n",
		               c.first, c.shown, 8);
	}
	// The edges of each range are taken.
	ASSERT_EQ(read_listing("DIR All/\nFILE -2147483648 2147483647 2147483647 2147483647 0 " + k_sig + " x\n"), 3);
	EXPECT_EQ(version(0, 0).file_install_type, 0);
	EXPECT_EQ(version(0, 0).platform, 6);
	EXPECT_EQ(version(0, 0).version_number, 2147483647);
	EXPECT_EQ(version(0, 0).zip_size, 2147483647.0f);
	EXPECT_EQ(version(0, 0).ext_size, 0.0f);
}

// Only a signature of 32 lower-case hex digits, or GONE, is taken.
TEST_F(ListingTest, RefusesSignaturesOfAnyOtherForm)
{
	const std::string first = "a signature that is neither 32 lower-case hexadecimal digits nor GONE!";
	const struct {
		std::string sig;
		std::string shown;
	} cases[] = {
	    {"NONE", "NONE"},
	    {"gone", "gone"},
	    {"s", "s"},
	    {"0123456789ABCDEF0123456789abcdef", "0123456789ABCDEF0123456789abcdef"},
	    {"0123456789abcdef0123456789abcde", "0123456789abcdef0123456789abcde"},
	    {"0123456789abcdef0123456789abcdef0", "0123456789abcdef0123456789abcdef0"},
	    {"0123456789abcdef0123456789abcdeg", "0123456789abcdef0123456789abcdeg"},
	    {std::string(5000, 'a'), std::string(60, 'a') + "..."},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.shown);
		expect_refused(*this, "DIR All/\nFILE 0 0 1 1 1 " + c.sig + " x\n", first, c.shown, 6);
	}
}

// A path the installation cannot hold is refused at the listing with a short
// alert, not by the file layer with the whole path.
TEST_F(ListingTest, RefusesPathsTooLong)
{
	std::string deep;
	for (int i = 0; i < 30; ++i)
		deep += "folder" + std::to_string(10 + i) + "/";
	const struct {
		std::string dir, name;
	} cases[] = {
	    {"All/", std::string(600, 'n')},
	    {"All/", std::string(245, 'n')}, // one past the room below the installation folder
	    {"All/" + deep, "x"},
	    {std::string(600, 'P') + "/", "x"}, // the platform folder is part of every request
	};
	for (const auto& c : cases) {
		std::string path = c.dir + c.name;
		SCOPED_TRACE(path.size());
		expect_refused(*this, "DIR " + c.dir + "\nFILE 0 0 1 1 1 " + k_sig + " " + c.name + "\n", "a path too long!",
		               path.substr(0, 60) + "...", 6);
		EXPECT_EQ(alerts.alerts[0].s3, "It starts:");
	}
	// The longest that fits: 244 bytes below the installation folder.
	ASSERT_EQ(read_listing("DIR Macintosh/\nFILE 0 0 1 1 1 " + k_sig + " " + std::string(244, 'n') + "\n"), 3);
	EXPECT_EQ(sim_info.size(), 1u);
}

// A path listed as a file (a link, say) while another file that the same
// installation takes lies below it: the one would be written through the
// other. Refused at the line of the file below, naming both; a file that
// went, or platforms that never meet, leave the folder free.
TEST_F(ListingTest, RefusesAFileThatIsAlsoTheFolderOfAnotherFile)
{
	const std::string file = "FILE 0 0 1 1 1 " + k_sig + " ";
	const struct {
		std::string body;
		int line; // the header's four lines come first
		const char* file;
		const char* below;
	} refused[] = {
	    {"DIR All/Aircraft/\n" + file + "a\nDIR All/Aircraft/a/\n" + file + "f.txt\n", 8, "All/Aircraft/a",
	     "All/Aircraft/a/f.txt"},
	    {"DIR All/Aircraft/a/\n" + file + "f.txt\nDIR All/Aircraft/\n" + file + "a\n", 6, "All/Aircraft/a",
	     "All/Aircraft/a/f.txt"},
	    {"DIR All/Aircraft/\n" + file + "a\nDIR Linux/Aircraft/a/deep/\nFILE 0 3 1 1 1 " + k_sig + " f.txt\n", 8,
	     "All/Aircraft/a", "Linux/Aircraft/a/deep/f.txt"},
	    {"DIR Linux/Aircraft/\nFILE 0 3 1 1 1 " + k_sig + " a\nDIR All/Aircraft/a/\nFILE 0 6 1 1 1 " + k_sig +
	         " f.txt\n",
	     8, "Linux/Aircraft/a", "All/Aircraft/a/f.txt"},
	    {"DIR Macintosh/Aircraft/\nFILE 0 1 1 1 1 " + k_sig + " a\nFILE 0 1 2 1 1 " + k_sig +
	         " a\nDIR All/Aircraft/a/\n" + file + "f.txt\n",
	     9, "Macintosh/Aircraft/a", "All/Aircraft/a/f.txt"},
	};
	for (const auto& c : refused) {
		SCOPED_TRACE(c.below);
		expect_refused(*this, c.body, "a file that is also the folder of another file!",
		               std::string("Below it: ") + c.below, c.line);
		EXPECT_EQ(alerts.alerts[0].s3, std::string("File: ") + c.file);
	}
	const std::string accepted[] = {
	    // the file went: a folder takes its place
	    "DIR All/Aircraft/\n" + file + "a\nFILE 0 0 2 0 0 GONE a\nDIR All/Aircraft/a/\n" + file + "f.txt\n",
	    // what went below a file is no folder of it now
	    "DIR All/Aircraft/\n" + file + "a\nDIR All/Aircraft/a/\nFILE 0 0 2 0 0 GONE f.txt\n",
	    // no installation takes both
	    "DIR Macintosh/Aircraft/\nFILE 0 1 1 1 1 " + k_sig + " a\nDIR Windows/Aircraft/a/\nFILE 0 2 1 1 1 " + k_sig +
	        " f.txt\n",
	    "DIR Macintosh/Aircraft/\nFILE 0 1 1 1 1 " + k_sig + " a\nDIR All/Aircraft/a/\nFILE 0 6 1 1 1 " + k_sig +
	        " f.txt\n",
	    // a name that only starts like the file's
	    "DIR All/Aircraft/\n" + file + "a\nDIR All/Aircraft/ab/\n" + file + "f.txt\n",
	};
	for (const std::string& body : accepted) {
		SCOPED_TRACE(body);
		alerts.alerts.clear();
		EXPECT_EQ(read_listing(body), 3);
		EXPECT_TRUE(alerts.alerts.empty());
	}
}
