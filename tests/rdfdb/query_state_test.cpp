// The query state of a connection: argument checks, busy and idle, a peer
// that goes away, and replies left unfinished by an early close.
#include "rdfdb/connection.h"
#include "rdfdb_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST_F(PeerTest, RefusedCallsEmptyTheTextsAndChangeNothing)
{
    int count = 0;
    Data *columns = nullptr;
    struct Case {
        const char *name;
        ResultCode expected;
        ResultCode (*call)(RdfdbConnection *, int *, Data **);
    };
    const Case cases[] = {
        {"open without connection", VL_E_INVALID_PARAMETER,
         [](RdfdbConnection *, int *n, Data **d) {
             return RDFDB_QueryOpen(nullptr, "select", RDFDB_QUERY_GENERAL, n, d);
         }},
        {"open without command", VL_E_INVALID_PARAMETER,
         [](RdfdbConnection *c, int *n, Data **d) {
             return RDFDB_QueryOpen(c, nullptr, RDFDB_QUERY_GENERAL, n, d);
         }},
        {"query type -1", RDFDB_E_QUERY_TYPE,
         [](RdfdbConnection *c, int *n, Data **d) { return RDFDB_QueryOpen(c, "select", -1, n, d); }},
        {"query type 3", RDFDB_E_QUERY_TYPE,
         [](RdfdbConnection *c, int *n, Data **d) { return RDFDB_QueryOpen(c, "select", 3, n, d); }},
        {"next without connection", VL_E_INVALID_PARAMETER,
         [](RdfdbConnection *, int *n, Data **d) { return RDFDB_QueryNext(nullptr, n, d); }},
        {"next while idle", RDFDB_E_NO_QUERY,
         [](RdfdbConnection *c, int *n, Data **d) { return RDFDB_QueryNext(c, n, d); }},
        {"close without connection", VL_E_INVALID_PARAMETER,
         [](RdfdbConnection *, int *, Data **) { return RDFDB_QueryClose(nullptr); }},
        {"disconnect without connection", VL_E_INVALID_PARAMETER,
         [](RdfdbConnection *, int *, Data **) { return RDFDB_Disconnect(nullptr); }},
        {"query type 3 in the helper", RDFDB_E_QUERY_TYPE,
         [](RdfdbConnection *c, int *, Data **) { return RDFDB_Query(c, "select", 3, nullptr); }},
    };
    for (const Case &c : cases) {
        dirtyLastErrorTexts();
        EXPECT_EQ(c.call(connection_, &count, &columns), c.expected) << c.name;
        EXPECT_EQ(firstErrorText() + secondErrorText(), "") << c.name;
        EXPECT_EQ(count, 0) << c.name;
        EXPECT_EQ(columns, nullptr) << c.name;
    }
    EXPECT_EQ(peer_.requests().size(), 1u); // the login only
    EXPECT_EQ(runEmptyCommand(peer_, connection_), VL_OK);
}

TEST_F(PeerTest, NegativeCountIsRefusedAndTheQueryStaysOpen)
{
    peer_.reply("<a>\t\n#0\n");
    ASSERT_EQ(RDFDB_QueryOpen(connection_, "select", RDFDB_QUERY_GENERAL, nullptr, nullptr), VL_OK);
    int count = -1;
    Data *columns = nullptr;
    EXPECT_EQ(RDFDB_QueryNext(connection_, &count, &columns), VL_E_INVALID_PARAMETER);
    count = 0;
    ASSERT_EQ(RDFDB_QueryNext(connection_, &count, &columns), VL_OK);
    VL_DestroyDataArray(columns, count);
    EXPECT_EQ(RDFDB_QueryNext(connection_, nullptr, nullptr), RDFDB_E_NO_MORE_RESULTS);
}

TEST_F(PeerTest, OpenWithoutPlacesSendsAndReturnsAtOnce)
{
    peer_.neverReply();
    ASSERT_EQ(
        RDFDB_QueryOpen(connection_, "insert into db (<a> <b> \"c\")", RDFDB_QUERY_GENERAL, nullptr, nullptr),
        VL_OK);
    ASSERT_TRUE(peer_.waitForRequests(2));
    EXPECT_EQ(peer_.lastRequest(), request("insert into db (<a> <b> \"c\")"));
    EXPECT_EQ(RDFDB_QueryClose(connection_), VL_OK);
    EXPECT_EQ(RDFDB_QueryClose(connection_), VL_OK);
    // The fixture's disconnect drains whatever is left; the peer closes on shutdown.
}

