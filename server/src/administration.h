// The commands only administrators may send, which move a store's
// statements whole: "dump [NAME]" (the dump's lines as the reply's rows),
// "restore prepare new|replace NAME..." then "restore into NAME" with the
// N-Triples of the statements on the lines after it, and "backup" (a copy of
// the SQLite store, in base64 lines). "rdfdbd dump|restore|backup" sends
// them to a server that holds the store. Nothing is written where a client
// names a path: the output comes back in the reply.
#pragma once

#include <functional>
#include <string_view>

#include "store_pool.h"

namespace rdfdbd {

// Whether the command is one of these (its first word dump, restore or
// backup).
bool isAdministration(std::string_view command);

// Runs it; each line of the reply goes to writeLine (ended by LF; never
// beginning with '#'). Throws ProtocolError for a refusal.
void runAdministration(std::string_view command, StorePool &stores,
                       const std::function<void(std::string_view line)> &writeLine);

} // namespace rdfdbd
