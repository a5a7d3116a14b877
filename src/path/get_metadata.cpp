// get_metadata.cpp - VL_GetMetadataOpen, Next and Close: the values a path
// expression reaches from one resource, read row by row.
//
// The cursor only names its metadata connection; the state of the query
// (busy flag, unread reply) lives in the RDFDB connection, so at most one
// cursor of any family is open on one RDFDB connection at a time.
#include "vesmerlib.h"

#include "common/last_error.h"
#include "common/memory.h"
#include "metadata/metadata_connection.h"
#include "metadata/query_text_checks.h"
#include "path_query.h"

namespace {

// The query selects one term, so every row is read as one field.
const int SELECTED_COLUMNS = 1;
// Selects of a single variable are sent as query type 1.
const int SINGLE_VARIABLE_QUERY = 1;

struct MetadataPathCursor {
    MetadataConnection *connection;     // referred to, not owned
};

// A row of another shape than the one asked for: release what came back.
void releaseUnexpectedRow(Data *row, int count, const Data *given)
{
    if (row == given)
        VL_DestroyDataArrayMembers(row, count);
    else
        VL_DestroyDataArray(row, count);
}

} // namespace

extern "C" ResultCode VL_CALL VL_GetMetadataOpen(MetadataConnection *connection, const char *uri,
                                                 const char *path, int reserved, MetadataCursor *outCursor)
{
    (void)reserved;
    if (connection == nullptr || uri == nullptr || path == nullptr || outCursor == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    // The URI is spliced into the query between "<" and ">".
    if (!isSafeUri(uri))
        return failWith(VL_E_INVALID_PARAMETER);
    char *query = nullptr;
    ResultCode result = buildPathQuery(connection->databaseName, uri, path, &query);
    if (result != VL_OK)
        return result;

    RdfdbConnection *rdfdb = connection->rdfdbConnection;
    Data header = {};
    Data *row = &header;
    int count = SELECTED_COLUMNS;
    result = RDFDB_QueryOpen(rdfdb, query, SINGLE_VARIABLE_QUERY, &count, &row);
    memFree(query);
    if (result != VL_OK)
        return result;
    if (count != SELECTED_COLUMNS || row != &header) {
        releaseUnexpectedRow(row, count, &header);
        RDFDB_QueryClose(rdfdb);
        return failWith(VL_E_ERROR);
    }
    // The header row names the selected variable; nothing in it is needed.
    VL_DestroyDataArrayMembers(&header, 1);

    MetadataPathCursor *cursor = static_cast<MetadataPathCursor *>(memAlloc(sizeof(MetadataPathCursor)));
    if (cursor == nullptr) {
        RDFDB_QueryClose(rdfdb);
        return failWith(VL_E_OUT_OF_MEMORY);
    }
    cursor->connection = connection;
    *outCursor = cursor;
    return VL_OK;
}

extern "C" ResultCode VL_CALL VL_GetMetadataNext(MetadataCursor cursor, Data *value)
{
    if (cursor == nullptr || value == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    MetadataPathCursor *pathCursor = static_cast<MetadataPathCursor *>(cursor);
    Data *row = value;
    int count = SELECTED_COLUMNS;
    ResultCode result = RDFDB_QueryNext(pathCursor->connection->rdfdbConnection, &count, &row);
    if (result != VL_OK) {
        // 503 is the ordinary end; either way the cursor is gone.
        VL_GetMetadataClose(cursor);
        return result;
    }
    if (count != SELECTED_COLUMNS || row != value) {
        releaseUnexpectedRow(row, count, value);
        VL_GetMetadataClose(cursor);
        return failWith(VL_E_ERROR);
    }
    return VL_OK;
}

extern "C" ResultCode VL_CALL VL_GetMetadataClose(MetadataCursor cursor)
{
    if (cursor == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    MetadataPathCursor *pathCursor = static_cast<MetadataPathCursor *>(cursor);
    // The connection's RDFDB connection as it is now: it cannot have been
    // swapped while the query was open.
    ResultCode result = RDFDB_QueryClose(pathCursor->connection->rdfdbConnection);
    memFree(pathCursor);
    return result;
}
