// The server list reader: any bytes as serverlist.txt, then the same content
// written with each line end the reader takes (LF, CR LF, CR alone, NUL and
// a mix), which must all read to the same result, and with a UTF-8 byte
// order mark first, which must read as without it. A file that ends before
// the header's first letter (empty, or a byte order mark or its first bytes
// only) is a list cut short. Otherwise only a file whose first line (after a
// byte order mark), ended where the reader ends lines, is "A" or "I" with
// blanks is a server list; anything else is not one. A list is taken exactly
// when the target's own reading of it reaches "ENDOFLIST"; one that is not
// taken (cut short, not a list, a newer format) changes nothing, and only a
// whole header can be a newer format. Then a sound list made of the input's
// first bytes, a byte order mark first or not, is cut short (a short one
// after every byte): each cut before its end mark is refused as cut short
// and changes nothing, each cut after it reads as the whole list. Every
// mirror kept must be one the HTTP client can ask
// without leaving the mirror's folder: a bare host name and a request path
// in '/' that never climbs and holds no control byte, the release name
// included; and the release name is never made empty.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "GenC/hl_globals.h"
#include "Installer-f/ins_screen.h"
#include "Installer-f/utils.h"
#include "fuzz_support.h"
#include "support/engine_globals.h"

namespace {

const std::string k_bom = "\xEF\xBB\xBF";

bool is_eol(char c) { return c == '\n' || c == '\r' || c == 0; }
bool is_gap(char c) { return is_eol(c) || c == ' ' || c == '\t'; }

// Where the header starts: after a byte order mark.
size_t text_start(const std::string& text)
{
	return text.compare(0, k_bom.size(), k_bom) == 0 ? k_bom.size() : 0;
}

// The file ends before the header's first letter: it is empty, or the byte
// order mark or its first bytes.
bool ends_before_header(const std::string& text)
{
	return text.size() <= k_bom.size() && k_bom.compare(0, text.size(), text) == 0;
}

// The first line, without its line end (NUL, CR or LF), is "A" or "I" and blanks.
bool first_line_is_header(const std::string& text)
{
	size_t i = text_start(text);
	if (i >= text.size() || (text[i] != 'A' && text[i] != 'I'))
		return false;
	for (++i; i < text.size() && !is_eol(text[i]); ++i)
		if (text[i] != ' ' && text[i] != '\t')
			return false;
	return true;
}

// Past the header's three lines (blank lines between them skipped) and
// the gap after them; false when the file ends before the third line's end.
bool skip_header(const std::string& text, size_t& i)
{
	i = text_start(text);
	for (int line = 0; line < 3; ++line) {
		while (line > 0 && i < text.size() && is_gap(text[i]))
			++i;
		while (i < text.size() && !is_eol(text[i]))
			++i;
		if (i >= text.size())
			return false;
		++i;
	}
	return true;
}

// Where the list's end mark ends, npos when its items never reach one.
// Each item starts a line (blanks and line ends before it skipped):
// "SERVER" takes its line and the next two that are not blank, any other
// word its line; "ENDOFLIST" followed by a blank, a line end or the file's
// end is the mark.
size_t end_mark_at(const std::string& text)
{
	size_t i = 0, n = text.size();
	skip_header(text, i);
	auto skip_gaps = [&] {
		while (i < n && is_gap(text[i]))
			++i;
	};
	auto word = [&](const char* w) {
		size_t k = strlen(w);
		return text.compare(i, k, w) == 0 && (i + k == n || is_gap(text[i + k]));
	};
	skip_gaps();
	while (i < n) {
		if (word("ENDOFLIST"))
			return i + strlen("ENDOFLIST");
		for (int line = word("SERVER") ? 3 : 1; line > 0; --line) {
			while (i < n && !is_eol(text[i]))
				++i;
			skip_gaps();
		}
	}
	return std::string::npos;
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
	std::string shown() const
	{
		return "verdict " + std::to_string(verdict) + ", " + std::to_string(count) + " mirrors, name '" + name + "'";
	}
};

// The globals a list fills, as the reset left them.
bool nothing_changed(const std::string& name_before)
{
	for (int i = 0; i < max_servers; ++i)
		if (!server_name[i].empty() || !server_path[i].empty() || !server_desc[i].empty())
			return false;
	return stg.num_servers == -1 && stg.server_index == 0 && install_name == name_before;
}

void check_taken(const std::string& text)
{
	if (install_name.empty())
		fuzz_finding("the release name was made empty");
	if (stg.num_servers < 0 || stg.num_servers > max_servers)
		fuzz_finding("mirror count " + std::to_string(stg.num_servers));
	for (int i = 0; i < stg.num_servers; ++i)
		// The whole request path, release name included, passes the mirror rule.
		if (!mirror_is_usable(server_name[i], server_path[i]))
			fuzz_finding("mirror kept: '" + server_name[i] + "' '" + server_path[i] + "'");
	if (stg.num_servers > 0 && (stg.server_index < 0 || stg.server_index >= stg.num_servers))
		fuzz_finding("mirror in use out of range: " + std::to_string(stg.server_index));
	if (end_mark_at(text) == std::string::npos)
		fuzz_finding("a list taken whose end mark was never read");
}

// The verdict against the target's own reading of the header and items.
void check_verdict(const std::string& text, server_list_verdict r)
{
	if (ends_before_header(text)) {
		if (r != server_list_cut)
			fuzz_finding("a file that ends before the header's first letter, verdict " + std::to_string((int)r));
		return;
	}
	bool header = first_line_is_header(text);
	if ((r == server_list_not_a_list) == header)
		fuzz_finding(std::string("first line ") + (header ? "is" : "is not") + " the header, verdict " +
		             std::to_string((int)r));
	size_t at = 0;
	if (r == server_list_newer && !skip_header(text, at))
		fuzz_finding("a header cut short taken as a newer format");
	if (r == server_list_cut && end_mark_at(text) != std::string::npos)
		fuzz_finding("a list whose end mark was read refused as cut short");
}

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
	if (r != server_list_read && r != server_list_newer && r != server_list_not_a_list && r != server_list_cut)
		fuzz_finding("verdict " + std::to_string((int)r));
	check_verdict(text, r);
	if (r != server_list_read) {
		if (!nothing_changed(name_before))
			fuzz_finding("a list not taken changed the mirrors or the release name");
		return out;
	}
	check_taken(text);
	out.name = install_name;
	out.count = stg.num_servers;
	for (int i = 0; i < stg.num_servers; ++i)
		out.mirrors.push_back(server_name[i] + "\n" + server_path[i] + "\n" + server_desc[i]);
	return out;
}

