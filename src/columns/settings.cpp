// settings.cpp - reading, installing and copying the connection settings.
#include "settings.h"

#include "common/memory.h"
#include "common/text.h"
#include "connection_pool.h"
#include "registry_values.h"
#include "secret_text.h"
#include "setting_notes.h"
#include "slim_lock.h"

#include <string.h>

namespace {

const char *const DEFAULT_HOST_NAME = "127.0.0.1";
const DWORD DEFAULT_PORT = 7001;
const DWORD MAXIMUM_PORT = 65535;
const char *const DEFAULT_DATABASE_NAME = "foo";
const char *const DEFAULT_USER_NAME = "admin";
const char *const DEFAULT_PASSWORD = "";

// The keys searched, most specific first; the user's before the machine's.
const HKEY SETTINGS_ROOTS[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
const char *const SETTINGS_KEYS[] = {
    "Software\\Vesmer\\ShellExtensions\\ColumnProvider",
    "Software\\Vesmer\\ShellExtensions",
    "Software\\Vesmer",
};

SlimLock settingsLock = SLIM_LOCK_INIT;
char *volatile installedHostName = nullptr;
volatile LONG installedPort = 0;
char *volatile installedDatabaseName = nullptr;
char *volatile installedUserName = nullptr;
char *volatile installedPassword = nullptr;
// Raised whenever an installed value changes: connections made with older
// values are not used again.
volatile LONG generation = 1;

// Takes from `key` the values other than the host that are still unset: a
// value once found is never replaced by a later key, nor is a port that was
// refused (above 65535: the default is used).
void readOtherValuesFromKey(HKEY key, SettingValues *values, RefusedNumber *refusedPort)
{
    if (values->port == 0 && !refusedPort->refused)
        values->port = queryNumberValue(key, "Port", MAXIMUM_PORT, refusedPort);
    if (values->databaseName == nullptr)
        values->databaseName = queryTextValue(key, "DatabaseName");
    if (values->userName == nullptr)
        values->userName = queryTextValue(key, "UserName");
    if (values->password == nullptr)
        values->password = queryPasswordValue(key, "Password");
}

// The first key that holds a HostName supplies all five, so that one key's
// host is never paired with another key's password: what keys before it
// gave is dropped. Where no key holds a HostName, each value comes from the
// first key that holds it.
void readValuesFromRegistry(SettingValues *values, RefusedNumber *refusedPort)
{
    for (HKEY root : SETTINGS_ROOTS) {
        for (const char *path : SETTINGS_KEYS) {
            HKEY key = nullptr;
            if (RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
                continue;
            char *hostName = queryTextValue(key, "HostName");
            if (hostName != nullptr) {
                releaseSettingValues(values);
                *refusedPort = RefusedNumber{false, 0};
                values->hostName = hostName;
            }
            readOtherValuesFromKey(key, values, refusedPort);
            RegCloseKey(key);
            if (hostName != nullptr)
                return;
        }
    }
}

// A default that cannot be copied leaves its setting unset; the connect
// then fails on it.
void fillDefaults(SettingValues *values)
{
    if (values->hostName == nullptr)
        values->hostName = duplicateString(DEFAULT_HOST_NAME);
    if (values->port == 0)
        values->port = DEFAULT_PORT;
    if (values->databaseName == nullptr)
        values->databaseName = duplicateString(DEFAULT_DATABASE_NAME);
    if (values->userName == nullptr)
        values->userName = duplicateString(DEFAULT_USER_NAME);
    if (values->password == nullptr)
        values->password = duplicateString(DEFAULT_PASSWORD);
}

char *exchangeText(char *volatile *slot, char *text)
{
    return static_cast<char *>(InterlockedExchangePointer(reinterpret_cast<void *volatile *>(slot), text));
}

bool sameText(const char *a, const char *b)
{
    return a == nullptr || b == nullptr ? a == b : strcmp(a, b) == 0;
}

// Puts `values` in place one by one and hands back in it what was there;
// true when any of them differs from what it replaced.
bool exchangeInstalled(SettingValues *values)
{
    lockExclusive(&settingsLock);
    values->hostName = exchangeText(&installedHostName, values->hostName);
    values->port = static_cast<DWORD>(InterlockedExchange(&installedPort, static_cast<LONG>(values->port)));
    values->databaseName = exchangeText(&installedDatabaseName, values->databaseName);
    values->userName = exchangeText(&installedUserName, values->userName);
    values->password = exchangeText(&installedPassword, values->password);
    bool changed =
        !sameText(values->hostName, installedHostName) || values->port != static_cast<DWORD>(installedPort) ||
        !sameText(values->databaseName, installedDatabaseName) ||
        !sameText(values->userName, installedUserName) || !sameText(values->password, installedPassword);
    if (changed)
        InterlockedIncrement(&generation);
    unlockExclusive(&settingsLock);
    return changed;
}

// A copy of an installed text; an unset one stays unset.
bool copyText(const char *installed, char **copy)
{
    if (installed == nullptr)
        return true;
    *copy = duplicateString(installed);
    return *copy != nullptr;
}

} // namespace

void readSettings()
{
    SettingValues values = {nullptr, 0, nullptr, nullptr, nullptr};
    RefusedNumber refusedPort = {false, 0};
    readValuesFromRegistry(&values, &refusedPort);
    fillDefaults(&values);
    noteSetting(NotedSetting::PORT, refusedPort.refused, refusedPort.value, values.port);
    bool changed = exchangeInstalled(&values);
    releaseSettingValues(&values);
    if (changed)
        closeStaleConnections(currentSettingsGeneration());
    trimPool();
}

LONG currentSettingsGeneration()
{
    return InterlockedCompareExchange(&generation, 0, 0);
}

void releaseSettings()
{
    SettingValues values = {nullptr, 0, nullptr, nullptr, nullptr};
    exchangeInstalled(&values);
    releaseSettingValues(&values);
    trimPool();
}

bool copySettings(SettingValues *copy, LONG *copiedGeneration)
{
    *copy = SettingValues{nullptr, 0, nullptr, nullptr, nullptr};
    lockShared(&settingsLock);
    if (copiedGeneration != nullptr)
        *copiedGeneration = generation;
    copy->port = static_cast<DWORD>(installedPort);
    bool copied = copyText(installedHostName, &copy->hostName) &&
                  copyText(installedDatabaseName, &copy->databaseName) &&
                  copyText(installedUserName, &copy->userName) &&
                  copyText(installedPassword, &copy->password);
    unlockShared(&settingsLock);
    if (!copied)
        releaseSettingValues(copy);
    return copied;
}

void releaseSettingValues(SettingValues *values)
{
    memFree(values->hostName);
    memFree(values->databaseName);
    memFree(values->userName);
    releaseSecretText(values->password);
    *values = SettingValues{nullptr, 0, nullptr, nullptr, nullptr};
}
