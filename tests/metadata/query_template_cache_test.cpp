// The templates of query texts and the bounded cache that keeps them, most
// recently used first.
#include "common/memory.h"
#include "metadata/query_template_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string DATABASE(TEMPLATE_DATABASE_MARK, TEMPLATE_DATABASE_MARK_LENGTH);
const std::string URI(TEMPLATE_URI_MARK, TEMPLATE_URI_MARK_LENGTH);

QueryTemplate *makeTemplate(const std::string &key, const std::string &marked)
{
    return queryTemplateCreate(key.data(), key.size(), marked.data(), marked.size());
}

std::string fill(const QueryTemplate *entry, const std::string &database, const std::string &uri)
{
    char *block = nullptr;
    size_t capacity = 0;
    char *text =
        queryTemplateFill(entry, database.data(), database.size(), uri.data(), uri.size(), &block, &capacity);
    std::string filled = text != nullptr ? text : "(null)";
    memFree(block);
    return filled;
}

TEST(QueryTemplate, FillsEveryHoleWithItsInput)
{
    struct Case {
        std::string marked;
        std::string filled; // with "db" and "u:1"
    };
    const Case cases[] = {
        {"select ?a from " + DATABASE + " where (<" + URI + "> <dc:title> ?a)",
         "select ?a from db where (<u:1> <dc:title> ?a)"},
        {"select <" + URI + "> from " + DATABASE + " where (<" + URI + "> <a> ?a) and <" + URI + "> eq ?a",
         "select <u:1> from db where (<u:1> <a> ?a) and <u:1> eq ?a"},
        {DATABASE + URI + "x" + URI, "dbu:1xu:1"},
        {"no holes", "no holes"},
        {"", ""},
    };
    for (const Case &c : cases) {
        QueryTemplate *entry = makeTemplate("k", c.marked);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(fill(entry, "db", "u:1"), c.filled) << c.filled;
        queryTemplateFree(entry);
    }
}

TEST(QueryTemplate, MadeFromAFinishedQueryFillsAsTheOneMadeFromMarks)
{
    struct Case {
        std::string before, between, after; // the text around the database name and the URI
    };
    const Case cases[] = {
        {"select ?a from ", " where (<", "> <dc:title> ?a)"},
        {"", "", ""},
        {"a", "", "b"},
    };
    for (const Case &c : cases) {
        std::string query = c.before + "music" + c.between + "luid:12" + c.after;
        QueryTemplate *fromQuery =
            queryTemplateCreateFromQuery("k", 1, query.data(), query.size(), c.before.size(), 5,
                                         c.before.size() + 5 + c.between.size(), 7);
        ASSERT_NE(fromQuery, nullptr);
        QueryTemplate *fromMarks =
            makeTemplate("k", c.before + std::string(2, '\0') + c.between + std::string(1, '\0') + c.after);
        EXPECT_EQ(fill(fromQuery, "music", "luid:12"), query);
        EXPECT_EQ(fill(fromQuery, "x", "file:///a%20b"), fill(fromMarks, "x", "file:///a%20b"));
        EXPECT_EQ(fill(fromQuery, "", ""), c.before + c.between + c.after);
        queryTemplateFree(fromQuery);
        queryTemplateFree(fromMarks);
    }
}

TEST(QueryTemplate, KeepsTheQueryItWasMadeFromAsItStands)
{
    struct Case {
        std::string database, uri;
    };
    // Inputs of no length leave two holes at one place, or at the text's ends.
    const Case cases[] = {{"music", "luid:12"}, {"", "luid:12"}, {"music", ""}, {"", ""}};
    for (const Case &c : cases) {
        std::string query = "select ?a from " + c.database + " where (<" + c.uri + "> <dc:title> ?a)";
        size_t databaseOffset = 15;
        size_t uriOffset = databaseOffset + c.database.size() + 9;
        QueryTemplate *entry = queryTemplateCreateFromQuery(
            "k", 1, query.data(), query.size(), databaseOffset, c.database.size(), uriOffset, c.uri.size());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(std::string(queryTemplateText(entry)), query);
        EXPECT_EQ(fill(entry, "db", "u:1"), "select ?a from db where (<u:1> <dc:title> ?a)") << query;
        EXPECT_EQ(fill(entry, "", ""), "select ?a from  where (<> <dc:title> ?a)") << query;
        queryTemplateFree(entry);
    }
    // One made from marks keeps the text without them.
    QueryTemplate *marked = makeTemplate("k", "a" + DATABASE + "b" + URI + "c");
    ASSERT_NE(marked, nullptr);
    EXPECT_STREQ(queryTemplateText(marked), "abc");
    queryTemplateFree(marked);
}

