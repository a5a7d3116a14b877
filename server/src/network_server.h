// TCP serving: a fixed pool of worker threads shares one epoll set. Each
// connection is armed one-shot, so exactly one thread at a time reads its
// bytes, runs its commands and writes its replies. Sockets are non-blocking:
// a client that stops reading or sending only ever holds its own buffers,
// never a worker.
//
// A connection runs one command at a time and reads its next one only when
// the reply has been sent, so pipelined commands wait as bytes in the
// socket; while every worker is busy it runs one command per turn, and one
// user runs only so many at once, so that nobody holds every worker. A select's rows go out in pieces as they
// are made; what a slow reader leaves unsent counts against one budget for all connections. Logins are
// checked on a small pool of their own, so a flood of them never holds a query. A sweeper closes connections
// past their time limits and wakes those held back after a failed login.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "command_executor.h"
#include "listen_address.h"
#include "login_limiter.h"
#include "server_limits.h"
#include "server_stats.h"
#include "task_pool.h"

namespace rdfdbd {

class NetworkServer {
public:
    NetworkServer(CommandExecutor &executor, ServerStats &stats, const ServerLimits &limits = {},
                  const LoginLimits &loginLimits = {});
    ~NetworkServer();
    NetworkServer(const NetworkServer &) = delete;
    NetworkServer &operator=(const NetworkServer &) = delete;

    // Binds and listens; returns the bound port (the chosen one for port 0).
    // Throws std::runtime_error on failure.
    uint16_t listen(const ListenAddress &address);

    // Serves with `workers` threads until stop(); then closes every
    // connection and returns.
    void run(size_t workers);

    // Asks run() to finish; callable from any thread.
    void stop();

private:
    struct Connection;
    using Clock = std::chrono::steady_clock;

    void workerLoop();
    void sweepLoop();
    void acceptConnections();
    void refuseConnection(int fd, const std::string &why);
    bool refuseWithSpareDescriptor();
    void serve(Connection *connection, uint32_t events);
    void advance(Connection *connection);
    bool runCommand(Connection *connection, const std::string &command);
    void startLogin(Connection *connection, std::string command);
    void checkLogin(Connection *connection, std::string command);
    SinkVerdict sendPiece(Connection *connection, std::string &pending);
    bool flush(Connection *connection);
    void account(Connection *connection, size_t unsentNow);
    void holdBack(Connection *connection, Clock::time_point until);
    void rearm(int fd, void *tag, uint32_t events);
    void closeConnection(Connection *connection);
    void returnFreedMemory();
    bool admitUnauthenticated(Connection *connection, std::string &refusal);
    void takeProxyHeader(Connection *connection, std::string_view received);
    struct UserLoad;
    UserLoad &userLoad(Connection *connection);
    bool takeRunSlot(Connection *connection);
    void releaseRunSlot(Connection *connection);
    void forgetUnauthenticated(Connection *connection);

    CommandExecutor &executor_;
    ServerStats &stats_;
    ServerLimits limits_;
    LoginLimiter loginLimiter_;
    TaskPool loginPool_;
    int epoll_ = -1;
    int listener_ = -1;
    int stopEvent_ = -1;
    int spareDescriptor_ = -1; // given up to accept and refuse a client when out of descriptors
    char listenerTag_ = 0;
    char stopTag_ = 0;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<size_t> unsentBytes_{0};
    std::atomic<int> idleWorkers_{0}; // waiting in epoll_wait
    std::atomic<std::chrono::steady_clock::rep> lastMemoryReturn_{0};
    std::mutex connectionsMutex_;
    std::unordered_set<Connection *> connections_;
    std::multimap<Clock::time_point, Connection *> heldBack_; // under connectionsMutex_
    // Connections not logged in yet, oldest first per address; under connectionsMutex_.
    std::unordered_map<uint32_t, std::deque<Connection *>> unauthenticated_;
    size_t unauthenticatedCount_ = 0;
    // Commands running per user, and the connections waiting for a slot.
    struct UserLoad {
        size_t running = 0;
        std::deque<Connection *> waiting;
    };
    std::mutex runSlotsMutex_;
    std::unordered_map<std::string, UserLoad> userLoads_;
    size_t maxRunningPerUser_ = 1; // set by run()
};

} // namespace rdfdbd
