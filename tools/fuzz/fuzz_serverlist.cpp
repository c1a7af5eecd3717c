// The server list reader: any bytes as serverlist.txt. Only a file whose
// first line is "A" or "I" is a server list (read, or a newer format);
// anything else is not one, and then nothing changes. Every mirror it keeps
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

namespace {

// The first line, without its line end, is "A" or "I" and blanks.
bool first_line_is_header(const uint8_t* data, size_t size)
{
	if (size == 0 || (data[0] != 'A' && data[0] != 'I'))
		return false;
	for (size_t i = 1; i < size && data[i] != '\n'; ++i)
		if (data[i] != ' ' && data[i] != '\t' && data[i] != '\r')
			return false;
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string& dir = fuzz_setup();
	static const std::string list = dir + "serverlist.txt";
	fuzz_write(list, data, size);
	reset_engine_globals();
	const std::string name_before = install_name;
	server_list_verdict r;
	try {
		r = read_server_list(list);
	} catch (const fuzz_fatal_alert&) {
		return 0;
	}
	bool header = first_line_is_header(data, size);
	if (r != server_list_read && r != server_list_newer && r != server_list_not_a_list)
		fuzz_finding("verdict " + std::to_string((int)r));
	if ((r == server_list_not_a_list) == header)
		fuzz_finding(std::string("first line ") + (header ? "is" : "is not") + " the header, verdict " +
		             std::to_string((int)r));
	if (r != server_list_read) {
		if (stg.num_servers != -1 || !server_name[0].empty() || install_name != name_before)
			fuzz_finding("a list not read changed the mirrors or the release name");
		return 0;
	}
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