TEST_F(PeerTest, ServerClosingMidLineGives1ThenNoQuery)
{
    peer_.replyThenShutdown("<a>\t\n\"half a li");
    ASSERT_EQ(RDFDB_QueryOpen(connection_, "select", RDFDB_QUERY_GENERAL, nullptr, nullptr), VL_OK);
    EXPECT_EQ(RDFDB_QueryNext(connection_, nullptr, nullptr), VL_OK);
    dirtyLastErrorTexts();
    EXPECT_EQ(openAndReadFirstRow(connection_, "x").result, RDFDB_E_BUSY);
    int count = 0;
    Data *columns = nullptr;
    dirtyLastErrorTexts();
    EXPECT_EQ(RDFDB_QueryNext(connection_, &count, &columns), VL_E_ERROR);
    EXPECT_EQ(firstErrorText() + secondErrorText(), "");
    EXPECT_EQ(RDFDB_QueryNext(connection_, &count, &columns), RDFDB_E_NO_QUERY);
    // Nothing of that reply is left to wait for: the next command is sent,
    // and only its own reply, which cannot come, fails it.
    EXPECT_EQ(openAndReadFirstRow(connection_, "second").result, VL_E_ERROR);
    ASSERT_TRUE(peer_.waitForRequests(3));
    EXPECT_EQ(peer_.lastRequest(), request("second"));
    EXPECT_EQ(openAndReadFirstRow(connection_, "third").result, VL_E_ERROR);
    ASSERT_TRUE(peer_.waitForRequests(4));
    EXPECT_EQ(peer_.lastRequest(), request("third"));
}

TEST_F(PeerTest, FailedReceiveGives6AndTheNextCommandIsSent)
{
    peer_.neverReply();
    peer_.reply("?b\t\n<own>\t\n#0\n");
    ASSERT_EQ(RDFDB_QueryOpen(connection_, "first", RDFDB_QUERY_GENERAL, nullptr, nullptr), VL_OK);
    ASSERT_TRUE(peer_.waitForRequests(2));
    // A receive on no socket fails the way a broken connection's does,
    // while the peer stays there to show what is sent next.
    SocketHandle socketHandle = connection_->socketHandle;
    connection_->socketHandle = NO_SOCKET;
    dirtyLastErrorTexts();
    EXPECT_EQ(RDFDB_QueryNext(connection_, nullptr, nullptr), VL_E_NETWORK);
    EXPECT_EQ(firstErrorText() + secondErrorText(), "");
    connection_->socketHandle = socketHandle;
    EXPECT_EQ(RDFDB_QueryNext(connection_, nullptr, nullptr), RDFDB_E_NO_QUERY);
    RdfdbResultRow *rows = nullptr;
    EXPECT_EQ(RDFDB_Query(connection_, "second", RDFDB_QUERY_GENERAL, &rows), VL_OK);
    EXPECT_EQ(describeRows(rows), "var:b\nres:own\n");
    RDFDB_DestroyQueryResult(rows);
    EXPECT_EQ(peer_.lastRequest(), request("second"));
}

TEST_F(PeerTest, ResetConnectionGives6)
{
    peer_.replyThenReset("");
    dirtyLastErrorTexts();
    EXPECT_EQ(openAndReadFirstRow(connection_).result, VL_E_NETWORK);
    EXPECT_EQ(firstErrorText() + secondErrorText(), "");
    EXPECT_EQ(RDFDB_QueryNext(connection_, nullptr, nullptr), RDFDB_E_NO_QUERY);
    // The next command fails where its send or its reply does.
    ResultCode result = openAndReadFirstRow(connection_).result;
    EXPECT_TRUE(result == VL_E_ERROR || result == VL_E_NETWORK) << result;
}

