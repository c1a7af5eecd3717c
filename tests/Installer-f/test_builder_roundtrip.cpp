// A release built from a master, served by nginx and installed by the
// engine; then the master changes, the next release is built over the first
// one's listing, and the installation is updated to match it.
#include "builder_fixture.h"

#include "Files/io_utils.h"
#include "Files/io_zip.h"
#include "OOPS_cpp/http.h"
#include "OOPS_cpp/xtim.h"
#include "support/nginx_server.h"
#include "support/wait.h"

#include <chrono>

namespace {

struct BuildServeInstall : BuilderTest {
	NginxServer ng;
	std::map<std::string, std::string> files; // master path -> contents

	void SetUp() override
	{
		BuilderTest::SetUp();
		stg.num_servers = 1;
		stg.os_choice = 3; // Linux
		server_name[0] = "mirror.test";
	}
	void TearDown() override
	{
		http.net_drop_all();
		BuilderTest::TearDown();
	}
	void set(const std::string& rel, const std::string& data)
	{
		files[rel] = data;
		put(rel, data);
	}
	void remove(const std::string& rel)
	{
		files.erase(rel);
		run_sh("rm " + sh_quote(master + rel));
	}
	// Builds into tmp/folder/ and points the mirror at the release there.
	void build_and_serve(const std::string& folder)
	{
		tmp.mkdirs(folder);
		point_at(tmp.path() + folder + "/");
		ASSERT_TRUE(build()) << fatal_lines();
		server_path[0] = "/" + folder + "/" + sim_name + "/";
		if (!ng.port()) {
			ng.add_site("mirror.test", tmp.path());
			ASSERT_TRUE(ng.start());
		}
		http.proxy_host = "127.0.0.1";
		http.proxy_port_int = ng.port();
	}
	// Fetches the zipped listing from the mirror, as the installer does.
	void fetch_listing()
	{
		std::string local = temp + "directory.txt.zip";
		std::string path = server_path[0] + "directory.txt.zip";
		int r = 0;
		wait_until([&] { return (r = http.net_check(1, server_name[0], path, local)) != 0; }, std::chrono::seconds(60),
		           std::chrono::milliseconds(1));
		ASSERT_EQ(r, 1);
		ASSERT_EQ(zip_to_file(local, temp, nullptr, 0), 0);
		delete_file(local);
	}
	void install()
	{
		ASSERT_NO_FATAL_FAILURE(fetch_listing());
		ASSERT_EQ(read_directory(temp + "directory.txt", "Reading the release listing"), 3);
		make_dirs();
		ASSERT_EQ(choose_files(), 1);
		ASSERT_EQ(prepare_destination(), 0); // the deletions, as INSTALL orders them
		next = next_struct{};
		next.start_time = xtim.act_time;
		next.stream_on[0] = next.stream_on[1] = 1;
		next.stream_wants_file[0] = next.stream_wants_file[1] = 1;
		int r = 0;
		wait_until([&] { return (r = grab_files()) != 0; }, std::chrono::seconds(60), std::chrono::microseconds(200));
		ASSERT_EQ(r, 1);
		EXPECT_EQ(stg.install_error, 0);
	}
	// The installation as the master says it should be for Linux: the shared
	// tree and the Linux folder, without their platform folders.
	void expect_installed_as_master()
	{
		std::string want;
		std::map<std::string, std::string> wanted;
		for (const auto& f : files) {
			size_t slash = f.first.find('/');
			std::string top = f.first.substr(0, slash);
			if (top == "All" || top == "Linux")
				wanted[f.first.substr(slash + 1)] = f.second;
		}
		std::string listed;
		run_sh("cd " + sh_quote(dest) + " && find . -type f | sort", &listed);
		for (const auto& w : wanted)
			want += "./" + w.first + "\n";
		std::string sorted;
		run_sh("printf %s " + sh_quote(want) + " | sort", &sorted);
		EXPECT_EQ(listed, sorted);
		for (const auto& w : wanted)
			EXPECT_EQ(read_file_text(dest + w.first), w.second) << w.first;
	}
};

} // namespace

TEST_F(BuildServeInstall, InstallsReleaseAThenUpdatesToReleaseB)
{
	make_skeleton();
	files["All/Resources/menus/English/Zenthra.txt"] = "menus";
	files["All/Resources/text/English/Zenthra.txt"] = "texts";
	set("All/Instructions/Manual.txt", std::string(3000, 'm'));
	set("All/Aircraft/Trainer/Trainer1.acf", "trainer");
	set("All/Resources/default data/earth.dat", "earth");
	set("All/Resources/plugins/ZNLM.so", "plug-in");
	set("Linux/zenthra", "linux program");
	set("Macintosh/Zenthra.app/Contents/MacOS/Zenthra", "mac program");
	set("Windows/Zenthra.dll", "windows library");

	build_and_serve("release_a");
	ASSERT_NO_FATAL_FAILURE(install());
	expect_installed_as_master();

	// Release B over A's listing: one file edited, one added, one deleted.
	// A stands for the previous release: its lines carry the release
	// number before this build's.
	run_sh("unzip -p " + sh_quote(release() + "directory.txt.zip") +
	       " directory.txt | sed 's/^FILE 0 \\([0-9]\\) 90017 /FILE 0 \\1 90016 /' > " +
	       sh_quote(old_listing));
	set("All/Aircraft/Trainer/Trainer1.acf", "trainer, version two");
	set("All/Weapons/Flare.wpn", "flare");
	remove("All/Resources/default data/earth.dat");
	run_sh("rm -r " + sh_quote(temp) + "*");
	build_and_serve("release_b");
	std::string listing = built_listing();
	EXPECT_NE(listing.find("FILE 0 0 90017 0 0 GONE earth.dat\n"), std::string::npos) << listing;

	ASSERT_NO_FATAL_FAILURE(install());
	expect_installed_as_master();
	EXPECT_FALSE(entry_exists(dest + "Resources/default data"));
	EXPECT_TRUE(questions.empty());
	EXPECT_EQ(fatal_lines(), "");
}
