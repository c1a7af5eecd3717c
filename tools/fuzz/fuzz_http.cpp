// The HTTP reply reader, through the real transfer: a listener on 127.0.0.1
// answers the client's request and closes its side; the client fetches
// through it as through a proxy. Every reply is also read here, apart from
// the client, as HTTP/1.1 has it (expected_reading): the client must give
// exactly that body or fail where that reading fails.
//  - The input bytes as the reply, once into a file and once into memory:
//    the transfer must end (never hang), a success names no cause, a
//    failure names one.
//  - A reply built from the input: interim blocks, reasons that may be
//    empty, HTTP/1.1 or HTTP/1.0, header names in any letter case, field
//    lines with and without blanks and tabs, folded or not (the length and
//    the coding too, before or after their value), a body framed by its
//    length, by chunks or by the close, sent in pieces. A sound one must
//    arrive with exactly its body; faults put in on purpose (a blank before
//    the colon, a folded line with no field before it, a fold inside a
//    length or coding, repeated Transfer-Encoding fields, HTTP/1.0 with a
//    coding, a second status line, a line before the status line, 204 or
//    304 with a body, 101, a status out of range, a line ended by LF alone)
//    are judged by the reading here.
#include <arpa/inet.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "GenC/hl_globals.h"
#include "OOPS_cpp/http.h"
#include "OOPS_cpp/xtim.h"
#include "fuzz_support.h"
#include "support/file_text.h"
#include "support/server_process.h"

namespace {

int g_listener = -1;
int g_port = 0;

void listen_once()
{
	if (g_listener >= 0)
		return;
	g_listener = testsrv::listen_loopback(SOCK_CLOEXEC, &g_port);
	if (g_listener < 0)
		fuzz_finding("cannot listen on 127.0.0.1");
}

// The server's side of one exchange: the reply goes out as the socket takes
// it, at most piece bytes a step, then the write side closes; the request is
// read and dropped, so that the close is a plain one and not a reset.
struct server_side {
	int fd = -1;
	const char* data;
	size_t left;
	size_t piece = SIZE_MAX;
	bool closed_write = false;

