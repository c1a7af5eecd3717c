#include "support/frame_count.h"

#include <cstdio>

void probe_count_frame(long n)
{
	FILE* f = fopen("frames.part", "w");
	if (!f) return;
	fprintf(f, "%ld\n", n);
	fclose(f);
	rename("frames.part", "frames");
}
