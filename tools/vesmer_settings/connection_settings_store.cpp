// connection_settings_store.cpp - see connection_settings_store.h.
#include "connection_settings_store.h"

#include <wincrypt.h>

#include <cwchar>

const wchar_t CONNECTION_SETTINGS_KEY[] = L"Software\\Vesmer";

namespace {

const wchar_t *const SHADOWING_KEYS[] = {
    L"Software\\Vesmer\\ShellExtensions\\ColumnProvider",
    L"Software\\Vesmer\\ShellExtensions",
};
const wchar_t *const READ_KEYS[] = {SHADOWING_KEYS[0], SHADOWING_KEYS[1], CONNECTION_SETTINGS_KEY};
#ifdef _WIN64
const REGSAM MACHINE_VIEWS[] = {KEY_WOW64_64KEY, KEY_WOW64_32KEY};
#else
const REGSAM MACHINE_VIEWS[] = {0};
#endif

const wchar_t *const VALUE_NAMES[] = {L"HostName", L"Port", L"DatabaseName", L"UserName", L"Password"};
const unsigned long MAXIMUM_PORT = 65535;

bool parsePort(const std::wstring &text, DWORD &port)
{
    if (text.empty() || text.size() > 5)
        return false;
    unsigned long value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        value = value * 10 + static_cast<unsigned long>(c - L'0');
    }
    port = static_cast<DWORD>(value);
    return value >= 1 && value <= MAXIMUM_PORT;
}

LONG deleteValue(HKEY key, const wchar_t *name)
{
    LONG error = RegDeleteValueW(key, name);
    return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
}

LONG setText(HKEY key, const wchar_t *name, const std::wstring &text)
{
    if (text.empty())
        return deleteValue(key, name);
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

LONG setPassword(HKEY key, const std::wstring &password, bool forTheMachine)
{
    if (password.empty())
        return deleteValue(key, L"Password");
    std::string clear = utf8FromWideText(password);
    DATA_BLOB input = {static_cast<DWORD>(clear.size()), reinterpret_cast<BYTE *>(&clear[0])};
    DATA_BLOB sealed = {0, nullptr};
    DWORD flags = CRYPTPROTECT_UI_FORBIDDEN | (forTheMachine ? CRYPTPROTECT_LOCAL_MACHINE : 0);
    BOOL protectedOk = CryptProtectData(&input, L"Vesmer", nullptr, nullptr, nullptr, flags, &sealed);
    DWORD error = protectedOk ? ERROR_SUCCESS : GetLastError();
    SecureZeroMemory(&clear[0], clear.size());
    if (!protectedOk)
        return static_cast<LONG>(error != ERROR_SUCCESS ? error : ERROR_ENCRYPTION_FAILED);
    LONG written = RegSetValueExW(key, L"Password", 0, REG_BINARY, sealed.pbData, sealed.cbData);
    LocalFree(sealed.pbData);
    return written;
}

LONG removeValues(HKEY root, REGSAM view, const wchar_t *path)
{
    HKEY key = nullptr;
    LONG error = RegOpenKeyExW(root, path, 0, KEY_SET_VALUE | view, &key);
    if (error != ERROR_SUCCESS)
        return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
    for (const wchar_t *name : VALUE_NAMES)
        if (error == ERROR_SUCCESS)
            error = deleteValue(key, name);
    RegCloseKey(key);
    return error;
}

bool readText(HKEY key, const wchar_t *name, std::wstring &text)
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ ||
        size > 65536)
        return false;
    std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(&buffer[0]), &size) !=
        ERROR_SUCCESS)
        return false;
    text = buffer.c_str();
    return true;
}

template <typename Action> LONG forEveryView(HKEY root, Action action)
{
    LONG error = ERROR_SUCCESS;
    size_t count = root == HKEY_LOCAL_MACHINE ? sizeof MACHINE_VIEWS / sizeof MACHINE_VIEWS[0] : 1;
    for (size_t i = 0; i < count && error == ERROR_SUCCESS; ++i)
        error = action(root == HKEY_LOCAL_MACHINE ? MACHINE_VIEWS[i] : 0);
    return error;
}

