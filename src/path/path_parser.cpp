// path_parser.cpp - one left-to-right pass over a path text, reported to callbacks.
//
// The storage block is a copy of the path text with its NUL. A name, URI or
// number is handed out where it stands in that copy, with a NUL written over
// the character behind it; a literal is decoded in place over its own
// characters, which it never outgrows. Every text begins behind the
// character that ended the one before, so no NUL cuts a text handed out
// earlier; reading goes on in the path itself, which is never written.
// Copying the path once costs less than copying each of its names.

#include "path_parser.h"

#include "common/memory.h"
#include "path_char_classes.h"
#include "metadata/vocabulary.h"

#include <string.h>

const char PATH_XSD_INTEGER[] = NAMESPACE_XSD "integer";

namespace {

bool startsQName(char c)
{
    return hasClass(c, CLASS_NAME_START); // a letter or "_"
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

struct AxisPrefix {
    const char *text;
    size_t length;
    int32_t axis;
};

// Longer prefixes share no start with shorter ones up to their "!", so the
// order of the table does not matter.
const AxisPrefix axisPrefixes[] = {
    {"subj!", 5, PATH_AXIS_SUBJECT},   {"subject!", 8, PATH_AXIS_SUBJECT},
    {"pred!", 5, PATH_AXIS_PREDICATE}, {"predicate!", 10, PATH_AXIS_PREDICATE},
    {"obj!", 4, PATH_AXIS_OBJECT},     {"object!", 7, PATH_AXIS_OBJECT},
    {"stat!", 5, PATH_AXIS_STATEMENT}, {"statement!", 10, PATH_AXIS_STATEMENT},
};

// The state of one parse. Every read routine takes the position in the text
// and returns the position behind what it read; on an error it returns null
// and leaves the code in `code`.
struct Reader {
    PathParser *parser;
    const char *start; // the text
    char *storage;     // its copy
    int code;
};

const char *fail(Reader &reader, int code)
{
    reader.code = code;
    return nullptr;
}

// [begin, end) of the text becomes the term's text, in place in the copy.
void storeRange(Reader &reader, PathTerm &term, const char *begin, const char *end)
{
    char *text = reader.storage + (begin - reader.start);
    size_t length = static_cast<size_t>(end - begin);
    text[length] = '\0';
    reader.parser->storageNext = text + length + 1;
    term.text = text;
    term.length = length;
}

// A URI between brackets or a QName; leaves the term empty when none starts here.
const char *readName(Reader &reader, const char *p, PathTerm &term)
{
    if (*p == '<') {
        const char *end = strchr(p + 1, '>');
        if (end == nullptr)
            return fail(reader, PATH_E_MISSING_END_QUOTE);
        term.kind = PATH_TERM_URI;
        storeRange(reader, term, p + 1, end);
        return end + 1;
    }
    if (!startsQName(*p))
        return p;
    const char *q = p + 1;
    while (hasClass(*q, CLASS_NAME))
        ++q;
    if (*q == ':') {
        ++q;
        if (!startsQName(*q))
            return fail(reader, PATH_E_EMPTY_LOCAL_PART);
        ++q;
        while (hasClass(*q, CLASS_NAME))
            ++q;
    }
    term.kind = PATH_TERM_QNAME;
    storeRange(reader, term, p, q);
    return q;
}

bool fourHexDigits(const char *p)
{
    // Tested one by one, so the NUL of a short text stops the test.
    for (int i = 0; i < 4; ++i)
        if (!hasClass(p[i], CLASS_HEX))
            return false;
    return true;
}

// Decodes a quoted literal in place; p stands on the opening quote.
const char *readQuoted(Reader &reader, const char *p, PathTerm &term)
{
    const char quote = *p++;
    char *text = reader.storage + (p - reader.start);
    char *out = text;
    const char *end = nullptr; // set by an escape that decodes to NUL
    for (;;) {
        char c = *p;
        if (c == '\0')
            return fail(reader, PATH_E_MISSING_END_QUOTE);
        if (c == quote) {
            ++p;
            break;
        }
        if (c != '\\') {
            *out++ = c;
            ++p;
            continue;
        }
        char next = p[1];
        switch (next) {
        case '\0':
            return fail(reader, PATH_E_MISSING_END_QUOTE);
        case '\n': // line continuation
            p += 2;
            break;
        case '\r':
            p += 2;
            if (*p == '\n')
                ++p;
            break;
        case '"':
        case '\'':
        case '\\':
            *out++ = next;
            p += 2;
            break;
        case 'n':
            *out++ = '\n';
            p += 2;
            break;
        case 'r':
            *out++ = '\r';
            p += 2;
            break;
        case 't':
            *out++ = '\t';
            p += 2;
            break;
        case 'u':
        case 'U':
            if (fourHexDigits(p + 2)) {
                int value =
                    (hexValue(p[2]) << 12) | (hexValue(p[3]) << 8) | (hexValue(p[4]) << 4) | hexValue(p[5]);
                *out++ = static_cast<char>(value & 0xFF);
                if ((value & 0xFF) == 0 && end == nullptr)
                    end = out - 1; // the text ends at its first NUL
                p += 6;
            } else { // kept as written, like any unknown escape
                *out++ = '\\';
                *out++ = next;
                p += 2;
            }
            break;
        default:
            *out++ = '\\';
            *out++ = next;
            p += 2;
            break;
        }
    }
    *out = '\0';
    reader.parser->storageNext = out + 1;
    term.kind = PATH_TERM_LITERAL;
    term.text = text;
    term.length = static_cast<size_t>((end != nullptr ? end : out) - text);
    return p;
}

const char *readLiteral(Reader &reader, const char *p, PathTerm &term)
{
    p = readQuoted(reader, p, term);
    if (p == nullptr || p[0] != '^' || p[1] != '^')
        return p;
    PathTerm datatype = {};
    p = readName(reader, p + 2, datatype);
    if (p != nullptr && datatype.kind != PATH_TERM_NONE) {
        term.datatype = datatype.text;
        term.datatypeIsQName = datatype.kind == PATH_TERM_QNAME ? 1 : 0;
    }
    return p;
}

// A "-" or a digit and the digits behind it, as written; no fraction, no exponent.
const char *readNumber(Reader &reader, const char *p, PathTerm &term)
{
    const char *end = p + 1;
    while (hasClass(*end, CLASS_DIGIT))
        ++end;
    term.kind = PATH_TERM_LITERAL;
    storeRange(reader, term, p, end);
    term.datatype = PATH_XSD_INTEGER;
    term.datatypeIsQName = 0;
    return end;
}

const char *readValue(Reader &reader, const char *p, PathTerm &term)
{
    char c = *p;
    if (c == '"' || c == '\'')
        return readLiteral(reader, p, term);
    if (c == '-' || hasClass(c, CLASS_DIGIT))
        return readNumber(reader, p, term);
    return readName(reader, p, term);
}

const char *readComparison(const char *p, int32_t &comparison)
{
    switch (p[0]) {
    case '=':
        comparison = PATH_CMP_EQ;
        return p + 1;
    case '~':
        comparison = PATH_CMP_MATCH;
        return p + 1;
    case '!':
        if (p[1] == '=') {
            comparison = PATH_CMP_NE;
            return p + 2;
        }
        if (p[1] == '~') {
            comparison = PATH_CMP_NOT_MATCH;
            return p + 2;
        }
        break;
    case '<':
        if (p[1] == '=') {
            comparison = PATH_CMP_LE;
            return p + 2;
        }
        comparison = PATH_CMP_LT;
        return p + 1;
    case '>':
        if (p[1] == '=') {
            comparison = PATH_CMP_GE;
            return p + 2;
        }
        comparison = PATH_CMP_GT;
        return p + 1;
    default:
        break;
    }
    comparison = PATH_CMP_NONE;
    return p;
}

const char *readAxisPrefix(const char *p, int32_t &axis)
{
    // Every prefix starts with "s", "p" or "o"; most names do not.
    char first = *p;
    if (first != 's' && first != 'p' && first != 'o')
        return p;
    for (const AxisPrefix &prefix : axisPrefixes) {
        if (strncmp(p, prefix.text, prefix.length) == 0) {
            axis = prefix.axis;
            return p + prefix.length;
        }
    }
    return p;
}

// The parts of a step that is not a self step, in their order.
const char *readStepParts(Reader &reader, const char *p, PathStep &step)
{
    p = readAxisPrefix(p, step.axis);
    if (p[0] == '.' && p[1] == '.') {
        step.reverse = 1;
        p += 2;
    }
    if (*p == '*')
        ++p;
    else if ((p = readName(reader, p, step.nameTerm)) == nullptr)
        return nullptr;
    if (*p == '@' && (p = readValue(reader, p + 1, step.valueTerm)) == nullptr)
        return nullptr;
    if (*p == '#' && (p = readName(reader, p + 1, step.typeTerm)) == nullptr)
        return nullptr;
    return p;
}

// What follows a constraint's sub-path: its operator and value, then the
// constraint callback.
const char *readConstraintEnd(Reader &reader, const char *p, NodeRef node)
{
    PathConstraint constraint = {};
    constraint.node = node;
    p = readComparison(p, constraint.comparison);
    if (constraint.comparison != PATH_CMP_NONE && (p = readValue(reader, p, constraint.valueTerm)) == nullptr)
        return nullptr;
    PathParser *parser = reader.parser;
    if (parser->constraintCallback != nullptr) {
        int code = parser->constraintCallback(parser->userData, &constraint);
        if (code != 0)
            return fail(reader, code);
    }
    return p;
}

// The path and the sub-paths of all its constraints, in one loop rather than
// one call per step and level: nodes[d] is the current node of the path
// open at depth d (nodes[0] that of the path itself), and a constraint's
// sub-path at depth d starts from nodes[d - 1], the node of the step that
// owns the list.
const char *readPaths(Reader &reader, const char *p, NodeRef nodes[PATH_MAX_NESTING + 1])
{
    PathParser *parser = reader.parser;
    int32_t depth = 0;
    for (;;) {
        if (p[0] == '.' && p[1] != '.') { // self step: no callback, no constraints
            ++p;
        } else {
            // Field by field: clearing the whole record at once costs more
            // than the rest of a short step.
            PathStep step;
            step.depth = depth;
            step.contextNode = nodes[depth];
            step.axis = PATH_AXIS_DEFAULT;
            step.reverse = 0;
            step.nameTerm = PathTerm{};
            step.valueTerm = PathTerm{};
            step.typeTerm = PathTerm{};
            if ((p = readStepParts(reader, p, step)) == nullptr)
                return nullptr;
            if (parser->stepCallback != nullptr) {
                NodeRef result = 0;
                int code = parser->stepCallback(parser->userData, &step, &result);
                if (code != 0)
                    return fail(reader, code);
                nodes[depth] = result;
            }
            if (*p == '[') { // on with the first constraint's sub-path
                if (depth >= PATH_MAX_NESTING)
                    return fail(reader, PATH_E_NESTING_TOO_DEEP);
                ++p;
                ++depth;
                nodes[depth] = nodes[depth - 1];
                continue;
            }
        }
        // The step is complete: another follows, or paths end here.
        for (;;) {
            if (*p == '/') {
                ++p;
                break;
            }
            if (depth == 0)
                return p;
            if ((p = readConstraintEnd(reader, p, nodes[depth])) == nullptr)
                return nullptr;
            if (*p == ',') { // the next constraint's sub-path
                ++p;
                nodes[depth] = nodes[depth - 1];
                break;
            }
            if (*p != ']')
                return fail(reader, PATH_E_MISSING_END_OF_CONSTRAINT);
            ++p;
            --depth; // the owning step is complete
        }
    }
}

} // namespace

PathParser *pathParserCreate(void)
{
    PathParser *parser = static_cast<PathParser *>(memAlloc(sizeof(PathParser)));
    if (parser != nullptr)
        *parser = PathParser{};
    return parser;
}

void pathParserDestroy(PathParser *parser)
{
    if (parser == nullptr)
        return;
    pathParserRelease(parser);
    memFree(parser);
}

void pathParserRelease(PathParser *parser)
{
    memFree(parser->storage);
    parser->storage = nullptr;
    parser->storageNext = nullptr;
}

int pathParserSetUserData(PathParser *parser, void *userData)
{
    if (parser == nullptr)
        return PATH_E_INVALID_ARGUMENT;
    parser->userData = userData;
    return 0;
}

int pathParserSetStepCallback(PathParser *parser, PathStepCallback callback)
{
    if (parser == nullptr)
        return PATH_E_INVALID_ARGUMENT;
    parser->stepCallback = callback;
    return 0;
}

int pathParserSetConstraintCallback(PathParser *parser, PathConstraintCallback callback)
{
    if (parser == nullptr)
        return PATH_E_INVALID_ARGUMENT;
    parser->constraintCallback = callback;
    return 0;
}

int pathParse(PathParser *parser, const char *text, NodeRef startNode, NodeRef *endNode)
{
    if (parser == nullptr || text == nullptr || endNode == nullptr || startNode == 0)
        return PATH_E_INVALID_ARGUMENT;
    size_t length = strlen(text);
    char *storage = static_cast<char *>(memRealloc(parser->storage, length + 1));
    if (storage == nullptr) {
        memFree(parser->storage);
        parser->storage = nullptr;
        parser->storageNext = nullptr;
        return PATH_E_NO_MEMORY;
    }
    memcpy(storage, text, length + 1);
    parser->storage = storage;
    parser->storageNext = storage;

    Reader reader = {parser, text, storage, 0};
    const char *p = text;
    NodeRef nodes[PATH_MAX_NESTING + 1];
    nodes[0] = startNode;
    if (*p == '/') {
        ++p;
        nodes[0] = 0;
    }
    p = readPaths(reader, p, nodes);
    *endNode = nodes[0];
    if (p == nullptr)
        return reader.code;
    return *p != '\0' ? PATH_E_TRAILING_TEXT : 0;
}
