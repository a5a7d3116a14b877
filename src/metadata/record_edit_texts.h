// record_edit_texts.h - the texts of editing a record's title and authors:
// the reads of the current values, the look-up of an artist by name, the
// insert or delete of several statements at once, a new artist's URI.
#ifndef VESMER_METADATA_RECORD_EDIT_TEXTS_H
#define VESMER_METADATA_RECORD_EDIT_TEXTS_H

#include "vesmerlib.h"

#include <stddef.h>

// "select ?title from DB where (<resource> <dc:title> ?title)".
char *buildTitlesQuery(const char *databaseName, const char *resource);
// The record's creators with their titles (optional): columns ?creator, ?name.
char *buildCreatorsQuery(const char *databaseName, const char *resource);
// The artists (rdf:type mm:Artist) whose dc:title is `name`: column ?artist.
char *buildArtistsNamedQuery(const char *databaseName, const char *name);

// One statement of a command: the subject's URI without brackets, the
// property as written in query text (TERM_...), a literal, integer or
// resource value.
struct EditStatement {
    const char *subject;
    const char *propertyTerm;
    const Data *value;
};

// `commandWord` ("insert into " or "delete from ") + the database name + every
// statement, " (<s> p value)" each, in one command (one transaction). Null
// when out of memory or for a value of another type.
char *buildStatementsCommand(const char *commandWord, const char *databaseName,
                             const EditStatement *statements, size_t count);

enum {
    ARTIST_URI_CAPACITY = 46 // "urn:uuid:" + 36 characters + NUL
};

// A new artist's URI, "urn:uuid:" + a random (version 4) UUID, into `uri`;
// false when no random bytes can be had.
bool makeArtistUri(char uri[ARTIST_URI_CAPACITY]);

#endif
