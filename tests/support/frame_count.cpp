/*
 * Hands a frame count from a probe to the test that watches it, through a small file. The probe
 * writes to its working folder, so the test must pass that same folder, with its closing slash.
 */
#include "support/frame_count.h"

#include "OOPS_cpp/xtim.h"
#include "support/file_text.h"
#include "support/wait.h"

#include <cstdio>
#include <cstdlib>
#include <thread>

void probe_count_frame(long n)
{
	FILE* f = fopen("frames.part", "w");
	if (!f) return;
	fprintf(f, "%ld\n", n);
	fclose(f);
	rename("frames.part", "frames");
}

void probe_count_frames_in_background()
{
	std::thread([] {
		long written = -1;
		for (;;) {
			// Only read while the main thread counts: a relaxed load is enough for a tally.
			long n = __atomic_load_n(&xtim.frame_count, __ATOMIC_RELAXED);
			if (n != written) probe_count_frame(written = n);
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
	}).detach();
}

long probe_frames(const std::string& dir)
{
	// A missing file reads as empty text, which atol turns into 0.
	return atol(read_file_text(dir + "frames").c_str());
}

bool wait_for_probe_frames(const std::string& dir, long more, std::chrono::seconds patience)
{
	// The goal is fixed once: at count 7, three more means 10.
	const long wanted = probe_frames(dir) + more;
	return wait_until([&] { return probe_frames(dir) >= wanted; }, patience, std::chrono::milliseconds(10));
}
