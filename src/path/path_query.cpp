// path_query.cpp - the parser callbacks that write a select query, and buildPathQuery.
//
// Node references as this generator uses them: 0 is the root node (any node
// at all, written as one shared variable made at its first use), 1 is the
// start node (written as startTerm). Every other node is a term written into
// `patterns`, named by the offset where the term begins and, when it is
// known for good, the term's length, so that writing the node again needs
// no search for the term's end:
//     offset * 128 + length    a length of 0 to 126 that no later text can change
//     offset * 128 + 127       a term measured where it is used (textTermLengthAt)
//     -offset                  the same, for an offset too large for the first form
// Offsets 0 and 1 never start a term, since every term stands inside a group
// that begins with " (", so no term's node is 0 or 1. The pattern text only
// grows during the parse, so every node handed out stays valid.
//
// The writers write through a plain pointer into room their caller reserved
// at once from the bounds the *Room functions give: a long path makes
// hundreds of writes of a few bytes each, and testing the room before each
// one cost more than the writing.
#include "path_query.h"

#include "common/last_error.h"
#include "common/memory.h"
#include "common/text.h"
#include "metadata/vocabulary.h"
#include "common/byte_copy.h"
#include "path_parser.h"
#include "plain_path_query.h"
#include "text_buffer.h"

#include <string.h>

const char PATH_MESSAGE_MISSING_END_QUOTE[] = "Missing end quote.";
const char PATH_MESSAGE_EMPTY_LOCAL_PART[] = "Empty local part of a QName.";
const char PATH_MESSAGE_MISSING_END_OF_CONSTRAINT[] = "Missing end of constraint.";
const char PATH_MESSAGE_NESTING_TOO_DEEP[] = "Constraints nested more than 64 levels deep.";
const char PATH_MESSAGE_MISSING_VALUE[] = "Missing value after comparison operator.";

