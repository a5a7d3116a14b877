// The whole-query helpers: RDFDB_Query, RDFDB_QueryCallback, RDFDB_DestroyQueryResult.
#include "rdfdb_test_util.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Calls {
    std::vector<std::string> rows;
    int stopAfter = 0; // 0: never stop
};

int recordRow(int count, Data *columns, void *userData)
{
    Calls *calls = static_cast<Calls *>(userData);
    calls->rows.push_back(describeRow(count, columns));
    return calls->stopAfter != 0 && static_cast<int>(calls->rows.size()) >= calls->stopAfter;
}

RdfdbResultRow *const untouched = reinterpret_cast<RdfdbResultRow *>(0x1234);

TEST_F(PeerTest, ReplyOfOnlyTheStatusLine)
{
    peer_.reply("#0\n").reply("#0\n").reply("#0\n");
    EXPECT_EQ(RDFDB_Query(connection_, "insert", RDFDB_QUERY_GENERAL, nullptr), VL_OK);
    RdfdbResultRow *rows = untouched;
    EXPECT_EQ(RDFDB_Query(connection_, "select", RDFDB_QUERY_GENERAL, &rows), RDFDB_E_NO_MORE_RESULTS);
    EXPECT_EQ(rows, untouched);
    Calls calls;
    EXPECT_EQ(RDFDB_QueryCallback(connection_, "select", RDFDB_QUERY_GENERAL, recordRow, &calls),
              RDFDB_E_NO_MORE_RESULTS);
    EXPECT_TRUE(calls.rows.empty());
}

TEST_F(PeerTest, CollectsEveryRowWithTheFirstRowsCount)
{
    const std::string reply = "?a\t?b\t\n<s1>\t\"v1\"\t\n<s2>\t\t\n<s3>\t3\t<extra>\t\n#0\n";
    const std::string expected = "var:a | var:b\nres:s1 | lit:v1\nres:s2 | null\nres:s3 | int:3\n";
    peer_.reply(reply).reply(reply);
    RdfdbResultRow *rows = nullptr;
    ASSERT_EQ(RDFDB_Query(connection_, "select ?a ?b", RDFDB_QUERY_GENERAL, &rows), VL_OK);
    EXPECT_EQ(describeRows(rows), expected);
    for (RdfdbResultRow *row = rows; row != nullptr; row = row->next)
        EXPECT_EQ(row->columns, reinterpret_cast<Data *>(row + 1)); // elements in the same block
    RDFDB_DestroyQueryResult(rows);

    Calls calls;
    ASSERT_EQ(RDFDB_QueryCallback(connection_, "select ?a ?b", RDFDB_QUERY_GENERAL, recordRow, &calls),
              VL_OK);
    std::string seen;
    for (const std::string &row : calls.rows)
        seen += row + "\n";
    EXPECT_EQ(seen, expected);
}

TEST_F(PeerTest, FailuresLeaveNoListAndPassTheCodeThrough)
{
    struct Case {
        const char *name;
        std::string reply;
        ResultCode expected;
        size_t callbackCalls;
        const char *second;
    };
    const Case cases[] = {
        {"short later row", "?a\t?b\t\n<s1>\t<o1>\t\n<s2>\t\n#0\n", VL_E_BAD_REPLY, 2, ""},
        {"server status", "?a\t\n<s1>\t\n#-5:no:such database\n", RDFDB_E_NO_DATABASE, 2, "such database"},
        {"no field first, fields later", "\n<a>\t\n#0\n", VL_E_BAD_REPLY, 1, ""},
    };
    for (const Case &c : cases) {
        peer_.reply(c.reply).reply(c.reply);
        long before = memLiveBlocks();
        RdfdbResultRow *rows = untouched;
        EXPECT_EQ(RDFDB_Query(connection_, "select", RDFDB_QUERY_GENERAL, &rows), c.expected) << c.name;
        EXPECT_EQ(rows, untouched) << c.name;
        EXPECT_EQ(secondErrorText(), c.second) << c.name;
        EXPECT_EQ(memLiveBlocks(), before) << c.name;

        Calls calls;
        EXPECT_EQ(RDFDB_QueryCallback(connection_, "select", RDFDB_QUERY_GENERAL, recordRow, &calls),
                  c.expected)
            << c.name;
        EXPECT_EQ(calls.rows.size(), c.callbackCalls) << c.name;
        EXPECT_EQ(memLiveBlocks(), before) << c.name;
        EXPECT_EQ(runEmptyCommand(peer_, connection_), VL_OK) << c.name;
    }
}

TEST_F(PeerTest, RowsWithoutAnyFieldKeepACountOfZero)
{
    peer_.reply("\n\n#0\n").reply("\n\n#0\n");
    RdfdbResultRow *rows = nullptr;
    ASSERT_EQ(RDFDB_Query(connection_, "select", RDFDB_QUERY_GENERAL, &rows), VL_OK);
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(rows->next, nullptr);
    EXPECT_EQ(rows->columnCount, 0);
    EXPECT_EQ(rows->next->columnCount, 0);
    EXPECT_EQ(rows->next->next, nullptr);
    RDFDB_DestroyQueryResult(rows);
    Calls calls;
    EXPECT_EQ(RDFDB_QueryCallback(connection_, "select", RDFDB_QUERY_GENERAL, recordRow, &calls), VL_OK);
    EXPECT_EQ(calls.rows, std::vector<std::string>({"", ""}));
}

