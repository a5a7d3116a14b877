// Replies read through the connection's read-ahead, which one receive fills
// with many lines and which refills the 2 KiB receive buffer: replies larger
// than it, lines that straddle its end, and lines too long for the receive
// buffer that arrive in one receive with more behind them.
#include "rdfdb/connection.h"
#include "rdfdb_test_util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string END_OF_ROWS = "#" + std::to_string(RDFDB_E_NO_MORE_RESULTS);

// A row of one resource, `length` bytes before its LF.
std::string rowOfLength(size_t length, std::string *described)
{
    std::string name(length - 3, 'L');
    *described += "res:" + name + "\n";
    return "<" + name + ">\t\n";
}

// Reads the rows of the open query into arrays of the library's until it
// ends: each row described on a line, then "#" and the result it ended with.
std::string readToEnd(RdfdbConnection *connection)
{
    std::string transcript;
    for (;;) {
        int count = 0;
        Data *columns = nullptr;
        ResultCode result = RDFDB_QueryNext(connection, &count, &columns);
        if (result != VL_OK)
            return transcript + "#" + std::to_string(result);
        transcript += describeRow(count, columns) + "\n";
        VL_DestroyDataArray(columns, count);
    }
}

// Sends a command and waits until the peer has handed all of its reply to
// the socket, so that the first receive fills the read-ahead to its end;
// then reads it all.
std::string openWaitAndRead(ScriptedPeer &peer, RdfdbConnection *connection)
{
    size_t sent = peer.repliesSent();
    if (RDFDB_QueryOpen(connection, "select", RDFDB_QUERY_GENERAL, nullptr, nullptr) != VL_OK)
        return "open failed";
    EXPECT_TRUE(peer.waitForRepliesSent(sent + 1));
    return readToEnd(connection);
}

TEST_F(PeerTest, RepliesLargerThanTheReadAheadArriveWhole)
{
    std::string expected;
    const std::string reply = resourceRows(2 * READ_AHEAD_SIZE + 5000, &expected) + "#0\n";
    const size_t pieceSizes[] = {0, 997, 4093, READ_AHEAD_SIZE - 1, READ_AHEAD_SIZE + 7}; // 0: one piece
    for (size_t pieceSize : pieceSizes) {
        if (pieceSize == 0)
            peer_.reply(reply);
        else
            peer_.replyInPieces(reply, pieceSize, 1);
        RdfdbResultRow *rows = nullptr;
        ASSERT_EQ(RDFDB_Query(connection_, "select", RDFDB_QUERY_GENERAL, &rows), VL_OK) << pieceSize;
        EXPECT_EQ(describeRows(rows), expected) << pieceSize;
        RDFDB_DestroyQueryResult(rows);
        EXPECT_EQ(runEmptyCommand(peer_, connection_), VL_OK) << pieceSize;
    }
}

TEST_F(PeerTest, LinesStraddlingTheReadAheadEnd)
{
    struct Case {
        const char *name;
        size_t rowsBefore; // bytes of rows before the line
        size_t lineLength; // 0: the status line follows those rows
    };
    const Case cases[] = {
        {"a row ends with its last byte", READ_AHEAD_SIZE - 50, 49},
        {"a row's LF is the first byte after it", READ_AHEAD_SIZE - 49, 49},
        {"the longest row, split in its middle", READ_AHEAD_SIZE - 1000, RECEIVE_BUFFER_SIZE - 1},
        {"the status line, split after its #", READ_AHEAD_SIZE - 1, 0},
    };
    for (const Case &c : cases) {
        std::string expected;
        std::string reply = resourceRows(c.rowsBefore, &expected);
        if (c.lineLength > 0) {
            reply += rowOfLength(c.lineLength, &expected);
            reply += resourceRows(3000, &expected);
        }
        peer_.reply(reply + "#0:straddled:status\n");
        EXPECT_EQ(openWaitAndRead(peer_, connection_), expected + END_OF_ROWS) << c.name;
        EXPECT_EQ(firstErrorText() + "/" + secondErrorText(), "straddled/status") << c.name;
        EXPECT_EQ(runEmptyCommand(peer_, connection_), VL_OK) << c.name;
    }
}

// The receive buffer holds a line of up to 2047 bytes before its LF; a longer
// one is refused, however many bytes arrive behind it in the same receive.
TEST_F(PeerTest, LineLimitHoldsWhenMoreArrivesInTheSameReceive)
{
    struct Case {
        size_t rowsBefore;
        size_t lineLength;
    };
    const Case cases[] = {
        {0, RECEIVE_BUFFER_SIZE - 1},
        {0, RECEIVE_BUFFER_SIZE},
        {1001, RECEIVE_BUFFER_SIZE - 1},
        {1001, RECEIVE_BUFFER_SIZE},
        {READ_AHEAD_SIZE - 700, RECEIVE_BUFFER_SIZE}, // across the read-ahead's end too
    };
    for (const Case &c : cases) {
        std::string expected;
        std::string reply = resourceRows(c.rowsBefore, &expected);
        std::string lineDescribed;
        std::string rowsAfterDescribed;
        reply += rowOfLength(c.lineLength, &lineDescribed);
        reply += resourceRows(3000, &rowsAfterDescribed) + "#0\n";
        if (c.lineLength < RECEIVE_BUFFER_SIZE)
            expected += lineDescribed + rowsAfterDescribed + END_OF_ROWS;
        else
            expected += "#" + std::to_string(RDFDB_E_LINE_TOO_LONG);
        peer_.reply(reply);
        std::string label = std::to_string(c.rowsBefore) + "+" + std::to_string(c.lineLength);
        EXPECT_EQ(openWaitAndRead(peer_, connection_), expected) << label;
        // The rest of a refused reply is dropped: the next command reads its own.
        EXPECT_EQ(runEmptyCommand(peer_, connection_), VL_OK) << label;
    }
}

// Bytes a server sends after a status line, unasked, belong to no reply: the
// next command drops them, whether they wait in the receive buffer or in the
// read-ahead behind it.
TEST_F(PeerTest, BytesAfterTheStatusLineAreDroppedByTheNextCommand)
{
    const size_t strayLengths[] = {20, 3 * RECEIVE_BUFFER_SIZE};
    for (size_t strayLength : strayLengths) {
        std::string expected;
        std::string stray;
        std::string reply = resourceRows(3000, &expected) + "#0\n";
        peer_.reply(reply + resourceRows(strayLength, &stray) + "#0\n");
        EXPECT_EQ(openWaitAndRead(peer_, connection_), expected + END_OF_ROWS) << strayLength;
        peer_.reply("<own>\t\n#0\n");
        RdfdbResultRow *rows = nullptr;
        EXPECT_EQ(RDFDB_Query(connection_, "second", RDFDB_QUERY_GENERAL, &rows), VL_OK) << strayLength;
        EXPECT_EQ(describeRows(rows), "res:own\n") << strayLength;
        RDFDB_DestroyQueryResult(rows);
    }
}

} // namespace
