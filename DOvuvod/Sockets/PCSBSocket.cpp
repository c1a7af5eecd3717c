// Non-blocking TCP socket over the BSD socket calls.
//  - construction, look-up, connect
//  - GetStatus: zero-time-out poll of a connecting socket or a listener
//  - ReadData / http_WriteData: one recv / send, with connection losses as status 4
#include "PCSBSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Errors that mean the connection is gone rather than the socket being broken.
// EPIPE is among them: we send with MSG_NOSIGNAL, so a reset peer shows up here
// instead of killing the program with SIGPIPE.
bool is_connection_loss(int err)
{
	switch (err) {
	case ECONNABORTED: case ECONNREFUSED: case ECONNRESET: case EHOSTUNREACH:
	case ENETDOWN: case ENETRESET: case ENETUNREACH: case ETIMEDOUT: case EPIPE:
		return true;
	default:
		return false;
	}
}

void make_nonblocking(int fd)
{
	int flags = fcntl(fd, F_GETFL, 0);
	if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
	// Child processes (the folder chooser, the web opener) must not hold our connections.
	fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Polls one descriptor without waiting: 1 ready (revents set), 0 nothing, -1 failure.
int poll_now(int fd, short events, short* revents)
{
	pollfd p;
	p.fd = fd;
	p.events = events;
	p.revents = 0;
	int r = poll(&p, 1, 0);
	*revents = p.revents;
	return r;
}

}  // namespace

int PCSBSocket::StartupNetworking(bool) { return 1; }
void PCSBSocket::ShutdownNetworking(bool) {}

uint32_t PCSBSocket::LookupAddress(const char* name)
{
	if (name == nullptr || *name == 0) return 0;
	in_addr dotted;
	if (inet_aton(name, &dotted)) return dotted.s_addr;

	addrinfo hints;
	memset(&hints, 0, sizeof(hints));
	hints.ai_family = AF_INET;
	hints.ai_socktype = SOCK_STREAM;
	addrinfo* res = nullptr;
	if (getaddrinfo(name, nullptr, &hints, &res) != 0 || res == nullptr) return 0;
	uint32_t addr = 0;
	for (addrinfo* a = res; a != nullptr; a = a->ai_next) {
		if (a->ai_family == AF_INET && a->ai_addr != nullptr) {
			addr = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
			break;
		}
	}
	freeaddrinfo(res);
	return addr;
}

PCSBSocket::PCSBSocket(uint16_t port, bool listen_on)
	: mSocket(-1), mStatus(status_Idle), mOSError(0),
	  mPeerClosed(false), mReleased(false), mListening(false)
{
	// Non-blocking from the start; child processes (the folder chooser, the
	// web opener) must not hold our connections.
	mSocket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	if (mSocket < 0) {
		fprintf(stderr, "LINUX: NET: I could not even create the socket! Uh-oh!\n");
		fail(errno);
		return;
	}
	int one = 1;
	if (setsockopt(mSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one)) != 0)
		printf("-----------------------Could not set TCP_NODELAY on port %d-------------\n", port);

	// A client on any port needs no bind: connect picks the port.
	if (port == 0 && !listen_on)
		return;
	sockaddr_in local;
	memset(&local, 0, sizeof(local));
	local.sin_family = AF_INET;
	local.sin_port = htons(port);
	local.sin_addr.s_addr = htonl(INADDR_ANY);
	if (bind(mSocket, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
		fprintf(stderr, "LINUX: NET: I could not even bind the socket! Uh-oh!\n");
		fail(errno);
		return;
	}

	if (listen_on) {
		mListening = true;
		if (listen(mSocket, 128) != 0) {
			fprintf(stderr, "LINUX: NET: I could not start listening! Uh-oh!\n");
			fail(errno);
		}
	}
}

PCSBSocket::PCSBSocket(int descriptor)
	: mSocket(descriptor), mStatus(status_Connected), mOSError(0),
	  mPeerClosed(false), mReleased(false), mListening(false)
{
	make_nonblocking(mSocket);
}

PCSBSocket::~PCSBSocket()
{
	if (mSocket >= 0) {
		if (!mShutDown)
			shutdown(mSocket, SHUT_RDWR);
		close(mSocket);
	}
}

void PCSBSocket::fail(int err)
{
	mStatus = status_Error;
	mOSError = err;
}

void PCSBSocket::Connect(uint32_t addr, uint16_t port)
{
	if (mStatus == status_Error) return;	// creation failed: nothing to connect
	mStatus = status_Connecting;
	sockaddr_in remote;
	memset(&remote, 0, sizeof(remote));
	remote.sin_family = AF_INET;
	remote.sin_port = htons(port);
	remote.sin_addr.s_addr = addr;
	if (connect(mSocket, reinterpret_cast<sockaddr*>(&remote), sizeof(remote)) == 0) {
		mStatus = status_Connected;
		return;
	}
	if (errno == EAGAIN || errno == EINPROGRESS) return;
	fprintf(stderr, "LINUX: NET: Some sort of connect error! %d\n", errno);
	fail(errno);
}

