// libsquish's calls, looked up at the first S3TC image.
#include "platform/squish_calls.h"

#include "platform/libraries.h"

namespace {

struct squish_table {
	int (*storage)(int, int, int) = PLT_absent{};
	void (*compress)(const unsigned char*, int, int, void*, int, float*) = PLT_absent{};
	void (*decompress)(unsigned char*, int, int, const void*, int) = PLT_absent{};
};

const char* const squish_names[] = {"libsquish.so.0", nullptr};

// The library's C++ names, as its 1.15 exports them.
bool lookup(void* lib, squish_table* fill, std::string* why)
{
	return PLT_bind_call(lib, "_ZN6squish22GetStorageRequirementsEiii", &fill->storage, why) &&
	       PLT_bind_call(lib, "_ZN6squish13CompressImageEPKhiiPviPf", &fill->compress, why) &&
	       PLT_bind_call(lib, "_ZN6squish15DecompressImageEPhiiPKvi", &fill->decompress, why);
}

// Loaded once, by whichever thread comes first (texture workers too).
const squish_table& squish()
{
	static const squish_table table = [] {
		squish_table t;
		PLT_load_table(&t, squish_names, false, lookup, nullptr);
		return t;
	}();
	return table;
}

}  // namespace

int PLT_squish_storage(int width, int height, int flags)
{
	return squish().storage(width, height, flags);
}

void PLT_squish_compress(const unsigned char* rgba, int width, int height, void* blocks, int flags)
{
	squish().compress(rgba, width, height, blocks, flags, nullptr);
}

void PLT_squish_decompress(unsigned char* rgba, int width, int height, const void* blocks, int flags)
{
	squish().decompress(rgba, width, height, blocks, flags);
}
