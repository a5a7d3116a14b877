// The cache of translated selects: a command of a cached shape gets the SQL
// and the parameters a fresh translation would give it, commands of other
// shapes never share an entry, and the cache keeps to its bound.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "command_executor.h"
#include "command_parser.h"
#include "select_cache.h"
#include "status.h"

namespace rdfdbd::test {
namespace {

SelectCommand selectOf(const std::string &command)
{
    return std::get<SelectCommand>(parseCommand(command));
}

// The predicates the store knows, by URI; each has an id of its own.
struct KnownPredicates {
    std::set<std::string> uris{"http://purl.org/dc/elements/1.1/title",
                               "http://purl.org/dc/elements/1.1/creator"};
    TermIdLookup lookup() const
    {
        return [this](const Term &term) -> std::optional<int64_t> {
            auto found = uris.find(term.text);
            if (found == uris.end())
                return std::nullopt;
            return 100 + std::distance(uris.begin(), found);
        };
    }
};

// Warms the cache with `first`, then asks it for `second`: the answer must
// be what translating `second` on its own gives.
void expectTranslatedAfresh(SelectCache &cache, const KnownPredicates &known, const std::string &first,
                            const std::string &second, const char *what)
{
    std::vector<SqlValue> params;
    cache.translate(selectOf(first), known.lookup(), SqlDialect::SQLITE, params);
    const SelectCommand select = selectOf(second);
    const TranslatedSelect &cached = cache.translate(select, known.lookup(), SqlDialect::SQLITE, params);
    const TranslatedSelect fresh = translateSelect(select, known.lookup());
    EXPECT_EQ(cached.sql, fresh.sql) << what;
    EXPECT_EQ(params, fresh.params) << what;
    ASSERT_EQ(cached.columns.size(), fresh.columns.size()) << what;
    for (size_t i = 0; i < fresh.columns.size(); ++i) {
        EXPECT_EQ(cached.columns[i].constant, fresh.columns[i].constant) << what;
        EXPECT_EQ(cached.columns[i].sqlColumn, fresh.columns[i].sqlColumn) << what;
    }
    EXPECT_EQ(cached.rowsWithoutDatabase, fresh.rowsWithoutDatabase) << what;
}

struct CommandPair {
    const char *what;
    const char *first;
    const char *second;
};

TEST(SelectCache, OneShapeSharesAnEntryAndTakesEachCommandsValues)
{
    const CommandPair pairs[] = {
        {"subject", "select ?a from foo where (<luid:1> <dc:title> ?a)",
         "select ?a from foo where (<luid:4711> <dc:title> ?a)"},
        {"database", "select ?a from foo where (<luid:1> <dc:title> ?a)",
         "select ?a from bar where (<luid:1> <dc:title> ?a)"},
        {"another known predicate", "select ?a from foo where (<luid:1> <dc:title> ?a)",
         "select ?a from foo where (<luid:1> <dc:creator> ?a)"},
        {"variable names", "select ?b from foo where (<luid:1> <dc:creator> ?a) (?a <dc:title> ?b)",
         "select ?y from foo where (<luid:2> <dc:creator> ?x) (?x <dc:title> ?y)"},
        {"literal and its type", "select ?s from foo where (?s <dc:title> \"Harbour Lights\"@de)",
         "select ?s from foo where (?s <dc:title> \"Other\"@en)"},
        {"unknown predicate", "select ?a from foo where (<luid:1> <mm:artist> ?a)",
         "select ?a from foo where (<luid:1> <mm:album> ?a)"},
        {"constant column", "select ?a <luid:1> from foo where (<luid:1> <dc:title> ?a)",
         "select ?a <luid:2> from foo where (<luid:2> <dc:title> ?a)"},
        {"number", "select ?s from foo where (?s <mm:trackNum> ?n) and ?n > 3",
         "select ?s from foo where (?s <mm:trackNum> ?n) and ?n > 12"},
        {"number in a literal", "select ?s from foo where (?s <mm:trackNum> ?n) and ?n > \"3\"",
         "select ?s from foo where (?s <mm:trackNum> ?n) and ?n > \"12.5\""},
        {"text", "select ?s from foo where (?s <dc:title> ?t) and ?t ~~ \"light\"",
         "select ?s from foo where (?s <dc:title> ?t) and ?t ~~ \"night\""},
        {"term compared", "select ?s from foo where (?s <dc:creator> ?c) and ?c eq <luid:9>",
         "select ?s from foo where (?s <dc:creator> ?c) and ?c eq <luid:10>"},
        {"leading optional", "select ?a from foo where ?(<luid:1> <dc:title> ?a)",
         "select ?a from bar where ?(<luid:2> <dc:title> ?a)"},
    };
    const KnownPredicates known;
    for (const CommandPair &pair : pairs) {
        SelectCache cache;
        expectTranslatedAfresh(cache, known, pair.first, pair.second, pair.what);
        EXPECT_EQ(cache.size(), 1u) << pair.what;
    }
}

TEST(SelectCache, OtherShapesNeverShareAnEntry)
{
    const CommandPair pairs[] = {
        {"a literal where a resource was", "select ?s from foo where (?s <dc:title> <luid:1>)",
         "select ?s from foo where (?s <dc:title> \"luid:1\")"},
        {"a language tag where there was none", "select ?s from foo where (?s <dc:title> \"x\")",
         "select ?s from foo where (?s <dc:title> \"x\"@en)"},
        {"an integer where a literal was", "select ?s from foo where (?s <mm:trackNum> \"7\")",
         "select ?s from foo where (?s <mm:trackNum> 7)"},
        {"the variables in another order", "select ?a ?b from foo where (?a <dc:creator> ?b)",
         "select ?a ?b from foo where (?b <dc:creator> ?a)"},
        {"the ninth and tenth variables swapped",
         "select ?a from foo where (?a <dc:creator> ?b) (?c <dc:creator> ?d) (?e <dc:creator> ?f) (?g <dc:creator> "
         "?h) (?i <dc:creator> ?j) (?j <dc:creator> ?i)",
         "select ?a from foo where (?a <dc:creator> ?b) (?c <dc:creator> ?d) (?e <dc:creator> ?f) (?g <dc:creator> "
         "?h) (?i <dc:creator> ?j) (?i <dc:creator> ?j)"},
        {"a variable repeated", "select ?a from foo where (?a <dc:creator> ?b)",
         "select ?a from foo where (?a <dc:creator> ?a)"},
        {"an optional pattern", "select ?a from foo where (<luid:1> <dc:title> ?a) (?a <dc:creator> ?c)",
         "select ?a from foo where (<luid:1> <dc:title> ?a) ?(?a <dc:creator> ?c)"},
        {"a constant column", "select ?a from foo where (<luid:1> <dc:title> ?a)",
         "select <luid:1> from foo where (<luid:1> <dc:title> ?a)"},
        {"another comparison", "select ?s from foo where (?s <mm:trackNum> ?n) and ?n > 3",
         "select ?s from foo where (?s <mm:trackNum> ?n) and ?n < 3"},
        {"terms compared that differ", "select ?s from foo where (?s <dc:title> ?t) and <luid:1> eq <luid:1>",
         "select ?s from foo where (?s <dc:title> ?t) and <luid:1> eq <luid:2>"},
        {"rdf:li", "select ?m from foo where (<luid:1> <rdf:_1> ?m)",
         "select ?m from foo where (<luid:1> <rdf:li> ?m)"},
    };
    const KnownPredicates known;
    for (const CommandPair &pair : pairs) {
        SelectCache cache;
        EXPECT_NE(selectShape(selectOf(pair.first)), selectShape(selectOf(pair.second))) << pair.what;
        expectTranslatedAfresh(cache, known, pair.first, pair.second, pair.what);
        EXPECT_EQ(cache.size(), 2u) << pair.what;
    }
}

TEST(SelectCache, FollowsTheStoresKnowledgeOfPredicates)
{
    const std::string command = "select ?a from foo where (<luid:1> <mm:artist> ?a)";
    KnownPredicates known;
    SelectCache cache;
    std::vector<SqlValue> params;
    cache.translate(selectOf(command), known.lookup(), SqlDialect::SQLITE, params);
    known.uris.insert("http://musicbrainz.org/mm/mm-2.1#artist");
    expectTranslatedAfresh(cache, known, command, command, "became known");
    known.uris.erase("http://musicbrainz.org/mm/mm-2.1#artist");
    expectTranslatedAfresh(cache, known, command, command, "unknown again");
    EXPECT_EQ(cache.size(), 1u);
}

TEST(SelectCache, ACachedShapeStillRefusesATermThatIsNoNumber)
{
    const KnownPredicates known;
    SelectCache cache;
    std::vector<SqlValue> params;
    cache.translate(selectOf("select ?s from foo where (?s <mm:trackNum> ?n) and ?n > \"3\""), known.lookup(),
                    SqlDialect::SQLITE, params);
    try {
        cache.translate(selectOf("select ?s from foo where (?s <mm:trackNum> ?n) and ?n > \"three\""),
                        known.lookup(), SqlDialect::SQLITE, params);
        ADD_FAILURE() << "no error";
    } catch (const ProtocolError &error) {
        EXPECT_EQ(error.code(), STATUS_SYNTAX);
        EXPECT_EQ(error.text2(), "\"three\"");
    }
    expectTranslatedAfresh(cache, known, "select ?s from foo where (?s <mm:trackNum> ?n) and ?n > \"3\"",
                           "select ?s from foo where (?s <mm:trackNum> ?n) and ?n > 4", "after the error");
}

TEST(SelectCache, KeepsToItsBoundDroppingTheLeastRecentlyUsed)
{
    const std::string shapes[] = {
        "select ?a from foo where (<luid:1> <dc:title> ?a)",
        "select ?a from foo where (?a <dc:title> ?b)",
        "select ?a from foo where (?a <dc:title> \"x\")",
        "select ?a from foo where (?a <dc:title> 7)",
    };
    const KnownPredicates known;
    SelectCache cache(3);
    std::vector<SqlValue> params;
    for (int i : {0, 1, 2, 0, 3})
        cache.translate(selectOf(shapes[i]), known.lookup(), SqlDialect::SQLITE, params);
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_TRUE(cache.holds(selectOf(shapes[0])));
    EXPECT_FALSE(cache.holds(selectOf(shapes[1])));
    EXPECT_TRUE(cache.holds(selectOf(shapes[2])));
    EXPECT_TRUE(cache.holds(selectOf(shapes[3])));
}

// Through the executor on one store connection, so every select of a shape
// after the first is served from its cache.
TEST(SelectCache, CommandsOfOneShapeGetTheirOwnRows)
{
    StorePool stores(":memory:", 1);
    UserDirectory users;
    ServerStats stats;
    CommandExecutor executor(stores, users, stats);
    SessionState session;
    session.loggedIn = true;
    session.access = Access::Admin;
    const struct {
        const char *command;
        const char *reply;
    } steps[] = {
        {"create database foo", "#0\n"},
        {"insert into foo (<luid:1> <dc:title> \"One\") (<luid:2> <dc:title> \"Two\") (<luid:1> <dc:creator> "
         "<luid:9>) (<luid:9> <dc:title> \"Nine\") (<luid:2> <mm:trackNum> 12)",
         "#0\n"},
        {"select ?a from foo where (<luid:1> <dc:title> ?a)", "?a\t\n\"One\"\t\n#0\n"},
        {"select ?a from foo where (<luid:2> <dc:title> ?a)", "?a\t\n\"Two\"\t\n#0\n"},
        {"select ?a from foo where (<luid:3> <dc:title> ?a)", "?a\t\n#0\n"},
        {"select ?a from bar where (<luid:1> <dc:title> ?a)", "#-5:no such database:bar\n"},
        {"select ?b from foo where (<luid:1> <dc:creator> ?a) (?a <dc:title> ?b)", "?b\t\n\"Nine\"\t\n#0\n"},
        {"select ?y from foo where (<luid:2> <dc:creator> ?x) (?x <dc:title> ?y)", "?y\t\n#0\n"},
        {"select ?s <luid:7> from foo where (?s <dc:title> ?t) and ?t ~~ \"on\"",
         "?s\t<luid:7>\t\n<luid:1>\t<luid:7>\t\n#0\n"},
        {"select ?s <luid:8> from foo where (?s <dc:title> ?t) and ?t ~~ \"tw\"",
         "?s\t<luid:8>\t\n<luid:2>\t<luid:8>\t\n#0\n"},
        {"select ?s from foo where (?s <mm:trackNum> ?n) and ?n > 11", "?s\t\n<luid:2>\t\n#0\n"},
        {"select ?s from foo where (?s <mm:trackNum> ?n) and ?n > 12", "?s\t\n#0\n"},
    };
    for (const auto &step : steps)
        EXPECT_EQ(executor.execute(step.command, session), step.reply) << step.command;
}

TEST(SelectCache, KeepsToItsBoundInBytesAndNeverKeepsOneLargerThanIt)
{
    const KnownPredicates known;
    std::vector<SqlValue> params;
    auto selectOfPatterns = [](int count) {
        std::string patterns;
        for (int i = 0; i < count; ++i)
            patterns += " (?s <dc:title> ?t" + std::to_string(i) + ")";
        return selectOf("select ?s from foo where" + patterns);
    };
    SelectCache unbounded;
    unbounded.translate(selectOfPatterns(12), known.lookup(), SqlDialect::SQLITE, params);
    const size_t bound = unbounded.bytes() * 3; // room for some of the shapes below, not all

    SelectCache cache(64, bound);
    for (int count = 1; count <= 12; ++count) {
        EXPECT_FALSE(
            cache.translate(selectOfPatterns(count), known.lookup(), SqlDialect::SQLITE, params).sql.empty());
        EXPECT_LE(cache.bytes(), bound) << count;
    }
    EXPECT_LT(cache.size(), 12u) << "the oldest went";
    EXPECT_TRUE(cache.holds(selectOfPatterns(12)));
    const SelectCommand large = selectOfPatterns(200);
    EXPECT_FALSE(cache.translate(large, known.lookup(), SqlDialect::SQLITE, params).sql.empty());
    EXPECT_FALSE(cache.holds(large));
    EXPECT_TRUE(cache.holds(selectOfPatterns(12))) << "a translation not kept evicts nothing";
}

// A select whose query fails (here: more tables in one join than SQLite
// takes) leaves no translation behind; one that works is kept.
TEST(SelectCache, KeepsOnlyTheTranslationsOfSelectsThatWorked)
{
    StorePool stores(":memory:", 1);
    UserDirectory users;
    ServerStats stats;
    CommandExecutor executor(stores, users, stats);
    SessionState session;
    session.loggedIn = true;
    session.access = Access::Admin;
    ASSERT_EQ(executor.execute("create database foo", session), "#0\n");
    std::string patterns;
    for (int i = 0; i < 70; ++i)
        patterns += " (?s <dc:title> ?t" + std::to_string(i) + ")";
    const struct {
        std::string select;
        bool works;
    } cases[] = {
        {"select ?s from foo where" + patterns, false},
        {"select ?s from nowhere where (?s <dc:title> ?t)", false},
        {"select ?s from foo where (?s <dc:title> ?t)", true},
    };
    for (const auto &c : cases) {
        const std::string reply = executor.execute(c.select, session);
        EXPECT_EQ(reply.rfind("#", 0) != 0 || reply.find("\n#0\n") != std::string::npos, c.works) << reply;
        StorePool::Lease store = stores.acquire();
        EXPECT_EQ(store->selectCache().holds(selectOf(c.select)), c.works) << c.select.substr(0, 40);
    }
}

} // namespace
} // namespace rdfdbd::test
