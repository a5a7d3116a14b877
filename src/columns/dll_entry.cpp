// dll_entry.cpp - DllMain and the four exports of an in-process COM server.
#include "class_factory.h"
#include "module_state.h"
#include "process_lifecycle.h"
#include "property_registration.h"
#include "registration.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH)
        colvaneProcessAttach();
    else if (reason == DLL_PROCESS_DETACH)
        // At detach the reserved argument is null for FreeLibrary and not
        // null when the process is ending.
        colvaneProcessDetach(reserved != nullptr);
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

// The property handler first: when its registration is refused (no
// administrator), nothing of either face is left registered.
STDAPI DllRegisterServer()
{
    HRESULT result = registerPropertyHandler(recordedModuleHandle());
    if (FAILED(result))
        return result;
    return registerColumnHandler(recordedModuleHandle());
}

STDAPI DllUnregisterServer()
{
    HRESULT result = unregisterPropertyHandler(recordedModuleHandle());
    HRESULT columns = unregisterColumnHandler();
    return FAILED(result) ? result : columns;
}
