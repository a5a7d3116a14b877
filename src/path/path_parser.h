// path_parser.h - the parser of the path language ("dc:creator[dc:title='Foo']/dc:title").
//
// The parser reads a path text once from left to right and reports what it
// reads to two callbacks in the order of the text: one call per step, one per
// constraint. It builds no tree and knows nothing of queries or servers. A
// step's callback stores the node the step leads to; the parser carries that
// integer into the step's constraints and on to the next step without
// interpreting it, except that a path written with a leading "/" starts from
// node 0.
//
// Decisions of this parser beyond the language's rules:
//   - A "\u" or "\U" escape that is not followed by four hexadecimal digits
//     (or whose literal ends before them) stays in the value as written: the
//     backslash and the letter are stored unchanged and reading goes on with
//     the character after the letter, exactly as for any other unknown escape.
//     So 'a\u12' holds the five characters a, \, u, 1, 2.
//   - Constraints nest at most PATH_MAX_NESTING levels deep (the text comes
//     from outside, and the parse keeps the node of each open level in an
//     array of that size); a deeper constraint ends the parse with
//     PATH_E_NESTING_TOO_DEEP.
#ifndef VESMER_PATH_PATH_PARSER_H
#define VESMER_PATH_PATH_PARSER_H

#include <stddef.h>
#include <stdint.h>

// Names a node of the walk. 0 is the node a path with a leading "/" starts
// from; every other value is the caller's own.
typedef int32_t NodeRef;

enum PathTermKind {
    PATH_TERM_NONE = 0,   // nothing written
    PATH_TERM_URI = 1,    // "<" URI ">": text is what stood between the brackets
    PATH_TERM_QNAME = 2,  // "dc:title" or "title", as written
    PATH_TERM_LITERAL = 3 // a quoted literal (escapes decoded, no quotes) or a number as written
};

// Full URI of the XML Schema integer datatype: the datatype of every number.
extern const char PATH_XSD_INTEGER[];

struct PathTerm {
    int32_t kind;            // PathTermKind
    const char *text;        // in the parser's storage; null for PATH_TERM_NONE
    const char *datatype;    // literal after "^^", or PATH_XSD_INTEGER for a number; else null
    int32_t datatypeIsQName; // 1 when the datatype was written as a QName
    size_t length;           // bytes of text before its NUL; 0 for PATH_TERM_NONE
};

enum PathAxis {
    PATH_AXIS_DEFAULT = 0,
    PATH_AXIS_SUBJECT = 1,   // "subj!", "subject!"
    PATH_AXIS_PREDICATE = 2, // "pred!", "predicate!"
    PATH_AXIS_OBJECT = 3,    // "obj!", "object!"
    PATH_AXIS_STATEMENT = 4  // "stat!", "statement!"
};

struct PathStep {
    int32_t depth;       // 0 for the path itself, 1 inside a constraint, and so on
    NodeRef contextNode; // the node the step starts from
    int32_t axis;        // PathAxis
    int32_t reverse;     // 1 when written with ".."
    PathTerm nameTerm;   // none for "*" or no name
    PathTerm valueTerm;  // after "@"
    PathTerm typeTerm;   // after "#"
};

enum PathComparison {
    PATH_CMP_NONE = 0,
    PATH_CMP_EQ = 1,       // "="
    PATH_CMP_NE = 2,       // "!="
    PATH_CMP_LT = 3,       // "<"
    PATH_CMP_GT = 4,       // ">"
    PATH_CMP_LE = 5,       // "<="
    PATH_CMP_GE = 6,       // ">="
    PATH_CMP_MATCH = 7,    // "~"
    PATH_CMP_NOT_MATCH = 8 // "!~"
};

struct PathConstraint {
    NodeRef node;       // the node the constraint's sub-path ended on
    int32_t comparison; // PathComparison
    PathTerm valueTerm; // none without an operator or without a value
};

// Called once per step. *resultNode is 0 on entry; the callback stores the
// node the step leads to. A non-zero result ends the parse with that value.
typedef int (*PathStepCallback)(void *userData, const PathStep *step, NodeRef *resultNode);
// Called once per constraint, after the callbacks of its sub-path.
typedef int (*PathConstraintCallback)(void *userData, const PathConstraint *constraint);

// Codes of pathParse besides 0 and a callback's own non-zero result.
enum {
    PATH_E_NO_MEMORY = 1,                   // storage could not be allocated; nothing read
    PATH_E_INVALID_ARGUMENT = 2,            // null parser, text or end place, or start node 0
    PATH_E_TRAILING_TEXT = 100,             // a path was read, characters are left behind it
    PATH_E_MISSING_END_QUOTE = 101,         // a literal without its closing quote, a "<" without ">"
    PATH_E_EMPTY_LOCAL_PART = 102,          // ":" of a QName not followed by a letter or "_"
    PATH_E_MISSING_END_OF_CONSTRAINT = 103, // a constraint followed neither by "," nor "]"
    PATH_E_NESTING_TOO_DEEP = 104           // constraints nested beyond PATH_MAX_NESTING
};

enum {
    PATH_MAX_NESTING = 64
};

struct PathParser {
    void *userData;
    PathStepCallback stepCallback;
    PathConstraintCallback constraintCallback;
    char *storage;     // copy of the last path text holding its decoded texts, valid until the next parse
    char *storageNext; // behind the NUL of the last text stored
};

// A new parser without callbacks; null when the allocation fails.
PathParser *pathParserCreate(void);
// Frees the parser and its storage; null does nothing.
void pathParserDestroy(PathParser *parser);
// A parser may also live in its user's own record, started as PathParser{}
// (no callbacks); this frees the storage its parses kept.
void pathParserRelease(PathParser *parser);
// Each returns 2 for a null parser, else 0.
int pathParserSetUserData(PathParser *parser, void *userData);
int pathParserSetStepCallback(PathParser *parser, PathStepCallback callback);
int pathParserSetConstraintCallback(PathParser *parser, PathConstraintCallback callback);

// Parses `text` from `startNode` (not 0). Returns 0 when the whole text is
// one path and every callback returned 0; otherwise one of the codes above or
// the callback's result. Unless the code is 1 or 2, *endNode receives the
// node current when the parse ended (after success: the last step's node).
int pathParse(PathParser *parser, const char *text, NodeRef startNode, NodeRef *endNode);

#endif
