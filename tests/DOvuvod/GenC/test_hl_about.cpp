// The about box's reading of the server list and its verdict on updates.
#include <gtest/gtest.h>

#include "GenC/hl_about.h"
#include "support/temp_dir.h"

namespace {

// The verdict cases are built around this number: 90010 stands for an older release, 90017 for the
// same one, 90018 and 90020 for newer ones.
const int this_build = 90017;

// The items are parted by a tab, two blanks or one blank, and all must read alike. BETA,
// BETA_INSTALLER_MAC and BETA_VERSION begin with the same word, so the reader has to tell whole
// keywords apart. A SERVER entry with its two further lines stands in between and must not disturb
// the items after it.
TEST(AboutServerList, ReadsTheReleaseItems)
{
	TempDir dir;
	dir.write("serverlist.txt",
	          "A\n820 version\nSERVERS\n"
	          "BETA\tZenthra 9.00b18\n"
	          "FINAL  Zenthra 9.00\n"
	          "SERVER host1.example\n/path/\nFirst mirror\n"
	          "FINAL_INSTALLER_MAC\t127.0.0.1 /installers/Final Installer.zip\n"
	          "BETA_INSTALLER_MAC 127.0.0.1 /installers/beta.zip\n"
	          "FINAL_VERSION 90020\n"
	          "BETA_VERSION 90021\n"
	          "ENDOFLIST\n");
	about_release_info info;
	ASSERT_TRUE(about_read_server_list(dir.path() + "serverlist.txt", &info));
	EXPECT_TRUE(info.final_name_found);
	EXPECT_EQ(info.final_name, "Zenthra 9.00");
	EXPECT_EQ(info.version_final, 90020);
	EXPECT_EQ(info.version_beta, 90021);
	EXPECT_EQ(info.final_server, "127.0.0.1");
	// The path holds a blank, so it runs to the end of the line and not just to the next blank.
	EXPECT_EQ(info.final_path, "/installers/Final Installer.zip");
	EXPECT_EQ(info.beta_path, "/installers/beta.zip");
}

// A whole list, its lines ended by LF; with_ends gives it other line ends.
const std::string k_list = "A\n820 version\nSERVERS\n"
                           "FINAL Zenthra 9.00\n"
                           "FINAL_INSTALLER_MAC 127.0.0.1 /installers/final.zip\n"
                           "FINAL_VERSION 90020\n"
                           "ENDOFLIST\n";

// Every LF becomes eol and all other characters are copied, so lf_text must not hold CR LF
// already, or its CRs would be doubled.
std::string with_ends(const std::string& lf_text, const std::string& eol)
{
	std::string out;
	for (char c : lf_text)
		out += c == '\n' ? eol : std::string(1, c);
	return out;
}

// Writes every prefix of the list, from the empty file to the whole one. The release items stand
// before the end mark, so a late cut leaves them complete in the file, yet the reader must still
// hand over none of them.
TEST(AboutServerList, AListCutBeforeItsEndMarkChangesNothing)
{
	TempDir dir;
	for (const char* eol : {"\n", "\r\n"}) {
		const std::string whole = with_ends(k_list, eol);
		// Looked up for each kind of line end, because the six lines before the mark each grow by
		// a CR: it starts at byte 113 with LF and at 119 with CR LF.
		const size_t end_mark = whole.find("ENDOFLIST");
		for (size_t cut = 0; cut <= whole.size(); ++cut) {
			SCOPED_TRACE(std::string(eol[0] == '\r' ? "CR LF" : "LF") + ", cut after " + std::to_string(cut) +
			             " bytes");
			dir.write("serverlist.txt", whole.substr(0, cut));
			about_release_info info;
			bool taken = about_read_server_list(dir.path() + "serverlist.txt", &info);
			// The mark is 9 letters long and needs no line end after it: with LF the list counts
			// as whole from a cut of 122 bytes, one short of the full 123.
			bool whole_list = cut >= end_mark + 9;
			EXPECT_EQ(taken, whole_list);
			// A fresh about_release_info holds -1 and empty strings, so these values show that a
			// refused list left it untouched.
			EXPECT_EQ(info.version_final, whole_list ? 90020 : -1);
			EXPECT_EQ(info.final_name_found, whole_list);
			EXPECT_EQ(info.final_name, whole_list ? "Zenthra 9.00" : "");
			EXPECT_EQ(info.final_server, whole_list ? "127.0.0.1" : "");
			EXPECT_EQ(info.final_path, whole_list ? "/installers/final.zip" : "");
		}
	}
}

// Only "ENDOFLIST" as a line of its own (blanks and a CR around it aside)
// ends the list; a longer word that starts with it leaves the list cut. A
// list saved with CR LF reads like the LF one.
TEST(AboutServerList, OnlyItsOwnEndMarkEndsTheList)
{
	// Ends with a line end, so whatever a case appends starts a line of its own.
	const std::string items = "A\n820 version\nSERVERS\nFINAL Zenthra 9.00\n"
	                          "FINAL_INSTALLER_MAC 127.0.0.1 /installers/final.zip\nFINAL_VERSION 90020\n";
	const struct {
		const char* what;
		std::string text;
		bool taken;
	} cases[] = {
		{"LF", items + "ENDOFLIST\n", true},
		{"CR LF", with_ends(items, "\r\n") + "ENDOFLIST\r\n", true},
		{"CR LF, the end mark as the last bytes", with_ends(items, "\r\n") + "ENDOFLIST", true},
		{"the end mark between blanks", items + " \tENDOFLIST \t\n", true},
		{"a longer word", items + "ENDOFLISTING\n", false},
		{"one letter more", items + "ENDOFLISTX\n", false},
		{"CR LF, one letter more", with_ends(items, "\r\n") + "ENDOFLISTX\r\n", false},
		{"CR LF, cut inside the end mark", with_ends(items, "\r\n") + "ENDOFLIS", false},
		{"CR LF, no end mark", with_ends(items, "\r\n"), false},
	};
	TempDir dir;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		dir.write("serverlist.txt", c.text);
		// Made anew for each case, so values from a list taken earlier cannot show up in a refused
		// one.
		about_release_info info;
		EXPECT_EQ(about_read_server_list(dir.path() + "serverlist.txt", &info), c.taken);
		EXPECT_EQ(info.version_final, c.taken ? 90020 : -1);
		EXPECT_EQ(info.final_name, c.taken ? "Zenthra 9.00" : "");
		EXPECT_EQ(info.final_server, c.taken ? "127.0.0.1" : "");
		EXPECT_EQ(info.final_path, c.taken ? "/installers/final.zip" : "");
	}
}

