// The process's limit on open descriptors: every connection takes one, so a
// limit below --max-connections would leave clients unanswered.
#pragma once

#include <cstddef>
#include <string>

namespace rdfdbd {

// Raises the soft limit to the hard one and returns the limit now in force.
size_t raiseDescriptorLimit();

// Descriptors the server needs besides its clients': standard streams,
// listener, polling, and the store connections of every worker (a SQLite
// file and its journal, or a socket to the primary and to each replica).
size_t descriptorsBesidesClients(size_t workers, size_t replicas);

// The warning to log when `limit` is below what `maxConnections` clients
// need; empty when it suffices.
std::string descriptorLimitWarning(size_t limit, size_t maxConnections, size_t besidesClients);

} // namespace rdfdbd
