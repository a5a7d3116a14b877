// Opening, logging in, cloning and closing connections.
#include "rdfdb_test_util.h"

#include "allocation_sweep.h"
#include "common/memory.h"
#include "loopback_listener.h"

#include <gtest/gtest.h>

#include <chrono>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

RdfdbConnection *const untouched = reinterpret_cast<RdfdbConnection *>(0x1234);

TEST(Connect, RefusedArgumentsEmptyTheTextsAndStoreNothing)
{
    const std::string unresolvable = std::string(64, 'a') + ".invalid"; // a label over 63 characters
    const RdfdbCredentials good = {"u", "p"};
    const RdfdbCredentials noUser = {nullptr, "p"};
    const RdfdbCredentials noPassword = {"u", nullptr};
    RdfdbConnection *out = untouched;
    struct Case {
        const char *host;
        int serverType;
        const RdfdbCredentials *credentials;
        RdfdbConnection **out;
        ResultCode expected;
    };
    const Case cases[] = {
        {nullptr, 0, &good, &out, VL_E_INVALID_PARAMETER},
        {"127.0.0.1", 0, &good, nullptr, VL_E_INVALID_PARAMETER},
        {"127.0.0.1", 1, &good, &out, RDFDB_E_SERVER_TYPE},
        {unresolvable.c_str(), -1, &good, &out, RDFDB_E_SERVER_TYPE}, // before any lookup
        {"127.0.0.1", 0, nullptr, &out, VL_E_INVALID_PARAMETER},
        {"127.0.0.1", 0, &noUser, &out, VL_E_INVALID_PARAMETER},
        {"127.0.0.1", 0, &noPassword, &out, VL_E_INVALID_PARAMETER},
        {unresolvable.c_str(), 0, &good, &out, RDFDB_E_HOST_NOT_FOUND},
    };
    socketLayerStart();
    long before = memLiveBlocks();
    int index = 0;
    for (const Case &c : cases) {
        dirtyLastErrorTexts();
        EXPECT_EQ(RDFDB_Connect(c.host, 7001, c.serverType, c.credentials, c.out), c.expected) << index;
        EXPECT_EQ(firstErrorText() + secondErrorText(), "") << index;
        EXPECT_EQ(out, untouched) << index;
        ++index;
    }
    EXPECT_EQ(memLiveBlocks(), before);
    socketLayerStop();
}

TEST(Connect, NobodyListeningGives6)
{
    socketLayerStart();
    uint16_t port = 0;
    SocketHandle listener = listenOnLoopback(&port);
    ASSERT_NE(listener, NO_SOCKET);
    socketClose(listener); // the port is now free and refuses connections
    const RdfdbCredentials credentials = {"u", "p"};
    RdfdbConnection *out = untouched;
    long before = memLiveBlocks();
    dirtyLastErrorTexts();
    EXPECT_EQ(RDFDB_Connect("127.0.0.1", port, 0, &credentials, &out), VL_E_NETWORK);
    EXPECT_EQ(firstErrorText() + secondErrorText(), "");
    EXPECT_EQ(out, untouched);
    EXPECT_EQ(memLiveBlocks(), before);
    socketLayerStop();
}

TEST(Connect, LoginCommandQuotesBothCredentials)
{
    struct Case {
        const char *user;
        const char *password;
        const char *command;
    };
    const Case cases[] = {
        {"admin", "", "login \"admin\" \"\""},
        {"a\"b", "p\\w\t\n'", "login \"a\\\"b\" \"p\\\\w\\t\\n'\""},
    };
    for (const Case &c : cases) {
        ScriptedPeer peer;
        RdfdbConnection *connection = peer.connect(c.user, c.password);
        ASSERT_NE(connection, nullptr);
        EXPECT_EQ(peer.lastRequest(), request(c.command));
        EXPECT_EQ(RDFDB_Disconnect(connection), VL_OK);
    }
}

TEST(Connect, PortUsesItsLow16Bits)
{
    ScriptedPeer peer;
    const RdfdbCredentials credentials = {"u", "p"};
    RdfdbConnection *connection = nullptr;
    ASSERT_EQ(RDFDB_Connect("127.0.0.1", 0x10000 + peer.port(), 0, &credentials, &connection), VL_OK);
    EXPECT_EQ(RDFDB_Disconnect(connection), VL_OK);
}

