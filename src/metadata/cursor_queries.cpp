// cursor_queries.cpp - see cursor_queries.h.
#include "cursor_queries.h"

#include "common/last_error.h"
#include "common/memory.h"
#include "metadata_connection.h"

void *allocateCursorOrEndQuery(RdfdbConnection *rdfdb, size_t size)
{
    void *record = memAlloc(size);
    if (record == nullptr) {
        RDFDB_QueryClose(rdfdb);
        failWith(VL_E_OUT_OF_MEMORY);
    }
    return record;
}

ResultCode openFixedWidthCursor(RdfdbConnection *rdfdb, char *query, int queryType, int width,
                                size_t recordSize, void **outRecord)
{
    if (query == nullptr)
        return failWith(VL_E_OUT_OF_MEMORY);
    ResultCode result = openFixedWidthCursorOnText(rdfdb, query, queryType, width, recordSize, outRecord);
    memFree(query);
    return result;
}

ResultCode openFixedWidthCursorOnText(RdfdbConnection *rdfdb, const char *query, int queryType, int width,
                                      size_t recordSize, void **outRecord)
{
    Data header[MAX_DROPPED_HEADER_WIDTH];
    Data *headerRow = header;
    int columnCount = width;
    ResultCode result = RDFDB_QueryOpen(rdfdb, query, queryType, &columnCount, &headerRow);
    if (result != VL_OK)
        return result;
    VL_DestroyDataArrayMembers(header, width);
    void *record = allocateCursorOrEndQuery(rdfdb, recordSize);
    if (record == nullptr)
        return VL_E_OUT_OF_MEMORY;
    *outRecord = record;
    return VL_OK;
}

ResultCode readRowOrFreeCursor(MetadataConnection *connection, void *record, Data *row, int width)
{
    int columnCount = width;
    ResultCode result = RDFDB_QueryNext(connection->rdfdbConnection, &columnCount, &row);
    if (result != VL_OK)
        memFree(record);
    return result;
}

ResultCode endQueryAndFree(MetadataConnection *connection, void *record)
{
    ResultCode result = RDFDB_QueryClose(connection->rdfdbConnection);
    memFree(record);
    return result;
}
