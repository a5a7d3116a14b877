// VL_GetMetadataOpen, Next and Close against the scripted peer: the query
// text sent, the values read, the end of the values and the cursor rules.
#include "common/last_error.h"
#include "common/memory.h"
#include "metadata/metadata_connection.h"
#include "rdfdb/connection.h"
#include "metadata_on_foo.h"
#include "scripted_peer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Matches the default start URI of open() and the database name the fixture connects with, so a
// change to either has to be made here too.
const char TITLE_QUERY[] = "select ?a from foo where (<luid:12> <dc:title> ?a)";

// A test queues the peer's reply, opens a cursor and reads it until Next returns non-zero. That
// last Next also releases the cursor, so Close is needed only where reading stops early. Queries
// go out over connection_, which metadata_ shares, so an unfinished cursor makes later opens fail
// with RDFDB_E_BUSY.
class GetMetadataTest : public MetadataOnFoo {
protected:
    ResultCode open(const char *path, MetadataCursor *cursor, const char *uri = "luid:12")
    {
        return VL_GetMetadataOpen(metadata_, uri, path, 0, cursor);
    }

    // Reads the values until Next returns non-zero; returns that code.
    ResultCode readAll(MetadataCursor cursor, std::vector<std::string> &values)
    {
        for (;;) {
            // Each round starts from an empty value, because the members of the previous one have
            // been destroyed.
            Data value = {};
            ResultCode result = VL_GetMetadataNext(cursor, &value);
            // A non-zero Next hands over no value, so there is nothing to destroy on this way out.
            if (result != VL_OK)
                return result;
            switch (value.type) {
            case VL_DATA_LITERAL:
                values.push_back("literal " + std::string(value.value.text));
                break;
            case VL_DATA_RESOURCE:
                values.push_back("resource " + std::string(value.value.text));
                break;
            case VL_DATA_INTEGER:
                values.push_back("integer " + std::to_string(value.value.integer));
                break;
            case VL_DATA_NULL:
                values.push_back("null");
                break;
            // An unexpected type becomes an entry with its number, so the comparison in the test
            // fails and shows what came.
            default:
                values.push_back("type " + std::to_string(value.type));
                break;
            }
            // Each text was copied into a std::string above, so its members can be released before
            // the next row is read.
            VL_DestroyDataArrayMembers(&value, 1);
        }
    }

    // The connection is idle again: a new query can be opened on it.
    void expectIdle()
    {
        // The bare status line is enough, since the query passes no callback and expects no rows.
        // A cursor still open on the connection would keep the result from being VL_OK.
        peer_.reply("#0\n");
        EXPECT_EQ(RDFDB_Query(connection_, "select idle", RDFDB_QUERY_SINGLE_VARIABLE, nullptr), VL_OK);
    }

    std::vector<std::string> queriesSent() const
    {
        // This is a copy, so dropping the first entry leaves the peer's own record whole. One
        // entry must exist, which the fixture's connection provides; only one login is dropped, so
        // a second connection made by a test is not allowed for.
        std::vector<std::string> sent = peer_.requests();
        sent.erase(sent.begin()); // the login
        return sent;
    }
};

TEST_F(GetMetadataTest, ReadsEveryValueThenEndsWith503)
{
    // One header row, two value rows and the status line. Double and single quotes both give
    // literals, and the escaped quote in the second arrives as a plain one: It's.
    peer_.reply("?a\t\n\"Song\"\t\n'It\\'s'\t\n#0:done:all read\n");
    MetadataCursor cursor = nullptr;
    ASSERT_EQ(open("dc:title", &cursor), VL_OK);
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(peer_.lastRequest(), request(TITLE_QUERY));
    std::vector<std::string> values;
    EXPECT_EQ(readAll(cursor, values), RDFDB_E_NO_MORE_RESULTS);
    EXPECT_EQ(values, (std::vector<std::string>{"literal Song", "literal It's"}));
    // The end carries the texts of the closing status line.
    const char *text = nullptr;
    // The status line splits at its colons: "#0:done:all read" gives code 0, first text "done" and
    // second text "all read".
    ASSERT_EQ(VL_GetLastError(0, VL_ERRTEXT_FIRST, &text), VL_OK);
    EXPECT_STREQ(text, "done");
    ASSERT_EQ(VL_GetLastError(0, VL_ERRTEXT_SECOND, &text), VL_OK);
    EXPECT_STREQ(text, "all read");
    expectIdle();
}

