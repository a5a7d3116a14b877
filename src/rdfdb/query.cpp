// query.cpp - RDFDB_QueryOpen, RDFDB_QueryNext and RDFDB_QueryClose: one
// command at a time on a connection, its reply read row by row.
#include "vesmerlib.h"

#include "common/last_error.h"
#include "connection.h"
#include "query_send.h"
#include "reply_parser.h"
#include "reply_reader.h"
#include "reply_receiver.h"
#include "transport_failure.h"

#include <string.h>

ResultCode sendQueryBytes(RdfdbConnection *connection, const char *first, size_t firstLength,
                          const char *second, size_t secondLength)
{
    if (connection->busy)
        return failWith(RDFDB_E_BUSY);
    if (stateOfConnection(connection)->commandCut != 0)
        return failSendAfterCutCommand();
    // The rest of a reply abandoned earlier, and replies of commands sent
    // with it, would otherwise be read as this command's. After the stream
    // broke there is nothing left to drop and the command is sent (a send or
    // receive on a broken connection fails by itself); a wait that passed
    // the time limit leaves the rest still to come, so nothing is sent
    // until it has been dropped.
    if (connectionHasUnreadReplies(connection) && dropUnreadReplies(connection) != VL_OK)
        return failTransportOn(connection, VL_E_NETWORK);
    connectionDropReceived(connection);
    connection->busy = 1;
    connectionPrepareWait(connection);
    if (socketSendTwo(connection->socketHandle, first, firstLength, second, secondLength) != 0) {
        connection->busy = 0;
        return failSendOn(connection);
    }
    return VL_OK;
}

extern "C" ResultCode VL_CALL RDFDB_QueryOpen(RdfdbConnection *connection, const char *command, int queryType,
                                              int *columnCount, Data **columns)
{
    if (connection == nullptr || command == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    if (queryType < RDFDB_QUERY_UNSPECIFIED || queryType > RDFDB_QUERY_GENERAL)
        return failWith(RDFDB_E_QUERY_TYPE);
    ResultCode result =
        sendQueryBytes(connection, command, strlen(command), QUERY_TERMINATOR, QUERY_TERMINATOR_LENGTH);
    if (result != VL_OK)
        return result;
    if (columnCount != nullptr && columns != nullptr)
        return RDFDB_QueryNext(connection, columnCount, columns);
    return VL_OK;
}

// After a failure a caller's array of a given count holds no text: the
// elements a failed row did not reach, or all of them, would still show
// the previous row's texts, which the caller has released.
static void emptyCallersArray(const int *columnCount, Data *const *columns)
{
    if (columnCount != nullptr && columns != nullptr && *columns != nullptr && *columnCount > 0)
        emptyFailedRow(*columns, *columnCount);
}

// RDFDB_QueryNext but for a plain row already received.
__attribute__((noinline)) static ResultCode queryNextInGeneral(RdfdbConnection *connection, int *columnCount,
                                                               Data **columns)
{
    if (connection == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    if (!connection->busy)
        return failWith(RDFDB_E_NO_QUERY);
    bool wantsRow = columnCount != nullptr && columns != nullptr;
    if (wantsRow && *columnCount < 0)
        return failWith(VL_E_INVALID_PARAMETER);

    ResultCode code;
    ReaderStep step = receiveRow(connection, wantsRow ? columnCount : nullptr, columns, &code);
    if (step == READER_ROW)
        return VL_OK;
    // The status line ends the query with its own texts; a failure empties
    // them, and the caller's array too.
    connection->busy = 0;
    if (step == READER_STATUS)
        return code;
    emptyCallersArray(columnCount, columns);
    return failTransportOn(connection, code);
}

extern "C" ResultCode VL_CALL RDFDB_QueryNext(RdfdbConnection *connection, int *columnCount, Data **columns)
{
    // The common row, in the buffer already and read into the caller's
    // array of the header's count, takes no call but the parse.
    if (connection != nullptr && connection->busy && columnCount != nullptr && columns != nullptr &&
        *columns != nullptr && *columnCount > 0) {
        ReplyReader reader = readerOfConnection(connection);
        ResultCode code;
        ReaderStep step = readerTakePlainRow(&reader, *columnCount, *columns, &code);
        if (step == READER_ROW)
            return VL_OK;
        if (step == READER_FAILED) {
            connection->busy = 0;
            return failTransportOn(connection, code);
        }
    }
    return queryNextInGeneral(connection, columnCount, columns);
}

extern "C" ResultCode VL_CALL RDFDB_QueryClose(RdfdbConnection *connection)
{
    if (connection == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    // Nothing is read or sent here; the next open drops the rest of the reply.
    if (connection->busy) {
        connection->busy = 0;
        ReplyReader reader = readerOfConnection(connection);
        readerAbandonReply(&reader);
    }
    return VL_OK;
}
