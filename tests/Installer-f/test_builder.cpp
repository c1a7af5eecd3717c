// The release builder: the listing it writes, the histories it carries over
// from the previous listing, the files it takes and the masters it refuses.
#include "builder_fixture.h"

#include "Thread/hl_thread.h"
#include "UTL/UTL_md5.h"
#include "platform/fs.h"
#include "platform/xattr.h"
#include "support/file_text.h"
#include "support/link_layout.h"
#include "support/scoped_env.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/un.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <functional>
#include <set>

namespace {

struct ListingBytes : BuilderTest {};
struct CarryOver : BuilderTest {};
struct FileRules : BuilderTest {};
struct RefusedMaster : BuilderTest {};
struct FailedBuild : BuilderTest {};

// The letter-case correction as the program runs it (on), or off.
struct case_correction {
	int was = g_case_sensitive;
	explicit case_correction(int on) { g_case_sensitive = on; }
	~case_correction() { g_case_sensitive = was; }
};

} // namespace

TEST_F(ListingBytes, SmallMasterGivesTheExactListing)
{
	make_skeleton();
	std::string manual(1500, 'm');
	put("All/Instructions/Manual.txt", manual);
	put("All/Resources/plugins/ZNLM.so", "linux plug-in");
	put("Linux/zenthra", "linux program");
	put("Macintosh/Zenthra.app/Contents/MacOS/Zenthra", "mac program");
	ASSERT_TRUE(build()) << fatal_lines();

	auto zkb = [&](const std::string& rel) { return kb(release() + rel + ".zip"); };
	std::string expected = std::string(k_listing_head) +
	    "\nDIR All/Instructions/\n" +
	    file_line(0, 90017, zkb("All/Instructions/Manual.txt"), 1, md5_of(manual), "Manual.txt") +
	    "\nDIR All/Resources/menus/English/\n" +
	    file_line(0, 90017, 0, 0, md5_of("menus"), "Zenthra.txt") +
	    "\nDIR All/Resources/plugins/\n" +
	    file_line(6, 90017, 0, 0, md5_of("linux plug-in"), "ZNLM.so") +
	    "\nDIR All/Resources/text/English/\n" +
	    file_line(0, 90017, 0, 0, md5_of("texts"), "Zenthra.txt") +
	    "\nDIR Linux/\n" +
	    file_line(3, 90017, 0, 0, md5_of("linux program"), "zenthra") +
	    "\nDIR Macintosh/Zenthra.app/Contents/MacOS/\n" +
	    file_line(1, 90017, 0, 0, md5_of("mac program"), "Zenthra");
	EXPECT_EQ(built_listing(), expected);

	// One archive per file at its listing path, the listing zipped only.
	std::string listed;
	run_sh("unzip -Z1 " + sh_quote(release() + "Linux/zenthra.zip"), &listed);
	EXPECT_EQ(listed, "zenthra\n");
	EXPECT_EQ(tree_of(release()).find(".part"), std::string::npos);
	EXPECT_FALSE(entry_exists(release() + "directory.txt"));
	// The checklist is the only alert, and it comes from build_install alone.
	EXPECT_TRUE(alerts.alerts.empty());
}

// The archives and the listing of a small master, byte for byte as releases
// have always had them: each file with its mode and date (in UTC here), an
// empty file, one packed in two pieces, a file with a resource fork, and
// links carried as links, one leading to a file (it counts that file's
// kilobytes) and one leading nowhere.
TEST_F(ListingBytes, ArchivesAndListingAreTheBytesReleasesHaveAlwaysHad)
{
	struct zone_reread {
		~zone_reread() { tzset(); } // after the zone below is put back
	} reread;
	ScopedEnv utc("TZ", "UTC0");
	tzset();
	std::string big;
	for (int i = 0; big.size() < 1500000; ++i) {
		char line[64];
		snprintf(line, sizeof line, "line %07d of a file packed in two pieces\n", i);
		big += line;
	}
	big.resize(1500000);
	const struct {
		const char* rel;
		std::string data; // a file's bytes, or a link's target
		bool link;
		mode_t mode;
		time_t mtime;
		const char* zip_md5;
		size_t zip_bytes;
	} cases[] = {
	    {"All/Resources/menus/English/Zenthra.txt", "menus", false, 0644, 1600000000, "b5a9eb3a38087db55125ec608b04f996", 127},
	    {"All/Resources/text/English/Zenthra.txt", "texts", false, 0644, 1600000000, "e80fd3d83d1a614fa983d829e8044058", 127},
	    {"All/Instructions/Manual.txt", [] { std::string m; for (int i = 0; i < 100; ++i) m += "Read me first.\n"; return m; }(),
	     false, 0644, 1700000000, "a14611e941cd12f2f47bd335b2e90fae", 148},
	    {"Linux/zenthra", "#!/bin/sh\necho zenthra\n", false, 0755, 1600000000, "ca32d38c2301f57d67a2077fc4285b56", 137},
	    {"All/Aircraft/empty.txt", "", false, 0600, 1650000000, "93bd404af156098c35e8c78ed7a21628", 118},
	    {"All/Resources/big.dat", big, false, 0644, 1700000002, "c420c3e06d5fb24c898e298f3094d61c", 88579},
	    {"Linux/lib/libzn.so.1", std::string(2500, 'L'), false, 0644, 1600000000, "8a9f078895302bf69615247d1cd02718", 138},
	    {"Linux/lib/libzn.so", "libzn.so.1", true, 0, 0, "e02d12fada965a06d3d52995b29ba0b3", 124},
	    {"Macintosh/Zenthra.app/Contents/Frameworks/Lib", "Versions/Current/Lib", true, 0, 0, "a337b54c469545bd36f12bbfa63873c7", 124},
	    {"Macintosh/Zenthra.app/Contents/Resources/Icon", "icon data", false, 0644, 1600000000, "2a373780cdc9a9604e171f550014d2a2", 272},
	};
	make_skeleton();
	tmp.mkdirs("master/Linux/lib");
	tmp.mkdirs("master/Macintosh/Zenthra.app/Contents/Frameworks");
	for (const auto& c : cases) {
		std::string path = master + c.rel;
		if (c.link) {
			ASSERT_EQ(symlink(c.data.c_str(), path.c_str()), 0) << c.rel;
			continue;
		}
		put(c.rel, c.data);
		ASSERT_EQ(chmod(path.c_str(), c.mode), 0) << c.rel;
	}
	std::string icon = master + cases[9].rel;
	const unsigned char finder[XATTR_finder_info_size] = {'i', 'c', 'n', 's', 'Z', 'N', 'T', 'R'};
	bool forks = XATTR_write_fork(icon, "resource bytes") == 0 && XATTR_write_finder_info(icon, finder) == 0;
	for (const auto& c : cases) {
		struct timeval times[2] = {{c.mtime, 0}, {c.mtime, 0}};
		if (c.link)
			continue;
		ASSERT_EQ(utimes((master + c.rel).c_str(), times), 0) << c.rel;
	}
	ASSERT_TRUE(build()) << fatal_lines();

	for (const auto& c : cases) {
		if (!forks && c.rel == cases[9].rel)
			continue; // no user attributes on this file system: no fork to carry
		std::string zip = read_file_text(release() + c.rel + ".zip");
		EXPECT_EQ(md5_of(zip), c.zip_md5) << c.rel;
		EXPECT_EQ(zip.size(), c.zip_bytes) << c.rel;
	}
	EXPECT_EQ(built_listing(),
	          std::string(k_listing_head) +
	              "\nDIR All/Aircraft/\n" + file_line(0, 90017, 0, 0, md5_of(""), "empty.txt") +
	              "\nDIR All/Instructions/\n" + file_line(0, 90017, 0, 1, md5_of(cases[2].data), "Manual.txt") +
	              "\nDIR All/Resources/\n" + file_line(0, 90017, 88, 1500, md5_of(big), "big.dat") +
	              "\nDIR All/Resources/menus/English/\n" + file_line(0, 90017, 0, 0, md5_of("menus"), "Zenthra.txt") +
	              "\nDIR All/Resources/text/English/\n" + file_line(0, 90017, 0, 0, md5_of("texts"), "Zenthra.txt") +
	              // a link counts its own text, not the file it leads to
	              // and is marked as a link: a file of that text has the same line
	              "\nDIR Linux/lib/\n" + file_line(3, 90017, 0, 0, md5_of("libzn.so.1"), "libzn.so") +
	              "LINK libzn.so\n" + file_line(3, 90017, 0, 2, md5_of(cases[6].data), "libzn.so.1") +
	              "\nDIR Linux/\n" + file_line(3, 90017, 0, 0, md5_of(cases[3].data), "zenthra") +
	              "\nDIR Macintosh/Zenthra.app/Contents/Frameworks/\n" +
	              file_line(1, 90017, 0, 0, md5_of("Versions/Current/Lib"), "Lib") + "LINK Lib\n" +
	              "\nDIR Macintosh/Zenthra.app/Contents/Resources/\n" +
	              file_line(1, 90017, 0, 0, md5_of("icon data"), "Icon"));
}

// The same master gives the same listing and the same archives, byte for
// byte, whatever the number of packing threads: files that are packed out
// of order, many more than the listing waits for at a time, in a folder of
// their own and in many, beside a link, a file with a fork and one packed
// in two pieces.
TEST_F(ListingBytes, EveryThreadCountGivesTheSameRelease)
{
	make_skeleton();
	for (int i = 0; i < 300; ++i)
		put("All/Resources/one/f" + std::to_string(i) + ".txt", noise(100 + (size_t)i * 7, (uint32_t)i));
	for (int i = 0; i < 200; ++i)
		put("All/Aircraft/d" + std::to_string(i / 10) + "/g" + std::to_string(i) + ".txt", std::string(50 + (size_t)i, 'g'));
	put("All/Resources/big.dat", noise(1500000, 9));
	put("Macintosh/Icon", "icon data");
	XATTR_write_fork(master + "Macintosh/Icon", "resource bytes"); // where attributes are kept
	ASSERT_EQ(symlink("one/f1.txt", (master + "All/Resources/link.txt").c_str()), 0);
	struct threads_put_back {
		~threads_put_back() { ordered_pool::max_threads = 0; }
	} put_back;

	std::string first_listing, first_archives;
	for (int threads : {1, 2, 3, 8}) {
		SCOPED_TRACE(std::to_string(threads) + " threads");
		std::string base = out + std::to_string(threads) + "/";
		tmp.mkdirs("out/" + std::to_string(threads));
		point_at(base);
		ordered_pool::max_threads = threads;
		ASSERT_TRUE(build()) << fatal_lines();
		std::string archives;
		run_sh("cd " + sh_quote(release()) +
		           " && find . -type f ! -name directory.txt.zip | LC_ALL=C sort | xargs -d '\\n' md5sum",
		       &archives);
		ASSERT_EQ(count_in(archives, ".zip\n"), 505);
		if (threads == 1) {
			first_listing = built_listing(), first_archives = archives;
			continue;
		}
		EXPECT_EQ(built_listing(), first_listing);
		EXPECT_EQ(archives, first_archives);
	}
}

