// The reply reader fed bytes directly: rows, status lines, long lines and
// dropping the rest of an abandoned reply, with the bytes split into pieces
// the way a socket may deliver them. No socket and no peer thread.
#include "rdfdb/reply_reader.h"
#include "rdfdb_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Reply bytes on their way to a reader, handed over `pieceSize` at a time.
struct Stream {
    std::string bytes;
    size_t pieceSize;
    size_t fed = 0;

    // False when every byte has been handed over (or none fits).
    bool feed(ReplyReader *reader)
    {
        size_t length = std::min(pieceSize, bytes.size() - fed);
        size_t taken = readerFeed(reader, bytes.data() + fed, length);
        fed += taken;
        return taken > 0;
    }
};

// A reader with storage of its own, on the heap (it holds a 2 KiB buffer).
struct OwnReader {
    ReplyReaderStorage storage;
    ReplyReader view;
};

std::unique_ptr<OwnReader> newReader()
{
    std::unique_ptr<OwnReader> reader(new OwnReader);
    reader->view = readerOnStorage(&reader->storage);
    readerReset(&reader->view);
    return reader;
}

// Reads rows with `count` fields into arrays of the reader's, feeding the
// stream as needed, until the status line, a failure, the stream's end, or
// `stopAfter` rows (then the reply is abandoned). The transcript has one
// line per row, then "#" and the status result, "!" and the failure code,
// "..." at the stream's end, or "stopped".
std::string readRows(ReplyReader *reader, Stream &stream, int count = 0, int stopAfter = -1)
{
    std::string transcript;
    for (int rows = 0;;) {
        if (rows == stopAfter) {
            readerAbandonReply(reader);
            return transcript + "stopped";
        }
        int readCount = count;
        Data *row = nullptr;
        ResultCode code = -12345;
        switch (readerTakeRow(reader, &readCount, &row, &code)) {
        case READER_ROW:
            transcript += describeRow(readCount, row) + "\n";
            VL_DestroyDataArray(row, readCount);
            ++rows;
            break;
        case READER_STATUS:
            return transcript + "#" + std::to_string(code);
        case READER_FAILED:
            return transcript + "!" + std::to_string(code);
        case READER_NEED_BYTES:
            if (!stream.feed(reader))
                return transcript + "...";
            break;
        }
    }
}

// Drops the rest of an abandoned reply, feeding the stream as needed. True
// when the status line was reached.
bool dropRest(ReplyReader *reader, Stream &stream)
{
    while (!readerDropRest(reader))
        if (!stream.feed(reader))
            return false;
    return true;
}

// readRows into one array of the caller's for every row, as the metadata
// layer reads: `count` fields each, the array reused row after row.
std::string readRowsIntoArray(ReplyReader *reader, Stream &stream, int count)
{
    std::string transcript;
    std::vector<Data> room(static_cast<size_t>(count));
    for (;;) {
        int readCount = count;
        Data *row = room.data();
        ResultCode code = -12345;
        switch (readerTakeRow(reader, &readCount, &row, &code)) {
        case READER_ROW:
            transcript += describeRow(readCount, row) + "\n";
            VL_DestroyDataArrayMembers(row, readCount);
            break;
        case READER_STATUS:
            return transcript + "#" + std::to_string(code);
        case READER_FAILED:
            // No element may own a text now: destroying them must be harmless.
            VL_DestroyDataArrayMembers(room.data(), count);
            return transcript + "!" + std::to_string(code);
        case READER_NEED_BYTES:
            if (!stream.feed(reader))
                return transcript + "...";
            break;
        }
    }
}

// The same bytes whole, byte by byte and in pieces of 7 and of 997.
const size_t PIECE_SIZES[] = {100000, 1, 7, 997};

std::string readWhole(const std::string &bytes, size_t pieceSize, int count = 0)
{
    std::unique_ptr<OwnReader> reader = newReader();
    Stream stream = {bytes, pieceSize};
    return readRows(&reader->view, stream, count);
}