// Bytes of the input that go into the list that is cut: enough for a few
// items. A list of up to k_cut_every bytes is cut after every byte; a longer
// one after k_cut_points bytes counts drawn from the seed and around its end
// mark, so that each input stays quick and the run still meets every cut.
const size_t k_cut_body_max = 160, k_cut_every = 64, k_cut_points = 40;

std::vector<size_t> cut_points(size_t size, size_t mark, unsigned seed)
{
	std::vector<size_t> cuts;
	if (size <= k_cut_every) {
		for (size_t cut = 0; cut < size; ++cut)
			cuts.push_back(cut);
		return cuts;
	}
	for (size_t i = 0; i < k_cut_points; ++i) {
		seed = seed * 1103515245u + 12345u;
		cuts.push_back((seed >> 8) % size);
	}
	cuts.push_back(size - 1);
	if (mark != std::string::npos)
		for (size_t cut : {mark - 1, mark, mark + 1})
			if (cut < size)
				cuts.push_back(cut);
	return cuts;
}

// A sound header, the input's first bytes as items, then the end mark: cut
// short, the list is refused as the reading says, or read as the whole list
// once its end mark is in.
void check_cuts(const uint8_t* data, size_t size, unsigned seed)
{
	std::string list = (seed & 1 ? k_bom : "") + "I\n820 version\nSERVERS\n" +
	                   std::string(reinterpret_cast<const char*>(data), std::min(size, k_cut_body_max)) +
	                   "\nENDOFLIST\n";
	list_result whole = read_and_check(list);
	size_t mark = end_mark_at(list);
	for (size_t cut : cut_points(list.size(), mark, seed)) {
		std::string part = list.substr(0, cut);
		list_result r = read_and_check(part);
		if (r.verdict == server_list_newer)
			fuzz_finding("the list cut after " + std::to_string(cut) + " bytes taken as a newer format");
		// A cut right after the first nine letters of a longer word gives an
		// end mark as the last bytes: only the cut's own reading tells.
		if (end_mark_at(part) == std::string::npos && r.verdict != server_list_cut)
			fuzz_finding("the list cut after " + std::to_string(cut) + " bytes, before any end mark, reads as " +
			             r.shown());
		if (mark != std::string::npos && cut >= mark && !(r == whole))
			fuzz_finding("the list cut after its end mark (" + std::to_string(cut) + " bytes) reads as " + r.shown() +
			             "; whole as " + whole.shown());
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string text(reinterpret_cast<const char*>(data), size);
	list_result plain = read_and_check(text);
	// A byte order mark first reads as without it; the first bytes of one
	// alone are a list cut short, but a stray byte after a whole one.
	if (text_start(text) == 0 && (text.empty() || !ends_before_header(text))) {
		list_result r = read_and_check(k_bom + text);
		if (!(r == plain))
			fuzz_finding("the list with a byte order mark reads as " + r.shown() + "; without as " + plain.shown());
	}
	// The same lines with each form of line end read alike.
	unsigned seed = fuzz_seed_of(data, size);
	list_result lf;
	for (int form = fuzz_end_lf; form < fuzz_end_forms; ++form) {
		list_result r = read_and_check(fuzz_with_line_ends(data, size, form, seed));
		if (form == fuzz_end_lf)
			lf = r;
		else if (!(r == lf))
			fuzz_finding(std::string("the list with ") + fuzz_end_form_name(form) + " line ends reads as " +
			             r.shown() + "; with LF as " + lf.shown());
	}
	check_cuts(data, size, seed);
	return 0;
}
