// path_query.cpp - the parser callbacks that write a select query, and buildPathQuery.
//
// Node references as this generator uses them: 0 is the root node (any node
// at all, written as one shared variable made at its first use), 1 is the
// start node (written as startTerm), 2 and up the offset in `patterns` where
// the node's term begins. Offsets 0 and 1 never start a term, since every
// term stands inside a group that begins with " (". The pattern text only
// grows during the parse, so every offset handed out stays valid.
#include "path_query.h"

#include "common/last_error.h"
#include "common/memory.h"
#include "common/text.h"
#include "path_parser.h"
#include "text_buffer.h"

#include <string.h>

const char PATH_MESSAGE_MISSING_END_QUOTE[] = "Missing end quote.";
const char PATH_MESSAGE_EMPTY_LOCAL_PART[] = "Empty local part of a QName.";
const char PATH_MESSAGE_MISSING_END_OF_CONSTRAINT[] = "Missing end of constraint.";
const char PATH_MESSAGE_NESTING_TOO_DEEP[] = "Constraints nested more than 64 levels deep.";
const char PATH_MESSAGE_MISSING_VALUE[] = "Missing value after comparison operator.";

namespace {

static_assert(PATH_MAX_NESTING == 64, "the nesting message names the limit");

const char RDF_TYPE_TERM[] = "<http://www.w3.org/1999/02/22-rdf-syntax-ns#type>";

// Codes of the callbacks and of the end of the walk; they never leave this file.
enum {
    QUERY_E_NO_MEMORY = 1,
    QUERY_E_NO_RESULT_NODE = 10000,     // the path ends on no node the query could select
    QUERY_E_NO_COMPARISON_TERM = 10001, // a comparison on the root node before it has a variable
    QUERY_E_MISSING_VALUE = 10002       // an operator with nothing behind it
};

enum : NodeRef { ROOT_NODE = 0, START_NODE = 1 };

struct PathQueryState {
    char *startTerm;                    // "<uri>", or what a value-only root step gave
    TextBuffer patterns;
    NodeRef rootNode;                   // offset of the root variable; 0 while there is none
    TextBuffer conditions;
    char variableName[VARIABLE_NAME_CAPACITY];
};

bool isIntegerLiteral(const PathTerm &term)
{
    // Numbers carry the constant itself; a literal typed by hand compares as text.
    return term.kind == PATH_TERM_LITERAL && term.datatype != nullptr &&
           (term.datatype == PATH_XSD_INTEGER || strcmp(term.datatype, PATH_XSD_INTEGER) == 0);
}

// The append routines below return 0, or 1 when an allocation failed; a
// chain of them joined with || stops at the first failure.

// "<" text ">", reserved at once.
int appendBracketed(TextBuffer &buffer, const char *text)
{
    size_t length = strlen(text);
    if (textReserve(buffer, static_cast<size_t>(buffer.length) + length + 2) == nullptr)
        return 1;
    char *out = buffer.data + buffer.length;
    out[0] = '<';
    memcpy(out + 1, text, length);
    out[length + 1] = '>';
    buffer.length += static_cast<int32_t>(length + 2);
    return 0;
}

int appendTerm(TextBuffer &buffer, const PathTerm &term)
{
    switch (term.kind) {
    case PATH_TERM_URI:
    case PATH_TERM_QNAME:
        return appendBracketed(buffer, term.text);
    case PATH_TERM_LITERAL:
        break;
    default:
        return 0;
    }
    if (isIntegerLiteral(term))
        return textAppend(buffer, term.text);   // a number stands unquoted

    size_t length = strlen(term.text);
    size_t needed = static_cast<size_t>(buffer.length) + 2 * length + 2;
    if (term.datatype != nullptr)
        needed += strlen(term.datatype) + 4;
    if (textReserve(buffer, needed) == nullptr)
        return 1;
    // appendQuoted's NUL lands at most in the block's spare byte.
    char *end = appendQuoted(buffer.data + buffer.length, term.text);
    buffer.length = static_cast<int32_t>(end - buffer.data);
    if (term.datatype == nullptr)
        return 0;
    if (term.datatypeIsQName)
        return textAppend(buffer, "^^") || textAppend(buffer, term.datatype);
    return textAppend(buffer, "^^<") || textAppend(buffer, term.datatype) || textAppendChar(buffer, '>');
}

int appendFreshVariable(PathQueryState &state)
{
    nextVariableName(state.variableName);
    return textAppendChar(state.patterns, '?') || textAppend(state.patterns, state.variableName);
}

// The term of the node a step starts from. A subject step leads to this very
// mention of its context node.
int appendContextTerm(PathQueryState &state, NodeRef contextNode, int32_t axis, NodeRef *resultNode)
{
    if (axis == PATH_AXIS_SUBJECT && resultNode != nullptr)
        *resultNode = state.patterns.length;
    if (contextNode == START_NODE)
        return textAppend(state.patterns, state.startTerm);
    if (contextNode != ROOT_NODE)
        return textAppendTermAt(state.patterns, state.patterns, contextNode);
    if (state.rootNode != ROOT_NODE)
        return textAppendTermAt(state.patterns, state.patterns, state.rootNode);
    state.rootNode = state.patterns.length;     // the root variable is made here
    return appendFreshVariable(state);
}

// The term of a step's far end: its value, or a fresh variable.
int appendTargetTerm(PathQueryState &state, const PathStep &step, NodeRef *resultNode)
{
    if (step.axis == PATH_AXIS_DEFAULT || step.axis == PATH_AXIS_OBJECT)
        *resultNode = state.patterns.length;
    if (step.valueTerm.kind != PATH_TERM_NONE)
        return appendTerm(state.patterns, step.valueTerm);
    return appendFreshVariable(state);
}

bool isValueOnlyRootStep(const PathStep &step)
{
    return step.depth == 0 && step.contextNode == ROOT_NODE && step.axis == PATH_AXIS_DEFAULT &&
           step.nameTerm.kind == PATH_TERM_NONE;
}

// "/@value" makes the value the start node instead of writing a pattern.
int replaceStartTerm(PathQueryState &state, const PathTerm &value, NodeRef *resultNode)
{
    int32_t mark = state.patterns.length;
    if (appendTerm(state.patterns, value) || textAppendChar(state.patterns, '\0'))
        return 1;
    char *term = duplicateString(state.patterns.data + mark);
    state.patterns.length = mark;
    if (term == nullptr)
        return 1;
    memFree(state.startTerm);
    state.startTerm = term;
    *resultNode = START_NODE;
    return 0;
}

// A forward step writes (context name target), a reverse one (target name context).
int appendStepPattern(PathQueryState &state, const PathStep &step, NodeRef *resultNode)
{
    if (textAppend(state.patterns, " ("))
        return 1;
    if (step.reverse ? appendTargetTerm(state, step, resultNode)
                     : appendContextTerm(state, step.contextNode, step.axis, resultNode))
        return 1;
    if (textAppendChar(state.patterns, ' '))
        return 1;
    if (step.axis == PATH_AXIS_PREDICATE)
        *resultNode = state.patterns.length;
    if (step.nameTerm.kind != PATH_TERM_NONE ? appendTerm(state.patterns, step.nameTerm)
                                             : appendFreshVariable(state))
        return 1;
    if (textAppendChar(state.patterns, ' '))
        return 1;
    if (step.reverse ? appendContextTerm(state, step.contextNode, step.axis, resultNode)
                     : appendTargetTerm(state, step, resultNode))
        return 1;
    return textAppendChar(state.patterns, ')');
}

int appendTypePattern(PathQueryState &state, NodeRef node, const PathTerm &type)
{
    return textAppend(state.patterns, " (") || appendContextTerm(state, node, PATH_AXIS_DEFAULT, nullptr) ||
           textAppendChar(state.patterns, ' ') || textAppend(state.patterns, RDF_TYPE_TERM) ||
           textAppendChar(state.patterns, ' ') || appendTerm(state.patterns, type) ||
           textAppendChar(state.patterns, ')');
}

int queryStepCallback(void *userData, const PathStep *step, NodeRef *resultNode)
{
    PathQueryState &state = *static_cast<PathQueryState *>(userData);
    int failed = 0;
    if (isValueOnlyRootStep(*step)) {
        if (step->valueTerm.kind != PATH_TERM_NONE)
            failed = replaceStartTerm(state, step->valueTerm, resultNode);
    } else {
        failed = appendStepPattern(state, *step, resultNode);
    }
    if (failed == 0 && step->typeTerm.kind != PATH_TERM_NONE)
        failed = appendTypePattern(state, *resultNode, step->typeTerm);
    return failed != 0 ? QUERY_E_NO_MEMORY : 0;
}

const char *operatorText(const PathConstraint &constraint)
{
    bool integer = isIntegerLiteral(constraint.valueTerm);
    switch (constraint.comparison) {
    case PATH_CMP_EQ: return integer ? " == " : " eq ";
    case PATH_CMP_NE: return integer ? " != " : " ne ";
    case PATH_CMP_LT: return " < ";
    case PATH_CMP_GT: return " > ";
    case PATH_CMP_LE: return " <= ";
    case PATH_CMP_GE: return " >= ";
    case PATH_CMP_MATCH: return " ~~ ";
    default: return " !~ ";
    }
}

// Appends the term of `node` to `conditions`.
int appendNodeCondition(PathQueryState &state, NodeRef node)
{
    if (node == START_NODE)
        return textAppend(state.conditions, state.startTerm);
    return textAppendTermAt(state.conditions, state.patterns, node == ROOT_NODE ? state.rootNode : node);
}

int queryConstraintCallback(void *userData, const PathConstraint *constraint)
{
    PathQueryState &state = *static_cast<PathQueryState *>(userData);
    // Without an operator the sub-path's patterns only demand that such statements exist.
    if (constraint->comparison == PATH_CMP_NONE)
        return 0;
    // A comparison is never sent with a side missing.
    if (constraint->valueTerm.kind == PATH_TERM_NONE)
        return QUERY_E_MISSING_VALUE;
    if (constraint->node == ROOT_NODE && state.rootNode == ROOT_NODE)
        return QUERY_E_NO_COMPARISON_TERM;
    bool failed = textAppendChar(state.conditions, ' ') || appendNodeCondition(state, constraint->node) ||
                  textAppend(state.conditions, operatorText(*constraint)) ||
                  appendTerm(state.conditions, constraint->valueTerm);
    return failed ? QUERY_E_NO_MEMORY : 0;
}

// A path that ends on the start node, or on the root node before it has a
// variable, selects from the pattern of any statement, " (?a ?b ?c)"; a start
// node is then compared with the column it can stand in (a literal or a
// number only as an object, anything else as a subject).
int selectFromAnyStatement(PathQueryState &state, NodeRef &endNode)
{
    if (state.patterns.length != 0)
        return QUERY_E_NO_RESULT_NODE;
    state.rootNode = 2;
    NodeRef objectNode = 0;
    bool failed = textAppend(state.patterns, " (") || appendFreshVariable(state) ||
                  textAppendChar(state.patterns, ' ') || appendFreshVariable(state) ||
                  textAppendChar(state.patterns, ' ');
    if (!failed) {
        objectNode = state.patterns.length;
        failed = appendFreshVariable(state) || textAppendChar(state.patterns, ')');
    }
    if (failed)
        return QUERY_E_NO_MEMORY;
    if (endNode != START_NODE)
        return 0;
    endNode = ROOT_NODE;
    char first = state.startTerm[0];
    bool literal = first == '"' || first == '\'';
    bool number = first >= '0' && first <= '9';     // "-" does not count
    if (literal || number)
        state.rootNode = objectNode;
    failed = textAppendChar(state.conditions, ' ') ||
             textAppendTermAt(state.conditions, state.patterns, state.rootNode) ||
             textAppend(state.conditions, number ? " == " : " eq ") ||
             textAppend(state.conditions, state.startTerm);
    return failed ? QUERY_E_NO_MEMORY : 0;
}

// "select " term " from " database " where" patterns [" and" conditions], allocated once.
char *writeQuery(const PathQueryState &state, NodeRef endNode, const char *databaseName)
{
    const TextBuffer &patterns = state.patterns;
    NodeRef selected = endNode != ROOT_NODE ? endNode : state.rootNode;
    size_t termLength = textTermLengthAt(patterns, selected);
    size_t databaseLength = strlen(databaseName);
    size_t patternsLength = static_cast<size_t>(patterns.length);
    size_t conditionsLength = static_cast<size_t>(state.conditions.length);
    size_t length = 7 + termLength + 6 + databaseLength + 6 + patternsLength +
                    (conditionsLength != 0 ? 4 + conditionsLength : 0);
    char *query = static_cast<char *>(memAlloc(length + 1));
    if (query == nullptr)
        return nullptr;
    char *out = query;
    out = appendString(out, "select ");
    out = appendRange(out, patterns.data + selected, patterns.data + selected + termLength);
    out = appendString(out, " from ");
    out = appendString(out, databaseName);
    out = appendString(out, " where");
    out = appendRange(out, patterns.data, patterns.data + patternsLength);
    if (conditionsLength != 0) {
        out = appendString(out, " and");
        appendRange(out, state.conditions.data, state.conditions.data + conditionsLength);
    }
    return query;
}

ResultCode syntaxError(const char *message)
{
    setLastErrorTexts("", message);
    return VL_E_SYNTAX;
}

// Turns a code of the parse or of the walk's end into the caller's result.
ResultCode reportFailure(int code)
{
    switch (code) {
    case PATH_E_TRAILING_TEXT: return failWith(VL_E_SYNTAX);
    case PATH_E_MISSING_END_QUOTE: return syntaxError(PATH_MESSAGE_MISSING_END_QUOTE);
    case PATH_E_EMPTY_LOCAL_PART: return syntaxError(PATH_MESSAGE_EMPTY_LOCAL_PART);
    case PATH_E_MISSING_END_OF_CONSTRAINT: return syntaxError(PATH_MESSAGE_MISSING_END_OF_CONSTRAINT);
    case PATH_E_NESTING_TOO_DEEP: return syntaxError(PATH_MESSAGE_NESTING_TOO_DEEP);
    case QUERY_E_MISSING_VALUE: return syntaxError(PATH_MESSAGE_MISSING_VALUE);
    case QUERY_E_NO_RESULT_NODE:
    case QUERY_E_NO_COMPARISON_TERM: return failWith(VL_E_UNTRANSLATABLE);
    default: return failWith(VL_E_OUT_OF_MEMORY);
    }
}

int runParse(PathQueryState &state, const char *path, NodeRef &endNode)
{
    PathParser *parser = pathParserCreate();
    if (parser == nullptr)
        return QUERY_E_NO_MEMORY;
    pathParserSetUserData(parser, &state);
    pathParserSetStepCallback(parser, queryStepCallback);
    pathParserSetConstraintCallback(parser, queryConstraintCallback);
    int code = pathParse(parser, path, START_NODE, &endNode);
    pathParserDestroy(parser);
    return code;
}

char *makeStartTerm(const char *uri)
{
    size_t length = strlen(uri);
    char *term = static_cast<char *>(memAlloc(length + 3));
    if (term != nullptr) {
        term[0] = '<';
        memcpy(term + 1, uri, length);
        term[length + 1] = '>';
        term[length + 2] = '\0';
    }
    return term;
}

} // namespace

