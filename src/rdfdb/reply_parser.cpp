// reply_parser.cpp - see reply_parser.h.
#include "reply_parser.h"

#include "common/data_values.h"
#include "common/last_error.h"
#include "common/text.h"

#include <stdint.h>

static bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n';
}

const char *readDecimal(const char *begin, const char *end, int32_t *outValue)
{
    const char *p = begin;
    while (p != end && isWhiteSpace(*p))
        ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == end || !isDigit(*p)) {
        *outValue = 0;
        return begin;
    }
    // Accumulate the magnitude in 64 bits and stop growing it past the
    // limit, so any number of digits clamps instead of overflowing.
    const int64_t limit = negative ? -static_cast<int64_t>(INT32_MIN) : INT32_MAX;
    int64_t magnitude = 0;
    for (; p != end && isDigit(*p); ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        if (magnitude > limit)
            magnitude = limit;
    }
    *outValue = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return p;
}

int32_t readStatusLine(const char *begin, const char *end)
{
    int32_t code;
    const char *afterCode = readDecimal(begin + 1, end, &code);
    if (afterCode == end || *afterCode != ':') {
        clearLastError();
        return code;
    }
    const char *first = afterCode + 1;
    const char *firstEnd = findChar(first, end, ':');
    const char *second = firstEnd == end ? end : firstEnd + 1;
    setLastErrorRanges(first, firstEnd, second, end);
    return code;
}

int countRowFields(const char *begin, const char *end)
{
    int count = 0;
    for (const char *p = begin; p != end; ++p)
        if (*p == '\t')
            ++count;
    return count;
}

// Stores a copy of [begin, end) as the text of a `type` field and returns
// `after`; null when the copy could not be allocated (the field is then
// VL_DATA_NONE).
static const char *storeText(Data *out, int32_t type, const char *begin, const char *end, const char *after)
{
    char *text = duplicateRange(begin, end);
    out->type = text != nullptr ? type : VL_DATA_NONE;
    out->value.text = text;
    return text != nullptr ? after : nullptr;
}

// Makes one field starting at `p` (inside the line) into *out. Returns the
// position after the field; `end` for a malformed field (*out is then
// VL_DATA_NONE), which the caller refuses as it refuses a field that runs
// to the end of the line; null when a text could not be allocated.
static const char *parseField(const char *p, const char *end, Data *out)
{
    char first = *p;
    switch (first) {
    case '\t':
        out->type = VL_DATA_NULL;
        out->value.integer = 0;
        return p;
    case '"':
    case '\'': {
        // Most literals hold no backslash before their first quote: that
        // quote closes them and their text is a plain copy. Otherwise the
        // escapes are followed from the first backslash on.
        const char *stop = findEitherChar(p + 1, end, first, '\\');
        if (stop != end && *stop == first)
            return storeText(out, VL_DATA_LITERAL, p + 1, stop, stop + 1);
        const char *closing = findUnescapedChar(stop, end, first);
        if (closing == end)
            break;
        out->value.text = unescapeLiteral(p, closing, first);
        out->type = out->value.text != nullptr ? VL_DATA_LITERAL : VL_DATA_NONE;
        return out->value.text != nullptr ? closing + 1 : nullptr;
    }
    case '<': {
        // One byte sought, but the inline scan of findEitherChar costs less
        // than a call of memchr for the few bytes of a URI.
        const char *closing = findEitherChar(p + 1, end, '>', '>');
        if (closing == end)
            break;
        return storeText(out, VL_DATA_RESOURCE, p + 1, closing, closing + 1);
    }
    case '?': {
        const char *tab = findChar(p + 1, end, '\t');
        return storeText(out, VL_DATA_VARIABLE, p + 1, tab, tab);
    }
    default:
        if (isDigit(first) || first == '-') {
            int32_t value;
            const char *after = readDecimal(p, end, &value);
            out->type = VL_DATA_INTEGER;
            out->value.integer = value;
            return after;
        }
        break;
    }
    out->type = VL_DATA_NONE;
    out->value.text = nullptr;
    return end;
}

void releaseMadeFields(Data *out, int made)
{
    for (int i = 0; i < made; ++i) {
        releaseDataValue(out[i]);
        out[i].type = VL_DATA_NONE;
        out[i].value.text = nullptr;
    }
}

void emptyFailedRow(Data *row, int count)
{
    for (int i = 0; i < count; ++i) {
        row[i].type = VL_DATA_NONE;
        row[i].value.text = nullptr;
    }
}

ResultCode parseRowFields(const char *begin, const char *end, int count, Data *out)
{
    const char *p = begin;
    for (int i = 0; i < count; ++i) {
        if (p == end) {
            releaseMadeFields(out, i);
            return VL_E_BAD_REPLY;
        }
        const char *after = parseField(p, end, &out[i]);
        // Every field, the last one included, ends with a TAB.
        if (after != end && after != nullptr && *after == '\t') {
            p = after + 1;
            continue;
        }
        if (after == nullptr) { // out[i] owns no text
            releaseMadeFields(out, i);
            return VL_E_OUT_OF_MEMORY;
        }
        releaseMadeFields(out, i + 1);
        return VL_E_BAD_REPLY;
    }
    return VL_OK;
}
