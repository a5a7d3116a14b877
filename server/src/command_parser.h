// Turns one command's text (without its terminator) into a Command. Pure:
// no I/O, no store. Throws ProtocolError (-2 syntax, -3 literal) with the
// part of the command it stopped at as the second text; for a login the
// second text never repeats the command, which holds a password.
#pragma once

#include <string_view>

#include "command.h"

namespace rdfdbd {

Command parseCommand(std::string_view text);

// Letters, digits, '_' and '-', at most 64 of them.
bool validDatabaseName(std::string_view name);

// Whether the text is a login command (its first word is "login").
bool isLoginCommand(std::string_view text);
// Whether its first word is "stats": a command that never waits for the store.
bool isStatsCommand(std::string_view text);

// Whether the word "login" appears anywhere, in any case: an error about
// such a command never quotes it.
bool mentionsLogin(std::string_view text);

} // namespace rdfdbd
