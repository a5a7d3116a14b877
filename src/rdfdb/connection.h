// connection.h - the record behind an RdfdbConnection handle.
//
// Shared by the client layer, which owns it, and the metadata layer, which
// reads `busy` to refuse swapping a connection that is querying.
#ifndef VESMER_RDFDB_CONNECTION_H
#define VESMER_RDFDB_CONNECTION_H

#include "vesmerlib.h"

#include "reply_reader.h"
#include "socket.h"

#include <stdint.h>

// The connection's own copy of the login credentials, kept for cloning.
// Both texts are wiped before they are freed.
struct CredentialsCopy {
    char *user;
    char *password;
};

struct RdfdbConnection {
    SocketHandle socketHandle; // NO_SOCKET when there is none
    int32_t serverType;        // always 0
    CredentialsCopy *credentials;
    int32_t busy; // 1 while a query is open
    // The reply reader's state (see reply_reader.h), in the fields and
    // order callers have always seen.
    char receiveBuffer[RECEIVE_BUFFER_SIZE];
    int32_t pendingLength;
    char *readPosition;
    int32_t replyUnfinished;
};

// The connection's reply reader.
inline ReplyReader readerOfConnection(RdfdbConnection *connection)
{
    ReplyReader reader = {connection->receiveBuffer, &connection->pendingLength, &connection->readPosition,
                          &connection->replyUnfinished, 0};
    return reader;
}

inline bool connectionIsBusy(const RdfdbConnection *connection)
{
    return connection->busy != 0;
}

// A record without a socket, idle, with an empty receive buffer and no
// credentials; null when the allocation fails.
RdfdbConnection *newConnectionRecord(int32_t serverType);
// Closes the socket if there is one, wipes and frees the credential copies
// and frees the record. Sends and reads nothing.
void freeConnection(RdfdbConnection *connection);

#endif
