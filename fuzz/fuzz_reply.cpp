// fuzz_reply - arbitrary reply bytes fed straight to the reply reader.
//
// Input: a mode byte, an allocation-failure byte, then the reply bytes. The
// mode picks how rows are read (arrays of the reader's, a caller's array
// of a fixed width, skipped, or abandoned after a few rows) and the size of
// the pieces the bytes are fed in. Whatever the first reply leaves behind
// is dropped as the client does before its next command, and a second
// reply must then read cleanly. Nothing may crash, leak or break the
// reader's bookkeeping.
#include "vesmerlib.h"

#include "common/memory.h"
#include "rdfdb/reply_reader.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

namespace {

const size_t PIECE_SIZES[16] = {1, 2, 3, 5, 7, 16, 64, 100, 255, 511, 1000, 2046, 2047, 2048, 4096, 65536};

struct Input {
    const char *bytes;
    size_t length;
    size_t pieceSize;
    size_t fed;
};

void checkBookkeeping(ReplyReader *reader)
{
    const char *position = *reader->readPosition;
    int32_t pending = *reader->pendingLength;
    if (position < reader->receiveBuffer || pending < 0 ||
        position + pending > reader->receiveBuffer + RECEIVE_BUFFER_SIZE || reader->searchedLength < 0 ||
        reader->searchedLength > pending)
        abort();
}

// False when the input is used up.
bool feed(ReplyReader *reader, Input *input)
{
    size_t left = input->length - input->fed;
    size_t taken =
        readerFeed(reader, input->bytes + input->fed, left < input->pieceSize ? left : input->pieceSize);
    input->fed += taken;
    checkBookkeeping(reader);
    return taken > 0;
}

// Reads until the status line, a failure, the input's end or `stopAfter`
// rows; returns the last step.
ReaderStep readRows(ReplyReader *reader, Input *input, int style, int width, int stopAfter)
{
    Data room[4];
    for (int rows = 0;;) {
        if (rows == stopAfter) {
            readerAbandonReply(reader);
            return READER_FAILED;
        }
        int count = style == 1 ? width : 0;
        Data *row = style == 1 ? room : nullptr;
        ResultCode code;
        ReaderStep step = readerTakeRow(reader, &count, style == 2 ? nullptr : &row, &code);
        checkBookkeeping(reader);
        if (step == READER_NEED_BYTES) {
            if (!feed(reader, input))
                return step;
            continue;
        }
        if (step != READER_ROW)
            return step;
        ++rows;
        if (style == 1) {
            if (count != width || row != room)
                abort();
            VL_DestroyDataArrayMembers(room, count);
        } else if (style != 2) {
            VL_DestroyDataArray(row, count);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 65536)
        return 0;
    int mode = data[0];
    long failAt = data[1] % 32;
    Input input = {reinterpret_cast<const char *>(data + 2), size - 2, PIECE_SIZES[mode >> 4], 0};
    int style = mode & 3;
    int parameter = (mode >> 2) & 3;

    long before = memLiveBlocks();
    ReplyReaderStorage *storage = static_cast<ReplyReaderStorage *>(malloc(sizeof(ReplyReaderStorage)));
    if (storage == nullptr)
        abort();
    ReplyReader view = readerOnStorage(storage);
    ReplyReader *reader = &view;
    readerReset(reader);
    memSetFailAt(failAt);
    ReaderStep step = readRows(reader, &input, style == 3 ? 0 : style, 1 + parameter,
                               style == 3 && parameter != 0 ? parameter : -1);
    if (step == READER_NEED_BYTES) {
        readerStreamBroke(reader); // the input ended: so does the stream
    } else if (step == READER_FAILED) {
        while (!readerDropRest(reader)) {
            checkBookkeeping(reader);
            if (!feed(reader, &input)) {
                readerStreamBroke(reader);
                break;
            }
        }
    }
    if (storage->replyUnfinished != 0)
        abort();

    // The next reply starts on an empty buffer and reads cleanly.
    readerReset(reader);
    const char next[] = "<own>\t\n#0\n";
    readerFeed(reader, next, sizeof next - 1);
    int count = 0;
    Data *row = nullptr;
    ResultCode code;
    if (readerTakeRow(reader, &count, nullptr, &code) != READER_ROW ||
        readerTakeRow(reader, &count, &row, &code) != READER_STATUS || code != RDFDB_E_NO_MORE_RESULTS)
        abort();
    memSetFailAt(0);
    free(storage);
    if (memLiveBlocks() != before)
        abort();
    return 0;
}
