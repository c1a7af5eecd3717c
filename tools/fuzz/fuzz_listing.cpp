// The release listing reader (read_directory): any bytes as the unzipped
// listing, read against an empty destination. A listing it accepts must name
// only paths that stay inside the installation (the reader's own rule), and
// every history must hold a version.
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/stat.h>

#include "GenC/hl_globals.h"
#include "Installer-f/utils.h"
#include "fuzz_support.h"
#include "support/engine_globals.h"

namespace {

void check_listing()
{
	for (const file_history_struct& h : sim_info) {
		if (h.versions.empty())
			fuzz_finding("a history without a version");
		for (const file_version_struct& v : h.versions) {
			if (!rel_path_is_safe(v.rel_path))
				fuzz_finding("listed path kept: '" + v.rel_path + "'");
			if (v.platform < 0 || v.platform > 6 || v.file_install_type < 0 || v.file_install_type > 4)
				fuzz_finding("codes out of range for '" + v.rel_path + "'");
		}
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string& dir = fuzz_setup();
	static const std::string dest = dir + "Zenthra/";
	static const std::string listing = dir + "directory.txt";
	reset_engine_globals();
	fuzz_remove_tree(dest);
	mkdir(dest.c_str(), 0700);
	dest_dir_path = dest;
	temp_path = dir;
	dir_progress_hook = [](float, const std::string&, const std::string&, const std::string&) {};
	fuzz_write(listing, data, size);
	int r = 0;
	try {
		r = read_directory(listing, "Reading the release listing");
	} catch (const fuzz_fatal_alert&) {
		return 0;
	}
	if (r != 0 && r != 2 && r != 3)
		fuzz_finding("read_directory answered " + std::to_string(r));
	if (r == 3)
		check_listing();
	return 0;
}
