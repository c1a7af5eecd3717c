#include "support/nginx_server.h"

#include "support/file_text.h"
#include "support/wait.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <chrono>
#include <sstream>
#include <thread>

NginxServer::NginxServer()
{
	std::string dirs[] = {"logs", "tmp", "conf"};
	for (const std::string& d : dirs) mkdir((prefix_ + d).c_str(), 0755);
}

NginxServer::~NginxServer()
{
	stop();
}

void NginxServer::add_site(const std::string& server_name, const std::string& root)
{
	sites_.push_back(site{server_name, root});
}

std::string NginxServer::config_text() const
{
	std::ostringstream c;
	const std::string& p = prefix_;
	std::string listen = "127.0.0.1:" + std::to_string(port_);
	// One process, so that it dies with the test (a worker would outlive a
	// master killed by its parent-death signal).
	c << "daemon off;\n"
	  << "master_process off;\n"
	  << "pid " << p << "nginx.pid;\n"
	  << "error_log " << p << "logs/error.log info;\n";
	// Workers run as root so they can read the tests' private (0700) folders.
	if (geteuid() == 0) c << "user root;\n";
	c << "events { worker_connections 128; }\n"
	  << "http {\n"
	  << "  log_format znt '$host \"$request\" $status $body_bytes_sent \"$http_user_agent\"';\n"
	  << "  access_log " << p << "logs/access.log znt;\n"
	  << "  client_body_temp_path " << p << "tmp/body;\n"
	  << "  proxy_temp_path " << p << "tmp/proxy;\n"
	  << "  fastcgi_temp_path " << p << "tmp/fastcgi;\n"
	  << "  uwsgi_temp_path " << p << "tmp/uwsgi;\n"
	  << "  scgi_temp_path " << p << "tmp/scgi;\n"
	  << "  default_type application/octet-stream;\n"
	  << "  sendfile on;\n"
	  << http_lines_
	  << "  server { listen " << listen << " default_server; server_name _; return 404; }\n";
	for (const site& s : sites_)
		c << "  server { listen " << listen << "; server_name " << s.name << "; root " << s.root << ";\n"
		  << server_lines_ << "  }\n";
	c << "}\n";
	return c.str();
}

bool NginxServer::start_on(int port)
{
	port_ = port;
	std::string conf = prefix_ + "conf/nginx.conf";
	write_file(conf, config_text());
	std::string nginx = access("/usr/sbin/nginx", X_OK) == 0 ? "/usr/sbin/nginx" : "nginx";
	if (!proc_.start({nginx, "-p", prefix_, "-c", conf, "-e", prefix_ + "logs/error.log"},
	                 prefix_ + "logs/stderr.log"))
		return false;
	// Another server may hold the port (a free port is only free until someone
	// binds it): then nginx cannot bind, retries for a while and gives up, but
	// the port answers all the same. nginx writes its pid file only once it
	// holds its listening socket, so wait for that too.
	std::string pid_file = prefix_ + "nginx.pid";
	std::string our_pid = std::to_string(proc_.pid());
	if (proc_.wait_for_port(port)) {
		auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		while (proc_.running() && std::chrono::steady_clock::now() < until) {
			std::string text = read_file_text(pid_file);
			if (text.substr(0, text.find_first_of("\n")) == our_pid) return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
	}
	proc_.stop();
	return false;
}

bool NginxServer::start(int port)
{
	stop();
	if (port != 0) return testsrv::port_free(port) && start_on(port);
	// A free port can be taken by someone else before nginx binds it: retry.
	for (int attempt = 0; attempt < 5; ++attempt) {
		int p = testsrv::free_port();
		if (p != 0 && start_on(p)) return true;
	}
	return false;
}

void NginxServer::stop()
{
	proc_.stop();
}

std::string NginxServer::access_log() const
{
	return read_file_text(prefix_ + "logs/access.log");
}

std::vector<std::string> NginxServer::access_lines(size_t at_least) const
{
	return access_lines_until([at_least](const std::vector<std::string>& l) { return l.size() >= at_least; });
}

std::vector<std::string> NginxServer::access_lines_until(
	const std::function<bool(const std::vector<std::string>&)>& ready) const
{
	return log_lines_until(prefix_ + "logs/access.log", ready);
}

std::string NginxServer::error_log() const
{
	return read_file_text(prefix_ + "logs/error.log");
}
