// Reply rows and status lines read through RDFDB_QueryOpen and RDFDB_QueryNext
// over a socket: what the calls add to the reply reader (the busy state,
// the last-error texts, the receive loop). The reader's own rules are in
// reply_reader_test.cpp.
#include "rdfdb_test_util.h"

#include <gtest/gtest.h>

namespace {

TEST_F(PeerTest, HeaderRowsThenStatusThenNoQuery)
{
    peer_.reply("?a\t?b\t\n<x>\t1\t\n\"y\"\t\t\n#0\n");
    int count = 0;
    Data *columns = nullptr;
    ASSERT_EQ(RDFDB_QueryOpen(connection_, "select ?a ?b", RDFDB_QUERY_GENERAL, &count, &columns), VL_OK);
    EXPECT_EQ(describeRow(count, columns), "var:a | var:b");
    std::string rows;
    Data room[2];
    Data *roomPointer = room;
    int fixed = 2;
    while (RDFDB_QueryNext(connection_, &fixed, &roomPointer) == VL_OK) {
        EXPECT_EQ(roomPointer, room); // the caller's array is filled, not replaced
        rows += describeRow(fixed, room) + "\n";
        VL_DestroyDataArrayMembers(room, fixed);
    }
    EXPECT_EQ(rows, "res:x | int:1\nlit:y | null\n");
    EXPECT_EQ(RDFDB_QueryNext(connection_, &fixed, &roomPointer), RDFDB_E_NO_QUERY);
    VL_DestroyDataArray(columns, count);
    EXPECT_EQ(peer_.lastRequest(), request("select ?a ?b"));
}

TEST_F(PeerTest, RowWithoutPlacesIsSkipped)
{
    peer_.reply("<a>\t\n<b>\t\n#0\n");
    ASSERT_EQ(RDFDB_QueryOpen(connection_, "select", RDFDB_QUERY_GENERAL, nullptr, nullptr), VL_OK);
    int count = 0;
    EXPECT_EQ(RDFDB_QueryNext(connection_, &count, nullptr), VL_OK);
    EXPECT_EQ(openAndReadFirstRow(connection_).result, RDFDB_E_BUSY);
    Data *columns = nullptr;
    ASSERT_EQ(RDFDB_QueryNext(connection_, &count, &columns), VL_OK);
    EXPECT_EQ(describeRow(count, columns), "res:b");
    VL_DestroyDataArray(columns, count);
    EXPECT_EQ(RDFDB_QueryNext(connection_, nullptr, nullptr), RDFDB_E_NO_MORE_RESULTS);
}

TEST_F(PeerTest, ManyRowsInSmallPiecesCrossTheBufferEnd)
{
    std::string reply;
    std::string expected;
    for (int i = 0; i < 150; ++i) {
        reply +=
            "<row" + std::to_string(i) + ">\t\"" + std::string(static_cast<size_t>(i % 40), 'v') + "\"\t\n";
        expected +=
            "res:row" + std::to_string(i) + " | lit:" + std::string(static_cast<size_t>(i % 40), 'v') + "\n";
    }
    peer_.replyInPieces(reply + "#0\n", 997, 0);
    RdfdbResultRow *rows = nullptr;
    ASSERT_EQ(RDFDB_Query(connection_, "select", RDFDB_QUERY_GENERAL, &rows), VL_OK);
    EXPECT_EQ(describeRows(rows), expected);
    RDFDB_DestroyQueryResult(rows);
}

TEST_F(PeerTest, FailureWhileReadingARowEmptiesTheTextsAndEndsTheQuery)
{
    struct Case {
        const char *name;
        std::string reply;
        ResultCode expected;
        long failAt;
    };
    const Case cases[] = {
        {"malformed row", "<bad\t\n<more>\t\n#0\n", VL_E_BAD_REPLY, 0},
        {"line too long", std::string(2048, 'y') + "\n<rest>\t\n#0\n", RDFDB_E_LINE_TOO_LONG, 0},
        {"allocation", "\"a\"\t<b>\t?c\t\n#0\n", VL_E_OUT_OF_MEMORY, 3},
    };
    for (const Case &c : cases) {
        peer_.reply(c.reply);
        long live = memLiveBlocks();
        dirtyLastErrorTexts();
        memSetFailAt(c.failAt);
        EXPECT_EQ(openAndReadFirstRow(connection_).result, c.expected) << c.name;
        memSetFailAt(0);
        EXPECT_EQ(memLiveBlocks(), live) << c.name;
        EXPECT_EQ(firstErrorText() + secondErrorText(), "") << c.name;
        EXPECT_EQ(RDFDB_QueryNext(connection_, nullptr, nullptr), RDFDB_E_NO_QUERY) << c.name;
        EXPECT_EQ(runEmptyCommand(peer_, connection_), VL_OK) << c.name;
    }
}

TEST_F(PeerTest, FailedAllocationInARowOfTheCallersArrayEndsTheQuery)
{
    // The rows after the header are read into the caller's array; each of
    // the second row's allocations in turn fails.
    for (long failAt = 1; failAt <= 3; ++failAt) {
        peer_.reply("?a\t?b\t?c\t\n<x>\t\"y\"\t?z\t\n<u>\t'v'\t?w\t\n#0\n");
        int count = 0;
        Data *header = nullptr;
        ASSERT_EQ(RDFDB_QueryOpen(connection_, "select", RDFDB_QUERY_GENERAL, &count, &header), VL_OK);
        VL_DestroyDataArray(header, count);
        long live = memLiveBlocks();
        Data room[3];
        Data *roomPointer = room;
        ASSERT_EQ(RDFDB_QueryNext(connection_, &count, &roomPointer), VL_OK);
        EXPECT_EQ(describeRow(count, room), "res:x | lit:y | var:z");
        VL_DestroyDataArrayMembers(room, count);
        dirtyLastErrorTexts();
        memSetFailAt(failAt);
        EXPECT_EQ(RDFDB_QueryNext(connection_, &count, &roomPointer), VL_E_OUT_OF_MEMORY) << failAt;
        memSetFailAt(0);
        VL_DestroyDataArrayMembers(room, count); // owns nothing: harmless
        EXPECT_EQ(memLiveBlocks(), live) << failAt;
        EXPECT_EQ(firstErrorText() + secondErrorText(), "") << failAt;
        EXPECT_EQ(RDFDB_QueryNext(connection_, &count, &roomPointer), RDFDB_E_NO_QUERY) << failAt;
        EXPECT_EQ(runEmptyCommand(peer_, connection_), VL_OK) << failAt;
    }
}

// A caller that releases its array's texts after every Next must find
// nothing of the previous row in it after a failure, or it would release
// those texts twice.
TEST(CallersArray, EveryFailureLeavesItHoldingNoText)
{
    enum class Ending {
        Stay,
        Close,
        Reset
    };
    struct Case {
        const char *name;
        std::string after; // the bytes after the header and one good row
        Ending ending;
        ResultCode expected;
    };
    const Case cases[] = {
        {"a row with fewer fields", "<one>\t\n", Ending::Stay, VL_E_BAD_REPLY},
        {"an empty field only", "\t\n", Ending::Stay, VL_E_BAD_REPLY},
        {"an empty line", "\n", Ending::Stay, VL_E_BAD_REPLY},
        {"a malformed field", "<bad\t<b>\t\n", Ending::Stay, VL_E_BAD_REPLY},
        {"a line too long", std::string(3000, 'z') + "\n", Ending::Stay, RDFDB_E_LINE_TOO_LONG},
        {"the server closing", "", Ending::Close, VL_E_ERROR},
        {"a reset", "", Ending::Reset, VL_E_NETWORK},
        {"the time limit passing", "", Ending::Stay, VL_E_NETWORK},
    };
    ScriptedPeer peer;
    const RdfdbCredentials credentials = {"tester", "secret"};
    for (const Case &c : cases) {
        RdfdbConnection *connection = nullptr;
        ASSERT_EQ(RDFDB_ConnectWithTimeout("127.0.0.1", peer.port(), 0, &credentials, 100, &connection),
                  VL_OK);
        const std::string reply = "?a\t?b\t\n<x>\t\"y\"\t\n" + c.after;
        if (c.ending == Ending::Close)
            peer.replyThenClose(reply);
        else if (c.ending == Ending::Reset)
            peer.replyThenReset(reply);
        else
            peer.reply(reply);
        int count = 0;
        Data *header = nullptr;
        ASSERT_EQ(RDFDB_QueryOpen(connection, "select", RDFDB_QUERY_GENERAL, &count, &header), VL_OK)
            << c.name;
        VL_DestroyDataArray(header, count);
        Data room[2];
        Data *roomPointer = room;
        ASSERT_EQ(RDFDB_QueryNext(connection, &count, &roomPointer), VL_OK) << c.name;
        EXPECT_EQ(describeRow(count, room), "res:x | lit:y") << c.name;
        VL_DestroyDataArrayMembers(room, count);
        long live = memLiveBlocks();
        ResultCode result = RDFDB_QueryNext(connection, &count, &roomPointer);
        // Wine may end bytes followed by a reset as an orderly close.
        if (c.ending == Ending::Reset && result == VL_E_ERROR)
            result = VL_E_NETWORK;
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(room[0].type, VL_DATA_NONE) << c.name;
        EXPECT_EQ(room[1].type, VL_DATA_NONE) << c.name;
        VL_DestroyDataArrayMembers(room, count); // owns nothing: harmless
        EXPECT_EQ(memLiveBlocks(), live) << c.name;
        RDFDB_Disconnect(connection);
    }
}

} // namespace