	void step()
	{
		if (fd < 0) {
			pollfd p = {g_listener, POLLIN, 0};
			if (poll(&p, 1, 0) <= 0 || (fd = accept4(g_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) < 0)
				return;
		}
		char drop[4096];
		while (recv(fd, drop, sizeof(drop), 0) > 0) {
		}
		size_t budget = piece;
		while (left > 0 && budget > 0) {
			ssize_t n = send(fd, data, std::min(left, budget), MSG_NOSIGNAL);
			if (n <= 0)
				break;
			data += n;
			left -= (size_t)n;
			budget -= (size_t)n;
		}
		if (!closed_write && (left == 0 || errno == EPIPE || errno == ECONNRESET)) {
			shutdown(fd, SHUT_WR);
			closed_write = true;
		}
	}
	~server_side()
	{
		if (fd < 0)
			return;
		// Nothing lingers: thousands of exchanges would use up the ports.
		linger l = {1, 0};
		setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
		close(fd);
	}
};

// Connections of earlier exchanges that were never taken would be served
// in place of this one's.
void drop_waiting()
{
	pollfd p = {g_listener, POLLIN, 0};
	while (poll(&p, 1, 0) > 0) {
		int fd = accept4(g_listener, nullptr, nullptr, SOCK_CLOEXEC);
		if (fd < 0)
			break;
		close(fd);
	}
}

// Files go through the listing's slot, bodies kept in memory through a stream's.
int slot_for(bool in_memory)
{
	return in_memory ? 2 : 1;
}

// One fetch of the reply; the client's answer (1 or 2).
int fetch(const std::string& reply, size_t piece, bool in_memory, const std::string& local)
{
	drop_waiting();
	server_side server{-1, reply.data(), reply.size(), piece};
	const int slot = slot_for(in_memory);
	// Rounds with the whole reply sent and closed before the client must have
	// ended: far more than a reply of any size needs.
	int rounds_after_close = 0;
	for (;;) {
		server.step();
		int r = http.net_check(slot, "fuzz.example", "/reply", local, -1, in_memory);
		if (r != 0)
			return r;
		if (server.closed_write && ++rounds_after_close > 2000)
			fuzz_finding("the transfer never ended after the reply was closed");
		http.net_wait(server.closed_write ? 1 : 0);
	}
}

// The body a success left: in the slot's room or in the file.
std::string body_of(int slot, bool in_memory, const std::string& local)
{
	if (in_memory && http.body_in_memory[slot])
		return std::string(http.body(slot));
	struct stat st;
	if (stat(local.c_str(), &st) != 0)
		fuzz_finding("a success without its file");
	return read_file_text(local);
}

// ---------------------------------------------------------------------------
// The reading a reply must get, from the whole reply at once: lines end in
// CR LF and hold no other CR, LF or NUL; each block opens with its status
// line ("HTTP/" digit '.' digit, a blank, three digits, then nothing or a
// blank and the reason); fields are a token, ':', the value between blanks
// and tabs; a line that starts with a blank or tab goes on with the field
// before it, each fold (CR LF and the blanks and tabs around it) read as one
// blank; 1xx blocks but 101 are interim; 204 brings an empty body; only a
// 2xx succeeds; a coding in a reply older than HTTP/1.1 fails it. The bounds
// are the client's published ones. nullopt: the reply fails.

bool token_byte(unsigned char c)
{
	return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
	       (c != 0 && std::string("!#$%&'*+-.^_`|~").find((char)c) != std::string::npos);
}

std::string lower(std::string s)
{
	for (char& c : s)
		c = (char)tolower((unsigned char)c);
	return s;
}

std::string trim_blanks(const std::string& s)
{
	size_t a = s.find_first_not_of(" \t");
	if (a == std::string::npos)
		return std::string();
	return s.substr(a, s.find_last_not_of(" \t") + 1 - a);
}

bool decimal(const std::string& s, int64_t* n)
{
	if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos)
		return false;
	int64_t v = 0;
	for (char c : s)
		if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, c - '0', &v))
			return false;
	*n = v;
	return true;
}

// old: the version is before 1.1.
bool status_line_of(const std::string& line, int* status, bool* old)
{
	auto d = [&](size_t k) { return k < line.size() && line[k] >= '0' && line[k] <= '9'; };
	if (line.size() < 12 || line.compare(0, 5, "HTTP/") != 0 || !d(5) || line[6] != '.' || !d(7) ||
	    line[8] != ' ' || !d(9) || !d(10) || !d(11) || (line.size() > 12 && line[12] != ' '))
		return false;
	*status = std::stoi(line.substr(9, 3));
	*old = line[5] == '0' || (line[5] == '1' && line[7] == '0');
	return true;
}

// A field's value from all its lines as sent (their CR LFs kept): every CR
// LF, with the blanks and tabs on both sides of it, becomes one blank; then
// the blanks and tabs at the ends go.
std::string unfolded(const std::string& raw)
{
	std::string v;
	for (size_t i = 0; i < raw.size();) {
		if (raw.compare(i, 2, "\r\n") != 0) {
			v += raw[i++];
			continue;
		}
		while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
			v.pop_back();
		for (i += 2; i < raw.size() && (raw[i] == ' ' || raw[i] == '\t'); ++i) {
		}
		v += ' ';
	}
	return trim_blanks(v);
}

// The next line of a chunked body, at most the client's bound long with its
// CR; false when the reply ends first or the line does not end in CR LF.
bool chunk_line(const std::string& w, size_t& at, std::string* line)
{
	size_t lf = w.find('\n', at);
	if (lf == std::string::npos || lf - at > http_chunk_line_max || lf == at || w[lf - 1] != '\r')
		return false;
	*line = w.substr(at, lf - 1 - at);
	at = lf + 1;
	return true;
}

