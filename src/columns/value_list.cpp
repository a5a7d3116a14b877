// value_list.cpp - see value_list.h.
#include "value_list.h"

#include "common/memory.h"

#include <objbase.h>
#include <string.h>
#include <wchar.h>

namespace {

// Units of the list, its last NUL included.
size_t listUnits(const wchar_t *list)
{
    // For the list "a", "b" the walk steps over 2 + 2 units and stops on the closing NUL; adding
    // that one gives 5. A list without values is a lone NUL and gives 1.
    const wchar_t *at = list;
    while (*at != L'\0')
        at += wcslen(at) + 1;
    return static_cast<size_t>(at - list) + 1;
}

// Memory that ends up in a PROPVARIANT has to come from CoTaskMemAlloc, because PropVariantClear
// frees it with CoTaskMemFree; a memAlloc block must not be stored there.
wchar_t *coTaskCopy(const wchar_t *text)
{
    size_t size = (wcslen(text) + 1) * sizeof(wchar_t);
    wchar_t *copy = static_cast<wchar_t *>(CoTaskMemAlloc(size));
    if (copy != nullptr)
        memcpy(copy, text, size);
    return copy;
}

HRESULT storeVector(const wchar_t *list, PROPVARIANT *value)
{
    ULONG count = 0;
    for (const wchar_t *at = list; *at != L'\0'; at += wcslen(at) + 1)
        ++count;
    LPWSTR *elements = static_cast<LPWSTR *>(CoTaskMemAlloc(count * sizeof(LPWSTR)));
    if (elements == nullptr)
        return E_OUTOFMEMORY;
    // Counts the elements that really hold a copy, so after a failed allocation the cleanup frees
    // exactly those and never reads the uninitialised rest of the array.
    ULONG copied = 0;
    for (const wchar_t *at = list; copied < count; at += wcslen(at) + 1, ++copied) {
        elements[copied] = coTaskCopy(at);
        if (elements[copied] == nullptr)
            break;
    }
    if (copied < count) {
        for (ULONG i = 0; i < copied; ++i)
            CoTaskMemFree(elements[i]);
        CoTaskMemFree(elements);
        return E_OUTOFMEMORY;
    }
    // The variant is filled in only once every copy exists, so a failure above leaves it VT_EMPTY,
    // as storeValueList initialised it.
    value->vt = VT_VECTOR | VT_LPWSTR;
    value->calpwstr.cElems = count;
    value->calpwstr.pElems = elements;
    return S_OK;
}

} // namespace

wchar_t *convertValueListToWide(const JoinedValues *values)
{
    if (values->length == 0)
        return nullptr;
    // The bytes hold every value's NUL; the one after them ends the list.
    int units = static_cast<int>(values->length + 1);
    // The length is passed explicitly because the bytes contain NULs between the values; with -1
    // the conversion would end after the first value. This first call only measures.
    int count = MultiByteToWideChar(CP_UTF8, 0, values->bytes, units, nullptr, 0);
    if (count <= 0)
        return nullptr;
    wchar_t *list = static_cast<wchar_t *>(memAlloc(static_cast<size_t>(count) * sizeof(wchar_t)));
    if (list != nullptr && MultiByteToWideChar(CP_UTF8, 0, values->bytes, units, list, count) == 0) {
        memFree(list);
        return nullptr;
    }
    return list;
}

wchar_t *copyValueList(const wchar_t *list)
{
    if (list == nullptr)
        return nullptr;
    size_t size = listUnits(list) * sizeof(wchar_t);
    wchar_t *copy = static_cast<wchar_t *>(memAlloc(size));
    if (copy != nullptr)
        memcpy(copy, list, size);
    return copy;
}

wchar_t *joinValueList(const wchar_t *list)
{
    if (list == nullptr)
        return nullptr;
    // Each value's NUL but the last becomes ",": the joined text is one
    // unit shorter than the list (an empty list is an empty text).
    size_t units = listUnits(list);
    // For "a", "b" the list has 5 units and the text 4: the loop turns the NUL at index 1 into ","
    // and stops before index 3, which ends "a,b".
    size_t textUnits = units > 1 ? units - 1 : 1;
    wchar_t *text = static_cast<wchar_t *>(memAlloc(textUnits * sizeof(wchar_t)));
    if (text == nullptr)
        return nullptr;
    memcpy(text, list, textUnits * sizeof(wchar_t));
    for (size_t i = 0; i + 1 < textUnits; ++i) {
        if (text[i] == L'\0')
            text[i] = L',';
    }
    text[textUnits - 1] = L'\0';
    return text;
}

HRESULT storeValueList(const wchar_t *list, bool multipleValues, PROPVARIANT *value)
{
    // Overwrites whatever the variant held without releasing it, so a caller reusing one has to
    // clear it first.
    PropVariantInit(value);
    if (list == nullptr)
        return S_OK;
    if (multipleValues)
        return storeVector(list, value);
    wchar_t *joined = joinValueList(list);
    if (joined == nullptr)
        return E_OUTOFMEMORY;
    // The joined text is a memAlloc block, so it is copied into task memory and then freed; the
    // type is set only after that copy succeeded.
    value->pwszVal = coTaskCopy(joined);
    memFree(joined);
    if (value->pwszVal == nullptr)
        return E_OUTOFMEMORY;
    value->vt = VT_LPWSTR;
    return S_OK;
}
