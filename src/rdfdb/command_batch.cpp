// command_batch.cpp - see command_batch.h.
#include "command_batch.h"

#include "common/last_error.h"
#include "common/memory.h"
#include "connection.h"
#include "query_send.h"
#include "reply_reader.h"

#include <stdint.h>
#include <string.h>

static bool reserveBatchRoom(CommandBatch *batch, size_t extra)
{
    if (batch->capacity - batch->length >= extra)
        return true;
    size_t capacity = batch->capacity == 0 ? 256 : batch->capacity;
    while (capacity - batch->length < extra) {
        if (capacity > SIZE_MAX / 2)
            return false;
        capacity *= 2;
    }
    char *bytes = static_cast<char *>(memRealloc(batch->bytes, capacity));
    if (bytes == nullptr)
        return false;
    batch->bytes = bytes;
    batch->capacity = capacity;
    return true;
}

void appendBatchCommand(CommandBatch *batch, const char *command)
{
    size_t length = strlen(command);
    if (batch->outOfMemory || !reserveBatchRoom(batch, length + QUERY_TERMINATOR_LENGTH)) {
        batch->outOfMemory = true;
        return;
    }
    memcpy(batch->bytes + batch->length, command, length);
    memcpy(batch->bytes + batch->length + length, QUERY_TERMINATOR, QUERY_TERMINATOR_LENGTH);
    batch->length += length + QUERY_TERMINATOR_LENGTH;
    ++batch->count;
}

void releaseCommandBatch(CommandBatch *batch)
{
    memFree(batch->bytes);
    *batch = CommandBatch{nullptr, 0, 0, 0, false};
}

ResultCode openCommandBatch(RdfdbConnection *connection, const CommandBatch *batch, int *columnCount,
                            Data **columns)
{
    if (connection == nullptr || batch->count == 0)
        return failWith(VL_E_INVALID_PARAMETER);
    if (batch->outOfMemory)
        return failWith(VL_E_OUT_OF_MEMORY);
    ResultCode result = sendQueryBytes(connection, batch->bytes, batch->length, nullptr, 0);
    if (result != VL_OK)
        return result;
    *queuedRepliesOfConnection(connection) = batch->count - 1;
    return RDFDB_QueryNext(connection, columnCount, columns);
}

ResultCode openNextBatchReply(RdfdbConnection *connection, int *columnCount, Data **columns)
{
    int32_t *queued = queuedRepliesOfConnection(connection);
    if (connection->busy || connection->replyUnfinished != 0 || *queued == 0)
        return failWith(RDFDB_E_NO_QUERY);
    ReplyReader reader = readerOfConnection(connection);
    readerSkipStatusLine(&reader);
    --*queued;
    connection->busy = 1;
    return RDFDB_QueryNext(connection, columnCount, columns);
}
