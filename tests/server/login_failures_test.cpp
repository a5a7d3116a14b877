// Failed logins: counted per (address, user), they delay that pair's next
// logins without refusing the right password; addresses without failures
// are checked first; every failure is logged without its password.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "server_process.h"

namespace rdfdbd::test {
namespace {

using Clock = std::chrono::steady_clock;

std::string twoUsers(const std::string &dir)
{
    const std::string users = dir + "/users";
    EXPECT_EQ(runRdfdbd({"passwd", "--users", users, "alice"}, "pw-alice\n"), 0);
    EXPECT_EQ(runRdfdbd({"passwd", "--users", users, "--admin", "bob"}, "pw-bob\n"), 0);
    return users;
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

TEST(LoginFailures, DelayOnlyTheirAddressAndUserAndLetTheRightPasswordIn)
{
    const std::string dir = makeTempDir();
    const std::string log = dir + "/stderr.txt";
    ServerProcess server({"--memory", "--users", twoUsers(dir), "--login-delay", "0.4"}, log);
    for (int i = 0; i < 5; ++i) {
        RawClient guesser(server.port(), 0, "127.0.0.2");
        ASSERT_EQ(guesser.query("login \"alice\" \"guess-" + std::to_string(i) + "\""),
                  "#-7:login failed:wrong user name or password\n");
    }
    RawClient stranger(server.port(), 0, "127.0.0.4");
    ASSERT_EQ(stranger.query("login \"mallory\" \"guess-m\""),
              "#-7:login failed:wrong user name or password\n");

    const struct {
        const char *from, *login;
        bool delayed;
    } cases[] = {
        {"127.0.0.2", "login \"alice\" \"pw-alice\"", true}, // the guessed pair: waits, then gets in
        {"127.0.0.3", "login \"alice\" \"pw-alice\"", false},
        {"127.0.0.2", "login \"bob\" \"pw-bob\"", false},
        {"127.0.0.2", "login \"alice\" \"pw-alice\"", false}, // a success ends the pair's delay
    };
    for (const auto &c : cases) {
        RawClient client(server.port(), 0, c.from);
        const auto start = Clock::now();
        EXPECT_EQ(client.query(c.login), "#0\n") << c.from << " " << c.login;
        const double ms = msSince(start);
        if (c.delayed)
            EXPECT_GE(ms, 300) << c.from << " " << c.login;
        else
            EXPECT_LT(ms, 300) << c.from << " " << c.login;
    }

    server.terminate();
    const std::string logged = readFile(log);
    for (
        const char *line :
        {"authentication failed for \"alice\" from 127.0.0.2: wrong password\n",
         "authentication failed for \"alice\" from 127.0.0.2: wrong password; its next attempts from there wait",
         "authentication failed for \"mallory\" from 127.0.0.4: unknown user\n"})
        EXPECT_NE(logged.find(line), std::string::npos) << line << "\n" << logged;
    EXPECT_EQ(logged.find("guess"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("pw-"), std::string::npos) << logged;
}

// 400 addresses send a wrong login at once, again and again; a correct login
// from another address is checked ahead of them, not after all of them.
TEST(LoginFailures, AnInnocentLoginIsNotQueuedBehindAFlood)
{
    const std::string dir = makeTempDir();
    ServerProcess server({"--memory", "--users", twoUsers(dir), "--max-unauthenticated", "500",
                          // on a loaded machine the last of them may be checked after the default limit
                          "--login-timeout", "60"});
    std::vector<std::unique_ptr<RawClient>> flood;
    for (int i = 0; i < 400; ++i)
        flood.push_back(std::make_unique<RawClient>(
            server.port(), 0,
            ("127.0." + std::to_string(1 + i / 200) + "." + std::to_string(2 + i % 200)).c_str()));
    for (auto &client : flood)
        client->send("login \"alice\" \"wrong\" </>\n");
    RawClient innocent(server.port(), 0, "127.0.0.9");
    const auto start = Clock::now();
    EXPECT_EQ(innocent.query("login \"bob\" \"pw-bob\""), "#0\n");
    const double ms = msSince(start);
    std::cout << "[ figures  ] innocent login under 400 wrong ones at once: " << ms << " ms\n";
    // Checked in turn they take seconds (two threads, some 13 ms each).
    EXPECT_LT(ms, 1000);
    // The flood itself is checked in turn, which under the sanitizers and a
    // loaded machine takes longer than one reply's usual wait.
    for (auto &client : flood)
        EXPECT_EQ(client->readReply(60000), "#-7:login failed:wrong user name or password\n");
}

} // namespace
} // namespace rdfdbd::test
