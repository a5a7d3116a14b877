// Loose identification: the marker's identifier, or the identifiers the
// tags of a name select, counted and ranked; against the scripted peer.
#include "metadata_on_peer.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

const std::string DC = "http://purl.org/dc/elements/1.1/";
const std::string MM = "http://musicbrainz.org/mm/mm-2.1#";

IDHit *const UNTOUCHED_HITS = reinterpret_cast<IDHit *>(0x1);

std::string tagQuery(const std::string &condition)
{
    return request("select ?luid from music where " + condition);
}

std::map<std::string, int> hitsOf(const IDHit *hits, int count)
{
    std::map<std::string, int> out;
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(hits[i].secondIdentifier, nullptr);
        out[hits[i].identifier] = hits[i].hits;
    }
    return out;
}

using LooseIdentification = MetadataOnPeer;

TEST_F(LooseIdentification, MarkerGivesOneHitWithoutAsking)
{
    long live = memLiveBlocks();
    IDHit *hits = nullptr;
    int count = 0;
    ASSERT_EQ(VL_LooseIdentifyFile(nullptr, "C:\\music\\Song {LUID4711} {title=x}.mp3", 0, &hits, &count),
              VL_OK);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(hits[0].identifier, "luid:4711");
    EXPECT_EQ(hits[0].secondIdentifier, nullptr);
    EXPECT_EQ(hits[0].hits, 1);
    VL_DestroyIDHitArray(hits, count);
    EXPECT_EQ(commandsSent(), 0u);
    EXPECT_EQ(memLiveBlocks(), live);

    memSetFailAt(2); // the identifier is made, its array is not
    EXPECT_EQ(VL_LooseIdentifyFile(nullptr, "{LUID1}", 0, &hits, &count), VL_E_OUT_OF_MEMORY);
    memSetFailAt(0);
    EXPECT_EQ(memLiveBlocks(), live);
}