TEST(Connect, LoginOutcomes)
{
    struct Case {
        const char *name;
        std::string reply;
        bool closeAfter;
        ResultCode expected;
        const char *first;
        const char *second;
    };
    const Case cases[] = {
        {"refused", "#-7:bad:login\n", false, RDFDB_E_UNAUTHORIZED, "bad", "login"},
        {"rows are skipped", "<a>\t\n?b\t\n#0:hello\n", false, VL_OK, "hello", ""},
        {"server goes away", "<a>\t\n", true, VL_E_ERROR, "", ""},
        {"bad row is still skipped", "bad\n#0\n", false, VL_OK, "", ""},
    };
    for (const Case &c : cases) {
        ScriptedPeer peer;
        peer.scriptLogins();
        if (c.closeAfter)
            peer.replyThenClose(c.reply);
        else
            peer.reply(c.reply);
        long before = memLiveBlocks();
        const RdfdbCredentials credentials = {"u", "p"};
        RdfdbConnection *out = untouched;
        dirtyLastErrorTexts();
        ResultCode result = RDFDB_Connect("127.0.0.1", peer.port(), 0, &credentials, &out);
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(firstErrorText(), c.first) << c.name;
        EXPECT_EQ(secondErrorText(), c.second) << c.name;
        if (result == VL_OK) {
            EXPECT_EQ(RDFDB_Disconnect(out), VL_OK);
        } else {
            EXPECT_EQ(out, untouched) << c.name;
        }
        EXPECT_EQ(memLiveBlocks(), before) << c.name;
    }
}

TEST(Connect, AllocationFailuresLeaveNothingBehind)
{
    ScriptedPeer peer;
    const RdfdbCredentials credentials = {"user", "password"};
    long before = 0;
    RdfdbConnection *out = untouched;
    auto prepare = [&] {
        before = memLiveBlocks();
        out = untouched;
        dirtyLastErrorTexts();
    };
    auto connect = [&] { return RDFDB_Connect("127.0.0.1", peer.port(), 0, &credentials, &out); };
    auto check = [&](ResultCode result, bool allocationFailed) {
        if (allocationFailed) {
            EXPECT_EQ(result, VL_E_OUT_OF_MEMORY);
            EXPECT_EQ(firstErrorText() + secondErrorText(), "");
            EXPECT_EQ(out, untouched);
            EXPECT_EQ(peer.requests().size(), 0u); // no login was sent
        } else {
            EXPECT_EQ(result, VL_OK);
            EXPECT_EQ(RDFDB_Disconnect(out), VL_OK);
        }
        EXPECT_EQ(memLiveBlocks(), before);
    };
    // record, credential record, user, password, login command
    EXPECT_GE(failEachAllocationInTurn(prepare, connect, check), 5);
}

TEST_F(PeerTest, CloneLogsInAnewToTheSameServer)
{
    RdfdbConnection *clone = untouched;
    ASSERT_EQ(RDFDB_CloneConnection(connection_, &clone), VL_OK);
    EXPECT_EQ(peer_.connectionCount(), 2);
    const std::vector<std::string> logins = {request("login \"tester\" \"secret\""),
                                             request("login \"tester\" \"secret\"")};
    EXPECT_EQ(peer_.requests(), logins);
    // Both serve queries, each its own.
    peer_.reply("<from clone>\t\n#0\n").reply("<from source>\t\n#0\n");
    EXPECT_EQ(openAndReadFirstRow(clone).row, "res:from clone");
    EXPECT_EQ(openAndReadFirstRow(connection_).row, "res:from source");
    EXPECT_EQ(RDFDB_Disconnect(clone), VL_OK);
}

TEST_F(PeerTest, CloneOfAQueryingConnectionLeavesItsQueryAlone)
{
    peer_.reply("<a>\t\n<b>\t\n#0\n");
    ASSERT_EQ(openAndReadFirstRow(connection_).row, "res:a");
    RdfdbConnection *clone = nullptr;
    ASSERT_EQ(RDFDB_CloneConnection(connection_, &clone), VL_OK);
    int count = 0;
    Data *columns = nullptr;
    ASSERT_EQ(RDFDB_QueryNext(connection_, &count, &columns), VL_OK);
    EXPECT_EQ(describeRow(count, columns), "res:b");
    VL_DestroyDataArray(columns, count);
    EXPECT_EQ(RDFDB_Disconnect(clone), VL_OK);
}

