// query_helpers.cpp - RDFDB_Query, RDFDB_QueryCallback and
// RDFDB_DestroyQueryResult: a command run to its status line in one call.
#include "vesmerlib.h"

#include "common/last_error.h"
#include "common/memory.h"

#include <string.h>

namespace {

// One row block: the three fields, then room for `count` elements.
RdfdbResultRow *newRowBlock(int count)
{
    RdfdbResultRow *row = static_cast<RdfdbResultRow *>(
        memAlloc(sizeof(RdfdbResultRow) + static_cast<size_t>(count) * sizeof(Data)));
    if (row == nullptr)
        return nullptr;
    row->next = nullptr;
    row->columnCount = count;
    row->columns = reinterpret_cast<Data *>(row + 1);
    return row;
}

// Reads the next row with the first row's count into `room`, which has space
// for exactly `count` elements. A count of 0 would make RDFDB_QueryNext take
// the count from the row and write that many elements into no room at all,
// so such rows are read into an array of the library's instead: a row with
// no field is accepted, a row that has fields is refused as malformed.
ResultCode readRowInto(RdfdbConnection *connection, int count, Data *room)
{
    if (count > 0) {
        int readCount = count;
        Data *readInto = room;
        return RDFDB_QueryNext(connection, &readCount, &readInto);
    }
    int readCount = 0;
    Data *array = nullptr;
    ResultCode result = RDFDB_QueryNext(connection, &readCount, &array);
    if (result != VL_OK)
        return result;
    VL_DestroyDataArray(array, readCount);
    if (readCount != 0) {
        RDFDB_QueryClose(connection);
        return failWith(VL_E_BAD_REPLY);
    }
    return VL_OK;
}

ResultCode runSkippingRows(RdfdbConnection *connection, const char *command, int queryType)
{
    ResultCode result = RDFDB_QueryOpen(connection, command, queryType, nullptr, nullptr);
    if (result != VL_OK)
        return result;
    do
        result = RDFDB_QueryNext(connection, nullptr, nullptr);
    while (result == VL_OK);
    return result == RDFDB_E_NO_MORE_RESULTS ? VL_OK : result;
}

ResultCode collectRows(RdfdbConnection *connection, const char *command, int queryType,
                       RdfdbResultRow **outRows)
{
    int count = 0;
    Data *firstRow = nullptr;
    ResultCode result = RDFDB_QueryOpen(connection, command, queryType, &count, &firstRow);
    if (result != VL_OK)
        return result;

    RdfdbResultRow *head = newRowBlock(count);
    if (head == nullptr) {
        RDFDB_QueryClose(connection);
        VL_DestroyDataArray(firstRow, count);
        return failWith(VL_E_OUT_OF_MEMORY);
    }
    // The texts move into the block with a plain copy; the emptied array goes.
    if (count > 0)
        memcpy(head->columns, firstRow, static_cast<size_t>(count) * sizeof(Data));
    memFree(firstRow);

    RdfdbResultRow *tail = head;
    for (;;) {
        RdfdbResultRow *row = newRowBlock(count);
        if (row == nullptr) {
            RDFDB_QueryClose(connection);
            RDFDB_DestroyQueryResult(head);
            return failWith(VL_E_OUT_OF_MEMORY);
        }
        result = readRowInto(connection, count, row->columns);
        if (result != VL_OK) {
            memFree(row); // stayed empty: a failed read leaves no text in it
            if (result == RDFDB_E_NO_MORE_RESULTS) {
                *outRows = head;
                return VL_OK;
            }
            RDFDB_DestroyQueryResult(head);
            return result;
        }
        tail->next = row;
        tail = row;
    }
}

} // namespace

extern "C" ResultCode VL_CALL RDFDB_Query(RdfdbConnection *connection, const char *command, int queryType,
                                          RdfdbResultRow **outRows)
{
    if (outRows == nullptr)
        return runSkippingRows(connection, command, queryType);
    return collectRows(connection, command, queryType, outRows);
}

extern "C" ResultCode VL_CALL RDFDB_QueryCallback(RdfdbConnection *connection, const char *command,
                                                  int queryType, RdfdbRowCallback callback, void *userData)
{
    if (callback == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    int count = 0;
    Data *row = nullptr;
    ResultCode result = RDFDB_QueryOpen(connection, command, queryType, &count, &row);
    if (result != VL_OK)
        return result;
    for (;;) {
        if (callback(count, row, userData) != 0) {
            VL_DestroyDataArray(row, count);
            RDFDB_QueryClose(connection);
            return VL_OK;
        }
        // The next row goes into the array the first row got.
        VL_DestroyDataArrayMembers(row, count);
        result = readRowInto(connection, count, row);
        if (result != VL_OK) {
            memFree(row); // its members are released already
            return result == RDFDB_E_NO_MORE_RESULTS ? VL_OK : result;
        }
    }
}

extern "C" void VL_CALL RDFDB_DestroyQueryResult(RdfdbResultRow *rows)
{
    while (rows != nullptr) {
        RdfdbResultRow *next = rows->next;
        VL_DestroyDataArrayMembers(rows->columns, rows->columnCount);
        memFree(rows);
        rows = next;
    }
}
