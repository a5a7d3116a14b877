// Replacing a record's titles and authors against the scripted peer: what
// is read and written in which order, the comparison with the expected
// values, refusals, a server that goes away between the writes, and every
// allocation failing in turn.
#include "metadata_on_peer.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

// Left without its closing bracket on purpose: TITLE and CREATOR append the local name and the ">"
// to make whole terms, so DC can't stand in a query by itself.
const std::string DC = "<http://purl.org/dc/elements/1.1/";
const std::string TITLE = DC + "title>";
const std::string CREATOR = DC + "creator>";
const std::string RDF_TYPE = "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>";
const std::string ARTIST = "<http://musicbrainz.org/mm/mm-2.1#Artist>";

// The read that every title edit starts with. The tests compare whole command texts, so a changed
// space or variable name here fails them.
const std::string TITLES_QUERY = "select ?title from music where (<luid:1> " + TITLE + " ?title)";
// The "?(" opens an optional pattern: a creator without a title still gives a row, with the name
// column empty. Such links can therefore be found and removed too.
const std::string CREATORS_QUERY = "select ?creator ?name from music where (<luid:1> " + CREATOR +
                                   " ?creator) ?(?creator " + TITLE + " ?name)";

// The name comes with its quotes, and with escapes if it needs them; nothing is added here.
std::string artistsNamed(const std::string &quotedName)
{
    return "select ?artist from music where (?artist " + RDF_TYPE + " " + ARTIST + ") (?artist " + TITLE +
           " " + quotedName + ")";
}

// Expected texts as the call takes them; `any` stands for VL_EXPECT_ANY.
struct Expected {
    bool any;
    std::vector<const char *> values;
    // The pointer belongs to the vector and lasts as long as this object is unchanged. For an
    // empty vector it may be null, so a null array may go along with a count of 0 or
    // VL_EXPECT_ANY.
    const char *const *data() const
    {
        return values.data();
    }
    int count() const
    {
        // With `any` set the values aren't counted, so a case can't ask for both.
        return any ? VL_EXPECT_ANY : static_cast<int>(values.size());
    }
};

const Expected ANY = {true, {}};

// Replies are scripted first, then one edit of luid:1 runs, then the commands that reached the
// peer are compared. The resource is fixed in both helpers because the two query constants name it
// as well.
class RecordEdits : public MetadataOnPeer {
protected:
    // The commands sent after the login, without their terminators.
    std::vector<std::string> commands() const
    {
        std::vector<std::string> sent;
        std::vector<std::string> all = peer_.requests();
        const std::string end = " </>\n";
        // Request 0 is the login, so the first edit command becomes element 0. Five characters are
        // cut from the end of each request, the length of the terminator.
        for (size_t i = 1; i < all.size(); ++i)
            sent.push_back(all[i].substr(0, all[i].size() - end.size()));
        return sent;
    }

    ResultCode replaceTitle(const char *title, const Expected &expected)
    {
        return VL_ReplaceTitle(metadata_, "luid:1", title, expected.data(), expected.count());
    }
    // The names are taken by value so that a test can pass a braced list; the vector lives until
    // the call returns. An empty list means a count of 0.
    ResultCode replaceAuthors(std::vector<const char *> names, const Expected &expected)
    {
        return VL_ReplaceAuthors(metadata_, "luid:1", names.data(), static_cast<int>(names.size()),
                                 expected.data(), expected.count());
    }
};

