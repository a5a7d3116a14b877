// tag_queries.h - the key table of loose identification and the select
// that one {key=value} tag of a file name turns into.
#ifndef VESMER_METADATA_TAG_QUERIES_H
#define VESMER_METADATA_TAG_QUERIES_H

#include "name_scan.h"

// Query texts are cut, silently, at this many characters.
enum {
    TAG_QUERY_MAX_LENGTH = 2000
};

enum TagValueKind {
    TAG_VALUE_LITERAL, // quoted as a literal
    TAG_VALUE_INTEGER  // read as a decimal integer, written back in decimal
};

struct TagKey {
    const char *key;
    // The triple patterns that bind ?luid, with one conversion ("%s" or
    // "%i") where the tag's value goes.
    const char *condition;
    TagValueKind kind;
};

// The table row of `key`, ASCII case ignored; null when there is none.
const TagKey *findTagKey(TextRange key);

// The value read the way strtol reads base 10 (leading white space and a
// sign allowed, stops at the first non-digit, no digits give 0), clamped
// to the 32-bit range.
int readTagInteger(TextRange text);

// Writes "select ?luid from " + database name + " where " + the key's
// condition with the value in place of its conversion into `query`, which
// has room for TAG_QUERY_MAX_LENGTH characters and the NUL. False only when
// the quoted literal cannot be allocated.
bool formTagQuery(char *query, const char *databaseName, const TagKey &key, TextRange value);

#endif
