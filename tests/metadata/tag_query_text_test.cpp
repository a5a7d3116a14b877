// The key table and the select that one tag of a file name turns into.
#include "metadata/tag_queries.h"

#include <gtest/gtest.h>

#include <string.h>
#include <string>

namespace {

// Checks how a tag's key is looked up and which select text its value produces. A key goes through
// rangeOf into findTagKey, and the entry found, with a database name and a value, goes through
// formTagQuery into a buffer that the tests compare whole. A range holds two pointers into the
// string it was made from and no copy, so it may be used only while that string lives.
TextRange rangeOf(const std::string &text)
{
    return {text.data(), text.data() + text.size()};
}

TEST(TagKeys, MatchTheFiveKeysWhateverTheirCase)
{
    const char *const known[] = {"album", "ARTIST", "FreeDbId", "title", "Track"};
    for (const char *key : known) {
        const TagKey *found = findTagKey(rangeOf(key));
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(strcasecmp(found->key, key), 0) << key;
    }
    // "titl" and "albu" are beginnings of known keys and "titles" runs past one, so a match has to
    // cover the full length on both sides. The empty text is an empty range and matches nothing.
    const char *const unknown[] = {"year", "titles", "titl", "", "albu", "zzz", "a"};
    for (const char *key : unknown)
        EXPECT_EQ(findTagKey(rangeOf(key)), nullptr) << key;
}

std::string formed(const char *databaseName, const char *key, const std::string &value)
{
    const TagKey *tagKey = findTagKey(rangeOf(key));
    EXPECT_NE(tagKey, nullptr);
    // The extra byte holds the terminating NUL of a query of the greatest length; the return below
    // copies up to that NUL.
    char query[TAG_QUERY_MAX_LENGTH + 1];
    EXPECT_TRUE(formTagQuery(query, databaseName, *tagKey, rangeOf(value)));
    return query;
}

TEST(TagQuery, FillsEachKeysConditionWithTheValue)
{
    struct Case {
        const char *key;
        std::string value;
        std::string query;
    };
    const std::string select = "select ?luid from music where ";
    // A track value becomes an unquoted integer: leading blanks and a sign are taken, and reading
    // stops at the first other character, so " -5th" gives -5 and "x" gives 0. Numbers beyond 32
    // bits stop at the nearest limit.
    const Case cases[] = {
        {"title", "Yesterday", select + "(?luid <http://purl.org/dc/elements/1.1/title> \"Yesterday\")"},
        {"artist", "The Band",
         select + "(?artist <http://purl.org/dc/elements/1.1/title> \"The Band\") "
                  "(?luid <http://purl.org/dc/elements/1.1/creator> ?artist)"},
        {"album", "Help",
         select + "(?album <http://purl.org/dc/elements/1.1/title> \"Help\") "
                  "(?album <http://musicbrainz.org/mm/mm-2.1#trackList> ?tracklist) "
                  "(?tracklist <http://www.w3.org/1999/02/22-rdf-syntax-ns#li> ?luid)"},
        {"freedbid", "8a0b", select + "(?luid <freedbid> \"8a0b\")"},
        {"track", "07", select + "(?luid <http://musicbrainz.org/mm/mm-2.1#trackNum> 7)"},
        {"track", "x", select + "(?luid <http://musicbrainz.org/mm/mm-2.1#trackNum> 0)"},
        {"track", " -5th", select + "(?luid <http://musicbrainz.org/mm/mm-2.1#trackNum> -5)"},
        {"track", "+3", select + "(?luid <http://musicbrainz.org/mm/mm-2.1#trackNum> 3)"},
        {"track", "99999999999", select + "(?luid <http://musicbrainz.org/mm/mm-2.1#trackNum> 2147483647)"},
        {"track", "-99999999999", select + "(?luid <http://musicbrainz.org/mm/mm-2.1#trackNum> -2147483648)"},
        // The value is quoted as a literal, and a "%" in it is copied as it stands.
        {"title", "a\"b\\c\t%s%i",
         select + "(?luid <http://purl.org/dc/elements/1.1/title> \"a\\\"b\\\\c\\t%s%i\")"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formed("music", c.key, c.value), c.query) << c.key << "=" << c.value;
}

TEST(TagQuery, DatabaseNameIsNeverReadAsAFormat)
{
    // The name is put in before the condition is, so a second formatting pass over the text would
    // take this "%s" for a conversion.
    EXPECT_EQ(formed("m%sx", "title", "v"),
              "select ?luid from m%sx where (?luid <http://purl.org/dc/elements/1.1/title> \"v\")");
}

TEST(TagQuery, CutsLongTextsAtTwoThousandCharacters)
{
    std::string value(3000, 'v');
    std::string query = formed("music", "title", value);
    std::string head = "select ?luid from music where (?luid <http://purl.org/dc/elements/1.1/title> \"";
    ASSERT_EQ(query.size(), static_cast<size_t>(TAG_QUERY_MAX_LENGTH));
    // The head is 78 characters long, so the value gets the maximum less 78, and the closing quote
    // and bracket are lost.
    EXPECT_EQ(query, head + std::string(TAG_QUERY_MAX_LENGTH - head.size(), 'v'));

    // A name so long that the first step cuts the conversion off: the frame is sent as cut.
    std::string longName(1995, 'd');
    query = formed(longName.c_str(), "title", "v");
    EXPECT_EQ(query, ("select ?luid from " + longName + " where ").substr(0, TAG_QUERY_MAX_LENGTH));
}

} // namespace
