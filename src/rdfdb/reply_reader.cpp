// reply_reader.cpp - see reply_reader.h.
#include "reply_reader.h"

#include "common/memory.h"
#include "reply_parser.h"

#include <string.h>

namespace {

// Bytes of a line kept while the rest of an unfinished reply is dropped:
// enough to tell a status line ("#" and one more byte) from a row.
const int32_t DROPPED_LINE_PREFIX = 2;

char *bufferEnd(ReplyReader *reader)
{
    return reader->receiveBuffer + RECEIVE_BUFFER_SIZE;
}

char *unconsumedEnd(ReplyReader *reader)
{
    return *reader->readPosition + *reader->pendingLength;
}

// The LF that ends the next line, or null. Only bytes not searched before
// are looked at.
const char *findLineEnd(ReplyReader *reader)
{
    const char *from = *reader->readPosition + reader->searchedLength;
    const char *lineEnd = static_cast<const char *>(
        memchr(from, '\n', static_cast<size_t>(*reader->pendingLength - reader->searchedLength)));
    if (lineEnd == nullptr)
        reader->searchedLength = *reader->pendingLength;
    return lineEnd;
}

// Consumes the line that ends at `lineEnd` (an LF), the LF included.
void consumeThrough(ReplyReader *reader, const char *lineEnd)
{
    int32_t length = static_cast<int32_t>(lineEnd + 1 - *reader->readPosition);
    *reader->readPosition += length;
    *reader->pendingLength -= length;
    reader->searchedLength = 0;
}

ReaderStep fail(ReplyReader *reader, ResultCode code, ResultCode *outCode)
{
    *reader->replyUnfinished = 1;
    *outCode = code;
    return READER_FAILED;
}

ReaderStep takeStatus(const char *line, const char *lineEnd, ResultCode *outCode)
{
    int32_t code = readStatusLine(line, lineEnd);
    *outCode = code == 0 ? RDFDB_E_NO_MORE_RESULTS : code;
    return READER_STATUS;
}

ReaderStep takeFields(ReplyReader *reader, const char *line, const char *lineEnd, int *columnCount,
                      Data **columns, ResultCode *outCode)
{
    int count = *columnCount != 0 ? *columnCount : countRowFields(line, lineEnd);
    // Every field takes at least its TAB, so a count beyond the line's
    // length is malformed; checking first also keeps the array size small.
    if (count > lineEnd - line)
        return fail(reader, VL_E_BAD_REPLY, outCode);
    Data *array = *columns;
    bool ownsArray = array == nullptr;
    if (ownsArray) {
        array = static_cast<Data *>(memAlloc(static_cast<size_t>(count) * sizeof(Data)));
        if (array == nullptr)
            return fail(reader, VL_E_OUT_OF_MEMORY, outCode);
    }
    ResultCode result = parseRowFields(line, lineEnd, count, array);
    if (result != VL_OK) {
        if (ownsArray)
            memFree(array);
        else
            emptyFailedRow(array, count);
        return fail(reader, result, outCode);
    }
    *columnCount = count;
    *columns = array;
    consumeThrough(reader, lineEnd);
    return READER_ROW;
}

// Keeps only the first bytes of the incomplete line at the start of the
// buffer, so that a line of any length can be dropped.
void keepLinePrefix(ReplyReader *reader)
{
    int32_t kept =
        *reader->pendingLength < DROPPED_LINE_PREFIX ? *reader->pendingLength : DROPPED_LINE_PREFIX;
    memmove(reader->receiveBuffer, *reader->readPosition, static_cast<size_t>(kept));
    *reader->readPosition = reader->receiveBuffer;
    *reader->pendingLength = kept;
    reader->searchedLength = kept;
}

} // namespace

void readerReset(ReplyReader *reader)
{
    *reader->readPosition = reader->receiveBuffer;
    *reader->pendingLength = 0;
    *reader->replyUnfinished = 0;
    reader->searchedLength = 0;
}

char *readerRoom(ReplyReader *reader, size_t *outCapacity)
{
    if (unconsumedEnd(reader) == bufferEnd(reader) && *reader->readPosition != reader->receiveBuffer) {
        memmove(reader->receiveBuffer, *reader->readPosition, static_cast<size_t>(*reader->pendingLength));
        *reader->readPosition = reader->receiveBuffer;
    }
    *outCapacity = static_cast<size_t>(bufferEnd(reader) - unconsumedEnd(reader));
    return unconsumedEnd(reader);
}

void readerCommit(ReplyReader *reader, size_t length)
{
    *reader->pendingLength += static_cast<int32_t>(length);
}

size_t readerFeed(ReplyReader *reader, const char *bytes, size_t length)
{
    size_t capacity;
    char *room = readerRoom(reader, &capacity);
    size_t taken = length < capacity ? length : capacity;
    memcpy(room, bytes, taken);
    readerCommit(reader, taken);
    return taken;
}

ReaderStep readerTakeRow(ReplyReader *reader, int *columnCount, Data **columns, ResultCode *outCode)
{
    // A row of a known count into the caller's array is read in one pass
    // when it is plain; a line already found incomplete is not scanned again.
    if (columnCount != nullptr && columns != nullptr && *columns != nullptr && *columnCount > 0 &&
        reader->searchedLength == 0) {
        ReaderStep step = readerTakePlainRow(reader, *columnCount, *columns, outCode);
        if (step != READER_NEED_BYTES)
            return step;
    }
    return readerTakeLine(reader, columnCount, columns, outCode);
}

ReaderStep readerTakeLine(ReplyReader *reader, int *columnCount, Data **columns, ResultCode *outCode)
{
    const char *lineEnd = findLineEnd(reader);
    if (lineEnd == nullptr) {
        // A line without its LF that fills the whole buffer can never fit.
        if (*reader->pendingLength == RECEIVE_BUFFER_SIZE)
            return fail(reader, RDFDB_E_LINE_TOO_LONG, outCode);
        return READER_NEED_BYTES;
    }
    const char *line = *reader->readPosition;
    if (isStatusLine(line, lineEnd))
        return takeStatus(line, lineEnd, outCode);
    if (columnCount == nullptr || columns == nullptr) {
        consumeThrough(reader, lineEnd);
        return READER_ROW;
    }
    return takeFields(reader, line, lineEnd, columnCount, columns, outCode);
}

void readerSkipStatusLine(ReplyReader *reader)
{
    const char *lineEnd = findLineEnd(reader);
    if (lineEnd != nullptr)
        consumeThrough(reader, lineEnd);
}

void readerAbandonReply(ReplyReader *reader)
{
    *reader->replyUnfinished = 1;
}

void readerStreamBroke(ReplyReader *reader)
{
    readerReset(reader);
}

bool readerDropRest(ReplyReader *reader)
{
    while (*reader->replyUnfinished != 0) {
        const char *lineEnd = findLineEnd(reader);
        if (lineEnd == nullptr) {
            keepLinePrefix(reader);
            return false;
        }
        bool status = isStatusLine(*reader->readPosition, lineEnd);
        consumeThrough(reader, lineEnd);
        if (status)
            *reader->replyUnfinished = 0;
    }
    return true;
}
