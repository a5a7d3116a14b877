// The shared RDF reader: what it hands over and what it refuses, from small
// texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "rdf/rdf_reader.h"
#include "rdf/turtle_nesting.h"

namespace {

// The result of one read, kept together so that a test can check the verdict, the message and the
// statements in turn. The message is meaningful when ok is false; tests also print it when a read
// that should succeed does not.
struct Outcome {
    bool ok = false;
    std::string error;
    std::vector<rdf::Statement> statements;
};

Outcome readText(const std::string &text, rdf::ReadSettings settings)
{
    Outcome outcome;
    outcome.ok = rdf::readRdfText(settings, text, outcome.statements, outcome.error);
    return outcome;
}

// Leaves the syntax at its default, which the tests rely on being Turtle. An empty base means that
// relative IRIs cannot be resolved, and the prefix is put before blank node labels.
rdf::ReadSettings turtle(const std::string &base = "file:///music/a.ttl", const std::string &prefix = "p_")
{
    rdf::ReadSettings settings;
    settings.baseUri = base;
    settings.blankPrefix = prefix;
    return settings;
}

// No base is set, as N-Triples takes no relative IRIs. The prefix turns _:c into p_c in the
// statements.
rdf::ReadSettings ntriples()
{
    rdf::ReadSettings settings;
    settings.syntax = rdf::Syntax::NTriples;
    settings.blankPrefix = "p_";
    return settings;
}

TEST(RdfReader, RefusesWhatIsNoSoundRdfWithItsLine)
{
    // The text with a NUL is built with its length of 20, since a plain C string would end at the
    // NUL. The other texts can be given as they are.
    const struct {
        const char *name;
        std::string text;
        rdf::ReadSettings settings;
        const char *error; // the start of the message
    } cases[] = {
        {"undefined prefix", "<a:s> <a:p> <a:o> .\n:s <a:p> <a:o> .\n", turtle(), "line 2: "},
        {"keyword as subject", "true <a:p> <a:o> .\n", turtle(), "line 1: "},
        {"surrogate escapes", "<a:s> <a:p> \"\\uD83C\\uDCA1\" .\n", turtle(), "line 1: "},
        {"bytes of another encoding", "<a:s> <a:p> \"caf\xe9\" .\n", turtle(), "line 1: "},
        {"raw NUL", std::string("<a:s> <a:p> \"a\0b\" .\n", 20), turtle(), "line 1: a NUL byte"},
        {"relative IRI without a base", "<a:s> <a:p> <lv2core.ttl> .\n", turtle(""),
         "line 1: the relative IRI <lv2core.ttl> and no base"},
        {"relative IRI in N-Triples", "<a:s> <a:p> <lv2core.ttl> .\n", ntriples(), "line 1: "},
        {"Turtle in an .nt file", "<a:s> <a:p> <a:o>, <a:q> .\n", ntriples(), "line 1: "},
        {"prefix in N-Triples", "@prefix a: <a:> .\n", ntriples(), "line 1: "},
        {"a label that ends in '.'", "<a:s> <a:p> _:b..\n", ntriples(), "line 1: a label that ends in '.'"},
        {"unterminated literal on line 3", "<a:s> <a:p> \"x\" .\n\n<a:s> <a:p> \"x .\n", turtle(),
         "line 3: "},
    };
    for (const auto &c : cases) {
        const Outcome outcome = readText(c.text, c.settings);
        EXPECT_FALSE(outcome.ok) << c.name;
        // Searching backwards from position 0 can match only at the start, so this tests a prefix
        // and leaves the rest of the message free to change.
        EXPECT_EQ(outcome.error.rfind(c.error, 0), 0u) << c.name << ": " << outcome.error;
    }
}

TEST(RdfReader, NTriplesHoldsNoneOfTurtlesForms)
{
    // Each is sound Turtle, and no N-Triples.
    const char *const texts[] = {
        "<a:s> <a:p> <a:o>, <a:q> .\n",
        "<a:s> <a:p> <a:o> ; <a:q> <a:o> .\n",
        "@prefix a: <a:> .\n",
        "@base <http://example.org/> .\n",
        "<a:s> a <a:o> .\n",
        "a:s <a:p> <a:o> .\n",
        "<a:s> <a:p> [ <a:q> <a:o> ] .\n",
        "<a:s> <a:p> ( <a:o> ) .\n",
        "<a:s> <a:p> 1 .\n",
        "<a:s> <a:p> true .\n",
        "<a:s> <a:p> 'x' .\n",
        "<a:s> <a:p> \"\"\"x\"\"\" .\n",
        "<a:s> <a:p> \"x\"^^a:t .\n",
        "<a:s> <a:p> <a:o>\n",
    };
    for (const char *text : texts) {
        const Outcome nt = readText(text, ntriples());
        EXPECT_FALSE(nt.ok) << text;
        EXPECT_EQ(nt.error.rfind("line 1: ", 0), 0u) << text << nt.error;
    }
}

TEST(RdfReader, NTriplesTakesEveryFormItHas)
{
    // Goes through the freedoms of the layout: comments after a statement, CRLF, tabs between
    // terms, no space before the final dot, and a last line without a newline.
    const Outcome nt = readText("# a comment\n\n"
                                "<a:s> <a:p> <a:o> . # and another\r\n"
                                "_:a.b\t<a:p>\t_:c.\n"
                                "_:x_1 <a:p> \"x\\\"\\u00E9\"@en-US .\n"
                                "<a:s> <a:p> \"7\"^^<http://www.w3.org/2001/XMLSchema#integer>.\n"
                                "<a:s> <a:p> \"\" .",
                                ntriples());
    EXPECT_TRUE(nt.ok) << nt.error;
    ASSERT_EQ(nt.statements.size(), 5u);
    // A dot inside a label belongs to it, whereas the one after _:c ends the statement: a.b keeps
    // its dot and c has none.
    EXPECT_EQ(nt.statements[1].subject.text, "p_a.b");
    EXPECT_EQ(nt.statements[1].object.text, "p_c");
    EXPECT_EQ(nt.statements[2].object.language, "en-US");
}

TEST(RdfReader, ResolvesScopesAndKeepsTerms)
{
    const Outcome outcome =
        readText("@prefix dc: <http://purl.org/dc/elements/1.1/> .\n"
                 "<luid:501> dc:creator [ dc:title \"Artist A\"@en ] .\n"
                 "<luid:501> <seeAlso> <lv2core.ttl> .\n"
                 "_:a.b dc:title \"4294967296\"^^<http://www.w3.org/2001/XMLSchema#integer> .\n",
                 turtle("file:///music/a.ttl", "r1_"));
    ASSERT_TRUE(outcome.ok) << outcome.error;
    ASSERT_EQ(outcome.statements.size(), 4u);
    const rdf::Statement &creator = outcome.statements[0];
    EXPECT_EQ(creator.object.kind, rdf::NodeKind::Blank);
    // The label of an unnamed node is made up by the reader, so only its prefix is checked; the
    // next statement must then use the very same label.
    EXPECT_EQ(creator.object.text.rfind("r1_", 0), 0u) << creator.object.text;
    EXPECT_EQ(outcome.statements[1].subject.text, creator.object.text);
    EXPECT_EQ(outcome.statements[1].object.language, "en");
    EXPECT_EQ(outcome.statements[1].line, 2u);
    EXPECT_EQ(outcome.statements[2].predicate.text, "file:///music/seeAlso");
    EXPECT_EQ(outcome.statements[2].object.text, "file:///music/lv2core.ttl");
    // A label from the text is kept behind the prefix, so the same label in texts read with
    // different prefixes gives different nodes.
    EXPECT_EQ(outcome.statements[3].subject.text, "r1_a.b");
    EXPECT_EQ(outcome.statements[3].object.datatype, "http://www.w3.org/2001/XMLSchema#integer");
    EXPECT_EQ(outcome.statements[3].line, 4u);
}

TEST(RdfReader, EmptyTextsHoldNothing)
{
    // The prefix line is sound but states nothing, so success with no statements is the right
    // result for it too.
    for (const char *text : {"", "\n\n", "# only a comment\n", "@prefix a: <a:> .\n"}) {
        const Outcome outcome = readText(text, turtle());
        EXPECT_TRUE(outcome.ok) << text << outcome.error;
        EXPECT_TRUE(outcome.statements.empty()) << text;
    }
    const Outcome nt = readText("", ntriples());
    EXPECT_TRUE(nt.ok) << nt.error;
}

TEST(RdfReader, ReadsQuadsWithTheirGraphs)
{
    rdf::ReadSettings settings = ntriples();
    // Only the syntax changes; the blank prefix from ntriples() stays.
    settings.syntax = rdf::Syntax::NQuads;
    const Outcome outcome = readText("<a:s> <a:p> \"x\" <g:foo> .\n_:b <a:p> \"y\" .\n", settings);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    ASSERT_EQ(outcome.statements.size(), 2u);
    EXPECT_TRUE(outcome.statements[0].hasGraph);
    EXPECT_EQ(outcome.statements[0].graph.text, "g:foo");
    // The graph is optional on each line, so hasGraph has to be asked before graph is used.
    EXPECT_FALSE(outcome.statements[1].hasGraph);
}

TEST(RdfReader, BoundsNestingAndSaysHowDeep)
{
    // The limit itself must pass and one more must fail. The depth of 20000 checks that a text far
    // beyond the limit is refused with a message like any other.
    for (size_t depth : {rdf::MAX_TURTLE_NESTING, rdf::MAX_TURTLE_NESTING + 1, size_t(20000)}) {
        std::string text = "<a:a> <a:b> ";
        // Alternates the two kinds of nesting, as both count towards the limit. Depth 2 gives "[
        // <a:p> ( <a:z> ) ]".
        for (size_t i = 0; i < depth; ++i)
            text += (i % 2 ? "( " : "[ <a:p> ");
        text += "<a:z>";
        // Closes from the innermost level outwards. The test comes before the decrement takes
        // effect in the body, so the unsigned index runs from depth - 1 down to 0.
        for (size_t i = depth; i-- > 0;)
            text += (i % 2 ? " )" : " ]");
        const Outcome outcome = readText(text + " .\n", turtle());
        EXPECT_EQ(outcome.ok, depth <= rdf::MAX_TURTLE_NESTING) << depth;
        if (!outcome.ok) {
            // The message names the full depth of the text, not the level at which the limit was
            // passed.
            EXPECT_NE(outcome.error.find("nested " + std::to_string(depth) + " deep"), std::string::npos)
                << outcome.error;
        }
    }
}

TEST(RdfReader, TellsSyntaxByNameAndKeepsPrefixesApart)
{
    EXPECT_EQ(rdf::syntaxOfName("a.nt"), rdf::Syntax::NTriples);
    EXPECT_EQ(rdf::syntaxOfName("a.nq"), rdf::Syntax::NQuads);
    EXPECT_EQ(rdf::syntaxOfName("a.ttl"), rdf::Syntax::Turtle);
    // Without a dot, "nt" is a name and not an ending, so it falls to Turtle.
    EXPECT_EQ(rdf::syntaxOfName("nt"), rdf::Syntax::Turtle);
    // Left unset on purpose of the check: it is read only after syntaxNamed has returned true.
    rdf::Syntax syntax;
    EXPECT_TRUE(rdf::syntaxNamed("nquads", syntax));
    EXPECT_EQ(syntax, rdf::Syntax::NQuads);
    EXPECT_FALSE(rdf::syntaxNamed("rdfxml", syntax));
    // Two calls must differ, or blank nodes from separate reads could be taken for one another.
    EXPECT_NE(rdf::freshBlankPrefix(), rdf::freshBlankPrefix());
    EXPECT_EQ(rdf::fileBaseUri("/music/a b.ttl"), "file:///music/a%20b.ttl");
}

} // namespace