// A listing the reader takes back as the same histories.
TEST_F(ListingBytes, ReadsBackAsTheHistoriesWritten)
{
	make_skeleton();
	put("Windows/Zenthra.dll", "windows library");
	ASSERT_TRUE(build()) << fatal_lines();
	ASSERT_EQ(read_listing(built_listing().substr(strlen(k_listing_head))), 3);
	ASSERT_EQ(sim_info.size(), 3u);
	const file_version_struct& v = sim_info[2].versions.back();
	EXPECT_EQ(v.rel_path, "Windows/Zenthra.dll");
	EXPECT_EQ(v.platform, 2);
	EXPECT_EQ(v.version_number, 90017);
	EXPECT_EQ(v.sig_want, md5_of("windows library"));
}

namespace {

// The little-endian 16-bit field at `at` (inside the archive).
int le16(const std::string& zip, size_t at)
{
	return (unsigned char)zip[at] | (unsigned char)zip[at + 1] << 8;
}
// The general-purpose flags of an archive's first local header and of its
// first central record (at offsets 6 and 8); -1 when absent.
int local_flags(const std::string& zip)
{
	return zip.compare(0, 4, "PK\3\4") == 0 ? le16(zip, 6) : -1;
}
int central_flags(const std::string& zip)
{
	size_t at = zip.find("PK\1\2");
	return at != std::string::npos && at + 10 <= zip.size() ? le16(zip, at + 8) : -1;
}

} // namespace

// An entry's name is written as its bytes; one in UTF-8 beyond ASCII says
// so with the UTF-8 flag (bit 11), in both headers, so that other zip tools
// show it as the installer does. ASCII and names that are not UTF-8 leave
// the flag clear.
TEST_F(ListingBytes, NamesInUtf8BeyondAsciiCarryTheUtf8Flag)
{
	const int utf8 = 0x800;
	const struct {
		const char* name;
		int flag;
	} cases[] = {
	    {"Manual.txt", 0},
	    {"\xc3\x9cn\xc3\xaf""c\xc3\xb6""d\xc3\xa9 manual.txt", utf8}, // Ünïcödé
	    {"\xe6\x97\xa5\xe6\x9c\xac.txt", utf8},                  // three-byte characters
	    {"\xf0\x9f\x9b\xa9 plane.txt", utf8},                    // a four-byte character
	    {"caf\xe9.txt", 0},                                    // Latin-1
	    {"cut\xc3.txt", 0},                                    // a character cut short
	    {"over\xc0\xaflong.txt", 0},                           // an overlong '/'
	    {"half\xed\xa0\x80.txt", 0},                           // a surrogate half
	    {"beyond\xf4\x90\x80\x80.txt", 0},                      // above U+10FFFF
	    {"over3\xe0\x80\xaf.txt", 0},                           // an overlong '/' in three bytes
	    {"over4\xf0\x80\x80\xaf.txt", 0},                       // and in four
	    {"third\xe6\x97\x41.txt", 0},                           // a third byte that is no continuation
	    {"lead\xf5\x80\x80\x80.txt", 0},                        // lead bytes past F4
	    {"lead\xf6\x80\x80\x80.txt", 0},
	    {"lead\xf7\x80\x80\x80.txt", 0},
	};
	make_skeleton();
	for (const auto& c : cases)
		put(std::string("All/Instructions/") + c.name, c.name);
	ASSERT_TRUE(build()) << fatal_lines();
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		std::string zip = read_file_text(release() + "All/Instructions/" + c.name + ".zip");
		ASSERT_GT(zip.size(), 30u);
		EXPECT_EQ(local_flags(zip) & utf8, c.flag);
		EXPECT_EQ(central_flags(zip) & utf8, c.flag);
		EXPECT_EQ(zip.substr(30, le16(zip, 26)), c.name) << "the name's bytes as they were";
	}
	// Another reader decodes the flagged name as UTF-8.
	std::string shown;
	run_sh("python3 -c 'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).namelist()[0]"
	       ".encode())' " + sh_quote(release() + "All/Instructions/" + cases[1].name + ".zip"), &shown);
	EXPECT_EQ(shown, cases[1].name);
}

TEST_F(CarryOver, KeepsOtherSignaturesDropsTheSameAndGoneAndAppends)
{
	make_skeleton();
	put("All/Resources/a.txt", "now");
	write_old_listing("DIR All/Resources/\n" +
	                  file_line(0, 90010, 3, 4, md5_of("first"), "a.txt") +
	                  file_line(0, 90012, 0, 0, "GONE", "a.txt") +
	                  file_line(0, 90014, 1, 2, md5_of("now"), "a.txt") +
	                  file_line(0, 90015, 5, 6, md5_of("later"), "a.txt"));
	ASSERT_TRUE(build()) << fatal_lines();
	std::string listing = built_listing();
	EXPECT_NE(listing.find("\nDIR All/Resources/\n" +
	                       file_line(0, 90010, 3, 4, md5_of("first"), "a.txt") +
	                       file_line(0, 90015, 5, 6, md5_of("later"), "a.txt") +
	                       file_line(0, 90017, 0, 0, md5_of("now"), "a.txt") + "\nDIR "),
	          std::string::npos)
	    << listing;
}

// A link's versions keep their LINK lines, a vanished one's too; a file
// now where a link of its text was (or the reverse) is a new version, for
// its line alone does not tell the two apart.
TEST_F(CarryOver, LinksKeepTheirLinkLinesAndAFileOfALinksTextIsANewVersion)
{
	make_skeleton();
	put("All/Resources/was_link", "real");
	ASSERT_EQ(symlink("real", (master + "All/Resources/was_file").c_str()), 0);
	write_old_listing("DIR All/Resources/\n" +
	                  file_line(0, 90010, 0, 0, md5_of("real"), "was_file") +
	                  file_line(0, 90010, 0, 0, md5_of("real"), "was_link") + "LINK was_link\n" +
	                  file_line(0, 90010, 0, 0, md5_of("gone"), "went") + "LINK went\n");
	ASSERT_TRUE(build()) << fatal_lines();
	const std::string listing = built_listing();
	for (const std::string& run : {
	         file_line(0, 90010, 0, 0, md5_of("real"), "was_file") +
	             file_line(0, 90017, 0, 0, md5_of("real"), "was_file") + "LINK was_file\n",
	         file_line(0, 90010, 0, 0, md5_of("real"), "was_link") + "LINK was_link\n" +
	             file_line(0, 90017, 0, 0, md5_of("real"), "was_link"),
	         file_line(0, 90010, 0, 0, md5_of("gone"), "went") + "LINK went\n" +
	             file_line(0, 90017, 0, 0, "GONE", "went")})
		EXPECT_NE(listing.find(run), std::string::npos) << run << "\nin\n" << listing;
}

TEST_F(CarryOver, VanishedFilesGetOneGoneLine)
{
	make_skeleton();
	write_old_listing("DIR All/Resources/\n" +
	                  file_line(0, 90014, 1, 2, md5_of("old"), "old.txt") +
	                  file_line(0, 90014, 1, 2, md5_of("was"), "was.txt") +
	                  file_line(0, 90015, 0, 0, "GONE", "was.txt") +
	                  // the rules no longer take this path: it leaves the listing
	                  file_line(0, 90014, 1, 2, md5_of("bak"), "x.bak") +
	                  "DIR Linux/\n" + file_line(3, 90015, 7, 8, md5_of("tool"), "tool"));
	ASSERT_TRUE(build()) << fatal_lines();
	std::string listing = built_listing();
	std::string tail = "\nDIR All/Resources/\n" +
	                   file_line(0, 90014, 1, 2, md5_of("old"), "old.txt") +
	                   file_line(0, 90017, 0, 0, "GONE", "old.txt") +
	                   file_line(0, 90014, 1, 2, md5_of("was"), "was.txt") +
	                   file_line(0, 90015, 0, 0, "GONE", "was.txt") +
	                   "\nDIR Linux/\n" +
	                   file_line(3, 90015, 7, 8, md5_of("tool"), "tool") +
	                   file_line(3, 90017, 0, 0, "GONE", "tool");
	ASSERT_GE(listing.size(), tail.size());
	EXPECT_EQ(listing.substr(listing.size() - tail.size()), tail) << listing;
	EXPECT_EQ(listing.find("x.bak"), std::string::npos);
}

TEST_F(CarryOver, RefusesBadOldListings)
{
	struct {
		const char* what;
		std::string body;
		std::string fatal;
	} cases[] = {
	    {"names equal but for letter case",
	     "DIR All/Resources/\n" + file_line(0, 90014, 1, 1, md5_of("a"), "a.txt") +
	         file_line(0, 90014, 1, 1, md5_of("a"), "A.TXT"),
	     "WARNING: you appear to have a file TWICE in an old directory file.|||All/Resources/A.TXT"},
	    {"already holds this release",
	     "DIR All/Resources/\n" + file_line(0, 90017, 1, 1, md5_of("a"), "a.txt"),
	     "You idiot! I already have a version:|version_number 90017.000000|in file |All/Resources/a.txt"},
	};
	make_skeleton();
	for (const auto& c : cases) {
		alerts.alerts.clear();
		write_old_listing(c.body);
		EXPECT_FALSE(build()) << c.what;
		EXPECT_EQ(fatal_lines(), c.fatal) << c.what;
	}
	old_dir_path = tmp.path() + "missing.txt";
	alerts.alerts.clear();
	EXPECT_FALSE(build());
	EXPECT_EQ(alerts.alerts.at(0).s1, "I tried to read a directory file that does not exist!");
}

TEST_F(FileRules, WhatAReleaseTakes)
{
	struct {
		const char* rel;
		bool taken;
	} cases[] = {
	    {"All/Resources/a.txt", true},
	    {"All/Resources/Thumbs.db", false},
	    {"All/Resources/._a.txt", false},
	    {"All/Resources/.DS_Store", false},
	    {"All/Resources/serverlist.txt", false},
	    {"All/Output/preferences/Zenthra.prf", false},
	    {"All/Resources/a.txt.bak", false},
	    {"All/Resources/a.BAK", true}, // endings are case-sensitive
	    {"All/Aircraft/model.ac", false},
	    {"All/Aircraft/data.acx", true},
	    {"All/Resources/work.txt", false},
	    {"All/Resources/movie.mov", false},
	    {"All/install_pfc Aircraft/pfc.acf", false},
	    {"All/Custom Scenery/-global terrain-/+47-122.dsf", false},
	    {"All/Custom Scenery/-global overlays-/+47-122.dsf", false},
	    {"All/Custom Scenery/DSF 900 Mars World-Wide/+10+010.dsf", false},
	    {"All/Custom Scenery/DSF 900 Moon World-Wide/+10+010.dsf", false},
	    {"All/Custom Scenery/My Airport/Earth nav data/apt.dat", true},
	    {"All/Resources/default scenery/900 red terrain/a.png", false},
	    {"All/Resources/bitmaps/Earth Orbit Textures/earth.png", false},
	    {"Windows/Zenthra.exe", true},
	};
	for (const auto& c : cases)
		EXPECT_EQ(is_good_file(master + c.rel, 0, 0), c.taken) << c.rel;
	// The walk's readable test: a file that cannot be opened is not taken.
	EXPECT_FALSE(is_good_file(master + "All/Resources/missing.txt", 0, 1));
	put("All/Resources/present.txt", "x");
	EXPECT_TRUE(is_good_file(master + "All/Resources/present.txt", 0, 1));
}

