// The server list reader: any bytes as serverlist.txt, then the same content
// written with each line end the reader takes (LF, CR LF, CR alone, NUL and
// a mix), which must all read to the same result. Only a file whose first
// line, ended where the reader ends lines, is "A" or "I" with blanks is a
// server list (read, or a newer format); anything else is not one, and then
// nothing changes. Every mirror it keeps must be one the HTTP client can ask
// without leaving the mirror's folder: a bare host name and a request path
// in '/' that never climbs and holds no control byte, the release name
// included.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "GenC/hl_globals.h"
#include "Installer-f/ins_screen.h"
#include "Installer-f/utils.h"
#include "fuzz_support.h"
#include "support/engine_globals.h"

namespace {

// The first line, without its line end (NUL, CR or LF), is "A" or "I" and blanks.
bool first_line_is_header(const std::string& text)
{
	if (text.empty() || (text[0] != 'A' && text[0] != 'I'))
		return false;
	for (size_t i = 1; i < text.size() && text[i] != '\n' && text[i] != '\r' && text[i] != 0; ++i)
		if (text[i] != ' ' && text[i] != '\t')
			return false;
	return true;
}

// What a read left: the verdict, the fatal alert's lines, the release name
// and every mirror (the random pick aside).
struct list_result {
	int verdict = -1;
	std::string alert, name;
	int count = -1;
	std::vector<std::string> mirrors;
	bool operator==(const list_result& o) const
	{
		return verdict == o.verdict && alert == o.alert && name == o.name && count == o.count &&
		       mirrors == o.mirrors;
	}
};

// Reads text as the server list and checks what the reader's own rules say.
list_result read_and_check(const std::string& text)
{
	const std::string& dir = fuzz_setup();
	static const std::string list = dir + "serverlist.txt";
	fuzz_write(list, reinterpret_cast<const uint8_t*>(text.data()), text.size());
	reset_engine_globals();
	const std::string name_before = install_name;
	list_result out;
	server_list_verdict r;
	try {
		r = read_server_list(list);
	} catch (const fuzz_fatal_alert& e) {
		out.alert = e.lines;
		return out;
	}
	out.verdict = (int)r;
	out.name = install_name;
	out.count = stg.num_servers;
	bool header = first_line_is_header(text);
	if (r != server_list_read && r != server_list_newer && r != server_list_not_a_list)
		fuzz_finding("verdict " + std::to_string((int)r));
	if ((r == server_list_not_a_list) == header)
		fuzz_finding(std::string("first line ") + (header ? "is" : "is not") + " the header, verdict " +
		             std::to_string((int)r));
	if (r != server_list_read) {
		if (stg.num_servers != -1 || !server_name[0].empty() || install_name != name_before)
			fuzz_finding("a list not read changed the mirrors or the release name");
		return out;
	}
	if (stg.num_servers < 0 || stg.num_servers > max_servers)
		fuzz_finding("mirror count " + std::to_string(stg.num_servers));
	for (int i = 0; i < stg.num_servers; ++i) {
		// The whole request path, release name included, passes the mirror rule.
		if (!mirror_is_usable(server_name[i], server_path[i]))
			fuzz_finding("mirror kept: '" + server_name[i] + "' '" + server_path[i] + "'");
		out.mirrors.push_back(server_name[i] + "\n" + server_path[i] + "\n" + server_desc[i]);
	}
	if (stg.num_servers > 0 && (stg.server_index < 0 || stg.server_index >= stg.num_servers))
		fuzz_finding("mirror in use out of range: " + std::to_string(stg.server_index));
	return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	read_and_check(std::string(reinterpret_cast<const char*>(data), size));
	// The same lines with each form of line end read alike.
	unsigned seed = fuzz_seed_of(data, size);
	list_result lf;
	for (int form = fuzz_end_lf; form < fuzz_end_forms; ++form) {
		list_result r = read_and_check(fuzz_with_line_ends(data, size, form, seed));
		if (form == fuzz_end_lf)
			lf = r;
		else if (!(r == lf))
			fuzz_finding(std::string("the list with ") + fuzz_end_form_name(form) + " line ends reads as verdict " +
			             std::to_string(r.verdict) + ", " + std::to_string(r.count) + " mirrors, name '" + r.name +
			             "'; with LF as verdict " + std::to_string(lf.verdict) + ", " + std::to_string(lf.count) +
			             " mirrors, name '" + lf.name + "'");
	}
	return 0;
}