namespace {

static_assert(PATH_MAX_NESTING == 64, "the nesting message names the limit");

const char RDF_TYPE_TERM[] = TERM_RDF_TYPE;
const size_t RDF_TYPE_LENGTH = sizeof RDF_TYPE_TERM - 1;

// A first guess at the pattern text per byte of a path, so that most paths
// reserve their buffer once; a longer text grows it.
const size_t PATTERN_ROOM_PER_PATH_BYTE = 2;

// Room a fresh variable may take: "?" and the longest name.
const size_t FRESH_VARIABLE_ROOM = VARIABLE_NAME_CAPACITY;

// Codes of the callbacks and of the end of the walk; they never leave this file.
enum {
    QUERY_E_NO_MEMORY = 1,
    QUERY_E_NO_RESULT_NODE = 10000,     // the path ends on no node the query could select
    QUERY_E_NO_COMPARISON_TERM = 10001, // a comparison on the root node before it has a variable
    QUERY_E_MISSING_VALUE = 10002       // an operator with nothing behind it
};

enum : NodeRef {
    ROOT_NODE = 0,
    START_NODE = 1
};

const size_t MEASURED = 127; // the length field of a node whose term is measured
const int32_t LARGEST_SHORT_OFFSET = INT32_MAX / 128;

NodeRef termNode(int32_t offset, size_t length)
{
    if (offset > LARGEST_SHORT_OFFSET)
        return -offset;
    return offset * 128 + static_cast<NodeRef>(length < MEASURED ? length : MEASURED);
}

// The query text of the start node: "<" uri ">" written from the caller's
// URI as it stands, or the heap text a value-only root step made.
struct StartTerm {
    const char *text;
    size_t textLength;
    bool bracketed; // written between "<" and ">"
    char *owned;    // the heap text, or null
};

struct PathQueryState {
    StartTerm startTerm;
    TextBuffer patterns;
    NodeRef rootNode; // the root variable's node; 0 while there is none
    TextBuffer conditions;
    // The last fresh variable as written: "?" and its name, which
    // nextVariableName advances.
    char variable[1 + VARIABLE_NAME_CAPACITY];
    size_t variableLength; // its "?" included
};

inline bool isIntegerLiteral(const PathTerm &term)
{
    // Numbers carry the constant itself; a literal typed by hand compares as text.
    return term.kind == PATH_TERM_LITERAL && term.datatype != nullptr &&
           (term.datatype == PATH_XSD_INTEGER || strcmp(term.datatype, PATH_XSD_INTEGER) == 0);
}

inline bool isBracketedTerm(const PathTerm &term)
{
    return term.kind == PATH_TERM_URI || term.kind == PATH_TERM_QNAME;
}

inline char *writeBracketed(char *out, const char *text, size_t length)
{
    *out = '<';
    out = copyBytes(out + 1, text, length);
    *out = '>';
    return out + 1;
}

size_t literalRoom(const PathTerm &term)
{
    if (term.kind != PATH_TERM_LITERAL)
        return 0;
    if (isIntegerLiteral(term))
        return term.length;
    // The quoted form's NUL lands in room reserved for what follows, or in
    // the block's spare byte.
    size_t room = 2 * term.length + 2;
    if (term.datatype != nullptr)
        room += strlen(term.datatype) + 4;
    return room;
}

// A number as it stands; any other literal quoted, with "^^" and its
// datatype behind it when it has one; nothing for an empty term.
char *writeLiteral(char *out, const PathTerm &term)
{
    if (term.kind != PATH_TERM_LITERAL)
        return out;
    if (isIntegerLiteral(term))
        return copyBytes(out, term.text, term.length);
    out = appendQuotedRange(out, term.text, term.text + term.length);
    if (term.datatype == nullptr)
        return out;
    size_t datatypeLength = strlen(term.datatype);
    out[0] = '^';
    out[1] = '^';
    if (term.datatypeIsQName)
        return copyBytes(out + 2, term.datatype, datatypeLength);
    return writeBracketed(out + 2, term.datatype, datatypeLength);
}

// A number read from the path, written as it stands.
inline bool isNumber(const PathTerm &term)
{
    return term.kind == PATH_TERM_LITERAL && term.datatype == PATH_XSD_INTEGER;
}

inline size_t termRoom(const PathTerm &term)
{
    if (isBracketedTerm(term))
        return term.length + 2;
    return isNumber(term) ? term.length : literalRoom(term);
}

// Names and URIs between brackets, literals by writeLiteral.
inline char *writeTerm(char *out, const PathTerm &term)
{
    if (isBracketedTerm(term))
        return writeBracketed(out, term.text, term.length);
    return isNumber(term) ? copyBytes(out, term.text, term.length) : writeLiteral(out, term);
}

// The length a node of the term written at [begin, end) carries: a literal
// typed by hand may stand unquoted and hold anything, and a datatype is not
// part of the term, so those are measured.
inline size_t writtenTermLength(const PathTerm &term, const char *begin, const char *end)
{
    if (isBracketedTerm(term) || (term.kind == PATH_TERM_LITERAL && term.datatype == nullptr) ||
        isNumber(term))
        return static_cast<size_t>(end - begin);
    return MEASURED;
}

inline size_t startTermLength(const StartTerm &term)
{
    return term.textLength + (term.bracketed ? 2 : 0);
}

inline char *writeStartTerm(char *out, const StartTerm &term)
{
    if (term.bracketed)
        return writeBracketed(out, term.text, term.textLength);
    return copyBytes(out, term.text, term.textLength);
}

char firstCharOfStartTerm(const StartTerm &term)
{
    if (term.bracketed)
        return '<';
    return term.textLength != 0 ? term.text[0] : '\0';
}

inline char *writeFreshVariable(PathQueryState &state, char *out)
{
    char &first = state.variable[1];
    if (first >= 'a' && first < 'z') { // no carry: 25 names out of 26
        ++first;
    } else {
        nextVariableName(state.variable + 1);
        if (state.variable[state.variableLength] != '\0')
            ++state.variableLength;
    }
    return copyBytes(out, state.variable, state.variableLength);
}

// Length of the term that begins at `offset` in the first `length` bytes of `data`.
size_t measureTermAt(const char *data, int32_t length, int32_t offset)
{
    TextBuffer text = {const_cast<char *>(data), length, 0};
    return textTermLengthAt(text, offset);
}

// A node about to be written again.
struct NodeSource {
    enum Kind {
        START,
        NEW_ROOT,
        TERM
    } kind;            // NEW_ROOT: the root variable is made here
    int32_t offset;    // of a TERM in `patterns`
    size_t length;     // of its text, or the room a NEW_ROOT takes
    size_t nodeLength; // what a node of a copy of it carries
    // A measured term that runs to the end of the pattern text: an unquoted
    // literal that opens a quote or "<" and never closes it. Its copy reaches
    // on into whatever has been written before it, so it is measured again there.
    bool reachesEnd;
};

inline NodeSource nodeSource(const PathQueryState &state, NodeRef node)
{
    if (node == START_NODE)
        return {NodeSource::START, 0, startTermLength(state.startTerm), MEASURED, false};
    if (node == ROOT_NODE) {
        if (state.rootNode == ROOT_NODE)
            return {NodeSource::NEW_ROOT, 0, FRESH_VARIABLE_ROOM, 0, false};
        node = state.rootNode;
    }
    if (node > 0 && (node & 127) != static_cast<NodeRef>(MEASURED)) {
        size_t length = static_cast<size_t>(node & 127);
        return {NodeSource::TERM, node / 128, length, length, false};
    }
    int32_t offset = node < 0 ? -node : node / 128;
    size_t length = measureTermAt(state.patterns.data, state.patterns.length, offset);
    bool reachesEnd = static_cast<size_t>(offset) + length == static_cast<size_t>(state.patterns.length);
    return {NodeSource::TERM, offset, length, MEASURED, reachesEnd};
}

// Room the node takes when `before` more bytes may be written ahead of it.
inline size_t nodeRoom(const NodeSource &source, size_t before)
{
    return source.length + (source.reachesEnd ? before : 0);
}

char *writeRareNode(PathQueryState &state, char *out, const NodeSource &source)
{
    char *data = state.patterns.data;
    if (source.kind == NodeSource::START)
        return writeStartTerm(out, state.startTerm);
    if (source.kind == NodeSource::NEW_ROOT) {
        char *end = writeFreshVariable(state, out);
        state.rootNode = termNode(static_cast<int32_t>(out - data), static_cast<size_t>(end - out));
        return end;
    }
    size_t length = measureTermAt(data, static_cast<int32_t>(out - data), source.offset);
    return copyBytes(out, data + source.offset, length);
}

// Writes the node into `patterns`.
inline char *writeNodeToPatterns(PathQueryState &state, char *out, const NodeSource &source)
{
    // Most often a term written before, copied from where it stands.
    if (source.kind == NodeSource::TERM && !source.reachesEnd)
        return copyBytes(out, state.patterns.data + source.offset, source.length);
    return writeRareNode(state, out, source);
}

inline int32_t offsetIn(const TextBuffer &buffer, const char *place)
{
    return static_cast<int32_t>(place - buffer.data);
}

bool isValueOnlyRootStep(const PathStep &step)
{
    return step.depth == 0 && step.contextNode == ROOT_NODE && step.axis == PATH_AXIS_DEFAULT &&
           step.nameTerm.kind == PATH_TERM_NONE;
}

// "/@value" makes the value the start node instead of writing a pattern.
int replaceStartTerm(PathQueryState &state, const PathTerm &value, NodeRef *resultNode)
{
    // Written behind the pattern text first, where there is room to spare.
    char *begin = textRoomFor(state.patterns, termRoom(value) + 1);
    if (begin == nullptr)
        return 1;
    char *end = writeTerm(begin, value);
    char *term = duplicateRange(begin, end);
    if (term == nullptr)
        return 1;
    memFree(state.startTerm.owned);
    state.startTerm = {term, static_cast<size_t>(end - begin), false, term};
    *resultNode = START_NODE;
    return 0;
}

// The far end of a step: its value, or a fresh variable. The default and
// object axes lead there.
inline char *writeTargetTerm(PathQueryState &state, char *out, const PathStep &step, NodeRef *resultNode)
{
    char *end;
    size_t length;
    if (step.valueTerm.kind != PATH_TERM_NONE) {
        end = writeTerm(out, step.valueTerm);
        length = writtenTermLength(step.valueTerm, out, end);
    } else {
        end = writeFreshVariable(state, out);
        length = static_cast<size_t>(end - out);
    }
    if (step.axis == PATH_AXIS_DEFAULT || step.axis == PATH_AXIS_OBJECT)
        *resultNode = termNode(offsetIn(state.patterns, out), length);
    return end;
}

// The node the step starts from. A subject step leads to this very mention of it.
inline char *writeContextTerm(PathQueryState &state, char *out, const PathStep &step,
                              const NodeSource &context, NodeRef *resultNode)
{
    char *end = writeNodeToPatterns(state, out, context);
    if (step.axis == PATH_AXIS_SUBJECT) {
        size_t length =
            context.kind == NodeSource::NEW_ROOT ? static_cast<size_t>(end - out) : context.nodeLength;
        *resultNode = termNode(offsetIn(state.patterns, out), length);
    }
    return end;
}

// " " name " ": the step's name, or a fresh variable; a predicate step leads there.
inline char *writeNameTerm(PathQueryState &state, char *out, const PathStep &step, NodeRef *resultNode)
{
    *out++ = ' ';
    char *end =
        step.nameTerm.kind != PATH_TERM_NONE ? writeTerm(out, step.nameTerm) : writeFreshVariable(state, out);
    if (step.axis == PATH_AXIS_PREDICATE)
        *resultNode = termNode(offsetIn(state.patterns, out), static_cast<size_t>(end - out));
    *end = ' ';
    return end + 1;
}

// A forward step writes " (context name target)", a reverse one " (target
// name context)". A statement step leaves *resultNode 0: the root node.
int writeStepPattern(PathQueryState &state, const PathStep &step, NodeRef *resultNode)
{
    NodeSource context = nodeSource(state, step.contextNode);
    size_t nameRoom = step.nameTerm.kind != PATH_TERM_NONE ? termRoom(step.nameTerm) : FRESH_VARIABLE_ROOM;
    size_t targetRoom =
        step.valueTerm.kind != PATH_TERM_NONE ? termRoom(step.valueTerm) : FRESH_VARIABLE_ROOM;
    // A reverse step writes its target and name before the context.
    size_t contextRoom = nodeRoom(context, 4 + nameRoom + targetRoom);
    char *out = textRoomFor(state.patterns, 5 + contextRoom + nameRoom + targetRoom);
    if (out == nullptr)
        return 1;
    out[0] = ' ';
    out[1] = '(';
    out += 2;
    if (step.reverse == 0) {
        out = writeContextTerm(state, out, step, context, resultNode);
        out = writeNameTerm(state, out, step, resultNode);
        out = writeTargetTerm(state, out, step, resultNode);
    } else {
        out = writeTargetTerm(state, out, step, resultNode);
        out = writeNameTerm(state, out, step, resultNode);
        out = writeContextTerm(state, out, step, context, resultNode);
    }
    *out++ = ')';
    textSetEnd(state.patterns, out);
    return 0;
}

// " (node <rdf:type> type)"
int writeTypePattern(PathQueryState &state, NodeRef node, const PathTerm &type)
{
    NodeSource subject = nodeSource(state, node);
    char *out = textRoomFor(state.patterns, 5 + nodeRoom(subject, 2) + RDF_TYPE_LENGTH + termRoom(type));
    if (out == nullptr)
        return 1;
    out[0] = ' ';
    out[1] = '(';
    out = writeNodeToPatterns(state, out + 2, subject);
    *out = ' ';
    out = copyBytes(out + 1, RDF_TYPE_TERM, RDF_TYPE_LENGTH);
    *out = ' ';
    out = writeTerm(out + 1, type);
    *out++ = ')';
    textSetEnd(state.patterns, out);
    return 0;
}

// Most steps of a path are forward steps on the default axis with a name and
// neither value nor type, from a node whose term length is known: those are
// written without the general writer's choices.
inline bool isPlainStep(const PathStep &step)
{
    return step.axis == PATH_AXIS_DEFAULT && step.reverse == 0 && isBracketedTerm(step.nameTerm) &&
           step.valueTerm.kind == PATH_TERM_NONE && step.typeTerm.kind == PATH_TERM_NONE &&
           step.contextNode > START_NODE && (step.contextNode & 127) != static_cast<NodeRef>(MEASURED);
}

// " (context <name> ?fresh)"; the fresh variable is the step's result.
int writePlainStepPattern(PathQueryState &state, const PathStep &step, NodeRef *resultNode)
{
    size_t contextLength = static_cast<size_t>(step.contextNode & 127);
    const PathTerm &name = step.nameTerm;
    char *out = textRoomFor(state.patterns, 7 + contextLength + name.length + FRESH_VARIABLE_ROOM);
    if (out == nullptr)
        return 1;
    out[0] = ' ';
    out[1] = '(';
    out = copyBytes(out + 2, state.patterns.data + step.contextNode / 128, contextLength);
    *out = ' ';
    out = writeBracketed(out + 1, name.text, name.length);
    *out++ = ' ';
    char *end = writeFreshVariable(state, out);
    *resultNode = termNode(offsetIn(state.patterns, out), static_cast<size_t>(end - out));
    *end = ')';
    textSetEnd(state.patterns, end + 1);
    return 0;
}

int queryStepCallback(void *userData, const PathStep *step, NodeRef *resultNode)
{
    PathQueryState &state = *static_cast<PathQueryState *>(userData);
    if (isPlainStep(*step))
        return writePlainStepPattern(state, *step, resultNode) != 0 ? QUERY_E_NO_MEMORY : 0;
    int failed = 0;
    if (isValueOnlyRootStep(*step)) {
        if (step->valueTerm.kind != PATH_TERM_NONE)
            failed = replaceStartTerm(state, step->valueTerm, resultNode);
    } else {
        failed = writeStepPattern(state, *step, resultNode);
    }
    if (failed == 0 && step->typeTerm.kind != PATH_TERM_NONE)
        failed = writeTypePattern(state, *resultNode, step->typeTerm);
    return failed != 0 ? QUERY_E_NO_MEMORY : 0;
}

// The operator between the two sides of a comparison: " eq " and the like,
// four bytes each but " < " and " > ".
const char *operatorText(const PathConstraint &constraint)
{
    bool integer = isIntegerLiteral(constraint.valueTerm);
    switch (constraint.comparison) {
    case PATH_CMP_EQ:
        return integer ? " == " : " eq ";
    case PATH_CMP_NE:
        return integer ? " != " : " ne ";
    case PATH_CMP_LT:
        return " < ";
    case PATH_CMP_GT:
        return " > ";
    case PATH_CMP_LE:
        return " <= ";
    case PATH_CMP_GE:
        return " >= ";
    case PATH_CMP_MATCH:
        return " ~~ ";
    default:
        return " !~ ";
    }
}

const size_t OPERATOR_ROOM = 4;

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
    NodeSource left = nodeSource(state, constraint->node);
    char *out =
        textRoomFor(state.conditions, 1 + left.length + OPERATOR_ROOM + termRoom(constraint->valueTerm));
    if (out == nullptr)
        return QUERY_E_NO_MEMORY;
    *out++ = ' ';
    out = left.kind == NodeSource::START ? writeStartTerm(out, state.startTerm)
                                         : copyBytes(out, state.patterns.data + left.offset, left.length);
    const char *op = operatorText(*constraint);
    memcpy(out, op, OPERATOR_ROOM); // the three-byte ones write their NUL into spare room
    out += op[3] == '\0' ? 3 : 4;
    out = writeTerm(out, constraint->valueTerm);
    textSetEnd(state.conditions, out);
    return 0;
}

