// value_fetch.cpp - see value_fetch.h.
#include "value_fetch.h"

#include "column_text.h"
#include "common/memory.h"
#include "common/text.h"
#include "common/tick_count.h"
#include "connection_pool.h"
#include "connection_slot.h"
#include "fetch_failure.h"
#include "handler_settings.h"
#include "settings.h"
#include "settings_watch.h"
#include "slim_lock.h"
#include "value_list.h"

#include <string.h>

namespace {

// The settings last read; read again with each new connection.
SlimLock handlerSettingsLock = SLIM_LOCK_INIT;
HandlerSettings currentSettings = {0, 0, 0};
// The tick count before which nothing is sent; 0: no failure to wait out.
volatile LONG64 quietUntil = 0;
// The failure that started the quiet time, as an HRESULT.
volatile LONG quietCause = static_cast<LONG>(FETCH_E_NO_ANSWER);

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

bool leftAlone(ULONGLONG now, HRESULT *failure)
{
    if (static_cast<LONG64>(now) >= InterlockedCompareExchange64(&quietUntil, 0, 0))
        return false;
    *failure = static_cast<HRESULT>(InterlockedCompareExchange(&quietCause, 0, 0));
    return true;
}

// Nothing is sent for RetryMilliseconds; requests in that time fail with
// `failure`, the cause of this one.
HRESULT startQuietTime(const HandlerSettings &settings, HRESULT failure)
{
    InterlockedExchange(&quietCause, static_cast<LONG>(failure));
    InterlockedExchange64(&quietUntil, static_cast<LONG64>(vesmerTickCount64() + settings.retryMilliseconds));
    return failure;
}

// How a query went: the values were read, the server refused the command
// (a negative status line: the connection is as good as before), the
// connection is broken, or memory ran out (the connection stays usable).
enum class QueryOutcome {
    READ,
    REFUSED,
    BROKEN,
    OUT_OF_MEMORY
};

QueryOutcome failedQuery(ResultCode code, ResultCode *refusal)
{
    if (code < 0) {
        *refusal = code;
        return QueryOutcome::REFUSED;
    }
    return code == VL_E_OUT_OF_MEMORY ? QueryOutcome::OUT_OF_MEMORY : QueryOutcome::BROKEN;
}

// Reads the literals of every property's path as a list (value_list.h),
// from one select per path sent together: one round trip for all.
QueryOutcome collectPropertyLiterals(MetadataConnection *connection, const char *identifier,
                                     JoinedValues (&lists)[VESMER_PROPERTY_COUNT], ResultCode *refusal)
{
    MetadataCursor cursor = nullptr;
    ResultCode opened = VL_GetMetadataOpenPaths(connection, identifier, VESMER_PROPERTY_PATHS,
                                                VESMER_PROPERTY_COUNT, 0, &cursor);
    if (opened != VL_OK)
        return failedQuery(opened, refusal);
    Data value;
    int pathIndex = 0;
    ResultCode next;
    while ((next = VL_GetMetadataNextOfPaths(cursor, &value, &pathIndex)) == VL_OK) {
        if (value.type == VL_DATA_LITERAL && value.value.text != nullptr)
            appendListedValue(&lists[pathIndex], value.value.text);
        VL_DestroyDataArrayMembers(&value, 1);
    }
    return next == RDFDB_E_NO_MORE_RESULTS ? QueryOutcome::READ : failedQuery(next, refusal);
}

QueryOutcome queryValues(MetadataConnection *connection, const char *identifier, FileValues *values,
                         ResultCode *refusal)
{
    JoinedValues lists[VESMER_PROPERTY_COUNT] = {};
    QueryOutcome outcome = collectPropertyLiterals(connection, identifier, lists, refusal);
    for (int i = 0; i < VESMER_PROPERTY_COUNT; ++i) {
        if (outcome == QueryOutcome::READ && lists[i].outOfMemory)
            outcome = QueryOutcome::OUT_OF_MEMORY;
        if (outcome == QueryOutcome::READ && lists[i].length != 0) {
            values->texts[i] = convertValueListToWide(&lists[i]);
            if (values->texts[i] == nullptr)
                outcome = QueryOutcome::OUT_OF_MEMORY;
        }
        releaseJoinedValues(&lists[i]);
    }
    if (outcome != QueryOutcome::READ)
        releaseFileValues(values);
    return outcome;
}

// One try on one connection; a connection it breaks is parked. A marker
// whose identifier a URI cannot hold as it is (a space, a control
// character, "<", ...) is never sent: the file counts as unmarked.
HRESULT fetchOver(ProviderConnection *connection, const char *name, FileValues *values, bool *broken)
{
    *broken = false;
    URI identifier = nullptr;
    if (VL_IdentifyFile(connection->metadataConnection, name, 0, &identifier, nullptr) != VL_OK ||
        identifier == nullptr || !identifierFitsUri(identifier, strlen(identifier))) {
        VL_DestroyURI(identifier);
        pushConnection(connection);
        return S_OK;
    }
    ResultCode refusal = VL_OK;
    QueryOutcome outcome = queryValues(connection->metadataConnection, identifier, values, &refusal);
    VL_DestroyURI(identifier);
    if (outcome == QueryOutcome::BROKEN) {
        park(connection);
        *broken = true;
        return FETCH_E_NO_ANSWER;
    }
    pushConnection(connection);
    closeOneParked();
    if (outcome == QueryOutcome::REFUSED)
        return refusalResult(refusal);
    return outcome == QueryOutcome::OUT_OF_MEMORY ? E_OUTOFMEMORY : S_OK;
}

// One time limit for the whole fetch: the pooled connection's queries, or
// the connect, the login and the queries of a new one, together.
HRESULT fetchFromServer(const char *name, FileValues *values)
{
    HandlerSettings settings = handlerSettings();
    ULONGLONG started = vesmerTickCount64();
    DWORD limit = settings.timeoutMilliseconds;
    ProviderConnection *pooled = popConnection(true);
    if (pooled != nullptr) {
        RDFDB_SetTimeLimit(pooled->rdfdbConnection, static_cast<int>(limit));
        bool broken = false;
        HRESULT result = fetchOver(pooled, name, values, &broken);
        if (!broken)
            return result;
        // A pooled connection the server has closed (it was restarted) fails
        // at once and is replaced; one that used up the time limit means the
        // server does not answer, and a new connect would only wait again.
        if (timeLeft(started, limit) == 0)
            return startQuietTime(settings, FETCH_E_NO_ANSWER);
    }
    // A new connection reads the settings anew, so a change takes effect.
    readSettings();
    rereadHandlerSettings();
    settings = handlerSettings();
    HRESULT failure = S_OK;
    DWORD left = timeLeft(started, limit);
    ProviderConnection *connection = left != 0 ? openNewConnection(left, true, &failure) : nullptr;
    if (connection == nullptr)
        return failure == E_OUTOFMEMORY ? failure
                                        : startQuietTime(settings, left != 0 ? failure : FETCH_E_NO_ANSWER);
    left = timeLeft(started, limit);
    RDFDB_SetTimeLimit(connection->rdfdbConnection, left != 0 ? static_cast<int>(left) : 1);
    bool broken = false;
    HRESULT result = fetchOver(connection, name, values, &broken);
    if (broken)
        startQuietTime(settings, result);
    return result;
}

} // namespace

