// epoll event loop shared by the worker threads.
#include "network_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "command_parser.h"
#include "proxy_header.h"
#include "status.h"
#include "session.h"

namespace rdfdbd {
namespace {

constexpr size_t READ_CHUNK = 64 * 1024;
constexpr int STEPS_PER_TURN = 16; // reads and sends; then let other connections have the worker
constexpr int LISTEN_BACKLOG = 128;
constexpr size_t LOGIN_THREADS = 2;
constexpr auto FAILED_LOGIN_DELAY = std::chrono::milliseconds(250);
constexpr int FAILED_LOGINS_PER_CONNECTION = 5; // then the connection is closed
constexpr auto SWEEP_INTERVAL = std::chrono::milliseconds(50);
constexpr auto MEMORY_RETURN_INTERVAL = std::chrono::milliseconds(250);

std::runtime_error systemError(const std::string &what)
{
    return std::runtime_error(what + ": " + std::strerror(errno));
}

void logLine(const std::string &line)
{
    std::cerr << "rdfdbd: " + line + "\n" << std::flush;
}

// A reset or fully closed socket is gone. A client that only ended its
// sending direction may still wait for its replies.
PeerState peerState(int fd)
{
    pollfd poller{fd, POLLRDHUP, 0};
    if (poll(&poller, 1, 0) <= 0)
        return PeerState::Here;
    if (poller.revents & (POLLHUP | POLLERR))
        return PeerState::Gone;
    return poller.revents & POLLRDHUP ? PeerState::HalfClosed : PeerState::Here;
}

std::chrono::steady_clock::duration secondsToDuration(double seconds)
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
}

} // namespace

struct NetworkServer::Connection {
    Connection(int socket, uint32_t peerAddress, CommandExecutor &executor, Clock::time_point now)
        : fd(socket), peer(peerAddress), session(executor), connectedAt(now),
          lastActivity(now.time_since_epoch().count())
    {
    }
    void touch()
    {
        lastActivity = Clock::now().time_since_epoch().count();
    }

    int fd;
    uint32_t peer; // network byte order
    Session session;
    std::string out;
    size_t outSent = 0;
    size_t accounted = 0; // of unsentBytes_
    bool peerClosed = false;
    bool closeAfterReply = false;
    bool waitedForInput = true; // no command was held when the last one ended
    int failedLogins = 0;
    Clock::time_point holdUntil{};
    std::string delayedLogin;     // checked once holdUntil has passed
    std::string pendingCommand;   // taken from the session, waiting for its turn or a run slot
    bool hasRunSlot = false;      // under the server's runSlotsMutex_, as the two below
    UserLoad *userLoad = nullptr; // its user's entry in userLoads_
    std::string userLoadOf;       // the user of that entry
    // Read by the sweeper while a worker may be serving the connection.
    const Clock::time_point connectedAt;
    std::atomic<Clock::rep> lastActivity;
    std::atomic<bool> loggedIn{false};
    bool countedUnauthenticated = false; // under the server's connectionsMutex_
    bool awaitingProxyHeader = false;    // from a trusted balancer, before its header
    std::string proxyBytes;              // what has come of the header
    std::atomic<bool> busy{false};       // running a command: not idle, however long it takes
    std::atomic<bool> expired{false};
    std::atomic<bool> unsent{false}; // reply bytes wait for the client to read
};

NetworkServer::NetworkServer(CommandExecutor &executor, ServerStats &stats, const ServerLimits &limits,
                             const LoginLimits &loginLimits)
    : executor_(executor), stats_(stats), limits_(limits), loginLimiter_(loginLimits, logLine),
      loginPool_(LOGIN_THREADS)
{
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    stopEvent_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (epoll_ < 0 || stopEvent_ < 0)
        throw systemError("cannot set up polling");
    spareDescriptor_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN; // level-triggered: wakes every worker once set
    event.data.ptr = &stopTag_;
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, stopEvent_, &event) != 0)
        throw systemError("cannot set up polling");
}

