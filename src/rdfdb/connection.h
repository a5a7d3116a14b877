// connection.h - the record behind an RdfdbConnection handle, and the
// read-ahead allocated with it.
//
// Shared by the client layer, which owns it, and the metadata layer, which
// reads `busy` to refuse swapping a connection that is querying.
#ifndef VESMER_RDFDB_CONNECTION_H
#define VESMER_RDFDB_CONNECTION_H

#include "vesmerlib.h"

#include "reply_reader.h"
#include "socket.h"

#include <stddef.h>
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
    // The reply reader's state (see reply_reader.h). Callers built by other
    // compilers read this record field by field, so its fields keep their
    // order and sizes (record_layout_win32.cpp and _win64.cpp pin them).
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

// Reply bytes received but not yet moved into the record's receive buffer.
// One receive asks for all of `bytes` and the receive buffer is refilled
// from them, so a reply of many 2 KiB refills costs few system calls. It
// lives after the record in the same allocation: the handle stays a pointer
// to the record, whose layout callers see, and there is one block to free.
enum {
    READ_AHEAD_SIZE = 64 * 1024
};

struct ReadAhead {
    char *start;    // the first byte not yet moved
    int32_t length; // bytes from `start` on; receives only when 0
    char bytes[READ_AHEAD_SIZE];
};

// What the connection keeps beyond the record's pinned fields.
struct ConnectionState {
    // The time limit as it was given, 0 for none: the system may round the
    // value it stores on the socket, and texts and clones use this one.
    int32_t timeLimitMilliseconds;
    // 1 once a send waited past the time limit: the server may hold part of
    // a command, and any byte sent after it would be read as its rest.
    int32_t commandCut;
    // RDFDB_SetTimeLimit: the clock reading (socketClockMilliseconds) by
    // which every wait must be over, 0 for none, and the limit as given.
    int64_t deadline;
    int32_t deadlineLimitMilliseconds;
    // Replies still to come, after the one being read, of commands sent in
    // one write with it (command_batch.h); dropped before the next command
    // when they are not read.
    int32_t queuedReplies;
};

// What newConnectionRecord allocates: the record first, so a pointer to the
// block is a pointer to the record and back.
struct ConnectionBlock {
    RdfdbConnection record;
    ConnectionState state;
    ReadAhead readAhead;
};

static_assert(offsetof(ConnectionBlock, record) == 0, "the handle points at the record");

inline ReadAhead *readAheadOfConnection(RdfdbConnection *connection)
{
    return &reinterpret_cast<ConnectionBlock *>(connection)->readAhead;
}

inline ConnectionState *stateOfConnection(RdfdbConnection *connection)
{
    return &reinterpret_cast<ConnectionBlock *>(connection)->state;
}

inline int32_t *queuedRepliesOfConnection(RdfdbConnection *connection)
{
    return &stateOfConnection(connection)->queuedReplies;
}

inline void readAheadClear(ReadAhead *readAhead)
{
    readAhead->start = readAhead->bytes;
    readAhead->length = 0;
}

// Drops every reply byte the connection holds, in its receive buffer and in
// its read-ahead, and forgets any unfinished or queued reply.
inline void connectionDropReceived(RdfdbConnection *connection)
{
    ReplyReader reader = readerOfConnection(connection);
    readerReset(&reader);
    readAheadClear(readAheadOfConnection(connection));
    *queuedRepliesOfConnection(connection) = 0;
}

// Replies that an earlier query left unread: the rest of an abandoned one,
// or replies of commands sent with it.
inline bool connectionHasUnreadReplies(RdfdbConnection *connection)
{
    return connection->replyUnfinished != 0 || *queuedRepliesOfConnection(connection) != 0;
}

inline bool connectionIsBusy(const RdfdbConnection *connection)
{
    return connection->busy != 0;
}

// A record without a socket, idle, with an empty receive buffer and
// read-ahead, no credentials and no time limit, in one allocation (a
// ConnectionBlock); null when it fails.
RdfdbConnection *newConnectionRecord(int32_t serverType);
// Closes the socket if there is one, wipes and frees the credential copies
// and frees the record with its read-ahead. Sends and reads nothing.
void freeConnection(RdfdbConnection *connection);
// Bounds every later send and receive on the connection's socket to
// `timeoutMilliseconds` (> 0) each and keeps that value as given. 0 on success.
int connectionSetTimeLimit(RdfdbConnection *connection, int timeoutMilliseconds);
// Starts a deadline `limitMilliseconds` from now for all later waits
// together (0: removes it, and the socket's own limit is as before).
void connectionSetDeadline(RdfdbConnection *connection, int limitMilliseconds);
// Before a send or receive: with a deadline, bounds the coming wait to what
// is left of it (1 ms once it has passed) and to the connection's own limit.
void connectionPrepareWait(RdfdbConnection *connection);
// The limit the texts of a wait that passed it name: the deadline's while
// there is one, else the connection's own.
int connectionEffectiveTimeLimit(RdfdbConnection *connection);

#endif
