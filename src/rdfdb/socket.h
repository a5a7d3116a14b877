// socket.h - the narrow seam between the protocol code and the platform's
// sockets. One implementation for Winsock (socket_win32.cpp) and one for
// POSIX (socket_posix.cpp); the protocol code never includes a platform header.
#ifndef VESMER_RDFDB_SOCKET_H
#define VESMER_RDFDB_SOCKET_H

#include <stdint.h>

typedef uintptr_t SocketHandle;

// Starts and stops the platform's socket layer (WSAStartup 2.2 and
// WSACleanup on Windows; nothing to do on POSIX). Start returns 0 on success.
int socketLayerStart(void);
void socketLayerStop(void);

#endif
