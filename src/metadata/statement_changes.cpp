// statement_changes.cpp - adding and removing one statement
// (VL_PutProperty, VL_RemoveProperty).
#include "vesmerlib.h"

#include "common/last_error.h"
#include "common/memory.h"
#include "metadata_connection.h"
#include "query_text_checks.h"
#include "statement_texts.h"

namespace {

// The checks that come before anything is built: 0 when the statement may
// be sent, else the code to fail with.
int checkStatement(MetadataConnection *connection, const char *resource, const FSData *record)
{
    if (connection == nullptr || resource == nullptr || record == nullptr)
        return VL_E_INVALID_PARAMETER;
    DataType type = record->value.type;
    bool reverse = (record->flags & VL_FSDATA_REVERSE) != 0;
    if (reverse && type != VL_DATA_RESOURCE)
        return VL_E_INVALID_DATA_TYPE;
    if (type != VL_DATA_LITERAL && type != VL_DATA_INTEGER && type != VL_DATA_RESOURCE)
        return VL_E_INVALID_DATA_TYPE;
    // Missing texts would be read as empty strings at best; refuse them.
    if (record->property == nullptr || (type != VL_DATA_INTEGER && record->value.value.text == nullptr))
        return VL_E_INVALID_PARAMETER;
    if (!isSafeUri(resource) || !isSafeUri(record->property) ||
        (type == VL_DATA_RESOURCE && !isSafeUri(record->value.value.text)))
        return VL_E_INVALID_PARAMETER;
    return VL_OK;
}

ResultCode runStatement(const char *commandWord, MetadataConnection *connection, const char *resource,
                        const FSData *record)
{
    int refusal = checkStatement(connection, resource, record);
    if (refusal != VL_OK)
        return failWith(refusal);
    char *text = buildStatementText(commandWord, connection->databaseName, resource, *record);
    if (text == nullptr)
        return failWith(VL_E_OUT_OF_MEMORY);
    ResultCode result = RDFDB_Query(connection->rdfdbConnection, text, RDFDB_QUERY_GENERAL, nullptr);
    memFree(text);
    return result;
}

} // namespace

extern "C" ResultCode VL_CALL VL_PutProperty(MetadataConnection *connection, const char *resource,
                                             const FSData *record)
{
    return runStatement("insert into ", connection, resource, record);
}

extern "C" ResultCode VL_CALL VL_RemoveProperty(MetadataConnection *connection, const char *resource,
                                                const FSData *record)
{
    return runStatement("delete from ", connection, resource, record);
}