std::optional<std::string> dechunked(const std::string& w, size_t at)
{
	std::string body, line;
	for (;;) {
		if (!chunk_line(w, at, &line))
			return std::nullopt;
		size_t hex = line.find_first_not_of("0123456789abcdefABCDEF");
		if (hex == std::string::npos)
			hex = line.size();
		std::string digits = line.substr(0, hex), rest = trim_blanks(line.substr(hex));
		size_t lead = digits.find_first_not_of('0');
		if (digits.empty() || (lead != std::string::npos && digits.size() - lead > 15) || (!rest.empty() && rest[0] != ';'))
			return std::nullopt;
		int64_t size = (int64_t)std::stoull(digits, nullptr, 16);
		if ((int64_t)body.size() + size > http_default_max_body)
			return std::nullopt;
		if (size == 0)
			break;
		if ((int64_t)(w.size() - at) < size)
			return std::nullopt;
		body += w.substr(at, (size_t)size);
		at += (size_t)size;
		if (!chunk_line(w, at, &line) || !line.empty())
			return std::nullopt;
	}
	for (size_t trailer = 0;;) {
		if (!chunk_line(w, at, &line))
			return std::nullopt;
		if (line.empty())
			return body;
		trailer += line.size() + 2;
		if (trailer > http_max_header_bytes)
			return std::nullopt;
	}
}

std::optional<std::string> expected_reading(const std::string& w)
{
	size_t at = 0, head_bytes = 0;
	int status = 0;
	bool old = false;
	std::vector<std::string> codings, lengths;
	std::string name, raw; // the field being read, its value as sent so far
	bool in_field = false;
	auto end_field = [&] {
		if (!in_field)
			return;
		in_field = false;
		if (name == "transfer-encoding")
			codings.push_back(unfolded(raw));
		else if (name == "content-length")
			lengths.push_back(unfolded(raw));
	};
	for (bool first = true;;) {
		size_t lf = w.find('\n', at);
		if (lf == std::string::npos)
			return std::nullopt;
		head_bytes += lf + 1 - at;
		if (head_bytes > http_max_header_bytes || lf == at || w[lf - 1] != '\r')
			return std::nullopt;
		std::string line = w.substr(at, lf - 1 - at);
		at = lf + 1;
		if (line.find('\r') != std::string::npos || line.find('\0') != std::string::npos)
			return std::nullopt;
		if (first) {
			if (!status_line_of(line, &status, &old) || status == 101 || status < 100 || status > 599)
				return std::nullopt;
			first = false;
			continue;
		}
		if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
			if (!in_field)
				return std::nullopt;
			raw += "\r\n" + line;
			continue;
		}
		end_field();
		if (line.empty()) {
			if (status >= 200)
				break;
			first = true; // an interim block: its fields frame nothing
			codings.clear();
			lengths.clear();
			continue;
		}
		size_t colon = line.find(':');
		if (colon == 0 || colon == std::string::npos)
			return std::nullopt;
		for (size_t i = 0; i < colon; ++i)
			if (!token_byte((unsigned char)line[i]))
				return std::nullopt;
		name = lower(line.substr(0, colon));
		raw = line.substr(colon + 1);
		in_field = true;
	}
	if (status == 204)
		return std::string();
	if (status < 200 || status > 299)
		return std::nullopt;
	if (!codings.empty()) {
		if (old)
			return std::nullopt;
		if (codings.size() != 1 || lower(codings[0]) != "chunked")
			return std::nullopt;
		return dechunked(w, at);
	}
	if (lengths.empty())
		return w.substr(at);
	int64_t n = 0, m = 0;
	if (!decimal(lengths[0], &n) || n > http_default_max_body)
		return std::nullopt;
	for (const std::string& l : lengths)
		if (!decimal(l, &m) || m != n)
			return std::nullopt; // two lengths that disagree
	if ((int64_t)(w.size() - at) < n)
		return std::nullopt;
	return w.substr(at, (size_t)n);
}