TEST_F(FileRules, SceneryTilesFallInTheirRegions)
{
	struct {
		const char* tile;
		int region;
		bool wanted;
	} cases[] = {
	    {"+47-122.dsf", 2, true},  {"+47-012.dsf", 2, false}, {"+47-012.dsf", 5, true},
	    {"+60+150.dsf", 3, true},  {"+10+160.dsf", 1, true},  {"+30+080.dsf", 6, true},
	    {"+30+120.dsf", 7, true},  {"+47-122.dsf", 0, false}, {"abcdefg.dsf", 4, true},
	};
	for (const auto& c : cases)
		EXPECT_EQ(want_reg(c.region, master + "All/Custom Scenery/-global terrain-/" + c.tile),
		          c.wanted)
		    << c.tile << " region " << c.region;
}

// A tile off the globe stops the build; the alert names the shared header.
TEST_F(FileRules, TilesOffTheGlobeAreFatalAndNameTheSharedHeader)
{
	struct {
		const char* tile;
		const char* line1;
	} cases[] = {{"+91-122.dsf", "Out of range lat!"}, {"-95+010.dsf", "Out of range lat!"},
	             {"+47-181.dsf", "Out of range lon!"}, {"+47+190.dsf", "Out of range lon!"}};
	for (const auto& c : cases) {
		alerts.alerts.clear();
		std::string path = master + "All/Custom Scenery/-global terrain-/" + c.tile;
		EXPECT_THROW(want_reg(2, path), fatal_alert) << c.tile;
		ASSERT_EQ(alerts.alerts.size(), 1u) << c.tile;
		expect_alert(alerts.alerts[0], {.s1 = c.line1, .s2 = path, .s3 = c.tile, .s4 = "", .type = t_exit,
		                                .file = "DOvuvod/GenH/hl_types"});
	}
}

// Only what is taken is listed and zipped; skipped files leave no trace.
TEST_F(FileRules, SkippedFilesAreNeitherListedNorZipped)
{
	make_skeleton();
	put("All/Resources/keep.txt", "keep");
	put("All/Resources/Copy.png", "capital copy is fine");
	put("All/Resources/._keep.txt", "apple double");
	put("All/Output/old.bak", "backup");
	put("All/install_pfc Aircraft/pfc.acf", "pfc");
	ASSERT_TRUE(build()) << fatal_lines();
	std::string listing = built_listing();
	EXPECT_NE(listing.find(" keep.txt\n"), std::string::npos);
	EXPECT_NE(listing.find(" Copy.png\n"), std::string::npos);
	for (const char* gone : {"._keep.txt", "old.bak", "pfc.acf"}) {
		EXPECT_EQ(listing.find(gone), std::string::npos) << gone;
		EXPECT_EQ(tree_of(release()).find(gone), std::string::npos) << gone;
	}
}

// A link's archive carries a valid date: 7-Zip and bsdtar read it without a
// word of warning, and bsdtar's date is not the day before 1980.
TEST_F(FileRules, LinkArchivesPassOtherZipTools)
{
	make_skeleton();
	tmp.mkdirs("master/All/Resources/plugins/ZNLM.framework/Versions/A");
	put("All/Resources/plugins/ZNLM.framework/Versions/A/ZNLM", "library");
	std::string link = master + "All/Resources/plugins/ZNLM.framework/Versions/Current";
	ASSERT_EQ(symlink("A", link.c_str()), 0);
	ASSERT_TRUE(build()) << fatal_lines();
	std::string zip = release() + "All/Resources/plugins/ZNLM.framework/Versions/Current.zip";
	ASSERT_TRUE(entry_exists(zip));

	std::string seven, listed, errors;
	EXPECT_EQ(run_sh("7zz t " + sh_quote(zip) + " 2>&1", &seven), 0) << seven;
	EXPECT_NE(seven.find("Everything is Ok"), std::string::npos) << seven;
	for (const char* word : {"Warning", "Error", "WARNING", "ERROR"})
		EXPECT_EQ(seven.find(word), std::string::npos) << seven;
	EXPECT_EQ(run_sh("bsdtar -tvf " + sh_quote(zip) + " 2>" + sh_quote(tmp.path() + "bsdtar.err"), &listed), 0);
	EXPECT_EQ(read_file_text(tmp.path() + "bsdtar.err"), "");
	EXPECT_NE(listed.find("Current -> A"), std::string::npos) << listed;
	EXPECT_EQ(listed.find("1979"), std::string::npos) << listed;
}

TEST_F(RefusedMaster, BadEntriesStopTheWalk)
{
	struct {
		const char* rel; // a file, or a folder when it ends in '/'
		const char* line1;
		const char* line2;
	} cases[] = {
	    {"All/Extras/", "What the hell is THIS doing in here!?!?!?", "Extras"},
	    {"All/Resources-QRT/ac_threat.dat", "What the hell is THIS doing in here!?!?!?", "Resources-QRT"},
	    {"All/readme.txt", "YOU IDIOT!",
	     "I FOUND A FILE INSIDE THE 'ALL' FOLDER! WE SHOULD ONLY HAVE FOLDERS THERE!"},
	    {"All/Resources/Backup copy/a.txt", "YOU IDIOT!", "found a copy file!"},
	    {"All/Resources/photocopy.png", "YOU IDIOT!", "found a copy file!"},
	    {"All/Resources/main.cpp", "YOU IDIOT!", "found a .cpp file!"},
	    {"All/Resources/MAIN.CPP", "YOU IDIOT!", "found a .CPP file!"},
	    {"All/Resources/trailing ", "YOU IDIOT!",
	     "You tried to include a file or directory with a space at the end!"},
	    {"All/Resources/ leading.txt", "YOU IDIOT!",
	     "You tried to include a file or directory with a blank at the start!"},
	    {"All/Resources/\ttab.txt", "YOU IDIOT!",
	     "You tried to include a file or directory with a blank at the start!"},
	    {"All/Resources/line\nbreak.txt", "YOU IDIOT!", "found a line break in the path!"},
	    {"All/Resources/carriage\rreturn.txt", "YOU IDIOT!", "found a line break in the path!"},
	    {"All/Resources/a:b.txt", "YOU IDIOT!", "found a  : in the path!"},
	    {"All/Resources/a\\b.txt", "YOU IDIOT!", "found a \\ in the path!"},
	};
	int i = 0;
	for (const auto& c : cases) {
		master = tmp.path() + "m" + std::to_string(i++) + "/";
		point_at(out);
		std::string rel = c.rel;
		if (rel.back() == '/')
			tmp.mkdirs(master.substr(tmp.path().size()) + rel);
		else
			tmp.write(master.substr(tmp.path().size()) + rel, "x");
		alerts.alerts.clear();
		EXPECT_THROW(pref_level(master), fatal_alert) << c.rel;
		ASSERT_FALSE(alerts.alerts.empty()) << c.rel;
		EXPECT_EQ(alerts.alerts[0].s1, c.line1) << c.rel;
		EXPECT_EQ(alerts.alerts[0].s2, c.line2) << c.rel;
		EXPECT_EQ(alerts.alerts[0].file, "Installer-f/make_installer") << c.rel;
	}
}

// A link in the master that installers refuse stops the build with an
// alert naming it, in words for why: one that leads outside its platform
// folder (absolute or climbing out), or one whose text holds ".." or "."
// after a name, wherever it leads; a link that stays inside is taken:
// (its text, the alert's line or "" when taken).
TEST_F(RefusedMaster, LinksLeadingOutsideStopTheWalk)
{
	const char* const outside = "found a link that leads outside the master!";
	const char* const steps = "found a link whose text holds .. or . after a name!";
	struct {
		const char* target;
		const char* said;
	} cases[] = {
	    {"/etc/passwd", outside},
	    {"../../../outside", outside},
	    {"../../Macintosh/x", outside}, // another platform folder is not in the installation
	    {"Versions/../../..", steps},
	    {"sub/../x.txt", steps}, // stays inside, yet no installer takes it
	    {"sub/./x.txt", steps},
	    {"Versions/Current/.", steps},
	    {"../Output", ""},
	    {"Versions/Current", ""},
	    {"./x.txt", ""},
	};
	int i = 0;
	for (const auto& c : cases) {
		master = tmp.path() + "l" + std::to_string(i++) + "/";
		point_at(out);
		tmp.mkdirs(master.substr(tmp.path().size()) + "All/Resources/");
		std::string link = master + "All/Resources/link";
		ASSERT_EQ(symlink(c.target, link.c_str()), 0);
		alerts.alerts.clear();
		if (*c.said) {
			EXPECT_THROW(pref_level(master), fatal_alert) << c.target;
			ASSERT_FALSE(alerts.alerts.empty()) << c.target;
			EXPECT_EQ(alerts.alerts[0].s2, c.said) << c.target;
			EXPECT_EQ(alerts.alerts[0].s3, link) << c.target;
			EXPECT_EQ(alerts.alerts[0].s4, c.target);
		} else {
			EXPECT_NO_THROW(pref_level(master)) << c.target;
			EXPECT_TRUE(alerts.alerts.empty()) << c.target;
		}
	}
}

// A named pipe, a socket or a device node in the master stops the build with
// an alert that names it, as a file that cannot be read does; nothing of the
// release is written.
TEST_F(RefusedMaster, EntriesNoArchiveCanCarryStopTheBuildNamingThem)
{
	struct {
		const char* kind;
		std::function<bool(const std::string&)> make;
	} cases[] = {
	    {"a named pipe (FIFO)", [](const std::string& p) { return mkfifo(p.c_str(), 0644) == 0; }},
	    {"a socket",
	     [](const std::string& p) {
		     sockaddr_un a{};
		     a.sun_family = AF_UNIX;
		     if (p.size() >= sizeof a.sun_path)
			     return false;
		     strcpy(a.sun_path, p.c_str());
		     int fd = socket(AF_UNIX, SOCK_STREAM, 0);
		     bool made = fd >= 0 && bind(fd, (sockaddr*)&a, sizeof a) == 0;
		     close(fd);
		     return made;
	     }},
	    // last: only a privileged user can make one
	    {"a device node",
	     [](const std::string& p) { return mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0; }},
	};
	make_skeleton();
	put("All/Resources/a.txt", "a");
	std::string entry = master + "All/Resources/entry";
	for (const auto& c : cases) {
		unlink(entry.c_str());
		if (!c.make(entry)) {
			ASSERT_STREQ(c.kind, "a device node") << "cannot make " << c.kind;
			GTEST_SKIP() << "mknod needs CAP_MKNOD";
		}
		alerts.alerts.clear();
		EXPECT_FALSE(build()) << c.kind;
		EXPECT_EQ(fatal_lines(), "I found something in the master that is not a file!|It is " +
		                             std::string(c.kind) + ", which no archive can carry.|" + entry + "|")
		    << c.kind;
		EXPECT_FALSE(entry_exists(release())) << c.kind;
	}
}

// A master refused by the walk or the presence checks leaves neither the
// release folder nor a listing behind: the next build can start over.
TEST_F(RefusedMaster, RefusedMasterLeavesNoListingBehind)
{
	struct {
		const char* rel; // a file, or a folder when it ends in '/'
		const char* line2;
	} cases[] = {
	    {"All/Resources/line\nbreak.txt", "found a line break in the path!"},
	    {"All/Extras/", "Extras"},
	    {"All/Resources/photocopy.png", "found a copy file!"},
	};
	make_skeleton();
	for (const auto& c : cases) {
		std::string rel = c.rel;
		if (rel.back() == '/')
			tmp.mkdirs("master/" + rel);
		else
			put(rel, "x");
		alerts.alerts.clear();
		EXPECT_FALSE(build()) << c.rel;
		ASSERT_FALSE(alerts.alerts.empty()) << c.rel;
		EXPECT_EQ(alerts.alerts[0].s2, c.line2) << c.rel;
		EXPECT_FALSE(entry_exists(release() + "directory.txt")) << c.rel;
		EXPECT_FALSE(entry_exists(release())) << c.rel;
		run_sh("rm -r " + sh_quote(master + rel));
	}
}

