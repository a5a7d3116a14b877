// A store's statements out and back in on both stores: a dump restored into
// a new store dumps the same lines, datatypes, tags and blank nodes
// included; a restore never mixes into a database that holds statements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>

#include "postgres_cluster.h"
#include "postgres_store.h"
#include "server_process.h"
#include "rdf/rdf_reader.h"
#include "sqlite_store.h"
#include "status.h"
#include "store_transfer.h"

namespace rdfdbd {
namespace {

using test::PostgresCluster;
using test::runRdfdbd;

const char *const DUMP =
    "<luid:1> <http://purl.org/dc/elements/1.1/title> \"chat\"@en <urn:rdfdbd:database:foo> .\n"
    "<luid:1> <http://purl.org/dc/elements/1.1/title> \"chat\" <urn:rdfdbd:database:foo> .\n"
    "<luid:1> <urn:x:n> \"4294967296\"^^<http://www.w3.org/2001/XMLSchema#integer> <urn:rdfdbd:database:foo> .\n"
    "<luid:1> <urn:x:d> \"2024\"^^<http://www.w3.org/2001/XMLSchema#gYear> <urn:rdfdbd:database:foo> .\n"
    "<luid:1> <urn:x:c> _:r1_b1 <urn:rdfdbd:database:foo> .\n"
    "_:r1_b1 <urn:x:t> \"tab\\there \\\"q\\\" \\\\ \\u0001\" <urn:rdfdbd:database:foo> .\n"
    "<luid:2> <urn:x:t> \"other\" <urn:rdfdbd:database:bar> .\n";

std::vector<rdf::Statement> readQuads(const std::string &text)
{
    rdf::ReadSettings settings;
    settings.syntax = rdf::Syntax::NQuads;
    std::vector<rdf::Statement> statements;
    std::string error;
    const bool read = rdf::readRdfText(settings, text, statements, error);
    EXPECT_TRUE(read) << error;
    return statements;
}

void restore(TripleStore &store, const std::string &text, bool replace)
{
    std::map<std::string, std::vector<rdf::Statement>> byDatabase;
    for (const rdf::Statement &statement : readQuads(text))
        byDatabase[databaseOfStatement(statement, "")].push_back(statement);
    std::vector<std::string> names;
    for (const auto &[name, statements] : byDatabase)
        names.push_back(name);
    prepareRestore(store, names, replace);
    for (const auto &[name, statements] : byDatabase)
        restoreStatements(store, name, statements);
}

std::vector<std::string> sortedDump(TripleStore &store, const std::optional<std::string> &database = {})
{
    std::vector<std::string> lines;
    dumpStore(store, database, [&](std::string_view line) { lines.emplace_back(line); });
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> sortedLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line + "\n");
    std::sort(lines.begin(), lines.end());
    return lines;
}

void checkRoundTrip(TripleStore &first, TripleStore &second)
{
    restore(first, DUMP, false);
    const std::vector<std::string> dumped = sortedDump(first);
    EXPECT_EQ(dumped, sortedLines(DUMP));
    std::string text;
    for (const std::string &line : dumped)
        text += line;
    restore(second, text, false);
    EXPECT_EQ(sortedDump(second), dumped);
    EXPECT_EQ(sortedDump(second, "bar"), std::vector<std::string>{"<luid:2> <urn:x:t> \"other\" .\n"});

    // Into a database that holds statements only with replace, which empties it.
    try {
        restore(second, "<luid:3> <urn:x:t> \"x\" <urn:rdfdbd:database:bar> .\n", false);
        ADD_FAILURE() << "restored into a database that holds statements";
    } catch (const ProtocolError &error) {
        EXPECT_EQ(error.text1(), "database not empty");
    }
    restore(second, "<luid:3> <urn:x:t> \"x\" <urn:rdfdbd:database:bar> .\n", true);
    EXPECT_EQ(sortedDump(second, "bar"), std::vector<std::string>{"<luid:3> <urn:x:t> \"x\" .\n"});
    EXPECT_EQ(sortedDump(second, "foo").size(), 6u);
}

TEST(StoreTransfer, DumpRestoreDumpOnSqlite)
{
    SqliteStore first(":memory:"), second(":memory:");
    checkRoundTrip(first, second);
}

TEST(StoreTransfer, DumpRestoreDumpOnPostgresqlWhichHasNoBackup)
{
    const std::string missing = PostgresCluster::missingBinaries();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    PostgresCluster cluster;
    cluster.createDatabase("first");
    cluster.createDatabase("second");
    PostgresStore first(cluster.uri("first"), PostgresStore::Role::PRIMARY);
    PostgresStore second(cluster.uri("second"), PostgresStore::Role::PRIMARY);
    checkRoundTrip(first, second);
    EXPECT_THROW(backupStore(first, "/tmp/never"), ProtocolError);

    // The command line on the same databases, as while front ends use them.
    const std::string dir = test::makeTempDir();
    const std::string bar = dir + "/bar.nt";
    ASSERT_EQ(runRdfdbd({"dump", "--store", cluster.uri("second"), "--database", "bar", bar}), 0);
    EXPECT_EQ(test::readFile(bar), "<luid:3> <urn:x:t> \"x\" .\n");
    EXPECT_EQ(runRdfdbd({"restore", "--store", cluster.uri("first"), "--database", "bar", bar}), 1)
        << "bar holds statements there";
    EXPECT_EQ(runRdfdbd({"restore", "--store", cluster.uri("first"), "--database", "bar", "--replace", bar}),
              0);
    EXPECT_EQ(sortedDump(first, "bar"), std::vector<std::string>{"<luid:3> <urn:x:t> \"x\" .\n"});
    EXPECT_EQ(runRdfdbd({"backup", "--store", cluster.uri("first"), dir + "/copy"}), 1);
    std::system(("rm -rf " + dir).c_str());
}

} // namespace
} // namespace rdfdbd