TEST_F(PeerTest, PeerThatWentAwayGives1Or6AndNeverEndsTheProcess)
{
    peer_.replyThenClose("#0\n");
    ASSERT_EQ(RDFDB_Query(connection_, "select", RDFDB_QUERY_GENERAL, nullptr), VL_OK);
    // Sending to a closed peer: the first send may still pass (the peer then
    // answers with a reset), later ones fail; none may raise SIGPIPE.
    for (int attempt = 0; attempt < 4; ++attempt) {
        dirtyLastErrorTexts();
        ResultCode result = openAndReadFirstRow(connection_).result;
        EXPECT_TRUE(result == VL_E_ERROR || result == VL_E_NETWORK) << attempt << ": " << result;
        EXPECT_EQ(firstErrorText() + secondErrorText(), "");
        EXPECT_EQ(RDFDB_QueryNext(connection_, nullptr, nullptr), RDFDB_E_NO_QUERY);
    }
}

// How a query is stopped before its status line.
enum class Stop {
    Close,
    MalformedRow,
    LongLine,
    Callback,
    FailedAllocation
};

int stopAtFirstRow(int, Data *, void *)
{
    return 1;
}

ResultCode stopQuery(RdfdbConnection *connection, Stop how)
{
    int count = 0;
    Data *columns = nullptr;
    switch (how) {
    case Stop::Close: {
        ResultCode result = RDFDB_QueryOpen(connection, "first", RDFDB_QUERY_GENERAL, &count, &columns);
        VL_DestroyDataArray(columns, count);
        return result == VL_OK ? RDFDB_QueryClose(connection) : result;
    }
    case Stop::MalformedRow:
    case Stop::LongLine:
        return RDFDB_QueryOpen(connection, "first", RDFDB_QUERY_GENERAL, &count, &columns);
    case Stop::Callback:
        return RDFDB_QueryCallback(connection, "first", RDFDB_QUERY_GENERAL, stopAtFirstRow, nullptr);
    case Stop::FailedAllocation: {
        memSetFailAt(1);
        ResultCode result = RDFDB_QueryOpen(connection, "first", RDFDB_QUERY_GENERAL, &count, &columns);
        memSetFailAt(0);
        return result;
    }
    }
    return -1;
}

TEST_F(PeerTest, NextCommandReadsOnlyItsOwnRowsAfterAnEarlyStop)
{
    const std::string threeRows = "?a\t\n<one>\t\n<two>\t\n<three>\t\n#0:first:done\n";
    // After the first row of the first, its rest and status line wait in the
    // read-ahead; much of the second is still on its way.
    std::string described;
    const std::string inReadAhead = "?a\t\n" + resourceRows(READ_AHEAD_SIZE / 2, &described) + "#0\n";
    const std::string beyondReadAhead = "?a\t\n" + resourceRows(3 * READ_AHEAD_SIZE, &described) + "#0\n";
    struct Case {
        Stop how;
        std::string reply;
        ResultCode stopResult;
        bool inPieces;
    };
    const Case cases[] = {
        {Stop::Close, threeRows, VL_OK, false},
        {Stop::Close, threeRows, VL_OK, true}, // the rest still on its way
        {Stop::MalformedRow, "<bad\t\n<two>\t\n#0\n", VL_E_BAD_REPLY, false},
        {Stop::LongLine, std::string(5000, 'z') + "\n<two>\t\n#0\n", RDFDB_E_LINE_TOO_LONG, true},
        {Stop::LongLine, "#" + std::string(3000, '9') + "\n", RDFDB_E_LINE_TOO_LONG, false},
        {Stop::Callback, threeRows, VL_OK, true},
        {Stop::FailedAllocation, threeRows, VL_E_OUT_OF_MEMORY, false},
        {Stop::Close, inReadAhead, VL_OK, false},
        {Stop::Close, beyondReadAhead, VL_OK, false},
        {Stop::Callback, beyondReadAhead, VL_OK, false},
        {Stop::MalformedRow, "<bad\t\n" + resourceRows(3 * READ_AHEAD_SIZE, &described) + "#0\n",
         VL_E_BAD_REPLY, false},
    };
    int index = 0;
    for (const Case &c : cases) {
        if (c.inPieces)
            peer_.replyInPieces(c.reply, 9, 1);
        else
            peer_.reply(c.reply);
        peer_.reply("?b\t\n<own>\t\n#0\n");
        EXPECT_EQ(stopQuery(connection_, c.how), c.stopResult) << index;
        RdfdbResultRow *rows = nullptr;
        EXPECT_EQ(RDFDB_Query(connection_, "second", RDFDB_QUERY_GENERAL, &rows), VL_OK) << index;
        EXPECT_EQ(describeRows(rows), "var:b\nres:own\n") << index;
        RDFDB_DestroyQueryResult(rows);
        ++index;
    }
}

} // namespace

