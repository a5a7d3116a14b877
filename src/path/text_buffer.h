// text_buffer.h - a growable byte buffer for building query text.
//
// The bytes are not NUL-terminated while text is appended. The block is
// always one byte larger than `capacity`, so a routine that writes a NUL
// behind its text (appendQuoted) may do so without reserving for it.
#ifndef VESMER_PATH_TEXT_BUFFER_H
#define VESMER_PATH_TEXT_BUFFER_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

struct TextBuffer {
    char *data;        // null while empty
    int32_t length;    // bytes in use
    uint32_t capacity; // bytes usable; the block holds one more
};

// Makes room for `needed` bytes in all: a smaller capacity grows to `needed`
// with its low eight bits set (255, 511, 767, ...). Returns the block, null
// when the allocation fails (the buffer is then unchanged).
char *textReserve(TextBuffer &buffer, size_t needed);

// The append routines return 0, or 1 when an allocation fails. They are
// inline: a query is built from hundreds of short appends, and most of them
// only copy a few bytes into room the buffer already has.
inline int textAppendRange(TextBuffer &buffer, const char *begin, size_t length)
{
    size_t needed = static_cast<size_t>(buffer.length) + length;
    if (needed > buffer.capacity && textReserve(buffer, needed) == nullptr)
        return 1;
    if (length > 0)
        memcpy(buffer.data + buffer.length, begin, length);
    buffer.length = static_cast<int32_t>(needed);
    return 0;
}

inline int textAppend(TextBuffer &buffer, const char *text)
{
    return textAppendRange(buffer, text, strlen(text));
}

// Makes room for `more` bytes behind the text and returns where they go, or
// null when the allocation fails or the text would outgrow `length`. A writer
// that knows a bound for what it writes reserves once, writes through the
// pointer and ends with textSetEnd.
inline char *textRoomFor(TextBuffer &buffer, size_t more)
{
    size_t needed = static_cast<size_t>(buffer.length) + more;
    if (needed > buffer.capacity) {
        if (needed > static_cast<size_t>(INT32_MAX) || textReserve(buffer, needed) == nullptr)
            return nullptr;
    }
    return buffer.data + buffer.length;
}

// The text now ends at `end`, a place inside the room made last.
inline void textSetEnd(TextBuffer &buffer, const char *end)
{
    buffer.length = static_cast<int32_t>(end - buffer.data);
}

// Length of the term whose text begins at `offset` in `source`: a quoted
// literal through its closing double quote (a datatype behind it not
// included), "<...>" through its ">", a variable or a number up to the next
// space or ")"; 0 at a space or ")". Never reaches past the source's length.
size_t textTermLengthAt(const TextBuffer &source, int32_t offset);
// Appends that term. Destination and source may be the same buffer.
int textAppendTermAt(TextBuffer &destination, const TextBuffer &source, int32_t offset);

void textFree(TextBuffer &buffer);

#endif