int PCSBSocket::GetStatus()
{
	short rev = 0;
	if (mStatus == status_Idle && mListening) {
		int r = poll_now(mSocket, POLLIN, &rev);
		if (r > 0) {
			mStatus = (rev & POLLIN) ? status_Connecting : status_Closed;
		} else if (r < 0 && errno != EINTR) {
			fprintf(stderr, "LINUX: NET: Some sort of socket error! %d\n", r);
			fail(errno);
		}
	} else if (mStatus == status_Connecting) {
		int r = poll_now(mSocket, POLLOUT, &rev);
		if (r > 0) {
			// A refused or failed connect reports POLLERR / POLLHUP.
			bool ok = (rev & POLLOUT) && !(rev & (POLLERR | POLLHUP | POLLNVAL));
			mStatus = ok ? status_Connected : status_Closed;
			if (!ok) {
				// Kept so that the user can be told why (refused, timed out...).
				int err = 0;
				socklen_t len = sizeof(err);
				if (getsockopt(mSocket, SOL_SOCKET, SO_ERROR, &err, &len) == 0) mCloseError = err;
			}
		} else if (r < 0 && errno != EINTR) {
			fprintf(stderr, "LINUX: NET: Some sort of socket error while connecting! %d (errno=%d sock=%d)\n",
			        r, errno, mSocket);
			fail(errno);
		}
	}
	return mStatus;
}

// Shared outcome of a failed recv or send: 0 to try again later, else -1.
int PCSBSocket::io_failed(const char* what)
{
	int err = errno;
	if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) return 0;
	if (is_connection_loss(err)) {
		mStatus = status_Closed;
		mCloseError = err;
		return -1;
	}
	fprintf(stderr, "LINUX: NET: Some sort of error while %s! %d\n", what, err);
	fail(err);
	return -1;
}

int PCSBSocket::ReadData(void* buffer, int length)
{
	if (mSocket < 0 || mStatus == status_Closed || mStatus == status_Error) return -1;
	ssize_t n = recv(mSocket, buffer, length, 0);
	if (n > 0) return static_cast<int>(n);
	if (n == 0) {
		mPeerClosed = true;
		if (mReleased) {
			mStatus = status_Closed;
			return -1;
		}
		return 0;
	}
	return io_failed("recving");
}

int PCSBSocket::http_WriteData(const void* buffer, int length)
{
	if (mSocket < 0 || mStatus == status_Closed || mStatus == status_Error) return -1;
	ssize_t n = send(mSocket, buffer, length, MSG_NOSIGNAL);
	if (n >= 0) return static_cast<int>(n);
	return io_failed("sending");
}

void PCSBSocket::Disconnect()
{
	if (mSocket >= 0 && !mShutDown) shutdown(mSocket, SHUT_RDWR);
	mShutDown = true;
	mStatus = status_Closed;
}

void PCSBSocket::Release()
{
	if (shutdown(mSocket, SHUT_WR) != 0) fail(errno);
	mReleased = true;
}

PCSBSocket* PCSBSocket::Accept()
{
	int fd = accept(mSocket, nullptr, nullptr);
	mStatus = status_Idle;
	if (fd < 0) return nullptr;
	return new PCSBSocket(fd);
}

void PCSBSocket::GetAddresses(ConnectionData* out)
{
	sockaddr_in a;
	socklen_t len = sizeof(a);
	memset(&a, 0, sizeof(a));
	getpeername(mSocket, reinterpret_cast<sockaddr*>(&a), &len);
	out->remote_addr = a.sin_addr.s_addr;
	out->remote_port = ntohs(a.sin_port);
	len = sizeof(a);
	memset(&a, 0, sizeof(a));
	getsockname(mSocket, reinterpret_cast<sockaddr*>(&a), &len);
	out->local_addr = ntohl(a.sin_addr.s_addr);
	out->local_port = ntohs(a.sin_port);
}

int printf_null(const char*, ...) { return 0; }

void PCSBSocket::WaitForAny(PCSBSocket* const* sockets, int n, int ms)
{
	struct pollfd fds[16];
	int k = 0;
	for (int i = 0; i < n && k < 16; ++i) {
		const PCSBSocket* s = sockets[i];
		if (!s || s->mSocket < 0 || s->mStatus == status_Closed || s->mStatus == status_Error) continue;
		fds[k].fd = s->mSocket;
		fds[k].events = s->mStatus == status_Connecting ? POLLOUT : POLLIN;
		fds[k].revents = 0;
		++k;
	}
	if (k > 0) poll(fds, (nfds_t)k, ms);
}
