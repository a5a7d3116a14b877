// fixed_registry_rows.cpp - the table of Colvane's fixed registry values.
//
// The installer's build reads the rows below with a script: each row stays
// on one line in exactly this form, {FACE, L"key", L"name" or nullptr,
// L"text" or nullptr}, with "\\" for each backslash of a key name.
#include "fixed_registry_rows.h"

#include "common/memory.h"
#include "registry_writing.h"

#include <wchar.h>

// clang-format off
const FixedRegistryRow FIXED_REGISTRY_ROWS[] = {
    {FACE_COLUMN_PROVIDER, L"CLSID\\{545ab4c6-b441-4b27-ad80-9eaa46fa4e17}", nullptr, L"VesmerLib ColumnProvider Class"},
    {FACE_COLUMN_PROVIDER, L"CLSID\\{545ab4c6-b441-4b27-ad80-9eaa46fa4e17}\\InProcServer32", nullptr, nullptr},
    {FACE_COLUMN_PROVIDER, L"CLSID\\{545ab4c6-b441-4b27-ad80-9eaa46fa4e17}\\InProcServer32", L"ThreadingModel", L"Apartment"},
    {FACE_COLUMN_PROVIDER, L"Folder\\shellex\\ColumnHandlers\\{545ab4c6-b441-4b27-ad80-9eaa46fa4e17}", L"", L""},
    {FACE_PROPERTY_HANDLER, L"CLSID\\{832e44c7-fccc-4765-bf26-83b0dfeca641}", nullptr, L"VesmerLib PropertyHandler Class"},
    {FACE_PROPERTY_HANDLER, L"CLSID\\{832e44c7-fccc-4765-bf26-83b0dfeca641}\\InProcServer32", nullptr, nullptr},
    {FACE_PROPERTY_HANDLER, L"CLSID\\{832e44c7-fccc-4765-bf26-83b0dfeca641}\\InProcServer32", L"ThreadingModel", L"Both"},
    {FACE_PROPERTY_SHEET, L"CLSID\\{c7e0e208-6f24-464c-9913-0def1e4bc44b}", nullptr, L"VesmerLib PropertySheet Class"},
    {FACE_PROPERTY_SHEET, L"CLSID\\{c7e0e208-6f24-464c-9913-0def1e4bc44b}\\InProcServer32", nullptr, nullptr},
    {FACE_PROPERTY_SHEET, L"CLSID\\{c7e0e208-6f24-464c-9913-0def1e4bc44b}\\InProcServer32", L"ThreadingModel", L"Apartment"},
    {FACE_PROPERTY_SHEET, L"*\\shellex\\PropertySheetHandlers\\Vesmer", nullptr, L"{c7e0e208-6f24-464c-9913-0def1e4bc44b}"},
};
// clang-format on
const size_t FIXED_REGISTRY_ROW_COUNT = sizeof FIXED_REGISTRY_ROWS / sizeof FIXED_REGISTRY_ROWS[0];

namespace {

bool holdsNoValue(const FixedRegistryRow &row)
{
    return row.name != nullptr && row.name[0] == L'\0' && row.text != nullptr && row.text[0] == L'\0';
}

LONG writeRow(const FixedRegistryRow &row, const wchar_t *modulePath)
{
    HKEY key = nullptr;
    LONG error =
        RegCreateKeyExW(HKEY_CLASSES_ROOT, row.key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (error != ERROR_SUCCESS)
        return error;
    if (!holdsNoValue(row))
        error = setTextValue(key, row.name, row.text != nullptr ? row.text : modulePath);
    RegCloseKey(key);
    return error;
}

// Whether a later row of the table names the same key: the key is then
// deleted with that row.
bool keyRepeatsBelow(size_t index)
{
    for (size_t later = index + 1; later < FIXED_REGISTRY_ROW_COUNT; ++later)
        if (_wcsicmp(FIXED_REGISTRY_ROWS[later].key, FIXED_REGISTRY_ROWS[index].key) == 0)
            return true;
    return false;
}

// The longest path Windows knows, in UTF-16 units with the NUL.
const DWORD MODULE_PATH_CAPACITY = 32768;

// The full path of `module` in a block of memAlloc (the caller frees it),
// or null with the failure in `failure`: a truncated or empty path would
// be a server COM cannot load.
wchar_t *moduleFilePath(HINSTANCE module, HRESULT &failure)
{
    wchar_t *path = static_cast<wchar_t *>(memAlloc(MODULE_PATH_CAPACITY * sizeof(wchar_t)));
    if (path == nullptr) {
        failure = E_OUTOFMEMORY;
        return nullptr;
    }
    DWORD length = GetModuleFileNameW(module, path, MODULE_PATH_CAPACITY);
    if (length != 0 && length < MODULE_PATH_CAPACITY)
        return path;
    DWORD error = length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
    failure = HRESULT_FROM_WIN32(error != ERROR_SUCCESS ? error : ERROR_INSUFFICIENT_BUFFER);
    memFree(path);
    return nullptr;
}

LONG writeFixedRows(ColvaneFace face, const wchar_t *modulePath)
{
    for (size_t i = 0; i < FIXED_REGISTRY_ROW_COUNT; ++i) {
        if (FIXED_REGISTRY_ROWS[i].face != face)
            continue;
        LONG error = writeRow(FIXED_REGISTRY_ROWS[i], modulePath);
        if (error != ERROR_SUCCESS)
            return error;
    }
    return ERROR_SUCCESS;
}

} // namespace

HRESULT registerClassRows(HINSTANCE module, ColvaneFace face)
{
    HRESULT failure = S_OK;
    wchar_t *modulePath = moduleFilePath(module, failure);
    if (modulePath == nullptr)
        return failure;
    LONG error = writeFixedRows(face, modulePath);
    memFree(modulePath);
    if (error != ERROR_SUCCESS)
        unregisterClassRows(face);
    return fromRegistryError(error);
}

HRESULT unregisterClassRows(ColvaneFace face)
{
    LONG first = ERROR_SUCCESS;
    for (size_t i = FIXED_REGISTRY_ROW_COUNT; i-- > 0;) {
        if (FIXED_REGISTRY_ROWS[i].face != face || keyRepeatsBelow(i))
            continue;
        LONG error = RegDeleteKeyW(HKEY_CLASSES_ROOT, FIXED_REGISTRY_ROWS[i].key);
        if (first == ERROR_SUCCESS && error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
            first = error;
    }
    return fromRegistryError(first);
}
