// random_bytes_win32.cpp - fillRandomBytes through RtlGenRandom
// (SystemFunction036 of advapi32), which every Windows since XP has.
#include "random_bytes.h"

#include <windows.h>

#include <ntsecapi.h>

bool fillRandomBytes(unsigned char *bytes, size_t count)
{
    return RtlGenRandom(bytes, static_cast<ULONG>(count)) != FALSE;
}
