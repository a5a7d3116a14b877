// sheet_registration.cpp - registering and unregistering the "Vesmer" tab.
#include "sheet_registration.h"

#include "fixed_registry_rows.h"

HRESULT registerPropertySheet(HINSTANCE module)
{
    return registerClassRows(module, FACE_PROPERTY_SHEET);
}

HRESULT unregisterPropertySheet()
{
    return unregisterClassRows(FACE_PROPERTY_SHEET);
}
