// scripted_peer.h - a scripted RDFDB server for tests.
//
// A TCP server on 127.0.0.1 and an ephemeral port, run by a thread of the
// test process (POSIX sockets natively, Winsock under Wine). It records
// every request byte for byte - each request runs up to and including its
// " </>\n" terminator, and the login is a request too - and answers each one
// with the next step of its script. It serves any number of connections at
// once (a clone next to its source) and counts them.
//
// Typical test:
//
//     TEST_F(PeerTest, SendsTheSelect) {
//         peer_.reply("?a\t\n<luid:1>\t\n#0\n");
//         RdfdbResultRow *rows = nullptr;
//         ASSERT_EQ(RDFDB_Query(connection_, "select ?a from db", RDFDB_QUERY_SINGLE_VARIABLE, &rows), 0);
//         EXPECT_EQ(peer_.lastRequest(), request("select ?a from db"));
//         RDFDB_DestroyQueryResult(rows);
//     }
//
// Rules:
//   - Script the replies before the call that sends the requests.
//   - Steps are used in the order the requests arrive, over all connections.
//   - A request that starts with "login " is answered "#0\n" without using a
//     step, unless scriptLogins() was called; it is recorded all the same.
//   - A request with no step left is recorded and its connection is closed,
//     so the client sees the server go away (code 1) instead of hanging.
//   - When a client shuts down its sending side (RDFDB_Disconnect), the peer
//     closes that connection, as a real server does.
#ifndef VESMER_TESTS_SCRIPTED_PEER_H
#define VESMER_TESTS_SCRIPTED_PEER_H

#include "vesmerlib.h"

#include <gtest/gtest.h>

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// `command` followed by the request terminator " </>\n": the bytes the
// library sends for it.
std::string request(const std::string &command);

class ScriptedPeer {
public:
    ScriptedPeer();
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer &) = delete;
    ScriptedPeer &operator=(const ScriptedPeer &) = delete;

    uint16_t port() const
    {
        return port_;
    }

    // Script steps, one per request.
    // Sends `bytes` in one piece.
    ScriptedPeer &reply(const std::string &bytes);
    // Sends `bytes` in pieces of `pieceSize` bytes with a pause between them,
    // so the client meets partial lines.
    ScriptedPeer &replyInPieces(const std::string &bytes, size_t pieceSize, int pauseMs = 2);
    // Sends `bytes`, then closes the connection in an orderly way (the
    // client's receive gives 0); bytes without a final LF close mid-line.
    ScriptedPeer &replyThenClose(const std::string &bytes);
    // Sends `bytes`, then shuts down its sending side (the client's receive
    // gives 0) but goes on reading: later requests on that connection are
    // recorded and never answered, and use no step.
    ScriptedPeer &replyThenShutdown(const std::string &bytes);
    // Sends `bytes`, then resets the connection (the client's receive fails).
    ScriptedPeer &replyThenReset(const std::string &bytes);
    // Sends `bytes`, then reads nothing more from that connection for
    // `pauseMs`, so that the client's sends fill the buffers and wait.
    ScriptedPeer &replyThenStopReading(const std::string &bytes, int pauseMs);
    // Takes the request and never answers it; later requests get later steps.
    ScriptedPeer &neverReply();
    // From now on logins use script steps like any other request.
    void scriptLogins();

    // The requests received so far, in order of arrival.
    std::vector<std::string> requests() const;
    // The latest request, or "" when there is none.
    std::string lastRequest() const;
    // For calls that return before the server answers: waits until at least
    // `count` requests have arrived; false after `timeoutMs`.
    bool waitForRequests(size_t count, int timeoutMs = 5000) const;
    // Steps whose bytes have all been handed to the socket, logins answered
    // without a step included.
    size_t repliesSent() const;
    // Waits until repliesSent() is at least `count`; false after `timeoutMs`.
    bool waitForRepliesSent(size_t count, int timeoutMs = 5000) const;
    // Connections accepted so far.
    int connectionCount() const;
    // Waits until at least `count` connections have ended (the client closed
    // or shut down its side, or a step closed it); false after `timeoutMs`.
    bool waitForEndedConnections(int count, int timeoutMs = 5000) const;

    // RDFDB_Connect to this peer with the given credentials. Returns the
    // logged-in connection, or null after recording a test failure.
    RdfdbConnection *connect(const char *user = "tester", const char *password = "secret");

private:
    enum class Ending {
        Stay,
        Close,
        Shutdown,
        Reset,
        Silent,
        StopReading
    };
    struct Step {
        std::string bytes;
        size_t pieceSize;
        int pauseMs;
        Ending ending;
    };
    struct Client {
        uintptr_t handle;
        std::string pending;
        bool sendingShut;
        std::chrono::steady_clock::time_point readAgainAt;
    };

    ScriptedPeer &addStep(Step step);
    // Waits until `condition` holds under the lock; false after `timeoutMs`.
    template <typename Condition> bool waitUntil(int timeoutMs, Condition condition) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs), condition);
    }
    void serve();
    bool answer(Client &client, const std::string &text);

    uintptr_t listener_;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    bool autoLogin_ = true;
    std::deque<Step> script_;
    std::vector<std::string> requests_;
    size_t repliesSent_ = 0;
    int connections_ = 0;
    int endedConnections_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::thread thread_;
};

// A fixture with a peer and a connection logged in to it (user "tester",
// password "secret"), disconnected after the test.
class PeerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ScriptedPeer peer_;
    RdfdbConnection *connection_ = nullptr;
};

#endif
