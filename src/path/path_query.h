// path_query.h - translation of a path expression into one RDFDB select query.
//
// The query is built in one pass: the parser's callbacks append triple
// patterns and comparisons to two buffers, and a node of the walk names the
// place in the pattern text where its term was written (and the term's
// length, where that is known for good). Names and URIs are written between
// "<" and ">" exactly as the path gives them; no prefix is expanded. A plain
// path (names, constraints and comparisons only) is written by a writer of
// its own in one pass (plain_path_query.h), to the same bytes.
#ifndef VESMER_PATH_PATH_QUERY_H
#define VESMER_PATH_PATH_QUERY_H

#include "vesmerlib.h"

#include <stddef.h>

// Builds the select query that evaluates `path` from the resource `uri`
// (without angle brackets) over the database `databaseName`. On success
// stores a new heap text in *outQuery (free it with memFree) and returns 0.
// Otherwise nothing is stored and the result is:
//   VL_E_SYNTAX           the path does not parse, or a comparison has no
//                         value behind its operator; the parser's message is
//                         in the second last-error text (both texts are
//                         empty when characters are left behind a path);
//   VL_E_UNTRANSLATABLE   the path parses, but the query could select no
//                         node at its end, or a comparison has no term on
//                         its left; both texts emptied;
//   VL_E_OUT_OF_MEMORY    an allocation failed; both texts emptied;
//   VL_E_INVALID_PARAMETER a null argument.
ResultCode buildPathQuery(const char *databaseName, const char *uri, const char *path, char **outQuery);

// The same from a database name and a URI of the given lengths, which may
// hold NUL bytes (the marks of a query template); the arguments are not
// checked. On success *outLength receives the query's length.
ResultCode buildPathQueryText(const char *databaseName, size_t databaseLength, const char *uri,
                              size_t uriLength, const char *path, char **outQuery, size_t *outLength);

// The same, always from the parser's callbacks: buildPathQueryText writes a
// plain path's query in one pass instead (plain_path_query.h), and this is
// what it falls back to. Tests compare the two.
ResultCode buildPathQueryTextFromParse(const char *databaseName, size_t databaseLength, const char *uri,
                                       size_t uriLength, const char *path, char **outQuery,
                                       size_t *outLength);

// Fresh query variables are named a, b, ..., z, aa, ba, ..., za, ab, ...: a
// little-endian number in base 26, first character least significant.
// Advances `name` (NUL-terminated, empty at the start) to the next one.
enum {
    VARIABLE_NAME_CAPACITY = 20
};
void nextVariableName(char name[VARIABLE_NAME_CAPACITY]);

// Messages put into the second last-error text for paths that do not parse.
extern const char PATH_MESSAGE_MISSING_END_QUOTE[];
extern const char PATH_MESSAGE_EMPTY_LOCAL_PART[];
extern const char PATH_MESSAGE_MISSING_END_OF_CONSTRAINT[];
extern const char PATH_MESSAGE_NESTING_TOO_DEEP[];
extern const char PATH_MESSAGE_MISSING_VALUE[];

#endif
