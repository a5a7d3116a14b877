// reply_receiver.cpp - see reply_receiver.h.
#include "reply_receiver.h"

#include <stddef.h>

// One receive into the reader's free room: VL_OK, VL_E_ERROR when the peer
// closed its side, VL_E_NETWORK when the receive failed.
static ResultCode receiveMore(RdfdbConnection *connection)
{
    size_t capacity;
    char *room = readerRoom(&connection->reader, &capacity);
    long received = socketReceive(connection->socketHandle, room, capacity);
    if (received == 0)
        return VL_E_ERROR;
    if (received < 0)
        return VL_E_NETWORK;
    readerCommit(&connection->reader, static_cast<size_t>(received));
    return VL_OK;
}

// A receive that waited past the connection's time limit leaves the stream
// whole: the rest of the reply may still come and has to be dropped. Any
// other failure means nothing more will arrive.
static bool receiveTimedOut(ResultCode result)
{
    return result == VL_E_NETWORK && socketLastFailureTimedOut();
}

ReaderStep receiveRow(RdfdbConnection *connection, int *columnCount, Data **columns, ResultCode *outCode)
{
    for (;;) {
        ReaderStep step = readerTakeRow(&connection->reader, columnCount, columns, outCode);
        if (step != READER_NEED_BYTES)
            return step;
        ResultCode result = receiveMore(connection);
        if (result != VL_OK) {
            if (receiveTimedOut(result))
                readerAbandonReply(&connection->reader);
            else
                readerStreamBroke(&connection->reader);
            *outCode = result;
            return READER_FAILED;
        }
    }
}

ResultCode dropUnfinishedReply(RdfdbConnection *connection)
{
    while (!readerDropRest(&connection->reader)) {
        ResultCode result = receiveMore(connection);
        if (receiveTimedOut(result))
            return result;
        if (result != VL_OK) {
            readerStreamBroke(&connection->reader);
            return VL_OK;
        }
    }
    return VL_OK;
}
