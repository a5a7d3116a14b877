// cursor_queries.h - the steps that the cursor families of the metadata
// layer share: sending a select and dropping its header row, making the
// cursor record, and ending the query with the record.
#ifndef VESMER_METADATA_CURSOR_QUERIES_H
#define VESMER_METADATA_CURSOR_QUERIES_H

#include "vesmerlib.h"

#include <stddef.h>

// The widest header row that openFixedWidthCursor reads.
const int MAX_DROPPED_HEADER_WIDTH = 3;

// For the families whose rows have a fixed width: sends `query`, reads the
// header row into `width` columns and drops it, then allocates the cursor
// record of `recordSize` bytes into *outRecord. Any failure is returned with
// no query left open and nothing allocated. The text stays the caller's.
ResultCode openFixedWidthCursorOnText(RdfdbConnection *rdfdb, const char *query, int queryType, int width,
                                      size_t recordSize, void **outRecord);

// The same for a heap text that is released here, whatever the result;
// null gives 3, as its allocation failed.
ResultCode openFixedWidthCursor(RdfdbConnection *rdfdb, char *query, int queryType, int width,
                                size_t recordSize, void **outRecord);

// A cursor record of `size` bytes; when it cannot be allocated the open
// query is ended, the last-error texts are emptied and null is returned.
void *allocateCursorOrEndQuery(RdfdbConnection *rdfdb, size_t size);

// Reads the next data row into `row`, `width` columns. On failure the client
// layer has already ended the query; the cursor record is freed here, as the
// cursor protocol asks.
ResultCode readRowOrFreeCursor(MetadataConnection *connection, void *record, Data *row, int width);

// Ends the query on the connection's current RDFDB connection and frees
// `record`; returns what RDFDB_QueryClose returned.
ResultCode endQueryAndFree(MetadataConnection *connection, void *record);

#endif
