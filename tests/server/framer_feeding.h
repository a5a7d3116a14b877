// Test helper: a command framer fed one stream in two reads.
#pragma once

#include "command_framer.h"

#include <cstddef>
#include <string>
#include <vector>

namespace rdfdbd::test {

// Appends `stream` to `framer` as two reads split at `split`, taking every
// command after each read, and returns the commands in order.
inline std::vector<std::string> commandsOfTwoReads(CommandFramer &framer, const std::string &stream,
                                                   size_t split)
{
    std::vector<std::string> commands;
    std::string command;
    framer.append(stream.data(), split);
    while (framer.next(command) == CommandFramer::Next::Command)
        commands.push_back(command);
    framer.append(stream.data() + split, stream.size() - split);
    while (framer.next(command) == CommandFramer::Next::Command)
        commands.push_back(command);
    return commands;
}

} // namespace rdfdbd::test