TEST(ReplyReader, RowsAndTheirFieldForms)
{
    struct Case {
        const char *reply;
        int count;
        const char *expected;
    };
    const Case cases[] = {
        {"\"a\\nb\"\t\t42\t\n#0\n", 0, "lit:a\nb | null | int:42\n#503"},
        {"'it\"s'\t\"q\\\"\\t\"\t\n#0\n", 0, "lit:it\"s | lit:q\"\t\n#503"},
        {"<luid:1>\t?name\t-7\t\n#0\n", 0, "res:luid:1 | var:name | int:-7\n#503"},
        {"\"x\"\t<r>\tignored after the last TAB\r\n#0\n", 0, "lit:x | res:r\n#503"},
        {"99999999999\t-99999999999\t0\t\n#0\n", 0, "int:2147483647 | int:-2147483648 | int:0\n#503"},
        {"\t\t\n#0\n", 0, "null | null\n#503"},
        {"no tab at all\n#0\n", 0, "\n#503"},
        {"#\n#0\n", 0, "\n#503"}, // one byte: a row, not a status line
        {"<a b>\t'<>'\t\n#0\n", 0, "res:a b | lit:<>\n#503"},
        {"\"a literal longer than sixteen bytes\"\t'sixteen bytes and then \\' one'\t\n#0\n", 0,
         "lit:a literal longer than sixteen bytes | lit:sixteen bytes and then ' one\n#503"},
        {"?a\t?b\t\n<x>\t1\t\n\"y\"\t\t\n#0\n", 0, "var:a | var:b\nres:x | int:1\nlit:y | null\n#503"},
        // A given count reads that many fields and consumes the row whole.
        {"<a>\t<b>\t<c>\t<d>\t<e>\t\n#0\n", 3, "res:a | res:b | res:c\n#503"},
        {"<a>\t<b>\t\n#0\n", 3, "!4"},
        // Without a status line the reader waits for more.
        {"<a>\t\n<b>", 0, "res:a\n..."},
        {"", 0, "..."},
    };
    for (const Case &c : cases)
        for (size_t pieceSize : PIECE_SIZES)
            EXPECT_EQ(readWhole(c.reply, pieceSize, c.count), c.expected) << c.reply << " in " << pieceSize;
}

TEST(ReplyReader, MalformedRowsFailWith4)
{
    // A count of 0 takes the fields from the TABs; the first cases give the
    // count, since a line without any TAB is a row of no fields.
    struct Case {
        const char *line;
        int count;
    };
    const Case cases[] = {
        {"\"a\"\n", 1},                                       // last field without its TAB
        {"?name\n", 1},    {"<a>\t\n", 2},                    // fewer fields than asked for
        {"-\t\n", 0},      {"12x\t\n", 0},  {"\"abc\t\n", 0}, // literal without its closing quote
        {"<abc\t\n", 0},                                      // resource without ">"
        {"+5\t\n", 0},     {"word\t\n", 0}, {"\"a\"b\t\n", 0},
        {"<a>\t\"b\n", 2}, // second field malformed after a good first one
    };
    for (const Case &c : cases) {
        long live = memLiveBlocks();
        std::unique_ptr<OwnReader> reader = newReader();
        Stream stream = {std::string(c.line) + "<more>\t\n#0\n", 3};
        EXPECT_EQ(readRows(&reader->view, stream, c.count), "!4") << c.line;
        EXPECT_EQ(reader->storage.replyUnfinished, 1) << c.line;
        EXPECT_EQ(memLiveBlocks(), live) << c.line;
    }
}

