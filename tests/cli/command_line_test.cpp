// Reading the arguments of `vesmer`: what each form yields, and that every
// bad form is refused with a message instead of a half-read invocation.
#include <gtest/gtest.h>

#include "command_line.h"
#include "vesmerlib.h"

using cli::Command;
using cli::Invocation;
using cli::parseCommandLine;
using cli::ValueKind;

namespace {

struct GoodCase {
    std::vector<std::string> arguments;
    Command command;
    std::vector<std::string> operands;
};

} // namespace

TEST(CommandLine, CommandsTakeTheirOperandsAndOptionsStandAnywhere)
{
    const GoodCase cases[] = {
        {{"get", "Song {LUID1}.mp3", "dc:title", "dc:creator/dc:title"},
         Command::Get,
         {"Song {LUID1}.mp3", "dc:title", "dc:creator/dc:title"}},
        {{"--json", "identify", "a.mp3", "b.mp3"}, Command::Identify, {"a.mp3", "b.mp3"}},
        {{"props", "luid:1", "--reverse"}, Command::Props, {"luid:1"}},
        {{"remove", "luid:1", "dc:title", "x"}, Command::Remove, {"luid:1", "dc:title", "x"}},
        {{"instances", "http://musicbrainz.org/mm/mm-2.1#Track"},
         Command::Instances,
         {"http://musicbrainz.org/mm/mm-2.1#Track"}},
        {{"query", "select ?a from foo where (?a ?b ?c)"},
         Command::Query,
         {"select ?a from foo where (?a ?b ?c)"}},
        {{"ls"}, Command::Ls, {}},
        {{"ls", "music"}, Command::Ls, {"music"}},
        // "--" ends the options; a negative number is a value, not an option.
        {{"identify", "--", "-x {LUID1}.mp3", "--json"}, Command::Identify, {"-x {LUID1}.mp3", "--json"}},
        {{"put", "--integer", "luid:1", "mm:trackNum", "-5"}, Command::Put, {"luid:1", "mm:trackNum", "-5"}},
        {{"set", "luid:1", "dc:title", "A,", "B"}, Command::Set, {"luid:1", "dc:title", "A,", "B"}},
        {{"set", "luid:1", "--author"}, Command::Set, {"luid:1"}},
    };
    for (const GoodCase &c : cases) {
        cli::ParseOutcome outcome = parseCommandLine(c.arguments);
        SCOPED_TRACE(c.arguments[0]);
        ASSERT_EQ(outcome.error, "");
        EXPECT_EQ(outcome.invocation.command, c.command);
        EXPECT_EQ(outcome.invocation.operands, c.operands);
        EXPECT_FALSE(outcome.invocation.help);
    }
}

TEST(CommandLine, SetGathersTheExpectedValues)
{
    Invocation set = parseCommandLine({"set", "--if-unchanged", "Old", "--author", "luid:1", "A",
                                       "--if-unchanged=", "--", "-B"})
                         .invocation;
    EXPECT_TRUE(set.authors);
    EXPECT_TRUE(set.ifUnchanged);
    EXPECT_EQ(set.unchangedValues, (std::vector<std::string>{"Old", ""}));
    EXPECT_EQ(set.operands, (std::vector<std::string>{"luid:1", "A", "-B"}));
    EXPECT_FALSE(parseCommandLine({"set", "luid:1", "dc:title", "x"}).invocation.ifUnchanged);
}

TEST(CommandLine, ConnectionOptionsAreRecordedWithTheirSource)
{
    Invocation plain = parseCommandLine({"ls"}).invocation;
    EXPECT_TRUE(plain.connection.given.entries.empty());
    EXPECT_EQ(plain.connection.passwordFile, "");
    EXPECT_FALSE(plain.json);

    cli::ParseOutcome outcome =
        parseCommandLine({"--host", "db.example", "--port=8000", "ls", "--db", "bar", "--user=u",
                          "--password-file", "pw", "--json", "--timeout", "2.5"});
    ASSERT_EQ(outcome.error, "");
    std::vector<std::vector<std::string>> given;
    for (const cli::SettingEntry &entry : outcome.invocation.connection.given.entries)
        given.push_back({entry.key, entry.value, entry.source});
    EXPECT_EQ(given, (std::vector<std::vector<std::string>>{{"host", "db.example", "--host"},
                                                            {"port", "8000", "--port"},
                                                            {"db", "bar", "--db"},
                                                            {"user", "u", "--user"},
                                                            {"timeout", "2.5", "--timeout"}}));
    EXPECT_EQ(outcome.invocation.connection.passwordFile, "pw");
    EXPECT_TRUE(outcome.invocation.json);
}

