// The query text built for a path, byte for byte, and how untranslatable or
// malformed paths are refused.
#include "common/last_error.h"
#include "common/memory.h"
#include "path/path_query.h"
#include "path/path_query_cache.h"
#include "path/text_buffer.h"
#include "nested_path.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

// Carries its angle brackets because it is put into the expected queries as a finished term.
// XSD_INTEGER has none, since the paths below write them around it.
const std::string RDF_TYPE = "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>";
const std::string XSD_INTEGER = "http://www.w3.org/2001/XMLSchema#integer";

// Adds quotes but no escapes, so a caller writes the backslashes the query should contain.
std::string quoted(const std::string &text)
{
    return "\"" + text + "\"";
}

// An empty query stands both for no text and for a text of no length; the code tells them apart.
struct Built {
    ResultCode code;
    std::string query;
};

// Takes uri before databaseName, the reverse of buildPathQuery, so that most tests can leave out
// both.
Built build(const std::string &path, const char *uri = "luid:12", const char *databaseName = "foo")
{
    char *query = nullptr;
    ResultCode code = buildPathQuery(databaseName, uri, path.c_str(), &query);
    // The text is copied before it is freed, because it belongs to the caller of buildPathQuery.
    Built built = {code, query != nullptr ? query : ""};
    memFree(query);
    return built;
}

// Takes the address of the cache pointer because the call creates the cache once there is a
// template to keep. A null pointer is a valid start and stays null as long as nothing is kept.
Built buildCached(QueryTemplateCache **cache, const std::string &path, const char *uri = "luid:12",
                  const char *databaseName = "foo")
{
    PathQueryText query = {};
    ResultCode code = buildCachedPathQuery(cache, databaseName, uri, path.c_str(), &query);
    // The text may lie in the cache's own block, which a later query fills again, so it is copied
    // at once. Only owned is freed here; the block goes with the cache.
    Built built = {code, query.text != nullptr ? query.text : ""};
    memFree(query.owned);
    return built;
}

struct WorkedExample {
    std::string path;
    std::string query; // from <luid:12> over foo
};

