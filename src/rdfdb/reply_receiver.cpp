// reply_receiver.cpp - see reply_receiver.h.
#include "reply_receiver.h"

#include <stddef.h>

// One receive into the reader's free room: VL_OK, VL_E_ERROR when the peer
// closed its side, VL_E_NETWORK when the receive failed.
static ResultCode receiveMore(RdfdbConnection *connection, ReplyReader *reader)
{
    size_t capacity;
    char *room = readerRoom(reader, &capacity);
    long received = socketReceive(connection->socketHandle, room, capacity);
    if (received == 0)
        return VL_E_ERROR;
    if (received < 0)
        return VL_E_NETWORK;
    readerCommit(reader, static_cast<size_t>(received));
    return VL_OK;
}

// A receive that waited past the connection's time limit leaves the stream
// whole: the rest of the reply may still come and has to be dropped. Any
// other failure means nothing more will arrive.
static bool receiveTimedOut(ResultCode result)
{
    return result == VL_E_NETWORK && socketLastFailureTimedOut();
}

ReaderStep receiveRowAfterNeed(RdfdbConnection *connection, ReplyReader *reader, int *columnCount,
                               Data **columns, ResultCode *outCode)
{
    for (;;) {
        ResultCode result = receiveMore(connection, reader);
        if (result != VL_OK) {
            if (receiveTimedOut(result))
                readerAbandonReply(reader);
            else
                readerStreamBroke(reader);
            *outCode = result;
            return READER_FAILED;
        }
        ReaderStep step = readerTakeRow(reader, columnCount, columns, outCode);
        if (step != READER_NEED_BYTES)
            return step;
    }
}

ResultCode dropUnfinishedReply(RdfdbConnection *connection)
{
    ReplyReader reader = readerOfConnection(connection);
    while (!readerDropRest(&reader)) {
        ResultCode result = receiveMore(connection, &reader);
        if (receiveTimedOut(result))
            return result;
        if (result != VL_OK) {
            readerStreamBroke(&reader);
            return VL_OK;
        }
    }
    return VL_OK;
}
