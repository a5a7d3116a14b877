// Runs one command for one connection and returns its complete reply.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "server_stats.h"
#include "store_pool.h"
#include "user_directory.h"

namespace rdfdbd {

// What the server remembers about a connection between its commands.
struct SessionState {
    bool loggedIn = false;
    // The primary's position after this connection's last write: its selects
    // read only where that write is visible.
    uint64_t readAfter = 0;
};

class CommandExecutor {
public:
    CommandExecutor(StorePool &stores, const UserDirectory &users, ServerStats &stats)
        : stores_(stores), users_(users), stats_(stats)
    {
    }

    // The reply bytes: rows, then exactly one status line.
    std::string execute(std::string_view commandText, SessionState &session);
    // The reply to a command that overran the size limit.
    std::string commandTooLong() const;

private:
    class Run;

    StorePool &stores_;
    const UserDirectory &users_;
    ServerStats &stats_;
};

} // namespace rdfdbd
