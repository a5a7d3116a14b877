// metadata_connection.cpp - binding a database name to a borrowed RDFDB connection.
#include "metadata_connection.h"

#include "common/last_error.h"
#include "common/memory.h"
#include "common/text.h"
#include "query_text_checks.h"
#include "rdfdb/connection.h"

extern "C" ResultCode VL_CALL VL_Connect(RdfdbConnection *rdfdbConnection, const char *databaseName,
                                         MetadataConnection **outConnection)
{
    if (rdfdbConnection == nullptr || databaseName == nullptr || outConnection == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    if (!isValidDatabaseName(databaseName))
        return failWith(VL_E_INVALID_PARAMETER);
    MetadataConnection *connection = static_cast<MetadataConnection *>(memAlloc(sizeof(MetadataConnection)));
    if (connection == nullptr)
        return failWith(VL_E_OUT_OF_MEMORY);
    connection->rdfdbConnection = rdfdbConnection;
    connection->pathQueries = nullptr;
    connection->databaseName = duplicateString(databaseName);
    if (connection->databaseName == nullptr) {
        memFree(connection);
        return failWith(VL_E_OUT_OF_MEMORY);
    }
    *outConnection = connection;
    return VL_OK;
}

extern "C" ResultCode VL_CALL VL_Disconnect(MetadataConnection *connection)
{
    if (connection == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    templateCacheFree(connection->pathQueries);
    memFree(connection->databaseName);
    memFree(connection);
    return VL_OK;
}

extern "C" ResultCode VL_CALL VL_CloneConnection(MetadataConnection *connection,
                                                 RdfdbConnection *rdfdbConnection,
                                                 MetadataConnection **outConnection)
{
    if (connection == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    RdfdbConnection *target = rdfdbConnection != nullptr ? rdfdbConnection : connection->rdfdbConnection;
    return VL_Connect(target, connection->databaseName, outConnection);
}

extern "C" ResultCode VL_CALL VL_GetRDFDBConnection(MetadataConnection *connection,
                                                    RdfdbConnection **outRdfdbConnection)
{
    if (connection == nullptr || outRdfdbConnection == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    *outRdfdbConnection = connection->rdfdbConnection;
    return VL_OK;
}

extern "C" ResultCode VL_CALL VL_SetRDFDBConnection(MetadataConnection *connection,
                                                    RdfdbConnection *rdfdbConnection)
{
    if (connection == nullptr || rdfdbConnection == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    if (connectionIsBusy(connection->rdfdbConnection))
        return failWith(VL_E_CONNECTION_QUERYING);
    connection->rdfdbConnection = rdfdbConnection;
    return VL_OK;
}
