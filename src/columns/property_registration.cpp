// property_registration.cpp - registering and unregistering the property handler.
#include "property_registration.h"

#include "colvane_ids.h"
#include "common/memory.h"
#include "fixed_registry_rows.h"
#include "handler_settings.h"
#include "property_handler_keys.h"
#include "property_lists.h"
#include "property_schema_functions.h"
#include "registry_writing.h"

#include <shlobj.h>
#include <string.h>
#include <wchar.h>

namespace {

const wchar_t SCHEMA_FILE_NAME[] = L"Colvane.propdesc";
const DWORD SCHEMA_PATH_CAPACITY = 2048;

enum {
    KEY_NAME_SIZE = 160
};

struct ClassKeys {
    wchar_t clsid[GUID_WIDE_TEXT_SIZE];
};

ClassKeys classKeys()
{
    char clsid[GUID_TEXT_SIZE];
    formatGuidText(CLSID_VesmerPropertyHandler, clsid);
    ClassKeys keys;
    for (int i = 0; i < GUID_TEXT_SIZE; ++i)
        keys.clsid[i] = static_cast<wchar_t>(clsid[i]);
    return keys;
}

void extensionKeyPath(const wchar_t *extension, wchar_t *path, size_t capacity)
{
    swprintf(path, capacity, L"%ls\\%ls", PROPERTY_HANDLERS_KEY, extension);
}

const wchar_t TAKEN_OVER_VALUE_NAME[] = L"TakenOver";

bool hasValue(HKEY key, const wchar_t *name)
{
    return RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

LONG setTakenOver(HKEY key)
{
    DWORD one = 1;
    return RegSetValueExW(key, TAKEN_OVER_VALUE_NAME, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&one),
                          sizeof one);
}

// Removes a value; one that is not there is no failure.
LONG deleteValue(HKEY key, const wchar_t *name)
{
    LONG error = RegDeleteValueW(key, name);
    return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
}

// Makes Colvane the handler of one extension. A different handler found
// there is moved to Chained; when there was none, the value TakenOver
// records that the type is Colvane's with nothing before it. A key that
// already has either value was taken over before: a different handler now
// was installed after Colvane (and may chain to it), so it stays the
// current one and Chained stays what it was. An extension whose key may
// not be written (on Windows 10 and 11 some media types' keys belong to
// TrustedInstaller, which even an administrator cannot change) is left to
// the handler it has: the Properties tab still serves it. So is a type
// Windows keeps for itself, whose PropertyHandlers key would never be used.
LONG takeOverExtension(const wchar_t *extension, const ClassKeys &keys)
{
    if (windowsKeepsType(extension))
        return ERROR_SUCCESS;
    wchar_t path[KEY_NAME_SIZE + EXTENSION_CAPACITY];
    extensionKeyPath(extension, path, sizeof path / sizeof path[0]);
    HKEY key = nullptr;
    LONG error = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                                 nullptr, &key, nullptr);
    if (error == ERROR_ACCESS_DENIED)
        return ERROR_SUCCESS;
    if (error != ERROR_SUCCESS)
        return error;
    wchar_t current[GUID_WIDE_TEXT_SIZE];
    bool foreign = readGuidText(key, nullptr, current) && _wcsicmp(current, keys.clsid) != 0;
    bool recorded = hasValue(key, CHAINED_VALUE_NAME) || hasValue(key, TAKEN_OVER_VALUE_NAME);
    if (!(foreign && recorded)) {
        if (!recorded)
            error = foreign ? setTextValue(key, CHAINED_VALUE_NAME, current) : setTakenOver(key);
        if (error == ERROR_SUCCESS)
            error = setTextValue(key, nullptr, keys.clsid);
    }
    RegCloseKey(key);
    return error;
}

