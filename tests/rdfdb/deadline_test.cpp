// deadline_test.cpp - RDFDB_SetTimeLimit: one limit for all the waits of a
// connection from the call on, across calls, each wait shrunk to what is
// left of it, where RDFDB_ConnectWithTimeout bounds each wait on its own.
#include "scripted_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

const RdfdbCredentials CREDENTIALS = {"tester", "secret"};

long long millisecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

TEST(Deadline, BoundsAllWaitsTogether)
{
    // A reply of 29 bytes, one every 20 ms: each wait is far under the
    // connection's own limit of 250 ms, the whole reply takes 580 ms.
    const std::string reply = "?a\t\n\"a dripping reply\"\t\n#0\n";
    struct Case {
        const char *what;
        int limit; // 0: no RDFDB_SetTimeLimit
        ResultCode expected;
        long long atMost; // ms
    } cases[] = {
        {"each wait bounded alone: the reply arrives", 0, VL_OK, 5000},
        {"a limit of 150 ms for the whole", 150, VL_E_NETWORK, 400},
        {"a limit long enough", 5000, VL_OK, 5000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPeer peer;
        RdfdbConnection *connection = nullptr;
        ASSERT_EQ(RDFDB_ConnectWithTimeout("127.0.0.1", peer.port(), 0, &CREDENTIALS, 250, &connection),
                  VL_OK);
        peer.replyInPieces(reply, 1, 20);
        auto start = std::chrono::steady_clock::now();
        if (c.limit != 0) {
            ASSERT_EQ(RDFDB_SetTimeLimit(connection, c.limit), VL_OK);
        }
        RdfdbResultRow *rows = nullptr;
        EXPECT_EQ(RDFDB_Query(connection, "select", RDFDB_QUERY_SINGLE_VARIABLE, &rows), c.expected);
        EXPECT_LE(millisecondsSince(start), c.atMost);
        if (c.expected != VL_OK) {
            const char *first = nullptr;
            const char *second = nullptr;
            VL_GetLastError(c.expected, VL_ERRTEXT_FIRST, &first);
            VL_GetLastError(c.expected, VL_ERRTEXT_SECOND, &second);
            EXPECT_STREQ(first, "Time limit passed");
            EXPECT_NE(std::string(second).find("150 ms"), std::string::npos) << second;
        }
        RDFDB_DestroyQueryResult(rows);
        // Removing the limit leaves the connection's own: the next query,
        // after the rest of the dripping reply is dropped, is answered.
        ASSERT_EQ(RDFDB_SetTimeLimit(connection, 0), VL_OK);
        peer.reply("?a\t\n\"next\"\t\n#0\n");
        rows = nullptr;
        EXPECT_EQ(RDFDB_Query(connection, "select", RDFDB_QUERY_SINGLE_VARIABLE, &rows), VL_OK);
        RDFDB_DestroyQueryResult(rows);
        RDFDB_Disconnect(connection);
    }
}

TEST(Deadline, OneLimitSpansSeveralCalls)
{
    ScriptedPeer peer;
    RdfdbConnection *connection = peer.connect();
    ASSERT_NE(connection, nullptr);
    // Two replies of 100 ms each, a limit of 150 ms for both: the first is
    // read, the second is cut.
    peer.replyInPieces("?a\t\n\"one\"\t\n#0\n", 3, 20).replyInPieces("?a\t\n\"two\"\t\n#0\n", 3, 20);
    ASSERT_EQ(RDFDB_SetTimeLimit(connection, 150), VL_OK);
    RdfdbResultRow *rows = nullptr;
    EXPECT_EQ(RDFDB_Query(connection, "select", RDFDB_QUERY_SINGLE_VARIABLE, &rows), VL_OK);
    RDFDB_DestroyQueryResult(rows);
    rows = nullptr;
    EXPECT_EQ(RDFDB_Query(connection, "select", RDFDB_QUERY_SINGLE_VARIABLE, &rows), VL_E_NETWORK);
    RDFDB_DestroyQueryResult(rows);
    // A connection made without a limit drains at Disconnect within the
    // limit too.
    RDFDB_Disconnect(connection);
}

TEST(Deadline, RefusesANullConnectionAndANegativeLimit)
{
    EXPECT_EQ(RDFDB_SetTimeLimit(nullptr, 100), VL_E_INVALID_PARAMETER);
    ScriptedPeer peer;
    RdfdbConnection *connection = peer.connect();
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(RDFDB_SetTimeLimit(connection, -1), VL_E_INVALID_PARAMETER);
    RDFDB_Disconnect(connection);
}

} // namespace
