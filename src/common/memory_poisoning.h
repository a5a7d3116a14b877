// memory_poisoning.h - telling AddressSanitizer which bytes of a cached
// block may be touched.
//
// A block on a free list is still the heap's allocation as far as ASan
// knows, so without this a use after memFree would go unseen. A cached
// block is poisoned whole; a block handed out is open for the size asked
// for and poisoned beyond it, so overruns inside its size class are caught
// as they are for a block of the heap. Nothing in other builds.
#ifndef VESMER_COMMON_MEMORY_POISONING_H
#define VESMER_COMMON_MEMORY_POISONING_H

#include <stddef.h>

#if defined(__SANITIZE_ADDRESS__)
#define VESMER_POISONING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESMER_POISONING 1
#endif
#endif

#ifdef VESMER_POISONING
#include <sanitizer/asan_interface.h>

inline void poisonBlock(void *block, size_t size)
{
    ASAN_POISON_MEMORY_REGION(block, size);
}

inline void unpoisonBlock(void *block, size_t size)
{
    ASAN_UNPOISON_MEMORY_REGION(block, size);
}
#else
inline void poisonBlock(void *, size_t)
{
}

inline void unpoisonBlock(void *, size_t)
{
}
#endif

#endif