// A file of the master the maker may not read stops the walk, naming it,
// before anything is written (the walk asks without opening the file).
TEST_F(RefusedMaster, AFileTheMakerMayNotReadStopsTheWalk)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root, to run the build as another user";
	make_skeleton();
	put("All/Resources/a.txt", "a");
	put("All/Resources/secret.txt", "s");
	ASSERT_EQ(run_sh("chmod -R go+rwX " + sh_quote(tmp.path())), 0);
	ASSERT_EQ(chmod((master + "All/Resources/secret.txt").c_str(), 0600), 0);
	std::string told = link_layout::as_user(link_layout::k_user, [&] {
		alerts.alerts.clear();
		if (xer.is_open())
			xer.close();
		open_log();
		std::string result = build() ? "built" : fatal_lines();
		xer.flush();
		return result + (log_text().find("release folder it had begun") == std::string::npos ? "" : " (begun)");
	});
	EXPECT_EQ(told, "I could not read a file of the master!||" + master + "All/Resources/secret.txt|");
	EXPECT_FALSE(entry_exists(release()));
}

// An archive path too long for the file layer stops the walk with an alert
// naming the file, before anything is packed: the packing threads could not
// show that layer's own alert.
TEST_F(RefusedMaster, PathsTooLongForTheFileLayerStopTheWalk)
{
	make_skeleton();
	put("All/Resources/a.txt", "a");
	std::string base = out;
	while (base.size() < 470)
		base += std::string(60, 'd') + "/";
	tmp.mkdirs(base.substr(tmp.path().size()));
	point_at(base);
	std::string archive = release() + "All/Resources/a.txt.zip";
	ASSERT_GE(archive.size(), 500u);
	EXPECT_FALSE(build());
	EXPECT_EQ(fatal_lines(), "A path of this release is too long!|Paths may have 499 bytes, this one has " +
	                             std::to_string(archive.size()) +
	                             ": shorten its names or the output folder.|All/Resources/a.txt|");
	EXPECT_FALSE(entry_exists(release()));
}

// A missing required folder stops the build after the walk, before any
// archive, and the release cannot be served: it has no zipped listing.
TEST_F(RefusedMaster, MissingFolderStopsBeforeAnyArchive)
{
	make_skeleton();
	put("All/Resources/a.txt", "a");
	run_sh("rmdir " + sh_quote(master + "All/Weapons"));
	EXPECT_FALSE(build());
	EXPECT_EQ(fatal_lines(), "YOU IDIOT!|!found_wpn_fold|" + master + "All/Weapons/|");
	EXPECT_FALSE(entry_exists(release() + "directory.txt.zip"));
	EXPECT_EQ(tree_of(release()).find(".zip"), std::string::npos);
}

// A file outside the four platform folders, at the master's top or in
// another folder there, stops the build with an alert naming it.
TEST_F(RefusedMaster, AFileOfNoPlatformStopsTheBuildNamingIt)
{
	const struct {
		const char* rel;
		const char* top; // the folder the alert names
	} cases[] = {
	    {"readme.txt", ""},
	    {"Extras/readme.txt", "Extras"},
	};
	make_skeleton();
	for (const auto& c : cases) {
		put(c.rel, "x");
		alerts.alerts.clear();
		EXPECT_FALSE(build()) << c.rel;
		EXPECT_EQ(fatal_lines(), "WHAT THE FUCK? I CAN'T TELL WHAT TYPE OF FILE THIS IS!|" + master + c.rel + "|" +
		                             c.top + "|")
		    << c.rel;
		EXPECT_FALSE(entry_exists(release())) << c.rel;
		ASSERT_EQ(unlink((master + c.rel).c_str()), 0);
	}
}

TEST_F(RefusedMaster, ExistingReleaseFolderIsNotOverwritten)
{
	make_skeleton();
	tmp.mkdirs("out/" + build_name[0]);
	EXPECT_FALSE(build());
	EXPECT_EQ(alerts.alerts.at(0).s1, "Could not make the target_folder!");
}

TEST_F(RefusedMaster, AnArchiveThatCannotBeCreatedNamesThatFailure)
{
	make_skeleton();
	put("All/Resources/a.txt", "a");
	// A folder of the master takes the place where a.txt's archive belongs.
	put("All/Resources/a.txt.zip/b.txt", "b");
	EXPECT_FALSE(build());
	EXPECT_EQ(fatal_lines(), "I could not zip a file!|We were unable to create a zip file|" + master +
	                             "All/Resources/a.txt|" + release() + "All/Resources/a.txt.zip");
	EXPECT_FALSE(entry_exists(release() + "All/Resources/a.txt.zip.part"));
}

// A folder of the master is walked as a folder whatever its name says: such
// a master builds, every file listed and zipped.
TEST_F(FileRules, FoldersAreWalkedAsTheFoldersTheyAre)
{
	const struct {
		const char* what;
		std::vector<std::string> files;
		int case_corrected;
	} rows[] = {
	    {"a folder named like an aircraft file", {"All/Aircraft/Trainer.acf/Trainer.txt"}, 1},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.what);
		case_correction correction(row.case_corrected);
		run_sh("rm -rf " + sh_quote(master) + " " + sh_quote(release()));
		make_skeleton();
		for (const std::string& f : row.files)
			put(f, f);
		alerts.alerts.clear();
		ASSERT_TRUE(build()) << fatal_lines();
		std::string listing = built_listing();
		for (const std::string& f : row.files) {
			size_t slash = f.rfind('/');
			EXPECT_NE(listing.find("\nDIR " + f.substr(0, slash + 1) + "\n" +
			                       file_line(0, 90017, 0, 0, md5_of(f), f.substr(slash + 1))),
			          std::string::npos)
			    << listing;
			EXPECT_EQ(run_sh("unzip -tqq " + sh_quote(release() + f + ".zip")), 0) << f;
		}
	}
}

namespace {

// The second line of the alert of a master no install could hold: what
// clashes, and in which install ("every" for two shared files).
std::string clash_line(const std::string& what, const std::string& install)
{
	std::string where = install == "every" ? "every install (Macintosh, Windows and Linux)" : "the " + install + " install";
	std::string lead = what == "files"  ? "two files land at one path in "
	                   : what == "file" ? "a file lands at a folder's path in "
	                                    : "two folders are one folder in ";
	return lead + where + ": letter case makes no difference there!";
}

} // namespace

// A master whose files one install could not hold stops before anything is
// written, letter-case correction on or off, with an alert naming both
// master paths and the install: two files at one path, a file at a folder's
// path, two folders equal but for case, each in any letter case. Only the
// files in the master count, and each install only those it takes: a move
// from the previous listing, or one name in each platform folder, builds.
// (rows: the files, correction, what clashes ("" builds), the install, the
// two paths named)
TEST_F(RefusedMaster, MastersNoInstallCouldHoldStopNamingBothAndTheInstall)
{
	const struct {
		const char* what;
		std::vector<std::string> files;
		int case_corrected;
		const char* clash;
		const char* install;
		std::set<std::string> named;
	} rows[] = {
	    {"a file and a folder of its name in other case", {"All/Aircraft/Foo", "All/Aircraft/foo/bar.txt"}, 1,
	     "file", "every", {"All/Aircraft/Foo", "All/Aircraft/foo/"}},
	    {"the same, correction off", {"All/Aircraft/Foo", "All/Aircraft/foo/bar.txt"}, 0,
	     "file", "every", {"All/Aircraft/Foo", "All/Aircraft/foo/"}},
	    {"a shared file and a Macintosh folder of its name in other case",
	     {"All/Aircraft/Foo", "Macintosh/Aircraft/FOO/bar.txt"}, 1,
	     "file", "Macintosh", {"All/Aircraft/Foo", "Macintosh/Aircraft/FOO/"}},
	    {"a shared file and a Macintosh file in other case", {"All/Aircraft/x.txt", "Macintosh/Aircraft/X.txt"}, 1,
	     "files", "Macintosh", {"All/Aircraft/x.txt", "Macintosh/Aircraft/X.txt"}},
	    {"the same name in All and Macintosh", {"All/Aircraft/x.txt", "Macintosh/Aircraft/x.txt"}, 0,
	     "files", "Macintosh", {"All/Aircraft/x.txt", "Macintosh/Aircraft/x.txt"}},
	    {"two Linux folders equal but for case", {"Linux/D/x.txt", "Linux/d/y.txt"}, 1,
	     "folders", "Linux", {"Linux/D/", "Linux/d/"}},
	    {"the same, correction off", {"Linux/D/x.txt", "Linux/d/y.txt"}, 0,
	     "folders", "Linux", {"Linux/D/", "Linux/d/"}},
	    {"a shared folder and a Linux folder equal but for case", {"All/Resources/D/x.txt", "Linux/Resources/d/y.txt"}, 1,
	     "folders", "Linux", {"All/Resources/D/", "Linux/Resources/d/"}},
	    {"two shared folders equal but for case", {"All/Resources/D/x.txt", "All/Resources/d/y.txt"}, 0,
	     "folders", "every", {"All/Resources/D/", "All/Resources/d/"}},
	    {"two files of one folder equal but for case", {"Windows/A.txt", "Windows/a.txt"}, 1,
	     "files", "Windows", {"Windows/A.txt", "Windows/a.txt"}},
	    {"the same, correction off", {"Windows/A.txt", "Windows/a.txt"}, 0,
	     "files", "Windows", {"Windows/A.txt", "Windows/a.txt"}},
	    {"two files equal but for a Z", {"Windows/Z.txt", "Windows/z.txt"}, 1,
	     "files", "Windows", {"Windows/Z.txt", "Windows/z.txt"}},
	    {"two folders equal but for case before their last letter", {"Linux/Dd/x.txt", "Linux/dd/y.txt"}, 1,
	     "folders", "Linux", {"Linux/Dd/", "Linux/dd/"}},
	    {"two shared files of one folder equal but for case", {"All/Resources/Read Me.TXT", "All/Resources/read me.txt"}, 1,
	     "files", "every", {"All/Resources/Read Me.TXT", "All/Resources/read me.txt"}},
	    {"one name in each platform folder, in three letter cases",
	     {"Macintosh/Aircraft/Foo.txt", "Windows/aircraft/foo.TXT", "Linux/AIRCRAFT/FOO.txt"}, 1, "", "", {}},
	    {"a file and a folder of its name in two platform folders",
	     {"Macintosh/Aircraft/Foo", "Windows/Aircraft/foo/bar.txt"}, 1, "", "", {}},
	};
	for (const auto& row : rows) {
		SCOPED_TRACE(row.what);
		case_correction correction(row.case_corrected);
		run_sh("rm -rf " + sh_quote(master) + " " + sh_quote(release()));
		make_skeleton();
		for (const std::string& f : row.files)
			put(f, f);
		alerts.alerts.clear();
		if (!*row.clash) {
			EXPECT_TRUE(build()) << fatal_lines();
			for (const std::string& f : row.files)
				EXPECT_TRUE(entry_exists(release() + f + ".zip")) << f;
			continue;
		}
		EXPECT_FALSE(build());
		ASSERT_FALSE(alerts.alerts.empty());
		const captured_alert& a = alerts.alerts[0];
		EXPECT_EQ(a.type, t_exit);
		EXPECT_EQ(a.s1 + "|" + a.s2, "YOU IDIOT!|" + clash_line(row.clash, row.install));
		std::set<std::string> named;
		for (const std::string& n : row.named)
			named.insert(master + n);
		EXPECT_EQ((std::set<std::string>{a.s3, a.s4}), named);
		EXPECT_EQ(tree_of(out), "") << "nothing written";
	}
}

