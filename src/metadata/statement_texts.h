// statement_texts.h - the texts of the statement family: the listing select
// and the insert/delete command of one statement.
#ifndef VESMER_METADATA_STATEMENT_TEXTS_H
#define VESMER_METADATA_STATEMENT_TEXTS_H

#include "vesmerlib.h"

// The select of every statement whose subject (or, when `reverse`, object)
// is `resource`, with an optional ?value_type column. New block of exactly
// its length: the two names plus 142 bytes; null when out of memory.
char *buildPropertyListingQuery(const char *databaseName, const char *resource, bool reverse);

// `commandWord` ("insert into " or "delete from ") + the database name + the
// statement that `record` describes with `resource` as its subject (or, for
// a reversed resource value, its object). The record's value must be a
// literal, an integer or a resource with its texts present. New block of
// exactly its length, a literal counted with room for every byte escaped.
char *buildStatementText(const char *commandWord, const char *databaseName, const char *resource,
                         const FSData &record);

#endif
