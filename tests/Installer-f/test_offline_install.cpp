// A whole install without a network: a release folder of per-file archives
// and a zipped listing, unpacked into a destination by the engine's steps.
#include "release_fixture.h"

#include "Files/io_utils.h"

#include <sys/stat.h>

#include <map>

namespace {

struct OfflineInstall : ReleaseTest {
	// What the streams do for every file, in listing order.
	void run_streams()
	{
		for (const file_history_struct& h : sim_info) {
			const file_version_struct& l = h.versions.back();
			std::string local = local_path_of(l.rel_path);
			if (l.do_delete) {
				delete_file(local);
				register_deleted_file(local);
			} else if (l.do_install) {
				std::string archive = temp_path + "0.zip";
				ASSERT_EQ(run_sh("cp " + sh_quote(release + l.rel_path + ".zip") + " " +
				                 sh_quote(archive)),
				          0);
				EXPECT_EQ(extract_and_delete_file(archive, local, l.sig_want), extract_ok)
				    << l.rel_path;
			}
		}
		install_end_steps();
	}
};

} // namespace

TEST_F(OfflineInstall, UpdatesTheDestinationToTheRelease)
{
	build_release({
	    {0, "All/Resources/new.txt", {"new 1"}},
	    {0, "All/Resources/current.txt", {"cur 1"}},
	    {0, "All/Resources/old.txt", {"old 1", "old 2"}},
	    {0, "All/Resources/mine.txt", {"mine 1"}},
	    {0, "All/Resources/keep.txt", {"keep 1"}},
	    {0, "All/Obsolete/gone.txt", {"gone 1", nullptr}},
	    {0, "All/Mixed/sub/gone2.txt", {"gone2 1", nullptr}},
	    {1, "Macintosh/Zenthra.app/Contents/MacOS/Zenthra", {"mac binary"}},
	    {1, "Macintosh/Resources/plugins/Lib.framework/A/lib.dylib", {"dylib"}},
	    {1, "Macintosh/Resources/plugins/Lib.framework/Current", {"A"}, "A"},
	    {2, "Windows/Zenthra.exe", {"windows binary"}},
	});
	// The destination as an earlier release and the user left it.
	tmp.mkdirs("Zenthra/Resources");
	tmp.mkdirs("Zenthra/Obsolete");
	tmp.mkdirs("Zenthra/Mixed/sub");
	write_file(dest + "Resources/current.txt", "cur 1");
	write_file(dest + "Resources/old.txt", "old 1");
	write_file(dest + "Resources/mine.txt", "edited by the user");
	write_file(dest + "Resources/keep.txt", "also edited");
	write_file(dest + "Obsolete/gone.txt", "gone 1");
	write_file(dest + "Mixed/sub/gone2.txt", "gone2 1");
	write_file(dest + "Mixed/notes.txt", "the user's own file");

	// The listing arrives zipped, is unpacked into the temporary folder and read.
	ASSERT_EQ(zip_to_file(release + "directory.txt.zip", temp, nullptr, 0), 0);
	ASSERT_EQ(read_directory(temp + "directory.txt", "Reading"), 3);
	EXPECT_EQ(stg.down_kb_req, 3.0f * 7); // new, old, mine, keep, binary, dylib, link
	make_dirs();
	answer = [&](const std::string& path, int) { return path == dest + "Resources/mine.txt" ? 1 : 2; };
	ASSERT_EQ(choose_files(), 1);
	ASSERT_EQ(questions.size(), 2u);
	stg.rename_folder = 1;
	run_streams();
	EXPECT_TRUE(alerts.alerts.empty());

	// Renamed after the release, since platform files were installed.
	std::string done = tmp.path() + "Zenthra 9 Beta/";
	EXPECT_EQ(dest_dir_path, done);
	EXPECT_EQ(tree_of(done),
	          "./Mixed\n"
	          "./Mixed/notes.txt\n"
	          "./Output\n./Output/FMS plans\n./Output/logbooks\n./Output/movies\n"
	          "./Output/situations\n"
	          "./Resources\n"
	          "./Resources/current.txt\n"
	          "./Resources/keep.txt\n"
	          "./Resources/mine.txt\n"
	          "./Resources/new.txt\n"
	          "./Resources/old.txt\n"
	          "./Resources/plugins\n"
	          "./Resources/plugins/Lib.framework\n"
	          "./Resources/plugins/Lib.framework/A\n"
	          "./Resources/plugins/Lib.framework/A/lib.dylib\n"
	          "./Resources/plugins/Lib.framework/Current\n"
	          "./Resources/preferences\n"
	          "./Zenthra.app\n./Zenthra.app/Contents\n./Zenthra.app/Contents/MacOS\n"
	          "./Zenthra.app/Contents/MacOS/Zenthra\n");
	EXPECT_EQ(read_file_text(done + "Resources/old.txt"), "old 2");
	EXPECT_EQ(read_file_text(done + "Resources/mine.txt"), "mine 1");
	EXPECT_EQ(read_file_text(done + "Resources/keep.txt"), "also edited");
	EXPECT_EQ(read_file_text(done + "Resources/plugins/Lib.framework/Current/lib.dylib"), "dylib");
	struct stat st;
	ASSERT_EQ(stat((done + "Zenthra.app/Contents/MacOS/Zenthra").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0755u);
	EXPECT_EQ(tree_of(temp), "./directory.txt\n"); // every archive was deleted

	// A new scan of the renamed folder finds only the kept file out of date.
	ASSERT_EQ(read_directory(temp + "directory.txt", "Reading"), 3);
	EXPECT_EQ(stg.down_kb_req, 3.0f);
}
