// schema_restrictions.cpp - the cursor over the property restrictions of a
// class (VL_FindPropertyByClassOpen/Next/Close) and the release of the
// KeyValuePair arrays it hands out.
//
// One caller array can serve the whole listing: its keys (the column names
// of the header row) are made once and kept, and each Next only replaces
// the values.
#include "vesmerlib.h"

#include "common/data_values.h"
#include "common/last_error.h"
#include "common/memory.h"
#include "common/text.h"
#include "cursor_queries.h"
#include "metadata_connection.h"
#include "query_text_checks.h"
#include "schema_query_texts.h"

#include <string.h>

namespace {

struct RestrictionCursor {
    CursorHead head;
    Data *header;    // n variables: the column names as the server sent them
    int columnCount; // n
    // n values between reads, every element empty (VL_DATA_NONE) or owning
    // its text; Next moves the values out and marks it empty again. After a
    // failed read it owns no text either.
    Data *row;
};

void releaseHeaderAndRow(CursorHead *head);

const CursorFamily RESTRICTIONS = {releaseHeaderAndRow};

void markEmpty(Data *row, int count)
{
    for (int i = 0; i < count; ++i) {
        row[i].type = VL_DATA_NONE;
        row[i].value.text = nullptr;
    }
}

bool allVariables(const Data *row, int count)
{
    for (int i = 0; i < count; ++i)
        if (row[i].type != VL_DATA_VARIABLE)
            return false;
    return true;
}

void releaseHeaderAndRow(CursorHead *head)
{
    RestrictionCursor *cursor = reinterpret_cast<RestrictionCursor *>(head);
    VL_DestroyDataArray(cursor->header, cursor->columnCount);
    VL_DestroyDataArray(cursor->row, cursor->columnCount);
}

// Gives every keyless element the name of its column, and moves the row's
// values into the elements.
void fillPairs(KeyValuePair *pairs, RestrictionCursor *cursor)
{
    for (int i = 0; i < cursor->columnCount; ++i) {
        if (pairs[i].key == nullptr)
            pairs[i].key = duplicateString(cursor->header[i].value.text); // stays null on failure
        pairs[i].value = cursor->row[i];
    }
    markEmpty(cursor->row, cursor->columnCount);
}

} // namespace

extern "C" ResultCode VL_CALL VL_FindPropertyByClassOpen(MetadataConnection *connection, const char *classUri,
                                                         int flags, MetadataCursor *outCursor,
                                                         int *outColumnCount)
{
    if (connection == nullptr || classUri == nullptr || outCursor == nullptr || outColumnCount == nullptr ||
        !isSafeUri(classUri))
        return failWith(VL_E_INVALID_PARAMETER);
    int columnCount = restrictionColumnCount(flags);
    char *query = buildRestrictionQuery(connection->databaseName, classUri, flags);
    Data *header = static_cast<Data *>(memAlloc(sizeof(Data) * static_cast<size_t>(columnCount)));
    if (query == nullptr || header == nullptr) {
        memFree(query);
        memFree(header);
        return failWith(VL_E_OUT_OF_MEMORY);
    }
    ResultCode result = sendSelect(connection, query, RDFDB_QUERY_GENERAL, columnCount, header);
    if (result != VL_OK) {
        memFree(header); // the client layer has released what it read
        return result;
    }
    if (!allVariables(header, columnCount)) {
        VL_DestroyDataArray(header, columnCount);
        RDFDB_QueryClose(connection->rdfdbConnection);
        return failWith(VL_E_BAD_REPLY);
    }
    RestrictionCursor *cursor = reinterpret_cast<RestrictionCursor *>(
        newCursor(connection, &RESTRICTIONS, sizeof(RestrictionCursor)));
    if (cursor == nullptr) {
        VL_DestroyDataArray(header, columnCount);
        return VL_E_OUT_OF_MEMORY;
    }
    cursor->header = header;
    cursor->columnCount = columnCount;
    cursor->row = static_cast<Data *>(memAlloc(sizeof(Data) * static_cast<size_t>(columnCount)));
    if (cursor->row == nullptr) {
        closeCursor(&cursor->head);
        return failWith(VL_E_OUT_OF_MEMORY);
    }
    markEmpty(cursor->row, columnCount);
    *outCursor = cursor;
    *outColumnCount = columnCount;
    return VL_OK;
}

extern "C" ResultCode VL_CALL VL_FindPropertyByClassNext(MetadataCursor handle, KeyValuePair **pairs)
{
    RestrictionCursor *cursor = reinterpret_cast<RestrictionCursor *>(cursorOfFamily(handle, &RESTRICTIONS));
    if (cursor == nullptr || pairs == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    // On failure the client layer has released whatever part of the row it
    // had read, and the cursor goes with the query.
    ResultCode result = readCursorRow(&cursor->head, cursor->row, cursor->columnCount);
    if (result != VL_OK)
        return result;
    KeyValuePair *array = *pairs;
    if (array == nullptr) {
        size_t size = sizeof(KeyValuePair) * static_cast<size_t>(cursor->columnCount);
        array = static_cast<KeyValuePair *>(memAlloc(size));
        if (array == nullptr) {
            VL_DestroyDataArrayMembers(cursor->row, cursor->columnCount);
            markEmpty(cursor->row, cursor->columnCount);
            closeCursor(&cursor->head);
            return failWith(VL_E_ERROR);
        }
        memset(array, 0, size);
    }
    fillPairs(array, cursor);
    *pairs = array;
    return VL_OK;
}

extern "C" ResultCode VL_CALL VL_FindPropertyByClassClose(MetadataCursor handle)
{
    CursorHead *cursor = cursorOfFamily(handle, &RESTRICTIONS);
    if (cursor == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    return closeCursor(cursor);
}

extern "C" void VL_CALL VL_DestroyKeyValuePairArrayMembers(KeyValuePair *pairs, int count, int releaseKeys)
{
    if (pairs == nullptr)
        return;
    for (int i = 0; i < count; ++i) {
        if (releaseKeys != 0) {
            memFree(pairs[i].key);
            pairs[i].key = nullptr;
        } else {
            releaseDataValue(pairs[i].value);
        }
    }
}

extern "C" void VL_CALL VL_DestroyKeyValuePairArray(KeyValuePair *pairs, int count, int releaseKeys)
{
    if (pairs == nullptr)
        return;
    VL_DestroyKeyValuePairArrayMembers(pairs, count, releaseKeys);
    memFree(pairs);
}
