// settings_test.cpp - which registry value supplies each connection setting.
#include "common/memory.h"
#include "isolated_registry.h"
#include "settings.h"
#include "handler_settings.h"
#include "setting_notes.h"

#include <gtest/gtest.h>

#include <wincrypt.h>

#include <string>
#include <vector>

namespace {

enum Root {
    USER,
    MACHINE
};
enum Key {
    PROVIDER_KEY,
    EXTENSIONS_KEY,
    VESMER_KEY
};

struct StoredValue {
    Root root;
    Key key;
    const char *name;
    DWORD type;
    std::string bytes;
};

// The expected settings; null is an unset text, 0 an unset port.
struct Expected {
    const char *hostName;
    DWORD port;
    const char *databaseName;
    const char *userName;
    const char *password;
};

struct Case {
    const char *what;
    std::vector<StoredValue> values;
    Expected expected;
    long failAllocation; // 0, or the allocation of readSettings that fails
};

std::string text(const wchar_t *value)
{
    return registryText(value);
}

// Protected for the current user, or with CRYPTPROTECT_LOCAL_MACHINE for
// every user of the machine (what the installer stores).
std::string protectedText(const char *password, DWORD scope = 0)
{
    DATA_BLOB clear = {static_cast<DWORD>(strlen(password)),
                       reinterpret_cast<BYTE *>(const_cast<char *>(password))};
    DATA_BLOB sealed = {0, nullptr};
    if (!CryptProtectData(&clear, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN | scope,
                          &sealed))
        return "";
    std::string bytes(reinterpret_cast<char *>(sealed.pbData), sealed.cbData);
    LocalFree(sealed.pbData);
    return bytes;
}

const Expected DEFAULTS = {"127.0.0.1", 7001, "foo", "admin", ""};

Expected with(Expected base, const char *Expected::*field, const char *value)
{
    base.*field = value;
    return base;
}

Expected withPort(DWORD port)
{
    Expected expected = DEFAULTS;
    expected.port = port;
    return expected;
}

const std::vector<Case> &cases()
{
    static const std::vector<Case> table = {
        {"no key at all: the defaults", {}, DEFAULTS, 0},
        {"HKCU before HKLM, whatever the key",
         {{USER, EXTENSIONS_KEY, "HostName", REG_SZ, text(L"user-host")},
          {MACHINE, PROVIDER_KEY, "HostName", REG_SZ, text(L"machine-host")}},
         with(DEFAULTS, &Expected::hostName, "user-host"),
         0},
        {"within a root the most specific key first",
         {{USER, VESMER_KEY, "HostName", REG_SZ, text(L"vesmer-host")},
          {USER, PROVIDER_KEY, "HostName", REG_SZ, text(L"provider-host")}},
         with(DEFAULTS, &Expected::hostName, "provider-host"),
         0},
        {"a Port of type REG_SZ is skipped for a later REG_DWORD",
         {{USER, PROVIDER_KEY, "Port", REG_SZ, text(L"9000")},
          {MACHINE, VESMER_KEY, "Port", REG_DWORD, registryDword(8000)}},
         withPort(8000),
         0},
        {"a stored port 0 is unset everywhere",
         {{USER, PROVIDER_KEY, "Port", REG_DWORD, registryDword(0)},
          {USER, EXTENSIONS_KEY, "Port", REG_DWORD, registryDword(0)},
          {USER, VESMER_KEY, "Port", REG_DWORD, registryDword(0)},
          {MACHINE, PROVIDER_KEY, "Port", REG_DWORD, registryDword(0)},
          {MACHINE, EXTENSIONS_KEY, "Port", REG_DWORD, registryDword(0)},
          {MACHINE, VESMER_KEY, "Port", REG_DWORD, registryDword(0)}},
         DEFAULTS,
         0},
        {"a Port must be a REG_DWORD of exactly 4 bytes",
         {{USER, PROVIDER_KEY, "Port", REG_BINARY, registryDword(8000)},
          {USER, EXTENSIONS_KEY, "Port", REG_DWORD, registryDword(8001).substr(0, 2)},
          {USER, VESMER_KEY, "Port", REG_DWORD, registryDword(8002) + std::string(4, '\0')}},
         DEFAULTS,
         0},
        {"REG_EXPAND_SZ is skipped for the next key",
         {{USER, PROVIDER_KEY, "HostName", REG_EXPAND_SZ, text(L"%HOST%")},
          {MACHINE, VESMER_KEY, "HostName", REG_SZ, text(L"plain-host")}},
         with(DEFAULTS, &Expected::hostName, "plain-host"),
         0},
        {"REG_EXPAND_SZ and REG_MULTI_SZ alone leave the default",
         {{USER, PROVIDER_KEY, "HostName", REG_EXPAND_SZ, text(L"%HOST%")},
          {USER, PROVIDER_KEY, "UserName", REG_MULTI_SZ, text(L"someone") + std::string(2, '\0')}},
         DEFAULTS,
         0},
        {"an empty HostName is the empty text, not the default",
         {{USER, PROVIDER_KEY, "HostName", REG_SZ, text(L"")},
          {MACHINE, PROVIDER_KEY, "HostName", REG_SZ, text(L"machine-host")}},
         with(DEFAULTS, &Expected::hostName, ""),
         0},
        {"a REG_SZ without its NUL is read as its bytes",
         {{USER, PROVIDER_KEY, "DatabaseName", REG_SZ, registryText(L"music", false)}},
         with(DEFAULTS, &Expected::databaseName, "music"),
         0},
        {"all five from one key; the machine's are never read",
         {{USER, VESMER_KEY, "HostName", REG_SZ, text(L"db.example")},
          {USER, VESMER_KEY, "Port", REG_DWORD, registryDword(7100)},
          {USER, VESMER_KEY, "DatabaseName", REG_SZ, text(L"music")},
          {USER, VESMER_KEY, "UserName", REG_SZ, text(L"listener")},
          {USER, VESMER_KEY, "Password", REG_SZ, text(L"clear")},
          {MACHINE, PROVIDER_KEY, "UserName", REG_SZ, text(L"machine-user")}},
         {"db.example", 7100, "music", "listener", "clear"},
         0},
        {"the first key with a HostName supplies all five: a user's Port without a host is dropped",
         {{USER, PROVIDER_KEY, "Port", REG_DWORD, registryDword(9000)},
          {USER, EXTENSIONS_KEY, "Password", REG_SZ, text(L"user-password")},
          {MACHINE, VESMER_KEY, "HostName", REG_SZ, text(L"machine-host")},
          {MACHINE, VESMER_KEY, "UserName", REG_SZ, text(L"machine-user")}},
         {"machine-host", 7001, "foo", "machine-user", ""},
         0},
        {"a user's host is never paired with the machine's password",
         {{USER, VESMER_KEY, "HostName", REG_SZ, text(L"user-host")},
          {MACHINE, PROVIDER_KEY, "Password", REG_SZ, text(L"machine-password")},
          {MACHINE, PROVIDER_KEY, "Port", REG_DWORD, registryDword(7100)}},
         with(DEFAULTS, &Expected::hostName, "user-host"),
         0},
        {"a protected password is decrypted",
         {{USER, PROVIDER_KEY, "Password", REG_BINARY, protectedText("s3cret")},
          {MACHINE, VESMER_KEY, "Password", REG_SZ, text(L"machine-password")}},
         with(DEFAULTS, &Expected::password, "s3cret"),
         0},
        {"a password protected for the machine is decrypted",
         {{MACHINE, VESMER_KEY, "HostName", REG_SZ, text(L"machine-host")},
          {MACHINE, VESMER_KEY, "Password", REG_BINARY, protectedText("s3cret", CRYPTPROTECT_LOCAL_MACHINE)}},
         {"machine-host", 7001, "foo", "admin", "s3cret"},
         0},
        {"a protected password that does not decrypt is skipped",
         {{USER, PROVIDER_KEY, "Password", REG_BINARY, std::string("\x01\x02\x03\x04", 4)},
          {MACHINE, VESMER_KEY, "Password", REG_SZ, text(L"machine-password")}},
         with(DEFAULTS, &Expected::password, "machine-password"),
         0},
        {"a value that cannot be stored in memory is skipped for the next key",
         {{USER, PROVIDER_KEY, "HostName", REG_SZ, text(L"first-host")},
          {USER, VESMER_KEY, "HostName", REG_SZ, text(L"second-host")}},
         with(DEFAULTS, &Expected::hostName, "second-host"),
         1},
        {"a default that cannot be copied stays unset", {}, with(DEFAULTS, &Expected::hostName, nullptr), 1},
        {"texts are read in UTF-16, whatever the ANSI code page",
         {{USER, PROVIDER_KEY, "HostName", REG_SZ, text(L"\u0441\u0435\u0440\u0432\u0435\u0440.local")},
          {USER, PROVIDER_KEY, "UserName", REG_SZ, text(L"caf\u00e9")},
          {USER, PROVIDER_KEY, "Password", REG_SZ, text(L"\u00fcber")}},
         {"\xd1\x81\xd0\xb5\xd1\x80\xd0\xb2\xd0\xb5\xd1\x80.local", 7001, "foo", "caf\xc3\xa9",
          "\xc3\xbc"
          "ber"},
         0},
        {"a text that is not valid UTF-16 is skipped for the next key",
         {{USER, PROVIDER_KEY, "HostName", REG_SZ, text(L"bad\xD800")},
          {MACHINE, VESMER_KEY, "HostName", REG_SZ, text(L"good-host")}},
         with(DEFAULTS, &Expected::hostName, "good-host"),
         0},
        {"a Port above 65535 is refused: the default, not the next key",
         {{USER, PROVIDER_KEY, "Port", REG_DWORD, registryDword(112659)},
          {MACHINE, VESMER_KEY, "Port", REG_DWORD, registryDword(8000)}},
         DEFAULTS,
         0},
        {"Port 65535 is taken",
         {{USER, PROVIDER_KEY, "Port", REG_DWORD, registryDword(65535)}},
         withPort(65535),
         0},
    };
    return table;
}

HKEY rootKey(Root root)
{
    return root == USER ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

void expectText(const char *actual, const char *expected, const char *setting)
{
    if (expected == nullptr)
        EXPECT_EQ(actual, nullptr) << setting;
    else if (actual == nullptr)
        ADD_FAILURE() << setting << " is unset, expected \"" << expected << "\"";
    else
        EXPECT_STREQ(actual, expected) << setting;
}

TEST(Settings, PrecedenceAndAcceptedTypes)
{
    IsolatedRegistry registry;
    const std::vector<Case> &table = cases();
    long blocksBefore = memLiveBlocks();
    for (const Case &c : table) {
        SCOPED_TRACE(c.what);
        registry.clear();
        for (const StoredValue &value : c.values)
            storeRawValue(rootKey(value.root), SETTINGS_KEY_PATHS[value.key], value.name, value.type,
                          value.bytes);
        memSetFailAt(c.failAllocation);
        readSettings();
        memSetFailAt(0);

        SettingValues installed;
        ASSERT_TRUE(copySettings(&installed));
        expectText(installed.hostName, c.expected.hostName, "HostName");
        EXPECT_EQ(installed.port, c.expected.port) << "Port";
        expectText(installed.databaseName, c.expected.databaseName, "DatabaseName");
        expectText(installed.userName, c.expected.userName, "UserName");
        expectText(installed.password, c.expected.password, "Password");
        releaseSettingValues(&installed);
        releaseSettings();
        EXPECT_EQ(memLiveBlocks(), blocksBefore) << "the settings leave no block behind";
    }
}

// A number out of its setting's range is refused, the default used, and
// the reason kept for the tab; a later reading without it drops the note.
TEST(Settings, RefusedNumbersAreNoted)
{
    IsolatedRegistry registry;
    storeRawValue(HKEY_CURRENT_USER, SETTINGS_KEY_PATHS[0], "Port", REG_DWORD, registryDword(112659));
    storeRawValue(HKEY_CURRENT_USER, "Software\\Vesmer\\ShellExtensions\\PropertyHandler",
                  "TimeoutMilliseconds", REG_DWORD, registryDword(0xFFFFFFFF));
    storeRawValue(HKEY_CURRENT_USER, "Software\\Vesmer\\ShellExtensions\\PropertyHandler",
                  "RetryMilliseconds", REG_DWORD, registryDword(0x7FFFFFFF));
    readSettings();
    HandlerSettings handler = readHandlerSettings();
    EXPECT_EQ(handler.timeoutMilliseconds, 250u) << "not a negative time limit";
    EXPECT_EQ(handler.retryMilliseconds, 0x7FFFFFFFu);
    wchar_t *notes = settingNotesText();
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(std::wstring(notes), L"The Port setting 112659 is out of range; 7001 is used. The "
                                   L"TimeoutMilliseconds setting 4294967295 is out of range; 250 is used.");
    memFree(notes);

    registry.clear();
    readSettings();
    readHandlerSettings();
    EXPECT_EQ(settingNotesText(), nullptr);
    releaseSettings();
}

TEST(Settings, ReleasedSettingsAreUnset)
{
    IsolatedRegistry registry;
    readSettings();
    releaseSettings();
    SettingValues installed;
    ASSERT_TRUE(copySettings(&installed));
    EXPECT_EQ(installed.hostName, nullptr);
    EXPECT_EQ(installed.port, 0u);
    EXPECT_EQ(installed.password, nullptr);
    releaseSettingValues(&installed);
}

} // namespace
