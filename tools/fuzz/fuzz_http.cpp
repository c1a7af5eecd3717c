// The HTTP reply reader, through the real transfer: a listener on 127.0.0.1
// answers the client's request with the input bytes and closes its side;
// the client fetches through it as through a proxy, once into a file and
// once into memory. The transfer must end (never hang), must never report a
// body larger than the reply that brought it, and a success names no cause.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "GenC/hl_globals.h"
#include "OOPS_cpp/http.h"
#include "OOPS_cpp/xtim.h"
#include "fuzz_support.h"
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
// it, then the write side closes; the request is read and dropped, so that
// the close is a plain one and not a reset.
struct server_side {
	int fd = -1;
	const uint8_t* data;
	size_t left;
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
		while (left > 0) {
			ssize_t n = send(fd, data, left, MSG_NOSIGNAL);
			if (n <= 0)
				break;
			data += n;
			left -= (size_t)n;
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

// One fetch of the reply; the client's answer (1 or 2).
// Files go through the listing's slot, bodies kept in memory through a stream's.
int slot_for(bool in_memory)
{
	return in_memory ? 2 : 1;
}

int fetch(const uint8_t* data, size_t size, bool in_memory, const std::string& local)
{
	drop_waiting();
	server_side server{-1, data, size};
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

void check(int r, const std::string& local, size_t size, bool in_memory)
{
	const int slot = slot_for(in_memory);
	if (r == 2) {
		if (http.failure_reason[slot].empty())
			fuzz_finding("a failed transfer gives no cause");
		return;
	}
	if (!http.failure_reason[slot].empty())
		fuzz_finding("a success with a cause: " + http.failure_reason[slot]);
	size_t body = 0;
	if (in_memory && http.body_in_memory[slot]) {
		body = http.body(slot).size();
	} else {
		struct stat st;
		if (stat(local.c_str(), &st) != 0)
			fuzz_finding("a success without its file");
		body = (size_t)st.st_size;
	}
	if (body > size)
		fuzz_finding("a body of " + std::to_string(body) + " bytes from a reply of " + std::to_string(size));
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
	for (bool in_memory : {false, true}) {
		unlink(local.c_str());
		int r = 0;
		try {
			r = fetch(data, size, in_memory, local);
		} catch (const fuzz_fatal_alert&) {
			continue;
		}
		check(r, local, size, in_memory);
	}
	return 0;
}
