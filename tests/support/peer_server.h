// Debian's own servers and proxies on a free port of 127.0.0.1, each with a
// configuration made here: the peers users meet, beside nginx and the
// quirks server. Stopped when the object goes away.
//
//   PeerServer hap;
//   ASSERT_TRUE(hap.start_haproxy(ng.port())) << hap.log();   // in front of nginx
//   http.proxy_host = "127.0.0.1"; http.proxy_port_int = hap.port();
#pragma once

#include "support/server_process.h"
#include "support/temp_dir.h"

#include <functional>
#include <string>
#include <vector>

class PeerServer {
public:
	PeerServer() = default;
	PeerServer(const PeerServer&) = delete;
	PeerServer& operator=(const PeerServer&) = delete;

	// HAProxy in HTTP mode with its default settings, forwarding everything
	// to 127.0.0.1:backend; extra lines go into its frontend section.
	bool start_haproxy(int backend, const std::string& frontend_lines = "");
	// BusyBox httpd serving the folder root.
	bool start_busybox_httpd(const std::string& root);
	// tinyproxy taking requests from 127.0.0.1, with extra configuration lines.
	bool start_tinyproxy(const std::string& lines);

	int port() const { return port_; }
	// What the server wrote on its standard output and error.
	std::string log() const;
	void stop() { proc_.stop(); }

private:
	// Starts the program on a free port (retried: a free port is only free
	// until someone binds it); argv_for writes the configuration for a port
	// and gives the command line.
	bool start(const std::function<std::vector<std::string>(int port)>& argv_for);

	TempDir folder_{"peer"};
	std::string dir_ = folder_.path();
	int port_ = 0;
	testsrv::ServerProcess proc_;
};
