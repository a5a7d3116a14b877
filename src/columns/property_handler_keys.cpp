// property_handler_keys.cpp - see property_handler_keys.h.
#include "property_handler_keys.h"

#include "colvane_ids.h"
#include "common/tick_count.h"
#include "slim_lock.h"

#include <objbase.h>
#include <wchar.h>

namespace {

// What the registry said about a type's chained handler is kept this long,
// for a few types: a folder lists many files of few types, and each lookup
// costs three registry calls.
const ULONGLONG REMEMBERED_MILLISECONDS = 10000;
const size_t REMEMBERED_TYPES = 16;

struct RememberedType {
    wchar_t extension[EXTENSION_CAPACITY];
    bool found;
    CLSID clsid;
    ULONGLONG readAt;
};

SlimLock rememberedLock = SLIM_LOCK_INIT;
RememberedType rememberedTypes[REMEMBERED_TYPES];
size_t nextReplaced = 0;

bool recall(const wchar_t *extension, ULONGLONG now, bool *found, CLSID *clsid)
{
    bool known = false;
    lockShared(&rememberedLock);
    for (const RememberedType &type : rememberedTypes) {
        if (type.readAt != 0 && now - type.readAt < REMEMBERED_MILLISECONDS &&
            _wcsicmp(type.extension, extension) == 0) {
            *found = type.found;
            *clsid = type.clsid;
            known = true;
            break;
        }
    }
    unlockShared(&rememberedLock);
    return known;
}

void remember(const wchar_t *extension, ULONGLONG now, bool found, const CLSID &clsid)
{
    lockExclusive(&rememberedLock);
    RememberedType &type = rememberedTypes[nextReplaced];
    nextReplaced = (nextReplaced + 1) % REMEMBERED_TYPES;
    wcscpy(type.extension, extension);
    type.found = found;
    type.clsid = clsid;
    type.readAt = now;
    unlockExclusive(&rememberedLock);
}

bool readChainedHandler(const wchar_t *extension, CLSID *clsid)
{
    wchar_t keyPath[sizeof PROPERTY_HANDLERS_KEY / sizeof(wchar_t) + 1 + EXTENSION_CAPACITY];
    wcscpy(keyPath, PROPERTY_HANDLERS_KEY);
    wcscat(keyPath, L"\\");
    wcscat(keyPath, extension);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    wchar_t text[GUID_WIDE_TEXT_SIZE];
    bool found = readGuidText(key, CHAINED_VALUE_NAME, text) && CLSIDFromString(text, clsid) == S_OK &&
                 !IsEqualCLSID(*clsid, CLSID_VesmerPropertyHandler);
    RegCloseKey(key);
    return found;
}

} // namespace

bool readGuidText(HKEY key, const wchar_t *valueName, wchar_t (&text)[GUID_WIDE_TEXT_SIZE])
{
    // One unit more than a GUID text with its NUL: a stored text without
    // its NUL still gets one.
    wchar_t stored[GUID_WIDE_TEXT_SIZE + 1];
    DWORD type = 0;
    DWORD size = sizeof stored - sizeof(wchar_t);
    if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE *>(stored), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    stored[size / sizeof(wchar_t)] = L'\0';
    if (stored[0] == L'\0' || wcslen(stored) >= GUID_WIDE_TEXT_SIZE)
        return false;
    wcscpy(text, stored);
    return true;
}

bool windowsKeepsType(const wchar_t *extension)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, SYSTEM_PROPERTY_HANDLERS_KEY, 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return false;
    bool kept = RegQueryValueExW(key, extension, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return kept;
}

bool findChainedHandler(const wchar_t *name, CLSID *clsid)
{
    const wchar_t *extension = wcsrchr(name, L'.');
    if (extension == nullptr || wcslen(extension) >= EXTENSION_CAPACITY)
        return false;
    ULONGLONG now = vesmerTickCount64();
    bool found = false;
    if (recall(extension, now, &found, clsid))
        return found;
    found = readChainedHandler(extension, clsid);
    remember(extension, now, found, found ? *clsid : CLSID_NULL);
    return found;
}
