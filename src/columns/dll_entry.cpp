// dll_entry.cpp - DllMain and the exports of an in-process COM server.
#include "class_factory.h"
#include "common/memory.h"
#include "module_state.h"
#include "process_lifecycle.h"
#include "property_registration.h"
#include "registration.h"
#include "sheet_registration.h"

#include <windows.h>
#include <wchar.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH)
        colvaneProcessAttach();
    else if (reason == DLL_PROCESS_DETACH)
        // At detach the reserved argument is null for FreeLibrary and not
        // null when the process is ending.
        colvaneProcessDetach(reserved != nullptr);
    // The threads' cached blocks go back as each thread ends, and all of
    // them once the pool has closed its connections above.
    memDllMain(reason, reserved);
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

// The property handler, then the Properties tab, then the column handler:
// when any is refused (no administrator), nothing of any face is left
// registered.
STDAPI DllRegisterServer()
{
    HINSTANCE module = recordedModuleHandle();
    HRESULT result = registerPropertyHandler(module);
    if (FAILED(result))
        return result;
    result = registerPropertySheet(module);
    if (SUCCEEDED(result)) {
        result = registerColumnHandler(module);
        if (FAILED(result))
            unregisterPropertySheet();
    }
    if (FAILED(result))
        unregisterPropertyHandler(module);
    return result;
}

STDAPI DllUnregisterServer()
{
    HRESULT result = unregisterPropertyHandler(recordedModuleHandle());
    HRESULT sheet = unregisterPropertySheet();
    HRESULT columns = unregisterColumnHandler();
    return FAILED(result) ? result : FAILED(sheet) ? sheet : columns;
}

// What depends on the machine alone, for the Windows Installer package,
// whose own registry rows hold the class keys: its deferred custom actions
// run `regsvr32 /s /n /i:machine Colvane.dll` (and with /u to undo), so the
// DLL is loaded the way COM loads it, VesmerLib.dll found beside it. The
// same code as DllRegisterServer and DllUnregisterServer: the extensions
// the property handler takes over, their handlers kept as Chained, and the
// property schema.
STDAPI DllInstall(BOOL install, LPCWSTR commandLine)
{
    if (commandLine != nullptr && commandLine[0] != L'\0' && _wcsicmp(commandLine, L"machine") != 0)
        return E_INVALIDARG;
    HINSTANCE module = recordedModuleHandle();
    return install ? registerPropertyHandlerTypes(module) : unregisterPropertyHandlerTypes(module);
}
