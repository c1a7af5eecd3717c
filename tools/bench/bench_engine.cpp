// Speed of the installer engine's file side against the usual tools:
//   BM_scan_destination  read_directory over N installed files (parse + MD5 of each)
//   BM_scan_one_thread   the same with the signing pool held to one thread
//   BM_md5sum_tree       md5sum over the same files, one process
//   BM_md5sum_parallel   xargs -P<cores> md5sum: md5sum on every core, as a user would run it
//   BM_read_listing      read_directory of a listing of L FILE lines (nothing installed)
//   BM_zip_to_file_cold  unpacking one archive of M megabytes on a new thread
//                        (its first entry, as in a new process: no buffers yet)
//   BM_zip_to_file       the same in this process, buffers kept from the run before
//   BM_unzip             unzip -o -q of the same archive
// At the end, each goal's ratio of medians: md5sum / scan, unzip / unpacking.
//
// Usage: bench_engine [files=20000] [lines=200000] [megabytes=64] [benchmark options]
// Everything is made in a fresh temporary folder and removed at the end.
#include "support/file_text.h"
#include <benchmark/benchmark.h>

#include "Files/io_zip.h"
#include "GenC/hl_globals.h"
#include "Installer-f/utils.h"
#include "Thread/hl_thread.h"
#include "platform/sysinfo.h"
#include "support/file_checks.h"
#include "support/temp_dir.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

int g_files = 20000;
int g_lines = 200000;
int g_megabytes = 64;

std::unique_ptr<TempDir> g_tmp;
std::string g_dest, g_listing, g_big_listing, g_zip;

// Wall time of every run of each benchmark, for the ratios.
std::map<std::string, std::vector<double>> g_runs;

template <class Run>
bool timed(const char* name, Run run)
{
	auto t0 = std::chrono::steady_clock::now();
	bool ok = run();
	g_runs[name].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
	return ok;
}

double median(std::vector<double> v)
{
	std::sort(v.begin(), v.end());
	return v.empty() ? 0 : v[v.size() / 2];
}

void print_ratio(const char* what, const char* reference, const char* ours)
{
	if (!g_runs.count(reference) || !g_runs.count(ours))
		return;
	double r = median(g_runs[reference]), o = median(g_runs[ours]);
	printf("%-28s %8.1f ms / %8.1f ms = %5.2fx\n", what, r * 1e3, o * 1e3, o > 0 ? r / o : 0);
}

void no_panel(float, const std::string&, const std::string&, const std::string&) {}

void prepare()
{
	g_tmp.reset(new TempDir);
	g_dest = g_tmp->path() + "dest/";
	std::string body = "I\n900 version\nINSTALLER\n\n";
	for (int d = 0; d < g_files / 100 + 1; ++d)
		g_tmp->mkdirs("dest/Resources/d" + std::to_string(d));
	for (int i = 0; i < g_files; ++i) {
		std::string folder = "Resources/d" + std::to_string(i / 100) + "/";
		if (i % 100 == 0)
			body += "DIR All/" + folder + "\n";
		// Sizes like a release: mostly small, some larger.
		write_file(g_dest + folder + "f" + std::to_string(i), noise(i % 10 ? 4096 : 262144, (uint32_t)i));
		body += "FILE 0 0 90017 2 4 0123456789abcdef0123456789abcdef f" + std::to_string(i) + "\n";
	}
	g_listing = g_tmp->path() + "directory.txt";
	write_file(g_listing, body);

	std::string big = "I\n900 version\nINSTALLER\n\n";
	big.reserve((size_t)g_lines * 80);
	for (int i = 0; i < g_lines; ++i) {
		if (i % 50 == 0)
			big += "DIR All/Resources/folder " + std::to_string(i / 50) + "/\n";
		big += "FILE 0 0 9001" + std::to_string(i % 7) + " 12 40 0123456789abcdef0123456789abcdef name " +
		       std::to_string(i) + ".txt\n";
	}
	g_big_listing = g_tmp->path() + "big_directory.txt";
	write_file(g_big_listing, big);

	std::string payload = g_tmp->path() + "payload.bin";
	std::string half = noise((size_t)g_megabytes << 19, 7);
	write_file(payload, half + std::string(half.size(), 'z')); // half noise, half compressible
	g_zip = g_tmp->path() + "payload.zip";
	file_to_zip(payload, g_zip);
	remove(payload.c_str());
	g_tmp->mkdirs("out");
	dir_progress_hook = no_panel;
}

