// connection_pool.cpp - a last-in, first-out stack of idle connections.
#include "connection_pool.h"

#include "common/memory.h"
#include "slim_lock.h"
#include "settings.h"

#include <windows.h>

namespace {

SlimLock poolLock = SLIM_LOCK_INIT;
ProviderConnection *poolTop = nullptr;

} // namespace

void closeProviderConnection(ProviderConnection *connection, DWORD timeLimitMilliseconds)
{
    if (timeLimitMilliseconds != 0)
        RDFDB_SetTimeLimit(connection->rdfdbConnection, static_cast<int>(timeLimitMilliseconds));
    VL_Disconnect(connection->metadataConnection);
    RDFDB_Disconnect(connection->rdfdbConnection);
    memFree(connection);
}

void pushConnection(ProviderConnection *connection)
{
    if (connection->generation != currentSettingsGeneration()) {
        closeProviderConnection(connection);
        return;
    }
    lockExclusive(&poolLock);
    connection->next = poolTop;
    poolTop = connection;
    unlockExclusive(&poolLock);
}

ProviderConnection *popConnection(bool forPropertyHandler)
{
    lockExclusive(&poolLock);
    ProviderConnection **link = &poolTop;
    while (*link != nullptr && (*link)->forPropertyHandler != forPropertyHandler)
        link = &(*link)->next;
    ProviderConnection *found = *link;
    if (found != nullptr)
        *link = found->next;
    unlockExclusive(&poolLock);
    return found;
}

void closeStaleConnections(LONG generation)
{
    lockExclusive(&poolLock);
    ProviderConnection *stale = nullptr;
    for (ProviderConnection **link = &poolTop; *link != nullptr;) {
        ProviderConnection *record = *link;
        if (record->generation != generation) {
            *link = record->next;
            record->next = stale;
            stale = record;
        } else {
            link = &record->next;
        }
    }
    unlockExclusive(&poolLock);
    while (stale != nullptr) {
        ProviderConnection *next = stale->next;
        closeProviderConnection(stale);
        stale = next;
    }
}

void closePool(DWORD timeLimitMilliseconds)
{
    lockExclusive(&poolLock);
    ProviderConnection *all = poolTop;
    poolTop = nullptr;
    unlockExclusive(&poolLock);
    while (all != nullptr) {
        ProviderConnection *next = all->next;
        closeProviderConnection(all, timeLimitMilliseconds);
        all = next;
    }
}

void trimPool()
{
    // The records below the top are unlinked under the lock and closed
    // outside it: a disconnect waits for the server to close its side.
    lockExclusive(&poolLock);
    ProviderConnection *below = nullptr;
    if (poolTop != nullptr) {
        below = poolTop->next;
        poolTop->next = nullptr;
    }
    unlockExclusive(&poolLock);
    while (below != nullptr) {
        ProviderConnection *next = below->next;
        closeProviderConnection(below);
        below = next;
    }
}
