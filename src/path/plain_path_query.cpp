// plain_path_query.cpp - see plain_path_query.h.
//
// The path is read once from left to right, as the parser reads it, and each
// step's pattern " (context <name> ?fresh)" and each comparison is written as
// soon as it is read. The text room holds, in this order: room for the head
// of the query ("select ?x from db where"), the start term "<uri>", then the
// patterns. At the end the head is written just in front of the patterns,
// over the start term, and the comparisons are copied behind them: the query
// is one run of bytes in the room.
//
// A node is the start term or a fresh variable. A variable is kept as a
// word of up to eight bytes in a register, not read back from the text: a
// wide read of bytes written moments before by narrower writes stalls the
// processor for longer than the copy takes. For the same reason the path is
// read from a copy in the scratch, so that a name of up to 16 bytes is
// copied with one 16-byte move whatever its length (copyShort): the rooms
// keep that much slack behind them.
#include "plain_path_query.h"

#include "common/byte_copy.h"
#include "path_char_classes.h"
#include "path_parser.h"
#include "path_query.h"

#include <stdint.h>
#include <string.h>

namespace {

// Copies `length` bytes; a piece of up to 16 bytes as 16, reading and
// writing behind its end into the slack of the scratch. The 16 bytes pass
// through a local, so they may overlap the place written (the start term
// copied right behind itself).
inline char *copyShort(char *out, const char *source, size_t length)
{
    if (length <= 16) {
        char piece[16];
        memcpy(piece, source, 16);
        memcpy(out, piece, 16);
    } else {
        memcpy(out, source, length);
    }
    return out + length;
}

// Up to eight bytes of text in a register, the first byte the lowest.
typedef uint64_t Word;

inline void storeWord(char *out, Word word)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    memcpy(out, &word, sizeof word);
}

inline unsigned char byteOf(Word word, int i)
{
    return static_cast<unsigned char>(word >> (8 * i));
}

inline Word withByte(Word word, int i, unsigned char c)
{
    return (word & ~(Word{0xFF} << (8 * i))) | (Word{c} << (8 * i));
}

const Word QUESTION_MARK = '?';

// "select " variable " from " database " where" without the database; a
// variable is at most a word long.
const size_t HEAD_ROOM = 7 + sizeof(Word) + 6 + 6;
// The room a pattern takes besides its context and its name: " (", two
// spaces, the fresh variable and ")".
const size_t PATTERN_ROOM = 5 + sizeof(Word);
// Four bytes each but " < " and " > ".
const size_t OPERATOR_ROOM = 4;

// A term written before: the start term (word 0) or a variable, whose
// word is never 0 ("?" first).
struct Node {
    Word word;
    size_t length;
};

inline char *writeNode(char *out, const Node &node, const char *startTerm)
{
    if (node.word == 0)
        return copyShort(out, startTerm, node.length);
    storeWord(out, node.word);
    return out + node.length;
}

// The fresh variables, named as the general generator names them: "?" and
// a little-endian number in base 26, first letter least significant.
struct FreshVariables {
    Word last = QUESTION_MARK;
    size_t length = 1;
    // Names left before the first letter carries (it is "z").
    int beforeCarry = 0;

    // Advances to the next name; false when it would not fit a word, which
    // the rooms never allow (each variable takes a pattern of 12 bytes at
    // least, and "?" and three letters name 26^3 of them).
    bool next()
    {
        if (beforeCarry != 0) { // no carry: 25 names out of 26
            --beforeCarry;
            last += Word{1} << 8;
            return true;
        }
        beforeCarry = 'z' - 'a'; // the first letter is "a" again, or the first time
        for (int i = 1; i < static_cast<int>(sizeof(Word)); ++i) {
            unsigned char c = byteOf(last, i);
            if (c == 0) {
                last = withByte(last, i, 'a');
                ++length;
                return true;
            }
            if (c != 'z') {
                last = withByte(last, i, static_cast<unsigned char>(c + 1));
                return true;
            }
            last = withByte(last, i, 'a'); // carry into the next letter
        }
        return false;
    }
};

