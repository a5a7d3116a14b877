// cursor_queries.cpp - see cursor_queries.h.
#include "cursor_queries.h"

#include "common/last_error.h"
#include "common/memory.h"
#include "metadata_connection.h"

void releaseCursor(CursorHead *cursor)
{
    if (cursor->family->releaseContents != nullptr)
        cursor->family->releaseContents(cursor);
    memFree(cursor);
}

ResultCode sendSelectText(MetadataConnection *connection, const char *query, int queryType, int width,
                          Data *header)
{
    int columnCount = width;
    Data *headerRow = header;
    return RDFDB_QueryOpen(connection->rdfdbConnection, query, queryType, &columnCount, &headerRow);
}

ResultCode sendSelect(MetadataConnection *connection, char *query, int queryType, int width, Data *header)
{
    if (query == nullptr)
        return failWith(VL_E_OUT_OF_MEMORY);
    ResultCode result = sendSelectText(connection, query, queryType, width, header);
    memFree(query);
    return result;
}

ResultCode sendSelectTextDroppingHeader(MetadataConnection *connection, const char *query, int queryType,
                                        int width)
{
    Data header[MAX_HEADER_WIDTH];
    ResultCode result = sendSelectText(connection, query, queryType, width, header);
    if (result == VL_OK)
        VL_DestroyDataArrayMembers(header, width);
    return result;
}

ResultCode sendSelectDroppingHeader(MetadataConnection *connection, char *query, int queryType, int width)
{
    if (query == nullptr)
        return failWith(VL_E_OUT_OF_MEMORY);
    ResultCode result = sendSelectTextDroppingHeader(connection, query, queryType, width);
    memFree(query);
    return result;
}

CursorHead *newCursor(MetadataConnection *connection, const CursorFamily *family, size_t size)
{
    CursorHead *cursor = static_cast<CursorHead *>(memAlloc(size));
    if (cursor == nullptr) {
        RDFDB_QueryClose(connection->rdfdbConnection);
        failWith(VL_E_OUT_OF_MEMORY);
        return nullptr;
    }
    cursor->family = family;
    cursor->connection = connection;
    return cursor;
}

CursorHead *cursorOfFamily(MetadataCursor handle, const CursorFamily *family)
{
    CursorHead *cursor = static_cast<CursorHead *>(handle);
    return cursor != nullptr && cursor->family == family ? cursor : nullptr;
}

ResultCode readCursorRow(CursorHead *cursor, Data *row, int width)
{
    int columnCount = width;
    ResultCode result = RDFDB_QueryNext(cursor->connection->rdfdbConnection, &columnCount, &row);
    if (result != VL_OK)
        releaseCursor(cursor);
    return result;
}

ResultCode closeCursor(CursorHead *cursor)
{
    ResultCode result = RDFDB_QueryClose(cursor->connection->rdfdbConnection);
    releaseCursor(cursor);
    return result;
}
