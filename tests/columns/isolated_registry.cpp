// isolated_registry.cpp - see isolated_registry.h.
#include "isolated_registry.h"

#include <winternl.h>

#include <stdexcept>

const char *const SETTINGS_KEY_PATHS[3] = {
    "Software\\Vesmer\\ShellExtensions\\ColumnProvider",
    "Software\\Vesmer\\ShellExtensions",
    "Software\\Vesmer",
};

namespace {

const char *const CRYPTOGRAPHY_KEY = "Software\\Microsoft\\Cryptography";

using NtSetValueKeyFunction = LONG(NTAPI *)(HANDLE, PUNICODE_STRING, ULONG, ULONG, PVOID, ULONG);

HKEY createKey(HKEY root, const std::string &path)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        throw std::runtime_error("cannot create registry key " + path);
    return key;
}

} // namespace

IsolatedRegistry::IsolatedRegistry()
    : basePath_("Software\\ColvaneTests\\" + std::to_string(GetCurrentProcessId()))
{
    user_ = createKey(HKEY_CURRENT_USER, basePath_ + "\\user");
    machine_ = createKey(HKEY_CURRENT_USER, basePath_ + "\\machine");
    // The data protection functions find their cryptographic provider
    // through the machine's registry; the private one gets a copy of that list.
    HKEY cryptography = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, CRYPTOGRAPHY_KEY, 0, KEY_READ, &cryptography) == ERROR_SUCCESS) {
        HKEY copy = createKey(machine_, CRYPTOGRAPHY_KEY);
        RegCopyTreeA(cryptography, nullptr, copy);
        RegCloseKey(copy);
        RegCloseKey(cryptography);
    }
    RegOverridePredefKey(HKEY_CURRENT_USER, user_);
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, machine_);
}

IsolatedRegistry::~IsolatedRegistry()
{
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegCloseKey(machine_);
    RegCloseKey(user_);
    RegDeleteTreeA(HKEY_CURRENT_USER, basePath_.c_str());
}

void IsolatedRegistry::clear()
{
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Vesmer");
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Vesmer");
}

void storeRawValue(HKEY root, const char *keyPath, const char *name, DWORD type, const std::string &bytes)
{
    static const NtSetValueKeyFunction setValue = reinterpret_cast<NtSetValueKeyFunction>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtSetValueKey")));
    HKEY key = createKey(root, keyPath);
    std::wstring wideName(name, name + strlen(name));
    UNICODE_STRING valueName = {static_cast<USHORT>(wideName.size() * sizeof(wchar_t)),
                                static_cast<USHORT>(wideName.size() * sizeof(wchar_t)), &wideName[0]};
    LONG status = setValue(key, &valueName, 0, type, const_cast<char *>(bytes.data()),
                           static_cast<ULONG>(bytes.size()));
    RegCloseKey(key);
    if (status != 0)
        throw std::runtime_error(std::string("cannot store registry value ") + name);
}

std::string registryText(const std::wstring &text, bool withNul)
{
    std::string bytes(reinterpret_cast<const char *>(text.c_str()),
                      (text.size() + (withNul ? 1 : 0)) * sizeof(wchar_t));
    return bytes;
}

std::string registryDword(DWORD value)
{
    return std::string(reinterpret_cast<const char *>(&value), sizeof value);
}
