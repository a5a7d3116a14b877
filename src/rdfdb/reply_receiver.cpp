// reply_receiver.cpp - see reply_receiver.h.
#include "reply_receiver.h"

#include <stddef.h>

// Moves read-ahead bytes into the reader's free room, after one receive
// into the whole read-ahead when it is empty: VL_OK, VL_E_ERROR when the
// peer closed its side, VL_E_NETWORK when the receive failed.
static ResultCode receiveMore(RdfdbConnection *connection, ReplyReader *reader)
{
    ReadAhead *ahead = readAheadOfConnection(connection);
    if (ahead->length == 0) {
        connectionPrepareWait(connection);
        long received = socketReceive(connection->socketHandle, ahead->bytes, READ_AHEAD_SIZE);
        if (received == 0)
            return VL_E_ERROR;
        if (received < 0)
            return VL_E_NETWORK;
        ahead->start = ahead->bytes;
        ahead->length = static_cast<int32_t>(received);
    }
    size_t moved = readerFeed(reader, ahead->start, static_cast<size_t>(ahead->length));
    ahead->start += moved;
    ahead->length -= static_cast<int32_t>(moved);
    return VL_OK;
}

// Nothing more of the reply, or of any queued one, can arrive: every byte
// held goes with it.
static void streamBroke(RdfdbConnection *connection, ReplyReader *reader)
{
    readerStreamBroke(reader);
    readAheadClear(readAheadOfConnection(connection));
    *queuedRepliesOfConnection(connection) = 0;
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
                streamBroke(connection, reader);
            *outCode = result;
            return READER_FAILED;
        }
        ReaderStep step = readerTakeRow(reader, columnCount, columns, outCode);
        if (step != READER_NEED_BYTES)
            return step;
    }
}

ResultCode dropUnreadReplies(RdfdbConnection *connection)
{
    ReplyReader reader = readerOfConnection(connection);
    int32_t *queued = queuedRepliesOfConnection(connection);
    // With replies queued, the current one is either unfinished or ended by
    // the status line still in the buffer: dropping its rest takes either.
    if (*queued != 0)
        readerAbandonReply(&reader);
    for (;;) {
        while (!readerDropRest(&reader)) {
            ResultCode result = receiveMore(connection, &reader);
            if (receiveTimedOut(result))
                return result;
            if (result != VL_OK) {
                streamBroke(connection, &reader);
                return VL_OK;
            }
        }
        if (*queued == 0)
            return VL_OK;
        --*queued;
        readerAbandonReply(&reader); // the next reply, not begun, goes whole
    }
}
