// Connections not logged in yet have a limit of their own and one per
// address, so that a client that opens connections and never logs in
// cannot take the slots of everyone else; when all are taken, a newcomer
// takes the slot of the address holding the most.
#include <gtest/gtest.h>

#include <memory>

#include "server_process.h"

namespace rdfdbd::test {
namespace {

const char *const LOGIN = "login \"admin\" \"\"";

TEST(UnauthenticatedConnections, HaveSlotsOfTheirOwnSharedFairlyAcrossAddresses)
{
    ServerProcess server(
        {"--memory", "--max-unauthenticated", "4", "--max-unauthenticated-per-address", "3"});
    const uint16_t port = server.port();
    std::vector<std::unique_ptr<RawClient>> silent; // connect, never log in
    auto connectSilently = [&](const char *from) {
        silent.push_back(std::make_unique<RawClient>(port, 0, from));
        return silent.size() - 1;
    };
    for (int i = 0; i < 3; ++i)
        connectSilently("127.0.0.2");
    RawClient fourth(port, 0, "127.0.0.2");
    EXPECT_EQ(fourth.readReply(), "#-4:too many connections:too many not logged in from this address\n");
    const size_t fromThree = connectSilently("127.0.0.3"); // all 4 slots taken now

    // A newcomer takes the slot of the oldest of 127.0.0.2, the address with the most.
    RawClient innocent(port, 0, "127.0.0.4");
    EXPECT_EQ(innocent.query(LOGIN), "#0\n");
    EXPECT_TRUE(silent[0]->waitForClose(2000));
    // Logged in, it holds no slot any more: this one finds a free one.
    connectSilently("127.0.0.5");
    RawClient second(port, 0, "127.0.0.6");
    EXPECT_EQ(second.query(LOGIN), "#0\n");
    EXPECT_TRUE(silent[1]->waitForClose(2000)) << "127.0.0.2 held two";
    connectSilently("127.0.0.7");
    // All 4 taken, every address holds one: no slot is taken from another
    // for the second of an address.
    RawClient refused(port, 0, "127.0.0.3");
    EXPECT_EQ(refused.readReply(), "#-4:too many connections:too many not logged in\n");
    EXPECT_EQ(silent[fromThree]->query(LOGIN), "#0\n") << "kept its slot";
    EXPECT_EQ(innocent.query("stats").substr(0, 12), "?connections") << "logged in, never closed";
}

// One address opening connections and never logging in (reconnecting as
// the login time limit closes them) keeps nobody else out.
TEST(UnauthenticatedConnections, OneAddressFloodingDoesNotKeepOthersOut)
{
    ServerProcess server({"--memory", "--max-connections", "64"});
    std::vector<std::unique_ptr<RawClient>> flood;
    for (int i = 0; i < 64; ++i)
        flood.push_back(std::make_unique<RawClient>(server.port(), 0, "127.0.0.2"));
    for (int i = 0; i < 40; ++i) {
        const std::string from = "127.0.1." + std::to_string(1 + i);
        RawClient client(server.port(), 0, from.c_str());
        EXPECT_EQ(client.query(LOGIN), "#0\n") << from;
    }
}

} // namespace
} // namespace rdfdbd::test
