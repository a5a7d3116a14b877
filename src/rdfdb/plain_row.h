// plain_row.h - reading the common row in one pass, inline.
//
// Nearly every row of a reply is plain: resources, integers and literals
// without escapes, read into the caller's array of the header's count.
// readPlainRow reads such a row straight from the received bytes, finding
// its LF on the way, and is inline so that a row read while its bytes are
// in the buffer costs no call but its allocations' slow paths. Anything
// else is left to the general parser (reply_parser.h). No I/O here either.
#ifndef VESMER_RDFDB_PLAIN_ROW_H
#define VESMER_RDFDB_PLAIN_ROW_H

#include "vesmerlib.h"

#include "common/byte_copy.h"
#include "common/memory_inline.h"
#include "common/text.h"
#include "reply_parser.h"

#include <stddef.h>
#include <stdint.h>

enum PlainRowResult {
    PLAIN_ROW_READ,      // the row is in `out`, *outLineEnd is its LF
    PLAIN_ROW_NO_MEMORY, // a text could not be allocated
    ROW_NOT_PLAIN        // take the general path
};

// A copy of [begin, end) with its NUL from `cache` (inlineAllocationCache);
// null when it cannot be allocated.
__attribute__((always_inline)) inline char *copyFieldText(BlockCache *cache, const char *begin,
                                                          const char *end)
{
    size_t length = static_cast<size_t>(end - begin);
    char *text = static_cast<char *>(memAllocFrom(cache, length + 1));
    if (text != nullptr)
        copyBytes(text, begin, length)[0] = '\0';
    return text;
}

// Where a plain field ends, when it has been read into *out.
enum FieldEnd : uintptr_t {
    FIELD_NOT_PLAIN = 0, // nothing made: not plain, or past the bytes received
    FIELD_NO_MEMORY = 1  // a text could not be allocated; *out owns nothing
};

// Reads one plain field at `p` (before `available`) into *out. Returns the
// TAB that ends it, FIELD_NOT_PLAIN or FIELD_NO_MEMORY; only with a TAB
// may *out own a text.
__attribute__((always_inline)) inline const char *readPlainField(BlockCache *cache, const char *p,
                                                                 const char *available, Data *out)
{
    const char *after;
    const char *textEnd;
    int32_t type;
    switch (*p) {
    case '\t':
        out->type = VL_DATA_NULL;
        out->value.integer = 0;
        return p;
    case '<':
        textEnd = findAnyOfThree(p + 1, available, '>', '\n', '\n');
        if (textEnd == available || *textEnd != '>')
            return reinterpret_cast<const char *>(FIELD_NOT_PLAIN);
        type = VL_DATA_RESOURCE;
        after = textEnd + 1;
        break;
    case '"':
    case '\'':
        // Each quote its own scan, so that the bytes sought are constants.
        textEnd = *p == '"' ? findAnyOfThree(p + 1, available, '"', '\\', '\n')
                            : findAnyOfThree(p + 1, available, '\'', '\\', '\n');
        if (textEnd == available || *textEnd != *p)
            return reinterpret_cast<const char *>(FIELD_NOT_PLAIN);
        type = VL_DATA_LITERAL;
        after = textEnd + 1;
        break;
    case '?':
        textEnd = findAnyOfThree(p + 1, available, '\t', '\n', '\n');
        type = VL_DATA_VARIABLE;
        after = textEnd;
        break;
    default: {
        if (!isDigit(*p) && *p != '-')
            return reinterpret_cast<const char *>(FIELD_NOT_PLAIN);
        // Digits stop at the LF, so the bytes received bound them as the
        // line would.
        int32_t value;
        after = readDecimal(p, available, &value);
        if (after == available || *after != '\t')
            return reinterpret_cast<const char *>(FIELD_NOT_PLAIN);
        out->type = VL_DATA_INTEGER;
        out->value.integer = value;
        return after;
    }
    }
    if (after == available || *after != '\t')
        return reinterpret_cast<const char *>(FIELD_NOT_PLAIN);
    char *text = copyFieldText(cache, p + 1, textEnd);
    if (text == nullptr)
        return reinterpret_cast<const char *>(FIELD_NO_MEMORY);
    out->type = type;
    out->value.text = text;
    return after;
}

// Reads a row of `count` (> 0) fields from the unconsumed bytes [begin,
// available) in one pass, finding its LF on the way, when the row is plain:
// each field empty, an integer, a resource, a variable or a literal
// without a backslash, and the LF right after the last field's TAB.
// ROW_NOT_PLAIN for any other row and for one not received whole yet: the
// fields read are released again (and set to VL_DATA_NONE), and the caller
// takes the general path (parseRowFields), which reads every row this one
// reads in the same way. PLAIN_ROW_NO_MEMORY when a text could not be
// allocated, whether or not the rest of the row has arrived: the elements
// are then as parseRowFields leaves them after a failed allocation.
__attribute__((always_inline)) inline PlainRowResult
readPlainRow(const char *begin, const char *available, int count, Data *out, const char **outLineEnd)
{
    BlockCache *cache = inlineAllocationCache();
    const char *p = begin;
    for (int i = 0; i < count; ++i) {
        const char *tab = p != available ? readPlainField(cache, p, available, &out[i])
                                         : reinterpret_cast<const char *>(FIELD_NOT_PLAIN);
        if (reinterpret_cast<uintptr_t>(tab) > FIELD_NO_MEMORY) {
            p = tab + 1;
            continue;
        }
        releaseMadeFields(out, i);
        if (tab == reinterpret_cast<const char *>(FIELD_NOT_PLAIN))
            return ROW_NOT_PLAIN;
        out[i].type = VL_DATA_NONE;
        out[i].value.text = nullptr;
        return PLAIN_ROW_NO_MEMORY;
    }
    if (p == available || *p != '\n') {
        releaseMadeFields(out, count);
        return ROW_NOT_PLAIN;
    }
    *outLineEnd = p;
    return PLAIN_ROW_READ;
}

#endif
