// Blocking or non-blocking UDP socket wrapper (framework code; the installer
// itself sends no datagrams).
#ifndef PCSBSOCKETUDP_H
#define PCSBSOCKETUDP_H

#include <netinet/in.h>
#include <cstdint>

const int udp_buffer_size_snd = 16384;
const int udp_buffer_size_rcv = 65536;

class PCSBSocketUDP {
public:
	PCSBSocketUDP();
	virtual ~PCSBSocketUDP();

	// mode 2: non-blocking; any other mode leaves the socket blocking. 1 on success.
	int  udp_init(uint16_t port, int mode);
	void size_buffer();
	// Addresses and ports in host order.
	int  ReadData(void* buffer, int length, uint32_t* address, uint16_t* port);
	int  udp_WriteData(const void* buffer, int length, uint32_t address, uint16_t port);
	int  Cleanup();

	int descriptor() const { return mWinSocket; }

private:
	PCSBSocketUDP(const PCSBSocketUDP&) = delete;
	PCSBSocketUDP& operator=(const PCSBSocketUDP&) = delete;

	int         mWinSocket;
	sockaddr_in mLocal;
};

#endif