// The shared tree's plug-ins of one platform clash with a file at their
// path in that platform's install only: the Linux ones (code 6) in the
// Linux install, the others in their own.
TEST_F(RefusedMaster, PluginsClashOnlyInTheirOwnInstall)
{
	const struct {
		const char* plugin; // below All/Resources/plugins/
		const char* install;
	} plugins[] = {
	    {"PluginAdminLin.zng", "Linux"},        {"PluginAdminWin.zng", "Windows"},
	    {"PluginAdminMac.zng", "Macintosh"},    {"ZNLM.so", "Linux"},
	    {"ZNWidgets.so", "Linux"},              {"ZNLM.dll", "Windows"},
	    {"ZNWidgets.dll", "Windows"},           {"ZNLM.framework/ZNLM", "Macintosh"},
	    {"ZNWidgets.framework/ZNWidgets", "Macintosh"}, {"ZNLM.shlb", "Macintosh"},
	    {"ZNWidgets.shlb", "Macintosh"},
	};
	case_correction as_the_program_runs(1);
	make_skeleton();
	for (const auto& p : plugins)
		for (const char* platform : {"Macintosh", "Windows", "Linux"}) {
			SCOPED_TRACE(std::string(p.plugin) + " beside " + platform);
			const std::string shared = "All/Resources/plugins/" + std::string(p.plugin);
			const std::string own = std::string(platform) + "/Resources/plugins/" + p.plugin;
			put(shared, "shared");
			put(own, "own");
			alerts.alerts.clear();
			if (std::string(platform) != p.install) {
				EXPECT_TRUE(build()) << fatal_lines();
			} else {
				EXPECT_FALSE(build());
				EXPECT_EQ(fatal_lines(), "YOU IDIOT!|" + clash_line("files", platform) + "|" + master + shared +
				                             "|" + master + own);
				EXPECT_EQ(tree_of(out), "");
			}
			run_sh("rm -rf " + sh_quote(release()) + " " + sh_quote(master + platform + "/Resources") + " " +
			       sh_quote(master + shared));
		}
}

// A release's moves are no clash: the previous listing's history at one
// path goes GONE while the master's file stands at another that an install
// would share with it.
TEST_F(CarryOver, MovesAreNoClash)
{
	const struct {
		const char* what;
		const char* old_folder; // of the previous listing's file
		const char* old_name;
		const char* now; // the master's file
	} rows[] = {
	    {"shared to Macintosh", "All/Aircraft/", "x.txt", "Macintosh/Aircraft/x.txt"},
	    {"Linux to shared, in other case", "Linux/Aircraft/", "X.txt", "All/Aircraft/x.txt"},
	    {"a file that becomes a folder", "All/Aircraft/", "Foo", "All/Aircraft/foo/bar.txt"},
	};
	case_correction as_the_program_runs(1);
	for (const auto& row : rows) {
		SCOPED_TRACE(row.what);
		run_sh("rm -rf " + sh_quote(master) + " " + sh_quote(release()));
		make_skeleton();
		put(row.now, "now");
		write_old_listing(std::string("\nDIR ") + row.old_folder + "\n" +
		                  file_line(row.old_folder[0] == 'L' ? 3 : 0, 90016, 0, 0, k_sig, row.old_name));
		alerts.alerts.clear();
		ASSERT_TRUE(build()) << fatal_lines();
		EXPECT_NE(built_listing().find(std::string("\nDIR ") + row.old_folder + "\n" +
		                               file_line(row.old_folder[0] == 'L' ? 3 : 0, 90016, 0, 0, k_sig, row.old_name) +
		                               file_line(row.old_folder[0] == 'L' ? 3 : 0, 90017, 0, 0, "GONE", row.old_name)),
		          std::string::npos)
		    << built_listing();
		EXPECT_TRUE(entry_exists(release() + row.now + ".zip"));
	}
}


// A previous listing that ships a file where its own files need a folder
// (one no installer takes) is still read by the builder: a master without
// that file makes the release that mends it.
TEST_F(CarryOver, APreviousListingThatContradictsItselfIsMendedByTheNextRelease)
{
	make_skeleton();
	put("Macintosh/Aircraft/a/y.txt", "y");
	write_old_listing("\nDIR All/Aircraft/\n" + file_line(0, 90016, 0, 0, md5_of("b"), "a") +
	                  "\nDIR Macintosh/Aircraft/a/\n" + file_line(1, 90016, 0, 0, md5_of("y"), "y.txt"));
	ASSERT_TRUE(build()) << fatal_lines();
	const std::string listing = built_listing();
	EXPECT_NE(listing.find("\nDIR All/Aircraft/\n" + file_line(0, 90016, 0, 0, md5_of("b"), "a") +
	                       file_line(0, 90017, 0, 0, "GONE", "a")),
	          std::string::npos)
	    << listing;
	EXPECT_TRUE(entry_exists(release() + "Macintosh/Aircraft/a/y.txt.zip"));
}
namespace {

// What happens to the release folder when the first archive is made (by
// its path or by its name in an open folder), which then fails.
std::function<void()> g_at_first_archive;
std::atomic<bool> g_first_archive_done{false};

// Calls g_at_first_archive when name is the first archive made; true then.
bool at_first_archive(const char* name, int flags)
{
	size_t n = strlen(name);
	if (!(flags & O_CREAT) || n < 4 || strcmp(name + n - 4, ".zip") != 0 || g_first_archive_done.exchange(true))
		return false;
	g_at_first_archive();
	return true;
}
bool first_archive(const char* name, int flags)
{
	if (!at_first_archive(name, flags))
		return false;
	errno = EIO;
	return true;
}
int create_after_a_move(const char* path, int flags, mode_t mode)
{
	return first_archive(path, flags) ? -1 : zfs_system.open(path, flags, mode);
}
int create_after_a_move_at(int dir, const char* name, int flags, mode_t mode)
{
	return first_archive(name, flags) ? -1 : zfs_system.openat(dir, name, flags, mode);
}

} // namespace

// A failed build's Log.txt says "Nothing was left behind" only when it is
// so. The release folder is made at the output folder as given, never below
// one whose name differs from it in letter case; one moved from its path
// while the build ran is not removed, and neither is another folder put in
// its place, with what it holds: (the output folder as given, what happens
// when the first archive is made, the alert's first line, Log.txt's line on
// the release folder, "" for none).
TEST_F(FailedBuild, NothingIsSaidToBeLeftBehindUnlessSo)
{
	const std::string moved = tmp.path() + "moved";
	const char* const moved_line = "The release folder it had begun was moved from its path, so it was not "
	                               "removed: whatever stands there now was left alone.";
	const struct {
		const char* what;
		std::string out;
		std::function<void(const std::string&)> at_first_archive; // given the release folder
		const char* fatal;
		const char* log_line;
		bool other_stays;
	} rows[] = {
	    {"the output folder given in other letter case", tmp.path() + "OUT/", nullptr,
	     "Could not make the target_folder!", "", false},
	    {"the release folder moved away", out,
	     [&](const std::string& release) { ASSERT_EQ(rename(release.c_str(), moved.c_str()), 0); },
	     "I could not zip a file!", moved_line, false},
	    {"another folder with a file put in its place", out,
	     [&](const std::string& release) {
		     ASSERT_EQ(rename(release.c_str(), moved.c_str()), 0);
		     ASSERT_EQ(mkdir(release.c_str(), 0755), 0);
		     write_file(release + "/keep.txt", "not the builder's");
	     },
	     "I could not zip a file!", moved_line, true},
	};
	case_correction as_the_program_runs(1);
	make_skeleton();
	put("All/Resources/a.txt", "a");
	for (const auto& row : rows) {
		SCOPED_TRACE(row.what);
		point_at(row.out);
		const std::string release_folder = release().substr(0, release().size() - 1);
		run_sh("rm -rf " + sh_quote(moved) + " " + sh_quote(release_folder));
		alerts.alerts.clear();
		if (xer.is_open())
			xer.close();
		open_log();
		g_first_archive_done = false;
		g_at_first_archive = [&] {
			if (row.at_first_archive)
				row.at_first_archive(release_folder);
		};
		zfs.open = create_after_a_move;
		zfs.openat = create_after_a_move_at;
		bool built = build();
		zfs = zfs_system;

		EXPECT_FALSE(built);
		ASSERT_FALSE(alerts.alerts.empty());
		EXPECT_EQ(alerts.alerts[0].s1, row.fatal);
		std::string log = log_text();
		EXPECT_EQ(log.find("Nothing was left behind"), std::string::npos) << log;
		if (*row.log_line) {
			EXPECT_NE(log.find(std::string(row.log_line) + "\n" + release() + "\n"), std::string::npos) << log;
		}
		if (row.other_stays) {
			EXPECT_EQ(tree_of(release()), "./keep.txt\n");
			EXPECT_EQ(read_file_text(release() + "keep.txt"), "not the builder's");
		} else {
			EXPECT_EQ(tree_of(out), "") << "nothing below the existing output folder";
		}
		if (row.at_first_archive) {
			EXPECT_TRUE(entry_exists(moved)) << "the moved folder is not looked for";
		}
	}
}

// ---------------------------------------------------------------- what is packed

namespace {

struct PackedAsJudged : BuilderTest {};

// What the test does once the release folder is made (the walk is over,
// nothing is packed yet).
std::function<void()> g_after_release_made;
std::string g_release_made; // its path, without '/'

int mkdir_then_change(const char* path, mode_t mode)
{
	int r = zfs_system.mkdir(path, mode);
	if (r == 0 && path == g_release_made && g_after_release_made)
		g_after_release_made();
	return r;
}

void swap_for_link(const std::string& path, const std::string& target)
{
	ASSERT_EQ(unlink(path.c_str()), 0);
	ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
}

// The first archive's creation, by path or by name in an open folder, does
// g_at_first_archive first and then goes on.
int swap_at_the_first_archive(const char* path, int flags, mode_t mode)
{
	at_first_archive(path, flags);
	return zfs_system.open(path, flags, mode);
}
int swap_at_the_first_archive_at(int dir, const char* name, int flags, mode_t mode)
{
	at_first_archive(name, flags);
	return zfs_system.openat(dir, name, flags, mode);
}

// A Windows program of the smallest form the marking reads: the DOS header
// pointing at a PE header right after it.
std::string pe_program(bool large_address)
{
	std::string f(64 + 24 + 40, '\0');
	f[0] = 'M', f[1] = 'Z', f[60] = 64;
	f[64] = 'P', f[65] = 'E';
	f[64 + 22] = (char)(0x02 | (large_address ? 0x20 : 0));
	return f;
}

} // namespace