// Each case is one read followed by at most two writes, the insert before the delete. That order
// means a record never passes through a state without any title while it gets a new one.
TEST_F(RecordEdits, TitleAddsTheNewValueThenRemovesTheOldOnes)
{
    struct Case {
        const char *name;
        std::string current; // rows of the titles select
        Expected expected;
        const char *title;
        std::vector<std::string> writes;
    };
    const std::string insertNew = "insert into music (<luid:1> " + TITLE + " \"New\")";
    // The current and expected values are compared as sets. In the third case the peer has New and
    // Old, while Old, New, Old is expected: order and the repeat don't matter. New is already
    // stored, so no insert is sent and the delete names Old alone. The integer row 5 matches the
    // expected text "5", but its delete must write 5 without quotes, because a quoted "5" is
    // another term and would leave the title in place.
    const Case cases[] = {
        {"one old title",
         "\"Old\"\t\n",
         {false, {"Old"}},
         "New",
         {insertNew, "delete from music (<luid:1> " + TITLE + " \"Old\")"}},
        {"two old titles, expected in another order",
         "\"Winterreise\"\t\n\"Winter Journey\"\t\n",
         {false, {"Winter Journey", "Winterreise"}},
         "New",
         {insertNew, "delete from music (<luid:1> " + TITLE + " \"Winterreise\") (<luid:1> " + TITLE +
                         " \"Winter Journey\")"}},
        {"the new title is among the old",
         "\"New\"\t\n\"Old\"\t\n",
         {false, {"Old", "New", "Old"}},
         "New",
         {"delete from music (<luid:1> " + TITLE + " \"Old\")"}},
        {"nothing to change", "\"New\"\t\n", {false, {"New"}}, "New", {}},
        {"no title yet", "", {false, {}}, "New", {insertNew}},
        {"unchecked",
         "\"Old\"\t\n",
         ANY,
         "New",
         {insertNew, "delete from music (<luid:1> " + TITLE + " \"Old\")"}},
        {"an integer title, expected by its digits",
         "5\t\n",
         {false, {"5"}},
         "New",
         {insertNew, "delete from music (<luid:1> " + TITLE + " 5)"}},
        {"a comma and quotes stay in the one value",
         "",
         {false, {}},
         "Say \"Hi\", Bye",
         {"insert into music (<luid:1> " + TITLE + " \"Say \\\"Hi\\\", Bye\")"}},
        {"an empty title removes them all",
         "\"Old\"\t\n\"Older\"\t\n",
         ANY,
         "",
         {"delete from music (<luid:1> " + TITLE + " \"Old\") (<luid:1> " + TITLE + " \"Older\")"}},
    };
    for (const Case &c : cases) {
        // The cases share one connection, so the peer's list of commands keeps growing; this marks
        // where the current case begins.
        size_t before = commandsSent();
        script("?title\t\n" + c.current + "#0\n");
        // One success reply for each expected write. The case with nothing to change scripts none,
        // as the edit ends after its read.
        for (size_t i = 0; i < c.writes.size(); ++i)
            script("#0\n");
        EXPECT_EQ(replaceTitle(c.title, c.expected), VL_OK) << c.name;
        std::vector<std::string> sent = commands();
        std::vector<std::string> wanted = {TITLES_QUERY};
        wanted.insert(wanted.end(), c.writes.begin(), c.writes.end());
        // Only the commands from `before` on belong to this case. The whole slice is compared, so
        // an additional command fails as much as a missing or misplaced one.
        EXPECT_EQ(std::vector<std::string>(sent.begin() + static_cast<long>(before), sent.end()), wanted)
            << c.name;
    }
}

// The comparison comes before everything else an edit does. For authors that includes the lookup
// of artists by name, which is why one command is the limit in both kinds of case.
TEST_F(RecordEdits, ChangedValuesWriteNothing)
{
    struct Case {
        const char *name;
        bool authors;
        std::string current;
        Expected expected;
    };
    // The sets must agree in both directions: a value added by someone else is a change just as a
    // vanished one is. Checking merely that the expected values are still present would let "a
    // title more" through and delete Theirs unseen.
    const Case cases[] = {
        {"another title", false, "?title\t\n\"Theirs\"\t\n#0\n", {false, {"Mine"}}},
        {"a title more", false, "?title\t\n\"Mine\"\t\n\"Theirs\"\t\n#0\n", {false, {"Mine"}}},
        {"a title less", false, "?title\t\n#0\n", {false, {"Mine"}}},
        {"another author",
         true,
         "?creator\t?name\t\n<luid:101>\t\"The Quiet Harbour\"\t\n#0\n",
         {false, {"Anja Vesterlund"}}},
        {"an author more",
         true,
         "?creator\t?name\t\n<luid:100>\t\"Anja Vesterlund\"\t\n<luid:101>\t\"The Quiet Harbour\"\t\n#0\n",
         {false, {"Anja Vesterlund"}}},
    };
    for (const Case &c : cases) {
        size_t before = commandsSent();
        script(c.current);
        ResultCode result =
            c.authors ? replaceAuthors({"Someone"}, c.expected) : replaceTitle("New", c.expected);
        EXPECT_EQ(result, VL_E_CHANGED) << c.name;
        EXPECT_EQ(commandsSent(), before + 1) << c.name; // the read only
        EXPECT_EQ(firstErrorText(), "values changed") << c.name;
        // The refusal comes after the reply has been opened, so the read must have been finished
        // or released for the connection to take another command.
        EXPECT_FALSE(connectionIsBusy(connection_)) << c.name;
    }
    const char *message = nullptr;
    // Reads the message left by the last case of the loop; no successful call may come between.
    VL_GetLastError(VL_E_CHANGED, VL_ERRTEXT_MESSAGE, &message);
    EXPECT_STREQ(message, "The values were changed since they were read; nothing was written.");
}

