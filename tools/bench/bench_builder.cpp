// The release builder against zip -r of the same master folder, on one
// thread (as zip runs) and on every core, and the builder on one thread
// against all of them (whose listing and archives
// must be the same, byte for byte).
//
// Usage: bench_builder [files=2000] [megabytes=165] [files_a_folder=100]
// The master holds that many text files of that total size (megabytes may
// be a fraction: 20000 files of about 200 bytes are 3.8), that many to a
// folder; everything is made in a fresh temporary folder.
#include "GenC/hl_globals.h"
#include "Installer-f/make_installer.h"
#include "Installer-f/utils.h"
#include "Thread/hl_thread.h"
#include "hl_types.h"
#include "support/builder_settings.h"
#include "support/file_checks.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Text that compresses about as a release's text files do.
std::string text_of(size_t n, uint32_t seed)
{
	static const char* const words[] = {"runway", "heading", "altitude", "flaps", "gear", "throttle",
	                                    "0.25", "1200", "ILS", "approach", "wind", "\n", "vertical",
	                                    "speed", "trim", "engine", "fuel", "-3.5", "tower", "\t"};
	std::string out;
	out.reserve(n + 16);
	uint32_t x = seed * 2654435761u + 1;
	while (out.size() < n) {
		x = x * 1664525u + 1013904223u;
		out += words[(x >> 16) % 20];
		out += ' ';
	}
	out.resize(n);
	return out;
}

double build_into(const std::string& master, const std::string& out, const std::string& old_listing,
                  int threads)
{
	point_builder_at(master, out, old_listing);
	ordered_pool::max_threads = threads;
	auto t0 = std::chrono::steady_clock::now();
	sub_install();
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double seconds_of(const std::string& cmd)
{
	auto t0 = std::chrono::steady_clock::now();
	if (run_sh(cmd) != 0)
		fprintf(stderr, "failed: %s\n", cmd.c_str());
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv)
{
	int files = argc > 1 ? atoi(argv[1]) : 2000;
	double megabytes = argc > 2 ? atof(argv[2]) : 165;
	int per_folder = std::max(argc > 3 ? atoi(argv[3]) : 100, 1);
	g_case_sensitive = 1; // as the program runs
	TempDir tmp;
	std::string master = tmp.path() + "master/";
	for (const char* d : {"All/Aircraft", "All/Airfoils", "All/Instructions", "All/Output", "All/Weapons",
	                      "All/Custom Scenery", "All/Resources/plugins", "Macintosh", "Windows", "Linux"})
		tmp.mkdirs(std::string("master/") + d);
	tmp.write("master/All/Resources/menus/English/Zenthra.txt", "menus");
	tmp.write("master/All/Resources/text/English/Zenthra.txt", "texts");
	size_t each = (size_t)(megabytes * (1 << 20)) / (size_t)std::max(files, 1);
	for (int i = 0; i < files; ++i) {
		std::string folder = "master/All/Resources/d" + std::to_string(i / per_folder) + "/";
		if (i % per_folder == 0)
			tmp.mkdirs(folder);
		tmp.write(folder + "f" + std::to_string(i) + ".txt", text_of(each, (uint32_t)i));
	}
	std::string old_listing = tmp.path() + "old_directory.txt";
	write_file(old_listing, "I\n900 version\nINSTALLER\n\n");
	tmp.mkdirs("one");
	tmp.mkdirs("all");

	double t_zip = seconds_of("cd " + sh_quote(master) + " && zip -r -q " + sh_quote(tmp.path() + "master.zip") + " .");
	double t_one = build_into(master, tmp.path() + "one/", old_listing, 1);
	double t_all = build_into(master, tmp.path() + "all/", old_listing, 0);
	ordered_pool::max_threads = 0;

	// The listing (its archive carries the listing's own time) and every file's archive.
	std::string release = std::string(build_name[0]) + "/";
	std::string one = tmp.path() + "one/" + release, all = tmp.path() + "all/" + release;
	bool same_listing = run_sh("unzip -p " + sh_quote(one + "directory.txt.zip") + " > " +
	                           sh_quote(tmp.path() + "one.txt") + " && unzip -p " +
	                           sh_quote(all + "directory.txt.zip") + " | cmp -s - " +
	                           sh_quote(tmp.path() + "one.txt")) == 0;
	bool same_archives = run_sh("diff -rq -x directory.txt.zip " + sh_quote(one) + " " + sh_quote(all) +
	                            " >/dev/null") == 0;

	printf("master: %d text files of %zu bytes, %d a folder\n", files, each, per_folder);
	printf("zip -r:                 %8.3f s\n", t_zip);
	printf("builder, one thread:    %8.3f s\n", t_one);
	printf("builder, every core:    %8.3f s\n", t_all);
	// zip -r runs on one core: the one-thread row is the like-for-like figure.
	printf("zip -r / builder, every core:  %8.2f\n", t_zip / t_all);
	printf("zip -r / builder, one thread:  %8.2f\n", t_zip / t_one);
	printf("one thread / every core:       %8.2f\n", t_one / t_all);
	printf("listing %s, archives %s as one thread's\n", same_listing ? "the same" : "DIFFERENT",
	       same_archives ? "the same" : "DIFFERENT");
	return same_listing && same_archives ? 0 : 1;
}
