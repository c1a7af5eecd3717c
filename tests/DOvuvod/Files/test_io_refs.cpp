// File references, the symbolic-link test, framework bundles and file actions.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "Files/io_refs.h"
#include "Files/io_utils.h"
#include "support/alert_capture.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace {

// Narrows each UTF-16 unit to one byte, so the result is right only for ASCII names. The count
// comes from length; no terminator is looked for.
std::string name_text(const HFSUniStr255& n)
{
	std::string s;
	for (int i = 0; i < n.length; ++i) s += (char)n.unicode[i];
	return s;
}

} // namespace

// ---- references ---------------------------------------------------------------------

TEST(FilePathToFSRefAndName, NamedFormAddressesAFileThatDoesNotExistYet)
{
	// With a name to fill, the last component is split off and not looked up; only the folder
	// before it has to exist. NewFile is never created here, and the call still returns 0 with the
	// reference on Existing/Folder.
	TempDir dir;
	dir.mkdirs("Existing/Folder");
	FSRef ref;
	HFSUniStr255 name;
	ASSERT_EQ(FilePathToFSRefAndName((dir.path() + "Existing/Folder/NewFile").c_str(), &ref, &name), 0);
	EXPECT_EQ(std::string(ref.path), real_path_of(dir.path() + "Existing/Folder"));
	EXPECT_EQ(name_text(name), "NewFile");
}

TEST(FilePathToFSRefAndName, MissingParentIsNotFound)
{
	TempDir dir;
	FSRef ref;
	HFSUniStr255 name;
	// -43 is the File Manager's "File not found". The named form gives it for the parent folder,
	// since there would be nothing for the reference to point at.
	EXPECT_EQ(FilePathToFSRefAndName((dir.path() + "Missing/NewFile").c_str(), &ref, &name), -43);
}

// Passing a null name asks for a reference to the object itself, so the whole path must exist:
// f.txt gives 0, the absent g.txt gives -43.
TEST(FilePathToFSRefAndName, UnnamedFormNeedsTheObject)
{
	TempDir dir;
	dir.write("f.txt", "x");
	FSRef ref;
	ASSERT_EQ(FilePathToFSRefAndName((dir.path() + "f.txt").c_str(), &ref, nullptr), 0);
	EXPECT_EQ(std::string(ref.path), real_path_of(dir.path() + "f.txt"));
	EXPECT_EQ(FilePathToFSRefAndName((dir.path() + "g.txt").c_str(), &ref, nullptr), -43);
}

TEST(FilePathToFSRefAndName, FolderPathKeepsItsSlashInTheName)
{
	TempDir dir;
	dir.mkdirs("A/B");
	FSRef ref;
	HFSUniStr255 name;
	// The slash at the very end is not taken as the split point. "A/B/" divides before B, giving
	// the parent A and the name "B/" with its slash, so a caller that needs the bare name has to
	// strip it.
	ASSERT_EQ(FilePathToFSRefAndName((dir.path() + "A/B/").c_str(), &ref, &name), 0);
	EXPECT_EQ(std::string(ref.path), real_path_of(dir.path() + "A"));
	EXPECT_EQ(name_text(name), "B/");
}

TEST(FSRefToFilePath, GivesThePathFromTheVolumeDown)
{
	TempDir dir;
	dir.write("a/b.txt", "x");
	FSRef ref;
	ASSERT_EQ(FilePathToFSRefAndName((dir.path() + "a/b.txt").c_str(), &ref, nullptr), 0);
	std::string path;
	ASSERT_EQ(FSRefToFilePath(&ref, path), 0);
	EXPECT_EQ(path, real_path_of(dir.path() + "a/b.txt"));
}

TEST(FSSpec, RoundTripsThroughThePath)
{
	TempDir dir;
	dir.write("sub/movie.mov", "x");
	FSSpec spec;
	// The slash after movie.mov is dropped on the way in. The name is a Pascal string, with its
	// length in byte 0 (here 9) and the text from byte 1, hence the + 1 in the check below.
	ASSERT_EQ(FilePathToFSSpec((dir.path() + "sub/movie.mov/").c_str(), spec), 0);
	EXPECT_EQ(std::string((const char*)spec.name + 1, spec.name[0]), "movie.mov");
	std::string path;
	ASSERT_EQ(FSSpecToFilePath(spec, path), 0);
	EXPECT_EQ(path, real_path_of(dir.path() + "sub/movie.mov"));
}