// The client's answer against the reading of the reply.
void check_reading(int r, const std::optional<std::string>& expected, bool in_memory, const std::string& local,
                   const std::string& what)
{
	const int slot = slot_for(in_memory);
	if (r == 2) {
		if (http.failure_reason[slot].empty())
			fuzz_finding("a failed transfer gives no cause" + what);
		if (expected)
			fuzz_finding("a reply read as HTTP/1.1 reads it failed: " + http.failure_reason[slot] + what);
		return;
	}
	if (!http.failure_reason[slot].empty())
		fuzz_finding("a success with a cause: " + http.failure_reason[slot] + what);
	if (!expected)
		fuzz_finding("a reply HTTP/1.1 reads otherwise was taken as a success" + what);
	if (body_of(slot, in_memory, local) != *expected)
		fuzz_finding("a reply gave another body than HTTP/1.1 reads in it" + what);
}

// ---------------------------------------------------------------------------
// Replies made from the input

// What the maker puts in on purpose, each read otherwise than a plain reply
// (204 as one without body, the rest as faults).
enum fault : unsigned {
	blank_before_colon = 1u << 0,
	fold_without_field = 1u << 1,
	codings_repeated = 1u << 2,
	second_status = 1u << 3,
	line_before_status = 1u << 4,
	no_body_status = 1u << 5,
	switching = 1u << 6,
	status_out_of_range = 1u << 7,
	lone_lf = 1u << 8,
	fold_in_framing = 1u << 9,
	old_with_coding = 1u << 10,
};

const char* const fault_names[] = {"blank before the colon", "folded line with no field before it",
                                   "repeated codings", "second status line", "line before the status line",
                                   "204 or 304", "101", "status out of range", "line ended by LF alone",
                                   "fold inside a length or coding", "HTTP/1.0 with a coding"};

struct maker {
	FuzzedDataProvider& in;
	unsigned allowed;  // the faults it may put in
	unsigned made = 0; // those it did
	bool may(unsigned f)
	{
		if ((allowed & f) == 0 || !in.ConsumeBool())
			return false;
		made |= f;
		return true;
	}
};

std::string vary_case(FuzzedDataProvider& in, std::string name)
{
	uint32_t flips = in.ConsumeIntegral<uint32_t>();
	for (size_t i = 0; i < name.size(); ++i)
		if (flips >> (i % 32) & 1)
			name[i] = (char)(isupper((unsigned char)name[i]) ? tolower((unsigned char)name[i])
			                                                 : toupper((unsigned char)name[i]));
	return name;
}

// Bytes a reason or field value may hold: anything but control bytes.
std::string field_text(FuzzedDataProvider& in, size_t most)
{
	std::string s = in.ConsumeRandomLengthString(most);
	for (char& c : s)
		if ((unsigned char)c < 0x20 || c == 0x7F)
			c = 'x';
	return s;
}

const char* const gaps[] = {"", " ", "\t", "  ", " \t", "\t "};

// A fold: blanks and tabs or none, CR LF, at least one blank or tab.
std::string fold(FuzzedDataProvider& in)
{
	return gaps[in.ConsumeIntegralInRange(0, 5)] + std::string("\r\n") + gaps[in.ConsumeIntegralInRange(1, 5)];
}

// The value with up to three folds in it. A length or coding (framing) is
// folded only before or after its text unless the fault is allowed: a fold
// inside makes it another value.
std::string folded(maker& m, const std::string& value, bool framing)
{
	std::vector<size_t> cuts;
	for (int n = m.in.ConsumeIntegralInRange(0, 3); n > 0; --n) {
		size_t at = m.in.ConsumeIntegralInRange<size_t>(0, value.size());
		if (framing && at > 0 && at < value.size() && !m.may(fold_in_framing))
			at = m.in.ConsumeBool() ? 0 : value.size();
		cuts.push_back(at);
	}
	std::sort(cuts.begin(), cuts.end());
	std::string out;
	size_t from = 0;
	for (size_t at : cuts) {
		out += value.substr(from, at - from) + fold(m.in);
		from = at;
	}
	return out + value.substr(from);
}

