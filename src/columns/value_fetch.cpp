// value_fetch.cpp - see value_fetch.h.
#include "value_fetch.h"

#include "column_text.h"
#include "common/memory.h"
#include "common/tick_count.h"
#include "connection_pool.h"
#include "connection_slot.h"
#include "handler_settings.h"
#include "settings.h"
#include "slim_lock.h"

#include <string.h>

namespace {

// The settings last read; read again with each new connection.
SlimLock handlerSettingsLock = SLIM_LOCK_INIT;
HandlerSettings currentSettings = {0, 0, 0};
// The tick count before which nothing is sent; 0: no failure to wait out.
volatile LONG64 quietUntil = 0;

// Connections broken by a server that stopped answering. Closing one waits
// for the server to close its side, up to the time limit once more, so
// they are closed later: one after each fetch that the server answered,
// and the rest when Colvane is unloaded.
SlimLock parkedLock = SLIM_LOCK_INIT;
ProviderConnection *parked = nullptr;

void park(ProviderConnection *connection)
{
    lockExclusive(&parkedLock);
    connection->next = parked;
    parked = connection;
    unlockExclusive(&parkedLock);
}

ProviderConnection *unparkOne()
{
    lockExclusive(&parkedLock);
    ProviderConnection *connection = parked;
    if (connection != nullptr)
        parked = connection->next;
    unlockExclusive(&parkedLock);
    return connection;
}

void closeOneParked()
{
    ProviderConnection *connection = unparkOne();
    if (connection != nullptr)
        closeProviderConnection(connection);
}

HandlerSettings handlerSettings()
{
    lockShared(&handlerSettingsLock);
    HandlerSettings settings = currentSettings;
    unlockShared(&handlerSettingsLock);
    if (settings.timeoutMilliseconds != 0)
        return settings;
    settings = readHandlerSettings();
    lockExclusive(&handlerSettingsLock);
    currentSettings = settings;
    unlockExclusive(&handlerSettingsLock);
    return settings;
}

void rereadHandlerSettings()
{
    HandlerSettings settings = readHandlerSettings();
    lockExclusive(&handlerSettingsLock);
    currentSettings = settings;
    unlockExclusive(&handlerSettingsLock);
}

bool leftAlone(ULONGLONG now)
{
    return static_cast<LONG64>(now) < InterlockedCompareExchange64(&quietUntil, 0, 0);
}

void startQuietTime(const HandlerSettings &settings)
{
    InterlockedExchange64(&quietUntil, static_cast<LONG64>(vesmerTickCount64() + settings.retryMilliseconds));
}

// How a query went: the values were read, the connection is broken, or
// memory ran out (the connection stays usable).
enum class QueryOutcome {
    READ,
    BROKEN,
    OUT_OF_MEMORY
};

// Reads every literal of the path's values, joined by ",", as UTF-16;
// *text stays null when there is none.
QueryOutcome queryValue(MetadataConnection *connection, const char *identifier, const char *path,
                        wchar_t **text)
{
    MetadataCursor cursor = nullptr;
    if (VL_GetMetadataOpen(connection, identifier, path, 0, &cursor) != VL_OK)
        return QueryOutcome::BROKEN;
    JoinedValues joined = {nullptr, 0, 0, false};
    QueryOutcome outcome = QueryOutcome::READ;
    if (collectLiterals(cursor, &joined) != RDFDB_E_NO_MORE_RESULTS)
        outcome = QueryOutcome::BROKEN;
    else if (joined.outOfMemory)
        outcome = QueryOutcome::OUT_OF_MEMORY;
    else if (joined.length != 0)
        *text = convertUtf8ToWide(joined.bytes);
    if (outcome == QueryOutcome::READ && joined.length != 0 && *text == nullptr)
        outcome = QueryOutcome::OUT_OF_MEMORY;
    releaseJoinedValues(&joined);
    return outcome;
}

QueryOutcome queryValues(MetadataConnection *connection, const char *identifier, FileValues *values)
{
    for (int i = 0; i < VESMER_PROPERTY_COUNT; ++i) {
        QueryOutcome outcome =
            queryValue(connection, identifier, VESMER_PROPERTY_PATHS[i], &values->texts[i]);
        if (outcome != QueryOutcome::READ) {
            releaseFileValues(values);
            return outcome;
        }
    }
    return QueryOutcome::READ;
}

// One try on one connection; a connection it breaks is parked.
HRESULT fetchOver(ProviderConnection *connection, const char *name, FileValues *values, bool *broken)
{
    *broken = false;
    URI identifier = nullptr;
    if (VL_IdentifyFile(connection->metadataConnection, name, 0, &identifier, nullptr) != VL_OK ||
        identifier == nullptr) {
        pushConnection(connection);
        return S_OK;
    }
    QueryOutcome outcome = queryValues(connection->metadataConnection, identifier, values);
    VL_DestroyURI(identifier);
    if (outcome == QueryOutcome::BROKEN) {
        park(connection);
        *broken = true;
        return E_UNEXPECTED;
    }
    pushConnection(connection);
    closeOneParked();
    return outcome == QueryOutcome::OUT_OF_MEMORY ? E_OUTOFMEMORY : S_OK;
}

HRESULT fetchFromServer(const char *name, FileValues *values)
{
    HandlerSettings settings = handlerSettings();
    ProviderConnection *pooled = popConnection(true);
    if (pooled != nullptr) {
        ULONGLONG started = vesmerTickCount64();
        bool broken = false;
        HRESULT result = fetchOver(pooled, name, values, &broken);
        if (!broken)
            return result;
        // A pooled connection the server has closed (it was restarted) fails
        // at once and is replaced; one that used up the time limit means the
        // server does not answer, and a new connect would only wait again.
        if (vesmerTickCount64() - started >= settings.timeoutMilliseconds) {
            startQuietTime(settings);
            return E_UNEXPECTED;
        }
    }
    // A new connection reads the settings anew, so a change takes effect.
    readSettings();
    rereadHandlerSettings();
    settings = handlerSettings();
    ProviderConnection *connection = openNewConnection(settings.timeoutMilliseconds);
    if (connection == nullptr) {
        startQuietTime(settings);
        return E_UNEXPECTED;
    }
    bool broken = false;
    HRESULT result = fetchOver(connection, name, values, &broken);
    if (broken)
        startQuietTime(settings);
    return result;
}

} // namespace

HRESULT fetchFileValues(const wchar_t *name, FileValues *values)
{
    *values = FileValues{};
    HandlerSettings settings = handlerSettings();
    ULONGLONG now = vesmerTickCount64();
    if (lookUpCachedValues(name, now, settings.cacheMilliseconds, values))
        return S_OK;
    if (leftAlone(now))
        return E_UNEXPECTED;
    HRESULT failure = S_OK;
    char *utf8Name = convertPathToUtf8(name, &failure);
    if (utf8Name == nullptr)
        return failure;
    HRESULT result = fetchFromServer(utf8Name, values);
    memFree(utf8Name);
    if (result == S_OK)
        storeCachedValues(name, *values, vesmerTickCount64());
    return result;
}

void resetFetchBackOff()
{
    InterlockedExchange64(&quietUntil, 0);
}

void closeParkedConnections()
{
    for (ProviderConnection *connection = unparkOne(); connection != nullptr; connection = unparkOne())
        closeProviderConnection(connection);
}