TEST_F(GetMetadataTest, ValuesOfEveryKindAndTheCreatorsTitlesQuery)
{
    // One row for each outcome: 42 is an integer, <luid:9> a resource without its brackets, the
    // empty field a null. The last row has two fields, of which only the first is read.
    peer_.reply("?b\t\n42\t\n<luid:9>\t\n\t\n\"x\"\t<extra>\t\n#0\n");
    MetadataCursor cursor = nullptr;
    ASSERT_EQ(open("dc:creator/dc:title", &cursor), VL_OK);
    EXPECT_EQ(peer_.lastRequest(),
              request("select ?b from foo where (<luid:12> <dc:creator> ?a) (?a <dc:title> ?b)"));
    std::vector<std::string> values;
    EXPECT_EQ(readAll(cursor, values), RDFDB_E_NO_MORE_RESULTS);
    EXPECT_EQ(values, (std::vector<std::string>{"integer 42", "resource luid:9", "null", "literal x"}));
}

TEST_F(GetMetadataTest, ARecordWithoutTitleEndsAtTheFirstNext)
{
    // A header without rows still opens a cursor, and the end shows only at Next. A reply without
    // even a header makes Open itself return that code.
    peer_.reply("?a\t\n#0\n");
    MetadataCursor cursor = nullptr;
    ASSERT_EQ(open("dc:title", &cursor), VL_OK);
    // The type is preset to something other than null, so that a Next which overwrote it with an
    // empty value would be noticed.
    Data value = {VL_DATA_LITERAL, {nullptr}};
    EXPECT_EQ(VL_GetMetadataNext(cursor, &value), RDFDB_E_NO_MORE_RESULTS);
    EXPECT_EQ(value.type, VL_DATA_LITERAL); // not written
    expectIdle();
}

TEST_F(GetMetadataTest, PathsThatAreRefusedSendNothing)
{
    struct Case {
        const char *path;
        ResultCode code;
        // The expected second error text; the first is expected to be empty in each case.
        const char *text2;
    };
    const Case cases[] = {
        {"x:", VL_E_SYNTAX, "Empty local part of a QName."},
        {"a@'open", VL_E_SYNTAX, "Missing end quote."},
        {"a[b", VL_E_SYNTAX, "Missing end of constraint."},
        {"a b", VL_E_SYNTAX, ""},
        {"a[b=]", VL_E_SYNTAX, "Missing value after comparison operator."},
        {"stat!dc:title", VL_E_UNTRANSLATABLE, ""},
        {"dc:title[stat!x=1]", VL_E_UNTRANSLATABLE, ""},
    };
    for (const Case &c : cases) {
        // Old texts are planted so that an empty one afterwards proves that Open cleared it, not
        // merely that nothing was ever set.
        setLastErrorTexts("stale", "stale");
        MetadataCursor cursor = nullptr;
        EXPECT_EQ(open(c.path, &cursor), c.code) << c.path;
        EXPECT_EQ(cursor, nullptr);
        const char *text = nullptr;
        ASSERT_EQ(VL_GetLastError(0, VL_ERRTEXT_SECOND, &text), VL_OK);
        EXPECT_STREQ(text, c.text2) << c.path;
        ASSERT_EQ(VL_GetLastError(0, VL_ERRTEXT_FIRST, &text), VL_OK);
        EXPECT_STREQ(text, "") << c.path;
    }
    // Builds "a[a[a...]]" with 65 opening brackets and as many closing ones, one level beyond the
    // 64 that the message names.
    std::string deep = "a";
    for (int i = 0; i < 65; ++i)
        deep += "[a";
    deep += std::string(65, ']');
    MetadataCursor cursor = nullptr;
    EXPECT_EQ(open(deep.c_str(), &cursor), VL_E_SYNTAX);
    EXPECT_STREQ(lastErrorText2, "Constraints nested more than 64 levels deep.");
    // Covers all the refused paths above at once: the path is judged before anything goes to the
    // peer.
    EXPECT_TRUE(queriesSent().empty());
    expectIdle();
}