// One table serves the direct build, the build from the parser's callbacks and the cached build,
// so a row added here is checked on all three routes.
std::vector<WorkedExample> workedExamples()
{
    // Fresh variables are taken in the order in which the statements need them.
    // "dc:creator/dc:title" makes ?a the creator and ?b the title, and selects ?b, where the path
    // ends. A nameless step spends a variable on its predicate as well, so "" selects ?b. A
    // reverse step swaps subject and object. Comparisons gather behind "and" in the order of their
    // constraints, parted by a space: the number in "dc:creator[mm:x=12]" gives ==, the string in
    // "dc:creator[dc:title='Foo']" gives eq.
    const WorkedExample cases[] = {
        {"dc:title", "select ?a from foo where (<luid:12> <dc:title> ?a)"},
        {"dc:creator/dc:title", "select ?b from foo where (<luid:12> <dc:creator> ?a) (?a <dc:title> ?b)"},
        {"", "select ?b from foo where (<luid:12> ?a ?b)"},
        {".", "select ?a from foo where (?a ?b ?c) and ?a eq <luid:12>"},
        {"/", "select ?a from foo where (?a ?b ?c)"},
        {"/dc:title", "select ?b from foo where (?a <dc:title> ?b)"},
        {"..dc:creator", "select ?a from foo where (?a <dc:creator> <luid:12>)"},
        {"dc:creator/..dc:creator",
         "select ?b from foo where (<luid:12> <dc:creator> ?a) (?b <dc:creator> ?a)"},
        {"pred!*", "select ?a from foo where (<luid:12> ?a ?b)"},
        {"pred!dc:title", "select <dc:title> from foo where (<luid:12> <dc:title> ?a)"},
        {"subj!dc:title", "select <luid:12> from foo where (<luid:12> <dc:title> ?a)"},
        {"stat!a/b", "select ?c from foo where (<luid:12> <a> ?a) (?b <b> ?c)"},
        {"*[dc:title]", "select ?b from foo where (<luid:12> ?a ?b) (?b <dc:title> ?c)"},
        {"mm:trackNum[.>3]", "select ?a from foo where (<luid:12> <mm:trackNum> ?a) and ?a > 3"},
        {"dc:creator[mm:x=12]",
         "select ?a from foo where (<luid:12> <dc:creator> ?a) (?a <mm:x> ?b) and ?b == 12"},
        {"dc:creator[.!=5]", "select ?a from foo where (<luid:12> <dc:creator> ?a) and ?a != 5"},
        {"a[b,c=1]", "select ?a from foo where (<luid:12> <a> ?a) (?a <b> ?b) (?a <c> ?c) and ?c == 1"},
        {"a[b<=1,b>=2]",
         "select ?a from foo where (<luid:12> <a> ?a) (?a <b> ?b) (?a <b> ?c) and ?b <= 1 ?c >= 2"},
        {"/@42", "select ?c from foo where (?a ?b ?c) and ?c == 42"},
        {"/@<x:y>", "select ?a from foo where (?a ?b ?c) and ?a eq <x:y>"},
        {"/@<r:x>/dc:title", "select ?a from foo where (<r:x> <dc:title> ?a)"},
        {"/[b]", "select ?a from foo where (?a <b> ?b)"},
        // Queries holding double quotes.
        {"dc:creator[dc:title='Foo']/dc:title",
         "select ?c from foo where (<luid:12> <dc:creator> ?a) (?a <dc:title> ?b) (?a <dc:title> ?c) and ?b eq " +
             quoted("Foo")},
        {"dc:creator[.~'Fo']",
         "select ?a from foo where (<luid:12> <dc:creator> ?a) and ?a ~~ " + quoted("Fo")},
        {"dc:creator#mm:Artist",
         "select ?a from foo where (<luid:12> <dc:creator> ?a) (?a " + RDF_TYPE + " <mm:Artist>)"},
        {"/#t:T", "select ?a from foo where (?a " + RDF_TYPE + " <t:T>)"},
        {"a@'x'^^xsd:string",
         "select " + quoted("x") + " from foo where (<luid:12> <a> " + quoted("x") + "^^xsd:string)"},
        {"a@'x'^^<t:T>",
         "select " + quoted("x") + " from foo where (<luid:12> <a> " + quoted("x") + "^^<t:T>)"},
        {"a@'x'^^<t:T>/b",
         "select ?a from foo where (<luid:12> <a> " + quoted("x") + "^^<t:T>) (" + quoted("x") + " <b> ?a)"},
        {"a@'say \"hi\"'", "select " + quoted("say \\\"hi\\\"") + " from foo where (<luid:12> <a> " +
                               quoted("say \\\"hi\\\"") + ")"},
        {"a@'\\q'", "select " + quoted("\\\\q") + " from foo where (<luid:12> <a> " + quoted("\\\\q") + ")"},
        // Further edge cases of the translation.
        {"/@-5", "select ?a from foo where (?a ?b ?c) and ?a eq -5"},
        {"/@<x:y>[.='y']",
         "select ?a from foo where (?a ?b ?c) and <x:y> eq " + quoted("y") + " ?a eq <x:y>"},
        {"/@'s'", "select ?c from foo where (?a ?b ?c) and ?c eq " + quoted("s")},
        {"dc:creator[.!='x']",
         "select ?a from foo where (<luid:12> <dc:creator> ?a) and ?a ne " + quoted("x")},
        {"dc:title@'5'^^<" + XSD_INTEGER + ">", "select 5 from foo where (<luid:12> <dc:title> 5)"},
        {"dc:title@5", "select 5 from foo where (<luid:12> <dc:title> 5)"},
        {"obj!a", "select ?a from foo where (<luid:12> <a> ?a)"},
        {"subj!..a", "select <luid:12> from foo where (?a <a> <luid:12>)"},
        {"a[b[c='1']='2']", "select ?a from foo where (<luid:12> <a> ?a) (?a <b> ?b) (?b <c> ?c) and ?c eq " +
                                quoted("1") + " ?b eq " + quoted("2")},
        {"a[.<3,.~'x',.!~'y']", "select ?a from foo where (<luid:12> <a> ?a) and ?a < 3 ?a ~~ " +
                                    quoted("x") + " ?a !~ " + quoted("y")},
        {"stat!a#t:T", "select ?b from foo where (<luid:12> <a> ?a) (?b " + RDF_TYPE + " <t:T>)"},
        // A literal ends at an escape that decodes to NUL.
        {"a@'x\\u0000y'", "select " + quoted("x") + " from foo where (<luid:12> <a> " + quoted("x") + ")"},
        // An integer typed by hand stands unquoted; a later mention copies it by the rule for
        // numbers, up to the first space.
        {"a@'1 2'^^<" + XSD_INTEGER + ">/b", "select ?a from foo where (<luid:12> <a> 1 2) (1 <b> ?a)"},
    };
    return std::vector<WorkedExample>(std::begin(cases), std::end(cases));
}