// End of the QName that begins at p (with a letter or "_"); null when its
// ":" is not followed by a local part.
inline const char *qnameEnd(const char *p)
{
    const char *q = p + 1;
    while (hasClass(*q, CLASS_NAME))
        ++q;
    if (*q != ':')
        return q;
    ++q;
    if (!hasClass(*q, CLASS_NAME_START))
        return nullptr;
    ++q;
    while (hasClass(*q, CLASS_NAME))
        ++q;
    return q;
}

// The ">" that ends the URI whose "<" stands at p; null without one.
inline const char *uriEnd(const char *p)
{
    const char *q = p + 1;
    while (*q != '>') {
        if (*q == '\0')
            return nullptr;
        ++q;
    }
    return q;
}

// A term of the path as the query writes it.
struct WrittenTerm {
    enum Form {
        AS_IS,     // a number, or a URI with its brackets
        BRACKETED, // a QName, written between "<" and ">"
        QUOTED     // a literal's characters, written between double quotes
    };
    const char *text;
    size_t length;
    Form form;
    bool integer; // a number: compared with "==" and "!="
};

inline size_t writtenLength(const WrittenTerm &term)
{
    return term.length + (term.form != WrittenTerm::AS_IS ? 2 : 0);
}

inline char *writeWrittenTerm(char *out, const WrittenTerm &term)
{
    if (term.form == WrittenTerm::AS_IS)
        return copyShort(out, term.text, term.length);
    bool quoted = term.form == WrittenTerm::QUOTED;
    *out = quoted ? '"' : '<';
    out = copyShort(out + 1, term.text, term.length);
    *out = quoted ? '"' : '>';
    return out + 1;
}

// A name or URI at p; null when none starts here or it does not end well.
inline const char *readName(const char *p, WrittenTerm &term)
{
    if (hasClass(*p, CLASS_NAME_START)) {
        const char *q = qnameEnd(p);
        if (q != nullptr)
            term = {p, static_cast<size_t>(q - p), WrittenTerm::BRACKETED, false};
        return q;
    }
    if (*p == '<') {
        const char *q = uriEnd(p);
        if (q == nullptr)
            return nullptr;
        term = {p, static_cast<size_t>(q + 1 - p), WrittenTerm::AS_IS, false};
        return q + 1;
    }
    return nullptr;
}

// The value of a comparison at p: a literal without escapes and datatype,
// a number, or a name; null for anything else.
inline const char *readValue(const char *p, WrittenTerm &term)
{
    char quote = *p;
    if (quote == '\'' || quote == '"') {
        const char *q = p + 1;
        for (;;) {
            while (!hasClass(*q, CLASS_LITERAL_STOP))
                ++q;
            if (*q == quote)
                break;
            if (quote == '"' && *q == '\'') { // an apostrophe needs no escape in double quotes
                ++q;
                continue;
            }
            return nullptr;
        }
        if (q[1] == '^' && q[2] == '^')
            return nullptr;
        // Nothing in it needs an escape; in single quotes or double, the
        // query writes it in double quotes.
        term = {p + 1, static_cast<size_t>(q - (p + 1)), WrittenTerm::QUOTED, false};
        return q + 1;
    }
    if (quote == '-' || hasClass(quote, CLASS_DIGIT)) {
        const char *q = p + 1;
        while (hasClass(*q, CLASS_DIGIT))
            ++q;
        term = {p, static_cast<size_t>(q - p), WrittenTerm::AS_IS, true};
        return q;
    }
    return readName(p, term);
}

// The operator of a comparison at p as the query writes it, " eq " and
// the like (for a number " == " and " != " instead); its length is 0 when
// none stands at p.
struct Operator {
    char text[4];
    size_t length; // 3 for " < " and " > ", else 4
    bool numeric;  // another text for a number on its right
};

const Operator OPERATOR_EQ = {{' ', 'e', 'q', ' '}, 4, true};
const Operator OPERATOR_NE = {{' ', 'n', 'e', ' '}, 4, true};
const Operator OPERATOR_LT = {{' ', '<', ' ', ' '}, 3, false};
const Operator OPERATOR_GT = {{' ', '>', ' ', ' '}, 3, false};
const Operator OPERATOR_LE = {{' ', '<', '=', ' '}, 4, false};
const Operator OPERATOR_GE = {{' ', '>', '=', ' '}, 4, false};
const Operator OPERATOR_MATCH = {{' ', '~', '~', ' '}, 4, false};
const Operator OPERATOR_NOT_MATCH = {{' ', '!', '~', ' '}, 4, false};
const Operator NO_OPERATOR = {{' ', ' ', ' ', ' '}, 0, false};