TEST(ReplyReader, StatusLinesGiveTheirCodeAndTexts)
{
    struct Case {
        const char *line;
        ResultCode code;
        const char *first;
        const char *second;
    };
    const Case cases[] = {
        {"#-7:a:b:c\n", -7, "a", "b:c"},
        {"#-7:only\n", -7, "only", ""},
        {"#-7\n", -7, "", ""},
        {"#0:x:y\n", RDFDB_E_NO_MORE_RESULTS, "x", "y"},
        {"#0\n", RDFDB_E_NO_MORE_RESULTS, "", ""},
        {"# +12:t\n", 12, "t", ""},
        {"#-7 :a\n", -7, "", ""}, // the ":" must follow the number directly
        {"#x:a:b\n", RDFDB_E_NO_MORE_RESULTS, "", ""},
        {"#:a:b\n", RDFDB_E_NO_MORE_RESULTS, "a", "b"},
        {"#-99999999999\n", INT32_MIN, "", ""},
        {"#-5:a:b\r\n", -5, "a", "b\r"},
    };
    for (const Case &c : cases)
        for (size_t pieceSize : PIECE_SIZES) {
            dirtyLastErrorTexts();
            EXPECT_EQ(readWhole(c.line, pieceSize), "#" + std::to_string(c.code)) << c.line;
            EXPECT_EQ(firstErrorText(), c.first) << c.line;
            EXPECT_EQ(secondErrorText(), c.second) << c.line;
        }

    readWhole("#-1:" + std::string(1500, 'a') + ":" + std::string(500, 'b') + "\n", 997);
    EXPECT_EQ(firstErrorText(), std::string(1023, 'a'));
    EXPECT_EQ(secondErrorText(), std::string(500, 'b'));
}

TEST(ReplyReader, LongestLineFitsAndOneMoreByteGives502)
{
    const std::string longest = "\"" + std::string(2044, 'x') + "\"\t"; // 2047 bytes before the LF
    ASSERT_EQ(longest.size(), 2047u);
    const std::string longestRow = "lit:" + std::string(2044, 'x') + "\n";
    std::string manyRows;
    std::string manyRowsRead;
    for (int i = 0; i < 150; ++i) {
        std::string value(static_cast<size_t>(i % 40), 'v');
        manyRows += "<row" + std::to_string(i) + ">\t\"" + value + "\"\t\n";
        manyRowsRead += "res:row" + std::to_string(i) + " | lit:" + value + "\n";
    }
    struct Case {
        std::string reply;
        std::string expected;
    };
    const Case cases[] = {
        {longest + "\n#0\n", longestRow + "#503"},
        {"<a>\t\n" + longest + "\n#0\n", "res:a\n" + longestRow + "#503"}, // moved to the buffer's start
        {std::string(2048, 'y') + "\n<rest>\t\n#0\n", "!502"},
        {"<a>\t\n" + std::string(2048, 'y') + "\n#0\n", "res:a\n!502"},
        {"#" + std::string(2047, '9') + "\n", "!502"}, // a status line is a line like any other
        {manyRows + "#0\n", manyRowsRead + "#503"},    // many rows cross the buffer's end
    };
    for (const Case &c : cases)
        for (size_t pieceSize : PIECE_SIZES)
            EXPECT_EQ(readWhole(c.reply, pieceSize), c.expected)
                << c.reply.substr(0, 20) << " in " << pieceSize;
}

TEST(ReplyReader, RowsIntoACallersArrayOrSkipped)
{
    std::unique_ptr<OwnReader> reader = newReader();
    const std::string reply = "<a>\t1\t\n<b>\t2\t\n\"a\"\t<b>\t\n#0\n";
    readerFeed(&reader->view, reply.data(), reply.size());
    ResultCode code;
    int count = 0;
    EXPECT_EQ(readerTakeRow(&reader->view, &count, nullptr, &code), READER_ROW); // skipped
    Data room[2];
    Data *roomPointer = room;
    count = 2;
    ASSERT_EQ(readerTakeRow(&reader->view, &count, &roomPointer, &code), READER_ROW);
    EXPECT_EQ(roomPointer, room); // the caller's array is filled, not replaced
    EXPECT_EQ(describeRow(count, room), "res:b | int:2");
    VL_DestroyDataArrayMembers(room, count);

    // A failed allocation in a caller's array leaves no text to destroy again.
    memSetFailAt(2); // the resource's text
    EXPECT_EQ(readerTakeRow(&reader->view, &count, &roomPointer, &code), READER_FAILED);
    memSetFailAt(0);
    EXPECT_EQ(code, VL_E_OUT_OF_MEMORY);
    EXPECT_EQ(room[0].type, VL_DATA_NONE);
    VL_DestroyDataArrayMembers(room, 2);
}