TEST(PathQuery, WorkedExamplesAreWrittenByteForByte)
{
    for (const WorkedExample &c : workedExamples()) {
        Built built = build(c.path);
        EXPECT_EQ(built.code, VL_OK) << c.path;
        EXPECT_EQ(built.query, c.query) << c.path;
    }
}

TEST(PathQuery, WorkedExamplesAreWrittenByteForByteFromTheParseToo)
{
    // buildPathQuery writes a plain path in one pass; the parser's callbacks
    // write every path, and the same bytes.
    for (const WorkedExample &c : workedExamples()) {
        char *query = nullptr;
        size_t length = 0;
        // The numbers are the lengths of the two texts before them and have to change with them.
        EXPECT_EQ(buildPathQueryTextFromParse("foo", 3, "luid:12", 7, c.path.c_str(), &query, &length), VL_OK)
            << c.path;
        EXPECT_EQ(std::string(query != nullptr ? query : ""), c.query) << c.path;
        // The comparison above ends at the terminator, so a wrong length would show only here.
        EXPECT_EQ(length, c.query.size()) << c.path;
        memFree(query);
    }
}

TEST(PathQueryCache, WorkedExamplesAreWrittenByteForByteFirstAndFromTheTemplate)
{
    // One cache serves the whole table, so templates of earlier rows are present while later ones
    // are made and filled.
    QueryTemplateCache *cache = nullptr;
    for (const WorkedExample &c : workedExamples()) {
        Built first = buildCached(&cache, c.path);
        EXPECT_EQ(first.code, VL_OK) << c.path;
        EXPECT_EQ(first.query, c.query) << c.path;
        // Without this check the second build could pass by going the direct way again.
        EXPECT_NE(templateCacheFind(cache, c.path.data(), c.path.size()), nullptr) << c.path;
        Built again = buildCached(&cache, c.path);
        EXPECT_EQ(again.code, VL_OK) << c.path;
        EXPECT_EQ(again.query, c.query) << c.path;
        // The same template with inputs of other lengths.
        char *direct = nullptr;
        // Both inputs differ in length from those of the first query, so the fixed text between
        // and behind them has to move. The direct build supplies the expected bytes.
        ASSERT_EQ(buildPathQuery("music", "file:///m/a%20b.mp3", c.path.c_str(), &direct), VL_OK);
        Built other = buildCached(&cache, c.path, "file:///m/a%20b.mp3", "music");
        EXPECT_EQ(other.query, direct) << c.path;
        memFree(direct);
    }
    templateCacheFree(cache);
}