inline const char *readOperator(const char *p, const Operator *&op)
{
    switch (p[0]) {
    case '=':
        op = &OPERATOR_EQ;
        return p + 1;
    case '~':
        op = &OPERATOR_MATCH;
        return p + 1;
    case '!':
        if (p[1] == '=') {
            op = &OPERATOR_NE;
            return p + 2;
        }
        op = p[1] == '~' ? &OPERATOR_NOT_MATCH : &NO_OPERATOR;
        return p + (p[1] == '~' ? 2 : 0);
    case '<':
        op = p[1] == '=' ? &OPERATOR_LE : &OPERATOR_LT;
        return p + (p[1] == '=' ? 2 : 1);
    case '>':
        op = p[1] == '=' ? &OPERATOR_GE : &OPERATOR_GT;
        return p + (p[1] == '=' ? 2 : 1);
    default:
        op = &NO_OPERATOR;
        return p;
    }
}

// " left op value" behind `out`.
inline char *writeComparison(char *out, const Node &left, const Operator &op, const WrittenTerm &value)
{
    *out = ' ';
    storeWord(out + 1, left.word); // never the start term: a constraint starts from its step's variable
    out += 1 + left.length;
    if (op.numeric && value.integer) { // "==" and "!=": the "e" of "eq" becomes "=", the "n" of "ne" "!"
        out[0] = ' ';
        out[1] = op.text[1] == 'e' ? '=' : '!';
        out[2] = '=';
        out[3] = ' ';
    } else {
        memcpy(out, op.text, 4);
    }
    return writeWrittenTerm(out + op.length, value);
}

// Whether the query of any path of `pathLength` bytes fits the rooms, so
// that the patterns and comparisons need not be measured as they are
// written. A path of L bytes has at most (L + 1) / 2 steps with a name (a
// byte stands between two names) and L / 2 comparisons (an operator and a
// value of a byte each at least); a step writes its name's n bytes and 15
// more at most (its context and variable being variables of up to four
// bytes, 26 + 26^2 + 26^3 of them, but the start term as the first one's
// context), a comparison its value's v bytes and 11 more: at most 8L + 8
// bytes of patterns and 6L of comparisons.
bool fitsUnmeasured(size_t databaseLength, size_t uriLength, size_t pathLength)
{
    return HEAD_ROOM + databaseLength + 2 * (uriLength + 2) + 8 * pathLength + 8 <= PLAIN_QUERY_TEXT_ROOM &&
           6 * pathLength <= PLAIN_QUERY_CONDITIONS_ROOM;
}

