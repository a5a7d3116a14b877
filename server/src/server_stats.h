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
};

} // namespace rdfdbd
