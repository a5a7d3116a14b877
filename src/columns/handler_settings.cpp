// handler_settings.cpp - see handler_settings.h.
#include "handler_settings.h"

#include "common/memory.h"
#include "property_handler_keys.h"
#include "registry_names.h"
#include "registry_values.h"
#include "setting_notes.h"

#include <string.h>
#include <wchar.h>
#include <wctype.h>

namespace {

const DWORD DEFAULT_TIMEOUT_MILLISECONDS = 250;
const DWORD DEFAULT_RETRY_MILLISECONDS = 10000;
const DWORD DEFAULT_CACHE_MILLISECONDS = 60000;
// Larger values (0xFFFFFFFF, the usual "infinite", among them) would turn
// negative where the library takes an int: they are refused.
const DWORD MAXIMUM_MILLISECONDS = 0x7FFFFFFF;

const HKEY SETTINGS_ROOTS[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};

DWORD multiTextSize(const wchar_t *list)
{
    const wchar_t *end = list;
    while (*end != L'\0')
        end += wcslen(end) + 1;
    return static_cast<DWORD>((end - list + 1) * sizeof(wchar_t));
}

wchar_t *copyMultiText(const wchar_t *list)
{
    DWORD size = multiTextSize(list);
    wchar_t *copy = static_cast<wchar_t *>(memAlloc(size));
    if (copy != nullptr)
        memcpy(copy, list, size);
    return copy;
}

bool acceptableExtension(const wchar_t *name, size_t length)
{
    return length >= 2 && length < EXTENSION_CAPACITY && name[0] == L'.' &&
           wmemchr(name, L'\\', length) == nullptr;
}

// A REG_SZ list is read as a user would have meant it: its names apart
// wherever a ";", a "," or white space stands.
void splitTextList(wchar_t *stored, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (stored[i] == L';' || stored[i] == L',' || iswspace(stored[i]))
            stored[i] = L'\0';
    }
}

// The stored names that are acceptable, each with its NUL and the list
// closed by a second one, in a new block (an empty list when none is);
// null without memory.
wchar_t *filterExtensions(const wchar_t *stored, size_t count)
{
    wchar_t *list = static_cast<wchar_t *>(memAlloc((count + 2) * sizeof(wchar_t)));
    if (list == nullptr)
        return nullptr;
    size_t written = 0;
    size_t position = 0;
    while (position < count) {
        size_t length = 0;
        while (position + length < count && stored[position + length] != L'\0')
            ++length;
        if (acceptableExtension(stored + position, length)) {
            wmemcpy(list + written, stored + position, length);
            list[written + length] = L'\0';
            written += length + 1;
        }
        position += length + 1;
    }
    list[written] = L'\0';
    return list;
}

// Whether `key` has an Extensions value of a list type (REG_MULTI_SZ, or
// REG_SZ and REG_EXPAND_SZ read as one text). *list is its acceptable
// names, null without memory.
bool queryExtensions(HKEY key, wchar_t **list)
{
    *list = nullptr;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, EXTENSIONS_VALUE_NAME, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_MULTI_SZ && type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    wchar_t *stored = static_cast<wchar_t *>(memAlloc(size + sizeof(wchar_t)));
    if (stored == nullptr)
        return true;
    DWORD readSize = size;
    DWORD readType = 0;
    bool found = RegQueryValueExW(key, EXTENSIONS_VALUE_NAME, nullptr, &readType,
                                  reinterpret_cast<BYTE *>(stored), &readSize) == ERROR_SUCCESS &&
                 readType == type && readSize <= size;
    if (found) {
        size_t count = readSize / sizeof(wchar_t);
        if (type != REG_MULTI_SZ)
            splitTextList(stored, count);
        *list = filterExtensions(stored, count);
    }
    memFree(stored);
    return found;
}

} // namespace

// One time value: from the first key that has it, unless a key before
// held one out of range (the default is then used, and noted).
struct TimeValue {
    const char *name;
    DWORD HandlerSettings::*field;
    DWORD defaultValue;
    NotedSetting note;
    RefusedNumber refused;
};

HandlerSettings readHandlerSettings()
{
    HandlerSettings settings = {0, 0, 0};
    TimeValue values[] = {
        {"TimeoutMilliseconds",
         &HandlerSettings::timeoutMilliseconds,
         DEFAULT_TIMEOUT_MILLISECONDS,
         NotedSetting::TIMEOUT_MILLISECONDS,
         {false, 0}},
        {"RetryMilliseconds",
         &HandlerSettings::retryMilliseconds,
         DEFAULT_RETRY_MILLISECONDS,
         NotedSetting::RETRY_MILLISECONDS,
         {false, 0}},
        {"CacheMilliseconds",
         &HandlerSettings::cacheMilliseconds,
         DEFAULT_CACHE_MILLISECONDS,
         NotedSetting::CACHE_MILLISECONDS,
         {false, 0}},
    };
    for (HKEY root : SETTINGS_ROOTS) {
        for (const wchar_t *path : HANDLER_SETTINGS_KEYS) {
            HKEY key = nullptr;
            if (RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
                continue;
            for (TimeValue &value : values) {
                if (settings.*value.field == 0 && !value.refused.refused)
                    settings.*value.field =
                        queryNumberValue(key, value.name, MAXIMUM_MILLISECONDS, &value.refused);
            }
            RegCloseKey(key);
        }
    }
    for (TimeValue &value : values) {
        if (settings.*value.field == 0)
            settings.*value.field = value.defaultValue;
        noteSetting(value.note, value.refused.refused, value.refused.value, settings.*value.field);
    }
    return settings;
}

wchar_t *readHandlerExtensions()
{
    for (HKEY root : SETTINGS_ROOTS) {
        for (const wchar_t *path : HANDLER_SETTINGS_KEYS) {
            HKEY key = nullptr;
            if (RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
                continue;
            wchar_t *list = nullptr;
            bool found = queryExtensions(key, &list);
            RegCloseKey(key);
            if (found)
                return list;
        }
    }
    return copyMultiText(DEFAULT_EXTENSIONS);
}
