// Counters that the "stats" command reports; shared by all connections.
#pragma once

#include <atomic>
#include <cstdint>

namespace rdfdbd {

struct ServerStats {
    std::atomic<int64_t> connectionsAccepted{0};
    std::atomic<int64_t> loginsSucceeded{0};
    std::atomic<int64_t> loginsFailed{0};
    std::atomic<int64_t> commandsExecuted{0};
    // Commands the server waited for: each one not yet received when the
    // command before it on its connection had been answered. Commands that
    // a client writes together count once: the round trips it paid.
    std::atomic<int64_t> roundTrips{0};
};

} // namespace rdfdbd