// A field line: the name, ':', blanks and tabs or none, the value (folded
// or not), blanks and tabs or none; the faults of a field line may come in.
std::string field_line(maker& m, const std::string& name, const std::string& value, bool framing = false)
{
	std::string line = name;
	if (m.may(blank_before_colon))
		line += m.in.ConsumeBool() ? " " : "\t";
	line += std::string(":") + gaps[m.in.ConsumeIntegralInRange(0, 5)] + folded(m, value, framing) +
	        gaps[m.in.ConsumeIntegralInRange(0, 5)];
	return line + (m.may(lone_lf) ? "\n" : "\r\n");
}

// A line right after a status line that starts with a blank or tab: there
// is no field for it to go on with.
std::string fold_after_status(maker& m)
{
	if (!m.may(fold_without_field))
		return "";
	return (m.in.ConsumeBool() ? " " : "\t") + field_text(m.in, 12) + "\r\n";
}

// A field of no meaning to the client ("X-" keeps it off the framing names).
std::string other_field(maker& m)
{
	std::string name = "X-";
	for (char c : m.in.ConsumeRandomLengthString(16))
		name += isalnum((unsigned char)c) || c == '-' ? c : 'a';
	return field_line(m, name, field_text(m.in, 80));
}

// The status line, its reason empty with or without its blank, or a word.
std::string status_line(FuzzedDataProvider& in, int status, bool old)
{
	std::string code = std::to_string(status);
	std::string s = std::string(old ? "HTTP/1.0 " : "HTTP/1.1 ") + std::string(3 - code.size(), '0') + code;
	switch (in.ConsumeIntegralInRange(0, 3)) {
	case 0: break;
	case 1: s += " "; break;
	case 2: s += status < 200 ? " Continue" : " OK"; break;
	default: s += " " + field_text(in, 30); break;
	}
	return s + "\r\n";
}

int out_of_range(FuzzedDataProvider& in)
{
	return in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 99) : in.ConsumeIntegralInRange(600, 999);
}

// A line that may stand before a block's status line.
std::string line_before(maker& m)
{
	return m.may(line_before_status) ? (m.in.ConsumeBool() ? "\r\n" : other_field(m)) : "";
}

// An interim block, with fields that would frame a body if they were the reply's.
std::string interim_block(maker& m)
{
	int status = m.in.ConsumeIntegralInRange(100, 198);
	status += status >= 101; // 101 is no interim block
	if (m.may(switching))
		status = 101;
	else if (m.may(status_out_of_range))
		status = out_of_range(m.in);
	std::string b = line_before(m) + status_line(m.in, status, m.in.ConsumeBool()) + fold_after_status(m);
	for (int n = m.in.ConsumeIntegralInRange(0, 4); n > 0; --n) {
		switch (m.in.ConsumeIntegralInRange(0, 3)) {
		case 0: b += field_line(m, vary_case(m.in, "Content-Length"), field_text(m.in, 20), true); break;
		case 1: b += field_line(m, vary_case(m.in, "Content-Length"), std::to_string(m.in.ConsumeIntegral<uint32_t>()), true); break;
		case 2: b += field_line(m, vary_case(m.in, "Transfer-Encoding"), m.in.ConsumeBool() ? "chunked" : "gzip", true); break;
		default: b += other_field(m); break;
		}
	}
	return b + "\r\n";
}

