// receive_buffer.h - line assembly in a connection's fixed receive buffer.
//
// Pure bookkeeping over receiveBuffer, readPosition and pendingLength; the
// socket is not touched here, so a test or a fuzzer can feed bytes by
// writing them into the free room and committing them.
#ifndef VESMER_RDFDB_RECEIVE_BUFFER_H
#define VESMER_RDFDB_RECEIVE_BUFFER_H

#include "connection.h"

#include <stddef.h>

// Drops every byte held: readPosition at the start, nothing pending.
void resetReceiveBuffer(RdfdbConnection *connection);
// One past the last unconsumed byte.
char *unconsumedEnd(RdfdbConnection *connection);
// The first LF at or after `from` among the unconsumed bytes, or null.
const char *findLineEnd(RdfdbConnection *connection, const char *from);
// Makes sure there is free room after the unconsumed bytes, moving them to
// the start of the buffer when they reach its end. False when they fill the
// whole buffer: a line without its LF that cannot fit.
bool makeReceiveRoom(RdfdbConnection *connection);
// Free bytes after the unconsumed ones.
size_t receiveRoom(RdfdbConnection *connection);
// Counts `length` bytes written at unconsumedEnd as received.
void commitReceived(RdfdbConnection *connection, size_t length);
// Consumes the line that ends at `lineEnd` (an LF), the LF included.
void consumeThrough(RdfdbConnection *connection, const char *lineEnd);

#endif
