// A private squid on 127.0.0.1 for tests: a caching proxy as users meet it,
// with its own configuration, logs and service name in a temporary folder,
// stopped when the object goes away. It forwards every request to a parent
// on 127.0.0.1 (an NginxServer, which serves absolute-form request lines by
// their host) and keeps replies in memory, fresh for a day whatever their
// age: a changed file on the parent is not seen until a request asks past
// the cache (Cache-Control or Pragma "no-cache").
//
//   SquidProxy sq;
//   ASSERT_TRUE(sq.start(ng.port())) << sq.cache_log();
//   ... http.proxy_host = "127.0.0.1"; http.proxy_port_int = sq.port(); ...
//   sq.access_lines_until(ready);   // "TCP_MEM_HIT/200 GET http://host/path"
#pragma once

#include "support/server_process.h"
#include "support/temp_dir.h"

#include <functional>
#include <string>
#include <vector>

class SquidProxy {
public:
	SquidProxy();
	~SquidProxy();
	SquidProxy(const SquidProxy&) = delete;
	SquidProxy& operator=(const SquidProxy&) = delete;

	// Starts squid on a free port, forwarding to 127.0.0.1:parent_port. False
	// when it cannot listen or squid fails (cache_log() says why).
	bool start(int parent_port);
	void stop();
	int port() const { return port_; }

	// One line per request once its reply has gone out:
	// "<squid result>/<status> <method> <URL>", such as
	// "TCP_MEM_HIT/200 GET http://m.test/a.zip" (a reply from the cache) or
	// "TCP_MISS/200 ..." and "TCP_CLIENT_REFRESH_MISS/200 ..." (from the
	// parent). Waits (up to a minute) until ready(lines) holds.
	std::vector<std::string> access_lines_until(
		const std::function<bool(const std::vector<std::string>&)>& ready) const;
	std::string cache_log() const;

private:
	bool start_on(int port, int parent_port);
	void remove_shared_memory() const;

	TempDir folder_{"squid"};  // removed after stop()
	std::string logs_ = folder_.path() + "logs/";
	std::string service_;      // names squid's shared-memory segments
	int port_ = 0;
	testsrv::ServerProcess proc_;
};
