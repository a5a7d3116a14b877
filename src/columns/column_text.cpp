// column_text.cpp - see column_text.h.
#include "column_text.h"

#include "common/memory.h"

#include <oleauto.h>
#include <string.h>
#include <wchar.h>

namespace {

const size_t INITIAL_CAPACITY = 64;

bool ensureCapacity(JoinedValues *values, size_t needed)
{
    if (needed <= values->capacity)
        return true;
    size_t capacity = values->capacity == 0 ? INITIAL_CAPACITY : values->capacity;
    while (capacity < needed)
        capacity *= 2;
    char *bytes = static_cast<char *>(memRealloc(values->bytes, capacity));
    if (bytes == nullptr)
        return false;
    values->bytes = bytes;
    values->capacity = capacity;
    return true;
}

} // namespace

bool hasUnpairedSurrogate(const wchar_t *text)
{
    for (; *text != L'\0'; ++text) {
        if (*text >= 0xD800 && *text <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF)
            ++text;
        else if (*text >= 0xD800 && *text <= 0xDFFF)
            return true;
    }
    return false;
}

char *convertPathToUtf8(const wchar_t *path, HRESULT *failure)
{
    // An unpaired surrogate fails the conversion instead of becoming U+FFFD,
    // which could make the name identify another record.
    int size = hasUnpairedSurrogate(path)
                   ? 0
                   : WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        *failure = E_UNEXPECTED;
        return nullptr;
    }
    char *text = static_cast<char *>(memAlloc(static_cast<size_t>(size)));
    if (text == nullptr) {
        *failure = E_OUTOFMEMORY;
        return nullptr;
    }
    if (WideCharToMultiByte(CP_UTF8, 0, path, -1, text, size, nullptr, nullptr) == 0) {
        memFree(text);
        *failure = E_UNEXPECTED;
        return nullptr;
    }
    return text;
}

void appendJoinedValue(JoinedValues *values, const char *value)
{
    if (values->outOfMemory)
        return;
    size_t separator = values->length != 0 ? 1 : 0;
    size_t length = strlen(value);
    if (!ensureCapacity(values, values->length + separator + length + 1)) {
        values->outOfMemory = true;
        return;
    }
    if (separator != 0)
        values->bytes[values->length++] = ',';
    memcpy(values->bytes + values->length, value, length + 1);
    values->length += length;
}

void appendListedValue(JoinedValues *values, const char *value)
{
    size_t length = strlen(value);
    if (values->outOfMemory || length == 0)
        return;
    if (!ensureCapacity(values, values->length + length + 2)) {
        values->outOfMemory = true;
        return;
    }
    memcpy(values->bytes + values->length, value, length + 1);
    values->length += length + 1;
    values->bytes[values->length] = '\0';
}

void releaseJoinedValues(JoinedValues *values)
{
    memFree(values->bytes);
    *values = JoinedValues{nullptr, 0, 0, false};
}

HRESULT storeAsBstr(const JoinedValues *values, VARIANT *result)
{
    const char *text = values->bytes != nullptr ? values->bytes : "";
    int count = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (count <= 0)
        return E_UNEXPECTED;
    wchar_t *wide = static_cast<wchar_t *>(memAlloc(static_cast<size_t>(count) * sizeof(wchar_t)));
    if (wide == nullptr)
        return E_OUTOFMEMORY;
    if (MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, count) == 0) {
        memFree(wide);
        return E_UNEXPECTED;
    }
    BSTR bstr = SysAllocString(wide);
    memFree(wide);
    if (bstr == nullptr)
        return E_OUTOFMEMORY;
    result->vt = VT_BSTR;
    result->bstrVal = bstr;
    return S_OK;
}

wchar_t *convertUtf8ToWide(const char *text)
{
    int count = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (count <= 0)
        return nullptr;
    wchar_t *wide = static_cast<wchar_t *>(memAlloc(static_cast<size_t>(count) * sizeof(wchar_t)));
    if (wide != nullptr && MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, count) == 0) {
        memFree(wide);
        return nullptr;
    }
    return wide;
}

wchar_t *copyWideText(const wchar_t *text)
{
    if (text == nullptr)
        return nullptr;
    size_t size = (wcslen(text) + 1) * sizeof(wchar_t);
    wchar_t *copy = static_cast<wchar_t *>(memAlloc(size));
    if (copy != nullptr)
        memcpy(copy, text, size);
    return copy;
}

const wchar_t *lastPathComponent(const wchar_t *path)
{
    const wchar_t *name = path;
    for (const wchar_t *at = path; *at != L'\0'; ++at) {
        if (*at == L'\\' || *at == L'/')
            name = at + 1;
    }
    return name;
}

ResultCode collectLiterals(MetadataCursor cursor, JoinedValues *values,
                           void (*append)(JoinedValues *, const char *))
{
    Data value;
    ResultCode next;
    while ((next = VL_GetMetadataNext(cursor, &value)) == VL_OK) {
        if (value.type == VL_DATA_LITERAL && value.value.text != nullptr)
            append(values, value.value.text);
        VL_DestroyDataArrayMembers(&value, 1);
    }
    return next;
}
