// The release builder against zip -r of the same master folder, both on
// the same CPUs: the builder on every one of them (its pool takes them all)
// and on one thread, whose listing and archives must be the same, byte for
// byte. Each round runs them side by side; the medians are shown.
// Beside the timings inside this process, the figures a maker sees: the
// zenthra_builder command timed as a whole process (its start, its loading
// and its exit included) against zip -r, and its bare start (printing its
// usage) against zip -h's; that release must be the same too.
//
// Usage: bench_builder [--cpus=LIST] [files=2000] [megabytes=165] [files_a_folder=100] [rounds=3]
// The master holds that many text files of that total size (megabytes may
// be a fraction: 20000 files of about 200 bytes are 3.8), that many to a
// folder; everything is made in a fresh temporary folder, which holds
// every round's three releases until the end. LIST (or
// BENCH_CPUS when --cpus is not given) is a CPU list as taskset -c takes
// it, "0,1" or "0-3": the bench binds itself to it, so the builder it times
// and the zip -r it starts run on those CPUs alone; without it, on every
// CPU the bench may use.
#include "GenC/hl_globals.h"
#include "Installer-f/make_installer.h"
#include "Installer-f/utils.h"
#include "Thread/hl_thread.h"
#include "hl_types.h"
#include "support/builder_settings.h"
#include "support/file_checks.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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

// Each timed run starts with nothing of the last one's still being written
// out: otherwise the pages of 20,000 archives, written out meanwhile, slow
// whatever runs next.
void settle()
{
	sync();
}

double build_into(const std::string& master, const std::string& out, const std::string& old_listing,
                  int threads)
{
	point_builder_at(master, out, old_listing);
	ordered_pool::max_threads = threads;
	settle();
	auto t0 = std::chrono::steady_clock::now();
	sub_install();
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	size_t h = v.size() / 2;
	return v.size() % 2 ? v[h] : (v[h - 1] + v[h]) / 2;
}

