// registration.cpp - writing and removing Colvane's registry keys.
//
// Every key name and value is written in UTF-16 (registry_writing.h): a
// path outside the ANSI code page, such as "C:\Colvane Жук\Colvane.dll",
// would otherwise be stored with "?" in place of its letters and COM could
// never load the file.
#include "registration.h"

#include "common/memory.h"
#include "fixed_registry_rows.h"
#include "registry_writing.h"

#include <shlobj.h>

namespace {

// The longest path Windows knows, in UTF-16 units with the NUL.
const DWORD MODULE_PATH_CAPACITY = 32768;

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
    LONG error = writeFixedRows(FACE_COLUMN_PROVIDER, modulePath);
    memFree(modulePath);
    if (error != ERROR_SUCCESS)
        return fromRegistryError(error);
    notifyShell();
    return S_OK;
}

HRESULT unregisterColumnHandler()
{
    deleteFixedRows(FACE_COLUMN_PROVIDER);
    notifyShell();
    return S_OK;
}
