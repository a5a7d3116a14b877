// Access rights: what a read-only user, a writer and an administrator may
// do, with and without an administrator in the users file, and how passwd
// sets and changes the marks.
#include <gtest/gtest.h>

#include "server_process.h"
#include "user_directory.h"

namespace rdfdbd::test {
namespace {

const char *const READ_ONLY = "#-7:permission denied:this user may only read\n";
const char *const NOT_ADMIN = "#-7:permission denied:only administrators create and drop databases\n";

std::string loginOf(const std::string &user)
{
    return "login \"" + user + "\" \"pw-" + user + "\"";
}

TEST(AccessRights, EachMarkAllowsItsCommands)
{
    for (const bool withAdmin : {true, false}) {
        SCOPED_TRACE(withAdmin ? "with an administrator" : "without an administrator");
        const std::string dir = makeTempDir();
        const std::string users = dir + "/users";
        ASSERT_EQ(runRdfdbd({"passwd", "--users", users, "--read-only", "reader"}, "pw-reader\n"), 0);
        ASSERT_EQ(runRdfdbd({"passwd", "--users", users, "writer"}, "pw-writer\n"), 0);
        if (withAdmin) {
            ASSERT_EQ(runRdfdbd({"passwd", "--users", users, "--admin", "boss"}, "pw-boss\n"), 0);
        }

        const std::string log = dir + "/stderr.txt";
        std::vector<std::string> args = sampleServerArgs();
        args.insert(args.end(), {"--users", users});
        ServerProcess server(args, log);
        const char *const writerManages = withAdmin ? NOT_ADMIN : "#0\n";
        const struct {
            const char *user;
            const char *write;  // insert and delete
            const char *manage; // create and drop
        } cases[] = {
            {"reader", READ_ONLY, NOT_ADMIN},
            {"writer", "#0\n", writerManages},
            {"boss", "#0\n", "#0\n"},
        };
        for (const auto &c : cases) {
            if (!withAdmin && std::string(c.user) == "boss")
                continue;
            SCOPED_TRACE(c.user);
            RawClient client(server.port());
            ASSERT_EQ(client.query(loginOf(c.user)), "#0\n");
            EXPECT_EQ(client.query("select ?a from foo where (<luid:1> <dc:title> ?a)"),
                      "?a\t\n\"Harbour Lights\"\t\n#0\n");
            EXPECT_EQ(client.query("insert into foo (<luid:900> <dc:title> \"x\")"), c.write);
            EXPECT_EQ(client.query("delete from foo (<luid:900> <dc:title> \"x\")"), c.write);
            EXPECT_EQ(client.query("stats").substr(0, 12), "?connections");
            const std::string database = std::string("by_") + c.user;
            EXPECT_EQ(client.query("create database " + database), c.manage);
            // Refused before the store is asked: whether it exists is not told.
            EXPECT_EQ(client.query("drop database " + database), c.manage);
            EXPECT_EQ(client.query("select ?a from foo where (<luid:900> <dc:title> ?a)"), "?a\t\n#0\n");
        }
        server.terminate();
        const bool warned = readFile(log).find("marks no user as administrator") != std::string::npos;
        EXPECT_EQ(warned, !withAdmin) << readFile(log);
    }
}

TEST(AccessRights, PasswdSetsAMarkAndChangesItWithoutThePassword)
{
    const std::string dir = makeTempDir();
    const std::string users = dir + "/users";
    // A file from before the marks: its users are writers.
    ASSERT_EQ(runRdfdbd({"passwd", "--users", users, "alice"}, "pw-alice\n"), 0);
    EXPECT_EQ(UserDirectory::fromFile(users).check("alice", "pw-alice"), Access::Writer);

    const struct {
        std::vector<std::string> args;
        const char *stdinText;
        int status;
        Access access; // alice's afterwards
        const char *password;
    } steps[] = {
        // An existing user's mark changes; stdin is not read, the password stays.
        {{"--admin", "alice"}, "", 0, Access::Admin, "pw-alice"},
        // A new password keeps the mark.
        {{"alice"}, "pw2\n", 0, Access::Admin, "pw2"},
        {{"--read-only", "alice"}, "", 0, Access::ReadOnly, "pw2"},
        {{"--writer", "alice"}, "", 0, Access::Writer, "pw2"},
        {{"--admin", "--read-only", "alice"}, "", 2, Access::Writer, "pw2"},
        {{"--admin", "--admin", "alice"}, "", 0, Access::Admin, "pw2"},
    };
    for (const auto &step : steps) {
        std::vector<std::string> args{"passwd", "--users", users};
        args.insert(args.end(), step.args.begin(), step.args.end());
        EXPECT_EQ(runRdfdbd(args, step.stdinText), step.status) << step.args[0];
        EXPECT_EQ(UserDirectory::fromFile(users).check("alice", step.password), step.access) << step.args[0];
    }

    // A new user gets the mark with its password.
    ASSERT_EQ(runRdfdbd({"passwd", "--users", users, "--read-only", "bob"}, "pw-bob\n"), 0);
    const UserDirectory directory = UserDirectory::fromFile(users);
    EXPECT_EQ(directory.check("bob", "pw-bob"), Access::ReadOnly);
    EXPECT_TRUE(directory.hasAdministrator());
    const std::string content = readFile(users);
    EXPECT_NE(content.find(":admin\nbob:$y$"), std::string::npos) << content;
    EXPECT_EQ(content.substr(content.size() - 11), ":read-only\n") << content;
}

} // namespace
} // namespace rdfdbd::test