// Six commands are expected for four names: the read, three lookups, the insert and the delete.
// Anja is given twice but looked up once. The replies are consumed in order, so the lookups have
// to follow the order in which the names first appear.
TEST_F(RecordEdits, AuthorsReuseArtistsByNameAndCreateTheMissingOnes)
{
    // Linked now: luid:100 "Anja Vesterlund" and luid:102 "Józef Kramárik".
    script("?creator\t?name\t\n<luid:100>\t\"Anja Vesterlund\"\t\n<luid:102>\t\"Józef Kramárik\"\t\n#0\n");
    script("?artist\t\n<luid:100>\t\n#0\n");               // Anja: the linked one
    script("?artist\t\n<luid:301>\t\n<luid:150>\t\n#0\n"); // Harbour: two, none linked: the smallest
    script("?artist\t\n#0\n");                             // Newcomer: none
    script("#0\n");
    script("#0\n");
    // The expected names are in the opposite order to the linked rows, which must not count as a
    // change.
    ASSERT_EQ(replaceAuthors({"Anja Vesterlund", "The Quiet Harbour", "Newcomer", "Anja Vesterlund"},
                             {false, {"Józef Kramárik", "Anja Vesterlund"}}),
              VL_OK);
    std::vector<std::string> sent = commands();
    // Stops the test here, since the lines below index up to sent[5].
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0], CREATORS_QUERY);
    EXPECT_EQ(sent[1], artistsNamed("\"Anja Vesterlund\""));
    EXPECT_EQ(sent[2], artistsNamed("\"The Quiet Harbour\""));
    EXPECT_EQ(sent[3], artistsNamed("\"Newcomer\""));
    // The match keeps iterators into sent[4], so `sent` has to stay unchanged until the last use
    // of `match`.
    std::smatch match;
    // The new artist's identifier is random, so the insert is matched by shape: a version 4 UUID,
    // with 4 leading the third group and 8, 9, a or b leading the fourth. The dots of CREATOR are
    // escaped to match only dots. Four patterns are allowed: the link to luid:150, the link to the
    // new artist, its type and its title. Anja isn't among them because her link exists already.
    const std::regex insert("insert into music \\(<luid:1> " +
                            std::regex_replace(CREATOR, std::regex("[.]"), "\\.") +
                            " <luid:150>\\) \\(<luid:1> \\S+ <(urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-"
                            "[89ab][0-9a-f]{3}-[0-9a-f]{12})>\\) \\(<(urn:uuid:[-0-9a-f]+)> \\S+ \\S+\\) "
                            "\\(<(urn:uuid:[-0-9a-f]+)> \\S+ \"Newcomer\"\\)");
    // regex_match has to cover the whole command, so a fifth pattern would fail.
    ASSERT_TRUE(std::regex_match(sent[4], match, insert)) << sent[4];
    // The link, the type and the title must all speak of the same new resource; three separate
    // identifiers would fit the expression too.
    EXPECT_EQ(match[1], match[2]);
    EXPECT_EQ(match[1], match[3]);
    // The expression accepts whatever predicate and object stand in the type pattern, so they are
    // checked here.
    EXPECT_NE(sent[4].find(RDF_TYPE + " " + ARTIST), std::string::npos);
    // Anja's link is kept, so Józef's is the one left to remove.
    EXPECT_EQ(sent[5], "delete from music (<luid:1> " + CREATOR + " <luid:102>)");
}

// The lookup offers luid:200 and luid:300. Taking the smaller would insert a link to 200 and drop
// 300, which already carries the wanted name. The linked one is preferred, so there is no insert
// and the three commands are read, lookup and delete.
TEST_F(RecordEdits, AnArtistAlreadyLinkedWinsOverASmallerNamesake)
{
    script("?creator\t?name\t\n<luid:300>\t\"Anja\"\t\n<luid:400>\t\t\n#0\n"); // luid:400 has no title
    script("?artist\t\n<luid:200>\t\n<luid:300>\t\n#0\n");
    script("#0\n");
    // Anja alone is expected although two creators are linked: one without a title has no name to
    // compare, yet its link is still removed.
    ASSERT_EQ(replaceAuthors({"Anja"}, {false, {"Anja"}}), VL_OK);
    std::vector<std::string> sent = commands();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2], "delete from music (<luid:1> " + CREATOR + " <luid:400>)");
}