TEST(AboutServerList, AWrongHeaderIsRefused)
{
	TempDir dir;
	dir.write("serverlist.txt", "A\n900 version\nSERVERS\nFINAL_VERSION 90020\n");
	about_release_info info;
	EXPECT_FALSE(about_read_server_list(dir.path() + "serverlist.txt", &info));
	// A file that does not exist is refused like a bad one. Both calls share info, so the check
	// below covers them together.
	EXPECT_FALSE(about_read_server_list(dir.path() + "missing.txt", &info));
	EXPECT_EQ(info.version_final, -1);
}

// One row of the verdict table. A version of -1 means the list gave none, and the two flags say
// whether that release has a server and path to download from.
struct verdict_case {
	const char* what;
	int final_v, beta_v;
	bool final_fields, beta_fields;
	bool offer;
	const char* button;
	const char* message_start;
};

TEST(AboutVerdict, FollowsTheReleaseNumbers)
{
	const verdict_case cases[] = {
		{"no list", -1, -1, true, true, false, "", "Can't connect to the net to find latest version."},
		{"same release", 90017, -1, true, true, false, "", "Your version of Zenthra is up to date."},
		{"newer final", 90020, -1, true, false, true, "Update Zenthra!", ""},
		{"newer final, no installer", 90020, -1, false, false, false, "", "A new version of Zenthra is available at "},
		{"older final, no newer beta", 90010, 90017, true, true, false, "", "You have the latest Zenthra beta."},
		{"older final, newer beta", 90010, 90018, true, true, true, " Get New Beta! ", ""},
		{"newer beta without installer", 90010, 90018, true, false, false, "", "A newer beta of Zenthra is available at "},
	};
	for (const verdict_case& c : cases) {
		about_release_info info;
		info.version_final = c.final_v;
		info.version_beta = c.beta_v;
		if (c.final_fields) {
			info.final_server = "127.0.0.1";
			info.final_path = "/final.zip";
		}
		if (c.beta_fields) {
			info.beta_server = "127.0.0.1";
			info.beta_path = "/beta.zip";
		}
		about_verdict v = about_decide(info, this_build);
		EXPECT_EQ(v.offer_update, c.offer) << c.what;
		EXPECT_EQ(v.button, c.button) << c.what;
		// Searching backwards from position 0 can only match at the very start, so this is a
		// prefix test; an empty message_start accepts any message.
		EXPECT_EQ(v.message.rfind(c.message_start, 0), 0u) << c.what << ": " << v.message;
	}
}

}  // namespace
