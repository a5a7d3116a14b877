// rdfdbd dump | restore | backup: on the store itself when no server holds
// it, otherwise through that server, logged in as an administrator.
#pragma once

#include "server_options.h"

namespace rdfdbd {

// The exit status; throws std::runtime_error with a message for the user.
int runTransfer(const TransferOptions &options);

// Where a server that holds the SQLite file at `sqlitePath` records its
// address ("HOST:PORT\n") while it runs.
std::string addressFileOf(const std::string &sqlitePath);

} // namespace rdfdbd
