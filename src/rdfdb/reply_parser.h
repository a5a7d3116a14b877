// reply_parser.h - turning one reply line into a status or a row of Data.
//
// A line is the range [begin, end) before its LF. Nothing here reads from
// a socket; a test or a fuzzer calls these with plain bytes.
#ifndef VESMER_RDFDB_REPLY_PARSER_H
#define VESMER_RDFDB_REPLY_PARSER_H

#include "vesmerlib.h"

#include <stdint.h>

// A status line has at least two bytes and begins with "#".
inline bool isStatusLine(const char *begin, const char *end)
{
    return end - begin >= 2 && *begin == '#';
}

// Reads the status code after the "#" and sets the last-error texts from
// the line: "#" code [":" first text [":" second text]]. Without a ":"
// right after the code both texts are emptied. Returns the code.
int32_t readStatusLine(const char *begin, const char *end);

// Reads a base-10 number from `begin`, never past `end`: white space, an
// optional sign, digits; clamped to the 32-bit range. Returns the position
// after the last digit, or `begin` (and 0 in *outValue) without any digit.
const char *readDecimal(const char *begin, const char *end, int32_t *outValue);

// The number of fields of a row: its TAB bytes.
int countRowFields(const char *begin, const char *end);

// Parses the first `count` fields of a row into `out` (room for `count`).
// VL_OK, VL_E_BAD_REPLY for a malformed row, VL_E_OUT_OF_MEMORY. On failure
// the elements made so far are released and set to VL_DATA_NONE, so no
// element of `out` owns a text.
ResultCode parseRowFields(const char *begin, const char *end, int count, Data *out);

// Releases the texts of out[0, made) and sets those elements to VL_DATA_NONE.
void releaseMadeFields(Data *out, int made);

// Sets every element of a caller's array that a row failed to fill to
// VL_DATA_NONE: the elements the row did not reach still held the previous
// row's texts, which the caller has released, and must not look owned.
void emptyFailedRow(Data *row, int count);

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

#endif
