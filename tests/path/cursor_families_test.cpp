// The rules that every Open/Next/Close family shares, checked as one table
// over the four families: refused arguments, a cursor given to another
// family, a busy or closed connection, a refusing server, stopping early
// and running out of memory.
#include "common/last_error.h"
#include "common/memory.h"
#include "describe.h"
#include "rdfdb/connection.h"
#include "scripted_peer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One family: the reply of a select it sends (a header row and one data
// row), and its functions with places of their own, each result released.
struct Family {
    const char *name;
    std::string header;
    std::string row;
    ResultCode (*open)(MetadataConnection *connection, const char *uri, MetadataCursor *outCursor);
    ResultCode (*next)(MetadataCursor cursor);
    ResultCode (*nextWithoutPlace)(MetadataCursor cursor);
    ResultCode (*close)(MetadataCursor cursor);
};

const Family FAMILIES[] = {
    {"statements", "?property\t?value\t?value_type\t\n", "<dc:title>\t\"x\"\t\t\n",
     [](MetadataConnection *m, const char *uri, MetadataCursor *out) {
         return VL_FindPropertyOpen(m, uri, 0, out);
     },
     [](MetadataCursor cursor) {
         FSData record;
         ResultCode result = VL_FindPropertyNext(cursor, &record);
         if (result == VL_OK)
             VL_DestroyFSDataMembers(&record);
         return result;
     },
     [](MetadataCursor cursor) { return VL_FindPropertyNext(cursor, nullptr); }, VL_FindPropertyClose},
    {"instances", "?object\t\n", "<luid:1>\t\n",
     [](MetadataConnection *m, const char *uri, MetadataCursor *out) {
         return VL_FindObjectByTypeOpen(m, uri, 0, out);
     },
     [](MetadataCursor cursor) {
         URI instance = nullptr;
         ResultCode result = VL_FindObjectByTypeNext(cursor, &instance);
         if (result == VL_OK)
             VL_DestroyURI(instance);
         return result;
     },
     [](MetadataCursor cursor) { return VL_FindObjectByTypeNext(cursor, nullptr); },
     VL_FindObjectByTypeClose},
    {"restrictions", "?property\t\n", "<dc:title>\t\n",
     [](MetadataConnection *m, const char *uri, MetadataCursor *out) {
         int columns = 0;
         return VL_FindPropertyByClassOpen(m, uri, 0, out, &columns);
     },
     [](MetadataCursor cursor) {
         KeyValuePair *pairs = nullptr;
         ResultCode result = VL_FindPropertyByClassNext(cursor, &pairs);
         if (result == VL_OK) {
             VL_DestroyKeyValuePairArrayMembers(pairs, 1, 0);
             VL_DestroyKeyValuePairArray(pairs, 1, 1);
         }
         return result;
     },
     [](MetadataCursor cursor) { return VL_FindPropertyByClassNext(cursor, nullptr); },
     VL_FindPropertyByClassClose},
    {"metadata paths", "?a\t\n", "\"Title\"\t\n",
     [](MetadataConnection *m, const char *uri, MetadataCursor *out) {
         return VL_GetMetadataOpen(m, uri, "dc:title", 0, out);
     },
     [](MetadataCursor cursor) {
         Data value;
         ResultCode result = VL_GetMetadataNext(cursor, &value);
         if (result == VL_OK)
             VL_DestroyDataArrayMembers(&value, 1);
         return result;
     },
     [](MetadataCursor cursor) { return VL_GetMetadataNext(cursor, nullptr); }, VL_GetMetadataClose},
};

// A cursor value no Open stores: shows that a failed Open wrote nothing.
MetadataCursor const UNTOUCHED = reinterpret_cast<MetadataCursor>(static_cast<uintptr_t>(0x5a5a));

void dirtyLastErrorTexts()
{
    setLastErrorTexts("stale first", "stale second");
}

class CursorFamilies : public PeerTest {
protected:
    void SetUp() override
    {
        PeerTest::SetUp();
        ASSERT_EQ(VL_Connect(connection_, "music", &metadata_), VL_OK);
        // A metadata connection keeps a template for every path it has
        // opened, and from the second open of a path the block its queries
        // are filled into: opening the path twice first leaves only the
        // cursor's own blocks to count.
        for (int open = 0; open < 2; ++open) {
            script("?a\t\n#0\n");
            MetadataCursor cursor = UNTOUCHED;
            ASSERT_EQ(VL_GetMetadataOpen(metadata_, "luid:1", "dc:title", 0, &cursor), VL_OK);
            Data value;
            ASSERT_EQ(VL_GetMetadataNext(cursor, &value), RDFDB_E_NO_MORE_RESULTS);
        }
    }
    void TearDown() override
    {
        VL_Disconnect(metadata_);
        PeerTest::TearDown();
    }