namespace {

TEST(TimeLimit, TheRestOfAReplyCutShortIsDroppedBeforeTheNextCommandIsSent)
{
    ScriptedPeer peer;
    const RdfdbCredentials credentials = {"tester", "secret"};
    RdfdbConnection *connection = nullptr;
    ASSERT_EQ(RDFDB_ConnectWithTimeout("127.0.0.1", peer.port(), 0, &credentials, 100, &connection), VL_OK);
    // The reply pauses longer than the limit before each of its last lines.
    peer.replyInPieces("<a>\t\n<b>\t\n#0\n", 5, 250);
    peer.reply("?own\t\n#0\n");
    ASSERT_EQ(RDFDB_QueryOpen(connection, "first", RDFDB_QUERY_GENERAL, nullptr, nullptr), VL_OK);
    EXPECT_EQ(RDFDB_QueryNext(connection, nullptr, nullptr), VL_OK);
    EXPECT_EQ(RDFDB_QueryNext(connection, nullptr, nullptr), VL_E_NETWORK);
    EXPECT_EQ(firstErrorText(), "Time limit passed");
    EXPECT_EQ(RDFDB_QueryNext(connection, nullptr, nullptr), RDFDB_E_NO_QUERY);
    // The stream is whole, so the rest still comes: until it has been
    // dropped the next command fails with 6 and is not sent.
    RdfdbResultRow *rows = nullptr;
    ResultCode result;
    for (int attempt = 0; attempt < 40; ++attempt) {
        result = RDFDB_Query(connection, "second", RDFDB_QUERY_GENERAL, &rows);
        if (result != VL_E_NETWORK)
            break;
        EXPECT_EQ(firstErrorText(), "Time limit passed");
        EXPECT_EQ(peer.requests().size(), 2u); // the login and "first"
    }
    ASSERT_EQ(result, VL_OK);
    EXPECT_EQ(describeRows(rows), "var:own\n");
    RDFDB_DestroyQueryResult(rows);
    EXPECT_EQ(peer.lastRequest(), request("second"));
    EXPECT_EQ(RDFDB_Disconnect(connection), VL_OK);
}

} // namespace

namespace {

TEST(TimeLimit, ACommandCutShortByTheLimitIsNeverGluedToTheNext)
{
    // The server reads nothing for a while after the login, so a command far
    // larger than the socket buffers leaves only in part.
    const int pauseMs = 1000;
    ScriptedPeer peer;
    peer.scriptLogins();
    peer.replyThenStopReading("#0\n", pauseMs);
    const RdfdbCredentials credentials = {"tester", "secret"};
    RdfdbConnection *connection = nullptr;
    ASSERT_EQ(RDFDB_ConnectWithTimeout("127.0.0.1", peer.port(), 0, &credentials, 150, &connection), VL_OK);
    auto readingAgain = std::chrono::steady_clock::now() + std::chrono::milliseconds(pauseMs + 300);
    const std::string large = "select " + std::string(16 * 1024 * 1024, 'x');
    EXPECT_EQ(RDFDB_Query(connection, large.c_str(), RDFDB_QUERY_GENERAL, nullptr), VL_E_NETWORK);
    EXPECT_EQ(firstErrorText(), "Time limit passed");
    EXPECT_EQ(secondErrorText(),
              "The server took no more of the command within the time limit of 150 ms; the "
              "connection sends nothing more.");
    // Once the server reads again, whatever is sent would be read as the
    // cut command's rest: nothing more leaves.
    std::this_thread::sleep_until(readingAgain);
    RdfdbResultRow *rows = nullptr;
    EXPECT_EQ(RDFDB_Query(connection, "select small", RDFDB_QUERY_GENERAL, &rows), VL_E_NETWORK);
    EXPECT_EQ(rows, nullptr);
    EXPECT_EQ(firstErrorText(), "Connection unusable");
    EXPECT_EQ(RDFDB_QueryNext(connection, nullptr, nullptr), RDFDB_E_NO_QUERY);
    // The server meets the cut command's end with the stream's.
    EXPECT_TRUE(peer.waitForEndedConnections(1));
    EXPECT_EQ(peer.requests().size(), 1u); // the login only
    EXPECT_EQ(RDFDB_Disconnect(connection), VL_OK);
}

} // namespace
