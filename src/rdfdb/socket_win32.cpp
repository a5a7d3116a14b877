// socket_win32.cpp - the socket seam over Windows Sockets 2.
#include "socket.h"

#include <winsock2.h>

#include <string.h>

static SOCKET socketOf(SocketHandle handle)
{
    return static_cast<SOCKET>(handle);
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
    memset(&peer, 0, sizeof peer);
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = address->address;
    peer.sin_port = address->port;
    return connect(socketOf(handle), reinterpret_cast<struct sockaddr *>(&peer), sizeof peer) == 0 ? 0 : -1;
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
            return -1;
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
    return received == SOCKET_ERROR ? -1 : static_cast<long>(received);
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