NetworkServer::~NetworkServer()
{
    loginPool_.stop();
    for (Connection *connection : connections_) {
        close(connection->fd);
        delete connection;
    }
    if (listener_ >= 0)
        close(listener_);
    if (stopEvent_ >= 0)
        close(stopEvent_);
    if (spareDescriptor_ >= 0)
        close(spareDescriptor_);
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
    maxRunningPerUser_ =
        limits_.maxRunningPerUser > 0 ? limits_.maxRunningPerUser : std::max<size_t>(1, workers / 2);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < workers; ++i)
        threads.emplace_back([this] { workerLoop(); });
    std::thread sweeper([this] { sweepLoop(); });
    for (std::thread &thread : threads)
        thread.join();
    stopping_ = true;
    sweeper.join();
    loginPool_.stop();
}

void NetworkServer::stop()
{
    stopRequested_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(stopEvent_, &one, sizeof one);
}

void NetworkServer::workerLoop()
{
    for (;;) {
        epoll_event event{};
        idleWorkers_.fetch_add(1, std::memory_order_relaxed);
        const int ready = epoll_wait(epoll_, &event, 1, -1);
        idleWorkers_.fetch_sub(1, std::memory_order_relaxed);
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

// Closes connections past their login or idle limit (by shutting the socket,
// so that whoever serves it next sees the end), and wakes the ones held back.
void NetworkServer::sweepLoop()
{
    const auto loginLimit = secondsToDuration(limits_.loginTimeoutSeconds);
    const auto idleLimit = secondsToDuration(limits_.idleTimeoutSeconds);
    const auto unsentLimit = secondsToDuration(limits_.unsentTimeoutSeconds);
    while (!stopping_) {
        std::this_thread::sleep_for(SWEEP_INTERVAL);
        const auto now = Clock::now();
        std::lock_guard<std::mutex> lock(connectionsMutex_);
        for (Connection *connection : connections_) {
            if (connection->expired)
                continue;
            const bool loginLate =
                !connection->loggedIn && loginLimit.count() > 0 && now - connection->connectedAt > loginLimit;
            const bool idle = connection->loggedIn && !connection->busy && idleLimit.count() > 0 &&
                              now - Clock::time_point(Clock::duration(connection->lastActivity)) > idleLimit;
            // A client that takes none of its reply for so long is not coming
            // back for it: reset, so that nothing more waits to be sent.
            const bool notReading =
                connection->unsent && unsentLimit.count() > 0 &&
                now - Clock::time_point(Clock::duration(connection->lastActivity)) > unsentLimit;
            if (notReading) {
                const linger abortive{1, 0};
                setsockopt(connection->fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            }
            if (loginLate || idle || notReading) {
                connection->expired = true;
                shutdown(connection->fd, SHUT_RDWR);
            }
        }
        while (!heldBack_.empty() && heldBack_.begin()->first <= now) {
            Connection *connection = heldBack_.begin()->second;
            heldBack_.erase(heldBack_.begin());
            rearm(connection->fd, connection, EPOLLOUT);
        }
    }
}

void NetworkServer::acceptConnections()
{
    for (;;) {
        sockaddr_in peerAddress{};
        socklen_t peerLength = sizeof peerAddress;
        const int fd = accept4(listener_, reinterpret_cast<sockaddr *>(&peerAddress), &peerLength,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE) {
                if (refuseWithSpareDescriptor())
                    continue;
                // Not even that: pause briefly instead of spinning on the
                // still-pending connection.
                usleep(10000);
            }
            break;
        }
        // Replies go out in one send each; no waiting for Nagle's algorithm.
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto *connection = new Connection(fd, peerAddress.sin_addr.s_addr, executor_, Clock::now());
        {
            std::lock_guard<std::mutex> lock(connectionsMutex_);
            std::string refusal;
            connection->awaitingProxyHeader =
                std::find(limits_.trustedProxies.begin(), limits_.trustedProxies.end(), connection->peer) !=
                limits_.trustedProxies.end();
            if (connections_.size() >= limits_.maxConnections)
                refusal = "limit " + std::to_string(limits_.maxConnections);
            else if (!connection->awaitingProxyHeader) // else once the header names the client
                admitUnauthenticated(connection, refusal);
            if (!refusal.empty()) {
                delete connection;
                refuseConnection(fd, refusal);
                continue;
            }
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

// One connection too many hears why, in one small send that a fresh
// socket always takes, instead of waiting for an answer that never comes.
void NetworkServer::refuseConnection(int fd, const std::string &why)
{
    const std::string line = "#-4:too many connections:" + why + "\n";
    [[maybe_unused]] ssize_t sent = send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
    close(fd);
}

// Out of descriptors, the pending client still hears why: the spare one is
// closed so that accept can take the client, then opened again.
bool NetworkServer::refuseWithSpareDescriptor()
{
    if (spareDescriptor_ < 0)
        return false;
    close(spareDescriptor_);
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0)
        refuseConnection(fd, "out of file descriptors");
    spareDescriptor_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
    return fd >= 0;
}

void NetworkServer::serve(Connection *connection, uint32_t events)
{
    if ((events & EPOLLERR) || ((events & EPOLLHUP) && !(events & EPOLLIN)) || connection->expired) {
        closeConnection(connection);
        return;
    }
    advance(connection);
}

// Sends what is pending, then runs the next command or reads more, until
// the socket would block, a login is being checked, or the turn is over:
// while every worker is busy a turn runs one command at most, so that a
// client pipelining many takes its turn with the others.
void NetworkServer::advance(Connection *connection)
{
    bool ranCommand = false;
    for (int step = 0; step < STEPS_PER_TURN; ++step) {
        if (!flush(connection)) {
            closeConnection(connection);
            return;
        }
        if (connection->outSent < connection->out.size()) {
            rearm(connection->fd, connection, EPOLLOUT);
            return;
        }
        if (connection->closeAfterReply) {
            closeConnection(connection);
            return;
        }
        if (connection->holdUntil > Clock::now()) {
            holdBack(connection, connection->holdUntil);
            return;
        }
        if (!connection->delayedLogin.empty()) {
            checkLogin(connection, std::exchange(connection->delayedLogin, {}));
            return;
        }
        if (connection->pendingCommand.empty()) {
            switch (connection->session.nextCommand(connection->pendingCommand)) {
            case Session::Next::TooLong:
                connection->pendingCommand.clear();
                connection->out = connection->session.tooLongReply();
                account(connection, connection->out.capacity());
                // Before a login, a long command is no mistake worth a second chance.
                if (!connection->session.loggedIn())
                    connection->closeAfterReply = true;
                continue;
            case Session::Next::Command:
                connection->touch();
                if (connection->waitedForInput) {
                    ++stats_.roundTrips;
                    connection->waitedForInput = false;
                }
                break;
            case Session::Next::None:
                connection->pendingCommand.clear();
                connection->waitedForInput = true;
                break;
            }
        }
        if (!connection->pendingCommand.empty()) {
            // With every worker busy others may be waiting: the next one waits for the next turn.
            if (ranCommand && idleWorkers_.load(std::memory_order_relaxed) == 0)
                break;
            if (isLoginCommand(connection->pendingCommand)) {
                startLogin(connection, std::exchange(connection->pendingCommand, {}));
                return;
            }
            // Waiting, the command stays with the connection: whoever hands
            // over the slot may serve it at once.
            // stats reads counters only: it never waits for a user's slot.
            const bool needsSlot = !isStatsCommand(connection->pendingCommand);
            if (needsSlot && !takeRunSlot(connection))
                return;
            const std::string command = std::exchange(connection->pendingCommand, {});
            const bool stays = runCommand(connection, command);
            releaseRunSlot(connection);
            if (!stays) {
                closeConnection(connection);
                return;
            }
            ranCommand = true;
            continue;
        }
        if (connection->peerClosed) {
            closeConnection(connection); // the client finished sending; all answered
            return;
        }
        char buffer[READ_CHUNK];
        const ssize_t received = recv(connection->fd, buffer, sizeof buffer, 0);
        if (received > 0) {
            connection->touch();
            if (connection->awaitingProxyHeader) {
                takeProxyHeader(connection, std::string_view(buffer, static_cast<size_t>(received)));
                continue;
            }
            connection->session.receive(buffer, static_cast<size_t>(received));
            continue;
        }
        if (received == 0) {
            connection->peerClosed = true;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            rearm(connection->fd, connection, EPOLLIN);
            return;
        }
        closeConnection(connection);
        return;
    }
    // Turn over with work left: come back once the others had theirs.
    rearm(connection->fd, connection, EPOLLIN | EPOLLOUT);
}

// A user runs at most so many commands at once; a connection whose user is
// at the limit waits, in order, for one of them to end. A user's entry is
// kept once made (they are as many as the users file names), so that a
// command costs no allocation here.
NetworkServer::UserLoad &NetworkServer::userLoad(Connection *connection)
{
    const std::string &user = connection->session.state().user;
    if (!connection->userLoad || connection->userLoadOf != user) {
        connection->userLoad = &userLoads_[user];
        connection->userLoadOf = user;
    }
    return *connection->userLoad;
}

bool NetworkServer::takeRunSlot(Connection *connection)
{
    std::lock_guard<std::mutex> lock(runSlotsMutex_);
    if (connection->hasRunSlot)
        return true;
    UserLoad &load = userLoad(connection);
    if (load.running >= maxRunningPerUser_) {
        load.waiting.push_back(connection);
        return false;
    }
    ++load.running;
    connection->hasRunSlot = true;
    return true;
}

void NetworkServer::releaseRunSlot(Connection *connection)
{
    Connection *next = nullptr;
    {
        std::lock_guard<std::mutex> lock(runSlotsMutex_);
        if (!connection->userLoad)
            return; // never ran a command
        UserLoad &load = *connection->userLoad;
        if (connection->hasRunSlot) {
            connection->hasRunSlot = false;
            if (!load.waiting.empty()) {
                next = load.waiting.front(); // the slot passes to it
                load.waiting.pop_front();
                next->hasRunSlot = true;
            } else {
                --load.running;
            }
        } else {
            // Closed while it waited.
            load.waiting.erase(std::remove(load.waiting.begin(), load.waiting.end(), connection),
                               load.waiting.end());
        }
    }
    if (next)
        rearm(next->fd, next, EPOLLOUT);
}

// false when the client has gone and the connection should close.
bool NetworkServer::runCommand(Connection *connection, const std::string &command)
{
    CommandContext context;
    context.sink = [this, connection](std::string &pending) { return sendPiece(connection, pending); };
    // A select that would outlast a stop ends with its connection.
    context.peerState = [this, connection] {
        return stopRequested_ ? PeerState::Gone : peerState(connection->fd);
    };
    context.selectTimeoutSeconds = limits_.selectTimeoutSeconds;
    connection->busy = true;
    CommandOutcome outcome = connection->session.run(command, context);
    connection->busy = false;
    connection->touch();
    if (outcome.clientGone)
        return false;
    connection->out = std::move(outcome.unsent);
    connection->outSent = 0;
    account(connection, connection->out.capacity());
    return true;
}

namespace {

// The user a login command names; empty when it is malformed (the
// executor answers that).
std::string loginUser(const std::string &command)
{
    try {
        Command parsed = parseCommand(command);
        if (auto *login = std::get_if<LoginCommand>(&parsed))
            return login->user;
    } catch (const ProtocolError &) {
    }
    return {};
}

} // namespace

// A login of a user that failed too often from this address waits its turn.
void NetworkServer::startLogin(Connection *connection, std::string command)
{
    const auto now = Clock::now();
    const auto at = loginLimiter_.checkAt(connection->peer, loginUser(command), now);
    if (at > now) {
        connection->delayedLogin = std::move(command);
        connection->holdUntil = at;
        holdBack(connection, at);
        return;
    }
    checkLogin(connection, std::move(command));
}

// The password check runs on the login pool, addresses with fewer failures
// first; the connection is not armed meanwhile, so nothing else touches it
// until the pool hands it back.
void NetworkServer::checkLogin(Connection *connection, std::string command)
{
    const unsigned rank =
        static_cast<unsigned>(loginLimiter_.addressFailures(connection->peer, Clock::now()));
    loginPool_.post(
        [this, connection, command = std::move(command)] {
            CommandOutcome outcome = connection->session.run(command, CommandContext{});
            connection->loggedIn = connection->session.loggedIn();
            const char *refusal = connection->session.state().loginRefusal;
            if (connection->loggedIn) {
                {
                    std::lock_guard<std::mutex> lock(connectionsMutex_);
                    forgetUnauthenticated(connection);
                }
                loginLimiter_.recordSuccess(connection->peer, loginUser(command));
            } else if (refusal) {
                loginLimiter_.recordFailure(connection->peer, loginUser(command), refusal, Clock::now());
                // The answer goes out at once; the next command waits.
                connection->holdUntil = Clock::now() + FAILED_LOGIN_DELAY;
                if (++connection->failedLogins >= FAILED_LOGINS_PER_CONNECTION)
                    connection->closeAfterReply = true;
            }
            connection->out = std::move(outcome.unsent);
            connection->outSent = 0;
            account(connection, connection->out.capacity());
            connection->touch();
            rearm(connection->fd, connection, EPOLLOUT);
        },
        rank);
}

void NetworkServer::holdBack(Connection *connection, Clock::time_point until)
{
    std::lock_guard<std::mutex> lock(connectionsMutex_);
    heldBack_.emplace(until, connection);
}

// A select's piece: sent as far as the socket takes it now; the rest waits
// in `pending` for the next piece or for the reply's end.
SinkVerdict NetworkServer::sendPiece(Connection *connection, std::string &pending)
{
    size_t sentTotal = 0;
    while (sentTotal < pending.size()) {
        const ssize_t sent =
            send(connection->fd, pending.data() + sentTotal, pending.size() - sentTotal, MSG_NOSIGNAL);
        if (sent > 0) {
            sentTotal += static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        return SinkVerdict::ClientGone;
    }
    pending.erase(0, sentTotal);
    connection->unsent = !pending.empty();
    if (sentTotal > 0)
        connection->touch();
    account(connection, pending.capacity()); // what the unsent bytes hold
    if (pending.size() > REPLY_PIECE_BYTES && unsentBytes_ > limits_.maxUnsentBytes)
        return SinkVerdict::ServerBusy;
    return SinkVerdict::Go;
}

bool NetworkServer::flush(Connection *connection)
{
    while (connection->outSent < connection->out.size()) {
        const ssize_t sent = send(connection->fd, connection->out.data() + connection->outSent,
                                  connection->out.size() - connection->outSent, MSG_NOSIGNAL);
        if (sent > 0) {
            connection->outSent += static_cast<size_t>(sent);
            connection->touch();
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        account(connection, connection->out.capacity());
        connection->unsent = true;
        return sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    connection->unsent = false;
    if (connection->out.capacity() > READ_CHUNK * 16) {
        std::string().swap(connection->out); // give back a large reply's memory
        returnFreedMemory();
    } else
        connection->out.clear();
    connection->outSent = 0;
    account(connection, 0);
    return true;
}

// Keeps the server-wide count of unsent reply bytes in step with this
// connection's.
void NetworkServer::account(Connection *connection, size_t unsentNow)
{
    if (unsentNow >= connection->accounted)
        unsentBytes_ += unsentNow - connection->accounted;
    else
        unsentBytes_ -= connection->accounted - unsentNow;
    connection->accounted = unsentNow;
}

void NetworkServer::rearm(int fd, void *tag, uint32_t events)
{
    epoll_event event{};
    event.events = events | EPOLLONESHOT;
    event.data.ptr = tag;
    epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &event);
}

// Freed memory goes back to the system, not only to the allocator's free
// lists (where a burst of large replies would keep it for good); at most a
// few times a second, as it walks every arena.
void NetworkServer::returnFreedMemory()
{
    const auto now = Clock::now().time_since_epoch().count();
    auto last = lastMemoryReturn_.load(std::memory_order_relaxed);
    if (now - last < std::chrono::duration_cast<Clock::duration>(MEMORY_RETURN_INTERVAL).count() ||
        !lastMemoryReturn_.compare_exchange_strong(last, now))
        return;
    malloc_trim(0);
}

void NetworkServer::closeConnection(Connection *connection)
{
    const bool heldMuch =
        connection->accounted > READ_CHUNK * 16 || connection->out.capacity() > READ_CHUNK * 16;
    releaseRunSlot(connection);
    account(connection, 0);
    epoll_ctl(epoll_, EPOLL_CTL_DEL, connection->fd, nullptr);
    {
        std::lock_guard<std::mutex> lock(connectionsMutex_);
        close(connection->fd);
        connections_.erase(connection);
        forgetUnauthenticated(connection);
    }
    delete connection;
    if (heldMuch)
        returnFreedMemory();
}

// A trusted balancer's connection: its first bytes are a PROXY header, the
// client's address stands for the connection from then on, and what follows
// are the client's bytes. One that sends something else is told and closed.
void NetworkServer::takeProxyHeader(Connection *connection, std::string_view received)
{
    connection->proxyBytes.append(received);
    const ProxyHeader header = parseProxyHeader(connection->proxyBytes);
    if (header.state == ProxyHeader::State::NeedMore &&
        connection->proxyBytes.size() <= MAX_PROXY_HEADER_BYTES)
        return;
    std::string refusal = "#-2:expected a PROXY header\n";
    if (header.state == ProxyHeader::State::Done) {
        refusal.clear();
        std::lock_guard<std::mutex> lock(connectionsMutex_);
        if (header.source)
            connection->peer = *header.source;
        connection->awaitingProxyHeader = false;
        if (admitUnauthenticated(connection, refusal))
            refusal.clear();
        else
            refusal = "#-4:too many connections:" + refusal + "\n";
    }
    if (!refusal.empty()) {
        connection->out = std::move(refusal);
        account(connection, connection->out.capacity());
        connection->closeAfterReply = true;
        connection->proxyBytes.clear();
        return;
    }
    connection->session.receive(connection->proxyBytes.data() + header.consumed,
                                connection->proxyBytes.size() - header.consumed);
    std::string().swap(connection->proxyBytes);
}

// Connections not logged in yet have slots of their own, so that they never
// take those of logged-in sessions, and a few per address. When all are
// taken, a newcomer takes the slot of the oldest connection of the address
// holding the most (if that is more than its own address holds): a flood
// from many addresses delays a login, it does not keep it out.
bool NetworkServer::admitUnauthenticated(Connection *connection, std::string &refusal)
{
    const auto ownEntry = unauthenticated_.find(connection->peer);
    const size_t ownCount = ownEntry == unauthenticated_.end() ? 0 : ownEntry->second.size();
    if (ownCount >= limits_.maxUnauthenticatedPerAddress) {
        refusal = "too many not logged in from this address";
        return false;
    }
    const size_t limit = limits_.maxUnauthenticated > 0 ? limits_.maxUnauthenticated
                                                        : std::max<size_t>(1, limits_.maxConnections / 4);
    if (unauthenticatedCount_ >= limit) {
        std::deque<Connection *> *fullest = nullptr;
        for (auto &[address, pending] : unauthenticated_)
            if (!pending.empty() && (!fullest || pending.size() > fullest->size() ||
                                     (pending.size() == fullest->size() &&
                                      pending.front()->connectedAt < fullest->front()->connectedAt)))
                fullest = &pending;
        if (!fullest || fullest->size() <= ownCount) {
            refusal = "too many not logged in";
            return false;
        }
        Connection *evicted = fullest->front();
        forgetUnauthenticated(evicted);
        evicted->expired = true;
        shutdown(evicted->fd, SHUT_RDWR); // whoever serves it next closes it
    }
    unauthenticated_[connection->peer].push_back(connection);
    connection->countedUnauthenticated = true;
    ++unauthenticatedCount_;
    return true;
}

// Under connectionsMutex_: the connection logged in, went, or gave up its slot.
void NetworkServer::forgetUnauthenticated(Connection *connection)
{
    if (!connection->countedUnauthenticated)
        return;
    connection->countedUnauthenticated = false;
    --unauthenticatedCount_;
    auto found = unauthenticated_.find(connection->peer);
    std::deque<Connection *> &pending = found->second;
    pending.erase(std::find(pending.begin(), pending.end(), connection));
    if (pending.empty())
        unauthenticated_.erase(found);
}

} // namespace rdfdbd
