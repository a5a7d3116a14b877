// connection_pool.cpp - a last-in, first-out stack of idle connections.
#include "connection_pool.h"

#include "common/memory.h"

#include <windows.h>

namespace {

SRWLOCK poolLock = SRWLOCK_INIT;
ProviderConnection *poolTop = nullptr;

} // namespace

void closeProviderConnection(ProviderConnection *connection)
{
    VL_Disconnect(connection->metadataConnection);
    RDFDB_Disconnect(connection->rdfdbConnection);
    memFree(connection);
}

void pushConnection(ProviderConnection *connection)
{
    AcquireSRWLockExclusive(&poolLock);
    connection->next = poolTop;
    poolTop = connection;
    ReleaseSRWLockExclusive(&poolLock);
}

ProviderConnection *popConnection(bool forPropertyHandler)
{
    AcquireSRWLockExclusive(&poolLock);
    ProviderConnection **link = &poolTop;
    while (*link != nullptr && (*link)->forPropertyHandler != forPropertyHandler)
        link = &(*link)->next;
    ProviderConnection *found = *link;
    if (found != nullptr)
        *link = found->next;
    ReleaseSRWLockExclusive(&poolLock);
    return found;
}

void trimPool()
{
    // The records below the top are unlinked under the lock and closed
    // outside it: a disconnect waits for the server to close its side.
    AcquireSRWLockExclusive(&poolLock);
    ProviderConnection *below = nullptr;
    if (poolTop != nullptr) {
        below = poolTop->next;
        poolTop->next = nullptr;
    }
    ReleaseSRWLockExclusive(&poolLock);
    while (below != nullptr) {
        ProviderConnection *next = below->next;
        closeProviderConnection(below);
        below = next;
    }
}
