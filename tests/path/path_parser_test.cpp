// The path parser: which callbacks it makes, in which order, with which
// decoded terms, and the codes of malformed paths.
#include "common/memory.h"
#include "path/path_parser.h"
#include "nested_path.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

namespace {

// Records every callback as one line of a trace. Each step leads to a new
// node, numbered from 10 on, so the trace shows which node a step starts from.
struct Recorder {
    std::string trace;
    // Numbering starts clear of 0 and 1, the nodes from which the traced paths begin: 0 after a
    // leading slash, 1 for the context node that parse passes. A step "from 10" or higher
    // therefore follows an earlier step.
    NodeRef nextNode = 10;
    // Left at 0 it matches no call, because the callbacks raise calls before they compare.
    int failAtCall = 0; // the nth callback returns 7
    // Steps and constraints share this count, so failAtCall refers to their merged order.
    int calls = 0;
};

// Writes a term as its kind letter and quoted text, followed by its datatype if it has one: the
// number 12 becomes L'12'^^int and an absent term "-". A term that is present but empty stays
// visible, as in U''. On the way it checks that length agrees with the terminated text.
std::string termText(const PathTerm &term)
{
    // Indexed by the term kind itself, so the order has to follow the numeric values of the kind
    // constants. A further kind needs its letter here before it may reach this lookup.
    static const char *const kinds[] = {"", "U", "Q", "L"};
    if (term.kind == PATH_TERM_NONE) {
        EXPECT_EQ(term.length, 0u);
        return "-";
    }
    EXPECT_EQ(term.length, strlen(term.text));
    std::string text = std::string(kinds[term.kind]) + "'" + term.text + "'";
    // Compares addresses, not characters, and so recognises the parser's own constant. The test
    // has to precede the general branch, which would otherwise write out the constant's text for a
    // bare number.
    if (term.datatype == PATH_XSD_INTEGER)
        text += "^^int";
    else if (term.datatype != nullptr)
        text += std::string(term.datatypeIsQName ? "^^Q'" : "^^U'") + term.datatype + "'";
    return text;
}

// Gives the parser a fresh node for the step. The parser passes that node as contextNode of the
// next step, which is how "a/b" goes from 1 to 10 and then from 10 to 11.
int onStep(void *userData, const PathStep *step, NodeRef *resultNode)
{
    Recorder &recorder = *static_cast<Recorder *>(userData);
    // The result has to arrive cleared, so that the node of an earlier step cannot show through.
    EXPECT_EQ(*resultNode, 0);
    *resultNode = recorder.nextNode++;
    // Axis and depth are written as raw numbers, so the expected traces depend on the values of
    // the axis constants. The value term follows @ and the type term follows #, as in the path
    // syntax.
    recorder.trace += "step d" + std::to_string(step->depth) + " from " + std::to_string(step->contextNode) +
                      " axis" + std::to_string(step->axis) + (step->reverse ? " rev " : " ") +
                      termText(step->nameTerm) + " @" + termText(step->valueTerm) + " #" +
                      termText(step->typeTerm) + " -> " + std::to_string(*resultNode) + "\n";
    // The step is already traced and numbered when the failure is returned, so a stopped parse
    // still shows the callback that stopped it. 7 is none of the codes in the tables below and
    // thus points to a callback.
    return ++recorder.calls == recorder.failAtCall ? 7 : 0;
}

// Records the node being tested, which is where the constraint's sub-path ended. A constraint that
// only asks whether the sub-path exists shows as cmp0 with the value "-".
int onConstraint(void *userData, const PathConstraint *constraint)
{
    Recorder &recorder = *static_cast<Recorder *>(userData);
    recorder.trace += "constraint on " + std::to_string(constraint->node) + " cmp" +
                      std::to_string(constraint->comparison) + " " + termText(constraint->valueTerm) + "\n";
    return ++recorder.calls == recorder.failAtCall ? 7 : 0;
}

struct Parsed {
    int code;
    NodeRef endNode;
    std::string trace;
};

// Runs one path from node 1 on a parser and a recorder of its own, so node numbers begin at 10
// again and no case depends on the one before it.
Parsed parse(const std::string &text, int failAtCall = 0)
{
    Recorder recorder;
    recorder.failAtCall = failAtCall;
    PathParser *parser = pathParserCreate();
    // The callbacks write through this address during pathParse, so the recorder must outlive that
    // call.
    pathParserSetUserData(parser, &recorder);
    pathParserSetStepCallback(parser, onStep);
    pathParserSetConstraintCallback(parser, onConstraint);
    // No node in these tests is -1, so an end node that was not written would stand out.
    NodeRef endNode = -1;
    int code = pathParse(parser, text.c_str(), 1, &endNode);
    pathParserDestroy(parser);
    return {code, endNode, recorder.trace};
}

// A failing path can still have a trace, made up of the callbacks that came before the error. In
// the tables 100 means text left over where the path should end, 101 a literal or URI that is not
// closed, 102 a QName without a valid local part, and 103 a constraint without its closing
// bracket.
struct Case {
    std::string path;
    int code;
    std::string trace;
};

void expectCases(const Case *begin, const Case *end)
{
    for (const Case *c = begin; c != end; ++c) {
        Parsed parsed = parse(c->path);
        EXPECT_EQ(parsed.code, c->code) << c->path;
        EXPECT_EQ(parsed.trace, c->trace) << c->path;
    }
}

TEST(PathParser, StepsAndTheNodesTheyStartFrom)
{
    // An empty path is one nameless step, whereas "." makes no step and stays on the context node.
    // A leading slash starts from node 0, and an empty stretch between two slashes is a nameless
    // step, so "a//b" makes three. In "..." the first two dots form a reverse step, which is
    // reported before the third dot is refused.
    const Case cases[] = {
        {"", 0, "step d0 from 1 axis0 - @- #- -> 10\n"},
        {".", 0, ""},
        {"./dc:title", 0, "step d0 from 1 axis0 Q'dc:title' @- #- -> 10\n"},
        {"dc:title/.", 0, "step d0 from 1 axis0 Q'dc:title' @- #- -> 10\n"},
        {"/", 0, "step d0 from 0 axis0 - @- #- -> 10\n"},
        {"/dc:title", 0, "step d0 from 0 axis0 Q'dc:title' @- #- -> 10\n"},
        {"//dc:title", 0,
         "step d0 from 0 axis0 - @- #- -> 10\nstep d0 from 10 axis0 Q'dc:title' @- #- -> 11\n"},
        {"dc:creator/dc:title", 0,
         "step d0 from 1 axis0 Q'dc:creator' @- #- -> 10\nstep d0 from 10 axis0 Q'dc:title' @- #- -> 11\n"},
        {"a//b", 0,
         "step d0 from 1 axis0 Q'a' @- #- -> 10\nstep d0 from 10 axis0 - @- #- -> 11\n"
         "step d0 from 11 axis0 Q'b' @- #- -> 12\n"},
        {"*", 0, "step d0 from 1 axis0 - @- #- -> 10\n"},
        {"a@", 0, "step d0 from 1 axis0 Q'a' @- #- -> 10\n"},
        {"a#", 0, "step d0 from 1 axis0 Q'a' @- #- -> 10\n"},
        {"*@<r:x>#mm:Artist", 0, "step d0 from 1 axis0 - @U'r:x' #Q'mm:Artist' -> 10\n"},
        {"...", 100, "step d0 from 1 axis0 rev - @- #- -> 10\n"},
        {"..", 0, "step d0 from 1 axis0 rev - @- #- -> 10\n"},
        {"..dc:creator", 0, "step d0 from 1 axis0 rev Q'dc:creator' @- #- -> 10\n"},
    };
    expectCases(std::begin(cases), std::end(cases));
}

TEST(PathParser, AxisPrefixesCountOnlyWithTheirBang)
{
    // The short and the long form of a prefix give the same axis. Without the bang the word is an
    // ordinary name on axis 0. In "pred!!a" the second bang cannot begin a name, so a nameless
    // step is reported before the error.
    const Case cases[] = {
        {"subj!a", 0, "step d0 from 1 axis1 Q'a' @- #- -> 10\n"},
        {"subject!a", 0, "step d0 from 1 axis1 Q'a' @- #- -> 10\n"},
        {"pred!dc:title", 0, "step d0 from 1 axis2 Q'dc:title' @- #- -> 10\n"},
        {"predicate!dc:title", 0, "step d0 from 1 axis2 Q'dc:title' @- #- -> 10\n"},
        {"obj!a", 0, "step d0 from 1 axis3 Q'a' @- #- -> 10\n"},
        {"object!a", 0, "step d0 from 1 axis3 Q'a' @- #- -> 10\n"},
        {"stat!a", 0, "step d0 from 1 axis4 Q'a' @- #- -> 10\n"},
        {"statement!a:b", 0, "step d0 from 1 axis4 Q'a:b' @- #- -> 10\n"},
        {"subj!..*", 0, "step d0 from 1 axis1 rev - @- #- -> 10\n"},
        {"subject", 0, "step d0 from 1 axis0 Q'subject' @- #- -> 10\n"},
        {"stat", 0, "step d0 from 1 axis0 Q'stat' @- #- -> 10\n"},
        {"pred!!a", 100, "step d0 from 1 axis2 - @- #- -> 10\n"},
    };
    expectCases(std::begin(cases), std::end(cases));
}

TEST(PathParser, NamesAndUris)
{
    // Errors 101 and 102 arise while the terms of a step are still being read, so that step is not
    // reported; 100 is noticed only after the callback. Hence "a:1" leaves no trace, while "1a"
    // first yields a nameless step. Blanks are not skipped, and the second colon of "a:b:c" is
    // left over.
    const Case cases[] = {
        {"_:b1", 0, "step d0 from 1 axis0 Q'_:b1' @- #- -> 10\n"},
        {"a-b.c_d:e-f.g", 0, "step d0 from 1 axis0 Q'a-b.c_d:e-f.g' @- #- -> 10\n"},
        {"x:_y", 0, "step d0 from 1 axis0 Q'x:_y' @- #- -> 10\n"},
        {"title", 0, "step d0 from 1 axis0 Q'title' @- #- -> 10\n"},
        {"a:b:c", 100, "step d0 from 1 axis0 Q'a:b' @- #- -> 10\n"},
        {"x:", 102, ""},
        {"a:1", 102, ""},
        {"a#x:", 102, ""},
        {"1a", 100, "step d0 from 1 axis0 - @- #- -> 10\n"},
        {"<>", 0, "step d0 from 1 axis0 U'' @- #- -> 10\n"},
        {"<http://x/y#z w>", 0, "step d0 from 1 axis0 U'http://x/y#z w' @- #- -> 10\n"},
        {"<abc", 101, ""},
        {"a@<x", 101, ""},
        {"\xC3\xA9", 100, "step d0 from 1 axis0 - @- #- -> 10\n"},
        {"a b", 100, "step d0 from 1 axis0 Q'a' @- #- -> 10\n"},
        {"dc:creator / dc:title", 100, "step d0 from 1 axis0 Q'dc:creator' @- #- -> 10\n"},
        {"dc:title]", 100, "step d0 from 1 axis0 Q'dc:title' @- #- -> 10\n"},
    };
    expectCases(std::begin(cases), std::end(cases));
}

TEST(PathParser, LiteralsNumbersAndDatatypes)
{
    // A number is an optional minus sign and digits, kept as written: "007" keeps its zeros and
    // "-" alone is accepted. "12.5" therefore stops after 12. A "^^" with nothing behind it leaves
    // the literal untyped, but a single "^" is left-over text.
    const Case cases[] = {
        {"a@'it'", 0, "step d0 from 1 axis0 Q'a' @L'it' #- -> 10\n"},
        {"a@'it''", 100, "step d0 from 1 axis0 Q'a' @L'it' #- -> 10\n"},
        {"a@\"say 'x'\"", 0, "step d0 from 1 axis0 Q'a' @L'say 'x'' #- -> 10\n"},
        {"a@'x'^^xsd:string", 0, "step d0 from 1 axis0 Q'a' @L'x'^^Q'xsd:string' #- -> 10\n"},
        {"a@'x'^^<t:T>", 0, "step d0 from 1 axis0 Q'a' @L'x'^^U't:T' #- -> 10\n"},
        {"a@'x'^^", 0, "step d0 from 1 axis0 Q'a' @L'x' #- -> 10\n"},
        {"a@'x'^^<t", 101, ""},
        {"a@'x'^", 100, "step d0 from 1 axis0 Q'a' @L'x' #- -> 10\n"},
        {"a@-", 0, "step d0 from 1 axis0 Q'a' @L'-'^^int #- -> 10\n"},
        {"a@-12", 0, "step d0 from 1 axis0 Q'a' @L'-12'^^int #- -> 10\n"},
        {"a@007", 0, "step d0 from 1 axis0 Q'a' @L'007'^^int #- -> 10\n"},
        {"a@12.5", 100, "step d0 from 1 axis0 Q'a' @L'12'^^int #- -> 10\n"},
        {"a@1-2", 100, "step d0 from 1 axis0 Q'a' @L'1'^^int #- -> 10\n"},
        {"a@x:y#t", 0, "step d0 from 1 axis0 Q'a' @Q'x:y' #Q't' -> 10\n"},
        {"a@'x", 101, ""},
        {"a@'x\\", 101, ""},
    };
    expectCases(std::begin(cases), std::end(cases));
}

TEST(PathParser, EscapesInsideLiterals)
{
    struct Escape {
        // Includes its own quotes; the backslashes are doubled for C++ only.
        std::string literal;
        std::string decoded;
    };
    const Escape cases[] = {
        {"'a\\nb'", "a\nb"},
        {"'a\\rb\\tc'", "a\rb\tc"},
        {"'a\\qb'", "a\\qb"},
        {"'\\\"\\'\\\\'", "\"'\\"},
        {"'it\\'s'", "it's"},
        {"'a\\\nb'", "ab"},
        {"'a\\\r\nb'", "ab"},
        {"'a\\\rb'", "ab"},
        {"'\\u0041'", "A"},
        {"'\\U00e9'", "\xE9"},
        {"'\\u12Ab'", "\xAB"},
        {"'\\u00411'", "A1"},
        // Fewer than four hexadecimal digits: the escape stays as written.
        {"'a\\u12'", "a\\u12"},
        {"'\\u004'", "\\u004"},
        {"'\\U00g1'", "\\U00g1"},
        {"'\\u'", "\\u"},
        {"'\\u\\n'", "\\u\n"},
    };
    for (const Escape &c : cases) {
        Parsed parsed = parse("a@" + c.literal);
        EXPECT_EQ(parsed.code, 0) << c.literal;
        EXPECT_EQ(parsed.trace, "step d0 from 1 axis0 Q'a' @L'" + c.decoded + "' #- -> 10\n") << c.literal;
    }
}

TEST(PathParser, ConstraintsFollowTheirSubPathsInTextOrder)
{
    // Each sub-path starts from the node of the step it hangs on: in "a[b,c=1]" both b and c start
    // from 10. Inner constraints are reported before the outer one, and "/d" behind the bracket
    // goes on from 10 again. Inside brackets a leading slash does not lead to node 0. A constraint
    // is reported before its closing bracket is looked for, which is why the 103 cases show it.
    // The parser accepts "a[b=]"; the query builder is what refuses it.
    const Case cases[] = {
        {"a[b,c=1]", 0,
         "step d0 from 1 axis0 Q'a' @- #- -> 10\nstep d1 from 10 axis0 Q'b' @- #- -> 11\nconstraint on 11 cmp0 -\n"
         "step d1 from 10 axis0 Q'c' @- #- -> 12\nconstraint on 12 cmp1 L'1'^^int\n"},
        {"a[b[c='1']='2']/d", 0,
         "step d0 from 1 axis0 Q'a' @- #- -> 10\nstep d1 from 10 axis0 Q'b' @- #- -> 11\n"
         "step d2 from 11 axis0 Q'c' @- #- -> 12\nconstraint on 12 cmp1 L'1'\nconstraint on 11 cmp1 L'2'\n"
         "step d0 from 10 axis0 Q'd' @- #- -> 13\n"},
        {"dc:title[.='Foo']", 0,
         "step d0 from 1 axis0 Q'dc:title' @- #- -> 10\nconstraint on 10 cmp1 L'Foo'\n"},
        {"a[]", 0,
         "step d0 from 1 axis0 Q'a' @- #- -> 10\nstep d1 from 10 axis0 - @- #- -> 11\nconstraint on 11 cmp0 -\n"},
        {"a[/b]", 0,
         "step d0 from 1 axis0 Q'a' @- #- -> 10\nstep d1 from 10 axis0 - @- #- -> 11\n"
         "step d1 from 11 axis0 Q'b' @- #- -> 12\nconstraint on 12 cmp0 -\n"},
        {"a[b=]", 0,
         "step d0 from 1 axis0 Q'a' @- #- -> 10\nstep d1 from 10 axis0 Q'b' @- #- -> 11\nconstraint on 11 cmp1 -\n"},
        {"a[b][c]", 100,
         "step d0 from 1 axis0 Q'a' @- #- -> 10\nstep d1 from 10 axis0 Q'b' @- #- -> 11\nconstraint on 11 cmp0 -\n"},
        {"a[b='x'", 103,
         "step d0 from 1 axis0 Q'a' @- #- -> 10\nstep d1 from 10 axis0 Q'b' @- #- -> 11\nconstraint on 11 cmp1 L'x'\n"},
        {"a[!x]", 103,
         "step d0 from 1 axis0 Q'a' @- #- -> 10\nstep d1 from 10 axis0 - @- #- -> 11\nconstraint on 11 cmp0 -\n"},
        {"a[b = 1]", 103,
         "step d0 from 1 axis0 Q'a' @- #- -> 10\nstep d1 from 10 axis0 Q'b' @- #- -> 11\nconstraint on 11 cmp0 -\n"},
        {"a[b", 103,
         "step d0 from 1 axis0 Q'a' @- #- -> 10\nstep d1 from 10 axis0 Q'b' @- #- -> 11\nconstraint on 11 cmp0 -\n"},
        {"a[x:]", 102, "step d0 from 1 axis0 Q'a' @- #- -> 10\n"},
    };
    expectCases(std::begin(cases), std::end(cases));
}

TEST(PathParser, ComparisonOperators)
{
    struct Operator {
        const char *text;
        int comparison;
    };
    const Operator cases[] = {
        {"=", PATH_CMP_EQ},  {"!=", PATH_CMP_NE}, {"<", PATH_CMP_LT},    {">", PATH_CMP_GT},
        {"<=", PATH_CMP_LE}, {">=", PATH_CMP_GE}, {"~", PATH_CMP_MATCH}, {"!~", PATH_CMP_NOT_MATCH},
    };
    for (const Operator &c : cases) {
        // For "<" the path reads "a[.<<v>]", where the first bracket is the operator and the
        // second opens the URI. For "<=" the longer operator must win, or the equals sign would be
        // taken for the start of the value.
        Parsed parsed = parse(std::string("a[.") + c.text + "<v>]");
        EXPECT_EQ(parsed.code, 0) << c.text;
        EXPECT_EQ(parsed.trace, "step d0 from 1 axis0 Q'a' @- #- -> 10\nconstraint on 10 cmp" +
                                    std::to_string(c.comparison) + " U'v'\n")
            << c.text;
    }
}

TEST(PathParser, NestingIsBoundedAtSixtyFourLevels)
{
    Parsed deepest = parse(nestedPath(PATH_MAX_NESTING));
    EXPECT_EQ(deepest.code, 0);
    // The outermost step has depth 0, so 64 levels of brackets put the innermost one at d64.
    EXPECT_NE(deepest.trace.find("step d64 "), std::string::npos);
    Parsed tooDeep = parse(nestedPath(PATH_MAX_NESTING + 1));
    EXPECT_EQ(tooDeep.code, PATH_E_NESTING_TOO_DEEP);
    // Constraints are reported on the way out of the nesting, and this parse stops on the way in.
    EXPECT_EQ(tooDeep.trace.find("constraint"), std::string::npos);
    // A deep outside text ends early, well before the stack could run out.
    EXPECT_EQ(parse(std::string(1000000, '[')).code, PATH_E_NESTING_TOO_DEEP);
    EXPECT_EQ(parse(nestedPath(100000)).code, PATH_E_NESTING_TOO_DEEP);
}

TEST(PathParser, EndNodeAndCallbackResults)
{
    EXPECT_EQ(parse("").endNode, 10);
    EXPECT_EQ(parse(".").endNode, 1);
    // Steps inside brackets use up nodes but do not move the end: a is 10, b is 11, c is 12 and d
    // is 13, yet the path ends at 12.
    EXPECT_EQ(parse("a[b]/c[d]").endNode, 12);
    // The end node is written even though the path fails at the blank, because the step to 10 had
    // been made.
    EXPECT_EQ(parse("a b").endNode, 10);

    // The calls are step a, step b, the constraint on b and step c. Stopping at the second leaves
    // out the constraint; stopping at the third, below, leaves out step c.
    Parsed stopped = parse("a[b]/c", 2);
    EXPECT_EQ(stopped.code, 7);
    EXPECT_EQ(stopped.trace,
              "step d0 from 1 axis0 Q'a' @- #- -> 10\nstep d1 from 10 axis0 Q'b' @- #- -> 11\n");
    EXPECT_EQ(parse("a[b]/c", 3).code, 7);
    EXPECT_EQ(parse("a[b]/c", 3).trace.find("Q'c'"), std::string::npos);
}

TEST(PathParser, WithoutCallbacksTheTextIsStillChecked)
{
    PathParser *parser = pathParserCreate();
    ASSERT_NE(parser, nullptr);
    NodeRef endNode = 0;
    // With no step callback to supply nodes the path stays where it began: on 5 here, on 0 for the
    // leading slash below.
    EXPECT_EQ(pathParse(parser, "a[b='x']/c", 5, &endNode), 0);
    EXPECT_EQ(endNode, 5);
    EXPECT_EQ(pathParse(parser, "/a", 5, &endNode), 0);
    EXPECT_EQ(endNode, 0);
    EXPECT_EQ(pathParse(parser, "a[b", 5, &endNode), PATH_E_MISSING_END_OF_CONSTRAINT);
    pathParserDestroy(parser);
}

TEST(PathParser, ArgumentsAndStorageFailure)
{
    PathParser *parser = pathParserCreate();
    ASSERT_NE(parser, nullptr);
    // A mark that the refused calls below must leave alone.
    NodeRef endNode = 42;
    EXPECT_EQ(pathParse(nullptr, "a", 1, &endNode), 2);
    EXPECT_EQ(pathParse(parser, nullptr, 1, &endNode), 2);
    EXPECT_EQ(pathParse(parser, "a", 1, nullptr), 2);
    // Node 0 is where a leading slash starts, and it is refused as a context node.
    EXPECT_EQ(pathParse(parser, "a", 0, &endNode), 2);
    EXPECT_EQ(endNode, 42);
    EXPECT_EQ(pathParserSetUserData(nullptr, nullptr), 2);
    EXPECT_EQ(pathParserSetStepCallback(nullptr, onStep), 2);
    EXPECT_EQ(pathParserSetConstraintCallback(nullptr, onConstraint), 2);

    Recorder recorder;
    pathParserSetUserData(parser, &recorder);
    pathParserSetStepCallback(parser, onStep);
    EXPECT_EQ(pathParse(parser, "first", 1, &endNode), 0); // storage now held
    // Counts the storage held since the first parse. The longer path needs a larger block, and the
    // allocation of that block is made to fail.
    long liveBefore = memLiveBlocks();
    memSetFailAt(1);
    EXPECT_EQ(pathParse(parser, "a much longer path than before", 1, &endNode), PATH_E_NO_MEMORY);
    memSetFailAt(0);
    // Still the end node of "first", as the failed call wrote none.
    EXPECT_EQ(endNode, 10);
    EXPECT_EQ(parser->storage, nullptr);
    // One block fewer: the old storage is given up, not kept, when its replacement cannot be had.
    EXPECT_EQ(memLiveBlocks(), liveBefore - 1);
    EXPECT_EQ(recorder.calls, 1);
    // Code 100 comes from the blank after "a". Getting that far shows that the parser can be used
    // again after the failure.
    EXPECT_EQ(pathParse(parser, "a much longer path than before", 1, &endNode), 100);
    pathParserDestroy(parser);
    pathParserDestroy(nullptr);
}

} // namespace
