// The preferences reader: any bytes as the installer's preferences file.
// Whatever it takes must come back the same after a save and a fresh read:
// a value that changes on the way, or a record that turns into others,
// would change settings at the next start.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>

#include "GenC/hl_above.h"
#include "GenC/hl_globals.h"
#include "Installer-f/utils.h"
#include "OOPS_cpp/http.h"
#include "OOPS_cpp/pref.h"
#include "UTL/UTL_cmdline.h"
#include "fuzz_support.h"
#include "support/engine_globals.h"

namespace {

struct settings {
	int use_max_cpu, rename_folder, stream_count, log_actions, always_ask_dir, port_int;
	std::string dest, host, port;
	auto fields() const
	{
		return std::tie(use_max_cpu, rename_folder, stream_count, log_actions, always_ask_dir, port_int, dest, host,
		                port);
	}
	bool operator==(const settings& o) const { return fields() == o.fields(); }
};

settings current()
{
	return {stg.use_max_cpu, stg.rename_folder, stg.stream_count, stg.log_actions, stg.always_ask_dir,
	        http.proxy_port_int, dest_dir_path, http.proxy_host, http.proxy_port};
}


std::string shown(const settings& s)
{
	return std::to_string(s.use_max_cpu) + " " + std::to_string(s.rename_folder) + " " +
	       std::to_string(s.stream_count) + " " + std::to_string(s.log_actions) + " " +
	       std::to_string(s.always_ask_dir) + " " + std::to_string(s.port_int) + " '" + s.dest + "' '" + s.host +
	       "' '" + s.port + "'";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const std::string file = [] {
		setenv("XDG_CONFIG_HOME", fuzz_setup().c_str(), 1);
		cmdline.options.clear();
		return APP_pref_path(0);
	}();
	fuzz_write(file, data, size);
	try {
		reset_pref_settings();
		pref.IO_set(11, 0);
		settings read = current();
		pref.IO_set(11, 1);
		reset_pref_settings();
		pref.IO_set(11, 0);
		settings again = current();
		if (!(read == again))
			fuzz_finding("preferences changed on a save and read: " + shown(read) + " became " + shown(again));
	} catch (const fuzz_fatal_alert&) {
	}
	return 0;
}
