// platform_win32.cpp - arguments, environment and console on Windows, read
// through the UTF-16 interfaces so that names outside the ANSI code page
// survive.
#include "platform.h"

#include <winsock2.h>
#include <windows.h>
#include <aclapi.h>
#include <shellapi.h>
#include <wincrypt.h>
#include <fcntl.h>
#include <io.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "settings.h"

namespace cli {

std::string utf8FromWide(const wchar_t *text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return "";
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size) - 1);
    return out;
}

namespace {

std::wstring wideFromUtf8(const std::string &text)
{
    int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (size <= 1)
        return L"";
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], size);
    out.resize(static_cast<size_t>(size) - 1);
    return out;
}

} // namespace

std::vector<std::string> programArguments(int argc, char **argv)
{
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(utf8FromWide(wide[i]));
    LocalFree(wide);
    return arguments;
}

bool environmentVariable(const char *name, std::string &value)
{
    const wchar_t *text = _wgetenv(wideFromUtf8(name).c_str());
    if (!text)
        return false;
    value = utf8FromWide(text);
    return true;
}

bool stdoutIsTerminal()
{
    return _isatty(_fileno(stdout)) != 0;
}

bool stderrIsTerminal()
{
    return _isatty(_fileno(stderr)) != 0;
}

bool writeStdout(const std::string &bytes, bool &brokenPipe, std::string &error)
{
    size_t written = 0;
    while (written < bytes.size()) {
        size_t chunk = std::min<size_t>(bytes.size() - written, 1u << 20);
        int count = _write(_fileno(stdout), bytes.data() + written, static_cast<unsigned>(chunk));
        if (count <= 0) {
            brokenPipe =
                errno == EPIPE || GetLastError() == ERROR_NO_DATA || GetLastError() == ERROR_BROKEN_PIPE;
            error = std::strerror(errno);
            return false;
        }
        written += static_cast<size_t>(count);
    }
    return true;
}

void clearSystemError()
{
    WSASetLastError(0);
}

std::string lastSystemErrorText()
{
    switch (WSAGetLastError()) {
    case WSAECONNREFUSED:
        return "Connection refused";
    case WSAETIMEDOUT:
        return "Connection timed out";
    case WSAENETUNREACH:
        return "Network is unreachable";
    case WSAEHOSTUNREACH:
        return "No route to host";
    case WSAECONNRESET:
        return "Connection reset by peer";
    default:
        return "";
    }
}

bool lastSystemErrorBrokeAConnection()
{
    int error = WSAGetLastError();
    return error == WSAECONNRESET || error == WSAENOTCONN || error == WSAESHUTDOWN ||
           error == WSAECONNABORTED;
}

std::string configFilePath()
{
    std::string appData;
    if (!environmentVariable("APPDATA", appData) || appData.empty())
        return "";
    return appData + "\\Vesmer\\config";
}

namespace {

bool sidIs(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    BYTE buffer[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof buffer;
    return CreateWellKnownSid(type, nullptr, buffer, &size) && EqualSid(sid, buffer);
}

// Private: every entry that grants access names the current user, SYSTEM
// or the Administrators group, as in a profile folder left as created.
bool onlyOwnerMayRead(HANDLE file)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    HANDLE token = nullptr;
    bool isPrivate = dacl != nullptr && OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    BYTE userBuffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    isPrivate = isPrivate && GetTokenInformation(token, TokenUser, userBuffer, sizeof userBuffer, &size);
    PSID self = isPrivate ? reinterpret_cast<TOKEN_USER *>(userBuffer)->User.Sid : nullptr;
    for (DWORD i = 0; isPrivate && i < dacl->AceCount; ++i) {
        void *ace = nullptr;
        if (!GetAce(dacl, i, &ace))
            isPrivate = false;
        else if (static_cast<ACE_HEADER *>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            PSID sid = &static_cast<ACCESS_ALLOWED_ACE *>(ace)->SidStart;
            isPrivate = EqualSid(sid, self) || sidIs(sid, WinLocalSystemSid) ||
                        sidIs(sid, WinBuiltinAdministratorsSid);
        }
    }
    if (token)
        CloseHandle(token);
    LocalFree(descriptor);
    return isPrivate;
}

} // namespace

bool readSettingsFile(const std::string &path, std::string &text, bool &isPrivate, bool &missing,
                      std::string &error)
{
    HANDLE file = CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        error =
            missing ? "No such file or directory" : "cannot be opened (error " + std::to_string(code) + ")";
        return false;
    }
    isPrivate = onlyOwnerMayRead(file);
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(file, buffer, sizeof buffer, &count, nullptr) && count > 0)
        text.append(buffer, count);
    CloseHandle(file);
    return true;
}

