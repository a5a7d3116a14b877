// Identification by marker, the tally of loose identification and the
// release functions of identifiers and IDHit arrays; no server involved.
#include "common/last_error.h"
#include "common/memory.h"
#include "common/text.h"
#include "metadata/id_hit_tally.h"
#include "vesmerlib.h"

#include <gtest/gtest.h>

#include <string.h>
#include <map>
#include <string>

namespace {

URI const UNTOUCHED = reinterpret_cast<URI>(0x1);

bool lastErrorTextsEmpty()
{
    return lastErrorText1[0] == '\0' && lastErrorText2[0] == '\0';
}

TEST(IdentifyFile, StoresTheMarkerBehindLuid)
{
    long live = memLiveBlocks();
    URI identifier = UNTOUCHED;
    URI second = UNTOUCHED;
    ASSERT_EQ(VL_IdentifyFile(nullptr, "C:\\music\\Song {LUID4711}.mp3", 0, &identifier, &second), VL_OK);
    ASSERT_NE(identifier, nullptr);
    EXPECT_STREQ(identifier, "luid:4711");
    EXPECT_EQ(second, nullptr);
    VL_DestroyURI(identifier);

    ASSERT_EQ(VL_IdentifyFile(nullptr, "{LUID}", 0, &identifier, nullptr), VL_OK);
    EXPECT_STREQ(identifier, "luid:");
    VL_DestroyURI(identifier);
    EXPECT_EQ(memLiveBlocks(), live);
}

TEST(IdentifyFile, WithoutMarkerStoresNullAndSucceeds)
{
    setLastErrorTexts("kept", "too");
    URI identifier = UNTOUCHED;
    URI second = UNTOUCHED;
    // A marker in a folder's name identifies nothing, whichever separator ends the folder.
    for (const char *name : {"C:\\{LUID1}\\Song.mp3", "C:/music/{LUID4711}/Song.mp3"}) {
        identifier = UNTOUCHED;
        second = UNTOUCHED;
        EXPECT_EQ(VL_IdentifyFile(nullptr, name, 0, &identifier, &second), VL_OK) << name;
        EXPECT_EQ(identifier, nullptr) << name;
        EXPECT_EQ(second, nullptr) << name;
    }
    EXPECT_STREQ(lastErrorText1, "kept");

    // Without a place for the identifier only the second is written.
    second = UNTOUCHED;
    EXPECT_EQ(VL_IdentifyFile(nullptr, "{LUID1}", 0, nullptr, &second), VL_OK);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(VL_IdentifyFile(nullptr, "{LUID1}", 0, nullptr, nullptr), VL_OK);
}

TEST(IdentifyFile, RefusesANullNameAndReportsExhaustedMemory)
{
    setLastErrorTexts("a", "b");
    URI identifier = UNTOUCHED;
    EXPECT_EQ(VL_IdentifyFile(nullptr, nullptr, 0, &identifier, nullptr), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(identifier, UNTOUCHED);
    EXPECT_TRUE(lastErrorTextsEmpty());

    setLastErrorTexts("a", "b");
    long live = memLiveBlocks();
    URI second = UNTOUCHED;
    memSetFailAt(1);
    EXPECT_EQ(VL_IdentifyFile(nullptr, "{LUID7}", 0, &identifier, &second), VL_E_OUT_OF_MEMORY);
    memSetFailAt(0);
    EXPECT_EQ(identifier, nullptr);
    EXPECT_EQ(second, UNTOUCHED);
    EXPECT_TRUE(lastErrorTextsEmpty());
    EXPECT_EQ(memLiveBlocks(), live);
}

TEST(AddFileToDB, AcceptsAnythingAndDoesNothing)
{
    long live = memLiveBlocks();
    setLastErrorTexts("a", "b");
    EXPECT_EQ(VL_AddFileToDB(nullptr, nullptr, 0), VL_OK);
    EXPECT_EQ(VL_AddFileToDB(nullptr, "Song {LUID1}.mp3", 7), VL_OK);
    EXPECT_STREQ(lastErrorText1, "a");
    EXPECT_EQ(memLiveBlocks(), live);
}

TEST(IDHitRelease, ArrayReleasesTextsAndBlockMembersOnlyTheTexts)
{
    long live = memLiveBlocks();
    IDHit *hits = static_cast<IDHit *>(memAlloc(2 * sizeof(IDHit)));
    hits[0] = {duplicateString("luid:1"), nullptr, 2};
    hits[1] = {duplicateString("luid:2"), duplicateString("luid:3"), 1};
    VL_DestroyIDHitArray(hits, 2);
    EXPECT_EQ(memLiveBlocks(), live);

    IDHit own[2] = {{duplicateString("luid:1"), nullptr, 1}, {nullptr, duplicateString("x"), 1}};
    VL_DestroyIDHitArrayMembers(own, 2);
    EXPECT_EQ(memLiveBlocks(), live);

    VL_DestroyIDHitArray(nullptr, 3);
    VL_DestroyIDHitArrayMembers(nullptr, 3);
    VL_DestroyURI(nullptr);
}

std::map<std::string, int> hitsByIdentifier(const IdHitTally &tally)
{
    std::map<std::string, int> counts;
    for (int i = 0; i < tally.count; ++i)
        counts[tally.hits[i].identifier != nullptr ? tally.hits[i].identifier : "(null)"] +=
            tally.hits[i].hits;
    return counts;
}

TEST(Tally, CountsEqualIdentifiersAndRanksByHits)
{
    long live = memLiveBlocks();
    IdHitTally tally = {nullptr, 0};
    const char *const found[] = {"luid:1", "luid:2", "luid:3", "luid:2", "LUID:2", "luid:3", "luid:2"};
    for (const char *identifier : found)
        ASSERT_TRUE(tallyCandidate(&tally, duplicateString(identifier), nullptr));
    // Records keep the order of first finding until sorted.
    ASSERT_EQ(tally.count, 4);
    EXPECT_STREQ(tally.hits[0].identifier, "luid:1");
    EXPECT_STREQ(tally.hits[3].identifier, "LUID:2"); // case counts

    sortTallyByHits(&tally);
    EXPECT_STREQ(tally.hits[0].identifier, "luid:2");
    EXPECT_EQ(tally.hits[0].hits, 3);
    EXPECT_STREQ(tally.hits[1].identifier, "luid:3");
    EXPECT_EQ(tally.hits[1].hits, 2);
    // luid:1 and LUID:2 have one hit each, in no fixed order.
    std::map<std::string, int> expected = {{"luid:1", 1}, {"luid:2", 3}, {"luid:3", 2}, {"LUID:2", 1}};
    EXPECT_EQ(hitsByIdentifier(tally), expected);
    releaseTally(&tally);
    EXPECT_EQ(tally.hits, nullptr);
    EXPECT_EQ(memLiveBlocks(), live);
}

TEST(Tally, SecondIdentifierTakesPartInEquality)
{
    long live = memLiveBlocks();
    IdHitTally tally = {nullptr, 0};
    ASSERT_TRUE(tallyCandidate(&tally, duplicateString("luid:1"), nullptr));
    ASSERT_TRUE(tallyCandidate(&tally, duplicateString("luid:1"), duplicateString("luid:9")));
    ASSERT_TRUE(tallyCandidate(&tally, duplicateString("luid:1"), duplicateString("luid:9")));
    ASSERT_TRUE(tallyCandidate(&tally, nullptr, nullptr));
    ASSERT_TRUE(tallyCandidate(&tally, nullptr, nullptr));
    ASSERT_EQ(tally.count, 3);
    EXPECT_EQ(tally.hits[0].hits, 1);
    EXPECT_EQ(tally.hits[1].hits, 2);
    EXPECT_EQ(tally.hits[2].hits, 2);
    releaseTally(&tally);
    EXPECT_EQ(memLiveBlocks(), live);
}

TEST(Tally, ReleasesTheCandidateWhenItCannotGrow)
{
    long live = memLiveBlocks();
    IdHitTally tally = {nullptr, 0};
    ASSERT_TRUE(tallyCandidate(&tally, duplicateString("luid:1"), nullptr));
    char *candidate = duplicateString("luid:2");
    memSetFailAt(1);
    EXPECT_FALSE(tallyCandidate(&tally, candidate, nullptr));
    memSetFailAt(0);
    EXPECT_EQ(tally.count, 1);
    EXPECT_STREQ(tally.hits[0].identifier, "luid:1");
    releaseTally(&tally);
    EXPECT_EQ(memLiveBlocks(), live);
}

} // namespace