TEST(QueryTemplate, KeepsAFinishedTextInTheSameBlockUntilItOutgrowsIt)
{
    char *block = nullptr;
    size_t capacity = 0;
    char *text = queryTextKeep("abc", 3, &block, &capacity);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(capacity, 255u);
    char *first = block;
    EXPECT_EQ(queryTextKeep("de", 2, &block, &capacity), first);
    EXPECT_STREQ(block, "de");
    std::string longer(300, 'x');
    text = queryTextKeep(longer.data(), longer.size(), &block, &capacity);
    EXPECT_EQ(std::string(text), longer);
    EXPECT_EQ(capacity, 511u);
    memFree(block);
}

TEST(QueryTemplate, FillsIntoTheSameBlockUntilATextOutgrowsIt)
{
    QueryTemplate *entry = makeTemplate("k", "select " + URI + " from " + DATABASE);
    ASSERT_NE(entry, nullptr);
    char *block = nullptr;
    size_t capacity = 0;
    char *first = queryTemplateFill(entry, "db", 2, "u:1", 3, &block, &capacity);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, block);
    EXPECT_EQ(capacity, 255u);
    EXPECT_STREQ(queryTemplateFill(entry, "d", 1, "u", 1, &block, &capacity), "select u from d");
    EXPECT_EQ(block, first);
    // 7 + 300 + 6 + 2 bytes and the NUL: a block of 511.
    std::string longUri(300, 'u');
    char *grown = queryTemplateFill(entry, "db", 2, longUri.data(), longUri.size(), &block, &capacity);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::string(grown), "select " + longUri + " from db");
    EXPECT_EQ(capacity, 511u);
    memFree(block);
    queryTemplateFree(entry);
}

TEST(QueryTemplateCache, FindsWhatItKeptAndMissesTheRest)
{
    QueryTemplateCache *cache = nullptr;
    EXPECT_EQ(templateCacheFind(cache, "a", 1), nullptr);
    QueryTemplate *entry = makeTemplate("dc:title", "q " + URI);
    ASSERT_TRUE(templateCacheAdd(&cache, entry));
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(templateCacheFind(cache, "dc:title", 8), entry);
    // Keys are compared whole, byte for byte.
    EXPECT_EQ(templateCacheFind(cache, "dc:titl", 7), nullptr);
    EXPECT_EQ(templateCacheFind(cache, "dc:titlE", 8), nullptr);
    EXPECT_EQ(templateCacheFind(cache, "dc:title/", 9), nullptr);
    templateCacheFree(cache);
    templateCacheFree(nullptr);
}

TEST(QueryTemplateCache, TellsApartKeysThatDifferOnlyInTheMiddle)
{
    QueryTemplateCache *cache = nullptr;
    // The text of the template found for `key`, or "(none)".
    auto found = [&cache](const std::string &key) {
        const QueryTemplate *entry = templateCacheFind(cache, key.data(), key.size());
        return entry != nullptr ? fill(entry, "", "") : std::string("(none)");
    };
    // Of one length, and alike in their first and last eight bytes: the
    // search compares more than that of them.
    const std::string keys[] = {"dc:creator[dc:title='A']/dc:title", "dc:creator[dc:title='B']/dc:title",
                                "dc:creator[dc:title='C']/dc:title"};
    ASSERT_TRUE(templateCacheAdd(&cache, makeTemplate(keys[0], "a")));
    ASSERT_TRUE(templateCacheAdd(&cache, makeTemplate(keys[1], "b")));
    for (int round = 0; round < 2; ++round) { // found at the front and one place back
        EXPECT_EQ(found(keys[0]), "a");
        EXPECT_EQ(found(keys[1]), "b");
    }
    EXPECT_EQ(found(keys[2]), "(none)");
    // Keys shorter than a word.
    ASSERT_TRUE(templateCacheAdd(&cache, makeTemplate("a", "1")));
    ASSERT_TRUE(templateCacheAdd(&cache, makeTemplate("", "2")));
    EXPECT_EQ(found("a"), "1");
    EXPECT_EQ(found(""), "2");
    EXPECT_EQ(found("b"), "(none)");
    EXPECT_EQ(found(std::string(1, '\0')), "(none)");
    templateCacheFree(cache);
}

