// sheet_registration.cpp - registering and unregistering the "Vesmer" tab.
#include "sheet_registration.h"

#include "colvane_ids.h"
#include "registry_writing.h"

#include <wchar.h>

const wchar_t PROPERTY_SHEET_HANDLER_KEY[] = L"*\\shellex\\PropertySheetHandlers\\Vesmer";

namespace {

const wchar_t CLASS_NAME[] = L"VesmerLib PropertySheet Class";
const wchar_t THREADING_MODEL[] = L"Apartment";
const DWORD MODULE_PATH_CAPACITY = 2048;

enum {
    KEY_NAME_SIZE = 96
};

struct SheetKeys {
    wchar_t clsid[GUID_TEXT_SIZE];
    wchar_t classKey[KEY_NAME_SIZE];
    wchar_t serverKey[KEY_NAME_SIZE];
};

SheetKeys sheetKeys()
{
    char clsid[GUID_TEXT_SIZE];
    formatGuidText(CLSID_VesmerPropertySheet, clsid);
    SheetKeys keys;
    for (int i = 0; i < GUID_TEXT_SIZE; ++i)
        keys.clsid[i] = static_cast<wchar_t>(clsid[i]);
    swprintf(keys.classKey, KEY_NAME_SIZE, L"CLSID\\%ls", keys.clsid);
    swprintf(keys.serverKey, KEY_NAME_SIZE, L"CLSID\\%ls\\InProcServer32", keys.clsid);
    return keys;
}

LONG writeText(const wchar_t *keyPath, const wchar_t *valueName, const wchar_t *text)
{
    HKEY key = nullptr;
    LONG error =
        RegCreateKeyExW(HKEY_CLASSES_ROOT, keyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (error != ERROR_SUCCESS)
        return error;
    error = setTextValue(key, valueName, text);
    RegCloseKey(key);
    return error;
}

LONG deleteKey(const wchar_t *keyPath)
{
    LONG error = RegDeleteKeyW(HKEY_CLASSES_ROOT, keyPath);
    return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
}

} // namespace

HRESULT registerPropertySheet(HINSTANCE module)
{
    wchar_t modulePath[MODULE_PATH_CAPACITY];
    DWORD length = GetModuleFileNameW(module, modulePath, MODULE_PATH_CAPACITY);
    if (length == 0 || length >= MODULE_PATH_CAPACITY)
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    SheetKeys keys = sheetKeys();
    LONG error = writeText(keys.classKey, nullptr, CLASS_NAME);
    if (error == ERROR_SUCCESS)
        error = writeText(keys.serverKey, nullptr, modulePath);
    if (error == ERROR_SUCCESS)
        error = writeText(keys.serverKey, L"ThreadingModel", THREADING_MODEL);
    if (error == ERROR_SUCCESS)
        error = writeText(PROPERTY_SHEET_HANDLER_KEY, nullptr, keys.clsid);
    if (error != ERROR_SUCCESS)
        unregisterPropertySheet();
    return fromRegistryError(error);
}

HRESULT unregisterPropertySheet()
{
    SheetKeys keys = sheetKeys();
    LONG handler = deleteKey(PROPERTY_SHEET_HANDLER_KEY);
    LONG server = deleteKey(keys.serverKey);
    LONG owner = deleteKey(keys.classKey);
    return fromRegistryError(handler != ERROR_SUCCESS ? handler : server != ERROR_SUCCESS ? server : owner);
}
