// tick_count_win32.cpp - see tick_count.h. The 32-bit build's copy of
// winpthreads calls it too, through vesmerTickCount64Entry, in place of
// GetTickCount64 (cmake/WinpthreadsForXp.cmake), so that no 32-bit binary
// imports GetTickCount64, which Windows XP does not have.
#include "tick_count.h"

#include <windows.h>

namespace {

typedef ULONGLONG(WINAPI *TickCountFunction)(void);

// The system's GetTickCount64, or widenedTickCount; null before the first
// call. Threads that look it up at once find the same function.
void *volatile tickCountFunction = nullptr;
// The last widened count; 0 before the first reading.
volatile LONG64 lastWidened = 0;

ULONGLONG WINAPI widenedTickCount(void)
{
    DWORD reading = GetTickCount();
    for (;;) {
        LONG64 last = InterlockedCompareExchange64(&lastWidened, 0, 0);
        LONG64 next = last == 0 ? reading : static_cast<LONG64>(advanceTickCount(last, reading));
        if (next == last || InterlockedCompareExchange64(&lastWidened, next, last) == last)
            return next;
    }
}

} // namespace

extern "C" unsigned long long __stdcall vesmerTickCount64(void)
{
    void *function = InterlockedCompareExchangePointer(&tickCountFunction, nullptr, nullptr);
    if (function == nullptr) {
        function =
            reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTickCount64"));
        if (function == nullptr)
            function = reinterpret_cast<void *>(widenedTickCount);
        InterlockedExchangePointer(&tickCountFunction, function);
    }
    return reinterpret_cast<TickCountFunction>(function)();
}

extern "C" unsigned long long(__stdcall *const vesmerTickCount64Entry)(void) = vesmerTickCount64;
