// thread_block_cache.h - the calling thread's record of cached blocks.
//
// One implementation per platform: each finds the record through its
// thread-local storage and gives the record back when the thread ends
// (thread_block_cache_posix.cpp, thread_block_cache_win32.cpp). Reading
// the slot is inline where the platform allows, since every memAlloc and
// memFree of a small block does it.
#ifndef VESMER_COMMON_THREAD_BLOCK_CACHE_H
#define VESMER_COMMON_THREAD_BLOCK_CACHE_H

#include "block_cache.h"

#include <stdint.h>

// A thread's slot holds null before its first claim, THREAD_ENDED once its
// record was given back (what it frees after that, in code that runs later
// at its end, goes straight to the heap), and its record in between.
const uintptr_t THREAD_ENDED = 1;

#ifdef _WIN32
// The value of the thread's slot; null while the module has no slot.
void *readThreadSlot(void);
#else
// initial-exec: one load relative to the thread pointer, even in the shared
// library; the eight bytes come from the room the C library keeps for it.
extern __thread BlockCache *threadBlockCacheSlot __attribute__((tls_model("initial-exec")));

inline void *readThreadSlot(void)
{
    return threadBlockCacheSlot;
}
#endif

// Claims a record for the calling thread, unless its slot says it ended or
// the module is being unloaded; null then and when there is no memory.
BlockCache *claimThreadBlockCache(void);

// The calling thread's record, claimed on its first use; null while none
// can be had, and then blocks go straight to the heap and come from it.
inline BlockCache *threadBlockCache(void)
{
    void *slot = readThreadSlot();
    if (reinterpret_cast<uintptr_t>(slot) > THREAD_ENDED)
        return static_cast<BlockCache *>(slot);
    return claimThreadBlockCache();
}

#endif
