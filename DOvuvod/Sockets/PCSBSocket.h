// Non-blocking TCP socket with a polled status, used by the HTTP transfer.
//
// Status model: 1 idle (listener: waiting), 2 connecting (listener: a
// connection waits), 3 connected, 4 closed or lost, 5 error (GetOSError holds
// errno). 4 and 5 are final. Low-level failures are printed to stderr with the
// prefix "LINUX: NET: "; this class never raises alerts.
#ifndef PCSBSOCKET_H
#define PCSBSOCKET_H

#include <cstdint>

class PCSBSocket {
public:
	enum {
		status_Idle       = 1,
		status_Connecting = 2,
		status_Connected  = 3,
		status_Closed     = 4,
		status_Error      = 5
	};

	struct ConnectionData {
		uint32_t local_addr;	// host byte order
		uint16_t local_port;	// host byte order
		uint32_t remote_addr;	// network byte order, as the system gives it
		uint16_t remote_port;	// host byte order
	};

	static int  StartupNetworking(bool);
	static void ShutdownNetworking(bool);

	// addr in network byte order; 0 when the name cannot be resolved. Blocks.
	static uint32_t LookupAddress(const char* name);

	PCSBSocket(uint16_t port, bool listen);
	explicit PCSBSocket(int descriptor);	// wraps a connected descriptor
	virtual ~PCSBSocket();

	void Connect(uint32_t addr, uint16_t port);	// addr network order, port host order
	int  GetStatus();
	int  ReadData(void* buffer, int length);
	int  http_WriteData(const void* buffer, int length);
	void Disconnect();
	void Release();
	bool ReceivedRelease() const { return mPeerClosed; }
	int  GetOSError() const { return mOSError; }
	// Why the connection closed (status 4): the errno of a failed connect or
	// of a lost connection; 0 for our own Disconnect or a close by the peer.
	int  GetCloseError() const { return mCloseError; }
	PCSBSocket* Accept();
	// Waits up to ms milliseconds until one of the n sockets can go on (data
	// or a close to read, a connect finished); returns at once when one can.
	static void WaitForAny(PCSBSocket* const* sockets, int n, int ms);
	void GetAddresses(ConnectionData* out);

private:
	PCSBSocket(const PCSBSocket&) = delete;
	PCSBSocket& operator=(const PCSBSocket&) = delete;

	void fail(int err);
	int  io_failed(const char* what);

	int  mSocket;
	int  mStatus;
	int  mOSError;
	int  mCloseError = 0;
	bool mPeerClosed;
	bool mReleased;
	bool mListening;
	bool mShutDown = false;	// both directions shut by Disconnect
};

// printf that prints nothing.
int printf_null(const char* format, ...);

#endif