void noticeSettingsChange()
{
    if (!settingsMayHaveChanged())
        return;
    LONG before = currentSettingsGeneration();
    readSettings();
    rereadHandlerSettings();
    // Values of another server (or database, or user) are not answered.
    if (currentSettingsGeneration() != before)
        clearValueCache();
}

HRESULT fetchFileValues(const wchar_t *name, FileValues *values)
{
    *values = FileValues{};
    noticeSettingsChange();
    HandlerSettings settings = handlerSettings();
    ULONGLONG now = vesmerTickCount64();
    if (lookUpCachedValues(name, now, settings.cacheMilliseconds, values))
        return S_OK;
    HRESULT failure = S_OK;
    if (leftAlone(now, &failure))
        return failure;
    char *utf8Name = convertPathToUtf8(name, &failure);
    if (utf8Name == nullptr)
        return failure;
    HRESULT result = fetchFromServer(utf8Name, values);
    memFree(utf8Name);
    if (result == S_OK)
        storeCachedValues(name, *values, vesmerTickCount64());
    return result;
}

DWORD timeLeft(ULONGLONG started, DWORD limit)
{
    ULONGLONG spent = vesmerTickCount64() - started;
    return spent >= limit ? 0 : static_cast<DWORD>(limit - spent);
}

DWORD fetchTimeLimit()
{
    return handlerSettings().timeoutMilliseconds;
}

bool serverLeftAlone()
{
    HRESULT ignored = S_OK;
    return leftAlone(vesmerTickCount64(), &ignored);
}

void leaveServerAlone()
{
    startQuietTime(handlerSettings(), FETCH_E_NO_ANSWER);
}

void resetFetchBackOff()
{
    InterlockedExchange64(&quietUntil, 0);
}

void closeParkedConnections(DWORD timeLimitMilliseconds)
{
    for (ProviderConnection *connection = unparkOne(); connection != nullptr; connection = unparkOne())
        closeProviderConnection(connection, timeLimitMilliseconds);
}
