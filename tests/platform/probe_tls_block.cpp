// probe_tls_block: loads tls_block's library, keeps 1111 bytes through its
// thread-local pointer, loses 2222 bytes, prints how far into a page the
// library's thread-local block starts, and exits for the leak check.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

void* volatile g_sink;

int main()
{
	void* lib = dlopen(TLS_BLOCK_LIBRARY, RTLD_NOW);
	auto hold = lib ? reinterpret_cast<void* (*)(size_t)>(dlsym(lib, "tls_block_hold")) : nullptr;
	if (!hold) {
		fprintf(stderr, "%s\n", dlerror());
		return 2;
	}
	void* block = hold(1111);
	printf("page offset %u\n", unsigned(reinterpret_cast<uintptr_t>(block) % 4096));
	fflush(stdout);
	g_sink = malloc(2222);
	g_sink = nullptr;
	return 0;
}
