// epoll event loop shared by the worker threads.
#include "network_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "session.h"

namespace rdfdbd {
namespace {

constexpr size_t READ_CHUNK = 64 * 1024;
constexpr int READS_PER_TURN = 16; // then let other connections have the worker
constexpr int LISTEN_BACKLOG = 128;

std::runtime_error systemError(const std::string &what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

struct NetworkServer::Connection {
    Connection(int socket, CommandExecutor &executor) : fd(socket), session(executor)
    {
    }
    int fd;
    Session session;
    std::string out;
    size_t outSent = 0;
    bool peerClosed = false;
};

NetworkServer::NetworkServer(CommandExecutor &executor, ServerStats &stats)
    : executor_(executor), stats_(stats)
{
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    stopEvent_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (epoll_ < 0 || stopEvent_ < 0)
        throw systemError("cannot set up polling");
    epoll_event event{};
    event.events = EPOLLIN; // level-triggered: wakes every worker once set
    event.data.ptr = &stopTag_;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, stopEvent_, &event) != 0)
        throw systemError("cannot set up polling");
}

NetworkServer::~NetworkServer()
{
    for (Connection *connection : connections_) {
        close(connection->fd);
        delete connection;
    }
    if (listener_ >= 0)
        close(listener_);
    if (stopEvent_ >= 0)
        close(stopEvent_);
    if (epoll_ >= 0)
        close(epoll_);
}

uint16_t NetworkServer::listen(const ListenAddress &address)
{
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        throw systemError("cannot create a socket");
    const int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_addr = address.host;
    socketAddress.sin_port = htons(address.port);
    if (bind(listener_, reinterpret_cast<sockaddr *>(&socketAddress), sizeof socketAddress) != 0)
        throw systemError("cannot bind");
    if (::listen(listener_, LISTEN_BACKLOG) != 0)
        throw systemError("cannot listen");
    socklen_t length = sizeof socketAddress;
    getsockname(listener_, reinterpret_cast<sockaddr *>(&socketAddress), &length);
    epoll_event event{};
    event.events = EPOLLIN | EPOLLONESHOT;
    event.data.ptr = &listenerTag_;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, listener_, &event) != 0)
        throw systemError("cannot poll the listener");
    return ntohs(socketAddress.sin_port);
}

void NetworkServer::run(size_t workers)
{
    std::vector<std::thread> threads;
    for (size_t i = 0; i < workers; ++i)
        threads.emplace_back([this] { workerLoop(); });
    for (std::thread &thread : threads)
        thread.join();
}

void NetworkServer::stop()
{
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(stopEvent_, &one, sizeof one);
}

void NetworkServer::workerLoop()
{
    for (;;) {
        epoll_event event{};
        const int ready = epoll_wait(epoll_, &event, 1, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return;
        if (event.data.ptr == &stopTag_)
            return;
        if (event.data.ptr == &listenerTag_) {
            acceptConnections();
            continue;
        }
        serve(static_cast<Connection *>(event.data.ptr), event.events);
    }
}

void NetworkServer::acceptConnections()
{
    for (;;) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // Out of descriptors: pause briefly instead of spinning on the
            // still-pending connection.
            if (errno == EMFILE || errno == ENFILE)
                usleep(10000);
            break;
        }
        // Replies go out in one send each; no waiting for Nagle's algorithm.
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto *connection = new Connection(fd, executor_);
        {
            std::lock_guard<std::mutex> lock(connectionsMutex_);
            connections_.insert(connection);
        }
        ++stats_.connectionsAccepted;
        epoll_event event{};
        event.events = EPOLLIN | EPOLLONESHOT;
        event.data.ptr = connection;
        if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0)
            closeConnection(connection);
    }
    rearm(listener_, &listenerTag_, EPOLLIN);
}

void NetworkServer::serve(Connection *connection, uint32_t events)
{
    if ((events & EPOLLERR) || ((events & EPOLLHUP) && !(events & EPOLLIN))) {
        closeConnection(connection);
        return;
    }
    if ((events & EPOLLIN) && !readCommands(connection)) {
        closeConnection(connection);
        return;
    }
    if (!flush(connection)) {
        closeConnection(connection);
        return;
    }
    if (connection->outSent < connection->out.size())
        rearm(connection->fd, connection, EPOLLOUT);
    else if (connection->peerClosed)
        closeConnection(connection); // the client finished sending; all answered
    else
        rearm(connection->fd, connection, EPOLLIN);
}

// Reads and answers while the reply buffer is empty; false on a broken
// connection.
bool NetworkServer::readCommands(Connection *connection)
{
    char buffer[READ_CHUNK];
    for (int turn = 0; turn < READS_PER_TURN; ++turn) {
        if (connection->outSent < connection->out.size())
            return true;
        const ssize_t received = recv(connection->fd, buffer, sizeof buffer, 0);
        if (received > 0) {
            connection->session.receive(buffer, static_cast<size_t>(received), connection->out);
            if (!flush(connection))
                return false;
            // A short read took all there was. Re-arming a level-triggered
            // socket reports bytes that came since at once, so asking again
            // here would only cost a system call that finds nothing.
            if (static_cast<size_t>(received) < sizeof buffer)
                return true;
            continue;
        }
        if (received == 0) {
            connection->peerClosed = true;
            return true;
        }
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
    }
    return true;
}

bool NetworkServer::flush(Connection *connection)
{
    while (connection->outSent < connection->out.size()) {
        const ssize_t sent = send(connection->fd, connection->out.data() + connection->outSent,
                                  connection->out.size() - connection->outSent, MSG_NOSIGNAL);
        if (sent > 0) {
            connection->outSent += static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        return sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    if (connection->out.capacity() > READ_CHUNK * 16)
        std::string().swap(connection->out); // give back a large reply's memory
    else
        connection->out.clear();
    connection->outSent = 0;
    return true;
}

void NetworkServer::rearm(int fd, void *tag, uint32_t events)
{
    epoll_event event{};
    event.events = events | EPOLLONESHOT;
    event.data.ptr = tag;
    epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event);
}

void NetworkServer::closeConnection(Connection *connection)
{
    epoll_ctl(epoll_, EPOLL_CTL_DEL, connection->fd, nullptr);
    close(connection->fd);
    {
        std::lock_guard<std::mutex> lock(connectionsMutex_);
        connections_.erase(connection);
    }
    delete connection;
}

} // namespace rdfdbd
