// column_provider.cpp - answering Explorer's column requests from the database.
#include "column_provider.h"

#include "column_definitions.h"
#include "column_text.h"
#include "colvane_ids.h"
#include "common/memory.h"
#include "common/text.h"
#include "common/tick_count.h"
#include "value_fetch.h"

#include <string.h>

ColumnProvider *ColumnProvider::create()
{
    return new ColumnProvider();
}

ColumnProvider::ColumnProvider() : slot_{nullptr}
{
}

ColumnProvider::~ColumnProvider()
{
    releaseSlot(&slot_);
}

STDMETHODIMP ColumnProvider::Initialize(LPCSHCOLUMNINIT)
{
    return S_OK;
}

STDMETHODIMP ColumnProvider::GetColumnInfo(DWORD index, SHCOLUMNINFO *info)
{
    if (info == nullptr)
        return E_INVALIDARG;
    return describeColumn(index, info) ? S_OK : S_FALSE;
}

// The slot's connection, with what is left of the request's time limit;
// on an empty slot the settings are read anew and a pooled or new
// connection is taken. Null when none can be had.
MetadataConnection *ColumnProvider::ensureConnection(ULONGLONG started, DWORD limit, HRESULT *failure)
{
    if (currentConnection(&slot_) == nullptr || slotIsStale(&slot_))
        reconnect(&slot_, true, timeLeft(started, limit), failure);
    limitSlotWaits(&slot_, timeLeft(started, limit));
    return currentConnection(&slot_);
}

// Opens the values of the path; a connection that cannot open the query is
// replaced once, with the settings read anew, and the query tried again.
// A query the server refused (a negative status line) gives S_FALSE, the
// file without values: the connection is as good as before.
HRESULT ColumnProvider::openValues(const char *identifier, const char *pathExpression, MetadataCursor *cursor,
                                   ULONGLONG started, DWORD limit)
{
    ResultCode opened = VL_GetMetadataOpen(currentConnection(&slot_), identifier, pathExpression, 0, cursor);
    if (opened == VL_OK)
        return S_OK;
    if (opened < 0)
        return S_FALSE;
    if (opened == VL_E_OUT_OF_MEMORY)
        return E_OUTOFMEMORY;
    if (timeLeft(started, limit) == 0)
        return E_UNEXPECTED;
    HRESULT failure = S_OK;
    reconnect(&slot_, true, timeLeft(started, limit), &failure);
    if (failure == E_OUTOFMEMORY)
        return failure;
    limitSlotWaits(&slot_, timeLeft(started, limit));
    MetadataConnection *connection = currentConnection(&slot_);
    if (connection != nullptr &&
        VL_GetMetadataOpen(connection, identifier, pathExpression, 0, cursor) == VL_OK)
        return S_OK;
    return E_UNEXPECTED;
}

STDMETHODIMP ColumnProvider::GetItemData(LPCSHCOLUMNID column, LPCSHCOLUMNDATA file, VARIANT *result)
{
    if (column == nullptr || file == nullptr || result == nullptr)
        return E_INVALIDARG;
    // A foreign column is refused before anything is connected.
    if (!IsEqualGUID(column->fmtid, FMTID_VesmerColumns))
        return E_INVALIDARG;
    noticeSettingsChange();
    if (serverLeftAlone())
        return E_UNEXPECTED;
    ULONGLONG started = vesmerTickCount64();
    DWORD limit = fetchTimeLimit();
    HRESULT failure = S_OK;
    MetadataConnection *connection = ensureConnection(started, limit, &failure);
    if (connection == nullptr) {
        // Without memory the server is not to blame.
        if (failure != E_OUTOFMEMORY)
            leaveServerAlone();
        return E_UNEXPECTED;
    }

    char *path = convertPathToUtf8(file->wszFile, &failure);
    if (path == nullptr)
        return failure;
    URI identifier = nullptr;
    ResultCode identified = VL_IdentifyFile(connection, path, 0, &identifier, nullptr);
    memFree(path);
    // A file without a record costs nothing more, in particular no reconnect;
    // a marker whose identifier a URI cannot hold as it is (a space, "<",
    // ...) is never sent and counts as none.
    if (identified != VL_OK || identifier == nullptr || !identifierFitsUri(identifier, strlen(identifier))) {
        VL_DestroyURI(identifier);
        return S_FALSE;
    }

    const char *pathExpression = columnPathExpression(column->pid);
    MetadataCursor cursor = nullptr;
    HRESULT opened = pathExpression != nullptr
                         ? openValues(identifier, pathExpression, &cursor, started, limit)
                         : E_INVALIDARG;
    VL_DestroyURI(identifier);
    if (opened == E_UNEXPECTED)
        leaveServerAlone();
    if (opened != S_OK)
        return opened;

    // A reply cut off (by the time limit, or a broken connection) gives no
    // value rather than part of one; a refusal of the server, none either.
    JoinedValues values = {nullptr, 0, 0, false};
    ResultCode ended = collectLiterals(cursor, &values, appendJoinedValue);
    HRESULT stored = S_FALSE;
    if (values.outOfMemory || ended == VL_E_OUT_OF_MEMORY)
        stored = E_OUTOFMEMORY;
    else if (ended == RDFDB_E_NO_MORE_RESULTS)
        stored = storeAsBstr(&values, result);
    else if (ended >= 0) {
        leaveServerAlone();
        stored = E_UNEXPECTED;
    }
    releaseJoinedValues(&values);
    return stored;
}