std::string hex_size(FuzzedDataProvider& in, size_t n)
{
	static const char digits[2][17] = {"0123456789abcdef", "0123456789ABCDEF"};
	const char* d = digits[in.ConsumeBool()];
	std::string s;
	do {
		s.insert(s.begin(), d[n % 16]);
		n /= 16;
	} while (n > 0);
	return std::string(in.ConsumeIntegralInRange(0, 2), '0') + s;
}

std::string chunked_body(maker& m, const std::string& body)
{
	std::string w;
	size_t at = 0;
	for (int i = 0; at < body.size(); ++i) {
		size_t n = i == 63 ? body.size() - at : m.in.ConsumeIntegralInRange<size_t>(1, body.size() - at);
		w += hex_size(m.in, n) + (m.in.ConsumeBool() ? ";part=" + std::to_string(i) : "") + "\r\n";
		w += body.substr(at, n) + "\r\n";
		at += n;
	}
	w += hex_size(m.in, 0) + "\r\n";
	for (int n = m.in.ConsumeIntegralInRange(0, 2); n > 0; --n)
		w += other_field(m);
	return w + "\r\n";
}

// Codings a further Transfer-Encoding field may name.
std::string some_coding(FuzzedDataProvider& in)
{
	static const char* const codings[] = {"chunked", "gzip", "identity", "", "gzip, chunked", "chunked, gzip", "chunked,"};
	return vary_case(in, codings[in.ConsumeIntegralInRange<size_t>(0, 6)]);
}

struct built_reply {
	std::string wire;
	std::string body;
	size_t piece;
	bool in_memory;
	const char* framing;
	unsigned made; // the faults put in
};

// The final block's fields: others around the framing ones, a further
// coding or a status line among them when faults are allowed. A chunked
// reply may name a length, at times that of its chunks as sent (what a
// reader that overlooks the coding would take).
std::string final_fields(maker& m, int framing, size_t length, size_t wire_length)
{
	std::vector<std::string> fields;
	for (int n = m.in.ConsumeIntegralInRange(0, 3); n > 0; --n)
		fields.push_back(other_field(m));
	if (framing == 0) {
		std::string len = std::string(m.in.ConsumeIntegralInRange(0, 2), '0') + std::to_string(length);
		fields.push_back(field_line(m, vary_case(m.in, "Content-Length"), len, true));
		if (m.in.ConsumeBool()) // the same length twice is still one length
			fields.push_back(field_line(m, vary_case(m.in, "Content-Length"), len, true));
	} else if (framing == 1) {
		fields.push_back(field_line(m, vary_case(m.in, "Transfer-Encoding"), vary_case(m.in, "chunked"), true));
		if (m.in.ConsumeBool()) // chunks frame the body, whatever length is named
			fields.push_back(field_line(m, vary_case(m.in, "Content-Length"),
			                            m.in.ConsumeBool() ? std::to_string(wire_length) : field_text(m.in, 12), true));
	} else if (m.in.ConsumeBool()) {
		fields.push_back(field_line(m, vary_case(m.in, "Connection"), "close"));
	}
	if (m.may(codings_repeated))
		for (int n = m.in.ConsumeIntegralInRange(1, 2); n > 0; --n)
			fields.push_back(field_line(m, vary_case(m.in, "Transfer-Encoding"), some_coding(m.in), true));
	if (m.may(second_status))
		fields.push_back(status_line(m.in, m.in.ConsumeIntegralInRange(100, 599), m.in.ConsumeBool()));
	for (int n = m.in.ConsumeIntegralInRange(0, 2); n > 0; --n)
		fields.push_back(other_field(m));
	// The framing fields, the further codings and the status line anywhere among them.
	for (size_t i = fields.size(); i > 1; --i)
		std::swap(fields[i - 1], fields[m.in.ConsumeIntegralInRange<size_t>(0, i - 1)]);
	std::string all;
	for (const std::string& f : fields)
		all += f;
	return all;
}