TEST(CommandLine, CommandFlags)
{
    Invocation loose = parseCommandLine({"identify", "--loose", "a.mp3"}).invocation;
    EXPECT_TRUE(loose.loose);

    Invocation put =
        parseCommandLine({"put", "--resource", "--reverse", "luid:1", "dc:creator", "luid:9"}).invocation;
    EXPECT_EQ(put.valueKind, ValueKind::Resource);
    EXPECT_TRUE(put.reverse);

    Invocation integer =
        parseCommandLine({"put", "luid:1", "mm:trackNum", "2147483647", "--integer"}).invocation;
    EXPECT_EQ(integer.valueKind, ValueKind::Integer);
    EXPECT_EQ(integer.integerValue, 2147483647);

    Invocation all = parseCommandLine({"restrictions", "--label", "--comment", "--all-values-from",
                                       "--min-cardinality", "--max-cardinality", "C"})
                         .invocation;
    EXPECT_EQ(all.restrictionFlags, 0x313);
    EXPECT_EQ(parseCommandLine({"restrictions", "C", "--label"}).invocation.restrictionFlags,
              VL_RESTRICTION_LABEL);

    EXPECT_TRUE(parseCommandLine({"ls", "-R"}).invocation.recursive);
    EXPECT_TRUE(parseCommandLine({"ls", "--recursive", "x"}).invocation.recursive);
    EXPECT_TRUE(parseCommandLine({"identify", "--any-marker", "{LUID}.mp3"}).invocation.anyMarker);
    EXPECT_TRUE(parseCommandLine({"--full-uris", "props", "luid:1"}).invocation.fullUris);
    EXPECT_EQ(parseCommandLine({"export", "--folder", "music"}).invocation.folder, "music");
    EXPECT_TRUE(parseCommandLine({"--version"}).invocation.version);
    EXPECT_EQ(parseCommandLine({"--help-man"}).invocation.helpFormat, "man");
}

TEST(CommandLine, AValueThatLooksLikeAUriNeedsItsKindSaid)
{
    struct Case {
        std::vector<std::string> arguments;
        bool accepted;
        ValueKind kind;
    };
    const Case cases[] = {
        {{"put", "luid:9001", "dc:creator", "luid:103"}, false, ValueKind::Literal},
        {{"put", "luid:9001", "dc:title", "http://example.org/x"}, false, ValueKind::Literal},
        {{"put", "--literal", "luid:9001", "dc:title", "luid:103"}, true, ValueKind::Literal},
        {{"put", "--resource", "luid:9001", "dc:creator", "luid:103"}, true, ValueKind::Resource},
        {{"put", "luid:9001", "dc:title", "Plain title: with a colon"}, true, ValueKind::Literal},
        {{"put", "luid:9001", "dc:title", "C:\\music"}, true, ValueKind::Literal},
        // remove of such a value is a removal of what is there, so it asks nothing
        {{"remove", "luid:9001", "dc:title", "luid:103"}, true, ValueKind::Literal},
    };
    for (const Case &c : cases) {
        cli::ParseOutcome outcome = parseCommandLine(c.arguments);
        SCOPED_TRACE(c.arguments.back());
        EXPECT_EQ(outcome.error.empty(), c.accepted) << outcome.error;
        if (c.accepted)
            EXPECT_EQ(outcome.invocation.valueKind, c.kind);
        else
            EXPECT_NE(outcome.error.find("--literal"), std::string::npos);
    }
}

TEST(CommandLine, HelpIsGivenForTheToolAndForEveryCommand)
{
    for (std::vector<std::string> arguments : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"help"}, {"get", "--help"}, {"help", "ls"}, {"put", "-h"}}) {
        cli::ParseOutcome outcome = parseCommandLine(arguments);
        EXPECT_EQ(outcome.error, "") << arguments[0];
        EXPECT_TRUE(outcome.invocation.help) << arguments[0];
    }
    // Help does not insist on the operands.
    EXPECT_EQ(parseCommandLine({"get", "--help"}).invocation.command, Command::Get);
    EXPECT_EQ(parseCommandLine({"help", "ls"}).invocation.command, Command::Ls);
}

