// statement_listing.cpp - the cursor over the statements of one resource
// (VL_FindPropertyOpen/Next/Close) and the release of an FSData record.
#include "vesmerlib.h"

#include "common/data_values.h"
#include "common/last_error.h"
#include "common/memory.h"
#include "cursor_queries.h"
#include "metadata_connection.h"
#include "query_text_checks.h"
#include "statement_texts.h"

namespace {

// Columns of every row: property, value, value type.
const int LISTING_COLUMNS = 3;
static_assert(LISTING_COLUMNS <= MAX_HEADER_WIDTH, "the header row must fit");

struct StatementCursor {
    CursorHead head;
    int reverse; // 0 or 1, bit 0 of the flags given to Open
};

const CursorFamily STATEMENTS = {nullptr};

void releaseRow(Data *row)
{
    VL_DestroyDataArrayMembers(row, LISTING_COLUMNS);
}

bool isStatementValue(const Data &value)
{
    return value.type == VL_DATA_LITERAL || value.type == VL_DATA_INTEGER || value.type == VL_DATA_RESOURCE;
}

bool rowHasListingShape(const Data *row)
{
    return row[0].type == VL_DATA_RESOURCE && isStatementValue(row[1]) &&
           (row[2].type == VL_DATA_RESOURCE || row[2].type == VL_DATA_NULL);
}

// Moves the row's texts into the record; a value type beside a literal or
// an integer is released, not kept.
void fillRecord(FSData *record, Data *row, int reverse)
{
    record->flags = reverse;
    record->property = row[0].value.text;
    row[0].type = VL_DATA_NONE;
    record->value = row[1];
    row[1].type = VL_DATA_NONE;
    record->valueType = nullptr;
    if (record->value.type == VL_DATA_RESOURCE && row[2].type == VL_DATA_RESOURCE) {
        record->valueType = row[2].value.text;
        row[2].type = VL_DATA_NONE;
    }
    releaseRow(row);
}

} // namespace

extern "C" ResultCode VL_CALL VL_FindPropertyOpen(MetadataConnection *connection, const char *resource,
                                                  int flags, MetadataCursor *outCursor)
{
    if (connection == nullptr || resource == nullptr || outCursor == nullptr || !isSafeUri(resource))
        return failWith(VL_E_INVALID_PARAMETER);
    int reverse = flags & VL_FSDATA_REVERSE;
    char *query = buildPropertyListingQuery(connection->databaseName, resource, reverse != 0);
    ResultCode result = sendSelectDroppingHeader(connection, query, RDFDB_QUERY_GENERAL, LISTING_COLUMNS);
    if (result != VL_OK)
        return result;
    StatementCursor *cursor =
        reinterpret_cast<StatementCursor *>(newCursor(connection, &STATEMENTS, sizeof(StatementCursor)));
    if (cursor == nullptr)
        return VL_E_OUT_OF_MEMORY;
    cursor->reverse = reverse;
    *outCursor = cursor;
    return VL_OK;
}

extern "C" ResultCode VL_CALL VL_FindPropertyNext(MetadataCursor handle, FSData *record)
{
    StatementCursor *cursor = reinterpret_cast<StatementCursor *>(cursorOfFamily(handle, &STATEMENTS));
    if (cursor == nullptr || record == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    int reverse = cursor->reverse;
    Data row[LISTING_COLUMNS];
    ResultCode result = readCursorRow(&cursor->head, row, LISTING_COLUMNS);
    if (result != VL_OK)
        return result;
    if (!rowHasListingShape(row)) {
        releaseRow(row);
        closeCursor(&cursor->head);
        return failWith(VL_E_BAD_REPLY);
    }
    fillRecord(record, row, reverse);
    return VL_OK;
}

extern "C" ResultCode VL_CALL VL_FindPropertyClose(MetadataCursor handle)
{
    CursorHead *cursor = cursorOfFamily(handle, &STATEMENTS);
    if (cursor == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    return closeCursor(cursor);
}

extern "C" void VL_CALL VL_DestroyFSDataMembers(FSData *record)
{
    if (record == nullptr)
        return;
    memFree(record->property);
    releaseDataValue(record->value);
    memFree(record->valueType);
}
