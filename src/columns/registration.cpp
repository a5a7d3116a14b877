// registration.cpp - writing and removing Colvane's registry keys.
#include "registration.h"

#include "colvane_ids.h"

#include <shlobj.h>
#include <stdio.h>
#include <string.h>

namespace {

const char *const CLASS_NAME = "VesmerLib ColumnProvider Class";
const char *const THREADING_MODEL = "Apartment";
const DWORD MODULE_PATH_CAPACITY = 2048;

// Longest key name: "Folder\shellex\ColumnHandlers\" or "CLSID\" + GUID +
// "\InProcServer32".
enum {
    KEY_NAME_SIZE = 96
};

struct RegistrationKeys {
    char classKey[KEY_NAME_SIZE];
    char serverKey[KEY_NAME_SIZE];
    char columnHandlerKey[KEY_NAME_SIZE];
};

RegistrationKeys registrationKeys()
{
    char clsid[GUID_TEXT_SIZE];
    formatGuidText(CLSID_VesmerColumnProvider, clsid);
    RegistrationKeys keys;
    snprintf(keys.classKey, KEY_NAME_SIZE, "CLSID\\%s", clsid);
    snprintf(keys.serverKey, KEY_NAME_SIZE, "CLSID\\%s\\InProcServer32", clsid);
    snprintf(keys.columnHandlerKey, KEY_NAME_SIZE, "Folder\\shellex\\ColumnHandlers\\%s", clsid);
    return keys;
}

void notifyShell()
{
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

} // namespace

HRESULT registerColumnHandler(HINSTANCE module)
{
    char modulePath[MODULE_PATH_CAPACITY] = "";
    GetModuleFileNameA(module, modulePath, MODULE_PATH_CAPACITY - 1);
    RegistrationKeys keys = registrationKeys();

    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CLASSES_ROOT, keys.classKey, &key) == ERROR_SUCCESS) {
        RegSetValueA(key, nullptr, REG_SZ, CLASS_NAME, static_cast<DWORD>(strlen(CLASS_NAME)));
        RegCloseKey(key);
    }
    if (RegCreateKeyA(HKEY_CLASSES_ROOT, keys.serverKey, &key) == ERROR_SUCCESS) {
        RegSetValueA(key, nullptr, REG_SZ, modulePath, static_cast<DWORD>(strlen(modulePath)));
        // A REG_SZ value's size includes its terminating NUL.
        RegSetValueExA(key, "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE *>(THREADING_MODEL),
                       static_cast<DWORD>(strlen(THREADING_MODEL) + 1));
        RegCloseKey(key);
    }
    if (RegCreateKeyA(HKEY_CLASSES_ROOT, keys.columnHandlerKey, &key) == ERROR_SUCCESS)
        RegCloseKey(key);
    notifyShell();
    return S_OK;
}

HRESULT unregisterColumnHandler()
{
    RegistrationKeys keys = registrationKeys();
    RegDeleteKeyA(HKEY_CLASSES_ROOT, keys.columnHandlerKey);
    RegDeleteKeyA(HKEY_CLASSES_ROOT, keys.serverKey);
    RegDeleteKeyA(HKEY_CLASSES_ROOT, keys.classKey);
    notifyShell();
    return S_OK;
}