// A path that ends on the start node, or on the root node before it has a
// variable, selects from the pattern of any statement, " (?a ?b ?c)"; a start
// node is then compared with the column it can stand in (a literal or a
// number only as an object, anything else as a subject).
int selectFromAnyStatement(PathQueryState &state, NodeRef &endNode)
{
    if (state.patterns.length != 0)
        return QUERY_E_NO_RESULT_NODE;
    char *out = textRoomFor(state.patterns, 5 + 3 * FRESH_VARIABLE_ROOM);
    if (out == nullptr)
        return QUERY_E_NO_MEMORY;
    out[0] = ' ';
    out[1] = '(';
    char *end = writeFreshVariable(state, out + 2);
    state.rootNode = termNode(2, static_cast<size_t>(end - (out + 2)));
    *end = ' ';
    out = writeFreshVariable(state, end + 1);
    *out++ = ' ';
    end = writeFreshVariable(state, out);
    NodeRef objectNode = termNode(offsetIn(state.patterns, out), static_cast<size_t>(end - out));
    *end++ = ')';
    textSetEnd(state.patterns, end);
    if (endNode != START_NODE)
        return 0;
    endNode = ROOT_NODE;
    char first = firstCharOfStartTerm(state.startTerm);
    bool literal = first == '"' || first == '\'';
    bool number = first >= '0' && first <= '9'; // "-" does not count
    if (literal || number)
        state.rootNode = objectNode;
    NodeSource left = nodeSource(state, state.rootNode);
    out = textRoomFor(state.conditions, 1 + left.length + OPERATOR_ROOM + startTermLength(state.startTerm));
    if (out == nullptr)
        return QUERY_E_NO_MEMORY;
    *out = ' ';
    out = copyBytes(out + 1, state.patterns.data + left.offset, left.length);
    out = copyBytes(out, number ? " == " : " eq ", 4);
    out = writeStartTerm(out, state.startTerm);
    textSetEnd(state.conditions, out);
    return 0;
}

