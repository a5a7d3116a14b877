// rdfdbd on PostgreSQL: start-up checks, read replicas, outages, and several
// front ends on one database, against a real cluster of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "catalogue_generator.h"
#include "postgres_cluster.h"
#include "postgres_connection.h"
#include "postgres_store.h"
#include "server_process.h"
#include "status.h"

namespace rdfdbd::test {
namespace {

size_t occurrences(const std::string &text, const std::string &part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Waits until the log says `part` (the server's replica checks run on their
// own clock), a few seconds at most; false when it never does.
bool waitUntilLogged(const std::string &log, const std::string &part)
{
    for (int waited = 0; occurrences(readFile(log), part) == 0; waited += 20) {
        if (waited >= 5000)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// How often the log says `part` once it has said it at all.
size_t logged(const std::string &log, const std::string &part)
{
    waitUntilLogged(log, part);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // a repeat would show by now
    return occurrences(readFile(log), part);
}

TEST(PostgresUri, RefusesPasswordsAndWhatIsNoPostgresUri)
{
    const struct {
        const char *uri;
        bool accepted;
    } cases[] = {
        {"postgresql:///db?host=/tmp&user=a", true},
        {"postgres://host:5432/db", true},
        {"postgresql://user:secret@host/db", false},
        {"postgresql://host/db?password=secret", false},
        {"host=/tmp dbname=db", false},
        {"sqlite:/tmp/x", false},
        {"postgresql://host/db?nosuchoption=1", false},
    };
    for (const auto &c : cases) {
        if (c.accepted)
            EXPECT_NO_THROW(checkPostgresUri(c.uri)) << c.uri;
        else
            EXPECT_THROW(checkPostgresUri(c.uri), std::runtime_error) << c.uri;
    }
}

TEST(PostgresUri, ReadsWalPositions)
{
    const struct {
        const char *text;
        uint64_t position;
    } cases[] = {
        {"0/0", 0},
        {"0/16B3748", 0x16B3748},
        {"1/0", 1ull << 32},
        {"FFFFFFFF/FFFFFFFF", ~0ull},
        {"a/b", 0xAull << 32 | 0xB},
        {"", 0},
        {"12", 0},
        {"/5", 0},
        {"5/", 0},
        {"1/x", 0},
        {"100000000/0", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseWalPosition(c.text), c.position) << c.text;
}

class Postgres : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string missing = PostgresCluster::missingBinaries();
        if (!missing.empty())
            GTEST_SKIP() << missing;
        cluster_ = std::make_unique<PostgresCluster>();
        cluster_->createDatabase("vesmer");
        dir_ = makeTempDir();
    }
    void TearDown() override
    {
        // The server's log tells why a case failed.
        if (HasFailure() && !dir_.empty())
            std::fprintf(stderr, "rdfdbd's log:\n%s\n", readFile(dir_ + "/stderr").c_str());
        cluster_.reset();
        if (!dir_.empty())
            std::system(("rm -rf " + dir_).c_str());
    }
    std::vector<std::string> storeArgs() const
    {
        return {"--store", cluster_->uri("vesmer")};
    }

    std::unique_ptr<PostgresCluster> cluster_;
    std::string dir_;
};

TEST_F(Postgres, RefusesAPasswordOnTheCommandLineAndAnotherSchemaVersion)
{
    const std::string log = dir_ + "/stderr";
    EXPECT_THROW(ServerProcess({"--store", "postgresql://rdfdbd:secret@localhost/vesmer"}, log),
                 std::runtime_error);
    EXPECT_NE(readFile(log).find("holds a password"), std::string::npos) << readFile(log);
    EXPECT_EQ(readFile(log).find("secret"), std::string::npos) << "the password is not repeated";

    {
        ServerProcess first(storeArgs());
    } // lays out version 1
    cluster_->sql("UPDATE rdfdbd_schema SET version = 99", "vesmer");
    EXPECT_THROW(ServerProcess(storeArgs(), log), std::runtime_error);
    EXPECT_NE(readFile(log).find("schema version 99"), std::string::npos) << readFile(log);
}

TEST_F(Postgres, SaysAtStartWhatToDoAboutADatabaseThatIsNotSqlAscii)
{
    cluster_->sql("CREATE DATABASE unicode ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0");
    const struct {
        const char *database;
        bool warned;
    } cases[] = {{"vesmer", false}, {"unicode", true}};
    for (const auto &c : cases) {
        const std::string log = dir_ + "/stderr";
        {
            ServerProcess server({"--store", cluster_->uri(c.database)}, log);
        }
        const std::string told = readFile(log);
        EXPECT_EQ(told.find("rdfdbd: warning: the PostgreSQL database is encoded UTF8") != std::string::npos,
                  c.warned)
            << told;
        EXPECT_EQ(told.find("createdb --encoding=SQL_ASCII --locale=C") != std::string::npos, c.warned)
            << told;
    }
}

// The settings a store connection needs come in its startup packet; a URI
// with options of its own cannot take them away.
TEST_F(Postgres, StoreConnectionsCarryTheirSettingsWhateverTheUriSays)
{
    const struct {
        std::string uri;
        const char *statementTimeout;
    } cases[] = {
        {cluster_->uri("vesmer"), "1500ms"},
        {cluster_->uri("vesmer") + "&options=-c%20synchronous_commit%3Doff%20-c%20statement_timeout%3D0",
         "1500ms"},
    };
    for (const auto &c : cases) {
        PostgresConnection connection(c.uri, true, 1500);
        EXPECT_EQ(connection.run("SHOW synchronous_commit", {}).columnView(0), "on") << c.uri;
        EXPECT_EQ(connection.run("SHOW plan_cache_mode", {}).columnView(0), "force_generic_plan") << c.uri;
        EXPECT_EQ(connection.run("SHOW statement_timeout", {}).columnView(0), c.statementTimeout) << c.uri;
    }
}

TEST_F(Postgres, KeepsAcknowledgedInsertsWhenKilled)
{
    constexpr int INSERTS = 20;
    {
        ServerProcess server(storeArgs());
        RawClient client(server.port());
        client.loginAdmin();
        ASSERT_EQ(client.query("create database keep"), "#0\n");
        for (int i = 0; i < INSERTS; ++i)
            ASSERT_EQ(client.query("insert into keep (<luid:42> <mm:trackNum> " + std::to_string(i) + ")"),
                      "#0\n");
        server.killHard();
    }
    ServerProcess restarted(storeArgs());
    RawClient client(restarted.port());
    client.loginAdmin();
    const std::string reply = client.query("select ?n from keep where (<luid:42> <mm:trackNum> ?n)");
    EXPECT_EQ(std::count(reply.begin(), reply.end(), '\n'), INSERTS + 2) << reply;
}

TEST_F(Postgres, TwoFrontEndsSeeEachOthersWritesAtOnce)
{
    ServerProcess one(storeArgs());
    ServerProcess two(storeArgs());
    RawClient a(one.port());
    RawClient b(two.port());
    a.loginAdmin();
    b.loginAdmin();
    ASSERT_EQ(a.query("create database shared"), "#0\n");
    EXPECT_EQ(b.query("create database shared"), "#-4:database already exists:shared\n");
    // The same new terms from both sides at once: each front end adds them
    // or finds the other's.
    std::thread writer([&] {
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(a.query("insert into shared (<luid:" + std::to_string(i) + "> <dc:title> \"t" +
                              std::to_string(i) + "\")"),
                      "#0\n");
    });
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(b.query("insert into shared (<luid:" + std::to_string(i) + "> <dc:title> \"t" +
                          std::to_string(i) + "\")"),
                  "#0\n");
    writer.join();
    const std::string all = "select ?s ?t from shared where (?s <dc:title> ?t)";
    EXPECT_EQ(sortedRows(a.query(all)), sortedRows(b.query(all)));
    const std::string reply = b.query(all);
    EXPECT_EQ(std::count(reply.begin(), reply.end(), '\n'), 22) << "each statement once";

    EXPECT_EQ(b.query("delete from shared (<luid:3> <dc:title> \"t3\")"), "#0\n");
    EXPECT_EQ(a.query("select ?t from shared where (<luid:3> <dc:title> ?t)"), "?t\t\n#0\n");
    EXPECT_EQ(b.query("drop database shared"), "#0\n");
    EXPECT_EQ(a.query("select ?t from shared where (<luid:4> <dc:title> ?t)"),
              "#-5:no such database:shared\n");
}

TEST_F(Postgres, AnswersWithAStatusLineWhileThePrimaryIsAwayAndRecovers)
{
    ServerProcess server(storeArgs());
    RawClient client(server.port());
    client.loginAdmin();
    ASSERT_EQ(client.query("create database outage"), "#0\n");
    ASSERT_EQ(client.query("insert into outage (<luid:1> <dc:title> \"before\")"), "#0\n");

    cluster_->stopPrimary();
    for (const char *command :
         {"select ?t from outage where (<luid:1> <dc:title> ?t)",
          "insert into outage (<luid:2> <dc:title> \"during\")", "create database other"}) {
        const std::string reply = client.query(command);
        EXPECT_EQ(reply.rfind("#-4:", 0), 0u) << command << ": " << reply;
    }
    cluster_->startPrimary();
    EXPECT_EQ(client.query("select ?t from outage where (<luid:1> <dc:title> ?t)"),
              "?t\t\n\"before\"\t\n#0\n");
    EXPECT_EQ(client.query("insert into outage (<luid:2> <dc:title> \"after\")"), "#0\n");

    // A restart between two commands goes unnoticed by the client.
    cluster_->stopPrimary();
    cluster_->startPrimary();
    EXPECT_EQ(sortedRows(client.query("select ?t from outage where (?s <dc:title> ?t)")),
              "?t\t\n\"after\"\t\n\"before\"\t\n#0\n");
}

TEST_F(Postgres, StopsASelectPastItsTimeLimit)
{
    const std::string catalogue = dir_ + "/big.nt";
    {
        std::ofstream out(catalogue);
        writeSyntheticCatalogue(out, 2000, 1);
    }
    std::vector<std::string> args = storeArgs();
    args.insert(args.end(), {"--load", "big=" + catalogue, "--select-timeout", "0.5"});
    ServerProcess server(args);
    RawClient client(server.port());
    client.loginAdmin();
    // Every pair of statements, and a condition no pair meets.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.query("select ?a from big where (?a ?b ?c) (?d ?e ?f) and ?c < ?f and ?f < ?c"),
              "#-4:time limit exceeded:select ran longer than 0.5 s\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(client.query("select ?t from big where (<luid:7> <dc:title> ?t)").rfind("?t\t\n\"", 0), 0u)
        << "the connection to PostgreSQL serves the next select";
}

TEST_F(Postgres, AnInterruptedQueryLeavesItsConnectionAndSnapshotUsable)
{
    PostgresStore store(cluster_->uri("vesmer"), PostgresStore::Role::PRIMARY);
    ASSERT_TRUE(store.createDatabase("music"));
    const std::string many = "SELECT g FROM generate_series(1, 100000000) AS g";
    const std::string one = "SELECT $1::text";
    std::string seen;
    const auto remember = [&](const ResultRow &row) { seen = row.columnView(0); };
    for (const bool inSnapshot : {false, true}) {
        std::optional<TripleStore::ReadSnapshot> snapshot;
        if (inSnapshot)
            snapshot.emplace(store);
        int checks = 0;
        store.setInterruptCheck([&checks] { return ++checks > 3; });
        EXPECT_THROW(store.query(many, {}, [](const ResultRow &) {}), ProtocolError) << inSnapshot;
        store.setInterruptCheck({});
        store.query(one, {std::string("next")}, remember);
        EXPECT_EQ(seen, "next") << inSnapshot;
        EXPECT_TRUE(store.databaseId("music")) << inSnapshot;
    }
}

class PostgresReplica : public Postgres {
protected:
    void SetUp() override
    {
        Postgres::SetUp();
        if (IsSkipped())
            return;
        cluster_->startReplica();
    }

    // The store's arguments, then the replica's and `extra`, once a first
    // server has made the database and its tables and the replica has them.
    std::vector<std::string> replicaServerArgs(std::vector<std::string> extra = {})
    {
        {
            ServerProcess layout(storeArgs());
        }
        cluster_->waitForReplay("vesmer");
        std::vector<std::string> args = storeArgs();
        args.insert(args.end(), {"--read-replica", cluster_->replicaUri("vesmer")});
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
};

TEST_F(PostgresReplica, AConnectionReadsItsOwnWritesWhileTheReplicaIsBehind)
{
    const std::string log = dir_ + "/stderr";
    std::vector<std::string> args = replicaServerArgs({"--replica-max-lag", "60"});
    ServerProcess server(args, log);
    RawClient writer(server.port());
    RawClient reader(server.port());
    writer.loginAdmin();
    reader.loginAdmin();
    ASSERT_EQ(writer.query("create database music"), "#0\n");
    ASSERT_EQ(writer.query("insert into music (<luid:1> <dc:title> \"one\")"), "#0\n");
    cluster_->waitForReplay("vesmer");

    cluster_->replicaSql("SELECT pg_wal_replay_pause()");
    ASSERT_EQ(writer.query("insert into music (<luid:2> <dc:title> \"two\")"), "#0\n");
    const std::string both = "?t\t\n\"one\"\t\n\"two\"\t\n#0\n";
    const std::string query = "select ?t from music where (?s <dc:title> ?t)";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(sortedRows(writer.query(query)), both) << "the writer sees its insert";
    // The other connection reads from the paused replica.
    EXPECT_EQ(sortedRows(reader.query(query)), "?t\t\n\"one\"\t\n#0\n");

    cluster_->replicaSql("SELECT pg_wal_replay_resume()");
    cluster_->waitForReplay("vesmer");
    EXPECT_EQ(sortedRows(reader.query(query)), both);
    EXPECT_EQ(readFile(log).find("skipped"), std::string::npos) << readFile(log);
}

TEST_F(PostgresReplica, SkipsAStoppedReplicaAndSaysSoOnce)
{
    const std::string log = dir_ + "/stderr";
    std::vector<std::string> args = replicaServerArgs();
    ServerProcess server(args, log);
    RawClient writer(server.port());
    RawClient reader(server.port());
    writer.loginAdmin();
    reader.loginAdmin();
    ASSERT_EQ(writer.query("create database music"), "#0\n");
    ASSERT_EQ(writer.query("insert into music (<luid:1> <dc:title> \"one\")"), "#0\n");
    cluster_->waitForReplay("vesmer");

    const std::string query = "select ?t from music where (<luid:1> <dc:title> ?t)";
    ASSERT_EQ(reader.query(query), "?t\t\n\"one\"\t\n#0\n");
    cluster_->stopReplica();
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(reader.query(query), "?t\t\n\"one\"\t\n#0\n") << "the primary answers";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(logged(log, "skipped"), 1u) << readFile(log);

    cluster_->startReplica();
    EXPECT_EQ(logged(log, "serves selects again"), 1u) << readFile(log);
    EXPECT_EQ(reader.query(query), "?t\t\n\"one\"\t\n#0\n");
}

TEST_F(PostgresReplica, SkipsAReplicaThatLagsPastTheBound)
{
    const std::string log = dir_ + "/stderr";
    std::vector<std::string> args = replicaServerArgs({"--replica-max-lag", "0.5"});
    ServerProcess server(args, log);
    RawClient writer(server.port());
    RawClient reader(server.port());
    writer.loginAdmin();
    reader.loginAdmin();
    ASSERT_EQ(writer.query("create database music"), "#0\n");
    cluster_->waitForReplay("vesmer");

    cluster_->replicaSql("SELECT pg_wal_replay_pause()");
    ASSERT_EQ(writer.query("insert into music (<luid:1> <dc:title> \"one\")"), "#0\n");
    ASSERT_EQ(logged(log, "lags more than 500 ms"), 1u) << readFile(log);
    // Past the bound the primary answers everyone, so the reader sees it.
    const std::string query = "select ?t from music where (<luid:1> <dc:title> ?t)";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reader.query(query), "?t\t\n\"one\"\t\n#0\n");
    EXPECT_EQ(occurrences(readFile(log), "lags more than"), 1u) << readFile(log);

    cluster_->replicaSql("SELECT pg_wal_replay_resume()");
    cluster_->waitForReplay("vesmer");
    EXPECT_EQ(logged(log, "serves selects again"), 1u) << readFile(log);
}

// A replica whose processes are stopped (its kernel still takes the
// connections and packets) holds no select longer than the time limit and
// a little: the cancel is not waited for, the watcher's queries have a limit
// of their own and skip it, and stats and logins never wait for it.
TEST_F(PostgresReplica, AStoppedReplicaHoldsNoSelectPastItsTimeLimit)
{
    const std::string log = dir_ + "/stderr";
    ServerProcess server(replicaServerArgs({"--select-timeout", "1"}), log);
    RawClient writer(server.port());
    writer.loginAdmin();
    ASSERT_EQ(writer.query("create database music"), "#0\n");
    ASSERT_EQ(writer.query("insert into music (<luid:1> <dc:title> \"one\")"), "#0\n");
    cluster_->waitForReplay("vesmer");
    std::vector<std::unique_ptr<RawClient>> readers;
    // Three: one user's commands may take half the workers, stats needs one too.
    for (int i = 0; i < 3; ++i) {
        readers.push_back(std::make_unique<RawClient>(server.port()));
        readers.back()->loginAdmin();
    }
    const std::string query = "select ?t from music where (<luid:1> <dc:title> ?t)";
    const std::string rows = "?t\t\n\"one\"\t\n#0\n";
    ASSERT_EQ(readers[0]->query(query), rows);

    cluster_->freezeReplica();
    using Clock = std::chrono::steady_clock;
    double slowestMs = 0;
    std::mutex slowestMutex;
    for (int round = 0; round < 3; ++round) {
        std::vector<std::thread> threads;
        for (auto &reader : readers)
            threads.emplace_back([&, client = reader.get()] {
                const auto start = Clock::now();
                const std::string reply = client->query(query);
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                EXPECT_TRUE(reply == rows || reply.rfind("#-4:time limit exceeded", 0) == 0) << reply;
                EXPECT_LT(ms, 2000) << reply;
                std::lock_guard<std::mutex> lock(slowestMutex);
                slowestMs = std::max(slowestMs, ms);
            });
        const auto start = Clock::now();
        RawClient fresh(server.port());
        fresh.loginAdmin();
        EXPECT_EQ(fresh.query("stats").substr(0, 12), "?connections");
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500)) << "a login and stats";
        for (std::thread &thread : threads)
            thread.join();
    }
    std::cout << "[ figures  ] selects while the replica is stopped: slowest " << slowestMs << " ms\n";
    // Once it is skipped the primary answers at once.
    EXPECT_EQ(readers[0]->query(query), rows);
    EXPECT_NE(readFile(log).find("skipped: it does not answer within 1000 ms"), std::string::npos)
        << readFile(log);

    cluster_->thawReplica();
    EXPECT_TRUE(waitUntilLogged(log, "serves selects again")) << readFile(log);
    EXPECT_EQ(readers[0]->query(query), rows);
}

} // namespace
} // namespace rdfdbd::test