// A file of the master that the walk took and that is swapped for a link or
// a folder before it is packed is judged again: a link that leads out of
// the master or out of its platform folder stops the build naming it, as
// the walk does, with nothing left behind (an outside program is not
// marked either); a folder stops it as the walk's rules say; a link that stays inside is
// packed as the link it is: (what Windows/Zenthra.dll or Zenthra.exe
// becomes, the alert, "" when it builds).
TEST_F(PackedAsJudged, AFileSwappedAfterTheWalkIsJudgedAsTheWalkJudges)
{
	const std::string outside = tmp.path() + "outside.exe";
	const struct {
		const char* what;
		const char* rel;
		std::function<void(const std::string&)> swap; // given the file's path
		std::string fatal;
	} rows[] = {
	    {"a link to /etc/passwd", "Windows/Zenthra.dll",
	     [](const std::string& p) { swap_for_link(p, "/etc/passwd"); },
	     "YOU IDIOT!|found a link that leads outside the master!|" + master + "Windows/Zenthra.dll|/etc/passwd"},
	    {"a link into another platform folder", "Windows/Zenthra.dll",
	     [](const std::string& p) { swap_for_link(p, "../Linux/bin/zenthra"); },
	     "YOU IDIOT!|found a link that leads outside the master!|" + master +
	         "Windows/Zenthra.dll|../Linux/bin/zenthra"},
	    {"the program, a link to a program outside", "Windows/Zenthra.exe",
	     [&](const std::string& p) { swap_for_link(p, outside); },
	     "YOU IDIOT!|found a link that leads outside the master!|" + master + "Windows/Zenthra.exe|" + outside},
	    {"a folder", "Windows/Zenthra.dll",
	     [](const std::string& p) {
		     ASSERT_EQ(unlink(p.c_str()), 0);
		     ASSERT_EQ(mkdir(p.c_str(), 0755), 0);
	     },
	     "I found something in the master that is not a file!|It is a folder, which no archive can carry.|" +
	         master + "Windows/Zenthra.dll|"},
	    {"a link whose text steps back after a name", "Windows/Zenthra.dll",
	     [](const std::string& p) { swap_for_link(p, "lib/../lib/real.dll"); },
	     "YOU IDIOT!|found a link whose text holds .. or . after a name!|" + master +
	         "Windows/Zenthra.dll|lib/../lib/real.dll"},
	    {"a link that stays in its platform folder", "Windows/Zenthra.dll",
	     [](const std::string& p) { swap_for_link(p, "lib/real.dll"); },
	     ""},
	};
	struct put_back {
		~put_back()
		{
			zfs = zfs_system;
			g_after_release_made = nullptr;
		}
	} put_back;
	for (const auto& row : rows) {
		SCOPED_TRACE(row.what);
		run_sh("rm -rf " + sh_quote(master) + " " + sh_quote(release()));
		make_skeleton();
		put("Linux/bin/zenthra", "linux program");
		put("Windows/Zenthra.dll", "windows library");
		put("Windows/lib/real.dll", "the real library");
		put("Windows/Zenthra.exe", pe_program(true));
		write_file(outside, pe_program(false));
		std::string file = master + row.rel;
		g_release_made = release().substr(0, release().size() - 1);
		g_after_release_made = [&] { row.swap(file); };
		zfs.mkdir = mkdir_then_change;
		alerts.alerts.clear();
		bool built = build();
		zfs = zfs_system;

		EXPECT_EQ(read_file_text(outside), pe_program(false)) << "what is outside is never written";
		if (row.fatal.empty()) {
			ASSERT_TRUE(built) << fatal_lines();
			EXPECT_NE(built_listing().find(file_line(2, 90017, 0, 0, md5_of("lib/real.dll"), "Zenthra.dll")),
			          std::string::npos)
			    << built_listing();
			std::string link;
			run_sh("unzip -p " + sh_quote(release() + row.rel + ".zip"), &link);
			EXPECT_EQ(link, "lib/real.dll");
			continue;
		}
		EXPECT_FALSE(built);
		EXPECT_EQ(fatal_lines(), row.fatal);
		EXPECT_FALSE(entry_exists(release())) << "nothing is left behind";
	}
}

// The listing goes into the release folder made, through its handle: when
// that folder is moved away while the archives are made and another put at
// its path (holding a directory.txt of its own), the build stops naming the
// folder; the other folder is left as it was, and neither gets a listing's
// archive.
TEST_F(PackedAsJudged, AReleaseFolderMovedAwayMidBuildGetsNoListing)
{
	const std::string moved = tmp.path() + "moved";
	make_skeleton();
	put("All/Resources/a.txt", "a");
	open_log();
	const std::string folder = release().substr(0, release().size() - 1);
	g_first_archive_done = false;
	g_at_first_archive = [&] {
		ASSERT_EQ(rename(folder.c_str(), moved.c_str()), 0);
		ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
		write_file(release() + "directory.txt", "not the builder's");
	};
	zfs.open = swap_at_the_first_archive;
	zfs.openat = swap_at_the_first_archive_at;
	bool built = build();
	zfs = zfs_system;

	EXPECT_FALSE(built);
	EXPECT_EQ(fatal_lines(), "The release folder was moved away while it was built!|Its listing was not put in "
	                         "place: build again.|" +
	                             release() + "|");
	EXPECT_EQ(tree_of(release()), "./directory.txt\n");
	EXPECT_EQ(read_file_text(release() + "directory.txt"), "not the builder's");
	EXPECT_FALSE(entry_exists(moved + "/directory.txt.zip"));
	EXPECT_TRUE(entry_exists(moved + "/All/Resources/a.txt.zip")) << "the archives went into the folder made";
	EXPECT_NE(log_text().find("was moved from its path"), std::string::npos) << log_text();
}

// The Windows program is marked large-address-aware only when it is not:
// from then on the master stays as it is, its time too, and two builds of
// it give the same release byte for byte, however far apart (the program's
// time is what its archive carries, and the listing's the newest file's,
// not the clock's): (whether the master's program is marked before the
// first build).
TEST_F(PackedAsJudged, AnUnchangedMasterBuildsTheSameReleaseEveryTime)
{
	const time_t long_ago = 1600000000;
	auto set_times = [&] {
		std::string files;
		run_sh("cd " + sh_quote(master) + " && find . -type f", &files);
		for (size_t at = 0, nl; (nl = files.find('\n', at)) != std::string::npos; at = nl + 1) {
			struct timeval times[2] = {{long_ago, 0}, {long_ago, 0}};
			ASSERT_EQ(utimes((master + files.substr(at, nl - at)).c_str(), times), 0);
		}
	};
	auto archives_of = [&](const std::string& base) {
		point_at(base);
		std::string text;
		run_sh("cd " + sh_quote(release()) + " && find . -type f | LC_ALL=C sort | xargs -d '\\n' md5sum", &text);
		return text + built_listing();
	};
	for (bool marked : {true, false}) {
		SCOPED_TRACE(marked ? "marked" : "not marked");
		run_sh("rm -rf " + sh_quote(master) + " " + sh_quote(out) + "*");
		make_skeleton();
		put("Windows/Zenthra.exe", pe_program(marked));
		put("Windows/Zenthra.dll", "windows library");
		std::string exe = master + "Windows/Zenthra.exe";
		set_times();
		for (const char* run : {"a", "b", "c"}) {
			tmp.mkdirs(std::string("out/") + run);
			point_at(out + run + "/");
			ASSERT_TRUE(build()) << fatal_lines();
			EXPECT_EQ(read_file_text(exe), pe_program(true)) << run;
			if (*run == 'a')
				set_times(); // once marked, the program is never written again
			struct stat st;
			ASSERT_EQ(stat(exe.c_str(), &st), 0);
			EXPECT_EQ(st.st_mtime, long_ago) << run;
		}
		std::string b = archives_of(out + "b/");
		EXPECT_NE(b.find("Zenthra.exe.zip"), std::string::npos);
		EXPECT_EQ(archives_of(out + "c/"), b);
		std::string listing_time, newest;
		run_sh("unzip -Z -T " + sh_quote(release() + "directory.txt.zip") + " | awk '/directory.txt$/ {print $7}'",
		       &listing_time);
		run_sh("date -d @" + std::to_string(long_ago) + " +%Y%m%d.%H%M%S", &newest);
		EXPECT_EQ(listing_time, newest) << "the listing carries the newest file's time";
	}
}

// ---------------------------------------------------------------- master folders by handle

namespace {

struct threads_put_back {
	~threads_put_back() { ordered_pool::max_threads = 0; }
};

const char* const k_folder_changed = "A folder of the master changed while the release was built!";

// The first time a folder of that name is entered, g_at_first_entry is done first.
std::string g_entered_name;
std::function<void()> g_at_first_entry;
int change_at_first_entry(int dir, const char* name, int flags, mode_t mode)
{
	if ((flags & O_DIRECTORY) && name == g_entered_name && g_at_first_entry) {
		auto change = std::move(g_at_first_entry);
		g_at_first_entry = nullptr;
		change();
	}
	return zfs_system.openat(dir, name, flags, mode);
}
DIR* change_at_first_listing(const char* path) // a folder listed by its path
{
	std::string p = path;
	while (!p.empty() && p.back() == '/')
		p.pop_back();
	if (p.substr(p.rfind('/') + 1) == g_entered_name && g_at_first_entry) {
		auto change = std::move(g_at_first_entry);
		g_at_first_entry = nullptr;
		change();
	}
	return zfs_system.opendir(path);
}
const char* const k_build_again = "Nothing was built from it: build again once the master is left alone.";

} // namespace

