// page_edit.cpp - see page_edit.h.
#include "page_edit.h"

#include "column_text.h"
#include "common/memory.h"
#include "value_cache.h"
#include "value_edit.h"
#include "value_write.h"
#include "vesmer_properties.h"

#include <string.h>
#include <wchar.h>

namespace {

bool isBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r';
}

// The non-blank lines of `text`, each without the blanks around it, as a
// new list; null when there is none (*failure stays S_OK) or without
// memory (E_OUTOFMEMORY).
wchar_t *listOfLines(const wchar_t *text, HRESULT *failure)
{
    // A list is never longer than the text and its two closing NULs.
    size_t length = wcslen(text);
    wchar_t *list = static_cast<wchar_t *>(memAlloc((length + 2) * sizeof(wchar_t)));
    if (list == nullptr) {
        *failure = E_OUTOFMEMORY;
        return nullptr;
    }
    wchar_t *at = list;
    for (const wchar_t *line = text; *line != L'\0';) {
        const wchar_t *end = wcschr(line, L'\n');
        const wchar_t *next = end != nullptr ? end + 1 : line + wcslen(line);
        if (end == nullptr)
            end = next;
        while (line < end && isBlank(*line))
            ++line;
        while (end > line && isBlank(end[-1]))
            --end;
        if (end > line) {
            memcpy(at, line, static_cast<size_t>(end - line) * sizeof(wchar_t));
            at += end - line;
            *at++ = L'\0';
        }
        line = next;
    }
    if (at == list) {
        memFree(list);
        return nullptr;
    }
    *at = L'\0';
    return list;
}

// The title as a list of its one value; null for an empty text.
wchar_t *listOfWholeText(const wchar_t *text, HRESULT *failure)
{
    if (*text == L'\0')
        return nullptr;
    size_t length = wcslen(text);
    wchar_t *list = static_cast<wchar_t *>(memAlloc((length + 2) * sizeof(wchar_t)));
    if (list == nullptr) {
        *failure = E_OUTOFMEMORY;
        return nullptr;
    }
    memcpy(list, text, (length + 1) * sizeof(wchar_t));
    list[length + 1] = L'\0';
    return list;
}

} // namespace

wchar_t *linesOfValueList(const wchar_t *list)
{
    size_t units = 1;
    for (const wchar_t *at = list; at != nullptr && *at != L'\0'; at += wcslen(at) + 1)
        units += wcslen(at) + 2;
    wchar_t *lines = static_cast<wchar_t *>(memAlloc(units * sizeof(wchar_t)));
    if (lines == nullptr)
        return nullptr;
    lines[0] = L'\0';
    for (const wchar_t *at = list; at != nullptr && *at != L'\0'; at += wcslen(at) + 1) {
        if (at != list)
            wcscat(lines, L"\r\n");
        wcscat(lines, at);
    }
    return lines;
}

HRESULT writePageEdits(const wchar_t *name, const PageValues &shown, const wchar_t *title,
                       const wchar_t *authors)
{
    static_assert(PAGE_VALUE_TITLE == 0 && PAGE_VALUE_AUTHOR == 1, "the page's values are the handler's");
    HRESULT result = S_OK;
    FileValues expected = {};
    FileValues edited = {};
    edited.texts[PAGE_VALUE_TITLE] = listOfWholeText(title, &result);
    edited.texts[PAGE_VALUE_AUTHOR] = listOfLines(authors, &result);
    bool changed[VESMER_PROPERTY_COUNT] = {};
    bool any = false;
    for (int i = 0; i < VESMER_PROPERTY_COUNT && result == S_OK; ++i) {
        expected.texts[i] = shown.lists[i];
        changed[i] = !editKeepsShownValues(shown.lists[i], edited.texts[i], VESMER_PROPERTY_MULTIPLE[i]);
        any = any || changed[i];
    }
    if (result == S_OK && any)
        result = writeFileValues(name, expected, edited, changed);
    releaseFileValues(&edited);
    forgetCachedValues(name);
    return result;
}