TEST(FSSpec, ComponentBeforeADoubleColonIsDropped)
{
	TempDir dir;
	dir.write("Disk:A:C", "x"); // colons are ordinary name bytes here
	FSSpec spec;
	// A double colon steps up one level, as in classic Mac paths: in "Disk:A:B::C" the B goes and
	// "Disk:A:C" is left. That is the file written above, so the lookup succeeds; a path with no
	// such file still ends in -43.
	ASSERT_EQ(FilePathToFSSpec((dir.path() + "Disk:A:B::C").c_str(), spec), 0);
	EXPECT_EQ(std::string((const char*)spec.name + 1, spec.name[0]), "Disk:A:C");
	EXPECT_EQ(FilePathToFSSpec((dir.path() + "missing").c_str(), spec), -43);
}

struct CfmCase {
	const char* posix;
	const char* hfs;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CfmCase. Without it a failing case would be shown as the raw bytes of its two pointers.
static void PrintTo(const CfmCase& c, std::ostream* os) { *os << c.posix; }


class ConvertPathToCFMCases : public ::testing::TestWithParam<CfmCase> {};

// The conversion rewrites the string in place, so each case works on its own copy of the
// parameter.
TEST_P(ConvertPathToCFMCases, UsesColonsAndKeepsAFinalSeparator)
{
	std::string p = GetParam().posix;
	ConvertPathToCFM(p);
	EXPECT_EQ(p, GetParam().hfs);
}

// In "/tmp/movies/" the leading slash goes and the other two turn into colons, which keeps the
// mark of a folder at the end. A colon inside a name becomes a slash, as in "a:b" to "a/b",
// because the colon is now the separator.
INSTANTIATE_TEST_SUITE_P(Cases, ConvertPathToCFMCases, ::testing::Values(
	CfmCase{ "/tmp/movies/", "tmp:movies:" },
	CfmCase{ "/tmp/take 1.mov", "tmp:take 1.mov" },
	CfmCase{ "/tmp/a:b", "tmp:a/b" }));

// ---- symbolic links ------------------------------------------------------------------------

TEST(IsSimLink, LinkIsReportedWithItsTarget)
{
	TempDir dir;
	dir.write("file.txt", "x");
	dir.mkdirs("folder");
	ASSERT_EQ(symlink("file.txt", (dir.path() + "to_file").c_str()), 0);
	ASSERT_EQ(symlink("folder", (dir.path() + "to_folder").c_str()), 0);
	// The target of this link does not exist. It must still count as a link, which shows that the
	// test looks at the link and not at what it leads to.
	ASSERT_EQ(symlink("gone", (dir.path() + "dangling").c_str()), 0);

	struct { const char* name; int result; const char* target; } cases[] = {
		{ "to_file",   1, "file.txt" },
		{ "to_folder", 1, "folder" },
		{ "dangling",  1, "gone" },
		{ "file.txt",  0, "" },
		{ "folder",    0, "" },
		{ "missing",   0, "" },
	};
	for (auto& c : cases) {
		// Set afresh for each case, so a target left from an earlier link cannot pass for this
		// one, and a non-link can be seen to leave the string alone. Targets come back as stored
		// in the link: "file.txt", without the folder.
		std::string target = "untouched";
		EXPECT_EQ(is_sim_link((dir.path() + c.name).c_str(), &target), c.result) << c.name;
		if (c.result) EXPECT_EQ(target, c.target) << c.name;
		else EXPECT_EQ(target, "untouched") << c.name;
	}
	// The target may be null when only the yes or no is wanted.
	EXPECT_EQ(is_sim_link((dir.path() + "to_file").c_str(), nullptr), 1);
}

// Only the last component decides. The path runs through the link "alias", but file.txt at its end
// is a regular file, so the answer is 0.
TEST(IsSimLink, FileReachedThroughALinkedFolderIsNoLink)
{
	TempDir dir;
	dir.write("folder/file.txt", "x");
	ASSERT_EQ(symlink("folder", (dir.path() + "alias").c_str()), 0);
	EXPECT_EQ(is_sim_link((dir.path() + "alias/file.txt").c_str(), nullptr), 0);
}

// ---- bundles ---------------------------------------------------------------------------------

TEST(LoadBundle, OpenGLFrameworkLoadsAndResolvesEntryPoints)
{
	CFBundleRef bundle = nullptr;
	ASSERT_EQ(load_bundle_by_filename("OpenGL.framework", 0, &bundle), 0);
	ASSERT_NE(bundle, nullptr);
	EXPECT_NE(CFBundleGetFunctionPointerForName(bundle, "glGetString"), nullptr);
	EXPECT_EQ(CFBundleGetFunctionPointerForName(bundle, "glNoSuchCall"), nullptr);
	// Releases the reference received through the out parameter. The call below passes null there,
	// which is accepted when only the result matters.
	CFRelease(bundle);
	EXPECT_EQ(load_bundle_by_filename("OpenGL.framework", 0, nullptr), 0);
}

TEST(LoadBundle, UnknownFrameworkFailsSilentlyWithoutReport)
{
	AlertCapture alerts;
	CFBundleRef bundle = nullptr;
	int r = load_bundle_by_filename("NoSuchKit.framework", 0, &bundle);
	// Either code passes: -43 for not found or -54 for a permissions error. The bundle pointer
	// must be null after both.
	EXPECT_TRUE(r == -43 || r == -54) << r;
	EXPECT_EQ(bundle, nullptr);
	EXPECT_TRUE(alerts.alerts.empty());
}

TEST(LoadBundle, UnknownFrameworkWithReportIsFatal)
{
	AlertCapture alerts;
	// The second argument turns the same failure into a fatal alert, which arrives here as an
	// exception while AlertCapture keeps its texts.
	EXPECT_THROW(load_bundle_by_filename("NoSuchKit.framework", 1, nullptr), fatal_alert);
	ASSERT_EQ(alerts.alerts.size(), 1u);
	EXPECT_EQ(alerts.alerts[0].s1, "Could not find bundle in frameworks folder");
	EXPECT_EQ(alerts.alerts[0].s4, "NoSuchKit.framework");
	EXPECT_EQ(alerts.alerts[0].file, "DOvuvod/Files/io_utils");
	// File and line are compared literally, so this fails if the alert is given another line
	// number.
	EXPECT_EQ(alerts.alerts[0].line, 1920);
}

// ---- file actions ----------------------------------------------------------------------------

TEST(MakeFileExecutable, SetsRwxrXrX)
{
	TempDir dir;
	dir.write("Contents/MacOS/tool", "#!/bin/sh\n");
	// Starting from 0600 makes sure that the 0755 found below comes from the call. The mask 07777
	// drops the file type bits from st_mode before comparing.
	ASSERT_EQ(chmod((dir.path() + "Contents/MacOS/tool").c_str(), 0600), 0);
	EXPECT_EQ(make_file_executable((dir.path() + "Contents/MacOS/tool").c_str()), 0);
	struct stat st;
	ASSERT_EQ(stat((dir.path() + "Contents/MacOS/tool").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0755u);
	EXPECT_EQ(make_file_executable((dir.path() + "missing").c_str()), ENOENT);
}

// A failed start comes back as an errno value and the calling process keeps running; only a start
// that works ends it, as the next test shows.
TEST(LaunchApp, ProgramThatCannotRunIsReportedAndThisOneGoesOn)
{
	TempDir dir;
	dir.write("not_a_program", "plain text");
	EXPECT_EQ(launch_app(dir.path() + "absent", "x"), ENOENT);
	EXPECT_EQ(launch_app(dir.path() + "not_a_program", ""), EACCES);
}

TEST(LaunchAppDeathTest, StartsTheBundlesExecutableWithThePathAndEnds)
{
	TempDir dir;
	std::string out = dir.path() + "args.txt";
	// The script prints every argument followed by a bar, so the number of arguments and the place
	// where each ends can be read from the file.
	dir.write("Tool.app/Contents/MacOS/Tool", "#!/bin/sh\nprintf '%s|' \"$@\" > '" + out + "'\n");
	ASSERT_EQ(chmod((dir.path() + "Tool.app/Contents/MacOS/Tool").c_str(), 0755), 0);
	// A successful launch ends the calling process with code 1, so it has to run in the child
	// process of a death test. HOME is set inside the block and so changes only in that child.
	EXPECT_EXIT({
		setenv("HOME", dir.path().c_str(), 1);
		launch_app(dir.path() + "Tool.app/", "/dest/with space");
	}, ::testing::ExitedWithCode(1), "");
	// The launched tool runs on its own: a minute at most on a loaded machine.
	for (int i = 0; i < 6000 && read_file_text(out).empty(); ++i) usleep(10000);
	// Two arguments arrived: the switch and the path. The space did not split the path, so no
	// shell took it apart on the way.
	EXPECT_EQ(read_file_text(out), "-path|/dest/with space|");
}

// ---- large-address-aware flag ------------------------------------------------------------------

namespace {

// A DOS header pointing at offset 128, where a PE signature and COFF header sit.
std::string pe_file(uint16_t characteristics, bool pe_signature = true)
{
	// 128 bytes up to the signature, 24 for the signature (4) and COFF header (20), and 16 spare.
	std::string f(128 + 24 + 16, '\0');
	f[0] = 'M'; f[1] = 'Z';
	// Offset 60 holds the little-endian position of the PE signature. 128 fits in its lowest byte,
	// and the other three stay zero.
	f[60] = (char)128;
	if (pe_signature) { f[128] = 'P'; f[129] = 'E'; }
	// The characteristics are the last two bytes of the COFF header: 4 for the signature plus 18
	// gives 22. Low byte first.
	f[128 + 22] = (char)(characteristics & 0xff);
	f[128 + 23] = (char)(characteristics >> 8);
	return f;
}

uint16_t characteristics_of(const std::string& f)
{
	// The casts to unsigned char keep a byte of 0x80 or more from being sign-extended and filling
	// the upper bits of the result.
	return (uint16_t)((unsigned char)f[128 + 22] | (unsigned char)f[128 + 23] << 8);
}

} // namespace

TEST(LargeAddressAware, SetsTheFlagAndKeepsTheRest)
{
	TempDir dir;
	dir.write("a.exe", pe_file(0x0102));
	EXPECT_EQ(make_file_large_address_aware(dir.path() + "a.exe"), 0);
	std::string f = read_file_text(dir.path() + "a.exe");
	// The flag is 0x0020: 0x0102 | 0x0020 = 0x0122, so both bits set before are still there.
	EXPECT_EQ(characteristics_of(f), 0x0122);
	EXPECT_EQ(f.size(), pe_file(0).size());
}

TEST(LargeAddressAware, AlreadyMarkedStaysMarked)
{
	TempDir dir;
	dir.write("a.exe", pe_file(0x0022));
	EXPECT_EQ(make_file_large_address_aware(dir.path() + "a.exe"), 0);
	EXPECT_EQ(characteristics_of(read_file_text(dir.path() + "a.exe")), 0x0022);
}

// A marked program is not written at all (its time stays), and a link is
// not followed: what it leads to is left as it is.
TEST(LargeAddressAware, WritesNothingMarkedAndNothingThroughALink)
{
	TempDir dir;
	dir.write("a.exe", pe_file(0x0022));
	dir.write("b.exe", pe_file(0x0002));
	std::string a = dir.path() + "a.exe", link = dir.path() + "link.exe";
	// A modification time far in the past shows up any write to a.exe, even one that puts back the
	// same bytes.
	struct timeval long_ago[2] = {{1600000000, 0}, {1600000000, 0}};
	ASSERT_EQ(utimes(a.c_str(), long_ago), 0);
	ASSERT_EQ(symlink("b.exe", link.c_str()), 0);
	EXPECT_EQ(make_file_large_address_aware(a), 0);
	// b.exe is unmarked on purpose: had the link been followed, its characteristics would have
	// become 0x0022 and the last comparison would fail.
	EXPECT_EQ(make_file_large_address_aware(link), ELOOP);
	struct stat st;
	ASSERT_EQ(stat(a.c_str(), &st), 0);
	EXPECT_EQ(st.st_mtime, 1600000000);
	EXPECT_EQ(read_file_text(dir.path() + "b.exe"), pe_file(0x0002));
}

TEST(LargeAddressAware, RefusesWhatIsNotAWindowsExecutable)
{
	TempDir dir;
	dir.write("text.exe", std::string(100, 'x'));
	dir.write("not_pe.exe", pe_file(0, false));
	dir.write("short.exe", "MZ");
	EXPECT_EQ(make_file_large_address_aware(dir.path() + "text.exe"), kErrNotMZ);
	EXPECT_EQ(make_file_large_address_aware(dir.path() + "not_pe.exe"), kErrNotPE);
	// "MZ" alone passes the first signature test, but the file ends before the rest of the header
	// can be read. That gives 5, the value of EIO, and not kErrNotPE.
	EXPECT_EQ(make_file_large_address_aware(dir.path() + "short.exe"), 5);
	EXPECT_EQ(make_file_large_address_aware(dir.path() + "absent.exe"), ENOENT);
	EXPECT_EQ(read_file_text(dir.path() + "not_pe.exe"), pe_file(0, false));
}
