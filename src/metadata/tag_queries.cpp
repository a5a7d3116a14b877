// tag_queries.cpp - see tag_queries.h.
#include "tag_queries.h"

#include "common/memory.h"
#include "common/text.h"
#include "vocabulary.h"

#include <stdint.h>
#include <string.h>

namespace {

// Kept in ascending key order: findTagKey bisects it.
const TagKey TAG_KEYS[] = {
    {"album",
     "(?album " TERM_DC_TITLE " %s) (?album " TERM_MM_TRACK_LIST " ?tracklist) (?tracklist " TERM_RDF_LI
     " ?luid)",
     TAG_VALUE_LITERAL},
    {"artist", "(?artist " TERM_DC_TITLE " %s) (?luid " TERM_DC_CREATOR " ?artist)", TAG_VALUE_LITERAL},
    {"freedbid", "(?luid <freedbid> %s)", TAG_VALUE_LITERAL},
    {"title", "(?luid " TERM_DC_TITLE " %s)", TAG_VALUE_LITERAL},
    {"track", "(?luid " TERM_MM_TRACK_NUM " %i)", TAG_VALUE_INTEGER},
};
const int TAG_KEY_COUNT = static_cast<int>(sizeof TAG_KEYS / sizeof TAG_KEYS[0]);

const size_t CONVERSION_LENGTH = 2; // "%s" or "%i"

unsigned char lowerAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Compares the range with a table key, ASCII case ignored, as strcmp does.
int compareKey(TextRange key, const char *tableKey)
{
    const unsigned char *a = reinterpret_cast<const unsigned char *>(key.begin);
    const unsigned char *aEnd = reinterpret_cast<const unsigned char *>(key.end);
    const unsigned char *b = reinterpret_cast<const unsigned char *>(tableKey);
    for (; a != aEnd && *b != 0; ++a, ++b) {
        int difference = lowerAscii(*a) - lowerAscii(*b);
        if (difference != 0)
            return difference;
    }
    if (a != aEnd)
        return 1;
    return *b != 0 ? -1 : 0;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A text cut at TAG_QUERY_MAX_LENGTH characters while it is written.
struct BoundedText {
    char *text;
    size_t length;
};

void appendBounded(BoundedText *out, const char *begin, const char *end)
{
    size_t room = TAG_QUERY_MAX_LENGTH - out->length;
    size_t count = static_cast<size_t>(end - begin);
    if (count > room)
        count = room;
    memcpy(out->text + out->length, begin, count);
    out->length += count;
    out->text[out->length] = '\0';
}

void appendBounded(BoundedText *out, const char *text)
{
    appendBounded(out, text, text + strlen(text));
}

} // namespace

const TagKey *findTagKey(TextRange key)
{
    int low = 0;
    int high = TAG_KEY_COUNT - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        int order = compareKey(key, TAG_KEYS[middle].key);
        if (order == 0)
            return &TAG_KEYS[middle];
        if (order < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return nullptr;
}

int readTagInteger(TextRange text)
{
    const char *p = text.begin;
    while (p != text.end && isSpace(*p))
        ++p;
    bool negative = false;
    if (p != text.end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    int64_t value = 0;
    for (; p != text.end && *p >= '0' && *p <= '9'; ++p) {
        if (value <= INT32_MAX) // beyond that the result is clamped anyway
            value = value * 10 + (*p - '0');
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int>(value);
}

bool formTagQuery(char *query, const char *databaseName, const TagKey &key, TextRange value)
{
    // First the frame with the database name and the condition, then the
    // condition's own conversion with the value. Both steps copy texts as
    // they stand: a "%" in the name or the value is never read as a format.
    char frame[TAG_QUERY_MAX_LENGTH + 1];
    BoundedText first = {frame, 0};
    frame[0] = '\0';
    appendBounded(&first, "select ?luid from ");
    appendBounded(&first, databaseName);
    appendBounded(&first, " where ");
    size_t conversion = first.length + static_cast<size_t>(strchr(key.condition, '%') - key.condition);
    appendBounded(&first, key.condition);

    BoundedText second = {query, 0};
    query[0] = '\0';
    if (conversion + CONVERSION_LENGTH > first.length) {
        appendBounded(&second, frame); // the conversion was cut off: nothing to fill
        return true;
    }
    appendBounded(&second, frame, frame + conversion);
    if (key.kind == TAG_VALUE_INTEGER) {
        char digits[16];
        appendDecimal(digits, readTagInteger(value));
        appendBounded(&second, digits);
    } else {
        char *quoted = quoteRange(value.begin, value.end);
        if (quoted == nullptr)
            return false;
        appendBounded(&second, quoted);
        memFree(quoted);
    }
    appendBounded(&second, frame + conversion + CONVERSION_LENGTH, frame + first.length);
    return true;
}