const wchar_t PREVIOUS_KEY[] = L"Software\\Vesmer\\Previous";

// Copies each of the five values that `from` holds into `to`, as stored;
// with `deleteMissing`, one that `from` lacks is deleted from `to`.
LONG copyValues(HKEY from, HKEY to, bool deleteMissing)
{
    for (const wchar_t *name : VALUE_NAMES) {
        DWORD type = 0, size = 0;
        LONG error = RegQueryValueExW(from, name, nullptr, &type, nullptr, &size);
        if (error == ERROR_FILE_NOT_FOUND) {
            error = deleteMissing ? deleteValue(to, name) : ERROR_SUCCESS;
        } else if (error == ERROR_SUCCESS) {
            std::string bytes(size, '\0');
            error = RegQueryValueExW(from, name, nullptr, &type, reinterpret_cast<BYTE *>(&bytes[0]), &size);
            if (error == ERROR_SUCCESS)
                error = RegSetValueExW(to, name, 0, type, reinterpret_cast<const BYTE *>(bytes.data()), size);
            SecureZeroMemory(&bytes[0], bytes.size());
        }
        if (error != ERROR_SUCCESS)
            return error;
    }
    return ERROR_SUCCESS;
}

// Deletes Software\Vesmer when it holds nothing at all.
LONG deleteEmptySettingsKey(HKEY root, REGSAM view)
{
    HKEY parent = nullptr;
    if (RegOpenKeyExW(root, L"Software", 0, KEY_QUERY_VALUE | DELETE | view, &parent) != ERROR_SUCCESS)
        return ERROR_SUCCESS;
    HKEY key = nullptr;
    LONG error = ERROR_SUCCESS;
    DWORD subkeys = 0, values = 0;
    if (RegOpenKeyExW(parent, L"Vesmer", 0, KEY_QUERY_VALUE | view, &key) == ERROR_SUCCESS) {
        bool empty = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                      nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                     subkeys == 0 && values == 0;
        RegCloseKey(key);
        // RegDeleteKeyEx (which names a view) is missing on 32-bit XP: the
        // empty key is deleted through its parent, opened in the view.
        if (empty)
            error = RegDeleteKeyW(parent, L"Vesmer");
    }
    RegCloseKey(parent);
    return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
}

} // namespace

std::string utf8FromWideText(const std::wstring &text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                   nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], size, nullptr,
                            nullptr);
    return bytes;
}

std::wstring connectionSettingsFault(const ConnectionSettings &settings)
{
    if (settings.host.empty())
        return L"Give the server's host name or address.";
    DWORD port = 0;
    if (!settings.port.empty() && !parsePort(settings.port, port))
        return L"The port '" + settings.port + L"' is no number from 1 to 65535.";
    return L"";
}

LONG storeConnectionSettings(HKEY root, REGSAM view, const ConnectionSettings &settings)
{
    if (!connectionSettingsFault(settings).empty())
        return ERROR_INVALID_DATA;
    HKEY key = nullptr;
    LONG error = RegCreateKeyExW(root, CONNECTION_SETTINGS_KEY, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr,
                                 &key, nullptr);
    if (error != ERROR_SUCCESS)
        return error;
    DWORD port = 0;
    error = setText(key, L"HostName", settings.host);
    if (error == ERROR_SUCCESS)
        error = parsePort(settings.port, port)
                    ? RegSetValueExW(key, L"Port", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&port),
                                     sizeof port)
                    : deleteValue(key, L"Port");
    if (error == ERROR_SUCCESS)
        error = setText(key, L"DatabaseName", settings.database);
    if (error == ERROR_SUCCESS)
        error = setText(key, L"UserName", settings.user);
    if (error == ERROR_SUCCESS && settings.replacePassword)
        error = setPassword(key, settings.password, root == HKEY_LOCAL_MACHINE);
    RegCloseKey(key);
    for (const wchar_t *path : SHADOWING_KEYS)
        if (error == ERROR_SUCCESS)
            error = removeValues(root, view, path);
    return error;
}

