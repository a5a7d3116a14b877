// settings_store_test.cpp - the connection settings store of the settings
// window and the installer: the five values written as a whole, and the
// copy that the installer's rollback puts back, in a private registry key
// that stands for HKEY_CURRENT_USER.
#include "connection_settings_store.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>

namespace {

// A private root: HKCU\Software\VesmerStoreTest-<process id>.
class PrivateRoot {
public:
    // The process id keeps test runs at the same time out of each other's keys, and the user's
    // real settings are never touched.
    PrivateRoot() : path_(L"Software\\VesmerStoreTest-" + std::to_wstring(GetCurrentProcessId()))
    {
        RegCreateKeyExW(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root_,
                        nullptr);
    }
    ~PrivateRoot()
    {
        // The handle is closed before the tree is deleted by its path, so no open handle is left
        // on a key marked for deletion.
        RegCloseKey(root_);
        RegDeleteTreeW(HKEY_CURRENT_USER, path_.c_str());
    }
    HKEY root() const
    {
        return root_;
    }

private:
    std::wstring path_;
    HKEY root_ = nullptr;
};

// The values of Software\Vesmer as "name" -> "type:bytes"; "<no key>"
// when absent, and "Previous" when the rollback's copy is there.
std::map<std::wstring, std::string> stored(HKEY root)
{
    // Reads the whole state into a map, so that two states can be compared with one ==.
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, CONNECTION_SETTINGS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {{L"<no key>", ""}};
    std::map<std::wstring, std::string> values;
    for (DWORD i = 0;; ++i) {
        wchar_t name[64];
        // All three are set anew in each round, because RegEnumValueW overwrites the lengths with
        // those of the value it found. The name length is in characters, the data size in bytes.
        DWORD nameLength = 64, type = 0, size = 4096;
        BYTE data[4096];
        if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS)
            break;
        // Built with an explicit size, since the data contains zero bytes. Port 7100 becomes "4:"
        // and the bytes BC 1B 00 00.
        values[name] = std::to_string(type) + ":" + std::string(reinterpret_cast<char *>(data), size);
    }
    HKEY previous = nullptr;
    // The copy is a subkey, which the enumeration of values doesn't show. Only its presence is
    // noted, not what it contains.
    if (RegOpenKeyExW(key, L"Previous", 0, KEY_READ, &previous) == ERROR_SUCCESS) {
        values[L"Previous"] = "";
        RegCloseKey(previous);
    }
    RegCloseKey(key);
    return values;
}

ConnectionSettings settings(const wchar_t *host, const wchar_t *port, const wchar_t *password)
{
    ConnectionSettings values;
    values.host = host;
    values.port = port;
    values.password = password;
    return values;
}

