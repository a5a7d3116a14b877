// sheet_registration.cpp - registering and unregistering the "Vesmer" tab.
#include "sheet_registration.h"

#include "fixed_registry_rows.h"
#include "registry_writing.h"

namespace {

const DWORD MODULE_PATH_CAPACITY = 2048;

} // namespace

HRESULT registerPropertySheet(HINSTANCE module)
{
    wchar_t modulePath[MODULE_PATH_CAPACITY];
    DWORD length = GetModuleFileNameW(module, modulePath, MODULE_PATH_CAPACITY);
    if (length == 0 || length >= MODULE_PATH_CAPACITY)
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    LONG error = writeFixedRows(FACE_PROPERTY_SHEET, modulePath);
    if (error != ERROR_SUCCESS)
        unregisterPropertySheet();
    return fromRegistryError(error);
}

HRESULT unregisterPropertySheet()
{
    return fromRegistryError(deleteFixedRows(FACE_PROPERTY_SHEET));
}
