// Users file, password checks, the loopback rule, the login counter, and
// that no login text reaches the log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "listen_address.h"
#include "server_process.h"

namespace rdfdbd::test {
namespace {

TEST(Auth, UsersFromThePasswdCommandLogInWithTheirPasswordOnly)
{
    const std::string dir = makeTempDir();
    const std::string users = dir + "/users";
    ASSERT_EQ(runRdfdbd({"passwd", "--users", users, "alice"}, "Tr0ub4dor&3\n"), 0);
    ASSERT_EQ(runRdfdbd({"passwd", "--users", users, "bob"}, " \n"), 0); // blank, not empty
    ASSERT_EQ(runRdfdbd({"passwd", "--users", users, "alice"}, "correct horse\n"), 0);

    const std::string content = readFile(users);
    EXPECT_EQ(content.find("Tr0ub4dor"), std::string::npos);
    EXPECT_EQ(content.find("correct horse"), std::string::npos);
    EXPECT_EQ(content.rfind("alice:$y$", 0), 0u) << content;
    EXPECT_NE(content.find("\nbob:$y$"), std::string::npos) << content;
    struct stat info {};
    ASSERT_EQ(stat(users.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::string log = dir + "/stderr.txt";
    {
        ServerProcess server({"--memory", "--users", users}, log);
        RawClient client(server.port());
        const struct {
            const char *login;
            const char *reply;
        } cases[] = {
            {"login \"alice\" \"Tr0ub4dor&3\"", "#-7:login failed:wrong user name or password\n"},
            {"login \"admin\" \"\"", "#-7:login failed:wrong user name or password\n"},
            {"login \"mallory\" \"correct horse\"", "#-7:login failed:wrong user name or password\n"},
            {"login \"alice\" \"correct horse\" extra", "#-2:expected login \"user\" \"password\":login\n"},
            {"login \"alice\" \"correct horse\"", "#0\n"},
            {"login \"bob\" \"\"", "#-7:login failed:wrong user name or password\n"},
            {"login \"bob\" \" \"", "#0\n"},
        };
        for (const auto &c : cases)
            EXPECT_EQ(client.query(c.login), c.reply) << c.login;
        EXPECT_EQ(client.query("stats"),
                  "?connections\t?logins\t?failed_logins\t?commands\t?round_trips\t\n1\t2\t4\t8\t8\t\n#0\n");
    }
    const std::string logged = readFile(log);
    EXPECT_EQ(logged.find("horse"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("login"), std::string::npos) << logged;
}

TEST(Auth, PasswdRefusesAnEmptyPasswordAndChangesNothing)
{
    const std::string dir = makeTempDir();
    const std::string users = dir + "/users";
    ASSERT_EQ(runRdfdbd({"passwd", "--users", users, "alice"}, "pw-alice\n"), 0);
    const std::string before = readFile(users);
    for (const char *input : {"", "\n", "\r\n", "\nsecond line\n"}) {
        for (const char *user : {"alice", "carol"}) {
            EXPECT_EQ(runRdfdbd({"passwd", "--users", users, user}, input), 1) << user << " " << input;
            EXPECT_EQ(readFile(users), before) << user << " " << input;
        }
    }
}

TEST(Auth, PasswdOnATerminalAsksTwiceWithoutEcho)
{
    const std::string dir = makeTempDir();
    const std::string users = dir + "/users";
    const struct {
        std::vector<std::string> typed;
        int status;
        const char *told;
    } cases[] = {
        {{"Tr0ub4dor&3", "Tr0ub4dor&3"}, 0, "password of carol set"},
        {{"Tr0ub4dor&3", "Tr0ub4dor&4"}, 1, "the two passwords differ; nothing changed"},
        {{""}, 1, "an empty password is refused; nothing changed"},
    };
    for (const auto &c : cases) {
        const TerminalRun run = runRdfdbdOnTerminal({"passwd", "--users", users, "carol"}, c.typed);
        EXPECT_EQ(run.status, c.status) << run.transcript;
        EXPECT_NE(run.transcript.find("New password for carol: "), std::string::npos) << run.transcript;
        EXPECT_EQ(run.transcript.find("Tr0ub4dor"), std::string::npos) << run.transcript;
        EXPECT_NE(run.transcript.find(c.told), std::string::npos) << run.transcript;
    }
    EXPECT_NE(runRdfdbdOnTerminal({"passwd", "--users", users, "dave"}, {"x", "x"})
                  .transcript.find("The same password again: "),
              std::string::npos);
    ServerProcess server({"--memory", "--users", users});
    RawClient client(server.port());
    EXPECT_EQ(client.query("login \"carol\" \"Tr0ub4dor&3\""), "#0\n");
}

TEST(Auth, StatsCountLoginsAndConnections)
{
    ServerProcess server(sampleServerArgs());
    for (int i = 0; i < 3; ++i) {
        RawClient client(server.port());
        client.loginAdmin();
    }
    RawClient refused(server.port());
    EXPECT_EQ(refused.query("login \"admin\" \"x\""), "#-7:login failed:wrong user name or password\n");
    RawClient client(server.port());
    client.loginAdmin();
    EXPECT_EQ(client.query("stats"),
              "?connections\t?logins\t?failed_logins\t?commands\t?round_trips\t\n5\t4\t1\t6\t6\t\n#0\n");
}

TEST(Auth, WithoutUsersFileOnlyLoopbackMayListen)
{
    const struct {
        const char *address;
        bool withUsers;
        bool allowed;
    } cases[] = {
        {"127.0.0.1:7001", false, true},  {"127.8.9.10:0", false, true}, {"0.0.0.0:7001", false, false},
        {"192.0.2.1:7001", false, false}, {"0.0.0.0:7001", true, true},
    };
    for (const auto &c : cases) {
        const std::optional<ListenAddress> address = parseListenAddress(c.address);
        ASSERT_TRUE(address) << c.address;
        EXPECT_EQ(listeningAllowed(*address, c.withUsers), c.allowed) << c.address;
    }
    for (const char *bad :
         {"127.0.0.1", "127.0.0.1:", "127.0.0.1:65536", "localhost:1", ":80", "127.0.0.1:8x"})
        EXPECT_FALSE(parseListenAddress(bad)) << bad;
}

TEST(Auth, RefusesToStartWithAMissingUsersFile)
{
    const std::string dir = makeTempDir();
    EXPECT_EQ(runRdfdbd({"--listen", "127.0.0.1:0", "--memory", "--users", dir + "/absent"}), 1);
}

} // namespace
} // namespace rdfdbd::test
