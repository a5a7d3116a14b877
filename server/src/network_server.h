// TCP serving: a fixed pool of worker threads shares one epoll set. Each
// connection is armed one-shot, so exactly one worker at a time reads its
// bytes, runs its commands and writes its replies. Sockets are non-blocking:
// a client that stops reading or sending only ever holds its own buffers,
// never a worker.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "command_executor.h"
#include "listen_address.h"
#include "server_stats.h"

namespace rdfdbd {

class NetworkServer {
public:
    NetworkServer(CommandExecutor &executor, ServerStats &stats);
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

    void workerLoop();
    void acceptConnections();
    void serve(Connection *connection, uint32_t events);
    bool readCommands(Connection *connection);
    bool flush(Connection *connection);
    void rearm(int fd, void *tag, uint32_t events);
    void closeConnection(Connection *connection);

    CommandExecutor &executor_;
    ServerStats &stats_;
    int epoll_ = -1;
    int listener_ = -1;
    int stopEvent_ = -1;
    char listenerTag_ = 0;
    char stopTag_ = 0;
    std::mutex connectionsMutex_;
    std::unordered_set<Connection *> connections_;
};

} // namespace rdfdbd
