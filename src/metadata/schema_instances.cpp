// schema_instances.cpp - the cursor over the instances of a class
// (VL_FindObjectByTypeOpen/Next/Close).
#include "vesmerlib.h"

#include "common/data_values.h"
#include "common/last_error.h"
#include "common/memory.h"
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
    if (query == nullptr)
        return failWith(VL_E_OUT_OF_MEMORY);
    Data header;
    Data *headerRow = &header;
    int columnCount = 1;
    ResultCode result = RDFDB_QueryOpen(connection->rdfdbConnection, query, 1, &columnCount, &headerRow);
    memFree(query);
    if (result != VL_OK)
        return result;
    releaseDataValue(header);
    InstancesCursor *cursor = static_cast<InstancesCursor *>(memAlloc(sizeof(InstancesCursor)));
    if (cursor == nullptr) {
        RDFDB_QueryClose(connection->rdfdbConnection);
        return failWith(VL_E_OUT_OF_MEMORY);
    }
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
    Data *row = &field;
    int columnCount = 1;
    ResultCode result = RDFDB_QueryNext(cursor->connection->rdfdbConnection, &columnCount, &row);
    if (result != VL_OK) {
        // The client layer has already ended the query; only the cursor is left.
        memFree(cursor);
        return result;
    }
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
    ResultCode result = RDFDB_QueryClose(cursor->connection->rdfdbConnection);
    memFree(cursor);
    return result;
}
