/*
 * Runs the Python script as a child and learns its port from a file the script is told to write.
 * start() polls for that file while the child lives, then waits until the port answers; request()
 * reads the files in the record folder.
 */
#include "support/quirk_server.h"

#include "support/file_text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

QuirkServer::QuirkServer()
{
	mkdir((dir_ + "record").c_str(), 0755);
}

QuirkServer::~QuirkServer()
{
	stop();
}

bool QuirkServer::start(int port)
{
	stop();
	std::string port_file = dir_ + "port";
	// A port file left by an earlier start() would be taken for the new server's.
	unlink(port_file.c_str());
	std::string script = std::string(ZNT_SOURCE_DIR) + "/tests/support/http_quirks.py";
	if (!proc_.start({"python3", script, "--port-file", port_file, "--record", dir_ + "record",
	                  "--port", std::to_string(port)},
	                 dir_ + "server.log"))
		return false;
	for (int i = 0; i < 1500 && proc_.running(); ++i) {
		std::string text = read_file_text(port_file);
		if (!text.empty()) {
			port_ = std::stoi(text);
			return proc_.wait_for_port(port_);
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return false;
}

void QuirkServer::stop()
{
	proc_.stop();
}

std::string QuirkServer::request(int n) const
{
	return read_file_text(dir_ + "record/req-" + std::to_string(n) + ".bin");
}
