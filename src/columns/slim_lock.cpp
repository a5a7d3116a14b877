// slim_lock.cpp - see slim_lock.h.
#include "slim_lock.h"

#include <windows.h>

namespace {

typedef void(WINAPI *LockFunction)(SlimLock *);

struct SystemLocks {
    LockFunction lockExclusive;
    LockFunction unlockExclusive;
    LockFunction lockShared;
    LockFunction unlockShared;
};

// 0 before the look-up, 1 with the system's functions in `systemLocks`,
// 2 without them. Threads that look up at once find the same functions.
volatile LONG lookedUp = 0;
SystemLocks systemLocks = {nullptr, nullptr, nullptr, nullptr};

LockFunction kernelFunction(HMODULE kernel, const char *name)
{
    return reinterpret_cast<LockFunction>(reinterpret_cast<void *>(GetProcAddress(kernel, name)));
}

const SystemLocks *findSystemLocks()
{
    LONG state = InterlockedCompareExchange(&lookedUp, 0, 0);
    if (state == 0) {
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        SystemLocks found = {kernelFunction(kernel, "AcquireSRWLockExclusive"),
                             kernelFunction(kernel, "ReleaseSRWLockExclusive"),
                             kernelFunction(kernel, "AcquireSRWLockShared"),
                             kernelFunction(kernel, "ReleaseSRWLockShared")};
        bool complete = found.lockExclusive != nullptr && found.unlockExclusive != nullptr &&
                        found.lockShared != nullptr && found.unlockShared != nullptr;
        if (complete)
            systemLocks = found;
        state = complete ? 1 : 2;
        // The exchange publishes the functions written before it.
        InterlockedExchange(&lookedUp, state);
    }
    return state == 1 ? &systemLocks : nullptr;
}

void *const HELD = reinterpret_cast<void *>(1);

} // namespace

void lockWithoutSystemLocks(SlimLock *lock)
{
    for (unsigned attempt = 0; InterlockedCompareExchangePointer(&lock->word, HELD, nullptr) != nullptr;
         ++attempt) {
        if (attempt < 64)
            SwitchToThread();
        else
            Sleep(1);
    }
}

void unlockWithoutSystemLocks(SlimLock *lock)
{
    InterlockedExchangePointer(&lock->word, nullptr);
}

void lockExclusive(SlimLock *lock)
{
    const SystemLocks *system = findSystemLocks();
    if (system != nullptr)
        system->lockExclusive(lock);
    else
        lockWithoutSystemLocks(lock);
}

void unlockExclusive(SlimLock *lock)
{
    const SystemLocks *system = findSystemLocks();
    if (system != nullptr)
        system->unlockExclusive(lock);
    else
        unlockWithoutSystemLocks(lock);
}

void lockShared(SlimLock *lock)
{
    const SystemLocks *system = findSystemLocks();
    if (system != nullptr)
        system->lockShared(lock);
    else
        lockWithoutSystemLocks(lock);
}

void unlockShared(SlimLock *lock)
{
    const SystemLocks *system = findSystemLocks();
    if (system != nullptr)
        system->unlockShared(lock);
    else
        unlockWithoutSystemLocks(lock);
}
