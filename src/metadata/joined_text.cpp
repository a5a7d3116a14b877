// joined_text.cpp - see joined_text.h.
#include "joined_text.h"

#include "common/memory.h"
#include "common/text.h"

#include <string.h>

char *joinTexts(const char *const *pieces, size_t count)
{
    size_t length = 0;
    for (size_t i = 0; i < count; ++i)
        length += strlen(pieces[i]);
    char *text = static_cast<char *>(memAlloc(length + 1));
    if (text == nullptr)
        return nullptr;
    char *end = text;
    *end = '\0';
    for (size_t i = 0; i < count; ++i)
        end = appendString(end, pieces[i]);
    return text;
}

char *joinTexts(std::initializer_list<const char *> pieces)
{
    return joinTexts(pieces.begin(), pieces.size());
}