// A folder of the master that is replaced as the walk enters it, or after
// the walk read it and before its files are packed, stops the build naming
// it, on one thread or eight, with nothing left behind: the walk, the
// packing and the marking of a Windows program enter every folder from the
// master's root by handle, never through a link, and the packing takes
// only the very folder the walk read. What a link leads to (the maker's
// private file, a program outside) is neither shipped nor written: (what
// the folder becomes, the folder, the second line) at each moment (the
// walk entering it, the release folder made, the first archive begun).
TEST_F(PackedAsJudged, AMasterFolderSwappedStopsTheBuildNamingIt)
{
	const std::string priv = tmp.path() + "private/", moved = tmp.path() + "moved";
	auto away = [moved](const std::string& folder) { ASSERT_EQ(rename(folder.c_str(), moved.c_str()), 0); };
	const struct {
		const char* what;
		const char* folder;                           // below the master, with its '/'
		std::function<void(const std::string&)> swap; // given the folder's path, without '/'
		const char* said;
	} rows[] = {
	    {"Windows/zz, a link to the maker's private folder", "Windows/zz/",
	     [&](const std::string& f) {
		     away(f);
		     ASSERT_EQ(symlink(priv.c_str(), f.c_str()), 0);
	     },
	     "A link stands there now: the builder never follows one."},
	    {"Windows, a link to the folder moved", "Windows/",
	     [&](const std::string& f) {
		     away(f);
		     ASSERT_EQ(symlink(moved.c_str(), f.c_str()), 0);
	     },
	     "A link stands there now: the builder never follows one."},
	    {"Windows/zz, a file", "Windows/zz/",
	     [&](const std::string& f) {
		     away(f);
		     write_file(f, "a file");
	     },
	     "A file stands there now."},
	    {"Windows/zz, another folder with the same files", "Windows/zz/",
	     [&](const std::string& f) {
		     away(f);
		     run_sh("cp -a " + sh_quote(moved) + " " + sh_quote(f));
	     },
	     "Another folder stands there now."},
	    {"Windows/zz, gone", "Windows/zz/", away, "It is gone."},
	};
	const struct {
		const char* when;
		int threads;
	} moments[] = {{"walk", 1},          {"walk", 8}, {"release folder made", 1}, {"release folder made", 8},
	               {"first archive", 1}};
	threads_put_back threads;
	struct put_back {
		~put_back()
		{
			zfs = zfs_system;
			g_after_release_made = nullptr;
			g_at_first_archive = nullptr;
			g_at_first_entry = nullptr;
		}
	} put_back;
	for (const auto& at : moments)
		for (const auto& row : rows) {
			if (std::string(at.when) == "walk" && std::string(row.said) == "Another folder stands there now.")
				continue; // a folder put in place before the walk reads it is the folder it reads
			SCOPED_TRACE(std::string(row.what) + ", at the " + at.when + ", threads " + std::to_string(at.threads));
			run_sh("rm -rf " + sh_quote(master) + " " + sh_quote(release()) + " " + sh_quote(moved) + " " +
			       sh_quote(priv));
			make_skeleton();
			put("All/Resources/a.txt", "a");
			put("Windows/zz/Zenthra.dll", "windows library");
			put("Windows/zz/Zenthra.exe", pe_program(false));
			tmp.write("private/Zenthra.dll", "the maker's private file");
			tmp.write("private/Zenthra.exe", pe_program(false));
			ASSERT_EQ(chmod((priv + "Zenthra.dll").c_str(), 0600), 0);
			std::string folder = master + row.folder;
			folder.pop_back();
			auto swap = [&] { row.swap(folder); };
			ordered_pool::max_threads = at.threads;
			if (std::string(at.when) == "walk") {
				g_entered_name = folder.substr(folder.rfind('/') + 1);
				g_at_first_entry = swap;
				zfs.openat = change_at_first_entry;
				zfs.opendir = change_at_first_listing;
			} else if (std::string(at.when) == "first archive") {
				g_first_archive_done = false;
				g_at_first_archive = swap;
				zfs.open = swap_at_the_first_archive;
				zfs.openat = swap_at_the_first_archive_at;
			} else {
				g_release_made = release().substr(0, release().size() - 1);
				g_after_release_made = swap;
				zfs.mkdir = mkdir_then_change;
			}
			alerts.alerts.clear();
			bool built = build();
			zfs = zfs_system;

			EXPECT_FALSE(built);
			EXPECT_EQ(fatal_lines(), std::string(k_folder_changed) + "|" + row.said + "|" + master + row.folder + "|" +
			                             k_build_again);
			EXPECT_FALSE(entry_exists(release())) << "nothing is left behind";
			EXPECT_EQ(read_file_text(priv + "Zenthra.exe"), pe_program(false)) << "what is outside is never written";
		}
}

