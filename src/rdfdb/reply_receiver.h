// reply_receiver.h - reading reply lines from a connection's socket.
#ifndef VESMER_RDFDB_REPLY_RECEIVER_H
#define VESMER_RDFDB_REPLY_RECEIVER_H

#include "connection.h"
#include "receive_buffer.h"

// receiveLine for unconsumed bytes that hold no LF yet: receives until one
// arrives, searching only the new bytes.
ResultCode receiveRestOfLine(RdfdbConnection *connection, const char **outLineEnd);

// Receives until the unconsumed bytes hold a whole line and stores the
// position of its LF. VL_OK; RDFDB_E_LINE_TOO_LONG when the line cannot fit
// the buffer; VL_E_ERROR when the server closed the connection;
// VL_E_NETWORK when a receive failed. Sets no last-error text. Inline:
// most lines of a reply are already in the buffer.
inline ResultCode receiveLine(RdfdbConnection *connection, const char **outLineEnd)
{
    const char *lineEnd = findLineEnd(connection, connection->readPosition);
    if (lineEnd == nullptr)
        return receiveRestOfLine(connection, outLineEnd);
    *outLineEnd = lineEnd;
    return VL_OK;
}

// Reads and drops the rest of a reply up to and including its status line,
// starting at the unconsumed bytes. Lines of any length are skipped in
// pieces. VL_OK, VL_E_ERROR or VL_E_NETWORK as for receiveLine.
ResultCode dropRestOfReply(RdfdbConnection *connection);

#endif
