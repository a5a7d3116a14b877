// VL_GetMetadataOpenPaths and NextOfPaths against the scripted peer: every
// select goes out before the first reply is read, the values and their order
// are those of one VL_GetMetadataOpen per path, and replies left unread never
// reach the connection's next query.
#include "common/last_error.h"
#include "common/memory.h"
#include "describe.h"
#include "rdfdb/connection.h"
#include "metadata_on_foo.h"
#include "scripted_peer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The position of a path in BOTH is the index that NextOfPaths hands back with a value, so in the
// expected texts "0:" marks a title and "1:" an author.
const char TITLE[] = "dc:title";
const char AUTHOR[] = "dc:creator/dc:title";
const char *const BOTH[] = {TITLE, AUTHOR};
const char TITLE_QUERY[] = "select ?a from foo where (<luid:12> <dc:title> ?a)";
// Each step of a path adds one pattern and one variable. The author path has two steps joined
// through ?a, so its values arrive in ?b, and the scripted author replies carry the header "?b"
// where the title replies carry "?a".
const char AUTHOR_QUERY[] = "select ?b from foo where (<luid:12> <dc:creator> ?a) (?a <dc:title> ?b)";

class GetMetadataPathsTest : public MetadataOnFoo {
protected:
    ResultCode openBoth(MetadataCursor *cursor)
    {
        return VL_GetMetadataOpenPaths(metadata_, "luid:12", BOTH, 2, 0, cursor);
    }

    // "INDEX:VALUE" per value until NextOfPaths returns non-zero; that code.
    ResultCode readAllOfPaths(MetadataCursor cursor, std::vector<std::string> &values)
    {
        // There is no Close here: the code that ends the loop, whether the normal end or a
        // failure, has also ended the cursor. Callers check this afterwards through
        // connectionIsBusy or expectIdle.
        for (;;) {
            Data value = {};
            // Starts at -1 so that a call which returned VL_OK without storing an index would show
            // as "-1:..." in the compared text.
            int index = -1;
            ResultCode result = VL_GetMetadataNextOfPaths(cursor, &value, &index);
            if (result != VL_OK)
                return result;
            values.push_back(std::to_string(index) + ":" + describeData(value));
            // The members of each value belong to the caller and are released before the next
            // round, which matters to the test that counts live blocks.
            VL_DestroyDataArrayMembers(&value, 1);
        }
    }

    // The same through one VL_GetMetadataOpen per path, one after another.
    ResultCode readEachPathAlone(std::vector<std::string> &values)
    {
        // The second Open can succeed only because the loop below reads the first cursor to its
        // end, which frees the connection for another select.
        for (int index = 0; index < 2; ++index) {
            MetadataCursor cursor = nullptr;
            ResultCode result = VL_GetMetadataOpen(metadata_, "luid:12", BOTH[index], 0, &cursor);
            if (result != VL_OK)
                return result;
            Data value = {};
            while ((result = VL_GetMetadataNext(cursor, &value)) == VL_OK) {
                values.push_back(std::to_string(index) + ":" + describeData(value));
                VL_DestroyDataArrayMembers(&value, 1);
            }
            // A failure in either path is returned as it is. Only when both cursors ended normally
            // does the caller get RDFDB_E_NO_MORE_RESULTS, the same code that readAllOfPaths gives
            // at its end.
            if (result != RDFDB_E_NO_MORE_RESULTS)
                return result;
        }
        return RDFDB_E_NO_MORE_RESULTS;
    }

    // The connection is idle and reads only its own reply.
    void expectIdle()
    {
        // The peer serves replies in the order they were scripted, so a test must have used up all
        // of its own before calling this. A row left over from an earlier reply, or a reply no
        // query took, would show up in place of luid:idle.
        peer_.reply("?x\t\n<luid:idle>\t\n#0\n");
        RdfdbResultRow *rows = nullptr;
        ASSERT_EQ(RDFDB_Query(connection_, "select idle", RDFDB_QUERY_SINGLE_VARIABLE, &rows), VL_OK);
        EXPECT_EQ(describeRows(rows), "var:x\nres:luid:idle\n");
        RDFDB_DestroyQueryResult(rows);
    }

    std::vector<std::string> queriesSent() const
    {
        // Works on a copy, so the peer's own record keeps the login and a later call gives the
        // whole list again.
        std::vector<std::string> sent = peer_.requests();
        sent.erase(sent.begin()); // the login
        return sent;
    }
};

