// schema_instances.cpp - the cursor over the instances of a class
// (VL_FindObjectByTypeOpen/Next/Close).
#include "vesmerlib.h"

#include "common/data_values.h"
#include "common/last_error.h"
#include "cursor_queries.h"
#include "metadata_connection.h"
#include "query_text_checks.h"
#include "schema_query_texts.h"

namespace {

struct InstancesCursor {
    MetadataConnection *connection;
};

} // namespace

extern "C" ResultCode VL_CALL VL_FindObjectByTypeOpen(MetadataConnection *connection, const char *classUri,
                                                      int /*reserved*/, MetadataCursor *outCursor)
{
    if (connection == nullptr || classUri == nullptr || outCursor == nullptr || !isSafeUri(classUri))
        return failWith(VL_E_INVALID_PARAMETER);
    char *query = buildInstancesQuery(connection->databaseName, classUri);
    void *record = nullptr;
    ResultCode result = openFixedWidthCursor(connection->rdfdbConnection, query, RDFDB_QUERY_SINGLE_VARIABLE,
                                             1, sizeof(InstancesCursor), &record);
    if (result != VL_OK)
        return result;
    InstancesCursor *cursor = static_cast<InstancesCursor *>(record);
    cursor->connection = connection;
    *outCursor = cursor;
    return VL_OK;
}

extern "C" ResultCode VL_CALL VL_FindObjectByTypeNext(MetadataCursor handle, URI *outInstance)
{
    if (handle == nullptr || outInstance == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    InstancesCursor *cursor = static_cast<InstancesCursor *>(handle);
    Data field;
    ResultCode result = readRowOrFreeCursor(cursor->connection, cursor, &field, 1);
    if (result != VL_OK)
        return result;
    if (field.type != VL_DATA_RESOURCE) {
        releaseDataValue(field);
        VL_FindObjectByTypeClose(cursor);
        return failWith(VL_E_BAD_REPLY);
    }
    *outInstance = field.value.text;
    return VL_OK;
}

extern "C" ResultCode VL_CALL VL_FindObjectByTypeClose(MetadataCursor handle)
{
    if (handle == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    InstancesCursor *cursor = static_cast<InstancesCursor *>(handle);
    return endQueryAndFree(cursor->connection, cursor);
}
