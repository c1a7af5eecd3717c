#include "support/held_reply_server.h"

#include "support/server_process.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A head longer than this is not a request anyone here sends: reading stops.
const size_t k_head_max = 64 * 1024;

} // namespace

HeldReplyServer::HeldReplyServer()
{
	listener_ = testsrv::listen_loopback(SOCK_NONBLOCK | SOCK_CLOEXEC, &port_);
	if (listener_ < 0)
		port_ = 0;
}

HeldReplyServer::~HeldReplyServer()
{
	for (const held& h : held_)
		if (h.fd >= 0)
			close(h.fd);
	if (listener_ >= 0)
		close(listener_);
}

// Takes the connections waiting in the backlog and reads what their clients
// sent; a connection its client closed is let go, its request kept.
void HeldReplyServer::take_what_came()
{
	if (listener_ < 0)
		return;
	for (int c; (c = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;)
		held_.push_back({c, ""});
	for (held& h : held_) {
		char buf[4096];
		while (h.fd >= 0 && h.head.size() < k_head_max) {
			ssize_t n = recv(h.fd, buf, sizeof buf, 0);
			if (n > 0) {
				h.head.append(buf, (size_t)n);
				continue;
			}
			if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
				break;
			if (n < 0 && errno == EINTR)
				continue;
			close(h.fd);
			h.fd = -1;
		}
	}
}

std::vector<std::string> HeldReplyServer::requests()
{
	take_what_came();
	std::vector<std::string> out;
	for (const held& h : held_)
		if (h.head.find("\r\n\r\n") != std::string::npos)
			out.push_back(h.head.substr(0, h.head.find("\r\n")));
	return out;
}