namespace {

// Where the Explorer columns look, in their order; the first value found counts.
const HKEY REGISTRY_ROOTS[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
const char *const REGISTRY_KEYS[] = {
    "Software\\Vesmer\\ShellExtensions\\ColumnProvider",
    "Software\\Vesmer\\ShellExtensions",
    "Software\\Vesmer",
};

bool queryValue(HKEY key, const char *name, DWORD &type, std::string &bytes)
{
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size > 65536)
        return false;
    bytes.assign(size, '\0');
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE *>(&bytes[0]), &size) !=
        ERROR_SUCCESS)
        return false;
    bytes.resize(size);
    return true;
}

std::string untilNul(const std::string &bytes)
{
    return bytes.substr(0, bytes.find('\0'));
}

// A REG_BINARY password is protected for the user (CryptProtectData).
bool unprotect(std::string &bytes)
{
    DATA_BLOB protectedData = {static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE *>(&bytes[0])};
    DATA_BLOB clear = {0, nullptr};
    if (!CryptUnprotectData(&protectedData, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &clear))
        return false;
    std::string text(reinterpret_cast<char *>(clear.pbData), clear.cbData);
    SecureZeroMemory(clear.pbData, clear.cbData);
    LocalFree(clear.pbData);
    SecureZeroMemory(&bytes[0], bytes.size());
    bytes = untilNul(text);
    SecureZeroMemory(&text[0], text.size());
    return true;
}

bool has(const SettingsLayer &layer, const char *key)
{
    for (const SettingEntry &entry : layer.entries)
        if (entry.key == key)
            return true;
    return false;
}

bool holdsHostName(HKEY key)
{
    DWORD type = 0;
    std::string bytes;
    return queryValue(key, "HostName", type, bytes) && type == REG_SZ;
}

// The values of one key that `layer` does not hold yet; `where` names the key.
void readKeyValues(HKEY key, const std::string &where, SettingsLayer &layer)
{
    struct Value {
        const char *name;
        const char *key;
    };
    const Value values[] = {{"HostName", SETTING_HOST},
                            {"Port", SETTING_PORT},
                            {"DatabaseName", SETTING_DB},
                            {"UserName", SETTING_USER},
                            {"Password", SETTING_PASSWORD}};
    for (const Value &value : values) {
        DWORD type = 0;
        std::string bytes;
        if (has(layer, value.key) || !queryValue(key, value.name, type, bytes))
            continue;
        if (type == REG_DWORD && bytes.size() == sizeof(DWORD) && value.key == SETTING_PORT) {
            DWORD port = 0;
            std::memcpy(&port, bytes.data(), sizeof port);
            layer.set(value.key, std::to_string(port), where + "\\" + value.name);
        } else if (type == REG_SZ && value.key != SETTING_PORT) {
            layer.set(value.key, untilNul(bytes), where + "\\" + value.name);
        } else if (type == REG_BINARY && value.key == SETTING_PASSWORD && unprotect(bytes)) {
            layer.set(value.key, bytes, where + "\\" + value.name + " (protected)");
        }
        if (value.key == SETTING_PASSWORD && !bytes.empty())
            SecureZeroMemory(&bytes[0], bytes.size());
    }
}

} // namespace

void readRegistrySettings(SettingsLayer &layer)
{
    // As Colvane reads them: all five from the first key that holds a
    // HostName, so that one key's host is never paired with another's
    // password (what keys before it gave is dropped), or, where no key
    // holds one, each from the first key that holds it.
    SettingsLayer found;
    for (HKEY root : REGISTRY_ROOTS)
        for (const char *path : REGISTRY_KEYS) {
            HKEY key = nullptr;
            if (RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
                continue;
            bool whole = holdsHostName(key);
            if (whole)
                found = SettingsLayer();
            readKeyValues(key, std::string(root == HKEY_CURRENT_USER ? "HKCU\\" : "HKLM\\") + path, found);
            RegCloseKey(key);
            if (whole) {
                layer.entries.swap(found.entries);
                return;
            }
        }
    layer.entries.swap(found.entries);
}

std::string privateFileAdvice(const std::string &path)
{
    return "icacls \"" + path + "\" /inheritance:r /grant:r \"%USERNAME%:F\"";
}

std::FILE *openForReading(const std::string &path)
{
    return _wfopen(wideFromUtf8(path).c_str(), L"rb");
}

void prepareConsole()
{
    if (stdoutIsTerminal())
        SetConsoleOutputCP(CP_UTF8);
    // Line ends stay LF, as on Linux, so that scripts read the same output.
    _setmode(_fileno(stdout), _O_BINARY);
}

std::filesystem::path pathFromUtf8(const std::string &text)
{
    return std::filesystem::path(wideFromUtf8(text));
}

std::string utf8FromPath(const std::filesystem::path &path)
{
    return utf8FromWide(path.wstring().c_str());
}

} // namespace cli
