// Reply rows and status lines read through RDFDB_QueryOpen and RDFDB_QueryNext.
#include "rdfdb_test_util.h"

#include <gtest/gtest.h>

namespace {

TEST_F(PeerTest, ParsesEveryFieldForm)
{
    struct Case {
        const char *line;
        const char *expected;
    };
    const Case cases[] = {
        {"\"a\\nb\"\t\t42\t\n", "lit:a\nb | null | int:42"},
        {"'it\"s'\t\"q\\\"\\t\"\t\n", "lit:it\"s | lit:q\"\t"},
        {"<luid:1>\t?name\t-7\t\n", "res:luid:1 | var:name | int:-7"},
        {"\"x\"\t<r>\tignored after the last TAB\r\n", "lit:x | res:r"},
        {"99999999999\t-99999999999\t0\t\n", "int:2147483647 | int:-2147483648 | int:0"},
        {"\t\t\n", "null | null"},
        {"no tab at all\n", ""},
        {"#\n", ""}, // one byte: a row, not a status line
        {"<a b>\t'<>'\t\n", "res:a b | lit:<>"},
        // Literals longer than 16 bytes, plain and with an escape far in.
        {"\"a literal longer than sixteen bytes\"\t'sixteen bytes and then \\' one'\t\n",
         "lit:a literal longer than sixteen bytes | lit:sixteen bytes and then ' one"},
    };
    for (const Case &c : cases) {
        peer.reply(std::string(c.line) + "#0\n");
        RowRead read = openAndReadFirstRow(connection);
        EXPECT_EQ(read.result, VL_OK) << c.line;
        EXPECT_EQ(read.row, c.expected) << c.line;
        EXPECT_EQ(RDFDB_QueryNext(connection, nullptr, nullptr), RDFDB_E_NO_MORE_RESULTS) << c.line;
    }
}

TEST_F(PeerTest, MalformedRowGives4EmptiesTextsAndLeavesTheConnectionUsable)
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
        const char *line = c.line;
        peer.reply(std::string(line) + "<more>\t\n#0\n");
        dirtyLastErrorTexts();
        RowRead read = openAndReadFirstRow(connection, "select", c.count);
        EXPECT_EQ(read.result, VL_E_BAD_REPLY) << line;
        EXPECT_EQ(firstErrorText() + secondErrorText(), "") << line;
        EXPECT_EQ(RDFDB_QueryNext(connection, nullptr, nullptr), RDFDB_E_NO_QUERY) << line;
        EXPECT_EQ(runEmptyCommand(peer, connection), VL_OK) << line;
    }
}

TEST_F(PeerTest, StatusLineGivesItsCodeAndTexts)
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
    for (const Case &c : cases) {
        peer.reply(c.line);
        dirtyLastErrorTexts();
        EXPECT_EQ(openAndReadFirstRow(connection).result, c.code) << c.line;
        EXPECT_EQ(firstErrorText(), c.first) << c.line;
        EXPECT_EQ(secondErrorText(), c.second) << c.line;
        EXPECT_EQ(RDFDB_QueryNext(connection, nullptr, nullptr), RDFDB_E_NO_QUERY) << c.line;
    }
}

TEST_F(PeerTest, FirstTextOfAStatusLineIsCutToItsCapacity)
{
    peer.reply("#-1:" + std::string(1500, 'a') + ":" + std::string(500, 'b') + "\n");
    EXPECT_EQ(openAndReadFirstRow(connection).result, -1);
    EXPECT_EQ(firstErrorText(), std::string(1023, 'a'));
    EXPECT_EQ(secondErrorText(), std::string(500, 'b'));
}

TEST_F(PeerTest, HeaderRowsThenStatusThenNoQuery)
{
    peer.reply("?a\t?b\t\n<x>\t1\t\n\"y\"\t\t\n#0\n");
    int count = 0;
    Data *columns = nullptr;
    ASSERT_EQ(RDFDB_QueryOpen(connection, "select ?a ?b", 2, &count, &columns), VL_OK);
    EXPECT_EQ(describeRow(count, columns), "var:a | var:b");
    std::string rows;
    Data room[2];
    Data *roomPointer = room;
    int fixed = 2;
    while (RDFDB_QueryNext(connection, &fixed, &roomPointer) == VL_OK) {
        EXPECT_EQ(roomPointer, room); // the caller's array is filled, not replaced
        rows += describeRow(fixed, room) + "\n";
        VL_DestroyDataArrayMembers(room, fixed);
    }
    EXPECT_EQ(rows, "res:x | int:1\nlit:y | null\n");
    EXPECT_EQ(RDFDB_QueryNext(connection, &fixed, &roomPointer), RDFDB_E_NO_QUERY);
    VL_DestroyDataArray(columns, count);
    EXPECT_EQ(peer.lastRequest(), request("select ?a ?b"));
}