TEST(ReplyReader, FailedAllocationsLeaveNothing)
{
    for (long failAt = 1; failAt <= 4; ++failAt) { // the array, then one text per field
        long live = memLiveBlocks();
        std::unique_ptr<OwnReader> reader = newReader();
        Stream stream = {"\"a\"\t<b>\t?c\t\n#0\n", 5};
        memSetFailAt(failAt);
        EXPECT_EQ(readRows(&reader->view, stream), "!3") << failAt;
        memSetFailAt(0);
        EXPECT_EQ(memLiveBlocks(), live) << failAt;
        EXPECT_EQ(reader->storage.replyUnfinished, 1) << failAt;
    }
}

TEST(ReplyReader, RowsIntoACallersArrayReadAsRowsIntoNewOnes)
{
    // Rows into the caller's array are read in one pass when they are
    // plain; every other row, and a row not received whole, takes the
    // general path. Either way the result is that of a new array's.
    struct Case {
        const char *reply;
        int count;
    };
    const Case cases[] = {
        {"<luid:100001>\t\"Title number 1\"\t\n<luid:100002>\t\"Title number 12345678\"\t\n#0\n", 2},
        {"\t-12\t?v\t'single'\t\"\"\t<>\t\n#0\n", 6},
        {"\"a\\tb\"\t<x>\t\n<y>\t'it\\'s'\t\n#0\n", 2},   // escapes: the general path
        {"\"quote>\"\t<uri\"'>\t\n'>'\t<\\>\t\n#0\n", 2}, // the other field's delimiters
        {"<a>\t<b>\tmore\t\n<c>\t<d>\t\r\n#0\n", 2},      // bytes after the last field
        {"<a>\t\n<b>\t<c>\t\n#0\n", 2},                   // too few fields
        {"<a>\t<b\n>\t\n#0\n", 2},                        // an LF inside a field ends the line
        {"\"a\"\t\"b\n\"\t\n#0\n", 2},
        {"<a>\t99999999999\t\n-\t1\t\n#0\n", 2}, // clamped; a sign alone
        {"<a>\t7", 2},                           // the stream ends inside a row
        {"#1:first:second\n", 2},
        {"#\t\t\n#0\n", 2}, // a row of one byte before its TAB
    };
    for (const Case &c : cases)
        for (size_t pieceSize : PIECE_SIZES) {
            std::unique_ptr<OwnReader> fresh = newReader();
            Stream freshStream = {c.reply, pieceSize};
            std::string expected = readRows(&fresh->view, freshStream, c.count);
            long live = memLiveBlocks();
            std::unique_ptr<OwnReader> reader = newReader();
            Stream stream = {c.reply, pieceSize};
            EXPECT_EQ(readRowsIntoArray(&reader->view, stream, c.count), expected)
                << c.reply << " in " << pieceSize;
            EXPECT_EQ(memLiveBlocks(), live) << c.reply << " in " << pieceSize;
        }
}

