// get_metadata.cpp - VL_GetMetadataOpen, Next and Close: the values a path
// expression reaches from one resource, read row by row.
//
// The cursor only names its metadata connection; the state of the query
// (busy flag, unread reply) lives in the RDFDB connection, so at most one
// cursor of any family is open on one RDFDB connection at a time.
#include "vesmerlib.h"

#include "common/last_error.h"
#include "common/memory.h"
#include "metadata/cursor_queries.h"
#include "metadata/metadata_connection.h"
#include "metadata/query_text_checks.h"
#include "path_query_cache.h"

namespace {

// The query selects one term, so every row, the header included, is read as
// one field; selects of a single variable are sent as query type 1.
const int SELECTED_COLUMNS = 1;
const int SINGLE_VARIABLE_QUERY = 1;

struct MetadataPathCursor {
    MetadataConnection *connection; // referred to, not owned
};

} // namespace

extern "C" ResultCode VL_CALL VL_GetMetadataOpen(MetadataConnection *connection, const char *uri,
                                                 const char *path, int /*reserved*/,
                                                 MetadataCursor *outCursor)
{
    if (connection == nullptr || uri == nullptr || path == nullptr || outCursor == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    // The URI is spliced into the query between "<" and ">".
    if (!isSafeUri(uri))
        return failWith(VL_E_INVALID_PARAMETER);
    // The text is the connection's, filled in from the template kept for
    // the path, or a heap text of its own.
    PathQueryText query = {};
    ResultCode result =
        buildCachedPathQuery(&connection->pathQueries, connection->databaseName, uri, path, &query);
    if (result != VL_OK)
        return result;
    void *record = nullptr;
    result = openFixedWidthCursorOnText(connection->rdfdbConnection, query.text, SINGLE_VARIABLE_QUERY,
                                        SELECTED_COLUMNS, sizeof(MetadataPathCursor), &record);
    memFree(query.owned);
    if (result != VL_OK)
        return result;
    MetadataPathCursor *cursor = static_cast<MetadataPathCursor *>(record);
    cursor->connection = connection;
    *outCursor = cursor;
    return VL_OK;
}

extern "C" ResultCode VL_CALL VL_GetMetadataNext(MetadataCursor handle, Data *value)
{
    if (handle == nullptr || value == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    MetadataPathCursor *cursor = static_cast<MetadataPathCursor *>(handle);
    // 503 is the ordinary end; any failure has released the cursor too.
    return readRowOrFreeCursor(cursor->connection, cursor, value, SELECTED_COLUMNS);
}

extern "C" ResultCode VL_CALL VL_GetMetadataClose(MetadataCursor handle)
{
    if (handle == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    MetadataPathCursor *cursor = static_cast<MetadataPathCursor *>(handle);
    return endQueryAndFree(cursor->connection, cursor);
}
