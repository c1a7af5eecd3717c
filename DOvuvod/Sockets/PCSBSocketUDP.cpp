// UDP socket wrapper over the BSD datagram calls.
#include "PCSBSocketUDP.h"

#include "GenC/hl_init.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

// Wraps one IPv4 datagram socket, held in mWinSocket, where -1 means that none is open. udp_init
// opens and binds it, and has to succeed before the read and write calls are of use; Cleanup or
// the destructor closes it. The conversion between the callers' host order and the network order
// of the system calls happens here.
static const char* const kSrc = "DOvuvod/Sockets/PCSBSocketUDP";

PCSBSocketUDP::PCSBSocketUDP() : mWinSocket(-1)
{
	memset(&mLocal, 0, sizeof(mLocal));
}

PCSBSocketUDP::~PCSBSocketUDP()
{
	if (mWinSocket != -1) close(mWinSocket);
}

int PCSBSocketUDP::udp_init(uint16_t port, int mode)
{
	memset(&mLocal, 0, sizeof(mLocal));
	mLocal.sin_family = AF_INET;
	mLocal.sin_port = htons(port);
	mLocal.sin_addr.s_addr = htonl(INADDR_ANY);

	mWinSocket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
	if (mWinSocket < 0) {
		mWinSocket = -1;
		return 0;
	}
	// Port 0 lets the system pick a free port.
	if (bind(mWinSocket, reinterpret_cast<sockaddr*>(&mLocal), sizeof(mLocal)) != 0) {
		Cleanup();
		return 0;
	}
	if (mode == 2) {
		int flags = fcntl(mWinSocket, F_GETFL, 0);
		// O_NONBLOCK is added to the flags already set, so the others survive.
		if (flags < 0 || fcntl(mWinSocket, F_SETFL, flags | O_NONBLOCK) != 0) {
			__VIDARU_alert(0, "Could not set net to non-blocking!", "", "", "", t_alert, kSrc, __LINE__);
			Cleanup();
			return 0;
		}
	}
	size_buffer();
	return 1;
}

void PCSBSocketUDP::size_buffer()
{
	int snd = udp_buffer_size_snd, rcv = udp_buffer_size_rcv;
	int got = 0;
	socklen_t len = sizeof(got);
	// The chain stops at the first call that fails. The sizes read back into got are not compared
	// with the request, so a system that grants another size raises no alert. getsockopt
	// overwrites len, hence the reset before the second query.
	bool ok = setsockopt(mWinSocket, SOL_SOCKET, SO_SNDBUF, &snd, sizeof(snd)) == 0
	       && getsockopt(mWinSocket, SOL_SOCKET, SO_SNDBUF, &got, &len) == 0
	       && setsockopt(mWinSocket, SOL_SOCKET, SO_RCVBUF, &rcv, sizeof(rcv)) == 0
	       && (len = sizeof(got), getsockopt(mWinSocket, SOL_SOCKET, SO_RCVBUF, &got, &len) == 0);
	if (!ok) __VIDARU_alert(0, "Could not set socket size!", "", "", "", t_exit, kSrc, __LINE__);
}

int PCSBSocketUDP::ReadData(void* buffer, int length, uint32_t* address, uint16_t* port)
{
	if (mWinSocket < 0) {
		__VIDARU_alert(0, "Bad mWinSocket!", "", "", "", t_exit, kSrc, __LINE__);
		return -1;
	}
	sockaddr_in from;
	// Zeroed so that address and port come out as 0 when recvfrom fills in no sender.
	memset(&from, 0, sizeof(from));
	socklen_t len = sizeof(from);
	int n = static_cast<int>(recvfrom(mWinSocket, buffer, length, 0, reinterpret_cast<sockaddr*>(&from), &len));
	*address = ntohl(from.sin_addr.s_addr);
	*port = ntohs(from.sin_port);
	return n;
}

int PCSBSocketUDP::udp_WriteData(const void* buffer, int length, uint32_t address, uint16_t port)
{
	sockaddr_in to;
	memset(&to, 0, sizeof(to));
	to.sin_family = AF_INET;
	to.sin_port = htons(port);
	to.sin_addr.s_addr = htonl(address);
	return static_cast<int>(sendto(mWinSocket, buffer, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof(to)));
}

int PCSBSocketUDP::Cleanup()
{
	int r = -1;
	// With nothing open the result stays -1; otherwise it is what close returned.
	if (mWinSocket != -1) r = close(mWinSocket);
	mWinSocket = -1;
	return r;
}