LONG removeConnectionSettings(HKEY root, REGSAM view)
{
    LONG error = removeValues(root, view, CONNECTION_SETTINGS_KEY);
    return error == ERROR_SUCCESS ? deleteEmptySettingsKey(root, view) : error;
}

LONG keepPreviousConnectionSettings(HKEY root, REGSAM view)
{
    HKEY previous = nullptr;
    LONG error =
        RegCreateKeyExW(root, PREVIOUS_KEY, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, &previous, nullptr);
    if (error != ERROR_SUCCESS)
        return error;
    // The copy's key is there even when nothing is copied: restoring then
    // deletes what was written.
    HKEY current = nullptr;
    if (RegOpenKeyExW(root, CONNECTION_SETTINGS_KEY, 0, KEY_QUERY_VALUE | view, &current) == ERROR_SUCCESS) {
        error = copyValues(current, previous, true);
        RegCloseKey(current);
    }
    RegCloseKey(previous);
    return error;
}

LONG restorePreviousConnectionSettings(HKEY root, REGSAM view)
{
    HKEY previous = nullptr;
    LONG error = RegOpenKeyExW(root, PREVIOUS_KEY, 0, KEY_QUERY_VALUE | view, &previous);
    if (error != ERROR_SUCCESS)
        return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
    HKEY current = nullptr;
    error = RegCreateKeyExW(root, CONNECTION_SETTINGS_KEY, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr,
                            &current, nullptr);
    if (error == ERROR_SUCCESS) {
        error = copyValues(previous, current, true);
        RegCloseKey(current);
    }
    RegCloseKey(previous);
    return error == ERROR_SUCCESS ? forgetPreviousConnectionSettings(root, view) : error;
}

LONG forgetPreviousConnectionSettings(HKEY root, REGSAM view)
{
    HKEY key = nullptr;
    LONG error = RegOpenKeyExW(root, CONNECTION_SETTINGS_KEY, 0, KEY_QUERY_VALUE | DELETE | view, &key);
    if (error != ERROR_SUCCESS)
        return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
    error = RegDeleteKeyW(key, L"Previous");
    RegCloseKey(key);
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND)
        return error;
    return deleteEmptySettingsKey(root, view);
}

LONG inEveryView(HKEY root, LONG (*action)(HKEY root, REGSAM view))
{
    return forEveryView(root, [&](REGSAM view) { return action(root, view); });
}

LONG storeConnectionSettingsInEveryView(HKEY root, const ConnectionSettings &settings)
{
    return forEveryView(root, [&](REGSAM view) { return storeConnectionSettings(root, view, settings); });
}

LONG removeConnectionSettingsFromEveryView(HKEY root)
{
    return inEveryView(root, removeConnectionSettings);
}

bool readConnectionSettings(ConnectionSettings &settings, HKEY *root)
{
    for (HKEY each : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        for (const wchar_t *path : READ_KEYS) {
            HKEY key = nullptr;
            if (RegOpenKeyExW(each, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
                continue;
            ConnectionSettings found;
            bool hasHost = readText(key, L"HostName", found.host);
            if (hasHost) {
                DWORD port = 0, type = 0, size = sizeof port;
                if (RegQueryValueExW(key, L"Port", nullptr, &type, reinterpret_cast<BYTE *>(&port), &size) ==
                        ERROR_SUCCESS &&
                    type == REG_DWORD && size == sizeof port && port != 0)
                    found.port = std::to_wstring(port);
                readText(key, L"DatabaseName", found.database);
                readText(key, L"UserName", found.user);
            }
            RegCloseKey(key);
            if (hasHost) {
                settings = found;
                *root = each;
                return true;
            }
        }
    }
    return false;
}
