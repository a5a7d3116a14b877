// The protocol side of one connection: bytes in, one command at a time out.
// Owns no socket, so tests can feed it any bytes.
#pragma once

#include <string>

#include "command_executor.h"
#include "command_framer.h"
#include "server_limits.h"

namespace rdfdbd {

class Session {
public:
    explicit Session(CommandExecutor &executor) : executor_(executor)
    {
        framer_.setMaxCommandBytes(MAX_UNAUTHENTICATED_COMMAND_BYTES);
    }

    void receive(const char *data, size_t size)
    {
        framer_.append(data, size);
    }

    // The next complete command, if any, as text; a command over the limit
    // comes out as its refusal instead (tooLong).
    enum class Next {
        None,
        Command,
        TooLong
    };
    Next nextCommand(std::string &command)
    {
        switch (framer_.next(command)) {
        case CommandFramer::Next::None:
            return Next::None;
        case CommandFramer::Next::TooLong:
            return Next::TooLong;
        case CommandFramer::Next::Command:
            break;
        }
        return Next::Command;
    }

    // Runs one command; a login changes the limit for the ones after it.
    CommandOutcome run(const std::string &command, const CommandContext &context)
    {
        CommandOutcome outcome = executor_.execute(command, state_, context);
        framer_.setMaxCommandBytes(state_.loggedIn ? MAX_COMMAND_BYTES : MAX_UNAUTHENTICATED_COMMAND_BYTES);
        return outcome;
    }

    // The reply to the command that overran the limit.
    std::string tooLongReply() const
    {
        return executor_.commandTooLong(framer_.maxCommandBytes());
    }

    bool loggedIn() const
    {
        return state_.loggedIn;
    }
    const SessionState &state() const
    {
        return state_;
    }
    bool hasPartialCommand() const
    {
        return framer_.hasPartialCommand();
    }

private:
    CommandExecutor &executor_;
    CommandFramer framer_;
    SessionState state_;
};

} // namespace rdfdbd