TEST_F(PeerTest, CloneRefusesMissingArgumentsAndFailedAllocations)
{
    RdfdbConnection *clone = untouched;
    dirtyLastErrorTexts();
    EXPECT_EQ(RDFDB_CloneConnection(nullptr, &clone), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(RDFDB_CloneConnection(connection_, nullptr), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(firstErrorText() + secondErrorText(), "");
    long before = 0;
    auto prepare = [&] {
        before = memLiveBlocks();
        clone = untouched;
    };
    auto cloneConnection = [&] { return RDFDB_CloneConnection(connection_, &clone); };
    auto check = [&](ResultCode result, bool allocationFailed) {
        if (allocationFailed) {
            EXPECT_EQ(result, VL_E_OUT_OF_MEMORY);
            EXPECT_EQ(clone, untouched);
        } else {
            EXPECT_EQ(result, VL_OK);
            EXPECT_EQ(RDFDB_Disconnect(clone), VL_OK);
        }
        EXPECT_EQ(memLiveBlocks(), before);
    };
    EXPECT_GE(failEachAllocationInTurn(prepare, cloneConnection, check), 5);
    EXPECT_EQ(runEmptyCommand(peer_, connection_), VL_OK);
}

TEST_F(PeerTest, DisconnectWithAQueryOpenDrainsAndFrees)
{
    peer_.reply("<a>\t\n<b>\t\n<c>\t\n#0\n");
    ASSERT_EQ(openAndReadFirstRow(connection_).row, "res:a");
    EXPECT_EQ(RDFDB_Disconnect(connection_), VL_OK);
    connection_ = nullptr;
}

#ifndef _WIN32
TEST(Connect, SocketOnDescriptorZeroIsUsedAndClosed)
{
    ScriptedPeer peer;
    int savedInput = dup(0);
    ASSERT_GE(savedInput, 0);
    close(0);
    RdfdbConnection *connection = peer.connect();
    peer.reply("<a>\t\n#0\n");
    std::string row = connection != nullptr ? openAndReadFirstRow(connection).row : "";
    if (connection != nullptr)
        RDFDB_Disconnect(connection);
    bool descriptorZeroOpen = fcntl(0, F_GETFD) != -1;
    dup2(savedInput, 0);
    close(savedInput);
    EXPECT_EQ(row, "res:a");
    EXPECT_FALSE(descriptorZeroOpen);
}
#endif

} // namespace

namespace {

const int TIME_LIMIT_MS = 200;
// Far above the limit, far below a hang: a wait that ignored the limit
// would block the test for ever (the peer never answers).
const double GENEROUS_BOUND_SECONDS = 5.0;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

TEST(ConnectWithTimeout, RefusesALimitThatIsNotPositive)
{
    const RdfdbCredentials credentials = {"u", "p"};
    for (int limit : {0, -1, -250}) {
        RdfdbConnection *out = untouched;
        dirtyLastErrorTexts();
        EXPECT_EQ(RDFDB_ConnectWithTimeout("127.0.0.1", 7001, 0, &credentials, limit, &out),
                  VL_E_INVALID_PARAMETER)
            << limit;
        EXPECT_EQ(firstErrorText() + secondErrorText(), "") << limit;
        EXPECT_EQ(out, untouched) << limit;
    }
}

TEST(ConnectWithTimeout, RefusedConnectIsNotATimeout)
{
    socketLayerStart();
    uint16_t port = 0;
    SocketHandle listener = listenOnLoopback(&port);
    ASSERT_NE(listener, NO_SOCKET);
    socketClose(listener);
    const RdfdbCredentials credentials = {"u", "p"};
    RdfdbConnection *out = untouched;
    long before = memLiveBlocks();
    dirtyLastErrorTexts();
    EXPECT_EQ(RDFDB_ConnectWithTimeout("127.0.0.1", port, 0, &credentials, TIME_LIMIT_MS, &out),
              VL_E_NETWORK);
    EXPECT_EQ(firstErrorText() + secondErrorText(), "");
    EXPECT_EQ(out, untouched);
    EXPECT_EQ(memLiveBlocks(), before);
    socketLayerStop();
}

TEST(ConnectWithTimeout, UnansweredLoginEndsWithinTheLimit)
{
    ScriptedPeer peer;
    peer.scriptLogins();
    peer.neverReply();
    const RdfdbCredentials credentials = {"tester", "secret"};
    RdfdbConnection *out = untouched;
    long before = memLiveBlocks();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RDFDB_ConnectWithTimeout("127.0.0.1", peer.port(), 0, &credentials, TIME_LIMIT_MS, &out),
              VL_E_NETWORK);
    EXPECT_LT(secondsSince(start), GENEROUS_BOUND_SECONDS);
    EXPECT_EQ(firstErrorText(), "Time limit passed");
    EXPECT_EQ(secondErrorText(), "The server did not answer within the time limit of 200 ms.");
    EXPECT_EQ(out, untouched);
    EXPECT_EQ(memLiveBlocks(), before);
}

TEST(ConnectWithTimeout, AnUnansweredLoginCostsOneWaitNotTwo)
{
    // A listener that nobody serves: the system completes the connect, and
    // nothing ever reads, answers or closes. Dropping the connection whose
    // login went unanswered must not wait for that side to close as well.
    const int limitMs = 1000;
    socketLayerStart();
    uint16_t port = 0;
    SocketHandle listener = listenOnLoopback(&port);
    ASSERT_NE(listener, NO_SOCKET);
    const RdfdbCredentials credentials = {"tester", "secret"};
    RdfdbConnection *out = untouched;
    long before = memLiveBlocks();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RDFDB_ConnectWithTimeout("127.0.0.1", port, 0, &credentials, limitMs, &out), VL_E_NETWORK);
    EXPECT_LT(secondsSince(start), 1.9);
    EXPECT_EQ(firstErrorText(), "Time limit passed");
    EXPECT_EQ(out, untouched);
    EXPECT_EQ(memLiveBlocks(), before);
    socketClose(listener);
    socketLayerStop();
}

