// The output forms of a table, the failure lines and the small text rules
// of the tool: what a terminal, a pipe and a JSON reader each receive.
#include <gtest/gtest.h>

#include "data_cells.h"
#include "failure.h"
#include "file_names.h"
#include "folder_listing.h"
#include "ntriples.h"
#include "path_position.h"
#include "table_stream.h"
#include "table_format.h"
#include "usage_text.h"

using cli::Cell;
using cli::formatTable;
using cli::OutputStyle;
using cli::Table;

namespace {

// Values that break naive output: a TAB, a line end, a backslash, a quote,
// double-width characters, an integer and an absent value.
Table awkwardTable()
{
    Table table;
    table.columns = {"Name", "Vesmer Title", "n"};
    table.rows = {
        {Cell::ofText("Say {LUID8}.mp3"), Cell::ofText("Say \"Hi\" \\ Bye\tAgain"), Cell::ofInteger(-3)},
        {Cell::ofText("夜の雪 {LUID7}.ogg"), Cell::ofText("夜の雪"), Cell::null()},
        {Cell::ofText("plain.wav")},
    };
    return table;
}

} // namespace

TEST(TableFormat, AlignedPadsByDisplayWidthAndEscapesControlCharacters)
{
    EXPECT_EQ(formatTable(awkwardTable(), OutputStyle::Aligned),
              "Name                Vesmer Title           n\n"
              "Say {LUID8}.mp3     Say \"Hi\" \\ Bye\\tAgain  -3\n"
              "夜の雪 {LUID7}.ogg  夜の雪\n"
              "plain.wav\n");
}

TEST(TableFormat, TabSeparatedKeepsOneLinePerRowAndIsReversible)
{
    EXPECT_EQ(formatTable(awkwardTable(), OutputStyle::TabSeparated),
              "Name\tVesmer Title\tn\n"
              "Say {LUID8}.mp3\tSay \"Hi\" \\\\ Bye\\tAgain\t-3\n"
              "夜の雪 {LUID7}.ogg\t夜の雪\t\n"
              "plain.wav\t\t\n");
}

TEST(TableFormat, JsonKeepsNumbersAndNullsAndIsValidUtf8)
{
    EXPECT_EQ(
        formatTable(awkwardTable(), OutputStyle::Json),
        "[\n"
        "  {\"name\": \"Say {LUID8}.mp3\", \"vesmer_title\": \"Say \\\"Hi\\\" \\\\ Bye\\tAgain\", \"n\": -3},\n"
        "  {\"name\": \"夜の雪 {LUID7}.ogg\", \"vesmer_title\": \"夜の雪\", \"n\": null},\n"
        "  {\"name\": \"plain.wav\", \"vesmer_title\": null, \"n\": null}\n"
        "]\n");
    Table bytes;
    bytes.columns = {"v"};
    bytes.rows = {{Cell::ofText(std::string("a\x01\xff\xc3", 4))}};
    EXPECT_EQ(formatTable(bytes, OutputStyle::Json), "[\n  {\"v\": \"a\\u0001\\ufffd\\ufffd\"}\n]\n");
}

TEST(TableFormat, EmptyTables)
{
    Table headerOnly;
    headerOnly.columns = {"instance"};
    EXPECT_EQ(formatTable(headerOnly, OutputStyle::Aligned), "instance\n");
    EXPECT_EQ(formatTable(headerOnly, OutputStyle::TabSeparated), "instance\n");
    EXPECT_EQ(formatTable(headerOnly, OutputStyle::Json), "[]\n");
    EXPECT_EQ(formatTable(Table(), OutputStyle::Aligned), "");
}

TEST(TableFormat, DisplayWidth)
{
    EXPECT_EQ(cli::displayWidth("abc"), 3u);
    EXPECT_EQ(cli::displayWidth("Józef"), 5u);
    EXPECT_EQ(cli::displayWidth("夜の雪"), 6u);
    EXPECT_EQ(cli::displayWidth("e\xcc\x81"), 1u);    // e and a combining acute
    EXPECT_EQ(cli::displayWidth("\xff\xe3\x81"), 3u); // a stray byte and a cut sequence, 1 per byte
}

TEST(Failure, NamesTheActionTheLibrarysMessageAndTheServersTexts)
{
    cli::Failure failure;
    failure.action = "reading the reply to the command failed";
    failure.code = -2;
    failure.message = "The query that was sent to RDFDB contained a syntax error.";
    failure.firstText = "parse error";
    failure.secondText = "at 'frm'";
    EXPECT_EQ(
        cli::describeFailure(failure),
        "vesmer: reading the reply to the command failed: The query that was sent to RDFDB contained a syntax error. (code -2)\n"
        "vesmer: server: parse error\n"
        "vesmer: server: at 'frm'\n");
    cli::Failure own;
    own.action = "'x.mp3' has no {LUID...} marker in its name and is no URI";
    EXPECT_EQ(cli::describeFailure(own),
              "vesmer: 'x.mp3' has no {LUID...} marker in its name and is no URI\n");
}

