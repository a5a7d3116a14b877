// path_parser.cpp - one left-to-right pass over a path text, reported to callbacks.
//
// Decoded names, literals and numbers go into one storage block of the path's
// length plus one byte. That always suffices: no decoded text is longer than
// the characters it was read from, and the character that ends it in the
// path (or the path's end) leaves room for its NUL.
#include "path_parser.h"

#include "common/memory.h"

#include <string.h>

const char PATH_XSD_INTEGER[] = "http://www.w3.org/2001/XMLSchema#integer";

namespace {

enum : unsigned char { CLASS_LETTER = 1, CLASS_DIGIT = 2, CLASS_NAME = 4, CLASS_HEX = 8 };

struct CharClasses {
    unsigned char of[256];
};

constexpr CharClasses makeCharClasses()
{
    CharClasses table{};
    for (int c = 'A'; c <= 'Z'; ++c)
        table.of[c] = CLASS_LETTER | CLASS_NAME;
    for (int c = 'a'; c <= 'z'; ++c)
        table.of[c] = CLASS_LETTER | CLASS_NAME;
    for (int c = '0'; c <= '9'; ++c)
        table.of[c] = CLASS_DIGIT | CLASS_NAME | CLASS_HEX;
    for (int c = 'A'; c <= 'F'; ++c)
        table.of[c] |= CLASS_HEX;
    for (int c = 'a'; c <= 'f'; ++c)
        table.of[c] |= CLASS_HEX;
    table.of[static_cast<unsigned char>('-')] = CLASS_NAME;
    table.of[static_cast<unsigned char>('.')] = CLASS_NAME;
    table.of[static_cast<unsigned char>('_')] = CLASS_NAME;
    return table;
}

constexpr CharClasses charClasses = makeCharClasses();

bool hasClass(char c, unsigned char mask)
{
    return (charClasses.of[static_cast<unsigned char>(c)] & mask) != 0;
}

bool startsQName(char c)
{
    return hasClass(c, CLASS_LETTER) || c == '_';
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
    {"subj!", 5, PATH_AXIS_SUBJECT},     {"subject!", 8, PATH_AXIS_SUBJECT},
    {"pred!", 5, PATH_AXIS_PREDICATE},   {"predicate!", 10, PATH_AXIS_PREDICATE},
    {"obj!", 4, PATH_AXIS_OBJECT},       {"object!", 7, PATH_AXIS_OBJECT},
    {"stat!", 5, PATH_AXIS_STATEMENT},   {"statement!", 10, PATH_AXIS_STATEMENT},
};

const PathTerm emptyTerm = {PATH_TERM_NONE, nullptr, nullptr, 0};

// The state of one parse: the parser (callbacks and storage) and the
// position in the text.
struct Reader {
    PathParser *parser;
    const char *p;
};

const char *storeRange(Reader &reader, const char *begin, const char *end)
{
    char *text = reader.parser->storageNext;
    size_t length = static_cast<size_t>(end - begin);
    memcpy(text, begin, length);
    text[length] = '\0';
    reader.parser->storageNext = text + length + 1;
    return text;
}

// A URI between brackets or a QName; leaves the term empty when none starts here.
int readName(Reader &reader, PathTerm &term)
{
    const char *p = reader.p;
    if (*p == '<') {
        const char *end = strchr(p + 1, '>');
        if (end == nullptr)
            return PATH_E_MISSING_END_QUOTE;
        term.kind = PATH_TERM_URI;
        term.text = storeRange(reader, p + 1, end);
        reader.p = end + 1;
        return 0;
    }
    if (!startsQName(*p))
        return 0;
    const char *q = p + 1;
    while (hasClass(*q, CLASS_NAME))
        ++q;
    if (*q == ':') {
        ++q;
        if (!startsQName(*q))
            return PATH_E_EMPTY_LOCAL_PART;
        ++q;
        while (hasClass(*q, CLASS_NAME))
            ++q;
    }
    term.kind = PATH_TERM_QNAME;
    term.text = storeRange(reader, p, q);
    reader.p = q;
    return 0;
}

bool fourHexDigits(const char *p)
{
    // Tested one by one, so the NUL of a short text stops the test.
    for (int i = 0; i < 4; ++i)
        if (!hasClass(p[i], CLASS_HEX))
            return false;
    return true;
}

// Decodes a quoted literal into storage; reader.p stands on the opening quote.
int readQuoted(Reader &reader, PathTerm &term)
{
    const char quote = *reader.p;
    const char *p = reader.p + 1;
    char *text = reader.parser->storageNext;
    char *out = text;
    for (;;) {
        char c = *p;
        if (c == '\0')
            return PATH_E_MISSING_END_QUOTE;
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
            return PATH_E_MISSING_END_QUOTE;
        case '\n':                      // line continuation
            p += 2;
            break;
        case '\r':
            p += 2;
            if (*p == '\n')
                ++p;
            break;
        case '"': case '\'': case '\\':
            *out++ = next;
            p += 2;
            break;
        case 'n': *out++ = '\n'; p += 2; break;
        case 'r': *out++ = '\r'; p += 2; break;
        case 't': *out++ = '\t'; p += 2; break;
        case 'u': case 'U':
            if (fourHexDigits(p + 2)) {
                int value = (hexValue(p[2]) << 12) | (hexValue(p[3]) << 8) | (hexValue(p[4]) << 4) |
                            hexValue(p[5]);
                *out++ = static_cast<char>(value & 0xFF);
                p += 6;
            } else {                    // kept as written, like any unknown escape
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
    reader.p = p;
    term.kind = PATH_TERM_LITERAL;
    term.text = text;
    return 0;
}

int readLiteral(Reader &reader, PathTerm &term)
{
    int code = readQuoted(reader, term);
    if (code != 0 || reader.p[0] != '^' || reader.p[1] != '^')
        return code;
    reader.p += 2;
    PathTerm datatype = {};
    code = readName(reader, datatype);
    if (code == 0 && datatype.kind != PATH_TERM_NONE) {
        term.datatype = datatype.text;
        term.datatypeIsQName = datatype.kind == PATH_TERM_QNAME ? 1 : 0;
    }
    return code;
}

// A "-" or a digit and the digits behind it, as written; no fraction, no exponent.
void readNumber(Reader &reader, PathTerm &term)
{
    const char *end = reader.p + 1;
    while (hasClass(*end, CLASS_DIGIT))
        ++end;
    term.kind = PATH_TERM_LITERAL;
    term.text = storeRange(reader, reader.p, end);
    term.datatype = PATH_XSD_INTEGER;
    term.datatypeIsQName = 0;
    reader.p = end;
}

int readValue(Reader &reader, PathTerm &term)
{
    char c = *reader.p;
    if (c == '"' || c == '\'')
        return readLiteral(reader, term);
    if (c == '-' || hasClass(c, CLASS_DIGIT)) {
        readNumber(reader, term);
        return 0;
    }
    return readName(reader, term);
}

int32_t readComparison(Reader &reader)
{
    const char *p = reader.p;
    int32_t comparison = PATH_CMP_NONE;
    size_t length = 1;
    switch (p[0]) {
    case '=': comparison = PATH_CMP_EQ; break;
    case '~': comparison = PATH_CMP_MATCH; break;
    case '!':
        if (p[1] == '=')
            comparison = PATH_CMP_NE;
        else if (p[1] == '~')
            comparison = PATH_CMP_NOT_MATCH;
        length = 2;
        break;
    case '<':
        comparison = p[1] == '=' ? PATH_CMP_LE : PATH_CMP_LT;
        length = p[1] == '=' ? 2 : 1;
        break;
    case '>':
        comparison = p[1] == '=' ? PATH_CMP_GE : PATH_CMP_GT;
        length = p[1] == '=' ? 2 : 1;
        break;
    default:
        break;
    }
    if (comparison != PATH_CMP_NONE)
        reader.p += length;
    return comparison;
}

int readPath(Reader &reader, int32_t depth, NodeRef &current);

int readConstraint(Reader &reader, int32_t depth, NodeRef stepNode)
{
    PathConstraint constraint = {};
    constraint.node = stepNode;
    int code = readPath(reader, depth, constraint.node);
    if (code != 0)
        return code;
    constraint.comparison = readComparison(reader);
    if (constraint.comparison != PATH_CMP_NONE) {
        code = readValue(reader, constraint.valueTerm);
        if (code != 0)
            return code;
    }
    PathParser *parser = reader.parser;
    if (parser->constraintCallback != nullptr)
        return parser->constraintCallback(parser->userData, &constraint);
    return 0;
}

int readConstraintList(Reader &reader, int32_t depth, NodeRef stepNode)
{
    if (depth >= PATH_MAX_NESTING)
        return PATH_E_NESTING_TOO_DEEP;
    ++reader.p;                                     // "["
    for (;;) {
        int code = readConstraint(reader, depth + 1, stepNode);
        if (code != 0)
            return code;
        if (*reader.p == ',') {
            ++reader.p;
            continue;
        }
        if (*reader.p != ']')
            return PATH_E_MISSING_END_OF_CONSTRAINT;
        ++reader.p;
        return 0;
    }
}

int readAxisPrefix(Reader &reader)
{
    // Every prefix starts with "s", "p" or "o"; most names do not.
    char first = *reader.p;
    if (first != 's' && first != 'p' && first != 'o')
        return PATH_AXIS_DEFAULT;
    for (const AxisPrefix &prefix : axisPrefixes) {
        if (strncmp(reader.p, prefix.text, prefix.length) == 0) {
            reader.p += prefix.length;
            return prefix.axis;
        }
    }
    return PATH_AXIS_DEFAULT;
}

int readStep(Reader &reader, int32_t depth, NodeRef &current)
{
    if (reader.p[0] == '.' && reader.p[1] != '.') {  // self step: no callback
        ++reader.p;
        return 0;
    }
    // Field by field: a step is made per step of the text, and clearing the
    // whole record at once costs more than the rest of a short step.
    PathStep step;
    step.depth = depth;
    step.contextNode = current;
    step.axis = readAxisPrefix(reader);
    step.reverse = 0;
    step.nameTerm = emptyTerm;
    step.valueTerm = emptyTerm;
    step.typeTerm = emptyTerm;
    if (reader.p[0] == '.' && reader.p[1] == '.') {
        step.reverse = 1;
        reader.p += 2;
    }
    int code = 0;
    if (*reader.p == '*')
        ++reader.p;
    else
        code = readName(reader, step.nameTerm);
    if (code == 0 && *reader.p == '@') {
        ++reader.p;
        code = readValue(reader, step.valueTerm);
    }
    if (code == 0 && *reader.p == '#') {
        ++reader.p;
        code = readName(reader, step.typeTerm);
    }
    if (code != 0)
        return code;

    PathParser *parser = reader.parser;
    if (parser->stepCallback != nullptr) {
        NodeRef result = 0;
        code = parser->stepCallback(parser->userData, &step, &result);
        if (code != 0)
            return code;
        current = result;
    }
    if (*reader.p == '[')
        return readConstraintList(reader, depth, current);
    return 0;
}

int readPath(Reader &reader, int32_t depth, NodeRef &current)
{
    int code = readStep(reader, depth, current);
    while (code == 0 && *reader.p == '/') {
        ++reader.p;
        code = readStep(reader, depth, current);
    }
    return code;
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
    memFree(parser->storage);
    memFree(parser);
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
    char *storage = static_cast<char *>(memRealloc(parser->storage, strlen(text) + 1));
    if (storage == nullptr) {
        memFree(parser->storage);
        parser->storage = nullptr;
        parser->storageNext = nullptr;
        return PATH_E_NO_MEMORY;
    }
    parser->storage = storage;
    parser->storageNext = storage;

    Reader reader = {parser, text};
    NodeRef current = startNode;
    if (*reader.p == '/') {
        ++reader.p;
        current = 0;
    }
    int code = readPath(reader, 0, current);
    *endNode = current;
    if (code != 0)
        return code;
    return *reader.p != '\0' ? PATH_E_TRAILING_TEXT : 0;
}