// The writer; MEASURED tells whether each pattern and comparison is
// measured against the room left before it is written.
template <bool MEASURED>
const char *writePlainQuery(PlainQueryScratch &scratch, const char *databaseName, size_t databaseLength,
                            const char *uri, size_t uriLength, size_t *outLength, PlainQueryInputs *outInputs)
{
    char *const text = scratch.text;
    char *const startTerm = text + HEAD_ROOM + databaseLength;
    *startTerm = '<';
    char *const patterns = copyBytes(startTerm + 1, uri, uriLength) + 1;
    patterns[-1] = '>';

    char *out = patterns;
    char *const limit = text + PLAIN_QUERY_TEXT_ROOM;
    char *conditionsOut = scratch.conditions;
    char *const conditionsLimit = scratch.conditions + PLAIN_QUERY_CONDITIONS_ROOM;
    FreshVariables variables;
    // The current node of the path open at `depth`, and owners[d] that of
    // the step whose constraints are open at depth d + 1, as the parser keeps them.
    Node node = {0, static_cast<size_t>(patterns - startTerm)};
    Node owners[PATH_MAX_NESTING];
    int depth = 0;
    const char *p = scratch.path;
    for (;;) {
        if (p[0] == '.') { // a self step, or ".." for a reverse one
            if (p[1] == '.')
                return nullptr;
            ++p;
        } else {
            WrittenTerm name;
            const char *q = readName(p, name);
            if (q == nullptr)
                return nullptr; // "*", no name, or not a name at all
            char behind = *q;
            // An axis prefix ("subj!" and the like) reads as a name up to its "!".
            if (hasClass(behind, CLASS_NOT_PLAIN_BEHIND_NAME) &&
                (behind != '!' || p[0] == 's' || p[0] == 'p' || p[0] == 'o'))
                return nullptr;
            p = q;
            // " (context <name> ?fresh)"
            if (MEASURED &&
                (static_cast<size_t>(limit - out) < PATTERN_ROOM + node.length + writtenLength(name) ||
                 !variables.next()))
                return nullptr;
            if (!MEASURED)
                variables.next();
            memcpy(out, " (", 2);
            out = writeNode(out + 2, node, startTerm);
            *out = ' ';
            out = writeWrittenTerm(out + 1, name);
            *out = ' ';
            node = Node{variables.last, variables.length};
            storeWord(out + 1, node.word);
            out += 1 + node.length;
            *out++ = ')';
            if (behind == '[') {
                if (depth >= PATH_MAX_NESTING)
                    return nullptr;
                owners[depth++] = node;
                ++p;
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
                goto pathRead;
            const Operator *op;
            p = readOperator(p, op);
            if (op->length != 0) {
                WrittenTerm value;
                p = readValue(p, value);
                if (p == nullptr)
                    return nullptr;
                if (MEASURED && static_cast<size_t>(conditionsLimit - conditionsOut) <
                                    1 + node.length + OPERATOR_ROOM + writtenLength(value))
                    return nullptr;
                conditionsOut = writeComparison(conditionsOut, node, *op, value);
            }
            if (*p == ',') {
                ++p;
                node = owners[depth - 1];
                break;
            }
            if (*p != ']')
                return nullptr;
            ++p;
            node = owners[--depth];
        }
    }
pathRead:
    if (*p != '\0' || node.word == 0)
        return nullptr; // trailing text, or a path that selects no step's node
    size_t headLength = 7 + node.length + 6 + databaseLength + 6;
    char *head = patterns - headLength;
    memcpy(head, "select ", 7);
    storeWord(head + 7, node.word);
    char *end = copyBytes(head + 7 + node.length, " from ", 6);
    end = copyBytes(end, databaseName, databaseLength);
    memcpy(end, " where", 6);
    size_t conditionsLength = static_cast<size_t>(conditionsOut - scratch.conditions);
    if (conditionsLength != 0) {
        if (static_cast<size_t>(limit - out) < 4 + conditionsLength)
            return nullptr;
        out = copyBytes(out, " and", 4);
        out = copyBytes(out, scratch.conditions, conditionsLength);
    }
    *outLength = static_cast<size_t>(out - head);
    // The start term is the context of the first pattern only: " (<" uri.
    if (outInputs != nullptr)
        *outInputs = PlainQueryInputs{7 + node.length + 6, headLength + 3};
    return head;
}

} // namespace

const char *writePlainPathQuery(PlainQueryScratch &scratch, const char *databaseName, size_t databaseLength,
                                const char *uri, size_t uriLength, const char *path, size_t pathLength,
                                size_t *outLength, PlainQueryInputs *outInputs)
{
    if (pathLength > PLAIN_QUERY_PATH_ROOM || databaseLength > PLAIN_QUERY_TEXT_ROOM ||
        uriLength > PLAIN_QUERY_TEXT_ROOM ||
        HEAD_ROOM + databaseLength + uriLength + 2 > PLAIN_QUERY_TEXT_ROOM)
        return nullptr;
    if (path[0] == '/')
        return nullptr; // from the root node
    memcpy(scratch.path, path, pathLength + 1);
    if (fitsUnmeasured(databaseLength, uriLength, pathLength))
        return writePlainQuery<false>(scratch, databaseName, databaseLength, uri, uriLength, outLength,
                                      outInputs);
    return writePlainQuery<true>(scratch, databaseName, databaseLength, uri, uriLength, outLength, outInputs);
}