TEST(DataCells, EachTypeBecomesItsCell)
{
    char literal[] = "Harbour Lights";
    char variable[] = "a";
    Data text = {VL_DATA_LITERAL, {literal}};
    Data var = {VL_DATA_VARIABLE, {variable}};
    Data number = {};
    number.type = VL_DATA_INTEGER;
    number.value.integer = 42;
    Data empty = {VL_DATA_NULL, {nullptr}};
    EXPECT_EQ(cli::cellOf(text).text, "Harbour Lights");
    EXPECT_EQ(cli::cellOf(var).text, "?a");
    EXPECT_EQ(cli::cellOf(number).kind, Cell::Kind::Integer);
    EXPECT_EQ(cli::cellOf(number).integer, 42);
    EXPECT_EQ(cli::cellOf(empty).kind, Cell::Kind::Null);
    EXPECT_STREQ(cli::kindName(VL_DATA_RESOURCE), "resource");
    EXPECT_STREQ(cli::kindName(7), "none");
}

TEST(FileNames, OnlyTheLastComponentIsIdentifiedAndUrisNeedARealScheme)
{
    EXPECT_EQ(cli::lastPathComponent("music/{LUID1}/Song.mp3"), "Song.mp3");
    EXPECT_EQ(cli::lastPathComponent("Song {LUID1}.mp3"), "Song {LUID1}.mp3");
    EXPECT_EQ(cli::lastPathComponent("music/"), "");
    EXPECT_TRUE(cli::looksLikeUri("luid:4711"));
    EXPECT_TRUE(cli::looksLikeUri("http://purl.org/dc/elements/1.1/title"));
    EXPECT_FALSE(cli::looksLikeUri("C:\\music\\Song.mp3"));
    EXPECT_FALSE(cli::looksLikeUri("Song.mp3"));
    EXPECT_FALSE(cli::looksLikeUri("luid:"));
    EXPECT_FALSE(cli::looksLikeUri("1abc:x"));
}

TEST(FolderListing, FoldersFirstThenNamesWithoutRegardToCase)
{
    std::vector<cli::FolderEntry> entries = {
        {"b.mp3", false}, {"Zeta", true}, {"A.mp3", false}, {"alpha", true}, {"a.mp3", false}};
    std::sort(entries.begin(), entries.end(), cli::explorerOrder);
    std::vector<std::string> names;
    for (const cli::FolderEntry &entry : entries)
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Zeta", "A.mp3", "a.mp3", "b.mp3"}));
}

TEST(UsageText, EveryCommandHasItsOwnHelpAndTheOverviewListsThemAll)
{
    std::string overview = cli::helpText(cli::Command::None);
    for (cli::Command command : {cli::Command::Get, cli::Command::Identify, cli::Command::Props,
                                 cli::Command::Put, cli::Command::Remove, cli::Command::Instances,
                                 cli::Command::Restrictions, cli::Command::Query, cli::Command::Ls}) {
        std::string name = std::string("vesmer ") + cli::commandName(command);
        EXPECT_NE(overview.find(name), std::string::npos) << name;
        EXPECT_EQ(cli::helpText(command).rfind("usage: " + name, 0), 0u) << name;
        EXPECT_NE(cli::helpText(command).find("VESMER_PASSWORD"), std::string::npos) << name;
    }
    // What RESOURCE is, told only where the command takes one.
    for (cli::Command command : cli::allCommands()) {
        std::string help = cli::helpText(command);
        bool takesResource = cli::synopsis(command).find("RESOURCE") != std::string::npos;
        EXPECT_EQ(help.find("RESOURCE is a file name") != std::string::npos, takesResource)
            << cli::commandName(command);
    }
    EXPECT_NE(overview.find("RESOURCE is a file name"), std::string::npos);
}

TEST(TableFormat, JsonKeysAreIdentifiersAndKnownNamespacesAreShort)
{
    const std::pair<const char *, const char *> keys[] = {
        {"value type", "value_type"},
        {"Vesmer Title", "vesmer_title"},
        {"Name", "name"},
        {"allValuesFrom", "allValuesFrom"},
        {"t", "t"},
        {"luid:3", "luid_3"},
        {"?", "column"},
    };
    for (const auto &key : keys)
        EXPECT_EQ(cli::jsonKey(key.first), key.second);

    const std::pair<const char *, const char *> uris[] = {
        {"http://purl.org/dc/elements/1.1/title", "dc:title"},
        {"http://musicbrainz.org/mm/mm-2.1#Track", "mm:Track"},
        {"http://www.w3.org/1999/02/22-rdf-syntax-ns#_1", "rdf:_1"},
        {"http://purl.org/dc/elements/1.1/", "http://purl.org/dc/elements/1.1/"}, // no local name
        {"http://purl.org/dc/elements/1.1/a/b", "http://purl.org/dc/elements/1.1/a/b"},
        {"luid:1", "luid:1"},
    };
    for (const auto &uri : uris)
        EXPECT_EQ(cli::shortUri(uri.first), uri.second);

    Table table;
    table.columns = {"property"};
    table.rows = {{Cell::ofUri("http://purl.org/dc/elements/1.1/title")},
                  {Cell::ofText("http://purl.org/dc/elements/1.1/title")}};
    EXPECT_EQ(formatTable(table, OutputStyle::TabSeparated),
              "property\ndc:title\nhttp://purl.org/dc/elements/1.1/title\n");
    cli::FormatOptions whole;
    whole.fullUris = true;
    EXPECT_EQ(formatTable(table, OutputStyle::TabSeparated, whole),
              "property\nhttp://purl.org/dc/elements/1.1/title\nhttp://purl.org/dc/elements/1.1/title\n");
}