TEST_F(PeerTest, GivenCountReadsThatManyFields)
{
    peer.reply("<a>\t<b>\t\n<a>\t<b>\t<c>\t<d>\t<e>\t\n#0\n");
    peer.reply("<a>\t<b>\t<c>\t<d>\t<e>\t\n#0\n");
    ASSERT_EQ(RDFDB_QueryOpen(connection, "select", 2, nullptr, nullptr), VL_OK);
    int count = 3;
    Data *columns = nullptr;
    EXPECT_EQ(RDFDB_QueryNext(connection, &count, &columns), VL_E_BAD_REPLY); // two fields only
    EXPECT_EQ(columns, nullptr);
    EXPECT_EQ(count, 3);

    ASSERT_EQ(RDFDB_QueryOpen(connection, "select", 2, nullptr, nullptr), VL_OK);
    ASSERT_EQ(RDFDB_QueryNext(connection, &count, &columns), VL_OK);
    EXPECT_EQ(describeRow(count, columns), "res:a | res:b | res:c");
    VL_DestroyDataArray(columns, count);
    EXPECT_EQ(RDFDB_QueryNext(connection, nullptr, nullptr), RDFDB_E_NO_MORE_RESULTS); // consumed whole
}

TEST_F(PeerTest, RowWithoutPlacesIsSkipped)
{
    peer.reply("<a>\t\n<b>\t\n#0\n");
    ASSERT_EQ(RDFDB_QueryOpen(connection, "select", 2, nullptr, nullptr), VL_OK);
    int count = 0;
    EXPECT_EQ(RDFDB_QueryNext(connection, &count, nullptr), VL_OK);
    EXPECT_EQ(openAndReadFirstRow(connection).result, RDFDB_E_BUSY);
    Data *columns = nullptr;
    ASSERT_EQ(RDFDB_QueryNext(connection, &count, &columns), VL_OK);
    EXPECT_EQ(describeRow(count, columns), "res:b");
    VL_DestroyDataArray(columns, count);
    EXPECT_EQ(RDFDB_QueryNext(connection, nullptr, nullptr), RDFDB_E_NO_MORE_RESULTS);
}

TEST_F(PeerTest, LongestLineFitsWholeOrInPiecesAndOneMoreByteGives502)
{
    const std::string longest = "\"" + std::string(2044, 'x') + "\"\t"; // 2047 bytes before the LF
    ASSERT_EQ(longest.size(), 2047u);
    peer.reply("<a>\t\n" + longest + "\n#0\n");
    peer.replyInPieces("<a>\t\n" + longest + "\n#0\n", 700, 1);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(RDFDB_QueryOpen(connection, "select", 2, nullptr, nullptr), VL_OK);
        ASSERT_EQ(RDFDB_QueryNext(connection, nullptr, nullptr), VL_OK);
        int count = 0;
        Data *columns = nullptr;
        ASSERT_EQ(RDFDB_QueryNext(connection, &count, &columns), VL_OK) << round;
        EXPECT_EQ(describeRow(count, columns), "lit:" + std::string(2044, 'x'));
        VL_DestroyDataArray(columns, count);
        EXPECT_EQ(RDFDB_QueryNext(connection, nullptr, nullptr), RDFDB_E_NO_MORE_RESULTS);
    }

    peer.reply(std::string(2048, 'y') + "\n<rest>\t\n#0\n");
    dirtyLastErrorTexts();
    EXPECT_EQ(openAndReadFirstRow(connection).result, RDFDB_E_LINE_TOO_LONG);
    EXPECT_EQ(firstErrorText() + secondErrorText(), "");
    EXPECT_EQ(RDFDB_QueryNext(connection, nullptr, nullptr), RDFDB_E_NO_QUERY);
    EXPECT_EQ(runEmptyCommand(peer, connection), VL_OK);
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
    peer.replyInPieces(reply + "#0\n", 997, 0);
    RdfdbResultRow *rows = nullptr;
    ASSERT_EQ(RDFDB_Query(connection, "select", 2, &rows), VL_OK);
    EXPECT_EQ(describeRows(rows), expected);
    RDFDB_DestroyQueryResult(rows);
}

TEST_F(PeerTest, AllocationFailureWhileReadingARowLeavesNothing)
{
    for (long failAt = 1; failAt <= 4; ++failAt) {
        peer.reply("\"a\"\t<b>\t?c\t\n#0\n"); // array, then one text per field
        long before = memLiveBlocks();
        dirtyLastErrorTexts();
        memSetFailAt(failAt);
        EXPECT_EQ(openAndReadFirstRow(connection).result, VL_E_OUT_OF_MEMORY) << failAt;
        memSetFailAt(0);
        EXPECT_EQ(memLiveBlocks(), before) << failAt;
        EXPECT_EQ(firstErrorText() + secondErrorText(), "") << failAt;
        EXPECT_EQ(runEmptyCommand(peer, connection), VL_OK) << failAt;
    }
}

TEST_F(PeerTest, AllocationFailureInACallersArrayLeavesNoTextToDestroyAgain)
{
    peer.reply("\"a\"\t<b>\t\n#0\n");
    Data room[2] = {{VL_DATA_INTEGER, {nullptr}}, {VL_DATA_INTEGER, {nullptr}}};
    Data *roomPointer = room;
    int count = 2;
    ASSERT_EQ(RDFDB_QueryOpen(connection, "select", 2, nullptr, nullptr), VL_OK);
    memSetFailAt(2); // the resource's text
    EXPECT_EQ(RDFDB_QueryNext(connection, &count, &roomPointer), VL_E_OUT_OF_MEMORY);
    memSetFailAt(0);
    EXPECT_EQ(room[0].type, VL_DATA_NONE); // its text was freed with the failure
    VL_DestroyDataArrayMembers(room, 2);   // and destroying again frees nothing
}

} // namespace