TEST_F(GetMetadataPathsTest, BothSelectsAreSentBeforeTheFirstReplyIsRead)
{
    // The first reply comes only after a pause, in pieces: the second select
    // must already be on its way, not wait for the first reply's end.
    peer_.replyInPieces("?a\t\n\"Song\"\t\n#0\n", 3);
    peer_.reply("?b\t\n\"Anja\"\t\n#0\n");
    MetadataCursor cursor = nullptr;
    ASSERT_EQ(openBoth(&cursor), VL_OK);
    // Three requests are the login and the two selects. The wait comes before any call to
    // NextOfPaths, so reading values cannot be what causes the second select to be sent.
    ASSERT_TRUE(peer_.waitForRequests(3, 2000)) << "the second select waited for the first reply";
    EXPECT_EQ(queriesSent(), (std::vector<std::string>{request(TITLE_QUERY), request(AUTHOR_QUERY)}));
    std::vector<std::string> values;
    EXPECT_EQ(readAllOfPaths(cursor, values), RDFDB_E_NO_MORE_RESULTS);
    EXPECT_EQ(values, (std::vector<std::string>{"0:lit:Song", "1:lit:Anja"}));
    expectIdle();
}

TEST_F(GetMetadataPathsTest, ValuesAndOrderAreThoseOfOneSelectPerPath)
{
    struct Case {
        const char *name;
        const char *titleReply;
        const char *authorReply;
        std::vector<std::string> values;
    };
    // The expected values are written out as well as compared with the single-path run, so an
    // error common to both ways of reading still fails. Two rows cover reply forms: "#0:done:"
    // ends a reply as normally as "#0", and an empty cell is a value of its own, giving "1:null"
    // rather than being skipped.
    const Case cases[] = {
        {"several of each",
         "?a\t\n\"T1\"\t\n\"T2\"\t\n\"T3\"\t\n#0\n",
         "?b\t\n\"A1\"\t\n\"A2\"\t\n#0\n",
         {"0:lit:T1", "0:lit:T2", "0:lit:T3", "1:lit:A1", "1:lit:A2"}},
        {"none of either", "?a\t\n#0\n", "?b\t\n#0\n", {}},
        {"no title", "?a\t\n#0\n", "?b\t\n\"A1\"\t\n#0\n", {"1:lit:A1"}},
        {"no author", "?a\t\n\"T1\"\t\n#0\n", "?b\t\n#0:done:\n", {"0:lit:T1"}},
        // The same text as a title and twice as an author (two creators of
        // one name): nothing is merged or dropped.
        {"duplicates",
         "?a\t\n\"Same\"\t\n\"Other\"\t\n#0\n",
         "?b\t\n\"Same\"\t\n\"Same\"\t\n\"Other\"\t\n#0\n",
         {"0:lit:Same", "0:lit:Other", "1:lit:Same", "1:lit:Same", "1:lit:Other"}},
        {"values of other kinds",
         "?a\t\n<luid:100>\t\n42\t\n#0\n",
         "?b\t\n\t\n\"A\"\t\n#0\n",
         {"0:res:luid:100", "0:int:42", "1:null", "1:lit:A"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each way of reading uses one title reply and one author reply, so the pair is scripted
        // once for the separate opens and again for the joint one.
        peer_.reply(c.titleReply).reply(c.authorReply);
        std::vector<std::string> alone;
        EXPECT_EQ(readEachPathAlone(alone), RDFDB_E_NO_MORE_RESULTS);
        peer_.reply(c.titleReply).reply(c.authorReply);
        MetadataCursor cursor = nullptr;
        ASSERT_EQ(openBoth(&cursor), VL_OK);
        std::vector<std::string> together;
        EXPECT_EQ(readAllOfPaths(cursor, together), RDFDB_E_NO_MORE_RESULTS);
        EXPECT_EQ(together, alone);
        EXPECT_EQ(together, c.values);
        EXPECT_FALSE(connectionIsBusy(connection_));
    }
    expectIdle();
}

TEST_F(GetMetadataPathsTest, RepliesLeftUnreadNeverReachTheNextQuery)
{
    // Each way of leaving: the cursor ends with `result` after `values`,
    // and the connection's next query reads its own reply alone.
    struct Case {
        // `result` is compared only when the cursor is read to its end; a case with
        // closeAfterFirstValue checks the code of Close instead.
        const char *name;
        const char *titleReply;
        const char *authorReply;
        bool closeAfterFirstValue;
        ResultCode result;
        std::vector<std::string> values;
    };
    // In each case the open succeeds and T1 is delivered, since trouble further on is reported by
    // Next when it gets there. "#0" with no header row is a bad reply, unlike "?b" followed by
    // "#0", which is an empty result. After the malformed row neither T2 nor A1 is delivered, yet
    // both still have to be taken off the connection.
    const Case cases[] = {
        {"closed early", "?a\t\n\"T1\"\t\n\"T2\"\t\n#0\n", "?b\t\n\"A1\"\t\n#0\n", true, VL_OK, {"0:lit:T1"}},
        {"the second select refused",
         "?a\t\n\"T1\"\t\n#0\n",
         "#-2:syntax:near b\n",
         false,
         RDFDB_E_QUERY_SYNTAX,
         {"0:lit:T1"}},
        {"the second reply without header",
         "?a\t\n\"T1\"\t\n#0\n",
         "#0\n",
         false,
         VL_E_BAD_REPLY,
         {"0:lit:T1"}},
        {"a malformed row in the first reply",
         "?a\t\n\"T1\"\t\n\"bad\n\"T2\"\t\n#0\n",
         "?b\t\n\"A1\"\t\n#0\n",
         false,
         VL_E_BAD_REPLY,
         {"0:lit:T1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        peer_.reply(c.titleReply).reply(c.authorReply);
        MetadataCursor cursor = nullptr;
        ASSERT_EQ(openBoth(&cursor), VL_OK);
        std::vector<std::string> values;
        if (c.closeAfterFirstValue) {
            Data value = {};
            int index = -1;
            ASSERT_EQ(VL_GetMetadataNextOfPaths(cursor, &value, &index), VL_OK);
            values.push_back(std::to_string(index) + ":" + describeData(value));
            VL_DestroyDataArrayMembers(&value, 1);
            // At this point T2, the end of the first reply and the whole second reply are unread,
            // and Close has to dispose of all of it.
            EXPECT_EQ(VL_GetMetadataClose(cursor), VL_OK);
        } else {
            EXPECT_EQ(readAllOfPaths(cursor, values), c.result);
        }
        EXPECT_EQ(values, c.values);
        // Checks the connection's own state first; expectIdle then checks that no old bytes are
        // waiting on it.
        EXPECT_FALSE(connectionIsBusy(connection_));
        expectIdle();
    }
}

TEST_F(GetMetadataPathsTest, AFirstSelectRefusedFailsTheOpenAndTheSecondReplyIsDropped)
{
    // The first reply is judged during the open, so its refusal is the result of the open. The
    // second select has been sent by then, and its reply must be dropped although no cursor exists
    // to read it.
    peer_.reply("#-5:no database:foo\n").reply("?b\t\n\"A1\"\t\n#0\n");
    MetadataCursor cursor = nullptr;
    EXPECT_EQ(openBoth(&cursor), RDFDB_E_NO_DATABASE);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(firstErrorText(), "no database");
    expectIdle();
}

TEST_F(GetMetadataPathsTest, AServerThatClosesInTheSecondReplyEndsTheCursor)
{
    // The connection ends inside the row "A2". A1 was complete and is still delivered; the partial
    // row gives VL_E_ERROR instead of a shortened value. expectIdle is not used here, as there is
    // no server left to answer it.
    peer_.reply("?a\t\n\"T1\"\t\n#0\n").replyThenClose("?b\t\n\"A1\"\t\n\"A2");
    MetadataCursor cursor = nullptr;
    ASSERT_EQ(openBoth(&cursor), VL_OK);
    std::vector<std::string> values;
    EXPECT_EQ(readAllOfPaths(cursor, values), VL_E_ERROR);
    EXPECT_EQ(values, (std::vector<std::string>{"0:lit:T1", "1:lit:A1"}));
    EXPECT_FALSE(connectionIsBusy(connection_));
}

TEST_F(GetMetadataPathsTest, RefusedArgumentsAndPathsSendNothing)
{
    const char *const withNull[] = {TITLE, nullptr};
    // The good path stands first, so an open that sent each select as soon as its path was parsed
    // would be caught by the check on queriesSent below.
    const char *const withBadPath[] = {TITLE, "dc:title[x='y"};
    struct Case {
        const char *name;
        const char *uri;
        const char *const *paths;
        int count;
        ResultCode result;
    };
    // The count of 17 is passed with an array of two, so it has to be refused before the paths are
    // looked at; reading them first would run past the end of BOTH.
    const Case cases[] = {
        {"no paths", "luid:12", BOTH, 0, VL_E_INVALID_PARAMETER},
        {"more than sixteen", "luid:12", BOTH, 17, VL_E_INVALID_PARAMETER},
        {"a null path", "luid:12", withNull, 2, VL_E_INVALID_PARAMETER},
        {"a null list", "luid:12", nullptr, 2, VL_E_INVALID_PARAMETER},
        {"a null uri", nullptr, BOTH, 2, VL_E_INVALID_PARAMETER},
        {"an unsafe uri", "luid:1> <x", BOTH, 2, VL_E_INVALID_PARAMETER},
        {"the second path does not parse", "luid:12", withBadPath, 2, VL_E_SYNTAX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MetadataCursor cursor = nullptr;
        EXPECT_EQ(VL_GetMetadataOpenPaths(metadata_, c.uri, c.paths, c.count, 0, &cursor), c.result);
        EXPECT_EQ(cursor, nullptr);
    }
    EXPECT_EQ(VL_GetMetadataOpenPaths(nullptr, "luid:12", BOTH, 2, 0, nullptr), VL_E_INVALID_PARAMETER);
    // Covers all the refusals above at once, and has to stand before the opens below, which do
    // send queries.
    EXPECT_TRUE(queriesSent().empty());
    // A cursor of the other family is refused, and null places leave it open.
    peer_.reply("?a\t\n\"T1\"\t\n#0\n");
    MetadataCursor single = nullptr;
    ASSERT_EQ(VL_GetMetadataOpen(metadata_, "luid:12", TITLE, 0, &single), VL_OK);
    Data value = {};
    int index = 0;
    EXPECT_EQ(VL_GetMetadataNextOfPaths(single, &value, &index), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(VL_GetMetadataNextOfPaths(single, nullptr, &index), VL_E_INVALID_PARAMETER);
    // Close giving VL_OK shows that the refused calls left the cursor open. It also frees the
    // connection, which openBoth needs next.
    EXPECT_EQ(VL_GetMetadataClose(single), VL_OK);
    peer_.reply("?a\t\n\"T1\"\t\n#0\n").reply("?b\t\n#0\n");
    MetadataCursor both = nullptr;
    ASSERT_EQ(openBoth(&both), VL_OK);
    EXPECT_EQ(VL_GetMetadataNextOfPaths(both, &value, nullptr), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(VL_GetMetadataNext(both, &value), VL_E_INVALID_PARAMETER);
    std::vector<std::string> values;
    EXPECT_EQ(readAllOfPaths(both, values), RDFDB_E_NO_MORE_RESULTS);
    // T1 is still the first value, so neither refused call on this cursor consumed a row.
    EXPECT_EQ(values, (std::vector<std::string>{"0:lit:T1"}));
}

TEST_F(GetMetadataPathsTest, FailedAllocationsLeaveNothingBehindOrOpen)
{
    // Fails the first allocation of the open, then the second, and so on, until a pass in which
    // the open finishes without reaching the chosen one. If it made five allocations, passes 1 to
    // 5 would each fail one and pass 6 would be the last.
    for (long failAt = 1;; ++failAt) {
        long liveBefore = memLiveBlocks();
        MetadataConnection *own = nullptr;
        // A new metadata connection for each pass keeps the allocations of the open the same, as
        // nothing is kept from an earlier open of these paths. The count of live blocks is taken
        // before it, so it must come back to that count after the disconnect.
        ASSERT_EQ(VL_Connect(connection_, "foo", &own), VL_OK);
        size_t sentBefore = queriesSent().size();
        peer_.reply("?a\t\n\"T1\"\t\n#0\n").reply("?b\t\n\"A1\"\t\n#0\n");
        MetadataCursor cursor = nullptr;
        memSetFailAt(failAt);
        ResultCode result = VL_GetMetadataOpenPaths(own, "luid:12", BOTH, 2, 0, &cursor);
        // Must be read before the failure is disarmed on the next line. True means the open made
        // fewer than failAt allocations.
        bool allocationsLeft = memFailurePending();
        memSetFailAt(0);
        // VL_OK is accepted even in a pass where an allocation did fail, provided that the values
        // are complete. That is why the loop ends on allocationsLeft and not on the first success.
        if (result == VL_OK) {
            std::vector<std::string> values;
            EXPECT_EQ(readAllOfPaths(cursor, values), RDFDB_E_NO_MORE_RESULTS) << "allocation " << failAt;
            EXPECT_EQ(values, (std::vector<std::string>{"0:lit:T1", "1:lit:A1"})) << "allocation " << failAt;
        } else {
            EXPECT_EQ(result, VL_E_OUT_OF_MEMORY) << "allocation " << failAt;
            EXPECT_EQ(cursor, nullptr);
        }
        EXPECT_FALSE(connectionIsBusy(connection_)) << "allocation " << failAt;
        VL_Disconnect(own);
        EXPECT_EQ(memLiveBlocks(), liveBefore) << "allocation " << failAt;
        // Scripted replies that no query reached are used up by one that
        // reads its own reply alone.
        if (queriesSent().size() == sentBefore) {
            // "select a" takes the title reply and "select b" the author reply. Left in the peer,
            // they would answer the next pass's selects and shift every later reply.
            RdfdbResultRow *rows = nullptr;
            ASSERT_EQ(RDFDB_Query(connection_, "select a", RDFDB_QUERY_SINGLE_VARIABLE, &rows), VL_OK);
            RDFDB_DestroyQueryResult(rows);
            ASSERT_EQ(RDFDB_Query(connection_, "select b", RDFDB_QUERY_SINGLE_VARIABLE, &rows), VL_OK);
            RDFDB_DestroyQueryResult(rows);
        }
        if (allocationsLeft)
            break;
    }
    expectIdle();
}

} // namespace
