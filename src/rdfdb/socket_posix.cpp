// socket_posix.cpp - the socket seam over POSIX sockets.
#include "socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

static int descriptorOf(SocketHandle handle)
{
    return static_cast<int>(handle);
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
    memset(&peer, 0, sizeof peer);
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = address->address;
    peer.sin_port = address->port;
    int result;
    do
        result = connect(descriptorOf(handle), reinterpret_cast<struct sockaddr *>(&peer), sizeof peer);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : -1;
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
            return -1;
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
    return received < 0 ? -1 : static_cast<long>(received);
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
