// thread_end_probe.cpp - ThreadEndProbe.dll: the allocation helpers (with
// the test hooks) in a DLL of their own, whose DllMain hands them every
// reason as VesmerLib.dll's and Colvane.dll's do, and counts the threads
// whose cached blocks came back through it.
#include "common/memory.h"

#include <windows.h>

namespace {

volatile LONG giveBacks = 0;

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (memDllMain(reason, reserved))
        InterlockedIncrement(&giveBacks);
    return TRUE;
}

extern "C" __declspec(dllexport) void *probeAlloc(size_t size)
{
    return memAlloc(size);
}

extern "C" __declspec(dllexport) void probeFree(void *block)
{
    memFree(block);
}

extern "C" __declspec(dllexport) long probeCachedBlocks()
{
    return memCachedBlocks();
}

extern "C" __declspec(dllexport) long probeLiveBlocks()
{
    return memLiveBlocks();
}

extern "C" __declspec(dllexport) long probeGiveBacks()
{
    return InterlockedCompareExchange(&giveBacks, 0, 0);
}
