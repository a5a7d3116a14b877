// socket_win32.cpp - the socket seam over Windows Sockets 2.
#include "socket.h"

#include "common/tick_count.h"

#include <winsock2.h>

#include <string.h>

// Per thread: different threads use different connections at once.
static thread_local bool lastFailureTimedOut = false;

static SOCKET socketOf(SocketHandle handle)
{
    return static_cast<SOCKET>(handle);
}

// Notes why a call failed and returns -1. A socket with SO_RCVTIMEO or
// SO_SNDTIMEO reports a passed time limit as WSAETIMEDOUT.
static int failedCall(bool timedOut)
{
    lastFailureTimedOut = timedOut;
    return -1;
}

static void fillPeer(struct sockaddr_in *peer, const SocketAddress *address)
{
    memset(peer, 0, sizeof *peer);
    peer->sin_family = AF_INET;
    peer->sin_addr.s_addr = address->address;
    peer->sin_port = address->port;
}

int socketLayerStart(void)
{
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0 ? 0 : -1;
}

void socketLayerStop(void)
{
    WSACleanup();
}

uint16_t socketPortToNetwork(uint16_t port)
{
    return htons(port);
}

int socketResolveHost(const char *host, uint32_t *outAddress)
{
    unsigned long parsed = inet_addr(host);
    if (parsed != INADDR_NONE) {
        *outAddress = static_cast<uint32_t>(parsed);
        return 0;
    }
    struct hostent *entry = gethostbyname(host);
    if (entry == nullptr || entry->h_addrtype != AF_INET || entry->h_addr_list[0] == nullptr)
        return -1;
    memcpy(outAddress, entry->h_addr_list[0], sizeof *outAddress);
    return 0;
}

SocketHandle socketOpenStream(void)
{
    SOCKET handle = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    return handle == INVALID_SOCKET ? NO_SOCKET : static_cast<SocketHandle>(handle);
}

int socketConnect(SocketHandle handle, const SocketAddress *address)
{
    struct sockaddr_in peer;
    fillPeer(&peer, address);
    if (connect(socketOf(handle), reinterpret_cast<struct sockaddr *>(&peer), sizeof peer) != 0)
        return failedCall(false);
    return 0;
}

int socketConnectWithin(SocketHandle handle, const SocketAddress *address, int timeoutMilliseconds)
{
    SOCKET socket = socketOf(handle);
    u_long nonBlocking = 1;
    if (ioctlsocket(socket, FIONBIO, &nonBlocking) != 0)
        return failedCall(false);
    struct sockaddr_in peer;
    fillPeer(&peer, address);
    int result = connect(socket, reinterpret_cast<struct sockaddr *>(&peer), sizeof peer);
    bool timedOut = false;
    if (result != 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
        fd_set writable;
        fd_set failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(socket, &writable);
        FD_SET(socket, &failed);
        struct timeval limit;
        limit.tv_sec = timeoutMilliseconds / 1000;
        limit.tv_usec = (timeoutMilliseconds % 1000) * 1000;
        int ready = select(0, nullptr, &writable, &failed, &limit);
        if (ready == 1 && FD_ISSET(socket, &writable))
            result = 0;
        timedOut = ready == 0;
    }
    u_long blocking = 0;
    if (ioctlsocket(socket, FIONBIO, &blocking) != 0)
        return failedCall(false);
    return result == 0 ? 0 : failedCall(timedOut);
}

int socketSetTimeLimit(SocketHandle handle, int timeoutMilliseconds)
{
    DWORD limit = static_cast<DWORD>(timeoutMilliseconds);
    const char *value = reinterpret_cast<const char *>(&limit);
    SOCKET socket = socketOf(handle);
    if (setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, value, sizeof limit) != 0 ||
        setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, value, sizeof limit) != 0)
        return -1;
    return 0;
}

int64_t socketClockMilliseconds(void)
{
    return static_cast<int64_t>(vesmerTickCount64());
}

bool socketLastFailureTimedOut(void)
{
    return lastFailureTimedOut;
}

int socketSendTwo(SocketHandle handle, const char *first, size_t firstLength, const char *second,
                  size_t secondLength)
{
    WSABUF parts[2];
    parts[0].buf = const_cast<char *>(first);
    parts[0].len = static_cast<ULONG>(firstLength);
    parts[1].buf = const_cast<char *>(second);
    parts[1].len = static_cast<ULONG>(secondLength);
    WSABUF *next = parts;
    DWORD count = 2;
    while (count > 0) {
        DWORD sent = 0;
        if (WSASend(socketOf(handle), next, count, &sent, 0, nullptr, nullptr) != 0)
            return failedCall(WSAGetLastError() == WSAETIMEDOUT);
        while (count > 0 && sent >= next->len) {
            sent -= next->len;
            ++next;
            --count;
        }
        if (count > 0) {
            next->buf += sent;
            next->len -= sent;
        }
    }
    return 0;
}

long socketReceive(SocketHandle handle, char *buffer, size_t capacity)
{
    int received = recv(socketOf(handle), buffer, static_cast<int>(capacity), 0);
    if (received == SOCKET_ERROR)
        return failedCall(WSAGetLastError() == WSAETIMEDOUT);
    return static_cast<long>(received);
}

void socketShutdownSend(SocketHandle handle)
{
    shutdown(socketOf(handle), SD_SEND);
}

void socketClose(SocketHandle handle)
{
    closesocket(socketOf(handle));
}

int socketPeerAddress(SocketHandle handle, SocketAddress *outAddress)
{
    struct sockaddr_in peer;
    int length = sizeof peer;
    if (getpeername(socketOf(handle), reinterpret_cast<struct sockaddr *>(&peer), &length) != 0 ||
        peer.sin_family != AF_INET)
        return -1;
    outAddress->address = peer.sin_addr.s_addr;
    outAddress->port = peer.sin_port;
    return 0;
}