TEST_F(GetMetadataTest, UnsafeStartUrisAndMissingArgumentsGive2BeforeAnythingIsSent)
{
    MetadataCursor cursor = nullptr;
    // The URI is written between < and > in the query, so a '>' inside it would end it early:
    // "luid:1> <x" would turn into two terms. Control characters, the newline among them, are
    // refused as well.
    const char *const unsafe[] = {"luid:1> <x", "luid:1\n", "luid:\x01", "\x1f", ">"};
    for (const char *uri : unsafe) {
        setLastErrorTexts("stale", "stale");
        EXPECT_EQ(open("dc:title", &cursor, uri), VL_E_INVALID_PARAMETER) << uri;
        EXPECT_STREQ(lastErrorText2, "");
    }
    EXPECT_EQ(VL_GetMetadataOpen(nullptr, "luid:12", "dc:title", 0, &cursor), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(VL_GetMetadataOpen(metadata_, nullptr, "dc:title", 0, &cursor), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(VL_GetMetadataOpen(metadata_, "luid:12", nullptr, 0, &cursor), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(VL_GetMetadataOpen(metadata_, "luid:12", "dc:title", 0, nullptr), VL_E_INVALID_PARAMETER);
    // All the refused calls share this one variable, so a null here shows that none of them wrote
    // to it.
    EXPECT_EQ(cursor, nullptr);
    EXPECT_TRUE(queriesSent().empty());

    Data value = {};
    EXPECT_EQ(VL_GetMetadataNext(nullptr, &value), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(VL_GetMetadataClose(nullptr), VL_E_INVALID_PARAMETER);
    // A URI with characters outside ASCII is passed on as it stands.
    peer_.reply("?a\t\n#0\n");
    // The space passes too; of the characters tried here, only '>' and the control characters are
    // refused.
    ASSERT_EQ(open("dc:title", &cursor, "luid:\xC3\xA9 1"), VL_OK);
    EXPECT_EQ(peer_.lastRequest(), request("select ?a from foo where (<luid:\xC3\xA9 1> <dc:title> ?a)"));
    EXPECT_EQ(VL_GetMetadataNext(cursor, &value), RDFDB_E_NO_MORE_RESULTS);
}

TEST_F(GetMetadataTest, NextWithoutAPlaceLeavesTheCursorReadable)
{
    peer_.reply("?a\t\n\"one\"\t\n#0\n");
    MetadataCursor cursor = nullptr;
    ASSERT_EQ(open("dc:title", &cursor), VL_OK);
    // The missing place is noticed before a row is taken, so "one" is still there for the next
    // call.
    EXPECT_EQ(VL_GetMetadataNext(cursor, nullptr), VL_E_INVALID_PARAMETER);
    std::vector<std::string> values;
    EXPECT_EQ(readAll(cursor, values), RDFDB_E_NO_MORE_RESULTS);
    EXPECT_EQ(values, (std::vector<std::string>{"literal one"}));
}

TEST_F(GetMetadataTest, TheServerRefusingTheQueryIsPassedOnWithItsTexts)
{
    // The negative status is turned into a result code, and the two parts after it become the
    // error texts.
    peer_.reply("#-5:No such database:foo\n");
    MetadataCursor cursor = nullptr;
    EXPECT_EQ(open("dc:title", &cursor), RDFDB_E_NO_DATABASE);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_STREQ(lastErrorText1, "No such database");
    EXPECT_STREQ(lastErrorText2, "foo");
    peer_.reply("#0\n"); // no header row at all
    // With no header there is nothing to open a cursor on, so the end of the results comes from
    // Open and the cursor stays null.
    EXPECT_EQ(open("dc:title", &cursor), RDFDB_E_NO_MORE_RESULTS);
    EXPECT_EQ(cursor, nullptr);
    expectIdle();
}

TEST_F(GetMetadataTest, AMalformedRowEndsTheCursor)
{
    // The 12x row starts like an integer but is not one. The row before it must still be
    // delivered.
    peer_.reply("?a\t\n\"ok\"\t\n12x\t\n#0\n");
    MetadataCursor cursor = nullptr;
    ASSERT_EQ(open("dc:title", &cursor), VL_OK);
    std::vector<std::string> values;
    EXPECT_EQ(readAll(cursor, values), VL_E_BAD_REPLY);
    EXPECT_EQ(values, (std::vector<std::string>{"literal ok"}));
    // The bad row came before the status line, yet the connection must be ready for a new query
    // without a Close.
    expectIdle();
}

TEST_F(GetMetadataTest, TheReservedArgumentChangesNothing)
{
    // Each round reads to the end, as an open cursor would make the next Open fail as busy.
    for (int reserved : {0, 1, -1}) {
        peer_.reply("?a\t\n#0\n");
        MetadataCursor cursor = nullptr;
        ASSERT_EQ(VL_GetMetadataOpen(metadata_, "luid:12", "dc:title", reserved, &cursor), VL_OK);
        EXPECT_EQ(peer_.lastRequest(), request(TITLE_QUERY));
        Data value = {};
        EXPECT_EQ(VL_GetMetadataNext(cursor, &value), RDFDB_E_NO_MORE_RESULTS);
    }
}

TEST_F(GetMetadataTest, OneCursorPerRdfdbConnection)
{
    peer_.reply("?a\t\n\"first\"\t\n\"second\"\t\n#0\n");
    MetadataCursor cursor = nullptr;
    ASSERT_EQ(open("dc:title", &cursor), VL_OK);

    // A second Open, of this family or another, is refused and leaves the first readable.
    MetadataCursor second = nullptr;
    EXPECT_EQ(open("dc:creator", &second), RDFDB_E_BUSY);
    EXPECT_EQ(second, nullptr);
    MetadataConnection *sameRdfdb = nullptr;
    // The clone is another metadata connection over the same RDFDB connection, so it meets the
    // same busy state.
    ASSERT_EQ(VL_CloneConnection(metadata_, nullptr, &sameRdfdb), VL_OK);
    EXPECT_EQ(VL_GetMetadataOpen(sameRdfdb, "luid:12", "dc:title", 0, &second), RDFDB_E_BUSY);
    EXPECT_EQ(RDFDB_QueryOpen(connection_, "select ?x", RDFDB_QUERY_SINGLE_VARIABLE, nullptr, nullptr),
              RDFDB_E_BUSY);
    // Only the first Open reached the peer. The count is taken before the second connect below,
    // because queriesSent drops a single login.
    EXPECT_EQ(queriesSent().size(), 1u);

    // Nor can the RDFDB connection be swapped under the open cursor.
    RdfdbConnection *other = peer_.connect();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(VL_SetRDFDBConnection(metadata_, other), VL_E_CONNECTION_QUERYING);

    std::vector<std::string> values;
    EXPECT_EQ(readAll(cursor, values), RDFDB_E_NO_MORE_RESULTS);
    EXPECT_EQ(values, (std::vector<std::string>{"literal first", "literal second"}));

    // 503 released the cursor and the connection: both work again.
    EXPECT_EQ(VL_SetRDFDBConnection(metadata_, other), VL_OK);
    // The fixture's connection is put back, which also leaves other unused by metadata_ when it is
    // disconnected at the end.
    EXPECT_EQ(VL_SetRDFDBConnection(metadata_, connection_), VL_OK);
    peer_.reply("?a\t\n\"again\"\t\n#0\n");
    ASSERT_EQ(VL_GetMetadataOpen(sameRdfdb, "luid:12", "dc:title", 0, &second), VL_OK);
    values.clear();
    EXPECT_EQ(readAll(second, values), RDFDB_E_NO_MORE_RESULTS);
    EXPECT_EQ(values, (std::vector<std::string>{"literal again"}));
    VL_Disconnect(sameRdfdb);
    RDFDB_Disconnect(other);
}

TEST_F(GetMetadataTest, CloseStopsEarlyAndTheNextQueryReadsOnlyItsOwnRows)
{
    // The second row is never asked for; neither it nor the status line may turn up in the next
    // query's results.
    peer_.reply("?a\t\n\"first\"\t\n\"unread\"\t\n#0\n");
    MetadataCursor cursor = nullptr;
    ASSERT_EQ(open("dc:title", &cursor), VL_OK);
    Data value = {};
    ASSERT_EQ(VL_GetMetadataNext(cursor, &value), VL_OK);
    VL_DestroyDataArrayMembers(&value, 1);
    EXPECT_EQ(VL_GetMetadataClose(cursor), VL_OK);

    peer_.reply("?b\t\n\"own\"\t\n#0\n");
    // The closed cursor's variable is reused here; the old handle is not passed to any call after
    // Close.
    ASSERT_EQ(open("dc:creator/dc:title", &cursor), VL_OK);
    std::vector<std::string> values;
    EXPECT_EQ(readAll(cursor, values), RDFDB_E_NO_MORE_RESULTS);
    EXPECT_EQ(values, (std::vector<std::string>{"literal own"}));
}

TEST_F(GetMetadataTest, RepeatedPathsSendTheSameTextOnTheConnectionItsCloneAndAfterASwap)
{
    // Counted before the connection exists and compared after it is gone, so a template left
    // behind would show as a live block.
    long liveBefore = memLiveBlocks();
    MetadataConnection *own = nullptr;
    ASSERT_EQ(VL_Connect(connection_, "bar", &own), VL_OK);
    // Reads each cursor to its end so that the next call finds the connection free. The header
    // says ?a even where the query selects ?b, and Open accepts that.
    auto openAndRead = [&](MetadataConnection *on, const char *uri, const char *path) {
        peer_.reply("?a\t\n#0\n");
        MetadataCursor cursor = nullptr;
        EXPECT_EQ(VL_GetMetadataOpen(on, uri, path, 0, &cursor), VL_OK);
        std::vector<std::string> values;
        EXPECT_EQ(readAll(cursor, values), RDFDB_E_NO_MORE_RESULTS);
        return peer_.lastRequest();
    };
    const std::string title = request("select ?a from bar where (<luid:7> <dc:title> ?a)");
    const std::string creatorsTitle =
        request("select ?b from bar where (<luid:12345> <dc:creator> ?a) (?a <dc:title> ?b)");
    // The paths alternate, so the third and fourth calls come back to paths already opened and
    // must send the same text as the first time. The URIs differ in length, so each text has to be
    // put together for its own URI.
    EXPECT_EQ(openAndRead(own, "luid:7", "dc:title"), title);
    EXPECT_EQ(openAndRead(own, "luid:12345", "dc:creator/dc:title"), creatorsTitle);
    EXPECT_EQ(openAndRead(own, "luid:7", "dc:title"), title);
    EXPECT_EQ(openAndRead(own, "luid:12345", "dc:creator/dc:title"), creatorsTitle);
    // A clone keeps the database name and starts a cache of its own.
    MetadataConnection *clone = nullptr;
    ASSERT_EQ(VL_CloneConnection(own, nullptr, &clone), VL_OK);
    EXPECT_EQ(clone->pathQueries, nullptr);
    EXPECT_EQ(openAndRead(clone, "luid:7", "dc:title"), title);
    EXPECT_EQ(VL_Disconnect(clone), VL_OK);
    // The templates hold no RDFDB connection: after a swap and back they still serve.
    RdfdbConnection spare = {};
    ASSERT_EQ(VL_SetRDFDBConnection(own, &spare), VL_OK);
    ASSERT_EQ(VL_SetRDFDBConnection(own, connection_), VL_OK);
    EXPECT_EQ(openAndRead(own, "luid:7", "dc:title"), title);
    EXPECT_NE(own->pathQueries, nullptr);
    EXPECT_EQ(VL_Disconnect(own), VL_OK);
    EXPECT_EQ(memLiveBlocks(), liveBefore);
}

TEST_F(GetMetadataTest, FailedAllocationsLeaveNothingBehindOrOpen)
{
    // Each allocation of a first open (its template compiled and kept) and of
    // a later one (the template filled in) fails in turn, each time on a
    // connection of its own. The open fails with 3 and leaves nothing open,
    // or, where only the template could not be kept, sends the same text.
    const char path[] = "dc:creator[.='x']/dc:title";
    const std::string sent =
        request("select ?b from foo where (<luid:12> <dc:creator> ?a) (?a <dc:title> ?b) and ?a eq \"x\"");
    size_t scripted = 0;
    // One reply waits for each query that reaches the peer.
    auto scriptReply = [&] {
        // The counts are equal only when no reply is waiting. An open that failed before sending
        // leaves its reply for the next round, and queuing another would leave too many at the
        // end.
        if (scripted == queriesSent().size()) {
            peer_.reply("?a\t\n\"v\"\t\n#0\n");
            ++scripted;
        }
    };
    for (int earlierOpens = 0; earlierOpens <= 1; ++earlierOpens) {
        // There is no upper limit here; the loop ends once the open makes fewer than failAt
        // allocations. With five allocations, rounds 1 to 5 each fail one and round 6 ends the
        // sweep.
        for (long failAt = 1;; ++failAt) {
            long liveBefore = memLiveBlocks();
            MetadataConnection *own = nullptr;
            ASSERT_EQ(VL_Connect(connection_, "foo", &own), VL_OK);
            MetadataCursor cursor = nullptr;
            std::vector<std::string> values;
            if (earlierOpens == 1) {
                scriptReply();
                ASSERT_EQ(VL_GetMetadataOpen(own, "luid:12", path, 0, &cursor), VL_OK);
                EXPECT_EQ(readAll(cursor, values), RDFDB_E_NO_MORE_RESULTS);
                values.clear();
            }
            scriptReply();
            // The earlier open left a finished cursor here, which would spoil the null check after
            // a failure.
            cursor = nullptr;
            // Armed just before the open and disarmed right after it, so that neither connecting
            // nor reading can meet the failure.
            memSetFailAt(failAt);
            ResultCode result = VL_GetMetadataOpen(own, "luid:12", path, 0, &cursor);
            // Has to be asked before the reset below, which would clear the answer.
            bool allocationsLeft = memFailurePending();
            memSetFailAt(0);
            if (result == VL_OK) {
                EXPECT_EQ(peer_.lastRequest(), sent) << "allocation " << failAt;
                EXPECT_EQ(readAll(cursor, values), RDFDB_E_NO_MORE_RESULTS);
                EXPECT_EQ(values, (std::vector<std::string>{"literal v"}));
            } else {
                EXPECT_EQ(result, VL_E_OUT_OF_MEMORY) << "allocation " << failAt;
                EXPECT_EQ(cursor, nullptr);
                EXPECT_STREQ(lastErrorText2, "");
            }
            // Holds for both outcomes: a successful open was read to its end, and a failed one
            // must not keep the connection.
            EXPECT_FALSE(connectionIsBusy(connection_)) << "allocation " << failAt;
            VL_Disconnect(own);
            EXPECT_EQ(memLiveBlocks(), liveBefore) << "allocation " << failAt;
            if (allocationsLeft) {
                // No allocation failed in this round, so the open has no reason to fail.
                EXPECT_EQ(result, VL_OK);
                if (earlierOpens == 0) {
                    // The sweep reached the cache (made in one block with
                    // the first template) and the open's own blocks.
                    EXPECT_GT(failAt, 3);
                }
                break;
            }
        }
    }
    expectIdle();
}

} // namespace
