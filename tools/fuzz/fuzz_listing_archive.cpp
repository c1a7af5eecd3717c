// The listing step as the installer runs it: any bytes as the listing's
// archive, downloaded into the temporary folder, unpacked there whole
// (unpack_listing) and, when that gave a listing, read against an empty
// destination (read_directory). Nothing may write more than the listing's
// bound, the step may succeed only with a listing there, and the reader
// answers only with its documented results.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "Files/io_utils.h"
#include "GenC/hl_globals.h"
#include "Installer-f/utils.h"
#include "fuzz_support.h"
#include "support/engine_globals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string& dir = fuzz_setup();
	static const std::string dest = dir + "Zenthra/";
	static const std::string temp = dir + "temp/";
	reset_engine_globals();
	for (const std::string& f : {dest, temp}) {
		fuzz_remove_tree(f);
		mkdir(f.c_str(), 0700);
	}
	dest_dir_path = dest;
	temp_path = temp;
	dir_progress_hook = [](float, const std::string&, const std::string&, const std::string&) {};
	std::string zip = temp + "directory.txt.zip";
	fuzz_write(zip, data, size);
	fuzz_watch_writes(listing_archive_max_bytes);
	int r = -1;
	try {
		r = unpack_listing(zip, temp);
		if (r == 0 && !file_exists(temp + "directory.txt"))
			fuzz_finding("the listing step succeeded without a listing");
		if (r == 0) {
			int d = read_directory(temp + "directory.txt", "Reading the release listing");
			if (d != 0 && d != 2 && d != 3)
				fuzz_finding("read_directory answered " + std::to_string(d));
		}
	} catch (const fuzz_fatal_alert&) {
	}
	fuzz_watch_end();
	return 0;
}
