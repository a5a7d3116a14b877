// Markers and tags read out of file names, without a server.
#include "metadata/name_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

const char *const NO_MARKER = nullptr;

struct MarkerCase {
    const char *name;
    const char *marker; // the text between "{LUID" and "}", or NO_MARKER
};

TEST(MarkerSearch, FindsTheRightmostMarkerOfTheLastComponent)
{
    const MarkerCase cases[] = {
        {"C:\\music\\Song {LUID4711}.mp3", "4711"},
        {"C:\\music\\{LUID4711}\\Song.mp3", NO_MARKER},
        {"{LUID12}.mp3", "12"},
        {"{LUID1} {LUID2}.mp3", "2"},
        {"C:\\{LUID1}\\{LUID2}.mp3", "2"},
        {"Song {LUID4711.mp3", NO_MARKER},
        {"Song {luid4711}.mp3", NO_MARKER},
        {"Song {LUI4711}.mp3", NO_MARKER},
        {"x}{LUID8", NO_MARKER},
        {"{LUID-12}", "-12"},
        {"{LUID}", ""},
        {"{LUID5} x}.mp3", "5"},
        {"{LUID{LUID3}", "3"},
        {"{LUID a b}", " a b"},
        // A slash separates components as a backslash does.
        {"music/{LUID9}/Song.mp3", NO_MARKER},
        {"C:/music/{LUID4711}/Song.mp3", NO_MARKER},
        {"C:\\music/{LUID4711}\\Song.mp3", NO_MARKER},
        {"C:/music/Song {LUID4711}.mp3", "4711"},
        {"C:\\{LUID1}/{LUID2}.mp3", "2"},
        {"{LUID3}/", NO_MARKER},
        {"", NO_MARKER},
        {"}", NO_MARKER},
        {"{LUID", NO_MARKER},
    };
    for (const MarkerCase &c : cases) {
        TextRange marker = {nullptr, nullptr};
        bool found = findLuidMarker(c.name, &marker);
        if (c.marker == NO_MARKER) {
            EXPECT_FALSE(found) << c.name;
        } else {
            ASSERT_TRUE(found) << c.name;
            EXPECT_EQ(std::string(marker.begin, marker.end), c.marker) << c.name;
        }
    }
}

using Tags = std::vector<std::pair<std::string, std::string>>;

Tags scanTags(const char *name)
{
    Tags tags;
    TagScan scan;
    startTagScan(&scan, name);
    TextRange key;
    TextRange value;
    while (nextTag(&scan, &key, &value))
        tags.emplace_back(std::string(key.begin, key.end), std::string(value.begin, value.end));
    return tags;
}

TEST(TagScan, ReadsTagsFromTheEndTowardsTheStart)
{
    struct Case {
        const char *name;
        Tags tags;
    };
    const Case cases[] = {
        {"Song {Title=Yesterday} {ARTIST=The Band}.mp3", {{"ARTIST", "The Band"}, {"Title", "Yesterday"}}},
        {"{a=1}{b=2}", {{"b", "2"}, {"a", "1"}}},
        {"{year=1999} {title}", {{"year", "1999"}}}, // braces without "=" are passed over
        {"{title} {year=1999}", {{"year", "1999"}}},
        {"{a=b=c}", {{"a", "b=c"}}}, // the first "=" splits
        {"{=x} {title=}", {{"title", ""}, {"", "x"}}},
        {"{{title=x}", {{"title", "x"}}},    // the last "{" before the "}" opens
        {"{title=a}b}", {{"title", "a}b"}}}, // the last "}" closes
        {"{title=a{b}", {}},
        {"Song title=Yesterday}.mp3", {}}, // a "}" with no "{" before it
        {"Song {title=Yesterday.mp3", {}},
        {"no tags at all", {}},
        {"", {}},
        {"}", {}},
        {"{", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scanTags(c.name), c.tags) << c.name;
}

} // namespace
