// The server's answers, byte for byte, to the commands the libraries send:
// the path generator's query forms, the statement, schema and
// identification queries, and the change commands.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "postgres_cluster.h"
#include "server_process.h"

namespace rdfdbd::test {
namespace {

const std::string RDF_TYPE = "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>";
const std::string DC_TITLE = "<http://purl.org/dc/elements/1.1/title>";
const std::string MM = "http://musicbrainz.org/mm/mm-2.1#";

// Every case runs against each store: SQLite in memory, and PostgreSQL in a
// cluster of the test's own.
enum class StoreKind {
    SQLITE,
    POSTGRESQL
};

void PrintTo(StoreKind kind, std::ostream *out)
{
    *out << (kind == StoreKind::SQLITE ? "SQLite" : "PostgreSQL");
}

class SampleServer : public ::testing::TestWithParam<StoreKind> {
protected:
    static void TearDownTestSuite()
    {
        server_.reset();
        cluster_.reset();
    }
    void SetUp() override
    {
        if (!server_ || serverStore_ != GetParam()) {
            server_.reset();
            if (GetParam() == StoreKind::SQLITE) {
                server_ = std::make_unique<ServerProcess>(sampleServerArgs());
            } else {
                const std::string missing = PostgresCluster::missingBinaries();
                if (!missing.empty())
                    GTEST_SKIP() << missing;
                if (!cluster_)
                    cluster_ = std::make_unique<PostgresCluster>();
                const std::string database = "protocol" + std::to_string(++databases_);
                cluster_->createDatabase(database);
                server_ =
                    std::make_unique<ServerProcess>(sampleServerArgs({"--store", cluster_->uri(database)}));
            }
            serverStore_ = GetParam();
        }
        client_ = std::make_unique<RawClient>(server_->port());
        client_->loginAdmin();
    }
    std::string ask(const std::string &command)
    {
        return sortedRows(client_->query(command));
    }

