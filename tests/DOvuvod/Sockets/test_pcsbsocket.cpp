// The TCP and UDP wrappers over loopback connections.
#include "Sockets/PCSBSocket.h"
#include "Sockets/PCSBSocketUDP.h"
#include "GenC/hl_init.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>

#include "support/sanitizers.h"
#include "support/wait.h"

namespace {

// This value is in network byte order, as LookupAddress returns and Connect takes it.
// INADDR_LOOPBACK itself is in host order, which the UDP calls below use, so the two must not be
// swapped. Port numbers are in host order throughout.
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

void pause_ms(int ms)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Polls about once a millisecond, up to 5000 times, until the status leaves the given one. On a
// timeout it returns that same status, so the caller's comparison fails and shows where the socket
// was stuck.
int wait_status(PCSBSocket& s, int from)
{
	for (int i = 0; i < 5000 && s.GetStatus() == from; ++i) pause_ms(1);
	return s.GetStatus();
}

// A listener, a client connected to it, and the accepted server side.
class ConnectedPair : public ::testing::Test {
protected:
	void SetUp() override
	{
		// Port 0 lets the system pick a free port, so parallel runs do not collide. The port
		// chosen is then read back through GetAddresses.
		listener.reset(new PCSBSocket(0, true));
		ASSERT_EQ(listener->GetStatus(), PCSBSocket::status_Idle);
		PCSBSocket::ConnectionData cd;
		listener->GetAddresses(&cd);
		port = cd.local_port;
		client.reset(new PCSBSocket(0, false));
		client->Connect(kLoopback, port);
		ASSERT_EQ(wait_status(*client, PCSBSocket::status_Connecting), PCSBSocket::status_Connected);
		// On a listener, status_Connecting means that a connection is waiting. Accept has to come
		// after this, and it returns the listener to status_Idle, ready for another.
		ASSERT_EQ(wait_status(*listener, PCSBSocket::status_Idle), PCSBSocket::status_Connecting);
		server.reset(listener->Accept());
		ASSERT_NE(server, nullptr);
		EXPECT_EQ(listener->GetStatus(), PCSBSocket::status_Idle);
		EXPECT_EQ(server->GetStatus(), PCSBSocket::status_Connected);
	}

	// ReadData returns 0 while nothing has arrived, so this tries again until it gets a byte count
	// or a negative result. A final 0 means the wait ran out.
	int read_some(PCSBSocket& s, char* buf, int len)
	{
		for (int i = 0; i < 5000; ++i) {
			int n = s.ReadData(buf, len);
			if (n != 0) return n;
			pause_ms(1);
		}
		return 0;
	}