// Gives an extension whose handler is Colvane's its chained handler back,
// or removes Colvane's entry and, when nothing else is left, the key.
// A key whose current handler is another one is only read: a handler
// installed after Colvane stays current (with Chained or TakenOver kept, so a new
// registration leaves it current too), and one registration left alone (it
// may not be written) is no failure here either.
LONG restoreExtension(HKEY handlers, const wchar_t *extension, const ClassKeys &keys)
{
    HKEY key = nullptr;
    LONG error = RegOpenKeyExW(handlers, extension, 0, KEY_QUERY_VALUE, &key);
    if (error != ERROR_SUCCESS)
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_ACCESS_DENIED ? ERROR_SUCCESS : error;
    wchar_t current[GUID_WIDE_TEXT_SIZE];
    wchar_t chained[GUID_WIDE_TEXT_SIZE];
    bool ours = readGuidText(key, nullptr, current) && _wcsicmp(current, keys.clsid) == 0;
    RegCloseKey(key);
    key = nullptr;
    if (ours && (error = RegOpenKeyExW(handlers, extension, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key)) !=
                    ERROR_SUCCESS)
        return error;
    bool empty = false;
    if (ours) {
        if (readGuidText(key, CHAINED_VALUE_NAME, chained) && _wcsicmp(chained, keys.clsid) != 0)
            error = setTextValue(key, nullptr, chained);
        else
            error = RegDeleteValueW(key, nullptr);
        LONG removed = deleteValue(key, CHAINED_VALUE_NAME);
        if (removed == ERROR_SUCCESS)
            removed = deleteValue(key, TAKEN_OVER_VALUE_NAME);
        if (error == ERROR_SUCCESS)
            error = removed;
        empty = error == ERROR_SUCCESS && keyIsEmpty(key);
    }
    if (key != nullptr)
        RegCloseKey(key);
    if (empty)
        error = RegDeleteKeyW(handlers, extension);
    return error;
}

// Every extension key whose handler is Colvane's, whatever the setting says
// today; the names are read first, since restoring may delete keys.
LONG restoreAllExtensions(const ClassKeys &keys)
{
    HKEY handlers = nullptr;
    LONG error = RegOpenKeyExW(HKEY_LOCAL_MACHINE, PROPERTY_HANDLERS_KEY, 0,
                               KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &handlers);
    if (error != ERROR_SUCCESS)
        return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
    DWORD count = 0;
    DWORD longest = 0;
    error = RegQueryInfoKeyW(handlers, nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr);
    size_t stride = static_cast<size_t>(longest) + 1;
    wchar_t *names = nullptr;
    if (error == ERROR_SUCCESS && count != 0) {
        names = static_cast<wchar_t *>(memAlloc(static_cast<size_t>(count) * stride * sizeof(wchar_t)));
        if (names == nullptr)
            error = ERROR_OUTOFMEMORY;
    }
    DWORD listed = 0;
    for (; error == ERROR_SUCCESS && listed < count; ++listed) {
        DWORD length = static_cast<DWORD>(stride);
        if (RegEnumKeyExW(handlers, listed, names + listed * stride, &length, nullptr, nullptr, nullptr,
                          nullptr) != ERROR_SUCCESS)
            break;
    }
    LONG first = error;
    for (DWORD i = 0; error == ERROR_SUCCESS && i < listed; ++i) {
        LONG restored = restoreExtension(handlers, names + i * stride, keys);
        if (first == ERROR_SUCCESS)
            first = restored;
    }
    memFree(names);
    RegCloseKey(handlers);
    return first;
}

// The key that lists the property handlers must be writable (only an
// administrator may): without it no extension can be taken over, and the
// registration is refused as a whole. Single extension keys that may not be
// written are skipped.
HRESULT takeOverExtensions(const ClassKeys &keys)
{
    HKEY handlers = nullptr;
    LONG error = RegCreateKeyExW(HKEY_LOCAL_MACHINE, PROPERTY_HANDLERS_KEY, 0, nullptr, 0, KEY_CREATE_SUB_KEY,
                                 nullptr, &handlers, nullptr);
    if (error != ERROR_SUCCESS)
        return fromRegistryError(error);
    RegCloseKey(handlers);
    wchar_t *extensions = readHandlerExtensions();
    if (extensions == nullptr)
        return E_OUTOFMEMORY;
    for (const wchar_t *extension = extensions; *extension != L'\0' && error == ERROR_SUCCESS;
         extension += wcslen(extension) + 1)
        error = takeOverExtension(extension, keys);
    memFree(extensions);
    return fromRegistryError(error);
}

