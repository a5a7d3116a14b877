// schema_query_texts.h - the selects of the schema family: the instances of
// a class and the property restrictions of a class.
#ifndef VESMER_METADATA_SCHEMA_QUERY_TEXTS_H
#define VESMER_METADATA_SCHEMA_QUERY_TEXTS_H

// Every resource with an rdf:type statement naming `classUri`; one column.
// New block of exactly its length, null when out of memory.
char *buildInstancesQuery(const char *databaseName, const char *classUri);

// Columns of the restriction listing: 1 (?property) plus one per optional
// column whose bit is set in `flags`.
int restrictionColumnCount(int flags);

// The properties that `classUri` restricts through owl:Restriction
// superclasses, with the optional columns that `flags` chooses before
// ?property. New block of exactly its length, null when out of memory.
char *buildRestrictionQuery(const char *databaseName, const char *classUri, int flags);

#endif
