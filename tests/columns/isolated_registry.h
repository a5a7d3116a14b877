// isolated_registry.h - a private HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE
// for one test process, so that tests running side by side in the same
// Wine prefix never see each other's settings.
#ifndef COLVANE_TESTS_ISOLATED_REGISTRY_H
#define COLVANE_TESTS_ISOLATED_REGISTRY_H

#include <windows.h>

#include <string>

// While it lives, HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE of this process
// are two empty keys of its own (RegOverridePredefKey); they are removed
// again at the end.
class IsolatedRegistry {
public:
    IsolatedRegistry();
    ~IsolatedRegistry();
    IsolatedRegistry(const IsolatedRegistry &) = delete;
    IsolatedRegistry &operator=(const IsolatedRegistry &) = delete;

    // Removes everything written under both roots.
    void clear();

private:
    std::string basePath_;
    HKEY user_ = nullptr;
    HKEY machine_ = nullptr;
};

// The settings keys of Colvane, most specific first.
extern const char *const SETTINGS_KEY_PATHS[3];

// Stores the value with exactly the given bytes (NtSetValueKey), creating
// the key; the registry's own functions would add a NUL to a text that has
// none.
void storeRawValue(HKEY root, const char *keyPath, const char *name, DWORD type, const std::string &bytes);

// The bytes of a registry text: UTF-16, with its NUL unless told otherwise.
std::string registryText(const std::wstring &text, bool withNul = true);
std::string registryDword(DWORD value);

#endif