	std::unique_ptr<PCSBSocket> listener, client, server;
	uint16_t port = 0;
};

TEST(PCSBSocketLookup, DottedAddressesConvertAndNamesResolve)
{
	EXPECT_EQ(PCSBSocket::LookupAddress("127.0.0.1"), kLoopback);
	in_addr ten;
	// inet_aton gives network byte order, which makes it an independent reference for
	// LookupAddress.
	inet_aton("10.0.0.1", &ten);
	EXPECT_EQ(PCSBSocket::LookupAddress("10.0.0.1"), ten.s_addr);	// no look-up, no traffic
	EXPECT_EQ(PCSBSocket::LookupAddress("localhost"), kLoopback);
	EXPECT_EQ(PCSBSocket::LookupAddress(""), 0u);
}

TEST(PCSBSocketStartup, StartupAlwaysSucceeds)
{
	EXPECT_EQ(PCSBSocket::StartupNetworking(true), 1);
	// A real printf would return 1 here, the number of characters written.
	EXPECT_EQ(printf_null("%d", 5), 0);
}

TEST_F(ConnectedPair, BytesTravelBothWays)
{
	char buf[64];
	EXPECT_EQ(client->http_WriteData("GET /", 5), 5);
	ASSERT_EQ(read_some(*server, buf, sizeof(buf)), 5);
	EXPECT_EQ(std::string(buf, 5), "GET /");
	EXPECT_EQ(server->http_WriteData("HTTP/1.1", 8), 8);
	ASSERT_EQ(read_some(*client, buf, sizeof(buf)), 8);
	EXPECT_EQ(std::string(buf, 8), "HTTP/1.1");
	// On an open connection 0 means no data yet; -1 is kept for a closed one, as the next tests
	// show.
	EXPECT_EQ(client->ReadData(buf, sizeof(buf)), 0);	// nothing waiting

	PCSBSocket::ConnectionData cd;
	client->GetAddresses(&cd);
	EXPECT_EQ(cd.remote_addr, kLoopback);
	EXPECT_EQ(cd.remote_port, port);
	// The local address comes back in host order, while remote_addr above is in network order.
	EXPECT_EQ(cd.local_addr, static_cast<uint32_t>(INADDR_LOOPBACK));
}

TEST_F(ConnectedPair, PeerCloseReadsAsNothingUntilWeRelease)
{
	char buf[16];
	// Destroying the server side closes its end, which is the event the client must notice.
	server.reset();
	for (int i = 0; i < 5000 && !client->ReceivedRelease(); ++i) {
		// The peer's close must show only through ReceivedRelease. A read gives 0 all the while,
		// so a caller that looks at read results alone would wait on.
		ASSERT_EQ(client->ReadData(buf, sizeof(buf)), 0);
		pause_ms(1);
	}
	EXPECT_TRUE(client->ReceivedRelease());
	EXPECT_EQ(client->GetStatus(), PCSBSocket::status_Connected);
	client->Release();
	// The client's own Release comes first, and only then does a read give -1. The status is
	// compared after that read.
	EXPECT_EQ(client->ReadData(buf, sizeof(buf)), -1);
	EXPECT_EQ(client->GetStatus(), PCSBSocket::status_Closed);
}

TEST_F(ConnectedPair, DisconnectClosesForGood)
{
	char buf[16];
	client->Disconnect();
	EXPECT_EQ(client->GetStatus(), PCSBSocket::status_Closed);
	EXPECT_EQ(client->ReadData(buf, sizeof(buf)), -1);
	EXPECT_EQ(client->http_WriteData("x", 1), -1);
	// Asked again because the refused read and write must not turn the closed state into another
	// one.
	EXPECT_EQ(client->GetStatus(), PCSBSocket::status_Closed);
}

// A raw listening socket on 127.0.0.1, so that tests can make the far side
// reset its connections or refuse them.
struct RawListener {
	int fd = -1;
	uint16_t port = 0;
	explicit RawListener(bool do_listen)
	{
		fd = socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in a;
		memset(&a, 0, sizeof(a));
		a.sin_family = AF_INET;
		a.sin_addr.s_addr = kLoopback;
		// The port is still 0 from the memset, so bind picks a free one and getsockname below
		// tells which.
		bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
		socklen_t len = sizeof(a);
		getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
		port = ntohs(a.sin_port);
		if (do_listen) listen(fd, 8);
	}
	~RawListener() { close(fd); }
	// Accepts one connection and resets it.
	void accept_and_reset()
	{
		int c = accept(fd, nullptr, nullptr);
		// Lingering switched on with a time of zero makes close reset the connection instead of
		// ending it in the usual orderly way.
		linger lg = {1, 0};
		setsockopt(c, SOL_SOCKET, SO_LINGER, &lg, sizeof(lg));
		close(c);
	}
};

// A reset peer: the receive and the send both see a lost connection, quietly,
// and the send does not kill the program with SIGPIPE.
TEST(PCSBSocketReset, ResetConnectionIsClosedQuietly)
{
	RawListener far(true);
	for (int use_send = 0; use_send < 2; ++use_send) {
		// Each round needs a client of its own, since the reset leaves the socket closed. The
		// first round meets the loss in a receive, the second in a send.
		PCSBSocket client(0, false);
		client.Connect(kLoopback, far.port);
		ASSERT_EQ(wait_status(client, PCSBSocket::status_Connecting), PCSBSocket::status_Connected);
		far.accept_and_reset();
		::testing::internal::CaptureStderr();
		char buf[16];
		int r = 0;
		// The reset arrives beside us: the client tries until it sees the loss.
		bool lost = wait_until([&] {
			// A send can still succeed while the reset is on its way, so a single try would not
			// do.
			r = use_send ? client.http_WriteData("data", 4) : client.ReadData(buf, sizeof(buf));
			return r < 0;
		});
		// This also ends the capture, so it comes before the checks, whose own messages would
		// otherwise be swallowed.
		std::string err = ::testing::internal::GetCapturedStderr();
		EXPECT_TRUE(lost) << use_send;
		EXPECT_EQ(r, -1) << use_send;
		EXPECT_EQ(client.GetStatus(), PCSBSocket::status_Closed) << use_send;
		EXPECT_EQ(err, "") << use_send;
	}
}

TEST(PCSBSocketConnect, RefusedConnectionEndsClosed)
{
	RawListener bound_only(false);	// bound, not listening: connections are refused
	PCSBSocket client(0, false);
	::testing::internal::CaptureStderr();
	client.Connect(kLoopback, bound_only.port);
	int st = wait_status(client, PCSBSocket::status_Connecting);
	std::string err = ::testing::internal::GetCapturedStderr();
	EXPECT_EQ(st, PCSBSocket::status_Closed) << err;
}

// Runs in a child process: no descriptor may be opened there.
void create_without_descriptors()
{
	rlimit lim;
	// Lowering the hard limit as well cannot be undone by an ordinary process, hence the child.
	lim.rlim_cur = lim.rlim_max = 0;
	setrlimit(RLIMIT_NOFILE, &lim);
	PCSBSocket s(0, false);
	bool ok = s.GetStatus() == PCSBSocket::status_Error && s.GetOSError() == EMFILE;
	// _exit leaves at once, without running destructors or exit handlers copied from the parent.
	// The result travels out as the exit code.
	_exit(ok ? 0 : 1);
}

TEST(PCSBSocketCreate, NoDescriptorLeftIsStatusError)
{
	SKIP_UNDER_SANITIZERS("the sanitizer's object-type check needs a descriptor of its own (it probes memory through a pipe)");
	// The exit code covers the status and EMFILE, and the text is matched against what the child
	// wrote to stderr.
	EXPECT_EXIT(create_without_descriptors(), ::testing::ExitedWithCode(0),
	            "LINUX: NET: I could not even create the socket! Uh-oh!");
}

TEST(PCSBSocketUDP, DatagramsOverLoopback)
{
	PCSBSocketUDP a, b;
	// The second argument picks the read behaviour seen below: with 2 a read returns at once, with
	// 1 it waits for a datagram.
	ASSERT_EQ(a.udp_init(0, 2), 1);
	ASSERT_EQ(b.udp_init(0, 1), 1);
	sockaddr_in addr;
	socklen_t len = sizeof(addr);
	getsockname(b.descriptor(), reinterpret_cast<sockaddr*>(&addr), &len);
	uint16_t bport = ntohs(addr.sin_port);
	len = sizeof(addr);
	getsockname(a.descriptor(), reinterpret_cast<sockaddr*>(&addr), &len);
	uint16_t aport = ntohs(addr.sin_port);

	EXPECT_EQ(a.udp_WriteData("ping", 4, INADDR_LOOPBACK, bport), 4);
	char buf[16];
	uint32_t from = 0;
	uint16_t from_port = 0;
	EXPECT_EQ(b.ReadData(buf, sizeof(buf), &from, &from_port), 4);	// blocking socket waits
	EXPECT_EQ(std::string(buf, 4), "ping");
	EXPECT_EQ(from, static_cast<uint32_t>(INADDR_LOOPBACK));
	EXPECT_EQ(from_port, aport);
	EXPECT_EQ(a.ReadData(buf, sizeof(buf), &from, &from_port), -1);	// non-blocking, nothing there
	// The sender's address still held loopback from the read before, so this shows that a failed
	// read clears it.
	EXPECT_EQ(from, 0u);

	// A port in use: 0, and the object stays closed.
	PCSBSocketUDP c;
	// b still holds this port, so the bind must fail.
	EXPECT_EQ(c.udp_init(bport, 2), 0);
	EXPECT_EQ(c.descriptor(), -1);
	EXPECT_EQ(a.Cleanup(), 0);
	// The first Cleanup closes the socket; a second finds nothing open and says so with -1.
	EXPECT_EQ(a.Cleanup(), -1);
}

struct FatalAlert : std::runtime_error {
	using std::runtime_error::runtime_error;
};

void throw_on_fatal(const std::string& s1, const std::string&, const std::string&, const std::string&,
                    int type, const char*, int)
{
	// Only exit alerts throw; others return to the code that raised them. The first string becomes
	// the exception's text, compared below.
	if (type == t_exit) throw FatalAlert(s1);
}

TEST(PCSBSocketUDP, ReadingAClosedSocketIsAFatalAlert)
{
	VIDARU_alert_hook = throw_on_fatal;
	PCSBSocketUDP never_opened;
	char buf[4];
	uint32_t addr;
	uint16_t port;
	try {
		never_opened.ReadData(buf, sizeof(buf), &addr, &port);
		// Reached only if the read returned, which would mean the alert did not stop it.
		ADD_FAILURE() << "no alert";
	} catch (const FatalAlert& e) {
		EXPECT_STREQ(e.what(), "Bad mWinSocket!");
	}
	// The hook is global and must be cleared, or later tests would get this one's exceptions.
	VIDARU_alert_hook = nullptr;
}

}  // namespace
