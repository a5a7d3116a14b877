// command_faces_win32.cpp - `vesmer faces`: which of Colvane's faces serves
// each file type, as the registry of this machine says.
//
// The names it shares with Colvane's registration (the class identifier,
// the keys, the setting and the default list of types) come from Colvane's
// header of constants, which links nothing.
#include "commands.h"
#include "columns/registry_names.h"
#include "platform.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace cli {

namespace {

bool hasValue(HKEY root, const wchar_t *path, const wchar_t *name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    bool found = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
}

// A value of `type` (REG_SZ or REG_MULTI_SZ) with two NULs after it,
// whatever the registry holds; false when there is none of that type.
// RegOpenKeyExW and RegQueryValueExW, as Windows XP has no RegGetValueW.
bool readValue(HKEY root, const wchar_t *path, const wchar_t *name, DWORD type, std::vector<wchar_t> &data)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    DWORD found = REG_NONE;
    DWORD size = 0;
    LONG error = RegQueryValueExW(key, name, nullptr, &found, nullptr, &size);
    if (error == ERROR_SUCCESS && found == type) {
        data.assign((size + 1) / sizeof(wchar_t) + 2, L'\0');
        error = RegQueryValueExW(key, name, nullptr, &found, reinterpret_cast<BYTE *>(data.data()), &size);
    }
    RegCloseKey(key);
    return error == ERROR_SUCCESS && found == type;
}

// A REG_SZ value, or false when there is none.
bool readText(HKEY root, const std::wstring &path, const wchar_t *name, std::wstring &text)
{
    std::vector<wchar_t> data;
    if (!readValue(root, path.c_str(), name, REG_SZ, data))
        return false;
    text = data.data();
    return true;
}

// The Extensions setting as Colvane reads it (HKCU before HKLM, the most
// specific key first), or the default list.
std::vector<std::wstring> configuredExtensions()
{
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        for (const wchar_t *path : HANDLER_SETTINGS_KEYS) {
            std::vector<wchar_t> list;
            if (!readValue(root, path, EXTENSIONS_VALUE_NAME, REG_MULTI_SZ, list))
                continue;
            std::vector<std::wstring> extensions;
            for (const wchar_t *name = list.data(); *name != L'\0'; name += wcslen(name) + 1) {
                if (name[0] == L'.' && name[1] != L'\0' && wcschr(name, L'\\') == nullptr)
                    extensions.push_back(name);
            }
            if (!extensions.empty())
                return extensions;
        }
    }
    std::vector<std::wstring> extensions;
    for (const wchar_t *name = DEFAULT_EXTENSIONS; *name != L'\0'; name += wcslen(name) + 1)
        extensions.push_back(name);
    return extensions;
}

bool sameClsid(const std::wstring &a, const wchar_t *b)
{
    return _wcsicmp(a.c_str(), b) == 0;
}

// Whether this Windows has a property system (Vista and later), as Colvane
// judges at registration: propsys.dll loads from the system folder.
bool hasPropertySystem()
{
    wchar_t path[MAX_PATH];
    const wchar_t name[] = L"\\propsys.dll";
    UINT length = GetSystemDirectoryW(path, MAX_PATH);
    if (length == 0 || length + wcslen(name) >= MAX_PATH)
        return false;
    wcscpy(path + length, name);
    HMODULE library = LoadLibraryW(path);
    if (library == nullptr)
        return false;
    FreeLibrary(library);
    return true;
}

bool keyExists(HKEY root, const wchar_t *path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The face of every type where there is no property system: the column
// provider of the details view and the Properties tab.
Outcome facesWithoutPropertySystem(const std::vector<std::wstring> &extensions)
{
    Outcome outcome;
    outcome.table.columns = {"extension", "face", "handler"};
    bool registered = keyExists(HKEY_CLASSES_ROOT, COLUMN_HANDLER_KEY) ||
                      keyExists(HKEY_CLASSES_ROOT, PROPERTY_SHEET_HANDLER_KEY);
    for (const std::wstring &extension : extensions)
        outcome.table.rows.push_back(
            {Cell::ofText(utf8FromWide(extension.c_str())),
             Cell::ofText(registered ? "column provider and Properties tab (no property system)"
                                     : "none (Colvane is not registered)"),
             Cell::null()});
    return outcome;
}

} // namespace

Outcome runFaces()
{
    if (!hasPropertySystem())
        return facesWithoutPropertySystem(configuredExtensions());
    Outcome outcome;
    outcome.table.columns = {"extension", "face", "handler"};
    std::wstring tab;
    bool tabRegistered = readText(HKEY_CLASSES_ROOT, PROPERTY_SHEET_HANDLER_KEY, nullptr, tab);
    for (const std::wstring &extension : configuredExtensions()) {
        std::wstring key = std::wstring(PROPERTY_HANDLERS_KEY) + L"\\" + extension;
        std::wstring handler;
        bool keptByWindows = hasValue(HKEY_LOCAL_MACHINE, SYSTEM_PROPERTY_HANDLERS_KEY, extension.c_str());
        bool hasHandler = keptByWindows ? readText(HKEY_LOCAL_MACHINE, SYSTEM_PROPERTY_HANDLERS_KEY,
                                                   extension.c_str(), handler)
                                        : readText(HKEY_LOCAL_MACHINE, key, nullptr, handler);
        std::string face;
        std::wstring chained;
        if (keptByWindows) {
            face = tabRegistered ? "Properties tab only (Windows uses its own handler for this type)"
                                 : "none (Colvane is not registered)";
        } else if (hasHandler && sameClsid(handler, PROPERTY_HANDLER_CLSID_TEXT)) {
            face = readText(HKEY_LOCAL_MACHINE, key, CHAINED_VALUE_NAME, chained) &&
                           !sameClsid(chained, PROPERTY_HANDLER_CLSID_TEXT)
                       ? "property handler, chained to " + utf8FromWide(chained.c_str())
                       : "property handler";
        } else {
            face = tabRegistered ? "Properties tab only" : "none (Colvane is not registered)";
        }
        outcome.table.rows.push_back(
            {Cell::ofText(utf8FromWide(extension.c_str())), Cell::ofText(face),
             hasHandler ? Cell::ofText(utf8FromWide(handler.c_str())) : Cell::null()});
    }
    return outcome;
}

} // namespace cli
