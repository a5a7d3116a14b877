// Bad input, vanishing and slow clients, many clients at once, kill -9 and
// SIGTERM: the server answers or cleans up, and keeps serving the others.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <fstream>
#include <ostream>
#include <random>
#include <thread>

#include "catalogue_generator.h"
#include "server_process.h"

namespace rdfdbd::test {
namespace {

const std::string TITLE_QUERY = "select ?a from foo where (<luid:1> <dc:title> ?a)";
const std::string TITLE_REPLY = "?a\t\n\"Harbour Lights\"\t\n#0\n";

TEST(Robustness, RefusesAHugeCommandAndReadsTheNextOne)
{
    ServerProcess server(sampleServerArgs());
    RawClient client(server.port());
    client.loginAdmin();
    const std::string chunk(64 * 1024, 'x');
    for (int i = 0; i < 40; ++i)
        client.send(chunk); // 2.5 MiB with no terminator
    client.send(" </>\n");
    EXPECT_EQ(client.readReply(), "#-2:command too long:limit 1048576 bytes\n");
    EXPECT_EQ(client.query(TITLE_QUERY), TITLE_REPLY);
}

TEST(Robustness, ForgetsAClientThatVanishesMidCommand)
{
    ServerProcess server(sampleServerArgs());
    {
        RawClient leaving(server.port());
        leaving.loginAdmin();
        leaving.send("insert into foo (<luid:1> <dc:title> \"half");
    }
    {
        RawClient halfClosing(server.port());
        halfClosing.loginAdmin();
        halfClosing.send("insert into foo (<luid:1> <dc:title> \"half");
        halfClosing.shutdownSending();
        EXPECT_TRUE(halfClosing.waitForClose()) << "an unfinished command is dropped, not run";
    }
    RawClient client(server.port());
    client.loginAdmin();
    EXPECT_EQ(client.query(TITLE_QUERY), TITLE_REPLY) << "nothing of the half command was stored";
    EXPECT_EQ(server.terminate(), 0);
}

TEST(Robustness, ASlowReaderDoesNotHoldTheOnlyWorker)
{
    const std::string dir = makeTempDir();
    const std::string file = dir + "/big.nt";
    {
        std::ofstream out(file);
        writeSyntheticCatalogue(out, 5000, 7);
    }
    ServerProcess server({"--memory", "--workers", "1", "--load", "big=" + file});
    RawClient slow(server.port(), 64 * 1024);
    slow.loginAdmin();
    // Every statement times the four of luid:1: some 13 MB of reply, far
    // more than the socket buffers hold, which this client does not read yet.
    slow.send("select ?s ?p ?o ?t from big where (?s ?p ?o) (<luid:1> ?q ?t) </>\n");

    RawClient other(server.port());
    other.loginAdmin();
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(other.query("select ?a from big where (<luid:1> <mm:trackNum> ?a)"), "?a\t\n1\t\n#0\n");

    const std::string reply = slow.readReply();
    EXPECT_EQ(reply.substr(0, 13), "?s\t?p\t?o\t?t\t\n");
    EXPECT_EQ(reply.substr(reply.size() - 3), "#0\n");
    EXPECT_GT(reply.size(), 10u << 20);
}

TEST(Robustness, ManyClientsQueryWhileOneInserts)
{
    const std::string dir = makeTempDir();
    ServerProcess server({"--data", dir, "--load", "foo=" RDFDBD_SAMPLES_DIR "/catalogue.ttl"});
    constexpr int READERS = 8;
    constexpr int INSERTS = 60;
    std::atomic<bool> writing{true};
    std::atomic<int> badReplies{0};
    std::atomic<int> readerQueries{0};

    std::vector<std::thread> readers;
    for (int r = 0; r < READERS; ++r) {
        readers.emplace_back([&] {
            RawClient client(server.port());
            client.loginAdmin();
            int seen = 0;
            while (writing || seen < INSERTS) {
                const std::string reply =
                    client.query("select ?n from foo where (<luid:added> <mm:trackNum> ?n)");
                const int rows = static_cast<int>(std::count(reply.begin(), reply.end(), '\n')) - 2;
                if (reply.rfind("?n\t\n", 0) != 0 || reply.substr(reply.size() - 3) != "#0\n" || rows < seen)
                    ++badReplies; // malformed, or statements vanished
                seen = rows;
                ++readerQueries;
                if (!writing)
                    break;
            }
        });
    }
    {
        RawClient writer(server.port());
        writer.loginAdmin();
        for (int i = 0; i < INSERTS; ++i)
            ASSERT_EQ(writer.query("insert into foo (<luid:added> <mm:trackNum> " + std::to_string(i) + ")"),
                      "#0\n");
    }
    writing = false;
    for (std::thread &reader : readers)
        reader.join();
    EXPECT_EQ(badReplies, 0);
    EXPECT_GT(readerQueries, READERS);

    RawClient check(server.port());
    check.loginAdmin();
    const std::string reply = check.query("select ?n from foo where (<luid:added> <mm:trackNum> ?n)");
    EXPECT_EQ(std::count(reply.begin(), reply.end(), '\n'), INSERTS + 2);
}

// A running server's store is its own: a second server on the same
// directory gives up at once instead of sharing the file.
TEST(Robustness, ASecondServerOnTheSameStoreIsRefused)
{
    const std::string dir = makeTempDir();
    ServerProcess server({"--data", dir, "--load", "foo=" RDFDBD_SAMPLES_DIR "/catalogue.ttl"});
    const int second = runRdfdbd({"--listen", "127.0.0.1:0", "--data", dir});
    EXPECT_GT(second, 0) << "the second server should exit with an error by itself";
    RawClient client(server.port());
    client.loginAdmin();
    EXPECT_EQ(client.query("insert into foo (<luid:added> <mm:trackNum> 7)"), "#0\n");
    EXPECT_EQ(client.query("select ?n from foo where (<luid:added> <mm:trackNum> ?n)"), "?n\t\n7\t\n#0\n");
}

// However a client's bytes arrive, and whichever worker is busy when they
// do, every command is answered: nothing waits for an event that already
// came. Four workers for six clients, so that bytes often arrive while
// a worker serves the connection and others wait idle.
struct Arrival {
    const char *name;
    int commandsPerSend;
    bool cutAnywhere; // the bytes split at random points, with short pauses
    bool endSending;  // the last commands followed at once by the end of sending
};

void PrintTo(const Arrival &arrival, std::ostream *out)
{
    *out << arrival.name;
}

class ArrivalPatterns : public ::testing::TestWithParam<Arrival> {};

TEST_P(ArrivalPatterns, EveryCommandIsAnswered)
{
    const Arrival arrival = GetParam();
    std::vector<std::string> args = sampleServerArgs();
    args.insert(args.end(), {"--workers", "4"});
    ServerProcess server(args);
    const std::string commands[] = {TITLE_QUERY + " </>\n",
                                    "select ?a from foo where (<luid:2> <dc:title> ?a) </>\n"};
    const std::string replies[] = {TITLE_REPLY, "?a\t\n\"Café Nocturne\"\t\n#0\n"};
    constexpr int CLIENTS = 6;
    constexpr int CONNECTIONS = 5; // one after the other, per client
    constexpr int ROUNDS = 12;
    std::atomic<int> wrong{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < CLIENTS; ++c) {
        clients.emplace_back([&, c] {
            std::mt19937 random(static_cast<uint32_t>(c + 1));
            for (int connection = 0; connection < CONNECTIONS; ++connection) {
                RawClient client(server.port());
                client.loginAdmin();
                for (int round = 0; round < ROUNDS; ++round) {
                    std::string bytes;
                    std::vector<int> sent;
                    for (int i = 0; i < arrival.commandsPerSend; ++i) {
                        sent.push_back(static_cast<int>(random() % 2));
                        bytes += commands[sent.back()];
                    }
                    if (!arrival.cutAnywhere) {
                        client.send(bytes);
                    } else {
                        size_t done = 0;
                        while (done < bytes.size()) {
                            const size_t piece = std::min(bytes.size() - done, 1 + random() % 40);
                            client.send(bytes.substr(done, piece));
                            done += piece;
                            std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
                        }
                    }
                    if (round == ROUNDS - 1 && arrival.endSending)
                        client.shutdownSending();
                    for (int which : sent)
                        if (client.readReply() != replies[which])
                            ++wrong;
                }
                if (arrival.endSending && !client.waitForClose())
                    ++wrong;
            }
        });
    }
    for (std::thread &client : clients)
        client.join();
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Robustness, ArrivalPatterns,
                         ::testing::Values(Arrival{"one command per send", 1, false, false},
                                           Arrival{"four commands in one send", 4, false, false},
                                           Arrival{"three commands cut anywhere", 3, true, false},
                                           Arrival{"one command then the end of sending", 1, false, true},
                                           Arrival{"commands cut anywhere then the end of sending", 2, true,
                                                   true}),
                         [](const ::testing::TestParamInfo<Arrival> &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(Robustness, AnAcknowledgedInsertSurvivesKill9)
{
    const std::string dir = makeTempDir();
    // The data folder, and a SQLite file named with --store.
    for (const std::vector<std::string> &store :
         {std::vector<std::string>{"--data", dir},
          std::vector<std::string>{"--store", "sqlite:" + dir + "/named.db"}}) {
        {
            ServerProcess server(store);
            RawClient client(server.port());
            client.loginAdmin();
            ASSERT_EQ(client.query("create database keep"), "#0\n");
            ASSERT_EQ(client.query("insert into keep (<luid:42> <dc:title> \"Still here\")"), "#0\n");
            server.killHard();
        }
        ServerProcess restarted(store);
        RawClient client(restarted.port());
        client.loginAdmin();
        EXPECT_EQ(client.query("select ?t from keep where (<luid:42> <dc:title> ?t)"),
                  "?t\t\n\"Still here\"\t\n#0\n")
            << store[0];
        EXPECT_EQ(restarted.terminate(), 0) << "SIGTERM stops the server cleanly";
    }
}

// Below the descriptor limit the server says so at start; past it a client
// is told, not left waiting for an answer that never comes.
TEST(Robustness, ClientsPastTheDescriptorLimitAreToldSo)
{
    const std::string log = makeTempDir() + "/stderr.txt";
    std::vector<std::string> args = sampleServerArgs();
    args.insert(args.end(), {"--max-connections", "1000", "--max-unauthenticated-per-address", "1000"});
    ServerProcess server(args, log, 64);
    EXPECT_NE(readFile(log).find("warning: the descriptor limit is 64"), std::string::npos) << readFile(log);

    {
        // Once every thread runs and has served a command: the sanitizers'
        // own checks need descriptors too, the first time they meet a type.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        RawClient first(server.port());
        first.loginAdmin();
        EXPECT_EQ(first.query(TITLE_QUERY), TITLE_REPLY);
    }
    std::vector<int> sockets;
    for (int i = 0; i < 80; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(server.port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        sockets.push_back(fd);
    }
    // The refused hear so soon; the others hear nothing until they log in.
    std::vector<pollfd> pollers;
    for (int fd : sockets)
        pollers.push_back({fd, POLLIN, 0});
    std::vector<bool> told(sockets.size(), false);
    for (bool more = true; more;) {
        more = poll(pollers.data(), pollers.size(), 1000) > 0;
        for (size_t i = 0; i < pollers.size(); ++i)
            if (pollers[i].revents) {
                told[i] = true;
                pollers[i].fd = -1; // seen
            }
    }
    int served = 0, refused = 0;
    for (size_t i = 0; i < sockets.size(); ++i) {
        const int fd = sockets[i];
        if (!told[i]) {
            const std::string login = "login \"admin\" \"\" </>\n";
            ASSERT_EQ(send(fd, login.data(), login.size(), MSG_NOSIGNAL), static_cast<ssize_t>(login.size()));
            pollfd poller{fd, POLLIN, 0};
            poll(&poller, 1, 5000);
        }
        char reply[128] = {};
        const ssize_t got = recv(fd, reply, sizeof reply - 1, 0);
        const std::string text = got > 0 ? std::string(reply, static_cast<size_t>(got)) : "(nothing)";
        if (text == (told[i] ? "#-4:too many connections:out of file descriptors\n" : "#0\n"))
            ++(told[i] ? refused : served);
        else
            ADD_FAILURE() << (told[i] ? "refused: " : "served: ") << text;
    }
    EXPECT_GT(served, 20) << readFile(log);
    EXPECT_GT(refused, 0);
    for (int fd : sockets)
        close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    RawClient client(server.port());
    client.loginAdmin();
    EXPECT_EQ(client.query(TITLE_QUERY), TITLE_REPLY);
}

} // namespace
} // namespace rdfdbd::test
