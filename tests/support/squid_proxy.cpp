#include "support/squid_proxy.h"

#include "support/file_text.h"
#include "support/wait.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <sstream>

namespace {

const char* const k_squid_user = "proxy"; // Debian's squid runs as this user

} // namespace

SquidProxy::SquidProxy()
{
	static std::atomic<int> made{0};
	// Squid names its shared memory after the service: two at once must differ.
	service_ = "znt" + std::to_string(getpid()) + "x" + std::to_string(made++);
	mkdir(logs_.c_str(), 0755);
	// Squid started as root runs as its own user, which must reach the logs
	// (when it cannot, start() fails and the cache log says why).
	const passwd* pw = geteuid() == 0 ? getpwnam(k_squid_user) : nullptr;
	if (pw && chown(logs_.c_str(), pw->pw_uid, pw->pw_gid) == 0)
		chmod(folder_.path().c_str(), 0711);
}

SquidProxy::~SquidProxy()
{
	stop();
}

bool SquidProxy::start_on(int port, int parent_port)
{
	port_ = port;
	std::ostringstream c;
	c << "http_port 127.0.0.1:" << port << "\n"
	  << "visible_hostname znt-test-proxy\n"
	  << "http_access allow all\n"
	  << "cache_peer 127.0.0.1 parent " << parent_port << " 0 no-query no-digest\n"
	  << "never_direct allow all\n"
	  << "cache_mem 16 MB\n"
	  << "maximum_object_size_in_memory 8 MB\n"
	  // Fresh for a day whatever the reply's age: a stale copy stays until
	  // a request asks past it.
	  << "refresh_pattern . 1440 100% 1440 override-lastmod override-expire\n"
	  << "pid_filename none\n"
	  << "logformat znt %Ss/%>Hs %rm %ru\n"
	  << "access_log stdio:" << logs_ << "access.log znt\n"
	  << "cache_log " << logs_ << "cache.log\n"
	  << "coredump_dir " << logs_ << "\n"
	  << "shutdown_lifetime 0 seconds\n"
	  // No ICMP helper: a child of squid's own that a kill would leave behind.
	  << "pinger_enable off\n";
	if (geteuid() == 0) c << "cache_effective_user " << k_squid_user << "\n";
	std::string conf = folder_.path() + "squid.conf";
	write_file(conf, c.str());
	std::string squid = access("/usr/sbin/squid", X_OK) == 0 ? "/usr/sbin/squid" : "squid";
	if (!proc_.start({squid, "-N", "-n", service_, "-f", conf}, folder_.path() + "stderr.log"))
		return false;
	// Another server may hold the port and answer there: squid says when it
	// has bound the port itself (or ends, when it cannot bind). It says so
	// just before it listens: connections are refused until then.
	const std::string bound = "Accepting HTTP Socket connections at conn";
	const std::string here = " local=127.0.0.1:" + std::to_string(port) + " ";
	bool up = wait_until([&] {
		std::string log = cache_log();
		return !proc_.running() || (count_in(log, bound) > 0 && count_in(log, here) > 0);
	}, std::chrono::seconds(60), std::chrono::milliseconds(20));
	if (up && proc_.running() && proc_.wait_for_port(port)) return true;
	stop();
	return false;
}

bool SquidProxy::start(int parent_port)
{
	stop();
	// A free port can be taken by someone else before squid binds it: retry.
	for (int attempt = 0; attempt < 5; ++attempt) {
		int p = testsrv::free_port();
		if (p != 0 && start_on(p, parent_port)) return true;
	}
	return false;
}

void SquidProxy::stop()
{
	proc_.stop();
	remove_shared_memory();
}

// Squid removes its segments when it ends in order; a squid that had to be
// killed leaves them behind.
void SquidProxy::remove_shared_memory() const
{
	DIR* d = opendir("/dev/shm");
	if (!d) return;
	std::string prefix = service_ + "-";
	while (dirent* e = readdir(d)) {
		if (std::string(e->d_name).compare(0, prefix.size(), prefix) == 0)
			unlink(("/dev/shm/" + std::string(e->d_name)).c_str());
	}
	closedir(d);
}

std::vector<std::string> SquidProxy::access_lines_until(
	const std::function<bool(const std::vector<std::string>&)>& ready) const
{
	return log_lines_until(logs_ + "access.log", ready);
}

std::string SquidProxy::cache_log() const
{
	return read_file_text(folder_.path() + "stderr.log") + read_file_text(logs_ + "cache.log");
}
