// The limits that keep one client, or many, from taking the whole server:
// set on the command line, read by the connection loop and the executor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rdfdbd {

struct ServerLimits {
    size_t maxConnections = 512;
    size_t maxUnauthenticated = 0; // not logged in yet, all together; 0: a quarter of maxConnections
    size_t maxUnauthenticatedPerAddress = 16; // not logged in yet, from one address
    // Balancers whose connections begin with a PROXY header naming the
    // client (IPv4, network byte order).
    std::vector<uint32_t> trustedProxies;
    size_t maxRunningPerUser = 0;       // commands of one user running at once; 0: half the workers
    double selectTimeoutSeconds = 5;    // 0: no limit
    double loginTimeoutSeconds = 10;    // a connection must log in within this
    double unsentTimeoutSeconds = 60;   // a client that reads none of its reply for this long is closed
    double idleTimeoutSeconds = 0;      // logged-in connections; 0: never closed for idling
    size_t maxUnsentBytes = 512u << 20; // replies not yet taken by their clients, all together
};

// Bytes a connection may send per command before it has logged in: a login
// is a few dozen bytes.
constexpr size_t MAX_UNAUTHENTICATED_COMMAND_BYTES = 4096;

} // namespace rdfdbd
