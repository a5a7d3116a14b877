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

// A cursor of this family is its head alone.
const CursorFamily INSTANCES = {nullptr};

} // namespace

extern "C" ResultCode VL_CALL VL_FindObjectByTypeOpen(MetadataConnection *connection, const char *classUri,
                                                      int /*reserved*/, MetadataCursor *outCursor)
{
    if (connection == nullptr || classUri == nullptr || outCursor == nullptr || !isSafeUri(classUri))
        return failWith(VL_E_INVALID_PARAMETER);
    char *query = buildInstancesQuery(connection->databaseName, classUri);
    ResultCode result = sendSelectDroppingHeader(connection, query, RDFDB_QUERY_SINGLE_VARIABLE, 1);
    if (result != VL_OK)
        return result;
    CursorHead *cursor = newCursor(connection, &INSTANCES, sizeof(CursorHead));
    if (cursor == nullptr)
        return VL_E_OUT_OF_MEMORY;
    *outCursor = cursor;
    return VL_OK;
}

extern "C" ResultCode VL_CALL VL_FindObjectByTypeNext(MetadataCursor handle, URI *outInstance)
{
    CursorHead *cursor = cursorOfFamily(handle, &INSTANCES);
    if (cursor == nullptr || outInstance == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    Data field;
    ResultCode result = readCursorRow(cursor, &field, 1);
    if (result != VL_OK)
        return result;
    if (field.type != VL_DATA_RESOURCE) {
        releaseDataValue(field);
        closeCursor(cursor);
        return failWith(VL_E_BAD_REPLY);
    }
    *outInstance = field.value.text;
    return VL_OK;
}

extern "C" ResultCode VL_CALL VL_FindObjectByTypeClose(MetadataCursor handle)
{
    CursorHead *cursor = cursorOfFamily(handle, &INSTANCES);
    if (cursor == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    return closeCursor(cursor);
}