TEST_F(LooseIdentification, RefusalsStoreNothing)
{
    IDHit *hits = UNTOUCHED_HITS;
    int count = -1;
    dirtyLastErrorTexts();
    EXPECT_EQ(VL_LooseIdentifyFile(metadata_, nullptr, 0, &hits, &count), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(VL_LooseIdentifyFile(metadata_, "{title=x}", 0, nullptr, &count), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(VL_LooseIdentifyFile(metadata_, "{title=x}", 0, &hits, nullptr), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(lastErrorTexts(), "stale first|stale second"); // this check keeps the texts
    // Without a marker the connection is needed.
    EXPECT_EQ(VL_LooseIdentifyFile(nullptr, "{title=x}", 0, &hits, &count), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(hits, UNTOUCHED_HITS);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(commandsSent(), 0u);
}

TEST_F(LooseIdentification, TagsAreQueriedFromTheEndAndRankedByHits)
{
    long live = memLiveBlocks();
    script("?luid\t\n<luid:1>\t\n<luid:2>\t\n\"not a resource\"\t\n\t\n#0\n"); // ARTIST
    script("?luid\t\n<luid:2>\t\n<luid:3>\t\n<luid:3>\t\n<luid:3>\t\n#0\n");   // Title
    IDHit *hits = nullptr;
    int count = 0;
    ASSERT_EQ(VL_LooseIdentifyFile(metadata_, "C:\\music\\Song {Title=Yesterday} {ARTIST=The Band}.mp3", 0,
                                   &hits, &count),
              VL_OK);
    EXPECT_EQ(peer_.requests(),
              (std::vector<std::string>{
                  peer_.requests()[0],
                  tagQuery("(?artist <" + DC + "title> \"The Band\") (?luid <" + DC + "creator> ?artist)"),
                  tagQuery("(?luid <" + DC + "title> \"Yesterday\")"),
              }));
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(hits[0].identifier, "luid:3");
    EXPECT_EQ(hits[0].hits, 3);
    EXPECT_STREQ(hits[1].identifier, "luid:2");
    EXPECT_EQ(hits[1].hits, 2);
    EXPECT_EQ(hitsOf(hits, count), (std::map<std::string, int>{{"luid:1", 1}, {"luid:2", 2}, {"luid:3", 3}}));
    VL_DestroyIDHitArray(hits, count);
    EXPECT_EQ(memLiveBlocks(), live);
    EXPECT_FALSE(connectionIsBusy(connection_));
}

TEST_F(LooseIdentification, EachTagsSelectAsSent)
{
    struct Case {
        const char *name;
        std::string condition;
    };
    const Case cases[] = {
        {"{track=07}", "(?luid <" + MM + "trackNum> 7)"},
        {"{track=x}", "(?luid <" + MM + "trackNum> 0)"},
        {"{Album=Help!}", "(?album <" + DC + "title> \"Help!\") (?album <" + MM +
                              "trackList> ?tracklist) "
                              "(?tracklist <http://www.w3.org/1999/02/22-rdf-syntax-ns#li> ?luid)"},
        {"{freedbid=8a0b}", "(?luid <freedbid> \"8a0b\")"},
        {"{title=say \"hi\" \\o/}", "(?luid <" + DC + "title> \"say \\\"hi\\\" \\\\o/\")"},
    };
    for (const Case &c : cases) {
        script("?luid\t\n#0\n");
        IDHit *hits = UNTOUCHED_HITS;
        int count = -1;
        ASSERT_EQ(VL_LooseIdentifyFile(metadata_, c.name, 0, &hits, &count), VL_OK) << c.name;
        EXPECT_EQ(peer_.lastRequest(), tagQuery(c.condition)) << c.name;
        // Nothing found: a null array and a count of 0.
        EXPECT_EQ(hits, nullptr) << c.name;
        EXPECT_EQ(count, 0) << c.name;
    }
}

TEST_F(LooseIdentification, NamesWithoutUsableTagsAskNothing)
{
    const char *const names[] = {"{year=1999} {title} Song.mp3", "Song title=Yesterday}.mp3", "Song.mp3", ""};
    for (const char *name : names) {
        IDHit *hits = UNTOUCHED_HITS;
        int count = -1;
        EXPECT_EQ(VL_LooseIdentifyFile(metadata_, name, 0, &hits, &count), VL_OK) << name;
        EXPECT_EQ(hits, nullptr) << name;
        EXPECT_EQ(count, 0) << name;
    }
    EXPECT_EQ(commandsSent(), 0u);
}

TEST_F(LooseIdentification, AFailedSelectDropsEverythingFound)
{
    struct Case {
        const char *name;
        std::string secondReply;
        ResultCode expected;
        const char *texts;
        bool peerCloses;
    };
    const Case cases[] = {
        {"server status", "?luid\t\n<luid:2>\t\n#-2:syntax:near title\n", RDFDB_E_QUERY_SYNTAX,
         "syntax|near title", false},
        {"bad row", "?luid\t\n<luid:2\t\n#0\n", VL_E_BAD_REPLY, "|", false},
        {"peer gone", "?luid\t\n<luid:2>\t\n<luid", VL_E_ERROR, "|", true}, // last: the connection is gone
    };
    long live = memLiveBlocks();
    for (const Case &c : cases) {
        script("?luid\t\n<luid:1>\t\n#0\n");
        if (c.peerCloses)
            peer_.replyThenClose(c.secondReply);
        else
            script(c.secondReply);
        IDHit *hits = UNTOUCHED_HITS;
        int count = -1;
        EXPECT_EQ(VL_LooseIdentifyFile(metadata_, "{title=Yesterday} {artist=The Band}", 0, &hits, &count),
                  c.expected)
            << c.name;
        EXPECT_EQ(lastErrorTexts(), c.texts) << c.name;
        EXPECT_EQ(hits, UNTOUCHED_HITS) << c.name;
        EXPECT_EQ(count, -1) << c.name;
        EXPECT_EQ(memLiveBlocks(), live) << c.name;
        EXPECT_FALSE(connectionIsBusy(connection_)) << c.name;
    }
}

TEST_F(LooseIdentification, ExhaustedMemoryReleasesTheTallyAndEndsTheQuery)
{
    const std::string reply = "?luid\t\n<luid:1>\t\n<luid:2>\t\n<luid:1>\t\n#0\n";
    long failures = failEachAllocationInTurn(reply, 2, [&] {
        IDHit *hits = UNTOUCHED_HITS;
        int count = -1;
        ResultCode result =
            VL_LooseIdentifyFile(metadata_, "{title=Yesterday} {artist=The Band}", 0, &hits, &count);
        if (result != VL_OK) {
            EXPECT_EQ(hits, UNTOUCHED_HITS);
            EXPECT_EQ(count, -1);
            return result;
        }
        EXPECT_EQ(hitsOf(hits, count), (std::map<std::string, int>{{"luid:1", 4}, {"luid:2", 2}}));
        VL_DestroyIDHitArray(hits, count);
        return result;
    });
    // At least the two quoted values and the tally's two growths.
    EXPECT_GE(failures, 4);
}

} // namespace
