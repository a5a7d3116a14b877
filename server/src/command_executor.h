// Runs one command for one connection and returns its complete reply.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "command_framer.h"
#include "reply_writer.h"
#include "server_stats.h"
#include "store_pool.h"
#include "user_directory.h"

namespace rdfdbd {

// What the server remembers about a connection between its commands.
struct SessionState {
    bool loggedIn = false;
    std::string user;                   // the one logged in
    Access access = Access::ReadOnly;   // what the logged-in user may do
    const char *loginRefusal = nullptr; // why the last login failed, for the log
    // The primary's position after this connection's last write: its selects
    // read only where that write is visible.
    uint64_t readAfter = 0;
};

// What a glance at the client's socket tells.
enum class PeerState {
    Here,
    HalfClosed, // sent its last bytes; may still read, or may have closed
    Gone        // reset or closed both ways
};

// How one command's reply leaves and how long a select may run.
struct CommandContext {
    ReplySink sink;                       // empty: the whole reply is returned
    std::function<PeerState()> peerState; // asked now and then while a select runs
    double selectTimeoutSeconds = 0;      // 0: no limit
};

// What is left of a reply once its command has run.
struct CommandOutcome {
    std::string unsent;      // bytes the sink has not sent, status line included
    bool clientGone = false; // the client went away; the reply was dropped
};

class CommandExecutor {
public:
    CommandExecutor(StorePool &stores, const UserDirectory &users, ServerStats &stats)
        : stores_(stores), users_(std::make_shared<const UserDirectory>(users)), stats_(stats)
    {
    }

    // Logins from now on check these users (a users file read again);
    // sessions logged in keep what they may do.
    void replaceUsers(UserDirectory users)
    {
        auto replacement = std::make_shared<const UserDirectory>(std::move(users));
        std::lock_guard<std::mutex> lock(usersMutex_);
        users_ = std::move(replacement);
    }

    // The reply bytes: rows, then exactly one status line.
    std::string execute(std::string_view commandText, SessionState &session);
    // The same, streamed through context.sink and under its time limit.
    CommandOutcome execute(std::string_view commandText, SessionState &session,
                           const CommandContext &context);
    // The reply to a command that overran the size limit.
    std::string commandTooLong(size_t limit = MAX_COMMAND_BYTES) const;

private:
    class Run;
    // dump, restore and backup: for administrators only.
    void runAdministrationFor(std::string_view commandText, const SessionState &session, ReplyWriter &reply);

    StorePool &stores_;
    std::shared_ptr<const UserDirectory> users() const
    {
        std::lock_guard<std::mutex> lock(usersMutex_);
        return users_;
    }

    mutable std::mutex usersMutex_;
    std::shared_ptr<const UserDirectory> users_;
    ServerStats &stats_;
};

} // namespace rdfdbd
