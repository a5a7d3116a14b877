// settings_watch.cpp - see settings_watch.h.
#include "settings_watch.h"

#include "slim_lock.h"

#include <windows.h>

namespace {

const HKEY WATCHED_ROOTS[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
const DWORD WATCHED_CHANGES = REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET;

struct Watch {
    HKEY key;
    bool wholeVesmerKey; // false: Software, for the Vesmer key to appear
};

SlimLock watchLock = SLIM_LOCK_INIT;
HANDLE changed = nullptr;
Watch watches[2] = {{nullptr, false}, {nullptr, false}};

// Opens Software\Vesmer (its whole tree), or Software when it is missing,
// and asks for the event on a change.
void arm(HKEY root, Watch *watch)
{
    if (watch->key != nullptr) {
        RegCloseKey(watch->key);
        watch->key = nullptr;
    }
    watch->wholeVesmerKey =
        RegOpenKeyExW(root, L"Software\\Vesmer", 0, KEY_NOTIFY, &watch->key) == ERROR_SUCCESS;
    if (!watch->wholeVesmerKey &&
        RegOpenKeyExW(root, L"Software", 0, KEY_NOTIFY, &watch->key) != ERROR_SUCCESS) {
        watch->key = nullptr;
        return;
    }
    if (RegNotifyChangeKeyValue(watch->key, watch->wholeVesmerKey, WATCHED_CHANGES, changed, TRUE) !=
        ERROR_SUCCESS) {
        RegCloseKey(watch->key);
        watch->key = nullptr;
    }
}

void armAll()
{
    for (size_t i = 0; i < sizeof watches / sizeof watches[0]; ++i)
        arm(WATCHED_ROOTS[i], &watches[i]);
}

} // namespace

void startSettingsWatch()
{
    lockExclusive(&watchLock);
    if (changed == nullptr)
        changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (changed != nullptr)
        armAll();
    unlockExclusive(&watchLock);
}

bool settingsMayHaveChanged()
{
    lockShared(&watchLock);
    bool signalled = changed != nullptr && WaitForSingleObject(changed, 0) == WAIT_OBJECT_0;
    unlockShared(&watchLock);
    if (signalled) {
        lockExclusive(&watchLock);
        if (changed != nullptr)
            armAll();
        unlockExclusive(&watchLock);
    }
    return signalled;
}

void stopSettingsWatch()
{
    lockExclusive(&watchLock);
    for (Watch &watch : watches) {
        if (watch.key != nullptr)
            RegCloseKey(watch.key);
        watch = Watch{nullptr, false};
    }
    if (changed != nullptr)
        CloseHandle(changed);
    changed = nullptr;
    unlockExclusive(&watchLock);
}
