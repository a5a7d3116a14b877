// text.h - byte-string routines that build query text and read replies.
//
// A range is a pair of pointers [begin, end); it need not be NUL-terminated.
// Every routine that writes a string writes its terminating NUL; the append
// routines return a pointer to that NUL so the next append overwrites it.
#ifndef VESMER_COMMON_TEXT_H
#define VESMER_COMMON_TEXT_H

#include <stddef.h>
#include <stdint.h>

char *appendString(char *destination, const char *source);
void copyStringBounded(char *destination, size_t capacity, const char *source);
char *appendRange(char *destination, const char *begin, const char *end);
void copyRangeBounded(char *destination, size_t capacity, const char *begin, const char *end);

// Writes the source as a literal in double quotes with TAB, LF, CR, double
// quote and backslash escaped: at most 2 * length + 2 characters plus NUL.
char *appendQuoted(char *destination, const char *source);
// The same for a range whose length is known.
char *appendQuotedRange(char *destination, const char *begin, const char *end);
// The range as a quoted literal in a new block of 2 * length + 3 bytes.
char *quoteRange(const char *begin, const char *end);
// Room `appendQuoted` needs for a source of `length` bytes, NUL included.
size_t quotedCapacity(size_t length);

// Undoes the escapes of a received literal. The range runs from the opening
// quote up to, not including, the closing one; unescaped quote characters
// are dropped. New block of length + 1 bytes.
char *unescapeLiteral(const char *begin, const char *end, char quote);

char *appendDecimal(char *destination, int32_t value);
int decimalLength(int32_t value);

char *duplicateString(const char *source);
char *duplicateRange(const char *begin, const char *end);

// First occurrence of `c` in the range, or `end`.
const char *findChar(const char *begin, const char *end, char c);
// Last occurrence of `c` before `position`, scanning back down to `start`;
// `start` when there is none.
const char *findLastChar(const char *start, const char *position, char c);
// First occurrence of `c` that is not escaped by a backslash, or `end`.
const char *findUnescapedChar(const char *begin, const char *end, char c);

#endif