// "select " term " from " database " where" patterns [" and" conditions],
// written into the pattern text's own block: the patterns move up behind the
// head, and the block becomes the query. Returns null when growing it fails.
char *writeQuery(PathQueryState &state, NodeRef endNode, const char *databaseName, size_t databaseLength,
                 size_t *outLength)
{
    TextBuffer &patterns = state.patterns;
    NodeSource selected = nodeSource(state, endNode);
    size_t patternsLength = static_cast<size_t>(patterns.length);
    size_t conditionsLength = static_cast<size_t>(state.conditions.length);
    size_t headLength = 7 + selected.length + 6 + databaseLength + 6;
    // The block always holds one byte behind its capacity: room for the NUL.
    if (textRoomFor(patterns, headLength + (conditionsLength != 0 ? 4 + conditionsLength : 0)) == nullptr)
        return nullptr;
    char *query = patterns.data;
    memmove(query + headLength, query, patternsLength);
    char *out = copyBytes(query, "select ", 7);
    out = copyBytes(out, query + headLength + selected.offset, selected.length);
    out = copyBytes(out, " from ", 6);
    out = copyBytes(out, databaseName, databaseLength);
    out = copyBytes(out, " where", 6);
    out += patternsLength;
    if (conditionsLength != 0) {
        out = copyBytes(out, " and", 4);
        out = copyBytes(out, state.conditions.data, conditionsLength);
    }
    *out = '\0';
    *outLength = static_cast<size_t>(out - query);
    patterns = TextBuffer{}; // the block is the caller's now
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
    case PATH_E_TRAILING_TEXT:
        return failWith(VL_E_SYNTAX);
    case PATH_E_MISSING_END_QUOTE:
        return syntaxError(PATH_MESSAGE_MISSING_END_QUOTE);
    case PATH_E_EMPTY_LOCAL_PART:
        return syntaxError(PATH_MESSAGE_EMPTY_LOCAL_PART);
    case PATH_E_MISSING_END_OF_CONSTRAINT:
        return syntaxError(PATH_MESSAGE_MISSING_END_OF_CONSTRAINT);
    case PATH_E_NESTING_TOO_DEEP:
        return syntaxError(PATH_MESSAGE_NESTING_TOO_DEEP);
    case QUERY_E_MISSING_VALUE:
        return syntaxError(PATH_MESSAGE_MISSING_VALUE);
    case QUERY_E_NO_RESULT_NODE:
    case QUERY_E_NO_COMPARISON_TERM:
        return failWith(VL_E_UNTRANSLATABLE);
    default:
        return failWith(VL_E_OUT_OF_MEMORY);
    }
}

