// A server on a free port of 127.0.0.1 that never answers: each connection
// is taken and kept open, its request unanswered, until the object goes. A
// client sent to it (nginx proxying one file, say) waits there for as long
// as the test needs, so the program under test is held at a known point
// with nothing timed. No thread and no process: the connections are taken
// when the test asks what came, and the kernel's backlog holds them until
// then.
//
//   HeldReplyServer held;
//   ng.add_server_lines("location = /big.zip { proxy_pass http://127.0.0.1:" + std::to_string(held.port()) + "; }");
//   ... wait_until([&] { return !held.requests().empty(); }) ... the client waits for the reply ...
#pragma once

#include <string>
#include <vector>

class HeldReplyServer {
public:
	HeldReplyServer();
	~HeldReplyServer();
	HeldReplyServer(const HeldReplyServer&) = delete;
	HeldReplyServer& operator=(const HeldReplyServer&) = delete;

	// 0 when it could not listen.
	int port() const { return port_; }
	// The request lines whose heads came whole, in the order of their
	// connections ("GET /path HTTP/1.0").
	std::vector<std::string> requests();

private:
	struct held {
		int fd;
		std::string head;
	};
	void take_what_came();

	int listener_ = -1;
	int port_ = 0;
	std::vector<held> held_;
};
