// Input that must be refused or handled without harm: NUL bytes in
// literals, passwords in error texts, CR LF line ends, users files others
// may read, planted temporary files, and Turtle nested deep enough to
// exhaust the parser's stack.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "command_framer.h"
#include "command_parser.h"
#include "framer_feeding.h"
#include "rdf/turtle_nesting.h"
#include "rdf_loader.h"
#include "server_process.h"
#include "sqlite_store.h"
#include "status.h"
#include "triple_store.h"
#include "user_directory.h"

namespace rdfdbd {
namespace {

using rdf::MAX_TURTLE_NESTING;
using rdf::TurtleNestingScanner;

void writeFile(const std::string &path, const std::string &text, mode_t mode)
{
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
}

TEST(InputSafety, RefusesNulInLiteralsEscapedOrNot)
{
    for (const std::string &literal :
         {std::string("\"a\0b\"", 5), std::string("\"a\\\0b\"", 6), std::string("'a\\\0'", 5)}) {
        try {
            parseCommand("insert into foo (<a> <b> " + literal + ")");
            ADD_FAILURE() << "accepted a NUL";
        } catch (const ProtocolError &error) {
            EXPECT_EQ(error.code(), STATUS_MALFORMED_LITERAL);
            EXPECT_EQ(error.text1(), "NUL byte in literal");
        }
    }
}

TEST(InputSafety, NeverQuotesACommandThatMentionsLogin)
{
    for (const char *text : {
             "loginx \"alice\" \"hunter2\"",
             "xlogin \"alice\" \"hunter2\"",
             "select ?a from f where (<a> <b> ?a) LOGIN \"alice\" \"hunter2\"",
             "insert into foo (<a> <b> \"hunter2\" login)",
             "login \"alice\" \"hunter2\" extra",
             "Login \"alice\" \"hunter2",
         }) {
        try {
            parseCommand(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const ProtocolError &error) {
            EXPECT_EQ(error.text2(), "login") << text;
            EXPECT_EQ(std::string(error.text1()).find("hunter2"), std::string::npos) << text;
        }
    }
}

TEST(InputSafety, FramesCommandsEndedWithCrLfWhereverReadsSplitThem)
{
    const std::string stream = "stats </>\r\nselect ?a from f where (<a> <b> \"</>\") </>\n";
    for (size_t split = 0; split <= stream.size(); ++split) {
        CommandFramer framer;
        std::vector<std::string> commands = test::commandsOfTwoReads(framer, stream, split);
        ASSERT_EQ(commands.size(), 2u) << split;
        EXPECT_EQ(commands[0], "stats");
        EXPECT_EQ(commands[1], "select ?a from f where (<a> <b> \"</>\")");
        EXPECT_FALSE(framer.hasPartialCommand());
    }
    CommandFramer framer;
    std::string command;
    framer.append("stats </>\r", 10);
    EXPECT_EQ(framer.next(command), CommandFramer::Next::None) << "a lone CR waits for its LF";
    framer.append("x </>\n", 6);
    ASSERT_EQ(framer.next(command), CommandFramer::Next::Command);
    EXPECT_EQ(command, "stats </>\rx") << "CR without LF ends nothing";
}

TEST(InputSafety, MeasuresTurtleNestingOutsideStringsIrisAndComments)
{
    const struct {
        const char *text;
        size_t depth;
    } cases[] = {
        {"<a> <b> [ <c> [ <d> ( 1 2 ) ] ] .", 3},
        {"<a> <b> \"[[[[\" .", 0},
        {"<a> <b> '(\\'((' .", 0},
        {"<a> <b> \"\"\"[[ \" \"\" [[\"\"\" .", 0},
        {"<a> <b> '''(('''.", 0},
        {"<a> <b> \"\" , [ ] .", 1},
        {"<a[[[> <b> <c> . # [[[[\n<a> <b> [ ] .", 1},
        {"<a> <b> \"x\\\"[\" .", 0},
    };
    for (const auto &c : cases) {
        TurtleNestingScanner scanner;
        scanner.feed(c.text, std::strlen(c.text));
        EXPECT_EQ(scanner.deepest(), c.depth) << c.text;
    }
}

TEST(InputSafety, RefusesToLoadTurtleNestedTooDeep)
{
    const std::string dir = test::makeTempDir();
    const struct {
        size_t depth;
        bool loads;
    } cases[] = {{MAX_TURTLE_NESTING, true}, {MAX_TURTLE_NESTING + 1, false}, {20000, false}};
    for (const auto &c : cases) {
        const std::string path = dir + "/nested.ttl";
        std::string text = "<a> <b> ";
        for (size_t i = 0; i < c.depth; ++i)
            text += "[ <p> ";
        text += "<z>";
        for (size_t i = 0; i < c.depth; ++i)
            text += " ]";
        writeFile(path, text + " .\n", 0600);
        SqliteStore store(":memory:");
        try {
            EXPECT_EQ(loadRdfFile(store, "db", path), c.depth + 1);
            EXPECT_TRUE(c.loads) << c.depth;
        } catch (const std::runtime_error &error) {
            EXPECT_FALSE(c.loads) << c.depth << ": " << error.what();
            EXPECT_NE(std::string(error.what()).find("nested " + std::to_string(c.depth) + " deep"),
                      std::string::npos)
                << error.what();
        }
    }
}

TEST(InputSafety, RefusesUsersFilesOthersMayReadOrWithOldHashes)
{
    const std::string dir = test::makeTempDir();
    const std::string users = dir + "/users";
    ASSERT_EQ(test::runRdfdbd({"passwd", "--users", users, "alice"}, "pw\n"), 0);
    const std::string good = test::readFile(users);
    const struct {
        const char *what;
        std::string content;
        mode_t mode;
        const char *message; // empty: accepted
    } cases[] = {
        {"private, yescrypt", good, 0600, ""},
        {"owner read-only", good, 0400, ""},
        {"group may read", good, 0640, "chmod 600"},
        {"others may read", good, 0604, "chmod 600"},
        {"MD5-crypt hash", "bob:$1$salt$qJH7.N4xYta3aEG/dfqo/0\n", 0600, "not yescrypt"},
        {"SHA-512-crypt hash", "bob:$6$salt$abc\n", 0600, "not yescrypt"},
        {"an unknown mark", good.substr(0, good.size() - 1) + ":root\n", 0600,
         ":1: the mark of alice is none"},
        {"an empty mark", good.substr(0, good.size() - 1) + ":\n", 0600, ":1: the mark of alice is none"},
        {"no hash before the mark", "alice::admin\n", 0600, ":1: malformed line"},
    };
    for (const auto &c : cases) {
        writeFile(users, c.content, 0600);
        chmod(users.c_str(), c.mode);
        try {
            UserDirectory::fromFile(users);
            EXPECT_STREQ(c.message, "") << c.what;
        } catch (const std::runtime_error &error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.what << ": " << error.what();
            EXPECT_STRNE(c.message, "") << c.what;
        }
    }
    writeFile(users, good, 0644);
    EXPECT_EQ(test::runRdfdbd({"--listen", "127.0.0.1:0", "--memory", "--users", users}), 1);

    // Lines ending in CR LF (a file edited on Windows) read as their text.
    const std::string marked = good.substr(0, good.size() - 1) + ":admin\n";
    writeFile(users, "# edited elsewhere\r\n\r\n" + marked.substr(0, marked.size() - 1) + "\r\n", 0600);
    EXPECT_EQ(UserDirectory::fromFile(users).check("alice", "pw"), Access::Admin);
}

TEST(InputSafety, UnknownAndKnownUsersAreRefusedAlike)
{
    const std::string dir = test::makeTempDir();
    const std::string users = dir + "/users";
    ASSERT_EQ(test::runRdfdbd({"passwd", "--users", users, "alice"}, "pw\n"), 0);
    const UserDirectory directory = UserDirectory::fromFile(users);
    EXPECT_TRUE(directory.check("alice", "pw"));
    EXPECT_FALSE(directory.check("alice", "no"));
    EXPECT_FALSE(directory.check("nobody", "pw"));
    EXPECT_FALSE(directory.check("nobody", "no user has this password")) << "the dummy hash lets nobody in";
}

TEST(InputSafety, PasswdWritesOnlyAFreshPrivateFile)
{
    const std::string dir = test::makeTempDir();
    const std::string users = dir + "/users";
    const std::string elsewhere = dir + "/elsewhere";
    writeFile(elsewhere, "untouched\n", 0644);

    // A planted link in place of the temporary file is refused, not followed.
    ASSERT_EQ(symlink(elsewhere.c_str(), (users + ".tmp").c_str()), 0);
    EXPECT_NE(test::runRdfdbd({"passwd", "--users", users, "alice"}, "pw\n"), 0);
    EXPECT_EQ(test::readFile(elsewhere), "untouched\n");
    EXPECT_NE(access(users.c_str(), F_OK), 0) << "nothing written";
    unlink((users + ".tmp").c_str());

    // A users file others could read comes back private.
    ASSERT_EQ(test::runRdfdbd({"passwd", "--users", users, "alice"}, "pw\n"), 0);
    chmod(users.c_str(), 0644);
    ASSERT_EQ(test::runRdfdbd({"passwd", "--users", users, "bob"}, "pw2\n"), 0);
    struct stat info {};
    ASSERT_EQ(stat(users.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(UserDirectory::fromFile(users).check("alice", "pw"));
    EXPECT_NE(access((users + ".tmp").c_str(), F_OK), 0) << "no temporary file left";
}

TEST(InputSafety, OverTheWire)
{
    test::ServerProcess server(test::sampleServerArgs());
    test::RawClient client(server.port());
    client.loginAdmin();
    EXPECT_EQ(client.query(std::string("insert into foo (<luid:1> <dc:title> \"a\\") + '\0' + "b\")"),
              "#-3:NUL byte in literal:\"a\\ b\")\n");
    EXPECT_EQ(client.query("logn \"admin\" \"hunter2\" login"), "#-2:unknown command:login\n");
    EXPECT_EQ(client.query("select ?a from foo where (?a <b> ?c) and ?c < \"login hunter2\""),
              "#-2:numeric comparison with a term that is no number:login\n")
        << "nor after parsing";
    EXPECT_EQ(
        client.query("\n\nrestore"),
        "#-2:expected dump [NAME], backup, restore prepare new|replace NAME... or restore into NAME:restore\n")
        << "an administration command after blank lines";
    client.send("select ?a from foo where (<luid:2> <dc:title> ?a) </>\r\n");
    EXPECT_EQ(client.readReply(), "?a\t\n\"Café Nocturne\"\t\n#0\n");
}

} // namespace
} // namespace rdfdbd