TEST(PathQueryCache, AFirstQueryWithEmptyInputsMakesATemplateForAnyOthers)
{
    // The template of a plain path is cut from its first query: inputs of no
    // length put both holes at one place or at the query's end.
    struct Inputs {
        const char *database, *uri;
    };
    const Inputs firsts[] = {{"foo", "luid:12"}, {"", "luid:12"}, {"foo", ""}, {"", ""}};
    const Inputs later[] = {{"music", "file:///m/a%20b.mp3"}, {"", ""}, {"x", "u"}};
    // In the second path the constraints follow the URI in the query, so their text has to shift
    // with the URI's length.
    const std::string paths[] = {"dc:title", "dc:creator[dc:title='x',.!=3]/dc:title", "./a"};
    for (const std::string &path : paths) {
        for (const Inputs &first : firsts) {
            // Every first query gets a new cache; otherwise all of them would be served by the
            // template cut from the first pair of inputs.
            QueryTemplateCache *cache = nullptr;
            EXPECT_EQ(buildCached(&cache, path, first.uri, first.database).query,
                      build(path, first.uri, first.database).query)
                << path << " over '" << first.database << "' from '" << first.uri << "'";
            // If no template had been kept, the loop below would compare one direct build with
            // another.
            ASSERT_NE(templateCacheFind(cache, path.data(), path.size()), nullptr) << path;
            for (const Inputs &next : later) {
                EXPECT_EQ(buildCached(&cache, path, next.uri, next.database).query,
                          build(path, next.uri, next.database).query)
                    << path << " first over '" << first.database << "' from '" << first.uri << "'";
            }
            templateCacheFree(cache);
        }
    }
}

TEST(PathQueryCache, URIsWithTermEndingBytesAreBuiltDirectly)
{
    // A literal typed by hand as an integer stands unquoted; a copy of one
    // that opens a quote is measured up to the next double quote, here
    // across the URI written behind it.
    const std::string paths[] = {"dc:title", "subj!dc:title/a", "..a@'\"1'^^<" + XSD_INTEGER + ">/b"};
    // Each URI holds at least one of the bytes blank, closing parenthesis, double quote and
    // backslash. Where a term is copied from text already written, its end may depend on such a
    // byte, and a template with plain holes for the URI could not follow that.
    const char *uris[] = {"a b", "a)b", "a\"b", "a\\b", "a b\")c"};
    for (const std::string &path : paths) {
        for (const char *uri : uris) {
            QueryTemplateCache *cache = nullptr;
            Built direct = build(path, uri);
            Built cached = buildCached(&cache, path, uri);
            EXPECT_EQ(direct.code, VL_OK) << path << " from " << uri;
            EXPECT_EQ(cached.code, direct.code) << path << " from " << uri;
            EXPECT_EQ(cached.query, direct.query) << path << " from " << uri;
            // Not even an empty cache is created when the query is built directly.
            EXPECT_EQ(cache, nullptr) << path << " from " << uri;
        }
    }
}

TEST(PathQueryCache, LongPathsAndLongQueriesAreNotKept)
{
    struct Case {
        std::string path;
        std::string uri;
        bool templateKept;
        bool textOwned; // a heap text of its own, not the cache's block
    };
    // 1024 bytes of path are kept, 1025 are not; a query of over 16 KiB is
    // not kept either, from a short path that copies a long value many times.
    const std::string longValue = "a@'" + std::string(400, 'v') + "'";
    // Every "b" starts a statement from the value and so copies it: 60 copies of 402 bytes, quotes
    // included, make 24120, well over 16 KiB. The path itself has only 525 bytes, so it is the
    // length of the query that rules out the template.
    std::string manyCopies = longValue + "[";
    for (int i = 0; i < 60; ++i)
        manyCopies += (i > 0 ? "," : "") + std::string("b");
    manyCopies += "]";
    // The prefix "dc:" adds three bytes, so 1021 and 1022 letters give paths of 1024 and 1025
    // bytes, one on each side of the limit.
    const Case cases[] = {
        {"dc:" + std::string(1021, 't'), "luid:1", true, false},
        {"dc:" + std::string(1022, 't'), "luid:1", false, true},
        {manyCopies, "luid:1", false, true},
        // A long URI in a kept template: the query goes into a block of its own.
        {"dc:title", std::string(20000, 'u'), true, true},
    };
    for (const Case &c : cases) {
        long liveBefore = memLiveBlocks();
        QueryTemplateCache *cache = nullptr;
        PathQueryText text = {};
        ASSERT_EQ(buildCachedPathQuery(&cache, "foo", c.uri.c_str(), c.path.c_str(), &text), VL_OK);
        // Compared before anything is freed, since the text may lie inside the cache.
        EXPECT_EQ(std::string(text.text), build(c.path, c.uri.c_str()).query);
        // A null owned means that the text lies in the cache's block and must not be freed on its
        // own.
        EXPECT_EQ(text.owned != nullptr, c.textOwned) << c.path.size();
        EXPECT_EQ(templateCacheFind(cache, c.path.data(), c.path.size()) != nullptr, c.templateKept)
            << c.path.size();
        if (cache != nullptr) {
            // Holds for the 20000-byte URI too: the long query has a block of its own and does not
            // enlarge the one that stays with the cache.
            EXPECT_LE(cache->filledCapacity, 16u * 1024);
        }
        memFree(text.owned);
        templateCacheFree(cache);
        EXPECT_EQ(memLiveBlocks(), liveBefore);
    }
}