TEST(QueryTemplateCache, KeepsAtMostItsCapacityAndDropsTheLeastRecentlyUsed)
{
    long liveBefore = memLiveBlocks();
    QueryTemplateCache *cache = nullptr;
    auto key = [](int i) { return "p" + std::to_string(i); };
    for (int i = 0; i < TEMPLATE_CACHE_CAPACITY; ++i)
        ASSERT_TRUE(templateCacheAdd(&cache, makeTemplate(key(i), "t" + std::to_string(i))));
    EXPECT_EQ(cache->count, TEMPLATE_CACHE_CAPACITY);
    // p0 is used again, so p1 is now the least recently used.
    std::string first = key(0);
    const QueryTemplate *p0 = templateCacheFind(cache, first.data(), first.size());
    ASSERT_NE(p0, nullptr);
    EXPECT_EQ(cache->entries[0], p0);
    ASSERT_TRUE(templateCacheAdd(&cache, makeTemplate("new", "t")));
    EXPECT_EQ(cache->count, TEMPLATE_CACHE_CAPACITY);
    for (int i = 0; i < TEMPLATE_CACHE_CAPACITY; ++i) {
        std::string k = key(i);
        const QueryTemplate *found = templateCacheFind(cache, k.data(), k.size());
        if (i == 1)
            EXPECT_EQ(found, nullptr);
        else
            EXPECT_NE(found, nullptr) << k;
    }
    // Finding all the others left "new" the least recently used.
    ASSERT_TRUE(templateCacheAdd(&cache, makeTemplate("newer", "t")));
    EXPECT_EQ(templateCacheFind(cache, "new", 3), nullptr);
    EXPECT_NE(templateCacheFind(cache, first.data(), first.size()), nullptr);
    EXPECT_NE(templateCacheFind(cache, "newer", 5), nullptr);
    EXPECT_EQ(cache->count, TEMPLATE_CACHE_CAPACITY);
    // One block per template and one for the cache: nothing else is held.
    EXPECT_EQ(memLiveBlocks(), liveBefore + TEMPLATE_CACHE_CAPACITY + 1);
    templateCacheFree(cache);
    EXPECT_EQ(memLiveBlocks(), liveBefore);
}

// Keeps a template made from "from db select " + text, the text standing
// for the URI.
const QueryTemplate *keepQuery(QueryTemplateCache **cache, const std::string &key, const std::string &text)
{
    std::string query = "from db select " + text;
    return templateCacheKeepQuery(cache, key.data(), key.size(), query.data(), query.size(), 5, 2, 15,
                                  text.size());
}

TEST(QueryTemplateCache, ANewTemplateTakesTheBlockOfTheOneItDropsWhenItFits)
{
    long liveBefore = memLiveBlocks();
    const long held = TEMPLATE_CACHE_CAPACITY + 1; // the templates and the cache
    QueryTemplateCache *cache = nullptr;
    // Keys of one length, so that the text alone tells the sizes apart.
    auto key = [](int i) { return std::string(1, static_cast<char>('A' + i)); };
    for (int i = 0; i < TEMPLATE_CACHE_CAPACITY; ++i)
        ASSERT_NE(keepQuery(&cache, key(i), std::string(40, 'a')), nullptr);
    EXPECT_EQ(memLiveBlocks(), liveBefore + held);
    // Whether keeping a template of `textLength` bytes allocates, and what it fills to.
    auto keptWithoutAllocating = [&cache](const std::string &k, size_t textLength) {
        memSetFailAt(1);
        const QueryTemplate *entry = keepQuery(&cache, k, std::string(textLength, 'b'));
        bool allocated = !memFailurePending();
        memSetFailAt(0);
        EXPECT_EQ(entry != nullptr, !allocated) << k;
        if (entry != nullptr) {
            EXPECT_EQ(std::string(queryTemplateText(entry)),
                      "from db select " + std::string(textLength, 'b'));
            EXPECT_EQ(fill(entry, "d", "u"), "from d select u") << k;
            EXPECT_EQ(templateCacheFind(cache, k.data(), k.size()), entry) << k;
        }
        EXPECT_EQ(cache->count, TEMPLATE_CACHE_CAPACITY) << k;
        return !allocated;
    };
    // A shorter template takes A's block, and the block keeps its size: once
    // the shorter one is the least recently used, one as long as A takes it.
    EXPECT_TRUE(keptWithoutAllocating("s", 10));
    EXPECT_EQ(templateCacheFind(cache, "A", 1), nullptr);
    for (int i = 1; i < TEMPLATE_CACHE_CAPACITY; ++i)
        templateCacheFind(cache, key(i).data(), 1);
    EXPECT_TRUE(keptWithoutAllocating("t", 40));
    EXPECT_EQ(templateCacheFind(cache, "s", 1), nullptr);
    // A longer one needs a block of its own; when that fails, B stays.
    EXPECT_FALSE(keptWithoutAllocating("u", 41));
    EXPECT_EQ(memLiveBlocks(), liveBefore + held);
    ASSERT_NE(keepQuery(&cache, "u", std::string(41, 'b')), nullptr);
    EXPECT_EQ(templateCacheFind(cache, "B", 1), nullptr);
    EXPECT_EQ(memLiveBlocks(), liveBefore + held);
    // A marked template in a dropped block.
    const std::string marked = "a" + URI + "b" + DATABASE;
    const QueryTemplate *fromMarks = templateCacheKeepMarked(&cache, "m", 1, marked.data(), marked.size());
    ASSERT_NE(fromMarks, nullptr);
    EXPECT_EQ(fill(fromMarks, "d", "u"), "aubd");
    EXPECT_EQ(templateCacheFind(cache, "C", 1), nullptr);
    EXPECT_EQ(memLiveBlocks(), liveBefore + held);
    templateCacheFree(cache);
    EXPECT_EQ(memLiveBlocks(), liveBefore);
}