TEST(SettingsStore, WritesTheFiveAsAWholeAndRefusesWhatCannotBeStored)
{
    PrivateRoot root;
    ConnectionSettings full = settings(L"db.example", L"7100", L"s3cret");
    full.database = L"music";
    full.user = L"reader";
    ASSERT_EQ(storeConnectionSettings(root.root(), 0, full), ERROR_SUCCESS);
    std::map<std::wstring, std::string> values = stored(root.root());
    // Ten characters and the terminator in UTF-16 make 22 bytes. The length is given because the
    // literal would otherwise end at its first zero.
    EXPECT_EQ(values[L"HostName"],
              std::to_string(REG_SZ) + ":" + std::string("d\0b\0.\0e\0x\0a\0m\0p\0l\0e\0\0\0", 22));
    DWORD port = 7100;
    EXPECT_EQ(values[L"Port"],
              std::to_string(REG_DWORD) + ":" + std::string(reinterpret_cast<char *>(&port), 4));
    // Only the type is compared, as the protected bytes aren't known in advance.
    EXPECT_EQ(values[L"Password"].compare(0, 2, std::to_string(REG_BINARY) + ":"), 0) << "protected";
    EXPECT_EQ(values[L"Password"].find("s3cret"), std::string::npos);

    // A value left empty is deleted, so that its default applies; an empty
    // password field with replacePassword false keeps the stored one.
    ConnectionSettings hostOnly = settings(L"other", L"", L"");
    hostOnly.replacePassword = false;
    ASSERT_EQ(storeConnectionSettings(root.root(), 0, hostOnly), ERROR_SUCCESS);
    values = stored(root.root());
    EXPECT_EQ(values.count(L"Port") + values.count(L"DatabaseName") + values.count(L"UserName"), 0u);
    EXPECT_EQ(values.count(L"Password"), 1u);

    // 0 and 65536 lie just outside the range, and 70x must not be read as 70.
    const struct {
        ConnectionSettings values;
        const wchar_t *fault;
    } refused[] = {
        {settings(L"", L"7001", L""), L"Give the server's host name or address."},
        {settings(L"h", L"0", L""), L"The port '0' is no number from 1 to 65535."},
        {settings(L"h", L"65536", L""), L"The port '65536' is no number from 1 to 65535."},
        {settings(L"h", L"70x", L""), L"The port '70x' is no number from 1 to 65535."},
    };
    for (const auto &each : refused) {
        EXPECT_EQ(connectionSettingsFault(each.values), each.fault);
        // The store checks the settings itself and doesn't depend on the caller having asked for
        // the fault first.
        EXPECT_EQ(storeConnectionSettings(root.root(), 0, each.values), ERROR_INVALID_DATA);
        EXPECT_EQ(stored(root.root()), values) << "a refused store writes nothing";
    }
}

// Each case goes through keep, change and undo in that order. Keeping must come first, as the
// change overwrites what is to be copied. Where there were no settings, the restore has to bring
// back the missing key, not an empty one.
TEST(SettingsStore, TheRollbackPutsBackExactlyWhatWasThere)
{
    enum Undo {
        RESTORE,
        FORGET
    };
    const struct {
        const char *what;
        bool before;   // settings there before the install
        bool removing; // the uninstall removes them, instead of an install storing new ones
        Undo undo;
    } cases[] = {
        {"a failed install over earlier settings", true, false, RESTORE},
        {"a failed install where there were none", false, false, RESTORE},
        {"a failed uninstall", true, true, RESTORE},
        {"a successful install", true, false, FORGET},
        {"a successful uninstall", true, true, FORGET},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PrivateRoot root;
        if (c.before) {
            ASSERT_EQ(storeConnectionSettings(root.root(), 0, settings(L"earlier", L"7001", L"old")),
                      ERROR_SUCCESS);
        }
        std::map<std::wstring, std::string> before = stored(root.root());
        ASSERT_EQ(keepPreviousConnectionSettings(root.root(), 0), ERROR_SUCCESS);
        ASSERT_EQ(c.removing ? removeConnectionSettings(root.root(), 0)
                             : storeConnectionSettings(root.root(), 0, settings(L"new", L"7002", L"")),
                  ERROR_SUCCESS);
        // The state that a forgotten copy should leave behind: the new values without Previous.
        std::map<std::wstring, std::string> changed = stored(root.root());
        changed.erase(L"Previous");
        // After the removal the key exists only to hold the copy. Once that is forgotten the key
        // should be gone too, so an empty map becomes the "<no key>" entry that stored() would
        // return.
        if (c.removing && changed.empty())
            changed = {{L"<no key>", ""}};
        ASSERT_EQ((c.undo == RESTORE ? restorePreviousConnectionSettings
                                     : forgetPreviousConnectionSettings)(root.root(), 0),
                  ERROR_SUCCESS);
        EXPECT_EQ(stored(root.root()), c.undo == RESTORE ? before : changed);
        // Either undo has used up the copy, so a repeated rollback finds none and still reports
        // success.
        EXPECT_EQ(restorePreviousConnectionSettings(root.root(), 0), ERROR_SUCCESS)
            << "without a copy: nothing";
    }
}

} // namespace
