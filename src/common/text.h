// text.h - byte-string routines that build query text and read replies.
//
// A range is a pair of pointers [begin, end); it need not be NUL-terminated.
// Every routine that writes a string writes its terminating NUL; the append
// routines return a pointer to that NUL so the next append overwrites it.
#ifndef VESMER_COMMON_TEXT_H
#define VESMER_COMMON_TEXT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "byte_copy.h"
#include "memory.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// Whether the `length` bytes can stand between "<" and ">" of a URI in a
// command as they are: none is a space, a control character (below 0x20,
// or 0x7F) or one of < > " { } | \ ^ and the backquote, which a URI can
// hold only escaped. Bytes from 0x80 on (UTF-8) fit.
bool identifierFitsUri(const char *text, size_t length);

// The range in a new block with its NUL. Inline: the reply parser makes one
// for nearly every field.
inline char *duplicateRange(const char *begin, const char *end)
{
    size_t length = static_cast<size_t>(end - begin);
    char *block = static_cast<char *>(memAlloc(length + 1));
    if (block == nullptr)
        return nullptr;
    copyBytes(block, begin, length)[0] = '\0';
    return block;
}

// First occurrence of `c` in the range, or `end`. Inline: the reply parser
// calls it for nearly every field.
inline const char *findChar(const char *begin, const char *end, char c)
{
    const void *hit = memchr(begin, static_cast<unsigned char>(c), static_cast<size_t>(end - begin));
    return hit != nullptr ? static_cast<const char *>(hit) : end;
}
// First byte of [begin, end) that is `a`, `b` or `c`, or `end`: one pass
// where several memchr calls would read the bytes again. Inline: the reply
// reader calls it for nearly every field.
__attribute__((always_inline)) inline const char *findAnyOfThree(const char *begin, const char *end, char a,
                                                                 char b, char c)
{
    const char *p = begin;
#ifdef __SSE2__
    // 16 bytes per step from the start, most fields end in the first; a
    // rest of fewer than 16 bytes is looked at with one load of the range's
    // last 16, those already looked at shifted out of the mask.
    if (end - p >= 16) {
        const __m128i wantA = _mm_set1_epi8(a);
        const __m128i wantB = _mm_set1_epi8(b);
        const __m128i wantC = _mm_set1_epi8(c);
        auto matches = [&](const char *chunk) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chunk));
            __m128i hits =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, wantA), _mm_cmpeq_epi8(bytes, wantB)),
                             _mm_cmpeq_epi8(bytes, wantC));
            return static_cast<unsigned>(_mm_movemask_epi8(hits));
        };
        do {
            unsigned mask = matches(p);
            if (mask != 0)
                return p + __builtin_ctz(mask);
            p += 16;
        } while (end - p >= 16);
        if (p == end)
            return end;
        unsigned mask = matches(end - 16) >> (16 - (end - p));
        return mask != 0 ? p + __builtin_ctz(mask) : end;
    }
#endif
    for (; p != end; ++p)
        if (*p == a || *p == b || *p == c)
            return p;
    return end;
}

// First byte of the range that is `a` or `b`, or `end`.
inline const char *findEitherChar(const char *begin, const char *end, char a, char b)
{
    return findAnyOfThree(begin, end, a, b, b);
}
// Last occurrence of `c` before `position`, scanning back down to `start`;
// `start` when there is none.
const char *findLastChar(const char *start, const char *position, char c);
// First occurrence of `c` that is not escaped by a backslash, or `end`.
const char *findUnescapedChar(const char *begin, const char *end, char c);

#endif
