// A release folder as the mirrors serve it: per-file archives of a master
// tree at their listing paths and the zipped listing on top.
#pragma once

#include "engine_fixture.h"

#include "Files/io_zip.h"

#include <unistd.h>

// One listed file: its path in the release and its versions' contents
// (nullptr for a version that removed it).
struct release_file {
	int platform;
	const char* rel_path;
	std::vector<const char*> versions;
	const char* link_target = nullptr; // the current version is this link
};

struct ReleaseTest : EngineTest {
	std::string master, release;
	std::string listed_sizes = " 3 7 "; // kilobytes of each archive and its file, as listed

	void SetUp() override
	{
		EngineTest::SetUp();
		master = tmp.path() + "master/";
		release = tmp.path() + "release/";
	}

	// Packs every current file into the release and writes the zipped listing.
	void build_release(const std::vector<release_file>& files)
	{
		std::string body;
		for (const release_file& f : files) {
			std::string rel = f.rel_path;
			std::string folder = rel.substr(0, rel.rfind('/') + 1);
			std::string name = rel.substr(folder.size());
			body += "\nDIR " + folder + "\n";
			for (size_t v = 0; v < f.versions.size(); ++v) {
				bool last = v + 1 == f.versions.size();
				std::string sig = last && f.link_target ? md5_of(f.link_target)
				                  : f.versions[v]        ? md5_of(f.versions[v])
				                                         : "GONE";
				std::string sizes = sig == "GONE" ? " 0 0 " : listed_sizes;
				body += "FILE 0 " + std::to_string(f.platform) + " " + std::to_string(90015 + v) +
				        sizes + sig + " " + name + "\n";
				if (last && f.link_target) // as the builder marks a link
					body += "LINK " + name + "\n";
			}
			if (!f.link_target && !f.versions.back())
				continue;
			run_sh("mkdir -p " + sh_quote(master + folder) + " " + sh_quote(release + folder));
			if (f.link_target)
				ASSERT_EQ(symlink(f.link_target, (master + rel).c_str()), 0);
			else
				write_file(master + rel, f.versions.back());
			ASSERT_EQ(file_to_zip(master + rel, release + rel + ".zip"), 0) << rel;
		}
		run_sh("mkdir -p " + sh_quote(master) + " " + sh_quote(release));
		write_file(master + "directory.txt", "I\n900 version\nINSTALLER\n\n" + body);
		ASSERT_EQ(file_to_zip(master + "directory.txt", release + "directory.txt.zip"), 0);
	}
};
