// Starts tests/support/http_quirks.py on a free port of 127.0.0.1: replies
// that nginx will not give on demand (see the script for the paths). Every
// request head it receives is kept, byte for byte.
#pragma once

#include "support/server_process.h"
#include "support/temp_dir.h"

#include <string>

class QuirkServer {
public:
	QuirkServer();
	~QuirkServer();
	QuirkServer(const QuirkServer&) = delete;
	QuirkServer& operator=(const QuirkServer&) = delete;

	// port 0: a free port. False when the server cannot listen.
	bool start(int port = 0);
	void stop();
	int port() const { return port_; }

	// The n-th request head received (from 1), "" when there is none yet.
	std::string request(int n) const;

private:
	TempDir folder_{"quirks"};  // removed after stop()
	std::string dir_ = folder_.path();
	int port_ = 0;
	testsrv::ServerProcess proc_;
};
