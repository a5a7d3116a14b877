// tick_count.h - the milliseconds since Windows started, 64 bits wide, on
// every Windows the binaries support.
#ifndef VESMER_COMMON_TICK_COUNT_H
#define VESMER_COMMON_TICK_COUNT_H

#include <stdint.h>

// The next 64-bit count after `last`, given a reading of a 32-bit count
// that wraps every 49.7 days: `last` moved on by the reading's distance
// from its low half, across a wrap too. A reading up to 2^31 behind was
// taken before `last` was stored (by another thread) and leaves it as it
// is, so the count never goes back. A wrap is seen as long as readings
// come less than 24.8 days apart.
inline uint64_t advanceTickCount(uint64_t last, uint32_t reading)
{
    uint32_t ahead = reading - static_cast<uint32_t>(last);
    return ahead < 0x80000000u ? last + ahead : last;
}

#ifdef _WIN32
// GetTickCount64 where Windows has it (Vista and later), looked up at the
// first call; on Windows XP and Server 2003, GetTickCount made 64 bits wide
// by advanceTickCount. Thread-safe.
extern "C" unsigned long long __stdcall vesmerTickCount64(void);
#endif

#endif
