// The HTTP reply reader, through the real transfer: a listener on 127.0.0.1
// answers the client's request and closes its side; the client fetches
// through it as through a proxy.
//  - The input bytes as the reply, once into a file and once into memory:
//    the transfer must end (never hang), must never report a body larger
//    than the reply that brought it, and a success names no cause.
//  - A well-formed reply built from the input: interim blocks, reasons that
//    may be empty, header names in any letter case, a body framed by its
//    length, by chunks or by the close, sent in pieces. The transfer must
//    succeed with exactly that body.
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
#include <string>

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

void check_raw(int r, const std::string& local, size_t size, bool in_memory)
{
	const int slot = slot_for(in_memory);
	if (r == 2) {
		if (http.failure_reason[slot].empty())
			fuzz_finding("a failed transfer gives no cause");
		return;
	}
	if (!http.failure_reason[slot].empty())
		fuzz_finding("a success with a cause: " + http.failure_reason[slot]);
	size_t body = body_of(slot, in_memory, local).size();
	if (body > size)
		fuzz_finding("a body of " + std::to_string(body) + " bytes from a reply of " + std::to_string(size));
}

// ---------------------------------------------------------------------------
// Well-formed replies made from the input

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

// A field of no meaning to the client ("X-" keeps it off the framing names).
std::string other_field(FuzzedDataProvider& in)
{
	std::string name = "X-";
	for (char c : in.ConsumeRandomLengthString(16))
		name += isalnum((unsigned char)c) || c == '-' ? c : 'a';
	return name + ": " + field_text(in, 80) + "\r\n";
}

// The status line, its reason empty with or without its blank, or a word.
std::string status_line(FuzzedDataProvider& in, int status)
{
	std::string s = std::string(in.ConsumeBool() ? "HTTP/1.1 " : "HTTP/1.0 ") + std::to_string(status);
	switch (in.ConsumeIntegralInRange(0, 3)) {
	case 0: break;
	case 1: s += " "; break;
	case 2: s += status < 200 ? " Continue" : " OK"; break;
	default: s += " " + field_text(in, 30); break;
	}
	return s + "\r\n";
}

// An interim block, with fields that would frame a body if they were the reply's.
std::string interim_block(FuzzedDataProvider& in)
{
	std::string b = status_line(in, in.ConsumeIntegralInRange(100, 199));
	for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n) {
		switch (in.ConsumeIntegralInRange(0, 3)) {
		case 0: b += vary_case(in, "Content-Length") + ": " + field_text(in, 20) + "\r\n"; break;
		case 1: b += vary_case(in, "Content-Length") + ": " + std::to_string(in.ConsumeIntegral<uint32_t>()) + "\r\n"; break;
		case 2: b += vary_case(in, "Transfer-Encoding") + ": " + (in.ConsumeBool() ? "chunked" : "gzip") + "\r\n"; break;
		default: b += other_field(in); break;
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

std::string chunked_body(FuzzedDataProvider& in, const std::string& body)
{
	std::string w;
	size_t at = 0;
	for (int i = 0; at < body.size(); ++i) {
		size_t n = i == 63 ? body.size() - at : in.ConsumeIntegralInRange<size_t>(1, body.size() - at);
		w += hex_size(in, n) + (in.ConsumeBool() ? ";part=" + std::to_string(i) : "") + "\r\n";
		w += body.substr(at, n) + "\r\n";
		at += n;
	}
	w += hex_size(in, 0) + "\r\n";
	for (int n = in.ConsumeIntegralInRange(0, 2); n > 0; --n)
		w += other_field(in);
	return w + "\r\n";
}

struct built_reply {
	std::string wire;
	std::string body;
	size_t piece;
	bool in_memory;
	const char* framing;
};

built_reply build_reply(FuzzedDataProvider& in)
{
	built_reply r;
	r.in_memory = in.ConsumeBool();
	int framing = in.ConsumeIntegralInRange(0, 2);
	r.framing = framing == 0 ? "length" : framing == 1 ? "chunked" : "close";
	// The body: bytes from a seed, short or several reads long (long ones
	// are slower, so not every reply brings one).
	size_t length = in.ConsumeIntegralInRange<size_t>(0, in.ConsumeBool() ? 200000 : 2000);
	r.body = noise(length, in.ConsumeIntegral<uint32_t>());
	for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n)
		r.wire += interim_block(in);
	r.wire += status_line(in, in.ConsumeIntegralInRange(200, 299));
	std::string fields;
	for (int n = in.ConsumeIntegralInRange(0, 3); n > 0; --n)
		fields += other_field(in);
	if (framing == 0) {
		std::string len = std::string(in.ConsumeIntegralInRange(0, 2), '0') + std::to_string(length);
		fields += vary_case(in, "Content-Length") + ": " + len + "\r\n";
		if (in.ConsumeBool()) // the same length twice is still one length
			fields += vary_case(in, "Content-Length") + ": " + len + "\r\n";
	} else if (framing == 1) {
		fields += vary_case(in, "Transfer-Encoding") + ": " + vary_case(in, "chunked") + "\r\n";
	} else if (in.ConsumeBool()) {
		fields += vary_case(in, "Connection") + ": close\r\n";
	}
	for (int n = in.ConsumeIntegralInRange(0, 2); n > 0; --n)
		fields += other_field(in);
	r.wire += fields + "\r\n" + (framing == 1 ? chunked_body(in, r.body) : r.body);
	// Pieces as small as one byte, but not so many that an exchange drags on.
	r.piece = std::max(r.wire.size() / 256 + 1, in.ConsumeIntegralInRange<size_t>(1, 65536));
	return r;
}

void check_built(FuzzedDataProvider& in, const std::string& local)
{
	built_reply b = build_reply(in);
	unlink(local.c_str());
	const int slot = slot_for(b.in_memory);
	int r = fetch(b.wire, b.piece, b.in_memory, local);
	std::string what = std::string(" (") + b.framing + " body of " + std::to_string(b.body.size()) + " bytes, " +
	                   (b.in_memory ? "memory allowed" : "into a file") + ")";
	if (r != 1)
		fuzz_finding("a well-formed reply failed: " + http.failure_reason[slot] + what);
	if (!http.failure_reason[slot].empty())
		fuzz_finding("a success with a cause: " + http.failure_reason[slot] + what);
	if (body_of(slot, b.in_memory, local) != b.body)
		fuzz_finding("a well-formed reply gave another body" + what);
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
	for (bool in_memory : {false, true}) {
		unlink(local.c_str());
		int r = 0;
		try {
			r = fetch(reply, SIZE_MAX, in_memory, local);
		} catch (const fuzz_fatal_alert&) {
			continue;
		}
		check_raw(r, local, size, in_memory);
	}
	FuzzedDataProvider in(data, size);
	try {
		check_built(in, local);
	} catch (const fuzz_fatal_alert& e) {
		fuzz_finding(std::string("a well-formed reply raised a fatal alert: ") + e.what());
	}
	return 0;
}
