// Clients that try to take the server down: each case runs one attack
// against a fresh server while an innocent, logged-in client keeps asking a
// trivial select. It checks the bound the attack must not break (server
// memory from /proc, the innocent's latency) and that the server still
// answers. Bounds are generous on purpose: they catch the unbounded
// behaviour (hundreds of MB, seconds of stall), not small differences.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <thread>

#include "catalogue_generator.h"
#include "server_process.h"

namespace rdfdbd::test {
namespace {

using Clock = std::chrono::steady_clock;

const std::string TITLE_QUERY = "select ?a from big where (<luid:1> <mm:trackNum> ?a)";
const std::string TITLE_REPLY = "?a\t\n1\t\n#0\n";
// Every statement times the four of luid:1: some 13 MB of reply.
const std::string LARGE_SELECT = "select ?s ?p ?o ?t from big where (?s ?p ?o) (<luid:1> ?q ?t) </>\n";
// Every pair of statements compared by number, and no pair qualifies: runs
// for minutes without a row.
const std::string SLOW_SELECT =
    "select ?a from big where (?a ?b ?c) (?d ?e ?f) and ?c == ?f ?f == -12345 </>\n";

size_t statusKiB(pid_t pid, const std::string &field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0)
            return std::stoul(line.substr(field.size() + 1));
    return 0;
}

struct Memory {
    size_t rssKiB, hwmKiB;
};
Memory memoryOf(pid_t pid)
{
    return {statusKiB(pid, "VmRSS"), statusKiB(pid, "VmHWM")};
}

// A socket to the server from a chosen loopback address; -1 on failure.
int connectFrom(uint16_t port, const char *from = "127.0.0.1", int receiveBuffer = 0)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// Sends as much as the socket takes without waiting.
void sendWhatFits(int fd, const std::string &bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

// What arrives until the server closes, `statusLines` status lines have
// come, or the time is up.
std::string receiveFor(int fd, int timeoutMs, int statusLines = 1000)
{
    std::string got;
    int statuses = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline && statuses < statusLines) {
        pollfd poller{fd, POLLIN, 0};
        if (poll(&poller, 1, 20) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        got.append(buffer, static_cast<size_t>(n));
        statuses = 0;
        for (size_t line = 0; line < got.size(); line = got.find('\n', line) + 1) {
            if (got[line] == '#' && got.find('\n', line) != std::string::npos)
                ++statuses;
            if (got.find('\n', line) == std::string::npos)
                break;
        }
    }
    return got;
}

// Ends a socket with a reset, as a client that dies or gives up does.
void abortConnection(int fd)
{
    linger abortive{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    close(fd);
}

std::string bigCatalogue()
{
    static const std::string file = [] {
        const std::string path = makeTempDir() + "/big.nt";
        std::ofstream out(path);
        writeSyntheticCatalogue(out, 5000, 7);
        return path;
    }();
    return file;
}

std::string usersFile()
{
    static const std::string file = [] {
        const std::string path = makeTempDir() + "/users";
        EXPECT_EQ(runRdfdbd({"passwd", "--users", path, "alice"}, "s3cret\n"), 0);
        EXPECT_EQ(runRdfdbd({"passwd", "--users", path, "mallory"}, "m4llory\n"), 0);
        return path;
    }();
    return file;
}

// What an attack leaves running while the innocent client is timed: its
// sockets and threads, undone by the destructor.
struct Attack {
    std::vector<int> sockets;
    std::vector<std::thread> threads;
    ~Attack()
    {
        for (std::thread &thread : threads)
            thread.join();
        for (int fd : sockets)
            if (fd >= 0)
                close(fd);
    }
};

struct HostileCase {
    const char *name;
    const char *testName;
    std::vector<std::string> serverArgs; // besides the catalogue
    std::function<void(uint16_t port, Attack &attack)> attack;
    int settleMs;         // after the attack starts, before the innocent is timed
    size_t maxGrowthMiB;  // of the server's resident and peak memory
    double maxInnocentMs; // the slowest of the innocent's selects
    std::function<void(uint16_t port, const std::string &log)> afterwards; // more checks
};

void runCase(const HostileCase &c)
{
    SCOPED_TRACE(c.name);
    const std::string log = makeTempDir() + "/stderr.txt";
    std::vector<std::string> args{"--memory", "--load", "big=" + bigCatalogue()};
    args.insert(args.end(), c.serverArgs.begin(), c.serverArgs.end());
    ServerProcess server(args, log);
    const bool withUsers = std::find(args.begin(), args.end(), "--users") != args.end();

    RawClient innocent(server.port());
    if (withUsers)
        ASSERT_EQ(innocent.query("login \"alice\" \"s3cret\""), "#0\n");
    else
        innocent.loginAdmin();
    ASSERT_EQ(innocent.query(TITLE_QUERY), TITLE_REPLY);
    const Memory before = memoryOf(server.pid());

    double slowestMs = 0;
    {
        Attack attack;
        c.attack(server.port(), attack);
        std::this_thread::sleep_for(std::chrono::milliseconds(c.settleMs));
        for (int i = 0; i < 20; ++i) {
            const auto start = Clock::now();
            ASSERT_EQ(innocent.query(TITLE_QUERY), TITLE_REPLY) << "query " << i;
            slowestMs =
                std::max(slowestMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const Memory during = memoryOf(server.pid());
        const double rssGrowth = (static_cast<double>(during.rssKiB) - before.rssKiB) / 1024;
        const double hwmGrowth = (static_cast<double>(during.hwmKiB) - before.hwmKiB) / 1024;
        std::cout << "[ figures  ] " << c.name << ": server VmRSS " << during.rssKiB / 1024 << " MiB (+"
                  << rssGrowth << "), VmHWM " << during.hwmKiB / 1024 << " MiB (+" << hwmGrowth
                  << "); innocent select slowest " << slowestMs << " ms\n";
        EXPECT_LT(rssGrowth, c.maxGrowthMiB);
        EXPECT_LT(hwmGrowth, c.maxGrowthMiB);
        EXPECT_LT(slowestMs, c.maxInnocentMs);
    }
    ASSERT_EQ(innocent.query(TITLE_QUERY), TITLE_REPLY) << "the innocent is still served";
    if (c.afterwards)
        c.afterwards(server.port(), log);
}

const HostileCase HOSTILE_CASES[] = {
    {"amplification: 64 large selects in one send, never read",
     "Amplification",
     {},
     [](uint16_t port, Attack &attack) {
         const int fd = connectFrom(port, "127.0.0.1", 16 * 1024);
         attack.sockets.push_back(fd);
         sendWhatFits(fd, "login \"admin\" \"\" </>\n");
         std::string copies;
         for (int i = 0; i < 64; ++i)
             copies += LARGE_SELECT;
         sendWhatFits(fd, copies);
     },
     3000,
     96,
     1000,
     nullptr},
    {"unauthenticated flood: 500 clients, each just under 1 MiB unterminated",
     "UnauthenticatedFlood",
     {},
     [](uint16_t port, Attack &attack) {
         const std::string almostMiB((1u << 20) - 1, 'x');
         for (int i = 0; i < 500; ++i) {
             const int fd = connectFrom(port);
             ASSERT_GE(fd, 0);
             attack.sockets.push_back(fd);
             sendWhatFits(fd, almostMiB);
         }
     },
     1000,
     96,
     1000,
     [](uint16_t port, const std::string &) {
         // Past a few KiB without a login the connection is told and closed.
         const int fd = connectFrom(port);
         sendWhatFits(fd, std::string(8192, 'x'));
         EXPECT_EQ(receiveFor(fd, 3000), "#-2:command too long:limit 4096 bytes\n");
         close(fd);
     }},
    // Each password check holds yescrypt's working memory, on two threads.
    {"8 clients pipelining wrong logins from their own addresses",
     "LoginFlood",
     {"--users", usersFile(), "--login-delay", "0.1"},
     [](uint16_t port, Attack &attack) {
         std::string logins;
         for (int i = 0; i < 1000; ++i)
             logins += "login \"alice\" \"guess" + std::to_string(i) + "\" </>\n";
         for (int i = 0; i < 8; ++i) {
             const std::string from = "127.0.0." + std::to_string(2 + i);
             attack.threads.emplace_back([port, from, logins] {
                 // Reconnects whenever it is closed, for a few seconds.
                 const auto end = Clock::now() + std::chrono::milliseconds(3500);
                 while (Clock::now() < end) {
                     const int fd = connectFrom(port, from.c_str());
                     if (fd < 0)
                         return;
                     sendWhatFits(fd, logins);
                     receiveFor(fd, 300);
                     close(fd);
                 }
             });
         }
     },
     500,
     64,
     1000,
     [](uint16_t port, const std::string &log) {
         // The right password gets in, from an attacking address too: there
         // it waits its turn, at most eight times the login delay.
         RawClient fresh(port);
         EXPECT_EQ(fresh.query("login \"alice\" \"s3cret\""), "#0\n");
         const int fd = connectFrom(port, "127.0.0.2");
         sendWhatFits(fd, "login \"alice\" \"s3cret\" </>\n");
         EXPECT_EQ(receiveFor(fd, 2000), "#0\n");
         close(fd);
         const std::string logged = readFile(log);
         EXPECT_NE(logged.find("authentication failed for \"alice\" from 127.0.0.2: wrong password; its next "
                               "attempts from there wait"),
                   std::string::npos)
             << logged;
         EXPECT_EQ(logged.find("guess"), std::string::npos) << logged;
     }},
    {"slow selects whose clients hang up",
     "HungUpSelects",
     {"--workers", "3", "--select-timeout", "60"},
     // Every worker runs one until its client goes: by a reset, a plain
     // close, or a shutdown of both directions.
     [](uint16_t port, Attack &) {
         for (int i = 0; i < 3; ++i) {
             const int fd = connectFrom(port);
             sendWhatFits(fd, "login \"admin\" \"\" </>\n" + SLOW_SELECT);
             receiveFor(fd, 100, 1);
             if (i == 0)
                 abortConnection(fd);
             if (i == 1)
                 close(fd);
             if (i == 2) {
                 shutdown(fd, SHUT_RDWR);
                 close(fd);
             }
         }
     },
     300,
     16,
     1500,
     nullptr},
    {"slow selects running into their time limit",
     "TimedOutSelects",
     {"--select-timeout", "1"},
     [](uint16_t port, Attack &attack) {
         for (int i = 0; i < 4; ++i) {
             const int fd = connectFrom(port);
             attack.sockets.push_back(fd);
             sendWhatFits(fd, "login \"admin\" \"\" </>\n" + SLOW_SELECT);
         }
         // One has ended its sending direction: it gets the header early
         // (that is how a closed client is told from a half-closed one)
         // and then the same status line.
         shutdown(attack.sockets[0], SHUT_WR);
         attack.threads.emplace_back([fds = attack.sockets] {
             for (int fd : fds)
                 EXPECT_EQ(receiveFor(fd, 4000, 2),
                           std::string(fd == fds[0] ? "#0\n?a\t\n" : "#0\n") +
                               "#-4:time limit exceeded:select ran longer than 1 s\n");
         });
     },
     100,
     16,
     1000,
     nullptr},
    {"slow readers beyond the server-wide budget for unsent replies",
     "UnsentBudget",
     {"--max-unsent-mib", "4"},
     // Two clients ask for 13 MB each and do not read for a while: the
     // selects end where the budget is reached, not at the reply limit.
     [](uint16_t port, Attack &attack) {
         for (int i = 0; i < 2; ++i) {
             const int fd = connectFrom(port, "127.0.0.1", 16 * 1024);
             attack.sockets.push_back(fd);
             sendWhatFits(fd, "login \"admin\" \"\" </>\n" + LARGE_SELECT);
         }
         attack.threads.emplace_back([fds = attack.sockets] {
             std::this_thread::sleep_for(std::chrono::milliseconds(1500));
             for (int fd : fds) {
                 const std::string reply = receiveFor(fd, 20000, 2);
                 const std::string busy = "#-4:server busy:too many replies wait for their clients\n";
                 ASSERT_GE(reply.size(), busy.size());
                 EXPECT_EQ(reply.substr(reply.size() - busy.size()), busy);
                 EXPECT_LT(reply.size(), 12u << 20);
             }
         });
     },
     800,
     24,
     1000,
     nullptr},
    // One user's 8 connections each loop a select that runs into its time
    // limit: the user gets half the workers, the innocent one of the rest.
    {"one user looping slow selects on 8 connections",
     "OneUsersSlowSelects",
     {"--users", usersFile(), "--select-timeout", "3"},
     [](uint16_t port, Attack &attack) {
         for (int i = 0; i < 8; ++i)
             attack.threads.emplace_back([port] {
                 const int fd = connectFrom(port);
                 sendWhatFits(fd, "login \"mallory\" \"m4llory\" </>\n");
                 receiveFor(fd, 2000, 1);
                 const auto end = Clock::now() + std::chrono::milliseconds(4000);
                 while (Clock::now() < end) {
                     sendWhatFits(fd, SLOW_SELECT);
                     receiveFor(fd, 5000, 1);
                 }
                 abortConnection(fd);
             });
     },
     300,
     32,
     1000,
     nullptr},
    // The same user's 8 connections pipeline 16 slow selects each: a
    // connection runs one command per turn.
    {"one user pipelining 16 slow selects on each of 8 connections",
     "OneUsersPipelinedSlowSelects",
     {"--users", usersFile(), "--select-timeout", "3"},
     [](uint16_t port, Attack &attack) {
         std::string selects;
         for (int i = 0; i < 16; ++i)
             selects += SLOW_SELECT;
         for (int i = 0; i < 8; ++i) {
             const int fd = connectFrom(port);
             attack.sockets.push_back(fd);
             sendWhatFits(fd, "login \"mallory\" \"m4llory\" </>\n" + selects);
         }
     },
     300,
     32,
     1000,
     nullptr},
    {"at the connection limit",
     "ConnectionLimit",
     {"--max-connections", "8", "--max-unauthenticated", "8"},
     [](uint16_t port, Attack &attack) {
         for (int i = 0; i < 7; ++i)
             attack.sockets.push_back(connectFrom(port));
         for (int i = 0; i < 3; ++i) {
             const int fd = connectFrom(port);
             EXPECT_EQ(receiveFor(fd, 2000), "#-4:too many connections:limit 8\n");
             close(fd);
         }
     },
     100,
     16,
     1000,
     [](uint16_t port, const std::string &) {
         std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the 7 are closed by now
         RawClient later(port);
         later.loginAdmin();
         EXPECT_EQ(later.query(TITLE_QUERY), TITLE_REPLY);
     }},
};

void PrintTo(const HostileCase &c, std::ostream *out)
{
    *out << c.name;
}

class HostileClients : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileClients, TheServerHoldsAndKeepsServingTheOthers)
{
    runCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Attacks, HostileClients, ::testing::ValuesIn(HOSTILE_CASES),
                         [](const ::testing::TestParamInfo<HostileCase> &info) {
                             return info.param.testName;
                         });

TEST(ConnectionTimeLimits, CloseSilentAndIdleConnections)
{
    const struct {
        const char *what;
        std::vector<std::string> args;
        bool logIn;
        bool closed;
    } cases[] = {
        {"no login within the login limit", {"--login-timeout", "1"}, false, true},
        {"logged in and idle past the idle limit", {"--idle-timeout", "1"}, true, true},
        {"logged in and idle, no idle limit by default", {}, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = sampleServerArgs();
        args.insert(args.end(), c.args.begin(), c.args.end());
        ServerProcess server(args);
        RawClient client(server.port());
        if (c.logIn)
            client.loginAdmin();
        EXPECT_EQ(client.waitForClose(2500), c.closed);
    }
}

// A client that asks for a large reply and reads none of it is reset once
// the unsent-reply limit has passed (by default after 60 s), so its reply
// stops waiting in the server.
TEST(ConnectionTimeLimits, ResetAClientThatReadsNoneOfItsReply)
{
    ServerProcess server({"--memory", "--load", "big=" + bigCatalogue(), "--unsent-timeout", "1"});
    const int fd = connectFrom(server.port(), "127.0.0.1", 16 * 1024);
    sendWhatFits(fd, "login \"admin\" \"\" </>\n" + LARGE_SELECT);
    const auto start = Clock::now();
    bool reset = false;
    while (!reset && Clock::now() - start < std::chrono::seconds(6)) {
        pollfd poller{fd, 0, 0}; // errors and hang-ups only: nothing is read
        reset = poll(&poller, 1, 50) > 0 && (poller.revents & (POLLERR | POLLHUP));
    }
    EXPECT_TRUE(reset);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(900)) << "not before the limit";
    close(fd);
    RawClient other(server.port());
    other.loginAdmin();
    EXPECT_EQ(other.query(TITLE_QUERY), TITLE_REPLY);
}

// A user at its limit of running commands still gets its stats at once,
// and its next select once a slot is free.
TEST(RunningPerUser, StatsNeverWaitForAUsersSlot)
{
    ServerProcess server(
        {"--memory", "--load", "big=" + bigCatalogue(), "--workers", "2", "--select-timeout", "2"});
    const int slow = connectFrom(server.port());
    sendWhatFits(slow, "login \"admin\" \"\" </>\n" + SLOW_SELECT);
    receiveFor(slow, 2000, 1); // the login's answer
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    RawClient same(server.port());
    same.loginAdmin();
    auto start = Clock::now();
    EXPECT_EQ(same.query("stats").substr(0, 12), "?connections");
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    start = Clock::now();
    EXPECT_EQ(same.query(TITLE_QUERY), TITLE_REPLY);
    EXPECT_GT(Clock::now() - start, std::chrono::milliseconds(1000))
        << "half of 2 workers: the slow select's";
    close(slow);
}

} // namespace
} // namespace rdfdbd::test