int runParse(PathQueryState &state, const char *path, NodeRef &endNode)
{
    // Kept in this frame: one allocation less per query.
    PathParser parser = {};
    pathParserSetUserData(&parser, &state);
    pathParserSetStepCallback(&parser, queryStepCallback);
    pathParserSetConstraintCallback(&parser, queryConstraintCallback);
    int code = pathParse(&parser, path, START_NODE, &endNode);
    pathParserRelease(&parser);
    return code;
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
        name[i] = 'a'; // carry into the next character
    }
}

ResultCode buildPathQueryText(const char *databaseName, size_t databaseLength, const char *uri,
                              size_t uriLength, const char *path, char **outQuery, size_t *outLength)
{
    // A plain path is written in one pass in this frame and copied out once.
    PlainQueryScratch scratch;
    size_t plainLength = 0;
    const char *plain = writePlainPathQuery(scratch, databaseName, databaseLength, uri, uriLength, path,
                                            strlen(path), &plainLength);
    if (plain == nullptr)
        return buildPathQueryTextFromParse(databaseName, databaseLength, uri, uriLength, path, outQuery,
                                           outLength);
    char *query = duplicateRange(plain, plain + plainLength);
    if (query == nullptr)
        return failWith(VL_E_OUT_OF_MEMORY);
    *outQuery = query;
    *outLength = plainLength;
    return VL_OK;
}

