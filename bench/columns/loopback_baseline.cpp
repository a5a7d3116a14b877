// loopback_baseline.cpp - bare loopback round trips and the clock of the
// Windows benchmarks.
// Winsock before anything that includes windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "loopback_baseline.h"

#include <windows.h>

namespace {

bool roundTrip(SOCKET peer)
{
    // About the size of a query and its first reply line.
    char message[64] = "select ?a from foo where (<luid:1> <dc:title> ?a) </>\n";
    if (send(peer, message, sizeof message, 0) != sizeof message)
        return false;
    int received = 0;
    while (received < static_cast<int>(sizeof message)) {
        int n = recv(peer, message + received, sizeof message - received, 0);
        if (n <= 0)
            return false;
        received += n;
    }
    return true;
}

SOCKET connectToPeer(unsigned short port)
{
    SOCKET peer = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (peer == INVALID_SOCKET || connect(peer, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return INVALID_SOCKET;
    BOOL on = TRUE;
    setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on);
    return peer;
}

} // namespace

double secondsNow()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

SOCKET openPeer(unsigned short port)
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    return connectToPeer(port);
}

void closePeer(SOCKET peer)
{
    if (peer != INVALID_SOCKET)
        closesocket(peer);
    WSACleanup();
}

double measureRoundTrips(SOCKET peer, int count)
{
    double start = secondsNow();
    for (int i = 0; i < count; ++i)
        if (!roundTrip(peer))
            return -1;
    return (secondsNow() - start) / count;
}
