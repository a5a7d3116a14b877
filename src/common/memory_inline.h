// memory_inline.h - memAlloc and memFree without a call for a small block
// the calling thread's cache can serve, for code that allocates and frees
// for every row it reads (a row's texts and their release).
//
// The same code runs in every build, tests and fuzzers included: a block
// is counted in its thread's record (block_cache.h) whatever path it
// takes, and while a test has armed fault injection every allocation
// leaves this path for memAlloc, which counts it and may fail it.
#ifndef VESMER_COMMON_MEMORY_INLINE_H
#define VESMER_COMMON_MEMORY_INLINE_H

#include "block_cache.h"
#include "memory.h"
#include "memory_poisoning.h"
#include "thread_block_cache.h"

#include <atomic>
#include <stddef.h>
#include <stdint.h>

// Non-zero while fault injection waits for its allocation (test builds
// only; always 0 in what ships).
extern std::atomic<int> allocationsWatched;

// The thread's record if it has one already; claiming one is left to the
// slow paths.
inline BlockCache *existingThreadCache()
{
    void *slot = readThreadSlot();
    return reinterpret_cast<uintptr_t>(slot) > THREAD_ENDED ? static_cast<BlockCache *>(slot) : nullptr;
}

// The thread's record for inline allocations: null when it has none yet
// or allocations are watched. Read once for all the blocks of a row.
inline BlockCache *inlineAllocationCache()
{
    BlockCache *cache = existingThreadCache();
    return allocationsWatched.load(std::memory_order_relaxed) == 0 ? cache : nullptr;
}

// A block of 1 to LARGEST_CLASS_SIZE bytes from the free list of its class
// in `cache` (from inlineAllocationCache); null when the list is empty,
// `cache` is null, or the size is 0 or too big.
inline void *takeSmallBlockFrom(BlockCache *cache, size_t size)
{
    if (cache == nullptr || size - 1 >= LARGEST_CLASS_SIZE)
        return nullptr;
    // For 1..256 bytes this is sizeClassOf without its two range checks.
    uint32_t sizeClass = static_cast<uint32_t>(32 - __builtin_clz(static_cast<unsigned>(size - 1) | 15u)) - 4;
    BlockHeader *header = takeCachedBlock(cache, sizeClass);
    if (header == nullptr)
        return nullptr;
    header->size = static_cast<uint32_t>(size);
    countHandedOut(cache, 1);
    void *block = blockAfter(header);
    unpoisonBlock(block, size);
    poisonBlock(static_cast<char *>(block) + size, classCapacity(sizeClass) - size);
    return block;
}

// Puts a block on the free list of its class in `cache`, the calling
// thread's record (existingThreadCache); false when `cache` is null, the
// block is not a small one or the list is full.
inline bool cacheFreedBlockIn(BlockCache *cache, void *block)
{
    BlockHeader *header = headerBefore(block);
    if (cache == nullptr || !cacheBlock(cache, header))
        return false;
    countHandedOut(cache, -1);
    poisonBlock(block, classCapacity(header->sizeClass));
    return true;
}

// memAlloc, inline while `cache` (inlineAllocationCache) has a block of the size.
inline void *memAllocFrom(BlockCache *cache, size_t size)
{
    void *block = takeSmallBlockFrom(cache, size);
    return block != nullptr ? block : memAlloc(size);
}

// memFree, inline while `cache` (existingThreadCache) has room for the block.
inline void memFreeTo(BlockCache *cache, void *block)
{
    if (block != nullptr && cacheFreedBlockIn(cache, block))
        return;
    memFree(block);
}

inline void *memAllocInline(size_t size)
{
    return memAllocFrom(inlineAllocationCache(), size);
}

inline void memFreeInline(void *block)
{
    memFreeTo(existingThreadCache(), block);
}

#endif