    static std::unique_ptr<PostgresCluster> cluster_;
    static std::unique_ptr<ServerProcess> server_;
    static StoreKind serverStore_;
    static int databases_;
    std::unique_ptr<RawClient> client_;
};
std::unique_ptr<PostgresCluster> SampleServer::cluster_;
std::unique_ptr<ServerProcess> SampleServer::server_;
StoreKind SampleServer::serverStore_ = StoreKind::SQLITE;
int SampleServer::databases_ = 0;

INSTANTIATE_TEST_SUITE_P(Stores, SampleServer, ::testing::Values(StoreKind::SQLITE, StoreKind::POSTGRESQL),
                         [](const ::testing::TestParamInfo<StoreKind> &info) {
                             return info.param == StoreKind::SQLITE ? "Sqlite" : "Postgresql";
                         });

struct QueryCase {
    const char *what;
    std::string command;
    std::string reply; // rows in sorted order
};

TEST_P(SampleServer, AnswersEveryQueryFormTheLibrariesWrite)
{
    const QueryCase cases[] = {
        {"title, two of them", "select ?a from foo where (<luid:4> <dc:title> ?a)",
         "?a\t\n\"Winter Journey\"\t\n\"Winterreise\"\t\n#0\n"},
        {"no title", "select ?a from foo where (<luid:5> <dc:title> ?a)", "?a\t\n#0\n"},
        {"creators' titles, two creators",
         "select ?b from foo where (<luid:3> <dc:creator> ?a) (?a <dc:title> ?b)",
         "?b\t\n\"Anja Vesterlund\"\t\n\"The Quiet Harbour\"\t\n#0\n"},
        {"non-ASCII title", "select ?b from foo where (<luid:6> <dc:creator> ?a) (?a <dc:title> ?b)",
         "?b\t\n\"Józef Kramárik\"\t\n#0\n"},
        {"escaped literal", "select ?a from foo where (<luid:8> <dc:title> ?a)",
         "?a\t\n\"Say \\\"Hi\\\" \\\\ Bye\\tAgain\"\t\n#0\n"},
        {"empty path", "select ?b from foo where (<luid:5> ?a ?b)",
         "?b\t\n2\t\n<" + MM + "Track>\t\n<luid:102>\t\n#0\n"},
        {"the start node", "select ?a from foo where (?a ?b ?c) and ?a eq <luid:5>",
         "?a\t\n<luid:5>\t\n<luid:5>\t\n<luid:5>\t\n#0\n"},
        {"reverse step", "select ?a from foo where (?a <dc:creator> <luid:102>)",
         "?a\t\n<luid:201>\t\n<luid:4>\t\n<luid:5>\t\n<luid:6>\t\n#0\n"},
        {"forward then reverse", "select ?b from foo where (<luid:7> <dc:creator> ?a) (?b <dc:creator> ?a)",
         "?b\t\n<luid:202>\t\n<luid:4711>\t\n<luid:7>\t\n<luid:8>\t\n#0\n"},
        {"pred!*", "select ?a from foo where (<luid:5> ?a ?b)",
         "?a\t\n<" + MM + "trackNum>\t\n<http://purl.org/dc/elements/1.1/creator>\t\n" + RDF_TYPE +
             "\t\n#0\n"},
        {"constant predicate selected", "select <dc:title> from foo where (<luid:4> <dc:title> ?a)",
         DC_TITLE + "\t\n" + DC_TITLE + "\t\n" + DC_TITLE + "\t\n#0\n"},
        {"constant subject selected", "select <luid:4> from foo where (<luid:4> <dc:title> ?a)",
         "<luid:4>\t\n<luid:4>\t\n<luid:4>\t\n#0\n"},
        {"existence constraint", "select ?b from foo where (<luid:3> ?a ?b) (?b <dc:title> ?c)",
         "?b\t\n<luid:100>\t\n<luid:101>\t\n#0\n"},
        {"numeric >", "select ?a from foo where (<luid:3> <mm:trackNum> ?a) and ?a > 2", "?a\t\n3\t\n#0\n"},
        {"numeric > fails", "select ?a from foo where (<luid:1> <mm:trackNum> ?a) and ?a > 2", "?a\t\n#0\n"},
        {"numeric on a resource is false", "select ?a from foo where (<luid:3> <dc:creator> ?a) and ?a != 5",
         "?a\t\n#0\n"},
        {"two numeric conditions",
         "select ?a from foo where (?a <mm:trackNum> ?b) (?a <mm:trackNum> ?c) and ?b <= 1 ?c >= 1",
         "?a\t\n<luid:1>\t\n<luid:4>\t\n<luid:7>\t\n#0\n"},
        {"value == integer", "select ?c from foo where (?a ?b ?c) and ?c == 3", "?c\t\n3\t\n3\t\n3\t\n#0\n"},
        {"start node -5", "select ?a from foo where (?a ?b ?c) and ?a eq -5", "?a\t\n#0\n"},
        {"new start node", "select ?a from foo where (<luid:7> <dc:title> ?a)", "?a\t\n\"夜の雪\"\t\n#0\n"},
        {"unknown property", "select ?a from foo where (?a <freedbid> ?b)", "?a\t\n<luid:1>\t\n#0\n"},
        {"constraint with eq literal",
         "select ?c from foo where (<luid:3> <dc:creator> ?a) (?a <dc:title> ?b) "
         "(?a <dc:title> ?c) and ?b eq \"Anja Vesterlund\"",
         "?c\t\n\"Anja Vesterlund\"\t\n#0\n"},
        {"substring, any case", "select ?a from foo where (?a <dc:title> ?b) and ?b ~~ \"WINTER\"",
         "?a\t\n<luid:4>\t\n<luid:4>\t\n#0\n"},
        {"substring negated", "select ?b from foo where (<luid:4> <dc:title> ?b) and ?b !~ \"reise\"",
         "?b\t\n\"Winter Journey\"\t\n#0\n"},
        {"substring of a URI", "select ?a from foo where (<luid:3> <dc:creator> ?a) and ?a ~~ \"100\"",
         "?a\t\n<luid:100>\t\n#0\n"},
        {"type step", "select ?a from foo where (<luid:3> <dc:creator> ?a) (?a " + RDF_TYPE + " <mm:Artist>)",
         "?a\t\n<luid:100>\t\n<luid:101>\t\n#0\n"},
        {"root type step", "select ?a from foo where (?a " + RDF_TYPE + " <mm:Album>)",
         "?a\t\n<luid:200>\t\n<luid:201>\t\n<luid:202>\t\n#0\n"},
        {"literal typed xsd:string equals the plain one",
         "select \"Harbour Lights\" from foo where (<luid:1> <dc:title> "
         "\"Harbour Lights\"^^xsd:string)",
         "\"Harbour Lights\"\t\n\"Harbour Lights\"\t\n#0\n"},
        {"literal typed otherwise differs",
         "select ?a from foo where (<luid:1> <a> \"x\"^^<t:T>) (\"x\" <b> ?a)", "?a\t\n#0\n"},
        {"constant comparisons", "select ?a from foo where (?a ?b ?c) and <luid:7> eq \"y\" ?a eq <luid:7>",
         "?a\t\n#0\n"},
        {"typed integer literal",
         "select <luid:1> from foo where (<luid:1> <mm:trackNum> "
         "\"1\"^^<http://www.w3.org/2001/XMLSchema#integer>)",
         "<luid:1>\t\n<luid:1>\t\n#0\n"},
        {"loose identification by freedbid", "select ?luid from foo where (?luid <freedbid> \"a50e1d0c\")",
         "?luid\t\n<luid:1>\t\n#0\n"},
        {"loose identification by artist",
         "select ?luid from foo where (?artist " + DC_TITLE +
             " \"Kōri Ensemble\") "
             "(?luid <http://purl.org/dc/elements/1.1/creator> ?artist)",
         "?luid\t\n<luid:202>\t\n<luid:4711>\t\n<luid:7>\t\n<luid:8>\t\n#0\n"},
        {"loose identification by track number", "select ?luid from foo where (?luid <" + MM + "trackNum> 7)",
         "?luid\t\n#0\n"},
        {"album track list through rdf:li",
         "select ?luid from foo where (?album " + DC_TITLE + " \"Snow Prints\") (?album <" + MM +
             "trackList> ?tracklist) (?tracklist <http://www.w3.org/1999/02/22-rdf-syntax-ns#li> ?luid)",
         "?luid\t\n<luid:4711>\t\n<luid:7>\t\n<luid:8>\t\n#0\n"},
        {"instances of a class",
         "select ?object from foo where (?object " + RDF_TYPE + " <" + MM + "Artist>)",
         "?object\t\n<luid:100>\t\n<luid:101>\t\n<luid:102>\t\n<luid:103>\t\n#0\n"},
        {"statements with optional types, unbound as empty fields",
         "select ?property ?value ?value_type from foo where (<luid:5> ?property ?value) "
         "?(?value " +
             RDF_TYPE + " ?value_type)",
         "?property\t?value\t?value_type\t\n"
         "<" +
             MM +
             "trackNum>\t2\t\t\n"
             "<http://purl.org/dc/elements/1.1/creator>\t<luid:102>\t<" +
             MM + "Artist>\t\n" + RDF_TYPE + "\t<" + MM +
             "Track>\t<http://www.w3.org/2002/07/owl#Class>\t\n#0\n"},
        {"reverse statements",
         "select ?property ?value ?value_type from foo where (?value ?property <luid:101>) "
         "?(?value " +
             RDF_TYPE + " ?value_type)",
         "?property\t?value\t?value_type\t\n"
         "<http://purl.org/dc/elements/1.1/creator>\t<luid:1>\t<" +
             MM +
             "Track>\t\n"
             "<http://purl.org/dc/elements/1.1/creator>\t<luid:200>\t<" +
             MM +
             "Album>\t\n"
             "<http://purl.org/dc/elements/1.1/creator>\t<luid:3>\t<" +
             MM + "Track>\t\n#0\n"},
        {"leading optional pattern with no match keeps one empty row",
         "select ?a from foo where ?(<luid:5> <dc:title> ?a)", "?a\t\n\t\n#0\n"},
        {"ne a term no statement uses holds",
         "select ?a from foo where (<luid:1> <dc:title> ?a) and ?a ne \"never stored\"",
         "?a\t\n\"Harbour Lights\"\t\n#0\n"},
        {"eq a term no statement uses fails",
         "select ?a from foo where (<luid:1> <dc:title> ?a) and ?a eq \"never stored\"", "?a\t\n#0\n"},
        {"a pattern naming a term no statement uses matches nothing",
         "select ?a from foo where (<luid:1> ?a <luid:999999>)", "?a\t\n#0\n"},
    };
    for (const QueryCase &c : cases)
        EXPECT_EQ(ask(c.command), c.reply) << c.what;
}

TEST_P(SampleServer, ListsTheRestrictionsOfTheTrackClass)
{
    const std::string owl = "http://www.w3.org/2002/07/owl#";
    const std::string rdfs = "http://www.w3.org/2000/01/rdf-schema#";
    const std::string query =
        "select ?allValuesFrom ?comment ?label ?maxCardinality ?minCardinality ?property from foo "
        "where (<" +
        MM + "Track> <" + rdfs + "subClassOf> ?restriction) (?restriction " + RDF_TYPE + " <" + owl +
        "Restriction>) (?restriction <" + owl +
        "onProperty> ?property)"
        " ?(?property <" +
        owl +
        "allValuesFrom> ?allValuesFrom)"
        " ?(?property <" +
        rdfs +
        "comment> ?comment)"
        " ?(?property <" +
        rdfs +
        "label> ?label)"
        " ?(?property <" +
        owl +
        "maxCardinality> ?maxCardinality)"
        " ?(?property <" +
        owl + "minCardinality> ?minCardinality)";
    EXPECT_EQ(ask(query), "?allValuesFrom\t?comment\t?label\t?maxCardinality\t?minCardinality\t?property\t\n"
                          "\t\t\"Duration\"\t\t\t<" +
                              MM +
                              "duration>\t\n"
                              "\t\"Position of the track on its album.\"\t\"Track number\"\t1\t1\t<" +
                              MM +
                              "trackNum>\t\n"
                              "\t\"The name under which the track is known.\"\t\"Title\"\t\t1\t" +
                              DC_TITLE +
                              "\t\n"
                              "<" +
                              MM +
                              "Artist>\t\"The artist who made the track.\"\t\"Creator\"\t\t\t"
                              "<http://purl.org/dc/elements/1.1/creator>\t\n#0\n");
    EXPECT_EQ(ask("select ?property from foo where (<" + MM + "Album> <" + rdfs +
                  "subClassOf> ?restriction) (?restriction <" + owl + "onProperty> ?property)"),
              "?property\t\n#0\n");
}

TEST_P(SampleServer, InsertsAndDeletesStatementsOfEveryValueKind)
{
    ASSERT_EQ(client_->query("create database scratch"), "#0\n");
    EXPECT_EQ(client_->query("insert into scratch (<luid:9> <dc:title> \"A \\\"new\\\" one\") "
                             "(<luid:9> <mm:trackNum> -5) (<luid:9> <dc:creator> <luid:100>)"),
              "#0\n");
    EXPECT_EQ(client_->query("insert into scratch (<luid:9> <mm:trackNum> -5)"), "#0\n")
        << "inserting a present statement changes nothing";
    EXPECT_EQ(ask("select ?p ?v from scratch where (<luid:9> ?p ?v)"),
              "?p\t?v\t\n<http://musicbrainz.org/mm/mm-2.1#trackNum>\t-5\t\n"
              "<http://purl.org/dc/elements/1.1/creator>\t<luid:100>\t\n" +
                  DC_TITLE + "\t\"A \\\"new\\\" one\"\t\n#0\n");
    EXPECT_EQ(client_->query("delete from scratch (<luid:9> <mm:trackNum> -5) "
                             "(<luid:9> <dc:title> 'A \"new\" one')"),
              "#0\n");
    EXPECT_EQ(client_->query("delete from scratch (<luid:9> <dc:title> \"never there\")"), "#0\n");
    EXPECT_EQ(ask("select ?p ?v from scratch where (<luid:9> ?p ?v)"),
              "?p\t?v\t\n<http://purl.org/dc/elements/1.1/creator>\t<luid:100>\t\n#0\n");
    EXPECT_EQ(client_->query("drop database scratch"), "#0\n");
    EXPECT_EQ(client_->query("select ?p from scratch where (<luid:9> ?p ?v)"),
              "#-5:no such database:scratch\n");
}

// A query names terms and databases that statements may add or drop at any
// moment; what the server remembers between queries must never hide that.
TEST_P(SampleServer, SeesPredicatesAndDatabasesAsTheyComeAndGo)
{
    const std::string select = "select ?v from fresh where (<luid:1> <x:new> ?v)";
    ASSERT_EQ(client_->query("create database fresh"), "#0\n");
    EXPECT_EQ(client_->query(select), "?v\t\n#0\n") << "a predicate no statement uses yet";
    ASSERT_EQ(client_->query("insert into fresh (<luid:1> <x:new> 1)"), "#0\n");
    EXPECT_EQ(client_->query(select), "?v\t\n1\t\n#0\n") << "found once a statement uses it";
    ASSERT_EQ(client_->query("drop database fresh"), "#0\n");
    EXPECT_EQ(client_->query(select), "#-5:no such database:fresh\n");
    ASSERT_EQ(client_->query("create database other"), "#0\n");
    ASSERT_EQ(client_->query("insert into other (<luid:1> <x:new> 3)"), "#0\n");
    EXPECT_EQ(client_->query(select), "#-5:no such database:fresh\n")
        << "another database, perhaps under the dropped one's number, is not it";
    ASSERT_EQ(client_->query("create database fresh"), "#0\n");
    EXPECT_EQ(client_->query(select), "?v\t\n#0\n") << "recreated empty";
    ASSERT_EQ(client_->query("insert into fresh (<luid:1> <x:new> 2)"), "#0\n");
    EXPECT_EQ(client_->query(select), "?v\t\n2\t\n#0\n");
    ASSERT_EQ(client_->query("drop database fresh"), "#0\n");
    ASSERT_EQ(client_->query("drop database other"), "#0\n");
}

TEST_P(SampleServer, ReportsErrorsWithCodeWhatAndWhere)
{
    const QueryCase cases[] = {
        {"unknown command", "frobnicate now", "#-2:unknown command:frobnicate now\n"},
        {"no database", "select ?a from nope where (<a> <b> ?a)", "#-5:no such database:nope\n"},
        {"no database, leading optional pattern", "select ?a from nope where ?(<a> <b> ?a)",
         "#-5:no such database:nope\n"},
        {"no database comes before an unconstrained variable", "select ?x from nope where (<a> <b> ?a)",
         "#-5:no such database:nope\n"},
        {"unterminated literal", "select ?a from foo where (<a> <b> \"open)",
         "#-3:unterminated literal:\"open)\n"},
        {"bad typed integer", "insert into foo (<a> <b> \"x\"^^xsd:integer)",
         "#-3:not an integer literal:x\n"},
        {"unconstrained variable", "select ?x from foo where (<a> <b> ?a)",
         "#-8:unconstrained variable:?x\n"},
        {"unconstrained in condition", "select ?a from foo where (<a> <b> ?a) and ?z eq 1",
         "#-8:unconstrained variable:?z\n"},
        {"numeric with a word", "select ?a from foo where (<a> <b> ?a) and ?a > \"abc\"",
         "#-2:numeric comparison with a term that is no number:\"abc\"\n"},
        {"unterminated URI", "select ?a from foo where (<a <b> ?a)", "#-2:unterminated URI:<a <b> ?a)\n"},
        {"no pattern", "select ?a from foo where", "#-2:expected a triple pattern:end of command\n"},
        {"unclosed pattern", "select ?a from foo where (<a> <b> ?a",
         "#-2:expected ')' after the object:end of command\n"},
        {"missing operator", "select ?a from foo where (<a> <b> ?a) and ?a 5",
         "#-2:expected a comparison operator:5\n"},
        {"bad number", "select ?a from foo where (<a> <b> 12x)", "#-2:bad number:12x)\n"},
        {"variable in insert", "insert into foo (?s <p> <o>)",
         "#-2:variables are not allowed here:?s <p> <o>)\n"},
        {"literal subject", "insert into foo (\"s\" <p> <o>)",
         "#-2:the subject must be a resource:\"s\" <p> <o>)\n"},
        {"insert into missing database", "insert into nope (<s> <p> <o>)", "#-5:no such database:nope\n"},
        {"drop missing database", "drop database nope", "#-5:no such database:nope\n"},
        {"create existing database", "create database foo", "#-4:database already exists:foo\n"},
        {"bad database name", "create database a.b", "#-2:expected a database name:a.b\n"},
        {"trailing text", "stats now", "#-2:unexpected text after command:now\n"},
        {"malformed login", "login \"admin\"", "#-2:expected login \"user\" \"password\":login\n"},
        {"binary garbage", std::string("\x01\x02\xff\xfe", 4), "#-2:unexpected character:  \xff\xfe\n"},
        {"NUL byte", std::string("select\0?a", 9), "#-2:unexpected character: ?a\n"},
    };
    for (const QueryCase &c : cases)
        EXPECT_EQ(client_->query(c.command), c.reply) << c.what;
    // Joins well within what SQLite takes work on both stores; past it a
    // select is refused before it is translated, one of 5,000 patterns as
    // fast.
    auto selectOfPatterns = [](size_t count) {
        std::string select = "select ?a from foo where";
        for (size_t i = 0; i < count; ++i)
            select += " (<luid:1> <dc:title> ?a)";
        return select;
    };
    EXPECT_EQ(client_->query(selectOfPatterns(32)), "?a\t\n\"Harbour Lights\"\t\n#0\n");
    for (size_t count : {64, 5000})
        EXPECT_EQ(client_->query(selectOfPatterns(count)),
                  "#-4:select too large:more than 64 patterns and selected variables together\n")
            << count;
    EXPECT_EQ(client_->query("select ?a from foo where (<luid:1> <dc:title> ?a)"),
              "?a\t\n\"Harbour Lights\"\t\n#0\n")
        << "the connection still works after every error";
}

TEST_P(SampleServer, KeepsEveryLineWithin2047Bytes)
{
    ASSERT_EQ(client_->query("create database long"), "#0\n");
    // A statement whose listing row (subject, property, value, a type as
    // wide as the widest resource, each with its TAB) would pass 2047 bytes
    // is refused whole, with the rest of its insert.
    const std::string fits(2047 - 3 - 3 - 3 - 2 - 4, 'x');
    const std::string tooLong(fits.size() + 1, 'y');
    EXPECT_EQ(
        client_->query("insert into long (<s> <f> \"" + fits + "\") (<s> <o> \"" + tooLong + "\")"),
        "#-3:statement cannot be read back:its reply row would need 2048 bytes; a reply line holds at most "
        "2047\n");
    EXPECT_EQ(client_->query("select ?v from long where (<s> ?p ?v)"), "?v\t\n#0\n");
    ASSERT_EQ(client_->query("insert into long (<s> <f> \"" + fits + "\")"), "#0\n");
    EXPECT_EQ(client_->query("select ?s ?p ?v ?s from long where (?s ?p ?v)"),
              "?s\t?p\t?v\t?s\t\n<s>\t<f>\t\"" + fits + "\"\t<s>\t\n#0\n");
    // A select may still ask for more than a line holds: the row is not sent.
    EXPECT_EQ(client_->query("select ?v ?v from long where (<s> <f> ?v)"),
              "?v\t?v\t\n#-4:reply line too long:a row needs more than 2047 bytes\n");
    // Integers beyond 32 bits are sent as literals of their digits.
    ASSERT_EQ(client_->query("insert into long (<s> <n> 4294967296) (<s> <m> -7)"), "#0\n");
    EXPECT_EQ(client_->query("select ?v ?w from long where (<s> <n> ?v) (<s> <m> ?w)"),
              "?v\t?w\t\n\"4294967296\"\t-7\t\n#0\n");
    ASSERT_EQ(client_->query("drop database long"), "#0\n");
}

TEST_P(SampleServer, RefusesEverythingButLoginBeforeLogin)
{
    RawClient fresh(server_->port());
    for (const char *command : {"select ?a from foo where (<luid:1> <dc:title> ?a)",
                                "insert into foo (<a> <b> <c>)", "create database x", "stats", "garbage ("})
        EXPECT_EQ(fresh.query(command), "#-7:not logged in:log in first\n") << command;
    EXPECT_EQ(fresh.query("login \"admin\" \"nope\""), "#-7:login failed:wrong user name or password\n");
    EXPECT_EQ(fresh.query("stats"), "#-7:not logged in:log in first\n");
    EXPECT_EQ(fresh.query("login 'admin' ''"), "#0\n");
}

TEST_P(SampleServer, FramesCommandsHoweverTheBytesArrive)
{
    const std::string command = "select ?a from foo where (<luid:2> <dc:title> ?a) </>\n";
    const std::string reply = "?a\t\n\"Café Nocturne\"\t\n#0\n";
    for (char byte : command)
        client_->send(std::string(1, byte));
    EXPECT_EQ(client_->readReply(), reply) << "one byte per send";
    client_->send(command + command);
    EXPECT_EQ(client_->readReply(), reply) << "two commands in one send";
    EXPECT_EQ(client_->readReply(), reply);
}

// The round trips the server counted so far: the last field of "stats".
long countedRoundTrips(RawClient &client)
{
    const std::string reply = client.query("stats");
    const size_t end = reply.rfind("\t\n#0\n");
    const size_t start = reply.rfind('\t', end - 1);
    return end == std::string::npos || start == std::string::npos ? -1 : std::stol(reply.substr(start + 1));
}

TEST_P(SampleServer, CountsTheRoundTripsCommandsCost)
{
    const std::string command = "select ?a from foo where (<luid:2> <dc:title> ?a) </>\n";
    const std::string reply = "?a\t\n\"Café Nocturne\"\t\n#0\n";
    const struct {
        const char *name;
        std::vector<std::string> sends; // an empty one reads a reply
        long roundTrips;
    } cases[] = {
        {"one command", {command, ""}, 1},
        {"one command, a byte per send",
         {"s", "elect ?a from foo where (<luid:2> <dc:title> ?a) </", ">\n", ""},
         1},
        {"two commands in one send", {command + command, "", ""}, 1},
        {"two commands, each after the reply before", {command, "", command, ""}, 2},
    };
    for (const auto &c : cases) {
        const long before = countedRoundTrips(*client_);
        for (const std::string &send : c.sends) {
            if (send.empty())
                EXPECT_EQ(client_->readReply(), reply) << c.name;
            else
                client_->send(send);
        }
        // The stats command that reads the count is one more.
        EXPECT_EQ(countedRoundTrips(*client_) - before, c.roundTrips + 1) << c.name;
    }
}

TEST_P(SampleServer, ClosesAfterTheClientStopsSending)
{
    client_->send("select ?a from foo where (<luid:2> <dc:title> ?a) </>\n");
    client_->shutdownSending();
    EXPECT_EQ(client_->readReply(), "?a\t\n\"Café Nocturne\"\t\n#0\n")
        << "a command sent before the shutdown is still answered";
    EXPECT_TRUE(client_->waitForClose());
}

} // namespace
} // namespace rdfdbd::test