// With no names there is nothing to look up or insert, so two replies suffice. luid:100 has two
// titles and thus two rows, but its link is one statement and is named once in the delete. A
// creator stored as a literal is removed by its quoted text.
TEST_F(RecordEdits, NoAuthorsRemovesEveryLink)
{
    script("?creator\t?name\t\n<luid:100>\t\"A\"\t\n<luid:100>\t\"A2\"\t\n\"a literal\"\t\t\n#0\n");
    script("#0\n");
    ASSERT_EQ(replaceAuthors({}, ANY), VL_OK);
    EXPECT_EQ(commands().back(), "delete from music (<luid:1> " + CREATOR + " <luid:100>) (<luid:1> " +
                                     CREATOR + " \"a literal\")");
}

TEST_F(RecordEdits, UnusableArgumentsSendNothing)
{
    const char *one[] = {"x"};
    // The null comes second, so a check of the first element alone isn't enough.
    const char *withNull[] = {"x", nullptr};
    const char *empty[] = {""};
    struct Case {
        const char *name;
        ResultCode result;
    };
    // The calls run while the array is being filled, before the loop looks at their results. The
    // resource "luid:1> <x" would close its own bracket and add a term to the query. An empty
    // author name is refused, unlike an empty title, which removes the titles.
    const Case cases[] = {
        {"no connection", VL_ReplaceTitle(nullptr, "luid:1", "t", one, 1)},
        {"no resource", VL_ReplaceTitle(metadata_, nullptr, "t", one, 1)},
        {"no title", VL_ReplaceTitle(metadata_, "luid:1", nullptr, one, 1)},
        {"unsafe resource", VL_ReplaceTitle(metadata_, "luid:1> <x", "t", one, 1)},
        {"a negative count", VL_ReplaceTitle(metadata_, "luid:1", "t", one, -2)},
        {"no expected array", VL_ReplaceTitle(metadata_, "luid:1", "t", nullptr, 1)},
        {"a null expected value", VL_ReplaceTitle(metadata_, "luid:1", "t", withNull, 2)},
        {"no names", VL_ReplaceAuthors(metadata_, "luid:1", nullptr, 1, one, 1)},
        {"a null name", VL_ReplaceAuthors(metadata_, "luid:1", withNull, 2, one, 1)},
        {"an empty name", VL_ReplaceAuthors(metadata_, "luid:1", empty, 1, one, 1)},
        {"a negative name count", VL_ReplaceAuthors(metadata_, "luid:1", one, -1, one, 1)},
        {"a null expected author", VL_ReplaceAuthors(metadata_, "luid:1", one, 1, withNull, 2)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.result, VL_E_INVALID_PARAMETER) << c.name;
    // Covers all the calls above at once: the arguments are checked before the read goes out.
    EXPECT_EQ(commandsSent(), 0u);
}

// The insert goes first so that a failure at any point leaves the old values in place. At worst
// old and new stand side by side.
TEST_F(RecordEdits, ARefusedOrLostWriteLeavesTheOldValues)
{
    struct Case {
        const char *name;
        bool authors;
        std::string insertReply;
        bool close;
        ResultCode result; // when the peer stays
    };
    const Case cases[] = {
        {"title, read-only user", false, "#-7:permission denied:read-only users cannot insert\n", false,
         RDFDB_E_UNAUTHORIZED},
        {"authors, read-only user", true, "#-7:permission denied:read-only users cannot insert\n", false,
         RDFDB_E_UNAUTHORIZED},
        {"title, closed after the insert", false, "#0\n", true, VL_OK},
        {"authors, closed after the insert", true, "#0\n", true, VL_OK},
    };
    for (const Case &c : cases) {
        // Each case has its own peer, since one that has closed can't serve the next case.
        ScriptedPeer peer;
        RdfdbConnection *connection = peer.connect();
        ASSERT_NE(connection, nullptr);
        MetadataConnection *metadata = nullptr;
        ASSERT_EQ(VL_Connect(connection, "music", &metadata), VL_OK);
        // This holds the new title, as `names` holds the new author. What the peer has stored, and
        // the call expects, is "Older".
        const char *old[] = {"Old"};
        const char *names[] = {"Old"};
        if (c.authors) {
            // The lookup finds luid:8 while luid:9 is linked, so the edit needs both an insert and
            // a delete.
            peer.reply("?creator\t?name\t\n<luid:9>\t\"Older\"\t\n#0\n").reply("?artist\t\n<luid:8>\t\n#0\n");
        } else {
            peer.reply("?title\t\n\"Older\"\t\n#0\n");
        }
        if (c.close)
            peer.replyThenClose(c.insertReply);
        else
            peer.reply(c.insertReply);
        const char *older[] = {"Older"};
        ResultCode result = c.authors ? VL_ReplaceAuthors(metadata, "luid:1", names, 1, older, 1)
                                      : VL_ReplaceTitle(metadata, "luid:1", old[0], older, 1);
        // A peer that has closed: the delete's send or its reply fails.
        if (c.close) {
            // Which of the two codes comes back depends on whether the send still succeeds before
            // the loss is noticed.
            EXPECT_TRUE(result == VL_E_ERROR || result == VL_E_NETWORK) << c.name << " " << result;
        } else {
            EXPECT_EQ(result, c.result) << c.name;
        }
        std::vector<std::string> sent = peer.requests();
        // The insert was the last command: no delete followed it.
        EXPECT_EQ(sent.back().rfind("insert into ", 0), 0u) << c.name;
        if (!c.close) {
            // The two texts are the parts of the error reply that follow its code.
            EXPECT_EQ(lastErrorTexts(), "permission denied|read-only users cannot insert") << c.name;
        }
        VL_Disconnect(metadata);
        RDFDB_Disconnect(connection);
    }
}

// Allocation 1 fails in the first attempt, allocation 2 in the second, and so on, until the edit
// finishes without reaching the chosen one.
TEST_F(RecordEdits, EveryAllocationFailureIsReportedAndLeavesNothingBehind)
{
    // Each attempt gets a fresh peer: a failure stops the script anywhere.
    long live = memLiveBlocks();
    for (bool authors : {false, true}) {
        long failAt = 1;
        for (;; ++failAt) {
            ScriptedPeer peer;
            RdfdbConnection *connection = peer.connect();
            ASSERT_NE(connection, nullptr);
            MetadataConnection *metadata = nullptr;
            ASSERT_EQ(VL_Connect(connection, "music", &metadata), VL_OK);
            // The author runs pass a count of 1 and so use "Old" alone, because luid:7 has no name
            // to compare. The title runs use both.
            const char *expected[] = {"Old", "Older"};
            const char *names[] = {"Old", "New"};
            if (authors)
                peer.reply("?creator\t?name\t\n<luid:9>\t\"Old\"\t\n<luid:7>\t\t\n#0\n")
                    .reply("?artist\t\n<luid:9>\t\n#0\n")
                    .reply("?artist\t\n#0\n");
            else
                peer.reply("?title\t\n\"Old\"\t\n\"Older\"\t\n#0\n");
            peer.reply("#0\n").reply("#0\n");
            // Armed after both connections are made, so that the count starts with the edit's own
            // allocations.
            memSetFailAt(failAt);
            ResultCode result = authors ? VL_ReplaceAuthors(metadata, "luid:1", names, 2, expected, 1)
                                        : VL_ReplaceTitle(metadata, "luid:1", "New", expected, 2);
            // Asked before the reset below, which takes the armed failure away. Still pending
            // means that the edit made fewer than failAt allocations.
            bool pending = memFailurePending();
            memSetFailAt(0);
            std::vector<std::string> sent = peer.requests();
            VL_Disconnect(metadata);
            RDFDB_Disconnect(connection);
            if (pending) {
                EXPECT_EQ(result, VL_OK);
                // Counted with the login: read, insert and delete make 4 for a title, and two
                // artist lookups more make 6 for authors.
                EXPECT_EQ(sent.size(), authors ? 6u : 4u);
                break;
            }
            EXPECT_EQ(result, VL_E_OUT_OF_MEMORY) << authors << " allocation " << failAt;
            // Never a delete without the insert before it.
            bool inserted = false;
            for (const std::string &command : sent) {
                if (command.rfind("insert into ", 0) == 0)
                    inserted = true;
                if (command.rfind("delete from ", 0) == 0) {
                    EXPECT_TRUE(inserted) << authors << " allocation " << failAt;
                }
            }
            // `live` was taken before there was any connection, so this holds only after both
            // disconnects above.
            EXPECT_EQ(memLiveBlocks(), live) << authors << " allocation " << failAt;
        }
        // Guards against a sweep that ends at once because the failures never take effect: at
        // least allocations 1 to 5 must have failed and been reported.
        EXPECT_GT(failAt, 5) << authors;
    }
}

} // namespace
