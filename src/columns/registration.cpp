// registration.cpp - writing and removing Colvane's registry keys.
//
// Every key name and value is written in UTF-16 (registry_writing.h): a
// path outside the ANSI code page, such as "C:\Colvane Жук\Colvane.dll",
// would otherwise be stored with "?" in place of its letters and COM could
// never load the file.
#include "registration.h"

#include "colvane_ids.h"
#include "common/memory.h"
#include "registry_writing.h"

#include <shlobj.h>
#include <wchar.h>

namespace {

const wchar_t *const CLASS_NAME = L"VesmerLib ColumnProvider Class";
const wchar_t *const THREADING_MODEL = L"Apartment";
// The longest path Windows knows, in UTF-16 units with the NUL.
const DWORD MODULE_PATH_CAPACITY = 32768;

// Longest key name: "Folder\shellex\ColumnHandlers\" or "CLSID\" + GUID +
// "\InProcServer32".
enum {
    KEY_NAME_SIZE = 96
};

struct RegistrationKeys {
    wchar_t classKey[KEY_NAME_SIZE];
    wchar_t serverKey[KEY_NAME_SIZE];
    wchar_t columnHandlerKey[KEY_NAME_SIZE];
};

// prefix + GUID + suffix into `out` (KEY_NAME_SIZE units, enough for each).
void composeKeyName(wchar_t (&out)[KEY_NAME_SIZE], const wchar_t *prefix, const wchar_t *clsid,
                    const wchar_t *suffix)
{
    wcscpy(out, prefix);
    wcscat(out, clsid);
    wcscat(out, suffix);
}

RegistrationKeys registrationKeys()
{
    char clsidText[GUID_TEXT_SIZE];
    formatGuidText(CLSID_VesmerColumnProvider, clsidText);
    wchar_t clsid[GUID_TEXT_SIZE];
    for (int i = 0; i < GUID_TEXT_SIZE; ++i)
        clsid[i] = static_cast<wchar_t>(clsidText[i]); // ASCII: braces, digits, hyphens
    RegistrationKeys keys;
    composeKeyName(keys.classKey, L"CLSID\\", clsid, L"");
    composeKeyName(keys.serverKey, L"CLSID\\", clsid, L"\\InProcServer32");
    composeKeyName(keys.columnHandlerKey, L"Folder\\shellex\\ColumnHandlers\\", clsid, L"");
    return keys;
}

// Creates `name` and sets its default value (when `text` is not null) and
// the threading model (when `threadingModel` is not null).
LONG writeKey(const wchar_t *name, const wchar_t *text, const wchar_t *threadingModel)
{
    HKEY key = nullptr;
    LONG error = RegCreateKeyExW(HKEY_CLASSES_ROOT, name, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (error != ERROR_SUCCESS)
        return error;
    if (text != nullptr)
        error = setTextValue(key, nullptr, text);
    if (error == ERROR_SUCCESS && threadingModel != nullptr)
        error = setTextValue(key, L"ThreadingModel", threadingModel);
    RegCloseKey(key);
    return error;
}

// The three keys in order; the first refusal.
LONG writeKeys(const RegistrationKeys &keys, const wchar_t *modulePath)
{
    LONG error = writeKey(keys.classKey, CLASS_NAME, nullptr);
    if (error == ERROR_SUCCESS)
        error = writeKey(keys.serverKey, modulePath, THREADING_MODEL);
    if (error == ERROR_SUCCESS)
        error = writeKey(keys.columnHandlerKey, nullptr, nullptr);
    return error;
}

void notifyShell()
{
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

} // namespace

HRESULT registerColumnHandler(HINSTANCE module)
{
    wchar_t *modulePath = static_cast<wchar_t *>(memAlloc(MODULE_PATH_CAPACITY * sizeof(wchar_t)));
    if (modulePath == nullptr)
        return E_OUTOFMEMORY;
    // Without the file's full path nothing is registered: a truncated or
    // empty path would be a server COM cannot load.
    DWORD length = GetModuleFileNameW(module, modulePath, MODULE_PATH_CAPACITY);
    if (length == 0 || length >= MODULE_PATH_CAPACITY) {
        DWORD error = length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
        memFree(modulePath);
        return HRESULT_FROM_WIN32(error != ERROR_SUCCESS ? error : ERROR_INSUFFICIENT_BUFFER);
    }
    RegistrationKeys keys = registrationKeys();
    LONG error = writeKeys(keys, modulePath);
    memFree(modulePath);
    if (error != ERROR_SUCCESS)
        return fromRegistryError(error);
    notifyShell();
    return S_OK;
}

HRESULT unregisterColumnHandler()
{
    RegistrationKeys keys = registrationKeys();
    RegDeleteKeyW(HKEY_CLASSES_ROOT, keys.columnHandlerKey);
    RegDeleteKeyW(HKEY_CLASSES_ROOT, keys.serverKey);
    RegDeleteKeyW(HKEY_CLASSES_ROOT, keys.classKey);
    notifyShell();
    return S_OK;
}
