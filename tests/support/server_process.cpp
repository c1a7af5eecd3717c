/*
 * Finds ports by binding sockets to the loopback address, and runs one child at a time for each
 * ServerProcess. pid_ is the whole state: start() sets it, and whichever of running() and stop()
 * reaps the child puts it back to -1, so that no later signal goes to a process that has since
 * been given the same number.
 */
#include "support/server_process.h"

#include "support/forked.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace testsrv {

namespace {

sockaddr_in loopback(int port)
{
	sockaddr_in a;
	memset(&a, 0, sizeof(a));
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	a.sin_port = htons(port);
	return a;
}

}  // namespace

int free_port()
{
	int fd = socket(AF_INET, SOCK_STREAM, 0);
	// Port 0 lets the kernel choose a free one, which getsockname then tells.
	sockaddr_in a = loopback(0);
	socklen_t len = sizeof(a);
	int port = 0;
	if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 &&
	    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
		port = ntohs(a.sin_port);
	close(fd);
	return port;
}

int listen_loopback(int type_flags, int* port)
{
	int fd = socket(AF_INET, SOCK_STREAM | type_flags, 0);
	sockaddr_in a = loopback(0);
	socklen_t len = sizeof(a);
	if (fd < 0)
		return -1;
	if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(fd, 16) != 0 ||
	    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
		close(fd);
		return -1;
	}
	*port = ntohs(a.sin_port);
	return fd;
}

bool port_free(int port)
{
	int fd = socket(AF_INET, SOCK_STREAM, 0);
	int one = 1;
	// Lets the bind succeed over old connections in TIME_WAIT; a socket still listening on the
	// port makes it fail all the same.
	setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
	sockaddr_in a = loopback(port);
	bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
	close(fd);
	return ok;
}

bool ServerProcess::start(const std::vector<std::string>& argv, const std::string& log_path)
{
	stop();
	std::vector<char*> args;
	for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
	args.push_back(nullptr);
	pid_t pid = fork_tied(); // the server must not outlive a test binary that dies
	if (pid < 0) return false;
	if (pid == 0) {
		int fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		if (fd >= 0) {
			dup2(fd, 1);
			dup2(fd, 2);
			close(fd);
		}
		// Returns only on failure. The parent's start() has given true by then, so a missing
		// program shows as a child that soon ends, with status 127.
		execvp(args[0], args.data());
		_exit(127);
	}
	pid_ = pid;
	return true;
}

bool ServerProcess::running()
{
	if (pid_ <= 0) return false;
	int st = 0;
	// 0 means the child still runs; its pid means it has ended and is now reaped.
	if (waitpid(pid_, &st, WNOHANG) == 0) return true;
	pid_ = -1;
	return false;
}

// True says only that something answers on the port, which may be another program's server:
// callers that care check further, as PeerServer does with running().
bool ServerProcess::wait_for_port(int port)
{
	for (int i = 0; i < 1500; ++i) {
		// A new socket for each try, since one whose connect failed cannot portably be used again.
		int fd = socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in a = loopback(port);
		bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
		close(fd);
		if (ok) return true;
		if (!running()) return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return false;
}

void ServerProcess::stop()
{
	if (pid_ <= 0) return;
	kill(pid_, SIGTERM);
	int st = 0;
	// 250 waits of 20 ms give the child about 5 seconds to end in order before SIGKILL.
	for (int i = 0; i < 250; ++i) {
		if (waitpid(pid_, &st, WNOHANG) != 0) {
			pid_ = -1;
			return;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	kill(pid_, SIGKILL);
	waitpid(pid_, &st, 0);
	pid_ = -1;
}

}  // namespace testsrv
