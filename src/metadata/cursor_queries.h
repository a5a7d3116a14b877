// cursor_queries.h - the one mechanism behind every Open/Next/Close family
// of the metadata API: send a select and read its header row, make the
// cursor record, read a row or end with the cursor released, close early.
//
// Every family's record begins with a CursorHead naming its family, so a
// cursor handed to another family's Next or Close is refused instead of
// being read as a record of the wrong shape.
#ifndef VESMER_METADATA_CURSOR_QUERIES_H
#define VESMER_METADATA_CURSOR_QUERIES_H

#include "vesmerlib.h"

#include <stddef.h>

struct CursorHead;

// What sets a family apart from the others; one constant per family.
struct CursorFamily {
    // Releases what a cursor of the family owns besides its record; null
    // when it owns nothing else.
    void (*releaseContents)(CursorHead *cursor);
};

// The first member of every family's cursor record.
struct CursorHead {
    const CursorFamily *family;
    MetadataConnection *connection; // referred to, not owned
};

// The widest header row that a family reads into a row of its own.
const int MAX_HEADER_WIDTH = 3;

// Sends `query` (null gives 3: its allocation failed) with `queryType`,
// reads the header row into the caller's `header` of `width` elements and
// releases the query text. On failure no query is left open and `header`
// owns nothing.
ResultCode sendSelect(MetadataConnection *connection, char *query, int queryType, int width, Data *header);

// sendSelect for a header row that is dropped unread.
ResultCode sendSelectDroppingHeader(MetadataConnection *connection, char *query, int queryType, int width);

// The two above for a text that stays the caller's (a cached query).
ResultCode sendSelectText(MetadataConnection *connection, const char *query, int queryType, int width,
                          Data *header);
ResultCode sendSelectTextDroppingHeader(MetadataConnection *connection, const char *query, int queryType,
                                        int width);

// A cursor record of `size` bytes (at least a CursorHead) of `family` on
// `connection`. When it cannot be allocated the open query is ended, the
// last-error texts are emptied and null is returned.
CursorHead *newCursor(MetadataConnection *connection, const CursorFamily *family, size_t size);

// The cursor behind `handle` when it is one of `family`, else null (a null
// handle included).
CursorHead *cursorOfFamily(MetadataCursor handle, const CursorFamily *family);

// Reads the next data row into the caller's `row` of `width` elements. On
// any result but 0 the client layer has ended the query, and the cursor is
// released here, as the cursor protocol asks.
ResultCode readCursorRow(CursorHead *cursor, Data *row, int width);

// Releases the cursor's contents and record; sends and reads nothing.
void releaseCursor(CursorHead *cursor);

// Ends the query on the connection's current RDFDB connection and releases
// the cursor; returns what RDFDB_QueryClose returned.
ResultCode closeCursor(CursorHead *cursor);

#endif
