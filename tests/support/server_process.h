// Helpers for tests that start their own servers on 127.0.0.1: a child
// process that is always stopped, temporary folders and free ports.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace testsrv {

// A fresh folder under $TMPDIR (or /tmp), made with mkdtemp.
std::string make_temp_dir(const std::string& tag);
// Removes a folder tree (best effort).
void remove_tree(const std::string& path);
// Whole file as text ("" when missing).
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& data);

// A port on 127.0.0.1 that was free a moment ago.
int free_port();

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
	// ended or about 10 s passed (false).
	bool wait_for_port(int port);
	void stop();
	pid_t pid() const { return pid_; }

private:
	pid_t pid_ = -1;
};

}  // namespace testsrv
