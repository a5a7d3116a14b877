// socket_posix.cpp - the socket seam over POSIX sockets.
#include "socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

// Per thread: different threads use different connections at once.
static thread_local bool lastFailureTimedOut = false;

static int descriptorOf(SocketHandle handle)
{
    return static_cast<int>(handle);
}

// Notes why a call failed and returns -1. A socket with SO_RCVTIMEO or
// SO_SNDTIMEO reports a passed time limit as EAGAIN.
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
    return 0;
}

void socketLayerStop(void)
{
}

uint16_t socketPortToNetwork(uint16_t port)
{
    return htons(port);
}

int socketResolveHost(const char *host, uint32_t *outAddress)
{
    struct in_addr parsed;
    if (inet_aton(host, &parsed) != 0) {
        *outAddress = parsed.s_addr;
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
    int descriptor = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    return descriptor < 0 ? NO_SOCKET : static_cast<SocketHandle>(descriptor);
}

int socketConnect(SocketHandle handle, const SocketAddress *address)
{
    struct sockaddr_in peer;
    fillPeer(&peer, address);
    int result;
    do
        result = connect(descriptorOf(handle), reinterpret_cast<struct sockaddr *>(&peer), sizeof peer);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : failedCall(false);
}

int socketConnectWithin(SocketHandle handle, const SocketAddress *address, int timeoutMilliseconds)
{
    int descriptor = descriptorOf(handle);
    int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) != 0)
        return failedCall(false);
    struct sockaddr_in peer;
    fillPeer(&peer, address);
    int result = connect(descriptor, reinterpret_cast<struct sockaddr *>(&peer), sizeof peer);
    bool timedOut = false;
    if (result != 0 && (errno == EINPROGRESS || errno == EINTR)) {
        struct pollfd watched = {descriptor, POLLOUT, 0};
        int ready;
        do
            ready = poll(&watched, 1, timeoutMilliseconds);
        while (ready < 0 && errno == EINTR);
        int error = 0;
        socklen_t length = sizeof error;
        if (ready == 1 && getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
            result = 0;
        else if (ready == 1 && error != 0)
            errno = error; // why the connect failed (ECONNREFUSED), for a caller that tells its user
        timedOut = ready == 0;
    }
    if (fcntl(descriptor, F_SETFL, flags) != 0)
        return failedCall(false);
    return result == 0 ? 0 : failedCall(timedOut);
}

int socketSetTimeLimit(SocketHandle handle, int timeoutMilliseconds)
{
    struct timeval limit;
    limit.tv_sec = timeoutMilliseconds / 1000;
    limit.tv_usec = (timeoutMilliseconds % 1000) * 1000;
    int descriptor = descriptorOf(handle);
    if (setsockopt(descriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0 ||
        setsockopt(descriptor, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0)
        return -1;
    return 0;
}

int64_t socketClockMilliseconds(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool socketLastFailureTimedOut(void)
{
    return lastFailureTimedOut;
}

int socketSendTwo(SocketHandle handle, const char *first, size_t firstLength, const char *second,
                  size_t secondLength)
{
    struct iovec parts[2];
    parts[0].iov_base = const_cast<char *>(first);
    parts[0].iov_len = firstLength;
    parts[1].iov_base = const_cast<char *>(second);
    parts[1].iov_len = secondLength;
    struct msghdr message;
    memset(&message, 0, sizeof message);
    message.msg_iov = parts;
    message.msg_iovlen = 2;
    while (parts[0].iov_len + parts[1].iov_len > 0) {
        // MSG_NOSIGNAL: a peer that closed gives EPIPE here instead of
        // SIGPIPE ending the process.
        ssize_t sent = sendmsg(descriptorOf(handle), &message, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return failedCall(errno == EAGAIN || errno == EWOULDBLOCK);
        }
        size_t left = static_cast<size_t>(sent);
        for (struct iovec &part : parts) {
            size_t taken = left < part.iov_len ? left : part.iov_len;
            part.iov_base = static_cast<char *>(part.iov_base) + taken;
            part.iov_len -= taken;
            left -= taken;
        }
        if (parts[0].iov_len == 0) {
            message.msg_iov = &parts[1];
            message.msg_iovlen = 1;
        }
    }
    return 0;
}

long socketReceive(SocketHandle handle, char *buffer, size_t capacity)
{
    ssize_t received;
    do
        received = recv(descriptorOf(handle), buffer, capacity, 0);
    while (received < 0 && errno == EINTR);
    if (received < 0)
        return failedCall(errno == EAGAIN || errno == EWOULDBLOCK);
    return static_cast<long>(received);
}

void socketShutdownSend(SocketHandle handle)
{
    shutdown(descriptorOf(handle), SHUT_WR);
}

void socketClose(SocketHandle handle)
{
    close(descriptorOf(handle));
}

int socketPeerAddress(SocketHandle handle, SocketAddress *outAddress)
{
    struct sockaddr_in peer;
    socklen_t length = sizeof peer;
    if (getpeername(descriptorOf(handle), reinterpret_cast<struct sockaddr *>(&peer), &length) != 0 ||
        peer.sin_family != AF_INET)
        return -1;
    outAddress->address = peer.sin_addr.s_addr;
    outAddress->port = peer.sin_port;
    return 0;
}
