// get_metadata.cpp - VL_GetMetadataOpen, Next and Close: the values a path
// expression reaches from one resource, read row by row.
//
// The cursor only names its family and its metadata connection; the state
// of the query (busy flag, unread reply) lives in the RDFDB connection, so
// at most one cursor of any family is open on one RDFDB connection at a time.
#include "vesmerlib.h"

#include "common/last_error.h"
#include "common/memory.h"
#include "metadata/cursor_queries.h"
#include "metadata/metadata_connection.h"
#include "metadata/query_text_checks.h"
#include "path_query_cache.h"

namespace {

// The query selects one term, so every row, the header included, is read as
// one field.
const int SELECTED_COLUMNS = 1;

// A cursor of this family is its head alone.
const CursorFamily METADATA_PATHS = {nullptr};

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
    result =
        sendSelectTextDroppingHeader(connection, query.text, RDFDB_QUERY_SINGLE_VARIABLE, SELECTED_COLUMNS);
    memFree(query.owned);
    if (result != VL_OK)
        return result;
    CursorHead *cursor = newCursor(connection, &METADATA_PATHS, sizeof(CursorHead));
    if (cursor == nullptr)
        return VL_E_OUT_OF_MEMORY;
    *outCursor = cursor;
    return VL_OK;
}

extern "C" ResultCode VL_CALL VL_GetMetadataNext(MetadataCursor handle, Data *value)
{
    CursorHead *cursor = cursorOfFamily(handle, &METADATA_PATHS);
    if (cursor == nullptr || value == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    // 503 is the ordinary end; any failure has released the cursor too.
    return readCursorRow(cursor, value, SELECTED_COLUMNS);
}

extern "C" ResultCode VL_CALL VL_GetMetadataClose(MetadataCursor handle)
{
    CursorHead *cursor = cursorOfFamily(handle, &METADATA_PATHS);
    if (cursor == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    return closeCursor(cursor);
}
