// dll_entry.cpp - DllMain and the four exports of an in-process COM server.
#include "class_factory.h"
#include "module_state.h"
#include "process_lifecycle.h"
#include "registration.h"
#include "sheet_registration.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        colvaneProcessAttach();
    else if (reason == DLL_PROCESS_DETACH)
        colvaneProcessDetach();
    // Colvane never refuses to load.
    recordModuleHandle(module);
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv)
{
    return getClassObject(rclsid, riid, ppv);
}

STDAPI DllCanUnloadNow()
{
    return moduleRefCount() == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer()
{
    HRESULT result = registerPropertySheet(recordedModuleHandle());
    if (FAILED(result))
        return result;
    return registerColumnHandler(recordedModuleHandle());
}

STDAPI DllUnregisterServer()
{
    HRESULT sheet = unregisterPropertySheet();
    HRESULT columns = unregisterColumnHandler();
    return FAILED(sheet) ? sheet : columns;
}
