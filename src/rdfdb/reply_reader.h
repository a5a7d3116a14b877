// reply_reader.h - the reply reader: bytes in, rows and status lines out.
//
// The reader works on a fixed receive buffer and its counters (a
// connection's, in place, or storage of its own) and never touches a
// socket. Whoever has bytes writes them into readerRoom and
// counts them with readerCommit (or copies them in with readerFeed), then
// asks readerTakeRow for the next row or the status line; READER_NEED_BYTES
// means the next line is not complete yet. The socket code receives and
// feeds; tests and fuzzers feed plain bytes.
//
// It also remembers whether the reply it was reading was abandoned before
// its status line, so that the rest can be dropped before the next command.
#ifndef VESMER_RDFDB_REPLY_READER_H
#define VESMER_RDFDB_REPLY_READER_H

#include "vesmerlib.h"

#include "plain_row.h"

#include <stddef.h>
#include <stdint.h>

enum {
    RECEIVE_BUFFER_SIZE = 2048
};

// A view of a reader's state, wherever it is stored: in the fields of a
// connection record, whose layout is pinned for callers that read it (see
// readerOfConnection in connection.h), or in a ReplyReaderStorage.
struct ReplyReader {
    char *receiveBuffer;    // RECEIVE_BUFFER_SIZE bytes
    int32_t *pendingLength; // unconsumed bytes from *readPosition on
    char **readPosition;
    // 1 when a reply was abandoned before its status line: its rest may
    // still arrive and is dropped (readerDropRest) before the next command.
    int32_t *replyUnfinished;
    // Unconsumed bytes already known to hold no LF, so that each byte is
    // searched once however many pieces a line arrives in. Held by the view,
    // not stored: a view lives for one read of a line, and a new view
    // starting at 0 only searches again.
    int32_t searchedLength;
};

// The state of a reader that belongs to no connection (tests, fuzzers).
struct ReplyReaderStorage {
    char receiveBuffer[RECEIVE_BUFFER_SIZE];
    int32_t pendingLength;
    char *readPosition;
    int32_t replyUnfinished;
};

inline ReplyReader readerOnStorage(ReplyReaderStorage *storage)
{
    ReplyReader reader = {storage->receiveBuffer, &storage->pendingLength, &storage->readPosition,
                          &storage->replyUnfinished, 0};
    return reader;
}

enum ReaderStep {
    READER_NEED_BYTES, // the next line is incomplete: feed more bytes
    READER_ROW,        // a row was read into the places (or skipped) and consumed
    READER_STATUS,     // the status line: the reply is complete
    READER_FAILED      // the reply cannot be read on; its rest is left unfinished
};

// Drops every byte held and forgets any unfinished reply.
void readerReset(ReplyReader *reader);

// The free room after the unconsumed bytes. When they have reached the end
// of the buffer they are first moved to its start (the only place bytes are
// moved). After READER_NEED_BYTES the room is never empty.
char *readerRoom(ReplyReader *reader, size_t *outCapacity);
// Counts `length` bytes written at readerRoom as received.
void readerCommit(ReplyReader *reader, size_t length);
// Copies as many of `length` bytes as the room takes; returns how many.
size_t readerFeed(ReplyReader *reader, const char *bytes, size_t length);

// Reads the next line of a reply.
//   A status line: READER_STATUS, *outCode the result the query ends with
//   (RDFDB_E_NO_MORE_RESULTS for code 0, else the code), the last-error
//   texts set from the line. The line stays in the buffer.
//   A row: with both places given, read as RDFDB_QueryNext reads it (a
//   count of 0 takes the count from the row, a null array is allocated);
//   with either place null it is skipped. READER_ROW, the row consumed.
//   READER_FAILED: *outCode is RDFDB_E_LINE_TOO_LONG, VL_E_BAD_REPLY or
//   VL_E_OUT_OF_MEMORY; the places are not written, every element of a
//   caller's array that the row was read into is VL_DATA_NONE, no
//   last-error text is touched, and the reply is marked unfinished.
// *columnCount must not be negative.
ReaderStep readerTakeRow(ReplyReader *reader, int *columnCount, Data **columns, ResultCode *outCode);
// readerTakeRow without its plain-row attempt, for a caller that has just
// made that attempt on the same bytes.
ReaderStep readerTakeLine(ReplyReader *reader, int *columnCount, Data **columns, ResultCode *outCode);

// readerTakeRow for a row of `count` (> 0) fields into the caller's array
// when the row is plain and received whole (readPlainRow): inline, the
// cost of a row read while its bytes are in the buffer. READER_ROW, or
// READER_FAILED with VL_E_OUT_OF_MEMORY as readerTakeRow fails; for any
// other row READER_NEED_BYTES, nothing consumed and no element owning a
// text, and readerTakeRow reads it. After a failure every element is
// VL_DATA_NONE.
__attribute__((always_inline)) inline ReaderStep readerTakePlainRow(ReplyReader *reader, int count,
                                                                    Data *columns, ResultCode *outCode)
{
    const char *line = *reader->readPosition;
    const char *rowEnd;
    PlainRowResult plain = readPlainRow(line, line + *reader->pendingLength, count, columns, &rowEnd);
    if (plain == PLAIN_ROW_READ) {
        int32_t length = static_cast<int32_t>(rowEnd + 1 - line);
        *reader->readPosition += length;
        *reader->pendingLength -= length;
        return READER_ROW;
    }
    if (plain == ROW_NOT_PLAIN)
        return READER_NEED_BYTES;
    emptyFailedRow(columns, count);
    *reader->replyUnfinished = 1;
    *outCode = VL_E_OUT_OF_MEMORY;
    return READER_FAILED;
}

// Consumes the status line that ended a reply (READER_STATUS leaves it in
// the buffer), so that the lines after it are read as the next reply's.
void readerSkipStatusLine(ReplyReader *reader);

// The reply is given up before its status line (a query closed early): its
// rest will be dropped.
void readerAbandonReply(ReplyReader *reader);
// The byte stream broke (the peer closed, a receive failed): nothing more of
// the reply will arrive, so there is nothing to drop.
void readerStreamBroke(ReplyReader *reader);

// Consumes the lines of an unfinished reply through its status line, lines
// of any length included (only their first two bytes are kept while they
// arrive). True when nothing unfinished is left; false when it needs more
// bytes (the room is then never empty).
bool readerDropRest(ReplyReader *reader);

#endif
