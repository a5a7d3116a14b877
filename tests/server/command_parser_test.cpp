// The command parser and framer fed bytes directly, no sockets.
#include <gtest/gtest.h>

#include "command_framer.h"
#include "command_parser.h"
#include "framer_feeding.h"
#include "status.h"

namespace rdfdbd {
namespace {

const std::string DC = "http://purl.org/dc/elements/1.1/";
const std::string MM = "http://musicbrainz.org/mm/mm-2.1#";
const std::string XSD = "http://www.w3.org/2001/XMLSchema#";

SelectCommand select(const std::string &text)
{
    return std::get<SelectCommand>(parseCommand(text));
}

Term objectOf(const std::string &term)
{
    return select("select ?s from db where (?s <p> " + term + ")").patterns[0].object;
}

TEST(CommandParser, DecodesTerms)
{
    const struct {
        const char *text;
        Term term;
    } cases[] = {
        {"<dc:title>", Term::resource(DC + "title")},
        {"<rdf:li>", Term::resource("http://www.w3.org/1999/02/22-rdf-syntax-ns#li")},
        {"<luid:12>", Term::resource("luid:12")},
        {"<freedbid>", Term::resource(MM + "freedbid")},
        {"<seeAlso>", Term::resource("seeAlso")},
        {"<dcx:title>", Term::resource("dcx:title")},
        {"\"a\\\"b\\\\c\\td\\ne\\rf\"", Term::literal("a\"b\\c\td\ne\rf")},
        {"'it\\'s \"quoted\"'", Term::literal("it's \"quoted\"")},
        {"\"\\q\"", Term::literal("\\q")},
        {"\"Żurawie\"", Term::literal("Żurawie")},
        {"\"x\"^^<t:T>", Term::literal("x", "t:T")},
        {"\"x\"^^xsd:date", Term::literal("x", XSD + "date")},
        {"\"x\"^^xsd:string", Term::literal("x")},
        {"\"chat\"@fr", Term::literal("chat", "@fr")},
        {"\"007\"^^xsd:integer", Term::integer(7)},
        {"\"-3\"^^<http://www.w3.org/2001/XMLSchema#integer>", Term::integer(-3)},
        {"42", Term::integer(42)},
        {"-5", Term::integer(-5)},
        {"+0", Term::integer(0)},
        {"?value_type", Term::variable("value_type")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(objectOf(c.text), c.term) << c.text;
}

TEST(CommandParser, ReadsSelectsWithOptionalPatternsAndConditions)
{
    const SelectCommand parsed =
        select("SELECT ?a <dc:title> 5 from foo WHERE (<luid:1> ?p ?a) ?(?a <rdf:type> ?t) "
               "and ?a eq <x> ?a ne \"y\" ?b == 1 ?b != 2 ?b < 3 ?b > 4 ?b <= 5 ?b >= 6 ?a ~~ 'z' "
               "and ?a !~ 'w'");
    ASSERT_EQ(parsed.columns.size(), 3u);
    EXPECT_EQ(parsed.columns[1], Term::resource(DC + "title"));
    EXPECT_EQ(parsed.columns[2], Term::integer(5));
    EXPECT_EQ(parsed.database, "foo");
    ASSERT_EQ(parsed.patterns.size(), 2u);
    EXPECT_FALSE(parsed.patterns[0].optional);
    EXPECT_TRUE(parsed.patterns[1].optional);
    const Comparison expected[] = {Comparison::TermEqual,   Comparison::TermNotEqual, Comparison::NumEqual,
                                   Comparison::NumNotEqual, Comparison::Less,         Comparison::Greater,
                                   Comparison::LessEqual,   Comparison::GreaterEqual, Comparison::Contains,
                                   Comparison::NotContains};
    ASSERT_EQ(parsed.conditions.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(parsed.conditions[i].comparison, expected[i]) << i;
}

TEST(CommandParser, ReadsEveryOtherCommand)
{
    const auto login = std::get<LoginCommand>(parseCommand("login \"ad\\\"min\" \"\""));
    EXPECT_EQ(login.user, "ad\"min");
    EXPECT_EQ(login.password, "");
    const auto insert =
        std::get<ChangeCommand>(parseCommand("insert into foo (<luid:1> <dc:title> \"T\") (<a> <b> 7)"));
    EXPECT_EQ(insert.kind, ChangeCommand::Insert);
    ASSERT_EQ(insert.statements.size(), 2u);
    EXPECT_EQ(insert.statements[1].object, Term::integer(7));
    const auto remove = std::get<ChangeCommand>(parseCommand("delete from foo (<a> <b> <c>)"));
    EXPECT_EQ(remove.kind, ChangeCommand::Delete);
    const auto drop = std::get<DatabaseCommand>(parseCommand("drop database x-1"));
    EXPECT_EQ(drop.kind, DatabaseCommand::Drop);
    EXPECT_EQ(drop.name, "x-1");
    EXPECT_TRUE(std::holds_alternative<StatsCommand>(parseCommand("stats")));
}

TEST(CommandParser, RefusesBadInputWithCodeAndPlace)
{
    const struct {
        const char *text;
        int code;
        const char *where;
    } cases[] = {
        {"select ?a from f where (<a> <b> \"x", STATUS_MALFORMED_LITERAL, "\"x"},
        {"select ?a from f where (<a> <b> \"x\\", STATUS_MALFORMED_LITERAL, "\"x\\"},
        {"select ?a from f where (<a> <b> \"x\"junk)", STATUS_MALFORMED_LITERAL, "\"x\"junk)"},
        {"select ?a from f where (<a> <b> \"x\"^^)", STATUS_MALFORMED_LITERAL, ")"},
        {"select ?a from f where (<a> <b> ?)", STATUS_SYNTAX, "?)"},
        {"select ?a from f where (<a b> ?a)", STATUS_SYNTAX, "<a b> ?a)"},
        {"select ?a from f where (<a> <b>)", STATUS_SYNTAX, ")"},
        {"select ?a from f where (<a> <b> 99999999999999999999)", STATUS_SYNTAX, "99999999999999999999)"},
        {"select from f where (<a> <b> ?a)", STATUS_SYNTAX, "from f where (<a> <b> ?a)"},
        {"select ?a f where (<a> <b> ?a)", STATUS_SYNTAX, "f where (<a> <b> ?a)"},
        {"select ?a from f where (<a> <b> ?a) and", STATUS_SYNTAX, "end of command"},
        {"insert foo (<a> <b> <c>)", STATUS_SYNTAX, "foo (<a> <b> <c>)"},
        {"insert into foo", STATUS_SYNTAX, "end of command"},
        {"create table x", STATUS_SYNTAX, "table x"},
        {"", STATUS_SYNTAX, "end of command"},
        {"login \"admin\" \"secret", STATUS_MALFORMED_LITERAL, "login"},
        {"login admin secret", STATUS_SYNTAX, "login"},
    };
    for (const auto &c : cases) {
        try {
            parseCommand(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ProtocolError &error) {
            EXPECT_EQ(error.code(), c.code) << c.text;
            EXPECT_EQ(error.text2(), c.where) << c.text;
        }
    }
}

TEST(CommandFramer, CutsCommandsAtTheTerminatorWhereverReadsSplitIt)
{
    const std::string stream = "stats </>\nselect ?a from f where (<a> <b> ?a) </>\nlog";
    for (size_t split = 0; split <= stream.size(); ++split) {
        CommandFramer framer;
        std::vector<std::string> commands = test::commandsOfTwoReads(framer, stream, split);
        ASSERT_EQ(commands.size(), 2u) << split;
        EXPECT_EQ(commands[0], "stats");
        EXPECT_EQ(commands[1], "select ?a from f where (<a> <b> ?a)");
        EXPECT_TRUE(framer.hasPartialCommand());
    }
}

TEST(CommandFramer, ReportsAnOverlongCommandOnceAndResumesAfterIt)
{
    CommandFramer framer(16);
    std::string command;
    framer.append("0123456789", 10);
    EXPECT_EQ(framer.next(command), CommandFramer::Next::None);
    framer.append("0123456789 </", 13);
    EXPECT_EQ(framer.next(command), CommandFramer::Next::TooLong);
    framer.append(">", 1);
    EXPECT_EQ(framer.next(command), CommandFramer::Next::None);
    framer.append("\nstats </>\n", 11);
    EXPECT_EQ(framer.next(command), CommandFramer::Next::Command);
    EXPECT_EQ(command, "stats");

    const std::string whole = std::string(17, 'x') + " </>\nstats </>\n";
    framer.append(whole.data(), whole.size());
    EXPECT_EQ(framer.next(command), CommandFramer::Next::TooLong) << "overlong, though complete";
    EXPECT_EQ(framer.next(command), CommandFramer::Next::Command);
    EXPECT_FALSE(framer.hasPartialCommand());
}

} // namespace
} // namespace rdfdbd