TEST(ReplyReader, EveryFailedAllocationOfARowIntoACallersArrayGives3)
{
    // Each allocation in turn fails, whether the row has arrived whole or
    // only in part when it is made: the row holds nothing, the reply is
    // unfinished and nothing is left allocated.
    const std::string reply = "<a>\t\"b\"\t\t?c\t\n<d>\t'e'\t\t?f\t\n#0\n";
    for (size_t pieceSize : PIECE_SIZES)
        for (long failAt = 1;; ++failAt) {
            long live = memLiveBlocks();
            std::unique_ptr<OwnReader> reader = newReader();
            Stream stream = {reply, pieceSize};
            memSetFailAt(failAt);
            std::string transcript = readRowsIntoArray(&reader->view, stream, 4);
            bool failed = !memFailurePending();
            memSetFailAt(0);
            EXPECT_EQ(memLiveBlocks(), live) << failAt << " in " << pieceSize;
            if (!failed) {
                EXPECT_EQ(transcript, "res:a | lit:b | null | var:c\nres:d | lit:e | null | var:f\n#503");
                EXPECT_GE(failAt, 7) << pieceSize; // six texts, each allocated at least once
                break;
            }
            EXPECT_EQ(transcript.substr(transcript.size() - 2), "!3") << failAt << " in " << pieceSize;
            EXPECT_EQ(reader->storage.replyUnfinished, 1) << failAt << " in " << pieceSize;
        }
}

TEST(ReplyReader, AnAbandonedReplyIsDroppedThroughItsStatusLine)
{
    const std::string threeRows = "?a\t\n<one>\t\n<two>\t\n<three>\t\n#0:first:done\n";
    struct Case {
        const char *name;
        std::string reply;
        int stopAfter; // rows read before the reply is abandoned, -1: never
        const char *firstRead;
    };
    const Case cases[] = {
        {"closed after the header", threeRows, 1, "var:a\nstopped"},
        {"closed at once", threeRows, 0, "stopped"},
        {"closed before the status line", threeRows, 4, "var:a\nres:one\nres:two\nres:three\nstopped"},
        {"malformed row", "<bad\t\n<two>\t\n#0\n", -1, "!4"},
        {"line too long", std::string(5000, 'z') + "\n<two>\t\n#0\n", -1, "!502"},
        {"status line too long", "#" + std::string(3000, '9') + "\n", -1, "!502"},
        {"too long, then a one-byte line", std::string(3000, 'z') + "\n#\n#" + std::string(4000, '-') + "\n",
         -1, "!502"},
    };
    for (const Case &c : cases)
        for (size_t pieceSize : PIECE_SIZES) {
            std::unique_ptr<OwnReader> reader = newReader();
            Stream first = {c.reply, pieceSize};
            EXPECT_EQ(readRows(&reader->view, first, 0, c.stopAfter), c.firstRead)
                << c.name << " in " << pieceSize;
            EXPECT_TRUE(dropRest(&reader->view, first)) << c.name << " in " << pieceSize;
            EXPECT_EQ(first.fed, first.bytes.size()) << c.name << " in " << pieceSize;
            // The next command's reply starts on an empty buffer.
            readerReset(&reader->view);
            Stream second = {"?b\t\n<own>\t\n#0\n", pieceSize};
            EXPECT_EQ(readRows(&reader->view, second), "var:b\nres:own\n#503")
                << c.name << " in " << pieceSize;
        }
}

TEST(ReplyReader, NothingIsLeftToDropAfterTheStreamBroke)
{
    struct Case {
        const char *name;
        const char *bytes; // what arrived before the stream broke
        int stopAfter;
    };
    const Case cases[] = {
        {"in the middle of a line", "<a>\t\n\"half a li", -1},
        {"between rows", "<a>\t\n", -1},
        {"after an early close", "<a>\t\n<b>", 1},
    };
    for (const Case &c : cases) {
        std::unique_ptr<OwnReader> reader = newReader();
        Stream stream = {c.bytes, 4};
        readRows(&reader->view, stream, 0, c.stopAfter);
        readerStreamBroke(&reader->view);
        EXPECT_EQ(reader->storage.replyUnfinished, 0) << c.name;
        EXPECT_TRUE(readerDropRest(&reader->view)) << c.name;
    }
    // A reply read to its status line leaves nothing unfinished either.
    std::unique_ptr<OwnReader> reader = newReader();
    Stream stream = {"<a>\t\n#0\n", 3};
    EXPECT_EQ(readRows(&reader->view, stream), "res:a\n#503");
    EXPECT_EQ(reader->storage.replyUnfinished, 0);
}

} // namespace
