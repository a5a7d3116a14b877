// receive_buffer.h - line assembly in a connection's fixed receive buffer.
//
// Pure bookkeeping over receiveBuffer, readPosition and pendingLength; the
// socket is not touched here, so a test or a fuzzer can feed bytes by
// writing them into the free room and committing them. The steps taken for
// every line are inline: the row path runs them once per row.
#ifndef VESMER_RDFDB_RECEIVE_BUFFER_H
#define VESMER_RDFDB_RECEIVE_BUFFER_H

#include "connection.h"

#include <stddef.h>
#include <string.h>

// Drops every byte held: readPosition at the start, nothing pending.
inline void resetReceiveBuffer(RdfdbConnection *connection)
{
    connection->readPosition = connection->receiveBuffer;
    connection->pendingLength = 0;
}

// One past the last unconsumed byte.
inline char *unconsumedEnd(RdfdbConnection *connection)
{
    return connection->readPosition + connection->pendingLength;
}

// The first LF at or after `from` among the unconsumed bytes, or null.
inline const char *findLineEnd(RdfdbConnection *connection, const char *from)
{
    return static_cast<const char *>(
        memchr(from, '\n', static_cast<size_t>(unconsumedEnd(connection) - from)));
}

// Makes sure there is free room after the unconsumed bytes, moving them to
// the start of the buffer when they reach its end. False when they fill the
// whole buffer: a line without its LF that cannot fit.
bool makeReceiveRoom(RdfdbConnection *connection);

// Free bytes after the unconsumed ones.
inline size_t receiveRoom(RdfdbConnection *connection)
{
    return static_cast<size_t>(connection->receiveBuffer + RECEIVE_BUFFER_SIZE - unconsumedEnd(connection));
}

// Counts `length` bytes written at unconsumedEnd as received.
inline void commitReceived(RdfdbConnection *connection, size_t length)
{
    connection->pendingLength += static_cast<int32_t>(length);
}

// Consumes the line that ends at `lineEnd` (an LF), the LF included.
inline void consumeThrough(RdfdbConnection *connection, const char *lineEnd)
{
    int32_t length = static_cast<int32_t>(lineEnd + 1 - connection->readPosition);
    connection->readPosition += length;
    connection->pendingLength -= length;
}

#endif