// The time of a shell command; a status other than ok_status is reported.
double seconds_of(const std::string& cmd, int ok_status = 0)
{
	settle();
	auto t0 = std::chrono::steady_clock::now();
	if (run_sh(cmd) != ok_status)
		fprintf(stderr, "failed: %s\n", cmd.c_str());
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The ceiling for any builder that makes one archive a file: each of the
// master's files read and deflated, and a file of those bytes made beside
// it in a copy of its folders below into, on every CPU of this process,
// with nothing judged, signed, listed or put in a zip. In one folder the
// kernel makes those files one at a time.
double making_files_alone(const std::string& master, const std::string& into)
{
	namespace fs = std::filesystem;
	std::vector<std::pair<std::string, size_t>> files; // relative paths, sizes
	std::vector<std::string> folders;
	for (const auto& e : fs::recursive_directory_iterator(master)) {
		std::string rel = e.path().string().substr(master.size());
		if (e.is_directory())
			folders.push_back(rel);
		else if (e.is_regular_file())
			files.emplace_back(rel + ".zip", (size_t)e.file_size());
	}
	settle();
	auto t0 = std::chrono::steady_clock::now();
	for (const std::string& f : folders)
		mkdir((into + f).c_str(), 0755);
	ordered_pool pool(files.size(), [&](size_t i) {
		const std::string& rel = files[i].first;
		std::string bytes(files[i].second, '\0');
		int in = open((master + rel.substr(0, rel.size() - 4)).c_str(), O_RDONLY | O_CLOEXEC);
		bool read_whole = in >= 0 && read(in, bytes.data(), bytes.size()) == (ssize_t)bytes.size();
		if (in >= 0)
			close(in);
		uLongf size = compressBound((uLong)bytes.size());
		std::string packed(size, '\0');
		bool deflated = compress2((Bytef*)packed.data(), &size, (const Bytef*)bytes.data(), (uLong)bytes.size(),
		                          Z_DEFAULT_COMPRESSION) == Z_OK;
		int fd = open((into + rel).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
		if (!read_whole || !deflated || fd < 0 || write(fd, packed.data(), size) != (ssize_t)size)
			fprintf(stderr, "cannot make %s\n", rel.c_str());
		if (fd >= 0)
			close(fd);
	});
	for (size_t i = 0; i < files.size(); ++i)
		pool.wait(i);
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Binds this process (and what it starts) to the CPUs of a list such as
// "0,1" or "0-3,6": whether the list was read and taken.
bool bind_to_cpus(const std::string& list)
{
	cpu_set_t set;
	CPU_ZERO(&set);
	for (size_t at = 0; at < list.size();) {
		size_t comma = list.find(',', at);
		std::string part = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
		at = comma == std::string::npos ? list.size() : comma + 1;
		int lo = -1, hi = -1;
		if (sscanf(part.c_str(), "%d-%d", &lo, &hi) < 2)
			hi = lo;
		if (lo < 0 || hi < lo || hi >= CPU_SETSIZE)
			return false;
		for (int c = lo; c <= hi; ++c)
			CPU_SET(c, &set);
	}
	return CPU_COUNT(&set) > 0 && sched_setaffinity(0, sizeof set, &set) == 0;
}

// The CPUs this process may run on, as a list.
std::string cpus_in_use()
{
	cpu_set_t set;
	if (sched_getaffinity(0, sizeof set, &set) != 0)
		return "?";
	std::string out;
	for (int c = 0; c < CPU_SETSIZE; ++c)
		if (CPU_ISSET(c, &set))
			out += (out.empty() ? "" : ",") + std::to_string(c);
	return out;
}

} // namespace

int main(int argc, char** argv)
{
	const char* cpus = getenv("BENCH_CPUS");
	if (argc > 1 && std::string(argv[1]).compare(0, 7, "--cpus=") == 0)
		cpus = argv[1] + 7, --argc, ++argv;
	if (cpus && *cpus && !bind_to_cpus(cpus)) {
		fprintf(stderr, "cannot run on the CPUs %s\n", cpus);
		return 2;
	}
	int files = argc > 1 ? atoi(argv[1]) : 2000;
	double megabytes = argc > 2 ? atof(argv[2]) : 165;
	int per_folder = std::max(argc > 3 ? atoi(argv[3]) : 100, 1);
	int rounds = std::max(argc > 4 ? atoi(argv[4]) : 3, 1);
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

	// The program runs from a folder of its own, where it writes its Log.txt;
	// without a display, as on a server (unset here, not by a program in
	// front of it whose own start would be timed with it).
	std::string program = tmp.path() + "app/zenthra_builder";
	tmp.mkdirs("app");
	run_sh("cp " + sh_quote(ZNT_BUILDER_BIN) + " " + sh_quote(program));
	unsetenv("DISPLAY");
	unsetenv("WAYLAND_DISPLAY");

	std::vector<double> t_zip, t_one, t_all, t_command, t_alone;
	std::string one, all, command; // the last round's releases
	for (int r = 0; r < rounds; ++r) {
		std::string n = std::to_string(r);
		// Every round's releases stay until the end: on an ext4 without a
		// journal (as some machines have) files made within a minute of
		// others removed step over each removed one, which would bill one
		// round's clean-up to the next round's builds (and not to zip -r,
		// which makes one file).
		run_sh("rm -f " + sh_quote(tmp.path() + "master.zip"));
		for (const char* kind : {"one", "all", "command", "alone"})
			tmp.mkdirs(kind + n);
		// Each round starts with another of the five: none always follows zip's
		// large write (whose pages are written out meanwhile) or always runs first.
		std::function<void()> runs[] = {
		    [&] { t_zip.push_back(seconds_of("cd " + sh_quote(master) + " && zip -r -q " + sh_quote(tmp.path() + "master.zip") + " .")); },
		    [&] {
			    t_command.push_back(seconds_of(sh_quote(program) + " --master=" + sh_quote(master) + " --old_listing=" +
			                                   sh_quote(old_listing) + " --out=" +
			                                   sh_quote(tmp.path() + "command" + n + "/") + " >/dev/null 2>&1"));
		    },
		    [&] { t_one.push_back(build_into(master, tmp.path() + "one" + n + "/", old_listing, 1)); },
		    [&] { t_all.push_back(build_into(master, tmp.path() + "all" + n + "/", old_listing, 0)); },
		    [&] { t_alone.push_back(making_files_alone(master, tmp.path() + "alone" + n + "/")); },
		};
		for (int k = 0; k < 5; ++k)
			runs[(r + k) % 5]();
		one = tmp.path() + "one" + n + "/" + build_name[0] + "/";
		all = tmp.path() + "all" + n + "/" + build_name[0] + "/";
		command = tmp.path() + "command" + n + "/" + build_name[0] + "/";
	}
	ordered_pool::max_threads = 0;

	// The bare starts, taken in turns: the usage (status 2) and zip's help.
	std::vector<double> t_usage, t_zip_help;
	for (int r = 0; r < std::max(rounds, 5) * 3; ++r) {
		t_usage.push_back(seconds_of(sh_quote(program) + " >/dev/null 2>&1", 2));
		t_zip_help.push_back(seconds_of("zip -h >/dev/null 2>&1"));
	}
	double sh_alone = median([&] {
		std::vector<double> t;
		for (int r = 0; r < std::max(rounds, 5) * 3; ++r)
			t.push_back(seconds_of("true"));
		return t;
	}());

	// The listing (its archive carries the listing's own time) and every file's archive.
	auto same_listing = [&](const std::string& other) {
		return run_sh("unzip -p " + sh_quote(one + "directory.txt.zip") + " > " + sh_quote(tmp.path() + "one.txt") +
		              " && unzip -p " + sh_quote(other + "directory.txt.zip") + " | cmp -s - " +
		              sh_quote(tmp.path() + "one.txt")) == 0;
	};
	auto same_archives = [&](const std::string& other) {
		return run_sh("diff -rq -x directory.txt.zip " + sh_quote(one) + " " + sh_quote(other) + " >/dev/null") == 0;
	};
	bool same = true;

	double zip = median(t_zip), one_thread = median(t_one), every_core = median(t_all);
	double load[3] = {0, 0, 0};
	getloadavg(load, 3);
	printf("master: %d text files of %zu bytes, %d a folder; medians of %d rounds\n", files, each,
	       per_folder, rounds);
	printf("CPUs: %s (%ld online); load average at the end %.1f %.1f %.1f\n", cpus_in_use().c_str(),
	       sysconf(_SC_NPROCESSORS_ONLN), load[0], load[1], load[2]);
	printf("zip -r:                 %8.3f s\n", zip);
	printf("builder, one thread:    %8.3f s\n", one_thread);
	printf("builder, every CPU:     %8.3f s\n", every_core);
	// Speed over zip -r's speed, both on the same CPUs (zip -r uses one).
	printf("builder, every CPU / zip -r:   %8.2fx\n", zip / every_core);
	printf("builder, one thread / zip -r:  %8.2fx\n", zip / one_thread);
	printf("every CPU / one thread:        %8.2fx\n", one_thread / every_core);
	double alone = median(t_alone);
	printf("files read, deflated and made alone: %6.3f s (the most a builder of an archive a file could reach: %.2fx zip -r)\n",
	       alone, zip / alone);
	// As a maker times it: whole processes, each through the shell.
	double whole = median(t_command), usage = median(t_usage), zip_help = median(t_zip_help);
	printf("whole processes (a shell alone %.4f s):\n", sh_alone);
	printf("zenthra_builder command:       %8.3f s\n", whole);
	printf("builder command / zip -r:      %8.2fx\n", zip / whole);
	printf("bare start, builder's usage:   %8.4f s\n", usage);
	printf("bare start, zip -h:            %8.4f s\n", zip_help);
	printf("builder's start / zip -h's:    %8.2fx\n", usage / zip_help);
	for (const auto& [name, release] : {std::pair<const char*, std::string>{"every CPU", all}, {"the command", command}}) {
		bool listing = same_listing(release), archives = same_archives(release);
		printf("%s: listing %s, archives %s as one thread's\n", name, listing ? "the same" : "DIFFERENT",
		       archives ? "the same" : "DIFFERENT");
		same = same && listing && archives;
	}
	return same ? 0 : 1;
}
