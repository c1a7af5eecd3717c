/*
 * Each public starter hands start() a lambda that turns a port number into a command line, writing
 * a configuration file first where the program takes one. start() calls it anew for each attempt,
 * so file and arguments name the port being tried. Output goes to server.log, emptied at each
 * launch, so log() tells of the latest one.
 */
#include "support/peer_server.h"

#include "support/file_text.h"

#include <chrono>
#include <thread>

bool PeerServer::start(const std::function<std::vector<std::string>(int port)>& argv_for)
{
	for (int attempt = 0; attempt < 5; ++attempt) {
		proc_.stop();
		port_ = testsrv::free_port();
		if (port_ == 0 || !proc_.start(argv_for(port_), dir_ + "server.log")) continue;
		// A server that could not bind ends: give it a moment to show it.
		if (proc_.wait_for_port(port_)) {
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
			if (proc_.running()) return true;
		}
	}
	proc_.stop();
	return false;
}

bool PeerServer::start_haproxy(int backend, const std::string& frontend_lines)
{
	return start([&](int port) {
		std::string cfg = dir_ + "haproxy.cfg";
		write_file(cfg, "defaults\n  mode http\n  timeout connect 5s\n  timeout client 60s\n  timeout server 60s\n"
		                "frontend fe\n  bind 127.0.0.1:" + std::to_string(port) + "\n" + frontend_lines +
		                "  default_backend be\n"
		                "backend be\n  server s1 127.0.0.1:" + std::to_string(backend) + "\n");
		// -db keeps haproxy in the foreground, as -f does for busybox and -d for tinyproxy: a
		// server that went to the background would leave running() and stop() with a process that
		// had already ended.
		return std::vector<std::string>{"/usr/sbin/haproxy", "-db", "-f", cfg};
	});
}

bool PeerServer::start_busybox_httpd(const std::string& root)
{
	return start([&](int port) {
		return std::vector<std::string>{"busybox", "httpd", "-f", "-p", "127.0.0.1:" + std::to_string(port), "-h", root};
	});
}

bool PeerServer::start_tinyproxy(const std::string& lines)
{
	return start([&](int port) {
		std::string cfg = dir_ + "tinyproxy.conf";
		write_file(cfg, "Port " + std::to_string(port) + "\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\n"
		                "Allow 127.0.0.1\nLogLevel Info\n" + lines);
		return std::vector<std::string>{"tinyproxy", "-d", "-c", cfg};
	});
}

std::string PeerServer::log() const
{
	return read_file_text(dir_ + "server.log");
}
