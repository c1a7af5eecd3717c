// The server list reader: any bytes as serverlist.txt. Every mirror it keeps
// must be one the HTTP client can ask without leaving the mirror's folder:
// a bare host name and a request path in '/' that never climbs and holds no
// control byte, the release name included.
#include <cstddef>
#include <cstdint>
#include <string>

#include "GenC/hl_globals.h"
#include "Installer-f/ins_screen.h"
#include "Installer-f/utils.h"
#include "fuzz_support.h"
#include "support/engine_globals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string& dir = fuzz_setup();
	static const std::string list = dir + "serverlist.txt";
	fuzz_write(list, data, size);
	reset_engine_globals();
	int r = 0;
	try {
		r = read_server_list(list);
	} catch (const fuzz_fatal_alert&) {
		return 0;
	}
	if (r == 0)
		return 0;
	if (stg.num_servers < 0 || stg.num_servers > max_servers)
		fuzz_finding("mirror count " + std::to_string(stg.num_servers));
	for (int i = 0; i < stg.num_servers; ++i) {
		// The whole request path, release name included, passes the mirror rule.
		if (!mirror_is_usable(server_name[i], server_path[i]))
			fuzz_finding("mirror kept: '" + server_name[i] + "' '" + server_path[i] + "'");
	}
	if (stg.num_servers > 0 && (stg.server_index < 0 || stg.server_index >= stg.num_servers))
		fuzz_finding("mirror in use out of range: " + std::to_string(stg.server_index));
	return 0;
}
