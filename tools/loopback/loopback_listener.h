// loopback_listener.h - the server side of a loopback TCP connection, for
// the scripted peer and the benchmarks. The client side and plain sends and
// receives come from the library's own socket seam (rdfdb/socket.h).
#ifndef VESMER_TOOLS_LOOPBACK_LISTENER_H
#define VESMER_TOOLS_LOOPBACK_LISTENER_H

#include "rdfdb/socket.h"

#include <stdint.h>

// A listening socket on 127.0.0.1 and an ephemeral port (stored in
// *outPort, host byte order), or NO_SOCKET.
SocketHandle listenOnLoopback(uint16_t *outPort);
// The next connection of a listening socket (TCP_NODELAY set), or NO_SOCKET.
SocketHandle acceptConnection(SocketHandle listener);
// Sends all bytes; 0 on success. Never raises SIGPIPE.
int sendAll(SocketHandle handle, const char *bytes, size_t length);
// Closes with a reset instead of an orderly close (the peer's receive fails).
void resetAndClose(SocketHandle handle);
// Waits up to `timeoutMs` for one of `count` sockets to be readable; the
// index of a readable one, or -1 on timeout.
int waitReadable(const SocketHandle *handles, int count, int timeoutMs);
// Sleeps for `ms` milliseconds.
void sleepMs(int ms);

#endif
