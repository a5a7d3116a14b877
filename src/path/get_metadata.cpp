// get_metadata.cpp - VL_GetMetadataOpen, Next and Close: the values a path
// expression reaches from one resource, read row by row; and OpenPaths and
// NextOfPaths, the values of several paths asked in one round trip.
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
#include "rdfdb/command_batch.h"

namespace {

// The query selects one term, so every row, the header included, is read as
// one field.
const int SELECTED_COLUMNS = 1;

// A cursor of this family is its head alone.
const CursorFamily METADATA_PATHS = {nullptr};

// The most paths one OpenPaths asks.
const int MAX_PATHS_AT_ONCE = 16;

// A cursor over the replies of several paths' selects.
struct PathsCursor {
    CursorHead head;
    int pathCount;
    int pathIndex; // whose reply is being read
};

const CursorFamily METADATA_PATH_LISTS = {nullptr};

// The select of each path, one after another; the query texts are copied
// into the batch, since a cached one lasts only until the next is built.
ResultCode batchPathQueries(MetadataConnection *connection, const char *uri, const char *const *paths,
                            int count, CommandBatch *batch)
{
    for (int i = 0; i < count; ++i) {
        PathQueryText query = {};
        ResultCode result =
            buildCachedPathQuery(&connection->pathQueries, connection->databaseName, uri, paths[i], &query);
        if (result != VL_OK)
            return result;
        appendBatchCommand(batch, query.text);
        memFree(query.owned);
    }
    return batch->outOfMemory ? failWith(VL_E_OUT_OF_MEMORY) : VL_OK;
}

// Reads the header row of the next path's reply and drops it.
ResultCode openNextPathReply(PathsCursor *cursor)
{
    Data header[SELECTED_COLUMNS];
    int columnCount = SELECTED_COLUMNS;
    Data *headerRow = header;
    ResultCode result =
        openNextBatchReply(cursor->head.connection->rdfdbConnection, &columnCount, &headerRow);
    if (result == VL_OK)
        VL_DestroyDataArrayMembers(header, SELECTED_COLUMNS);
    ++cursor->pathIndex;
    // A reply that ends before its header row is no path's answer.
    return result == RDFDB_E_NO_MORE_RESULTS ? VL_E_BAD_REPLY : result;
}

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

extern "C" ResultCode VL_CALL VL_GetMetadataOpenPaths(MetadataConnection *connection, const char *uri,
                                                      const char *const *paths, int count, int /*reserved*/,
                                                      MetadataCursor *outCursor)
{
    if (connection == nullptr || uri == nullptr || paths == nullptr || outCursor == nullptr || count < 1 ||
        count > MAX_PATHS_AT_ONCE)
        return failWith(VL_E_INVALID_PARAMETER);
    for (int i = 0; i < count; ++i)
        if (paths[i] == nullptr)
            return failWith(VL_E_INVALID_PARAMETER);
    if (!isSafeUri(uri))
        return failWith(VL_E_INVALID_PARAMETER);
    CommandBatch batch = {nullptr, 0, 0, 0, false};
    ResultCode result = batchPathQueries(connection, uri, paths, count, &batch);
    if (result == VL_OK) {
        Data header[SELECTED_COLUMNS];
        int columnCount = SELECTED_COLUMNS;
        Data *headerRow = header;
        result = openCommandBatch(connection->rdfdbConnection, &batch, &columnCount, &headerRow);
        if (result == VL_OK)
            VL_DestroyDataArrayMembers(header, SELECTED_COLUMNS);
    }
    releaseCommandBatch(&batch);
    if (result != VL_OK)
        return result;
    PathsCursor *cursor =
        reinterpret_cast<PathsCursor *>(newCursor(connection, &METADATA_PATH_LISTS, sizeof(PathsCursor)));
    if (cursor == nullptr)
        return VL_E_OUT_OF_MEMORY;
    cursor->pathCount = count;
    cursor->pathIndex = 0;
    *outCursor = cursor;
    return VL_OK;
}

extern "C" ResultCode VL_CALL VL_GetMetadataNextOfPaths(MetadataCursor handle, Data *value, int *outPathIndex)
{
    PathsCursor *cursor = reinterpret_cast<PathsCursor *>(cursorOfFamily(handle, &METADATA_PATH_LISTS));
    if (cursor == nullptr || value == nullptr || outPathIndex == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    RdfdbConnection *rdfdb = cursor->head.connection->rdfdbConnection;
    for (;;) {
        int columnCount = SELECTED_COLUMNS;
        Data *row = value;
        ResultCode result = RDFDB_QueryNext(rdfdb, &columnCount, &row);
        if (result == VL_OK) {
            *outPathIndex = cursor->pathIndex;
            return VL_OK;
        }
        if (result == RDFDB_E_NO_MORE_RESULTS && cursor->pathIndex + 1 < cursor->pathCount)
            result = openNextPathReply(cursor);
        if (result != VL_OK) {
            releaseCursor(&cursor->head);
            return result;
        }
    }
}

extern "C" ResultCode VL_CALL VL_GetMetadataClose(MetadataCursor handle)
{
    CursorHead *cursor = cursorOfFamily(handle, &METADATA_PATHS);
    if (cursor == nullptr)
        cursor = cursorOfFamily(handle, &METADATA_PATH_LISTS);
    if (cursor == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    return closeCursor(cursor);
}