TEST_F(PeerTest, CallbackThatStopsEndsTheQueryAtOnce)
{
    peer_.reply("?a\t\n<one>\t\n<two>\t\n#0\n");
    Calls calls;
    calls.stopAfter = 1;
    EXPECT_EQ(RDFDB_QueryCallback(connection_, "select", RDFDB_QUERY_GENERAL, recordRow, &calls), VL_OK);
    EXPECT_EQ(calls.rows, std::vector<std::string>({"var:a"}));
    EXPECT_EQ(RDFDB_QueryNext(connection_, nullptr, nullptr), RDFDB_E_NO_QUERY);
}

int takeOverTexts(int count, Data *columns, void *userData)
{
    std::vector<char *> *kept = static_cast<std::vector<char *> *>(userData);
    for (int i = 0; i < count; ++i) {
        if (columns[i].type == VL_DATA_RESOURCE) {
            kept->push_back(columns[i].value.text);
            columns[i].type = VL_DATA_NONE;
        }
    }
    return 0;
}

TEST_F(PeerTest, CallbackMayTakeTextsOver)
{
    peer_.reply("<a>\t\"x\"\t\n<b>\t\"y\"\t\n#0\n");
    std::vector<char *> kept;
    long before = memLiveBlocks();
    ASSERT_EQ(RDFDB_QueryCallback(connection_, "select", RDFDB_QUERY_GENERAL, takeOverTexts, &kept), VL_OK);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_STREQ(kept[0], "a");
    EXPECT_STREQ(kept[1], "b");
    EXPECT_EQ(memLiveBlocks(), before + 2);
    for (char *text : kept)
        VL_Free(text);
}

TEST_F(PeerTest, HelpersRefuseMissingArguments)
{
    Calls calls;
    RdfdbResultRow *rows = untouched;
    dirtyLastErrorTexts();
    EXPECT_EQ(RDFDB_QueryCallback(connection_, "select", RDFDB_QUERY_GENERAL, nullptr, &calls),
              VL_E_INVALID_PARAMETER);
    EXPECT_EQ(firstErrorText() + secondErrorText(), "");
    EXPECT_EQ(RDFDB_Query(connection_, nullptr, RDFDB_QUERY_GENERAL, &rows), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(RDFDB_QueryCallback(nullptr, "select", RDFDB_QUERY_GENERAL, recordRow, &calls),
              VL_E_INVALID_PARAMETER);
    EXPECT_EQ(RDFDB_QueryCallback(connection_, "select", -1, recordRow, &calls), RDFDB_E_QUERY_TYPE);
    EXPECT_EQ(rows, untouched);
    RDFDB_DestroyQueryResult(nullptr);
    EXPECT_EQ(peer_.requests().size(), 1u);
}

TEST_F(PeerTest, HelpersSurviveEveryAllocationFailure)
{
    const std::string reply = "?a\t?b\t\n<s1>\t\"v1\"\t\n<s2>\t\"v2\"\t\n#0\n";
    const std::string expected = "var:a | var:b\nres:s1 | lit:v1\nres:s2 | lit:v2\n";
    for (int helper = 0; helper < 2; ++helper) {
        for (long failAt = 1;; ++failAt) {
            peer_.reply(reply);
            long before = memLiveBlocks();
            dirtyLastErrorTexts();
            RdfdbResultRow *rows = untouched;
            Calls calls;
            memSetFailAt(failAt);
            ResultCode result = helper == 0 ? RDFDB_Query(connection_, "select", RDFDB_QUERY_GENERAL, &rows)
                                            : RDFDB_QueryCallback(connection_, "select", RDFDB_QUERY_GENERAL,
                                                                  recordRow, &calls);
            memSetFailAt(0);
            if (result == VL_OK) {
                std::string seen = describeRows(helper == 0 ? rows : nullptr);
                for (const std::string &row : calls.rows)
                    seen += row + "\n";
                EXPECT_EQ(seen, expected);
                RDFDB_DestroyQueryResult(helper == 0 ? rows : nullptr);
                EXPECT_EQ(memLiveBlocks(), before);
                EXPECT_GT(failAt, 4);
                break;
            }
            EXPECT_EQ(result, VL_E_OUT_OF_MEMORY) << helper << " " << failAt;
            EXPECT_EQ(rows, untouched);
            EXPECT_EQ(firstErrorText() + secondErrorText(), "");
            EXPECT_EQ(memLiveBlocks(), before) << helper << " " << failAt;
            ASSERT_LT(failAt, 40);
        }
        EXPECT_EQ(runEmptyCommand(peer_, connection_), VL_OK);
    }
}

} // namespace
