// block_cache.cpp - the list of per-thread records; see block_cache.h.
#include "block_cache.h"

#include "memory_poisoning.h"

#include <new>
#include <stdlib.h>

namespace {

// Pushed at the front with a compare-and-swap; a record once published
// stays in the list until freeAllBlockCaches, so walking it needs no lock.
std::atomic<BlockCache *> records{nullptr};

void freeCachedBlocks(BlockCache *cache)
{
    for (uint32_t sizeClass = 0; sizeClass < SIZE_CLASS_COUNT; ++sizeClass) {
        BlockHeader *header;
        while ((header = takeCachedBlock(cache, sizeClass)) != nullptr)
            freeBlockToHeap(header);
    }
}

} // namespace

#ifdef VESMER_ALLOCATION_HOOKS
long sumCachedBlocks(void)
{
    long sum = 0;
    for (BlockCache *cache = records.load(std::memory_order_acquire); cache != nullptr;
         cache = cache->nextRecord)
        for (uint32_t sizeClass = 0; sizeClass < SIZE_CLASS_COUNT; ++sizeClass)
            sum += cache->freeCount[sizeClass];
    return sum;
}

long sumHandedOutBlocks(void)
{
    long sum = 0;
    for (BlockCache *cache = records.load(std::memory_order_acquire); cache != nullptr;
         cache = cache->nextRecord)
        sum += cache->handedOut.load(std::memory_order_relaxed);
    return sum;
}
#endif

void freeBlockToHeap(BlockHeader *header)
{
    if (header->sizeClass != NO_SIZE_CLASS)
        unpoisonBlock(blockAfter(header), classCapacity(header->sizeClass));
    free(header);
}

BlockCache *claimBlockCache(void)
{
    for (BlockCache *cache = records.load(std::memory_order_acquire); cache != nullptr;
         cache = cache->nextRecord) {
        int unowned = 0;
        if (cache->owned.load(std::memory_order_relaxed) == 0 &&
            cache->owned.compare_exchange_strong(unowned, 1, std::memory_order_acquire))
            return cache;
    }
    // The record is the module's own bookkeeping, not a block it hands
    // out: it comes from the heap directly, beyond the fault injection.
    BlockCache *cache = static_cast<BlockCache *>(malloc(sizeof(BlockCache)));
    if (cache == nullptr)
        return nullptr;
    for (uint32_t sizeClass = 0; sizeClass < SIZE_CLASS_COUNT; ++sizeClass) {
        cache->freeBlocks[sizeClass] = nullptr;
        cache->freeCount[sizeClass] = 0;
    }
    cache->freeCount[NO_SIZE_CLASS] = CACHED_BLOCKS_PER_CLASS;
    new (&cache->handedOut) std::atomic<long>(0);
    new (&cache->owned) std::atomic<int>(1);
    cache->nextRecord = records.load(std::memory_order_relaxed);
    while (!records.compare_exchange_weak(cache->nextRecord, cache, std::memory_order_release,
                                          std::memory_order_relaxed)) {
    }
    return cache;
}

void returnBlockCache(BlockCache *cache)
{
    freeCachedBlocks(cache);
    cache->owned.store(0, std::memory_order_release);
}

void freeAllBlockCaches(void)
{
    BlockCache *cache = records.exchange(nullptr);
    while (cache != nullptr) {
        BlockCache *next = cache->nextRecord;
        freeCachedBlocks(cache);
        free(cache);
        cache = next;
    }
}
