// reply_receiver.cpp - see reply_receiver.h.
#include "reply_receiver.h"

#include "receive_buffer.h"
#include "reply_parser.h"

#include <stddef.h>

// One receive into the free room after the unconsumed bytes.
static ResultCode receiveMore(RdfdbConnection *connection)
{
    long received =
        socketReceive(connection->socketHandle, unconsumedEnd(connection), receiveRoom(connection));
    if (received == 0)
        return VL_E_ERROR;
    if (received < 0)
        return VL_E_NETWORK;
    commitReceived(connection, static_cast<size_t>(received));
    return VL_OK;
}

ResultCode receiveRestOfLine(RdfdbConnection *connection, const char **outLineEnd)
{
    // Each byte is searched for the LF once: after a receive only the new
    // bytes are looked at.
    for (;;) {
        if (!makeReceiveRoom(connection))
            return RDFDB_E_LINE_TOO_LONG;
        const char *searchFrom = unconsumedEnd(connection);
        ResultCode result = receiveMore(connection);
        if (result != VL_OK)
            return result;
        const char *lineEnd = findLineEnd(connection, searchFrom);
        if (lineEnd != nullptr) {
            *outLineEnd = lineEnd;
            return VL_OK;
        }
    }
}

ResultCode dropRestOfReply(RdfdbConnection *connection)
{
    // A line longer than the buffer is dropped piece by piece; only its
    // first byte and length are kept to tell whether it is the status line.
    bool inLongLine = false;
    char longLineFirst = 0;
    size_t longLineLength = 0;
    for (;;) {
        const char *lineEnd = findLineEnd(connection, connection->readPosition);
        if (lineEnd != nullptr) {
            const char *begin = connection->readPosition;
            bool status = inLongLine ? longLineFirst == '#' &&
                                           longLineLength + static_cast<size_t>(lineEnd - begin) >= 2
                                     : isStatusLine(begin, lineEnd);
            consumeThrough(connection, lineEnd);
            inLongLine = false;
            if (status)
                return VL_OK;
            continue;
        }
        if (connection->pendingLength > 0) {
            if (!inLongLine) {
                inLongLine = true;
                longLineFirst = *connection->readPosition;
                longLineLength = 0;
            }
            longLineLength += static_cast<size_t>(connection->pendingLength);
        }
        resetReceiveBuffer(connection);
        ResultCode result = receiveMore(connection);
        if (result != VL_OK)
            return result;
    }
}