    size_t commandsSent() const
    {
        return peer_.requests().size() - 1; // the login is not one
    }

    // Scripts one reply; the tests here script through this only.
    void script(const std::string &bytes)
    {
        peer_.reply(bytes);
        ++scripted_;
    }

    // Scripts `bytes` unless a reply is scripted and not yet used (an
    // attempt that failed before sending left it).
    void keepOneReplyScripted(const std::string &bytes)
    {
        if (scripted_ == commandsSent())
            script(bytes);
    }

    // The connection is idle and the next command reads only its own reply.
    ResultCode runEmptyCommand()
    {
        script("#0\n");
        return RDFDB_Query(connection_, "ping", RDFDB_QUERY_GENERAL, nullptr);
    }

    // Opens `family` on a reply of its header and `rows` data rows.
    MetadataCursor openWithRows(const Family &family, int rows)
    {
        std::string reply = family.header;
        for (int i = 0; i < rows; ++i)
            reply += family.row;
        script(reply + "#0\n");
        MetadataCursor cursor = UNTOUCHED;
        EXPECT_EQ(family.open(metadata_, "luid:1", &cursor), VL_OK) << family.name;
        return cursor;
    }

    MetadataConnection *metadata_ = nullptr;

private:
    size_t scripted_ = 0;
};

TEST_F(CursorFamilies, RefusedOpensSendNothingAndStoreNothing)
{
    size_t sentBefore = commandsSent();
    for (const Family &family : FAMILIES) {
        struct Case {
            const char *name;
            MetadataConnection *connection;
            const char *uri;
            bool withPlace;
        };
        const Case cases[] = {
            {"no connection", nullptr, "luid:1", true},
            {"no uri", metadata_, nullptr, true},
            {"no place for the cursor", metadata_, "luid:1", false},
            {"uri that ends its brackets", metadata_, "luid:1> ?p ?o", true},
            {"uri with a control byte", metadata_, "luid:\t1", true},
        };
        for (const Case &c : cases) {
            MetadataCursor cursor = UNTOUCHED;
            dirtyLastErrorTexts();
            EXPECT_EQ(family.open(c.connection, c.uri, c.withPlace ? &cursor : nullptr),
                      VL_E_INVALID_PARAMETER)
                << family.name << ": " << c.name;
            EXPECT_EQ(cursor, UNTOUCHED) << family.name << ": " << c.name;
            EXPECT_EQ(firstErrorText() + secondErrorText(), "") << family.name << ": " << c.name;
        }
    }
    EXPECT_EQ(commandsSent(), sentBefore);
}

TEST_F(CursorFamilies, NullOrForeignCursorsAreRefusedAndTheCursorStaysOpen)
{
    for (const Family &family : FAMILIES) {
        long live = memLiveBlocks();
        MetadataCursor cursor = openWithRows(family, 2);
        ASSERT_NE(cursor, UNTOUCHED);
        EXPECT_EQ(family.next(nullptr), VL_E_INVALID_PARAMETER) << family.name;
        EXPECT_EQ(family.close(nullptr), VL_E_INVALID_PARAMETER) << family.name;
        EXPECT_EQ(family.nextWithoutPlace(cursor), VL_E_INVALID_PARAMETER) << family.name;
        for (const Family &other : FAMILIES) {
            if (&other == &family)
                continue;
            dirtyLastErrorTexts();
            EXPECT_EQ(other.next(cursor), VL_E_INVALID_PARAMETER) << family.name << " to " << other.name;
            EXPECT_EQ(other.nextWithoutPlace(cursor), VL_E_INVALID_PARAMETER)
                << family.name << " to " << other.name;
            EXPECT_EQ(other.close(cursor), VL_E_INVALID_PARAMETER) << family.name << " to " << other.name;
            EXPECT_EQ(firstErrorText() + secondErrorText(), "") << family.name << " to " << other.name;
        }
        // Its own family still reads every row.
        EXPECT_EQ(family.next(cursor), VL_OK) << family.name;
        EXPECT_EQ(family.next(cursor), VL_OK) << family.name;
        EXPECT_EQ(family.next(cursor), RDFDB_E_NO_MORE_RESULTS) << family.name;
        EXPECT_EQ(memLiveBlocks(), live) << family.name;
        EXPECT_EQ(runEmptyCommand(), VL_OK) << family.name;
    }
}