ResultCode buildPathQueryTextFromParse(const char *databaseName, size_t databaseLength, const char *uri,
                                       size_t uriLength, const char *path, char **outQuery, size_t *outLength)
{
    PathQueryState state = {};
    state.startTerm = {uri, uriLength, true, nullptr};
    state.variable[0] = '?';
    state.variableLength = 1;
    NodeRef endNode = START_NODE;
    int code = textRoomFor(state.patterns, PATTERN_ROOM_PER_PATH_BYTE * strlen(path) + 64) != nullptr
                   ? runParse(state, path, endNode)
                   : QUERY_E_NO_MEMORY;
    if (code == 0 && (endNode == START_NODE || (endNode == ROOT_NODE && state.rootNode == ROOT_NODE)))
        code = selectFromAnyStatement(state, endNode);
    char *query = nullptr;
    if (code == 0) {
        query = writeQuery(state, endNode, databaseName, databaseLength, outLength);
        if (query == nullptr)
            code = QUERY_E_NO_MEMORY;
    }
    memFree(state.startTerm.owned);
    textFree(state.patterns);
    textFree(state.conditions);
    if (code != 0)
        return reportFailure(code);
    *outQuery = query;
    return VL_OK;
}

ResultCode buildPathQuery(const char *databaseName, const char *uri, const char *path, char **outQuery)
{
    if (databaseName == nullptr || uri == nullptr || path == nullptr || outQuery == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    size_t length = 0;
    return buildPathQueryText(databaseName, strlen(databaseName), uri, strlen(uri), path, outQuery, &length);
}
