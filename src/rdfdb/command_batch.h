// command_batch.h - several commands sent in one write, their replies read
// one after another: a client that needs the answers to a few questions at
// once waits one round trip instead of one per question.
//
// The server answers the commands of a connection in the order they arrive,
// so the replies come back in the batch's order. The first is read as the
// reply of a query opened by RDFDB_QueryOpen; when it has ended with its
// status line, openNextBatchReply goes on to the next. Replies left unread
// (a query closed early, a failure) are dropped before the connection's
// next command, as the rest of an abandoned reply is.
#ifndef VESMER_RDFDB_COMMAND_BATCH_H
#define VESMER_RDFDB_COMMAND_BATCH_H

#include "vesmerlib.h"

#include <stddef.h>
#include <stdint.h>

// The bytes of the commands with their terminators. Empty: no block yet.
struct CommandBatch {
    char *bytes;
    size_t length;
    size_t capacity;
    int32_t count;
    bool outOfMemory; // a command could not be appended; the batch is incomplete
};

// Appends `command` and its terminator.
void appendBatchCommand(CommandBatch *batch, const char *command);
void releaseCommandBatch(CommandBatch *batch);

// Sends the batch in one write and reads the first reply's header row into
// the places, as RDFDB_QueryOpen does. VL_E_INVALID_PARAMETER for an empty
// batch and VL_E_OUT_OF_MEMORY for an incomplete one (nothing sent); else
// what RDFDB_QueryOpen returns.
ResultCode openCommandBatch(RdfdbConnection *connection, const CommandBatch *batch, int *columnCount,
                            Data **columns);

// After the current reply ended with its status line: starts reading the
// next reply of the batch and reads its header row into the places.
// RDFDB_E_NO_QUERY when no reply is queued or the current one has not
// ended that way (it is still open, or it failed); else as RDFDB_QueryNext.
ResultCode openNextBatchReply(RdfdbConnection *connection, int *columnCount, Data **columns);

#endif