TEST_F(CursorFamilies, OpenOnABusyConnectionGives500AndTheOpenCursorReadsOn)
{
    for (const Family &family : FAMILIES) {
        MetadataCursor cursor = openWithRows(family, 1);
        for (const Family &other : FAMILIES) {
            MetadataCursor second = UNTOUCHED;
            EXPECT_EQ(other.open(metadata_, "luid:2", &second), RDFDB_E_BUSY)
                << family.name << ", " << other.name;
            EXPECT_EQ(second, UNTOUCHED) << family.name << ", " << other.name;
        }
        EXPECT_EQ(family.next(cursor), VL_OK) << family.name;
        EXPECT_EQ(family.next(cursor), RDFDB_E_NO_MORE_RESULTS) << family.name;
    }
}

TEST_F(CursorFamilies, RefusingServerGivesItsCodeAndTextsAndNoCursor)
{
    for (const Family &family : FAMILIES) {
        long live = memLiveBlocks();
        script("#-5:music:no such database\n");
        MetadataCursor cursor = UNTOUCHED;
        EXPECT_EQ(family.open(metadata_, "luid:1", &cursor), RDFDB_E_NO_DATABASE) << family.name;
        EXPECT_EQ(firstErrorText() + "|" + secondErrorText(), "music|no such database") << family.name;
        EXPECT_EQ(cursor, UNTOUCHED) << family.name;
        EXPECT_FALSE(connectionIsBusy(connection_)) << family.name;
        EXPECT_EQ(memLiveBlocks(), live) << family.name;
    }
}

TEST_F(CursorFamilies, CloseStopsEarlyAndTheNextQueryReadsOnlyItsOwnReply)
{
    for (const Family &family : FAMILIES) {
        long live = memLiveBlocks();
        MetadataCursor cursor = openWithRows(family, 3);
        EXPECT_EQ(family.next(cursor), VL_OK) << family.name;
        EXPECT_EQ(family.close(cursor), VL_OK) << family.name;
        EXPECT_EQ(memLiveBlocks(), live) << family.name;
        EXPECT_EQ(runEmptyCommand(), VL_OK) << family.name;
    }
}

TEST_F(CursorFamilies, EveryFailedAllocationOfOpenLeavesNothing)
{
    for (const Family &family : FAMILIES) {
        long live = memLiveBlocks();
        for (long failAt = 1;; ++failAt) {
            keepOneReplyScripted(family.header + family.row + "#0\n");
            MetadataCursor cursor = UNTOUCHED;
            memSetFailAt(failAt);
            ResultCode result = family.open(metadata_, "luid:1", &cursor);
            memSetFailAt(0);
            if (result == VL_OK) {
                EXPECT_EQ(family.close(cursor), VL_OK) << family.name;
                // The cursor at least, and the query text but for a path
                // whose query is filled into the connection's kept block.
                EXPECT_GE(failAt, 2) << family.name;
                break;
            }
            EXPECT_EQ(result, VL_E_OUT_OF_MEMORY) << family.name << ", allocation " << failAt;
            EXPECT_EQ(cursor, UNTOUCHED) << family.name << ", allocation " << failAt;
            EXPECT_FALSE(connectionIsBusy(connection_)) << family.name << ", allocation " << failAt;
            EXPECT_EQ(memLiveBlocks(), live) << family.name << ", allocation " << failAt;
        }
    }
}

// Last, as it leaves the connection to a server that has gone.
TEST_F(CursorFamilies, ClosedConnectionGivesATransportFailureAndNoCursor)
{
    peer_.replyThenClose("?a"); // the server goes away in the first header row
    for (const Family &family : FAMILIES) {
        long live = memLiveBlocks();
        MetadataCursor cursor = UNTOUCHED;
        ResultCode result = family.open(metadata_, "luid:1", &cursor);
        EXPECT_TRUE(result == VL_E_ERROR || result == VL_E_NETWORK) << family.name << ": " << result;
        EXPECT_EQ(cursor, UNTOUCHED) << family.name;
        EXPECT_FALSE(connectionIsBusy(connection_)) << family.name;
        EXPECT_EQ(memLiveBlocks(), live) << family.name;
    }
}

} // namespace
