// Helpers for tests that start their own servers on 127.0.0.1: a child
// process that is always stopped, and free ports.
#pragma once

#include "support/xvfb.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace testsrv {

// A port on 127.0.0.1 that was free a moment ago.
int free_port();
// True when a TCP port on 127.0.0.1 can be bound right now (as a server
// with SO_REUSEADDR would bind it).
bool port_free(int port);
// A socket listening on 127.0.0.1 at a free port (type_flags join
// SOCK_STREAM: SOCK_NONBLOCK, SOCK_CLOEXEC), its port in *port; -1 when none
// could be made.
int listen_loopback(int type_flags, int* port);

// A child process started with argv; its output goes to log_path. Stopped
// (SIGTERM, then SIGKILL) by stop() or the destructor.
class ServerProcess {
public:
	ServerProcess() = default;
	~ServerProcess() { stop(); }
	ServerProcess(const ServerProcess&) = delete;
	ServerProcess& operator=(const ServerProcess&) = delete;

	bool start(const std::vector<std::string>& argv, const std::string& log_path);
	bool running();
	// Tries to connect to 127.0.0.1:port until it works (true), or the child
	// ended or about 30 s passed (false).
	bool wait_for_port(int port);
	void stop();
	pid_t pid() const { return pid_; }

private:
	pid_t pid_ = -1;
};

}  // namespace testsrv
