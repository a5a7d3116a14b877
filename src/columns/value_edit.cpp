// value_edit.cpp - see value_edit.h.
#include "value_edit.h"

#include "common/memory.h"
#include "value_list.h"

#include <string.h>
#include <wchar.h>

namespace {

// A new list of the non-empty texts; null when there is none (*failure
// stays S_OK) or without memory (E_OUTOFMEMORY).
wchar_t *listOf(const wchar_t *const *texts, ULONG count, HRESULT *failure)
{
    size_t units = 1;
    for (ULONG i = 0; i < count; ++i)
        if (texts[i] != nullptr && texts[i][0] != L'\0')
            units += wcslen(texts[i]) + 1;
    if (units == 1)
        return nullptr;
    wchar_t *list = static_cast<wchar_t *>(memAlloc(units * sizeof(wchar_t)));
    if (list == nullptr) {
        *failure = E_OUTOFMEMORY;
        return nullptr;
    }
    wchar_t *at = list;
    for (ULONG i = 0; i < count; ++i) {
        if (texts[i] == nullptr || texts[i][0] == L'\0')
            continue;
        size_t length = wcslen(texts[i]) + 1;
        memcpy(at, texts[i], length * sizeof(wchar_t));
        at += length;
    }
    *at = L'\0';
    return list;
}

bool listHolds(const wchar_t *list, const wchar_t *text)
{
    for (const wchar_t *at = list; at != nullptr && *at != L'\0'; at += wcslen(at) + 1)
        if (wcscmp(at, text) == 0)
            return true;
    return false;
}

bool everyValueIn(const wchar_t *list, const wchar_t *other)
{
    for (const wchar_t *at = list; at != nullptr && *at != L'\0'; at += wcslen(at) + 1)
        if (!listHolds(other, at))
            return false;
    return true;
}

} // namespace

HRESULT readEditedValues(const PROPVARIANT &value, bool multipleValues, wchar_t **list)
{
    *list = nullptr;
    HRESULT failure = S_OK;
    switch (value.vt) {
    case VT_EMPTY:
        return S_OK;
    case VT_LPWSTR:
        *list = listOf(&value.pwszVal, 1, &failure);
        return failure;
    case VT_BSTR: {
        const wchar_t *text = value.bstrVal;
        *list = listOf(&text, 1, &failure);
        return failure;
    }
    case VT_VECTOR | VT_LPWSTR:
        if (!multipleValues)
            return DISP_E_TYPEMISMATCH;
        *list = listOf(value.calpwstr.pElems, value.calpwstr.cElems, &failure);
        return failure;
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

bool editKeepsShownValues(const wchar_t *shown, const wchar_t *edited, bool multipleValues)
{
    if (shown == nullptr || edited == nullptr)
        return shown == edited;
    if (!multipleValues) {
        // One text: the edit is its first (and only) value.
        wchar_t *joined = joinValueList(shown);
        bool same = joined != nullptr && wcscmp(joined, edited) == 0 && edited[wcslen(edited) + 1] == L'\0';
        memFree(joined);
        return same;
    }
    return everyValueIn(shown, edited) && everyValueIn(edited, shown);
}
