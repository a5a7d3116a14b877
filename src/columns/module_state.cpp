// module_state.cpp - the module-wide reference count and module handle.
#include "module_state.h"

namespace {

volatile LONG referenceCount = 0;
volatile LONG serverLocks = 0;
HINSTANCE moduleHandle = nullptr;

} // namespace

void moduleAddRef()
{
    InterlockedIncrement(&referenceCount);
}

void moduleRelease()
{
    InterlockedDecrement(&referenceCount);
}

LONG moduleRefCount()
{
    return InterlockedCompareExchange(&referenceCount, 0, 0);
}

HRESULT lockModule(BOOL lock)
{
    if (lock) {
        InterlockedIncrement(&serverLocks);
        moduleAddRef();
        return S_OK;
    }
    for (;;) {
        LONG locks = InterlockedCompareExchange(&serverLocks, 0, 0);
        if (locks == 0)
            return E_UNEXPECTED;
        if (InterlockedCompareExchange(&serverLocks, locks - 1, locks) == locks) {
            moduleRelease();
            return S_OK;
        }
    }
}

void recordModuleHandle(HINSTANCE module)
{
    moduleHandle = module;
}

HINSTANCE recordedModuleHandle()
{
    return moduleHandle;
}
