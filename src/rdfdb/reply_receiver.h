// reply_receiver.h - receiving reply bytes from a connection's socket into
// its read-ahead and feeding them to its reply reader.
#ifndef VESMER_RDFDB_REPLY_RECEIVER_H
#define VESMER_RDFDB_REPLY_RECEIVER_H

#include "connection.h"

// The rest of receiveRow once `reader` needs bytes: out of line, so that a
// row already in the buffer costs no more than the reader's own call.
ReaderStep receiveRowAfterNeed(RdfdbConnection *connection, ReplyReader *reader, int *columnCount,
                               Data **columns, ResultCode *outCode);

// readerTakeRow on the connection's reader, receiving while it needs bytes;
// the caller (RDFDB_QueryNext) has already tried the bytes in the buffer as
// a plain row, so the first look skips that attempt.
// A transport failure is READER_FAILED with *outCode VL_E_ERROR (the server
// closed the connection) or VL_E_NETWORK (a receive failed). The reader then
// holds nothing unfinished, since nothing more of the reply can arrive,
// unless the receive only waited past the connection's time limit: then the
// rest may still come and is left to be dropped.
inline ReaderStep receiveRow(RdfdbConnection *connection, int *columnCount, Data **columns,
                             ResultCode *outCode)
{
    ReplyReader reader = readerOfConnection(connection);
    ReaderStep step = readerTakeLine(&reader, columnCount, columns, outCode);
    if (step != READER_NEED_BYTES)
        return step;
    return receiveRowAfterNeed(connection, &reader, columnCount, columns, outCode);
}

// Reads and drops the rest of a reply the connection's reader holds as
// unfinished, through its status line, and then every queued reply whole.
// VL_OK when they are gone, or when the stream broke (nothing more of them
// can arrive); VL_E_NETWORK when a receive waited past the time limit, the
// rest still unread.
ResultCode dropUnreadReplies(RdfdbConnection *connection);

#endif