// The Windows program swapped after the walk for what is no file is never
// opened for reading or writing (a pipe would wait for ever, a device read
// the maker's terminal): the build stops with the walk's words, naming it,
// and leaves nothing: (what the program becomes, the second line).
TEST_F(PackedAsJudged, AProgramSwappedForWhatIsNoFileIsNeverOpened)
{
	struct row_t {
		const char* what;
		std::function<void(const std::string&)> swap; // given the program's path
		const char* said;
	};
	std::vector<row_t> rows = {
	    {"a named pipe", [](const std::string& p) { ASSERT_EQ(unlink(p.c_str()) | mkfifo(p.c_str(), 0666), 0); },
	     "It is a named pipe (FIFO), which no archive can carry."},
	    {"a folder", [](const std::string& p) { ASSERT_EQ(unlink(p.c_str()) | mkdir(p.c_str(), 0755), 0); },
	     "It is a folder, which no archive can carry."},
	};
	if (geteuid() == 0) // only root makes device nodes
		rows.push_back({"a character device",
		                [](const std::string& p) {
			                ASSERT_EQ(unlink(p.c_str()) | mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
		                },
		                "It is a device node, which no archive can carry."});
	struct put_back {
		~put_back()
		{
			zfs = zfs_system;
			g_after_release_made = nullptr;
		}
	} put_back;
	for (const row_t& row : rows) {
		SCOPED_TRACE(row.what);
		run_sh("rm -rf " + sh_quote(master) + " " + sh_quote(release()));
		make_skeleton();
		put("Windows/Zenthra.exe", pe_program(false));
		const std::string exe = master + "Windows/Zenthra.exe";
		g_release_made = release().substr(0, release().size() - 1);
		g_after_release_made = [&] { row.swap(exe); };
		zfs.mkdir = mkdir_then_change;
		alerts.alerts.clear();
		bool built = build();
		zfs = zfs_system;

		EXPECT_FALSE(built);
		EXPECT_EQ(fatal_lines(),
		          "I found something in the master that is not a file!|" + std::string(row.said) + "|" + exe + "|");
		EXPECT_FALSE(entry_exists(release())) << "nothing is left behind";
	}
}

namespace {

// The file of that inode is changed once (g_change), just before its first read.
ino_t g_changed_ino = 0;
std::function<void()> g_change;
ssize_t read_after_a_change(int fd, void* buf, size_t n)
{
	struct stat st;
	if (g_change && fstat(fd, &st) == 0 && st.st_ino == g_changed_ino) {
		auto change = std::move(g_change);
		g_change = nullptr;
		change();
	}
	return zfs_system.read(fd, buf, n);
}

} // namespace

// A file cut short or grown while it is packed stops the build naming it
// and saying so: its archive could hold no version of it at all: (the
// change).
TEST_F(PackedAsJudged, AFileChangedWhileItIsPackedIsNamed)
{
	const std::string big = master + "All/Resources/big.dat";
	const struct {
		const char* what;
		std::function<void()> change;
	} rows[] = {
	    {"cut short", [&] { ASSERT_EQ(truncate(big.c_str(), 1000), 0); }},
	    {"grown",
	     [&] {
		     int fd = open(big.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
		     ASSERT_EQ(write(fd, "more", 4), 4);
		     close(fd);
	     }},
	};
	threads_put_back threads;
	ordered_pool::max_threads = 1;
	for (const auto& row : rows) {
		SCOPED_TRACE(row.what);
		run_sh("rm -rf " + sh_quote(master) + " " + sh_quote(release()));
		make_skeleton();
		put("All/Resources/big.dat", noise(3u << 20, 5));
		struct stat st;
		ASSERT_EQ(stat(big.c_str(), &st), 0);
		g_changed_ino = st.st_ino;
		g_change = row.change;
		zfs.read = read_after_a_change;
		alerts.alerts.clear();
		bool built = build();
		zfs = zfs_system;
		g_change = nullptr;

		EXPECT_FALSE(built);
		EXPECT_EQ(fatal_lines(), "I could not read a file of the master!|It changed while it was packed: build "
		                         "again once nothing writes to it.|" +
		                             big + "|");
		EXPECT_FALSE(entry_exists(release())) << "nothing is left behind";
	}
}

namespace {

// Once the listing's archive takes its name, the release folder is moved.
std::function<void()> g_after_listing_placed;
int rename_then_move(int from_dir, const char* from, int to_dir, const char* to)
{
	int r = zfs_system.renameat(from_dir, from, to_dir, to);
	if (r == 0 && strcmp(to, "directory.txt.zip") == 0 && g_after_listing_placed)
		g_after_listing_placed();
	return r;
}

} // namespace

// The release folder moved away after its last file and once its listing
// is zipped is seen before success is said: the build stops naming it, and
// the moved folder keeps no listing's archive, so it is never served as a
// release.
TEST_F(PackedAsJudged, AReleaseFolderMovedAsItsListingIsPlacedIsNoRelease)
{
	const std::string moved = tmp.path() + "moved";
	make_skeleton();
	put("All/Resources/a.txt", "a");
	const std::string folder = release().substr(0, release().size() - 1);
	g_after_listing_placed = [&] { ASSERT_EQ(rename(folder.c_str(), moved.c_str()), 0); };
	zfs.renameat = rename_then_move;
	bool built = build();
	zfs = zfs_system;
	g_after_listing_placed = nullptr;

	EXPECT_FALSE(built);
	EXPECT_EQ(fatal_lines(),
	          "The release folder was moved away while it was built!|Its listing was not put in place: build again.|" +
	              release() + "|");
	EXPECT_FALSE(entry_exists(moved + "/directory.txt.zip"));
	EXPECT_FALSE(entry_exists(release()));
}

// The first fault the walk meets is the one it reports, on one thread or
// eight, every time: the read-ahead only gathers, so a folder too deep for
// the file layer, read ahead, says nothing before a copy file met earlier;
// alone, it stops the walk as it always has: (the master's faults, the
// alert).
TEST_F(RefusedMaster, TheFirstFaultInWalkOrderIsReportedAtEveryThreadCount)
{
	std::string deep = "Windows/";
	for (char c : {'a', 'b', 'c', 'd', 'e'})
		deep += std::string(97, c) + "/";
	const std::string copy = master + "All/Aircraft/d20/photocopy.txt";
	ASSERT_GE((master + deep).size(), 500u);
	const struct {
		const char* what;
		bool with_copy;
		std::string fatal;
	} rows[] = {
	    {"a copy file before a deep folder", true, "YOU IDIOT!|found a copy file!|" + copy + "|"},
	    {"the deep folder alone", false, "String too long!|" + master + deep + "||"},
	};
	threads_put_back threads;
	for (const auto& row : rows)
		for (int n : {1, 8})
			for (int run = 0; run < 3; ++run) {
				SCOPED_TRACE(std::string(row.what) + ", threads " + std::to_string(n));
				run_sh("rm -rf " + sh_quote(master));
				make_skeleton();
				if (row.with_copy)
					put("All/Aircraft/d20/photocopy.txt", "a copy");
				put(deep + "x.txt", "x");
				ordered_pool::max_threads = n;
				alerts.alerts.clear();
				EXPECT_FALSE(build());
				EXPECT_EQ(fatal_lines(), row.fatal);
				EXPECT_FALSE(entry_exists(release()));
			}
}

// A taken file whose listed path an installer would refuse (more than
// listed_path_max bytes below its platform folder), or whose archive's
// name ("name.zip") would pass the file system's 255 bytes, stops the walk
// naming it, in walk order, on one thread or eight, with nothing left; the
// longest path and name that fit still build: (the master's files, the
// alert or "" when it builds).
TEST_F(RefusedMaster, PathsAndNamesNoInstallerTakesStopTheWalk)
{
	auto n = [](size_t k) { return std::string(k, 'n'); };
	auto e = [](size_t k) { // k characters of two bytes
		std::string s;
		for (size_t i = 0; i < k; ++i)
			s += "\xc3\xa9";
		return s;
	};
	const std::string accents = e(126); // 252 bytes in 126 characters: a name's bound is bytes
	const std::string name_words = "The name of a file of this release is too long for its archive!|"
	                               "Its archive's name (the file's name and .zip) would have ";
	auto path_said = [](const std::string& rel, size_t below) {
		return "A path of this release is too long!|Installers take 244 bytes below the platform folder, this "
		       "one has " +
		       std::to_string(below) + ": shorten its names.|" + rel + "|";
	};
	auto name_said = [&](const std::string& rel, size_t archive) {
		return name_words + std::to_string(archive) + " bytes, names may have 255: shorten it to 251.|" + rel + "|";
	};
	ASSERT_EQ(listed_path_max, 244u);
	const struct {
		std::vector<std::string> files;
		std::string fatal;
	} rows[] = {
	    {{"All/Aircraft/" + n(235)}, ""},
	    {{"All/Aircraft/" + n(236)}, path_said("All/Aircraft/" + n(236), 245)},
	    {{"Windows/d/" + n(242)}, ""},
	    {{"Linux/" + n(245)}, path_said("Linux/" + n(245), 245)},
	    {{"Windows/" + n(251)}, path_said("Windows/" + n(251), 251)},
	    {{"Windows/" + n(252)}, name_said("Windows/" + n(252), 256)},
	    {{"Windows/" + n(255)}, name_said("Windows/" + n(255), 259)},
	    {{"All/Aircraft/" + accents}, name_said("All/Aircraft/" + accents, 256)},
	    // A path's bound is bytes too: 127 characters below the platform folder, but 245 bytes.
	    {{"All/Aircraft/" + e(117) + "n"}, ""},
	    {{"All/Aircraft/" + e(118)}, path_said("All/Aircraft/" + e(118), 245)},
	    {{"All/Aircraft/" + n(236), "All/Resources/photocopy.png"}, path_said("All/Aircraft/" + n(236), 245)},
	    {{"All/Aircraft/photocopy.png", "Windows/" + n(252)},
	     "YOU IDIOT!|found a copy file!|" + master + "All/Aircraft/photocopy.png|"},
	    {{"All/Aircraft/x/" + n(240), "Macintosh/" + n(253)}, path_said("All/Aircraft/x/" + n(240), 251)},
	};
	threads_put_back threads;
	for (const auto& row : rows)
		for (int t : {1, 8}) {
			SCOPED_TRACE(row.files.front().substr(0, 40) + "..., threads " + std::to_string(t));
			run_sh("rm -rf " + sh_quote(master) + " " + sh_quote(release()));
			make_skeleton();
			for (const std::string& f : row.files)
				put(f, "x");
			ordered_pool::max_threads = t;
			alerts.alerts.clear();
			bool built = build();
			EXPECT_EQ(fatal_lines(), row.fatal);
			EXPECT_EQ(built, row.fatal.empty());
			if (built) {
				const std::string& f = row.files.front();
				EXPECT_NE(built_listing().find(" " + f.substr(f.rfind('/') + 1) + "\n"), std::string::npos);
				EXPECT_TRUE(entry_exists(release() + f + ".zip"));
			} else {
				EXPECT_FALSE(entry_exists(release())) << "nothing is left behind";
			}
		}
}

namespace {

// Once the packing has read the link of that name (by name in its folder),
// g_after_link_read is done.
std::string g_link_name;
std::function<void()> g_after_link_read;
ssize_t readlinkat_then_change(int dir, const char* name, char* buf, size_t n)
{
	ssize_t r = zfs_system.readlinkat(dir, name, buf, n);
	if (g_link_name == name && g_after_link_read) {
		auto change = std::move(g_after_link_read);
		g_after_link_read = nullptr;
		change();
	}
	return r;
}

// Opens that reach the file or folder of that inode, by path or by name.
ino_t g_watched_ino = 0;
std::atomic<int> g_opens_of_watched{0};
int opened_watched(int fd)
{
	struct stat st;
	if (fd >= 0 && g_watched_ino && fstat(fd, &st) == 0 && st.st_ino == g_watched_ino)
		++g_opens_of_watched;
	return fd;
}
int open_watched(const char* path, int flags, mode_t mode)
{
	return opened_watched(zfs_system.open(path, flags, mode));
}

// The first time that name is opened for writing by name in an open folder
// (the marking of a Windows program, after its look), g_before_open is
// done first; every open is watched.
std::string g_opened_name;
std::function<void()> g_before_open;
int openat_watched(int dir, const char* name, int flags, mode_t mode)
{
	if (g_opened_name == name && (flags & O_ACCMODE) == O_RDWR && g_before_open) {
		auto change = std::move(g_before_open);
		g_before_open = nullptr;
		change();
	}
	if (g_entered_name == name && (flags & O_DIRECTORY) && g_at_first_entry) {
		auto change = std::move(g_at_first_entry);
		g_at_first_entry = nullptr;
		change();
	}
	return opened_watched(zfs_system.openat(dir, name, flags, mode));
}

ino_t inode_of(const std::string& path)
{
	struct stat st;
	return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

struct hooks_put_back {
	~hooks_put_back()
	{
		zfs = zfs_system;
		g_after_link_read = nullptr;
		g_before_open = nullptr;
		g_at_first_entry = nullptr;
		g_watched_ino = 0;
	}
};

} // namespace

// A link's unpacked size in the listing is its own, what its archive holds
// (its text), read without following it: a link turned toward the maker's
// private file once it was packed gets neither that file's size into the
// listing nor the file opened: (the link's text, its kilobytes listed).
TEST_F(PackedAsJudged, ALinksSizeIsItsOwnNeverWhatItLeadsTo)
{
	std::string dots; // 1,505 characters that lead to a.txt
	for (int i = 0; i < 750; ++i)
		dots += "./";
	dots += "a.txt";
	const struct {
		std::string target;
		int kb;
	} rows[] = {{"a.txt", 0}, {dots, 1}};
	const std::string priv = tmp.path() + "private.dat";
	write_file(priv, std::string(123000, 'p'));
	ASSERT_EQ(chmod(priv.c_str(), 0600), 0);
	hooks_put_back put_back;
	for (const auto& row : rows) {
		SCOPED_TRACE(row.target.substr(0, 20));
		run_sh("rm -rf " + sh_quote(master) + " " + sh_quote(release()));
		make_skeleton();
		put("All/Resources/a.txt", "a");
		const std::string link = master + "All/Resources/lnk";
		ASSERT_EQ(symlink(row.target.c_str(), link.c_str()), 0);
		g_link_name = "lnk";
		g_after_link_read = [&] { swap_for_link(link, priv); };
		g_watched_ino = inode_of(priv);
		g_opens_of_watched = 0;
		zfs.readlinkat = readlinkat_then_change;
		zfs.open = open_watched;
		zfs.openat = openat_watched;
		alerts.alerts.clear();
		bool built = build();
		zfs = zfs_system;

		ASSERT_TRUE(built) << fatal_lines();
		EXPECT_NE(built_listing().find(" " + std::to_string(row.kb) + " " + MD5_of_text(row.target) + " lnk\n"),
		          std::string::npos)
		    << built_listing();
		EXPECT_EQ(g_opens_of_watched, 0) << "the private file is never opened";
	}
}

// The Windows program swapped between the marking's look and its open for
// what is no file stops the build in the walk's words, naming it, never
// with the open's error code, and leaves nothing: (what the program
// becomes, the second line).
TEST_F(PackedAsJudged, AProgramSwappedBetweenItsLookAndItsOpenIsSaidInWords)
{
	struct row_t {
		const char* what;
		std::function<void(const std::string&)> swap; // given the program's path
		const char* said;
		uid_t build_as = 0; // 0: the test's own user
	};
	// Made by root before the build, put in place by the maker.
	const std::string pipe = tmp.path() + "pipe";
	auto other_users_pipe = [&](const std::string& p) {
		ASSERT_EQ(unlink(p.c_str()) | rename(pipe.c_str(), p.c_str()), 0);
	};
	std::vector<row_t> rows = {
	    {"a folder (the open: EISDIR)",
	     [](const std::string& p) { ASSERT_EQ(unlink(p.c_str()) | mkdir(p.c_str(), 0755), 0); },
	     "It is a folder, which no archive can carry."},
	    {"a named pipe (the open succeeds)",
	     [](const std::string& p) { ASSERT_EQ(unlink(p.c_str()) | mkfifo(p.c_str(), 0666), 0); },
	     "It is a named pipe (FIFO), which no archive can carry."},
	};
	if (geteuid() == 0) { // only root makes device nodes and builds as another user
		rows.push_back({"a character device",
		                [](const std::string& p) {
			                ASSERT_EQ(unlink(p.c_str()) | mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
		                },
		                "It is a device node, which no archive can carry."});
		rows.push_back({"another user's pipe the maker may not open (the open: EACCES)", other_users_pipe,
		                "It is a named pipe (FIFO), which no archive can carry.", link_layout::k_user});
	}
	hooks_put_back put_back;
	for (const row_t& row : rows) {
		SCOPED_TRACE(row.what);
		run_sh("rm -rf " + sh_quote(master) + " " + sh_quote(release()));
		make_skeleton();
		put("Windows/Zenthra.exe", pe_program(false));
		const std::string exe = master + "Windows/Zenthra.exe";
		g_opened_name = "Zenthra.exe";
		g_before_open = [&] { row.swap(exe); };
		zfs.openat = openat_watched;
		std::string told;
		if (row.build_as) {
			ASSERT_EQ(run_sh("chmod -R go+rwX " + sh_quote(tmp.path())), 0);
			ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
			ASSERT_EQ(chown(pipe.c_str(), link_layout::k_other, link_layout::k_other), 0);
			told = link_layout::as_user(row.build_as, [&] {
				alerts.alerts.clear();
				if (xer.is_open())
					xer.close();
				open_log();
				return build() ? "built" : fatal_lines();
			});
		} else {
			alerts.alerts.clear();
			told = build() ? "built" : fatal_lines();
		}
		zfs = zfs_system;

		EXPECT_EQ(told, "I found something in the master that is not a file!|" + std::string(row.said) + "|" + exe + "|");
		EXPECT_FALSE(entry_exists(release())) << "nothing is left behind";
	}
}

// A folder of the master swapped for a link to the maker's private folder
// between the listing of the folder above (the look) and its entering (the
// open) is refused as a link, and the private folder is never entered, on
// one thread or eight.
TEST_F(PackedAsJudged, AFolderSwappedForALinkAsItIsEnteredIsNeverFollowed)
{
	const std::string priv = tmp.path() + "private", moved = tmp.path() + "moved";
	threads_put_back threads;
	hooks_put_back put_back;
	for (int t : {1, 8}) {
		SCOPED_TRACE("threads " + std::to_string(t));
		run_sh("rm -rf " + sh_quote(master) + " " + sh_quote(release()) + " " + sh_quote(moved) + " " +
		       sh_quote(priv));
		make_skeleton();
		put("Windows/zz/Zenthra.dll", "windows library");
		tmp.write("private/Zenthra.dll", "the maker's private file");
		const std::string folder = master + "Windows/zz";
		g_entered_name = "zz";
		g_at_first_entry = [&] {
			ASSERT_EQ(rename(folder.c_str(), moved.c_str()), 0);
			ASSERT_EQ(symlink(priv.c_str(), folder.c_str()), 0);
		};
		g_watched_ino = inode_of(priv);
		g_opens_of_watched = 0;
		ordered_pool::max_threads = t;
		zfs.open = open_watched;
		zfs.openat = openat_watched;
		alerts.alerts.clear();
		bool built = build();
		zfs = zfs_system;

		EXPECT_FALSE(built);
		EXPECT_EQ(fatal_lines(), std::string(k_folder_changed) + "|A link stands there now: the builder never follows "
		                                                         "one.|" +
		                             master + "Windows/zz/|" + k_build_again);
		EXPECT_EQ(g_opens_of_watched, 0) << "the private folder is never entered";
		EXPECT_FALSE(entry_exists(release())) << "nothing is left behind";
	}
}
