// query_text_checks.h - checks on outside texts that are spliced into query
// and statement texts as they stand.
//
// A database name or a URI that could close its own token (a ">" inside
// "<...>", a space or a bracket after "from ") would let the caller's data
// change what the command does, so such texts are refused before anything
// is built or sent.
#ifndef VESMER_METADATA_QUERY_TEXT_CHECKS_H
#define VESMER_METADATA_QUERY_TEXT_CHECKS_H

// Non-empty, and only ASCII letters, digits, "_", "-" and ".".
bool isValidDatabaseName(const char *name);
// No ">" and no byte below 0x20.
bool isSafeUri(const char *uri);

#endif
