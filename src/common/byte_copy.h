// byte_copy.h - copying the few bytes of a name or a term without a library call.
//
// A query is built from hundreds of copies of two to twenty bytes each; for
// those a call to memcpy costs more than the copy itself. Sizes up to 16 are
// copied with two fixed-size moves that may overlap each other in the
// destination, so nothing outside either range is read or written.
#ifndef VESMER_COMMON_BYTE_COPY_H
#define VESMER_COMMON_BYTE_COPY_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

// The first and the last sizeof(Word) bytes of a range of one to two words.
template <typename Word> inline void copyHeadAndTail(char *out, const char *source, size_t length)
{
    Word head, tail;
    memcpy(&head, source, sizeof head);
    memcpy(&tail, source + length - sizeof tail, sizeof tail);
    memcpy(out, &head, sizeof head);
    memcpy(out + length - sizeof tail, &tail, sizeof tail);
}

// Copies `length` bytes to `out` (the ranges must not overlap) and returns
// the place behind them.
inline char *copyBytes(char *out, const char *source, size_t length)
{
    if (length > 16) {
        memcpy(out, source, length);
    } else if (length >= 8) {
        copyHeadAndTail<uint64_t>(out, source, length);
    } else if (length >= 4) {
        copyHeadAndTail<uint32_t>(out, source, length);
    } else if (length != 0) {
        char first = source[0], middle = source[length / 2], last = source[length - 1];
        out[0] = first;
        out[length / 2] = middle;
        out[length - 1] = last;
    }
    return out + length;
}

#endif
