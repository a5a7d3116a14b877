// module_state.cpp - the module-wide reference count and module handle.
#include "module_state.h"

namespace {

volatile LONG referenceCount = 0;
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

void recordModuleHandle(HINSTANCE module)
{
    moduleHandle = module;
}

HINSTANCE recordedModuleHandle()
{
    return moduleHandle;
}