TEST(CommandLine, BadArgumentsAreRefusedWithAMessage)
{
    struct BadCase {
        std::vector<std::string> arguments;
        const char *message;
    };
    const BadCase cases[] = {
        {{}, "no command given"},
        {{"--json"}, "no command given"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"help", "frobnicate"}, "unknown command 'frobnicate'"},
        {{"props"}, "props: too few arguments"},
        {{"get", "a.mp3"}, "get: too few arguments"},
        {{"props", "a", "b"}, "props: too many arguments"},
        {{"ls", "a", "b"}, "ls: too many arguments"},
        {{"put", "a", "b"}, "put: too few arguments"},
        {{"set", "a", "dc:title"}, "set: give dc:title and its value, or --author and the names"},
        {{"set", "a", "dc:creator", "x"}, "set: only dc:title can be set, or the authors with --author"},
        {{"set", "a", "dc:title", "x", "--if-unchanged"}, "--if-unchanged needs a value"},
        {{"get", "a.mp3", "dc:title", "--loose"}, "--loose is not an option of get"},
        {{"ls", "--reverse"}, "--reverse is not an option of ls"},
        {{"props", "x", "--label"}, "--label is not an option of props"},
        {{"ls", "--bogus"}, "unknown option --bogus"},
        {{"ls", "--host"}, "--host needs a value"},
        {{"ls", "--json=yes"}, "--json takes no value"},
        {{"--port", "0", "ls"}, "--port needs a number from 1 to 65535"},
        {{"--port", "65536", "ls"}, "--port needs a number from 1 to 65535"},
        {{"--port", "70x", "ls"}, "--port needs a number from 1 to 65535"},
        {{"--port=", "ls"}, "--port needs a number from 1 to 65535"},
        {{"put", "--resource", "--integer", "a", "b", "c"}, "--resource and --integer exclude each other"},
        {{"put", "--reverse", "a", "b", "c"}, "put: --reverse needs --resource"},
        {{"remove", "--reverse", "--integer", "a", "b", "1"}, "remove: --reverse needs --resource"},
        {{"put", "--integer", "a", "b", "7x"}, "put: the value is not a whole number within 32 bits"},
        {{"put", "--integer", "a", "b", "2147483648"}, "put: the value is not a whole number within 32 bits"},
        {{"put", "--integer", "a", "b", ""}, "put: the value is not a whole number within 32 bits"},
        {{"put", "--literal", "--resource", "a", "b", "c"},
         "--literal, --resource and --integer exclude each other"},
        {{"put", "--integer", "--literal", "a", "b", "1"},
         "--literal, --resource and --integer exclude each other"},
        {{"ls", "--any-marker"}, "--any-marker is not an option of ls"},
        {{"export"}, "export: give either resources or --folder DIR"},
        {{"export", "luid:1", "--folder", "d"}, "export: give either resources or --folder DIR"},
        {{"import"}, "import: too few arguments"},
        {{"config", "x"}, "config: too many arguments"},
        {{"ls", "--timeout"}, "--timeout needs a value"},
    };
    for (const BadCase &c : cases) {
        cli::ParseOutcome outcome = parseCommandLine(c.arguments);
        EXPECT_NE(outcome.error.find(c.message), std::string::npos)
            << "expected \"" << c.message << "\", got \"" << outcome.error << "\"";
    }
}

TEST(CommandLine, APasswordOnTheCommandLineIsRefusedAndNeverRepeated)
{
    const std::vector<std::string> cases[] = {
        {"--password", "hunter2", "ls"},
        {"ls", "--password=hunter2"},
        {"-p", "hunter2", "ls"},
        {"ls", "--pasword=hunter2"}, // a misspelt option is named without its value
        {"ls", "--user=admin:hunter2", "--bogus=hunter2"},
    };
    for (const std::vector<std::string> &arguments : cases) {
        cli::ParseOutcome outcome = parseCommandLine(arguments);
        EXPECT_NE(outcome.error, "");
        EXPECT_EQ(outcome.error.find("hunter2"), std::string::npos) << outcome.error;
    }
    EXPECT_NE(parseCommandLine({"--password", "x", "ls"}).error.find("VESMER_PASSWORD"), std::string::npos);
}