built_reply build_reply(FuzzedDataProvider& in)
{
	built_reply r;
	// Half the replies are sound; a quarter may carry one fault, which then
	// stands alone more often (each shows what it alone does); the rest any.
	const unsigned fault_count = sizeof(fault_names) / sizeof(fault_names[0]);
	unsigned allowed = 0;
	if (in.ConsumeBool())
		allowed = in.ConsumeBool() ? 1u << in.ConsumeIntegralInRange(0u, fault_count - 1) : in.ConsumeIntegral<uint16_t>();
	maker m{in, allowed};
	r.in_memory = in.ConsumeBool();
	int framing = in.ConsumeIntegralInRange(0, 2);
	r.framing = framing == 0 ? "length" : framing == 1 ? "chunked" : "close";
	// The body: bytes from a seed, short or several reads long (long ones
	// are slower, so not every reply brings one).
	size_t length = in.ConsumeIntegralInRange<size_t>(0, in.ConsumeBool() ? 200000 : 2000);
	r.body = noise(length, in.ConsumeIntegral<uint32_t>());
	for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n)
		r.wire += interim_block(m);
	int status = in.ConsumeIntegralInRange(200, 298);
	status += status >= 204; // 204 has no body: a fault of its own
	if (m.may(no_body_status))
		status = in.ConsumeBool() ? 204 : 304;
	else if (m.may(status_out_of_range))
		status = out_of_range(in);
	// HTTP/1.0 has no codings: a chunked reply that says it is a fault.
	bool old = in.ConsumeBool() && (framing != 1 || m.may(old_with_coding));
	r.wire += line_before(m) + status_line(in, status, old) + fold_after_status(m);
	std::string payload = framing == 1 ? chunked_body(m, r.body) : r.body;
	r.wire += final_fields(m, framing, length, payload.size()) + "\r\n" + payload;
	r.made = m.made;
	// Pieces as small as one byte, but not so many that an exchange drags on.
	r.piece = std::max(r.wire.size() / 256 + 1, in.ConsumeIntegralInRange<size_t>(1, 65536));
	return r;
}

std::string described(const built_reply& b)
{
	std::string what = std::string(" (") + b.framing + " body of " + std::to_string(b.body.size()) + " bytes, " +
	                   (b.in_memory ? "memory allowed" : "into a file");
	for (size_t i = 0; i < sizeof(fault_names) / sizeof(fault_names[0]); ++i)
		if (b.made >> i & 1)
			what += std::string(", ") + fault_names[i];
	return what + ")";
}

void check_built(FuzzedDataProvider& in, const std::string& local)
{
	built_reply b = build_reply(in);
	std::string what = described(b);
	std::optional<std::string> expected = expected_reading(b.wire);
	if (b.made == 0 && expected != b.body)
		fuzz_finding("the reading here misreads a sound reply" + what);
	unlink(local.c_str());
	check_reading(fetch(b.wire, b.piece, b.in_memory, local), expected, b.in_memory, local, what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	const std::string& dir = fuzz_setup();
	listen_once();
	http.proxy_host = "127.0.0.1";
	http.proxy_port_int = g_port;
	xtim.act_time = 0; // no idle time-out: the round count above stands for it
	std::string local = dir + "reply.bin";
	const std::string reply(reinterpret_cast<const char*>(data), size);
	const std::optional<std::string> expected = expected_reading(reply);
	for (bool in_memory : {false, true}) {
		unlink(local.c_str());
		int r = 0;
		try {
			r = fetch(reply, SIZE_MAX, in_memory, local);
		} catch (const fuzz_fatal_alert&) {
			continue;
		}
		check_reading(r, expected, in_memory, local, in_memory ? " (the input, memory allowed)" : " (the input, into a file)");
	}
	FuzzedDataProvider in(data, size);
	try {
		check_built(in, local);
	} catch (const fuzz_fatal_alert& e) {
		fuzz_finding(std::string("a built reply raised a fatal alert: ") + e.what());
	}
	return 0;
}
