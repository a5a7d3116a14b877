// The SQL of a select depends on the command's shape only: commands that
// differ in their terms, numbers or database share one text, and so one
// prepared statement in the connection's cache.
#include <gtest/gtest.h>

#include <string>

#include "command_parser.h"
#include "query_translator.h"

namespace rdfdbd::test {
namespace {

std::string sqlOf(const std::string &command)
{
    const Command parsed = parseCommand(command);
    const auto &select = std::get<SelectCommand>(parsed);
    // dc:title is a predicate the store knows; every other one is not.
    return translateSelect(select,
                           [](const Term &term) -> std::optional<int64_t> {
                               if (term.text == "http://purl.org/dc/elements/1.1/title")
                                   return 7;
                               return std::nullopt;
                           })
        .sql;
}

struct SamePair {
    const char *what;
    const char *first;
    const char *second;
};

TEST(QueryTranslator, CommandsThatDifferInTheirValuesShareOneText)
{
    const SamePair pairs[] = {
        {"subject", "select ?a from foo where (<luid:1> <dc:title> ?a)",
         "select ?a from foo where (<luid:4711> <dc:title> ?a)"},
        {"database", "select ?a from foo where (<luid:1> <dc:title> ?a)",
         "select ?a from bar where (<luid:1> <dc:title> ?a)"},
        {"literal object", "select ?s from foo where (?s <dc:title> \"Harbour Lights\"@de)",
         "select ?s from foo where (?s <dc:title> \"Other\"@en)"},
        {"unknown predicate", "select ?b from foo where (<luid:1> <dc:creator> ?a) (?a <dc:title> ?b)",
         "select ?b from foo where (<luid:2> <mm:artist> ?a) (?a <dc:title> ?b)"},
        {"number in a comparison", "select ?s from foo where (?s <mm:trackNum> ?n) and ?n > 3",
         "select ?s from foo where (?s <mm:trackNum> ?n) and ?n > 12"},
        {"text in a comparison", "select ?s from foo where (?s <dc:title> ?t) and ?t ~~ \"light\"",
         "select ?s from foo where (?s <dc:title> ?t) and ?t ~~ \"night\""},
        {"term in a comparison", "select ?s from foo where (?s <dc:creator> ?c) and ?c eq <luid:9>",
         "select ?s from foo where (?s <dc:creator> ?c) and ?c eq <luid:10>"},
    };
    for (const SamePair &pair : pairs)
        EXPECT_EQ(sqlOf(pair.first), sqlOf(pair.second)) << pair.what;
}

TEST(QueryTranslator, CommandsOfOtherShapesGetOtherTexts)
{
    const SamePair pairs[] = {
        {"a second pattern", "select ?a from foo where (<luid:1> <dc:title> ?a)",
         "select ?a from foo where (<luid:1> <dc:title> ?a) (<luid:1> <dc:creator> ?c)"},
        {"an optional pattern",
         "select ?a from foo where (<luid:1> <dc:title> ?a) (<luid:1> <dc:creator> ?c)",
         "select ?a from foo where (<luid:1> <dc:title> ?a) ?(<luid:1> <dc:creator> ?c)"},
        {"a language tag where there was none", "select ?s from foo where (?s <dc:title> \"Harbour Lights\")",
         "select ?s from foo where (?s <dc:title> \"Other\"@en)"},
        {"a literal instead of a resource in a comparison",
         "select ?s from foo where (?s <dc:creator> ?c) and ?c eq <luid:9>",
         "select ?s from foo where (?s <dc:creator> ?c) and ?c eq \"x\""},
        {"a variable instead of a term", "select ?a from foo where (<luid:1> <dc:title> ?a)",
         "select ?a from foo where (?s <dc:title> ?a)"},
        {"a known predicate instead of an unknown one", "select ?a from foo where (<luid:1> <dc:title> ?a)",
         "select ?a from foo where (<luid:1> <dc:creator> ?a)"},
    };
    for (const SamePair &pair : pairs)
        EXPECT_NE(sqlOf(pair.first), sqlOf(pair.second)) << pair.what;
}

} // namespace
} // namespace rdfdbd::test
