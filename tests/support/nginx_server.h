// A private nginx on 127.0.0.1 for tests: its own prefix, configuration and
// logs in a temporary folder, one virtual host per mirror (selected by the
// host name, also from absolute-form request lines, so nginx can stand in
// for a proxy), stopped when the object goes away.
//
//   NginxServer ng;
//   ng.add_site("mirror1.test", "/tmp/.../root/");
//   ASSERT_TRUE(ng.start());          // free port; start(80) for a fixed one
//   ... http.proxy_host = "127.0.0.1"; http.proxy_port_int = ng.port(); ...
//   ng.access_lines();                 // host "request" status bytes "agent"
#pragma once

#include "support/server_process.h"
#include "support/temp_dir.h"

#include <functional>
#include <string>
#include <vector>

class NginxServer {
public:
	NginxServer();
	~NginxServer();
	NginxServer(const NginxServer&) = delete;
	NginxServer& operator=(const NginxServer&) = delete;

	// Serves the files under root (a folder) for requests naming server_name.
	// Requests for any other host get 404.
	void add_site(const std::string& server_name, const std::string& root);
	// Adds directives to the http block (a rate limit, say) before start.
	void add_http_lines(const std::string& lines) { http_lines_ += lines + "\n"; }
	// Adds directives to every site's server block (a location, say) before start.
	void add_server_lines(const std::string& lines) { server_lines_ += lines + "\n"; }

	// Starts nginx listening on 127.0.0.1:port (0: a free port). False when it
	// cannot listen there (for a fixed port: the port is taken) or nginx fails.
	bool start(int port = 0);
	void stop();

	int port() const { return port_; }
	const std::string& prefix() const { return prefix_; }

	// The access log: one line per request,
	// <host> "<request line>" <status> <body bytes> "<user agent>".
	std::string access_log() const;
	// nginx writes a line only after the reply has gone out, so a client can
	// see the reply before its line is there: at_least waits (up to a minute,
	// for a loaded machine) until that many lines are there, access_lines_until
	// until ready(lines) holds. Either returns the lines as they are then.
	std::vector<std::string> access_lines(size_t at_least = 0) const;
	std::vector<std::string> access_lines_until(
		const std::function<bool(const std::vector<std::string>&)>& ready) const;
	std::string error_log() const;

private:
	struct site {
		std::string name, root;
	};
	std::string config_text() const;
	bool start_on(int port);

	TempDir folder_{"nginx"};  // removed after stop()
	std::string prefix_ = folder_.path();
	std::vector<site> sites_;
	std::string http_lines_;
	std::string server_lines_;
	int port_ = 0;
	testsrv::ServerProcess proc_;
};