void nextVariableName(char name[VARIABLE_NAME_CAPACITY])
{
    for (int i = 0; i < VARIABLE_NAME_CAPACITY - 1; ++i) {
        if (name[i] == '\0') {
            name[i] = 'a';
            name[i + 1] = '\0';
            return;
        }
        if (name[i] != 'z') {
            ++name[i];
            return;
        }
        name[i] = 'a';      // carry into the next character
    }
}

ResultCode buildPathQuery(const char *databaseName, const char *uri, const char *path, char **outQuery)
{
    if (databaseName == nullptr || uri == nullptr || path == nullptr || outQuery == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    PathQueryState state = {};
    state.startTerm = makeStartTerm(uri);
    NodeRef endNode = START_NODE;
    int code = state.startTerm != nullptr ? runParse(state, path, endNode) : QUERY_E_NO_MEMORY;
    if (code == 0 && (endNode == START_NODE || (endNode == ROOT_NODE && state.rootNode == ROOT_NODE)))
        code = selectFromAnyStatement(state, endNode);
    char *query = nullptr;
    if (code == 0) {
        query = writeQuery(state, endNode, databaseName);
        if (query == nullptr)
            code = QUERY_E_NO_MEMORY;
    }
    memFree(state.startTerm);
    textFree(state.patterns);
    textFree(state.conditions);
    if (code != 0)
        return reportFailure(code);
    *outQuery = query;
    return VL_OK;
}
