// Library start and stop, and metadata connections over a borrowed RDFDB connection.
#include "common/last_error.h"
#include "common/memory.h"
#include "metadata/metadata_connection.h"
#include "rdfdb/connection.h"
#include "scripted_peer.h"

#include <gtest/gtest.h>

namespace {

TEST(LibraryLifecycle, StartsOnceAndStopsOnce)
{
    setLastErrorTexts("first", "second");
    ASSERT_EQ(VL_Init(), VL_OK);
    EXPECT_STREQ(lastErrorText1, ""); // starting empties the texts
    setLastErrorTexts("first", "second");
    EXPECT_EQ(VL_Init(), VL_OK); // already started: texts untouched
    EXPECT_STREQ(lastErrorText1, "first");
    EXPECT_STREQ(lastErrorText2, "second");
    EXPECT_EQ(VL_Deinit(), VL_OK);
    EXPECT_EQ(VL_Deinit(), VL_OK); // not started: nothing to do
    EXPECT_STREQ(lastErrorText1, "first");
    // A stop is not a count: the next start works again.
    EXPECT_EQ(VL_Init(), VL_OK);
    EXPECT_STREQ(lastErrorText1, "");
    EXPECT_EQ(VL_Deinit(), VL_OK);
}

// A connection record that is never used for I/O: the metadata layer only
// stores the pointer and reads the busy flag.
struct Fixture : ::testing::Test {
    RdfdbConnection rdfdb_ = {};
    RdfdbConnection otherRdfdb_ = {};
};

using MetadataConnectionTest = Fixture;

TEST_F(MetadataConnectionTest, ConnectRefusesMissingArgumentsAndUnsafeNames)
{
    MetadataConnection *connection = nullptr;
    struct Case {
        RdfdbConnection *rdfdb;
        const char *name;
        MetadataConnection **out;
    };
    const Case missing[] = {
        {nullptr, "foo", &connection}, {&rdfdb_, nullptr, &connection}, {&rdfdb_, "foo", nullptr}};
    for (const Case &c : missing) {
        setLastErrorTexts("stale", "stale");
        EXPECT_EQ(VL_Connect(c.rdfdb, c.name, c.out), VL_E_INVALID_PARAMETER);
        EXPECT_STREQ(lastErrorText1, "");
        EXPECT_EQ(connection, nullptr);
    }
    // The name is spliced into query texts after "from " and "insert into ".
    const char *const unsafe[] = {"", "foo bar", "foo)", "foo<", "a\tb", "db;x", "f\xC3\xB6o", "foo where"};
    for (const char *name : unsafe) {
        EXPECT_EQ(VL_Connect(&rdfdb_, name, &connection), VL_E_INVALID_PARAMETER) << name;
        EXPECT_EQ(connection, nullptr);
    }
    for (const char *name : {"foo", "Media-2.db_x", "0"}) {
        ASSERT_EQ(VL_Connect(&rdfdb_, name, &connection), VL_OK) << name;
        EXPECT_EQ(connection->databaseName, std::string(name));
        EXPECT_EQ(VL_Disconnect(connection), VL_OK);
        connection = nullptr;
    }
    EXPECT_EQ(VL_Disconnect(nullptr), VL_E_INVALID_PARAMETER);
}

TEST_F(MetadataConnectionTest, CloneOwnsItsNameAndDefaultsToTheSameRdfdbConnection)
{
    MetadataConnection *original = nullptr;
    ASSERT_EQ(VL_Connect(&rdfdb_, "foo", &original), VL_OK);
    MetadataConnection *sameRdfdb = nullptr;
    MetadataConnection *otherRdfdb = nullptr;
    ASSERT_EQ(VL_CloneConnection(original, nullptr, &sameRdfdb), VL_OK);
    ASSERT_EQ(VL_CloneConnection(original, &otherRdfdb_, &otherRdfdb), VL_OK);
    EXPECT_EQ(VL_CloneConnection(original, nullptr, nullptr), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(VL_CloneConnection(nullptr, &rdfdb_, &sameRdfdb), VL_E_INVALID_PARAMETER);
    EXPECT_NE(sameRdfdb->databaseName, original->databaseName);
    ASSERT_EQ(VL_Disconnect(original), VL_OK);

    RdfdbConnection *found = nullptr;
    ASSERT_EQ(VL_GetRDFDBConnection(sameRdfdb, &found), VL_OK);
    EXPECT_EQ(found, &rdfdb_);
    EXPECT_STREQ(sameRdfdb->databaseName, "foo");
    ASSERT_EQ(VL_GetRDFDBConnection(otherRdfdb, &found), VL_OK);
    EXPECT_EQ(found, &otherRdfdb_);
    EXPECT_STREQ(otherRdfdb->databaseName, "foo");
    EXPECT_EQ(VL_GetRDFDBConnection(otherRdfdb, nullptr), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(VL_GetRDFDBConnection(nullptr, &found), VL_E_INVALID_PARAMETER);
    VL_Disconnect(sameRdfdb);
    VL_Disconnect(otherRdfdb);
}

TEST_F(MetadataConnectionTest, SwapIsRefusedWhileTheCurrentConnectionQueries)
{
    MetadataConnection *connection = nullptr;
    ASSERT_EQ(VL_Connect(&rdfdb_, "foo", &connection), VL_OK);
    EXPECT_EQ(VL_SetRDFDBConnection(connection, nullptr), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(VL_SetRDFDBConnection(nullptr, &otherRdfdb_), VL_E_INVALID_PARAMETER);

    rdfdb_.busy = 1;
    setLastErrorTexts("stale", "stale");
    EXPECT_EQ(VL_SetRDFDBConnection(connection, &otherRdfdb_), VL_E_CONNECTION_QUERYING);
    EXPECT_STREQ(lastErrorText2, "");
    EXPECT_EQ(connection->rdfdbConnection, &rdfdb_);

    // The new connection's own state is not looked at.
    rdfdb_.busy = 0;
    otherRdfdb_.busy = 1;
    EXPECT_EQ(VL_SetRDFDBConnection(connection, &otherRdfdb_), VL_OK);
    EXPECT_EQ(connection->rdfdbConnection, &otherRdfdb_);
    VL_Disconnect(connection);
}

TEST_F(MetadataConnectionTest, FailedAllocationsLeaveNothingBehind)
{
    MetadataConnection *connection = nullptr;
    for (long failAt = 1; failAt <= 2; ++failAt) {
        long liveBefore = memLiveBlocks();
        memSetFailAt(failAt);
        EXPECT_EQ(VL_Connect(&rdfdb_, "foo", &connection), VL_E_OUT_OF_MEMORY) << failAt;
        memSetFailAt(0);
        EXPECT_EQ(connection, nullptr);
        EXPECT_EQ(memLiveBlocks(), liveBefore);
    }
}

// Against a real peer: the busy flag is the one the client layer sets.
TEST_F(PeerTest, SwapWaitsForTheOpenQueryAndDisconnectLeavesTheRdfdbConnectionOpen)
{
    MetadataConnection *first = nullptr;
    MetadataConnection *second = nullptr;
    ASSERT_EQ(VL_Connect(connection_, "foo", &first), VL_OK);
    peer_.reply("?a\t\n#0\n").reply("#0\n");
    ASSERT_EQ(RDFDB_QueryOpen(connection_, "select ?a from foo where (?a ?b ?c)", RDFDB_QUERY_SINGLE_VARIABLE,
                              nullptr, nullptr),
              VL_OK);
    RdfdbConnection spare = {};
    EXPECT_EQ(VL_SetRDFDBConnection(first, &spare), VL_E_CONNECTION_QUERYING);
    EXPECT_EQ(RDFDB_QueryNext(connection_, nullptr, nullptr), VL_OK);
    EXPECT_EQ(RDFDB_QueryNext(connection_, nullptr, nullptr), RDFDB_E_NO_MORE_RESULTS);

    ASSERT_EQ(VL_Disconnect(first), VL_OK);
    ASSERT_EQ(VL_Connect(connection_, "foo", &second), VL_OK);
    EXPECT_EQ(RDFDB_Query(connection_, "insert into foo (<a> <b> <c>)", RDFDB_QUERY_GENERAL, nullptr), VL_OK);
    EXPECT_EQ(peer_.lastRequest(), request("insert into foo (<a> <b> <c>)"));
    VL_Disconnect(second);
}

} // namespace
