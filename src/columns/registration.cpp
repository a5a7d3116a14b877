// registration.cpp - writing and removing the column handler's registry keys.
#include "registration.h"

#include "fixed_registry_rows.h"

#include <shlobj.h>

namespace {

void notifyShell()
{
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

} // namespace

HRESULT registerColumnHandler(HINSTANCE module)
{
    HRESULT result = registerClassRows(module, FACE_COLUMN_PROVIDER);
    if (SUCCEEDED(result))
        notifyShell();
    return result;
}

HRESULT unregisterColumnHandler()
{
    HRESULT result = unregisterClassRows(FACE_COLUMN_PROVIDER);
    notifyShell();
    return result;
}