TEST(PathQueryCache, RefusedPathsKeepTheirCodesAndNoTemplate)
{
    struct Case {
        const char *path;
        ResultCode code;
        const char *text2;
    };
    const Case cases[] = {
        {"stat!dc:title", VL_E_UNTRANSLATABLE, ""},
        {"a[b=]", VL_E_SYNTAX, "Missing value after comparison operator."},
        {"a@'x", VL_E_SYNTAX, "Missing end quote."},
        {"a b", VL_E_SYNTAX, ""},
    };
    QueryTemplateCache *cache = nullptr;
    for (const Case &c : cases) {
        // The second attempt shows that a refusal leaves nothing behind that would change the
        // answer for the same path.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Stale texts are planted so that a refusal which forgot to set or clear them would be
            // noticed.
            setLastErrorTexts("stale one", "stale two");
            Built built = buildCached(&cache, c.path);
            EXPECT_EQ(built.code, c.code) << c.path;
            EXPECT_EQ(built.query, "") << c.path;
            EXPECT_STREQ(lastErrorText1, "") << c.path;
            EXPECT_STREQ(lastErrorText2, c.text2) << c.path;
        }
    }
    // The cache comes into being with its first template, and none of these paths gave one.
    EXPECT_EQ(cache, nullptr);
    PathQueryText query = {};
    EXPECT_EQ(buildCachedPathQuery(nullptr, "foo", "u", "a", &query), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(buildCachedPathQuery(&cache, "foo", nullptr, "a", &query), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(buildCachedPathQuery(&cache, "foo", "u", nullptr, &query), VL_E_INVALID_PARAMETER);
    EXPECT_EQ(query.text, nullptr);
}

TEST(PathQueryCache, EachFailedAllocationFallsBackOrFailsAndLeavesNothingBehind)
{
    // A path long enough for the generator's buffers to grow, first compiled
    // and then filled from its template; every allocation of both fails in turn.
    std::string path = "/@<x:y>[.='y']/dc:creator[dc:title='" + std::string(300, 'n') + "']";
    // Each round adds a step with two fresh variables and one more comparison, so both the
    // statements and the conditions keep growing.
    for (int i = 0; i < 12; ++i)
        path += "/*[.='" + std::string(30, 'v') + "']";
    Built expected = build(path);
    ASSERT_EQ(expected.code, VL_OK);
    // 0 lets the failures hit the first compilation, 1 lets them hit the filling of a template
    // that is already kept.
    for (int earlierBuilds = 0; earlierBuilds <= 1; ++earlierBuilds) {
        // Has no upper bound: the loop ends when a build finishes before reaching the allocation
        // that was to fail.
        for (long failAt = 1;; ++failAt) {
            long liveBefore = memLiveBlocks();
            QueryTemplateCache *cache = nullptr;
            if (earlierBuilds == 1) {
                // Must run before the failure is armed, or this build would use up the allocations
                // that are counted.
                ASSERT_EQ(buildCached(&cache, path).query, expected.query);
            }
            setLastErrorTexts("stale", "stale");
            memSetFailAt(failAt);
            Built built = buildCached(&cache, path);
            // Has to be read before memSetFailAt(0) disarms the failure. True means that the build
            // made fewer than failAt allocations.
            bool allocationsLeft = memFailurePending();
            memSetFailAt(0);
            // Success is possible even though an allocation failed, because the query can be
            // delivered without keeping its template. The text must then still be the full one.
            if (built.code == VL_OK) {
                EXPECT_EQ(built.query, expected.query) << "allocation " << failAt;
            } else {
                EXPECT_EQ(built.code, VL_E_OUT_OF_MEMORY) << "allocation " << failAt;
                EXPECT_STREQ(lastErrorText1, "");
                EXPECT_STREQ(lastErrorText2, "");
            }
            // What was kept is still right.
            EXPECT_EQ(buildCached(&cache, path).query, expected.query) << "allocation " << failAt;
            templateCacheFree(cache);
            // Counted after the cache is freed, so it covers the cache, its templates and whatever
            // the failed build had begun.
            EXPECT_EQ(memLiveBlocks(), liveBefore) << "allocation " << failAt;
            if (allocationsLeft) {
                EXPECT_EQ(built.code, VL_OK);
                // Filling a kept template into the kept block allocates nothing.
                if (earlierBuilds == 1) {
                    EXPECT_EQ(failAt, 1);
                } else {
                    // An unreached failAt of 6 or more means that at least five allocations were
                    // made and each was failed in its turn. This keeps the loop from passing
                    // without having tested anything.
                    EXPECT_GT(failAt, 5);
                }
                break;
            }
        }
    }
}

TEST(PathQueryCache, EachFailedAllocationOfAPlainPathsFirstQueryLeavesTheRightTexts)
{
    // A plain path's first query on a new cache, and on a full one whose
    // least recently used template has a block too small for the new one.
    const std::string path = "dc:creator[dc:title='" + std::string(200, 'n') + "']/dc:title";
    Built expected = build(path);
    ASSERT_EQ(expected.code, VL_OK);
    // A new cache has to allocate its own structures, while a full one has to reuse the place of a
    // template it gives up. The two therefore fail at different allocations.
    for (bool full : {false, true}) {
        for (long failAt = 1;; ++failAt) {
            long liveBefore = memLiveBlocks();
            QueryTemplateCache *cache = nullptr;
            // Fills the cache with the short paths a0, a1 and so on, which makes a0 the least
            // recently used. With full false the loop does not run.
            for (int i = 0; full && i < TEMPLATE_CACHE_CAPACITY; ++i)
                ASSERT_EQ(buildCached(&cache, "a" + std::to_string(i)).code, VL_OK);
            memSetFailAt(failAt);
            Built built = buildCached(&cache, path);
            bool allocationsLeft = memFailurePending();
            memSetFailAt(0);
            // As above, a failed allocation may cost only the template, so both outcomes are
            // accepted, but a delivered text has to be complete.
            if (built.code == VL_OK)
                EXPECT_EQ(built.query, expected.query) << "allocation " << failAt;
            else
                EXPECT_EQ(built.code, VL_E_OUT_OF_MEMORY) << "allocation " << failAt;
            // What the cache holds is still right.
            EXPECT_EQ(buildCached(&cache, path).query, expected.query) << "allocation " << failAt;
            // a1 is the neighbour of the entry that gives way. Its text has to be right whether
            // its template survived or is made again.
            EXPECT_EQ(buildCached(&cache, "a1").query, build("a1").query) << "allocation " << failAt;
            templateCacheFree(cache);
            EXPECT_EQ(memLiveBlocks(), liveBefore) << "allocation " << failAt;
            if (allocationsLeft) {
                EXPECT_EQ(built.code, VL_OK);
                break;
            }
        }
    }
}

TEST(PathQuery, FreshVariablesCountInBaseTwentySix)
{
    // The empty name comes before "a", so the same array can be advanced in place from the start.
    char name[VARIABLE_NAME_CAPACITY] = "";
    std::string seen[29];
    for (std::string &s : seen) {
        nextVariableName(name);
        s = name;
    }
    EXPECT_EQ(seen[0], "a");
    EXPECT_EQ(seen[25], "z");
    EXPECT_EQ(seen[26], "aa");
    // The first letter is the one that counts fastest: after "aa" comes "ba", not "ab".
    EXPECT_EQ(seen[27], "ba");
    // The carry runs through both letters and adds a third.
    char carried[VARIABLE_NAME_CAPACITY] = "zz";
    nextVariableName(carried);
    EXPECT_STREQ(carried, "aaa");

    // The 27th fresh variable of a query is ?aa: 13 steps without a name make 26.
    std::string path = "*";
    // Adds 12 steps to the first. Each of the 13 takes one variable for its predicate and one for
    // its object, which uses up ?a to ?z and leaves ?z as the node where the last step starts.
    for (int i = 1; i < 13; ++i)
        path += "/*";
    path += "/a";
    Built built = build(path);
    EXPECT_NE(built.query.find("(?z <a> ?aa)"), std::string::npos) << built.query;
    // A search backwards from position 0 can match only there, so this tests the beginning of the
    // query. The blank after ?aa rules out a longer name.
    EXPECT_EQ(built.query.rfind("select ?aa ", 0), 0u) << built.query;
}

TEST(PathQuery, RefusedPathsGiveTheirCodeAndTexts)
{
    // The codes separate two kinds of refusal: the parser accepts an untranslatable path and the
    // query has no form for it, whereas a syntax error lies in the path's text or in a missing
    // comparison value. Only some syntax errors come with a second text; left-over text, as in "a
    // b", has none.
    struct Case {
        std::string path;
        ResultCode code;
        const char *text2;
    };
    const Case cases[] = {
        // Parses, but ends on no node the query could select.
        {"stat!dc:title", VL_E_UNTRANSLATABLE, ""},
        {"a/stat!b/@'x'", VL_E_UNTRANSLATABLE, ""},
        {"/@<x:y>#t:T", VL_E_UNTRANSLATABLE, ""},
        // A comparison on a statement step has nothing on its left.
        {"dc:title[stat!x=1]", VL_E_UNTRANSLATABLE, ""},
        {"/[.=1]", VL_E_UNTRANSLATABLE, ""},
        // An operator with nothing behind it.
        {"a[b=]", VL_E_SYNTAX, "Missing value after comparison operator."},
        {"a[.~,c]", VL_E_SYNTAX, "Missing value after comparison operator."},
        // Syntax errors of the parser.
        {"x:", VL_E_SYNTAX, "Empty local part of a QName."},
        {"a@'x", VL_E_SYNTAX, "Missing end quote."},
        {"<abc", VL_E_SYNTAX, "Missing end quote."},
        {"a[b='x'", VL_E_SYNTAX, "Missing end of constraint."},
        {"a b", VL_E_SYNTAX, ""},
        {"dc:title]", VL_E_SYNTAX, ""},
        {nestedPath(65), VL_E_SYNTAX, "Constraints nested more than 64 levels deep."},
    };
    for (const Case &c : cases) {
        // As in the cache tests, old texts are planted to show that every refusal replaces or
        // clears both.
        setLastErrorTexts("stale one", "stale two");
        Built built = build(c.path);
        EXPECT_EQ(built.code, c.code) << c.path;
        EXPECT_EQ(built.query, "") << c.path;
        EXPECT_STREQ(lastErrorText1, "") << c.path;
        EXPECT_STREQ(lastErrorText2, c.text2) << c.path;
    }
}

TEST(PathQuery, SixtyFourLevelsOfNestingAreTranslated)
{
    Built built = build(nestedPath(64));
    ASSERT_EQ(built.code, VL_OK);
    // Each level starts from the variable of the level around it, so the statements form a chain,
    // while the selected node remains ?a of the outermost step. Only the beginning is compared, as
    // the rest repeats the pattern.
    EXPECT_EQ(built.query.rfind("select ?a from foo where (<luid:12> <a> ?a) (?a <a> ?b)", 0), 0u);
}

TEST(PathQuery, FailedAllocationsLeaveNothingBehind)
{
    // Long enough for both buffers to grow past their first block.
    std::string path = "/@<x:y>[.='y']/dc:creator[dc:title='" + std::string(300, 'n') + "']";
    // The repeated steps lengthen the statements and the conditions together.
    for (int i = 0; i < 12; ++i)
        path += "/*[.='" + std::string(30, 'v') + "']";
    Built expected = build(path);
    ASSERT_EQ(expected.code, VL_OK);
    // Fails the first allocation, then the second and so on. The first build that succeeds is
    // taken as the sign that no allocation was left to fail.
    for (long failAt = 1;; ++failAt) {
        long liveBefore = memLiveBlocks();
        setLastErrorTexts("stale", "stale");
        memSetFailAt(failAt);
        Built built = build(path);
        memSetFailAt(0);
        // Checked in every round, the successful one included, since build frees the text it
        // received.
        EXPECT_EQ(memLiveBlocks(), liveBefore) << "allocation " << failAt;
        if (built.code == VL_OK) {
            EXPECT_EQ(built.query, expected.query);
            // Shows that at least five allocations failed before the build got through, so the
            // loop really reached the growth of the buffers.
            EXPECT_GT(failAt, 5);
            break;
        }
        EXPECT_EQ(built.code, VL_E_OUT_OF_MEMORY) << "allocation " << failAt;
        EXPECT_STREQ(lastErrorText1, "");
        EXPECT_STREQ(lastErrorText2, "");
    }
}

TEST(TextBuffer, GrowsToTheNeededSizeWithItsLowEightBitsSet)
{
    TextBuffer buffer = {};
    ASSERT_NE(textReserve(buffer, 1), nullptr);
    // The needed size is combined with 255 by a bitwise or: 1 gives 255, and 255 stays 255.
    EXPECT_EQ(buffer.capacity, 255u);
    ASSERT_NE(textReserve(buffer, 255), nullptr);
    EXPECT_EQ(buffer.capacity, 255u);
    ASSERT_NE(textReserve(buffer, 256), nullptr);
    // One byte more crosses into the next step: 256 with its low eight bits set is 511.
    EXPECT_EQ(buffer.capacity, 511u);
    textFree(buffer);
}

TEST(TextBuffer, CopiesATermWithinItselfWhileTheBlockMoves)
{
    TextBuffer buffer = {};
    std::string term = "<" + std::string(200, 'u') + ">";
    // The term is 202 bytes long. The next append adds 19, so the 221 bytes still fit into the
    // first block of 255 and the copy below is what forces the move.
    ASSERT_EQ(textAppend(buffer, term.c_str()), 0);
    ASSERT_EQ(textAppend(buffer, " ?x) \"q\\\"\"^^<t> 42)"), 0);
    // Source and target are the same buffer, so the term is named by its offset; an address into
    // the old block would not survive the move.
    ASSERT_EQ(textAppendTermAt(buffer, buffer, 0), 0); // grows past 255 bytes
    // Skips the blank, ?x, the closing parenthesis and another blank to reach the opening quote of
    // the literal. From there the number 42 lies 11 bytes on and the variable ?x 4 bytes back.
    int32_t literal = static_cast<int32_t>(term.size()) + 5;
    ASSERT_EQ(textAppendTermAt(buffer, buffer, literal), 0);
    ASSERT_EQ(textAppendTermAt(buffer, buffer, literal + 11), 0);
    ASSERT_EQ(textAppendTermAt(buffer, buffer, literal - 4), 0);
    ASSERT_EQ(textAppendTermAt(buffer, buffer, literal - 1), 0); // a space: nothing
    // Built from the stored length, so the comparison also covers that length and not only the
    // bytes before a terminator.
    std::string text(buffer.data, static_cast<size_t>(buffer.length));
    // The literal is copied without its datatype, and the escaped quote inside it does not end it.
    // The copies of 42 and ?x stop before the closing parenthesis.
    EXPECT_EQ(text, term + " ?x) \"q\\\"\"^^<t> 42)" + term + "\"q\\\"\"" + "42" + "?x");
    textFree(buffer);
}

} // namespace
