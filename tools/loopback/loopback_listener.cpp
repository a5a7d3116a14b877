// loopback_listener.cpp - see loopback_listener.h. Test support, so the two
// platforms share one file.
#include "loopback_listener.h"

#include <chrono>
#include <string.h>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
typedef int AddressLength;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
typedef socklen_t AddressLength;
typedef int SOCKET;
#endif

SocketHandle listenOnLoopback(uint16_t *outPort)
{
    SocketHandle listener = socketOpenStream();
    if (listener == NO_SOCKET)
        return NO_SOCKET;
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    AddressLength length = sizeof address;
    SOCKET s = static_cast<SOCKET>(listener);
    if (bind(s, reinterpret_cast<struct sockaddr *>(&address), sizeof address) != 0 || listen(s, 16) != 0 ||
        getsockname(s, reinterpret_cast<struct sockaddr *>(&address), &length) != 0) {
        socketClose(listener);
        return NO_SOCKET;
    }
    *outPort = ntohs(address.sin_port);
    return listener;
}

SocketHandle acceptConnection(SocketHandle listener)
{
    SOCKET s = accept(static_cast<SOCKET>(listener), nullptr, nullptr);
#ifdef _WIN32
    if (s == INVALID_SOCKET)
        return NO_SOCKET;
#else
    if (s < 0)
        return NO_SOCKET;
#endif
    // Each scripted piece leaves at once instead of waiting for the ACK of
    // the one before (Nagle's algorithm against the client's delayed ACK).
    int on = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on);
    return static_cast<SocketHandle>(s);
}

int sendAll(SocketHandle handle, const char *bytes, size_t length)
{
    return socketSendTwo(handle, bytes, length, "", 0);
}

void resetAndClose(SocketHandle handle)
{
    struct linger option;
    option.l_onoff = 1;
    option.l_linger = 0;
    setsockopt(static_cast<SOCKET>(handle), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&option),
               sizeof option);
    socketClose(handle);
}

int waitReadable(const SocketHandle *handles, int count, int timeoutMs)
{
    fd_set readable;
    FD_ZERO(&readable);
    SOCKET highest = 0;
    for (int i = 0; i < count; ++i) {
        SOCKET s = static_cast<SOCKET>(handles[i]);
        FD_SET(s, &readable);
        if (s > highest)
            highest = s;
    }
    struct timeval timeout;
    timeout.tv_sec = timeoutMs / 1000;
    timeout.tv_usec = (timeoutMs % 1000) * 1000;
    if (select(static_cast<int>(highest) + 1, &readable, nullptr, nullptr, &timeout) <= 0)
        return -1;
    for (int i = 0; i < count; ++i)
        if (FD_ISSET(static_cast<SOCKET>(handles[i]), &readable))
            return i;
    return -1;
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
