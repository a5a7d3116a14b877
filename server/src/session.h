// The protocol side of one connection: bytes in, reply bytes out. Owns no
// socket, so tests can feed it any bytes.
#pragma once

#include <string>

#include "command_executor.h"
#include "command_framer.h"

namespace rdfdbd {

class Session {
public:
    explicit Session(CommandExecutor &executor) : executor_(executor)
    {
    }

    // Runs every command that these bytes complete, one after another, and
    // appends their replies to `out`.
    void receive(const char *data, size_t size, std::string &out);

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
