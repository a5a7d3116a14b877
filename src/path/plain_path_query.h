// plain_path_query.h - the select query of a plain path, written in one pass.
//
// Most paths are a chain of names with constraints that compare a sub-path
// of names with a quoted literal, a number or a name:
//     dc:creator[dc:title='Foo',.!=3]/dc:title
// For those, the query is written here while the path is read, into room in
// the caller's frame: no parser callbacks, no heap block per buffer, and
// every node of the walk is a fresh variable or the start term. Anything
// else (a leading "/", an axis, "..", "*", "@", "#", a step without a name,
// an escape or a datatype in a literal, a syntax error, a query longer than
// the room) is left to the general generator, which writes the same bytes
// for a plain path and is the one that reports errors.
#ifndef VESMER_PATH_PLAIN_PATH_QUERY_H
#define VESMER_PATH_PLAIN_PATH_QUERY_H

#include <stddef.h>

enum {
    PLAIN_QUERY_PATH_ROOM = 1024,       // the longest path written here
    PLAIN_QUERY_TEXT_ROOM = 4096,       // the query and the start term while it is written
    PLAIN_QUERY_CONDITIONS_ROOM = 2048, // the comparisons until they join the query
    // Behind each room: short pieces are copied as 16 bytes whatever their
    // length, which may read and write that far behind their end.
    PLAIN_QUERY_SLACK = 16
};

// Room for one query, kept in the frame of the function that builds it.
struct PlainQueryScratch {
    char path[PLAIN_QUERY_PATH_ROOM + PLAIN_QUERY_SLACK];
    char text[PLAIN_QUERY_TEXT_ROOM + PLAIN_QUERY_SLACK];
    char conditions[PLAIN_QUERY_CONDITIONS_ROOM + PLAIN_QUERY_SLACK];
};

// Where the database name and the URI stand in a query the plain writer
// wrote; each stands there once, the database name first.
struct PlainQueryInputs {
    size_t databaseOffset;
    size_t uriOffset;
};

// Writes the query that buildPathQueryText would write for `path` (of
// `pathLength` bytes) into `scratch` and returns it (not NUL-terminated)
// with its length in *outLength. Returns null, with nothing else to tell,
// when the path is not plain or it or its query does not fit: the general
// generator builds it then. The database name and the URI may hold NUL
// bytes. When outInputs is not null it receives their places in the query.
const char *writePlainPathQuery(PlainQueryScratch &scratch, const char *databaseName, size_t databaseLength,
                                const char *uri, size_t uriLength, const char *path, size_t pathLength,
                                size_t *outLength, PlainQueryInputs *outInputs = nullptr);

#endif