// The schema's path: Colvane.propdesc in the module's folder.
bool schemaPath(HINSTANCE module, wchar_t (&path)[SCHEMA_PATH_CAPACITY])
{
    DWORD length = GetModuleFileNameW(module, path, SCHEMA_PATH_CAPACITY);
    if (length == 0 || length >= SCHEMA_PATH_CAPACITY)
        return false;
    wchar_t *slash = wcsrchr(path, L'\\');
    size_t folder = slash != nullptr ? static_cast<size_t>(slash - path + 1) : 0;
    if (folder + wcslen(SCHEMA_FILE_NAME) >= SCHEMA_PATH_CAPACITY)
        return false;
    wcscpy(path + folder, SCHEMA_FILE_NAME);
    return true;
}

void notifyShell()
{
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

} // namespace

HRESULT registerPropertyHandler(HINSTANCE module)
{
    // Without a property system (Windows XP, Server 2003) nothing would
    // load the handler: its keys and schema are left out.
    if (!hasPropertySystem())
        return S_OK;
    return registerPropertyHandler(module, systemPropertySchemaFunctions());
}

HRESULT registerPropertyHandlerTypes(HINSTANCE module)
{
    if (!hasPropertySystem())
        return S_OK; // as above: the installer's DllInstall succeeds on XP
    return registerPropertyHandlerTypes(module, systemPropertySchemaFunctions());
}

HRESULT registerPropertyHandlerTypes(HINSTANCE module, const PropertySchemaFunctions &schemaFunctions)
{
    wchar_t schema[SCHEMA_PATH_CAPACITY];
    if (!schemaPath(module, schema))
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    ClassKeys keys = classKeys();
    HRESULT result = takeOverExtensions(keys);
    bool schemaRegistered = false;
    if (SUCCEEDED(result)) {
        HRESULT schemaAnswer = schemaFunctions.registerSchema(schema);
        schemaRegistered = SUCCEEDED(schemaAnswer);
        result = schemaRegistrationResult(schemaAnswer);
    }
    if (SUCCEEDED(result)) {
        wchar_t *extensions = readHandlerExtensions();
        result = extensions != nullptr
                     ? fromRegistryError(addVesmerToPropertyLists(extensions, THIS_ARCHITECTURE))
                     : E_OUTOFMEMORY;
        memFree(extensions);
    }
    if (FAILED(result)) {
        // Nothing half-registered: what was written is taken back, the
        // descriptions of a truncated schema registration included.
        removeVesmerFromPropertyLists(THIS_ARCHITECTURE);
        if (schemaRegistered)
            schemaFunctions.unregisterSchema(schema);
        restoreAllExtensions(keys);
        return result;
    }
    notifyShell();
    return S_OK;
}

HRESULT registerPropertyHandler(HINSTANCE module, const PropertySchemaFunctions &schemaFunctions)
{
    HRESULT result = registerClassRows(module, FACE_PROPERTY_HANDLER);
    if (FAILED(result))
        return result;
    result = registerPropertyHandlerTypes(module, schemaFunctions);
    if (FAILED(result))
        unregisterClassRows(FACE_PROPERTY_HANDLER);
    return result;
}

HRESULT unregisterPropertyHandler(HINSTANCE module)
{
    return unregisterPropertyHandler(module, systemPropertySchemaFunctions());
}

HRESULT unregisterPropertyHandlerTypes(HINSTANCE module)
{
    return unregisterPropertyHandlerTypes(module, systemPropertySchemaFunctions());
}

HRESULT unregisterPropertyHandlerTypes(HINSTANCE module, const PropertySchemaFunctions &schemaFunctions)
{
    wchar_t schema[SCHEMA_PATH_CAPACITY];
    // Wine answers E_NOTIMPL; the keys are restored whatever it answers.
    if (schemaPath(module, schema))
        schemaFunctions.unregisterSchema(schema);
    LONG lists = removeVesmerFromPropertyLists(THIS_ARCHITECTURE);
    LONG restored = restoreAllExtensions(classKeys());
    notifyShell();
    return fromRegistryError(lists != ERROR_SUCCESS ? lists : restored);
}

HRESULT unregisterPropertyHandler(HINSTANCE module, const PropertySchemaFunctions &schemaFunctions)
{
    HRESULT restored = unregisterPropertyHandlerTypes(module, schemaFunctions);
    HRESULT deleted = unregisterClassRows(FACE_PROPERTY_HANDLER);
    return FAILED(restored) ? restored : deleted;
}