TEST(ConnectWithTimeout, BoundsEveryReplyOfTheConnectionAndOfItsClones)
{
    // The texts and the clones keep the limit as given, whatever the system
    // stores: Linux keeps a socket's limit in clock ticks, so 101 ms reads
    // back as 104 ms and 250 ms as 252 ms where a tick is 4 ms.
    for (int limitMs : {101, 250}) {
        ScriptedPeer peer;
        const RdfdbCredentials credentials = {"tester", "secret"};
        RdfdbConnection *connection = nullptr;
        ASSERT_EQ(RDFDB_ConnectWithTimeout("127.0.0.1", peer.port(), 0, &credentials, limitMs, &connection),
                  VL_OK);
        RdfdbConnection *clone = nullptr;
        ASSERT_EQ(RDFDB_CloneConnection(connection, &clone), VL_OK);

        peer.reply("?a\t\n\"one\"\t\n#0\n");
        RdfdbResultRow *rows = nullptr;
        EXPECT_EQ(RDFDB_Query(connection, "select", RDFDB_QUERY_SINGLE_VARIABLE, &rows), VL_OK)
            << "an answered query is not cut short";
        RDFDB_DestroyQueryResult(rows);

        for (RdfdbConnection *timed : {connection, clone}) {
            peer.neverReply();
            auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(RDFDB_Query(timed, "select", RDFDB_QUERY_SINGLE_VARIABLE, nullptr), VL_E_NETWORK);
            EXPECT_LT(secondsSince(start), GENEROUS_BOUND_SECONDS);
            EXPECT_EQ(firstErrorText(), "Time limit passed");
            EXPECT_EQ(secondErrorText(), "The server did not answer within the time limit of " +
                                             std::to_string(limitMs) + " ms.")
                << (timed == clone ? "clone" : "original");
        }
        // The peer keeps both connections open: disconnecting is bounded too.
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(RDFDB_Disconnect(clone), VL_OK);
        EXPECT_EQ(RDFDB_Disconnect(connection), VL_OK);
        EXPECT_LT(secondsSince(start), GENEROUS_BOUND_SECONDS);
    }
}