TEST(QueryTemplateCache, FindsEveryKeptKeyAfterManyHaveComeAndGone)
{
    // A search that finds a key's bucket empty reads no entry: each bucket
    // must count the kept keys it holds as they come and go, through either
    // way of keeping a template, whichever keys share buckets.
    QueryTemplateCache *cache = nullptr;
    auto key = [](int i) { return "dc:p" + std::to_string(i * 7919 % 1000); };
    const int kept = 300;
    for (int i = 0; i < kept; ++i) {
        std::string k = key(i);
        if (i % 2 == 0)
            ASSERT_TRUE(templateCacheAdd(&cache, makeTemplate(k, "t")));
        else
            ASSERT_NE(keepQuery(&cache, k, "u"), nullptr);
    }
    for (int i = 0; i < kept; ++i) {
        std::string k = key(i);
        bool among = i >= kept - TEMPLATE_CACHE_CAPACITY;
        EXPECT_EQ(templateCacheFind(cache, k.data(), k.size()) != nullptr, among) << k;
    }
    templateCacheFree(cache);
}

TEST(QueryTemplateCache, FailedAllocationsChangeNothing)
{
    long liveBefore = memLiveBlocks();
    memSetFailAt(1);
    EXPECT_EQ(makeTemplate("k", "t"), nullptr);
    memSetFailAt(0);

    QueryTemplate *entry = makeTemplate("k", "t " + URI);
    ASSERT_NE(entry, nullptr);
    char *block = nullptr;
    size_t capacity = 0;
    memSetFailAt(1);
    EXPECT_EQ(queryTemplateFill(entry, "d", 1, "u", 1, &block, &capacity), nullptr);
    memSetFailAt(0);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(capacity, 0u);

    // The cache itself is made at the first template; failing that keeps
    // the template the caller's.
    QueryTemplateCache *cache = nullptr;
    memSetFailAt(1);
    EXPECT_FALSE(templateCacheAdd(&cache, entry));
    memSetFailAt(0);
    EXPECT_EQ(cache, nullptr);
    ASSERT_TRUE(templateCacheAdd(&cache, entry));
    // Later templates need no allocation to be kept.
    QueryTemplate *second = makeTemplate("k2", "t");
    memSetFailAt(1);
    EXPECT_TRUE(templateCacheAdd(&cache, second));
    EXPECT_TRUE(memFailurePending());
    memSetFailAt(0);
    templateCacheFree(cache);
    EXPECT_EQ(memLiveBlocks(), liveBefore);

    // Keeping a template makes the cache, then the template: either failing
    // keeps nothing.
    for (long failAt = 1; failAt <= 2; ++failAt) {
        QueryTemplateCache *made = nullptr;
        memSetFailAt(failAt);
        EXPECT_EQ(keepQuery(&made, "k", "t"), nullptr) << failAt;
        memSetFailAt(0);
        EXPECT_EQ(made != nullptr, failAt == 2);
        EXPECT_EQ(templateCacheFind(made, "k", 1), nullptr);
        templateCacheFree(made);
        EXPECT_EQ(memLiveBlocks(), liveBefore) << failAt;
    }
}

} // namespace
