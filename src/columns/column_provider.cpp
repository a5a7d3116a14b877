// column_provider.cpp - answering Explorer's column requests from the database.
#include "column_provider.h"

#include "column_definitions.h"
#include "column_text.h"
#include "colvane_ids.h"
#include "common/memory.h"
#include "common/text.h"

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

// The slot's connection; on an empty slot the settings are read anew and a
// pooled or new connection is taken. Null when none can be had.
MetadataConnection *ColumnProvider::ensureConnection()
{
    MetadataConnection *connection = currentConnection(&slot_);
    if (connection != nullptr)
        return connection;
    reconnect(&slot_, true);
    return currentConnection(&slot_);
}

// Opens the values of the path; a connection that cannot open the query is
// replaced once, with the settings read anew, and the query tried again.
// A query the server refused (a negative status line) gives S_FALSE, the
// file without values: the connection is as good as before.
HRESULT ColumnProvider::openValues(const char *identifier, const char *pathExpression, MetadataCursor *cursor)
{
    ResultCode opened = VL_GetMetadataOpen(currentConnection(&slot_), identifier, pathExpression, 0, cursor);
    if (opened == VL_OK)
        return S_OK;
    if (opened < 0)
        return S_FALSE;
    reconnect(&slot_, true);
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
    MetadataConnection *connection = ensureConnection();
    if (connection == nullptr)
        return E_UNEXPECTED;

    HRESULT failure = S_OK;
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
    HRESULT opened =
        pathExpression != nullptr ? openValues(identifier, pathExpression, &cursor) : E_INVALIDARG;
    VL_DestroyURI(identifier);
    if (opened != S_OK)
        return opened;

    JoinedValues values = {nullptr, 0, 0, false};
    collectLiterals(cursor, &values, appendJoinedValue);
    HRESULT stored = values.outOfMemory ? E_OUTOFMEMORY : storeAsBstr(&values, result);
    releaseJoinedValues(&values);
    return stored;
}
