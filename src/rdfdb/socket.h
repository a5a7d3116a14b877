// socket.h - the narrow seam between the protocol code and the platform's
// sockets. One implementation for Winsock (socket_win32.cpp) and one for
// POSIX (socket_posix.cpp); the protocol code never includes a platform header.
//
// IPv4 TCP only. Every call blocks; a socket given a time limit
// (socketSetTimeLimit) fails a send or receive that waits longer.
#ifndef VESMER_RDFDB_SOCKET_H
#define VESMER_RDFDB_SOCKET_H

#include <stddef.h>
#include <stdint.h>

typedef uintptr_t SocketHandle;

// The handle of no socket. Not 0: on POSIX descriptor 0 can be a real socket
// when standard input is closed. All bits set is INVALID_SOCKET on Windows
// and -1 on POSIX, a value neither platform hands out.
const SocketHandle NO_SOCKET = ~static_cast<SocketHandle>(0);

// An IPv4 endpoint, both fields in network byte order.
struct SocketAddress {
    uint32_t address;
    uint16_t port;
};

// Starts and stops the platform's socket layer (WSAStartup 2.2 and
// WSACleanup on Windows; nothing to do on POSIX). Start returns 0 on success.
int socketLayerStart(void);
void socketLayerStop(void);

// Port number in network byte order.
uint16_t socketPortToNetwork(uint16_t port);

// A dotted quad is converted without any lookup; anything else is looked up
// as a host name and its first IPv4 address taken. 0 on success.
int socketResolveHost(const char *host, uint32_t *outAddress);

// A new IPv4 TCP stream socket, or NO_SOCKET.
SocketHandle socketOpenStream(void);
// 0 when connected.
int socketConnect(SocketHandle handle, const SocketAddress *address);
// socketConnect that gives up after `timeoutMilliseconds` (> 0); the socket
// is blocking again afterwards. 0 when connected.
int socketConnectWithin(SocketHandle handle, const SocketAddress *address, int timeoutMilliseconds);
// Bounds every later send and receive on the socket to `timeoutMilliseconds`
// (> 0) each. 0 on success.
int socketSetTimeLimit(SocketHandle handle, int timeoutMilliseconds);
// A monotonic clock in milliseconds (its start is arbitrary).
int64_t socketClockMilliseconds(void);
// Whether the latest failed connect, send or receive of the calling thread
// failed because its time limit passed.
bool socketLastFailureTimedOut(void);
// Sends the first range and then the second in one gather call (repeated
// only for what a partial send left), so a short command and its terminator
// leave in one segment instead of meeting Nagle's algorithm and a delayed
// ACK. A peer that has gone is a failure, never a signal. 0 when all is sent.
int socketSendTwo(SocketHandle handle, const char *first, size_t firstLength, const char *second,
                  size_t secondLength);
// One receive of up to `capacity` bytes: the count, 0 when the peer closed
// its side, negative on an error.
long socketReceive(SocketHandle handle, char *buffer, size_t capacity);
// Shuts down the sending direction; the receiving one stays open.
void socketShutdownSend(SocketHandle handle);
void socketClose(SocketHandle handle);
// The address of the connected peer. 0 on success.
int socketPeerAddress(SocketHandle handle, SocketAddress *outAddress);

#endif