TEST(TableFormat, RowsWrittenOneByOneGiveTheWholeTablesText)
{
    for (OutputStyle style : {OutputStyle::TabSeparated, OutputStyle::Json}) {
        for (size_t count : {0, 1, 3}) {
            Table table = awkwardTable();
            table.rows.resize(count);
            std::string streamed = cli::formatStart(table.columns, style);
            for (size_t r = 0; r < table.rows.size(); ++r)
                streamed += cli::formatRow(table.columns, table.rows[r], style, r == 0);
            streamed += cli::formatEnd(style, !table.rows.empty());
            EXPECT_EQ(streamed, formatTable(table, style)) << count;
        }
    }
}

TEST(NTriples, TermsAreEscapedForTheFileAndForTheServer)
{
    EXPECT_EQ(cli::ntriplesResource("luid:1"), "<luid:1>");
    EXPECT_EQ(cli::ntriplesResource("_:catalogue-b0"), "_:catalogue-b0");
    EXPECT_EQ(cli::ntriplesResource("_:-x"), "_:x_2d78");
    EXPECT_EQ(cli::ntriplesResource("_:a.b"), "_:a.b");
    EXPECT_EQ(cli::ntriplesResource("_:a."), "_:x_612e");
    EXPECT_EQ(cli::ntriplesResource("_:a b"), "_:x_612062");
    EXPECT_EQ(cli::ntriplesResource("a b>"), "<a\\u0020b\\u003E>");
    EXPECT_EQ(cli::ntriplesLiteral("Say \"Hi\" \\ Bye\tAgain\n\x01"),
              "\"Say \\\"Hi\\\" \\\\ Bye\\tAgain\\n\\u0001\"");
    EXPECT_EQ(cli::ntriplesInteger(-5), "\"-5\"^^<http://www.w3.org/2001/XMLSchema#integer>");

    std::string term;
    EXPECT_TRUE(cli::commandResource("http://x/y#z", term));
    EXPECT_EQ(term, "<http://x/y#z>");
    for (const char *bad : {"", "a b", "a>b", "a<b", "a\"b", "a\x01"})
        EXPECT_FALSE(cli::commandResource(bad, term)) << bad;

    const char *integer = "http://www.w3.org/2001/XMLSchema#integer";
    EXPECT_EQ(cli::commandLiteral("12", integer, ""), "12");
    EXPECT_EQ(cli::commandLiteral("-0012", integer, ""), "-12");
    EXPECT_EQ(cli::commandLiteral("99999999999", integer, ""),
              "\"99999999999\"^^<" + std::string(integer) + ">");
    EXPECT_EQ(cli::commandLiteral("chat", "", "fr"), "\"chat\"@fr");
    EXPECT_EQ(cli::commandLiteral("a\"\\\t", "", ""), "\"a\\\"\\\\\\t\"");
}

TEST(PathPosition, PointsAtTheCharacterWhereThePathStopsParsing)
{
    const std::pair<const char *, size_t> cases[] = {
        // paths that parse
        {"dc:title", 0},
        {"dc:creator/dc:title", 0},
        {"", 0},
        {"/@<luid:2>/dc:title", 0},
        {"..dc:creator[dc:title~'a b',mm:trackNum>=-1]/.", 0},
        {"subj!dc:title#mm:Track/pred!*", 0},
        {"a@'x'^^xsd:string", 0},
        {"a[b[c='1']='2']", 0},
        {"a@'it\\'s'", 0},
        // where they stop
        {"x:", 3},                     // the local part is missing
        {"a:1", 3},                    // a local part starts with a letter or _
        {"dc:creator / dc:title", 11}, // a space is no part of the language
        {"<abc", 1},                   // a bracket never closed
        {"a@'it", 3},                  // a quote never closed
        {"a[b='x'", 8},                // the constraint list is not closed
        {"a[b][c]", 5},                // one list per step
        {"...", 3},
        {"dc:title]", 9},
        {"a@12.5", 5},
        {"a[!x]", 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cli::pathFaultPosition(c.first), c.second) << c.first;
}
