// text.cpp - copying, quoting, unescaping, decimal formatting and scans.
#include "text.h"

#include "memory.h"

#include <string.h>

char *appendString(char *destination, const char *source)
{
    size_t length = strlen(source);
    memcpy(destination, source, length + 1);
    return destination + length;
}

void copyStringBounded(char *destination, size_t capacity, const char *source)
{
    size_t length = strlen(source);
    if (length > capacity - 1)
        length = capacity - 1;
    memcpy(destination, source, length);
    destination[length] = '\0';
}

char *appendRange(char *destination, const char *begin, const char *end)
{
    size_t length = static_cast<size_t>(end - begin);
    if (length > 0)
        memcpy(destination, begin, length);
    destination[length] = '\0';
    return destination + length;
}

void copyRangeBounded(char *destination, size_t capacity, const char *begin, const char *end)
{
    size_t length = static_cast<size_t>(end - begin);
    if (length > capacity - 1)
        length = capacity - 1;
    if (length > 0)
        memcpy(destination, begin, length);
    destination[length] = '\0';
}

char *appendQuotedRange(char *destination, const char *begin, const char *end)
{
    char *out = destination;
    *out++ = '"';
    for (const char *p = begin; p != end; ++p) {
        switch (*p) {
        case '\t':
            *out++ = '\\';
            *out++ = 't';
            break;
        case '\n':
            *out++ = '\\';
            *out++ = 'n';
            break;
        case '\r':
            *out++ = '\\';
            *out++ = 'r';
            break;
        case '"':
            *out++ = '\\';
            *out++ = '"';
            break;
        case '\\':
            *out++ = '\\';
            *out++ = '\\';
            break;
        default:
            *out++ = *p;
            break;
        }
    }
    *out++ = '"';
    *out = '\0';
    return out;
}

char *appendQuoted(char *destination, const char *source)
{
    return appendQuotedRange(destination, source, source + strlen(source));
}

size_t quotedCapacity(size_t length)
{
    return 2 * length + 3;
}

char *quoteRange(const char *begin, const char *end)
{
    char *block = static_cast<char *>(memAlloc(quotedCapacity(static_cast<size_t>(end - begin))));
    if (block != nullptr)
        appendQuotedRange(block, begin, end);
    return block;
}

char *unescapeLiteral(const char *begin, const char *end, char quote)
{
    char *block = static_cast<char *>(memAlloc(static_cast<size_t>(end - begin) + 1));
    if (block == nullptr)
        return nullptr;
    char *out = block;
    const char *p = begin;
    while (p != end) {
        char c = *p++;
        if (c != '\\') {
            if (c != quote)
                *out++ = c;
            continue;
        }
        if (p == end) { // a lone backslash at the end stays
            *out++ = '\\';
            break;
        }
        char next = *p++;
        switch (next) {
        case '\n':
            break; // line continuation
        case '\r':
            if (p != end && *p == '\n')
                ++p;
            break;
        case '"':
        case '\'':
        case '\\':
            *out++ = next;
            break;
        case 'n':
            *out++ = '\n';
            break;
        case 'r':
            *out++ = '\r';
            break;
        case 't':
            *out++ = '\t';
            break;
        default:
            *out++ = '\\';
            *out++ = next;
            break;
        }
    }
    *out = '\0';
    return block;
}

int decimalLength(int32_t value)
{
    int length = value < 0 ? 2 : 1;
    // Divide the value itself (negative values stay negative) so that
    // INT32_MIN needs no negation.
    while (value / 10 != 0) {
        value /= 10;
        ++length;
    }
    return length;
}

char *appendDecimal(char *destination, int32_t value)
{
    int length = decimalLength(value);
    char *out = destination + length;
    *out = '\0';
    char *p = out;
    if (value < 0) {
        do {
            *--p = static_cast<char>('0' - value % 10);
            value /= 10;
        } while (value != 0);
        *--p = '-';
    } else {
        do {
            *--p = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
    }
    return out;
}

char *duplicateString(const char *source)
{
    return duplicateRange(source, source + strlen(source));
}

const char *findLastChar(const char *start, const char *position, char c)
{
    const char *p = position;
    while (p > start) {
        --p;
        if (*p == c)
            return p;
    }
    return start;
}

const char *findUnescapedChar(const char *begin, const char *end, char c)
{
    // Without a backslash before the first occurrence, that occurrence is
    // the answer; memchr finds both faster than a byte loop.
    const char *first = findChar(begin, end, c);
    if (findChar(begin, first, '\\') == first)
        return first;
    const char *p = begin;
    while (p != end) {
        if (*p == c)
            return p;
        if (*p == '\\' && p + 1 != end)
            p += 2;
        else
            ++p;
    }
    return end;
}

bool identifierFitsUri(const char *text, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte <= 0x20 || byte == 0x7F || strchr("<>\"{}|\\^`", byte) != nullptr)
            return false;
    }
    return true;
}
