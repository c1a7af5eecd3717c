// Signing speed: calc_file_md5 against md5sum on the same large file, and
// md5_sign_files on one thread over the same number of bytes in 16 files.
//
// Usage: bench_md5 [megabytes] [benchmark options]   (default 512 MB)
// The file is written once into a fresh temporary folder, read once to warm
// the page cache, and removed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "UTL/UTL_md5.h"
#include "support/temp_dir.h"

namespace {

std::string g_file;
long long   g_bytes = 0;

bool write_file(const std::string& path, long long bytes)
{
	FILE* f = fopen(path.c_str(), "wb");
	if (!f) return false;
	std::vector<unsigned char> chunk(1 << 20);
	uint32_t x = 2463534242u;
	for (long long done = 0; done < bytes; done += (long long)chunk.size()) {
		for (unsigned char& c : chunk) {
			x ^= x << 13; x ^= x >> 17; x ^= x << 5;
			c = (unsigned char)x;
		}
		size_t n = (size_t)std::min<long long>((long long)chunk.size(), bytes - done);
		if (fwrite(chunk.data(), 1, n, f) != n) { fclose(f); return false; }
	}
	return fclose(f) == 0;
}

std::string md5sum(const std::string& path)
{
	FILE* p = popen(("md5sum '" + path + "'").c_str(), "r");
	if (!p) return "";
	char buf[33] = {};
	size_t n = fread(buf, 1, 32, p);
	pclose(p);
	return std::string(buf, n);
}

void BM_calc_file_md5(benchmark::State& state)
{
	std::string sig;
	for (auto _ : state) {
		if (calc_file_md5(g_file, sig) != 0) state.SkipWithError("calc_file_md5 failed");
		benchmark::DoNotOptimize(sig);
	}
	state.SetBytesProcessed(state.iterations() * g_bytes);
}

void BM_md5sum(benchmark::State& state)
{
	for (auto _ : state) {
		std::string sig = md5sum(g_file);
		if (sig.size() != 32) state.SkipWithError("md5sum failed");
		benchmark::DoNotOptimize(sig);
	}
	state.SetBytesProcessed(state.iterations() * g_bytes);
}

// The same bytes as 16 files signed side by side on this one thread.
std::vector<std::string> g_parts;

void BM_md5_sign_files(benchmark::State& state)
{
	for (auto _ : state) {
		size_t next = 0;
		int failed = 0;
		md5_sign_files(
		    [&](size_t& id, const std::string*& path, bool& as_written) {
			    if (next == g_parts.size()) return false;
			    id = next++;
			    path = &g_parts[id];
			    as_written = true;
			    return true;
		    },
		    [&](size_t, int r, std::string&, bool) { failed += r != 0; });
		if (failed) state.SkipWithError("md5_sign_files failed");
	}
	state.SetBytesProcessed(state.iterations() * g_bytes);
}

BENCHMARK(BM_calc_file_md5)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_md5sum)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_md5_sign_files)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
	long long mb = 512;
	if (argc > 1 && argv[1][0] != '-') {
		mb = atoll(argv[1]);
		for (int i = 1; i + 1 < argc; ++i) argv[i] = argv[i + 1];
		--argc;
	}
	TempDir dir("bench_md5");
	g_file = dir.path() + "big.bin";
	g_bytes = mb << 20;
	printf("Writing %lld MB to %s\n", mb, g_file.c_str());
	if (!write_file(g_file, g_bytes)) { perror("write"); return 1; }

	for (int i = 0; i < 16; ++i) {
		g_parts.push_back(dir.path() + "part" + std::to_string(i));
		if (!write_file(g_parts.back(), g_bytes / 16)) { perror("write"); return 1; }
	}

	std::string ours;
	calc_file_md5(g_file, ours); // also warms the page cache
	std::string theirs = md5sum(g_file);
	printf("calc_file_md5: %s\nmd5sum:        %s\n", ours.c_str(), theirs.c_str());
	int status = ours == theirs ? 0 : 2;
	if (status) printf("SIGNATURES DIFFER\n");

	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return status;
}