// The destination scan, timed under label, on at most threads threads (0: one per usable CPU).
void scan_with(benchmark::State& state, const char* label, int threads)
{
	dest_dir_path = g_dest;
	ordered_pool::max_threads = threads;
	for (auto _ : state)
		if (!timed(label, [] { return read_directory(g_listing, "bench") == 3; }))
			state.SkipWithError("read_directory failed");
	ordered_pool::max_threads = 0;
	state.SetItemsProcessed(state.iterations() * g_files);
}

void BM_scan_destination(benchmark::State& state)
{
	scan_with(state, "scan", 0);
}

void BM_scan_one_thread(benchmark::State& state)
{
	scan_with(state, "scan one thread", 1);
}

void BM_md5sum_parallel(benchmark::State& state)
{
	std::string cores = std::to_string(PLT_usable_cpu_count()); // as many as the pool runs
	for (auto _ : state)
		if (!timed("md5sum parallel", [&] {
			    return run_sh("find " + sh_quote(g_dest) + " -type f -print0 | xargs -0 -P" + cores +
			                  " -n 256 md5sum > /dev/null") == 0;
		    }))
			state.SkipWithError("md5sum failed");
	state.SetItemsProcessed(state.iterations() * g_files);
}

void BM_md5sum_tree(benchmark::State& state)
{
	for (auto _ : state)
		if (!timed("md5sum", [] {
			    return run_sh("find " + sh_quote(g_dest) + " -type f -print0 | xargs -0 md5sum > /dev/null") == 0;
		    }))
			state.SkipWithError("md5sum failed");
	state.SetItemsProcessed(state.iterations() * g_files);
}

void BM_read_listing(benchmark::State& state)
{
	dest_dir_path = g_tmp->path() + "nothing installed/";
	for (auto _ : state)
		if (read_directory(g_big_listing, "bench") != 3)
			state.SkipWithError("read_directory failed");
	state.SetItemsProcessed(state.iterations() * g_lines);
}

void BM_zip_to_file_cold(benchmark::State& state)
{
	std::string out = g_tmp->path() + "out/";
	for (auto _ : state)
		if (!timed("unpack cold", [&] {
			    // A new thread starts without the unpacking buffers, as a new process does.
			    int r = -1;
			    std::thread([&] { r = zip_to_file(g_zip, out, nullptr, 0); }).join();
			    return r == 0;
		    }))
			state.SkipWithError("zip_to_file failed");
	state.SetBytesProcessed(state.iterations() * ((int64_t)g_megabytes << 20));
}

void BM_zip_to_file(benchmark::State& state)
{
	std::string out = g_tmp->path() + "out/";
	for (auto _ : state)
		if (!timed("unpack warm", [&] { return zip_to_file(g_zip, out, nullptr, 0) == 0; }))
			state.SkipWithError("zip_to_file failed");
	state.SetBytesProcessed(state.iterations() * ((int64_t)g_megabytes << 20));
}

void BM_unzip(benchmark::State& state)
{
	std::string out = g_tmp->path() + "out/";
	for (auto _ : state)
		if (!timed("unzip", [&] { return run_sh("unzip -o -q " + sh_quote(g_zip) + " -d " + sh_quote(out)) == 0; }))
			state.SkipWithError("unzip failed");
	state.SetBytesProcessed(state.iterations() * ((int64_t)g_megabytes << 20));
}

} // namespace

BENCHMARK(BM_scan_destination)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_scan_one_thread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_md5sum_tree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_md5sum_parallel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_read_listing)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_zip_to_file_cold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_zip_to_file)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_unzip)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
	// Leading plain numbers: files, lines, megabytes.
	int* sizes[] = {&g_files, &g_lines, &g_megabytes};
	int used = 0;
	while (used < 3 && argc > 1 && argv[1][0] >= '0' && argv[1][0] <= '9') {
		*sizes[used++] = atoi(argv[1]);
		for (int i = 1; i < argc - 1; ++i)
			argv[i] = argv[i + 1];
		--argc;
	}
	g_case_sensitive = 1; // as the program runs
	prepare();
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	printf("\nRatios of medians (reference / ours):\n");
	print_ratio("scan vs md5sum", "md5sum", "scan");
	print_ratio("scan vs md5sum, every core", "md5sum parallel", "scan");
	print_ratio("scan, one thread vs md5sum", "md5sum", "scan one thread");
	print_ratio("unpack, first entry (cold)", "unzip", "unpack cold");
	print_ratio("unpack, buffers kept (warm)", "unzip", "unpack warm");
	dir_progress_hook = nullptr;
	g_tmp.reset();
	return 0;
}
