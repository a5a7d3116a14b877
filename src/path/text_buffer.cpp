// text_buffer.cpp - see text_buffer.h.
#include "text_buffer.h"

#include "common/memory.h"
#include "common/text.h"

#include <string.h>

char *textReserve(TextBuffer &buffer, size_t needed)
{
    if (buffer.capacity >= needed)
        return buffer.data;
    uint32_t capacity = static_cast<uint32_t>(needed) | 0xFFu;
    char *block = static_cast<char *>(memRealloc(buffer.data, static_cast<size_t>(capacity) + 1));
    if (block == nullptr)
        return nullptr;
    buffer.data = block;
    buffer.capacity = capacity;
    return block;
}

size_t textTermLengthAt(const TextBuffer &source, int32_t offset)
{
    if (offset < 0 || offset >= source.length)
        return 0;
    const char *begin = source.data + offset;
    const char *end = source.data + source.length;
    const char *last;
    switch (*begin) {
    case '"':
    case '\'':
        last = findUnescapedChar(begin + 1, end, '"');
        return static_cast<size_t>(last - begin) + (last != end ? 1 : 0);
    case '<':
        last = findChar(begin, end, '>');
        return static_cast<size_t>(last - begin) + (last != end ? 1 : 0);
    default:
        last = begin;
        while (last != end && *last != ' ' && *last != ')')
            ++last;
        return static_cast<size_t>(last - begin);
    }
}

int textAppendTermAt(TextBuffer &destination, const TextBuffer &source, int32_t offset)
{
    size_t length = textTermLengthAt(source, offset);
    if (length == 0)
        return 0;
    if (textReserve(destination, static_cast<size_t>(destination.length) + length) == nullptr)
        return 1;
    // Taken after the reservation: when both are one buffer, its block may have moved.
    const char *term = source.data + offset;
    memcpy(destination.data + destination.length, term, length);
    destination.length += static_cast<int32_t>(length);
    return 0;
}

void textFree(TextBuffer &buffer)
{
    memFree(buffer.data);
    buffer = TextBuffer{};
}
