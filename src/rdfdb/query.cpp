// query.cpp - RDFDB_QueryOpen, RDFDB_QueryNext and RDFDB_QueryClose: one
// command at a time on a connection, its reply read row by row.
#include "vesmerlib.h"

#include "common/last_error.h"
#include "common/memory.h"
#include "connection.h"
#include "receive_buffer.h"
#include "reply_parser.h"
#include "reply_receiver.h"
#include "transport_failure.h"

#include <string.h>

namespace {

const char REQUEST_TERMINATOR[] = " </>\n";

// Ends the open query before its status line was read. The rest of the
// reply is still on its way; the next RDFDB_QueryOpen reads and drops it
// before sending, so that command never reads an earlier command's rows.
void closeQueryEarly(RdfdbConnection *connection)
{
    connection->busy = 0;
    connection->replyUnfinished = 1;
}

ResultCode failQuery(RdfdbConnection *connection, ResultCode code)
{
    closeQueryEarly(connection);
    return failTransportOn(connection->socketHandle, code);
}

} // namespace

extern "C" ResultCode VL_CALL RDFDB_QueryOpen(RdfdbConnection *connection, const char *command, int queryType,
                                              int *columnCount, Data **columns)
{
    if (connection == nullptr || command == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    if (queryType < 0 || queryType > 2)
        return failWith(RDFDB_E_QUERY_TYPE);
    if (connection->busy)
        return failWith(RDFDB_E_BUSY);
    if (connection->replyUnfinished) {
        ResultCode result = dropRestOfReply(connection);
        if (result != VL_OK)
            return failTransportOn(connection->socketHandle, result);
        connection->replyUnfinished = 0;
    }
    resetReceiveBuffer(connection);
    connection->busy = 1;
    if (socketSendTwo(connection->socketHandle, command, strlen(command), REQUEST_TERMINATOR,
                      sizeof REQUEST_TERMINATOR - 1) != 0) {
        connection->busy = 0;
        return failTransportOn(connection->socketHandle, VL_E_NETWORK);
    }
    if (columnCount != nullptr && columns != nullptr)
        return RDFDB_QueryNext(connection, columnCount, columns);
    return VL_OK;
}

extern "C" ResultCode VL_CALL RDFDB_QueryNext(RdfdbConnection *connection, int *columnCount, Data **columns)
{
    if (connection == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    if (!connection->busy)
        return failWith(RDFDB_E_NO_QUERY);
    bool wantsRow = columnCount != nullptr && columns != nullptr;
    if (wantsRow && *columnCount < 0)
        return failWith(VL_E_INVALID_PARAMETER);

    const char *lineEnd;
    ResultCode result = receiveLine(connection, &lineEnd);
    if (result != VL_OK)
        return failQuery(connection, result);
    const char *line = connection->readPosition;

    if (isStatusLine(line, lineEnd)) {
        // The status line stays in the buffer; the next open drops it.
        connection->busy = 0;
        int32_t code = readStatusLine(line, lineEnd);
        return code == 0 ? RDFDB_E_NO_MORE_RESULTS : code;
    }
    if (!wantsRow) {
        consumeThrough(connection, lineEnd);
        return VL_OK;
    }

    int count = *columnCount != 0 ? *columnCount : countRowFields(line, lineEnd);
    // Every field takes at least its TAB, so a count beyond the line's
    // length is malformed; checking first also keeps the array size small.
    if (count > lineEnd - line)
        return failQuery(connection, VL_E_BAD_REPLY);
    Data *array = *columns;
    bool ownsArray = array == nullptr;
    if (ownsArray) {
        array = static_cast<Data *>(memAlloc(static_cast<size_t>(count) * sizeof(Data)));
        if (array == nullptr)
            return failQuery(connection, VL_E_OUT_OF_MEMORY);
    }
    result = parseRowFields(line, lineEnd, count, array);
    if (result != VL_OK) {
        if (ownsArray)
            memFree(array);
        return failQuery(connection, result);
    }
    *columnCount = count;
    *columns = array;
    consumeThrough(connection, lineEnd);
    return VL_OK;
}

extern "C" ResultCode VL_CALL RDFDB_QueryClose(RdfdbConnection *connection)
{
    if (connection == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    // Nothing is read or sent here; the next open drops the rest of the reply.
    if (connection->busy)
        closeQueryEarly(connection);
    return VL_OK;
}
